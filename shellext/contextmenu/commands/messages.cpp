#include "shellext/contextmenu/commands/messages.h"

#include <algorithm>
#include <utility>

namespace {

// One selected path into buffer (kCommandPathCapacity units), always terminated; empty when the drop
// handle has no such item.
void ReadSelectedPath(HDROP drop, uint32_t index, wchar_t* buffer) {
  buffer[0] = L'\0';
  const UINT copied = DragQueryFileW(drop, index, buffer, kCommandPathCapacity);
  buffer[std::min<UINT>(copied, kCommandPathCapacity - 1)] = L'\0';
}

}  // namespace

std::unique_ptr<CommandQueue> BuildCommandQueue(uint32_t fileCount, HDROP drop, CommandAction action) {
  auto queue = std::make_unique<CommandQueue>();
  // On the heap: 64 KiB is too much for the stack of an Explorer thread we do not own.
  std::unique_ptr<wchar_t[]> path(new wchar_t[kCommandPathCapacity]);

  if (action == CommandAction::Share) {
    auto message = std::make_unique<BencodedDict>();
    message->SetInt("action", static_cast<int32_t>(action));
    message->SetInt("last", 1);
    BencEntity files;
    files.MakeList();
    for (uint32_t i = 0; i < fileCount; ++i) {
      ReadSelectedPath(drop, i, path.get());
      BencEntity item;
      item.MakeString();
      item.SetStringW(path.get());
      files.Append(std::move(item));
    }
    message->Insert("files", std::move(files));
    queue->push_back(std::move(message));
    return queue;
  }

  for (uint32_t i = 0; i < fileCount; ++i) {
    ReadSelectedPath(drop, i, path.get());
    auto message = std::make_unique<BencodedDict>();
    message->SetInt("action", static_cast<int32_t>(action));
    message->SetPath(path.get());
    if (i == fileCount - 1) message->SetInt("last", 1);
    queue->push_back(std::move(message));
  }
  return queue;
}
