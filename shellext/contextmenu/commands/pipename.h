// The application's two command pipes and the named mutexes that announce them.
#pragma once

#include "core/stdafx.h"

#include "shellext/contextmenu/commands/installscope.h"

#include <string>

// A pipe counts as present while the application holds its announcing mutex.
constexpr const wchar_t* kUserPipeMutex = L"Local\\pipepemrickcmd_pemrick";
constexpr const wchar_t* kUserPipe = L"\\\\.\\pipe\\pemrickcmd_pemrick";
constexpr const wchar_t* kServicePipeMutex = L"Global\\pipepemrickcmd_pemrick";
constexpr const wchar_t* kServicePipe = L"\\\\.\\pipe\\pemricksvccmd_pemrick";

// The pipe to use for scope: the per-user pipe when scope is Unknown or User and it is announced, else the
// service pipe when scope is Unknown or Service and it is announced; empty when none is.
std::wstring GetCommandPipeName(InstallScope scope);
