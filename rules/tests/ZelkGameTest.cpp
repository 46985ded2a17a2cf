/*
 * Drives ZelkGame through ZelkTestHost to check the deal, turn order, throws, scoring and end
 * conditions card by card. ScriptedTable turns four chosen hands into shuffle keys, which
 * ScriptedRandom feeds to the deal that runs inside the constructor. A throw then goes through
 * OnPlayCards, ApplyPlay and OnThrowAccepted in that order, while a pass is one OnPass call; both
 * move the host's current chair. The scoring and end tests skip the play and write places and
 * taken points straight into the live TableState before they call CalcScores or CheckGameOver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "rules/Cards.h"
#include "rules/tests/CardText.h"
#include "rules/tests/ZelkTestHost.h"

namespace {

// Replays a chosen deal through the shuffle: the keys sort the deck into the wanted order.
class ScriptedRandom : public plat::RandomSource {
 public:
  // Values are used up in the order the game draws them: one for the first banker, 108 shuffle
  // keys by card id, then one for the turned position. A change in the number or order of draws
  // shifts everything after it.
  std::vector<std::uint32_t> values;
  std::size_t next = 0;
  // A script that runs out yields 0, which lets the shuffle test leave out the turned-position
  // draw.
  std::uint32_t Next32() override { return next < values.size() ? values[next++] : 0; }
};

// The first cards of each hand as given, the rest filled with the unused ids in order; the
// turned-up card is the 14th card of `turnedChair` (deal position 52 + chair).
struct ScriptedTable {
  // host and rng must stay declared before game, because members are initialised in declaration
  // order and game takes both.
  ZelkTestHost host;
  ScriptedRandom rng;
  ZelkGame game{host, &rng};
  std::array<std::vector<int>, 4> hands;

  explicit ScriptedTable(std::array<std::vector<int>, 4> fixed, int turnedChair = 0) {
    // All fixed ids are marked first, so filling chair 0 cannot take a card promised to chair 3.
    // The fixed hands must hold no id twice and at most 27 cards each; then the four hands use
    // each of the 108 ids once.
    std::set<int> used;
    for (const auto& h : fixed) used.insert(h.begin(), h.end());
    int filler = 0;
    for (int c = 0; c < 4; ++c) {
      hands[c] = fixed[c];
      while (hands[c].size() < 27) {
        while (used.count(filler)) ++filler;
        used.insert(filler);
        hands[c].push_back(filler);
      }
    }
    // The deal goes round the table, so card k of chair c lies at deck position 4 * k + c. The
    // 14th card of chair 2 (k = 13) is at 4 * 13 + 2 = 54.
    int position[108];
    for (int k = 0; k < 27; ++k)
      for (int c = 0; c < 4; ++c) position[hands[c][k]] = 4 * k + c;
    rng.values.push_back(0);  // first banker
    // Larger keys sort to the front: position 0 gets 107999 and position 107 gets 107892. The keys
    // are all different, so the order of ties never matters here.
    for (int id = 0; id < 108; ++id) rng.values.push_back(107999u - position[id]);
    // The chair sits in the top two bits of the draw. Chair 2 gives 0x80000000, for which the deal
    // test expects turned position 54.
    rng.values.push_back(static_cast<std::uint32_t>(turnedChair) << 30);  // turned position
    game.SetServerIniPath("/nonexistent/ZeLkSvr.ini");
    host.StartGame(game);
  }

  // Takes the matcher's first reading of the cards, then puts the caller's own count and ids over
  // it. Ids that form no play leave the rest cleared but still give a record, so the refusal tests
  // can hand it to OnPlayCards.
  ThrowRecord Throw(int chair, const std::vector<int>& ids) {
    ThrowRecord t{};
    PlayList list{};
    game.Patterns().MatchGamePlays(chair, ids.data(), static_cast<int>(ids.size()), 0, &list,
                                   kViewPlayMask);
    if (list.count > 0) t.play = list.plays[0];
    ClearPlay(t.play);
    if (list.count > 0) t.play = list.plays[0];
    t.play.count = static_cast<int>(ids.size());
    std::copy(ids.begin(), ids.end(), t.play.ids);
    t.chair = chair;
    return t;
  }

  // A throw that must be taken; returns OnThrowAccepted's result.
  int Play(int chair, const std::vector<int>& ids) {
    ThrowRecord t = Throw(chair, ids);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(game.OnPlayCards(t, chair), 1) << "chair " << chair;
    game.ApplyPlay(t);
    return game.OnThrowAccepted(t);
  }
};

TEST(ZelkGame, NextPlayingSeatAlternatesTheTeams) {
  struct Case {
    int partner, banker;
    int order[4];
  } cases[] = {
      {-1, 0, {0, 3, 2, 1}},
      {2, 0, {0, 3, 2, 1}},
      {3, 0, {0, 2, 3, 1}},
      {1, 0, {0, 3, 1, 2}},
      {0, 1, {1, 3, 0, 2}},
  };
  // Four steps must visit each chair once and come back to the banker, with the two sides
  // alternating. For banker 0 and partner 3 the opponents are 1 and 2, giving 0, 2, 3, 1; plain
  // descending order would put the partners 0 and 3 side by side.
  for (const Case& c : cases) {
    int chair = c.banker;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(chair, c.order[i]) << c.partner << " " << c.banker << " step " << i;
      chair = ZelkGame::NextPlayingSeat(chair, c.partner, c.banker, 4);
    }
    EXPECT_EQ(chair, c.banker);
  }
}

TEST(ZelkGame, BombRewardPoints) {
  // The first argument is the number of cards, the second the face counted from '2' as 0. The face
  // matters at equal size: four '3' earn nothing, four '10' 1 and four '2' 2.
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, 1), 0);   // four '3'
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, 8), 1);   // four '10'
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, 0), 2);   // four '2'
  EXPECT_EQ(ZelkGame::BombRewardPoints(5, 7), 2);   // five '9'
  EXPECT_EQ(ZelkGame::BombRewardPoints(6, 12), 6);  // six 'A'
  EXPECT_EQ(ZelkGame::BombRewardPoints(7, 1), 10);
  EXPECT_EQ(ZelkGame::BombRewardPoints(8, 1), 15);
  EXPECT_EQ(ZelkGame::BombRewardPoints(3, 1), 0);
  EXPECT_EQ(ZelkGame::BombRewardPoints(3, -1), 3);
  EXPECT_EQ(ZelkGame::BombRewardPoints(4, -2), 8);
}

TEST(ZelkGame, DealTurnsACardAndFindsThePartner) {
  for (int turned = 0; turned < 4; ++turned) {
    // Chair 2 (or 1 when chair 2 turns) holds the other copy of the turned card.
    const int twinChair = turned == 2 ? 1 : 2;
    std::array<std::vector<int>, 4> fixed;
    // Thirteen cards in front put id 7 at k = 13, the position that gets turned up. Id 61 is 7 +
    // 54, the same card in the second deck, and its holder becomes the partner.
    for (int k = 0; k < 13; ++k) fixed[turned].push_back(20 + k);
    fixed[turned].push_back(7);
    fixed[twinChair].push_back(61);
    ScriptedTable t(fixed, turned);
    SCOPED_TRACE(turned);
    EXPECT_EQ(t.game.CheckCardSet(), 1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.game.GetHandCount(c), 27);
    EXPECT_EQ(t.game.TurnedPosition(), 52 + turned);
    EXPECT_EQ(t.game.TurnedCard(), 7);
    EXPECT_EQ(t.host.banker, turned);
    EXPECT_EQ(t.game.LeaderPartner(), twinChair);
    EXPECT_EQ(t.game.RecordPartner(), twinChair);
    EXPECT_EQ(t.host.current, turned);
    EXPECT_EQ(t.host.lastTimedSeconds, 25);
    EXPECT_EQ(t.game.State()->dealingFinished, 1);
    EXPECT_EQ(t.game.DealtHands()[turned][13], 7);
  }
}

// The shuffle sorts the deck by a random key per card, largest first, with the deal's own
// exchange sort; equal keys keep the order that sort leaves them in.
TEST(ZelkGame, TheShuffleOrdersTheDeckByItsKeys) {
  // 7919 shares no factor with 108000, so the first set has no ties. The second has only 11
  // different keys for 108 cards, and the third gives card 90 the key of card 5.
  struct Case {
    const char* name;
    std::uint32_t (*key)(int id);
  } cases[] = {
      {"distinct", [](int id) { return static_cast<std::uint32_t>(id * 7919 % 108000); }},
      {"many equal", [](int id) { return static_cast<std::uint32_t>(id * 37 % 11); }},
      {"one pair equal", [](int id) { return static_cast<std::uint32_t>(id == 90 ? 5 * 7919 % 108000 : id * 7919 % 108000); }},
      {"all equal", [](int) { return 4u; }},
  };
  for (const Case& c : cases) {
    ZelkTestHost host;
    ScriptedRandom rng;
    ZelkGame game{host, &rng};
    rng.values.push_back(0);  // first banker
    std::uint32_t keys[108];
    int deck[108];
    for (int id = 0; id < 108; ++id) {
      keys[id] = c.key(id);
      deck[id] = id;
      // The key is queued before the sort below, which moves keys[] around; the game needs them in
      // id order.
      rng.values.push_back(keys[id]);
    }
    // This sort is not stable, so a library sort could give another order for ties. Keys 1, 1, 2
    // on cards 0, 1, 2 exchange the first and last and leave 2, 1, 0, with the tied cards
    // reversed.
    for (int i = 0; i < 107; ++i)
      for (int j = i + 1; j < 108; ++j)
        if (keys[i] < keys[j]) {
          std::swap(keys[i], keys[j]);
          std::swap(deck[i], deck[j]);
        }
    game.SetServerIniPath("/nonexistent/ZeLkSvr.ini");
    host.StartGame(game);
    for (int j = 0; j < 108; ++j) ASSERT_EQ(game.State()->slots[j].id, deck[j]) << c.name << " @" << j;
    EXPECT_EQ(game.CheckCardSet(), 1) << c.name;
  }
}

TEST(ZelkGame, BankerHoldingBothCopiesTakesThePartnerFromThePair) {
  std::array<std::vector<int>, 4> fixed;
  for (int k = 0; k < 13; ++k) fixed[0].push_back(20 + k);
  // Both copies of the turned card are in the banker's hand, so the twin's holder is the banker
  // itself. RecordPartner keeps that 0, while LeaderPartner must name another seat, and
  // GetPartnerSeat has to pair the two in both directions.
  fixed[0].push_back(7);
  fixed[0].push_back(61);
  ScriptedTable t(fixed, 0);
  EXPECT_EQ(t.host.banker, 0);
  EXPECT_EQ(t.game.RecordPartner(), 0);
  EXPECT_NE(t.game.LeaderPartner(), 0);
  EXPECT_EQ(t.game.GetPartnerSeat(0), t.game.LeaderPartner());
  EXPECT_EQ(t.game.GetPartnerSeat(t.game.LeaderPartner()), 0);
}

TEST(ZelkGame, TurnSecondsComeFromTheServerIni) {
  const std::string path = ::testing::TempDir() + "ZeLkSvr.ini";
  {
    // The inner block closes the stream, so the text is on disk before the game reads it.
    std::ofstream ini(path);
    ini << "[throwwait]\n7=20\n8=-5\n[basescore]\n7=40\n";
  }
  ZelkTestHost host;
  plat::SeededRandom rng(3);
  ZelkGame game(host, &rng);
  game.SetServerIniPath(path);
  host.StartGame(game);
  EXPECT_EQ(game.TurnSeconds(), 20);
  EXPECT_EQ(game.State()->seats[2].turnSeconds, 20);
  EXPECT_EQ(game.BaseScore(3), 40);
  // The ini keys are room ids and are looked up when a game starts, hence the restart. Room 8 has
  // no base score entry, so BaseScore returns the 3 passed in as its fallback.
  host.roomId = 8;  // a value out of range falls back to 30
  host.EndGame(game);
  host.StartGame(game);
  EXPECT_EQ(game.TurnSeconds(), 30);
  EXPECT_EQ(game.BaseScore(3), 3);
  std::remove(path.c_str());
}

// Banker 0, partner 2: the order is 0, 3, 2, 1.
ScriptedTable SimpleTable() {
  std::array<std::vector<int>, 4> fixed;
  fixed[0] = Cards("3d 5d 5c 4d 4c 4h 4s 4d 4c 9d 10d Jd Qd 9c");  // 9c turned (id 20)
  fixed[2] = {74};                                                // 9c, second deck
  fixed[3] = Cards("6d 6c 10c");
  fixed[1] = Cards("Kd Kc");
  // The table is built directly in the caller's variable. A copied or moved one would leave game
  // pointing at the rng of the old object.
  return ScriptedTable(fixed, 0);
}

TEST(ZelkGame, ATrickEndsWhenThePassesComeBackToItsWinner) {
  ScriptedTable t = SimpleTable();
  ASSERT_EQ(t.game.LeaderPartner(), 2);
  ASSERT_EQ(t.host.current, 0);
  EXPECT_EQ(t.Play(0, Cards("5d")), 0);
  EXPECT_EQ(t.game.State()->tablePoints, 5);
  EXPECT_EQ(t.host.current, 3);
  // Partner and opponent alike must pass: the trick stays open until the turn would reach chair 0
  // again.
  for (int chair : {3, 2}) {
    PassRecord p{};
    EXPECT_EQ(t.game.OnPass(p, chair), 0);
    EXPECT_EQ(p.trickOver, 0);
  }
  PassRecord p{};
  // The third pass closes the trick. The record carries the winner and its 5 points, and the state
  // is cleared for a new lead, including the pass flags of all four chairs.
  EXPECT_EQ(t.game.OnPass(p, 1), 0);
  EXPECT_EQ(p.trickOver, 1);
  EXPECT_EQ(p.trickWinner, 0);
  EXPECT_EQ(p.pointsWon, 5);
  EXPECT_EQ(p.nextChair, 0);
  EXPECT_EQ(p.nextPassed, 0);
  EXPECT_EQ(t.game.State()->pointsTaken[0], 5);
  EXPECT_EQ(t.game.State()->lastPlayChair, -1);
  EXPECT_EQ(t.game.State()->newTrick, 1);
  EXPECT_EQ(t.host.current, 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(t.game.Passed(c), 0);
}

TEST(ZelkGame, AFinisherTakesItsPlaceAndTheNextSeatLeadsForIt) {
  std::array<std::vector<int>, 4> fixed;
  for (int id = 1; id <= 12; ++id) fixed[0].push_back(id);       // '3'..'A' of diamonds
  fixed[0].insert(fixed[0].end(), {0, 13, 26});                  // three '2', the '2' of clubs turned
  for (int id = 55; id <= 66; ++id) fixed[0].push_back(id);      // the same straight, second deck
  ScriptedTable t(fixed, 0);
  ASSERT_EQ(t.host.current, 0);
  // Passes for whichever chair is current until the trick closes, with a fresh record each time so
  // that only the last pass is checked. The guard of 4 stops an endless trick, and a failed ASSERT
  // leaves only this lambda, not the test.
  auto passAround = [&](int expectWinner, int expectPoints) {
    PassRecord p{};
    for (int guard = 0; guard < 4 && p.trickOver == 0; ++guard) {
      p = PassRecord{};
      ASSERT_EQ(t.game.OnPass(p, t.host.current), 0);
    }
    EXPECT_EQ(p.trickOver, 1);
    EXPECT_EQ(p.trickWinner, expectWinner);
    EXPECT_EQ(p.pointsWon, expectPoints);
  };
  const std::vector<int> first(fixed[0].begin(), fixed[0].begin() + 12);
  const std::vector<int> twos(fixed[0].begin() + 12, fixed[0].begin() + 15);
  const std::vector<int> second(fixed[0].begin() + 15, fixed[0].end());
  EXPECT_EQ(t.Play(0, first), 0);
  EXPECT_EQ(t.game.State()->tablePoints, 25);  // a 5, a 10 and a K
  passAround(0, 25);
  EXPECT_EQ(t.host.current, 0);
  EXPECT_EQ(t.Play(0, second), 0);
  passAround(0, 25);
  // Done by hand instead of through Play, because OnThrowAccepted writes the place and the next
  // chair into the record, and Play keeps its record to itself.
  ThrowRecord last = t.Throw(0, twos);
  ASSERT_EQ(t.game.OnPlayCards(last, 0), 1);
  t.game.ApplyPlay(last);
  EXPECT_EQ(t.game.OnThrowAccepted(last), 0);
  EXPECT_EQ(last.place, 1);
  const int next = t.game.GetNextChair(0);
  EXPECT_EQ(last.nextChair, next);
  EXPECT_EQ(t.host.current, next);
  passAround(0, 0);
  // The winner is out: the next seat in turn leads.
  EXPECT_EQ(t.host.current, next);
  EXPECT_EQ(t.game.State()->place[0], 1);
  EXPECT_EQ(t.game.State()->pointsTaken[0], 50);
  EXPECT_EQ(t.game.State()->finished[0], 1);
  EXPECT_EQ(t.game.State()->lastPlayChair, -1);
}

TEST(ZelkGame, ThrowsTheRulesRefuse) {
  ScriptedTable t = SimpleTable();
  const int fiveD = Cards("5d")[0];
  struct Refusal {
    const char* what;
    int chair;
    std::vector<int> ids;
  } refusals[] = {
      {"not the current chair", 3, Cards("6d")},
      {"a card of another hand", 0, Cards("6d")},
      {"the same card twice", 0, {fiveD, fiveD}},
      {"a card that is not a card", 0, {200}},
  };
  // Each record is refused before ApplyPlay is called, so the table stays as dealt and the cases
  // do not affect one another.
  for (const Refusal& r : refusals) {
    ThrowRecord th = t.Throw(r.chair, r.ids);
    EXPECT_EQ(t.game.OnPlayCards(th, r.chair), 0) << r.what;
  }
  // A count that does not match the ids.
  ThrowRecord th = t.Throw(0, Cards("4d 4c"));
  th.play.count = 3;
  EXPECT_EQ(t.game.OnPlayCards(th, 0), 0);
  // A lead is re-read: a forged key and mask do not survive.
  th = t.Throw(0, Cards("4d 4c"));
  th.play.key = 0x7fffffff;
  th.play.mask = -1;
  th.chair = 3;
  ASSERT_EQ(t.game.OnPlayCards(th, 0), 1);
  // Key and mask are those of a pair of fours as the game reads it, and the chair is the one
  // passed to OnPlayCards, not the 3 in the record.
  EXPECT_EQ(th.play.key, 3);
  EXPECT_EQ(th.play.mask, 2);
  EXPECT_EQ(th.chair, 0);
  t.game.ApplyPlay(th);
  t.game.OnThrowAccepted(th);
  // A played card cannot come back, and a pair does not beat a higher pair.
  ThrowRecord again = t.Throw(3, Cards("4d 4c"));
  EXPECT_EQ(t.game.OnPlayCards(again, 3), 0);
  // After passing, only special plays are taken from a seat.
  PassRecord p{};
  ASSERT_EQ(t.game.OnPass(p, 3), 0);
  ASSERT_EQ(t.host.current, 2);
  ASSERT_EQ(t.game.OnPass(p, 2), 0);
  ASSERT_EQ(t.game.OnPass(p, 1), 0);
  ASSERT_EQ(t.host.current, 0);  // the pair won the trick
  ThrowRecord single = t.Throw(0, Cards("3d"));
  ASSERT_EQ(t.game.OnPlayCards(single, 0), 1);
  t.game.ApplyPlay(single);
  t.game.OnThrowAccepted(single);
  ASSERT_EQ(t.game.OnPass(p, 3), 0);
  ASSERT_EQ(t.game.OnPass(p, 2), 0);
  ASSERT_EQ(t.host.current, 1);
  ThrowRecord king = t.Throw(1, Cards("Kd"));
  ASSERT_EQ(t.game.OnPlayCards(king, 1), 1);
  t.game.ApplyPlay(king);
  t.game.OnThrowAccepted(king);
  ASSERT_EQ(t.host.current, 0);
  ThrowRecord bomb = t.Throw(0, {28, 41, 56, 69});  // 4h 4s and the second deck's 4d 4c
  EXPECT_EQ(bomb.play.type, static_cast<std::int32_t>(kPlayBomb));
  ASSERT_EQ(t.game.OnPlayCards(bomb, 0), 1);
  t.game.ApplyPlay(bomb);
  t.game.OnThrowAccepted(bomb);
  ASSERT_EQ(t.host.current, 3);
  // A pass lasts until the trick closes, yet the turn still comes round to that seat, since it may
  // hold a special play. Chair 3 passed on the single '3' and is current again after the bomb.
  EXPECT_EQ(t.game.Passed(3), 1);
  ThrowRecord six = t.Throw(3, Cards("6d"));
  EXPECT_EQ(t.game.OnPlayCards(six, 3), 0);
}

TEST(ZelkGame, APassOnAnOpenTrickIsRefused) {
  ScriptedTable t = SimpleTable();
  PassRecord p{};
  EXPECT_EQ(t.game.OnPass(p, 0), -1);
  EXPECT_EQ(t.host.current, 0);
  EXPECT_EQ(t.game.Passed(0), 0);
  EXPECT_EQ(t.game.OnPass(p, 3), -1);  // and never out of turn
}

TEST(ZelkGame, SnapshotHidesTheOtherHandsCompletely) {
  ScriptedTable t = SimpleTable();
  TableState snap;
  t.game.FillGameState(snap, 3, false, t.host.turnTick + 60000);
  int own = 0;
  for (const CardSlot& slot : snap.slots) {
    ASSERT_EQ(slot.state, kSlotInHand);
    // The size of a hand stays visible for every seat; only the identity of the cards is hidden.
    EXPECT_EQ(slot.groupSize, 27);
    if (slot.owner == 3) {
      ++own;
      EXPECT_GE(slot.id, 0);
      EXPECT_NE(slot.value, 0);
    } else {
      EXPECT_EQ(slot.id, -1);
      EXPECT_EQ(slot.value, 0);
      EXPECT_EQ(slot.suit, 0);
      EXPECT_EQ(slot.face, 0);
    }
  }
  EXPECT_EQ(own, 27);
  EXPECT_EQ(snap.head.recordPartner, 25);  // capped at turn seconds - 5
  EXPECT_EQ(snap.seats[3].handCount, 27);
  EXPECT_EQ(snap.levelValue, 1);
  // With the hide flag set, even the viewer's own cards are blanked.
  t.game.FillGameState(snap, 3, true, t.host.turnTick);
  for (const CardSlot& slot : snap.slots) EXPECT_EQ(slot.id, -1);
}

TEST(ZelkGame, StartRecordHandsAreMinusOneWhenHidden) {
  ScriptedTable t = SimpleTable();
  StartRecord r;
  t.game.FillStartRecord(r, 0, true);
  for (int id : r.ownHand) EXPECT_EQ(id, -1);
  for (int id : r.partnerHand) EXPECT_EQ(id, -1);
  EXPECT_EQ(r.cardsPerSeat, 27);
  EXPECT_EQ(r.firstTurnSeconds, 25);
  t.game.FillStartRecord(r, 0, false);
  EXPECT_NE(r.ownHand[0], -1);
  EXPECT_EQ(r.partnerHand[0], -1);  // open hands only when every player word has 0x1
  // All four words need the bit; setting it opens the partner's hand to the same chair as before.
  for (int c = 0; c < 4; ++c) t.host.playerWords[c] = 1;
  t.game.FillStartRecord(r, 0, false);
  EXPECT_NE(r.partnerHand[0], -1);
  int points = 0;
  for (int p : r.handPoints) points += p;
  // Two decks hold eight fives, eight tens and eight kings: 8 * 5 + 8 * 10 + 8 * 10 = 200.
  EXPECT_EQ(points, 200);
  EXPECT_EQ(r.recordPartner, 2);
}

struct ScoreCase {
  int places[4];
  int taken[4];
  int units[4];
  int endKind;
};

TEST(ZelkGame, ScoresOfEndStatesSumToZero) {
  // Teams: 0 with 2, 1 with 3.
  const ScoreCase cases[] = {
      {{1, 4, 2, 3}, {0, 0, 0, 200}, {-3, 3, -3, 3}, 2},      // first's team ends with nothing
      {{1, 3, 2, 4}, {150, 0, 50, 0}, {3, -3, 3, -3}, 2},      // all 200
      {{1, 2, 3, 4}, {60, 40, 40, 60}, {1, -1, 1, -1}, 1},     // 160: the last seat's 60 go first
      {{1, 2, 3, 4}, {40, 100, 20, 40}, {1, -1, 1, -1}, 1},    // exactly 100
      {{1, 2, 3, 4}, {10, 170, 20, 0}, {-1, 1, -1, 1}, 1},     // 30: below 100
      {{2, 1, 4, 3}, {50, 100, 0, 50}, {-1, 1, -1, 1}, 1},     // chair 1 first, with chair 3
  };
  for (const ScoreCase& c : cases) {
    ScriptedTable t = SimpleTable();
    TableState& s = *t.game.State();
    for (int chair = 0; chair < 4; ++chair) {
      s.place[chair] = c.places[chair];
      s.pointsTaken[chair] = c.taken[chair];
    }
    // CalcScores starts from a plain end and raises the kind to 2 itself when the result is worth
    // three units.
    t.game.SetEndKind(1);
    int units[8] = {};
    ASSERT_EQ(t.game.CalcScores(units), 1);
    int sum = 0;
    for (int chair = 0; chair < 4; ++chair) {
      EXPECT_EQ(units[chair], c.units[chair]) << "chair " << chair;
      sum += units[chair];
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(t.game.EndKind(), c.endKind);
  }
}

TEST(ZelkGame, StreakAndBombRewards) {
  ScriptedTable t = SimpleTable();
  TableState& s = *t.game.State();
  const int places[4] = {1, 3, 2, 4};
  for (int chair = 0; chair < 4; ++chair) s.place[chair] = places[chair];
  s.pointsTaken[0] = 200;
  int units[8] = {};
  t.game.SetEndKind(1);
  ASSERT_EQ(t.game.CalcScores(units), 1);
  EXPECT_EQ(units[0], 3);
  // Scoring is not idempotent: the same pair winning again runs the streak up.
  t.game.SetEndKind(1);
  ASSERT_EQ(t.game.CalcScores(units), 1);
  EXPECT_EQ(t.game.WinStreak(), 2);
  EXPECT_EQ(units[0], 6);
  EXPECT_EQ(units[1], -6);
  EXPECT_EQ(t.game.LosingPair()[0], 1);
  EXPECT_EQ(t.game.LosingPair()[1], 3);

  // Rewards 2 and 3 on top of a plain +1/-1 result.
  s.pointsTaken[0] = 120;
  s.pointsTaken[1] = 80;
  s.seats[0].bombReward = 2;
  s.seats[1].bombReward = 3;
  t.game.SetEndKind(1);
  ASSERT_EQ(t.game.CalcScores(units), 1);
  // Each other chair pays the full reward. Chair 0 collects 3 * 2 and pays 3 to chair 1, which
  // collects 3 * 3 and pays 2; the four results 4, 6, -4 and -6 still sum to zero.
  EXPECT_EQ(units[0], 1 + 6 - 3);
  EXPECT_EQ(units[1], -1 + 9 - 2);
  EXPECT_EQ(units[2], 1 - 5);
  EXPECT_EQ(units[3], -1 - 5);
  EXPECT_EQ(s.bombScore[1], 7);
  // A lone reward counts double.
  s.seats[0].bombReward = 0;
  s.seats[1].bombReward = 2;
  t.game.SetEndKind(1);
  ASSERT_EQ(t.game.CalcScores(units), 1);
  EXPECT_EQ(units[1], -1 + 12);
  EXPECT_EQ(units[0], 1 - 4);
  // The doubled reward is written back to the seat: 2 becomes 4, collected from three chairs as
  // 12.
  EXPECT_EQ(s.seats[1].bombReward, 4);
}

TEST(ZelkGame, GameOverEndKinds) {
  // Chairs 0 and 2 play against 1 and 3. One finisher ends the game only if its side has all 200
  // points; with one finisher from each side, 100 points for either side are enough and 95 are
  // not. A third finisher ends it whatever the points.
  struct Case {
    int places[4];
    int taken[4];
    bool over;
    int endKind;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, false, -1},
      {{1, 0, 0, 0}, {150, 0, 50, 0}, true, 2},
      {{1, 0, 0, 0}, {150, 0, 40, 10}, false, -1},
      {{1, 2, 0, 0}, {100, 5, 0, 0}, true, 1},
      {{1, 2, 0, 0}, {50, 0, 45, 0}, false, -1},
      {{1, 2, 0, 0}, {10, 105, 0, 0}, true, 1},
      {{1, 0, 2, 0}, {150, 0, 50, 0}, true, 2},
      {{0, 1, 2, 3}, {0, 0, 0, 0}, true, 0},
  };
  for (const Case& c : cases) {
    ScriptedTable t = SimpleTable();
    TableState& s = *t.game.State();
    for (int chair = 0; chair < 4; ++chair) {
      s.place[chair] = c.places[chair];
      s.pointsTaken[chair] = c.taken[chair];
    }
    // -1 means the game is still running, and CheckGameOver must leave it so when it returns
    // false.
    t.game.SetEndKind(-1);
    EXPECT_EQ(t.game.CheckGameOver(), c.over);
    EXPECT_EQ(t.game.EndKind(), c.endKind);
  }
}

}  // namespace
