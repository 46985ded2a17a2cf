/*
 * Builds a settings panel from four check boxes, each with a clickable text, and an OK and a
 * Cancel button, then acts on their clicks. OnCreate gives every control a message code addressed
 * to the board's own id, so all presses come back through OnMessage. A toggle code flips a box and
 * nothing else; OK writes the boxes to the shared settings, and Cancel reloads the boxes from
 * them. Either button only hides the board, so the same boxes serve the next time it is shown.
 */
#include "cardgame/zelk/ZelkSetBoard.h"

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmPicture.h"
#include "cardgame/template/CardViewCommands.h"

namespace {

constexpr std::uint32_t kBoardLink = 1818859;

constexpr int kOk = 19840378;
constexpr int kCancel = 19840379;
constexpr int kToggleSound = 80000096;
constexpr int kToggleMusic = 80000097;
constexpr int kTogglePassSound = 80000098;
constexpr int kToggleCardView = 80000099;

}  // namespace

CZelkSetBoard::~CZelkSetBoard() = default;

// Returns 0 without a picture or settings. The box pointers then stay null, which is why the other
// methods test each one before use.
int CZelkSetBoard::OnCreate() {
  background_ = NewPicture(GetResource("bit_gamesetboard", 0));
  if (!background_ || !settings_) return 0;
  background_->MakeSystemLayer();
  background_->SetDraggable(true);
  SetBody(background_, kBoardLink);
  const double left = background_->GetLeft();
  const double top = background_->GetTop();
  const double depth = background_->GetZ();
  const ImageRef boxImage = GetResource("复选框", 0);
  const int self = static_cast<int>(GetId());

  struct Row {
    CLmCheckBox** box;
    int state;
    const char* label;
    int toggle;
  };
  // The row order fixes the index for GetLabel: 0 music, 1 sound, 2 pass sound, 3 card view. `box`
  // points at the member itself, so the loop can fill it in.
  const Row rows[4] = {
      {&music_, settings_->music, "打开背景音乐", kToggleMusic},
      {&sound_, settings_->soundEffect, "打开游戏音效", kToggleSound},
      {&passSound_, settings_->rejectPassSound, "屏蔽放弃敲桌声", kTogglePassSound},
      {&cardView_, settings_->rejectKanPaiAsk, "不接受看牌请求", kToggleCardView},
  };
  for (int r = 0; r < 4; ++r) {
    const double x = left + 40;
    // Rows sit 25 apart: top + 55, 80, 105 and 130.
    const double y = top + 55 + 25 * r;
    auto* box = new CLmCheckBox;
    RegisterObject(box);
    box->Create(boxImage, rows[r].state);
    box->MoveTo(x, y);
    box->SetZ(depth + 0.01);
    box->Show();
    // The box's own press toggles it; its handler table is rerouted so that box and label act alike.
    if (CLmObject* body = box->GetBody(); body && body != box) {
      body->RemoveHandler(kInputLeftDown);
      body->AddHandler(kInputLeftDown, self, rows[r].toggle, 0, 0);
    }
    *rows[r].box = box;

    CLmCanvas* label = NewCanvas(170, 20, 0xff00ff);
    if (label) {
      label->SetPen(0, 1.0);
      label->SetFont(12, 400, "宋体");
      label->DrawText(15, 4, rows[r].label);
      label->MoveTo(background_->GetX(), y);
      label->SetZ(depth + 0.01);
      label->SetInputActive(true);
      label->AddHandler(kInputLeftDown, self, rows[r].toggle, 0, 0);
      label->Show();
      AddChild(label, kBoardLink);
    }
    // This may be null when no canvas was made; the row then still works through its box.
    labels_[r] = label;
    AddChild(box, kBoardLink);
  }

  struct ButtonSpec {
    const char* name;
    int code;
    double dx;
  };
  for (const ButtonSpec& look : {ButtonSpec{"btn_gameset_ok", kOk, 84}, ButtonSpec{"btn_gameset_cancel", kCancel, 176}}) {
    auto* button = new CLmButton;
    RegisterObject(button);
    EngineMessage click;
    button->Create(GetResource(look.name, 0), &MakeEngineMessage(click, self, look.code, 0, 0), 0, 0);
    button->SetName(look.name);
    button->SetSound(1, "SndTouchButton");
    button->SetSound(2, "SndHitButton");
    button->MoveTo(left + look.dx, top + 177);
    button->SetZ(depth + 0.1);
    button->Show();
    AddChild(button, kBoardLink);
  }
  background_->SetZ(80000);
  background_->Invalidate();
  return 1;
}

// The view is told after the fields are written, so its handler finds the new values. The message
// goes out even when nothing changed.
void CZelkSetBoard::Apply() {
  if (settings_) {
    if (sound_) settings_->soundEffect = sound_->GetChecked();
    if (music_) settings_->music = music_->GetChecked();
    if (passSound_) settings_->rejectPassSound = passSound_->GetChecked();
    if (cardView_) settings_->rejectKanPaiAsk = cardView_->GetChecked();
  }
  if (CLmObject* view = FindObjectByName("MainGame")) {
    EngineMessage m;
    view->OnMessage(&MakeEngineMessage(m, 0, kViewApplySound, 0, 0));
  }
}

// Undoes toggles that were not confirmed: with soundEffect 1 and the box flipped to 0, Cancel sets
// it back to 1. Without this the hidden board would reappear with the abandoned ticks.
void CZelkSetBoard::Revert() {
  if (!settings_) return;
  if (sound_) sound_->SetChecked(settings_->soundEffect);
  if (music_) music_->SetChecked(settings_->music);
  if (passSound_) passSound_->SetChecked(settings_->rejectPassSound);
  if (cardView_) cardView_->SetChecked(settings_->rejectKanPaiAsk);
}

int CZelkSetBoard::OnMessage(EngineMessage* message) {
  if (!message) return CLmObject::OnMessage(message);
  CLmCheckBox* box = nullptr;
  switch (message->code) {
    case kOk:
      Apply();
      Hide();
      Invalidate();
      return 1;
    case kCancel:
      Revert();
      Hide();
      Invalidate();
      return 1;
    case kToggleSound: box = sound_; break;
    case kToggleMusic: box = music_; break;
    case kTogglePassSound: box = passSound_; break;
    case kToggleCardView: box = cardView_; break;
    default:
      return CLmObject::OnMessage(message);
  }
  // A toggle code counts as handled, with result 1, even if its box does not exist.
  if (box) box->Toggle();
  return 1;
}
