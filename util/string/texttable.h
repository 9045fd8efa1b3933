// The current language's texts, indexed by string id; a process global, empty at load.
#pragma once

#include "core/stdafx.h"

#include <string>

constexpr int kTextTableSize = 308;

// Entries 0 to 6 are the formatter's size units ("B", "EB", "GB", "kB", "MB", "PB", "TB" in English).
// Filled once per process by the context-menu library; written and read without a lock.
extern std::wstring TextTable[kTextTableSize];
