#include "core/stdafx.h"

#include "shellext/host/moduleglobals.h"

HINSTANCE ModuleInstance = nullptr;
std::wstring ModulePath;
HKEY RegistryRoot = HKEY_CURRENT_USER;
uint32_t ObjectCount = 0;

std::wstring ReadModuleFileName(HMODULE module) {
  // The longest path Windows can hand out; doubling from MAX_PATH reaches it in a few rounds.
  constexpr size_t kLongestPath = 32768;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(module, &buffer[0], static_cast<DWORD>(buffer.size()));
    // A result as long as the buffer means the path was cut; anything shorter is the whole path.
    if (length < buffer.size() || buffer.size() >= kLongestPath) {
      buffer.resize(length < buffer.size() ? length : buffer.size() - 1);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}
