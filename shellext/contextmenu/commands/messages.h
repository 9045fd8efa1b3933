// The commands sent to the application and the bencoded messages that carry them.
#pragma once

#include "core/stdafx.h"

#include "bencode/bencode.h"

#include <shellapi.h>

#include <cstdint>
#include <deque>
#include <memory>

// Sent as these numbers under "action".
enum class CommandAction : uint32_t {
  Download = 3,
  CancelReceiving = 4,
  RemoveFromThisDevice = 5,
  RemoveFromAllDevices = 6,
  Share = 7,
};

// Messages in sending order; each one is written as one pipe message.
using CommandQueue = std::deque<std::unique_ptr<BencodedDict>>;

// Room for one selected path in UTF-16 code units, its terminating NUL included.
constexpr uint32_t kCommandPathCapacity = 32771;

// The messages of one command over the first fileCount items of drop: for Share one message with "files"
// listing every path and "last" 1; for any other action one message per item with "path", the final one
// also with "last" 1. Paths are sent as UTF-8.
std::unique_ptr<CommandQueue> BuildCommandQueue(uint32_t fileCount, HDROP drop, CommandAction action);
