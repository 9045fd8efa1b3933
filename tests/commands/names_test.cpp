// The names the application creates are the contract with it: written out here, never taken from our
// headers, so a renamed pipe or mutex fails.
#include "tests/commands/commands_support.h"

#include "shellext/contextmenu/commands/pipename.h"

namespace {

TEST(CommandPipeNames, TheApplicationsMutexesAnnounceItsPipes) {
  struct Case {
    const char* name;
    InstallScope scope;
    const wchar_t* mutex;
    const wchar_t* pipe;
  };
  const Case cases[] = {
      {"per-user installation", InstallScope::User, L"Local\\pipepemrickcmd_pemrick",
       L"\\\\.\\pipe\\pemrickcmd_pemrick"},
      {"service installation", InstallScope::Service, L"Global\\pipepemrickcmd_pemrick",
       L"\\\\.\\pipe\\pemricksvccmd_pemrick"},
      {"undecided, per-user application", InstallScope::Unknown, L"Local\\pipepemrickcmd_pemrick",
       L"\\\\.\\pipe\\pemrickcmd_pemrick"},
      {"undecided, service", InstallScope::Unknown, L"Global\\pipepemrickcmd_pemrick",
       L"\\\\.\\pipe\\pemricksvccmd_pemrick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(GetCommandPipeName(c.scope), L"") << "a pipe is announced already";
    ScopedHandle mutex(CreateMutexW(nullptr, FALSE, c.mutex));
    ASSERT_TRUE(mutex.valid());
    EXPECT_EQ(GetCommandPipeName(c.scope), c.pipe);
  }
}

}  // namespace
