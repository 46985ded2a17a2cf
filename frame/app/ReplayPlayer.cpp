/*
 * Plays a recorded game back through the owner's notification sink, and collects a running game
 * into an image that is saved as a replay file. For playback, a file is loaded, parsed and
 * rewound; each step then delivers events until one lies later, and a timed delay brings control
 * back through the message handler. For recording, the calls must come in the file's order: begin,
 * table and player records, events, save. Both uses share one image, and the parsed views point
 * into it, so they must be renewed or dropped whenever the image is replaced or cleared.
 */
#include "frame/app/ReplayPlayer.h"

#include <algorithm>
#include <cstdio>

#include "engine/objects/EngineEvents.h"
#include "engine/runtime/LmUtil.h"
#include "frame/app/GameApp.h"
#include "pexlib/PexFtpUpload.h"
#include "platform/core/Clock.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "rules/WireCodes.h"

namespace {

// A hall text used as one folder or file name: no separators, no "..", bounded.
std::string PathComponent(const std::string& text) {
  std::string s = PexFtpSafeName(text);
  // The cut counts bytes and can split a multi-byte character, so the shortened text goes through
  // the cleaner again.
  if (s.size() > 64) s = PexFtpSafeName(std::string(s.substr(0, 64)));
  // As a folder name these two would mean the current folder or its parent.
  if (s == "." || s == "..") s = "_";
  return s;
}

ReplayStamp StampOf(const plat::LocalTime& t) {
  return MakeReplayStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

// The host is read once and cut to 63 bytes. Without the INI key it stays empty, which turns the
// match upload off.
CReplayPlayer::CReplayPlayer(CGameApp& app, IReplayOwner& owner, ReplayLayout layout)
    : app_(app), owner_(owner), image_(layout),
      uploadHost_(plat::GetProfileString(app.GetGameIniPath(), "REPLAY", "UploadHost", "").substr(0, 63)) {}

// A delay still running would report to a player that no longer exists.
CReplayPlayer::~CReplayPlayer() {
  if (pendingDelay_) owner_.CancelDelay(pendingDelay_);
}

// ---- Playback ----

void CReplayPlayer::Dispatch(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) {
  owner_.OnNotify(code, data, length);
}

// The cursor moves only after the dispatch, so a handler that asks for the event index sees the
// event being delivered. The result is 64 bits wide so that -1 (nothing loaded, or no event left)
// cannot be confused with an unsigned 32-bit time.
std::int64_t CReplayPlayer::PlayNext() {
  if (!IsLoaded() || index_ >= GetEventCount()) return -1;
  const ReplayEventView& e = contents_.events[static_cast<std::size_t>(index_)];
  Dispatch(e.code, e.data, e.length);
  currentTime_ = e.time;
  // The special record has no place in the event list: it is delivered right behind the game start
  // event and moves neither the cursor nor the current time.
  if (e.code == kNotifyGameStart && contents_.special) {
    Dispatch(contents_.special->code, contents_.special->data, contents_.special->length);
  }
  // A zero duration would divide by zero, and an event later than the header's duration is held at
  // 1. An event at 30000 in a replay of 120000 gives 0.25.
  if (image_.Duration() != 0) progress_ = std::min(1.0, double(e.time) / double(image_.Duration()));
  ++index_;
  if (index_ < GetEventCount()) return contents_.events[static_cast<std::size_t>(index_)].time;
  return -1;
}

// With events at 0, 0, 500 and 20000, a cap of 10000 and counting from 0, the first call plays
// both events at 0 and waits 500. The next plays the one at 500 and waits 10000 instead of 19500.
void CReplayPlayer::PlayStep() {
  // Events of one time, and a clock that jumps back, are delivered in one go; the loop is bounded
  // by the events left.
  for (;;) {
    const std::int64_t next = PlayNext();
    if (next < 0) return;  // the end: the playing flag stays set
    // Following a clock that jumps back keeps later pauses right: after 900, events at 300 and 400
    // are played at once and then after a pause of 100.
    if (next <= lastScheduled_) {
      lastScheduled_ = next;
      continue;
    }
    // Only one delay may be pending, or two chains of steps would advance the same cursor.
    if (pendingDelay_) owner_.CancelDelay(pendingDelay_);
    const auto gap = static_cast<std::uint32_t>(std::min<std::int64_t>(next - lastScheduled_, gapCap_));
    pendingDelay_ = owner_.StartDelay(gap);
    // The event's own time is kept, not the capped one, so the cap shortens this pause alone.
    lastScheduled_ = next;
    return;
  }
}

// Because the end of a replay leaves the playing flag set, the first press after it only stops.
void CReplayPlayer::TogglePlay() {
  playing_ = !playing_;
  if (!playing_) {
    if (pendingDelay_) owner_.CancelDelay(pendingDelay_);
    pendingDelay_ = 0;
    owner_.SetPlayButtonImage("Rep_btnPlay");
    return;
  }
  // The event at the cursor is delivered at once, so the pauses count from its time; counting from
  // the last one played would put the first pause after it and split events of one time.
  lastScheduled_ = index_ < GetEventCount() ? contents_.events[static_cast<std::size_t>(index_)].time : currentTime_;
  owner_.SetPlayButtonImage("Rep_btnStop");
  PlayStep();
}

// Stops, rewinds and delivers the first event at once, so the table shows the start of the game
// and the cursor stands at 1 if there are events.
void CReplayPlayer::Reset() {
  if (pendingDelay_) owner_.CancelDelay(pendingDelay_);
  pendingDelay_ = 0;
  playing_ = false;
  owner_.SetPlayButtonImage("Rep_btnPlay");
  Rewind();
  lastScheduled_ = PlayNext();
  UpdateButtons();
}

// Ends with the cursor on event n, which is not yet played. Events cannot be undone, so going back
// means playing again from the start: from 5 to 4, it rewinds and plays events 0 to 3. An n beyond
// the last event stops at the end.
void CReplayPlayer::SeekToEvent(int n) {
  // A counter rather than a flag, so a seek started inside another does not end the outer one's
  // state.
  ++seeking_;
  if (index_ > n) {
    // From the first event over the table and players as the file has them: the events played
    // again settle the game's scores and count its round again, from the start's values.
    Rewind();
    app_.ResetScoreHistory();
    app_.RefreshAdvertBar();
  }
  while (index_ < n) {
    if (PlayNext() < 0) break;
  }
  --seeking_;
}

void CReplayPlayer::SeekToTime(std::uint32_t t) {
  // With events at 0, 500 and 900 and the cursor on the second, a seek to 800 goes forward, plays
  // 500 and stops before 900. A seek to 300 has to start over and plays only the event at 0. An
  // event exactly at t is left for the next step.
  if (index_ >= GetEventCount() || contents_.events[static_cast<std::size_t>(index_)].time >= t) SeekToEvent(0);
  owner_.SetSoundDisabled(true);
  ++seeking_;
  while (index_ < GetEventCount() && contents_.events[static_cast<std::size_t>(index_)].time < t) PlayNext();
  --seeking_;
  owner_.SetSoundDisabled(false);
}

void CReplayPlayer::StepBack() {
  if (index_ <= 0) return;
  owner_.SetSoundDisabled(true);
  // The cost grows with the position, since all earlier events are played again; the sound is off
  // meanwhile.
  SeekToEvent(index_ - 1);
  owner_.SetSoundDisabled(false);
}

void CReplayPlayer::PrevStep() {
  // Playback must stop first, or its pending delay would go on from the moved cursor.
  if (playing_) TogglePlay();
  StepBack();
  UpdateButtons();
}

void CReplayPlayer::NextStep() {
  if (playing_) TogglePlay();
  PlayNext();
  UpdateButtons();
}

void CReplayPlayer::UpdateButtons() {
  ReplayButtons b;
  if (IsLoaded()) {
    b.play = b.reset = true;
    // The lock on stepping back counts in the table layout only; a match replay ignores it.
    b.prev = index_ != 0 && !(stepBackDisabled_ && image_.Layout() == ReplayLayout::Table);
    b.next = index_ < GetEventCount();
  }
  buttons_ = b;
  owner_.OnButtonsChanged();
}

void CReplayPlayer::SetStepBackEnabled(bool on) {
  stepBackDisabled_ = !on;
  UpdateButtons();
}

std::string CReplayPlayer::DrawTime() const {
  if (!IsLoaded()) return {};
  const std::uint32_t duration = image_.Duration();
  const auto position = static_cast<std::uint32_t>(double(duration) * progress_);
  return FormatPlayTime(position) + "/" + FormatPlayTime(duration);
}

// Null for a message without a hint; ShowTooltip then shows nothing.
const char* CReplayPlayer::TooltipText(std::uint32_t message) {
  switch (message) {
    case kReplayPlayPressed: return "播放";
    case kReplayResetPressed: return "停止";
    case kReplayPrevPressed: return "上一步";
    case kReplayNextPressed: return "下一步";
    case kReplayOpenPressed: return "选择录像";
    default: return nullptr;
  }
}

void CReplayPlayer::ShowTooltip(std::uint32_t button) {
  if (const char* text = TooltipText(button)) owner_.ShowTooltip(button, text);
}

bool CReplayPlayer::OnMessage(std::uint32_t code, double position) {
  switch (code) {
    // The click codes are small enough for a double to hold exactly, so the cast gives the same
    // code back.
    case kReplayButtonHovered: ShowTooltip(static_cast<std::uint32_t>(position)); break;
    case kReplayHoverEnded: owner_.HideTooltip(); break;
    case kEvPositionSet:
      if (IsLoaded()) {
        progress_ = std::clamp(position, 0.0, 1.0);
        // Position 0.5 of a duration of 120000 seeks to 60000. Events played by the seek then set
        // the progress to the time of the last one.
        SeekToTime(static_cast<std::uint32_t>(double(image_.Duration()) * progress_));
      }
      break;
    case kReplayPlayPressed: TogglePlay(); break;
    case kReplayDelayDone:
      // This delay has run out; clearing its handle keeps PlayStep from cancelling it.
      pendingDelay_ = 0;
      PlayStep();
      break;
    case kReplayResetPressed: Reset(); break;
    case kReplayPrevPressed: PrevStep(); break;
    case kReplayNextPressed: NextStep(); break;
    case kReplayOpenPressed: OpenFileDialog(); break;
    case kEvValueChanged: break;
    default: return false;
  }
  return true;
}

// ---- Loading ----

bool CReplayPlayer::ParseImage() {
  // Must run again whenever the image is replaced, because the views point into its bytes.
  contents_ = {};
  if (!ParseReplayBody(image_, contents_)) return false;
  // A file cut short plays the events that are whole.
  return contents_.table != nullptr;
}

void CReplayPlayer::ClearPlayback() {
  contents_ = {};
  index_ = 0;
  currentTime_ = 0;
  progress_ = 0;
}

bool CReplayPlayer::Load(const std::uint8_t* data, std::size_t size) {
  // The file is read into a separate image, so a refused one leaves the current replay and its
  // cursor in place.
  CReplayImage read(image_.Layout());
  if (!LoadReplayForApp(app_, data, size, read) || read.Layout() != image_.Layout()) return false;
  CReplayImage previous = std::move(image_);
  image_ = std::move(read);
  recording_ = false;
  if (!ParseImage()) {
    image_ = std::move(previous);
    // The failed parse has dropped the old views, so they are built again over the restored image.
    ParseImage();
    app_.ShowMessageBox(kReplayBrokenText, 10);
    return false;
  }
  Rewind();
  return true;
}

bool CReplayPlayer::OpenFile(const std::string& path) {
  const auto file = plat::ReadWholeFile(path);
  if (!file) return false;
  if (!Load(reinterpret_cast<const std::uint8_t*>(file->data()), file->size())) return false;
  // Replay mode is already on when Reset delivers the first event.
  app_.SetReplayMode(true);
  Reset();
  return true;
}

void CReplayPlayer::OpenFileDialog() {
  const std::weak_ptr<bool> alive = alive_;
  owner_.ChooseReplayFile(app_.GetHallRootPath() + "replays/", [this, alive](const std::string& chosen) {
    if (alive.expired() || chosen.empty()) return;
    OpenFile(chosen);
  });
}

// The pointer leads into the image and is good only until the next load, recording or save.
const std::uint8_t* CReplayPlayer::GetPlayerRecord(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= contents_.players.size()) return nullptr;
  return contents_.players[static_cast<std::size_t>(i)];
}

const ReplayEventView* CReplayPlayer::GetSpecialRecord() const {
  return contents_.special ? &*contents_.special : nullptr;
}

// From the table record's count (chairs, or players in a match), at most the 8 places a table has.
std::size_t CReplayPlayer::GetEventsOffset() const {
  const bool table = image_.Layout() == ReplayLayout::Table;
  const std::size_t head = image_.HeaderSize();
  // A negative count becomes 0 here; converted unclamped, it would turn into a huge size.
  const auto n = static_cast<std::size_t>(std::clamp(image_.Field(head + (table ? 8 : 12)), 0, kMaxTablePlayers));
  // 324 is the table header plus its table record (108 + 216), and 424 the match pair (172 + 252).
  // A table of 4 chairs has its events at 324 + 192 × 4 = 1092.
  return table ? 324 + kReplayPlayerRecordSize * n : 424 + kMatchReplayPlayerRecordSize * n;
}

// ---- Recording ----

void CReplayPlayer::BeginImage() {
  if (pendingDelay_) owner_.CancelDelay(pendingDelay_);
  pendingDelay_ = 0;
  playing_ = false;
  // The views must go before the image is filled anew. With the recording flag set, IsLoaded is
  // false and playback calls find nothing to play.
  ClearPlayback();
  recording_ = true;
  // Event times count from this tick.
  startTick_ = plat::TickCount();
}

// Only while recording: a loaded replay is never written into (the parsed views point into it).
void CReplayPlayer::AddEvent(std::uint32_t code, const void* data, std::uint32_t length) {
  if (!recording_) return;
  image_.AddEvent(plat::TickElapsed(startTick_, plat::TickCount()), code, data, length);
}

void CReplayPlayer::SetSpecialRecord(const void* data, std::uint32_t length) {
  if (!recording_) return;
  image_.SetSpecialRecord(data, length);
}

// Besides building the path, this creates the folders and writes the player's name and, if absent,
// the icon, even when Save is told not to write.
std::string CReplayPlayer::MakeSavePath() {
  const plat::LocalTime now = plat::LocalNow();
  // In match mode the file carries the match name, while its folder is still named after the room.
  const std::string label = PathComponent(app_.IsMatchMode() ? app_.GetMatchName() : app_.GetRoomTitle());
  const std::string title = PathComponent(app_.GetRoomTitle());
  char stem[192];
  std::snprintf(stem, sizeof stem, "%s_%d年%d月%d日%d时%d分%d秒", label.c_str(), now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  const std::string root = app_.GetHallRootPath();
  const std::string userFolder = root + "replays/" + std::to_string(app_.GetUserID()) + "/";
  const std::string folder = userFolder + title + "/";
  plat::CreateFolderChain(folder);
  plat::WriteWholeFile(userFolder + "user.text", app_.GetPlayerNameByUserID(app_.GetUserID()));
  const std::string skins = root + "replays/skins/";
  plat::CreateFolderChain(skins);
  const std::string icon = skins + "ico_" + title + ".pps";
  if (!plat::FileExists(icon)) owner_.SaveGameIcon(icon);
  return folder + stem + ".ovrep";
}

// Ends the recording in every case: the image is emptied whether or not a file was written, so a
// second call has nothing to write.
bool CReplayPlayer::Save(std::string& outPath, bool write) {
  recording_ = false;
  outPath = MakeSavePath();
  bool written = false;
  if (write && !image_.Bytes().empty()) {
    const auto file = EncodeReplayFile(image_, StampOf(plat::LocalNow()));
    written = plat::WriteWholeFile(outPath, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  }
  image_.Clear();
  ClearPlayback();
  UpdateButtons();
  return written;
}

// ---- Table-game layout ----

void CReplayRecorder::BeginRecord() {
  BeginImage();
  image_.BeginTable(app_.GetGameName(), app_.GetGameID(), app_.GetVersionMajor(), app_.GetVersionMinor(),
                    app_.GetUserID(), app_.GetChairNo(), StampOf(plat::LocalNow()));
}

void CReplayRecorder::WriteTableRecord() {
  // The body holds the table record, the players and then the events, so this belongs between
  // BeginRecord and the first AddEvent, with the game values set before it.
  if (!recording_) return;
  const ReplayTableRecord r = MakeReplayTableRecord(app_, gameNumber_, leader_, stake40_, stake36_);
  image_.Append(r.bytes.data(), r.kSize);
  for (int i = 0; i < app_.GetChairCount(); ++i) WritePlayerRecord(i);
}

void CReplayRecorder::WritePlayerRecord(int index) {
  const UserRecord* seat = app_.GetSeat(index);
  // An empty seat still gets a record, because a player's chair is known only by the record's
  // position.
  const ReplayPlayerRecord r = seat ? MakeReplayPlayerRecord(*seat) : ReplayPlayerRecord{};
  image_.Append(r.bytes.data(), r.kSize);
}

void CReplayRecorder::Rewind() {
  if (contents_.table) {
    // With nothing loaded, only the panels and the cursor are reset.
    app_.ApplyRoomHeader(contents_.table, kReplayTableRecordSize);
    for (std::size_t i = 0; i < contents_.players.size(); ++i)
      app_.ApplyReplayPlayer(static_cast<int>(i), contents_.players[i], kReplayPlayerRecordSize);
  }
  // Back at the game's start the side panel shows it as it was then, not as the game (or the
  // replay opened before) left it.
  app_.ResetScoreHistory();
  app_.RefreshAdvertBar();
  app_.RefreshUserList();
  owner_.CloseMainGameDialog();
  index_ = 0;
  currentTime_ = 0;
  progress_ = 0;
}

// ---- Match layout ----

void CMatchReplayRecorder::BeginRecord() {
  BeginImage();
  image_.BeginMatch(app_.GetGameName(), app_.GetVersionMajor(), app_.GetVersionMinor(), app_.GetUserID(),
                    app_.GetChairNo(), app_.GetMatchName(), StampOf(plat::LocalNow()), app_.GetTableListWord1());
}

void CMatchReplayRecorder::WriteTableRecord() {
  if (!recording_) return;
  const MatchReplayTableRecord r = MakeMatchReplayTableRecord(app_.GetTableListHeader());
  image_.Append(r.bytes.data(), r.kSize);
  // The same limits as in GetEventsOffset, so a count of 9 writes 8 records and the events are
  // looked for behind 8.
  const int n = std::clamp(app_.GetTableListHeader().Int(tl_field::kCount), 0, kMaxTablePlayers);
  for (int i = 0; i < n; ++i) WritePlayerRecord(i);
}

void CMatchReplayRecorder::WritePlayerRecord(int index) {
  const MatchReplayPlayerRecord r = index >= 0 && index < kMaxTablePlayers
                                        ? MakeMatchReplayPlayerRecord(app_.GetTablePlayer(index))
                                        : MatchReplayPlayerRecord{};
  image_.Append(r.bytes.data(), r.kSize);
}

// The table list is rebuilt as notification 211150 would bring it (over the kept header and
// player records) and applied: header, table players and seats.
void CMatchReplayRecorder::Rewind() {
  if (contents_.table) {
    MatchReplayTableRecord t;
    t.Load(contents_.table);
    // Starting from the current header keeps the fields that the replay does not carry.
    TableListHeader h = app_.GetTableListHeader();
    // The four copies use up the 252-byte record: bytes 0 to 15, 16 to 43, 44 to 59 and 60 to 251.
    h.CopyBytes(0, t, 0, 16);
    h.CopyBytes(tl_field::kWords, t, 16, 28);
    h.CopyBytes(tl_field::kRuleName, t, 44, 16);
    h.SetText(tl_field::kRuleText, 64, t.Text(60, 192));
    const int n = static_cast<int>(contents_.players.size());
    // The count is set to the records really present, and before the header is copied into the
    // list, so that both agree.
    h.SetInt(tl_field::kCount, n);
    std::vector<std::uint8_t> list(h.bytes.begin(), h.bytes.end());
    for (int i = 0; i < n; ++i) {
      MatchReplayPlayerRecord r;
      r.Load(contents_.players[static_cast<std::size_t>(i)]);
      // Likewise based on the player now in that place; bytes 80 to 83 and those from 116 on are
      // not taken from the record.
      TablePlayerRecord tp = app_.GetTablePlayer(i);
      tp.CopyBytes(0, r, 0, 20);
      tp.CopyBytes(tp_field::kName, r, 20, 32);
      tp.CopyBytes(tp_field::kSecondName, r, 52, 16);
      tp.SetInt(tp_field::kRankTier, r.Int(68));
      tp.SetInt(tp_field::kRankPoints, r.Int(72));
      tp.SetInt(tp_field::kNextTierPoints, r.Int(76));
      tp.CopyBytes(tp_field::kRankWord, r, 84, 32);
      list.insert(list.end(), tp.bytes.begin(), tp.bytes.end());
    }
    app_.ApplyTableList(list.data(), list.size());
  }
  owner_.ShowRoundElimination();
  index_ = 0;
  currentTime_ = 0;
  progress_ = 0;
}

bool CMatchReplayRecorder::Save(std::string& outPath, bool write) {
  const bool written = CReplayPlayer::Save(outPath, write);
  // The image is already empty here, so the upload works from the saved file's path.
  if (written && app_.IsReplayUploadEnabled() && !app_.IsReplayMode() && !uploadHost_.empty()) {
    // The worker owns its copies; its outcome is not reported.
    StartFtpUpload(outPath, uploadHost_, "", GetFileNameLowerExt(outPath), "", "", 0, 0);
  }
  return written;
}
