// Stand-in for the text-table fill until the localisation is linked into the library: the built-in English
// menu texts only. Goes away with the localisation's own InitTextTable.
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/localisation.h"
#include "util/string/texttable.h"

void InitTextTable() {
  TextTable[258] = L"Cancel receiving";
  TextTable[259] = L"Remove from all devices";
  TextTable[260] = L"Remove from this device";
  TextTable[261] = L"Share with Tollarin Pemrick";
  TextTable[262] = L"Sync to this device";
}
