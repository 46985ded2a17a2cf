// The table view's throw and pass roads against the stand-in server over loopback: the view is
// dealt the server's hand, follows the announced plays and passes with its own handlers, plays a
// lead and a pass from its buttons, sends nothing for cards that form no play, and takes the
// judge step as a game message whose reply comes back as a notification.
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cardgame/template/tests/CardViewTestSupport.h"
#include "cardgame/template/tests/DeliveredNotes.h"
#include "cardgame/template/tests/ServerLink.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ServerRecords.h"
#include "peers/server/ZelkServer.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "platform/msg/Queue.h"

namespace {

// The same text goes into the server's ini file and to EnterServerRoom, so both ends work from one
// key.
constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";
constexpr int kChair = 1;

class ViewServerTest : public ::testing::Test {
 protected:
  // The order matters: the config is loaded before the server is built from it, and the server is
  // started before its port is asked for. The host's link is swapped last, once the room has been
  // entered, so that the view's requests go out over the real connection.
  void SetUp() override {
    // The process id in the name keeps test runs going on side by side from overwriting each
    // other's ini.
    ini_ = ::testing::TempDir() + "ZeLkSvr-view-" + std::to_string(getpid()) + ".ini";
    WriteServerIni(ini_, kKeyHex);
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(ini_, config_, error)) << error;
    server_ = std::make_unique<zsrv::CZelkServer>(config_, &clock_, &random_);
    ASSERT_TRUE(server_->Start());
    x_.app.Start(777, 0, kChair, 3);
    link_ = std::make_unique<CCardConnection>(&x_.app);
    ASSERT_NO_FATAL_FAILURE(EnterServerRoom(*link_, x_.app, kKeyHex, server_->Port()));
    x_.host.link = link_.get();
  }
  // This also runs when SetUp stopped at a failed assertion, hence the null checks. The host gets
  // the fixture's own link back first, because link_ is destroyed before x_ and the host would
  // otherwise keep a dangling pointer.
  void TearDown() override {
    x_.host.link = &x_.link;
    if (link_) link_->Disconnect();
    if (server_) server_->Stop();
    DropDeliveries();
    std::remove(ini_.c_str());
  }
  bool Next(Note& out) { return NextNote(out); }
  // What the notification layer and the game would do with each notification.
  void Apply(const Note& n) {
    TestView* view = x_.view;
    // The size must match the record exactly before the memcpy. A note of another size falls
    // through the chain and changes nothing.
    if (n.code == kNotifyGameStart && n.data.size() == sizeof(StartRecord)) {
      StartRecord s;
      std::memcpy(&s, n.data.data(), sizeof s);
      std::vector<int> hand;
      for (int id : s.ownHand)
        if (id >= 0) hand.push_back(id);
      int sprite = 0;
      for (int c = 0; c < 4; ++c) {
        // Other chairs get as many cards as this hand but with id -1. Sprite numbers run on from
        // chair to chair: with 13 cards each, the chairs start at 0, 13, 26 and 39.
        const std::vector<int> cards = c == kChair ? hand : std::vector<int>(hand.size(), -1);
        x_.Deal(c, cards, sprite);
        sprite += static_cast<int>(cards.size());
      }
      x_.holder.status = 0x1;
      x_.holder.current = s.currentChair;
      // With -1 there is no play to beat, which the test body reads as this chair having the lead.
      // Clearing judged_ makes WaitTurn take the judge step again for each deal.
      view->last.chair = -1;
      judged_ = false;
      started_ = true;
    } else if (n.code == kNotifyGameMessage && n.data.size() >= 20 && Word(n.data.data(), 8) == kGameMsgJudge) {
      judged_ = true;
    } else if (n.code == kNotifyCardsThrown && n.data.size() == sizeof(ThrowRecord)) {
      ThrowRecord t;
      std::memcpy(&t, n.data.data(), sizeof t);
      // The test body waits for this list to grow, so it holds this chair's throws only.
      if (t.chair == kChair) ownThrows_.push_back(t);
      view->OnCardsThrown(n.data.data(), static_cast<std::uint32_t>(n.data.size()));
      view->SetTurnChair(t.nextChair, -1);
      view->ShowPlayButtons();
    } else if (n.code == kNotifyPassed && n.data.size() == sizeof(PassRecord)) {
      if (Word(n.data.data(), 8) == kChair) ++ownPasses_;
      view->OnPassed(n.data.data(), static_cast<std::uint32_t>(n.data.size()));
    } else if (n.code == kNotifyGameEnd) {
      over_ = true;
    }
  }
  // Follows the game until it is this chair's turn with the judge step done.
  bool WaitTurn() {
    // At 2 ms of sleep a step, 3000 steps allow about 6 seconds. The server's clock moves only
    // when advanced here, by 5 each idle step.
    for (int step = 0; step < 3000; ++step) {
      Note n;
      while (Next(n)) Apply(n);
      if (over_) return false;
      if (started_ && x_.holder.current == kChair) {
        if (judged_) return true;
        // The judge step: a game message whose reply is handled as a notification.
        const std::int32_t payload[2] = {kChair, 0};
        // The reply is expected in the host's notes by the time SendGameMessage returns. The old
        // size marks where the new notes begin, so earlier ones are not applied twice. Only Apply
        // sets judged_, and the next step then returns true.
        const std::size_t before = x_.host.notes.size();
        EXPECT_EQ(x_.view->SendGameMessage(kGameMsgJudge, sizeof payload, payload, 1), kReplyOk);
        EXPECT_EQ(x_.host.notes.size(), before + 1);
        for (std::size_t i = before; i < x_.host.notes.size(); ++i) Apply({x_.host.notes[i].code, x_.host.notes[i].data});
        x_.holder.status = 0x101;
        x_.view->ShowPlayButtons();
        continue;
      }
      clock_.Advance(5);
      usleep(2000);
    }
    return false;
  }
  // Ids of two own cards of different values: no play at all.
  bool TwoUnrelated(std::int32_t out[2]) {
    std::int32_t hand[kMaxHandCards];
    std::fill(hand, hand + kMaxHandCards, -1);
    const int n = x_.view->GetHandIds(hand);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const int a = GetCardValue(hand[i], 0), b = GetCardValue(hand[j], 0);
        if (a != b && a < 14 && b < 14 && std::abs(a - b) > 1) {
          out[0] = hand[i];
          out[1] = hand[j];
          return true;
        }
      }
    return false;
  }

  // Members are destroyed in reverse order, so the link goes before the app it points to, and the
  // server before its clock and random source.
  ViewFixture<> x_{kChair};
  std::string ini_;
  zsrv::ServerConfig config_;
  plat::ManualClock clock_;
  plat::SeededRandom random_{7};
  std::unique_ptr<zsrv::CZelkServer> server_;
  std::unique_ptr<CCardConnection> link_;
  bool judged_ = false, started_ = false, over_ = false;
  std::vector<ThrowRecord> ownThrows_;
  int ownPasses_ = 0;
};

TEST_F(ViewServerTest, LeadFromTheButtonsPassAndNoRequestForNoPlay) {
  std::string text;
  ASSERT_EQ(link_->Send201160(text), 1) << text;
  bool refused = false, led = false, passed = false;
  // Each pass is one turn of this chair, and the loop ends early once all three cases have been
  // seen.
  for (int turn = 0; turn < 200 && !(refused && led && passed); ++turn) {
    ASSERT_TRUE(WaitTurn()) << "the game never came to this chair";
    TestView* view = x_.view;
    ASSERT_TRUE(view->throwButton->IsShown());
    if (!refused) {
      std::int32_t ids[2];
      ASSERT_TRUE(TwoUnrelated(ids));
      view->RefreshHand();
      x_.Own(ids[0])->raised = x_.Own(ids[1])->raised = 1;
      view->UpdateThrowButton();
      EXPECT_FALSE(view->throwButton->IsInputActive());
      // OnThrow and ThrowCards are called directly, past the inactive button, to show that each
      // stops the request by itself. The server's refusal count staying at 0 confirms that no bad
      // play reached it.
      view->OnThrow();
      EXPECT_EQ(view->ThrowCards(ids, 2), kCardRequestFailed);
      EXPECT_EQ(server_->WithCore([](zsrv::CZelkServerCore& core) { return core.Refused(); }), 0);
      view->RefreshHand();
      refused = true;
    }
    // Both counts are taken before any button is pressed, so growth beyond them can only come from
    // this turn.
    const std::size_t throwsBefore = ownThrows_.size();
    const int passesBefore = ownPasses_;
    if (view->last.chair == -1) {
      // Lead the lowest card from the throw button.
      std::int32_t hand[kMaxHandCards];
      std::fill(hand, hand + kMaxHandCards, -1);
      // SortIds leaves the highest card first, so the lowest is at n - 1.
      const int n = view->SortIds(hand, view->GetHandIds(hand));
      ASSERT_GT(n, 0);
      const int lowest = hand[n - 1];
      x_.Own(lowest)->raised = 1;
      view->UpdateThrowButton();
      ASSERT_TRUE(view->throwButton->IsInputActive());
      x_.Send(80000116);
      // Waits up to about 1 second for the server's announcement, applying every note that arrives
      // meanwhile.
      for (int i = 0; i < 500 && ownThrows_.size() == throwsBefore; ++i) {
        Note note;
        while (Next(note)) Apply(note);
        usleep(2000);
      }
      ASSERT_EQ(ownThrows_.size(), throwsBefore + 1) << "the lead was not announced";
      EXPECT_EQ(ownThrows_.back().play.count, 1);
      EXPECT_EQ(ownThrows_.back().play.ids[0], lowest);
      EXPECT_EQ(x_.view->FindCardById(lowest)->state, kCardOnTable);
      led = true;
    } else if (passed) {
      // Win a trick to get a lead: the hint's play, from the buttons.
      x_.Send(80000118);
      if (view->throwButton->IsShown() && view->throwButton->IsInputActive()) {
        x_.Send(80000116);
        // Also stops when the turn leaves this chair.
        for (int i = 0; i < 200 && ownThrows_.size() == throwsBefore && x_.holder.current == kChair; ++i) {
          Note note;
          while (Next(note)) Apply(note);
          usleep(2000);
        }
      }
      // Passes only if nothing was announced and the turn is still here, so the game moves on when
      // the hint gives no play.
      if (ownThrows_.size() == throwsBefore && ownPasses_ == passesBefore && x_.holder.current == kChair) {
        view->ShowPlayButtons();
        x_.Send(80000117);
      }
    } else {
      ASSERT_TRUE(view->passButton->IsShown());
      x_.Send(80000117);
      for (int i = 0; i < 500 && ownPasses_ == passesBefore; ++i) {
        Note note;
        while (Next(note)) Apply(note);
        usleep(2000);
      }
      ASSERT_EQ(ownPasses_, passesBefore + 1) << "the pass was not announced";
      passed = true;
    }
  }
  // These catch a loop that used up its 200 turns with a case still missing.
  EXPECT_TRUE(refused);
  EXPECT_TRUE(led);
  EXPECT_TRUE(passed);
}

}  // namespace
