// CCardGameView: the card-game template's table view, the "MainGame" engine object that shows a
// card game's table: the card sprites, one player board per seat, the play and sort buttons, the
// turn clock, the info box and the notices. This game's view derives from it and replaces many of
// its operations; the template's versions are the defaults a game built on it inherits.
//
// Sources: CardGameView.cpp (structure, creation, seats, boards), CardGameViewReady.cpp (info
// boxes, reset, clearing, restore, table buttons); the commands, plays, turns and game flow live
// in files of their own beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/app/FrameRecords.h"
#include "frame/ui/TableScene.h"
#include "rules/Records.h"
#include "rules/WireCodes.h"
#include "cardgame/template/CardViewCommands.h"

class CCardConnection;
class CCardPlayerBoard;
class CCardSprite;
class CLmButton;
class CLmCanvas;
class CLmNumberText;
class CLmPicture;
class CLmToolTip;
struct CardPoint;

// What the card-game levels need beyond the frame's host: the card connection and the values
// the card-game application keeps.
class CCardTableHost : public CTableHost {
 public:
  virtual CCardConnection* GetCardConnection() = 0;
  // Seconds of a turn and the level value that orders the cards (the card-game application's
  // defaults).
  virtual int GetTurnSeconds() { return 20; }
  virtual int GetLevelValue() { return 0; }
  // Card places per chair in a replay's special record.
  virtual int GetSeatCardSlots() { return 64; }
  // The replay file the program was started with (replay mode).
  virtual std::string GetReplayPath() { return {}; }
  // Match values the boards show, from the application's match data: whether the table keeps
  // match scores (a match whose ranking has come), the own match score and the second value the
  // table list hands with it, and the match unit of the ranking.
  virtual int GetMatchScoreFlag();
  virtual int GetOwnMatchScore();
  virtual int GetOwnMatchSecond();
  virtual int GetMatchUnit();
  // The match's rule name and its description (texts of the application's table list).
  virtual std::string GetMatchRuleName();
  virtual std::string GetMatchRuleText();
  // The match's knock-out round as written in the round header ("" before the first round).
  virtual std::string GetMatchRoundText();
  // Whether the application holds advert text (its refresh of the ranking page is wanted).
  virtual bool HasAdvertText();
};
// The installed host as a card-game one: itself when it is one; a frame-level host is answered
// through a stand-in that forwards to it and gives the card-game defaults (the card connection is
// then its connection). Null without a host.
CCardTableHost* GetCardTableHost();

// The record the view reads as "the last play": the chair of the last play (-1: the trick is
// open), the play, and the per-chair status words. This game's table state has this layout from
// its last-play chair on.
struct LastPlayRecord {
  std::int32_t chair;
  PlayRecord play;
  std::int32_t word276;
  std::int32_t word280;
  std::int32_t chairStatus[8];
};
static_assert(sizeof(LastPlayRecord) == 316);
static_assert(offsetof(LastPlayRecord, play) == 4);
static_assert(offsetof(LastPlayRecord, chairStatus) == 284);

// The card-view answer, request 229560 and notification 229570 (40 bytes on the wire).
struct CardViewAnswer {
  std::int32_t userId = 0;  // the answering player
  std::int32_t roomId = 0;
  std::int32_t tableNo = 0;
  std::int32_t chair = 0;
  std::int32_t askingUserId = 0;
  std::int32_t allowed = 0;
  std::int32_t reserved[4] = {0, 0, 0, 0};
};
static_assert(sizeof(CardViewAnswer) == 40);
bool ReadCardViewAnswer(const std::uint8_t* data, std::size_t size, CardViewAnswer& out);

// The view's shared integer properties.
inline constexpr int kPropOwnChatColour = 50013;
inline constexpr int kPropNoticeNameColour = 50014;
inline constexpr int kPropOtherTextColour = 50015;
inline constexpr int kPropBoardHeight = 50016;
inline constexpr int kPropLargeCardWidth = 50018;
inline constexpr int kPropLargeCardHeight = 50019;
inline constexpr int kPropSmallCardWidth = 50020;
inline constexpr int kPropSmallCardHeight = 50021;

inline constexpr int kMaxViewCards = 216;
inline constexpr int kMaxViewBoards = 8;
inline constexpr int kMaxHandCards = 64;

class CCardGameView : public CTableScene {
 public:
  CCardGameView();
  ~CCardGameView() override;

  // ---- overrides of the bases ----
  int OnCreate() override;
  // The end of every card view's creation: the cursors, the first sort order, the sound setting.
  void FinishCreate();
  int OnMessage(EngineMessage* message) override;
  void Layout() override;
  void Refresh() override;
  void OnTableArranged() override;
  void OnTableArranged2() override { OnTableArranged(); }
  void ClearTable() override;
  void RestoreTableState() override;
  void RequestStartCheck() override;

  // ---- own virtual operations, in slot order ----
  virtual LastPlayRecord* GetLastPlay();
  virtual SeatState* GetSeatState(int chair);
  virtual int GetMaxCards();
  virtual void RecordNotification(int code, const std::uint8_t* payload, std::uint32_t length);
  virtual void OnRecorderNotify(int code, const std::uint8_t* payload, std::uint32_t length);
  virtual void RecordMatchNotification(int code, const std::uint8_t* payload, std::uint32_t length);
  virtual void RecordExtraState();
  virtual CGameApp* GetApp();
  virtual void BindOwnBoard();
  virtual void RefreshSeats();
  virtual void RefreshBoards();
  virtual void RefreshBoards2();
  virtual void OnSeatTaken(const UserRecord* user);
  virtual void OnSeatLeft(const UserRecord* user);
  virtual void OnLookerEnter(const UserRecord* user);
  virtual void OnLookerLeave(const UserRecord* user);
  virtual void RebindBoards();
  virtual void RebindTakenBoards();
  virtual int OnCardCommand(EngineMessage* message);
  virtual int OnButtonCommand(EngineMessage* message);
  virtual int OnPassCommand(EngineMessage* message);
  virtual void CreatePlayerBoards(int count);
  virtual void CreateCardSprites();
  virtual std::uint32_t CreateEventSink();
  virtual void CreateButtons();
  virtual void CreateClock();
  virtual void CreateInfoObjects();
  virtual CLmButton* CreateButton(const char* image, const EngineMessage& click, const char* tooltip,
                                  int handCursor, int value1, int value2);
  virtual void AttachToolTip(CLmObject* target, const char* text);
  virtual void OnStartGame();
  virtual void OnThrow();
  virtual void OnPass();
  virtual void OnHint();
  virtual int SelectHint();
  virtual int HintKeepingGroups();
  virtual void OnClockTick();
  virtual void OnAutoPlayButton();
  virtual void SetAutoPlayButton(int on);
  virtual void ApplySoundSetting();
  virtual void OnCheckResult();
  virtual void OnAskCardView();
  virtual void AnswerCardView(int askingUserId, int allowed);
  virtual void ChangeTable();
  virtual void SortSingles(int command);
  virtual void SortPairs(int command);
  virtual void SortTriples(int command);
  virtual void SortBombs(int command);
  virtual void SortByCount();
  virtual void SortSpecial();
  virtual void ToggleSortOrder();
  virtual void OnPlayerStarted(int chair);
  virtual void OnGameStart(const std::uint8_t* payload, std::uint32_t length);
  virtual void OnPlayerOffline(int userId);
  virtual void ShowCardViewAnswer(const CardViewAnswer& answer);
  virtual void OnCardViewAsk(const std::uint8_t* payload, std::uint32_t length);
  virtual void OnGameMessage(const std::uint8_t* data, std::uint32_t length);
  virtual void OnSysMessage(int id, const std::uint8_t* payload, std::uint32_t length);
  virtual void OnGameMessageEx(int id, const std::uint8_t* payload, std::uint32_t length);
  virtual void OnCardsThrown(const std::uint8_t* payload, std::uint32_t length);
  virtual void OnPassed(const std::uint8_t* payload, std::uint32_t length);
  virtual void OnShowCards(const std::uint8_t* payload, std::uint32_t length);
  // Whether `userId` watches this client's own chair (and this client plays it).
  bool IsWatcherOfOwnChair(int userId);
  virtual void OnTurn(const std::uint8_t* payload, std::uint32_t length);
  virtual void OnTurn2();
  virtual int SendGameMessage(int id, int length, const void* payload, int wantsReply);
  virtual void OnAutoPlayStarted(int chair);
  virtual void OnAutoPlayStopped(int chair);
  virtual void ResetTable();
  virtual void ShowStartButton();
  virtual void OnDealStart();
  virtual void ShowFlipCard();
  virtual void ShowPartner();
  virtual void FinishGame();
  virtual void OnCommand122();
  virtual void OnCommand123();
  virtual void UpdateBoardsFromApp();
  virtual void ShowMatchScore();
  virtual void ShowWaitSolo();
  virtual void HideWaitSolo();
  virtual void RefreshAllBoards();
  virtual void PlayThrowSound(int type, int count);
  virtual void ShowPassCaption(int chair, int kind, int unused);
  virtual void ArrangeHand(int chair);
  virtual void LayoutHand(int chair, int count);
  virtual void SortHandByOrder(int chair);
  virtual void SortHand(int type);
  virtual void ApplyDragSelection();
  virtual void RefreshHand();
  virtual int SelectDefaultLead();
  virtual int SelectSmallestGroup(int n);
  virtual int SelectValue(int value);
  virtual void StartClock();
  virtual void StopClock();
  virtual void ShowTableButtons(int show);
  virtual void ShowPlayButtons();
  virtual void HidePlayButtons();
  virtual void AutoPlayOnce();
  virtual void ShowGameInfoBox();
  virtual void ShowMatchInfoBox();
  virtual void OnAutoPlayTick();
  virtual void SelectCards(const std::int32_t* ids, int count);
  virtual void SelectGroupsOfCount(int n);
  virtual int SelectPattern(const std::int32_t* ids, int count, int mask, int flag);
  virtual int SelectHandPattern(int mask, int flag);
  virtual void ClearTablePlays(int chair);
  virtual int PickRandomPlay();
  virtual void UpdateThrowButton();
  virtual void FlashPassTip();
  virtual int AnalyzePattern(const std::int32_t* ids, int count, std::int32_t* outIds, int outCapacity,
                             PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild);
  virtual int AnalyzePattern2(const std::int32_t* ids, int count, std::int32_t* outIds, int outCapacity,
                              PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild);
  virtual void PlaceShownCards(int chair, const std::int32_t* ids, int count);
  virtual int ThrowCards(const std::int32_t* ids, int count);
  virtual int SendShowHandChoice(int first, int second);
  virtual CCardSprite* FindCardById(int id);
  virtual CCardSprite* FindHandCard(int chair, int id);
  virtual CCardSprite* FindHandCardAt(int chair, int position);
  virtual int IsViewingHand();
  virtual int CountCards(int chair, int state);
  virtual int IsOppositeChair(int chair);
  virtual int GetSelectedIds(std::int32_t* out);
  virtual int GetGroupIds(std::int32_t* out, int n);
  virtual int GetHandIds(std::int32_t* out);
  virtual int CountByValue(std::int32_t* counts, int entries);
  virtual int CountDistinctValues(const std::int32_t* ids, int count);
  virtual int SortIds(std::int32_t* ids, int count);
  virtual int CountSelected();
  virtual void LoadCardMetrics(int width, int height);
  virtual int SeatToChair(int seat);
  virtual int ChairToSeat(int chair);
  virtual int SeatNext(int seat);
  virtual int SeatPrev(int seat);
  virtual int GetNextChair(int chair);
  virtual int GetPrevChair(int chair);
  virtual void SetTurnChair(int chair, int seconds);

  // ---- plain helpers for the view's own files and the game's ----
  CCardTableHost* Host() const;
  CGameData* Holder() const;
  CCardConnection* Connection() const;
  int ChairCount();  // the table's chair count (at most kMaxViewBoards)
  int OwnChair();
  bool IsWatching();
  bool IsReplay();
  bool IsMatch();
  // Shows a box at once in a replay, else fades it in.
  void RevealBox(CLmObject* box);
  // An own hand card: owned by the own chair and in a hand.
  bool IsOwnHandCard(const CCardSprite* sprite);
  // The board at a chair's seat, or null.
  CCardPlayerBoard* BoardOfChair(int chair);
  CCardSprite* Sprite(int index) const { return index >= 0 && index < spriteCount ? cardSprites[index] : nullptr; }
  int GetSpriteCount() const { return spriteCount; }
  CCardPlayerBoard* Board(int seat) const { return seat >= 0 && seat < kMaxViewBoards ? boards[seat] : nullptr; }
  int GetBoardCount() const { return boardCount; }
  // Posts the chat line to the application.
  void AddChat(const std::string& text);
  // While the link to the server is down nothing can be sent: the clock stops (so its run-out
  // cannot play for the player) and the play buttons go.
  void HoldWhileLinkDown();

  // ---- members ----
  LmCursorHandle handCursor = 0;
  LmCursorHandle arrowCursor = 0;
  CCardSprite* cardSprites[kMaxViewCards] = {};
  int spriteCount = 0;
  CLmCanvas* infoBox = nullptr;
  CLmNumberText* infoDigits = nullptr;
  CLmPicture* backgroundPattern = nullptr;
  std::int32_t boardCount = 0;
  CCardPlayerBoard* boards[kMaxViewBoards] = {};
  std::int32_t dragAnchor = -1;
  std::int32_t selectedCount = 0;
  CLmButton* startButton = nullptr;
  CLmButton* passButton = nullptr;
  CLmButton* throwButton = nullptr;
  CLmButton* hintButton = nullptr;
  CLmButton* autoPlayButton = nullptr;
  CLmButton* resultButton = nullptr;
  CLmButton* askButton = nullptr;
  CLmButton* groupButton1 = nullptr;
  CLmButton* groupButton2 = nullptr;
  CLmButton* groupButton3 = nullptr;
  CLmButton* bombButton = nullptr;
  CLmButton* orderButton = nullptr;
  CLmButton* countOrderButton = nullptr;
  std::int32_t autoPlayOn = 0;
  std::uint32_t autoPlayStoppedAt = 0;
  CLmPicture* passTip = nullptr;
  std::int32_t groupSelectCommand = 0;
  std::int32_t sortType = 1;
  std::int32_t savedSortType = 1;
  CLmObject* resultBox = nullptr;
  CLmButton* resultBoxButton = nullptr;
  CLmCanvas* bigPortrait = nullptr;
  CLmNumberText* clock = nullptr;
  std::uint64_t clockTimer = 0;
  std::int32_t zeroTicks = 0;
  PlayRecord hintPlay = {};
  PlayRecord groupHintPlay = {};
  CLmPicture* waitPicture = nullptr;
  std::int32_t autoPlayDivider = 2;
  std::int32_t autoPlayTicks = 0;
  CLmObject* eventSink = nullptr;
  CLmNumberText* digitPenText = nullptr;   // "DigitPen"
  CLmNumberText* digitPen2Text = nullptr;  // "DigitPen2"
};
