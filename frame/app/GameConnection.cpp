// The game-server connection of the frame.
#include "frame/app/GameConnection.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "frame/app/GameApp.h"
#include "pexlib/PexLog.h"
#include "platform/core/Clock.h"
#include "platform/core/Gbk.h"
#include "platform/core/Profile.h"

namespace {

// Ceiling in milliseconds for both figures that ReportNetStats sends, so one long stall cannot put
// more than a minute into the record.
constexpr std::uint32_t kMaxReportedMs = 60000;

// The prefix length comes from GbkCutLength with a limit of 31. The proxy texts and the stored
// server name and host pass through this cut; ConnectServer still dials with the uncut host it was
// given.
std::string Field31(const std::string& text) { return text.substr(0, plat::GbkCutLength(text, 31)); }

// Shows the wait cursor for a scope.
class WaitCursor {
 public:
  // A null app is accepted and turns the guard into a no-op.
  explicit WaitCursor(CGameApp* app) : app_(app) {
    if (app_) app_->SetWaitCursor(true);
  }
  ~WaitCursor() {
    if (app_) app_->SetWaitCursor(false);
  }
  // A copy would switch the cursor off a second time, possibly before the guarded scope has ended.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  CGameApp* app_;
};

}  // namespace

// The bytes are built in a local vector and moved into key only after all 32 digits have parsed,
// so a malformed setting leaves the caller's key as it was.
bool ParseLinkKey(const std::string& hex, std::vector<std::uint8_t>& key) {
  if (hex.size() != 32) return false;
  std::vector<std::uint8_t> out(16);
  for (std::size_t i = 0; i < 32; ++i) {
    const char c = hex[i];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return false;
    // Two digits share one byte, the first ending up in the high half: for "3F" the byte becomes
    // 0x03, then 0x03 << 4 | 15 = 0x3F.
    out[i / 2] = static_cast<std::uint8_t>(out[i / 2] << 4 | v);
  }
  key = std::move(out);
  return true;
}

// The app pointer is kept but not owned, and it may be null: user id and version numbers then
// count as 0, and InitCodec needs a key set beforehand through SetLinkKey.
CGameConnection::CGameConnection(CGameApp* app) : CPexSocket(nullptr, 0, 0, 0, 1, kPexMaxChunk), app_(app) {}

// The socket's thread reads the link key and calls this object's overrides: it ends before they go.
CGameConnection::~CGameConnection() {
  Close();
  proxySocket_.Close();
}

// A key that is already present wins; the INI is read only while linkKey_ is empty, and a key read
// once is kept for later calls. Returns 0 without touching the codec unless the key has exactly 16
// bytes.
int CGameConnection::InitCodec() {
  if (linkKey_.empty() && app_) {
    const std::string hex = plat::GetProfileString(app_->GetGameIniPath(), "Server", "LinkKey", "");
    if (!ParseLinkKey(hex, linkKey_)) linkKey_.clear();
  }
  if (linkKey_.size() != 16) {
    PexLog("link key missing or malformed in the game settings");
    return 0;
  }
  return SetCodec(linkKey_.data(), 128, kPexCipherLayer, 0);
}

int CGameConnection::Disconnect() {
  proxySocket_.Close();
  Close();
  return 1;
}

// Values are stored without a range check; ConnectServer tests the proxy port, and only when a
// proxy is needed.
void CGameConnection::LoadProxySettings(const std::string& iniPath) {
  proxyNeeded_ = plat::GetProfileInt(iniPath, "PROXY", "Need", 0);
  proxyPort_ = plat::GetProfileInt(iniPath, "PROXY", "Port", 1080);
  proxyKind_ = plat::GetProfileInt(iniPath, "PROXY", "Sock", 3);
  proxyHost_ = Field31(plat::GetProfileString(iniPath, "PROXY", "Host", ""));
  proxyUser_ = Field31(plat::GetProfileString(iniPath, "PROXY", "User", ""));
  proxyPassword_ = Field31(plat::GetProfileString(iniPath, "PROXY", "pwd", ""));
}

// Any existing link is closed first, even when the port then proves to be out of range.
// proxyFailed is only ever set to 1 here and never cleared, so the caller must initialise it; it
// separates a proxy failure from a server that could not be reached.
int CGameConnection::ConnectServer(const std::string& name, const std::string& host, int port, int& proxyFailed) {
  WaitCursor wait(app_);
  Close();
  if (port <= 0 || port > 65535) return 0;
  const auto port16 = static_cast<std::uint16_t>(port);
  int ok = 0;
  if (proxyNeeded_) {
    // The port test comes first, so an unusable proxy port counts as a proxy failure without any
    // dialling.
    if (proxyPort_ <= 0 || proxyPort_ > 65535 ||
        !proxySocket_.ConnectThroughProxy(host.c_str(), port16, static_cast<std::uint32_t>(proxyKind_),
                                          proxyHost_.c_str(), static_cast<std::uint32_t>(proxyPort_),
                                          proxyUser_.c_str(), proxyPassword_.c_str(), 10, 1)) {
      proxyFailed = 1;
      return 0;
    }
    // The descriptor leaves proxySocket_ and is attached to this object, so that requests and
    // notifications run through the same code as on a direct link. Both branches send the greeting
    // with its terminating zero: sizeof gives 21 for 20 characters.
    const int fd = proxySocket_.Detach();
    ok = Attach(fd, 0, notifyThread_, 0, kGameChannelGreeting, sizeof kGameChannelGreeting, 10000, nullptr, 0, 5);
  } else {
    ok = Connect(host.c_str(), port16, 10, 0, notifyThread_, 0, kGameChannelGreeting, sizeof kGameChannelGreeting,
                 10000, 0);
  }
  // Updated on success only; after a failed attempt these fields still describe the earlier
  // connection.
  if (ok) {
    port_ = port;
    name_ = Field31(name);
    host_ = Field31(host);
  }
  return ok;
}

// The result is in seconds; ProcessRequest multiplies it by 1000, so kRequestRoomOptions waits at
// most 5000 ms.
int CGameConnection::GetRequestTimeout(int requestId) {
  switch (requestId) {
    case kRequestEnterRoom:
    case kRequestEnterMatch:
      return 30;
    case kRequestCheckVersion:
      return 15;
    case kRequestRoomOptions:
      return 5;
    default:
      return 10;
  }
}

// An unlisted code leaves out unchanged, so a successful request does not wipe the text the caller
// passed in.
void CGameConnection::GetErrorText(std::string& out, int code) {
  if (std::ranges::find(kReplyEnterFailures, code) != std::end(kReplyEnterFailures)) {
    out = "进入游戏失败，请重新开始。";
    return;
  }
  switch (code) {
    case kReplyNoObject: out = "对象不存在。"; break;
    case kReplyExists: out = "对象已存在。"; break;
    case kReplyFailed: out = "请求处理失败。"; break;
    case kReplyUnsupported: out = "不支持的请求。"; break;
    case kReplyAuthFailed: out = "用户认证失败。"; break;
    case kReplyNotReady: out = "游戏还没有准备好,请稍候再旁观。"; break;
    case kReplyNoWatchSeat: out = "没有空余的旁观位置。"; break;
    default: break;
  }
}

// length goes in as the request size and comes out as the reply size. A result of 1 means only
// that the exchange worked: replyCode may still hold a refusal, with its text in errorText.
// Non-null replyData then belongs to the caller, who frees it as CheckVersion does.
int CGameConnection::ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode,
                                    char*& replyData, int waitReply) {
  WaitCursor wait(app_);
  replyData = nullptr;
  if (!IsConnected() || LinkDown()) {
    replyCode = static_cast<int>(kReplyNotConnected);
    errorText = "与服务器连接断开。";
    return 0;
  }
  // replyCode is not written on this path, so callers initialise it before the call.
  if (length < 0 || (length > 0 && !data)) {
    errorText = "请求发送失败。";
    return 0;
  }
  PexMessageInfo info;
  info.socket = static_cast<std::uint32_t>(GetSocket());
  info.messageId = 0;
  info.replyWanted = waitReply ? 1 : 0;
  PexMessage request;
  request.header.kind = 0;
  request.header.code = static_cast<std::uint32_t>(requestId);
  request.length = length;
  request.data = static_cast<std::uint8_t*>(data);
  PexMessage reply;
  const std::uint32_t waitMs = static_cast<std::uint32_t>(GetRequestTimeout(requestId)) * 1000u;
  const std::uint32_t start = plat::TickCount();
  int timedOut = 0;
  const int sent = SendRequest(&info, &request, waitReply ? &reply : nullptr, &timedOut, waitMs, 0, 0, 1, nullptr, 0);
  if (!sent) {
    if (LinkDown()) {
      // The link went while the request waited: no reply can come, and the owner is being told.
      replyCode = static_cast<int>(kReplyNotConnected);
      errorText = "与服务器连接断开。";
    } else if (timedOut) {
      replyCode = static_cast<int>(kReplyTimedOut);
      errorText = "请求处理超时。";
    } else {
      errorText = "请求发送失败。";
    }
    PexFreeMessageData(&reply);
    return 0;
  }
  // Only a waitReply of exactly 1 enters the statistics; another non-zero value waits for the
  // reply but is not timed.
  if (waitReply == 1) {
    const std::uint32_t elapsed = plat::TickElapsed(start, plat::TickCount());
    replyTotal_ += elapsed;
    replyCount_ += 1;
    replyMax_ = std::max(replyMax_, elapsed);
  }
  length = waitReply ? reply.length : 0;
  replyCode = waitReply ? static_cast<int>(reply.header.code) : 0;
  replyData = waitReply ? reinterpret_cast<char*>(reply.data) : nullptr;
  // A text reply counts as a failure. The payload need not end in a zero, so strnlen bounds the
  // read by length; the buffer is released here and the caller gets no pointer.
  if (waitReply && reply.header.code == kReplyServerText) {
    errorText = replyData && length > 0
                    ? std::string(replyData, strnlen(replyData, static_cast<std::size_t>(length)))
                    : std::string();
    PexFreeMessageData(&reply);
    replyData = nullptr;
    length = 0;
    return 0;
  }
  GetErrorText(errorText, replyCode);
  return 1;
}

int CGameConnection::CheckVersion(std::string& errorText, int& requiredMajor, int& requiredMinor) {
  int length = 0;
  int code = 0;
  char* reply = nullptr;
  const int ok = ProcessRequest(errorText, kRequestCheckVersion, length, nullptr, code, reply, 1);
  if (!ok || !reply) {
    errorText = "服务器繁忙，请稍候再试。";
    return 0;
  }
  // The raw pointer is wrapped in a message again because PexFreeMessageData takes one; each path
  // below frees it exactly once.
  PexMessage owned;
  owned.data = reinterpret_cast<std::uint8_t*>(reply);
  owned.length = length;
  if (length < 8) {
    PexFreeMessageData(&owned);
    errorText = "服务器繁忙，请稍候再试。";
    return 0;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply);
  const int major = ReadInt(bytes, static_cast<std::size_t>(length), 0);
  const int minor = ReadInt(bytes, static_cast<std::size_t>(length), 4);
  PexFreeMessageData(&owned);
  const int ownMajor = app_ ? app_->GetVersionMajor() : 0;
  const int ownMinor = app_ ? app_->GetVersionMinor() : 0;
  if (ownMajor == major && ownMinor == minor) return 1;
  if (ownMajor < major) {
    errorText = "您的游戏程序太旧了,必须下载新的程序才能玩游戏。";
    requiredMajor = major;
  } else if (ownMajor > major) {
    errorText = "服务正在更新中，请稍候再试。";
  } else if (ownMinor < minor) {
    errorText = "您的游戏程序需要更新。";
    requiredMinor = minor;
  } else {
    errorText = "服务正在更新中，请稍候再试。";
  }
  return 0;
}

int CGameConnection::ReportNetStats() {
  std::uint8_t record[16] = {};
  // The count test avoids a division by zero when nothing was timed. Replies of 100 and 300 ms
  // give an average of 200 and a maximum of 300.
  const std::uint32_t average = replyCount_ ? std::min(replyTotal_ / replyCount_, kMaxReportedMs) : 0;
  const std::uint32_t maximum = replyCount_ ? std::min(replyMax_, kMaxReportedMs) : 0;
  // Three integers fill bytes 0 to 11; the last four bytes stay zero from the initialiser.
  WriteInt(record, app_ ? app_->GetUserID() : 0);
  WriteInt(record + 4, static_cast<std::int32_t>(average));
  WriteInt(record + 8, static_cast<std::int32_t>(maximum));
  // Cleared whatever the send returns, so each report covers only the replies since the one
  // before. The report itself waits for no reply and adds nothing to the counters.
  replyTotal_ = replyCount_ = replyMax_ = 0;
  std::string text;
  int length = sizeof record;
  int code = 0;
  char* reply = nullptr;
  return ProcessRequest(text, kRequestNetStats, length, record, code, reply, 0);
}
