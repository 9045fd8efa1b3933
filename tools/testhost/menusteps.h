// The context-menu side of the test host: the selection Explorer hands a context-menu handler, the popup menu
// it asks the handler to fill, and that menu read back as text.
#pragma once

#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

// Explorer's own kind of data object for the paths ("|" between them): SHParseDisplayName of each, then the
// parent folder's GetUIObjectOf; paths of different folders get the data object of MakeDropDataObject.
// Null (with the failing HRESULT) when a path cannot be parsed.
HRESULT MakeShellDataObject(const std::wstring& paths, IDataObject** object);

// A data object of our own serving exactly one format, CF_HDROP in global memory, built from the paths ("|"
// between them; empty for a drop of no files). With offerDrop false it serves nothing at all.
IDataObject* MakeDropDataObject(const std::wstring& paths, bool offerDrop);

// A data object of ours whose GetData hands out a copy of bytes as the CF_HDROP block and answers with
// getDataResult (a failure too, with the medium filled in). guarded: the block is a large one that ends with
// its memory, its header's list offset pointing at bytes, which stand at its end (fWide as wide).
struct DropBlockSpec {
  std::string bytes;
  bool offerDrop = true;
  bool guarded = false;
  bool wide = true;
  HRESULT getDataResult = S_OK;
};
IDataObject* MakeDropDataObject(const DropBlockSpec& spec);

// Over the whole run: data objects of ours alive, media their GetData handed out, and media released
// (ReleaseStgMedium reaches the medium's owner).
struct DataObjectCounts {
  int live = 0;
  int mediaHanded = 0;
  int mediaReleased = 0;
};
const DataObjectCounts& DataObjectsSoFar();

// Splits "a|b|c" (an empty text gives no paths).
std::vector<std::wstring> SplitPaths(const std::wstring& paths);

// The menu as lines: "menustyle 0x%08X", then per item "item POS id=ID grayed=0|1 bitmap=none|WxH:0xAARRGGBB
// text=TEXT", the colour being the bitmap's middle pixel.
std::string DescribeMenu(HMENU menu);

// Shows menu as a popup in a window of its own for showMs milliseconds (then closed by a timer), so that a
// screenshot can be taken meanwhile. "ok", or why the menu did not stay up.
std::string ShowMenu(HMENU menu, unsigned showMs);
