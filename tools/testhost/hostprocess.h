// Runs the testhost program (beside the calling executable) in a fresh process and collects what it prints.
//
// Command line: testhost STEP... ; each step is a name and a fixed number of arguments, run in order in one
// process, each printing one line (regdump prints the tree of regdump.h):
//   load PATH                   LoadLibraryW; later steps call this library    -> "load ok"
//   unload                      FreeLibrary (releases the current object first) -> "unload ok"
//   install CMDLINE             DllInstall(TRUE, CMDLINE); "@null" passes null  -> "install 0x00000000"
//   uninstall CMDLINE           DllInstall(FALSE, CMDLINE)                      -> "uninstall 0x00000000"
//   register | unregister       DllRegisterServer | DllUnregisterServer         -> "register 0x00000000"
//   version                     GetExtVersion                                   -> "version 0x00000000 2"
//   classobject CLSID IID       DllGetClassObject; the result is released       -> "classobject 0x80040111"
//   create CLSID IID            DllGetClassObject + CreateInstance; kept as the current object
//   cocreate CLSID IID          CoCreateInstance (in-process); kept as the current object
//                                                                               -> "create 0x00000000"
//   ismemberof PATH ATTRS       IShellIconOverlayIdentifier::IsMemberOf of the current object, ATTRS a number
//                                                                               -> "ismemberof 0x00000001"
//   overlayinfo                 GetOverlayInfo -> "overlayinfo 0x00000000 INDEX FLAGS FILE" (FLAGS 0x%08X)
//   priority                    GetPriority    -> "priority 0x00000000 N"
//   persistload PATH            IPersistFile::Load of the current object          -> "persistload 0x00000000"
//   iconlocation                IExtractIconW::GetIconLocation -> "iconlocation 0x00000000 FLAGS" (0x%08X)
//   extract LARGE SMALL         IExtractIconW::Extract with the two sizes; the icons are destroyed
//                               -> "extract 0x00000000 256x256 16x16" ("null" for no icon; " same" when both
//                                  handles are one)
//   release                     Release of the current object                   -> "release N"
//   initialize PATHS            IShellExtInit::Initialize with Explorer's kind of data object for PATHS
//                               ("|" between paths)                             -> "initialize 0x00000000"
//   initialize-drop PATHS       ... with a data object of ours serving only CF_HDROP (PATHS may be empty)
//   initialize-nodrop           ... with a data object that serves no format at all
//   initialize-null             ... with no data object
//   initialize-block HEX        ... with a data object of ours whose CF_HDROP block is exactly the bytes HEX
//   initialize-guarded WIDE HEX ... whose block is a large one ending with its memory (a read beyond it
//                               faults), its list (the bytes HEX, wide unless WIDE is 0) at its very end
//   initialize-faildata HR PATHS  ... whose GetData answers HR and fills in a medium for PATHS all the same
//   dataobjects                 the data objects of ours so far -> "dataobjects live=L handed=H released=R"
//                               (alive now, media handed out by GetData, media released)
//   query INDEX IDFIRST FLAGS   IContextMenu::QueryContextMenu on a new popup menu holding "Host item A" (id 1)
//                               and "Host item B" (id 2) -> "query 0x00000006", then the menu (menusteps.h)
//   invoke VERB                 InvokeCommand; VERB an offset, or text:NAME      -> "invoke 0x00000000"
//   commandstring OFF TYPE CCH  GetCommandString into a buffer of CCH elements
//                               -> "commandstring 0x00000000 intact "TEXT"" (overrun: wrote beyond CCH)
//   settle MS                   waits until every thread the library started has ended, at most MS
//                               (a command's sender thread)       -> "settle ok" or "settle running N"
//   show MS                     the last query's menu as a popup of a real window for MS ms -> "show ok"
//   regdump KEY                 tree of KEY (e.g. HKLM\Software\X) in the process's own view
//   regdump64 KEY | regdump32 KEY   the same in the 64-bit or 32-bit registry view
// CLSID and IID are braced GUID texts; IID may also be an interface name (see ParseGuid). A step whose
// method fails still prints its line; the run goes on. Text is UTF-8 with "\n" line ends. Exit status 0,
// or 2 for a usage error or a step without its library or object (with a line "error ..." on stdout).
// Before it unloads a library or ends, it waits up to 30 s for that library's threads, as the threads of a
// command would live on in Explorer.
#pragma once

#include "core/stdafx.h"

#include <string>
#include <vector>

struct TestHostResult {
  bool started = false;  // false: testhost.exe could not be started (error in output)
  DWORD exitCode = 0;
  std::string output;    // stdout, UTF-8
};

// Runs "<directory of this executable>\testhost.exe" with args (quoted as the C run-time splits them)
// and waits for it, at most timeoutMs.
TestHostResult RunTestHost(const std::vector<std::wstring>& args, DWORD timeoutMs = 60000);

// The directory of the calling executable, without a final backslash (where the test DLLs and tools are).
std::wstring ExecutableDirectory();

// Quotes one argument so that the C run-time's command-line splitting gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);

// UTF-16 to UTF-8, for comparing the output with wide texts.
std::string ToUtf8(const std::wstring& text);

// The lines of an output, without their "\n".
std::vector<std::string> OutputLines(const std::string& output);
