// Shared by the tests of the built libraries: where the library under test is, and what a testhost process
// wrote to a library's log.
#pragma once

#include "core/stdafx.h"

#include <string>
#include <vector>

// Full path of the library under test: the --dll= argument of the test program, else fileName beside the
// test program.
std::wstring LibraryUnderTest(const wchar_t* fileName);

// The roaming "Tollarin Pemrick" folder that holds the libraries' logs; empty when the profile has none.
std::wstring LogFolder();

// The messages of the lines that testhost processes added to the log after offset bytes: the text after
// "(testhost.exe:<pid>) ".
std::vector<std::wstring> TesthostMessages(const std::wstring& log, size_t offset);

// The size of a file in bytes; 0 when it does not exist.
size_t FileSizeOf(const std::wstring& path);
