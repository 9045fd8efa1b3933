#include "shellext/contextmenu/commands/messages.h"

#include "shellext/contextmenu/menu/droplist.h"

#include <string>
#include <utility>

namespace {

// One selected path as a buffer of kCommandPathCapacity units receives it; empty when the selection has no
// such item.
std::wstring SelectedPath(const DropList& selection, uint32_t index) {
  if (index >= selection.Count()) return std::wstring();
  return CutPath(selection.Path(index), kCommandPathCapacity - 1);
}

}  // namespace

std::unique_ptr<CommandQueue> BuildCommandQueue(uint32_t fileCount, HDROP drop, CommandAction action) {
  auto queue = std::make_unique<CommandQueue>();
  // One pass over the block for the whole selection; a block that cannot be read gives empty paths.
  DropList selection;
  ReadDropBlock(static_cast<HGLOBAL>(drop), selection);

  if (action == CommandAction::Share) {
    auto message = std::make_unique<BencodedDict>();
    message->SetInt("action", static_cast<int32_t>(action));
    message->SetInt("last", 1);
    BencEntity files;
    files.MakeList();
    for (uint32_t i = 0; i < fileCount; ++i) {
      const std::wstring path = SelectedPath(selection, i);
      BencEntity item;
      item.MakeString();
      item.SetStringW(path.c_str());
      files.Append(std::move(item));
    }
    message->Insert("files", std::move(files));
    queue->push_back(std::move(message));
    return queue;
  }

  for (uint32_t i = 0; i < fileCount; ++i) {
    const std::wstring path = SelectedPath(selection, i);
    auto message = std::make_unique<BencodedDict>();
    message->SetInt("action", static_cast<int32_t>(action));
    message->SetPath(path.c_str());
    if (i == fileCount - 1) message->SetInt("last", 1);
    queue->push_back(std::move(message));
  }
  return queue;
}
