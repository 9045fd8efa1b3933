// UTF-8 and UTF-16 conversions for std::string and std::wstring.
#pragma once

#include "core/stdafx.h"

#include <string>

// Invalid sequences are replaced (flags 0); an empty or unconvertible text gives the empty string.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
