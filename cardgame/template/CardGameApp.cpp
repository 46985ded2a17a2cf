/*
 * Fits the general game application to a card game: it registers the replay file type, reads a
 * replay path from the command line, reacts to a lost link and passes server notifications and
 * match replies on to the CGameFrame. Methods that need the frame look it up through GetFrame on
 * each call, and without one they do nothing, return false or log the text. The host objects are
 * created on first use, and CreateGameFrame installs the table host before it builds the frame.
 */
#include "cardgame/template/CardGameApp.h"
#include "cardgame/template/CardGameAppHost.h"
#include "cardgame/template/CardGameView.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/objects/LmRectObject.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameFrameWnd.h"
#include "frame/app/GameNotify.h"
#include "frame/app/HallChannel.h"
#include "frame/app/RecordReader.h"
#include "frame/ui/AdvertBar.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/InputBar.h"
#include "frame/ui/SystemBar.h"
#include "frame/ui/TableScene.h"
#include "platform/core/Clock.h"
#include "platform/msg/Queue.h"
#include "frame/app/HallUtil.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexUtil.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "platform/display/Display.h"

namespace {

// XDG_DATA_HOME wins when it is set and not empty, then .local/share under HOME. With neither, the
// result is empty and the caller writes nothing. The value is turned into GBK, the encoding the
// paths here are kept in until they are written out as UTF-8.
std::string UserDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return plat::Utf8ToGbk(xdg);
  if (const char* home = std::getenv("HOME"); home && *home) return plat::Utf8ToGbk(std::string(home) + "/.local/share");
  return {};
}

// Only names of letters, digits, dots, dashes and underscores become file names.
bool IsPlainName(const std::string& name) {
  // Both dot names would pass the character test below, yet they name folders, so they are refused
  // first.
  if (name.empty() || name == "." || name == "..") return false;
  // isalnum is undefined for negative values, so the bytes are taken as unsigned char. A slash
  // fails the test, which keeps the result a single name inside its folder.
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
  }
  return true;
}

}  // namespace

CCardGameApp::CCardGameApp(std::string gameName, int defaultPort, int versionMajor, int versionMinor,
                           std::string programDir)
    : CGameApp(std::move(gameName), defaultPort, std::move(programDir)) {
  SetVersion(versionMajor, versionMinor);
}

// The association is refreshed on every start, before the base class starts up. It returns
// nothing, so a failure there does not stop the program.
bool CCardGameApp::InitInstance() {
  RegisterReplayFileType();
  return CGameApp::InitInstance();
}

int CCardGameApp::ExitInstance() { return CGameApp::ExitInstance(); }

// Returns 0 both when effects are switched off and when playback fails. The asynchronous flag is
// added whatever the caller passes, so the call does not wait for the sound to end.
int CCardGameApp::PlaySound(int resourceId, unsigned flags) {
  if (!IsSoundEffectOn()) return 0;
  return frame::PlaySoundResource(resourceId, flags | frame::kSndAsync) ? 1 : 0;
}

void CCardGameApp::RegisterReplayFileType() {
  const std::string root = frame::GetHallRootPath();
  RegisterFileAssociation(".ovrep", "OvReplay", "Orvane存盘文件", root + "share/Image/common/replayico.ico");
}

void CCardGameApp::RegisterFileAssociation(const std::string& extension, const std::string& typeName,
                                           const std::string& description, const std::string& iconPath) {
  // The desktop's form of the association: a MIME type for the extension and an application entry
  // that opens it with the replay player. It is written only when the player is a program that is
  // there, named by its absolute path (the desktop runs Exec without our folder), and only when
  // the files would change, so a start without a hall leaves the user's data folder alone.
  const std::string base = associationFolder_.empty() ? UserDataFolder() : associationFolder_;
  // The first character of the extension is skipped, so ".ovrep" is tested as "ovrep" and a lone
  // "." is too short. Both names are put unescaped into the XML and the desktop entry, and
  // typeName also becomes the name of both files, hence the strict test.
  if (base.empty() || !IsPlainName(typeName) || extension.size() < 2 || !IsPlainName(extension.substr(1))) return;
  const std::string root = frame::GetHallRootPath();
  if (root.empty() || root.front() != '/') return;
  // Plain concatenation relies on the root ending in a slash: "/opt/hall/" gives
  // "/opt/hall/Replayer".
  const std::string player = root + "Replayer";
  if (!plat::IsExecutableFile(player)) return;
  // Exec's quoting: a '"', '`', '$' or '\\' in the path is escaped inside the quotes.
  std::string quoted;
  // The path is converted before it is escaped, because the second byte of a GBK character can
  // equal a backslash or a backquote. Scanning the GBK bytes would split such characters.
  for (char c : plat::GbkToUtf8(player)) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  // The same type string goes into both files; it is what ties the extension to the entry that
  // opens it, so the two must stay equal.
  const std::string mimeType = "application/x-" + plat::GbkToUtf8(typeName);
  const std::string mime = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                           "  <mime-type type=\"" + mimeType + "\">\n" + "    <comment>" +
                           plat::GbkToUtf8(description) + "</comment>\n" + "    <glob pattern=\"*" +
                           plat::GbkToUtf8(extension) + "\"/>\n" + "  </mime-type>\n</mime-info>\n";
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + plat::GbkToUtf8(description) + "\n";
  // An icon only by its absolute path and only when it is there.
  if (!iconPath.empty() && iconPath.front() == '/' && plat::FileExists(iconPath))
    entry += "Icon=" + plat::GbkToUtf8(iconPath) + "\n";
  // The desktop replaces %f with the path of one opened file, so the replay follows the program's
  // path on the command line.
  entry += "Exec=\"" + quoted + "\" %f\nMimeType=" + mimeType + ";\nNoDisplay=true\n";
  // The read limit is one byte more than the new text, so a longer old file compares as different
  // instead of matching on its first bytes. The folder is created only when there is something to
  // write, and a failed write is ignored.
  const auto writeIfChanged = [](const std::string& folder, const std::string& file, const std::string& text) {
    const std::string path = plat::PathJoin(folder, file);
    if (plat::ReadWholeFile(path, text.size() + 1) == text) return;
    if (plat::CreateFolderChain(folder)) plat::WriteWholeFile(path, text);
  };
  writeIfChanged(plat::PathJoin(base, "mime/packages"), typeName + ".xml", mime);
  writeIfChanged(plat::PathJoin(base, "applications"), typeName + ".desktop", entry);
}

// Takes everything after the program's own path as a single argument. Quotes become blanks and the
// ends are trimmed, so a line with "/opt/g/game" and "/home/u/a.ovrep", each quoted, yields
// /home/u/a.ovrep, and blanks inside the path survive. If the program's path is not in the line,
// or the rest names nothing that exists, no state changes.
void CCardGameApp::ParseReplayCommandLine() {
  std::string line = processLine_;
  for (char& c : line) {
    if (c == '"') c = ' ';
  }
  line = TrimSpaces(line);
  const std::string& self = GetSelfPath();
  if (self.empty()) return;
  const std::size_t at = line.find(self);
  if (at == std::string::npos) return;
  const std::string candidate = TrimSpaces(std::string_view(line).substr(at + self.size()));
  if (candidate.empty() || !PexPathExists(candidate, 0)) return;
  // Only this ending, in lower case, turns replay mode on; any other existing path is still kept
  // in replayPath_.
  if (candidate.size() >= 5 && candidate.compare(candidate.size() - 5, 5, "ovrep") == 0) SetReplayMode(true);
  replayPath_ = candidate;
}

// Any answer other than Yes counts as a no.
bool CCardGameApp::AskYesNo(const std::string& text) {
  return plat::MessageBox(0, text, "", plat::kMbYesNo | plat::kMbIconQuestion) == plat::kIdYes;
}

namespace {

// Returns null when the frame, its panel or the bar is missing, so callers need only one test.
CLmObject* FindInputBar(const CGameFrame* frame) {
  CLmRectObject* panel = frame ? frame->GetSubSystem() : nullptr;
  return panel ? panel->FindObjectByName(kInputBarName) : nullptr;
}

}  // namespace

bool CCardGameApp::HasInputBar() const { return FindInputBar(GetFrame()) != nullptr; }

// The OK button's message is addressed to the input bar by its object id and carries the amount,
// so accepting the offer reaches the bar as a quick-setting command. Without a bar nothing could
// receive it, and the text is shown in the quit box instead.
void CCardGameApp::ShowSilverOffer(const std::string& text, int amount, int seconds, int flags,
                                   const std::string& face) {
  CGameFrame* frame = GetFrame();
  CLmObject* bar = FindInputBar(frame);
  if (!bar) {
    ShowQuitMessageBox(text, seconds, flags, face);
    return;
  }
  // A bar can only be found through a frame, so the frame is known to exist from here on.
  EngineMessage ok;
  MakeEngineMessage(ok, static_cast<int>(bar->GetId()), inputbar_code::kQuickSetting, amount, 0);
  frame->ShowMessageBox(text.c_str(), &ok, nullptr, seconds, flags, face.c_str());
}

// ---- The GameFrame's side ----

CCardGameApp::~CCardGameApp() {
  // The table host is registered globally, so it must be withdrawn before this app goes. The
  // comparison leaves a host alone that someone else has installed since.
  if (tableHost_ && GetTableHost() == tableHost_) SetTableHost(nullptr);
}

// The host is made on the first call, and later calls return the same object.
CGameFrameHost* CCardGameApp::GetFrameHost() {
  if (!host_) UseAppHost(std::make_unique<CCardAppHost>(*this));
  return host_.get();
}

// GetFrameHost is called for its side effect: the host has to be installed before tableHost_ is
// read.
CTableHost* CCardGameApp::GetTableHostOfApp() {
  GetFrameHost();
  return tableHost_;
}

// The cast gives null both when there is no frame and when it is of another class; the null checks
// in the methods below rest on this.
CGameFrame* CCardGameApp::GetFrame() const { return dynamic_cast<CGameFrame*>(GetGameFrame()); }

// The table host goes in first, so that objects built along with the frame can already find it.
CLmRectObject* CCardGameApp::CreateGameFrame() {
  SetTableHost(GetTableHostOfApp());
  auto* frame = new CGameFrame(GetFrameHost());
  InstallIdleLimitReader(*frame);
  return frame;
}

// The callback receives the main game object when it runs and captures nothing, so it can be
// installed before a table view exists. Other kinds of main game object are passed over.
void CCardGameApp::InstallIdleLimitReader(CGameFrame& frame) {
  // The table view reads its idle limit before the first enter reply is handed to it.
  frame.SetIdleLimitReader([](CLmRectObject* mainGame) {
    if (auto* scene = dynamic_cast<CTableScene*>(mainGame)) scene->ReadIdleLimit();
  });
}

// An offline game has no link to lose and returns at once. The table is cleared before its state
// is restored, and only then is a card view put on hold. The restart flag is set before the box
// appears, so it is already in place however the box is closed.
void CCardGameApp::OnNetworkFailure() {
  if (IsOffline()) return;
  if (auto* view = dynamic_cast<CTableScene*>(GetMainGame())) {
    view->ClearTable();
    view->RestoreTableState();
    if (auto* cards = dynamic_cast<CCardGameView*>(view)) cards->HoldWhileLinkDown();
  }
  SetRestartFlag(true);
  ShowQuitMessageBox("您的网络出现了异常，请重新登录大厅。", 10, 0, "");
}

// Without a frame both button messages are dropped and only the text is logged. It is logged
// through a "%s" format, so percent signs in it are printed as they are.
void CCardGameApp::FrameShowMessageBox(const std::string& text, const EngineMessage& okMessage,
                                       const EngineMessage& cancelMessage, int seconds, int flags,
                                       const std::string& face) {
  if (CGameFrame* frame = GetFrame()) {
    frame->ShowMessageBox(text.c_str(), &okMessage, &cancelMessage, seconds, flags, face.c_str());
  } else {
    PexLog("%s", text.c_str());
  }
}

void CCardGameApp::FrameShowUrlMessageBox(const std::string& text, const std::string& url, int urlFlag, int seconds,
                                          int flags, const std::string& face, const std::string& okImage,
                                          const std::string& cancelImage) {
  if (CGameFrame* frame = GetFrame()) {
    frame->ShowUrlMessageBox(text.c_str(), url.c_str(), urlFlag, seconds, flags, face.c_str(), okImage.c_str(),
                             cancelImage.c_str());
  } else {
    PexLog("%s", text.c_str());
  }
}

void CCardGameApp::ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) {
  if (CGameFrame* frame = GetFrame()) {
    frame->ShowQuitMessageBox(text.c_str(), seconds, flags, face.c_str());
  } else {
    PexLog("%s", text.c_str());
  }
}

// Picks the frame method by notification code; codes not listed are ignored, and without a frame
// everything is dropped. The seat and looker cases pass the app's own records, looked up by chair
// or user id, so a departure must be forwarded while that record can still be found. The chair is
// at offset 4 in a leave notice but at entry_field::kChair in an entry notice.
void CCardGameApp::ForwardNotification(int code, const std::uint8_t* data, std::size_t length) {
  CGameFrame* frame = GetFrame();
  if (!frame) return;
  const RecordReader in(data, length);
  switch (code) {
    case kNotifyQuitRequest: frame->ShowQuitRequest(data, length); break;
    case kNotifyLeaveTable: frame->OnPlayerLeave(GetSeat(in.Int(4))); break;
    case kNotifyPlayerEntry: frame->OnPlayerEnter(GetSeat(in.Int(entry_field::kChair))); break;
    case kNotifyLookerLeave: frame->OnLookerLeave(FindUserRecord(in.Int(0))); break;
    case kNotifyTablePlayers: frame->OnRandomTable(); break;
    case kNotifyMatchTable: frame->ShowRoundElimination(data, length); break;
    case kNotifyMatchFinished: frame->QueueMatchFinished(data, length); break;
    case kNotifyMatchResult: frame->QueueMatchResult(data, length); break;
    case kNotifyMatchBegin: frame->OnMatchBegin(data, length); break;
    case kNotifyMatchSystemCancel: frame->OnMatchSystemCancel(data, length); break;
    case kNotifySignUpOk: frame->OnSignUpOk(data, length); break;
    case kNotifyWithdrawn: frame->OnWithdrawn(data, length); break;
    case kNotifySignUpFailed:
    case kNotifyGiveUpFailed: {
      // The server's own reason is preferred. An empty one is replaced by a standard text, chosen
      // by whether signing up or giving up failed.
      std::string text = in.Text(16);
      if (text.empty()) text = code == kNotifySignUpFailed ? "报名失败,请重试!" : "退赛失败,请重试!";
      frame->ShowMatchBoard(text.c_str(), 0xFFFFFF, 16);
      break;
    }
    case kNotifyMatchWait: frame->ShowTablesInPlay(data, length); break;
    case kNotifyUserInfo: frame->OnUserInfoReply(data, length); break;
    case kNotifyMatchBoard: frame->ShowMatchBoard(in.Text(24).c_str(), 0xFFFFFF, 16); break;
    case kNotifyTableMoved: frame->OnTableMoved(); break;
    default: break;
  }
}

// The incoming record serves only to read the user id; the frame gets the app's own record of that
// user, which therefore has to be stored before this call. A buffer shorter than a full record is
// ignored.
void CCardGameApp::FrameLookerEnter(const std::uint8_t* userRecord, std::size_t size) {
  if (CGameFrame* frame = GetFrame()) {
    if (size >= UserRecord::kSize) {
      UserRecord user;
      user.Load(userRecord);
      frame->OnLookerEnter(FindUserRecord(user.Int(user_field::kUserId)));
    }
  }
}

// While a match runs, closing asks through the GameFrame's close board.
bool CCardGameApp::FrameShowMatchCloseBoard() {
  // False tells the caller that no board was shown.
  CGameFrame* frame = GetFrame();
  if (!frame) return false;
  frame->ShowMatchCloseBoard();
  return true;
}

bool CCardGameApp::FrameExitDecision() {
  CGameFrame* frame = GetFrame();
  if (!frame) return false;
  frame->OnExitDecision();
  return true;
}

// The wealth figures are filled in before the board opens, so they are in place when it appears at
// the mouse position.
void CCardGameApp::FrameShowUser(const std::uint8_t* userRecord, std::size_t size) {
  CGameFrame* frame = GetFrame();
  if (!frame || size < UserRecord::kSize) return;
  UserRecord user;
  user.Load(userRecord);
  frame->FillWealthBoard(user);
  int x = 0, y = 0;
  plat::GetCursorPos(&x, &y);
  frame->ShowPlayerBoard(user.Int(user_field::kUserId), x, y);
}

// Answers only while the frame's fit state is 0; otherwise it returns false and leaves width and
// height untouched.
bool CCardGameApp::FrameMinSize(int& width, int& height) {
  CGameFrame* frame = GetFrame();
  if (!frame || frame->GetFitState() != 0) return false;
  width = frame->GetMinWidth();
  height = frame->GetMinHeight();
  return true;
}

// Does nothing when the panel is not a scene object or has no advert bar.
void CCardGameApp::FrameAdvertInit() {
  auto* panel = dynamic_cast<CLmSceneObject*>(GetSubSystem());
  if (!panel) return;
  if (auto* advert = dynamic_cast<CAdvertBar*>(panel->FindObjectByName("AdvertBar"))) advert->OnInitData();
}

// Values other than 1, 2 and 3 are ignored.
void CCardGameApp::FrameEnterReply(int which) {
  CGameFrame* frame = GetFrame();
  if (!frame) return;
  if (which == 1) frame->OnEnterReply1();
  else if (which == 2) frame->OnEnterReply2();
  else if (which == 3) frame->OnEnterReply3();
}

// Like the match handlers below, this passes the reply bytes on unparsed, so checking their length
// is left to the frame.
void CCardGameApp::FrameMatchInfo(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchInfo(reply, length);
}

void CCardGameApp::OnMatchNoSignUp(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchNoSignUp(reply, length);
}

void CCardGameApp::OnMatchWashout(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchWashout(reply, length);
}

void CCardGameApp::OnMatchEnd(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchEnd(reply, length);
}

void CCardGameApp::OnMatchLate(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchLate(reply, length);
}

void CCardGameApp::OnMatchStarted(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchStarted(reply, length);
}

// ForwardNotification calls the same frame method for kNotifyMatchSystemCancel, so a change to
// that method affects both ways in.
void CCardGameApp::OnMatchSystemCancel(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchSystemCancel(reply, length);
}

void CCardGameApp::OnMatchSelfCancel(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchSelfCancel(reply, length);
}

void CCardGameApp::OnMatchWaitSignUpCheck(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchWaitSignUpCheck(reply, length);
}

void CCardGameApp::OnMatchSystemRejected(const std::uint8_t* reply, std::size_t length) {
  if (CGameFrame* frame = GetFrame()) frame->OnMatchSystemRejected(reply, length);
}

void CCardGameApp::CloseMainWindow() { CGameApp::CloseMainWindow(); }

void CCardGameApp::RefreshPlayerBoard() {
  if (CGameFrame* frame = GetFrame()) frame->RefreshPlayerBoard();
}

// Each receiver gets a message of its own, so whatever the first handler does to its copy cannot
// reach the second. A missing receiver is skipped without affecting the other.
void CCardGameApp::OnRankListSorted() {
  EngineMessage m{0, kViewUpdateBoards, 0, 0};
  if (CLmObject* sub = GetSubSystem()) sub->OnMessage(&m);
  EngineMessage n{0, kViewUpdateBoards, 0, 0};
  if (CLmObject* game = GetMainGame()) game->OnMessage(&n);
}

void CCardGameApp::OnSafeBoxNotice(const std::uint8_t* data, std::size_t size) {
  if (CGameFrame* frame = GetFrame()) frame->OnSafeBoxNotice(data, size);
}

// The address travels as an integer message parameter and the bytes are not copied here, so the
// buffer must stay valid for as long as the frame uses it.
void CCardGameApp::ForwardNotice(const std::uint8_t* data, std::size_t size) {
  if (CGameFrame* frame = GetFrame())
    frame->ForwardNotice(reinterpret_cast<LmParam>(data), static_cast<LmParam>(size));
}
