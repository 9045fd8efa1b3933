// Shared by the tests of the built libraries: where the library under test is, and what a testhost process
// wrote to a library's log.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/logfiles.h"

// Full path of the library under test: the --dll= argument of the test program, else fileName beside the
// test program.
std::wstring LibraryUnderTest(const wchar_t* fileName);

// The messages of the lines that testhost processes added to the log after offset bytes: the text after
// "(testhost.exe:<pid>) ".
std::vector<std::wstring> TesthostMessages(const std::wstring& log, uint64_t offset);
