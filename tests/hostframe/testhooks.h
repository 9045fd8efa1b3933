// The two registration hooks and the log-file name that a library supplies, here supplied by the test
// executable so that the shared driver runs against tables of the tests' own.
#pragma once

#include "core/stdafx.h"

#include "shellext/host/registration.h"

// Every key the tests write lives below HKCU\<kTestKey>; the test UninstallServer deletes that tree.
constexpr const wchar_t* kTestKey = L"Software\\PemrickHostframeTest";

enum class HookFault { None, BadAlloc, Other };

// What GetRegistryEntries returns (an end row alone unless a test sets a table), and what it throws.
extern const RegistryEntry* TestRegistryTable;
extern HookFault RegistryEntriesFault;

// What the test UninstallServer saw and returns.
extern int UninstallCalls;
extern HKEY UninstallRootSeen;

// When set, the next GetLogFileName call (made by the Logger's constructor) throws std::bad_alloc.
extern bool LogFileNameThrowsOnce;

// Back to the defaults above; deletes the test key tree.
void ResetTestHooks();
