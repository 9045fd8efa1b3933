// The floor of the menu benchmark: for one QueryContextMenu, the calls that the menu's rules cannot do
// without, written out by hand and made directly: the selection from the data object, one pass over its drop
// block, the announcing mutex, the first item's walk up to its synchronised root with the root's marker and
// identity record and the user name, each examined item's attributes (and a placeholder's status record),
// the share switch, and the items with their bitmaps and the menu's style. No parsing, no logging, and no
// test that the calls do not decide; what the records say is given to the floor (FloorRecords) instead of
// being parsed. Each call is counted as it is made, so the bench can set the floor's calls beside the
// library's.
#pragma once

#include "core/stdafx.h"

#include <objbase.h>

#include <string>
#include <vector>

#include "tools/menu_bench/callcount.h"

// What the case's records hold, which the floor cannot learn without parsing them.
struct FloorRecords {
  bool selective;          // the folder record's "mode" is set
  bool readWrite;          // its "type" is read-write
  bool removeAllDisabled;  // its "disable_remove_from_all_devices" is set
  std::wstring owner;      // its "owner"
  bool receiving;          // every placeholder's status record holds a download in progress
};

class MenuFloor {
 public:
  // data: the selection, asked with GetData like the menu asks it; records: see above. Makes the four item
  // bitmaps at the menu-check size, as a menu object does when it is made.
  MenuFloor(IDataObject* data, FloorRecords records);
  ~MenuFloor();
  MenuFloor(const MenuFloor&) = delete;
  MenuFloor& operator=(const MenuFloor&) = delete;

  // Fills menu from indexMenu on, as the menu would; returns the calls made.
  CallCount Query(HMENU menu, UINT indexMenu, UINT idCmdFirst);

 private:
  struct Name {
    size_t at;      // offset in characters from the block's start
    size_t length;  // characters, without the terminator
  };
  struct Flags {
    bool inFolder = false;
    bool selective = false;
    bool owner = true;
    bool readWrite = false;
    bool removeAllDisabled = false;
    bool anyFolder = false;
    bool anyIdlePlaceholder = false;
    bool anyReceiving = false;
    bool anyPresent = false;
  };

  const wchar_t* ReadDropBlock(HGLOBAL block, const BYTE* bytes, CallCount& calls);
  bool PipeAnnounced(CallCount& calls) const;
  void Examine(const wchar_t* list, Flags& flags, CallCount& calls) const;
  // The first item: its synchronised root, the root's record and its owner. False: examine no further.
  bool ExamineFolder(const wchar_t* path, size_t length, Flags& flags, CallCount& calls) const;
  bool ShareSwitchOn(CallCount& calls) const;
  void AddItem(HMENU menu, UINT& position, UINT id, const wchar_t* text, bool greyed, size_t bitmap,
               CallCount& calls) const;

  IDataObject* data_;
  FloorRecords records_;
  STGMEDIUM medium_{};
  std::vector<Name> names_;  // of the last query's block; its capacity is kept
  HBITMAP bitmaps_[4] = {};
};
