#include "core/stdafx.h"

#include "util/string/texttable.h"

std::wstring TextTable[kTextTableSize];
