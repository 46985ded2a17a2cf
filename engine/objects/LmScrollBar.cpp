/*
 * Runs a scroll bar built from a track canvas, a thumb canvas on top of it, and optional arrow
 * buttons and a grip picture. Input on thumb and track comes back to the bar as messages:
 * OnMessage turns a drag or track press into a position, MoveToPosition clamps it, SetRange lays
 * out the parts and NotifyPosition tells the target. Arrow clicks go straight to the target, which
 * has to move the bar itself. Position, page and total are the state these steps share. Create
 * must come first, since it makes the parts the setters work on.
 */
#include "engine/objects/LmScrollBar.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmWidgetInput.h"

namespace {
constexpr std::uint32_t kKey = 0xFF00FF;
// What the thumb and the track hand the bar.
constexpr int kThumbEnter = 80000002;
constexpr int kThumbLeave = 80000003;
constexpr int kThumbPress = 80000004;
constexpr int kThumbClick = 80000005;
constexpr int kThumbDrag = 80000006;
constexpr int kTrackPress = 80000007;
}  // namespace

// The bar must be registered beforehand: the parts send their messages to its id, and NewCanvas
// returns null without a core, which ends the set-up early. The target stored here is also what
// each arrow's click message is built with later.
void CLmScrollBar::Create(int target, int width, int height, int orientation, int spare) {
  target_ = target;
  orientation_ = orientation;
  spare_ = spare;
  const int id = static_cast<int>(GetId());
  thumb_ = NewCanvas(width, height, 0x808080);
  track_ = NewCanvas(width, height, 0x808040);
  if (!thumb_ || !track_) return;
  thumb_->AddHandler(kInputEnter, id, kThumbEnter, 0, 0);
  thumb_->AddHandler(kInputLeave, id, kThumbLeave, 0, 0);
  thumb_->AddHandler(kInputLeftDown, id, kThumbPress, 0, 0);
  thumb_->AddHandler(kInputLeftClick, id, kThumbClick, 0, 0);
  thumb_->AddHandler(kInputLeftDrag, id, kThumbDrag, 0, 0);
  track_->AddHandler(kInputLeftDown, id, kTrackPress, 0, 0);
  SetBody(track_, kLinkPart);
  thumb_->SetZ(track_->GetZ() + 0.1);
  track_->AddChild(thumb_, kLinkPartNoScaling);
  UpdateParts();
}

void CLmScrollBar::SetGrip(ImageRef image) {
  if (!thumb_) return;
  if (grip_) {
    grip_->SetImage(&image, true);
    return;
  }
  grip_ = NewPicture(image);
  if (!grip_) return;
  grip_->MoveTo(thumb_->GetX(), thumb_->GetY());
  grip_->SetZ(thumb_->GetZ() + 0.5);
  if (thumb_->IsShown()) grip_->Show();
  grip_->Invalidate();
  thumb_->AddChild(grip_, kLinkFollower);
}

// Makes the arrow on first use and only swaps its image afterwards, so it keeps its first click
// message. The arrow sits beyond the track's end and does not shorten the track; SetSize does
// that.
CLmButton* CLmScrollBar::MakeArrow(CLmButton*& slot, ImageRef image, int code) {
  if (!track_) return nullptr;
  if (slot) {
    slot->SetImage(image, true);
  } else {
    auto* button = new CLmButton;
    RegisterObject(button);
    // A button that failed to register has been linked to nothing yet, so it is deleted here.
    if (!button->IsRegistered()) {
      delete button;
      return nullptr;
    }
    EngineMessage click;
    button->Create(image, &MakeEngineMessage(click, target_, code, 0, 0), 0, kObjPixelHitTest);
    button->SetZ(track_->GetZ() + 0.1);
    track_->AddChild(button, kLinkPartNoScaling);
    slot = button;
  }
  SetRange(position_, page_, total_, -1.0);
  return slot;
}

int CLmScrollBar::SetUpButton(ImageRef image) {
  if (!Vertical()) return 0;
  return MakeArrow(first_, image, kEvArrowUp) ? 1 : 0;
}

int CLmScrollBar::SetDownButton(ImageRef image) {
  if (!Vertical()) return 0;
  return MakeArrow(second_, image, kEvArrowDown) ? 1 : 0;
}

void CLmScrollBar::SetLeftButton(ImageRef image) {
  if (!Vertical()) MakeArrow(first_, image, kEvArrowLeft);
}

void CLmScrollBar::SetRightButton(ImageRef image) {
  if (!Vertical()) MakeArrow(second_, image, kEvArrowRight);
}

void CLmScrollBar::SetTrackImage(ImageRef image) {
  if (track_) track_->SetClearColour(kKey);
  trackImage_ = image;
  UpdateParts();
}

void CLmScrollBar::SetThumbImage(ImageRef image) {
  if (!thumb_) return;
  const int h = static_cast<int>(thumb_->GetHeight());
  thumb_->Resize(image.width, h);
  thumb_->SetSize(image.width, h);
  thumb_->SetClearColour(kKey);
  // The current frame is carried over to the new image, so a thumb under the pointer keeps its
  // hover frame.
  const int frame = thumbImage_.frame;
  thumbImage_ = image;
  thumbImage_.frame = frame;
  UpdateParts();
}

int CLmScrollBar::GetTotalLength() {
  if (!track_) return 0;
  double length = Vertical() ? track_->GetHeight() : track_->GetWidth();
  for (CLmButton* b : {first_, second_})
    if (b) length += Vertical() ? b->GetHeight() : b->GetWidth();
  return static_cast<int>(length);
}

int CLmScrollBar::GetThumbLength() {
  if (!thumb_) return 0;
  return static_cast<int>(Vertical() ? thumb_->GetHeight() : thumb_->GetWidth());
}

void CLmScrollBar::SetPageSize(double value) {
  if (value > 0) pageSize_ = value;
}

void CLmScrollBar::SetMinThumbLength(double value) { minThumb_ = value; }

// Stores the values, sizes the thumb, then places it and the arrows. A total of 0 is stored but
// stops before the layout, which divides by it. A pageSize of 0 or less, such as the -1.0 passed
// in this class, keeps the old one.
void CLmScrollBar::SetRange(double position, double page, double total, double pageSize) {
  position_ = position;
  page_ = page;
  total_ = total;
  if (total == 0 || !thumb_) return;
  SetPageSize(pageSize);
  const bool v = Vertical();
  const double barLength = v ? GetHeight() : GetWidth();
  // With a bar of 200, page 25 and total 100 the thumb is 50 long, unless the minimum is larger.
  double length = std::max(barLength * page / total, minThumb_);
  // A page as large as the whole fills the track.
  if (page >= total) length = std::max(barLength, 1.0);
  const double across = v ? thumb_->GetWidth() : thumb_->GetHeight();
  const int lengthPx = static_cast<int>(length), acrossPx = static_cast<int>(across);
  if (v) {
    thumb_->Resize(acrossPx, lengthPx);
    thumb_->SetSize(across, length);
  } else {
    thumb_->Resize(lengthPx, acrossPx);
    thumb_->SetSize(length, across);
  }
  UpdateParts();
  const double thumbLength = v ? thumb_->GetHeight() : thumb_->GetWidth();
  const double h = thumbLength / 2;
  const double start = v ? GetTop() : GetLeft();
  const double end = v ? GetBottom() : GetRight();
  const double range = total - page;
  double centre = start + h;
  // The thumb's free travel stands for total - page. Bar 200, thumb 50, total 100, page 25,
  // position 30: 150 * 30 / 75 = 60, so the centre lies 85 past the start.
  if (range > 0) centre = start + (barLength - thumbLength) * position / range + h;
  // Keeps a gap of 1 at the start. The end test comes second and wins, so a thumb that fills the
  // bar does not stick out past the end.
  if (centre - h < start + 1) centre = start + h + 1;
  if (centre + h > end) centre = end - h;
  if (v) {
    thumb_->MoveTo(GetX(), centre);
  } else {
    thumb_->MoveTo(centre, GetY());
  }
  thumb_->Invalidate();
  if (first_) {
    if (v) {
      first_->MoveTo(GetX(), start - first_->GetHeight() / 2);
    } else {
      first_->MoveTo(start - first_->GetWidth() / 2, GetY());
    }
    first_->Invalidate();
  }
  if (second_) {
    if (v) {
      second_->MoveTo(GetX(), end + second_->GetHeight() / 2);
    } else {
      second_->MoveTo(end + second_->GetWidth() / 2, GetY());
    }
    second_->Invalidate();
  }
}

void CLmScrollBar::NotifyPosition() {
  // The array lives on the stack and goes out by address, so a receiver must copy the three values
  // before it returns.
  double values[3] = {position_, page_, total_};
  EngineMessage m;
  SendNow(MakeEngineMessage(m, target_, kEvValueChanged, reinterpret_cast<LmParam>(values), 0));
}

void CLmScrollBar::DrawPart(CLmCanvas* canvas, const ImageRef& image) {
  if (!canvas) return;
  canvas->Clear();
  if (image.image) {
    if (Vertical()) {
      canvas->DrawVStretch(image);
    } else {
      canvas->DrawHStretch(image);
    }
  } else {
    canvas->DrawBorder(0, 1);
  }
  canvas->Invalidate();
}

void CLmScrollBar::UpdateParts() {
  DrawPart(track_, trackImage_);
  DrawPart(thumb_, thumbImage_);
}

// Frame 0 is the thumb at rest, 1 under the pointer, 2 pressed; a click goes back to 1 because the
// pointer is still over it.
void CLmScrollBar::SetThumbFrame(int frame) {
  thumbImage_.frame = frame;
  UpdateParts();
}

// The max keeps the clamp's bounds in order when the page exceeds the total, leaving 0 as the one
// position. The target is told after the layout, even if the position did not change.
void CLmScrollBar::MoveToPosition(double position) {
  const double range = std::max(total_ - page_, 0.0);
  position = std::clamp(position, 0.0, range);
  SetRange(position, page_, total_, -1.0);
  NotifyPosition();
}

int CLmScrollBar::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  const LmWidgetInput* input = WidgetInputOf(message);
  switch (message->code) {
    case kThumbEnter:
      SetThumbFrame(1);
      return 1;
    case kThumbLeave:
      SetThumbFrame(0);
      return 1;
    case kThumbPress:
      SetThumbFrame(2);
      return 1;
    case kThumbClick:
      SetThumbFrame(1);
      return 1;
    case kThumbDrag: {
      if (!input || !thumb_ || !track_) return 1;
      const bool v = Vertical();
      const double p = v ? input->y : input->x;
      const double start = v ? track_->GetTop() : track_->GetLeft();
      const double end = v ? track_->GetBottom() : track_->GetRight();
      if (p < start || p > end) return 1;
      const double free = (v ? track_->GetHeight() - thumb_->GetHeight() : track_->GetWidth() - thumb_->GetWidth());
      const double thumbStart = v ? thumb_->GetTop() : thumb_->GetLeft();
      const double moved = v ? input->dy : input->dx;
      // Reverses the placement in SetRange: with total 100, page 25 and free travel 150, a thumb
      // 60 past the start dragged by 15 gives 75 * 75 / 150 = 37.5. Without free travel the
      // position is 0.
      MoveToPosition(free > 0 ? (thumbStart + moved - start) * (total_ - page_) / free : 0.0);
      return 1;
    }
    case kTrackPress: {
      if (!input || !track_) return 1;
      const bool v = Vertical();
      const double length = v ? track_->GetHeight() : track_->GetWidth();
      const double offset = v ? input->y - track_->GetTop() : input->x - track_->GetLeft();
      // The pressed point becomes the start of the page, in whole units: 75 along a track of 200
      // with total 100 is 37.5, cut to 37. At 190 the result of 95 is clamped to 75 for a page of
      // 25.
      MoveToPosition(length > 0 ? std::trunc(offset * total_ / length) : 0.0);
      return 1;
    }
    default:
      CLmControl::OnMessage(message);
      return 1;
  }
}

// The size given includes the arrows: height 240 with two arrows of 20 leaves a track of 200. If
// nothing is left for the track, the old size stays. The closing SetRange fits thumb and arrows to
// the new track.
void CLmScrollBar::SetSize(double width, double height) {
  if (!track_) return;
  const bool v = Vertical();
  double length = v ? height : width;
  for (CLmButton* b : {first_, second_})
    if (b) length -= v ? b->GetHeight() : b->GetWidth();
  const int len = static_cast<int>(length);
  if (len <= 0) return;
  if (v) {
    track_->Resize(static_cast<int>(width), len);
    track_->SetSize(width, len);
  } else {
    track_->Resize(len, static_cast<int>(height));
    track_->SetSize(len, height);
  }
  track_->Invalidate();
  SetRange(position_, page_, total_, -1.0);
}
