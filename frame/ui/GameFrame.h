// CGameFrame ("GameFrame"): the root scene object of the frame. It paints the window chrome (the
// tiled table with its halo and corners, four edges, the title and six buttons), lays out the
// table view "MainGame" and the system bar "SubSystem" with the side panel and its splitter, runs
// the borderless window's commands, relays server events to both children and hosts the exit
// roads, the in-frame boxes and the player details board.
//
// The frame reaches the window and the program around it through one CGameFrameHost, which the
// application supplies (tests give a fake). Sources: GameFrame.cpp (chrome, layout, window,
// relays, dispatch), LeaveGame.cpp (exit decision, leave, force quit), PlayerDetails.cpp (board).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/objects/LmRectObject.h"
#include "frame/app/FrameRecords.h"
#include "frame/ui/MessageBoxFactory.h"
#include "frame/ui/SplitterBar.h"

class CGameApp;
class CGameConnection;
class CGameData;
class CInputMessageBox;
class CLmButton;
class CLmCanvas;
class CLmImageFont;
class CLmPicture;
class CLmSequencer;
class CWebPageBox;
struct EventGroup;

// Engine messages the frame handles (its own code space; other receivers reuse these numbers).
namespace gameframe_code {
inline constexpr int kSend201221 = 80000006;
inline constexpr int kForceQuitReason = 80000008;  // param1: heap text the frame frees
inline constexpr int kForceQuitClosed = 80000009;
inline constexpr int kQuitAnswer = 80000010;  // param1 user id, param2 1 agree / 0 refuse
inline constexpr int kEnterReply1 = 80000011;
inline constexpr int kEnterReply2 = 80000012;
inline constexpr int kEnterReply3 = 80000013;
inline constexpr int kPlayerEnter = 80000014;
inline constexpr int kLookerEnter = 80000015;
inline constexpr int kPlayerLeave = 80000016;
inline constexpr int kLookerLeave = 80000017;
inline constexpr int kRandomTable = 80000018;
inline constexpr int kRebuildUsers = 80000019;
inline constexpr int kTableMoved = 80000020;
inline constexpr int kSafeBoxNotice = 80000021;
inline constexpr int kNextGameCheck = 80000024;
inline constexpr int kSequencedFinished = 80000027;
inline constexpr int kSequencedResult = 80000029;
inline constexpr int kSignUp = 80000039;
inline constexpr int kGiveUp = 80000040;
inline constexpr int kClothesShop = 80000041;
inline constexpr int kBoardCommand = 80000042;
inline constexpr int kCountdownSecond = 80000045;
inline constexpr int kPlayerClicked = 80000047;  // param1 user id, param2 input state
inline constexpr int kSeatLeft = 80000048;       // param1 user id, param2 input state (may be null)
inline constexpr int kBoardEntered = 80000049;
inline constexpr int kBoardLeft = 80000050;  // param2 input state
inline constexpr int kBoardClose = 80000051;
inline constexpr int kForwardNotice = 80000062;
inline constexpr int kOpenSettings = 80000075;  // to MainGame
inline constexpr int kSettings = 80000077;
inline constexpr int kHelp = 80000078;
inline constexpr int kShop = 80000079;
inline constexpr int kClose = 80000080;
inline constexpr int kLeaveAndClose = 80000081;
inline constexpr int kCloseWindow = 80000082;
inline constexpr int kAccepted1 = 80000083;
inline constexpr int kAccepted2 = 80000084;
inline constexpr int kToggleMaximize = 80000085;
inline constexpr int kMinimize = 80000086;
inline constexpr int kMoveDrag = 80000087;
inline constexpr int kBeginMove = 80000088;  // param2 input state
inline constexpr int kEndMove = 80000089;
inline constexpr int kAwardLink1 = 80000090;
inline constexpr int kAwardLink2 = 80000091;
}  // namespace gameframe_code

// Skin metrics the frame publishes for the side panel's bars.
inline constexpr int kPropAdvertTabHeight = 50007;
inline constexpr int kPropHistoryTitleHeight = 50008;
inline constexpr int kPropHistoryRowHeight = 50009;
inline constexpr int kPropHistoryColumnWidth = 50010;
inline constexpr int kPropHorzScrollHeight = 50011;
// Set by the table view: the height of a small card, the deck's.
inline constexpr int kPropDeckCardHeight = 50021;
// The deck's top card stands this far above the table's middle (its centre), and overlays keep
// this gap from it.
inline constexpr int kDeckRise = 48;
inline constexpr int kOverlayGap = 8;

// Drawing order of the frame's layers.
inline constexpr double kZSideEdges = 100000.0;
inline constexpr double kZBottomEdge = 100001.0;
inline constexpr double kZTopEdge = 100100.0;
inline constexpr double kZForceQuitBox = 90000.0;
// The match close board and the match board ask for an answer: above the table's own
// system-layer objects (its points stand at 1000), the match texts and the player board, below
// the message boxes.
inline constexpr double kZCloseBoard = 80000.0;
inline constexpr double kZMatchBoard = kZCloseBoard;
inline constexpr double kZPlayerBoard = 70000.0;
inline constexpr double kZResultBoard = 60000.0;
inline constexpr double kZAnimation = 52000.0;
inline constexpr double kZResultMask = 50000.0;

// What the frame needs of the window and the program around it. Window rectangles are in screen
// pixels.
class CGameFrameHost {
 public:
  virtual ~CGameFrameHost() = default;
  virtual CGameApp* GetApp() = 0;
  virtual CGameConnection* GetConnection() = 0;
  virtual CGameData* GetGameData() = 0;

  // ---- main window ----
  virtual LmRect GetWorkArea() = 0;  // the desktop less the task bar
  virtual LmRect GetWindowRect() = 0;
  virtual void SetWindowPos(int x, int y, int width, int height) = 0;  // not topmost
  virtual void MoveWindow(int x, int y, int width, int height) = 0;    // and repaint
  virtual void MinimizeWindow() = 0;
  virtual void GetCursorPos(int& x, int& y) = 0;  // screen
  virtual void PostCloseWindow() = 0;              // WM_CLOSE to the main window, which decides
  virtual void PostCloseAfterLeave() = 0;          // closes only: the table is left and the hall told
  virtual void FlashMainWindow() = 0;              // unless it is the foreground window

  // ---- application, hall and browser ----
  virtual void EnterGame() = 0;
  virtual void NotifyHall() = 0;  // the status record with the main window
  virtual void EndCommThread() = 0;
  virtual void SendTextToHall(const std::string& text, int value) = 0;
  virtual void PostHallShowUser(int userId) = 0;  // 0x9108: the hall shows that user's details
  virtual void OpenUrl(const std::string& url) = 0;  // in the client (offline runs)
  virtual std::string AppendSignToUrl(const std::string& url, int signMode) = 0;
  virtual bool LaunchBrowser(const std::string& url) = 0;
  virtual void OpenWithDefault(const std::string& url) = 0;
  virtual std::uint32_t GetTickCount() = 0;
  virtual void BringToForeground() = 0;

  // ---- settings ----
  // The shop site's host, which the hall opens for the shop button; empty when none is set.
  virtual std::string GetShopHost() = 0;
  // The clothes-shop page, before its "?clothesid=" query; empty when none is set.
  virtual std::string GetClothesShopUrl() = 0;
};

class CGameFrame : public CLmRectObject, public CMessageBoxOwner, public CSidePanelHost {
 public:
  explicit CGameFrame(CGameFrameHost* host = nullptr);
  ~CGameFrame() override;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;
  void Layout() override;
  void Refresh() override;
  // The frame's own rectangle: the one it was given, else the whole view.
  LmRect GetRect() override;

  // ---- own virtual operations, in slot order ----
  virtual void InitMetrics();
  virtual void LoadSkinPacks() {}
  virtual void CreateTableBackground();
  virtual void CreateTopEdge();
  virtual void CreateLeftEdge();
  virtual void CreateRightEdge();
  virtual void CreateBottomEdge();
  virtual void CreateSplitter();
  virtual void CreateFrameButtons();
  virtual void CreateMainGameAndSubSystem() {}
  virtual void SetMainGame(CLmRectObject* object);
  virtual void SetSubSystem(CLmRectObject* object);
  virtual int GetSidePanelWidth();
  virtual void OnEnterReply1();
  virtual void OnEnterReply2();
  virtual void OnEnterReply3();
  virtual void OnMatchInfo(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchNoSignUp(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchWashout(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchEnd(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchLate(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchSystemCancel(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchSelfCancel(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchWaitSignUpCheck(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchSystemRejected(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchStarted(const std::uint8_t* reply, std::size_t length);
  virtual void OnSignUpOk(const std::uint8_t* reply, std::size_t length);
  virtual void OnWithdrawn(const std::uint8_t* reply, std::size_t length);
  virtual void OnExitRequest();
  virtual void LeaveTable();
  virtual void OpenClothesShop(int clothesId);
  virtual void OnBoardCommand(int userId) { (void)userId; }
  virtual void SignUpMatch();
  virtual void GiveUpMatch();
  virtual void OnPlayerClicked(int userId, int x, int y);
  virtual void HidePlayerBoard(int userId);
  virtual void ToggleMaximize();
  virtual void Minimize();
  virtual void OnMoveDrag();
  virtual void BeginMove(int x, int y);
  virtual void EndMove();
  virtual void OnSettingsButton();
  virtual void OnHelpButton();
  virtual void OnShopButton();
  virtual int GetMinWidth();
  virtual int GetMinHeight() { return 600; }
  virtual void ShowPlayerBoard(int userId, int x, int y);
  virtual void ShowPlayerBoardBesideList(int userId, int pinned);
  virtual void ShowAutoPlay(int show);
  using CLmRectObject::ShowMessageBox;  // the engine's own box stays reachable beside the system box
  virtual void ShowMessageBox(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int seconds,
                              int flags, const char* face);
  virtual void ShowQuitMessageBox(const char* text, int seconds, int flags, const char* face);
  virtual void ShowUrlMessageBox(const char* text, const char* url, int urlFlag, int seconds, int flags,
                                 const char* face, const char* okImage, const char* cancelImage);
  virtual void ShowMatchResult(const std::uint8_t* record, std::size_t length);
  virtual void OnMatchFinished(const std::uint8_t* record, std::size_t length);
  virtual void HideMatchResult();
  virtual void RequestUserInfo();
  // The 160-byte user information record (shorter records are refused).
  virtual void FillRankBoard(const std::uint8_t* record, std::size_t length);
  virtual void FillWealthBoard(const UserRecord& user);
  virtual void RefreshPlayerBoard();
  virtual void ShowSignUpRequirements();
  virtual void ShowMatchBoard(const char* text, std::uint32_t colour, int size);
  virtual void ShowRoundElimination(const std::uint8_t* record, std::size_t length);
  virtual void OnMatchBegin(const std::uint8_t* record, std::size_t length);
  virtual void ShowTablesInPlay(const std::uint8_t* record, std::size_t length);
  virtual void OnUserInfoReply(const std::uint8_t* record, std::size_t length);
  virtual void QueueMatchFinished(const std::uint8_t* record, std::size_t length);
  virtual void QueueMatchResult(const std::uint8_t* record, std::size_t length);
  virtual void OnRandomTable();
  virtual void OnPlayerEnter(const UserRecord* user);
  virtual void OnPlayerLeave(const UserRecord* user);
  virtual void OnLookerEnter(const UserRecord* user);
  virtual void OnLookerLeave(const UserRecord* user);
  // Notification 201212: the requester's id at 0, the reason field at 20.
  virtual void ShowQuitRequest(const std::uint8_t* record, std::size_t length);
  virtual void OnTableMoved();
  virtual void OnSafeBoxNotice(const std::uint8_t* record, std::size_t length);
  // param2 is the record's length when `value` is a record.
  virtual void ForwardNotice(LmParam value, LmParam length = 0);
  virtual void CloseMainGameDialog();

  // ---- non-virtual operations ----
  int UpdateMaximizedFlag();
  void SetSidePanelWidth(int width) override;
  void ShowForceQuitBox();
  void PlaceRequestBox(CLmObject* box);
  void ShowPlayerInfo(int userId, int hideFirst);
  // "Character%dType%d" (type 1 = 32 x 32, 2 = 48 x 48, 3 = 135 x 270), the hall's file of it
  // registered under that name, or character 0's; "" when there is none.
  std::string GetPortraitImage(int character, int sizeType);

  // ---- match screens ----
  // From the match block of the match information (zero: no countdown, no fee), and the result.
  struct MatchInfo {
    int secondsToStart = 0;
    int fee = 0;
    int feeKind = 0;  // 1 silver, 2 tokens
    int rankThreshold = 0;
    int eliminationGame = 0;
    int resultWord = 0;
    int finalRank = 0;
  };
  MatchInfo& GetMatchInfo() { return matchInfo_; }
  void CreateMatchObjects();
  void ShowWaitAnimation(int kind);
  void HideWaitAnimation();
  // The exit rules after the room options were asked for (the main window's close asks itself).
  void OnExitDecision();
  void ShowMatchAnimation(const char* imageName);
  void HideMatchAnimation();
  void HideMatchObjects();
  void StartMatchCountdown();
  void StopMatchCountdown();
  void UpdateMatchCountdown();
  void OnCountdownEvent();
  void ShowMatchCloseBoard();
  void OpenAwardLink();
  void OpenAwardLink2();
  CLmObject* GetWaitPicture() const { return waitPicture_; }
  CLmObject* GetMatchBoard() const { return matchBoard_; }
  CLmObject* GetCloseBoard() const { return closeBoard_; }
  CLmObject* GetResultBoard() const { return resultBoard_; }
  CLmButton* GetResultAwardButton() const { return resultAward_; }
  CLmButton* GetResultCloseButton() const { return resultClose_; }
  CLmObject* GetResultText() const { return resultText_; }
  CLmCanvas* GetResultMask() const { return resultMask_; }
  CLmButton* GetSignUpButton() const { return signUpButton_; }
  CLmButton* GetGiveUpButton() const { return giveUpButton_; }
  CLmImageFont* GetCountdownText() const { return countdownText_; }
  CLmImageFont* GetFeeText() const { return feeText_; }
  CLmImageFont* GetTablesText() const { return tablesText_; }
  CLmImageFont* GetEliminationText() const { return eliminationText_; }
  const RawRecord<172>& GetLastMatchResult() const { return lastMatchResult_; }

  // CSidePanelHost
  int ComputeSideWidth() override { return GetSidePanelWidth(); }
  void LayoutFrame() override { Layout(); }
  // CMessageBoxOwner
  std::string GetRoomTitle() override;
  std::string AppendSignToUrl(const std::string& url, int signMode) override;
  bool LaunchBrowser(const std::string& url) override;
  void OpenWithDefault(const std::string& url) override;
  void FlashMainWindow() override;
  std::optional<std::string> FindUserName(std::uint32_t userId) override;
  std::string GetPortraitImage(std::uint32_t userId) override;
  void SendQuitAnswer(std::uint32_t userId, int answer) override;

  // ---- state, for the game level and tests ----
  CGameFrameHost* GetHost() const { return host_; }
  void SetHost(CGameFrameHost* host) { host_ = host; }
  CGameApp* GetApp() const;
  CGameConnection* GetConnection() const;
  CGameData* GetGameData() const;
  CLmRectObject* GetMainGame() const { return mainGame_; }
  CLmRectObject* GetSubSystem() const { return subSystem_; }
  CLmSequencer* GetResultSequencer() const { return resultSequencer_; }
  CSplitterBar* GetSplitter() const { return splitter_; }
  CLmCanvas* GetTopEdge() const { return topEdge_; }
  CLmCanvas* GetLeftEdge() const { return leftEdge_; }
  CLmCanvas* GetRightEdge() const { return rightEdge_; }
  CLmCanvas* GetBottomEdge() const { return bottomEdge_; }
  CLmCanvas* GetTitleCanvas() const { return titleCanvas_; }
  CLmButton* GetCloseButton() const { return closeButton_; }
  CLmButton* GetFitButton() const { return fitButton_; }
  CLmButton* GetMinimizeButton() const { return minimizeButton_; }
  CLmButton* GetSettingsButton() const { return settingsButton_; }
  CLmButton* GetHelpButton() const { return helpButton_; }
  CLmButton* GetShopButton() const { return shopButton_; }
  CLmPicture* GetAutoPlayPicture() const { return autoPlayPicture_; }
  CLmCanvas* GetPlayerBoard() const { return playerBoard_; }
  CInputMessageBox* GetForceQuitBox() const { return forceQuitBox_; }
  CMessageBoxFactory& GetBoxFactory() { return boxes_; }
  int GetFitState() const { return fitState_; }
  int GetRestoreLeft() const { return restoreLeft_; }
  int GetRestoreTop() const { return restoreTop_; }
  int GetDragAnchorX() const { return dragAnchorX_; }
  int GetDragAnchorY() const { return dragAnchorY_; }
  int GetFullSideWidth() const { return fullSideWidth_; }
  int GetSideWidth() const { return sideWidth_; }
  void SetFullSideWidth(int width) { fullSideWidth_ = width; }
  int IsMaximized() const { return maximized_; }
  int GetBoardUserId() const { return boardUserId_; }
  int GetBoardClothesId() const { return boardClothesId_; }
  int IsBoardPinned() const { return boardPinned_; }
  // How MainGame reads its idle limit before the first enter reply goes to it (the table scene's
  // ReadIdleLimit); the game level installs it.
  void SetIdleLimitReader(std::function<void(CLmRectObject*)> reader) { idleLimitReader_ = std::move(reader); }
  int GetTopHeight();
  int GetBottomHeight();
  int GetLeftWidth();
  int GetRightWidth();

 protected:
  // Moves the window by the pointer's way from the drag anchor; the anchor follows.
  void FollowPointer(int cx, int cy, int w, int h);
  // Builds the board canvas with its handlers and buttons on the first fill.
  void BuildBoardFrame(bool rankBoard);
  void PlaceBoardButtons(bool rankBoard);
  // Hands {0, code, param1, 0} to MainGame then SubSystem (each when present).
  void Relay(int code, LmParam param1, LmParam param2 = 0);
  void SendToChild(CLmObject* child, int code, LmParam param1, LmParam param2 = 0);
  LmRect MainGameRect();
  // Opens a page of the settings ([ADVERT] key of the game INI) over the table; false when none is set.
  bool OpenSettingsPage(const char* key, const char* title);
  // Tells the player that a button has no page to open (the box with the sorry face).
  void TellNoPage(const char* text);
  int WorkAreaWidth();
  void CollapseSplitterOnSmallScreen();
  bool ShowStatusBoard(const char* image);
  void CloseAfterStatusBoard();
  void OfferSignUp(int feeGap);
  void LockButtonFor5s(CLmButton* button);
  // Re-places the match overlays that exist over the new MainGame rectangle.
  void PlaceOverlays();
  // The auto-play indicator in the table's top right corner.
  void PlaceAutoPlayPicture();
  // 80000008 / 80000009 from the force-quit box; 80000048-80000051 from the seats and the board.
  void OnForceQuitAnswer(const EngineMessage& message);
  void OnBoardMessage(const EngineMessage& message);

  CGameFrameHost* host_ = nullptr;

  // Fields in their documented order.
  CLmSequencer* resultSequencer_ = nullptr;
  int fitState_ = 1;
  int restoreLeft_ = 100;
  int restoreTop_ = 100;
  int dragAnchorX_ = -1;
  int dragAnchorY_ = -1;
  int fullSideWidth_ = 250;
  int sideWidth_ = 250;
  CLmRectObject* mainGame_ = nullptr;
  CLmRectObject* subSystem_ = nullptr;
  CLmCanvas* topEdge_ = nullptr;
  CLmCanvas* leftEdge_ = nullptr;
  CLmCanvas* rightEdge_ = nullptr;
  CLmCanvas* bottomEdge_ = nullptr;
  CLmCanvas* titleCanvas_ = nullptr;
  int defaultTopHeight_ = 25;
  int defaultSideWidth_ = 3;
  int defaultBottomHeight_ = 3;
  CLmButton* closeButton_ = nullptr;
  CLmButton* fitButton_ = nullptr;
  CLmButton* minimizeButton_ = nullptr;
  CLmButton* settingsButton_ = nullptr;
  CLmButton* helpButton_ = nullptr;
  CLmButton* shopButton_ = nullptr;
  CWebPageBox* pageBox_ = nullptr;  // the help and shop pages, made on first use
  CSplitterBar* splitter_ = nullptr;
  CLmObject* rankText_ = nullptr;
  CLmObject* resultText_ = nullptr;
  CLmObject* resultBoard_ = nullptr;
  // The result board's two buttons, made with the board and given their image and message each time.
  CLmButton* resultClose_ = nullptr;
  CLmButton* resultAward_ = nullptr;
  CLmObject* matchAnimation_ = nullptr;
  CLmObject* waitPicture_ = nullptr;
  CLmPicture* autoPlayPicture_ = nullptr;
  CLmObject* closeBoard_ = nullptr;
  CLmObject* matchBoard_ = nullptr;
  CLmButton* signUpButton_ = nullptr;
  CLmButton* giveUpButton_ = nullptr;
  // The match begin group's stages: cancelling them all stops the animation in whichever stage it is.
  LmGroupHandle matchBeginGroup_[3];
  int statusBoardSeconds_ = 15;
  CLmImageFont* feeText_ = nullptr;
  CLmImageFont* countdownText_ = nullptr;
  CLmImageFont* eliminationText_ = nullptr;
  CLmImageFont* tablesText_ = nullptr;
  std::uint64_t countdownEvent_ = 0;
  RawRecord<172> lastMatchResult_;
  CLmCanvas* resultMask_ = nullptr;
  CLmCanvas* playerBoard_ = nullptr;
  int boardUserId_ = -1;
  int boardClothesId_ = -1;
  int boardPinned_ = 0;
  CInputMessageBox* forceQuitBox_ = nullptr;
  int maximized_ = 1;

  std::function<void(CLmRectObject*)> idleLimitReader_;
  CMessageBoxFactory boxes_;
  MatchInfo matchInfo_;
  CLmButton* boardCloseButton_ = nullptr;
  CLmButton* boardShopButton_ = nullptr;
  bool boardIsRank_ = false;
  bool boardBuilt_ = false;
};

// The GameFrame in use (the last one created; null when there is none).
CGameFrame* GetCurrentGameFrame();
// MainGame's (SubSystem's) rectangle, or the frame's own without that child; all zero without a
// frame.
void GetMainGameRect(LmRect& out);
void GetSubSystemRect(LmRect& out);
// The frame's portrait lookup; "" without a frame.
void GetPortraitImage(std::string& out, int character, int sizeType);

// "比赛倒计时:" with days, hours and minutes from the first that is not zero, and the seconds.
std::string FormatMatchCountdown(int seconds);
std::string FormatTablesInPlay(int tablesLeft, int advance);
// The result dialog's prize lines in the rich edit's markup; the record is at least 224 bytes.
std::string FormatMatchResultText(const std::uint8_t* record, std::size_t length);

// Win rate "%.2f%%" of wins over all games and the disconnect rate; both "0.00%" with none played.
std::string FormatWinRate(int wins, int losses, int draws);
std::string FormatDisconnectRate(int disconnects, int wins, int losses, int draws);
