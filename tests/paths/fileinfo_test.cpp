/*
 * Checks, against real files in a temporary folder, how FILE_INFO matches an item by its exact
 * name, how it lists named streams, and what GetPathOnDiskByHandle returns for an open handle. The
 * fixture keeps the folder in two spellings: tests create items through the long-path one and
 * mostly hand the plain one to FILE_INFO. Constructing a FILE_INFO already loads it, so many tests
 * read its fields without calling Load. Expected values come from direct system calls or from the
 * sizes the test wrote.
 */
#include "core/stdafx.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fs/util/fileinfo.h"
#include "tests/common/tempfiles.h"
#include "tests/common/wine.h"

namespace {

constexpr const char* kNoStreamListing =
    "no stream listing (NtQueryInformationFile FileStreamInformation returns 0xC0000002)";

// Zero access is enough to query metadata, and FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW
// open a folder as well as a file. The caller closes the handle.
HANDLE OpenForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The final path as the system gives it, for comparison.
std::wstring ReferenceFinalPath(const std::wstring& path) {
  HANDLE h = OpenForQuery(path);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  CloseHandle(h);
  // The call returns 0 on failure and the needed size when the buffer is too small; both end as an
  // empty string here.
  return std::wstring(buffer.data(), n < buffer.size() ? n : 0);
}

// A unique folder under the temporary folder (long-path form, so deep trees work), removed afterwards.
class FileInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running without a folder.
    ASSERT_TRUE(tree_.Ok()) << GetLastError();
    plain_ = tree_.Root();
    dir_ = L"\\\\?\\" + plain_;
  }

  std::wstring In(const std::wstring& name) const { return dir_ + L"\\" + name; }
  // The same item without the long-path prefix.
  std::wstring PlainIn(const std::wstring& name) const { return plain_ + L"\\" + name; }

  TempTree tree_{L"paths_fileinfo"};
  std::wstring dir_;
  std::wstring plain_;
};

struct LoadCase {
  const wchar_t* given;
  bool result;
  uint32_t error;
  // Also set in rows that fail: a name differing only in case is refused, yet the size, times and
  // attributes of the item found stay recorded.
  const wchar_t* foundOnDisk;  // the item whose facts are recorded; null: nothing recorded
};

class FileInfoLoad : public FileInfoTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(FileInfoLoad, RequiresTheExactName) {
  ASSERT_TRUE(WriteWholeFile(In(L"File.txt"), "12345"));
  ASSERT_TRUE(CreateDirectoryW(In(L"Sub").c_str(), nullptr));
  const LoadCase& c = GetParam();

  FILE_INFO info(PlainIn(c.given));
  EXPECT_EQ(info.path, PlainIn(c.given));
  // A second load, since the constructor has already done one; the result and the error must come
  // out the same.
  EXPECT_EQ(info.Load(), c.result);
  EXPECT_EQ(info.error, c.error);
  EXPECT_TRUE(info.streams.empty());

  // Stays all zero when the row names no item, so the comparisons below then require untouched
  // fields.
  WIN32_FILE_ATTRIBUTE_DATA expected = {};
  if (c.foundOnDisk != nullptr) {
    ASSERT_TRUE(GetFileAttributesExW(In(c.foundOnDisk).c_str(), GetFileExInfoStandard, &expected));
  }
  EXPECT_EQ(info.attributes, expected.dwFileAttributes);
  EXPECT_EQ(info.fileSizeLow, expected.nFileSizeLow);
  EXPECT_EQ(info.fileSizeHigh, expected.nFileSizeHigh);
  EXPECT_EQ(CompareFileTime(&info.lastWriteTime, &expected.ftLastWriteTime), 0);
  EXPECT_EQ(CompareFileTime(&info.creationTime, &expected.ftCreationTime), 0);
  // The directory search gives no identity.
  EXPECT_EQ(info.volumeSerialNumber, 0u);
  EXPECT_EQ(info.numberOfLinks, 0u);
  EXPECT_EQ(info.fileIndexHigh | info.fileIndexLow, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileInfoLoad,
    ::testing::Values(LoadCase{L"File.txt", true, 0, L"File.txt"},
                      LoadCase{L"File.TXT", false, ERROR_FILE_NOT_FOUND, L"File.txt"},
                      LoadCase{L"file.txt", false, ERROR_FILE_NOT_FOUND, L"File.txt"},
                      // Wildcards match, but the name found is not the name given.
                      LoadCase{L"*.txt", false, ERROR_FILE_NOT_FOUND, L"File.txt"},
                      LoadCase{L"Fil?.txt", false, ERROR_FILE_NOT_FOUND, L"File.txt"},
                      LoadCase{L"Sub", true, 0, L"Sub"},
                      LoadCase{L"SUB", false, ERROR_FILE_NOT_FOUND, L"Sub"},
                      LoadCase{L"Missing.txt", false, ERROR_FILE_NOT_FOUND, nullptr},
                      LoadCase{L"NoDir\\File.txt", false, ERROR_PATH_NOT_FOUND, nullptr}));

TEST_F(FileInfoTest, LoadsLongPathForms) {
  ASSERT_TRUE(WriteWholeFile(In(L"File.txt"), "12345"));
  FILE_INFO exact(In(L"File.txt"));
  EXPECT_EQ(exact.error, 0u);
  EXPECT_EQ(exact.fileSizeLow, 5u);
  EXPECT_TRUE(exact.Load());

  FILE_INFO other(In(L"FILE.txt"));
  EXPECT_EQ(other.error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  // The name is refused for its case, but the five bytes of File.txt are still reported, so a
  // nonzero size does not mean the load succeeded.
  EXPECT_EQ(other.fileSizeLow, 5u);
}

TEST_F(FileInfoTest, TrailingSeparatorAndDriveRootAreNotItems) {
  ASSERT_TRUE(CreateDirectoryW(In(L"Sub").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(In(L"File.txt"), "1"));
  EXPECT_FALSE(FILE_INFO(PlainIn(L"Sub\\")).Load());
  EXPECT_FALSE(FILE_INFO(PlainIn(L"File.txt\\")).Load());
  // The first three characters are the drive root, which has no name of its own that a directory
  // search could return.
  EXPECT_FALSE(FILE_INFO(plain_.substr(0, 3)).Load());  // e.g. C:\  .
}

// Load writes the error only when it fails. After a successful call an old code such as 87 is
// still there, so the return value decides, not the error field.
TEST_F(FileInfoTest, SuccessfulLoadKeepsAnEarlierError) {
  ASSERT_TRUE(WriteWholeFile(In(L"File.txt"), "1"));
  FILE_INFO info(PlainIn(L"File.txt"));
  info.error = 87;
  EXPECT_TRUE(info.Load());
  EXPECT_EQ(info.error, 87u);
}

// Denies listing a folder to the current user for the life of the object, then restores its DACL.
class ListingDenied {
 public:
  // Each early return leaves applied_ false, which the test asserts on before relying on the
  // denial; the destructor then changes no permissions.
  explicit ListingDenied(const std::wstring& folder) : folder_(folder) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD needed = 0;
    // The first call has no buffer and only reports the size needed; the second fills user_.
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    user_.resize(needed);
    const BOOL gotUser = GetTokenInformation(token, TokenUser, user_.data(), needed, &needed);
    CloseHandle(token);
    if (!gotUser) return;
    // Points into user_, so that buffer must not be resized or freed while the SID is in use.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;

    if (GetNamedSecurityInfoW(folder_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &old_, nullptr, &descriptor_) != ERROR_SUCCESS) {
      return;
    }
    EXPLICIT_ACCESSW deny = {};
    // Only listing is denied, and without inheritance, so the files inside keep their own
    // permissions and can still be opened by name.
    deny.grfAccessPermissions = FILE_LIST_DIRECTORY;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    deny.Trustee.TrusteeType = TRUSTEE_IS_USER;
    deny.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    PACL denied = nullptr;
    // Merges the deny entry with the existing entries into a newly allocated list, which is freed
    // below once it has been applied.
    if (SetEntriesInAclW(1, &deny, old_, &denied) != ERROR_SUCCESS) return;
    applied_ = SetNamedSecurityInfoW(const_cast<LPWSTR>(folder_.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION, nullptr, nullptr, denied,
                                     nullptr) == ERROR_SUCCESS;
    LocalFree(denied);
  }
  ~ListingDenied() {
    // The old list goes back before the descriptor is freed, because old_ points into that
    // descriptor. A test's local object ends before the fixture's tree_, so the folder can be
    // listed again when the tree is removed.
    if (applied_) {
      SetNamedSecurityInfoW(const_cast<LPWSTR>(folder_.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, old_, nullptr);
    }
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  ListingDenied(const ListingDenied&) = delete;
  ListingDenied& operator=(const ListingDenied&) = delete;
  bool applied() const { return applied_; }

 private:
  std::wstring folder_;
  std::vector<BYTE> user_;
  PACL old_ = nullptr;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  bool applied_ = false;
};

TEST_F(FileInfoTest, DeniedListingAsksTheItemItself) {
  SKIP_UNDER_WINE("folder permissions are not enforced, so a search is never denied");
  ASSERT_TRUE(CreateDirectoryW(In(L"Locked").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(In(L"Locked\\Inner.txt"), "12345"));
  ListingDenied lock(In(L"Locked"));
  ASSERT_TRUE(lock.applied());
  WIN32_FIND_DATAW data;
  // Proves that the search is really denied; otherwise the checks below would exercise the
  // ordinary search.
  ASSERT_EQ(FindFirstFileW(PlainIn(L"Locked\\Inner.txt").c_str(), &data), INVALID_HANDLE_VALUE);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  FILE_INFO exact(PlainIn(L"Locked\\Inner.txt"));
  EXPECT_EQ(exact.error, 0u);
  EXPECT_EQ(exact.fileSizeLow, 5u);
  // A search leaves the identity fields at zero, so nonzero values here show that the facts came
  // from the item itself.
  EXPECT_NE(exact.volumeSerialNumber, 0u);
  EXPECT_EQ(exact.numberOfLinks, 1u);
  EXPECT_NE(exact.fileIndexHigh | exact.fileIndexLow, 0u);

  // The final path on disk supplies the name for the exact-case test.
  FILE_INFO other(PlainIn(L"Locked\\inner.TXT"));
  EXPECT_EQ(other.error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(other.fileSizeLow, 5u);
  EXPECT_NE(other.volumeSerialNumber, 0u);
}

TEST_F(FileInfoTest, StreamsOfAnItemThatCannotBeOpened) {
  FILE_INFO info(PlainIn(L"Missing.txt"));
  ASSERT_EQ(info.error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  // A leftover entry shows that a failed LoadStreams still empties the list, while the earlier
  // error code stays as it was.
  info.streams.push_back({L"stale", 1});
  info.error = 1234;
  EXPECT_FALSE(info.LoadStreams());
  EXPECT_EQ(info.error, 1234u);
  EXPECT_TRUE(info.streams.empty());
}

// Of three streams only one is listed: the unnamed main stream and the empty "x" are left out. The
// name comes without colons or a type suffix, and the size is the 26 bytes written.
TEST_F(FileInfoTest, ListsNamedNonEmptyStreams) {
  SKIP_UNDER_WINE(kNoStreamListing);
  ASSERT_TRUE(WriteWholeFile(In(L"f.txt"), "main data"));
  ASSERT_TRUE(WriteWholeFile(In(L"f.txt:Zone.Identifier"), std::string(26, 'z')));
  ASSERT_TRUE(WriteWholeFile(In(L"f.txt:x"), ""));
  FILE_INFO info(PlainIn(L"f.txt"));
  ASSERT_TRUE(info.LoadStreams());
  ASSERT_EQ(info.streams.size(), 1u);
  EXPECT_EQ(info.streams[0].name, L"Zone.Identifier");
  EXPECT_EQ(info.streams[0].size, 26u);
}

// An empty list is a success here, for a file and for a folder alike; only the return value tells
// it from a failed listing.
TEST_F(FileInfoTest, DefaultStreamOnlyGivesAnEmptyList) {
  SKIP_UNDER_WINE(kNoStreamListing);
  ASSERT_TRUE(WriteWholeFile(In(L"plain.txt"), "data"));
  ASSERT_TRUE(CreateDirectoryW(In(L"Sub").c_str(), nullptr));
  for (const wchar_t* name : {L"plain.txt", L"Sub"}) {
    FILE_INFO info(PlainIn(name));
    info.streams.push_back({L"stale", 1});
    EXPECT_TRUE(info.LoadStreams()) << name;
    EXPECT_TRUE(info.streams.empty()) << name;
  }
}

TEST_F(FileInfoTest, LongestStreamNamesAreListedWhole) {
  SKIP_UNDER_WINE(kNoStreamListing);
  // NTFS allows stream names of up to 255 characters, so this is the largest single entry a
  // listing can hold.
  const std::wstring longest(255, L's');
  ASSERT_TRUE(WriteWholeFile(In(L"f.txt"), "main"));
  ASSERT_TRUE(WriteWholeFile(In(L"f.txt:" + longest), "abc"));
  ASSERT_TRUE(WriteWholeFile(In(L"f.txt:short"), "ab"));
  FILE_INFO info(PlainIn(L"f.txt"));
  ASSERT_TRUE(info.LoadStreams());
  std::vector<std::wstring> names;
  for (const StreamEntry& e : info.streams) names.push_back(e.name + L"=" + std::to_wstring(e.size));
  EXPECT_EQ(names.size(), 2u);
  // Searched for rather than indexed, so the test does not depend on the order of the streams.
  EXPECT_NE(std::find(names.begin(), names.end(), longest + L"=3"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), L"short=2"), names.end());
}

// Creates a file whose final path has exactly `length` characters; returns that final path.
std::wstring MakeFileWithFinalPath(const std::wstring& dir, size_t length, wchar_t fill, std::wstring* path) {
  // Lengths are counted on the path the system reports, which may differ from the spelling in dir.
  // From here path and expected grow by the same pieces.
  const std::wstring base = ReferenceFinalPath(dir);
  // At least a separator and one character must still fit after the base.
  if (base.empty() || base.size() + 2 > length) return std::wstring();
  *path = dir;
  std::wstring expected = base;
  size_t remaining = length - base.size();
  // Each folder takes 101 characters, and the loop stops once the rest fits one component of at
  // most 255 characters plus its separator. With a base of 60 and a length of 700, 640 remain,
  // then 539, 438, 337 and 236, so the file name gets 235 characters.
  while (remaining > 256) {
    const std::wstring folder = L"\\" + std::wstring(100, L'd');
    *path += folder;
    expected += folder;
    remaining -= folder.size();
    CreateDirectoryW(path->c_str(), nullptr);
  }
  const std::wstring file = L"\\" + std::wstring(remaining - 1, fill);
  *path += file;
  expected += file;
  // A folder that could not be created shows up here, as the write then fails and the result is
  // empty.
  return WriteWholeFile(*path, "x") ? expected : std::wstring();
}

void ExpectFinalPathOfLength(const std::wstring& dir, size_t length, wchar_t fill) {
  std::wstring path;
  const std::wstring expected = MakeFileWithFinalPath(dir, length, fill, &path);
  // Leaves only this helper on failure, so a caller goes on with its next length.
  ASSERT_EQ(expected.size(), length);
  HANDLE h = OpenForQuery(path);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetPathOnDiskByHandle(h), expected) << length;
  CloseHandle(h);
}

TEST_F(FileInfoTest, FinalPathAroundTheFirstBufferSize) {
  // 259 fits the first buffer with its NUL; 260 and 261 need the second call.
  ExpectFinalPathOfLength(dir_, 259, L'a');
  ExpectFinalPathOfLength(dir_, 260, L'b');
  ExpectFinalPathOfLength(dir_, 261, L'c');
}

TEST_F(FileInfoTest, FinalPathFarBeyondTheFirstBufferSize) {
  SKIP_UNDER_WINE("GetFinalPathNameByHandleW fails with 234 for final paths of 268 characters or more");
  ExpectFinalPathOfLength(dir_, 700, L'e');
}

TEST_F(FileInfoTest, FinalPathHasTheCaseOnDisk) {
  ASSERT_TRUE(WriteWholeFile(In(L"File.txt"), "1"));
  // Opening ignores case, so the handle is valid although the name is spelled differently from the
  // one on disk.
  HANDLE h = OpenForQuery(PlainIn(L"FILE.TXT"));
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::wstring disk = GetPathOnDiskByHandle(h);
  CloseHandle(h);
  EXPECT_EQ(disk.compare(0, 4, L"\\\\?\\"), 0) << std::string(disk.begin(), disk.end());
  // The expected ending is nine characters long; on a shorter string the subtraction below would
  // wrap around and substr would throw.
  ASSERT_GE(disk.size(), 9u);
  EXPECT_EQ(disk.substr(disk.size() - 9), L"\\File.txt");
}

// Both values that can stand for a missing handle give an empty path instead of an error.
TEST(GetPathOnDiskByHandle, InvalidHandleGivesEmpty) {
  EXPECT_EQ(GetPathOnDiskByHandle(INVALID_HANDLE_VALUE), L"");
  EXPECT_EQ(GetPathOnDiskByHandle(nullptr), L"");
}

}  // namespace
