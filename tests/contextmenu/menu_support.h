// Shared by the context-menu tests: the library under test and testhost runs of it.
#pragma once

#include "core/stdafx.h"

#include <string>
#include <vector>

// Full path of the Pemrickmenu.dll under test: the --dll= argument, else the file beside this executable.
std::wstring MenuDllPath();

// testhost with args in a fresh process; its output (a failed start or exit status fails the test).
std::string Host(const std::vector<std::wstring>& args);
