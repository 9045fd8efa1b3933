#include "shellext/contextmenu/commands/sendcommand.h"

#include "shellext/contextmenu/commands/installscope.h"
#include "shellext/contextmenu/commands/pipename.h"
#include "shellext/contextmenu/commands/senderthread.h"
#include "shellext/host/exceptionbarrier.h"

#include <string>
#include <utility>

HRESULT SendCommand(uint32_t fileCount, HDROP drop, CommandAction action) {
  // A thread that cannot start (std::system_error) or memory that runs out becomes a status for Explorer;
  // the queue is owned at every step, so it is freed and nothing is sent.
  return ComBarrier([&]() -> HRESULT {
    const InstallScope scope = GetInstallScope();
    std::wstring pipe = GetCommandPipeName(scope);
    // Only a per-user installation can be started from here; otherwise there is nobody to talk to.
    if (pipe.empty() && scope != InstallScope::User) return S_OK;
    StartSenderThread(std::move(pipe), BuildCommandQueue(fileCount, drop, action));
    return S_OK;
  });
}
