// Handles to file-system items addressed by a wide path: files, folders, symbolic links and NTFS alternate
// data streams. They are the only way the libraries touch files, so every operation reports failure through
// its result and keeps the Windows error in the object instead of throwing or logging.
#pragma once

#include "core/stdafx.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class PathVector;

// How Open reaches the item (the arguments of CreateFileW). The share mode is always read, write and delete,
// so other handles and processes can read, write, rename or delete an item while we hold it.
enum OpenMode : uint32_t {
  kOpenRead = 0,               // GENERIC_READ, OPEN_EXISTING
  kOpenReadWrite = 1,          // read-write, OPEN_ALWAYS
  kOpenCreateTruncate = 2,     // read-write, CREATE_ALWAYS
  kOpenQuery = 3,              // no access, OPEN_EXISTING, backup semantics (folders too)
  kOpenAppend = 4,             // GENERIC_WRITE, OPEN_ALWAYS, positioned at the end
  kOpenReadWriteExisting = 5,  // read-write, OPEN_EXISTING, backup semantics
  kOpenCreateNew = 6,          // read-write, CREATE_NEW
  // Append-only (FILE_APPEND_DATA without FILE_WRITE_DATA), OPEN_ALWAYS: every write lands at the end of the
  // file as it is at that moment, in one piece, whatever other handles and processes write meanwhile. For a
  // file that several processes append to (the diagnostic log); Seek and positioned writes do not apply.
  kOpenAppendOnly = 7,
};

// A size that could not be read.
constexpr uint64_t kUnknownSize = ~static_cast<uint64_t>(0);

// `mode` of a handle that is not open.
constexpr uint32_t kNoOpenMode = 0xFFFFFFFF;

// Modes 1, 2, 4, 5 and 7: the modes in which a handle may change the item (mode 6 is not among them).
bool IsWritingMode(uint32_t mode);

// CreateFileW with the row of mode, plus FILE_FLAG_NO_BUFFERING when noBuffering. In append mode the file
// pointer is moved to the end; when that fails the handle is closed and the seek's error stays the thread's
// last error. A mode outside 0..7 opens nothing: INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER.
HANDLE OpenFileByMode(const wchar_t* path, OpenMode mode, bool noBuffering);

// The kind of item; CreateHandle makes the class it names and GetType reports it.
enum HandleType : uint32_t {
  kHandleFile = 1,
  kHandleFolder = 2,
  kHandleSymlink = 3,
  kHandleFileAlias = 4,  // also a file: CreateHandle makes a FileHandle, whose GetType is 1
  kHandleStream = 5,
};

// One file-system item bound to its path for the object's life. Created closed; Open/Close any number of
// times; the destructor closes. Not synchronised unless the object has a lock (see EnableLock).
class PemrickHandle {
 public:
  explicit PemrickHandle(const std::wstring& path);
  // Takes over a path built for the handle, sparing a copy.
  explicit PemrickHandle(std::wstring&& path);
  virtual ~PemrickHandle();

  PemrickHandle(const PemrickHandle&) = delete;
  PemrickHandle& operator=(const PemrickHandle&) = delete;

  virtual bool Seek(uint64_t offset) = 0;
  virtual bool SetSize(uint64_t size) = 0;
  // The text of the path after its last backslash or slash (empty when the path ends with one).
  virtual std::wstring GetName() const;
  // Last-write time in seconds since 1970; -1 for items that have none (streams).
  virtual int64_t GetModTime() const;
  // Size on disk by path; needs no open handle.
  virtual uint64_t GetSize() const;
  virtual bool Open(OpenMode mode, bool noBuffering) = 0;
  virtual void Close();
  virtual bool IsOpen() const = 0;
  // Transfers return the bytes actually moved (possibly fewer than count, also after a failure).
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset) = 0;
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  virtual uint32_t WriteAt(const void* buffer, uint32_t count, uint64_t offset) = 0;
  virtual bool Flush();
  // Replaces this item's content by that of the item at sourcePath of the given kind.
  virtual bool CopyFrom(const std::wstring& sourcePath, HandleType sourceType) = 0;
  virtual bool Delete(bool recursive) = 0;
  // Deletes the item's named alternate data streams, keeping its main data.
  virtual bool DeleteStreams();
  virtual bool Create();
  // Whether the item was deleted while this handle holds it open.
  virtual bool IsDeletePending() const;
  virtual bool SetValidData(uint64_t length);
  virtual HandleType GetType() const = 0;

  const std::wstring& GetPath() const { return path; }
  // Windows error code of the last recorded failure, 0 when none.
  uint32_t GetLastErrorCode() const { return lastError; }
  // The OpenMode of the last Open; kNoOpenMode while closed.
  uint32_t GetOpenMode() const { return mode; }

  // Stores GetLastError() in lastError, but only while the handle is closed: an open handle keeps the error
  // of its own transfers.
  void RecordLastError();

 protected:
  // The system's handles have neither; a derived class may switch them on. EnableLock gives the object a
  // critical section of its own (freed by the destructor); EnableAccounting makes transfers count in the
  // calling thread's IoStats.
  void EnableLock();
  void EnableAccounting() { noAccounting = false; }
  // Accounts a transfer of n bytes when accounting is on.
  void Account(uint32_t n, bool isRead) const;

  // Bodies shared by the file and stream classes; each expects the caller to hold the lock.
  // Opens target (the file or the stream path) after closing; the read-only retry only when asked.
  bool OpenItem(const wchar_t* target, OpenMode openMode, bool noBuffering, bool readOnlyRetry);
  void CloseItem();
  bool SeekItem(uint64_t offset);
  uint32_t ReadItem(void* buffer, uint32_t count, const uint64_t* offset);
  uint32_t WriteItem(const void* buffer, uint32_t count, const uint64_t* offset);
  bool FlushItem();

  std::wstring path;
  HANDLE osHandle = INVALID_HANDLE_VALUE;
  uint32_t mode = kNoOpenMode;
  uint32_t lastError = 0;
  CRITICAL_SECTION* lock = nullptr;
  bool noAccounting = true;
};

// A file. Open in a writing mode clears the read-only attribute once and retries when access is denied.
class FileHandle : public PemrickHandle {
 public:
  explicit FileHandle(const std::wstring& path);
  ~FileHandle() override;

  bool Seek(uint64_t offset) override;
  bool SetSize(uint64_t size) override;
  int64_t GetModTime() const override;
  uint64_t GetSize() const override;
  bool Open(OpenMode mode, bool noBuffering) override;
  void Close() override;
  bool IsOpen() const override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  uint32_t WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  bool Flush() override;
  // Source kind 1: CopyFileW over this file. Kind 5: the stream's bytes, read into one buffer.
  bool CopyFrom(const std::wstring& sourcePath, HandleType sourceType) override;
  bool Delete(bool recursive) override;
  bool DeleteStreams() override;
  // Creates or empties the file and leaves the handle closed. Must not be called on an open handle.
  bool Create() override;
  bool IsDeletePending() const override;
  bool SetValidData(uint64_t length) override;
  HandleType GetType() const override;

  // False when it is known that the item now at the path is not the file this handle holds open (same volume
  // serial and file index): it was renamed or deleted, and another file or none took its place. True while
  // they are one, and when either side cannot be asked for reasons other than a missing item. False while
  // closed.
  bool HoldsItemAtPath() const;
  // Size of the file this handle holds open, asked of the handle (GetSize asks the path); kUnknownSize while
  // closed or when it cannot be read.
  uint64_t GetHeldSize() const;
};

// A folder: no data of its own, so the data operations answer fixed failures.
class FolderHandle : public FileHandle {
 public:
  explicit FolderHandle(const std::wstring& path);
  ~FolderHandle() override;

  bool Seek(uint64_t offset) override;
  bool SetSize(uint64_t size) override;
  uint64_t GetSize() const override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  uint32_t WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  bool Flush() override;
  bool CopyFrom(const std::wstring& sourcePath, HandleType sourceType) override;
  // recursive: the whole tree (DeleteFolderTree); otherwise an empty folder only.
  bool Delete(bool recursive) override;
  // Creates every missing folder along the path, this one included.
  bool Create() override;
  HandleType GetType() const override;
};

// A symbolic link whose target text lives only in the object: nothing creates, reads or follows a link on
// disk. Write stores the target; Delete removes the item at the path like a file.
class SymlinkHandle : public FileHandle {
 public:
  explicit SymlinkHandle(const std::wstring& path);
  ~SymlinkHandle() override;

  bool Seek(uint64_t offset) override;
  bool SetSize(uint64_t size) override;
  uint64_t GetSize() const override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  // The target becomes the NUL-terminated text at buffer (count is not used); returns its length.
  uint32_t Write(const void* buffer, uint32_t count) override;
  uint32_t WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  bool Flush() override;
  bool CopyFrom(const std::wstring& sourcePath, HandleType sourceType) override;
  bool Create() override;
  HandleType GetType() const override;

 private:
  std::wstring target;
};

// An NTFS alternate data stream, made from a path whose last component is the stream's name and whose other
// components are the host file or folder: C:\dir\file.txt\name reaches C:\dir\file.txt:name.
class StreamHandle : public PemrickHandle {
 public:
  explicit StreamHandle(const PathVector& path);
  // The stream name of the item at host, the host's text kept as given (see MakeStreamHandle).
  StreamHandle(const std::wstring& host, const std::wstring& name);
  ~StreamHandle() override;

  bool Seek(uint64_t offset) override;
  // Only in writing modes.
  bool SetSize(uint64_t size) override;
  // The stream's name.
  std::wstring GetName() const override;
  int64_t GetModTime() const override;
  // The stream's size as a 32-bit value (modulo 4 GiB), by path; 0 when it cannot be opened.
  uint64_t GetSize() const override;
  // No read-only retry: a stream of a read-only item stays unwritable.
  bool Open(OpenMode mode, bool noBuffering) override;
  void Close() override;
  bool IsOpen() const override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t ReadAt(void* buffer, uint32_t count, uint64_t offset) override;
  // Only in writing modes and with count > 0; otherwise 0 without a system call.
  uint32_t Write(const void* buffer, uint32_t count) override;
  uint32_t WriteAt(const void* buffer, uint32_t count, uint64_t offset) override;
  bool Flush() override;
  // Source kind 1: CopyFileW onto the stream. Kinds 2..5: read the source through CreateHandle, whose broken
  // invariant (a kind outside 1..5) ends the process before this stream is touched.
  bool CopyFrom(const std::wstring& sourcePath, HandleType sourceType) override;
  // Deletes this stream only; the host item stays.
  bool Delete(bool recursive) override;
  bool DeleteStreams() override;
  bool Create() override;
  bool IsDeletePending() const override;
  bool SetValidData(uint64_t length) override;
  HandleType GetType() const override;

  // hostPath + ":" + streamName: the item the stream operations reach.
  std::wstring GetStreamPath() const;
  const std::wstring& GetStreamName() const { return streamName; }
  const std::wstring& GetHostPath() const { return hostPath; }

 private:
  std::wstring streamName;
  std::wstring hostPath;
};

// A handle for the stream name of the item at itemPath, whose text is kept as written: a rooted path keeps its
// leading backslash, a drive root its "C:\" and every lead of PathVector its form; only trailing backslashes
// after anything but a drive go. "\dir\f.txt" with "s" reaches "\dir\f.txt:s", "C:\" with "s" reaches "C:\:s".
// (A PathVector drops the leading backslash and the root's, which would reach "dir\f.txt:s" and "C::s".)
std::shared_ptr<StreamHandle> MakeStreamHandle(const std::wstring& itemPath, const std::wstring& streamName);
// The same for a path whose last component is the stream's name: "C:\dir\f.txt\s", "C:\s".
std::shared_ptr<StreamHandle> MakeStreamHandle(const std::wstring& pathWithStream);

// A new closed handle of the class that type names (1 and 4 file, 2 folder, 3 link, 5 stream). A type
// outside 1..5 is a broken invariant and ends the process.
std::shared_ptr<PemrickHandle> CreateHandle(const PathVector& path, HandleType type);

// Removes folder with everything below it; true when the folder itself is gone. Read-only files inside are
// removed too. A folder with the reparse attribute (a junction, a directory symbolic link, any other tag) is
// never entered: it is removed as a link, so nothing outside the folder's own tree is deleted, and when that
// removal fails the whole delete fails. The same holds for folder itself, with or without a trailing
// backslash.
bool DeleteFolderTree(const wchar_t* folder);

// Whether DeleteFolderTree removes a listed entry as a link instead of walking into it: every folder entry
// with the reparse attribute, whatever its tag.
bool IsFolderLinkEntry(const WIN32_FIND_DATAW& entry);

// The I/O record of one thread, fed by handles whose accounting is on.
struct IoStats {
  IoStats();
  ~IoStats();
  IoStats(const IoStats&) = delete;
  IoStats& operator=(const IoStats&) = delete;

  std::atomic<uintptr_t> bytesWritten;
  std::atomic<uintptr_t> bytesRead;
  // GetTickCount of the thread's first accounted transfer of at least one byte; 0 until then.
  std::atomic<uint64_t> firstActivityTick;
  // While true, accounted transfers pass through gate before counting.
  std::atomic<bool> gateClosed;
  CRITICAL_SECTION gate;
};

// Process-wide map from thread id to that thread's IoStats. Records are made on first use and kept until
// the library unloads, so references to them stay valid.
class IoStatsMap {
 public:
  IoStatsMap();
  ~IoStatsMap();
  IoStatsMap(const IoStatsMap&) = delete;
  IoStatsMap& operator=(const IoStatsMap&) = delete;

  // The record of threadId, made when missing.
  IoStats& Get(uint32_t threadId);
  // The record of threadId, or null when that thread has none.
  IoStats* Find(uint32_t threadId);
  // Counts a transfer of n bytes for the calling thread (the record is made even when n is 0).
  void Account(uint32_t n, bool isRead);

 private:
  CRITICAL_SECTION mapLock;
  std::map<uint32_t, std::unique_ptr<IoStats>> records;
};

// The process's one IoStatsMap, built when the library loads.
IoStatsMap& GetIoStatsMap();
