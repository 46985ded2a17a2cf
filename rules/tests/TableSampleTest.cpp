// Sample entries for robot players, the pair table and names read from a table reply, default
// names, and the rules' services.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rules/PlayerEntry.h"
#include "rules/Services.h"
#include "rules/tests/TableFixture.h"

namespace {

using namespace rules;

// Builds a table reply with one entry per listed chair. The count is written as given and may
// disagree with the number of entries, which the malformed cases need. Silver 555 marks an entry
// as still unfilled, since sample entries get 1000.
std::vector<std::uint8_t> Reply(int count, std::initializer_list<int> chairs) {
  std::vector<std::uint8_t> reply(kTableReplyHeadSize + chairs.size() * kPlayerEntrySize, 0);
  StoreLe32(reply.data() + kReplyCount, count);
  int i = 0;
  for (int chair : chairs) {
    StoreLe32(reply.data() + kReplyFlags + 4 * i, 1);
    std::uint8_t* e = TableReplyEntry(reply.data(), i);
    StoreLe32(e + kEntryChair, chair);
    StoreLe32(e + kEntrySilver, 555);
    ++i;
  }
  return reply;
}

TEST(TableSample, DefaultNames) {
  TestTable t;
  // The suffix follows the chair number from 0 to 7, even on this table of four chairs. Outside
  // that range the plain name comes back.
  const char* suffix[] = {"【甲】", "【乙】", "【丙】", "【丁】", "【戊】", "【己】", "【庚】", "【辛】"};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(t.GetDefaultPlayerName(c), std::string("游戏玩家") + suffix[c]);
  EXPECT_EQ(t.GetDefaultPlayerName(8), "游戏玩家");
  EXPECT_EQ(t.GetDefaultPlayerName(-1), "游戏玩家");
}

TEST(TableSample, RobotEntryFields) {
  TableFixture<> f;  // no players seated: the robots' chairs are empty
  // The looks are drawn at random, so many rounds are needed to give the range and pairing checks
  // a fair chance to fail.
  for (int i = 0; i < 300; ++i) {
    // The 0xAB fill exposes any checked field that is left unwritten. The chair is set beforehand
    // because it is an input: chair 2 selects the third name suffix.
    std::vector<std::uint8_t> entry(kPlayerEntrySize, 0xAB);
    StoreLe32(entry.data() + kEntryChair, 2);
    f.table.MakeSamplePlayer(0, entry.data());
    const std::uint8_t* e = entry.data();
    const int flags = LoadLe32(e + kEntryFlags), sex = LoadLe32(e + kEntrySex), word = LoadLe32(e + kEntryWord),
              speed = LoadLe32(e + kEntrySpeed), portrait = LoadLe32(e + kEntryPortrait);
    ASSERT_TRUE(flags == 0 || flags == 1);
    ASSERT_TRUE(sex == 0 || sex == 1);
    ASSERT_TRUE(word >= 0 && word < 107);
    ASSERT_TRUE(speed >= 10 && speed <= 100);
    ASSERT_TRUE(portrait >= 0 && portrait < 187);
    // Two portraits are tied to a sex: 0 never goes with sex 1, and 1 never goes with sex 0.
    ASSERT_FALSE(sex == 1 && portrait == 0);
    ASSERT_FALSE(sex == 0 && portrait == 1);
    ASSERT_EQ(LoadLe32(e + kEntryChair), 2);
    ASSERT_EQ(LoadLe32(e + kEntrySilver), 1000);
    ASSERT_EQ(LoadLe32(e + kEntryLevel), CTableBase::LevelIndex(100, 1));
    ASSERT_EQ(LoadLe32(e + kEntryScore), 100);
    for (std::size_t b = kEntrySecondName; b < kEntrySilver; ++b) ASSERT_EQ(e[b], 0);
    for (std::size_t b = kEntryDisconnects; b < kEntryCountersEnd; ++b) ASSERT_EQ(e[b], 0);
    ASSERT_EQ(e[kEntryCountersEnd], 0xAB);  // the rules write nothing past their fields
    ASSERT_STREQ(reinterpret_cast<const char*>(e + kEntryName), "游戏玩家【丙】");
  }
}

TEST(TableSample, AViewerSeesTheSameRobotLooksAgain) {
  TableFixture<> f;
  auto reply = Reply(3, {0, 1, 3});
  // Chair 0 is the viewer, so two of the three entries are filled and the first keeps its 555.
  EXPECT_EQ(f.table.FillSampleEntries(0, reply.data(), reply.size()), 2);  // not the viewer's own entry
  EXPECT_EQ(LoadLe32(TableReplyEntry(reply.data(), 0) + kEntrySilver), 555);
  const std::uint8_t* shown = TableReplyEntry(reply.data(), 2);
  // The pair table is indexed by viewer and then by chair shown. A cell keeps sex, word and
  // portrait in that order, and later samples for the same pair are taken from it.
  const std::int32_t* cell = f.table.PairCell(0, 3);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell[0], LoadLe32(shown + kEntrySex));
  EXPECT_EQ(cell[1], LoadLe32(shown + kEntryWord));
  EXPECT_EQ(cell[2], LoadLe32(shown + kEntryPortrait));
  // Fresh draws would hardly agree twenty times, so equal looks show that the stored cell is used.
  for (int i = 0; i < 20; ++i) {
    std::vector<std::uint8_t> again(kPlayerEntrySize, 0);
    StoreLe32(again.data() + kEntryChair, 3);
    f.table.MakeSampleEntry(0, again.data());
    ASSERT_EQ(LoadLe32(again.data() + kEntrySex), LoadLe32(shown + kEntrySex));
    ASSERT_EQ(LoadLe32(again.data() + kEntryWord), LoadLe32(shown + kEntryWord));
    ASSERT_EQ(LoadLe32(again.data() + kEntryPortrait), LoadLe32(shown + kEntryPortrait));
    ASSERT_EQ(LoadLe32(again.data() + kEntrySilver), 1000);
  }
  EXPECT_EQ(f.table.PairCell(1, 3), nullptr);  // another viewer was never shown it
}

TEST(TableSample, MalformedRepliesAreIgnored) {
  TableFixture<> f;
  // The count of 9 does not fit the two entries present, and the whole reply is refused rather
  // than filled in part.
  auto tooMany = Reply(9, {1, 2});
  EXPECT_EQ(f.table.FillSampleEntries(0, tooMany.data(), tooMany.size()), 0);
  auto shortBody = Reply(3, {1, 2});  // claims three entries, holds two
  EXPECT_EQ(f.table.FillSampleEntries(0, shortBody.data(), shortBody.size()), 0);
  EXPECT_EQ(f.table.StoreNames(shortBody.data(), shortBody.size()), 0);
  auto negative = Reply(-1, {});
  EXPECT_EQ(f.table.StorePairTable(0, negative.data(), negative.size()), 0);
  EXPECT_EQ(f.table.FillSampleEntries(0, nullptr, 0), 0);
  // Here the count and size agree, so it is the chair numbers that keep the entries from being
  // stored. The last call also gives a viewer chair beyond the table.
  auto badChair = Reply(2, {7, -4});  // chairs this table does not have
  EXPECT_EQ(f.table.StorePairTable(0, badChair.data(), badChair.size()), 0);
  EXPECT_EQ(f.table.StoreNames(badChair.data(), badChair.size()), 0);
  EXPECT_EQ(f.table.StorePairTable(5, badChair.data(), badChair.size()), 0);
}

TEST(TableSample, NamesAreReadWithinTheirField) {
  TableFixture<> f;
  auto reply = Reply(2, {0, 2});
  std::uint8_t* e = TableReplyEntry(reply.data(), 1);
  std::memset(e + kEntryName, 'x', kEntryNameSize);  // no terminator
  // These bytes would show up in the stored name if the read ran on past the first name's field.
  std::memset(e + kEntrySecondName, 'y', 16);
  std::uint8_t* g = TableReplyEntry(reply.data(), 0);
  std::memcpy(g + kEntryName, "玩家", 4);
  EXPECT_EQ(f.table.StoreNames(reply.data(), reply.size()), 2);
  EXPECT_EQ(std::string(f.table.StoredName(2)), std::string(32, 'x'));
  EXPECT_STREQ(f.table.StoredName(0), "玩家");
  // Chair 1 had no entry in the reply, so its name stays an empty string, not a null pointer.
  EXPECT_STREQ(f.table.StoredName(1), "");
}

// InstallServices takes plain function pointers, which cannot carry state, so the captured text
// lives in a global. assign copies it, as the view need not outlive the call.
std::string g_logged;
void CaptureLog(std::string_view message) { g_logged.assign(message); }
// Keeps the same contract as the default maker: an id that is already set is left alone and 0 is
// returned.
int FixedId(char* id) {
  if (id[0]) return 0;
  std::strcpy(id, "fixed");
  return 1;
}

TEST(RulesServices, DefaultsAndInstalledServices) {
  // An empty first byte asks for a new id. 32 bytes leave room for the 30 characters and the
  // terminator.
  char id[32] = {};
  EXPECT_EQ(MakeRandomId(id), 1);
  EXPECT_EQ(std::strlen(id), 30u);
  char again[32];
  std::strcpy(again, id);
  EXPECT_EQ(MakeRandomId(again), 0);  // a made id is kept
  EXPECT_STREQ(again, id);

  InstallServices(&CaptureLog, &FixedId);
  Log("score %d of %s", 5, "甲");
  EXPECT_EQ(g_logged, "score 5 of 甲");
  char other[32] = {};
  EXPECT_EQ(MakeRandomId(other), 1);
  EXPECT_STREQ(other, "fixed");
  const std::string longText(5000, 'z');
  Log("%s", longText.c_str());
  // A long message is cut, not refused: of 5000 characters 4071 arrive.
  EXPECT_EQ(g_logged.size(), 4071u);
  // The services are shared by the whole process. Null pointers bring the default id maker back,
  // so later tests do not get the fixed id.
  InstallServices(nullptr, nullptr);
  char back[32] = {};
  MakeRandomId(back);
  EXPECT_EQ(std::strlen(back), 30u);
}

}  // namespace
