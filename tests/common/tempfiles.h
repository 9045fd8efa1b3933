// Temporary folder trees and raw whole-file helpers for tests and test tools. Everything goes through plain
// Win32 file calls, independent of the libraries under test, and reports failure through its result only.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

// A folder under the temporary directory, unique to this process and object, removed with everything below it
// (folders deeper than MAX_PATH included) when the object goes.
class TempTree {
 public:
  explicit TempTree(const std::wstring& label);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Whether the folder could be created.
  bool Ok() const { return ok; }
  // The folder's path, without a trailing backslash.
  const std::wstring& Root() const { return root; }
  // Root, a backslash, relative (Root itself for an empty relative).
  std::wstring Path(const std::wstring& relative) const;
  // Creates the folder Path(relative) and any missing parents.
  bool MakeFolder(const std::wstring& relative) const;
  // Creates Path(relative) (and its parents) holding bytes.
  bool MakeFile(const std::wstring& relative, const std::string& bytes = std::string()) const;

 private:
  std::wstring root;
  bool ok = false;
};

// Creates the folder path (full, without a trailing backslash) and any missing parents; true when path is a
// folder afterwards.
bool MakeFolderChain(const std::wstring& path);
// Creates or replaces the file at path with bytes, creating its missing parent folders first.
bool MakeFileWithParents(const std::wstring& path, const std::string& bytes = std::string());

// Creates or replaces the file at path with bytes.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Reads the whole file at path; false when it cannot be opened or read.
bool ReadWholeFileBytes(const std::wstring& path, std::string& bytes);
// The whole content of the file at path, or "<missing>" when it cannot be opened or read: for comparisons.
std::string FileBytes(const std::wstring& path);
// Sets the size of the file at path, creating it empty when missing, without writing data (marked sparse first
// where the file system allows, so a huge size costs no disk space).
bool SetFileSizeTo(const std::wstring& path, uint64_t size);
// Removes path: a file, or a folder with everything below it, clearing read-only attributes. A link is removed
// as a link; the walk never enters it. Under Wine the siblings "path:stream" that stand for the item's streams
// go too. True when the item itself is gone.
bool RemoveTree(const std::wstring& path);

// Under Wine: the Unix path of a Windows path (empty outside Wine), and the same in double quotes for a Linux
// program's command line.
std::string UnixPathOf(const std::wstring& path);
std::wstring QuotedUnixPath(const std::string& path);
// Under Wine: starts a Linux program given by its Z: path (for instance L"Z:\\usr\\bin\\env") with the command
// line, its first word being the program's name. Wine gives no handle to wait on: the caller watches for what
// the program makes. False outside Wine and when it cannot be started.
bool StartUnixProgram(const std::wstring& program, std::wstring commandLine);

// Under Wine: a Unix symbolic link at link to target (both Windows paths), made from the Linux side by the
// Linux ln, as another program on the machine would make it; Wine shows it as a reparse point with tag 0 and
// cannot remove it itself. RemoveUnixLink removes such a link (never its target) with the Linux rm. Both
// answer false outside Wine and when the link is not (or still) there afterwards.
bool MakeUnixSymlink(const std::wstring& link, const std::wstring& target);
bool RemoveUnixLink(const std::wstring& link);

bool PathExists(const std::wstring& path);
bool PathIsFile(const std::wstring& path);
bool PathIsFolder(const std::wstring& path);
