/*
 * Each hook here makes the real Windows call, notes its kind and outcome while recording is on,
 * and passes the result back unchanged. One table pairs every hook with the import name and real
 * address of its function; CallTrace::Install and Uninstall walk that table to redirect a module's
 * imports and to put them back. Start and Stop only switch the noting on and off, so a run goes
 * Install, Start, the code under test, Stop, Uninstall. The flag, the list and the two sets below
 * exist once per process, so there is one recording at a time.
 */
#include "core/stdafx.h"

#include "tests/common/calltrace.h"

#include "tests/common/importpatch.h"

#include <set>

namespace {

// While this is false an installed hook is a plain pass-through, which is why Install and Start
// can be separate steps.
bool recording = false;
std::vector<TracedCall> calls;
// Handles and keys opened while recording: only their closes are recorded, not those of the host's own.
std::set<HANDLE> openHandles;
// A key leaves the set at its first recorded close. The same value opened again later is a new
// entry.
std::set<HKEY> openKeys;

// Keeps the thread's last error as the real call left it: the caller may read it next.
void Add(TracedCall::Kind kind, const wchar_t* path, bool succeeded) {
  // Read before anything else, since copying the path and growing the list may allocate and so
  // change the error.
  const DWORD error = GetLastError();
  TracedCall call;
  call.kind = kind;
  // A std::wstring cannot be assigned from null. A call without a path, or one given null, is
  // still recorded, with path empty.
  if (path != nullptr) call.path = path;
  call.succeeded = succeeded;
  calls.push_back(std::move(call));
  SetLastError(error);
}

// The pattern of most hooks: real call first, then the record, then the untouched result. The real
// call goes through the imports of the module holding this code, so the module given to Install
// must be a different one, or the hook would call itself.
DWORD WINAPI HookGetFileAttributesW(LPCWSTR path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (recording) Add(TracedCall::kAttributes, path, attributes != INVALID_FILE_ATTRIBUTES);
  return attributes;
}

BOOL WINAPI HookGetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  const BOOL ok = GetFileAttributesExW(path, level, info);
  if (recording) Add(TracedCall::kAttributesEx, path, ok != FALSE);
  return ok;
}

HANDLE WINAPI HookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
  HANDLE h = CreateFileW(path, access, share, security, disposition, flags, templateFile);
  if (recording) {
    Add(TracedCall::kOpen, path, h != INVALID_HANDLE_VALUE);
    // A failed open leaves no handle to close, so only valid handles enter the set that
    // HookCloseHandle consults.
    if (h != INVALID_HANDLE_VALUE) openHandles.insert(h);
  }
  return h;
}

BOOL WINAPI HookReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  const BOOL ok = ReadFile(h, buffer, count, read, overlapped);
  // Success is the return value alone: a read at the end of a file that delivers 0 bytes still
  // counts as succeeded.
  if (recording) Add(TracedCall::kRead, nullptr, ok != FALSE);
  return ok;
}

BOOL WINAPI HookWriteFile(HANDLE h, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  const BOOL ok = WriteFile(h, buffer, count, written, overlapped);
  if (recording) Add(TracedCall::kWrite, nullptr, ok != FALSE);
  return ok;
}

BOOL WINAPI HookFlushFileBuffers(HANDLE h) {
  const BOOL ok = FlushFileBuffers(h);
  if (recording) Add(TracedCall::kFlush, nullptr, ok != FALSE);
  return ok;
}

DWORD WINAPI HookGetFileSize(HANDLE h, LPDWORD high) {
  const DWORD size = GetFileSize(h, high);
  if (recording) Add(TracedCall::kSize, nullptr, size != INVALID_FILE_SIZE);
  return size;
}

BOOL WINAPI HookGetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  const BOOL ok = GetFileSizeEx(h, size);
  if (recording) Add(TracedCall::kSize, nullptr, ok != FALSE);
  return ok;
}

BOOL WINAPI HookCloseHandle(HANDLE h) {
  // The handle is taken out of the set before the real close, because Windows may give the same
  // value to a new handle as soon as it is closed. The record comes first too, so it does not
  // reflect the result of CloseHandle.
  if (recording && openHandles.erase(h) != 0) Add(TracedCall::kClose, nullptr, true);
  return CloseHandle(h);
}

LSTATUS WINAPI HookRegOpenKeyExW(HKEY root, LPCWSTR subkey, DWORD options, REGSAM sam, PHKEY out) {
  const LSTATUS status = RegOpenKeyExW(root, subkey, options, sam, out);
  if (recording) {
    Add(TracedCall::kRegOpen, subkey, status == ERROR_SUCCESS);
    // *out is read only after success, when the call has stored a key there.
    if (status == ERROR_SUCCESS) openKeys.insert(*out);
  }
  return status;
}

LSTATUS WINAPI HookRegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size) {
  const LSTATUS status = RegQueryValueExW(key, name, reserved, type, data, size);
  // Any status but ERROR_SUCCESS counts as failed, ERROR_MORE_DATA for too small a buffer
  // included.
  if (recording) Add(TracedCall::kRegQuery, name, status == ERROR_SUCCESS);
  return status;
}

LSTATUS WINAPI HookRegCloseKey(HKEY key) {
  if (recording && openKeys.erase(key) != 0) Add(TracedCall::kRegClose, nullptr, true);
  return RegCloseKey(key);
}

BOOL WINAPI HookGetUserNameW(LPWSTR name, LPDWORD size) {
  const BOOL ok = GetUserNameW(name, size);
  if (recording) Add(TracedCall::kUserName, nullptr, ok != FALSE);
  return ok;
}

void WINAPI HookGetSystemTime(LPSYSTEMTIME time) {
  GetSystemTime(time);
  if (recording) Add(TracedCall::kSystemTime, nullptr, true);
}

BOOL WINAPI HookSystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                                LPSYSTEMTIME local) {
  const BOOL ok = SystemTimeToTzSpecificLocalTime(zone, utc, local);
  if (recording) Add(TracedCall::kLocalTime, nullptr, ok != FALSE);
  return ok;
}

int WINAPI HookGetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR out,
                              int size) {
  const int n = GetDateFormatA(locale, flags, time, picture, out, size);
  // The function returns the number of characters, or 0 on failure. A call with size 0, which only
  // asks for the length needed, is therefore a success.
  if (recording) Add(TracedCall::kDateFormat, nullptr, n > 0);
  return n;
}

int WINAPI HookGetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR out,
                              int size) {
  const int n = GetTimeFormatA(locale, flags, time, picture, out, size);
  if (recording) Add(TracedCall::kTimeFormat, nullptr, n > 0);
  return n;
}

// One traced function: the import name to look for, the hook that replaces it and the address that
// Uninstall writes back.
struct Redirect {
  TracedCall::Kind kind;
  const char* name;
  void* hook;
  void* real;
};

// Hook and real function share the one type Fn, so a hook whose signature differs from its
// function does not compile. After the casts to void* nothing would check that any more.
template <typename Fn>
Redirect Row(TracedCall::Kind kind, const char* name, Fn hook, Fn real) {
  return Redirect{kind, name, reinterpret_cast<void*>(hook), reinterpret_cast<void*>(real)};
}

// GetFileSize and GetFileSizeEx share a kind; CallName gives the first row's name.
const Redirect kRedirects[] = {
    Row(TracedCall::kAttributes, "GetFileAttributesW", &HookGetFileAttributesW, &GetFileAttributesW),
    Row(TracedCall::kAttributesEx, "GetFileAttributesExW", &HookGetFileAttributesExW, &GetFileAttributesExW),
    Row(TracedCall::kOpen, "CreateFileW", &HookCreateFileW, &CreateFileW),
    Row(TracedCall::kRead, "ReadFile", &HookReadFile, &ReadFile),
    Row(TracedCall::kWrite, "WriteFile", &HookWriteFile, &WriteFile),
    Row(TracedCall::kFlush, "FlushFileBuffers", &HookFlushFileBuffers, &FlushFileBuffers),
    Row(TracedCall::kSize, "GetFileSize", &HookGetFileSize, &GetFileSize),
    Row(TracedCall::kSize, "GetFileSizeEx", &HookGetFileSizeEx, &GetFileSizeEx),
    Row(TracedCall::kClose, "CloseHandle", &HookCloseHandle, &CloseHandle),
    Row(TracedCall::kRegOpen, "RegOpenKeyExW", &HookRegOpenKeyExW, &RegOpenKeyExW),
    Row(TracedCall::kRegQuery, "RegQueryValueExW", &HookRegQueryValueExW, &RegQueryValueExW),
    Row(TracedCall::kRegClose, "RegCloseKey", &HookRegCloseKey, &RegCloseKey),
    Row(TracedCall::kUserName, "GetUserNameW", &HookGetUserNameW, &GetUserNameW),
    Row(TracedCall::kSystemTime, "GetSystemTime", &HookGetSystemTime, &GetSystemTime),
    Row(TracedCall::kLocalTime, "SystemTimeToTzSpecificLocalTime", &HookSystemTimeToTzSpecificLocalTime,
        &SystemTimeToTzSpecificLocalTime),
    Row(TracedCall::kDateFormat, "GetDateFormatA", &HookGetDateFormatA, &GetDateFormatA),
    Row(TracedCall::kTimeFormat, "GetTimeFormatA", &HookGetTimeFormatA, &GetTimeFormatA),
};

}  // namespace

size_t ComponentCount(const std::wstring& path) {
  size_t n = 0;
  bool inComponent = false;
  for (wchar_t c : path) {
    if (c == L'\\') {
      inComponent = false;
    } else if (!inComponent) {
      inComponent = true;
      ++n;
    }
  }
  return n;
}

// The result points to a string literal in the table, so the caller never frees it. A new kind
// needs a row there, or it comes out as "?".
const char* CallName(TracedCall::Kind kind) {
  for (const Redirect& r : kRedirects) {
    if (r.kind == kind) return r.name;
  }
  return "?";
}

// A module seldom imports every traced function, so a missing one is skipped and a single
// redirected import is enough for true.
bool CallTrace::Install(HMODULE module) {
  size_t redirected = 0;
  for (const Redirect& r : kRedirects) {
    if (RedirectImport(module, r.name, r.hook) != nullptr) ++redirected;
  }
  return redirected > 0;
}

// Writes the addresses held in the table, so Install has nothing to remember for each module.
void CallTrace::Uninstall(HMODULE module) {
  for (const Redirect& r : kRedirects) RedirectImport(module, r.name, r.real);
}

// Empties what an earlier run left, above all handles it opened and never closed, whose values
// could match a handle that was not opened in this run. Recording goes on last.
void CallTrace::Start() {
  calls.clear();
  openHandles.clear();
  openKeys.clear();
  recording = true;
}

// Turns recording off before taking the list. The swap hands over the calls without copying them
// and leaves the shared list empty.
std::vector<TracedCall> CallTrace::Stop() {
  recording = false;
  std::vector<TracedCall> out;
  out.swap(calls);
  return out;
}

// Failed calls count like successful ones. Each call lands in exactly one field, so the fields
// besides total add up to total: a key opened, queried twice and closed gives registry 4 and total
// 4.
TraceCounts CountCalls(const std::vector<TracedCall>& recorded) {
  TraceCounts n;
  for (const TracedCall& call : recorded) {
    switch (call.kind) {
      case TracedCall::kAttributes: ++n.attributes; break;
      case TracedCall::kOpen: ++n.opens; break;
      case TracedCall::kRead: ++n.reads; break;
      case TracedCall::kWrite: ++n.writes; break;
      case TracedCall::kSize: ++n.sizes; break;
      case TracedCall::kClose: ++n.closes; break;
      case TracedCall::kRegOpen:
      case TracedCall::kRegQuery:
      case TracedCall::kRegClose: ++n.registry; break;
      case TracedCall::kUserName: ++n.userNames; break;
      // Takes the kinds without a field of their own: kAttributesEx, kFlush and the clock and
      // format calls.
      default: ++n.other; break;
    }
  }
  n.total = recorded.size();
  return n;
}
