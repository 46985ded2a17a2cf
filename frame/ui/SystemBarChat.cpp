// The chat road of the side panel: sending a line (cut, flood guard, hook, request) and showing
// the lines of the user and of others. Text from other users is made inert before it meets the
// markup; only the frame's own formats carry tags.
#include <cstring>
#include <string>

#include "frame/app/GameConnection.h"
#include "frame/app/RecordReader.h"
#include "frame/ui/ChatBox.h"
#include "frame/ui/ChatRichEdit.h"
#include "frame/ui/InputBar.h"
#include "frame/ui/SystemBar.h"
#include "frame/ui/SystemBarApp.h"
#include "platform/core/Clock.h"
#include "platform/core/Gbk.h"

namespace {

constexpr char kMemberBadge[] = "<m=ov蓝钻>";
constexpr char kAdminStyle[] = "<c=255,e=b,s=240>";
constexpr int kOwnColour = 50013;
constexpr int kOtherNameColour = 50014;
constexpr int kOtherTextColour = 50015;

// Where the texts sit in the records and how far they may reach: the user chat record is the
// 128-byte chat request; the chat record's text field is bounded the same way.
constexpr std::size_t kUserChatText = 48;
// The text field runs from byte 48 to the end of the 128-byte request, so at most 80 bytes are
// read.
constexpr std::size_t kUserChatTextMax = 128 - 48;
constexpr std::size_t kChatRecordText = 36;
constexpr std::size_t kChatRecordTextMax = 256 - 36;

}  // namespace

// A line passes through cut, flood guard, input clearing, hook and request, in that order. A line
// refused by the guard returns before the input is cleared, so the typed text stays there for
// another try.
void CSystemBar::SendChat(const char* text) {
  if (!text || !app_) return;
  const int self = app_->GetUserID();
  const std::size_t limit = app_->IsMember(self) ? kMemberChatBytes : kChatBytes;
  // Zero-filled, and the copy takes at most 254 bytes, so the text is terminated whatever its
  // length.
  char buffer[255] = {};
  // Cut at a character boundary, so that no half character goes to the table.
  const std::size_t n = plat::GbkCutLength(std::string_view(text, strnlen(text, sizeof buffer - 1)), limit);
  std::memcpy(buffer, text, n);
  if (buffer[0] == 0) return;
  const bool admin = app_->IsAdministrator(self) != 0;
  if (!admin && !app_->IsOffline()) {
    const std::uint32_t now = plat::TickCount();
    // A refused line does not move the tick: after a line at 10000, one at 11500 is dropped and
    // one at 12000 goes out. Without the flag, the initial tick of 0 would pass for a real sending
    // time.
    if (hasSentChat_ && plat::TickElapsed(lastChatTick_, now) < kChatFloodMs) return;
    lastChatTick_ = now;
    hasSentChat_ = true;
  }
  if (CInputBar* bar = GetInputBar()) bar->ClearInput();
  // The hook runs after the tick and the input were updated, so a line it swallows still counts
  // for the flood guard and still empties the input.
  if (sysbar_app::PreSendChat(app_, buffer) != 0) return;
  if (CGameConnection* connection = GetConnection()) connection->SendChat2(buffer);
  // Only an offline game shows the line from here; in an online game this method ends with the
  // request.
  if (!app_->IsOffline()) return;
  CChatBox* box = GetChatBox();
  if (!box) return;
  const std::string style = admin ? std::string(kAdminStyle) : Format("<c=%d>", GetIntProperty(kOwnColour));
  const std::string badge = app_->IsMember(self) ? kMemberBadge : " ";
  const std::string line = Format("%s<c=%d>我说: %s%s<><>\r\n", badge.c_str(), GetIntProperty(kOwnColour),
                                      style.c_str(), EscapeUserChat(buffer).c_str());
  box->AppendLine(line.c_str());
}

// Only the 48 bytes before the text must be present; the text itself is read with its own bound of
// 80 bytes. The name and the text are escaped separately, before the tags are put around them.
void CSystemBar::ShowUserChat(const std::uint8_t* record, std::size_t length) {
  const RecordReader in(record, length);
  if (!in.Has(0, kUserChatText) || !app_) return;
  CChatBox* box = GetChatBox();
  if (!box || !box->GetList()) return;
  const int uid = in.Word(0);
  std::string badge = app_->IsMember(uid) ? std::string(" ") + kMemberBadge : " ";
  badge += Format("<c=%d>", GetIntProperty(kOtherNameColour));
  const std::string style =
      app_->IsAdministrator(uid) ? std::string(kAdminStyle) : Format("<c=%d>", GetIntProperty(kOtherTextColour));
  const std::string name = EscapeChatMarkup(app_->GetPlayerNameByUserID(uid));
  const std::string text = EscapeUserChat(in.Text(kUserChatText, kUserChatTextMax));
  const std::string line = Format("%s%s说: %s%s\n", badge.c_str(), name.c_str(), style.c_str(), text.c_str());
  box->GetList()->AppendText(line.c_str());
}

void CSystemBar::ShowChatRecord(const std::uint8_t* record, std::size_t length) {
  const RecordReader in(record, length);
  if (!in.Has(0, kChatRecordText) || !app_) return;
  CChatBox* box = GetChatBox();
  if (!box || !box->GetList()) return;
  const int uid = in.Word(0), kind = in.Word(2);
  const std::string text = EscapeUserChat(in.Text(kChatRecordText, kChatRecordTextMax));
  // Kind 2 is shown as bare text, without name, badge or colour. Kind 8 becomes a spoken line, and
  // other kinds are dropped.
  if (kind == 2) {
    box->GetList()->AppendText(text.c_str());
    return;
  }
  if (kind != 8) return;
  const std::string rawName = app_->GetPlayerNameByUserID(uid);
  // A speaker whose name cannot be found gets no line at all, rather than one with an empty name.
  if (rawName.empty()) return;
  const std::string badge = app_->IsMember(uid) ? std::string(" ") + kMemberBadge : " ";
  // An ordinary speaker's text gets no tag of its own here, unlike in ShowUserChat; only an
  // administrator's text has a style.
  const std::string style = app_->IsAdministrator(uid) ? kAdminStyle : "";
  std::string line;
  if (uid == app_->GetUserID()) {
    line = Format("%s<c=%d>我说: %s%s", badge.c_str(), GetIntProperty(kOwnColour), style.c_str(), text.c_str());
  } else {
    line = Format("%s<c=%d>%s说: %s%s", badge.c_str(), GetIntProperty(kOtherNameColour),
                      EscapeChatMarkup(rawName).c_str(), style.c_str(), text.c_str());
  }
  box->GetList()->AppendText(line.c_str());
}

// A non-zero toInput puts the code into the input line. Otherwise the code joins a line already
// being typed, and with an empty input line it is sent at once as a message of its own, subject to
// the limits of SendChat.
void CSystemBar::InsertFaceCode(const char* code, LmParam, int toInput) {
  if (!code) return;
  CInputBar* bar = GetInputBar();
  if (toInput) {
    if (bar) bar->InsertText(code);
    return;
  }
  CLmInputBox* line = bar ? bar->GetInputLine() : nullptr;
  if (line && line->GetTextLength() > 0) {
    bar->InsertText(code);
    return;
  }
  if (GetChatBox()) SendChat(code);
}

// The phrases are added in table order, and nothing is cleared first.
void CSystemBar::LoadQuickPhrases() {
  CInputBar* bar = GetInputBar();
  if (!bar) return;
  static const char* const kPhrases[] = {
      "快点吧，我等到花儿也谢了!", "我是菜鸟，大侠手下留情!", "小意思，这些赏你的。",
      "晕，打错牌啦!",             "不要走，再战三百回合!",   "555~~~你们都欺负我!",
      "这牌打的也太给力了吧!",     "神马都是浮云，打好牌才是关键。", "真不好意思，我要离开一会。",
      "下次再玩，我要走了。",
  };
  for (const char* phrase : kPhrases) bar->AddQuickPhrase(phrase);
}
