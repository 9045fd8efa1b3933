// RAII owners of Win32 handles and registry keys.
#pragma once

#include "core/stdafx.h"

#include <utility>

// Owns a kernel HANDLE and closes it with CloseHandle. Null and INVALID_HANDLE_VALUE both mean
// "no handle" and are never closed; get() returns whichever value was stored.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { reset(); }

  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without closing.
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  // Closes the owned handle (if any) and takes the new one.
  void reset(HANDLE handle = nullptr) {
    if (handle == handle_) return;
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }
  // Closes the owned handle and returns the slot for an API that hands out a new one.
  HANDLE* put() {
    reset();
    return &handle_;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Owns an opened or created registry key and closes it with RegCloseKey. Never give it a
// predefined root such as HKEY_CURRENT_USER.
class ScopedRegKey {
 public:
  ScopedRegKey() = default;
  explicit ScopedRegKey(HKEY key) : key_(key) {}
  ~ScopedRegKey() { reset(); }

  ScopedRegKey(ScopedRegKey&& other) noexcept : key_(other.release()) {}
  ScopedRegKey& operator=(ScopedRegKey&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedRegKey(const ScopedRegKey&) = delete;
  ScopedRegKey& operator=(const ScopedRegKey&) = delete;

  HKEY get() const { return key_; }
  bool valid() const { return key_ != nullptr; }
  explicit operator bool() const { return valid(); }

  HKEY release() {
    HKEY k = key_;
    key_ = nullptr;
    return k;
  }
  void reset(HKEY key = nullptr) {
    if (key == key_) return;
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = key;
  }
  // Closes the owned key and returns the slot for RegOpenKeyExW / RegCreateKeyExW.
  HKEY* put() {
    reset();
    return &key_;
  }

 private:
  HKEY key_ = nullptr;
};

// Owns a directory listing from FindFirstFileW and closes it with FindClose, so an exception
// thrown while walking the entries does not leak it.
class ScopedFindHandle {
 public:
  explicit ScopedFindHandle(HANDLE find) : find_(find) {}
  ~ScopedFindHandle() {
    if (valid()) FindClose(find_);
  }
  ScopedFindHandle(const ScopedFindHandle&) = delete;
  ScopedFindHandle& operator=(const ScopedFindHandle&) = delete;

  HANDLE get() const { return find_; }
  bool valid() const { return find_ != INVALID_HANDLE_VALUE && find_ != nullptr; }

 private:
  HANDLE find_;
};
