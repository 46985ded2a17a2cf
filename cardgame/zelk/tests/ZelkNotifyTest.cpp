// This game's notification sink and requests on an application that has not started: what the
// records do to the holder and the mirror, the texts of a player leaving, the surrender bodies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "frame/ui/GameFrame.h"
#include "platform/core/Profile.h"

namespace {

class RecordingApp : public CZelkApp {
 public:
  explicit RecordingApp(const std::string& dir) : CZelkApp(dir) {}
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override {
    boxes.push_back(text);
    lastSeconds = seconds;
    lastFlags = flags;
    lastFace = face;
  }
  std::vector<std::string> boxes;
  int lastSeconds = 0, lastFlags = 0;
  std::string lastFace;
};

void PutWord(std::vector<std::uint8_t>& r, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetWord(const std::uint8_t* r, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, r + at, 4);
  return v;
}

class ZelkNotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("zelk-notify-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    app_ = std::make_unique<RecordingApp>(dir_.string() + "/");
    UserRecord bob;
    bob.SetInt(user_field::kUserId, 42);
    bob.SetText(user_field::kName, user_field::kNameSize, "Bob");
    app_->SetSeatUser(1, bob);
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }
  void Notify(int code, const std::vector<std::uint8_t>& r) {
    app_->GetNotify()->OnNotify(code, r.data(), r.size());
    app_->GetNotify()->OnNotifyDone(code, r.data(), r.size());
  }

  std::filesystem::path dir_;
  std::unique_ptr<RecordingApp> app_;
};

TEST_F(ZelkNotifyTest, AGameStartThenItsEndLeaveTheHolderReadyForTheNext) {
  std::vector<std::uint8_t> started(16, 0);
  PutWord(started, 12, 2);
  Notify(201160, started);
  ASSERT_EQ(app_->GetZelkGameData().IsChairReady(2), 1);

  std::vector<std::uint8_t> start(sizeof(StartRecord), 0);
  PutWord(start, 32, 3);   // game number
  PutWord(start, 400, 1);  // show-hand allowed
  Notify(211040, start);
  EXPECT_EQ(app_->IsGamePlaying(), 1);
  EXPECT_EQ(app_->GetZelkGameData().GetGameNumber(), 3);
  EXPECT_EQ(app_->GetZelkGameData().IsChairReady(2), 0);
  EXPECT_EQ(app_->GetZelkTableState()->showHandAllowed, 1);

  app_->GetZelkGameData().SetStatus(0x101);
  std::vector<std::uint8_t> end(sizeof(ResultRecord), 0);
  PutWord(end, 12, 3);
  PutWord(end, 1000, 77);
  Notify(211080, end);
  EXPECT_EQ(app_->IsGamePlaying(), 0);
  EXPECT_EQ(app_->GetZelkGameData().GetStatus(), 0);
  const auto* result = reinterpret_cast<const std::uint8_t*>(app_->GetZelkGameData().GetResultRecord());
  EXPECT_EQ(GetWord(result, 12), 3);
  EXPECT_EQ(GetWord(result, 1000), 77);

  // A start record too short for its fields is not taken.
  Notify(211040, std::vector<std::uint8_t>(100, 0));
  EXPECT_EQ(app_->IsGamePlaying(), 0);
}

TEST_F(ZelkNotifyTest, APlayerLeavingEndsTheGameWithItsText) {
  struct Case {
    const char* name;
    const char* player;
    int forced, silver, score, reward;
    const char* text;
  } cases[] = {
      {"left", "Bob", 0, 0, 0, 0, "Bob 已经离开，游戏结束。"},
      {"forced quit after a bomb reward", "Bob", 1, -300, -12, 7,
       "Bob 已经强行退出,扣除300两,12分。您获得的炸弹奖励分数为7分。游戏结束"},
      {"the least losses a word holds", "Bob", 1, INT32_MIN, INT32_MIN, 0,
       "Bob 已经强行退出,扣除2147483648两,2147483648分。您获得的炸弹奖励分数为0分。游戏结束"},
      // The box draws markup: a name shaped as a tag is shown, not obeyed.
      {"a name shaped as markup", "<c=255>x", 0, 0, 0, 0, "＜c=255>x 已经离开，游戏结束。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_->boxes.clear();
    UserRecord player;
    player.SetInt(user_field::kUserId, 42);
    player.SetText(user_field::kName, user_field::kNameSize, c.player);
    app_->SetSeatUser(1, player);
    std::vector<std::uint8_t> reward(40, 0);
    PutWord(reward, 36, c.reward);
    Notify(401200, reward);
    std::vector<std::uint8_t> left(28, 0);
    PutWord(left, 4, 1);
    PutWord(left, 8, c.forced);
    PutWord(left, 20, c.score);
    PutWord(left, 24, c.silver);
    Notify(211000, left);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0], c.text);
    EXPECT_EQ(app_->lastSeconds, 10);
    EXPECT_EQ(app_->lastFlags, 0x30);
    EXPECT_EQ(app_->lastFace, "kdf抱歉");
  }
}

TEST_F(ZelkNotifyTest, TheLastNotificationRecordKeepsTheGameMessage) {
  std::vector<std::uint8_t> message(20, 0);
  PutWord(message, 8, 19840341);
  Notify(229500, message);
  auto* sink = dynamic_cast<CCardNotify*>(app_->GetNotify());
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->GetLastCardCode(), 229500);
  EXPECT_EQ(sink->GetLastGameMessage(), 19840341);
  EXPECT_EQ(sink->GetLastCardLength(), 20u);
  Notify(211300, {});
  EXPECT_EQ(sink->GetLastGameMessage(), 0);
}

TEST(ZelkThrowRecord, AShortPlayIsFilledWithNoCardsAndALongOneIsCut) {
  for (int n : {0, 1, 27, 64, 70}) {
    SCOPED_TRACE(n);
    std::vector<std::uint8_t> record(64 + 4 * static_cast<std::size_t>(n), 0);
    PutWord(record, 12, 2);
    for (int i = 0; i < n; ++i) PutWord(record, 64 + 4 * static_cast<std::size_t>(i), 100 + i);
    std::uint8_t whole[kThrowRecordBytes];
    MakeWholeThrowRecord(record.data(), record.size(), whole);
    EXPECT_EQ(GetWord(whole, 12), 2);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(GetWord(whole, 64 + 4 * static_cast<std::size_t>(i)), i < n ? 100 + i : -1) << i;
  }
}

TEST_F(ZelkNotifyTest, SurrenderBodiesAndTheirResults) {
  app_->SetOfflineHallFields(30, 777, 1, "127.0.0.1", "t");
  app_->SetOwnChair(3);
  CZelkConnection& link = app_->GetZelkConnection();
  std::uint8_t ask[kSurrenderAskSize];
  link.BuildSurrenderAsk(ask);
  EXPECT_EQ(GetWord(ask, 0), 777);
  EXPECT_EQ(GetWord(ask, 12), 3);
  for (std::size_t i = 16; i < kSurrenderAskSize; ++i) EXPECT_EQ(ask[i], 0) << i;
  std::uint8_t answer[kSurrenderAnswerSize];
  link.BuildSurrenderAnswer(555, 0x101, answer);
  EXPECT_EQ(GetWord(answer, 16), 555);
  EXPECT_EQ(GetWord(answer, 20), 1);  // the flag's low byte
  // Not connected: the surrender requests report that they did not go out (the view keeps the
  // choice open); a waited game request fails.
  EXPECT_EQ(link.SendSurrenderAsk(), 0);
  EXPECT_EQ(link.SendSurrenderAnswer(555, 1), 0);
  std::string text;
  int length = 4, code = 0;
  char* reply = nullptr;
  std::int32_t body = 0;
  EXPECT_EQ(link.ProcessRequest(text, 229510, length, &body, code, reply, 1), 0);
}

TEST_F(ZelkNotifyTest, SettingsDefaultWithoutTheFileAndAreAllWrittenOnExit) {
  app_->LoadGameSettings();
  EXPECT_EQ(app_->GetSetting(CZelkApp::kSoundEffect), 0);
  EXPECT_EQ(app_->GetSetting(CZelkApp::kMusic), 0);
  EXPECT_EQ(app_->GetSetting(CZelkApp::kRejectKanPaiAsk), 0);
  EXPECT_EQ(app_->GetSetting(CZelkApp::kRejectPassSound), 0);
  EXPECT_EQ(app_->GetSetting(CZelkApp::kSortType), 1);
  app_->SetSetting(CZelkApp::kRejectPassSound, 1);
  app_->ExitInstance();
  RecordingApp again(dir_.string() + "/");
  again.LoadGameSettings();
  EXPECT_EQ(again.GetSetting(CZelkApp::kRejectPassSound), 1);
  EXPECT_EQ(again.GetSetting(CZelkApp::kSortType), 1);
  EXPECT_EQ(again.IsPassSoundRejected(), 1);
}

// The application is the host both the card-game view and this game's view reach it through: the
// game's values, its settings, the surrender sends and the mobile site come from the application.
TEST_F(ZelkNotifyTest, TheApplicationIsTheViewsHostWithThisGamesValues) {
  SetTableHost(app_->GetTableHostOfApp());
  CCardTableHost* card = GetCardTableHost();
  CZelkTableHost* zelk = GetZelkTableHost();
  ASSERT_NE(zelk, nullptr);
  EXPECT_EQ(static_cast<CCardTableHost*>(zelk), card);
  app_->GetZelkTableState()->head.turnSeconds = 17;
  EXPECT_EQ(card->GetTurnSeconds(), 17);
  EXPECT_EQ(card->GetLevelValue(), 1);
  EXPECT_EQ(card->GetSeatCardSlots(), 32);
  EXPECT_EQ(card->GetCardConnection(), &app_->GetZelkConnection());
  EXPECT_EQ(card->GetReplayPath(), app_->GetReplayPath());

  // The settings board changes the application's own settings, which go to the file at exit.
  ZelkSettings* settings = zelk->GetZelkSettings();
  ASSERT_NE(settings, nullptr);
  settings->rejectKanPaiAsk = 1;
  EXPECT_EQ(app_->IsCardViewAskRejected(), 1);
  zelk->SetSortTypeSetting(3);
  EXPECT_EQ(app_->GetSetting(CZelkApp::kSortType), 3);

  // Not connected: the ask is not sent and says why.
  std::string error;
  EXPECT_EQ(zelk->SendSurrenderAsk(error), 0);
  EXPECT_FALSE(error.empty());

  EXPECT_TRUE(zelk->IsMainWindowMaximized());  // no frame yet
  EXPECT_FALSE(zelk->GetMobileSiteUrl().empty());
  plat::WriteProfileString(app_->GetGameIniPath(), "Site", "Mobile", "http://m.example/x");
  EXPECT_EQ(zelk->GetMobileSiteUrl(), "http://m.example/x");
  SetTableHost(nullptr);
}

// The frame the application makes hands the first enter reply's idle limit to the table view.
TEST_F(ZelkNotifyTest, TheFramesFirstEnterReplyGivesTheViewItsIdleLimit) {
  std::vector<std::uint8_t> room(68, 0);
  PutWord(room, 64, (1 << 6) | (1 << 7));  // a room that kicks idle players
  ASSERT_TRUE(app_->ApplyRoomHeader(room.data(), room.size()));
  auto& record = app_->GetTableRecord();
  ASSERT_GE(record.size(), 60u);
  PutWord(record, 56, 45);
  // Without the engine nothing owns the children: the view outlives the frame here.
  auto view = std::make_unique<CZelkGameView>();
  std::unique_ptr<CLmRectObject> made(app_->CreateGameFrame());
  auto* frame = dynamic_cast<CGameFrame*>(made.get());
  ASSERT_NE(frame, nullptr);
  frame->SetMainGame(view.get());
  EXPECT_EQ(view->GetIdleLimit(), -1);
  frame->OnEnterReply1();
  EXPECT_EQ(view->GetIdleLimit(), 45);
  SetTableHost(nullptr);
}

}  // namespace
