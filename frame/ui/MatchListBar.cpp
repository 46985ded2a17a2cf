/*
 * Builds and refreshes the top part of a match client's side panel. OnCreate makes the digit
 * pictures, the canvases and the ranking list and places them with Layout; a child that could not
 * be made stays null, so the other methods test each pointer before use. RebuildList and
 * PlaceRankNumbers pull the ranking from the application object, entry 0 supplying the large rank.
 * The clock is a repeating message addressed to the bar itself: OnMessage turns a tick into
 * ShowRoundTime, which advances elapsed_ and repaints the status canvas that ShowSignUpCount also
 * writes.
 */
#include "frame/ui/MatchListBar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/objects/InputState.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/ui/MatchPlayerList.h"
#include "frame/ui/PanelHost.h"
#include "frame/ui/SkinBody.h"

namespace {

constexpr char kFont[] = "宋体";
constexpr int kShowUserInfo = 19840401;

// Answers the object only if its registration took. Otherwise the object is deleted here and null
// comes back, so the result can be stored as it is and tested later.
template <class T>
T* Register(CLmObject* owner, T* object) {
  owner->RegisterObject(object);
  if (object->IsRegistered()) return object;
  delete object;
  return nullptr;
}

}  // namespace

CPanelHost& CMatchListBar::Host() const { return host_ ? *host_ : NullPanelHost(); }

int CMatchListBar::OnCreate() {
  SetName(kMatchListBarObjectName);
  const ImageRef image = SetSkinBody(this, "SystemMatchListBar");
  // Without the skin picture no child is made and the child pointers stay null.
  if (!image.image) return CLmControl::OnCreate();

  if ((rank_ = Register(this, new CLmNumberText))) rank_->Create("digitUserRank", 4);
  if ((rest_ = Register(this, new CLmNumberText))) rest_->Create("digitUserRest", 1);
  division_ = NewPicture(GetResource("bitDivision", 0));

  portrait_ = NewCanvas(48, 48, 0xFF00FF);
  if (portrait_) {
    CLmObject* panel = FindObjectByName("SubSystem");
    if (!panel) panel = GetParent();  // the panel that made the bar
    const int target = panel ? static_cast<int>(panel->GetId()) : 0;
    const LmParam own = app_ ? app_->GetUserID() : 0;
    // All three inputs send the same code, with the player's own user id, to the panel; the target
    // is 0 when neither a "SubSystem" object nor a parent exists.
    for (int code : {kInputLeftDown, kInputRightDown, kInputHover})
      portrait_->AddHandler(static_cast<std::uint32_t>(code), target, kShowUserInfo, own, 0);
  }

  if ((list_ = Register(this, new CMatchPlayerList(app_, host_)))) {
    list_->Create(100, 50, 1033, 512);
    list_->SetBackgroundColour(0xFF00FF);
    list_->Show();
    list_->SetFontSize(12);
    list_->SetTextColour(0);
    list_->CreatePopupMenu();
  }

  title_ = NewCanvas(std::max(image.width, 1), 40, 0xFF00FF);
  status_ = NewCanvas(230, 20, 0xFF00FF);
  if (status_) {
    status_->SetFont(12, 400, kFont);
    status_->SetPen(0x00FFFF, 1.0);
  }
  // Both canvases have to exist: the status line takes its drawing order from the title and is
  // then linked to it as a follower.
  if (title_ && status_) {
    status_->SetZ(title_->GetZ() + 0.0001);
    title_->AddChild(status_, kLinkFollower);
  }
  if (title_) title_->Show();
  if (status_) status_->Show();
  Layout();
  return CLmControl::OnCreate();
}

void CMatchListBar::Layout() {
  const double cx = GetX(), top = GetTop(), left = GetLeft();
  if (title_) title_->MoveTo(cx, top + 30);
  if (status_) status_->MoveTo(cx, top + 67);
  if (portrait_) {
    portrait_->MoveTo(left + 36, top + 120);
    portrait_->Show();
  }
  PlaceRankNumbers();
  // A width below 12 would turn negative in the subtraction.
  if (list_ && GetWidth() >= 12) {
    list_->Resize(static_cast<int>(GetWidth()) - 12, 168);
    // MoveTo takes the centre: 84 is half of the height 168, so the list ends 6 above the bar's
    // bottom edge, and the 12 taken off the width leaves 6 at each side.
    list_->MoveTo(cx, GetBottom() - 6 - 84);
    list_->SetZ(GetZ() + 10);
    list_->SetRowSpacing(0);
  }
}

void CMatchListBar::RebuildList() {
  if (!list_ || !app_) return;
  list_->Clear();
  const auto& entries = app_->GetRankEntries();
  const auto& header = app_->GetRankHeader();
  const int left = header.Int(rank_field::kPlayersLeft);
  // With nobody left the digits and the divider are hidden and their values are not touched; the
  // rows below are still built.
  if (left < 1) {
    for (CLmObject* o : {static_cast<CLmObject*>(rank_), static_cast<CLmObject*>(rest_),
                         static_cast<CLmObject*>(division_)})
      if (o) o->Hide();
  } else {
    const int rank = entries.empty() ? 0 : entries[0].Int(rank_field::kRank);
    for (auto [number, value] : {std::pair{rank_, rank}, std::pair{rest_, left}}) {
      if (!number) continue;
      number->StopAnimation();
      // The second argument is a fifth of the distance in whole numbers: going from 10 to 60 gives
      // 50 / 5 = 10, and a change of less than 5 gives 0.
      number->AnimateTo(value, std::abs(value - number->GetValue()) / 5, 0, nullptr);
    }
    // Shows the digits again if an earlier rebuild had hidden them.
    PlaceRankNumbers();
  }
  const bool leading = header.Int(rank_field::kLeading) != 0;
  const int leadingCount = header.Int(rank_field::kLeadingCount);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int n = static_cast<int>(i);
    // Row 0 gets kind 5. While the leading flag is set, rows below the leading count alternate
    // between 2 and 1, the others between 4 and 3: with a count of 3, rows 0 to 4 get 5, 2, 1, 4,
    // 3.
    const int kind = n == 0 ? 5 : leading && n < leadingCount ? n % 2 + 1 : n % 2 + 3;
    list_->AddBlock(entries[i], kind);
  }
  list_->LayoutNewNodes();
  list_->UpdateScrollBar();
  // The rows are shown where the list draws them: without a redraw they stay unplaced and hidden.
  list_->RequestRedraw();
  if (CLmCanvas* board = list_->GetTextCanvas()) board->DrawBorder(0, 5);
}

void CMatchListBar::PlaceRankNumbers() {
  CLmObject* parts[3] = {rank_, division_, rest_};
  // Layout calls this during creation too, when the ranking may still be empty; entry 0 is read
  // only after this test.
  const bool none = !app_ || app_->GetRankEntries().empty();
  if (none) {
    for (CLmObject* o : parts)
      if (o) o->Hide();
    return;
  }
  const double left = GetLeft(), top = GetTop();
  const int status = app_->GetRankEntries()[0].Int(rank_field::kStatus);
  // With these statuses the rank stands alone, 10 further right and 10 lower than its usual place.
  if (status == -1 || status == -2 || status == -4) {
    if (rank_) {
      rank_->MoveTo(left + 180, top + 125);
      rank_->Show();
    }
    if (division_) division_->Hide();
    if (rest_) rest_->Hide();
    return;
  }
  // Offsets from the bar's top left corner, in the order of parts.
  const double at[3][2] = {{170, 115}, {178, 125}, {185, 127}};
  for (int i = 0; i < 3; ++i) {
    if (!parts[i]) continue;
    parts[i]->MoveTo(left + at[i][0], top + at[i][1]);
    parts[i]->Show();
  }
}

void CMatchListBar::DrawTitle() {
  if (!title_ || !app_) return;
  title_->Clear();
  title_->SetPen(0x95E273, 1.0);
  const std::string name = app_->GetMatchName();
  const int n = static_cast<int>(name.size());
  const int w = title_->GetCanvasWidth();
  // n counts bytes, not characters, and size 32 is reckoned at 16 per byte. A longer name gets
  // twice the whole-number share per byte: width 330 and 25 bytes give 2 * (300 / 25) = 24. The
  // test for n > 0 also keeps the division from a zero divisor.
  titleFontSize_ = n > 0 && n * 16 > w - 30 ? 2 * ((w - 30) / n) : 32;
  title_->SetFont(titleFontSize_, 700, kFont);
  title_->DrawTextCentred(w / 2, 15, name.c_str());
}

void CMatchListBar::DrawPortrait() {
  if (!portrait_ || !app_) return;
  portrait_->Clear();
  const UserRecord* own = app_->GetSeat(app_->GetChairNo());
  // The canvas was cleared before this, so without a record for the own seat it stays blank.
  if (!own) return;
  const ImageRef image = GetResource(Host().GetPortraitImage(own->Int(user_field::kPortrait), 2).c_str(), 0);
  portrait_->DrawImage(&image, 0, 0, 48, 48, 0, 1.0);
}

void CMatchListBar::StartRepeat() {
  // One clock only: a second start would make the time run at twice the speed.
  if (clock_) CancelEvent(clock_);
  EngineMessage tick;
  MakeEngineMessage(tick, static_cast<int>(GetId()), kMatchClockTick, 0, 0);
  // ShowRoundTime counts one second per tick, so this interval and its arithmetic belong together.
  clock_ = ActRepeatMessage(1000, -1, &tick);
}

void CMatchListBar::StartClock() {
  elapsed_ = 0;
  StartRepeat();
}

void CMatchListBar::StopClock() {
  if (clock_) CancelEvent(clock_);
  // Zero means that no clock runs, which IsClockRunning reports. elapsed_ and the last status line
  // are kept.
  clock_ = 0;
}

void CMatchListBar::ResumeClock() {
  const int start = Host().GetMatchStartValue();
  // Only a negative value resumes the clock, and its amount is the time already played: -90 sets
  // elapsed_ to 90, and the next tick shows 1 minute 31 seconds.
  if (start >= 0) return;
  elapsed_ = -start;
  StartRepeat();
}

void CMatchListBar::ShowRoundTime() {
  const int s = ++elapsed_;
  char line[256];
  TablePlayerRecord* record = app_ ? app_->FindTablePlayerRecord(app_->GetUserID()) : nullptr;
  // The round number is one more than the rounds played and needs the player's table record;
  // without it only the time is shown. 3725 seconds print as 01, 02 and 05.
  if (record) {
    std::snprintf(line, sizeof line,
                  " <rgb=115,226,149>总第<rgb=198,255,10> %02d <rgb=115,226,149>局   比赛进行:<rgb=198,255,10>%02d小时%02d分%02d秒",
                  record->Int(tp_field::kPlayed) + 1, s / 3600, s % 3600 / 60, s % 60);
  } else {
    std::snprintf(line, sizeof line, "           <rgb=115,226,149>比赛进行:<rgb=198,255,10>%02d小时%02d分%02d秒", s / 3600,
                  s % 3600 / 60, s % 60);
  }
  // Stored before the canvas test, so GetStatusLine is current even without a canvas.
  statusLine_ = line;
  if (!status_) return;
  status_->Clear();
  status_->DrawText(0, 4, line);
  status_->SetPen(0x426E11, 1.0);
  status_->DrawLine(74, 0, 74, 20);
  status_->SetPen(0x2C4D09, 1.0);
  status_->DrawLine(75, 0, 75, 20);
  // Back to the pen chosen in OnCreate, so that the separator's colour does not carry over into
  // the next text.
  status_->SetPen(0x00FFFF, 1.0);
  status_->Invalidate();
}

void CMatchListBar::ShowSignUpCount(int n) {
  // From state 500 on the line is left as it stands, so a late count cannot replace the match
  // time.
  if (app_ && app_->IsStateAtLeast500()) return;
  char line[160];
  std::snprintf(line, sizeof line, "    <rgb=115,226,149>本场比赛当前<rgb=255,255,255> %d <rgb=115,226,149>人报名。", n);
  statusLine_ = line;
  if (!status_) return;
  status_->Clear();
  status_->DrawText(0, 4, line);
  status_->Invalidate();
}

int CMatchListBar::OnMessage(EngineMessage* message) {
  if (message->code == kMatchClockTick) {
    ShowRoundTime();
    return 1;
  }
  return CLmControl::OnMessage(message);
}
