// The frame application: the hall's command line, the modes, the configuration files and folders,
// and the mirror of room, table and seats that every other part of the client reads.
//
// Sections: command line and modes; configuration; mirror lookups; mirror updates; hooks the
// user-interface levels fill in.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/app/FrameRecords.h"

using COLORREF = std::uint32_t;

class CGameApp {
 public:
  explicit CGameApp(std::string gameName = "zelk", int defaultPort = 21297, std::string programDir = {});
  virtual ~CGameApp() = default;

  // ---- Command line and modes ----
  // The argument the hall gave, as the process received it (UTF-8 on Linux); stored as GBK.
  void SetCommandLineUtf8(std::string_view utf8);
  void SetCommandLineGbk(std::string gbk) { commandLine_ = std::move(gbk); }
  const std::string& GetCommandLineGbk() const { return commandLine_; }
  bool ParseCommandLine();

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
  virtual bool IsRecordingEnabled() const { return Bit(GetExtraBits(), 17); }
  bool IsCardMasterEnabled() const { return Bit(GetExtraBits(), 18); }
  bool CanRequestForceQuit() const { return !TestRoomKindBit1(); }

  bool IsOffline() const { return offline_ || replayMode_; }
  void SetOffline(bool on) { offline_ = on; }
  bool IsReplayMode() const { return replayMode_; }
  void SetReplayMode(bool on) { replayMode_ = on; offline_ = on; }
  bool IsMatchMode() const { return matchMode_; }

  int GetVersionMajor() const { return versionMajor_; }
  int GetVersionMinor() const { return versionMinor_; }
  void SetVersion(int major, int minor) { versionMajor_ = major; versionMinor_ = minor; }

  // ---- Configuration ----
  const std::string& GetProgramDir() const { return programDir_; }
  std::string GetGameIniPath() const;
  std::string GetSkinIniPath() const;
  std::string GetGameHallIniPath() const;
  std::string GetTempDir() const;  // created when missing
  std::string GetPortraitDir() const;
  std::string GetCharacterDir(int character) const;
  std::string GetUserDataPath() const;
  std::string GetAdvertUrl() const;
  std::string GetPayUrl() const;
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
  int GetTableListWord1() const { return tableList_.Int(tl_field::kWord1); }
  bool IsReplayUploadEnabled() const { return tableList_.Int(tl_field::kReplayUpload) != 0; }
  virtual int GetChairCount() const { return 4; }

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
  int GetRoundCount() const { return rounds_; }
  int GetRoundScore(int chair, int slot) const { return ring_[chair][slot]; }
  long long GetScoreTotal(int chair) const { return totals_[chair]; }
  int GetMatchStage() const { return matchStage_; }
  void SetMatchStage(int stage) { matchStage_ = stage; }
  bool IsStateBelow500() const { return matchStage_ < 500; }
  bool IsStateAtLeast500() const { return matchStage_ >= 500; }
  bool IsStateAtLeast600() const { return matchStage_ >= 600; }

  // ---- Mirror: updates (records as they came; every length and index is checked) ----
  bool ApplyStartupRecord(const std::uint8_t* data, std::size_t size);
  bool ApplyMatchStartupRecord(const std::uint8_t* data, std::size_t size);
  bool ApplyTableList(const std::uint8_t* data, std::size_t size);
  void ApplyTableListHeader();
  bool ApplyTablePlayers(const std::uint8_t* data, std::size_t size);
  bool UpdateTablePlayers(const std::uint8_t* data, std::size_t size);
  bool ApplySeatList(const std::uint8_t* data, std::size_t size);
  bool ApplyRoomHeader(const std::uint8_t* data, std::size_t size);
  bool ApplyReplayPlayer(int chair, const std::uint8_t* data, std::size_t size);
  void ApplyGameEnd(const GameEndRecord& record);
  bool ApplyRankTable(const std::uint8_t* data, std::size_t size);
  int SortRankList();
  int AddRoundScores(const std::int32_t values[8]);
  void ResetScoreHistory();
  bool UpdateSeatScore(const std::uint8_t* data, std::size_t size);
  bool SetSeatWord(const std::uint8_t* data, std::size_t size);
  bool SetSeatTexts(const std::uint8_t* data, std::size_t size);
  void ClearSeats();
  bool SetSeatUser(int chair, const UserRecord& user);
  void SetOwnChair(int chair) { chairNo_ = chair; }
  void SetOwnUser(int userId) { userId_ = userId; }
  void SetLevelName(int level, std::string name) { levelNames_[level] = std::move(name); }

  void TablePlayerToUser(UserRecord& user, const TablePlayerRecord& tp, int chair, int table);
  void PlayerEntryToUser(UserRecord& user, const PlayerEntry& entry) const;
  static void MakePlayerEntry(PlayerEntry& entry, const UserRecord& user);

  // ---- Hooks of the user-interface levels (the frame alone draws nothing) ----
  virtual bool AskYesNo(const std::string& text) { (void)text; return false; }
  virtual void RunGameHall() {}
  virtual void RefreshAdvertBar() {}
  virtual void RefreshUserList() {}
  virtual void ClearUserListWatch() {}
  virtual void RefreshPlayerBoard() {}
  virtual void OnRankListSorted() {}  // 80000022 to "SubSystem" and "MainGame"
  virtual void OnSafeBoxNotice(const std::uint8_t* data, std::size_t size) { (void)data; (void)size; }
  virtual void ForwardNotice(const std::uint8_t* data, std::size_t size) { (void)data; (void)size; }
  virtual void SetMainWindowTitle(const std::string& title) { (void)title; }
  virtual void SetWaitCursor(bool on) { (void)on; }
  // A timed message box of the frame (seconds until it closes itself).
  virtual void ShowMessageBox(const std::string& text, int seconds) { (void)text; (void)seconds; }

  // ---- Replies to the frame's requests (the state they fill, the reactions they start) ----
  static constexpr std::size_t kTableStateSize = 6548;
  static constexpr std::size_t kTableRecordSize = 1096;
  std::vector<std::uint8_t>& GetTableState() { return tableState_; }
  std::vector<std::uint8_t>& GetTableRecord() { return tableRecord_; }
  void SetSeatedFlag(int on) { seatedFlag_ = on; }
  int GetSeatedFlag() const { return seatedFlag_; }
  void SetGamePlaying(int on) { gamePlaying_ = on; }
  int IsGamePlaying() const { return gamePlaying_; }
  virtual int GetEnterRequestWord() const { return 0; }
  // The machine id the enter and seat requests carry (at most 31 bytes): the hall utilities' id
  // unless one was set.
  virtual std::string GetMachineUniqueID() const;
  void SetMachineUniqueID(std::string id) { machineId_ = std::move(id); }
  virtual bool IsSilverTransferAllowed() const { return TestRoomOptionBit2(); }
  void OnEnterReply1();
  void OnEnterReply2();
  void OnEnterReply3();
  void OnMatchInfo(const std::uint8_t* reply, std::size_t length);
  const RawRecord<68>& GetMatchBlock() const { return matchBlock_; }
  virtual void OnMatchNoSignUp(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  // The reply is a text: shown for 5 s, then the window closes.
  virtual void OnMatchClosed(const std::uint8_t* reply, std::size_t length);
  virtual void OnMatchWashout(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchStarted(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchEnd(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchSystemCancel(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchSelfCancel(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchWaitSignUpCheck(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchSystemRejected(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void OnMatchLate(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  void OnTooLittleSilver(const std::uint8_t* reply, std::size_t length);
  void OnTooMuchSilver(const std::uint8_t* reply, std::size_t length);
  // Hooks of the GameFrame and the window for those replies.
  virtual void FrameEnterReply(int which) { (void)which; }
  virtual void FrameMatchInfo(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
  virtual void CloseMainWindow() {}
  virtual void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) {
    (void)text; (void)seconds; (void)flags; (void)face;
  }
  // Whether "SubSystem" has its "InputBar"; the offer's OK posts {InputBar, 80000073, amount, 0} to it.
  virtual bool HasInputBar() const { return false; }
  virtual void ShowSilverOffer(const std::string& text, int amount, int seconds, int flags, const std::string& face) {
    (void)text; (void)amount; (void)seconds; (void)flags; (void)face;
  }
  virtual void AddChatText(const std::string& text) { (void)text; }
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
  std::array<UserRecord, kMaxSeats> seats_{};
  std::array<UserRecord, kMaxWatchers> watchers_{};
  GameEndRecord gameEnd_;
  TableListHeader tableList_;
  std::array<TablePlayerRecord, kMaxTablePlayers> tablePlayers_{};
  RawRecord<24> rankHeader_;
  std::vector<RankEntry> rankEntries_;
  int matchStage_ = 0;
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
};

// Text helpers of the hall side: "|"-separated parts (the last keeps the rest) and blank trimming.
std::vector<std::string> SplitByBar(std::string_view text, std::size_t maxParts);
std::string TrimSpaces(std::string_view text);
// "R G B" as three decimal numbers → COLORREF 0x00BBGGRR; empty or malformed text gives `fallback`.
COLORREF ParseRgbText(std::string_view text, COLORREF fallback);
