// Reading the diagnostic logs that tests make the logger write: where they are, and their lines.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

// The roaming "Tollarin Pemrick" folder, where the logs are; empty when the application-data folder is unknown.
std::wstring LogFolderPath();

// The roaming "Tollarin Pemrick" folder for the life of the object: made when missing, and then removed again
// (when empty) at the end.
class ScopedLogFolder {
 public:
  ScopedLogFolder();
  ~ScopedLogFolder();
  ScopedLogFolder(const ScopedLogFolder&) = delete;
  ScopedLogFolder& operator=(const ScopedLogFolder&) = delete;

  bool Ok() const { return ok; }
  const std::wstring& Path() const { return path; }

 private:
  std::wstring path = LogFolderPath();
  bool made = false;
  bool ok = false;
};

// The size of a file in bytes; 0 when it does not exist.
size_t FileSizeOf(const std::wstring& path);

// The names of the files beside a log that its drops leave on their way out ("<log>...del").
std::vector<std::wstring> LogDropFiles(const std::wstring& log);

// The log's text from byte offset on, decoded as UTF-16 little-endian; false when it cannot be read.
bool ReadLogText(const std::wstring& path, std::wstring* text, uint64_t offset = 0);

// The lines of a log's text, split at CR LF. *whole (when given) tells whether the text ends with a CR LF.
std::vector<std::wstring> SplitLogLines(const std::wstring& text, bool* whole = nullptr);

// One line as the logger writes it, "yyyy-MM-dd HH:mm:ss.mmm (<tag>) <message>", taken apart; false when the
// line does not have that form.
struct LogLine {
  std::wstring tag;
  std::wstring message;
};
bool ParseLogLine(const std::wstring& line, LogLine* parsed);
