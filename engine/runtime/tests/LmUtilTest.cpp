/*
 * Checks the engine's small helpers: logs, text and path functions, whole files, compression,
 * resource hashes, the block pool and the clock. The tests are independent, but some of the code
 * under test has state beyond a single object: the log folder and the pool byte counters.
 * LogFixture supplies a folder and a fixed time for the logs, the pool test compares against
 * counters taken at its start, and the clock test moves its time sources by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/LmClock.h"
#include "engine/runtime/LmHash.h"
#include "engine/runtime/LmUtil.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "platform/core/Path.h"

// The forms differ slightly: six spaces follow the time in the daily log and five in the run log.
// Both end their lines with CR LF.
TEST(EngineLogs, LinesHaveTheirExactFormsAndFiles) {
  LogFixture logs;
  WriteDailyLog("text %d", 5);
  WriteDailyLog("%s", "中文");
  EXPECT_EQ(logs.DailyLog(),
            "2026/03/05     07:08:09      text 5\r\n"
            "2026/03/05     07:08:09      中文\r\n");

  // Written first so that the comparison can tell recreating the file from appending to it.
  WriteRunLog("old");
  StartRunLog();  // recreates the file
  WriteRunLog("LumetraVesion:%f", 1.0);
  EXPECT_EQ(logs.RunLog(),
            "2026/03/05     07:08:09     GameCore Start\r\n"
            "2026/03/05     07:08:09     LumetraVesion:1.000000\r\n");
}

TEST(EngineLogs, TextIsCutAt1023BytesWithoutSplittingACharacter) {
  LogFixture logs;
  WriteDailyLog("%s", std::string(2000, 'x').c_str());
  std::string line = logs.DailyLog();
  // The limit applies to the text alone; the stamp in front and the CR LF behind are added to the
  // 1023 bytes.
  EXPECT_EQ(line.size(), std::string("2026/03/05     07:08:09      ").size() + 1023 + 2);

  // 1022 ASCII bytes then a two-byte character: the character does not fit and is left out.
  SetLmLogFolder(logs.Folder() / "b");
  // A folder of its own gives a new daily file, so the long line above is not part of the
  // comparison.
  plat::CreateFolderChain(logs.Folder() / "b");
  // 1022 + 2 is 1024, one more than fits. A plain cut at 1023 would leave the first half of the
  // character.
  WriteDailyLog("%s", (std::string(1022, 'y') + "中").c_str());
  std::string cut = plat::ReadWholeFile(logs.Folder() / "b/Game20260305.log").value_or("");
  EXPECT_EQ(cut, "2026/03/05     07:08:09      " + std::string(1022, 'y') + "\r\n");
}

// Hours appear above 3600000 ms, not at it: exactly one hour is "60:00" and one millisecond more
// is "01:00:00". Parts of a second are cut off, so 59999 is still 59 seconds.
TEST(EngineUtil, FormatPlayTime) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "00:00"},          {59999, "00:59"},          {61000, "01:01"},
      {3600000, "60:00"},    {3600001, "01:00:00"},     {3723000, "01:02:03"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(FormatPlayTime(ms), text) << ms;
}

TEST(EngineUtil, TextHelpers) {
  std::vector<std::string> list;
  // The result is the size of the whole list, not the number of pieces added, which is why the
  // second call gives 5. An empty piece between commas counts, but nothing is added after a
  // trailing comma.
  EXPECT_EQ(SplitCommaList("a,,b,", list), 3);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitCommaList(",c", list), 5);  // appends; a leading comma gives an empty piece
  EXPECT_EQ(list[3], "");
  EXPECT_EQ(list[4], "c");
  std::vector<std::string> empty;
  EXPECT_EQ(SplitCommaList("", empty), 0);

  std::vector<StringToken> tokens;
  EXPECT_EQ(SplitTokens("p,q", tokens), 2);
  EXPECT_EQ(tokens[1].text, "q");
  EXPECT_EQ(tokens[1].kind, 5);

  EXPECT_EQ(StripQuotes("x\"y\"z"), "y");
  EXPECT_EQ(StripQuotes("abc"), "abc");
  EXPECT_EQ(StripQuotes("a\"b"), "a\"b");
  // The text between the first and the last quote is taken, inner quotes included. With fewer than
  // two quotes the text comes back unchanged.
  EXPECT_EQ(StripQuotes("\"a\"b\"c\""), "a\"b\"c");

  // The word is recognised in capitals only; anything else counts as a number. So "true" gives 0,
  // and "7" gives 7 rather than 1.
  const std::pair<const char*, int> bools[] = {
      {"TRUE", 1}, {"FALSE", 0}, {"true", 0}, {"1", 1}, {"7", 7}, {"", 0}};
  for (const auto& [text, value] : bools) EXPECT_EQ(ParseBool(text), value) << text;
}

TEST(EngineUtil, PathPieces) {
  // The literal is split because a hex escape takes all hex digits that follow, and "AC" would
  // otherwise become part of it.
  std::string text = "AB\xC4" "AC";  // 0xC4 0x41 is one GBK character whose trail byte is 'A'
  LowerCaseAscii(text);
  EXPECT_EQ(text, "ab\xC4" "Ac");

  // Both separators end a folder part. The extension comes back in lower case with its dot, while
  // the title keeps its case.
  EXPECT_EQ(GetLowerExt("skins\\Button.PNG"), ".png");
  EXPECT_EQ(GetFileTitle("skins/Button.PNG"), "Button");
  EXPECT_EQ(GetFileNameLowerExt("a\\b\\Name.WaV"), "Name.wav");
  EXPECT_EQ(GetLowerExt("noext"), "");
  EXPECT_EQ(GetAppPath("skins\\x.kdr"), GetExeDir() + "skins/x.kdr");
}

TEST(EngineUtil, BuildDirectoryCreatesEachLevel) {
  TempFolder tmp;
  // The doubled backslash and the trailing slash would give empty pieces, which must not count as
  // folder levels.
  std::string path = tmp.Path() + "a\\\\b/c/";
  // With false the call just tests for the folder; the next line makes sure that nothing was
  // created.
  EXPECT_FALSE(BuildDirectory(path, false));
  EXPECT_FALSE(plat::FolderExists(tmp / "a"));
  EXPECT_TRUE(BuildDirectory(path, true));
  EXPECT_TRUE(plat::FolderExists(tmp / "a/b/c"));
  EXPECT_TRUE(BuildDirectory(path, false));
  EXPECT_TRUE(BuildDirectory("C:", true));  // one piece: nothing to do
  EXPECT_TRUE(BuildDirectory("", true));
}

TEST(EngineUtil, WholeFiles) {
  LogFixture logs;
  std::string path = logs.Folder() / "f.bin";
  // The zero byte in the middle shows that lengths are used, not string ends.
  const char bytes[] = {'a', '\0', 'b'};
  EXPECT_EQ(WriteWholeFile(path, bytes, 3), 1);
  EXPECT_EQ(ReadWholeFile(path).value_or(""), std::string(bytes, 3));
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(FileExists(logs.Folder().Path()));  // directories count, as the folder builder needs

  EXPECT_FALSE(ReadWholeFile("").has_value());
  EXPECT_EQ(logs.DailyLog(), "");  // an empty path is refused silently
  EXPECT_FALSE(ReadWholeFile(logs.Folder() / "missing").has_value());
  // A file that cannot be opened is logged with its path. The / binds tighter than the +, so the
  // path is joined before the text is put around it.
  EXPECT_NE(logs.DailyLog().find("文件" + logs.Folder() / "missing" + " 打开失败!"), std::string::npos);
  // Writing does not create missing folders; it returns 0.
  EXPECT_EQ(WriteWholeFile(logs.Folder() / "no/such/folder/x", bytes, 3), 0);
}

TEST(EngineUtil, UncompressRefusesDamagedData) {
  std::string text(5000, 'q');
  std::vector<std::uint8_t> packed = ZCompress(text.data(), text.size());
  ASSERT_FALSE(packed.empty());
  // The third argument is the room for the result. Exactly enough succeeds, and one byte less is
  // refused instead of returning a shortened text.
  auto back = ZUncompress(packed.data(), packed.size(), text.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::string(back->begin(), back->end()), text);

  EXPECT_FALSE(ZUncompress(packed.data(), packed.size(), text.size() - 1).has_value());  // does not fit
  EXPECT_FALSE(ZUncompress(packed.data(), packed.size() / 2, text.size()).has_value());  // truncated
  std::vector<std::uint8_t> bad = packed;
  bad[0] ^= 0xFF;
  EXPECT_FALSE(ZUncompress(bad.data(), bad.size(), text.size()).has_value());
  // The data is good here: a size above the maximum is refused for itself.
  EXPECT_FALSE(ZUncompress(packed.data(), packed.size(), kZUncompressMax + 1).has_value());
  // Even empty input yields a stream, since the format has a header and a checksum, so a null
  // pointer with length 0 is valid.
  EXPECT_TRUE(ZCompress(nullptr, 0).size() > 0);
}

TEST(EngineHashes, KnownValuesAndOrdering) {
  struct Case {
    const char* text;
    std::uint32_t a, b, c;
  };
  const Case cases[] = {
      {"abc", 822160044u, 446371745u, 96354u},
      {"Button.imge", 1622750454u, 207449280u, 4157852190u},
      {"按钮.imge", 1125899920u, 1524832878u, 3402936108u},  // GBK bytes enter as signed chars
  };
  for (const Case& c : cases) {
    ResourceKey key = MakeResourceKey(c.text);
    EXPECT_EQ(key.a, c.a) << c.text;
    EXPECT_EQ(key.b, c.b) << c.text;
    EXPECT_EQ(key.c, c.c) << c.text;
    // The first two words stay below 2^31, while the third may use all 32 bits, as two of the
    // cases show.
    EXPECT_LT(key.a, 0x80000000u);
    EXPECT_LT(key.b, 0x80000000u);
  }
  EXPECT_EQ(TypeHash(".png"), 1882163431u);
  // Compares word by word, so a smaller first word wins whatever follows. Equal keys give false,
  // as a strict ordering for sorting requires.
  EXPECT_TRUE(CompareResourceKey({1, 9, 9}, {2, 0, 0}));
  EXPECT_TRUE(CompareResourceKey({1, 1, 0xFFFFFFFFu}, {1, 2, 0}));
  EXPECT_TRUE(CompareResourceKey({1, 1, 1}, {1, 1, 0x80000000u}));  // compared unsigned
  EXPECT_FALSE(CompareResourceKey({1, 1, 1}, {1, 1, 1}));
}

TEST(EngineBlockPool, FirstBlockHoldsItsRecordsAndLaterBlocksDouble) {
  // The counters cover the whole process, so the test works with differences from these values.
  std::int32_t reserved0 = LmPoolBytesReserved(), inUse0 = LmPoolBytesInUse();
  {
    CLmBlockPool pool;
    pool.Init(16, 64);
    // 64 records of 16 bytes are 1024; the other 512 are 8 bytes of overhead per record. The
    // in-use counter below leaves that overhead out.
    EXPECT_EQ(pool.TotalBytes(), 1536u);
    EXPECT_EQ(LmPoolBytesReserved() - reserved0, 1536);
    std::vector<void*> records;
    for (int i = 0; i < 64; ++i) records.push_back(pool.Alloc(16));
    EXPECT_EQ(pool.BlockCount(), 1u);
    EXPECT_EQ(LmPoolBytesInUse() - inUse0, 64 * 16);
    records.push_back(pool.Alloc(16));
    // The second block has 1536 bytes like the first, making 3072 in total; the one after it would
    // have 3072 itself.
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(pool.TotalBytes(), 3072u);
    EXPECT_EQ(pool.NextBlockSize(), 3072u);

    // Records do not overlap and are aligned for pointers.
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_NE(records[i], nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(records[i]) % 8, 0u);
      // Filling each record with its own index makes an overlap visible: a later record would have
      // changed the last byte of an earlier one.
      std::memset(records[i], int(i), 16);
    }
    for (std::size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char*>(records[i])[15], static_cast<unsigned char>(i));

    int foreign = 0;
    std::uint32_t before = pool.FreeBytes();
    pool.Free(&foreign);  // no block holds it
    EXPECT_EQ(pool.FreeBytes(), before);

    pool.Free(records[3]);
    EXPECT_EQ(pool.Alloc(16), records[3]);  // the freed run comes back first
    void* big = pool.Alloc(5000);           // larger than the next block size
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pool.BlockCount(), 3u);
    // 5000 bytes plus 8 of overhead exceed the next block size of 3072, so the block is made to
    // measure.
    EXPECT_EQ(pool.TotalBytes(), 3072u + 5008u);

    // Takes back every record at once but keeps the blocks. The pointers gathered above must not
    // be used after this.
    pool.Reset();
    EXPECT_EQ(LmPoolBytesInUse(), inUse0);
    EXPECT_EQ(pool.FreeBytes(), pool.TotalBytes());
  }
  // The pool is gone at the closing brace, and its blocks must have left the reserved count with
  // it.
  EXPECT_EQ(LmPoolBytesReserved(), reserved0);
  EXPECT_EQ(LmPoolBytesInUse(), inUse0);
}

namespace {
// At a frequency of 1000000 one step is a microsecond, and the public value can also be moved
// backwards.
class FakeCounter : public CLmCounter {
 public:
  std::uint64_t Frequency() override { return 1000000; }
  std::uint64_t Read() override { return value; }
  std::uint64_t value = 5000000;
};
}  // namespace

TEST(EngineClock, CounterFirstTickWhenItGoesBack) {
  plat::ManualClock ticks(1000);
  FakeCounter counter;
  CLmClock clock(&ticks, &counter);
  counter.value += 250000;  // 250 ms
  ticks.Advance(900);
  // The tick moved by 900 ms, so an answer of 250 shows that the counter was used.
  EXPECT_EQ(clock.Now(), 250u);
  // The counter is now below its last reading but still 50 ms above its start, so the fall is
  // noticed against the last reading and not the start.
  counter.value -= 200000;  // went backwards: the tick answers
  EXPECT_EQ(clock.Now(), 900u);

  // Without a counter the tick alone drives it, across the tick's wrap too.
  plat::ManualClock wrapping(0xFFFFFF00u);
  CLmClock tickOnly(&wrapping);
  // The tick wraps to 0x100; subtracting 0xFFFFFF00 in unsigned 32-bit arithmetic still gives
  // 0x200.
  wrapping.Advance(0x200);
  EXPECT_EQ(tickOnly.Now(), 0x200u);
}
