/*
 * Turns call counts into text: a single table of names, in the order of the MenuCall enumerators,
 * serves both the lookup of one name and the list of functions whose counts differ.
 */
#include "tools/menu_bench/callcount.h"

namespace {

// Indexed by MenuCall.
const char* const kNames[] = {
    "GetData",          "ReleaseStgMedium", "DragQueryFileW", "GlobalLock",       "GlobalSize",
    "GlobalUnlock",     "OpenMutexW",       "CloseHandle(mutex)", "GetFileAttributesW", "CreateFileW",
    "GetFileSize",      "ReadFile",         "CloseHandle(file)", "RegOpenKeyExW",  "RegQueryValueExW",
    "RegCloseKey",      "GetUserNameW",     "InsertMenuW",    "SetMenuItemInfoW", "SetMenuInfo",
    "other",
};
// Only the number of names is checked, not their order: a new enumerator needs its name at the
// same place.
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(MenuCall::Count), "one name per call");

}  // namespace

const char* MenuCallName(MenuCall call) { return kNames[static_cast<size_t>(call)]; }

std::string CallCount::Differences(const CallCount& other) const {
  std::string out;
  for (size_t i = 0; i < counts_.size(); ++i) {
    if (counts_[i] == other.counts_[i]) continue;
    if (!out.empty()) out += ", ";
    out += std::string(kNames[i]) + " " + std::to_string(counts_[i]) + "/" + std::to_string(other.counts_[i]);
  }
  return out;
}
