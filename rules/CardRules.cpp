// The card-pattern rules base: card parameters, value counts, the general play check, bidding,
// and the pattern family answered by the installed engine.
#include "rules/CardRules.h"
#include "rules/WireCodes.h"

#include <algorithm>
#include <cstring>

// Keeps the table side of a card game, its status bits, bids and per-value card counts, and passes
// questions about reading and comparing plays to the engine behind patterns_. A submitted play
// goes through OnPlayCards, which checks turn and status, then ownership through HasCards, then
// the pattern through the engine. Bids gather in bids_ through OnBid until it reports the bidding
// done; FinishBidding then switches the status bits and gives the turn to banker_. The engine is
// built from the clamped card total and deck count, so those members must be initialised before
// it.
CCardRules::CCardRules(int roomId, int roomValueA, int roomValueB, int chairs, std::uint32_t options,
                       int option2, int unused, int cardTotal, int decks, int handCapacity, int spare1,
                       int valueSlots, int faces, int spare2, const std::uint8_t* optionTable, int turnSeconds,
                       int spare3, int spare4, int topBid, int bottomBid, int defaultBid, CardValueFn value,
                       CardSuitFn suit, CardFaceFn face, CardScoreFn score, CardOrderFn cardOrder,
                       ValueOrderFn valueOrder)
    : CTableBase(roomId, roomValueA, roomValueB, chairs, options, option2, unused),
      cardTotal_(std::clamp(cardTotal, 0, 216)),
      decks_(std::clamp(decks, 1, 4)),
      handCapacity_(std::clamp(handCapacity, 0, 64)),
      spare1_(spare1),
      valueSlots_(valueSlots),
      faces_(faces),
      spare2_(spare2),
      turnSeconds_(turnSeconds),
      spare3_(spare3),
      spare4_(spare4),
      topBid_(topBid),
      bottomBid_(bottomBid),
      defaultBid_(defaultBid),
      ownPatterns_(std::make_unique<CardPatterns>(cardTotal_, decks_, static_cast<int>(options))),
      patterns_(ownPatterns_.get()) {
  // Copies the full size of optionTable_, so a table that is passed in must be at least that long.
  // A null pointer skips the copy.
  if (optionTable) std::memcpy(optionTable_, optionTable, sizeof(optionTable_));
  // The rules object built last decides the card properties for the whole process.
  InstallCardCallbacks(value, suit, face, score, cardOrder, valueOrder);
  // Must come after the member initialisers, because Reset copies defaultBid_ into currentBid_.
  // The qualified name states that no derived Reset runs here, as the derived part does not exist
  // yet.
  CCardRules::Reset(1);
}

// The derived part is already destroyed at this point, so only this class's Reset can run.
CCardRules::~CCardRules() { CCardRules::Reset(1); }

// ---- table-base operations ----

void CCardRules::Reset(int full) {
  // The argument matters only to the base; the card fields below are cleared whatever its value.
  CTableBase::Reset(full);
  std::memset(reserved_, 0, sizeof(reserved_));
  std::memset(valueCounts_, 0, sizeof(valueCounts_));
  // With the count at 0 the next accepted bid is stored in bids_[0].
  bidCount_ = 0;
  std::fill(std::begin(bids_), std::end(bids_), BidEntry{});
  // This is also the starting mark that OnBid compares against when it settles a one-turn auction.
  currentBid_ = defaultBid_;
}

int CCardRules::GetTableRecordSize() const { return static_cast<int>(sizeof(TableRecord)); }

// The size is in bytes although the record is addressed as 32-bit words. A null or short buffer is
// left untouched and gives 0.
int CCardRules::FillTableRecord(std::int32_t* record, int size) {
  if (record == nullptr || size < static_cast<int>(sizeof(TableRecord))) return 0;
  // Clearing comes before the base fill, so fields the base does not write read as zero.
  std::memset(record, 0, sizeof(TableRecord));
  CTableBase::FillTableRecord(record, size);
  return static_cast<int>(sizeof(TableRecord));
}

// Returns 0 on success as well as on bad input, so the result cannot be used to tell whether the
// record was filled.
int CCardRules::FillGameState(std::int32_t* record, int size, int, int) {
  if (record == nullptr || size <= 0) return 0;
  std::memset(record, 0, static_cast<std::size_t>(size));
  // Has to follow the clear, which would otherwise wipe the settings.
  FillTableSettings(record, size);
  return 0;
}

int CCardRules::FillStartRecord(std::int32_t* record, int size, int, int) {
  if (record == nullptr || size <= 0) return 0;
  std::memset(record, 0, static_cast<std::size_t>(size));
  FillTableSettings(record, size);
  return 0;
}

int CCardRules::GetResultRecordSize() const { return static_cast<int>(kResultRecordCardSize); }

int CCardRules::PickNextBanker() { return banker_; }

std::uint32_t CCardRules::EnterPlaying() {
  SetStatusBits(0x101);
  return status_;
}

std::uint32_t CCardRules::LeavePlaying() {
  SetStatus(0);
  return status_;
}

// ---- card operations and their defaults ----

int CCardRules::IsGameRequest(int id) const {
  // Both ranges include their end values, and an id between the two ranges is not a game request.
  return (id >= kGameMsgSysFirst && id <= kGameMsgSysLast) || (id >= kGameMsgExFirst && id <= kGameMsgExLast) ? 1 : 0;
}

// Called by FillGameState and FillStartRecord on a buffer already zeroed for `size` bytes, so an
// override needs to write only the fields that are not zero.
void CCardRules::FillTableSettings(std::int32_t*, int) {}
int CCardRules::DealOneCard(int) { return 0; }
int CCardRules::MoveCard(int, int, int) { return 1; }
int CCardRules::CardHookA() { return 0; }
int CCardRules::CardHookB() { return 0; }
int CCardRules::SetCardOwnerState(int, int, int) { return 0; }
void CCardRules::CollectTrickCards(int) {}
void CCardRules::EndTrick() {}
int CCardRules::GetHighestCard(int) { return 0; }
// While this default is in force, HasCards refuses every id except the -1 filler, so no real card
// can be played.
CardSlot* CCardRules::FindCardSlot(int) { return nullptr; }
int CCardRules::GetSeatCards(int, int*) { return 0; }

// An empty selection passes with 1; callers that need at least one card must check that
// themselves, as OnPlayCards does.
int CCardRules::HasCards(int chair, const int* ids, int n) {
  if (ids == nullptr || n < 0 || n > kPlayMaxCards) return 0;
  for (int i = 0; i < n; ++i) {
    // Filler is skipped before the duplicate test, so {7, -1, -1} passes that test while {7, -1,
    // 7} fails on its third entry.
    if (ids[i] == -1) continue;
    // Each card at most once, and only from the chair's hand.
    for (int j = 0; j < i; ++j)
      if (ids[j] == ids[i]) return 0;
    const CardSlot* slot = FindCardSlot(ids[i]);
    if (slot == nullptr || slot->owner != chair || slot->state != kSlotInHand) return 0;
  }
  return 1;
}

// The chair test still matters beside the equality: if currentChair_ holds no seat, an equally
// invalid chair would otherwise match it.
int CCardRules::CanPlayNow(int chair) {
  return (status_ & kStatusCards) && IsValidChair(chair) && chair == currentChair_ ? 1 : 0;
}

// Judges a play without applying it. The reading list is local, and the record's chair is the one
// field written here, after every check has passed.
int CCardRules::OnPlayCards(ThrowRecord& record, int chair) {
  if ((status_ & kStatusCards) == 0 || chair != currentChair_ || !IsValidChair(chair)) return 0;
  const int count = record.play.count;
  // The count comes from the record and sets the length of the copy below, so it must be bounded
  // before the fixed array is filled.
  if (count < 1 || count > kPlayMaxCards) return 0;
  int ids[kPlayMaxCards];
  // Later calls receive the whole array rather than `count` entries, so the unused tail has to
  // read as no card.
  FillMinusOne(ids, kPlayMaxCards);
  std::copy(record.play.ids, record.play.ids + count, ids);
  if (!HasCards(chair, ids, count)) return 0;
  // HasCards lets -1 through, so this demands a real card in every claimed place: {12, -1, 15}
  // with a count of 3 holds only two.
  if (CountValidCards(ids, kPlayMaxCards) != count) return 0;
  PlayList list;
  // Matchers append at list->count, so the count must start at zero.
  std::memset(&list, 0, sizeof(list));
  // The type claimed by the record goes in as the mask, and the play is refused when no reading is
  // found.
  if (!MatchPlays(chair, ids, kPlayMaxCards, &list, static_cast<std::uint32_t>(record.play.type))) return 0;
  // Replaces whatever chair the record carried with the one that was checked.
  record.chair = chair;
  return 1;
}

int CCardRules::ApplyPlay(ThrowRecord&) {
  SetStatus(0x101);
  return 0;
}

int CCardRules::AccountTurnTime(int) { return 0; }
void CCardRules::RecordBomb(const ThrowRecord&) {}
int CCardRules::CardHookC() { return 0; }
void CCardRules::EnterPlayingState() { SetStatus(0x101); }
int CCardRules::OnThrowAccepted(ThrowRecord&) { return 1; }
int CCardRules::OnPass(PassRecord&, int) { return 1; }
void CCardRules::SetLevelValue(int) {}
// Not forwarded to patterns_, which has its own level taken from its level word or its default.
int CCardRules::GetLevelValue() const { return 0; }
int CCardRules::CountValidCards(const int* ids, int n) const { return patterns_->CountValidCards(ids, n); }

// Sums the per-value counts instead of looking at card slots, so the answer is only as current as
// valueCounts_; after Reset it is 0.
int CCardRules::GetHandCount(int chair) const {
  if (!InChairs(chair)) return 0;
  int sum = 0;
  for (int v = 0; v < kValueSlots; ++v) sum += valueCounts_[chair][v];
  return sum;
}

int CCardRules::GetPartnerSeat(int chair) { return GetNextChair(GetNextChair(chair)); }

// ---- bidding ----

int CCardRules::OnBid(const std::int32_t* record, int* done) {
  // Cleared first, so a refused bid also reports that the bidding goes on.
  if (done) *done = 0;
  if (record == nullptr) return 0;
  const int chair = record[3];
  const int passed = record[4];
  const int bid = record[5];
  // The table holds 32 bids, and only a seated chair bids.
  if (bidCount_ >= kBidEntries || !IsValidChair(chair)) return 0;
  bidCount_ += 1;
  BidEntry& entry = bids_[bidCount_ - 1];
  entry.chair = chair;
  entry.passed = passed;
  entry.bid = bid;
  // Chooses the direction for both tests below: descending auctions favour low bids and end at
  // bottomBid_, the others favour high bids and end at topBid_.
  const bool descending = (options_ & kOptDescendingBids) != 0;
  bool finished = false;
  // A bid at the limit ends the auction at once, even if other chairs have not spoken. Passes are
  // excluded because their bid value carries no meaning.
  if (!passed && (descending ? bid <= bottomBid_ : bid >= topBid_)) {
    currentBid_ = bid;
    SetBanker(chair);
    finished = true;
  } else if ((options_ & kOptOneTurnBids) && bidCount_ >= chairs_) {
    // Reached once as many entries as chairs are stored and none hit the limit. Earlier bids left
    // currentBid_ alone, so the loop settles the whole round from its starting value.
    finished = true;
    bool allPassed = true;
    for (int k = 0; k < chairs_ && k < bidCount_; ++k) {
      const BidEntry& b = bids_[k];
      if (b.passed) continue;
      allPassed = false;
      // Equality counts, so a tie goes to the later bidder. Ascending from 0, with bids 1, 2,
      // pass, 2 and a higher limit, the mark goes 1, 2, 2 and the fourth bidder becomes banker.
      if (descending ? b.bid <= currentBid_ : b.bid >= currentBid_) {
        currentBid_ = b.bid;
        SetBanker(b.chair);
      }
    }
    // No banker is set when everyone passes, so banker_ keeps its earlier value.
    if (allPassed) currentBid_ = defaultBid_;
  }
  if (done) *done = finished ? 1 : 0;
  // The turn moves only while bidding continues; once it is done, FinishBidding chooses the next
  // chair.
  if (!finished) SetCurrentChair(GetNextChair(currentChair_));
  return 1;
}

int CCardRules::FinishBidding() {
  ClearStatusBits(0x10);
  SetStatusBits(0x100);
  // The status and current chair are set before the hook below, so an override of it sees the
  // table ready for play.
  SetCurrentChair(banker_);
  OnBiddingFinished();
  return 1;
}

int CCardRules::OnBiddingFinished() { return 1; }

// ---- the pattern family ----

int CCardRules::CountByValue(const int* ids, int n, int* counts, int size, int* wild) const {
  return patterns_->CountByValue(ids, n, counts, size, wild);
}
// The engine calls its own methods, not these forwarders: MatchGroupLoop counts through the
// engine's CountByValue. Overriding one here therefore affects direct callers only, and a change
// of rule belongs in the engine.
int CCardRules::IsWildCard(int id) const { return patterns_->IsWildCard(id); }
int CCardRules::IsWildValue(int value) const { return patterns_->IsWildValue(value); }
int CCardRules::SumCounts(const int* counts, int size, int excluded) const {
  return patterns_->SumCounts(counts, size, excluded);
}
int CCardRules::FindValueAtLeast(const int* counts, int size, int need, int wild) const {
  return patterns_->FindValueAtLeast(counts, size, need, wild);
}
int CCardRules::FindValueGroup(const int* counts, int size, int groupSize, int wild, std::uint32_t key) const {
  return patterns_->FindValueGroup(counts, size, groupSize, wild, key);
}
int CCardRules::FindTwoGroups(const int* counts, int size, int size1, int size2, int wild, std::uint32_t key,
                              int* value1, int* value2) const {
  return patterns_->FindTwoGroups(counts, size, size1, size2, wild, key, value1, value2);
}
// Counts and wild total are both passed writable, so hand in a copy if the original numbers are
// still needed.
int CCardRules::TakeValueGroup(int* counts, int size, int need, int* wild) const {
  return patterns_->TakeValueGroup(counts, size, need, wild);
}
int CCardRules::MatchPlays(int chair, const int* ids, int n, PlayList* list, std::uint32_t mask) const {
  return patterns_->MatchPlays(chair, ids, n, list, mask);
}
int CCardRules::CanBeat(const PlayRecord& table, const PlayRecord& candidate) const {
  return patterns_->CanBeat(table, candidate);
}
int CCardRules::PickStrongestPlay(PlayList* list) const { return patterns_->PickStrongestPlay(list); }
// The reference rises with each reading taken. Against a table key of 6, same-type readings with
// keys 5, 8 and 7 leave 8, since 7 no longer beats the reference.
int CCardRules::PickBeatingPlay(const PlayRecord& table, PlayList* list) const {
  return patterns_->PickBeatingPlay(table, list);
}
int CCardRules::FindHigherValue(const int* counts, int size, std::uint32_t key) const {
  return patterns_->FindHigherValue(counts, size, key);
}
int CCardRules::MoveCardsOfValue(int* playIds, int capacity, int* source, int sourceN, int value, int n,
                                 int suit) const {
  return patterns_->MoveCardsOfValue(playIds, capacity, source, sourceN, value, n, suit);
}
int CCardRules::MatchSingle(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchSingle(ids, n, valid, list);
}
int CCardRules::FindBiggerSingle(const int* hand, int n, PlayRecord* p) const {
  return patterns_->FindBiggerSingle(hand, n, p);
}
int CCardRules::MatchPair(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchPair(ids, n, valid, list);
}
// The counts and wild total must describe this same hand: a value is chosen from the table, but
// the ids are then taken from the hand.
int CCardRules::FindBiggerPair(const int* hand, int n, const int* counts, int size, int wild,
                               PlayRecord* p) const {
  return patterns_->FindBiggerPair(hand, n, counts, size, wild, p);
}
int CCardRules::MatchTriple(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchTriple(ids, n, valid, list);
}
int CCardRules::FindBiggerTriple(const int* hand, int n, const int* counts, int size, int wild,
                                 PlayRecord* p) const {
  return patterns_->FindBiggerTriple(hand, n, counts, size, wild, p);
}
int CCardRules::MatchBomb(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchBomb(ids, n, valid, list);
}
// With 10000 added per card past four, six cards add 20000 and five add 10000, so size outranks
// value while the base keys stay below 10000.
int CCardRules::FindBiggerBomb(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                               int bombSize) const {
  return patterns_->FindBiggerBomb(hand, n, counts, size, wild, p, bombSize);
}
int CCardRules::MatchSameValueGroup(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchSameValueGroup(ids, n, valid, list);
}
int CCardRules::FindBiggerSameValueGroup(const int* hand, int n, const int* counts, int size, int wild,
                                         PlayRecord* p, int groupSize) const {
  return patterns_->FindBiggerSameValueGroup(hand, n, counts, size, wild, p, groupSize);
}
int CCardRules::MatchTripleWithPair(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchTripleWithPair(ids, n, valid, list);
}
int CCardRules::FindBiggerTripleWithPair(const int* hand, int n, const int* counts, int size, int wild,
                                         PlayRecord* p) const {
  return patterns_->FindBiggerTripleWithPair(hand, n, counts, size, wild, p);
}
int CCardRules::MatchStraight(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchStraight(ids, n, valid, list);
}
// Runs go from '3' up to 'A', twelve values, so a length of 5 has eight possible starts, '3' to
// '10'.
int CCardRules::FindBiggerStraight(const int* hand, int n, const int* counts, int size, int wild,
                                   PlayRecord* p, int length) const {
  return patterns_->FindBiggerStraight(hand, n, counts, size, wild, p, length);
}
int CCardRules::MatchPairRun(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchPairRun(ids, n, valid, list);
}
// The last argument counts values, not cards: 3 pairs need six ids.
int CCardRules::FindBiggerPairRun(const int* hand, int n, const int* counts, int size, int wild,
                                  PlayRecord* p, int pairs) const {
  return patterns_->FindBiggerPairRun(hand, n, counts, size, wild, p, pairs);
}
int CCardRules::MatchTripleRun(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchTripleRun(ids, n, valid, list);
}
int CCardRules::FindBiggerTripleRun(const int* hand, int n, const int* counts, int size, int wild,
                                    PlayRecord* p, int triples) const {
  return patterns_->FindBiggerTripleRun(hand, n, counts, size, wild, p, triples);
}
int CCardRules::MatchTriplePairRun(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchTriplePairRun(ids, n, valid, list);
}
int CCardRules::FindBiggerTriplePairRun(const int* hand, int n, const int* counts, int size, int wild,
                                        PlayRecord* p, int units) const {
  return patterns_->FindBiggerTriplePairRun(hand, n, counts, size, wild, p, units);
}
int CCardRules::MatchStraightFlush(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchStraightFlush(ids, n, valid, list);
}
int CCardRules::FindBiggerStraightFlush(const int* hand, int n, const int* counts, int size, int wild,
                                        PlayRecord* p, int length) const {
  return patterns_->FindBiggerStraightFlush(hand, n, counts, size, wild, p, length);
}
int CCardRules::MatchFourJokers(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchFourJokers(ids, n, valid, list);
}
int CCardRules::FindFourJokers(const int* hand, int n, const int* counts, int size, int wild,
                               PlayRecord* p) const {
  return patterns_->FindFourJokers(hand, n, counts, size, wild, p);
}
// Unlike the other pattern matchers this has no search counterpart, so it can name a selection but
// gives a hint nothing bigger to find.
int CCardRules::MatchAnyCards(const int* ids, int n, int valid, PlayList* list) const {
  return patterns_->MatchAnyCards(ids, n, valid, list);
}
