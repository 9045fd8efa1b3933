#include "tests/commands/commands_support.h"

#include "shellext/contextmenu/commands/installlocation.h"
#include "shellext/contextmenu/commands/pipename.h"
#include "tests/common/tempfiles.h"

#include <mutex>
#include <thread>

// --- UninstallEntry -----------------------------------------------------------------------------

namespace {
const wchar_t* const kUninstallParent = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
}

UninstallEntry::UninstallEntry(HKEY root, REGSAM view) : root_(root), view_(view) {
  ScopedRegKey key;
  hadParent_ = RegOpenKeyExW(root, kUninstallParent, 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
  hadKey_ = RegOpenKeyExW(root, kUninstallKey, 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
  if (hadKey_) {
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), kInstallLocationValue, nullptr, &oldType_, nullptr, &size) == ERROR_SUCCESS) {
      oldData_.resize(size);
      hadValue_ = RegQueryValueExW(key.get(), kInstallLocationValue, nullptr, &oldType_, oldData_.data(), &size) ==
                  ERROR_SUCCESS;
    }
  }
}

UninstallEntry::~UninstallEntry() {
  if (hadValue_) {
    Set(oldType_, oldData_.data(), static_cast<DWORD>(oldData_.size()));
  } else {
    ScopedRegKey key;
    if (RegOpenKeyExW(root_, kUninstallKey, 0, KEY_SET_VALUE | view_, key.put()) == ERROR_SUCCESS) {
      RegDeleteValueW(key.get(), kInstallLocationValue);
    }
  }
  if (!hadKey_) RegDeleteKeyExW(root_, kUninstallKey, view_, 0);
  if (!hadParent_) RegDeleteKeyExW(root_, kUninstallParent, view_, 0);
}

bool UninstallEntry::CreateKey() {
  ScopedRegKey key;
  return RegCreateKeyExW(root_, kUninstallKey, 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, key.put(), nullptr) ==
         ERROR_SUCCESS;
}

bool UninstallEntry::Set(DWORD type, const void* data, DWORD size) {
  ScopedRegKey key;
  if (RegCreateKeyExW(root_, kUninstallKey, 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(key.get(), kInstallLocationValue, 0, type, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
}

// --- CommandTest ----------------------------------------------------------------------------------

namespace {

std::mutex sendersLock;
std::vector<std::thread> senders;
size_t startedCount = 0;

void StartJoinable(std::wstring pipeName, std::unique_ptr<CommandQueue> queue) {
  std::lock_guard<std::mutex> hold(sendersLock);
  senders.emplace_back(CommandSenderThread, std::move(pipeName), std::move(queue));
  ++startedCount;
}

}  // namespace

void CommandTest::SetUp() {
  savedScope_ = GetInstallScope();
  SetInstallScope(InstallScope::Unknown);
  savedStarter_ = SetSenderThreadStarter(&StartJoinable);
  std::lock_guard<std::mutex> hold(sendersLock);
  startedCount = 0;
}

void CommandTest::TearDown() {
  JoinSenders();
  SetSenderThreadStarter(savedStarter_);
  SetSenderClock(nullptr);
  SetInstallScope(savedScope_);
}

void CommandTest::JoinSenders() {
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> hold(sendersLock);
    running.swap(senders);
  }
  for (auto& thread : running) thread.join();
}

size_t CommandTest::SendersStarted() {
  std::lock_guard<std::mutex> hold(sendersLock);
  return startedCount;
}

// --- Cases ----------------------------------------------------------------------------------------

const CommandAction kAllActions[5] = {CommandAction::Download, CommandAction::CancelReceiving,
                                      CommandAction::RemoveFromThisDevice, CommandAction::RemoveFromAllDevices,
                                      CommandAction::Share};
const std::vector<std::wstring> kPaths = {L"C:\\one.txt", L"C:\\\u00C4\\\u00FC\u20AC.txt", L"\\\\server\\share\\three"};
const std::vector<std::string> kUtf8Paths = {"C:\\one.txt", "C:\\\xC3\x84\\\xC3\xBC\xE2\x82\xAC.txt",
                                             "\\\\server\\share\\three"};

std::vector<std::wstring> FirstPaths(uint32_t count) {
  return std::vector<std::wstring>(kPaths.begin(), kPaths.begin() + count);
}
std::vector<std::string> FirstUtf8Paths(uint32_t count) {
  return std::vector<std::string>(kUtf8Paths.begin(), kUtf8Paths.begin() + count);
}

std::string ActionCase(CommandAction action, uint32_t count) {
  return "action " + std::to_string(static_cast<uint32_t>(action)) + ", items " + std::to_string(count);
}

// --- Expected bytes -------------------------------------------------------------------------------

namespace {
std::string ByteString(const std::string& bytes) { return std::to_string(bytes.size()) + ":" + bytes; }
}  // namespace

std::string ExpectedPathMessage(uint32_t action, const std::string& utf8Path, bool last) {
  return "d6:actioni" + std::to_string(action) + "e" + (last ? "4:lasti1e" : "") + "4:path" + ByteString(utf8Path) +
         "e";
}

std::string ExpectedShareMessage(const std::vector<std::string>& utf8Paths) {
  std::string files;
  for (const auto& path : utf8Paths) files += ByteString(path);
  return "d6:actioni7e5:filesl" + files + "e4:lasti1ee";
}

std::vector<std::string> ExpectedMessages(CommandAction action, const std::vector<std::string>& utf8Paths) {
  if (action == CommandAction::Share) return {ExpectedShareMessage(utf8Paths)};
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8Paths.size(); ++i) {
    out.push_back(ExpectedPathMessage(static_cast<uint32_t>(action), utf8Paths[i], i + 1 == utf8Paths.size()));
  }
  return out;
}
