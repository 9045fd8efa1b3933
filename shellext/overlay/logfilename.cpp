#include "core/stdafx.h"

#include "shellext/host/logger.h"

const wchar_t* GetLogFileName() { return L"ShellExtIO.log"; }
