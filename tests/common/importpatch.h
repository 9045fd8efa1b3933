// Points the import slots of one module at functions of ours, so a test or a tool can watch, count or fail
// the system calls that the module's code makes without changing that code. Redirection works on the
// module's import table only: calls through GetProcAddress, and calls made by other modules, are untouched.
#pragma once

#include "core/stdafx.h"

// Sets every import slot of module that names function (imported by name, from any DLL) to replacement.
// Returns the address the first such slot held before, or null when the module does not import function.
void* RedirectImport(HMODULE module, const char* function, void* replacement);

// Redirects one import for the life of the object and puts the original back when it ends. original() is
// what the replacement calls to reach the real function; it is the system's own address also when the module
// does not import the function, so a replacement that is never reached still has something to call.
class ScopedImportRedirect {
 public:
  template <typename Fn>
  ScopedImportRedirect(HMODULE module, const char* function, Fn replacement, Fn real)
      : module_(module), function_(function), original_(reinterpret_cast<void*>(real)) {
    void* before = RedirectImport(module, function, reinterpret_cast<void*>(replacement));
    installed_ = before != nullptr;
    if (installed_) original_ = before;
  }
  ~ScopedImportRedirect() {
    if (installed_) RedirectImport(module_, function_, original_);
  }
  ScopedImportRedirect(const ScopedImportRedirect&) = delete;
  ScopedImportRedirect& operator=(const ScopedImportRedirect&) = delete;

  // Whether the module imports the function at all (and so whether the redirection can take effect).
  bool Installed() const { return installed_; }
  template <typename Fn>
  Fn Original() const {
    return reinterpret_cast<Fn>(original_);
  }

 private:
  HMODULE module_;
  const char* function_;
  void* original_;
  bool installed_ = false;
};
