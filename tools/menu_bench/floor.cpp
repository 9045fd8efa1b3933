/*
 * Performs a context menu query with direct system calls, each counted beside the call, as a
 * baseline for the library's counts. Query fetches the drop block, ReadDropBlock finds the names
 * in it, and PipeAnnounced decides whether there is a menu at all. Examine and ExamineFolder then
 * fill the flags from which the items follow. Record streams are opened and read for their cost
 * alone; what they would say comes from records_. The medium of a query stays in medium_ until the
 * next query or the destructor releases it.
 */
#include "core/stdafx.h"

#include "tools/menu_bench/floor.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>

#include "shellext/host/appidentity.h"

namespace {

// Sharing reads also matters within this code: ReadOpenRecord opens a stream a second time while
// its first handle is still open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The menu's items: command offset, text, bitmap.
struct FloorItem {
  // Added to idCmdFirst to give the item's id: with idCmdFirst 100, kDownload becomes 102.
  UINT offset;
  const wchar_t* text;
  // Index into bitmaps_, which the constructor fills; items may share one.
  size_t bitmap;
};
constexpr FloorItem kShare = {1, L"Share with Tollarin Pemrick", 0};
constexpr FloorItem kDownload = {2, L"Sync to this device", 0};
constexpr FloorItem kCancelReceiving = {3, L"Cancel receiving", 0};
constexpr FloorItem kRemoveFromThisDevice = {4, L"Remove from this device", 1};
constexpr FloorItem kRemoveFromAllDevices = {5, L"Remove from all devices", 2};

// N counts the closing null, so an array made from L".ab" has N = 4 and length 3.
template <size_t N>
constexpr size_t Length(const wchar_t (&)[N]) {
  return N - 1;
}

bool IsFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A text built in place: the floor's paths are made in stack buffers, never on the heap. Paths here are those
// of the drop block cut to MAX_PATH - 1, so this is always room enough.
class Text {
 public:
  Text() { text_[0] = L'\0'; }
  Text& Append(const wchar_t* s, size_t n) {
    // Cuts what does not fit and keeps one place for the null. The capacity is 324, so at length
    // 320 a request for 10 characters is reduced to 3, giving length 323 with the null in the last
    // place.
    if (length_ + n >= kCapacity) n = kCapacity - 1 - length_;
    std::memcpy(text_ + length_, s, n * sizeof(wchar_t));
    length_ += n;
    text_[length_] = L'\0';
    return *this;
  }
  // Takes the whole array but its last element, so it suits literals and constants, not a partly
  // filled buffer.
  template <size_t N>
  Text& Append(const wchar_t (&s)[N]) {
    return Append(s, N - 1);
  }
  Text& Append(wchar_t c) { return Append(&c, 1); }
  // Goes back to an earlier size() so that another ending can be tried on the same beginning. The
  // length must not exceed the present one, since the characters beyond it may never have been
  // written.
  void Cut(size_t length) {
    length_ = length;
    text_[length_] = L'\0';
  }
  size_t size() const { return length_; }
  const wchar_t* c_str() const { return text_; }

 private:
  static constexpr size_t kCapacity = MAX_PATH + 64;
  wchar_t text_[kCapacity];
  size_t length_ = 0;
};

// Appends "\.pemrick\ID".
void AppendMarker(Text& text) {
  // A folder that holds this file counts as a root. A caller that needs the bare folder again
  // notes size() first and cuts back to it.
  text.Append(L'\\').Append(kStateFolderName).Append(L'\\').Append(kIdentityFileName);
}

// The last component's extension is ".qvph", ASCII case aside.
bool IsPlaceholder(const wchar_t* path, size_t length) {
  constexpr size_t n = Length(kPlaceholderExtension);
  // Without this test the subtraction below would wrap around for short paths.
  if (length < n) return false;
  const wchar_t* ext = path + length - n;
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = ext[i];
    // Only the path's character is folded, so kPlaceholderExtension itself must be in lower case.
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != kPlaceholderExtension[i]) return false;
  }
  return true;
}

// Counted before the attempt, so failed opens count too. A valid handle belongs to the caller, who
// gives it to Close or ReadOpenRecord.
HANDLE OpenForReading(const wchar_t* path, CallCount& calls) {
  calls.Add(MenuCall::Open);
  return CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// For file handles only: a mutex handle is counted under CloseMutex, where PipeAnnounced closes
// it.
void Close(HANDLE h, CallCount& calls) {
  calls.Add(MenuCall::CloseFile);
  CloseHandle(h);
}

// One open record stream: its size asked of the stream by its path (a handle of its own), then one read.
void ReadOpenRecord(HANDLE h, const wchar_t* stream, CallCount& calls) {
  // Stays 0 when the probe cannot be opened, and then the read is skipped.
  DWORD size = 0;
  HANDLE probe = OpenForReading(stream, calls);
  if (probe != INVALID_HANDLE_VALUE) {
    calls.Add(MenuCall::Size);
    size = GetFileSize(probe, nullptr);
    Close(probe, calls);
  }
  char bytes[4096];
  DWORD read = 0;
  if (size != 0 && size != INVALID_FILE_SIZE) {
    calls.Add(MenuCall::Read);
    // At most one read of 4096 bytes: a record of 300 bytes is read whole, one of 10000 only in
    // its first 4096. The bytes are dropped.
    ReadFile(h, bytes, size < sizeof bytes ? size : sizeof bytes, &read, nullptr);
  }
  // The handle passed in is closed here, on every path, so the caller must not close it again.
  Close(h, calls);
}

}  // namespace

MenuFloor::MenuFloor(IDataObject* data, FloorRecords records) : data_(data), records_(std::move(records)) {
  // Keeps the data object alive for the queries; the destructor gives the reference back.
  data_->AddRef();
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = GetSystemMetrics(SM_CXMENUCHECK);
  info.bmiHeader.biHeight = GetSystemMetrics(SM_CYMENUCHECK);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Made once, so that queries reuse them and no query's time or count includes their creation. A
  // bitmap that cannot be created stays null.
  for (HBITMAP& bitmap : bitmaps_) {
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
}

MenuFloor::~MenuFloor() {
  if (medium_.tymed != TYMED_NULL) ReleaseStgMedium(&medium_);
  // Items added by Query refer to these bitmaps, so a menu must not be shown with them after this
  // point.
  for (HBITMAP bitmap : bitmaps_) {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  data_->Release();
}

CallCount MenuFloor::Query(HMENU menu, UINT indexMenu, UINT idCmdFirst) {
  CallCount calls;
  // The previous query's medium is released at the cost of this one, so a first query has no
  // ReleaseMedium and one that follows a successful GetData does.
  if (medium_.tymed != TYMED_NULL) {
    calls.Add(MenuCall::ReleaseMedium);
    ReleaseStgMedium(&medium_);
  }
  // Starts from an empty medium, so that a GetData that fails without writing to it leaves no old
  // handle to be released again.
  medium_ = STGMEDIUM{};
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  calls.Add(MenuCall::GetData);
  if (FAILED(data_->GetData(&format, &medium_)) || medium_.tymed != TYMED_HGLOBAL || medium_.hGlobal == nullptr) {
    return calls;
  }
  const HGLOBAL block = medium_.hGlobal;
  calls.Add(MenuCall::GlobalLock);
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
  if (bytes == nullptr) return calls;
  Flags flags;
  const wchar_t* list = ReadDropBlock(block, bytes, calls);
  const bool shown = list != nullptr && PipeAnnounced(calls);
  if (shown) Examine(list, flags, calls);
  // The list points into the locked block, so the unlock has to wait for Examine; it happens
  // whether or not a menu is shown.
  calls.Add(MenuCall::GlobalUnlock);
  GlobalUnlock(block);
  if (!shown) return calls;

  UINT position = indexMenu;
  // The share item depends on the registry switch alone; the items further down also need the
  // folder's flags.
  if (ShareSwitchOn(calls)) AddItem(menu, position, idCmdFirst + kShare.offset, kShare.text, false, kShare.bitmap, calls);
  if (!flags.inFolder || !flags.selective || !flags.owner) return calls;
  if (flags.anyFolder || flags.anyIdlePlaceholder) {
    AddItem(menu, position, idCmdFirst + kDownload.offset, kDownload.text, false, kDownload.bitmap, calls);
  }
  if (flags.anyReceiving) {
    AddItem(menu, position, idCmdFirst + kCancelReceiving.offset, kCancelReceiving.text, false,
            kCancelReceiving.bitmap, calls);
  }
  if (flags.anyFolder || flags.anyPresent) {
    AddItem(menu, position, idCmdFirst + kRemoveFromThisDevice.offset, kRemoveFromThisDevice.text, false,
            kRemoveFromThisDevice.bitmap, calls);
  }
  // removeAllDisabled leaves the item out, while a folder without write access or a placeholder
  // being received only greys it.
  if (!flags.removeAllDisabled) {
    AddItem(menu, position, idCmdFirst + kRemoveFromAllDevices.offset, kRemoveFromAllDevices.text,
            !flags.readWrite || flags.anyReceiving, kRemoveFromAllDevices.bitmap, calls);
  }
  return calls;
}

// One pass over the locked block within its size: where each name starts and how long it is; the list, or
// null for a block that cannot be read. The bench's blocks are wide; a list without its final empty name ends
// at the block's end.
const wchar_t* MenuFloor::ReadDropBlock(HGLOBAL block, const BYTE* bytes, CallCount& calls) {
  calls.Add(MenuCall::GlobalSize);
  const SIZE_T size = GlobalSize(block);
  names_.clear();
  const auto* header = reinterpret_cast<const DROPFILES*>(bytes);
  // The size is tested first, so that the header's fields are not read from a block too short to
  // hold them.
  if (size < sizeof(DROPFILES) || header->pFiles >= size || !header->fWide) return nullptr;
  const auto* list = reinterpret_cast<const wchar_t*>(bytes + header->pFiles);
  const size_t n = (size - header->pFiles) / sizeof(wchar_t);
  size_t i = 0;
  // An empty name ends the list. For "ab", "c" and the final null (a 0 b 0 0 pattern aside, six
  // characters in all) the names are {0, 2} and {3, 1}, as offset and length.
  while (i < n && list[i] != L'\0') {
    const size_t start = i;
    while (i < n && list[i] != L'\0') ++i;
    names_.push_back(Name{start, i - start});
    ++i;
  }
  return list;
}

bool MenuFloor::PipeAnnounced(CallCount& calls) const {
  // That the mutex exists is the whole signal; it is never waited on. A hit on the first name
  // costs one open and one close, no hit costs two opens.
  for (const wchar_t* mutexName : {L"Local\\pipepemrickcmd_pemrick", L"Global\\pipepemrickcmd_pemrick"}) {
    calls.Add(MenuCall::OpenMutex);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName);
    if (mutex != nullptr) {
      calls.Add(MenuCall::CloseMutex);
      CloseHandle(mutex);
      return true;
    }
  }
  return false;
}

void MenuFloor::Examine(const wchar_t* list, Flags& flags, CallCount& calls) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    // Explorer's buffer of MAX_PATH characters: a longer path is examined cut.
    const size_t length = names_[i].length < MAX_PATH - 1 ? names_[i].length : MAX_PATH - 1;
    Text path;
    path.Append(list + names_[i].at, length);
    calls.Add(MenuCall::Attributes);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Without its first item a selection has no folder, and outside one nothing more is asked.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (i == 0) return;
      continue;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) flags.anyFolder = true;
    // The first item's folder speaks for the whole selection. On false the other items need no
    // look, because Query then adds nothing beyond the share item.
    if (i == 0 && !ExamineFolder(path.c_str(), length, flags, calls)) return;
    if (!IsPlaceholder(path.c_str(), length)) {
      // Whatever lacks the extension counts as present, folders included.
      flags.anyPresent = true;
      continue;
    }
    // The status record: the current stream, else the former one, else the binary stream.
    Text stream;
    stream.Append(path.c_str(), length).Append(L':');
    const size_t nameAt = stream.size();
    bool read = false;
    for (const wchar_t* name : {kAppIdentifier, kFormerAppIdentifier}) {
      stream.Cut(nameAt);
      stream.Append(name, std::wcslen(name));
      HANDLE h = OpenForReading(stream.c_str(), calls);
      if (h == INVALID_HANDLE_VALUE) continue;
      ReadOpenRecord(h, stream.c_str(), calls);
      read = true;
      break;
    }
    // Reached only after both named streams failed to open. Here one read of up to 8 bytes is made
    // without asking for the size.
    if (!read) {
      stream.Cut(nameAt);
      stream.Append(kBinaryStatusStream);
      HANDLE h = OpenForReading(stream.c_str(), calls);
      if (h != INVALID_HANDLE_VALUE) {
        char status[8];
        DWORD got = 0;
        calls.Add(MenuCall::Read);
        ReadFile(h, status, sizeof status, &got, nullptr);
        Close(h, calls);
      }
    }
    // Decided by records_ even if no stream could be opened. The value is the same for every
    // placeholder, so one query sets only one of these two flags.
    if (records_.receiving) {
      flags.anyReceiving = true;
    } else {
      flags.anyIdlePlaceholder = true;
    }
  }
}

bool MenuFloor::ExamineFolder(const wchar_t* path, size_t length, Flags& flags, CallCount& calls) const {
  // The outermost root: each prefix of the path's components in turn, from the shortest.
  Text prefix;
  // For C:\a\b the folders tried are C:, C:\a and C:\a\b, one attribute call each, until one has
  // the marker file.
  bool found = false;
  size_t at = 0;
  while (at < length && !found) {
    while (at < length && path[at] == L'\\') ++at;
    if (at == length) break;
    size_t end = at;
    while (end < length && path[end] != L'\\') ++end;
    if (prefix.size() > 0) prefix.Append(L'\\');
    prefix.Append(path + at, end - at);
    const size_t prefixLength = prefix.size();
    AppendMarker(prefix);
    calls.Add(MenuCall::Attributes);
    found = IsFile(GetFileAttributesW(prefix.c_str()));
    // Leaves the bare folder in prefix, both for the next component and, after a hit, as the root
    // used further down.
    prefix.Cut(prefixLength);
    at = end;
  }
  if (!found) return false;
  // A path inside the root's own state folder belongs to no synchronised folder.
  while (at < length && path[at] == L'\\') ++at;
  // The component just below the root. When the root itself is selected it is empty and the
  // comparison does not match.
  size_t end = at;
  while (end < length && path[end] != L'\\') ++end;
  if (end - at == Length(kStateFolderName) && std::wmemcmp(path + at, kStateFolderName, end - at) == 0) return false;
  flags.inFolder = true;

  // A selected synchronised folder is judged by its own record.
  Text marker;
  marker.Append(path, length);
  AppendMarker(marker);
  calls.Add(MenuCall::Attributes);
  Text stream;
  // The selected path may be a root of its own inside the outermost one; otherwise the outermost
  // root's record is used.
  if (IsFile(GetFileAttributesW(marker.c_str()))) {
    stream.Append(marker.c_str(), marker.size());
  } else {
    stream.Append(prefix.c_str(), prefix.size());
    AppendMarker(stream);
  }
  stream.Append(L':');
  const size_t nameAt = stream.size();
  // The first stream that opens settles the flags; if neither does, they keep their initial
  // values.
  for (const wchar_t* name : {kAppIdentifier, kIdentityFallbackStream}) {
    stream.Cut(nameAt);
    stream.Append(name, std::wcslen(name));
    HANDLE h = OpenForReading(stream.c_str(), calls);
    if (h == INVALID_HANDLE_VALUE) continue;
    ReadOpenRecord(h, stream.c_str(), calls);
    flags.selective = records_.selective;
    flags.readWrite = records_.readWrite;
    flags.removeAllDisabled = records_.removeAllDisabled;
    // Without an owner on record the user's name is not asked for, which saves a call.
    if (!records_.owner.empty()) {
      wchar_t user[256];
      DWORD size = 256;
      calls.Add(MenuCall::UserName);
      // A failed call leaves an empty name, which cannot equal the non-empty owner, so the user
      // then counts as not the owner.
      if (!GetUserNameW(user, &size)) user[0] = L'\0';
      user[255] = L'\0';
      if (records_.owner != user) flags.owner = false;
    }
    break;
  }
  return flags.selective && flags.owner;
}

bool MenuFloor::ShareSwitchOn(CallCount& calls) const {
  HKEY key = nullptr;
  calls.Add(MenuCall::RegOpen);
  // A missing key means the switch is on, and costs one call instead of three.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tollarin\\Pemrick", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return true;
  }
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  calls.Add(MenuCall::RegQuery);
  const LSTATUS status = RegQueryValueExW(key, L"ShellMenuFileSharingEnable", nullptr, &type,
                                          reinterpret_cast<BYTE*>(&value), &size);
  calls.Add(MenuCall::RegClose);
  RegCloseKey(key);
  // Off only for a DWORD of 0. A missing value, another type or data longer than four bytes, which
  // makes the query fail, leaves it on.
  return !(status == ERROR_SUCCESS && type == REG_DWORD && value == 0);
}

void MenuFloor::AddItem(HMENU menu, UINT& position, UINT id, const wchar_t* text, bool greyed, size_t bitmap,
                        CallCount& calls) const {
  // Three counted calls per item, so a menu of four items costs twelve.
  calls.Add(MenuCall::InsertMenu);
  InsertMenuW(menu, position, MF_BYPOSITION | (greyed ? MF_GRAYED : MF_STRING), id, text);
  MENUITEMINFOW item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_BITMAP;
  item.hbmpItem = bitmaps_[bitmap];
  calls.Add(MenuCall::ItemBitmap);
  // TRUE selects by position, so this must come before position moves on to the next item.
  SetMenuItemInfoW(menu, position, TRUE, &item);
  MENUINFO style = {};
  style.cbSize = sizeof style;
  style.fMask = MIM_STYLE;
  // Puts check marks and bitmaps in one column instead of two.
  style.dwStyle = MNS_CHECKORBMP;
  calls.Add(MenuCall::MenuStyle);
  SetMenuInfo(menu, &style);
  ++position;
}
