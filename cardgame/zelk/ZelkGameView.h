// CZelkGameView: this game's table view, the "MainGame" engine object. It shows the four boards,
// the 108 cards with the turned-up card and 24 small cards, the buttons, the clock, the chat
// bubbles, the points on the table, the results box and the side panels, and maps chairs to
// places: place 0 at the bottom is the own player, and once the partnerships are known the
// partner sits at the top.
//
// Sources: ZelkGameView.cpp (objects, seats, layout, reset, refresh), ZelkGameViewDeal.cpp (the
// deal, the turned-up card, partners, start of play), ZelkGameViewResult.cpp (game end and results
// box); the play roads, dispatch, auto play, show-hand choice and the side panels live in
// ZelkGameView*.cpp files of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cardgame/template/CardGameView.h"
#include "cardgame/zelk/ZelkSettings.h"
#include "rules/Records.h"
#include "rules/WireCodes.h"

class CLmButton;
class CLmCanvas;
class CLmNumberText;
class CLmPicture;
class CZelkCardMaster;
class CZelkCardSprite;
class CZelkGameData;
class CZelkPlayerBoard;
class CZelkSetBoard;
class CZelkSmallCardSprite;

// What this game's view needs of the program beyond the card-game host: the game's settings,
// the surrender requests and the mobile site. The program answers every one of them.
class CZelkTableHost : public CCardTableHost {
 public:
  virtual ZelkSettings* GetZelkSettings() = 0;
  // The hand order the application writes to the game INI at exit.
  virtual void SetSortTypeSetting(int sortType) = 0;
  virtual int SendSurrenderAsk(std::string& errorText) = 0;
  virtual int SendSurrenderAnswer(int askingUserId, int agree, std::string& errorText) = 0;
  // Opening an address: by the client itself (no hall) or through the hall.
  virtual void OpenGameUrl(const std::string& url, int flag) = 0;
  virtual void SendTextToHall(const std::string& text, int kind) = 0;
  virtual std::string GetMobileSiteUrl() = 0;
  // Whether the GameFrame reports the main window maximised.
  virtual bool IsMainWindowMaximized() = 0;
};
CZelkTableHost* GetZelkTableHost();  // the installed host when it is this game's, else null

// Engine messages of this game's view.
inline constexpr int kZelkCardMasterButton = 80000144;
inline constexpr int kZelkStartPlay = 80000145;
inline constexpr int kZelkShowPartner = 80000147;
inline constexpr int kZelkHideLastTrick = 80000152;
inline constexpr int kZelkLastThrow = 80000153;
inline constexpr int kZelkArrange = 80000158;
inline constexpr int kZelkRestore = 80000159;
inline constexpr int kZelk510K = 80000160;
inline constexpr int kZelkNoShow = 80000161;
inline constexpr int kZelkShow = 80000162;
inline constexpr int kZelkSurrender = 80000163;
inline constexpr int kZelkSurrenderAnswer = 80000164;
inline constexpr int kZelkRestartHeld = 80000165;
inline constexpr int kZelkQrButton = 80000166;
inline constexpr int kZelkQrClose = 80000167;
inline constexpr int kZelkQrGo = 80000168;
inline constexpr int kZelkChangeEnable = 80000169;

// Play masks: what the view asks the rules for, and the table plays a bomb may answer.
inline constexpr int kZelkPlayMask = 0x781347;
inline constexpr int kZelkBombAnswerable = 0x781767;

inline constexpr int kZelkChairs = 4;
inline constexpr int kZelkCards = 108;
inline constexpr int kZelkSmallSprites = 24;
inline constexpr int kZelkTrickIds = 32;

// "零" ... "二十" for 0-20, "N" for everything else.
std::string FormatChineseNumber(int n);

class CZelkGameView : public CCardGameView {
 public:
  CZelkGameView();
  ~CZelkGameView() override;

  // ---- replaced operations, in the template's slot order ----
  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;
  void Layout() override;
  void Refresh() override;
  void OnTableArranged() override;
  void ClearTable() override;
  void RestoreTableState() override;
  LastPlayRecord* GetLastPlay() override;
  SeatState* GetSeatState(int chair) override;
  int GetMaxCards() override { return kZelkCards; }
  void OnRecorderNotify(int code, const std::uint8_t* payload, std::uint32_t length) override;
  void RecordExtraState() override;
  void RefreshSeats() override;
  void OnSeatTaken(const UserRecord* user) override;
  void OnSeatLeft(const UserRecord* user) override;
  int OnButtonCommand(EngineMessage* message) override;
  void CreatePlayerBoards(int count) override;
  void CreateCardSprites() override;
  void CreateButtons() override;
  void CreateClock() override { CCardGameView::CreateClock(); }
  void CreateInfoObjects() override;
  void OnStartGame() override;
  void OnThrow() override { CCardGameView::OnThrow(); }
  void OnPass() override { CCardGameView::OnPass(); }
  void OnHint() override;
  int SelectHint() override;
  int HintKeepingGroups() override;
  void OnClockTick() override;
  void OnAutoPlayButton() override;
  void ApplySoundSetting() override;
  void ChangeTable() override;
  void SortByCount() override;
  void SortSpecial() override;
  void ToggleSortOrder() override;
  void OnPlayerStarted(int chair) override;
  void OnGameStart(const std::uint8_t* payload, std::uint32_t length) override;
  void OnGameMessage(const std::uint8_t* data, std::uint32_t length) override;
  void OnCardsThrown(const std::uint8_t* payload, std::uint32_t length) override;
  void OnPassed(const std::uint8_t* payload, std::uint32_t length) override;
  void OnShowCards(const std::uint8_t* payload, std::uint32_t length) override;
  void ResetTable() override;
  void ShowStartButton() override;
  void OnDealStart() override;
  void ShowFlipCard() override;
  // Lays down the rest of a deal still being dealt out.
  void FinishDeal();
  void ShowPartner() override;
  void OnCommand122() override;
  void PlayThrowSound(int type, int count) override;
  void LayoutHand(int chair, int count) override;
  void SortHand(int type) override;
  void ApplyDragSelection() override;
  void RefreshHand() override;
  void StopClock() override;
  void ShowTableButtons(int show) override;
  void ShowPlayButtons() override;
  void HidePlayButtons() override;
  void AutoPlayOnce() override;
  void ShowGameInfoBox() override;
  void ShowMatchInfoBox() override;
  void OnAutoPlayTick() override;
  void ClearTablePlays(int chair) override;
  int PickRandomPlay() override { return 0; }
  void UpdateThrowButton() override;
  int ThrowCards(const std::int32_t* ids, int count) override;
  void LoadCardMetrics(int width, int height) override;
  int SeatToChair(int seat) override;
  int SeatNext(int seat) override;
  int SeatPrev(int seat) override;
  int GetNextChair(int chair) override;
  int GetPrevChair(int chair) override;
  void SetTurnChair(int chair, int seconds) override;

  // ---- own virtual operations, in slot order ----
  virtual SeatState* GetSeatState2(int chair);
  virtual CZelkGameData* GetGameData();
  virtual void CreateCardMaster();
  virtual void ToggleCardMaster();
  // order 0: steps of (chair + 1) mod 4 from the own chair (the board array); order 1: steps of
  // GetPrevChair (the screen place). -1 when the chair is not at the table.
  virtual int GetSeatIndex(int chair, int order);
  virtual void OnGameEnd();
  virtual void ShowResultBox();
  virtual int FindBigBomb(const std::int32_t* hand, int count, std::int32_t* outIds, int outCapacity,
                          PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild, int suit);
  virtual int FindHintPlay(const std::int32_t* hand, int count, std::int32_t* outIds, int outCapacity,
                           PlayRecord toBeat, PlayRecord* result, int mask, int jokersWild, int suit);
  virtual int FindHintPlayDescending(const std::int32_t* hand, int count, std::int32_t* outIds,
                                     int outCapacity, PlayRecord toBeat, PlayRecord* result, int mask,
                                     int jokersWild, int suit);
  virtual int ThrowShowHand(const std::int32_t* ids, int count);
  virtual void SetTablePoints(int points);
  virtual void ShowTablePoints();
  virtual void OnPointsWon(int chair, int points);
  virtual int IsOppositeChair2(int chair) { return IsOppositeChair(chair); }

  // The template's opposite-chair test, with this game's play order.
  int IsOppositeChair(int chair) override;

  // ---- layout (objects, seats, layout) ----
  void LayoutPlayButtons();
  void LayoutChoiceButtons();
  // Places the start button, the slogan and the change-table button (nothing is shown).
  void PlaceStartButton();
  void PlaceReplayBoard();
  void GiveCardMasterTheTable();
  void AnchorSmallSprite(CZelkSmallCardSprite* sprite, int chair);
  // Places every board by the given order and lets it re-lay itself.
  void PlaceBoards(int order);

  // ---- own hand play road ----
  void UpdateArrangeButtons();
  void ToggleSelect510K();
  // Lists the hand's 510K cards (one-suit sets first, then mixed sets) into setIds and counts
  // the other cards per value (16 entries) into outsideCounts; returns how many ids it listed.
  int Collect510KSets(const std::int32_t* ids, int count, std::int32_t* setIds, std::int32_t* outsideCounts);
  static bool ContainsId(const std::int32_t* ids, int count, int id);
  // Selects the own hand cards with the listed ids (-1 skipped); returns how many it selected.
  int SelectHandIds(const std::int32_t* ids, int count);
  void ArrangeSelected();   // "理牌"
  void RestoreArranged();   // "恢复"

  // Reads the chosen cards as a play that may follow the last one and sends it; a show-hand play
  // also names how many cards it shows. kCardRequestFailed when nothing is sent.
  int SendChosenPlay(const std::int32_t* ids, int count, bool showHand);

  // ---- plays, passes and table state received ----
  void OnScoreNotice(const std::uint8_t* payload, std::uint32_t length);
  void OnShownCards(const std::uint8_t* payload, std::uint32_t length);
  void DeductHandPoints(int chair, const PlayRecord& play);
  void ShowLastTrick();
  void HideLastTrick();

  // ---- deal, turned-up card, partners ----
  void SendJudgeRequest(int cardId);
  void LayoutDealtHand(int chair);
  void MarkTeams();
  void SetBoardTeamMark(int chair, int flag);
  std::string GetCardName(int id);
  void OnJudgeReply(const std::uint8_t* payload, std::uint32_t length);
  void StartPlay();

  // ---- dispatch, bubbles ----
  void OnPhrase(const std::uint8_t* payload, std::uint32_t length);

  // ---- show-hand choice and surrender ----
  void UpdateShowHandButton();
  void OnShowHand();
  void DeclineShowHand();
  void AskSurrender();
  void AnswerSurrender(int askingUserId, int choice);
  void OnSurrenderAsk(const std::uint8_t* payload, std::uint32_t length);
  void OnSurrenderAnswer(const std::uint8_t* payload, std::uint32_t length);

  // ---- around the games ----
  void OpenMobileSite();
  void OnQrButton();

  // ---- accessors ----
  CZelkGameData* Data();            // the game data holder, or null
  TableState* State();              // its table state, or null
  CZelkCardSprite* ZelkSprite(int index) const;
  // Whether cards lie in the hands or on the table: a game is under way on the screen.
  bool HasCardsOut() const;
  // The standing figures give way to the hands (the deal, the play's start, a restored table):
  // boards bound after the game's start (a match table, a replay's seats) showed theirs again.
  void HidePortraits();
  CZelkPlayerBoard* ZelkBoard(int index) const;
  // The board of a chair (stored at its order-0 index), or null.
  CZelkPlayerBoard* ZelkBoardOfChair(int chair);
  CZelkTableHost* ZelkHost() const;
  bool IsDealing() const { return dealing != 0; }
  int GetSmallSpriteCount() const { return smallSpriteCount; }
  CZelkSmallCardSprite* SmallSprite(int index) const {
    return index >= 0 && index < kZelkSmallSprites ? smallSprites[index] : nullptr;
  }

  // ---- game fields ----
  std::int32_t playerCount = kZelkChairs;
  std::int32_t specialsOnly = 0;
  std::int32_t handPoints[kZelkChairs] = {};
  std::int32_t lastTrickIds[kZelkChairs][kZelkTrickIds] = {};
  std::int32_t passCounts[kZelkChairs] = {};
  std::int32_t newTrickFlag = 1;
  std::int32_t reviewingLastTrick = 0;
  std::int32_t placesShown = 0;
  std::int32_t dealIndex = 0;
  std::int32_t dealing = 0;
  std::int32_t autoPlayTimeouts = 0;
  std::int32_t surrenderGameNo = 0;
  std::int32_t bombRewardScore = 0;

  // ---- children ----
  CZelkCardSprite* flipSprite = nullptr;
  CZelkSmallCardSprite* smallSprites[kZelkSmallSprites] = {};
  std::int32_t smallSpriteCount = 0;
  CLmButton* changeButton = nullptr;      // "btn_change"
  CLmButton* button510K = nullptr;        // "btn_5TK"
  CLmButton* lastThrowButton = nullptr;   // "btn_LastThrow"
  CLmButton* arrangeButton = nullptr;     // "理牌"
  CLmButton* restoreButton = nullptr;     // "恢复"
  CLmButton* noShowButton = nullptr;      // "btnbuliang"
  CLmButton* showButton = nullptr;        // "btnliang"
  CLmButton* surrenderButton = nullptr;   // "投降"
  CLmButton* qrButton = nullptr;          // "手机二维码_按钮"
  CLmButton* qrCloseButton = nullptr;     // "手机二维码_关闭"
  CLmButton* qrGoButton = nullptr;        // "手机二维码_前去官网"
  CLmButton* cardMasterButton = nullptr;  // "btn_Cardmaster"
  CLmNumberText* tablePoints = nullptr;
  CZelkSetBoard* setBoard = nullptr;
  CZelkCardMaster* cardMaster = nullptr;
  CLmCanvas* bubbles[kZelkChairs] = {};
  CLmCanvas* bubbleTexts[kZelkChairs] = {};
  CLmPicture* slogan = nullptr;
  CLmPicture* qrPanel = nullptr;
  // The results box (the template's resultBox holds the same canvas) and its children.
  CLmCanvas* resultCanvas = nullptr;
  CLmCanvas* resultPortraits[kZelkChairs] = {};
  CLmPicture* resultMultiplierMark = nullptr;  // "逼统"
  CLmPicture* resultEndingMark = nullptr;      // "亮牌"
  CLmButton* resultCloseButton = nullptr;
  CLmButton* resultOkButton = nullptr;
  // Pending timed actions.
  std::uint64_t dealTimer = 0;
  std::uint64_t partnerTimer = 0;  // the partner reveal after a replay's deal
  std::uint64_t lastTrickTimer = 0;
  std::uint32_t dealSoundChannel = 0;
  // Settings used while no host provides them.
  ZelkSettings fallbackSettings;
};
