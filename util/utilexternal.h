// Small utilities shared by the whole system: time, paths, text conversion, user and language,
// named-mutex and delete-pending tests, and reading and safely replacing a whole file.
#pragma once

#include "core/stdafx.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// ntdll's RtlTimeToSecondsSince1970: a 64-bit FILETIME value to Unix seconds; FALSE outside 32 bits.
using RtlTimeToSecondsSince1970Fn = BOOLEAN(NTAPI*)(PLARGE_INTEGER time, PULONG seconds);

// Entry points resolved at run time, in the order of the list that LoadNtdllFunctions walks. Each
// entry is null until resolved. Filled without a lock: a repeated fill stores the same values.
// Call through an entry directly: NtdllFunctions.RtlTimeToSecondsSince1970(&time, &seconds).
struct NtdllFunctionTable {
  std::atomic<RtlTimeToSecondsSince1970Fn> RtlTimeToSecondsSince1970{nullptr};
};
extern NtdllFunctionTable NtdllFunctions;

// Resolves every entry of NtdllFunctions; true when all of them were found.
bool LoadNtdllFunctions();

// Current UTC time in whole seconds since 1970-01-01 (milliseconds dropped); 0 on failure.
uint32_t GetUnixTimeNow();

// The text after the last backslash or slash of path (path itself when it has neither; the empty
// text at the end when path ends with one). Points into path.
const wchar_t* GetFileNamePart(const wchar_t* path);

// Creates every missing folder of path, parents first. The root (drive, "\\?\C:\", "\\server\share\",
// "\\?\UNC\server\share\") is never created, and the last component only when path ends with a
// backslash. Folders that exist count as success; a UNC path without a share answers false.
bool CreateDirectoryChain(const wchar_t* path);

// Converts length bytes (kWholeString: up to the NUL) of code page codePage (0 means UTF-8) to UTF-16.
// Returns a new zero-terminated block that the caller frees with free(); invalid sequences are
// replaced. *outLength (when given) gets the code units before the first NUL of the result.
// Null when bytes is null, when length exceeds INT_MAX, or when memory is exhausted.
constexpr size_t kWholeString = static_cast<size_t>(-1);
wchar_t* MultiByteToWide(uint32_t codePage, const char* bytes, size_t length = kWholeString,
                         size_t* outLength = nullptr);

// The Windows user name without domain; empty on failure (also for a name of 256 characters or more).
std::wstring GetCurrentUserName();

// True when the open file is marked for deletion. False for INVALID_HANDLE_VALUE and when asking fails.
bool IsDeletePending(HANDLE file);

// True when a mutex of that name exists and can be opened for SYNCHRONIZE.
bool MutexExists(std::wstring name);

// A locale datum (e.g. LOCALE_SISO639LANGNAME) of the user's first preferred UI language, at most 31
// characters; empty on failure.
std::wstring GetPreferredUILocaleInfo(LCTYPE type);

// The whole file (below 4 GiB) in a new block with a NUL after the bytes; the caller frees it with
// free(). Null and *outSize = 0 on failure.
char* ReadWholeFile(const wchar_t* path, size_t* outSize);

// Replaces the file's content with size bytes of data so that a reader sees the old or the new file,
// never a mix. True when the file now holds exactly the data. On false the old content (or no file, when
// there was none) is at path; only when a replacement by copy failed and the old content could not be put
// back either, it is whole under path + ".38.tmp" instead, with the new content in path + ".new".
bool SafeWriteFile(const wchar_t* path, const void* data, uint32_t size);
