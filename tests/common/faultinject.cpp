/*
 * Makes chosen Win32 calls fail by pointing a module's imports at hooks. A ScopedFault finds the
 * function's slot by name, stores a copy of the Fault there, redirects the import and arms the
 * slot; its destructor undoes this. Each hook asks Trip whether this call is to fail: if not, it
 * calls the address saved in the slot, and if so it returns the failure value with the fault's
 * error. WriteFile can also write short. The slots are shared by the whole process, one for each
 * function, which is why a function can carry only one fault at a time.
 */
#include "core/stdafx.h"

#include "tests/common/faultinject.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "tests/common/importpatch.h"

namespace {

// One row per function that a fault can name; the order of the enum is the order of the table.
enum SlotId {
  kCreateFileW,
  kWriteFile,
  kReadFile,
  kFlushFileBuffers,
  kSetFilePointerEx,
  kGetFileInformationByHandle,
  kGetFileAttributesW,
  kGetFileAttributesExW,
  kSetFileAttributesW,
  kDeleteFileW,
  kMoveFileW,
  kMoveFileExW,
  kCopyFileW,
  kReplaceFileW,
  kCreateDirectoryW,
  kRemoveDirectoryW,
  kRegOpenKeyExW,
  kRegQueryValueExW,
  kCreateProcessW,
  // Must stay last: it gives the size of slots and the end of the search in FindSlot.
  kSlotCount
};

// The state of one function. The name and hook are filled once by SlotTable and stay; the rest
// belongs to the ScopedFault that currently holds the slot.
struct Slot {
  const char* name = nullptr;
  void* hook = nullptr;
  // Set while armed.
  void* real = nullptr;
  // An owned copy, not null for as long as a ScopedFault holds the slot, even if the module does
  // not import the function. The check for a second fault relies on that.
  Fault* fault = nullptr;
  HMODULE module = nullptr;
  // Atomic, like the counters, because the code under test may call a hook from several threads.
  std::atomic<bool> armed{false};
  std::atomic<int> calls{0};
  std::atomic<int> failed{0};
};

Slot slots[kSlotCount];

// The calls an effect makes are the effect's, not the code's under test.
thread_local bool inEffect = false;

// Looks for part at every position of text, without regard to case: ".LOG" is found in "C:\a.log".
// A null text holds nothing.
bool Contains(const wchar_t* text, const std::wstring& part) {
  if (text == nullptr) return false;
  const size_t length = std::wcslen(text);
  // Written as a sum because length - part.size() would wrap round to a huge value when part is
  // the longer one.
  for (size_t at = 0; at + part.size() <= length; ++at) {
    size_t i = 0;
    while (i < part.size() && std::towupper(text[at + i]) == std::towupper(part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

// Counts the call and decides whether it fails; runs the fault's effect when it does.
bool Trip(SlotId id, const wchar_t* path = nullptr, const wchar_t* otherPath = nullptr) {
  Slot& slot = slots[id];
  // The first test covers a slot that is not armed, whose fault may be null, so it must come
  // before the fault is used.
  if (!slot.armed.load() || inEffect) return false;
  const Fault& fault = *slot.fault;
  // Calls that the filter rejects return before the count, so nth and times number matching calls
  // only. One matching path out of two is enough.
  if (!fault.pathContains.empty() && !Contains(path, fault.pathContains) &&
      !Contains(otherPath, fault.pathContains)) {
    return false;
  }
  // n is the number of this call, from 1. With OnCall(2).Times(2), call 1 passes, calls 2 and 3
  // fail, and from call 4 on (4 >= 2 + 2) they pass again.
  const int n = ++slot.calls;
  if (n < fault.nth) return false;
  if (fault.times != Fault::kEveryCall && n >= fault.nth + fault.times) return false;
  ++slot.failed;
  // Runs before the hook sets the thread's error, so whatever the effect does to that error is
  // overwritten by Fail. The flag is per thread: hooked calls on other threads are counted as
  // usual meanwhile.
  if (fault.before) {
    inEffect = true;
    fault.before();
    inEffect = false;
  }
  return true;
}

// Fn must be the exact type of the slot's function, as the address is stored as void* and nothing
// checks the cast. The hooks get it with decltype from the function itself.
template <typename Fn>
Fn Real(SlotId id) {
  return reinterpret_cast<Fn>(slots[id].real);
}

DWORD ErrorOf(SlotId id) { return slots[id].fault->error; }

// A failing call: the thread's error is the fault's, the result the function's failure value.
template <typename T>
T Fail(SlotId id, T result) {
  SetLastError(ErrorOf(id));
  return result;
}

HANDLE WINAPI HookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
  if (Trip(kCreateFileW, path)) return Fail(kCreateFileW, INVALID_HANDLE_VALUE);
  return Real<decltype(&CreateFileW)>(kCreateFileW)(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI HookWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  // Fetched first because both the passing call and the short write need it.
  const auto real = Real<decltype(&WriteFile)>(kWriteFile);
  if (!Trip(kWriteFile)) return real(file, buffer, count, written, overlapped);
  const Fault& fault = *slots[kWriteFile].fault;
  const int64_t shortBytes = fault.shortWriteBytes;
  // Trip has already added this call to failed, so the first failing call sees 1. For TornWrite(7,
  // error), shortWrites is 1: the first call (1 > 1 is false) writes 7 bytes, the second (2 > 1)
  // fails with error. A plain fault has shortBytes -1 and fails here at once.
  if (shortBytes < 0 || (fault.shortWrites != Fault::kEveryCall && slots[kWriteFile].failed > fault.shortWrites)) {
    if (written != nullptr) *written = 0;
    return Fail(kWriteFile, FALSE);
  }
  // The smaller of the two sizes: a limit of 3 writes 3 bytes of a 10-byte buffer, but all of a
  // 2-byte one.
  const DWORD part = shortBytes < static_cast<int64_t>(count) ? static_cast<DWORD>(shortBytes) : count;
  DWORD done = 0;
  // With nothing to write the system is not called, and the caller sees success with a count of 0.
  // Otherwise the real result and count are passed on, so a genuine failure still shows.
  const BOOL ok = part == 0 ? TRUE : real(file, buffer, part, &done, overlapped);
  if (written != nullptr) *written = done;
  return ok;
}

BOOL WINAPI HookReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  if (Trip(kReadFile)) {
    // A failed read reports no bytes, so the caller cannot take an old value in its variable for a
    // count.
    if (read != nullptr) *read = 0;
    return Fail(kReadFile, FALSE);
  }
  return Real<decltype(&ReadFile)>(kReadFile)(file, buffer, count, read, overlapped);
}

BOOL WINAPI HookFlushFileBuffers(HANDLE file) {
  if (Trip(kFlushFileBuffers)) return Fail(kFlushFileBuffers, FALSE);
  return Real<decltype(&FlushFileBuffers)>(kFlushFileBuffers)(file);
}

BOOL WINAPI HookSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
  if (Trip(kSetFilePointerEx)) return Fail(kSetFilePointerEx, FALSE);
  return Real<decltype(&SetFilePointerEx)>(kSetFilePointerEx)(file, distance, position, method);
}

BOOL WINAPI HookGetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
  if (Trip(kGetFileInformationByHandle)) return Fail(kGetFileInformationByHandle, FALSE);
  return Real<decltype(&GetFileInformationByHandle)>(kGetFileInformationByHandle)(file, info);
}

DWORD WINAPI HookGetFileAttributesW(LPCWSTR path) {
  if (Trip(kGetFileAttributesW, path)) return Fail(kGetFileAttributesW, INVALID_FILE_ATTRIBUTES);
  return Real<decltype(&GetFileAttributesW)>(kGetFileAttributesW)(path);
}

BOOL WINAPI HookGetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
  if (Trip(kGetFileAttributesExW, path)) return Fail(kGetFileAttributesExW, FALSE);
  return Real<decltype(&GetFileAttributesExW)>(kGetFileAttributesExW)(path, level, data);
}

BOOL WINAPI HookSetFileAttributesW(LPCWSTR path, DWORD attributes) {
  if (Trip(kSetFileAttributesW, path)) return Fail(kSetFileAttributesW, FALSE);
  return Real<decltype(&SetFileAttributesW)>(kSetFileAttributesW)(path, attributes);
}

BOOL WINAPI HookDeleteFileW(LPCWSTR path) {
  if (Trip(kDeleteFileW, path)) return Fail(kDeleteFileW, FALSE);
  return Real<decltype(&DeleteFileW)>(kDeleteFileW)(path);
}

BOOL WINAPI HookMoveFileW(LPCWSTR from, LPCWSTR to) {
  if (Trip(kMoveFileW, from, to)) return Fail(kMoveFileW, FALSE);
  return Real<decltype(&MoveFileW)>(kMoveFileW)(from, to);
}

BOOL WINAPI HookMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  // The target of MoveFileExW may be null, as for a delete at the next restart; Contains then
  // finds no match in it and the source path decides alone.
  if (Trip(kMoveFileExW, from, to)) return Fail(kMoveFileExW, FALSE);
  return Real<decltype(&MoveFileExW)>(kMoveFileExW)(from, to, flags);
}

BOOL WINAPI HookCopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (Trip(kCopyFileW, from, to)) return Fail(kCopyFileW, FALSE);
  return Real<decltype(&CopyFileW)>(kCopyFileW)(from, to, failIfExists);
}

BOOL WINAPI HookReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                             LPVOID reserved) {
  // The backup path is not given to Trip, so a filter that matches only the backup name never
  // fires.
  if (Trip(kReplaceFileW, replaced, replacement)) return Fail(kReplaceFileW, FALSE);
  return Real<decltype(&ReplaceFileW)>(kReplaceFileW)(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL WINAPI HookCreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  if (Trip(kCreateDirectoryW, path)) return Fail(kCreateDirectoryW, FALSE);
  return Real<decltype(&CreateDirectoryW)>(kCreateDirectoryW)(path, security);
}

BOOL WINAPI HookRemoveDirectoryW(LPCWSTR path) {
  if (Trip(kRemoveDirectoryW, path)) return Fail(kRemoveDirectoryW, FALSE);
  return Real<decltype(&RemoveDirectoryW)>(kRemoveDirectoryW)(path);
}

// The registry functions answer their error instead of setting the thread's.
LSTATUS WINAPI HookRegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result) {
  if (Trip(kRegOpenKeyExW, subKey)) {
    // Clears the key, so the caller is not left holding a stale one after the failure.
    if (result != nullptr) *result = nullptr;
    return static_cast<LSTATUS>(ErrorOf(kRegOpenKeyExW));
  }
  return Real<decltype(&RegOpenKeyExW)>(kRegOpenKeyExW)(root, subKey, options, sam, result);
}

LSTATUS WINAPI HookRegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size) {
  // Leaves type, data and size as the caller set them.
  if (Trip(kRegQueryValueExW, name)) return static_cast<LSTATUS>(ErrorOf(kRegQueryValueExW));
  return Real<decltype(&RegQueryValueExW)>(kRegQueryValueExW)(key, name, reserved, type, data, size);
}

BOOL WINAPI HookCreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                               LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags, LPVOID environment,
                               LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
  // Only the application name is matched. When the caller passes null there and names the program
  // in the command line, a path filter does not match.
  if (Trip(kCreateProcessW, application)) return Fail(kCreateProcessW, FALSE);
  return Real<decltype(&CreateProcessW)>(kCreateProcessW)(application, commandLine, processSecurity, threadSecurity,
                                                          inherit, flags, environment, directory, startup, info);
}

// Lets hooks of different signatures share the one void* column of the table.
template <typename Fn>
void* AsPointer(Fn hook) {
  return reinterpret_cast<void*>(hook);
}

// Filled at the first fault, before any hook can run.
struct SlotTable {
  // The object has no data of its own; building it fills the global slots. Each row goes to the
  // slot of its id, so a row's id, name and hook must belong together, while the order of the rows
  // does not matter.
  SlotTable() {
    const struct {
      SlotId id;
      const char* name;
      void* hook;
    } rows[] = {
        {kCreateFileW, "CreateFileW", AsPointer(HookCreateFileW)},
        {kWriteFile, "WriteFile", AsPointer(HookWriteFile)},
        {kReadFile, "ReadFile", AsPointer(HookReadFile)},
        {kFlushFileBuffers, "FlushFileBuffers", AsPointer(HookFlushFileBuffers)},
        {kSetFilePointerEx, "SetFilePointerEx", AsPointer(HookSetFilePointerEx)},
        {kGetFileInformationByHandle, "GetFileInformationByHandle", AsPointer(HookGetFileInformationByHandle)},
        {kGetFileAttributesW, "GetFileAttributesW", AsPointer(HookGetFileAttributesW)},
        {kGetFileAttributesExW, "GetFileAttributesExW", AsPointer(HookGetFileAttributesExW)},
        {kSetFileAttributesW, "SetFileAttributesW", AsPointer(HookSetFileAttributesW)},
        {kDeleteFileW, "DeleteFileW", AsPointer(HookDeleteFileW)},
        {kMoveFileW, "MoveFileW", AsPointer(HookMoveFileW)},
        {kMoveFileExW, "MoveFileExW", AsPointer(HookMoveFileExW)},
        {kCopyFileW, "CopyFileW", AsPointer(HookCopyFileW)},
        {kReplaceFileW, "ReplaceFileW", AsPointer(HookReplaceFileW)},
        {kCreateDirectoryW, "CreateDirectoryW", AsPointer(HookCreateDirectoryW)},
        {kRemoveDirectoryW, "RemoveDirectoryW", AsPointer(HookRemoveDirectoryW)},
        {kRegOpenKeyExW, "RegOpenKeyExW", AsPointer(HookRegOpenKeyExW)},
        {kRegQueryValueExW, "RegQueryValueExW", AsPointer(HookRegQueryValueExW)},
        {kCreateProcessW, "CreateProcessW", AsPointer(HookCreateProcessW)},
    };
    for (const auto& row : rows) {
      slots[row.id].name = row.name;
      slots[row.id].hook = row.hook;
    }
  }
};

const SlotTable& Table() {
  // A function's static is built once, on first use, even if several threads arrive together.
  static const SlotTable table;
  return table;
}

// A fault that names a function without a row, or a second fault on an armed function, is a mistake in the
// test itself: stop at once rather than let it pass without its failure.
[[noreturn]] void Misuse(const char* what, const char* function) {
  std::fprintf(stderr, "\nfault injection: %s: %s\n", what, function != nullptr ? function : "(null)");
  // Flushed by hand because abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

int FindSlot(const char* function) {
  // Must come first: until the table is built the names are null, and strcmp cannot take null.
  Table();
  for (int id = 0; id < kSlotCount; ++id) {
    if (function != nullptr && std::strcmp(slots[id].name, function) == 0) return id;
  }
  Misuse("no such function", function);
}

}  // namespace

// The order matters. The slot must be free before it is written, the fault and the zeroed counters
// are in place before the redirect, and armed is set last, when the hook has all that it reads.
ScopedFault::ScopedFault(const Fault& fault, HMODULE module) : slot_(FindSlot(fault.function)) {
  Slot& slot = slots[slot_];
  if (slot.fault != nullptr) Misuse("armed twice", fault.function);
  if (module == nullptr) module = GetModuleHandleW(nullptr);
  // A copy, since the caller's Fault is often a temporary that ends with the declaration.
  slot.fault = new Fault(fault);
  slot.module = module;
  slot.calls = 0;
  slot.failed = 0;
  void* before = RedirectImport(module, slot.name, slot.hook);
  installed_ = before != nullptr;
  // Without the import the slot stays taken but unarmed, so Calls and Failed stay 0 and the
  // destructor only has to free the copy.
  if (!installed_) return;
  slot.real = before;
  slot.armed = true;
}

// Takes the steps back in reverse: disarm, restore the import, and only then free the fault that a
// hook would read. Clearing the pointer lets a later ScopedFault take the slot.
ScopedFault::~ScopedFault() {
  Slot& slot = slots[slot_];
  if (installed_) {
    slot.armed = false;
    RedirectImport(slot.module, slot.name, slot.real);
  }
  delete slot.fault;
  slot.fault = nullptr;
}

// The counters are kept in the slot and start again from 0 with the next fault on the same
// function, so read them while this object lives.
int ScopedFault::Calls() const { return slots[slot_].calls.load(); }

int ScopedFault::Failed() const { return slots[slot_].failed.load(); }
