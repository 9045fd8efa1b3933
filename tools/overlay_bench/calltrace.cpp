#include "core/stdafx.h"

#include "tools/overlay_bench/calltrace.h"

#include "tests/common/importpatch.h"

#include <map>

namespace {

bool recording = false;
std::vector<TracedCall> calls;
std::map<HANDLE, long> openHandles;
std::map<HKEY, long> openKeys;

decltype(&GetFileAttributesW) realGetFileAttributesW = GetFileAttributesW;
decltype(&CreateFileW) realCreateFileW = CreateFileW;
decltype(&ReadFile) realReadFile = ReadFile;
decltype(&GetFileSize) realGetFileSize = GetFileSize;
decltype(&GetFileSizeEx) realGetFileSizeEx = GetFileSizeEx;
decltype(&CloseHandle) realCloseHandle = CloseHandle;
decltype(&RegOpenKeyExW) realRegOpenKeyExW = RegOpenKeyExW;
decltype(&RegQueryValueExW) realRegQueryValueExW = RegQueryValueExW;
decltype(&RegCloseKey) realRegCloseKey = RegCloseKey;
decltype(&GetUserNameW) realGetUserNameW = GetUserNameW;

long OpenerOf(HANDLE h) {
  auto it = openHandles.find(h);
  return it == openHandles.end() ? -1 : it->second;
}
long OpenerOf(HKEY k) {
  auto it = openKeys.find(k);
  return it == openKeys.end() ? -1 : it->second;
}

TracedCall& Add(TracedCall::Kind kind) {
  calls.push_back(TracedCall{});
  calls.back().kind = kind;
  return calls.back();
}

DWORD WINAPI HookGetFileAttributesW(LPCWSTR path) {
  if (recording) Add(TracedCall::kAttributes).path = path != nullptr ? path : L"";
  return realGetFileAttributesW(path);
}

HANDLE WINAPI HookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
  HANDLE h = realCreateFileW(path, access, share, security, disposition, flags, templateFile);
  if (recording) {
    TracedCall& call = Add(TracedCall::kOpen);
    call.path = path != nullptr ? path : L"";
    call.a = access;
    call.b = share;
    call.c = disposition;
    call.d = flags;
    if (h != INVALID_HANDLE_VALUE) openHandles[h] = static_cast<long>(calls.size() - 1);
  }
  return h;
}

BOOL WINAPI HookReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  if (recording) {
    TracedCall& call = Add(TracedCall::kRead);
    call.a = count;
    call.opener = OpenerOf(h);
  }
  return realReadFile(h, buffer, count, read, overlapped);
}

DWORD WINAPI HookGetFileSize(HANDLE h, LPDWORD high) {
  if (recording) Add(TracedCall::kSize).opener = OpenerOf(h);
  return realGetFileSize(h, high);
}

BOOL WINAPI HookGetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  if (recording) Add(TracedCall::kSize).opener = OpenerOf(h);
  return realGetFileSizeEx(h, size);
}

BOOL WINAPI HookCloseHandle(HANDLE h) {
  if (recording && openHandles.count(h) != 0) {
    Add(TracedCall::kClose).opener = OpenerOf(h);
    openHandles.erase(h);
  }
  return realCloseHandle(h);
}

LSTATUS WINAPI HookRegOpenKeyExW(HKEY root, LPCWSTR subkey, DWORD options, REGSAM sam, PHKEY out) {
  LSTATUS status = realRegOpenKeyExW(root, subkey, options, sam, out);
  if (recording) {
    TracedCall& call = Add(TracedCall::kRegOpen);
    call.root = root;
    call.path = subkey != nullptr ? subkey : L"";
    call.a = sam;
    if (status == ERROR_SUCCESS) openKeys[*out] = static_cast<long>(calls.size() - 1);
  }
  return status;
}

LSTATUS WINAPI HookRegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size) {
  if (recording) {
    TracedCall& call = Add(TracedCall::kRegQuery);
    call.path = name != nullptr ? name : L"";
    call.a = size != nullptr ? *size : 0;
    call.opener = OpenerOf(key);
  }
  return realRegQueryValueExW(key, name, reserved, type, data, size);
}

LSTATUS WINAPI HookRegCloseKey(HKEY key) {
  if (recording && openKeys.count(key) != 0) {
    Add(TracedCall::kRegClose).opener = OpenerOf(key);
    openKeys.erase(key);
  }
  return realRegCloseKey(key);
}

BOOL WINAPI HookGetUserNameW(LPWSTR name, LPDWORD size) {
  if (recording) Add(TracedCall::kUserName).a = size != nullptr ? *size : 0;
  return realGetUserNameW(name, size);
}

struct Redirect {
  const char* name;
  void* hook;
};

const Redirect kRedirects[] = {
    {"GetFileAttributesW", reinterpret_cast<void*>(&HookGetFileAttributesW)},
    {"CreateFileW", reinterpret_cast<void*>(&HookCreateFileW)},
    {"ReadFile", reinterpret_cast<void*>(&HookReadFile)},
    {"GetFileSize", reinterpret_cast<void*>(&HookGetFileSize)},
    {"GetFileSizeEx", reinterpret_cast<void*>(&HookGetFileSizeEx)},
    {"CloseHandle", reinterpret_cast<void*>(&HookCloseHandle)},
    {"RegOpenKeyExW", reinterpret_cast<void*>(&HookRegOpenKeyExW)},
    {"RegQueryValueExW", reinterpret_cast<void*>(&HookRegQueryValueExW)},
    {"RegCloseKey", reinterpret_cast<void*>(&HookRegCloseKey)},
    {"GetUserNameW", reinterpret_cast<void*>(&HookGetUserNameW)},
};

}  // namespace

bool CallTrace::Install(HMODULE module) {
  size_t redirected = 0;
  for (const Redirect& r : kRedirects) {
    if (RedirectImport(module, r.name, r.hook) != nullptr) ++redirected;
  }
  return redirected > 0;
}

void CallTrace::Start() {
  calls.clear();
  openHandles.clear();
  openKeys.clear();
  recording = true;
}

std::vector<TracedCall> CallTrace::Stop() {
  recording = false;
  std::vector<TracedCall> out;
  out.swap(calls);
  return out;
}

TraceCounts CountCalls(const std::vector<TracedCall>& recorded) {
  TraceCounts n;
  for (const TracedCall& call : recorded) {
    switch (call.kind) {
      case TracedCall::kAttributes: ++n.attributes; break;
      case TracedCall::kOpen: ++n.opens; break;
      case TracedCall::kRead: ++n.reads; break;
      case TracedCall::kSize: ++n.sizes; break;
      case TracedCall::kRegOpen: ++n.registryOpens; break;
      case TracedCall::kRegQuery: ++n.registryQueries; break;
      case TracedCall::kUserName: ++n.userNames; break;
      default: break;
    }
  }
  return n;
}

void Replay(const std::vector<TracedCall>& recorded) {
  // Handles and keys by the index of the call that opened them; small recordings, so a flat table.
  HANDLE handles[64];
  HKEY keys[64];
  BYTE buffer[4096];
  const size_t count = recorded.size() < 64 ? recorded.size() : 64;
  for (size_t i = 0; i < count; ++i) {
    const TracedCall& call = recorded[i];
    const bool known = call.opener >= 0 && static_cast<size_t>(call.opener) < count;
    switch (call.kind) {
      case TracedCall::kAttributes:
        GetFileAttributesW(call.path.c_str());
        break;
      case TracedCall::kOpen:
        handles[i] = CreateFileW(call.path.c_str(), call.a, call.b, nullptr, call.c, call.d, nullptr);
        break;
      case TracedCall::kRead: {
        DWORD got = 0;
        if (known) ReadFile(handles[call.opener], buffer, call.a < sizeof buffer ? call.a : sizeof buffer, &got, nullptr);
        break;
      }
      case TracedCall::kSize:
        if (known) GetFileSize(handles[call.opener], nullptr);
        break;
      case TracedCall::kClose:
        if (known && handles[call.opener] != INVALID_HANDLE_VALUE) CloseHandle(handles[call.opener]);
        break;
      case TracedCall::kRegOpen:
        if (RegOpenKeyExW(call.root, call.path.c_str(), 0, call.a, &keys[i]) != ERROR_SUCCESS) keys[i] = nullptr;
        break;
      case TracedCall::kRegQuery: {
        DWORD size = call.a < sizeof buffer ? call.a : sizeof buffer;
        if (known && keys[call.opener] != nullptr) {
          RegQueryValueExW(keys[call.opener], call.path.c_str(), nullptr, nullptr, buffer, &size);
        }
        break;
      }
      case TracedCall::kRegClose:
        if (known && keys[call.opener] != nullptr) RegCloseKey(keys[call.opener]);
        break;
      case TracedCall::kUserName: {
        wchar_t name[512];
        DWORD size = call.a < 512 ? call.a : 512;
        GetUserNameW(name, &size);
        break;
      }
    }
  }
}
