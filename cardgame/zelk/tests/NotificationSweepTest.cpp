// A hostile server's notifications against the whole client: every code the client handles, with
// bodies empty, of one word, one byte short of the record and whole, every word set to a chair or
// count the table has no room for. Run under the sanitizers, any read past a record, any signed
// overflow or any bad index fails the run; here the client must also still be there afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cardgame/template/CardNotify.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/tests/WholeClient.h"
#include "frame/app/GameNotify.h"

namespace {

using whole_client::Client;

// The whole length of each record the client reads, where one is known; else the least its
// handler takes (0 where any length will do, and then a long record stands for it).
std::size_t WholeLength(int code) {
  switch (code) {
    case 201210: case 201212: return 128;
    case 211200: return 256;
    case 211600: return 24;
    case 211900: return 68;
    case 211028: return 64 + 136 * 4 + sizeof(StartRecord);
    case 211040: return sizeof(StartRecord);
    case 211080: return sizeof(ResultRecord);
    case 211160: return sizeof(TableState);
    case 221170: return kThrowRecordBytes;
    case 211150: return TableListHeader::kSize + 4 * TablePlayerRecord::kSize;
    case 211170: return rank_field::kHeaderSize + 8 * RankEntry::kSize;
    case 211910: return 8 * 52;
    case 201160: return 16;
    case 211240: case 229550: return 4;
    case 221165: return 8;
    case 223100: return 36;
    case 229500: case 229580: return 12;
    case 229570: case 401000: case 401100: return 24;
    case 401200: return 40;
    default: break;
  }
  const std::size_t least = CGameNotify::MinimumLength(code);
  return least ? least : 512;
}

std::vector<std::uint8_t> Filled(std::size_t size, std::int32_t word) {
  std::vector<std::uint8_t> body(size);
  for (std::size_t at = 0; at + 4 <= size; at += 4) WriteInt(body.data() + at, word);
  for (std::size_t at = size / 4 * 4; at < size; ++at) body[at] = static_cast<std::uint8_t>(word);
  return body;
}

constexpr std::int32_t kOutOfRange[] = {-1, 8, 127, 0x7fffffff};

class NotificationSweep : public ::testing::Test {
 protected:
  std::filesystem::path Dir(const std::string& what) {
    return std::filesystem::path(::testing::TempDir()) / ("zelk-sweep-" + what + "-" + std::to_string(getpid()));
  }
};

TEST_F(NotificationSweep, EveryCodeWithShortAndOutOfRangeBodiesLeavesTheClientStanding) {
  for (int code : whole_client::HandledCodes()) {
    SCOPED_TRACE(code);
    // A client of its own for each code: a box one code opens cannot close the table for the next.
    Client client(Dir(std::to_string(code)));
    ASSERT_TRUE(client.Started());
    const std::size_t whole = WholeLength(code);
    for (std::size_t size : {std::size_t{0}, std::size_t{4}, whole - 1, whole}) {
      for (std::int32_t word : kOutOfRange) client.Deliver(code, Filled(size, word), 1);
    }
    // The records went the whole way to the sink.
    ASSERT_NE(client.App().GetNotify(), nullptr);
    EXPECT_EQ(client.App().GetNotify()->GetLastCode(), code);
    EXPECT_TRUE(client.Open());
    EXPECT_NE(client.App().GetGameView(), nullptr);
    EXPECT_EQ(client.ShownButMissing(), "");
  }
}

TEST_F(NotificationSweep, EveryGameMessageWithShortAndOutOfRangeBodies) {
  Client client(Dir("game-messages"));
  ASSERT_TRUE(client.Started());
  for (int id : whole_client::GameMessageIds()) {
    SCOPED_TRACE(id);
    for (std::size_t size : {std::size_t{12}, std::size_t{15}, std::size_t{16}, std::size_t{24}, std::size_t{64},
                             std::size_t{1024}}) {
      for (std::int32_t word : kOutOfRange) {
        std::vector<std::uint8_t> body = Filled(size, word);
        WriteInt(body.data() + 8, id);
        client.Deliver(kNotifyGameMessage, body, 1);
      }
    }
    auto* sink = dynamic_cast<CCardNotify*>(client.App().GetNotify());
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->GetLastGameMessage(), id);
    // The connection's exception report carries the last record handled: code, message, length.
    const std::int32_t* last = client.App().GetConnection()->GetLastNotification();
    EXPECT_EQ(last[0], kNotifyGameMessage);
    EXPECT_EQ(last[1], id);
    EXPECT_EQ(last[2], 1024);
  }
  EXPECT_TRUE(client.Open());
  EXPECT_EQ(client.ShownButMissing(), "");
}

// A game's results whose chairs and counts lie outside the table still show, with sums that
// do not overflow.
TEST_F(NotificationSweep, ResultsWithChairsAndCountsOutsideTheTableStillShowTheBox) {
  for (std::int32_t word : kOutOfRange) {
    SCOPED_TRACE(word);
    Client client(Dir("results-" + std::to_string(word)));
    ASSERT_TRUE(client.Started());
    client.Deliver(211040, Filled(sizeof(StartRecord), 0));
    client.Deliver(211080, Filled(sizeof(ResultRecord), word), 4);
    EXPECT_EQ(client.App().IsGamePlaying(), 0);
    EXPECT_EQ(client.ShownButMissing(), "");
  }
}

}  // namespace
