// The card-game requests as a scripted server receives them, and the results its reply codes give.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/tests/DeliveredNotes.h"
#include "frame/app/GameApp.h"
#include "frame/app/RequestRecords.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexServerLink.h"
#include "platform/msg/Queue.h"

namespace {

// Both ends parse their key from this one text, the server through Settings and the link in the
// fixture, so they agree.
constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";

// Gives 0 when the word would run past the end, which looks the same as a real 0. Most tests
// therefore check the body's size before they trust its words. The copy avoids any need for
// alignment.
std::int32_t Word(const std::vector<std::uint8_t>& d, std::size_t offset) {
  std::int32_t v = 0;
  if (offset + 4 <= d.size()) std::memcpy(&v, d.data() + offset, 4);
  return v;
}

PexLinkSettings Settings() {
  PexLinkSettings s;
  ParseLinkKey(kKeyHex, s.key);
  return s;
}

// Runs a real link against a server in the same process. The server's handler stores each request
// in received_ under m_ and answers with replyCode_ and replyBody_, so a test sets those two
// before the call they are meant for, and reads the stored requests back through Received.
class CardWireTest : public ::testing::Test {
 protected:
  CardWireTest() : app_("zelk", 21297, {}), link_(&app_), server_(Settings()) {
    app_.SetCommandLineGbk("7|127.0.0.1|0|1|0|555|2|1|0");
    EXPECT_TRUE(app_.ParseCommandLine());
    // Room, table and user records lie back to back in one zeroed block, so fields not written
    // here are 0. Room 3, table 2, user 555 and chair 1 come back in the request bodies checked
    // below.
    std::vector<std::uint8_t> start(RoomRecord::kSize + TableBlock::kSize + UserRecord::kSize);
    WriteInt(start.data() + room_field::kRoomId, 3);
    WriteInt(start.data() + RoomRecord::kSize + table_field::kTableNo, 2);
    std::uint8_t* user = start.data() + RoomRecord::kSize + TableBlock::kSize;
    WriteInt(user + user_field::kUserId, 555);
    WriteInt(user + user_field::kChair, 1);
    app_.ApplyStartupRecord(start.data(), start.size());
    // The handler is set before the server starts, and the port is asked for only after the start.
    // The link likewise gets its key, notify thread and codec before it connects.
    server_.OnRequest([this](CPexServer::ConnectionId c, PexRequest& r) { Answer(c, r); });
    EXPECT_TRUE(server_.Start());
    std::vector<std::uint8_t> key;
    EXPECT_TRUE(ParseLinkKey(kKeyHex, key));
    link_.SetLinkKey(key);
    link_.SetNotifyThread(plat::EnsureThreadQueue());
    EXPECT_TRUE(link_.InitCodec());
    int proxyFailed = 0;
    EXPECT_TRUE(link_.ConnectServer("", "127.0.0.1", server_.Port(), proxyFailed));
  }
  // The handler uses this fixture's lock and list, so the link is closed and the server stopped
  // before those members are destroyed.
  ~CardWireTest() override {
    link_.Disconnect();
    server_.Stop();
    DropDeliveries();
  }
  void Answer(CPexServer::ConnectionId c, PexRequest& r) {
    {
      // The bytes are copied under the lock because the test reads the list from its own thread,
      // and after the handler is done with the request.
      std::lock_guard<std::mutex> lock(m_);
      received_.push_back({r.message->header.code,
                           std::vector<std::uint8_t>(r.message->data, r.message->data + r.message->length)});
    }
    cv_.notify_all();
    // Requests that want no reply are still recorded above, so Received sees them too.
    if (!r.info.replyWanted) return;
    std::vector<std::uint8_t> body = replyBody_;
    PexMessage reply;
    reply.header.code = replyCode_;
    reply.length = static_cast<std::int32_t>(body.size());
    reply.data = body.data();
    server_.Reply(c, r.info.messageId, reply);
  }
  // The n-th request the server took (waits for it).
  std::pair<std::uint32_t, std::vector<std::uint8_t>> Received(std::size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    // After five seconds without the request an empty pair comes back, code 0 and no bytes, so the
    // caller's checks fail instead of the test hanging. Entries are never removed, so n is simply
    // the order of arrival from 0.
    if (!cv_.wait_for(lock, std::chrono::seconds(5), [&] { return received_.size() > n; })) return {};
    return received_[n];
  }

  CGameApp app_;
  CCardConnection link_;
  CPexServer server_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> received_;
  std::uint32_t replyCode_ = 10;
  std::vector<std::uint8_t> replyBody_;
};

TEST_F(CardWireTest, RecordsGoOutWithTheirIdsAndSizes) {
  // Starts with old text to show that a successful call empties it.
  std::string text = "old";
  ThrowRecord t{};
  t.userId = 555;
  t.chair = 1;
  ClearPlay(t.play);
  t.play.count = 1;
  t.play.ids[0] = 42;
  t.play.ids[1] = 43;  // beyond the count: not sent
  EXPECT_EQ(link_.SendThrow(text, t), 10);
  EXPECT_TRUE(text.empty());
  // The cards start at byte 64 and only the counted ones are sent: one card gives 64 + 4 = 68
  // bytes, 27 give 64 + 108 = 172.
  t.play.count = 27;
  EXPECT_EQ(link_.SendThrow(text, t), 10);
  PassRecord p{};
  p.chair = 1;
  p.table = 2;
  p.nextChair = 3;
  replyCode_ = 1010;
  EXPECT_EQ(link_.SendPass(text, p), 1010);  // a refusal is the server's code, not the failure code
  replyCode_ = 10;
  EXPECT_EQ(link_.SendGameData(19840327, 0, nullptr, 1), 10);
  // These four words must reappear in order at bytes 36 to 48 of the exception report.
  const std::int32_t words[4] = {221170, 0, 320, 777};
  link_.SetLastCompleted(words);
  std::vector<std::uint8_t> note(24, 0);
  // The report takes the game-message id from byte 8 of the note and carries it at byte 24,
  // followed by the note's length at byte 28.
  WriteInt(note.data() + 8, 19840327);
  EXPECT_EQ(link_.ReportException(229500, note.data(), static_cast<int>(note.size())), 1);
  EXPECT_EQ(link_.SendRequest229550(), 1);
  EXPECT_EQ(link_.SendCardViewAnswer(909, 1), 1);

  auto r = Received(0);
  EXPECT_EQ(r.first, 221080u);
  ASSERT_EQ(r.second.size(), 68u);
  EXPECT_EQ(Word(r.second, 0), 555);
  EXPECT_EQ(Word(r.second, 60), 1);
  EXPECT_EQ(Word(r.second, 64), 42);
  r = Received(1);
  EXPECT_EQ(r.first, 221080u);
  EXPECT_EQ(r.second.size(), 172u);
  r = Received(2);
  EXPECT_EQ(r.first, 223000u);
  ASSERT_EQ(r.second.size(), 56u);
  EXPECT_EQ(Word(r.second, 8), 1);
  EXPECT_EQ(Word(r.second, 12), 2);
  EXPECT_EQ(Word(r.second, 16), 3);
  r = Received(3);
  EXPECT_EQ(r.first, 229510u);
  ASSERT_EQ(r.second.size(), 20u);
  EXPECT_EQ(Word(r.second, 0), 3);    // room first
  EXPECT_EQ(Word(r.second, 4), 555);  // then user
  EXPECT_EQ(Word(r.second, 8), 19840327);
  EXPECT_EQ(Word(r.second, 16), 0);
  r = Received(4);
  EXPECT_EQ(r.first, 201162u);
  ASSERT_EQ(r.second.size(), 128u);
  EXPECT_EQ(Word(r.second, 0), 555);
  EXPECT_EQ(Word(r.second, 4), 3);
  EXPECT_EQ(Word(r.second, 8), 2);
  EXPECT_EQ(Word(r.second, 12), 1);
  EXPECT_EQ(Word(r.second, 20), 229500);
  EXPECT_EQ(Word(r.second, 24), 19840327);
  EXPECT_EQ(Word(r.second, 28), 24);
  EXPECT_EQ(Word(r.second, 36), 221170);
  EXPECT_EQ(Word(r.second, 40), 0);
  EXPECT_EQ(Word(r.second, 44), 320);
  EXPECT_EQ(Word(r.second, 48), 777);
  for (std::size_t off = 52; off < 128; off += 4) EXPECT_EQ(Word(r.second, off), 0);
  r = Received(5);
  EXPECT_EQ(r.first, 229550u);
  EXPECT_EQ(r.second.size(), 32u);
  EXPECT_EQ(Word(r.second, 12), 1);
  r = Received(6);
  EXPECT_EQ(r.first, 229560u);
  ASSERT_EQ(r.second.size(), 40u);
  EXPECT_EQ(Word(r.second, 16), 909);
  EXPECT_EQ(Word(r.second, 20), 1);
}

TEST_F(CardWireTest, ExceptionReportOfAShortGameMessageReadsNoId) {
  // An id at byte 8 needs a note of at least 12 bytes, and this one has 8. The 0xFF filling would
  // make any word read from it -1, so the 0 shows that none was taken, while the length is still
  // reported.
  std::vector<std::uint8_t> note(8, 0xFF);
  EXPECT_EQ(link_.ReportException(229500, note.data(), static_cast<int>(note.size())), 1);
  auto r = Received(0);
  EXPECT_EQ(Word(r.second, 24), 0);
  EXPECT_EQ(Word(r.second, 28), 8);
}

// Unlike SendThrow and SendPass, which hand back the server's code, this call returns 1 for code
// 10 and 0 for code 11.
TEST_F(CardWireTest, ShowHandChoiceCountsOnlyCodeTen) {
  EXPECT_EQ(link_.SendShowHandChoice(0, 2), 1);
  auto r = Received(0);
  EXPECT_EQ(r.first, 221070u);
  ASSERT_EQ(r.second.size(), 40u);
  EXPECT_EQ(Word(r.second, 16), 0);
  EXPECT_EQ(Word(r.second, 20), 2);
  replyCode_ = 11;
  EXPECT_EQ(link_.SendShowHandChoice(1, 0), 0);
}

TEST_F(CardWireTest, WaitedFailuresGiveTheFailureCodeAndALogLine) {
  // The process id in the name keeps test runs going on at the same time out of each other's log.
  const std::string folder = ::testing::TempDir() + "cardlog-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  PexLogSetFolder(folder);
  // The server's own text ends the call as a failure: the text is kept for the caller.
  replyCode_ = 60031;
  const std::string says = "busy";
  replyBody_.assign(says.begin(), says.end());
  // The closing zero ends the text on the wire; the caller gets it without that byte.
  replyBody_.push_back(0);
  std::string text;
  ThrowRecord t{};
  ClearPlay(t.play);
  t.play.count = 1;
  EXPECT_EQ(link_.SendThrow(text, t), kCardRequestFailed);
  EXPECT_EQ(text, "busy");
  int code = 0, length = 0;
  EXPECT_EQ(link_.SendGameDataWait(19840340, code, length, nullptr), nullptr);
  EXPECT_EQ(code, kCardRequestFailed);
  EXPECT_EQ(length, 0);
  // A reply block on success passes to the caller with its length.
  replyCode_ = 10;
  // On success the same call returns the block instead of null, and length is set to its 28 bytes.
  replyBody_.assign(28, 7);
  length = 0;
  char* reply = link_.SendGameDataWait(19840340, code, length, nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(length, 28);
  // The reply now belongs to the caller. It is wrapped in a message so that the library's own
  // function frees it.
  PexMessage owned;
  owned.data = reinterpret_cast<std::uint8_t*>(reply);
  owned.length = length;
  PexFreeMessageData(&owned);

  std::ifstream log(PexLogFilePath());
  const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // Logging is turned away from the folder before the folder is removed.
  PexLogSetFolder("");
  // The spelling has to match the logged line letter for letter.
  EXPECT_NE(lines.find("ProcoessRequest Faild,ReQuestid:221080,nResponse:60031"), std::string::npos) << lines;
  EXPECT_NE(lines.find("ProcoessRequest Faild,ReQuestid:229510,nResponse:60031"), std::string::npos);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
