// Fixtures of the command tests: selections as Explorer hands them over, uninstall entries, stand-in
// application instances that always end, sender threads that the test can wait for, and the expected bytes
// of the messages, written out independently of the code under test.
#pragma once

#include "core/stdafx.h"

#include "shellext/contextmenu/commands/installscope.h"
#include "shellext/contextmenu/commands/messages.h"
#include "shellext/contextmenu/commands/senderthread.h"
#include "tests/common/drophandle.h"
#include "tools/standin_app/standinprocess.h"
#include "util/handleguard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The uninstall entry's "InstallLocation" under root in one registry view (0: the process's own), for the
// life of the object; what was there before is put back.
class UninstallEntry {
 public:
  UninstallEntry(HKEY root, REGSAM view);
  ~UninstallEntry();
  UninstallEntry(const UninstallEntry&) = delete;
  UninstallEntry& operator=(const UninstallEntry&) = delete;

  // Creates the key (without the value).
  bool CreateKey();
  bool Set(DWORD type, const void* data, DWORD size);
  bool SetText(const std::wstring& text) {
    return Set(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

 private:
  HKEY root_;
  REGSAM view_;
  bool hadParent_ = false;
  bool hadKey_ = false;
  bool hadValue_ = false;
  DWORD oldType_ = 0;
  std::vector<BYTE> oldData_;
};

// Base of the tests that send: a known scope, sender threads started joinable through the starter seam
// (JoinSenders waits for them), and everything put back afterwards.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Waits for every sender thread started so far.
  static void JoinSenders();
  // How many sender threads were started since SetUp.
  static size_t SendersStarted();

 private:
  InstallScope savedScope_ = InstallScope::Unknown;
  SenderThreadStarter savedStarter_ = nullptr;
};

// Every action, and three selected paths (one of them not ASCII) with their UTF-8 forms.
extern const CommandAction kAllActions[5];
extern const std::vector<std::wstring> kPaths;
extern const std::vector<std::string> kUtf8Paths;
// The first count of them.
std::vector<std::wstring> FirstPaths(uint32_t count);
std::vector<std::string> FirstUtf8Paths(uint32_t count);
// Names one case of a loop over actions and item counts.
std::string ActionCase(CommandAction action, uint32_t count);

// Expected message bytes, spelled out by hand from the wire format.
std::string ExpectedPathMessage(uint32_t action, const std::string& utf8Path, bool last);
std::string ExpectedShareMessage(const std::vector<std::string>& utf8Paths);
// The expected messages of one command over paths (UTF-8).
std::vector<std::string> ExpectedMessages(CommandAction action, const std::vector<std::string>& utf8Paths);
