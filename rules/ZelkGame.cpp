// This game's table rules. Sections: table life and the deal; seats and partners; cards; play
// (throws, passes, tricks, game over); scores; records.
#include "rules/ZelkGame.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "rules/Cards.h"
#include "rules/Services.h"

namespace {

// CanPlayNow wants both of these bits set, and ApplyPlay writes the pair as 0x101.
constexpr std::uint32_t kStatusPlaying = 0x1;
constexpr std::uint32_t kStatusCards = 0x100;

// The modulo folds both decks onto one, so either copy of a joker is recognised. The test for a
// negative id comes first because -1 fills the empty places of a play.
bool IsJoker(int id) { return id >= 0 && id % kCardsPerDeck >= kSmallJokerKind; }

// 5s count 5, 10s and Ks 10.
int CardPoints(int id) { return DefaultCardScore(id, 0); }

// The longest 64-bit value takes 20 characters with its sign, plus the ending zero, so 24 bytes
// hold any room number.
std::string RoomKey(int roomId) {
  char key[24];
  std::snprintf(key, sizeof(key), "%ld", static_cast<long>(roomId));
  return key;
}

// Moves the copies of a face of its own into each chair's places of the shuffled deck (place j
// goes to chair j % 4), each swapped with a card of the chair that is no such copy, so the deck
// stays the same 108 cards.
void PlaceBombs(int (&deck)[ZelkGame::kCards], unsigned chairs, int size, plat::RandomSource& random) {
  constexpr int kFaces = 13;
  constexpr int kChairs = ZelkGame::kChairs;
  bool kept[ZelkGame::kCards] = {};
  // The second size is the largest bomb SetBombDeal lets through, eight copies of one face.
  int wanted[kChairs][8] = {};
  int face = static_cast<int>(random.Below(kFaces));
  for (int chair = 0; chair < kChairs; ++chair) {
    if ((chairs & (1u << chair)) == 0) continue;
    for (int copy = 0; copy < size; ++copy) {
      // The first four copies are the suits of the first deck, the next four those of the second.
      // With face 3, copy 5 is 3 + 13 * 1 + 54 * 1 = card 70.
      wanted[chair][copy] = face + kFaces * (copy % 4) + kCardsPerDeck * (copy / 4);
      // All wanted cards are marked before the first swap. Otherwise a swap for one chair could
      // carry off a card that a later chair is still to get.
      kept[wanted[chair][copy]] = true;
    }
    // Each chosen chair gets the next face, wrapping after 13, so no two chairs compete for the
    // same copies.
    face = (face + 1) % kFaces;
  }
  for (int chair = 0; chair < kChairs; ++chair) {
    if ((chairs & (1u << chair)) == 0) continue;
    for (int copy = 0; copy < size; ++copy) {
      const int at = static_cast<int>(std::find(deck, deck + ZelkGame::kCards, wanted[chair][copy]) - deck);
      // Place and chair are tied by j % 4, so a copy that already lies in one of the chair's
      // places needs no move.
      if (at % kChairs == chair) continue;
      int to = chair;
      while (kept[deck[to]]) to += kChairs;  // a chair has 27 places and at most 8 kept cards
      // The card given up is never a wanted one, so the swap cannot break a bomb that is already
      // in place.
      std::swap(deck[at], deck[to]);
    }
  }
}

}  // namespace

ZelkGame::ZelkGame(ZelkTableHost& host, plat::RandomSource* random)
    : host_(host), random_(random) {
  Reset(true);
}

// A source given to the constructor takes precedence, which lets a caller fix the whole run of
// draws; otherwise the host supplies the numbers.
plat::RandomSource& ZelkGame::Rng() const { return random_ ? *random_ : host_.HostRandom(); }

std::string ZelkGame::GetServerIniPath() const {
  if (!iniPath_.empty()) return iniPath_;
  // The parts are joined as they stand, so the folder has to end in a separator already.
  return plat::ProgramFolder() + "ZeLkSvr" + ".ini";
}

// ---- table life and the deal ----

void ZelkGame::Reset(bool full) {
  // The win streak, the count of games since a full win, the carried pair and the last winning
  // pair are not touched here, even by a full reset, because they reach from one game into the
  // next. DealCards clears the first two when game one is dealt.
  std::memset(valueCounts_, 0, sizeof(valueCounts_));
  ResetTableState(state_.get());
  turnSeconds_ = 30;
  if (state_) {
    // The pass path gives the next chair its configured seconds: a reset must not leave them 0.
    for (SeatState& seat : state_->seats) seat.configuredSeconds = 30;
  }
  if (full) {
    std::memset(history_, 0, sizeof(history_));
    std::memset(totals_, 0, sizeof(totals_));
  }
  std::memset(jokersPerSeat_, 0, sizeof(jokersPerSeat_));
  // -1 means none in these fields, since 0 is a real chair and a real card.
  fourJokerSeat_ = -1;
  endKind_ = -1;
  leaderPartner_ = -1;
  turnedCard_ = -1;
  turnedPosition_ = -1;
  recordPartner_ = -1;
  std::memset(endHandPoints_, 0, sizeof(endHandPoints_));
  std::memset(passed_, 0, sizeof(passed_));
  std::memset(bombRewardDone_, 0, sizeof(bombRewardDone_));
  std::memset(suitFaceCounts_, 0, sizeof(suitFaceCounts_));
  showHandCounter_ = 0;
  dealMarker_ = 0;
}

void ZelkGame::ResetRound() {
  std::memset(history_, 0, sizeof(history_));
  std::memset(totals_, 0, sizeof(totals_));
  turnSeconds_ = 30;
}

void ZelkGame::CreateGameState() {
  // The record is made once and then kept, so the address of its level value, handed to the
  // pattern rules below, stays good from deal to deal.
  if (state_) return;
  state_ = std::make_unique<TableState>();
  ResetTableState(state_.get());
  for (SeatState& seat : state_->seats) seat.configuredSeconds = 30;
  patterns_.SetLevelSource(&state_->levelValue);
}

int ZelkGame::PickBanker() {
  // The first game has no earlier result to go by, so the chair is drawn. Later games take the
  // banker the host holds, or chair 0 if that is not a valid chair.
  if (host_.HostGameNumber() <= 1) return static_cast<int>(Rng().Below(kChairs));
  const int banker = host_.HostBanker();
  return ValidChair(banker) ? banker : 0;
}

int ZelkGame::PickNextBanker() const {
  // The seat that went out first becomes the next banker. Places must therefore still be those of
  // the finished game; if nobody is out, the host's banker stays.
  const int first = FindChairByPlace(1);
  if (first >= 0) return first;
  const int banker = host_.HostBanker();
  return ValidChair(banker) ? banker : 0;
}

int ZelkGame::StartTurns() {
  host_.HostSetCurrentChair(firstSeat_);
  return host_.HostCurrentChair();
}

namespace {

// A slot's state and owner, adjacent in the record, as one word: one compare tests both.
static_assert(offsetof(CardSlot, owner) == offsetof(CardSlot, state) + 4);
std::uint64_t StateOwnerWord(std::int32_t state, std::int32_t owner) {
  // State fills the low half and owner the high half, which is how the copy below reads a slot on
  // a little-endian machine. State 1 with owner 2 gives 0x0000000200000001. The casts to 32
  // unsigned bits keep a negative state from spreading into the owner half.
  return std::uint64_t(std::uint32_t(state)) | std::uint64_t(std::uint32_t(owner)) << 32;
}
std::uint64_t StateOwnerWord(const CardSlot& slot) {
  std::uint64_t w;
  // Eight bytes are read from the start of state and so run on into owner. The static_assert above
  // is what makes this hold: a field put between the two would break every comparison.
  std::memcpy(&w, &slot.state, sizeof w);
  return w;
}

// The deal's exchange sort (descending keys) in one step when every key differs, which is nearly
// every deal: the order is then the only descending one, whatever sort makes it. Equal keys leave
// an order only that exchange sort gives, so they take it.
void SortDeckByKeys(int (&deck)[ZelkGame::kCards], std::uint32_t (&keys)[ZelkGame::kCards]) {
  constexpr int kCards = ZelkGame::kCards;
  std::uint64_t packed[kCards];
  // With the key in the high half, comparing the words compares the keys first and the card ids
  // only on a tie.
  for (int i = 0; i < kCards; ++i) packed[i] = std::uint64_t(keys[i]) << 32 | std::uint32_t(deck[i]);
  std::sort(packed, packed + kCards, [](std::uint64_t a, std::uint64_t b) { return a > b; });
  bool distinct = true;
  // After sorting, equal keys are neighbours, so one pass over adjacent words finds any tie. With
  // 108 keys out of 108000 values there are 5778 pairs, so about one deal in nineteen has one.
  for (int i = 1; i < kCards && distinct; ++i) distinct = (packed[i - 1] >> 32) != (packed[i] >> 32);
  if (distinct) {
    for (int i = 0; i < kCards; ++i) {
      keys[i] = static_cast<std::uint32_t>(packed[i] >> 32);
      deck[i] = static_cast<int>(packed[i] & 0xFFFFFFFFu);
    }
    return;
  }
  // The deck and keys are still in their first order here, because only the packed copy was
  // sorted. Cards 0, 1, 2 with keys 5, 7, 7 come out as 1, 2, 0, while the packed sort would give
  // 2, 1, 0.
  for (int i = 0; i < kCards - 1; ++i)
    for (int j = i + 1; j < kCards; ++j)
      if (keys[i] < keys[j]) {
        std::swap(keys[i], keys[j]);
        std::swap(deck[i], deck[j]);
      }
}

}  // namespace

void ZelkGame::DealCards() {
  CreateGameState();
  TableState& s = *state_;
  const int gameNumber = host_.HostGameNumber();
  // 1. Turn seconds of the room; the file is outside input, so its value is checked.
  int seconds =
      plat::GetProfileInt(GetServerIniPath(), "throwwait", RoomKey(host_.HostRoomId()), 30);
  // A value outside one second to ten minutes falls back to the default instead of being cut to
  // the nearest limit.
  if (seconds < 1 || seconds > 600) seconds = 30;
  turnSeconds_ = seconds;
  for (SeatState& seat : s.seats) seat.turnSeconds = seconds;
  // 2.
  std::memset(bombRewardDone_, 0, sizeof(bombRewardDone_));
  if (gameNumber <= 1) {
    winStreak_ = 0;
    gamesSinceFull_ = 0;
  }
  // This is the deal's cursor into the slots. DealOneCard moves it on and adds to the counters, so
  // all of them must start from zero.
  s.cardsDealt = 0;
  dealMarker_ = 16;
  std::memset(suitFaceCounts_, 0, sizeof(suitFaceCounts_));
  std::memset(valueCounts_, 0, sizeof(valueCounts_));
  std::memset(jokersPerSeat_, 0, sizeof(jokersPerSeat_));
  // Step 10 reads -1 here as the sign that no card was turned up in this deal.
  turnedCard_ = -1;
  turnedPosition_ = -1;
  // 3.
  int banker = PickBanker();
  host_.HostSetBanker(banker);
  // PartnerFromLastPair reads carriedPair_, so this call and the test of the second seat below
  // must both come before the pair is overwritten.
  leaderPartner_ = PartnerFromLastPair(banker);
  firstSeat_ = banker;
  const bool bankerWasSecond = banker == carriedPair_[1];
  carriedPair_[0] = banker;
  carriedPair_[1] = leaderPartner_;
  // 4. Shuffle: a random key per card, sorted descending.
  int deck[kCards];
  std::uint32_t keys[kCards];
  for (int i = 0; i < kCards; ++i) {
    deck[i] = i;
    // One draw is made per card in id order. With a repeatable source the order of draws decides
    // the deal: banker in game one, these keys, the bomb face if bombs are set, then the turned-up
    // place. Moving one changes everything after it.
    keys[i] = Rng().Next32() % 108000u;
  }
  SortDeckByKeys(deck, keys);
  // The bombs go in before the slots are filled, so the slots simply copy the changed deck.
  if (bombSize_ > 0) PlaceBombs(deck, bombChairs_, bombSize_, Rng());
  // 5.
  for (int j = 0; j < kCards; ++j) {
    CardSlot& slot = s.slots[j];
    slot.id = deck[j];
    slot.value = GetCardValue(deck[j], 0);
    slot.suit = GetCardSuit(deck[j], 0);
    slot.face = GetCardFace(deck[j], 0);
    slot.state = kSlotNotDealt;
    slot.owner = -1;
    // Until the card is dealt this is its place in the deck; DealOneCard sets it to 0, and
    // ApplyPlay later uses it for the place within a throw.
    slot.position = j;
    slot.groupSize = 0;
  }
  // 6.
  for (int pass = 0; pass < kDealtPerSeat; ++pass)
    for (int chair = 0; chair < kChairs; ++chair) DealOneCard(chair);
  // 7. The turned-up card decides the leader and the partnership.
  if (gameNumber <= 1 || gamesSinceFull_ > 2) {
    // Places 52 to 55 went to chairs 0 to 3 in the same round of the deal, so each chair is
    // equally likely to hold the turned-up card.
    turnedPosition_ = 52 + static_cast<int>(Rng().Below(4));
    turnedCard_ = s.slots[turnedPosition_].id;
    banker = s.slots[turnedPosition_].owner;
    host_.HostSetBanker(banker);
    // The twin is the same card from the other deck, equal modulo the deck size. It counts only in
    // another hand, so -1 after the loop means the banker holds both copies.
    int twinOwner = -1;
    for (int j = 0; j < kCards && twinOwner < 0; ++j) {
      if (j == turnedPosition_) continue;
      if (s.slots[j].id % kCardsPerDeck == turnedCard_ % kCardsPerDeck && s.slots[j].owner != banker)
        twinOwner = s.slots[j].owner;
    }
    if (twinOwner < 0) {
      // carriedPair_ already holds this deal's first banker and partner. If the new banker is one
      // of them, the other becomes the partner; otherwise the lowest chair outside the pair does.
      // With pair 0 and 2 and banker 1 that is chair 3.
      leaderPartner_ = PartnerFromLastPair(banker);
      // Naming the banker as its own partner in the record marks that both copies lie in one hand,
      // while leaderPartner_ holds the seat that really plays along.
      recordPartner_ = banker;
    } else {
      leaderPartner_ = twinOwner;
      recordPartner_ = twinOwner;
    }
    carriedPair_[0] = banker;
    carriedPair_[1] = leaderPartner_;
    gamesSinceFull_ = 0;
    // Only in the first game does the holder of the turned-up card also lead. In a later game with
    // a turned-up card the banker changes but the first turn stays with the seat chosen in step 3.
    if (gameNumber <= 1) firstSeat_ = banker;
  }
  // 8.
  for (int chair = 0; chair < kChairs; ++chair) GetSeatCards(chair, dealtHands_[chair]);
  s.dealingFinished = 1;
  // 9. The first turn lasts what the clients are told (header word 68).
  s.head.firstTurnSeconds = kFirstTurnSeconds;
  host_.HostSetCurrentChairTimed(firstSeat_, s.head.firstTurnSeconds);
  // 10.
  if (turnedCard_ < 0 && bankerWasSecond) {
    // This puts the pair back in its former order. If it was 0 and 2 and chair 2 was picked, step
    // 3 made it 2 and 0; now it is 0 and 2 again with 0 as banker. firstSeat_ is left alone, so
    // chair 2 still leads.
    std::swap(banker, leaderPartner_);
    host_.HostSetBanker(banker);
    carriedPair_[0] = banker;
    carriedPair_[1] = leaderPartner_;
  }
  // 11.
  fourJokerSeat_ = SeatWithFourJokers();
  showHandCounter_ = 0;
  // The flag depends on the host's current chair, so it can be worked out only after the first
  // turn has been set above.
  UpdateShowHandFlag();
}

// Two decks have four jokers in all, so at most one chair can match. The counts are those of the
// deal and are not lowered as cards are played.
int ZelkGame::SeatWithFourJokers() const {
  for (int chair = 0; chair < kChairs; ++chair)
    if (jokersPerSeat_[chair] == 4) return chair;
  return -1;
}

void ZelkGame::SetBombDeal(unsigned chairMask, int size) {
  // Bits above the four chairs are dropped. A size outside 1 to 8 becomes 0, which makes DealCards
  // leave the shuffle as it is.
  bombChairs_ = chairMask & 0xFu;
  bombSize_ = size > 0 && size <= 2 * 4 ? size : 0;
}

int ZelkGame::DealOneCard(int chair) {
  if (!state_ || !ValidChair(chair)) return -1;
  TableState& s = *state_;
  // The cursor doubles as the index of the next card, so a call after the last card returns -1 and
  // changes nothing.
  if (s.cardsDealt < 0 || s.cardsDealt >= kCards) return -1;
  CardSlot& slot = s.slots[s.cardsDealt];
  slot.state = kSlotInHand;
  slot.owner = chair;
  slot.position = 0;
  const int v = GetCardValue(slot.id, 0);
  // GetHandCount relies on this count, so dealing, moving and playing a card all have to keep it
  // in step with the slots.
  if (v >= 0 && v < kValueSlots) valueCounts_[chair][v] += 1;
  const int sf = SuitFaceIndex(slot.id);
  if (sf >= 0 && sf < 64) suitFaceCounts_[chair][sf] += 1;
  if (IsJoker(slot.id)) jokersPerSeat_[chair] += 1;
  s.cardsDealt += 1;
  return slot.id;
}

void ZelkGame::UpdateShowHandFlag() {
  if (!state_) return;
  // The flag is cleared first, so both early returns below leave it off. During a win streak it
  // comes on only while the current chair belongs to the last winning pair.
  state_->showHandAllowed = 0;
  if (showHandCounter_ >= 4) return;
  if (host_.HostGameNumber() > 1 && winStreak_ > 0) {
    const int current = host_.HostCurrentChair();
    if (current != lastWinningPair_[0] && current != lastWinningPair_[1]) return;
  }
  state_->showHandAllowed = 1;
}

// ---- seats and partners ----

int ZelkGame::NextPlayingSeat(int a, int p, int b, int n) {
  if (n <= 0) return -1;
  // Play runs towards lower chair numbers. Adding n - 1 instead of subtracting 1 keeps the result
  // from going negative at chair 0, which is followed by chair 3 of four.
  const int e = ((a % n) + n - 1) % n;
  // With partners facing each other the plain order already alternates between the sides. A
  // missing partner or banker uses that order too.
  if (p < 0 || b < 0 || b >= n || p == (b + 2) % n) return e;
  int cycle[4];
  // Partners who sit side by side would play in a row, so the order is rearranged to put an
  // opponent between them. With banker 0 and partner 3 it is 0, 2, 3, 1.
  if (p == (b + n - 1) % n) {
    const int c[4] = {b, (b + 2) % n, p, (b + 1) % n};
    std::copy(c, c + 4, cycle);
  } else if (p == (b + 1) % n) {
    // For the partner on the other side, banker 0 and partner 1 give the order 0, 3, 1, 2.
    const int c[4] = {b, (b + n - 1) % n, p, (b + 2) % n};
    std::copy(c, c + 4, cycle);
  } else {
    return e;
  }
  for (int i = 0; i < 4; ++i)
    if (cycle[i] == a) return cycle[(i + 1) % 4];
  return e;
}

int ZelkGame::GetNextChair(int chair) const {
  // The order follows from the banker and leaderPartner_ together, so a change to one without the
  // other alters whose turn comes next.
  return NextPlayingSeat(chair, leaderPartner_, host_.HostBanker(), kChairs);
}

int ZelkGame::PartnerFromLastPair(int chair) const {
  // The pair is looked up from either end, so whichever member becomes banker keeps the other as
  // partner.
  if (chair == carriedPair_[0] && ValidChair(carriedPair_[1])) return carriedPair_[1];
  if (chair == carriedPair_[1] && ValidChair(carriedPair_[0])) return carriedPair_[0];
  for (int c = 0; c < kChairs; ++c)
    if (c != chair && c != carriedPair_[0] && c != carriedPair_[1]) return c;
  return GetNextChair(GetNextChair(chair));
}

int ZelkGame::GetPartnerSeat(int chair) const {
  const int p = leaderPartner_;
  const int b = host_.HostBanker();
  if (ValidChair(p) && ValidChair(b) && p != b) {
    if (chair == b) return p;
    if (chair == p) return b;
    // The two chairs that are neither banker nor partner form the other side. With banker 0 and
    // partner 1, the partner of chair 3 is 2.
    for (int c = 0; c < kChairs; ++c)
      if (c != b && c != p && c != chair) return c;
  }
  return GetNextChair(GetNextChair(chair));
}

int ZelkGame::FindChairByPlace(int place) const {
  // A place of 0 belongs to a seat that is still playing, so asking for it must not return the
  // first such seat.
  if (!state_ || place <= 0) return -1;
  for (int chair = 0; chair < kChairs; ++chair)
    if (state_->place[chair] == place) return chair;
  return -1;
}

// ---- cards ----

int ZelkGame::GetHandCount(int chair) const {
  if (!ValidChair(chair)) return 0;
  // The count is summed from valueCounts_ and not from the slots. A change to a hand that skips
  // these counters would make the rules for going out misjudge the seat.
  int sum = 0;
  for (int v = 0; v < kValueSlots; ++v) sum += valueCounts_[chair][v];
  return sum;
}

int ZelkGame::GetSeatCards(int chair, int* out) const {
  // The caller's array needs room for kHandCapacity ids. The places past the returned count stay
  // -1, because 0 is a real card.
  FillMinusOne(out, kHandCapacity);
  if (!state_ || !ValidChair(chair)) return 0;
  // Without a branch per slot (which slots a hand holds is as good as random), state and owner
  // compared as one word.
  const std::uint64_t inHand = StateOwnerWord(kSlotInHand, chair);
  int held[kCards];
  int n = 0;
  for (const CardSlot& slot : state_->slots) {
    // Each id is written, but n moves on only for a match, so the next slot overwrites a card that
    // does not belong. n never exceeds the number of slots already read, which keeps the write
    // inside the array.
    held[n] = slot.id;
    n += StateOwnerWord(slot) == inHand;
  }
  n = std::min(n, kHandCapacity);
  std::copy(held, held + n, out);
  return n;
}

CardSlot* ZelkGame::FindCardSlot(int id) {
  if (!state_ || id < 0) return nullptr;
  for (CardSlot& slot : state_->slots)
    if (slot.id == id) return &slot;
  return nullptr;
}

int ZelkGame::GetHighestCard(int chair) const {
  if (!state_) return -1;
  int best = -1, bestOrder = -1;
  const int level = patterns_.GetLevelValue();
  for (const CardSlot& slot : state_->slots) {
    // Wild cards are left out, so a hand holding nothing else gives -1. Between equal orders the
    // earlier slot wins, because only a greater one replaces it.
    if (slot.state != kSlotInHand || slot.owner != chair || patterns_.IsWildCard(slot.id)) continue;
    const int order = GetCardOrder(slot.id, level, 0);
    if (order > bestOrder) {
      best = slot.id;
      bestOrder = order;
    }
  }
  return best;
}

int ZelkGame::HasCards(int chair, const int* ids, int n) const {
  if (!state_ || !ValidChair(chair) || ids == nullptr || n < 0 || n > kPlayMaxCards) return 0;
  for (int i = 0; i < n; ++i) {
    // An empty place is passed over, so a result of 1 means that the real ids are held, not that
    // there are n of them. OnPlayCards checks the count separately.
    if (ids[i] == -1) continue;
    if (ids[i] < 0 || ids[i] >= kCards) return 0;
    // Each card at most once, and only from the hand: a played card keeps its owner.
    for (int j = 0; j < i; ++j)
      if (ids[j] == ids[i]) return 0;
    bool held = false;
    for (const CardSlot& slot : state_->slots)
      if (slot.id == ids[i] && slot.owner == chair && slot.state == kSlotInHand) {
        held = true;
        break;
      }
    if (!held) return 0;
  }
  return 1;
}

int ZelkGame::MoveCard(int from, int to, int id) {
  CardSlot* slot = FindCardSlot(id);
  if (!slot || slot->owner != from || !ValidChair(from) || !ValidChair(to)) return 0;
  // The value counters move with the owner, so both hand counts stay right. The slot's state is
  // kept, as are the joker and suit counters from the deal.
  slot->owner = to;
  const int v = GetCardValue(id, 0);
  if (v >= 0 && v < kValueSlots) {
    valueCounts_[from][v] -= 1;
    valueCounts_[to][v] += 1;
  }
  return 1;
}

int ZelkGame::SetCardOwnerState(int id, int owner, int state) {
  CardSlot* slot = FindCardSlot(id);
  if (!slot) return 0;
  slot->owner = owner;
  slot->state = state;
  return 1;
}

int ZelkGame::CheckCardSet() const {
  if (!state_) return 0;
  int kinds[kCardsPerDeck] = {};
  for (const CardSlot& slot : state_->slots) {
    if (slot.id < 0 || slot.id >= kCards) return 0;
    // Both copies of a card share one kind, so a complete set has each kind exactly kDecks times.
    kinds[slot.id % kCardsPerDeck] += 1;
  }
  for (int k : kinds)
    if (k != kDecks) return 0;
  return 1;
}

int ZelkGame::HandPoints(int chair) const {
  int ids[kHandCapacity];
  const int n = GetSeatCards(chair, ids);
  int points = 0;
  for (int i = 0; i < n; ++i) points += CardPoints(ids[i]);
  return points;
}

// ---- play ----

int ZelkGame::CanPlayNow(int chair) const {
  const std::uint32_t status = host_.HostStatus();
  if ((status & kStatusPlaying) == 0 || (status & kStatusCards) == 0) return 0;
  const int current = host_.HostCurrentChair();
  return ValidChair(chair) && ValidChair(current) && chair == current ? 1 : 0;
}

int ZelkGame::CanPass(int chair) const {
  // A lastPlayChair of -1 means the seat is to lead, and a leader has nothing to pass on.
  return CanPlayNow(chair) && state_ && state_->lastPlayChair != -1 ? 1 : 0;
}

int ZelkGame::OnPlayCards(ThrowRecord& t, int chair) {
  if (!state_ || !CanPlayNow(chair)) return 0;
  // The count is checked before the copy below, which would otherwise run past the local array.
  // The record is written only at the end, so a refused throw leaves it as it came.
  const int count = t.play.count;
  if (count < 1 || count > kPlayMaxCards) return 0;
  int ids[kPlayMaxCards];
  // The pattern rules are given the array at full length, so the places after the thrown cards
  // must read as empty.
  FillMinusOne(ids, kPlayMaxCards);
  std::copy(t.play.ids, t.play.ids + count, ids);
  if (!HasCards(chair, ids, count)) return 0;
  if (patterns_.CountValidCards(ids, kPlayMaxCards) != count) return 0;
  PlayList list;
  std::memset(&list, 0, sizeof(list));
  if (!patterns_.MatchGamePlays(chair, ids, kPlayMaxCards, passed_[chair], &list,
                                static_cast<std::uint32_t>(t.play.type)))
    return 0;
  const TableState& s = *state_;
  if (s.lastPlayChair != -1) {
    if (!patterns_.PickBeatingPlay(s.lastPlay, &list)) return 0;
    const PlayRecord& chosen = list.plays[0];
    if (!patterns_.CanBeat(s.lastPlay, chosen)) return 0;
    const auto type = static_cast<std::uint32_t>(chosen.type);
    const bool lengthBound = type == kPlayStraight || type == kPlayPairRun ||
                             type == kPlayTripleRun || type == kPlayTriplePairRun;
    // A run is answered only by a run of the same length: a straight of six does not beat one of
    // five. A play of another type is not held to this.
    if (lengthBound && chosen.type == s.lastPlay.type && chosen.count != s.lastPlay.count)
      return 0;
  } else {
    // A lead is read by the rules, whatever reading the thrower claimed.
    patterns_.PickStrongestPlay(&list);
  }
  // The chair comes from the caller and replaces whatever the record carried, so the later steps
  // book the throw to the seat that was checked.
  t.chair = chair;
  t.play = list.plays[0];
  t.play.count = count;
  return 1;
}

// This is the step after OnPlayCards has accepted the throw: it changes the table without checking
// the cards again. OnThrowAccepted must follow it, because that tests the lowered hand counts.
void ZelkGame::ApplyPlay(const ThrowRecord& t) {
  if (!state_ || !ValidChair(t.chair)) return;
  TableState& s = *state_;
  const int chair = t.chair;
  s.lastPlayChair = chair;
  s.lastPlay = t.play;
  s.dealingFinished = 0;
  const int count = std::clamp(t.play.count, 0, kPlayMaxCards);
  for (int i = 0; i < count; ++i) {
    CardSlot* slot = FindCardSlot(t.play.ids[i]);
    if (!slot) continue;
    // The owner stays as it was, which lets CollectTrickCards find a chair's thrown cards later.
    slot->state = kSlotOnTable;
    slot->position = i;
    slot->groupSize = count;
    const int v = GetCardValue(slot->id, 0);
    if (v >= 0 && v < kValueSlots) valueCounts_[chair][v] -= 1;
  }
  RecordBomb(t);
  AccountTurnTime(chair);
  const int word = host_.HostChairWord(chair);
  // A throw made while any of these three bits is set adds one to autoPlays, however many of them
  // are set.
  if (word & (0x20 | 0x8 | 0x10)) s.seats[chair].autoPlays += 1;
  // Both bits that CanPlayNow asks for are set, so the next seat can act.
  host_.HostSetStatus(0x101);
}

int ZelkGame::BombRewardPoints(int size, int card) {
  if (card == -1) return 3;
  if (card == -2) return 8;
  const int s = GetCardStrength(card);
  // Rows: 4, 5, 6 cards; columns: '3'..'9', '10'..'K', 'A' and '2'.
  static constexpr int kTable[3][3] = {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}};
  // The strength picks the column and the size the row. Five cards of strength 8 fall in band 1
  // and give kTable[1][1] = 3. Fewer than four cards or more than eight give 0.
  const int band = s <= 6 ? 0 : (s <= 10 ? 1 : 2);
  if (size >= 4 && size <= 6) return kTable[size - 4][band];
  if (size == 7) return 10;
  if (size == 8) return 15;
  return 0;
}

void ZelkGame::RecordBomb(const ThrowRecord& t) {
  if (!state_ || !ValidChair(t.chair)) return;
  int& reward = state_->seats[t.chair].bombReward;
  const auto type = static_cast<std::uint32_t>(t.play.type);
  if (type == kPlayBomb) {
    const int count = std::clamp(t.play.count, 0, kPlayMaxCards);
    int jokers = 0;
    for (int i = 0; i < count; ++i) jokers += IsJoker(t.play.ids[i]) ? 1 : 0;
    // Jokers in the bomb do not raise its reward: six cards with two jokers among them are paid as
    // a bomb of four. The first card decides the band.
    reward += BombRewardPoints(count - jokers, t.play.ids[0]);
  } else if (type == kPlayThreeJokers) {
    reward += 3;
  } else if (type == kPlayFourJokers) {
    reward += 8;
  }
}

int ZelkGame::AccountTurnTime(int chair) {
  const std::uint32_t now = host_.HostNow();
  if (!state_ || !ValidChair(chair)) return turnSeconds_;
  SeatState& seat = state_->seats[chair];
  // The unsigned difference stays right when the tick counter wraps past zero. Parts of a second
  // are dropped on every turn.
  seat.usedSeconds += static_cast<int>((now - host_.HostActionTick()) / 1000u);
  seat.turnSeconds = turnSeconds_;
  return turnSeconds_;
}

void ZelkGame::AddTrickPoints(const ThrowRecord& t) {
  if (!state_ || !ValidChair(t.chair)) return;
  TableState& s = *state_;
  const int count = std::clamp(t.play.count, 0, kPlayMaxCards);
  for (int i = 0; i < count; ++i) {
    const int points = CardPoints(t.play.ids[i]);
    if (points == 0) continue;
    s.tablePoints += points;
    // Two decks hold eight 5s, eight 10s and eight Ks, so 24 places are enough for every point
    // card. Together they are worth 40 + 160 = 200, the total that CheckGameOver and CalcScores
    // measure against.
    if (s.pointCardCount >= 0 && s.pointCardCount < 24) s.pointCards[s.pointCardCount++] = t.play.ids[i];
    s.handPoints[t.chair] -= points;
  }
}

int ZelkGame::TakePoints(int chair) {
  TableState& s = *state_;
  // There is no test for a missing state here; OnThrowAccepted and OnPass make it before they
  // call.
  const int points = s.tablePoints;
  if (ValidChair(chair)) {
    s.pointsTaken[chair] += points;
    s.lastTrickWinner = chair;
  }
  s.tablePoints = 0;
  return points;
}

void ZelkGame::FinishRemainingSeats() {
  TableState& s = *state_;
  int next = 1;
  // Numbering goes on after the highest place given so far. With places 1, 0, 2, 0, chair 1
  // becomes third and chair 3 fourth.
  for (int chair = 0; chair < kChairs; ++chair) next = std::max(next, s.place[chair] + 1);
  for (int chair = 0; chair < kChairs; ++chair) {
    if (s.place[chair] != 0) continue;
    s.place[chair] = next++;
    int ids[kHandCapacity];
    const int n = GetSeatCards(chair, ids);
    int points = 0;
    for (int i = 0; i < n; ++i) points += CardPoints(ids[i]);
    // Points still in hand are kept apart from those taken in tricks. CalcScores adds the two
    // together for each place.
    endHandPoints_[chair] = points;
  }
}

int ZelkGame::OnThrowAccepted(ThrowRecord& t) {
  if (!state_ || !ValidChair(t.chair)) return 0;
  TableState& s = *state_;
  const int thrower = t.chair;
  // 1.
  s.passCount[thrower] = 0;
  // The thrown points must be on the table before any branch below hands the table to the thrower,
  // or the last cards of the game would not count.
  AddTrickPoints(t);
  t.tablePoints = s.tablePoints;
  // 2.
  int current = host_.HostCurrentChair();
  int placeReached = 0;
  // The finished flag lets a seat go out only once. Its place is the number of seats now out,
  // itself included.
  if (ValidChair(current) && GetHandCount(current) == 0 && s.finished[current] == 0) {
    s.finished[current] = 1;
    int finished = 0;
    for (int f : s.finished) finished += f;
    s.place[current] = finished;
    placeReached = finished;
    t.place = finished;
  }
  auto moveOn = [&]() {
    current = GetNextChair(host_.HostCurrentChair());
    host_.HostSetCurrentChair(current);
    // When the turn comes round to a chair, its earlier cards leave the table. Seats with empty
    // hands are passed over in the same way, for at most four steps.
    CollectTrickCards(current);
    for (int step = 0; step < 4 && GetHandCount(current) == 0; ++step) {
      current = GetNextChair(current);
      host_.HostSetCurrentChair(current);
      CollectTrickCards(current);
    }
    t.nextChair = current;
    t.nextPassed = passed_[current];
  };
  auto takeForThrower = [&]() {
    const int points = TakePoints(thrower);
    if (points > 0) t.pointsWon = points;
  };
  // 3.
  const int partner = GetPartnerSeat(current);
  // While the side still holds cards, only CheckGameOver can end the game. Its last trick then
  // goes to the thrower before the remaining places are given out.
  if (GetHandCount(current) > 0 || (ValidChair(partner) && GetHandCount(partner) > 0)) {
    if (CheckGameOver()) {
      host_.HostSetResultKind(1);
      takeForThrower();
      FinishRemainingSeats();
      t.nextChair = thrower;
      t.nextPassed = passed_[thrower];
      return 1;
    }
    moveOn();
    return 0;
  }
  // 4. The thrower's side is out.
  if (placeReached == 2 || placeReached == 4) takeForThrower();
  int finished = 0;
  for (int f : s.finished) finished += f;
  host_.HostSetResultKind(1);
  // If only two seats are out, this side took first and second place, which is a full win. With a
  // third seat out it is an ordinary end that CalcScores decides by points.
  endKind_ = finished <= 2 ? 2 : 0;
  moveOn();
  // The points on the table are still open, since the remaining seat may beat this play. Its next
  // throw or pass finds three seats out in CheckGameOver, and that call gives the points away and
  // ends the game.
  if (s.tablePoints > 0 && placeReached == 3) return 0;
  FinishRemainingSeats();
  return 1;
}

int ZelkGame::OnPass(PassRecord& p, int chair) {
  // The result is -1 for a refused pass, 1 when the game is over and 0 when it goes on.
  if (!state_ || !CanPass(chair)) return -1;
  TableState& s = *state_;
  p.chair = chair;
  passed_[chair] = 1;
  s.passCount[chair] += 1;
  const int lastPlay = s.lastPlayChair;
  // The game can already be decided here, when the third seat went out with points still on the
  // table. The pass then leaves them to the last player.
  if (CheckGameOver()) {
    p.pointsWon = TakePoints(lastPlay);
    p.trickOver = 1;
    p.trickWinner = lastPlay;
    host_.HostSetResultKind(1);
    FinishRemainingSeats();
    return 1;
  }
  bool trickOver = false;
  for (int step = 0; step < 4; ++step) {
    const int next = GetNextChair(host_.HostCurrentChair());
    host_.HostSetCurrentChairTimed(next, s.seats[next].configuredSeconds);
    CollectTrickCards(next);
    // Coming back to the chair of the last play means nobody else can answer. This is tested
    // before the hand count, so the trick also ends when that chair has gone out.
    if (next == lastPlay) {
      trickOver = true;
      break;
    }
    if (GetHandCount(next) > 0) {
      p.nextChair = next;
      p.nextPassed = passed_[next];
      p.trickOver = 0;
      return 0;
    }
  }
  if (!trickOver) {
    p.nextChair = host_.HostCurrentChair();
    p.nextPassed = ValidChair(p.nextChair) ? passed_[p.nextChair] : 0;
    return 0;
  }
  // The trick is over: its winner takes the points and leads.
  std::memset(passed_, 0, sizeof(passed_));
  const int winner = lastPlay;
  p.pointsWon = TakePoints(winner);
  p.trickWinner = winner;
  // From here the next throw counts as a lead, and nobody can pass until it is made.
  s.lastPlayChair = -1;
  p.trickOver = 1;
  std::memset(&s.lastPlay, 0, sizeof(s.lastPlay));
  EndTrick();
  s.newTrick = 1;
  int lead = winner;
  if (GetHandCount(lead) == 0) {
    // A winner without cards cannot lead. The lead goes to the next chair and, if that is empty
    // too, to the one after it, which is the winner's partner because the sides alternate.
    lead = GetNextChair(winner);
    if (GetHandCount(lead) == 0) lead = GetNextChair(lead);
  }
  host_.HostSetCurrentChair(lead);
  p.nextChair = lead;
  p.nextPassed = passed_[lead];
  // The points taken just above may have completed a side's total, so the end is tested once more
  // after TakePoints.
  if (CheckGameOver()) {
    host_.HostSetResultKind(1);
    FinishRemainingSeats();
    return 1;
  }
  return 0;
}

void ZelkGame::CollectTrickCards(int chair) {
  if (!state_ || !ValidChair(chair)) return;
  TableState& s = *state_;
  // One pass without a branch per slot finds the chair's cards on the table, in slot order.
  const std::uint64_t onTable = StateOwnerWord(kSlotOnTable, chair);
  int found[kCards];
  int n = 0;
  for (int i = 0; i < kCards; ++i) {
    found[n] = i;
    n += StateOwnerWord(s.slots[i]) == onTable;
  }
  if (n == 0) return;
  // The first cards collected after a finished trick clear the lists of all four chairs. Later
  // ones replace only their own chair's list, so the others stay visible. With nothing to collect
  // the flag is left set.
  if (s.newTrick) {
    s.newTrick = 0;
    FillMinusOne(&s.trickIds[0][0], 4 * 32);
  } else {
    FillMinusOne(s.trickIds[chair], 32);
  }
  for (int k = 0; k < n; ++k) {
    CardSlot& slot = s.slots[found[k]];
    slot.state = kSlotGone;
    if (k < 32) s.trickIds[chair][k] = slot.id;
  }
}

void ZelkGame::EndTrick() {
  if (!state_) return;
  // Cards go whoever threw them, so nothing from the finished trick is left for CollectTrickCards
  // to pick up in the next one.
  for (CardSlot& slot : state_->slots)
    if (slot.state == kSlotOnTable) slot.state = kSlotGone;
}

bool ZelkGame::CheckGameOver() {
  if (!state_) return false;
  const TableState& s = *state_;
  const int first = FindChairByPlace(1), second = FindChairByPlace(2), third = FindChairByPlace(3);
  if (first < 0) return false;
  const int partner = GetPartnerSeat(first);
  const int team = s.pointsTaken[first] + (ValidChair(partner) && partner != first ? s.pointsTaken[partner] : 0);
  if (second >= 0 && third >= 0) {
    endKind_ = 0;
    return true;
  }
  if (second < 0) {
    // With one seat out the game stops only if its side has taken all 200 points, as nothing can
    // change the outcome then.
    if (team == 200) {
      endKind_ = 2;
      return true;
    }
    return false;
  }
  const int secondTook = s.pointsTaken[second];
  if (team == 200) {
    endKind_ = 2;
    return true;
  }
  // These are the cases in which further play cannot change the result. With 105 for the side and
  // 10 for the second seat, the side has passed 100 but can no longer reach 200. With more than
  // 100 for the second seat the side cannot reach 100, and with all 200 there it ends with none.
  if ((team >= 100 && secondTook > 0) || (team > 0 && secondTook > 100) || secondTook == 200) {
    endKind_ = 1;
    return true;
  }
  return false;
}

int ZelkGame::IsStatusBit4() const {
  const std::uint32_t status = host_.HostStatus();
  return (status & 0x1) && (status & 0x10) ? 1 : 0;
}

int ZelkGame::SetEndKindThree() {
  host_.HostSetResultKind(1);
  endKind_ = 3;
  host_.HostSetStatus(0x101);
  const int banker = host_.HostBanker();
  const int seconds = state_ && ValidChair(banker) ? state_->seats[banker].turnSeconds : turnSeconds_;
  // The current chair stays the same and only gets a new time limit: the banker's seconds, or the
  // table's if there is no valid banker.
  host_.HostSetCurrentChairTimed(host_.HostCurrentChair(), seconds);
  return 1;
}

int ZelkGame::GetAutoPlayChair(int chair, int seconds, std::uint32_t now) const {
  if (host_.HostStatus() & kStatusPlaying) {
    const int current = host_.HostCurrentChair();
    // During play a waiting seat gets the current chair back once that chair has used more than
    // its time, with 30 seconds meaning more than 30000 ticks. Otherwise it gets its own number. A
    // negative limit counts as 0.
    if (chair != current &&
        now - host_.HostActionTick() > static_cast<std::uint32_t>(std::max(seconds, 0)) * 1000u)
      return current;
    return chair;
  }
  // After play only the pair that CalcScores marked as losing a full win is answered with its own
  // chair; others get -1.
  return chair == losingPair_[0] || chair == losingPair_[1] ? chair : -1;
}

// ---- scores ----

void ZelkGame::CalcBombReward(int chair) {
  // The flag makes this run once per chair and deal, so repeated score queries do not add the same
  // hand again. It pays for bombs still held, on top of those RecordBomb counted when they were
  // thrown.
  if (!state_ || !ValidChair(chair) || bombRewardDone_[chair]) return;
  bombRewardDone_[chair] = 1;
  int& reward = state_->seats[chair].bombReward;
  for (int v = 1; v <= 13; ++v)
    if (valueCounts_[chair][v] >= 4) reward += BombRewardPoints(valueCounts_[chair][v], v - 1);
  const int jokers = valueCounts_[chair][kSmallJokerValue] + valueCounts_[chair][kBigJokerValue];
  if (jokers == 3) reward += 3;
  if (jokers == 4) reward += 8;
}

int ZelkGame::CalcChairScore(int chair, int a, int b) {
  if (!state_) return 0;
  for (int c = 0; c < kChairs; ++c) CalcBombReward(c);
  int others = 0;
  for (int c = 0; c < kChairs; ++c)
    if (c != chair) others += state_->seats[c].bombReward;
  if (chair == a) return -b - others;
  // A chair receives its reward from each of the three others and pays theirs. With rewards 2, 0,
  // 1, 0 the chairs get 5, -3, 1, -3, which adds up to 0.
  return ValidChair(chair) ? 3 * state_->seats[chair].bombReward - others : -others;
}

int ZelkGame::CalcScores(int* units) {
  // Run this once per game: it moves the win streak and the games since a full win, and stores a
  // doubled reward back in the seat. Rewards for bombs still in hand count only if CalcBombReward
  // has run before.
  losingPair_[0] = losingPair_[1] = -1;
  if (!state_ || units == nullptr) return 0;
  TableState& s = *state_;
  const int first = FindChairByPlace(1);
  if (first < 0) return 0;
  const int partner = GetPartnerSeat(first);
  if (partner == first) rules::Log("%s", "获取友家位置错误!");
  auto inLastPair = [&](int chair) {
    return chair >= 0 && (chair == lastWinningPair_[0] || chair == lastWinningPair_[1]);
  };
  int winners[2] = {first, partner};
  int factor = 0;
  if (endKind_ == 2 || endKind_ == 5) {
    gamesSinceFull_ = 0;
    // The streak must be worked out before the pair is overwritten in the next lines, since the
    // test compares with the previous winners.
    winStreak_ = inLastPair(first) ? winStreak_ + 1 : 1;
    lastWinningPair_[0] = first;
    lastWinningPair_[1] = partner;
    s.finalPoints[first] = 200;
    factor = 3;
  } else {
    for (int chair = 0; chair < kChairs; ++chair)
      if (s.place[chair] < 1 || s.place[chair] > 4) return 0;
    int sum[5] = {};
    for (int chair = 0; chair < kChairs; ++chair)
      sum[s.place[chair]] += s.pointsTaken[chair] + endHandPoints_[chair];
    for (int chair = 0; chair < kChairs; ++chair) {
      switch (s.place[chair]) {
        // The seat that went out first also gets everything the last seat collected or still
        // holds. With 80, 40, 30 and 50 points by place, the first ends with 130 and the last with
        // 0.
        case 1: s.finalPoints[chair] = sum[1] + sum[4]; break;
        case 2: s.finalPoints[chair] = sum[2]; break;
        case 3: s.finalPoints[chair] = sum[3]; break;
        default: s.finalPoints[chair] = 0;
      }
    }
    const int team = s.finalPoints[first] + (partner != first ? s.finalPoints[partner] : 0);
    if (endKind_ == 4 || endKind_ == 6) {
      factor = 1;
      lastWinningPair_[0] = lastWinningPair_[1] = -1;
      winStreak_ = 0;
      gamesSinceFull_ += 1;
    } else if (team == 0) {
      endKind_ = 2;
      gamesSinceFull_ = 0;
      // The side that went out first made no points, so the full win belongs to the others.
      // winners still names the first side; the negative factor turns its units into a loss.
      factor = -3;
      int w = -1;
      for (int chair = 0; chair < kChairs && w < 0; ++chair)
        if (chair != first && chair != partner) w = chair;
      winStreak_ = inLastPair(w) ? winStreak_ + 1 : 1;
      lastWinningPair_[0] = w;
      lastWinningPair_[1] = GetPartnerSeat(w);
    } else if (team == 200) {
      endKind_ = 2;
      gamesSinceFull_ = 0;
      factor = 3;
      winStreak_ = inLastPair(first) ? winStreak_ + 1 : 1;
      lastWinningPair_[0] = first;
      lastWinningPair_[1] = partner;
    } else {
      // From 100 points up the side wins by one unit, below that it loses by one. Either way the
      // streak ends and the count grows that makes DealCards turn up a card once it passes 2.
      factor = team >= 100 ? 1 : -1;
      lastWinningPair_[0] = lastWinningPair_[1] = -1;
      winStreak_ = 0;
      gamesSinceFull_ += 1;
    }
  }
  // A streak of 0 must not wipe out the score. With a streak of 2 and a factor of 3 each winner
  // gets 6 and each loser -6.
  const int m = winStreak_ > 0 ? winStreak_ : 1;
  // The caller's array covers eight chairs, and those beyond the table are set to 0.
  for (int chair = 0; chair < 8; ++chair) units[chair] = 0;
  int losers[2] = {-1, -1};
  for (int chair = 0, k = 0; chair < kChairs; ++chair) {
    const bool ours = chair == winners[0] || chair == winners[1];
    units[chair] = ours ? m * factor : -m * factor;
    if (!ours && k < 2) losers[k++] = chair;
  }
  // Only a full win names a losing pair; after any other result both entries stay -1.
  if (factor == 3) {
    losingPair_[0] = losers[0];
    losingPair_[1] = losers[1];
  } else if (factor == -3) {
    losingPair_[0] = first;
    losingPair_[1] = partner;
  }
  // 4. Zero-sum check before the bomb rewards.
  std::memset(s.bombScore, 0, sizeof(s.bombScore));
  auto sumUnits = [&]() {
    int total = 0;
    for (int chair = 0; chair < kChairs; ++chair) total += units[chair];
    return total;
  };
  // The sum is 0 only with two chairs on each side. If the partner came out as the first seat
  // itself, one chair would stand against three, and the units are dropped.
  if (sumUnits() != 0) {
    rules::Log("%s", "记分错误1,总和不为0了!");
    for (int chair = 0; chair < 8; ++chair) units[chair] = 0;
  }
  // 5. Bomb rewards: a lone reward counts double.
  int rewarded = 0;
  for (int chair = 0; chair < kChairs; ++chair) rewarded += s.seats[chair].bombReward > 0 ? 1 : 0;
  if (rewarded == 1)
    for (int chair = 0; chair < kChairs; ++chair) s.seats[chair].bombReward *= 2;
  for (int chair = 0; chair < kChairs; ++chair) {
    const int r = s.seats[chair].bombReward;
    if (r <= 0) continue;
    for (int other = 0; other < kChairs; ++other) {
      // A reward of 4 gives its chair 12 and takes 4 from each of the others, so the sum stays 0.
      // bombScore keeps this part on its own for the result record.
      const int delta = other == chair ? 3 * r : -r;
      units[other] += delta;
      s.bombScore[other] += delta;
    }
  }
  // 6.
  if (sumUnits() != 0) {
    rules::Log("%s", "记分错误2,总和不为0了!");
    for (int chair = 0; chair < 8; ++chair) units[chair] = 0;
  }
  return 1;
}

int ZelkGame::ComputeScoreDeltas(const int* units, int* scoreChange, int* depositChange) const {
  const int scoreUnit = host_.HostScoreUnit();
  const int depositUnit = host_.HostDepositUnit();
  for (int chair = 0; chair < 8; ++chair) {
    scoreChange[chair] = units[chair] * scoreUnit;
    // Without a deposit unit the caller's depositChange is left as it was, not set to 0.
    if (depositUnit != 0) depositChange[chair] = units[chair] * depositUnit;
  }
  return 0;
}

// ---- records ----

void ZelkGame::FillTableSettings(StartRecord& head) const {
  const std::string id = host_.HostGameId();
  std::memset(head.gameId, 0, sizeof(head.gameId));
  // At most one byte less than the field is copied, so a long id is cut and the zero set above
  // still ends it.
  std::memcpy(head.gameId, id.data(), std::min(id.size(), sizeof(head.gameId) - 1));
  head.gameNumber = host_.HostGameNumber();
  head.depositUnit = host_.HostDepositUnit();
  head.scoreUnit = host_.HostScoreUnit();
  head.depositGame = host_.HostDepositGameFlag();
  head.allFlag4000 = host_.HostAllFlag4000();
  head.banker = host_.HostBanker();
  head.currentChair = host_.HostCurrentChair();
  head.status = static_cast<std::int32_t>(host_.HostStatus());
  head.turnSeconds = turnSeconds_;
  head.firstTurnSeconds = kFirstTurnSeconds;
  head.constant90 = 90;
  head.constant3 = 3;
  head.leaderPartner = leaderPartner_;
  head.turnedCard = turnedCard_;
  head.turnedPosition = turnedPosition_;
}

void ZelkGame::FillGameState(TableState& out, int chair, bool hideAll, std::uint32_t now) {
  std::memset(&out, 0, sizeof(out));
  FillTableSettings(out.head);
  if (!state_) return;
  TableState& s = *state_;
  const std::uint32_t turnTick = host_.HostTurnTick();
  if (turnTick != 0) {
    const int elapsed = static_cast<int>((now - turnTick) / 1000u);
    // In this record the field carries the seconds already used in the turn, unlike in the start
    // record. It stops five seconds short of the limit: with 30 seconds, 40 elapsed are sent as
    // 25.
    out.head.recordPartner = std::clamp(elapsed, 0, std::max(0, turnSeconds_ - 5));
  }
  // Words 404..6339 of the owned state, then the seats with their counts refreshed.
  std::memcpy(reinterpret_cast<char*>(&out) + offsetof(TableState, lastPlayChair),
              reinterpret_cast<const char*>(&s) + offsetof(TableState, lastPlayChair),
              offsetof(TableState, zero6324) + sizeof(s.zero6324) - offsetof(TableState, lastPlayChair));
  for (int seat = 0; seat < kChairs; ++seat) {
    // The count is refreshed in the owned state first, because the slots below read it from there.
    s.seats[seat].handCount = GetHandCount(seat);
    out.seats[seat] = s.seats[seat];
  }
  const bool viewer = ValidChair(chair) && !hideAll;
  const bool holding = viewer && GetHandCount(chair) > 0;
  const int partner = viewer ? GetPartnerSeat(chair) : -1;
  for (CardSlot& slot : out.slots) {
    // Only cards in a hand can be hidden. Played cards keep what was copied for them.
    if (slot.state != kSlotInHand) continue;
    bool hide = !viewer;
    if (viewer && holding) hide = slot.owner != chair;
    // A viewer who has gone out may also look at the partner's hand; while holding cards, only at
    // their own. With hideAll nobody's hand is shown.
    if (viewer && !holding) hide = slot.owner != chair && slot.owner != partner;
    // Hidden cards show nothing of themselves, not even value, suit or face.
    if (hide) {
      slot.id = -1;
      slot.value = slot.suit = slot.face = 0;
    }
    // For a card in hand this field tells how many cards its owner holds, and it is filled for
    // hidden cards too.
    slot.groupSize = ValidChair(slot.owner) ? s.seats[slot.owner].handCount : 0;
  }
  out.leaderPartner = leaderPartner_;
  out.turnedCard = turnedCard_;
  out.turnedPosition = turnedPosition_;
  if (ValidChair(chair)) out.seats[chair].passedFlag = passed_[chair];
  for (int c = 0; c < 8; ++c) out.chairWords[c] = host_.HostChairWord(c);
  std::memcpy(out.history, history_, sizeof(history_));
  std::memcpy(out.historyTotals, totals_, sizeof(totals_));
}

void ZelkGame::FillStartRecord(StartRecord& out, int chair, bool hide) {
  std::memset(&out, 0, sizeof(out));
  FillTableSettings(out);
  out.cardsPerSeat = kDealtPerSeat;
  // A hidden hand is -1 throughout: 0 would read as a card.
  FillMinusOne(out.ownHand, kHandSlots);
  FillMinusOne(out.partnerHand, kHandSlots);
  if (!hide && ValidChair(chair)) {
    GetSeatCards(chair, out.ownHand);
    bool open = true;
    // The partner's hand is included only if this bit is set for all four chairs; one without it
    // closes all of them.
    for (int c = 0; c < kChairs; ++c) open = open && (host_.HostPlayerWord(c) & 0x1);
    if (open) GetSeatCards(GetPartnerSeat(chair), out.partnerHand);
  }
  for (int c = 0; c < kChairs; ++c) {
    out.handPoints[c] = HandPoints(c);
    // This gives the state the hand totals that AddTrickPoints lowers as point cards are thrown.
    if (state_) state_->handPoints[c] = out.handPoints[c];
  }
  out.recordPartner = recordPartner_;
  out.showHandAllowed = state_ ? state_->showHandAllowed : 0;
}

void ZelkGame::FillTableRecordGame(TableRecord& out) const {
  std::memcpy(out.history, history_, sizeof(history_));
  std::memcpy(out.historyTotals, totals_, sizeof(totals_));
}

void ZelkGame::FillResultBeforeBase(ResultRecord& r) const {
  // The whole record is wiped, so this has to come before anything else writes to it. The hands
  // are then set to -1, since 0 would read as a card.
  std::memset(&r, 0, sizeof(r));
  FillMinusOne(&r.handLeft[0][0], 4 * 32);
  for (int chair = 0; chair < kChairs; ++chair) {
    r.place[chair] = state_ ? state_->place[chair] : 0;
    r.handLeftCount[chair] = GetSeatCards(chair, r.handLeft[chair]);
    std::copy(dealtHands_[chair], dealtHands_[chair] + kHandCapacity, r.dealtHands[chair]);
  }
  r.nextStepSeconds = 5;
}

void ZelkGame::FillResultAfterBase(ResultRecord& r) const {
  const int scoreUnit = host_.HostScoreUnit();
  for (int chair = 0; chair < kChairs; ++chair) {
    // bombScore and the other values here are left by CalcScores, so the scores must be worked out
    // before this runs.
    r.countedPoints[chair] = state_ ? state_->bombScore[chair] * scoreUnit : 0;
    r.finalPoints[chair] = state_ ? state_->finalPoints[chair] : 0;
  }
  r.multiplier = winStreak_;
  r.endKind = endKind_;
  r.heldChairs[0] = losingPair_[0];
  r.heldChairs[1] = losingPair_[1];
}

int ZelkGame::BaseScore(int collected) const {
  const int configured =
      plat::GetProfileInt(GetServerIniPath(), "basescore", RoomKey(host_.HostRoomId()), 0);
  // 0 is what a missing entry reads as, so only a positive setting replaces the collected value.
  return configured > 0 ? configured : collected;
}

void ZelkGame::ApplyResultHistory(const ResultRecord& r) {
  const int g = host_.HostGameNumber();
  // Game numbers start at 1; a lower one would give a negative column below.
  if (g <= 0) return;
  const bool deposit = host_.HostDepositUnit() != 0;
  for (int chair = 0; chair < kChairs; ++chair) {
    const int value = deposit ? r.depositChange[chair] : r.scoreChange[chair];
    // The history is a ring of 30 games: game 31 lands in column 0 and replaces game 1. The totals
    // keep the replaced games and so can differ from the sum of the row.
    history_[chair][(g - 1) % 30] = value;
    totals_[chair] += value;
  }
}
