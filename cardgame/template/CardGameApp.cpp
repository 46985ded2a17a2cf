#include "cardgame/template/CardGameApp.h"

#include <cstdlib>
#include <fstream>

#include "engine/objects/LmRectObject.h"
#include "frame/app/HallUtil.h"
#include "pexlib/PexLog.h"
#include "pexlib/PexUtil.h"
#include "platform/core/Gbk.h"
#include "platform/core/Path.h"
#include "platform/display/Display.h"

namespace {

std::string UserDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return plat::Utf8ToGbk(xdg);
  if (const char* home = std::getenv("HOME"); home && *home) return plat::Utf8ToGbk(std::string(home) + "/.local/share");
  return {};
}

// Only names of letters, digits, dots, dashes and underscores become file names.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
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

bool CCardGameApp::InitInstance() {
  RegisterReplayFileType();
  return CGameApp::InitInstance();
}

int CCardGameApp::ExitInstance() { return CGameApp::ExitInstance(); }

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
  // that opens it with the replay player. Every start writes them again; failures are skipped.
  const std::string base = associationFolder_.empty() ? UserDataFolder() : associationFolder_;
  if (base.empty() || !IsPlainName(typeName) || extension.size() < 2 || !IsPlainName(extension.substr(1))) return;
  const std::string player = frame::GetHallRootPath() + "Replayer";
  const std::string mimeType = "application/x-" + plat::GbkToUtf8(typeName);
  const std::string mimeDir = plat::PathJoin(base, "mime/packages");
  if (plat::CreateFolderChain(mimeDir)) {
    std::ofstream f(plat::GbkToUtf8(plat::PathJoin(mimeDir, typeName + ".xml")), std::ios::trunc);
    if (f) {
      f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        << "  <mime-type type=\"" << mimeType << "\">\n"
        << "    <comment>" << plat::GbkToUtf8(description) << "</comment>\n"
        << "    <glob pattern=\"*" << plat::GbkToUtf8(extension) << "\"/>\n"
        << "  </mime-type>\n</mime-info>\n";
    }
  }
  const std::string appDir = plat::PathJoin(base, "applications");
  if (plat::CreateFolderChain(appDir)) {
    std::ofstream f(plat::GbkToUtf8(plat::PathJoin(appDir, typeName + ".desktop")), std::ios::trunc);
    if (f) {
      f << "[Desktop Entry]\nType=Application\nName=" << plat::GbkToUtf8(description) << "\n"
        << "Icon=" << plat::GbkToUtf8(iconPath) << "\n"
        << "Exec=\"" << plat::GbkToUtf8(player) << "\" %f\n"
        << "MimeType=" << mimeType << ";\nNoDisplay=true\n";
    }
  }
}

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
  if (candidate.size() >= 5 && candidate.compare(candidate.size() - 5, 5, "ovrep") == 0) SetReplayMode(true);
  replayPath_ = candidate;
}

bool CCardGameApp::AskYesNo(const std::string& text) {
  return plat::MessageBox(0, text, "", plat::kMbYesNo | plat::kMbIconQuestion) == plat::kIdYes;
}

void CCardGameApp::OnNetworkFailure() {
  if (IsOffline()) return;
  SetRestartFlag(true);
  ShowQuitMessageBox("您的网络出现了异常，请重新登录大厅。", 10, 0, "");
}

// ---- The GameFrame's side ----

CGameFrame* CCardGameApp::GetFrame() const { return nullptr; }
CLmRectObject* CCardGameApp::CreateGameFrame() { return nullptr; }

void CCardGameApp::FrameShowMessageBox(const std::string& text, const EngineMessage& okMessage,
                                       const EngineMessage& cancelMessage, int seconds, int flags,
                                       const std::string& face) {
  (void)okMessage; (void)cancelMessage; (void)seconds; (void)flags; (void)face;
  PexLog("box: %s", text.c_str());
}

void CCardGameApp::FrameShowUrlMessageBox(const std::string& text, const std::string& url, int urlFlag, int seconds,
                                          int flags, const std::string& face, const std::string& okImage,
                                          const std::string& cancelImage) {
  (void)url; (void)urlFlag; (void)seconds; (void)flags; (void)face; (void)okImage; (void)cancelImage;
  PexLog("box: %s", text.c_str());
}

void CCardGameApp::ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) {
  (void)seconds; (void)flags; (void)face;
  PexLog("quit box: %s", text.c_str());
}

void CCardGameApp::ForwardNotification(int code, const std::uint8_t* data, std::size_t length) {
  (void)code; (void)data; (void)length;
}
bool CCardGameApp::FrameShowMatchCloseBoard() { return false; }
bool CCardGameApp::FrameExitDecision() { return false; }
void CCardGameApp::FrameShowUser(const std::uint8_t* userRecord, std::size_t size) { (void)userRecord; (void)size; }
bool CCardGameApp::FrameMinSize(int& width, int& height) { (void)width; (void)height; return false; }
void CCardGameApp::FrameAdvertInit() {}
void CCardGameApp::FrameEnterReply(int which) { (void)which; }
void CCardGameApp::FrameMatchInfo(const std::uint8_t* reply, std::size_t length) { (void)reply; (void)length; }
void CCardGameApp::CloseMainWindow() { CGameApp::CloseMainWindow(); }
void CCardGameApp::RefreshPlayerBoard() {}
void CCardGameApp::OnRankListSorted() {}
void CCardGameApp::OnSafeBoxNotice(const std::uint8_t* data, std::size_t size) { (void)data; (void)size; }
void CCardGameApp::ForwardNotice(const std::uint8_t* data, std::size_t size) { (void)data; (void)size; }
