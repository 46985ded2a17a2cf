// This game's rules object: the table base and card base operations answered by the game.
#include "rules/WireCodes.h"
#include "rules/ZelkRules.h"

#include <cstring>

// The base is built first, from fixed settings and the default card callbacks, and then game_
// takes this object as its ZelkTableHost. The cast compiles because a private base is accessible
// inside its own class, and both bases already exist by the time the member is built.
CZelkRules::CZelkRules()
    : CCardRules(-1, -1, 1, 4, 0, 0, 3, 108, 2, 32, 0, 16, 13, 0, nullptr, 30, 4, 2, 400, 0, 100,
                 &DefaultCardValue, &DefaultCardSuit, &DefaultCardFace, &DefaultCardScore, &DefaultCardOrder,
                 &DefaultValueOrder),
      game_(new ZelkGame(static_cast<ZelkTableHost&>(*this))) {
  game_->SetOptions(static_cast<int>(options_));
  // The base now holds a pointer into an object owned by game_, so it must be taken back before
  // game_ is destroyed.
  UsePatterns(&game_->Patterns());
  CZelkRules::Reset(1);
}

// Resets while game_ is still alive, then clears the base's pattern pointer. Members are destroyed
// before base classes, so without the second call the base destructor would run while still
// holding a pointer to destroyed patterns.
CZelkRules::~CZelkRules() {
  CZelkRules::Reset(1);
  UsePatterns(nullptr);
}

// The length is bounded by the array, so an id that fills gameId_ with no terminating zero is
// still read correctly and not past its end.
std::string CZelkRules::HostGameId() const {
  return std::string(gameId_, strnlen(gameId_, sizeof(gameId_)));
}

// ---- table life ----

void CZelkRules::Reset(int full) {
  // The base goes first, so the game resets on top of table fields that are already reset. Any
  // nonzero argument counts as a full reset for the game.
  CCardRules::Reset(full);
  if (game_) game_->Reset(full != 0);
}

void CZelkRules::ResetRound() {
  CCardRules::ResetRound();
  game_->ResetRound();
}

// The result is a fixed 1 and carries nothing back from the game's deal.
int CZelkRules::DealCards() {
  game_->DealCards();
  return 1;
}

void CZelkRules::CreateGameState() { game_->CreateGameState(); }

// Like the other record sizes here, this is in bytes, although the fill calls take a pointer to
// 32-bit words. A buffer sized by this number as a word count would be four times too large.
int CZelkRules::GetTableRecordSize() const { return static_cast<int>(sizeof(TableRecord)); }

int CZelkRules::FillTableRecord(std::int32_t* record, int size) {
  // The base writes its part first, and a 0 from it ends the call before the game's part is
  // written. On success the return value is the size of the whole TableRecord, whatever nonzero
  // value the base gave.
  if (CCardRules::FillTableRecord(record, size) == 0) return 0;
  game_->FillTableRecordGame(*reinterpret_cast<TableRecord*>(record));
  return static_cast<int>(sizeof(TableRecord));
}

int CZelkRules::GetGameStateSize() const { return static_cast<int>(sizeof(TableState)); }

int CZelkRules::FillGameState(std::int32_t* record, int size, int chair, int hideAll) {
  // A null or short buffer gives 0 and stays untouched; otherwise the return value is the number
  // of bytes in the record.
  if (record == nullptr || size < static_cast<int>(sizeof(TableState))) return 0;
  game_->FillGameState(*reinterpret_cast<TableState*>(record), chair, hideAll != 0, Now());
  return static_cast<int>(sizeof(TableState));
}

int CZelkRules::GetStartRecordSize() const { return static_cast<int>(sizeof(StartRecord)); }

int CZelkRules::FillStartRecord(std::int32_t* record, int size, int chair, int hide) {
  if (record == nullptr || size < static_cast<int>(sizeof(StartRecord))) return 0;
  game_->FillStartRecord(*reinterpret_cast<StartRecord*>(record), chair, hide != 0);
  return static_cast<int>(sizeof(StartRecord));
}

int CZelkRules::GetResultRecordSize() const { return static_cast<int>(sizeof(ResultRecord)); }

// Not idempotent (the streak, the last winning pair, a lone bomb reward): once per game.
int CZelkRules::BuildGameResult(std::int32_t* record, int a, int b) {
  if (record == nullptr) return 0;
  auto& result = *reinterpret_cast<ResultRecord*>(record);
  // The game fills the same record on both sides of the base's step, so the three calls must keep
  // this order. The middle one names CTableBase directly and so passes over any version in
  // CCardRules.
  game_->FillResultBeforeBase(result);
  CTableBase::BuildGameResult(record, a, b);
  game_->FillResultAfterBase(result);
  return 1;
}

// A constant, as is IsPlaying below: neither looks at the status bits, so setting or clearing them
// does not change these answers.
bool CZelkRules::IsIdle() const { return false; }
int CZelkRules::GetNextChair(int chair) { return game_->GetNextChair(chair); }
int CZelkRules::StartTurns() { return game_->StartTurns(); }
int CZelkRules::PickBanker() { return game_->PickBanker(); }
int CZelkRules::PickNextBanker() { return game_->PickNextBanker(); }

// Returns the whole status word as it stands after the change, not just the bits named here.
std::uint32_t CZelkRules::EnterPlaying() {
  SetStatusBits(0x11);
  return status_;
}

// Only the units array reaches the game; the record and both integers are ignored.
int CZelkRules::CalcScores(std::int32_t*, int, int, std::int32_t* units) { return game_->CalcScores(units); }

void CZelkRules::SetResultStakeUnit(std::int32_t* record) {
  CCardRules::SetResultStakeUnit(record);
  // Written after the base call so that the game's value is the one left in baseScore.
  reinterpret_cast<ResultRecord*>(record)->baseScore = game_->BaseScore(CollectScores(0));
}

void CZelkRules::ApplyResultToPlayers(const std::int32_t* record) {
  CCardRules::ApplyResultToPlayers(record);
  game_->ApplyResultHistory(*reinterpret_cast<const ResultRecord*>(record));
}

// The offset is added to a 32-bit word pointer, so kUnits counts words, not bytes. The game gets
// only the record from that point on, not its start.
int CZelkRules::ComputeScoreDeltas(std::int32_t* record, int, std::int32_t* scoreChanges,
                                   std::int32_t* depositChanges) {
  return game_->ComputeScoreDeltas(record + result_words::kUnits, scoreChanges, depositChanges);
}

bool CZelkRules::IsPlaying() const { return true; }

int CZelkRules::GetAutoPlayChair(int chair, int seconds) { return game_->GetAutoPlayChair(chair, seconds, Now()); }

int CZelkRules::CalcChairScore(int a, int b, int c) const { return game_->CalcChairScore(a, b, c); }

// The conditional operator binds more loosely than the tests before it, so it covers both of them:
// any nonzero answer from the base becomes exactly 1. The game's own ids form one range with both
// ends included.
int CZelkRules::IsGameRequest(int id) const {
  return CCardRules::IsGameRequest(id) || (id >= kGameMsgJudge && id <= kGameMsgShownCards) ? 1 : 0;
}

void CZelkRules::FillTableSettings(std::int32_t* record, int size) {
  // The settings go into a StartRecord, so that is the size required. With no return value, a null
  // or short buffer is skipped without the caller being told.
  if (record == nullptr || size < static_cast<int>(sizeof(StartRecord))) return;
  game_->FillTableSettings(*reinterpret_cast<StartRecord*>(record));
}

// ---- cards and play ----

int CZelkRules::DealOneCard(int chair) { return game_->DealOneCard(chair); }
int CZelkRules::MoveCard(int from, int to, int id) { return game_->MoveCard(from, to, id); }
int CZelkRules::SetCardOwnerState(int id, int owner, int state) { return game_->SetCardOwnerState(id, owner, state); }
void CZelkRules::CollectTrickCards(int chair) { game_->CollectTrickCards(chair); }
void CZelkRules::EndTrick() { game_->EndTrick(); }
int CZelkRules::GetHighestCard(int chair) { return game_->GetHighestCard(chair); }
CardSlot* CZelkRules::FindCardSlot(int id) { return game_->FindCardSlot(id); }
int CZelkRules::GetSeatCards(int chair, int* out) { return game_->GetSeatCards(chair, out); }
int CZelkRules::HasCards(int chair, const int* ids, int n) { return game_->HasCards(chair, ids, n); }
int CZelkRules::CanPlayNow(int chair) { return game_->CanPlayNow(chair); }
int CZelkRules::OnPlayCards(ThrowRecord& record, int chair) { return game_->OnPlayCards(record, chair); }

// The 0 is fixed and says nothing about whether or how the play was applied.
int CZelkRules::ApplyPlay(ThrowRecord& record) {
  game_->ApplyPlay(record);
  return 0;
}

int CZelkRules::AccountTurnTime(int chair) { return game_->AccountTurnTime(chair); }
void CZelkRules::RecordBomb(const ThrowRecord& record) { game_->RecordBomb(record); }
int CZelkRules::OnThrowAccepted(ThrowRecord& record) { return game_->OnThrowAccepted(record); }
int CZelkRules::OnPass(PassRecord& record, int chair) { return game_->OnPass(record, chair); }

// Without a table state the level is dropped, not kept for later, so a state created afterwards
// does not receive it from here.
void CZelkRules::SetLevelValue(int level) {
  if (TableState* s = game_->State()) s->levelValue = level;
}

// Level 1 without a state: a temporary rules object ranks '2' as the server does.
int CZelkRules::GetLevelValue() const { return Zelk().GetLevelValue(); }

int CZelkRules::GetHandCount(int chair) const { return game_->GetHandCount(chair); }
int CZelkRules::GetPartnerSeat(int chair) { return game_->GetPartnerSeat(chair); }

// ---- the game's operations ----

int CZelkRules::IsStatusBit4() const { return game_->IsStatusBit4(); }
int CZelkRules::SetEndKindThree() { return game_->SetEndKindThree(); }
void CZelkRules::CalcBombReward(int chair) { game_->CalcBombReward(chair); }

// This and the match and find operations below ask the game's pattern object instead of the game
// itself, so they need no table state of their own.
int CZelkRules::MatchGamePlays(int chair, const int* ids, int n, int specialsOnly, PlayList* list,
                               std::uint32_t mask) const {
  return Zelk().MatchGamePlays(chair, ids, n, specialsOnly, list, mask);
}
int CZelkRules::MatchMixed510K(const int* ids, int n, int valid, PlayList* list) const {
  return Zelk().MatchMixed510K(ids, n, valid, list);
}
int CZelkRules::FindMixed510K(const int* hand, int n, const int* counts, int size, int wild,
                              PlayRecord* p) const {
  return Zelk().FindMixed510K(hand, n, counts, size, wild, p);
}
int CZelkRules::MatchSuited510K(const int* ids, int n, int valid, PlayList* list) const {
  return Zelk().MatchSuited510K(ids, n, valid, list);
}
// A suit of -1 leaves the choice open and the highest suit that fits is taken; a suit number
// restricts the search to that suit.
int CZelkRules::FindSuited510K(const int* hand, int n, const int* counts, int size, int wild, PlayRecord* p,
                               int suit) const {
  return Zelk().FindSuited510K(hand, n, counts, size, wild, p, suit);
}
int CZelkRules::MatchThreeJokers(const int* ids, int n, int valid, PlayList* list) const {
  return Zelk().MatchThreeJokers(ids, n, valid, list);
}
int CZelkRules::FindThreeJokers(const int* hand, int n, const int* counts, int size, int wild,
                                PlayRecord* p) const {
  return Zelk().FindThreeJokers(hand, n, counts, size, wild, p);
}
int CZelkRules::FindChairByPlace(int place) const { return game_->FindChairByPlace(place); }
int CZelkRules::CheckCardSet() const { return game_->CheckCardSet(); }
