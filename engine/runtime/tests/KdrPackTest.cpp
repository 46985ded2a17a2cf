/*
 * Builds resource packs in memory and reads them back through a file reader and a memory reader,
 * which have to answer alike. A pack is a 176-byte header, 32 bytes of directory per entry, then
 * the data back to back. The counts at offsets 100 and 104 differ in use: the first limits what
 * can be walked and read, the second sizes the directory. The damage tests patch such
 * little-endian fields in a good pack before opening it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/KdrPack.h"
#include "engine/runtime/LmHash.h"
#include "engine/runtime/tests/CoreTestSupport.h"
#include "platform/core/Path.h"

namespace {

// Starts at the highest byte and shifts down: 10 01 00 00 gives 0x110, which is 272. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended into the upper bits.
std::uint32_t Le32At(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Overwrites four bytes in place and does not grow the string, so at + 4 must lie within it.
void PutLe32At(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// The data lengths are 9, 3 and 5, so the entries start at 272, 281 and 284 and the pack ends at
// 289. Many numbers in the tests below depend on these lengths and on the order of the Add calls.
std::string ThreeEntryPack() {
  CLmPackWriter writer;
  EXPECT_TRUE(writer.Add("a.PNG", "png-bytes"));
  // The explicit length 3 keeps the zero byte and what follows it; without it the text would end
  // after "w".
  EXPECT_TRUE(writer.Add("声音.wav", std::string("w\0v", 3)));
  EXPECT_TRUE(writer.Add("readme.txt", "hello"));
  return writer.Build();
}

}  // namespace

TEST(KdrPack, WriterLayoutIsByteExact) {
  std::string pack = ThreeEntryPack();
  ASSERT_EQ(pack.size(), 176u + 3 * 32 + 9 + 3 + 5);
  EXPECT_EQ(Le32At(pack, 100), 3u);
  EXPECT_EQ(Le32At(pack, 104), 3u);
  // The key is made from the name with its extension replaced by the resource kind, .imge for
  // .PNG. The original extension survives as the lower-case type hash at byte 20 of the entry,
  // after three key words, the offset and the length.
  ResourceKey key = MakeResourceKey("a.imge");
  EXPECT_EQ(Le32At(pack, 176), key.a);
  EXPECT_EQ(Le32At(pack, 180), key.b);
  EXPECT_EQ(Le32At(pack, 184), key.c);
  EXPECT_EQ(Le32At(pack, 188), 272u);  // data right after the directory
  EXPECT_EQ(Le32At(pack, 192), 9u);
  EXPECT_EQ(Le32At(pack, 196), TypeHash(".png"));
  // Second entry: its offset field is 12 bytes in, and its data follows the 9 bytes of the first,
  // 272 + 9 = 281.
  EXPECT_EQ(Le32At(pack, 208 + 12), 281u);
  EXPECT_EQ(pack.substr(272, 9), "png-bytes");
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(pack[i], 0);

  CLmPackWriter writer;
  EXPECT_TRUE(writer.Add("Button.png", "x"));
  EXPECT_FALSE(writer.Add("Button.bmp", "y"));  // the same resource name Button.imge
  EXPECT_EQ(writer.Count(), 1u);
}

TEST(KdrPack, BothReadersWalkAndReadWhatTheWriterWrote) {
  TempFolder tmp;
  std::string pack = ThreeEntryPack();
  ASSERT_TRUE(plat::WriteWholeFile(tmp / "p.kdr", pack));

  CLmPackFile fileReader(tmp.Path() + "p.kdr");
  CLmMemPackFile memReader(pack.data(), pack.size());
  // Both readers go through the base class pointer, so one set of expectations covers the two
  // sources.
  for (CLmPackFile* reader : {static_cast<CLmPackFile*>(&fileReader), static_cast<CLmPackFile*>(&memReader)}) {
    ASSERT_TRUE(reader->IsOpen());
    reader->Rewind();
    std::vector<ResourceKey> keys;
    PackEntry e;
    bool more = reader->CurrentEntry(e);
    while (more) {
      keys.push_back(e.key);
      // NextEntry moves the index and CurrentEntry then fills e, so the order matters. A filter of
      // 0 accepts any type.
      more = reader->NextEntry(0) && reader->CurrentEntry(e);
    }
    EXPECT_EQ(keys, (std::vector<ResourceKey>{MakeResourceKey("a.imge"), MakeResourceKey("声音.sound"),
                                              MakeResourceKey("readme.text")}));
    EXPECT_FALSE(reader->NextEntry(0));

    reader->Rewind();
    EXPECT_TRUE(reader->NextEntry(TypeHash(".txt")));  // skips the sound
    EXPECT_EQ(reader->Current(), 2u);
    reader->Rewind();
    // The search starts behind the current index, so the .png at index 0 is not found from there.
    EXPECT_FALSE(reader->NextEntry(TypeHash(".png")));  // nothing of that type after index 0

    auto bytes = reader->ReadEntryAlloc(1);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes.get(), "w\0v", 3), 0);
    EXPECT_EQ(reader->ReadEntryAlloc(3), nullptr);

    // Exactly five bytes are enough, as no terminator is written. One byte fewer refuses the read
    // and leaves the buffer as it was.
    char exact[5];
    EXPECT_TRUE(reader->ReadEntry(2, exact, 5));
    EXPECT_EQ(std::string(exact, 5), "hello");
    char shortBuf[4] = {'-', '-', '-', '-'};
    EXPECT_FALSE(reader->ReadEntry(2, shortBuf, 4));
    EXPECT_EQ(std::string(shortBuf, 4), "----");
    EXPECT_FALSE(reader->ReadEntry(3, exact, 5));
  }

  // Either separator names the same file.
  ASSERT_TRUE(plat::CreateFolderChain(tmp / "sub"));
  ASSERT_TRUE(plat::WriteWholeFile(tmp / "sub/q.kdr", pack));
  CLmPackFile backslashed(tmp.Path() + "sub\\q.kdr");
  EXPECT_TRUE(backslashed.IsOpen());
  EXPECT_FALSE(CLmPackFile(tmp.Path() + "missing.kdr").IsOpen());
}

// Patches the bound at offset 100 while the count at 104 stays 3. A bound of 2 ends the walk after
// index 1; 50 and 0xFFFFFFFF still end it after index 2.
TEST(KdrPack, TheWalkStopsAtTheSmallerOfBoundAndCount) {
  const std::pair<std::uint32_t, std::vector<std::uint32_t>> cases[] = {
      {0, {}}, {1, {0}}, {2, {0, 1}}, {3, {0, 1, 2}}, {50, {0, 1, 2}}, {0xFFFFFFFFu, {0, 1, 2}}};
  for (const auto& [bound, expected] : cases) {
    std::string pack = ThreeEntryPack();
    PutLe32At(pack, 100, bound);
    CLmMemPackFile reader(pack.data(), pack.size());
    ASSERT_TRUE(reader.IsOpen());
    std::vector<std::uint32_t> seen;
    PackEntry e;
    bool more = reader.CurrentEntry(e);
    // The cap of 10 ends the test if a faulty walk does not stop by itself.
    while (more && seen.size() < 10) {
      seen.push_back(reader.Current());
      more = reader.NextEntry(0) && reader.CurrentEntry(e);
    }
    EXPECT_EQ(seen, expected) << "bound " << bound;
    char buf[16];
    // Reading by index obeys the same bound: index 2 needs a bound of at least 3.
    EXPECT_EQ(reader.ReadEntry(2, buf, sizeof buf), bound >= 3) << "bound " << bound;
  }

  CLmPackWriter empty;
  std::string none = empty.Build();
  CLmMemPackFile reader(none.data(), none.size());
  ASSERT_TRUE(reader.IsOpen());
  PackEntry e;
  EXPECT_FALSE(reader.CurrentEntry(e));
  EXPECT_FALSE(reader.NextEntry(0));
}

TEST(KdrPack, DamagedPacksAreRefusedWithoutReadingOutside) {
  const std::string good = ThreeEntryPack();
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than the header", good.substr(0, 175)});
  cases.push_back({"directory cut short", good.substr(0, 176 + 2 * 32 + 10)});
  {
    std::string b = good;
    // Four entries would need 176 + 4 * 32 = 304 bytes, more than the 289 there are.
    PutLe32At(b, 104, 4);  // one entry more than stored
    cases.push_back({"count past the directory", b});
  }
  {
    std::string b = good;
    // 0x08000000 * 32 is exactly 2^32, which becomes 0 in 32-bit arithmetic and would then look
    // like an empty directory.
    PutLe32At(b, 104, 0x08000000u);  // 4 GiB of directory
    cases.push_back({"huge count", b});
  }
  {
    std::string b = good;
    PutLe32At(b, 176 + 32 + 12, static_cast<std::uint32_t>(good.size()));  // starts at the end, length 3
    cases.push_back({"offset past the end", b});
  }
  {
    std::string b = good;
    PutLe32At(b, 176 + 16, 0xFFFFFFFFu);
    cases.push_back({"huge length", b});
  }
  {
    std::string b = good;
    // 0xFFFFFF00 + 0x200 wraps to 0x100, which seems to lie inside the pack, so the sum must be
    // checked in wider arithmetic.
    PutLe32At(b, 176 + 12, 0xFFFFFF00u);
    PutLe32At(b, 176 + 16, 0x200);  // offset + length wraps in 32 bits
    cases.push_back({"wrapping range", b});
  }
  // The last entry covers 284 to 289, so losing a single byte makes it incomplete.
  cases.push_back({"data cut short", good.substr(0, good.size() - 1)});

  TempFolder tmp;
  for (const Case& c : cases) {
    // Copies sized exactly, so that ASan sees any read past the end.
    std::vector<std::uint8_t> image(c.bytes.begin(), c.bytes.end());
    CLmMemPackFile mem(image.data(), image.size());
    EXPECT_FALSE(mem.IsOpen()) << c.what;
    EXPECT_EQ(mem.ReadEntryAlloc(0), nullptr) << c.what;
    ASSERT_TRUE(plat::WriteWholeFile(tmp / "bad.kdr", c.bytes));
    CLmPackFile file(tmp / "bad.kdr");
    EXPECT_FALSE(file.IsOpen()) << c.what;
    PackEntry e;
    EXPECT_FALSE(file.CurrentEntry(e)) << c.what;
  }
  // The stated size would hold a header, but a null image is refused all the same.
  EXPECT_FALSE(CLmMemPackFile(nullptr, 1000).IsOpen());
}

TEST(KdrPack, AFileThatShrinksAfterOpeningReadsNothing) {
  TempFolder tmp;
  std::string pack = ThreeEntryPack();
  ASSERT_TRUE(plat::WriteWholeFile(tmp / "p.kdr", pack));
  CLmPackFile reader(tmp / "p.kdr");
  ASSERT_TRUE(reader.IsOpen());
  // Leaves 287 bytes. Entry 2 needs data up to 289 and fails at read time, while entry 0, ending
  // at 281, can still be read.
  ASSERT_TRUE(plat::WriteWholeFile(tmp / "p.kdr", pack.substr(0, pack.size() - 2)));
  char buf[16];
  EXPECT_FALSE(reader.ReadEntry(2, buf, sizeof buf));
  EXPECT_TRUE(reader.ReadEntry(0, buf, sizeof buf));
}

TEST(KdrPack, WriterTakesAFolderUnderGbkNames) {
  TempFolder tmp;
  ASSERT_TRUE(plat::CreateFolderChain(tmp / "skin/sub"));
  ASSERT_TRUE(plat::WriteWholeFile(tmp / "skin/牌背面71x96.bmp", "back"));
  ASSERT_TRUE(plat::WriteWholeFile(tmp / "skin/Snd_Pass.wav", "pass"));
  ASSERT_TRUE(plat::WriteWholeFile(tmp / "skin/sub/deep.png", "deep"));
  CLmPackWriter writer;
  // Two files are taken; deep.png is left out because subfolders are not entered.
  EXPECT_EQ(writer.AddDirectory(tmp / "skin"), 2);
  std::string pack = writer.Build();
  CLmMemPackFile reader(pack.data(), pack.size());
  ASSERT_TRUE(reader.IsOpen());
  ASSERT_EQ(reader.Directory().size(), 2u);
  // Name order of the GBK names: "S" sorts before the lead byte of "牌".
  EXPECT_EQ(reader.Directory()[0].key, MakeResourceKey("Snd_Pass.sound"));
  EXPECT_EQ(reader.Directory()[1].key, MakeResourceKey("牌背面71x96.imge"));
  EXPECT_EQ(reader.Directory()[1].typeHash, TypeHash(".bmp"));
}
