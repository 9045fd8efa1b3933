// Shared by the context-menu tests: the library under test and testhost runs of it.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

// Full path of the Pemrickmenu.dll under test: the --dll= argument, else the file beside this executable.
std::wstring MenuDllPath();

// testhost with args in a fresh process; its output (a failed start or exit status fails the test).
std::string Host(const std::vector<std::wstring>& args);

// An .ico file of one size x size image of one colour: 32 bits with that alpha, or 24 bits without an alpha
// channel. The AND mask is clear (every pixel visible).
std::string IconFile(int size, uint32_t argb, bool withAlpha);
