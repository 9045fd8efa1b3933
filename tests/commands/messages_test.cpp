// The bytes of every message a command turns into, before any pipe is involved.
#include "tests/commands/commands_support.h"

#include "bencode/bytebuffer.h"

namespace {

std::vector<std::string> Serialized(const CommandQueue& queue) {
  std::vector<std::string> out;
  for (const auto& message : queue) {
    ByteBuffer bytes;
    BencEntity::Serialize(bytes, *message);
    out.emplace_back(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length));
  }
  return out;
}

std::vector<std::string> Build(const std::vector<std::wstring>& paths, CommandAction action, uint32_t count) {
  DropHandle drop(paths);
  return Serialized(*BuildCommandQueue(count, drop.get(), action));
}

TEST(CommandMessages, DownloadOfOneFileIsTheDocumentedFortyOneBytes) {
  const auto messages = Build({L"C:\\A\\f.txt"}, CommandAction::Download, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "d6:actioni3e4:lasti1e4:path10:C:\\A\\f.txte");
  EXPECT_EQ(messages[0].size(), 41u);
}

TEST(CommandMessages, EveryActionOverZeroOneAndThreeItems) {
  for (CommandAction action : kAllActions) {
    for (uint32_t count : {0u, 1u, 3u}) {
      SCOPED_TRACE(ActionCase(action, count));
      EXPECT_EQ(Build(FirstPaths(count), action, count), ExpectedMessages(action, FirstUtf8Paths(count)));
    }
  }
}

TEST(CommandMessages, NonAsciiPathsAreUtf8WithByteCounts) {
  struct Case {
    const wchar_t* path;
    const char* expected;
  };
  const Case cases[] = {
      // "C:\Ä\ü€.txt": 11 characters, 15 bytes
      {L"C:\\\u00C4\\\u00FC\u20AC.txt", "d6:actioni3e4:lasti1e4:path15:C:\\\xC3\x84\\\xC3\xBC\xE2\x82\xAC.txte"},
      // a character outside the basic plane: one surrogate pair, four bytes
      {L"C:\\\U0001F600", "d6:actioni3e4:lasti1e4:path7:C:\\\xF0\x9F\x98\x80" "e"},
  };
  for (const Case& c : cases) {
    const auto messages = Build({c.path}, CommandAction::Download, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.expected);
  }
}

TEST(CommandMessages, ShareListsEveryPathInOneMessage) {
  EXPECT_EQ(Build({L"C:\\a", L"C:\\b\u00E9"}, CommandAction::Share, 2),
            std::vector<std::string>{"d6:actioni7e5:filesl4:C:\\a6:C:\\b\xC3\xA9" "e4:lasti1ee"});
  EXPECT_EQ(Build({}, CommandAction::Share, 0), std::vector<std::string>{"d6:actioni7e5:filesle4:lasti1ee"});
}

TEST(CommandMessages, LongestPathIsSentWholeAndLongerOnesAreCut) {
  // The drop handle may hold more than a path buffer takes: the text is cut at the buffer, never overrun.
  const std::wstring longest(kCommandPathCapacity - 1, L'x');
  const std::wstring longer(kCommandPathCapacity + 100, L'y');
  const auto messages = Build({longest, longer}, CommandAction::Download, 2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], ExpectedPathMessage(3, std::string(longest.size(), 'x'), false));
  EXPECT_EQ(messages[1], ExpectedPathMessage(3, std::string(kCommandPathCapacity - 1, 'y'), true));
}

TEST(CommandMessages, CountBeyondTheSelectionGivesEmptyPaths) {
  // A count larger than the drop handle holds must not send stale text from an earlier item.
  const auto messages = Build({L"C:\\only"}, CommandAction::CancelReceiving, 2);
  EXPECT_EQ(messages, (std::vector<std::string>{ExpectedPathMessage(4, "C:\\only", false),
                                                ExpectedPathMessage(4, "", true)}));
}

}  // namespace
