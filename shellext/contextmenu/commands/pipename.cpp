#include "shellext/contextmenu/commands/pipename.h"

#include "util/utilexternal.h"

std::wstring GetCommandPipeName(InstallScope scope) {
  if (scope != InstallScope::Service && MutexExists(kUserPipeMutex)) return kUserPipe;
  if (scope != InstallScope::User && MutexExists(kServicePipeMutex)) return kServicePipe;
  return std::wstring();
}
