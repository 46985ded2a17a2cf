// The client's hall channel against the hall's own records and the hall itself (in this process,
// over the message layer): start-up round trip, sign answers, status and text records, refused
// records and the end when the hall goes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "frame/app/GameCommThread.h"
#include "frame/app/HallChannel.h"
#include "peers/hall/GameHall.h"
#include "peers/hall/HallRecords.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

// Exercises the client channel at two depths. HallRecordsIn calls OnCopyData with records
// encrypted by the hall's cipher and reads the effect from FakeOwner; HallRoundTrip runs a
// GameHall on a second thread, where start-up records reach a window of the test thread and sign
// answers reach the comm thread. Both sides parse this one hex key with their own code. The test
// thread must pump for start-up to arrive, and the hall must be stopped before its seen data is
// read. The last test replaces the browser opener with a shell script.
const char* kKeyHex = "00112233445566778899aabbccddeeff";

// Stands in for the main window as the channel's owner. Some fields steer the answers, such as
// applyResult, closeOnTimer and watcherCapacity; the others record the calls, counted where a
// second call would be an error.
struct FakeOwner : frame::HallChannelOwner {
  std::vector<std::vector<std::uint8_t>> startups;
  bool applyResult = true;
  std::uint32_t noticePeriodMs = 0;
  std::vector<std::string> statusTexts;
  int watchers = 0;
  int watcherCapacity = 64;
  bool closeOnTimer = true;
  int tableNo = 5;
  std::vector<std::pair<int, int>> seatActions;
  std::vector<frame::HallPlayerQuit> quits;
  std::vector<int> shownUsers;
  int hallGone = 0;

  bool ApplyStartupRecord(std::span<const std::uint8_t> r) override {
    // The bytes are copied because a span owns nothing, and the tests read them after the call has
    // returned.
    startups.emplace_back(r.begin(), r.end());
    return applyResult;
  }
  bool ApplyMatchStartupRecord(std::span<const std::uint8_t> r) override { return ApplyStartupRecord(r); }
  void StartNoticeTimer(std::uint32_t ms) override { noticePeriodMs = ms; }
  void ShowStatusText(const std::string& t, std::uint32_t) override { statusTexts.push_back(t); }
  void HideStatusText() override { ++hides; }
  int hides = 0;
  bool AddWatcher(std::span<const std::uint8_t>) override {
    if (watchers == watcherCapacity) return false;
    ++watchers;
    return true;
  }
  bool IsCloseOnTimer() const override { return closeOnTimer; }
  int TableNo() const override { return tableNo; }
  void SendSeatAction(int uid, int chair) override { seatActions.emplace_back(uid, chair); }
  void OnPlayerQuit(const frame::HallPlayerQuit& q) override { quits.push_back(q); }
  void ShowUserAtCursor(std::span<const std::uint8_t> r) override { shownUsers.push_back(zhall::GetI32(r, 0)); }
  void OnHallGone() override { ++hallGone; }
};

// User 777, table 5, chair 2, game 30 and hall value 9 repeat what HallPeer puts in its own
// config. The round trip compares the records of the two sides, so change both together.
frame::HallChannelSettings Settings(plat::Hwnd hall) {
  frame::HallChannelSettings s;
  s.key = *frame::ParseHallKey(kKeyHex);
  s.hallWindow = hall;
  s.userId = 777;
  s.table = 5;
  s.chair = 2;
  s.gameId = 30;
  s.hallValue2 = 9;
  s.startupFailureDelayMs = 0;
  return s;
}

// Only the pointer is stored, so the vector must outlive the use. A temporary passed within the
// same call expression lives long enough.
plat::CopyData Data(std::uint32_t code, const std::vector<std::uint8_t>& bytes) {
  return plat::CopyData{code, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
}

// Dispatches messages on the calling thread until the condition holds or the time is up. Records
// sent to a window of this thread depend on this loop. The condition is asked once more at the
// end, so one met by the last message still counts.
template <class Done>
bool PumpUntil(Done done, int seconds = 5) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  plat::Msg msg;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (plat::PeekMessage(&msg)) {
      plat::DispatchMessage(msg);
    } else {
      // The wait is kept short because a condition may be met by another thread without a message,
      // as with the answers counter below.
      plat::WaitMessage(20);
    }
  }
  return done();
}

TEST(HallCipher, SameBytesAsTheHall) {
  const zhall::HallKey hallKey = *zhall::ParseHallKey(kKeyHex);
  const frame::HallKey key = *frame::ParseHallKey(kKeyHex);
  for (std::size_t size : {1u, 15u, 16u, 17u, 188u, 544u, 2548u}) {
    std::vector<std::uint8_t> plain(size);
    // The pattern is 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives
    // 6. As 7 is odd, 256 bytes pass before it repeats.
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto ours = frame::EncryptHallData(key, plain);
    // Equal bytes from two separate calls require that the output depends on the key and the plain
    // text alone.
    EXPECT_EQ(ours, zhall::EncryptHallData(hallKey, plain)) << size;
    ASSERT_EQ(ours.size() % 16, 0u);
    auto back = frame::DecryptHallData(key, ours);
    ASSERT_TRUE(back);
    // Decryption returns whole blocks and does not know the plain size. Plain data of 17 bytes
    // takes at least 32 encrypted, so the tail is cut before comparing.
    back->resize(size);
    EXPECT_EQ(*back, plain);
  }
  // Refused in turn: 17 bytes, which are not whole 16-byte blocks, no bytes, a key of 8 digits,
  // and a key of full length with letters that are not hex.
  EXPECT_FALSE(frame::DecryptHallData(key, std::vector<std::uint8_t>(17)));
  EXPECT_FALSE(frame::DecryptHallData(key, {}));
  EXPECT_FALSE(frame::ParseHallKey("00112233"));
  EXPECT_FALSE(frame::ParseHallKey("zz112233445566778899aabbccddeeff"));
}

// Records handed straight to the channel, as the main window's copy-data handler would.
class HallRecordsIn : public ::testing::Test {
 protected:
  // Just a number to compare with: the test creates no window for it, and the records are handed
  // over by a direct call.
  static constexpr plat::Hwnd kHall = 4242;
  frame::HallKey key_ = *frame::ParseHallKey(kKeyHex);
  zhall::HallKey hallKey_ = *zhall::ParseHallKey(kKeyHex);
  FakeOwner owner_;

  // Builds the 16-byte quit record, four 32-bit values with the hall at 0, user at 4, table at 8
  // and chair at 12, and encrypts it as the hall does.
  std::vector<std::uint8_t> Quit(std::uint32_t hall, int uid, int table, int chair) {
    std::vector<std::uint8_t> r(16, 0);
    zhall::PutU32(r, 0, hall);
    zhall::PutI32(r, 4, uid);
    zhall::PutI32(r, 8, table);
    zhall::PutI32(r, 12, chair);
    return zhall::EncryptHallData(hallKey_, r);
  }
};

TEST_F(HallRecordsIn, PlayerQuitOnlyForOwnTableAndHall) {
  frame::HallChannel channel(Settings(kHall), owner_);
  struct Case {
    std::uint32_t hall;
    int table;
    bool closeOnTimer;
    // The first case matches in all respects, and each later one breaks a single condition: table
    // 6 instead of 5, another hall inside the record, or an owner that does not close on the
    // timer.
    bool acted;
  } cases[] = {{kHall, 5, true, true}, {kHall, 6, true, false}, {kHall + 1, 5, true, false}, {kHall, 5, false, false}};
  for (const auto& c : cases) {
    owner_.quits.clear();
    owner_.seatActions.clear();
    owner_.closeOnTimer = c.closeOnTimer;
    const auto rec = Quit(c.hall, 88, c.table, 3);
    // The return value says that the record was the channel's to handle, not that it had an
    // effect, so it is true for the ignored cases too.
    EXPECT_TRUE(channel.OnCopyData(kHall, Data(frame::kHallDataPlayerQuit, rec)));
    EXPECT_EQ(owner_.quits.size(), c.acted ? 1u : 0u) << c.table << " " << c.hall;
    using Seats = std::vector<std::pair<int, int>>;
    EXPECT_EQ(owner_.seatActions, (c.acted ? Seats{{88, 3}} : Seats{}));
  }

  // A watching client still shows the notice but sends no seat request.
  auto s = Settings(kHall);
  s.watch = true;
  frame::HallChannel watching(s, owner_);
  owner_.quits.clear();
  owner_.seatActions.clear();
  // The last case of the loop left this false, which would suppress the quit notice expected
  // below.
  owner_.closeOnTimer = true;
  EXPECT_TRUE(watching.OnCopyData(kHall, Data(frame::kHallDataPlayerQuit, Quit(kHall, 88, 5, 3))));
  EXPECT_EQ(owner_.quits.size(), 1u);
  EXPECT_TRUE(owner_.seatActions.empty());
}

TEST_F(HallRecordsIn, MalformedOrForeignRecordsAreRefused) {
  frame::HallChannel channel(Settings(kHall), owner_);
  zhall::UserInfo user;
  user.userId = 55;
  const auto userRec = zhall::EncryptHallData(hallKey_, zhall::BuildUserRecord(user, 5, 1, true));
  // The cuts below rely on this size: 319 bytes are not whole blocks, while 304 bytes are exactly
  // 19 blocks and so can only fail for being shorter than the record.
  ASSERT_EQ(userRec.size(), 320u);

  // From another window, even when well formed.
  EXPECT_FALSE(channel.OnCopyData(kHall + 1, Data(frame::kHallDataShowUser, userRec)));
  EXPECT_FALSE(channel.OnCopyData(0, Data(frame::kHallDataWatcher, userRec)));
  // Not whole blocks, or shorter than the record.
  std::vector<std::uint8_t> ragged(userRec.begin(), userRec.end() - 1);
  EXPECT_FALSE(channel.OnCopyData(kHall, Data(frame::kHallDataShowUser, ragged)));
  std::vector<std::uint8_t> shortRec(userRec.begin(), userRec.begin() + 304);
  EXPECT_FALSE(channel.OnCopyData(kHall, Data(frame::kHallDataWatcher, shortRec)));
  EXPECT_FALSE(channel.OnCopyData(kHall, Data(frame::kHallDataPlayerQuit, {})));
  // One whole block passes the block rule, so the refusal has to come from the size of a start-up
  // record.
  EXPECT_FALSE(channel.OnCopyData(kHall, Data(frame::kHallDataStartup, std::vector<std::uint8_t>(16))));
  // Codes the channel does not own go on to the host window.
  EXPECT_FALSE(channel.OnCopyData(kHall, Data(99, userRec)));
  // A refusal must leave no trace at the owner, so this is checked before the good records go in.
  EXPECT_TRUE(owner_.shownUsers.empty());
  EXPECT_EQ(owner_.watchers, 0);
  EXPECT_TRUE(owner_.startups.empty());

  // The same bytes are accepted here, which shows that the refusals above came from the sender,
  // the length or the code and not from the content.
  EXPECT_TRUE(channel.OnCopyData(kHall, Data(frame::kHallDataShowUser, userRec)));
  EXPECT_EQ(owner_.shownUsers, (std::vector<int>{55}));
  // A watcher when all places are used is dropped by the mirror; the channel only hands it on.
  owner_.watcherCapacity = 1;
  EXPECT_TRUE(channel.OnCopyData(kHall, Data(frame::kHallDataWatcher, userRec)));
  EXPECT_TRUE(channel.OnCopyData(kHall, Data(frame::kHallDataWatcher, userRec)));
  EXPECT_EQ(owner_.watchers, 1);
  EXPECT_TRUE(channel.OnCopyData(kHall, Data(frame::kHallDataIgnored, userRec)));
}

TEST_F(HallRecordsIn, MatchStartupNoticePeriodAndFailure) {
  zhall::RoomInfo room;
  room.noticePeriod = 45;
  zhall::UserInfo user;
  user.userId = 777;
  auto s = Settings(kHall);
  s.match = true;
  frame::HallChannel channel(s, owner_);
  auto rec = zhall::BuildMatchStartup(room, user, 5);
  EXPECT_TRUE(channel.OnCopyData(kHall, Data(frame::kHallDataStartup, zhall::EncryptHallData(hallKey_, rec))));
  // The room gives the period in seconds and the owner gets milliseconds, so 45 becomes 45000.
  EXPECT_EQ(owner_.noticePeriodMs, 45000u);
  ASSERT_EQ(owner_.startups.size(), 1u);
  owner_.startups[0].resize(rec.size());
  EXPECT_EQ(owner_.startups[0], rec);

  // A zero period starts no notice timer; a refused record gives the failure text.
  owner_.noticePeriodMs = 0;
  owner_.applyResult = false;
  // The plain record is patched and then encrypted again, since a change in the encrypted bytes
  // would not give a zero period at this offset.
  zhall::PutI32(rec, frame::kHallNoticePeriodOffset, 0);
  EXPECT_TRUE(channel.OnCopyData(kHall, Data(frame::kHallDataStartup, zhall::EncryptHallData(hallKey_, rec))));
  EXPECT_EQ(owner_.noticePeriodMs, 0u);
  EXPECT_EQ(owner_.statusTexts, (std::vector<std::string>{"比赛程序初始化失败!"}));
}

// The hall on its own thread with its own message loop.
class HallPeer {
 public:
  // Fills the config first, then starts the thread and waits for it to report. On return the
  // opened flag, the window and the thread id can be read. The thread is started in the body and
  // not in the initializer list because it uses ready_, which is declared after thread_.
  explicit HallPeer(bool match = false) {
    config_.key = *zhall::ParseHallKey(kKeyHex);
    config_.gameId = 30;
    config_.hallValue2 = 9;
    config_.match = match;
    config_.table = 5;
    config_.chair = 2;
    config_.user.userId = 777;
    config_.user.name = "Player";
    config_.room.roomId = 1;
    thread_ = std::thread([this] {
      hall_ = std::make_unique<zhall::GameHall>(config_, [](const std::string&) {});
      std::string error;
      opened_ = hall_->Open(error);
      // Done before ready_ is set, so Stop finds a thread with a queue to post to.
      threadId_ = plat::EnsureThreadQueue();
      ready_.Set();
      // After a failed open the thread simply ends. It stays joinable, so Stop still has to join
      // it.
      if (!opened_) return;
      plat::Msg msg;
      while (plat::GetMessage(&msg)) {
        // Only a message without a window ends the loop; a window message with the same number is
        // dispatched as usual.
        if (msg.window == 0 && msg.message == kStop) break;
        plat::DispatchMessage(msg);
      }
      hall_->Close();
      plat::EndThreadQueue();
    });
    ready_.Wait(10000);
  }
  // Also covers a test that leaves early through an ASSERT, since destroying a joinable
  // std::thread ends the program.
  ~HallPeer() { Stop(); }
  // May be called again: after the first join the thread is no longer joinable. The join also
  // makes what the hall thread wrote visible to the caller, which seen() relies on.
  void Stop() {
    if (thread_.joinable()) {
      plat::PostThreadMessage(threadId_, kStop, 0, 0);
      thread_.join();
    }
  }
  bool opened() const { return opened_; }
  plat::Hwnd window() const { return hall_->window(); }
  const zhall::GameHall::Seen& seen() const { return hall_->seen(); }  // after Stop
  const zhall::HallConfig& config() const { return config_; }

 private:
  static constexpr std::uint32_t kStop = 0x8F00;
  zhall::HallConfig config_;
  std::unique_ptr<zhall::GameHall> hall_;
  std::thread thread_;
  std::uint32_t threadId_ = 0;
  bool opened_ = false;
  plat::Event ready_{true, false};
};

class HallRoundTrip : public ::testing::Test {
 protected:
  // Static because the window procedure below captures nothing. It is null outside the start-up
  // test, and the procedure then leaves copy-data to the default handling.
  static frame::HallChannel* channel_;

  static void SetUpTestSuite() {
    plat::RegisterWindowClass("HallTestMain", [](plat::Hwnd w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
      if (m == plat::kMsgCopyData && channel_ && lp) {
        // The sender's window comes in wp and the record in lp. The channel's verdict goes back to
        // the sender as 1 or 0.
        return plat::LResult{channel_->OnCopyData(static_cast<plat::Hwnd>(wp), *reinterpret_cast<const plat::CopyData*>(lp))};
      }
      if (m == frame::kMsgStartupDone) ++startupDone_;
      return plat::DefWindowProc(w, m, wp, lp);
    });
  }
  static int startupDone_;
};
frame::HallChannel* HallRoundTrip::channel_ = nullptr;
int HallRoundTrip::startupDone_ = 0;

TEST_F(HallRoundTrip, StartupSignStatusTextAndTheHallGoing) {
  // Declared first and so destroyed last: the comm thread, whose callback uses the channel, goes
  // before the channel and the hall.
  HallPeer hall;
  ASSERT_TRUE(hall.opened());
  FakeOwner owner;
  frame::HallChannel channel(Settings(hall.window()), owner);
  channel_ = &channel;
  startupDone_ = 0;
  // Runs on the comm thread. RequestHallSign can therefore wait on the test thread, which pumps
  // nothing meanwhile, and still get its answer.
  frame::CGameCommThread comm(nullptr, [&channel](plat::Hwnd sender, const plat::CopyData& data) {
    channel.OnSignAnswer(sender, data);
  });
  ASSERT_TRUE(comm.Start());
  // Must come before the first sign request, as the answers arrive at this window.
  channel.SetDialogWindow(comm.DialogWindow());
  const plat::Hwnd main = plat::CreateWindow("HallTestMain");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(channel.HallExists());

  // The window's announcement brings the room start-up record, which is the hall's byte for byte.
  ASSERT_TRUE(channel.SetMainWnd(main, comm.ThreadId()));
  ASSERT_TRUE(PumpUntil([&] { return startupDone_ == 1; }));
  ASSERT_EQ(owner.startups.size(), 1u);
  const auto expected = zhall::BuildRoomStartup(hall.config().room, hall.config().user, 5, 2, false);
  ASSERT_GE(owner.startups[0].size(), expected.size());
  owner.startups[0].resize(expected.size());
  EXPECT_EQ(owner.startups[0], expected);

  // Sign requests are answered at the dialog window on the comm thread, each to its own request.
  const std::string sign1 = channel.RequestHallSign();
  const std::string sign2 = channel.RequestHallSign();
  EXPECT_FALSE(sign1.empty());
  EXPECT_FALSE(sign2.empty());
  // Both requests have been answered and still count, so their blocks are kept beyond the answer.
  EXPECT_EQ(channel.PendingSignCount(), 2u);
  // The address already has a query, so the user id is joined with an ampersand. This call asks
  // for a sign of its own, the third one the hall counts.
  const std::string url = channel.AppendSignToUrl("http://pay.example/a?x=1", true);
  EXPECT_EQ(url.rfind("http://pay.example/a?x=1&uid=777&sign=", 0), 0u) << url;
  EXPECT_GT(url.size(), std::string("http://pay.example/a?x=1&uid=777&sign=").size());

  channel.NotifyHall({main, 3, 1, true});
  EXPECT_TRUE(channel.SendTextToHall("http://www.example/打开", 12));
  // Of the two NotifyHall calls around this line only the first reaches the hall, which is why a
  // single status record is expected.
  channel.SetRestartFlag();
  channel.NotifyHall({0, 0, 0, false});  // nothing after the restart flag

  EXPECT_TRUE(channel.CheckHallAlive());
  ASSERT_TRUE(channel.StartHallWatch(50));
  // Returns once the hall thread has ended, so seen() can be read below without a lock.
  hall.Stop();
  // The watch on the main window notices the hall going, once.
  ASSERT_TRUE(PumpUntil([&] { return owner.hallGone == 1; }));
  EXPECT_FALSE(channel.CheckHallAlive());
  // CheckHallAlive has just found the hall gone a second time, and the owner must not be told
  // again.
  EXPECT_EQ(owner.hallGone, 1);
  EXPECT_FALSE(channel.SendTextToHall("late", 0));
  EXPECT_TRUE(channel.RequestHallSign().empty());

  const auto& seen = hall.seen();
  EXPECT_EQ(seen.startupsSent, 1);
  EXPECT_EQ(seen.signsAnswered, 3);
  EXPECT_EQ(seen.refused, 0);
  ASSERT_EQ(seen.status.size(), 1u);
  EXPECT_EQ(static_cast<plat::Hwnd>(seen.status[0].code), main);
  EXPECT_EQ(seen.status[0].userId, 777);
  EXPECT_EQ(seen.status[0].table, 5);
  EXPECT_EQ(seen.status[0].chair, 2);
  EXPECT_EQ(seen.status[0].requiredMajor, 3);
  EXPECT_EQ(seen.status[0].requiredMinor, 1);
  EXPECT_EQ(seen.status[0].wasPlaying, 1);
  EXPECT_EQ(seen.status[0].gameId, 30);
  ASSERT_EQ(seen.texts.size(), 1u);
  EXPECT_EQ(seen.texts[0].mainWindow, main);
  EXPECT_EQ(seen.texts[0].hallValue2, 9);
  EXPECT_EQ(seen.texts[0].value, 12);
  EXPECT_EQ(seen.texts[0].text, "http://www.example/打开");

  // The callback uses the channel, so the comm thread stops first. channel_ is cleared before the
  // window is destroyed and before the local it points to ends.
  comm.Stop();
  channel_ = nullptr;
  plat::DestroyWindow(main);
}

TEST_F(HallRoundTrip, LateSignAnswerIsIgnored) {
  HallPeer hall;
  ASSERT_TRUE(hall.opened());
  FakeOwner owner;
  frame::HallChannel channel(Settings(hall.window()), owner);
  std::atomic<int> answers{0};
  plat::Event gate(true, false);
  frame::CGameCommThread comm(nullptr, [&](plat::Hwnd sender, const plat::CopyData& data) {
    // The limit keeps the comm thread from hanging should the test end before the gate is opened.
    gate.Wait(3000);  // the answer is held back until the client has given up
    channel.OnSignAnswer(sender, data);
    ++answers;
  });
  ASSERT_TRUE(comm.Start());
  channel.SetDialogWindow(comm.DialogWindow());
  // The answer comes after the client gave up and lands in the kept block.
  EXPECT_TRUE(channel.RequestHallSign(100).empty());
  // Opened only after the request with the limit of 100 has returned empty, which guarantees that
  // the answer is late.
  gate.Set();
  ASSERT_TRUE(PumpUntil([&] { return answers.load() == 1; }));
  // The block of the abandoned request is still there after the late answer. Freeing it at the
  // timeout would leave OnSignAnswer without a place to write.
  EXPECT_EQ(channel.PendingSignCount(), 1u);
  comm.Stop();
  hall.Stop();
  EXPECT_EQ(hall.seen().signsAnswered, 1);
}

TEST_F(HallRoundTrip, OpenUrlOnlyForWebAddressesAndWithTheSign) {
  HallPeer hall;
  ASSERT_TRUE(hall.opened());
  FakeOwner owner;
  frame::HallChannel channel(Settings(hall.window()), owner);
  frame::CGameCommThread comm(nullptr, [&](plat::Hwnd sender, const plat::CopyData& data) {
    channel.OnSignAnswer(sender, data);
  });
  ASSERT_TRUE(comm.Start());
  channel.SetDialogWindow(comm.DialogWindow());
  std::mutex lock;
  std::vector<std::string> launched;
  // Takes the place of starting a browser and reports success. The list is locked because the
  // launcher need not run on the test thread.
  channel.SetUrlLauncher([&](const std::string& url) {
    std::lock_guard<std::mutex> g(lock);
    launched.push_back(url);
    return true;
  });
  static int opened = 0;
  static frame::HallChannel* target = nullptr;
  // Statics keep their values when the test is repeated in one process, and so does the registered
  // class, hence the check below.
  opened = 0;
  target = &channel;
  if (!plat::IsWindowClassRegistered("UrlTestMain")) {
    plat::RegisterWindowClass("UrlTestMain", [](plat::Hwnd w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
      if (m == frame::kMsgUrlOpened) {
        target->OnUrlOpened(wp);
        // Counted after OnUrlOpened has returned, so a count of 1 means that the status text has
        // been hidden already.
        ++opened;
        return plat::LResult{0};
      }
      return plat::DefWindowProc(w, m, wp, lp);
    });
  }
  const plat::Hwnd main = plat::CreateWindow("UrlTestMain");
  channel.SetMainWnd(main, 0);

  // Each entry is tried on the channel and on the launch function itself, so both have to refuse
  // it. The fifth has a web scheme and fails for the blank inside.
  for (const char* bad : {"C:\\Windows\\notepad.exe", "file:///etc/passwd", "/usr/bin/xterm", "javascript:x",
                          "http://a b", "-h"}) {
    EXPECT_FALSE(channel.OpenUrl(bad, false)) << bad;
    EXPECT_FALSE(frame::LaunchUrlInBrowser(bad)) << bad;
  }
  EXPECT_TRUE(owner.statusTexts.empty());
  // The capital letters show that the scheme is matched without regard to case, and the address is
  // passed on as spelled.
  ASSERT_TRUE(channel.OpenUrl("HTTPS://pay.example/p", true));
  ASSERT_TRUE(PumpUntil([] { return opened == 1; }));
  EXPECT_EQ(owner.hides, 1);
  ASSERT_EQ(owner.statusTexts.size(), 1u);
  // The text shows the address as it was given, without the user id and sign that the launcher
  // receives.
  EXPECT_EQ(owner.statusTexts[0], "正在打开HTTPS://pay.example/p...");
  {
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(launched.size(), 1u);
    // This address has no query yet, so the user id starts one with a question mark.
    EXPECT_EQ(launched[0].rfind("HTTPS://pay.example/p?uid=777&sign=", 0), 0u) << launched[0];
  }
  comm.Stop();
  hall.Stop();
  plat::DestroyWindow(main);
  target = nullptr;
}

// An opener that holds until the test lets it go and then fails, as xdg-open does when it runs the
// browser in the foreground: the launch returns while it still runs, it is started once, and its
// failure reaches the trace once it ends.
TEST(LaunchUrlInBrowser, LeavesAtOnceStartsTheOpenerOnceAndTracesItsFailure) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("launch-url-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path calls = dir / "calls", gate = dir / "gate";
  // The script appends its first argument to the calls file, waits for the gate file and exits
  // with 3. At 600 sleeps of 0.05 seconds it gives up after about 30 seconds, so it does not
  // linger if the gate never comes.
  std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << calls.string()
                                  << "\"\ni=0\nwhile [ ! -e \"" << gate.string()
                                  << "\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nexit 3\n";
  chmod((dir / "xdg-open").c_str(), 0755);
  const char* path = std::getenv("PATH");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string oldPath = path ? path : "";
  // The directory goes in front, so the script is found before an installed xdg-open.
  setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
  const auto read = [](const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const auto waitFor = [](const std::function<bool()>& done) {
    // Polls 200 times at 25 milliseconds, about 5 seconds, and then asks a last time.
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return done();
  };

  // The trace goes to stderr, which points at a file for the test's length so that it can be read
  // while the reaper may still write (a capture ended and begun again would lose a line between).
  const fs::path errFile = dir / "stderr";
  // Flushed first, so text still in the buffer goes to the old stderr and not to the file.
  std::fflush(stderr);
  const int savedErr = dup(2);
  const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(errFd, 0);
  dup2(errFd, 2);
  close(errFd);
  EXPECT_TRUE(frame::LaunchUrlInBrowser("http://pages.example/result?x=1"));
  // Kept in a variable and not asserted, because a return here would leave stderr redirected, PATH
  // changed and the opener waiting. The checks follow once both are restored.
  const bool started = waitFor([&] { return read(calls) == "http://pages.example/result?x=1\n"; });
  // The script looks only for the file's existence, so creating it is the signal.
  std::ofstream(gate).put('\n');  // only now may the opener end
  // The reaper traces right after the opener ends; its line is what the test waits for.
  const bool traced = waitFor([&] { return read(errFile).find("xdg-open failed with status 3") != std::string::npos; });
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  const std::string err = read(errFile);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(started) << read(calls);
  EXPECT_TRUE(traced) << err;
  // Read again after the opener has ended: a second start would have added another line.
  EXPECT_EQ(read(calls), "http://pages.example/result?x=1\n");
  fs::remove_all(dir);
}

}  // namespace
