// Hands one command of the context menu to the application without waiting for it.
#pragma once

#include "core/stdafx.h"

#include "shellext/contextmenu/commands/messages.h"

#include <shellapi.h>

#include <cstdint>

// Builds the messages of action over the first fileCount items of drop and starts a detached thread that
// delivers them (CommandSenderThread). S_OK once the thread runs, or when no pipe is announced and the
// scope is not User (then nothing is built or sent). When the thread cannot be started, nothing is sent,
// the messages are freed, and the result is E_OUTOFMEMORY (memory) or E_FAIL (the thread itself).
// InvokeCommand returns this result.
HRESULT SendCommand(uint32_t fileCount, HDROP drop, CommandAction action);
