/*
 * Builds the playback board and carries traffic both ways between the engine and the replay
 * recorder. Clicks, hovers, bar moves and finished delays arrive as engine messages, are reduced
 * to a code and one number, and go to the recorder; its calls back change the buttons, the hint
 * and the drawn time, or pass on to the table host. The recorder is fetched from the scene at each
 * use, because the board is built before the recorder exists. Until then messages are swallowed
 * and only the background is drawn.
 */
#include "frame/ui/TableSceneReplay.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmProgressBar.h"

namespace {

constexpr std::uint32_t kBoardLink = 0x1BC0EB;
constexpr std::uint32_t kPixelHitTest = 4;
constexpr int kHandleWidth = 6;  // the drag handle: the bar image's first pixels

}  // namespace

// The board has to come first, since every part takes its height, depth and horizontal start from
// it. Positions are centres: each button after play sits at the previous right edge plus 15 plus
// half its own width, which leaves a gap of 15 pixels. If play ends at 50 and reset is 40 wide,
// reset is centred at 85 and starts at 65.
int CTableScene::RecorderOwner::OnCreate() {
  const ImageRef boardImage = GetResource("Rep_bitBoard", 0);
  board_ = NewCanvas(boardImage.width, boardImage.height, 0xFF00FF);
  if (!board_) return 0;
  SetBody(board_, kBoardLink);
  SetDraggable(true);
  board_->AddFlags(kPixelHitTest);
  Hide();

  const double left = board_->GetLeft();
  play_ = MakeButton("Rep_btnPlay", kReplayPlayPressed, left + 30);
  const auto rightOf = [](CLmButton* b) { return b ? b->GetRight() : 0.0; };
  const auto halfOf = [this](const char* image) { return GetResource(image, 0).width / 2.0; };
  reset_ = MakeButton("Rep_btnReset", kReplayResetPressed, rightOf(play_) + 15 + halfOf("Rep_btnReset"));
  prev_ = MakeButton("Rep_btnPreStep", kReplayPrevPressed, rightOf(reset_) + 15 + halfOf("Rep_btnPreStep"));
  next_ = MakeButton("Rep_btnNextStep", kReplayNextPressed, rightOf(prev_) + 15 + halfOf("Rep_btnNextStep"));

  bar_ = new CLmProgressBar;
  RegisterObject(bar_);
  const ImageRef back = GetResource("Rep_Rrogressbar", 0);
  bar_->Create(back, GetResource("Rep_Rrogressbar", 1), 0.0);
  // This is a separate copy of the image reference, so narrowing it to the handle's width leaves
  // the bar's own filling image whole.
  ImageRef handle = GetResource("Rep_Rrogressbar", 1);
  if (handle.width > kHandleWidth) handle.width = kHandleWidth;
  bar_->SetHandle(handle, static_cast<int>(GetId()));
  bar_->MoveTo(rightOf(next_) + 10 + back.width / 2.0, board_->GetY());
  bar_->SetZ(board_->GetZ() + 0.01);
  board_->AddChild(bar_, kLinkPart);

  open_ = MakeButton("Rep_btnOpenFile", kReplayOpenPressed, board_->GetRight() - 30);
  Redraw();
  return 1;
}

// The click message carries `code` back to this object, and GetButton later finds the button by
// that same code, so each button needs a code of its own.
CLmButton* CTableScene::RecorderOwner::MakeButton(const char* image, std::uint32_t code, double x) {
  auto* button = new CLmButton;
  RegisterObject(button);
  button->SetName(image);
  EngineMessage click;
  MakeEngineMessage(click, static_cast<int>(GetId()), static_cast<int>(code), 0, 0);
  button->Create(GetResource(image, 0), &click, 0, 0);
  button->MoveTo(x, board_->GetY());
  button->SetZ(board_->GetZ() + 0.01);
  CLmObject* body = button->GetBody();
  // All buttons share one hover code; the click code travels as the first parameter and tells
  // OnMessage which button is meant.
  body->AddHandler(kInputHover, static_cast<int>(GetId()), static_cast<int>(kReplayButtonHovered),
                   static_cast<LmParam>(code), 0);
  body->AddHandler(kInputHoverEnd, static_cast<int>(GetId()), static_cast<int>(kReplayHoverEnded), 0, 0);
  board_->AddChild(button, kLinkPart);
  return button;
}

CLmButton* CTableScene::RecorderOwner::GetButton(std::uint32_t clickCode) const {
  for (CLmButton* b : {play_, reset_, prev_, next_, open_}) {
    if (b && static_cast<std::uint32_t>(b->GetClickMessage().code) == clickCode) return b;
  }
  return nullptr;
}

// The recorder takes a single double beside the code, so each kind of message is converted to one.
// Messages that the recorder declines go on to the base control.
int CTableScene::RecorderOwner::OnMessage(EngineMessage* message) {
  CReplayPlayer* recorder = scene_.GetRecorder();
  if (!message || !recorder) return 1;
  const auto code = static_cast<std::uint32_t>(message->code);
  double position = 0;
  if (code == kEvPositionSet) {
    // Here param1 is the address of a double, which must stay valid while the message is handled;
    // zero means the bar's present position is used.
    position = message->param1 ? *reinterpret_cast<const double*>(message->param1) : (bar_ ? bar_->GetPos() : 0);
  } else if (code == kReplayButtonHovered) {
    // The button's click code is passed as a number; a double holds any 32-bit value exactly.
    position = static_cast<double>(message->param1);
  }
  if (!recorder->OnMessage(code, position)) return CLmControl::OnMessage(message);
  // While the bar is dragged it shows the pointer's place, not the last event's.
  if (code != kEvValueChanged) Redraw();
  return 1;
}

void CTableScene::RecorderOwner::Redraw() {
  if (!board_) return;
  CReplayPlayer* recorder = scene_.GetRecorder();
  board_->Clear();
  const ImageRef back = GetResource("Rep_bitBoard", 0);
  board_->DrawImage(&back, 0, 0, back.width, back.height, 0, 1.0);
  // Cleared first, so that the text is empty when no replay is loaded.
  timeText_.clear();
  if (recorder && recorder->IsLoaded()) {
    if (bar_) bar_->SetPos(recorder->GetProgress());
    timeText_ = recorder->DrawTime();
    if (bar_) {
      board_->SetFont(10, 400, "宋体");
      board_->SetPen(0xFFFFFF, 1.0);
      // Board coordinates, with the text ending near the bar's right edge at 5 pixels a byte. With
      // the bar's right at 400, the board's left at 100 and 11 bytes of text, x is 300 - 55 = 245.
      const int x = static_cast<int>(bar_->GetRight() - board_->GetLeft()) - 5 * static_cast<int>(timeText_.size());
      const int y = static_cast<int>(bar_->GetBottom() - board_->GetTop());
      board_->DrawText(x, y, timeText_.c_str());
    }
  }
  board_->Invalidate();
}

void CTableScene::RecorderOwner::OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) {
  if (CTableHost* host = GetTableHost()) host->OnNotify(code, data, length);
}

// The end of the delay comes back as kReplayDelayDone through OnMessage, which hands it to the
// recorder. The returned handle is what CancelDelay takes.
std::uint64_t CTableScene::RecorderOwner::StartDelay(std::uint32_t ms) {
  EngineMessage done;
  MakeEngineMessage(done, static_cast<int>(GetId()), static_cast<int>(kReplayDelayDone), 0, 0);
  return ActDelay(ms, &done);
}

void CTableScene::RecorderOwner::CancelDelay(std::uint64_t handle) { CancelEvent(handle); }

// Turns the interface's bool into the engine's integer; the qualified name calls the base version
// and not this override.
void CTableScene::RecorderOwner::SetSoundDisabled(bool off) { CLmSceneObject::SetSoundDisabled(off ? 1 : 0); }

void CTableScene::RecorderOwner::CloseMainGameDialog() {
  if (CTableHost* host = GetTableHost()) host->CloseMainGameDialog();
}

void CTableScene::RecorderOwner::ShowRoundElimination() {
  if (CTableHost* host = GetTableHost()) host->ShowRoundElimination();
}

void CTableScene::RecorderOwner::SaveGameIcon(const std::string& path) { SaveImageAsPps("GameIcon", path.c_str()); }

void CTableScene::RecorderOwner::OnButtonsChanged() {
  CReplayPlayer* recorder = scene_.GetRecorder();
  if (!recorder) return;
  const ReplayButtons& state = recorder->GetButtons();
  const struct {
    CLmButton* button;
    bool on;
  } buttons[] = {{play_, state.play}, {reset_, state.reset}, {prev_, state.prev}, {next_, state.next},
                 {open_, state.open}};
  for (const auto& b : buttons) {
    if (!b.button) continue;
    b.button->SetEnabled(b.on);
    b.button->Invalidate();
  }
  // The bar follows the loaded state and not a button flag, so it takes no input while there is no
  // replay to move through.
  if (bar_) bar_->EnableInput(recorder->IsLoaded());
}

void CTableScene::RecorderOwner::SetPlayButtonImage(const char* image) {
  if (!play_ || !image) return;
  play_->SetImage(GetResource(image, 0), false);
  play_->Invalidate();
}

void CTableScene::RecorderOwner::ChooseReplayFile(const std::string& folder,
                                                   std::function<void(const std::string&)> chosen) {
  CTableHost* host = GetTableHost();
  if (host == nullptr) return;
  // A replay opened here takes the table as one named at start-up does: the scene refreshes.
  const std::weak_ptr<bool> alive = alive_;
  // `chosen` runs for a cancelled choice too, with an empty path, but only a real path refreshes
  // the scene. The answer may come after this object is gone: alive_ is then destroyed and the
  // weak pointer expired, so the scene is not touched.
  host->ChooseReplayFile(folder, [this, alive, chosen = std::move(chosen)](const std::string& path) {
    chosen(path);
    if (!alive.expired() && !path.empty()) scene_.Refresh();
  });
}

// The hint canvas is made on first use and kept, so its depth and font are set once, while size,
// text and place are renewed on each call.
void CTableScene::RecorderOwner::ShowTooltip(std::uint32_t button, const char* text) {
  CLmButton* target = GetButton(button);
  if (!target || !text || !board_) return;
  if (!tip_) {
    tip_ = NewCanvas(10, 10, 0xFFFFFF);
    if (!tip_) return;
    // Over the buttons too, whose pictures lie above the board: the hint overlaps its button.
    double top = board_->GetZ();
    for (CLmButton* b : {play_, reset_, prev_, next_, open_}) {
      if (b && b->GetBody()) top = std::max(top, b->GetBody()->GetZ());
    }
    tip_->SetZ(top + 0.1);
    tip_->SetFont(12, 400, "宋体");
    tip_->MakeSystemLayer();
  }
  // Counted in bytes, at 6 pixels each plus a margin of 3 on both sides: 8 bytes give a width of
  // 54.
  const int length = static_cast<int>(std::strlen(text));
  // The pixels and the object both: a canvas drawn at its first 10 x 10 cut the hint off.
  tip_->Resize(6 * length + 6, 18);
  tip_->SetSize(6 * length + 6, 18);
  tip_->Clear();
  tip_->DrawText(3, 3, text);
  // Centred on the button's right edge. At a height of 18 the centre lies 1 pixel below the
  // board's top, so the hint reaches 10 pixels into the board.
  tip_->MoveTo(target->GetRight(), board_->GetTop() - tip_->GetHeight() / 2 + 10);
  tip_->Show();
  tip_->Invalidate();
}

void CTableScene::RecorderOwner::HideTooltip() {
  if (!tip_) return;
  tip_->Hide();
  tip_->Invalidate();
}
