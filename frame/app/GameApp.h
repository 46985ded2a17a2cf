// The frame application: the hall's command line, the modes, the configuration files and folders,
// and the mirror of room, table and seats that every other part of the client reads.
//
// Sections: command line and modes; configuration; mirror lookups; mirror updates; hooks the
// user-interface levels fill in.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/EngineMessage.h"
#include "frame/app/FrameRecords.h"
#include "platform/msg/Message.h"

using COLORREF = std::uint32_t;

class CGameConnection;
class CGameData;
class CGameFrameWnd;
class CGameNotify;
class CLmObject;
class CLmRectObject;
namespace frame {
class CGameCommThread;
class HallChannel;
class CommWaitView;
class HallChannelOwner;
}

class CGameApp {
 public:
  explicit CGameApp(std::string gameName = "zelk", int defaultPort = 21297, std::string programDir = {});
  virtual ~CGameApp();
  CGameApp(const CGameApp&) = delete;
  CGameApp& operator=(const CGameApp&) = delete;
  // Only an application that has not started yet may be moved.
  CGameApp(CGameApp&&) noexcept;

  // ---- Start-up and shutdown ----
  // The whole start-up: log, command line, comm thread, connection and version check. False ends
  // the program (ExitInstance still runs).
  virtual bool InitInstance();
  virtual int ExitInstance();
  bool StartCommThread();
  void EndCommThread();
  bool ConnectAndCheckVersion();
  void DisconnectServer();
  // Tells the comm thread and the hall which window is the main window.
  void SetMainWnd(plat::Hwnd window);
  // Status texts of the comm thread's wait dialog: show 0 hides it.
  void ShowStatusText(const std::string& text, bool show);
  bool ShowStatusTextFor(const std::string& text, int seconds);
  void SetRestartFlag(bool on);
  bool GetRestartFlag() const { return restart_; }
  // The link broke while the user sat in a running game, whose seat the server keeps: the program
  // starts itself again when it ends, to come back to it. The table stays as it was shown: the
  // holder's card places are only as fresh as the last snapshot, and the program coming back gets
  // the server's own.
  void OnLinkLostInGame() { SetRestartFlag(true); }
  // The status record to the hall: 0 after a failed start, else the main window.
  void NotifyHall(std::uint32_t code);
  void OpenUrl(const std::string& url, bool withSign);
  // In-window boxes of the GameFrame; nothing without one.
  void ShowMessageBox(const std::string& text, const EngineMessage& okMessage, const EngineMessage& cancelMessage,
                      int seconds, int flags, const std::string& face);
  void ShowUrlMessageBox(const std::string& text, const std::string& url, int urlFlag, int seconds, int flags,
                         const std::string& face, const std::string& okImage, const std::string& cancelImage);
  CGameFrameWnd* GetMainWnd() const { return mainWnd_.get(); }
  // The comm thread's wait view (the wait dialog once the thread has started).
  std::shared_ptr<frame::CommWaitView> GetWaitView() const { return waitView_; }
  plat::Hwnd GetMainWndHandle() const;
  frame::HallChannel* GetHallChannel() const { return hall_.get(); }
  frame::CGameCommThread* GetCommThread() const { return commThread_.get(); }
  std::uint32_t GetCommThreadId() const;
  // The relaunch command line: the 15 hall fields, "|"-separated (the title's bars made blanks).
  std::string MakeRestartCommandLine() const;
  int GetRequiredMajor() const { return requiredMajor_; }
  int GetRequiredMinor() const { return requiredMinor_; }
  int GetWasPlaying() const { return wasPlaying_; }
  void SetWasPlaying(int on) { wasPlaying_ = on; }
  int IsSmallScreen() const { return smallScreen_; }
  // Waits on the failure paths (tests shorten them).
  void SetFailureDelayScale(double scale) { delayScale_ = scale; }
  void FailureDelay(std::uint32_t ms) const;
  // The executable to relaunch (default: this process's own).
  void SetSelfPath(std::string path) { selfPath_ = std::move(path); }
  const std::string& GetSelfPath() const { return selfPath_; }

  // ---- Virtual operations, in slot order ----
  virtual int IsGamePlaying() const { return gamePlaying_; }
  virtual bool IsMatchMode() const { return matchMode_; }
  virtual void SetGamePlaying(int on = 1) { gamePlaying_ = on; }
  virtual void ClearGamePlaying() { gamePlaying_ = 0; }
  // Called by the GameFrame's Refresh once the hall's start-up record is in.
  virtual bool EnterGame();
  virtual bool EnterMatch();
  virtual bool EnterRoom();
  virtual bool CreateMainWindow();
  // The root scene object; the user-interface levels make it.
  virtual CLmRectObject* CreateGameFrame() { return nullptr; }
  virtual int GetChairCount() const { return 4; }
  virtual CGameNotify* GetNotify() { return nullptr; }
  virtual CGameConnection* GetConnection() { return nullptr; }
  virtual int GetEnterRequestWord() const { return 0; }
  // The frame keeps the table record and the table state the enter replies fill (GetTableRecord,
  // GetTableState below); the game copies them into its holder in its enter-reply slots.
  virtual CGameData* GetGameData() { return nullptr; }
  virtual int PlaySound(int resourceId, unsigned flags) { (void)resourceId; (void)flags; return 0; }
  virtual int IsSoundEffectOn() const { return 0; }
  virtual CLmRectObject* GetGameFrame() const;
  virtual CLmObject* GetMainGame() const;
  virtual CLmObject* GetSubSystem() const;
  // Non-zero keeps a chat line from being sent.
  virtual int PreSendChat(const std::string& text) { (void)text; return 0; }
  virtual int SortRankList();
  virtual CLmObject* GetTableView() const { return nullptr; }
  virtual void OnEnterReply1();
  virtual void OnEnterReply2();
  virtual void OnEnterReply3();
  virtual void OnMatchInfo(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchNoSignUp(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchWashout(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchEnd(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchLate(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchStarted(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchSystemCancel(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchSelfCancel(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchWaitSignUpCheck(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchSystemRejected(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  // The reply is a text: shown for 5 s, then the window closes.
  virtual void OnMatchClosed(const std::uint8_t* reply, std::size_t length);
  virtual void OnTooLittleSilver(const std::uint8_t* reply, std::size_t length);
  virtual void OnTooMuchSilver(const std::uint8_t* reply, std::size_t length);
  virtual void SetReplayMode(bool on) { replayMode_ = on; if (on) offline_ = true; }
  virtual bool IsRecordingEnabled() const { return Bit(GetExtraBits(), 17); }
  virtual bool IsReplayUploadEnabled() const { return !replayMode_ && tableList_.Int(tl_field::kReplayUpload) != 0; }
  virtual bool IsReplayMode() const { return replayMode_; }
  virtual bool IsCardMasterEnabled() const { return Bit(GetExtraBits(), 18); }
  virtual bool RestartSelf();
  virtual void RunGameHall();
  virtual void LeaveSeatAndDisconnect();
  // A second copy of the program with the given arguments (one argument each).
  virtual bool RunSelf(const std::vector<std::string>& args);
  static void MakePlayerEntry(PlayerEntry& entry, const UserRecord& user);
  virtual void PlayerEntryToUser(UserRecord& user, const PlayerEntry& entry) const;
  virtual bool ApplyTablePlayers(const std::uint8_t* data, std::size_t size);
  virtual bool UpdateTablePlayers(const std::uint8_t* data, std::size_t size);
  virtual bool ApplySeatList(const std::uint8_t* data, std::size_t size);
  virtual std::string GetPortraitDir() const;
  virtual std::string GetCharacterDir(int character) const;
  virtual std::string AppendSignToUrl(const std::string& url, bool withSign);
  virtual void ResetScoreHistory();
  virtual int AddRoundScores(const std::int32_t values[8]);
  virtual void RefreshAdvertBar();
  virtual void RefreshUserList();
  virtual void ClearUserListWatch();
  virtual bool CanRequestForceQuit();
  // A player (not a watcher) in a silver room whose kind lets silver move.
  virtual bool IsSilverTransferAllowed() const {
    return !IsLookOn() && TestRoomOptionBit2() && TestRoomKindBit24();
  }
  virtual bool ApplyTableList(const std::uint8_t* data, std::size_t size);
  virtual void ApplyGameEnd(const GameEndRecord& record);
  virtual bool ApplyRoomHeader(const std::uint8_t* data, std::size_t size);
  virtual bool ApplyReplayPlayer(int chair, const std::uint8_t* data, std::size_t size);
  virtual bool UpdateSeatScore(const std::uint8_t* data, std::size_t size);
  virtual bool SetSeatWord(const std::uint8_t* data, std::size_t size);
  virtual bool SetSeatTexts(const std::uint8_t* data, std::size_t size);

  // ---- Command line and modes ----
  // The argument the hall gave, as the process received it (UTF-8 on Linux); stored as GBK.
  void SetCommandLineUtf8(std::string_view utf8);
  void SetCommandLineGbk(std::string gbk) { commandLine_ = std::move(gbk); }
  const std::string& GetCommandLineGbk() const { return commandLine_; }
  bool ParseCommandLine();
  // Offline (a replay) the hall gives no command line: the fields the start-up reads are preset.
  void SetOfflineHallFields(int gameId, int userId, int value4, std::string host, std::string roomTitle);

  int GetGameID() const { return gameId_; }
  const std::string& GetServerHost() const { return serverHost_; }
  int GetHallValue2() const { return hallValue2_; }
  std::uint32_t GetHallWnd() const { return hallWnd_; }
  int GetHallValue4() const { return hallValue4_; }
  int GetUserID() const { return userId_; }
  int GetOwnTable() const { return ownTable_; }
  int GetChairNo() const { return chairNo_; }
  int IsLookOn() const { return lookOn_; }
  int GetCmdField9() const { return cmdField9_; }
  const std::string& GetRoomTitle() const { return roomTitle_; }
  int GetServerPort() const { return serverPort_; }
  int GetRoomOptions() const { return room_.Int(room_field::kOptions); }
  int GetRoomKind() const { return room_.Int(room_field::kKind); }
  int GetExtraBits() const { return room_.Int(room_field::kExtraBits); }
  void SetRoomOptions(int value) { room_.SetInt(room_field::kOptions, value); }
  int GetDefaultPort() const { return defaultPort_; }
  const std::string& GetGameName() const { return gameName_; }

  bool TestRoomOptionBit2() const { return Bit(GetRoomOptions(), 2); }
  bool IsLeaveLocked() const { return Bit(GetRoomOptions(), 14); }
  bool TestRoomKindBit1() const { return Bit(GetRoomKind(), 1); }
  bool TestRoomKindBit3() const { return Bit(GetRoomKind(), 3); }
  bool TestRoomKindBit6() const { return Bit(GetRoomKind(), 6); }
  bool TestRoomKindBit7() const { return Bit(GetRoomKind(), 7); }
  bool TestRoomKindBit24() const { return Bit(GetRoomKind(), 24); }

  bool IsOffline() const { return offline_ || replayMode_; }
  void SetOffline(bool on) { offline_ = on; }

  int GetVersionMajor() const { return versionMajor_; }
  int GetVersionMinor() const { return versionMinor_; }
  void SetVersion(int major, int minor) { versionMajor_ = major; versionMinor_ = minor; }

  // ---- Configuration ----
  const std::string& GetProgramDir() const { return programDir_; }
  std::string GetGameIniPath() const;
  std::string GetSkinIniPath() const;
  std::string GetGameHallIniPath() const;
  std::string GetTempDir() const;  // created when missing
  std::string GetUserDataPath() const;
  std::string GetAdvertUrl() const;
  std::string GetPayUrl() const;
  // The advert text of notification 211400 (at most 255 bytes); the table view refreshes the
  // advert page's ranking while it is not empty.
  void SetAdvertText(std::string text) { advertText_ = std::move(text); }
  const std::string& GetAdvertText() const { return advertText_; }
  // The hall root: the folder of the hall program, with a trailing '/'.
  void SetHallRootPath(std::string path);
  const std::string& GetHallRootPath() const { return hallRoot_; }

  COLORREF GetAdvHeaderColor() const { return colors_[0]; }
  COLORREF GetAdvTextColor() const { return colors_[1]; }
  COLORREF GetAdvBkColor() const { return colors_[2]; }
  COLORREF GetAdvGridColor() const { return colors_[3]; }
  COLORREF GetPlayerViewHeaderColor() const { return colors_[4]; }
  COLORREF GetPlayerViewTextColor() const { return colors_[5]; }
  COLORREF GetTitleTextColor() const { return colors_[6]; }
  // Reads the [CommColors] of the skin INI again (the constructor does it once).
  void LoadSkinColors();

  // ---- Mirror: lookups ----
  const RoomRecord& GetRoom() const { return room_; }
  const TableBlock& GetTableBlock() const { return table_; }
  const MatchRecord& GetMatch() const { return match_; }
  int GetRoomID() const { return room_.Int(room_field::kRoomId); }
  int GetRoomWord12() const { return room_.Int(room_field::kWord12); }
  int GetRoomWord296() const { return room_.Int(room_field::kWord296); }
  int GetRoomWord304() const { return room_.Int(room_field::kWord304); }
  std::string GetAreaName() const { return room_.Text(room_field::kAreaName, room_field::kAreaNameSize); }
  std::string GetNoticeHost() const { return room_.Text(room_field::kNoticeHost, room_field::kHostSize); }
  std::string GetRoomName() const { return room_.Text(room_field::kRoomName, room_field::kRoomNameSize); }
  std::string GetMatchName() const { return match_.Text(match_field::kName, match_field::kTextSize); }
  std::string GetMatchNote() const { return match_.Text(match_field::kNote, match_field::kTextSize); }
  int GetTableNo() const { return table_.Int(table_field::kTableNo); }
  int GetTablePlayerCount() const { return table_.Int(table_field::kPlayerCount); }
  void SetTablePlayerCount(int count) { table_.SetInt(table_field::kPlayerCount, count); }
  int GetTableListWord1() const { return tableList_.Int(tl_field::kWord1); }

  UserRecord* FindUserRecord(int userId);
  const UserRecord* FindUserRecord(int userId) const;
  TablePlayerRecord* FindTablePlayerRecord(int userId);
  int IsWatcher(int userId) const;
  int IsUserSeated(int userId) const;
  int IsSeatTaken(int chair) const;
  int GetSeatUserID(int chair) const;
  int GetChairByUserID(int userId) const;
  int IsMember(int userId) const;
  int IsAdministrator(int userId) const;
  int GetUserWord164(int userId) const;
  std::string GetPlayerNameBySeat(int chair) const;
  std::string GetDisplayNameBySeat(int chair) const;
  std::string GetPlayerNameByUserID(int userId) const;
  std::string GetDisplayNameByUserID(int userId) const;
  int GetMatchSeatValue(int chair) const;
  std::string GetLevelName(int level) const;

  UserRecord* GetSeat(int chair) { return ValidChair(chair) ? &seats_[chair] : nullptr; }
  const UserRecord* GetSeat(int chair) const { return ValidChair(chair) ? &seats_[chair] : nullptr; }
  const UserRecord& GetWatcher(int index) const { return watchers_[index]; }
  const TableListHeader& GetTableListHeader() const { return tableList_; }
  const TablePlayerRecord& GetTablePlayer(int i) const { return tablePlayers_[i]; }
  const GameEndRecord& GetLastGameEnd() const { return gameEnd_; }
  const std::vector<RankEntry>& GetRankEntries() const { return rankEntries_; }
  const RawRecord<24>& GetRankHeader() const { return rankHeader_; }
  // The whole score history at once, as a table snapshot carries it: for each of the 8 chairs a
  // ring of 30 round results (chair by chair), the 8 running totals and the round count.
  void SetScoreHistory(const std::int32_t* rings, const std::int32_t* totals, int rounds);
  int GetRoundCount() const { return rounds_; }
  int GetRoundScore(int chair, int slot) const { return ring_[chair][slot]; }
  long long GetScoreTotal(int chair) const { return totals_[chair]; }
  int GetMatchStage() const { return matchStage_; }
  void SetMatchStage(int stage) { matchStage_ = stage; }
  bool IsStateBelow500() const { return matchStage_ < 500; }
  bool IsStateAtLeast500() const { return matchStage_ >= 500; }
  bool IsStateAtLeast600() const { return matchStage_ >= 600; }
  // The match's sign-up count as the server last gave it (211242); -1 before it has.
  int GetSignUpCount() const { return signUpCount_; }
  void SetSignUpCount(int count) { signUpCount_ = count; }

  // ---- Mirror: updates (records as they came; every length and index is checked) ----
  bool ApplyStartupRecord(const std::uint8_t* data, std::size_t size);
  bool ApplyMatchStartupRecord(const std::uint8_t* data, std::size_t size);
  void ApplyTableListHeader();
  bool ApplyRankTable(const std::uint8_t* data, std::size_t size);
  void ClearSeats();
  bool SetSeatUser(int chair, const UserRecord& user);
  // A watcher's user record (from the hall) into the first free watcher place; false when the
  // record is short or every place is taken.
  bool AddWatcherRecord(const std::uint8_t* data, std::size_t size);
  void SetOwnChair(int chair) { chairNo_ = chair; }
  void SetOwnUser(int userId) { userId_ = userId; }
  void SetLevelName(int level, std::string name) { levelNames_[level] = std::move(name); }

  void TablePlayerToUser(UserRecord& user, const TablePlayerRecord& tp, int chair, int table);

  // ---- Hooks of the user-interface levels (the frame alone draws nothing) ----
  // The GameFrame's three boxes (the card-game level reaches the GameFrame).
  virtual void FrameShowMessageBox(const std::string& text, const EngineMessage& okMessage,
                                   const EngineMessage& cancelMessage, int seconds, int flags,
                                   const std::string& face) {
    (void)text; (void)okMessage; (void)cancelMessage; (void)seconds; (void)flags; (void)face;
  }
  virtual void FrameShowUrlMessageBox(const std::string& text, const std::string& url, int urlFlag, int seconds,
                                      int flags, const std::string& face, const std::string& okImage,
                                      const std::string& cancelImage) {
    (void)text; (void)url; (void)urlFlag; (void)seconds; (void)flags; (void)face; (void)okImage; (void)cancelImage;
  }
  // A frame notification for the GameFrame or its children (the sink's owner hands it here).
  virtual void ForwardNotification(int code, const std::uint8_t* data, std::size_t length) {
    (void)code; (void)data; (void)length;
  }
  // WM_CLOSE of a running match, the close decisions of the exit rules, the hall's show-user
  // record, the maximised size: the GameFrame's; false/0 when there is none.
  virtual bool FrameShowMatchCloseBoard() { return false; }
  virtual bool FrameExitDecision() { return false; }
  virtual void FrameShowUser(const std::uint8_t* userRecord, std::size_t size) { (void)userRecord; (void)size; }
  virtual bool FrameMinSize(int& width, int& height) { (void)width; (void)height; return false; }
  // 0x85B1 after the GameFrame's Refresh: the advert bar's first data.
  virtual void FrameAdvertInit() {}
  // The start-up message boxes ("Windows ..."): the display's modal box.
  virtual void ShowErrorBox(const std::string& text);
  virtual bool AskYesNo(const std::string& text) { (void)text; return false; }
  virtual void RefreshPlayerBoard() {}
  virtual void OnRankListSorted() {}  // 80000022 to "SubSystem" and "MainGame"
  virtual void OnSafeBoxNotice(const std::uint8_t* data, std::size_t size) { (void)data; (void)size; }
  virtual void ForwardNotice(const std::uint8_t* data, std::size_t size) { (void)data; (void)size; }
  virtual void SetMainWindowTitle(const std::string& title) { (void)title; }
  virtual void SetWaitCursor(bool on) { (void)on; }
  // A timed message box of the frame (seconds until it closes itself).
  virtual void ShowMessageBox(const std::string& text, int seconds) {
    ShowMessageBox(text, EngineMessage{}, EngineMessage{}, seconds, 0, std::string());
  }

  // ---- Replies to the frame's requests (the state they fill, the reactions they start) ----
  static constexpr std::size_t kTableStateSize = 6548;
  static constexpr std::size_t kTableRecordSize = 1096;
  std::vector<std::uint8_t>& GetTableState() { return tableState_; }
  std::vector<std::uint8_t>& GetTableRecord() { return tableRecord_; }
  void SetSeatedFlag(int on) { seatedFlag_ = on; }
  int GetSeatedFlag() const { return seatedFlag_; }
  // The machine id the enter and seat requests carry (at most 31 bytes): the hall utilities' id
  // unless one was set.
  virtual std::string GetMachineUniqueID() const;
  void SetMachineUniqueID(std::string id) { machineId_ = std::move(id); }
  const RawRecord<68>& GetMatchBlock() const { return matchBlock_; }
  // Hooks of the GameFrame and the window for those replies.
  virtual void FrameEnterReply(int which) { (void)which; }
  virtual void FrameMatchInfo(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  // Posts WM_CLOSE to the main window.
  virtual void CloseMainWindow();
  // The hall's watcher record was added to the watcher table.
  virtual void FrameLookerEnter(const std::uint8_t* userRecord, std::size_t size) { (void)userRecord; (void)size; }
  // The GameFrame's quit box (its OK closes the window).
  virtual void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) {
    (void)text; (void)seconds; (void)flags; (void)face;
  }
  // Whether "SubSystem" has its "InputBar"; the offer's OK posts {InputBar, 80000073, amount, 0} to it.
  virtual bool HasInputBar() const { return false; }
  virtual void ShowSilverOffer(const std::string& text, int amount, int seconds, int flags, const std::string& face) {
    (void)text; (void)amount; (void)seconds; (void)flags; (void)face;
  }
  // 80000057 with the text to "SubSystem".
  virtual void AddChatText(const std::string& text);
  virtual void StopIdleTimer() {}

 private:
  static bool Bit(int word, int bit) { return (static_cast<std::uint32_t>(word) >> bit) & 1u; }
  bool ValidChair(int chair) const { return chair >= 0 && chair < kMaxSeats; }
  const UserRecord* FindSeatRecord(int userId) const;
  const UserRecord* FindWatcherRecord(int userId) const;
  std::string GameIniText(const char* section, const char* key) const;

  std::string gameName_;
  int defaultPort_;
  std::string programDir_;
  std::string hallRoot_;
  std::string commandLine_;
  bool offline_ = false;
  bool replayMode_ = false;
  bool matchMode_ = false;
  int versionMajor_ = 0;
  int versionMinor_ = 0;

  int gameId_ = 0;
  std::string serverHost_;
  int hallValue2_ = 0;
  std::uint32_t hallWnd_ = 0;
  int hallValue4_ = 0;
  int userId_ = 0;
  int ownTable_ = -1;
  int chairNo_ = -1;
  int lookOn_ = 0;
  int cmdField9_ = 0;
  std::string roomTitle_;
  int serverPort_ = 0;
  std::array<COLORREF, 7> colors_{};

  RoomRecord room_;
  TableBlock table_;
  MatchRecord match_;
  std::string advertText_;
  std::array<UserRecord, kMaxSeats> seats_{};
  std::array<UserRecord, kMaxWatchers> watchers_{};
  GameEndRecord gameEnd_;
  TableListHeader tableList_;
  std::array<TablePlayerRecord, kMaxTablePlayers> tablePlayers_{};
  RawRecord<24> rankHeader_;
  std::vector<RankEntry> rankEntries_;
  int matchStage_ = 0;
  int signUpCount_ = -1;
  std::array<std::array<int, kScoreRing>, kMaxSeats> ring_{};
  std::array<long long, kMaxSeats> totals_{};
  int rounds_ = 0;
  std::map<int, std::string> levelNames_;
  std::vector<std::uint8_t> tableState_ = std::vector<std::uint8_t>(kTableStateSize);
  std::vector<std::uint8_t> tableRecord_ = std::vector<std::uint8_t>(kTableRecordSize);
  RawRecord<68> matchBlock_;
  int seatedFlag_ = 0;
  int gamePlaying_ = 0;
  std::string machineId_;

  // Start-up and the links.
  int smallScreen_ = 0;
  bool restart_ = false;
  int requiredMajor_ = 0;
  int requiredMinor_ = 0;
  int wasPlaying_ = 0;
  double delayScale_ = 1.0;
  std::string selfPath_;
  bool logOpen_ = false;
  std::shared_ptr<frame::CommWaitView> waitView_;
  std::unique_ptr<frame::CGameCommThread> commThread_;
  std::unique_ptr<frame::HallChannelOwner> hallOwner_;
  std::unique_ptr<frame::HallChannel> hall_;

 protected:
  // Owned: the window object does not delete itself when its window goes.
  std::unique_ptr<CGameFrameWnd> mainWnd_;
  void DestroyMainWnd();
  // The wait view the comm thread shows (the wait dialog unless a test gives another).
  void SetWaitView(std::shared_ptr<frame::CommWaitView> view) { waitView_ = std::move(view); }
  // Makes the hall channel from the command line; offline it announces nothing.
  bool MakeHallChannel();
  // CreateMainWindow's steps with the window object of the level (owned by the application).
  bool CreateMainWindowWith(CGameFrameWnd* window);
};

// Text helpers of the hall side: "|"-separated parts (the last keeps the rest) and blank trimming.
std::vector<std::string> SplitByBar(std::string_view text, std::size_t maxParts);
std::string TrimSpaces(std::string_view text);
// "R G B" as three decimal numbers → COLORREF 0x00BBGGRR; empty or malformed text gives `fallback`.
COLORREF ParseRgbText(std::string_view text, COLORREF fallback);
