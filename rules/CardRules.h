// CCardRules: what every card game of the family adds to the table base - the card parameters and
// the process-wide card callbacks, per-seat value counts, the pattern family (answered by a
// pattern engine: CardPatterns here, the game's own in the game class), a general play check and
// a bidding auction.
//
// The throw and pass operations take the chair from the owner (the connection's seat), never from
// the record.
#pragma once

#include <cstdint>
#include <memory>

#include "rules/CardPatterns.h"
#include "rules/Cards.h"
#include "rules/Records.h"
#include "rules/TableBase.h"

// One entry of the bid table: chair, pass flag, bid, four spare words.
struct BidEntry {
  // Seven 32-bit words, all zero by default. A zeroed entry looks the same as a bid of 0 by chair
  // 0, so the table only makes sense together with its entry count.
  std::int32_t chair = 0, passed = 0, bid = 0, spare[4] = {};
};

// Adds card parameters, seat counts and the auction to the table base. Pattern questions go to the
// engine behind patterns_, which a derived game can swap through UsePatterns, while card
// properties come from process-wide callbacks and so are shared with the other tables in the
// process.
class CCardRules : public CTableBase {
 public:
  static constexpr int kBidEntries = 32;
  // This and the next constant are single bits, 21 and 20, so a game can set either, both or
  // neither in its options word.
  static constexpr std::uint32_t kOptDescendingBids = 0x200000;
  static constexpr std::uint32_t kOptOneTurnBids = 0x100000;

  // Most parameters are plain ints, so two swapped arguments still compile; check a call against
  // this order one by one. The six trailing function pointers concern process-wide state rather
  // than this object: a table built with different callbacks changes card values for tables
  // already running.
  CCardRules(int roomId, int roomValueA, int roomValueB, int chairs, std::uint32_t options, int option2,
             int unused, int cardTotal, int decks, int handCapacity, int spare1, int valueSlots, int faces,
             int spare2, const std::uint8_t* optionTable, int turnSeconds, int spare3, int spare4, int topBid,
             int bottomBid, int defaultBid, CardValueFn value, CardSuitFn suit, CardFaceFn face,
             CardScoreFn score, CardOrderFn cardOrder, ValueOrderFn valueOrder);
  ~CCardRules() override;

  // ---- table-base operations replaced here ----
  void Reset(int full) override;
  int GetTableRecordSize() const override;
  int FillTableRecord(std::int32_t* record, int size) override;
  int FillGameState(std::int32_t* record, int size, int chair, int hideAll) override;
  int FillStartRecord(std::int32_t* record, int size, int chair, int hide) override;
  int GetResultRecordSize() const override;
  int PickNextBanker() override;
  std::uint32_t EnterPlaying() override;
  std::uint32_t LeavePlaying() override;

  // ---- operations added here, in slot order ----
  virtual int IsGameRequest(int id) const;
  virtual void FillTableSettings(std::int32_t* record, int size);
  virtual int DealOneCard(int chair);
  virtual int MoveCard(int from, int to, int id);
  virtual int CardHookA();
  virtual int CardHookB();
  virtual int SetCardOwnerState(int id, int owner, int state);
  virtual void CollectTrickCards(int chair);
  virtual void EndTrick();
  virtual int GetHighestCard(int chair);
  virtual CardSlot* FindCardSlot(int id);
  // Takes no capacity, so the caller must supply a buffer large enough for the seat's cards.
  virtual int GetSeatCards(int chair, int* out);
  virtual int HasCards(int chair, const int* ids, int n);
  // The chair is the owner's word for who sent the record.
  virtual int CanPlayNow(int chair);
  virtual int OnPlayCards(ThrowRecord& record, int chair);
  // Unlike OnPlayCards, this gets no separate chair, so the owner's chair has to be settled before
  // a play reaches this step.
  virtual int ApplyPlay(ThrowRecord& record);
  virtual int AccountTurnTime(int chair);
  virtual void RecordBomb(const ThrowRecord& record);
  virtual int CardHookC();
  virtual void EnterPlayingState();
  virtual int OnThrowAccepted(ThrowRecord& record);
  virtual int OnPass(PassRecord& record, int chair);
  virtual void SetLevelValue(int level);
  virtual int GetLevelValue() const;
  virtual int CountValidCards(const int* ids, int n) const;
  virtual int GetHandCount(int chair) const;
  virtual int GetPartnerSeat(int chair);
  // Bid record: chair at word 3, pass flag at word 4, bid at word 5.
  virtual int OnBid(const std::int32_t* record, int* done);
  virtual int FinishBidding();
  virtual int OnBiddingFinished();
  // From here through MatchAnyCards the operations are const: they cannot change this object's
  // plain members and hand results back through the return value or the caller's pointers. That
  // lets them be asked about a hand that is only being considered. A `counts` argument is indexed
  // by card value, not by card id.
  virtual int CountByValue(const int* ids, int n, int* counts, int size, int* wild) const;
  virtual int IsWildCard(int id) const;
  // Takes a value, not an id, and the two are easy to mix up: value 14 is the small joker, while
  // id 14 is a suited card whose default value is 14 % 13 + 1 = 2.
  virtual int IsWildValue(int value) const;
  virtual int SumCounts(const int* counts, int size, int excluded) const;
  virtual int FindValueAtLeast(const int* counts, int size, int need, int wild) const;
  virtual int FindValueGroup(const int* counts, int size, int groupSize, int wild, std::uint32_t key) const;
  virtual int FindTwoGroups(const int* counts, int size, int size1, int size2, int wild, std::uint32_t key,
                            int* value1, int* value2) const;
  // Here `counts` and `wild` are writable, unlike in the Find operations, so a caller that still
  // needs its original tally should pass a copy.
  virtual int TakeValueGroup(int* counts, int size, int need, int* wild) const;
  virtual int MatchPlays(int chair, const int* ids, int n, PlayList* list, std::uint32_t mask) const;
  virtual int CanBeat(const PlayRecord& table, const PlayRecord& candidate) const;
  virtual int PickStrongestPlay(PlayList* list) const;
  virtual int PickBeatingPlay(const PlayRecord& table, PlayList* list) const;
  virtual int FindHigherValue(const int* counts, int size, std::uint32_t key) const;
  // Both arrays are writable, and `source` may be altered as well as `playIds`; pass a copy of the
  // hand if the original must stay intact.
  virtual int MoveCardsOfValue(int* playIds, int capacity, int* source, int sourceN, int value, int n,
                               int suit) const;
  virtual int MatchSingle(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerSingle(const int* hand, int n, PlayRecord* p) const;
  virtual int MatchPair(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerPair(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p) const;
  virtual int MatchTriple(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTriple(const int* hand, int n, const int* counts, int size, int wild,
                               PlayRecord* p) const;
  virtual int MatchBomb(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerBomb(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                             int bombSize) const;
  virtual int MatchSameValueGroup(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerSameValueGroup(const int* hand, int n, const int* counts, int size, int wild,
                                       PlayRecord* p, int groupSize) const;
  virtual int MatchTripleWithPair(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTripleWithPair(const int* hand, int n, const int* counts, int size, int wild,
                                       PlayRecord* p) const;
  virtual int MatchStraight(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerStraight(const int* hand, int n, const int* counts, int size, int wild,
                                 PlayRecord* p, int length) const;
  virtual int MatchPairRun(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerPairRun(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                                int pairs) const;
  virtual int MatchTripleRun(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTripleRun(const int* hand, int n, const int* counts, int size, int wild,
                                  PlayRecord* p, int triples) const;
  virtual int MatchTriplePairRun(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerTriplePairRun(const int* hand, int n, const int* counts, int size, int wild,
                                      PlayRecord* p, int units) const;
  virtual int MatchStraightFlush(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindBiggerStraightFlush(const int* hand, int n, const int* counts, int size, int wild,
                                      PlayRecord* p, int length) const;
  virtual int MatchFourJokers(const int* ids, int n, int valid, PlayList* list) const;
  virtual int FindFourJokers(const int* hand, int n, const int* counts, int size, int wild,
                             PlayRecord* p) const;
  virtual int MatchAnyCards(const int* ids, int n, int valid, PlayList* list) const;

  // ---- the owner's side ----
  int CardTotal() const { return cardTotal_; }
  int Decks() const { return decks_; }
  int HandCapacity() const { return handCapacity_; }
  int CurrentBid() const { return currentBid_; }
  int BidCount() const { return bidCount_; }
  // Numbers start at 1: Bid(1) is bids_[0] and Bid(32) is bids_[31]. A number outside 1..32, such
  // as 0 or 33, yields the first entry instead of reading past the array. The check ignores
  // bidCount_, so compare with BidCount() to know whether an entry was filled.
  const BidEntry& Bid(int number) const { return bids_[number >= 1 && number <= kBidEntries ? number - 1 : 0]; }
  const CardPatterns& Patterns() const { return *patterns_; }

 protected:
  // The game class answers the pattern questions with its own engine.
  void UsePatterns(const CardPatterns* patterns) { patterns_ = patterns ? patterns : ownPatterns_.get(); }

  // The fields from here to defaultBid_ have no initializer, apart from optionTable_, so the
  // constructor must set each of them before anything reads it.
  int cardTotal_;
  int decks_;
  int handCapacity_;
  int spare1_;
  int valueSlots_;
  int faces_;
  int spare2_;
  // Storage inside the object, zero until filled, so later reads do not depend on how long the
  // constructor's pointer stays valid.
  std::uint8_t optionTable_[64] = {};
  int turnSeconds_;
  int spare3_;
  int spare4_;
  int topBid_;
  int bottomBid_;
  int defaultBid_;
  int bidCount_ = 0;
  // Holds 32 entries, with entry number k at index k - 1; bidCount_ must not grow past
  // kBidEntries.
  BidEntry bids_[kBidEntries] = {};
  int currentBid_ = 0;
  // One row per chair, one column per card value. With the default callback ids 0 and 54 both add
  // to column 1, the jokers use columns 14 and 15, and no valid card lands in column 0.
  int valueCounts_[kMaxChairs][kValueSlots] = {};
  std::int32_t reserved_[33] = {};

 private:
  // Owns the built-in engine and frees it with the table. It is declared before patterns_ because
  // members are initialized in declaration order, which lets patterns_ start from this pointer.
  std::unique_ptr<CardPatterns> ownPatterns_;
  // Borrowed, never deleted through this pointer: an engine given to UsePatterns must outlive its
  // use here. Passing null there switches back to ownPatterns_. Patterns() dereferences this
  // without a test, so it must not be null by then.
  const CardPatterns* patterns_;
};
