// The optional override file beside the host executable ("<host path>.lang.txt") and its report
// ("<host path>.log"): a translator's corrections, applied after the translation.
#pragma once

#include "core/stdafx.h"

#include "bencode/bytebuffer.h"

#include <string>

extern const char kUnknownStringsHeading[];
extern const char kNotFoundStringsHeading[];

// The heading that BuildLanguageReport wrote last; null until one was written.
extern const char* LastReportHeading;

// The override file and the report of the running host executable.
std::wstring OverrideFilePath();
std::wstring ReportFilePath();

// Applies the override file at path to TextTable and writes the report beside the host executable. The
// file is untrusted: any bytes and any length are read safely. Nothing happens when it cannot be read.
void LoadLanguageOverride(const wchar_t* path);

// Same, writing the report to reportPath.
void LoadLanguageOverride(const wchar_t* path, const wchar_t* reportPath);

// The work of LoadLanguageOverride on the file's text, converted and NUL-terminated: its lines are cut and
// resolved in place; the report's bytes are appended to report.
void ApplyOverrideText(wchar_t* text, ByteBuffer& report);

// Appends count code units of text as one report entry under heading (a heading different from the last one
// is written first, after a blank line when another came before it). ASCII is written as it is and every
// other character as UTF-8, so that the entry reads back as the same text.
void BuildLanguageReport(ByteBuffer& report, const char* heading, const wchar_t* text, int count);
