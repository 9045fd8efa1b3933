// What the stand-in is told to do, from its command line or, when started without one (as the context menu
// starts the application), from "standin.args" beside its executable: one argument per line, UTF-8.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

struct StandInOptions {
  bool service = false;               // --service: the Global mutex and the service pipe; else the per-user ones
  std::wstring record;                // --record=PATH: where to write what is seen (nothing when empty)
  uint32_t announceDelayMs = 0;       // --announce-delay-ms=N: wait before serving and announcing
  bool announce = true;               // --no-announce: never create the mutex (serves nothing either)
  bool serve = true;                  // --no-serve: announce, but open no pipe
  bool busy = false;                  // --busy: one pipe instance, kept occupied, so every client gets "busy"
  bool read = true;                   // --no-read: accept clients, never read (their writes wait once the pipe is full)
  bool byteMode = false;              // --byte-mode: a byte pipe, on which a client cannot set message mode
  uint32_t exitAfterMessages = 0;     // --exit-after-messages=N: end after the Nth message (0: never)
  uint32_t exitAfterConnections = 0;  // --exit-after-connections=N: end when N clients went away (0: never)
  bool reportImpersonation = false;   // --report-impersonation: record how far we may act as each client
  uint32_t lifetimeMs = 20000;        // --lifetime-ms=N: end at the latest after this long, whatever happens
};

// False (with a message in error) for an argument it does not know.
bool ParseStandInOptions(const std::vector<std::wstring>& args, StandInOptions& options, std::wstring& error);
// The arguments of "standin.args" beside the executable; empty when there is no such file.
std::vector<std::wstring> ReadArgumentsFile();
