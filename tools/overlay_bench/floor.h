// The floor of the overlay benchmark: for one question to one overlay, the system calls that the overlay
// rules and the state lookup cannot do without, written out by hand and made directly. No parsing, no
// string building and no test the calls do not decide are made; every text is prepared beforehand. A library
// that makes more calls than these, or dearer ones, scores a higher ratio against it.
#pragma once

#include "core/stdafx.h"

#include <string>
#include <vector>

// What the record of the case's folder says, which the floor cannot learn without parsing it.
struct FloorRecord {
  bool typeMatches;  // the folder rule: the record's type is the overlay's
  bool selective;    // the done rule: the record's "mode" is set
};

// One log line as the logger must write it: the clock, the local time, the date and time pictures, the
// delete-pending query on the open file, one write, one flush and the file's size by its path.
class LogLineFloor {
 public:
  // file: an open, writable handle the floor owns elsewhere; filePath: its path; lineChars: the line's length
  // without CR LF.
  LogLineFloor(HANDLE file, const std::wstring& filePath, size_t lineChars);
  // Makes the calls; returns how many of them the call recorder would see (all but the delete-pending query,
  // which the library reaches by address, not through its imports).
  size_t Write() const;

 private:
  HANDLE file;
  std::wstring filePath;
  std::wstring line;  // lineChars characters, then CR LF
};

class OverlayFloor {
 public:
  enum Rule { kFolderRule, kDoneRule };
  // path: the question; record: what the case's folder record holds; firstLine, lastLine: the lines the
  // question logs before and after its tests (null with logging off; the done rule logs no last line).
  OverlayFloor(Rule rule, const std::wstring& path, FloorRecord record, const LogLineFloor* firstLine,
               const LogLineFloor* lastLine);
  // Makes the calls of one question; returns how many the call recorder would see of them.
  size_t Ask() const;

 private:
  size_t FolderRule() const;
  size_t DoneRule() const;
  // Opens, sizes, reads and closes the identity record of the folder whose marker is markers[index].
  size_t ReadRecord(size_t index) const;
  size_t OverlaySwitch(bool* on) const;

  Rule rule;
  std::wstring path;
  FloorRecord record;
  const LogLineFloor* firstLine;
  const LogLineFloor* lastLine;
  // For each prefix of path, from the shortest: prefix\.pemrick\ID, and its two record streams.
  std::vector<std::wstring> markers;
  std::vector<std::wstring> currentStreams;
  std::vector<std::wstring> fallbackStreams;
  // Whether the component after each prefix is the state folder itself (a path inside it has no root).
  std::vector<bool> stateFolderFollows;
};
