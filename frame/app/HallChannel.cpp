/*
 * Exchanges records with the game hall, whose window is named in the settings. OnCopyData and
 * OnSignAnswer accept a record only from that window, decipher it with the shared key and pass its
 * content to the owner or to a waiting request. RequestHallSign blocks until OnSignAnswer sets its
 * event, so the two must run on different threads; signLock_ guards the list they share.
 * SetMainWnd comes before the rest, because later messages are sent from or to the window it
 * stores. Links are opened on a detached thread that reports back by a message.
 */
#include "frame/app/HallChannel.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "frame/app/GameCommThread.h"
#include "frame/app/RecordReader.h"
#include "pexlib/PexAes.h"
#include "pexlib/PexLog.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/shell/DesktopOpen.h"
#include "platform/core/Profile.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"


namespace frame {
namespace {

// Writes the lowest byte first whatever the machine's order: 0x01020304 becomes 04 03 02 01. The
// record must reach four bytes past the offset; nothing is checked here.
void PutU32(std::vector<std::uint8_t>& rec, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) rec[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The payload deciphered when it is whole blocks and holds at least `minSize` bytes.
std::optional<std::vector<std::uint8_t>> Decipher(const HallKey& key, const plat::CopyData& data, std::size_t minSize,
                                                  const char* what) {
  // Deciphering keeps the size, so testing it beforehand assures the callers that their fixed
  // offsets lie inside the plain record.
  if (data.data == nullptr || data.size < minSize || data.size % 16 != 0) {
    plat::Trace(std::string("hall channel: ") + what + " record of " + std::to_string(data.size) + " bytes refused");
    return std::nullopt;
  }
  return DecryptHallData(key, std::span(static_cast<const std::uint8_t*>(data.data), data.size));
}

}  // namespace

// Accepts exactly 32 hex digits in either case, two for each of the 16 bytes, and gives nothing
// for any other input.
std::optional<HallKey> ParseHallKey(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  HallKey key{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = HexValue(hex[2 * i]);
    const int lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "a3" gives 10 and 3, hence 10 * 16 + 3 = 163.
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return key;
}

// A missing entry reads as an empty string, which fails the length test, so no key and a malformed
// key look the same to the caller.
std::optional<HallKey> LoadHallKey(std::string_view iniFile) {
  return ParseHallKey(plat::GetProfileString(iniFile, "Hall", "Key", ""));
}

// Pads with zeros to whole blocks of 16 and does not record the original length: 20 bytes become
// 32. The receiver has to know the size of its record. Empty input gives empty output.
std::vector<std::uint8_t> EncryptHallData(const HallKey& key, std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> out((plain.size() + 15) / 16 * 16, 0);
  CPexAes aes;
  aes.SetKey(key.data(), 128);
  for (std::size_t at = 0; at < out.size(); at += 16) {
    std::uint8_t block[16] = {};
    // The last block may be partial: of 20 bytes the second round copies 4, and the other 12 stay
    // zero.
    std::memcpy(block, plain.data() + at, std::min<std::size_t>(16, plain.size() - at));
    aes.EncryptBlock(block, out.data() + at);
  }
  return out;
}

// The result keeps any padding, which is why the callers cut it to the record's size themselves.
std::optional<std::vector<std::uint8_t>> DecryptHallData(const HallKey& key, std::span<const std::uint8_t> cipher) {
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(cipher.size());
  CPexAes aes;
  aes.SetKey(key.data(), 128);
  for (std::size_t at = 0; at < out.size(); at += 16) aes.DecryptBlock(cipher.data() + at, out.data() + at);
  return out;
}

bool IsOpenableUrl(std::string_view url) {
  const bool http = url.size() > 7 && strncasecmp(url.data(), "http://", 7) == 0;
  const bool https = url.size() > 8 && strncasecmp(url.data(), "https://", 8) == 0;
  if (!http && !https) return false;
  // The bytes must be unsigned: where char is signed, those of non-ASCII letters would be negative
  // and fall under the test for blanks.
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7F) return false;
  }
  return url.size() <= 1023;
}

bool LaunchUrlInBrowser(const std::string& url) {
  return IsOpenableUrl(url) && plat::OpenWithDesktop(url);
}

// Keeps a reference to the owner, who must therefore outlive the channel.
HallChannel::HallChannel(HallChannelSettings settings, HallChannelOwner& owner)
    : settings_(std::move(settings)), owner_(owner) {}

bool HallChannel::HallExists() const {
  return !settings_.offline && settings_.hallWindow != 0 && plat::IsWindow(settings_.hallWindow);
}

// Makes the window known to the communication thread first, then to the hall. The first step also
// happens offline. The result tells only whether the hall was notified; a window that could not be
// exposed is merely traced.
bool HallChannel::SetMainWnd(plat::Hwnd mainWindow, std::uint32_t commThread) {
  mainWindow_ = mainWindow;
  if (commThread != 0) plat::PostThreadMessage(commThread, kMsgCommSetMainWnd, mainWindow, 0);
  if (!plat::IsWindowExposed(mainWindow) && !plat::ExposeWindow(mainWindow)) {
    plat::Trace("hall channel: the main window is not reachable by the hall");
  }
  if (settings_.offline || !HallExists()) return false;
  // The last argument differs by kind: a match client names its user, a room client its table.
  if (settings_.match) return plat::PostMessage(settings_.hallWindow, kMsgHallMatchClient, mainWindow, settings_.userId);
  return plat::PostMessage(settings_.hallWindow, kMsgHallRoomClient, mainWindow, settings_.table);
}

// Returns true when the record was consumed and false when it was foreign or refused. Sign answers
// are not taken here but in OnSignAnswer.
bool HallChannel::OnCopyData(plat::Hwnd sender, const plat::CopyData& data) {
  const auto code = static_cast<std::uint32_t>(data.code);
  // Tested before the sender, so that records meant for other handlers are passed on without being
  // traced as refused.
  if (code != kHallDataStartup && code != kHallDataWatcher && code != kHallDataPlayerQuit &&
      code != kHallDataShowUser && code != kHallDataIgnored) {
    return false;
  }
  // Another program of the same user could send these too: only the hall's own window counts.
  if (settings_.offline || sender == 0 || sender != settings_.hallWindow) {
    plat::Trace("hall channel: record " + std::to_string(code) + " from window " + std::to_string(sender) +
                " refused");
    return false;
  }
  switch (code) {
    case kHallDataStartup: {
      const std::size_t need = settings_.match ? kHallMatchStartupSize : kHallRoomStartupMinSize;
      auto plain = Decipher(settings_.key, data, need, "start-up");
      if (!plain) return false;
      OnStartup(*plain);
      return true;
    }
    case kHallDataWatcher: {
      auto plain = Decipher(settings_.key, data, kHallUserRecordSize, "watcher");
      if (!plain) return false;
      // Drops what follows the record proper, such as the padding to a whole block.
      owner_.AddWatcher(std::span<const std::uint8_t>(*plain).first(kHallUserRecordSize));
      return true;
    }
    case kHallDataPlayerQuit: {
      auto plain = Decipher(settings_.key, data, kHallPlayerQuitSize, "player-quit");
      if (!plain) return false;
      HallPlayerQuit q;
      q.hallWindow = RecordReader(*plain).UInt(0);
      q.userId = RecordReader(*plain).Int(4);
      q.table = RecordReader(*plain).Int(8);
      q.chair = RecordReader(*plain).Int(12);
      // The record was valid and counts as consumed even when it is not acted on: it may concern
      // another table or another hall window, or come while the owner is not closing on a timer.
      if (!owner_.IsCloseOnTimer() || q.table != owner_.TableNo() || q.hallWindow != settings_.hallWindow) return true;
      if (!settings_.watch) owner_.SendSeatAction(q.userId, q.chair);
      owner_.OnPlayerQuit(q);
      return true;
    }
    case kHallDataShowUser: {
      auto plain = Decipher(settings_.key, data, kHallUserRecordSize, "show-user");
      if (!plain) return false;
      owner_.ShowUserAtCursor(std::span<const std::uint8_t>(*plain).first(kHallUserRecordSize));
      return true;
    }
    default:
      // Even a record without effect counts as consumed only if it is at least one whole block.
      return Decipher(settings_.key, data, 16, "ignored").has_value();
  }
}

// Hands the start-up record to the owner and ends in one of two posted messages: start-up done, or
// close the main window after a delay.
void HallChannel::OnStartup(std::span<const std::uint8_t> record) {
  bool ok = false;
  if (settings_.match) {
    const std::int32_t period = RecordReader(record).Int(kHallNoticePeriodOffset);
    // A period of 0 or less would make the notice timer fire without pause: no notices then.
    if (period > 0 && period <= 86400) owner_.StartNoticeTimer(static_cast<std::uint32_t>(period) * 1000);
    ok = owner_.ApplyMatchStartupRecord(record);
  } else {
    ok = owner_.ApplyStartupRecord(record);
  }
  if (ok) {
    plat::PostMessage(mainWindow_, kMsgStartupDone, 0, 0);
    return;
  }
  const std::string text = settings_.match ? "比赛程序初始化失败!" : "游戏程序初始化失败!";
  PexLog("%s", text.c_str());
  owner_.ShowStatusText(text, 1);
  // Blocks this thread between the failure text and the close message, so the window does not
  // close at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(settings_.startupFailureDelayMs));
  plat::PostMessage(mainWindow_, plat::kMsgClose, 0, 0);
}

// Matches the hall's answer to a waiting request by the id at offset 268, then wakes the thread
// that waits in RequestHallSign.
bool HallChannel::OnSignAnswer(plat::Hwnd sender, const plat::CopyData& data) {
  if (data.code != kHallDataSignAnswer) return false;
  if (settings_.offline || sender == 0 || sender != settings_.hallWindow) {
    plat::Trace("hall channel: sign answer from window " + std::to_string(sender) + " refused");
    return false;
  }
  auto plain = Decipher(settings_.key, data, kHallSignAnswerSize, "sign answer");
  if (!plain) return false;
  const std::uint32_t id = RecordReader(*plain).UInt(268);
  std::lock_guard<std::mutex> lock(signLock_);
  for (auto& request : pendingSigns_) {
    if (request->id == id) {
      // The first answer wins: a second one for the same id is consumed but does not change a sign
      // the waiting thread may be reading.
      if (!request->event.IsSet()) {
        // Stored before the event is set, since the waiting thread reads the sign as soon as it
        // wakes.
        request->sign = RecordReader(*plain).Text(8, kHallSignTextSize - 1);
        request->event.Set();
      }
      return true;
    }
  }
  plat::Trace("hall channel: sign answer for an unknown request");
  return false;
}

// Reports the client's state to the hall, but not during a restart. The record goes out
// unencrypted, unlike the one of SendTextToHall.
void HallChannel::NotifyHall(const HallStatus& status) {
  if (restart_ || settings_.offline || !HallExists()) return;
  std::vector<std::uint8_t> r(kHallStatusRecordSize, 0);
  PutU32(r, 0, status.code);
  PutU32(r, 4, static_cast<std::uint32_t>(settings_.userId));
  PutU32(r, 8, static_cast<std::uint32_t>(settings_.table));
  PutU32(r, 12, static_cast<std::uint32_t>(settings_.chair));
  PutU32(r, 16, static_cast<std::uint32_t>(status.requiredMajor));
  PutU32(r, 20, settings_.watch ? 1u : 0u);
  PutU32(r, 24, status.wasPlaying ? 1u : 0u);
  PutU32(r, 28, static_cast<std::uint32_t>(settings_.gameId));
  PutU32(r, 32, static_cast<std::uint32_t>(status.requiredMinor));
  // The hall's answer is of no use; the wait is bounded.
  plat::SendCopyData(settings_.hallWindow, mainWindow_, status.wasPlaying ? kHallDataStatusPlaying : kHallDataStatus, r,
                     kHallSendTimeoutMs);
}

// True means that the sending was tried; neither a timeout nor a refusal by the hall shows in the
// result.
bool HallChannel::SendTextToHall(std::string_view text, int value) {
  if (settings_.offline || !HallExists()) return false;
  std::vector<std::uint8_t> r(kHallTextRecordSize, 0);
  PutU32(r, 0, mainWindow_);
  PutU32(r, 4, static_cast<std::uint32_t>(settings_.userId));
  PutU32(r, 8, static_cast<std::uint32_t>(settings_.gameId));
  PutU32(r, 12, static_cast<std::uint32_t>(settings_.hallValue2));
  PutU32(r, 16, static_cast<std::uint32_t>(value));
  // The text starts at offset 20 and may take 255 bytes, so the record needs room for 275; what
  // the text does not use stays zero.
  const std::size_t n = plat::GbkCutLength(text, 255);
  std::memcpy(r.data() + 20, text.data(), n);
  plat::SendCopyData(settings_.hallWindow, mainWindow_, kHallDataText, EncryptHallData(settings_.key, r),
                     kHallSendTimeoutMs);
  return true;
}

bool HallChannel::RelayNotice211025(std::uint32_t word) {
  if (settings_.offline || !HallExists()) return false;
  return plat::PostMessage(settings_.hallWindow, kMsgHallRelay211025, mainWindow_, static_cast<plat::LParam>(word));
}

// Returns the hall's sign, or an empty string when offline, without a dialog window, when posting
// fails or when the wait runs out. The dialog window travels with the request as the address for
// the answer.
std::string HallChannel::RequestHallSign(std::uint32_t waitMs) {
  if (settings_.offline || !HallExists() || dialogWindow_ == 0) return {};
  SignRequest* request = nullptr;
  {
    // The lock covers only the registration. Held during the wait, it would keep OnSignAnswer from
    // delivering the answer.
    std::lock_guard<std::mutex> lock(signLock_);
    auto block = std::make_unique<SignRequest>();
    // Id 0 is skipped when the counter wraps around.
    if (++nextSignId_ == 0) ++nextSignId_;
    block->id = nextSignId_;
    block->userId = settings_.userId;
    // Stays valid while the list grows: the list holds pointers, so only they move and not the
    // request itself. The request also remains listed after a failed wait, so a late answer still
    // finds it.
    request = block.get();
    pendingSigns_.push_back(std::move(block));
  }
  if (!plat::PostMessage(settings_.hallWindow, kMsgHallSignRequest, dialogWindow_, static_cast<plat::LParam>(request->id))) {
    return {};
  }
  if (!request->event.Wait(waitMs)) return {};
  std::lock_guard<std::mutex> lock(signLock_);
  return request->sign;
}

// Joins the query with the sign that fits: "page" gets "?", "page?x=1" gets "&", and "page?" gets
// nothing in between. When no sign was obtained, the query still goes out with an empty one.
std::string HallChannel::AppendSignToUrl(const std::string& url, bool withSign) {
  if (!withSign) return url;
  const std::string sign = RequestHallSign();
  const std::string query = "uid=" + std::to_string(settings_.userId) + "&sign=" + sign;
  if (url.find('?') == std::string::npos) return url + "?" + query;
  if (!url.empty() && (url.back() == '?' || url.back() == '&')) return url + query;
  return url + "&" + query;
}

bool HallChannel::OpenUrl(const std::string& url, bool withSign) {
  // The shell must never be handed a local program or document from outside text.
  if (!IsOpenableUrl(url)) {
    plat::Trace("hall channel: a link that is no web address was not opened");
    return false;
  }
  const std::size_t shown = plat::GbkCutLength(url, 32);
  owner_.ShowStatusText("正在打开" + url.substr(0, shown) + "...", 15);
  auto block = std::make_unique<UrlOpenBlock>();
  block->window = mainWindow_;
  // Runs on the calling thread, so with withSign this call waits for the hall before the browser
  // is started.
  block->url = AppendSignToUrl(url, withSign);
  // The query can carry an admitted address over the limit of IsOpenableUrl: 1000 bytes plus 60
  // make 1060, which are cut back to 1023 at most.
  if (block->url.size() > 1023) block->url.resize(plat::GbkCutLength(block->url, 1023));
  try {
    // The launcher is copied and the block moved in, so the thread does not touch the channel,
    // which may be gone by then.
    std::thread([launcher = launcher_](std::unique_ptr<UrlOpenBlock> b) {
      if (launcher) launcher(b->url);
      // A posted message carries the ownership of the block to OnUrlOpened. If posting fails, the
      // thread keeps it and frees it on return.
      if (plat::PostMessage(b->window, kMsgUrlOpened, reinterpret_cast<plat::WParam>(b.get()), 0)) b.release();
    }, std::move(block)).detach();
  } catch (const std::exception&) {
    // Without a thread no kMsgUrlOpened will come, so the text is taken away here.
    owner_.HideStatusText();
    return false;
  }
  return true;
}

// Takes over the block from the thread's message and frees it, so each message may be handled only
// once.
void HallChannel::OnUrlOpened(plat::WParam wParam) {
  std::unique_ptr<UrlOpenBlock> block(reinterpret_cast<UrlOpenBlock*>(wParam));
  owner_.HideStatusText();
}

// Checks the hall at intervals until it is gone; then the timer ends itself. The callback holds
// this channel, so the timer must not outlive it.
bool HallChannel::StartHallWatch(std::uint32_t periodMs) {
  if (settings_.offline || mainWindow_ == 0) return false;
  return plat::SetTimer(mainWindow_, kHallWatchTimer, periodMs,
                        [this](plat::Hwnd window, std::uint32_t, std::uintptr_t id, std::uint32_t) {
                          if (!CheckHallAlive()) plat::KillTimer(window, id);
                        }) != 0;
}

// Offline counts as alive, since there is no hall to lose. The owner is told of the loss only
// once, however often this is called.
bool HallChannel::CheckHallAlive() {
  if (settings_.offline) return true;
  if (plat::IsWindow(settings_.hallWindow)) return true;
  if (!hallGoneReported_) {
    hallGoneReported_ = true;
    owner_.OnHallGone();
  }
  return false;
}

std::size_t HallChannel::PendingSignCount() const {
  std::lock_guard<std::mutex> lock(signLock_);
  return pendingSigns_.size();
}

}  // namespace frame
