/*
 * Shows faces in a paged grid and hands the picked one's text to another object. Create builds the
 * grid canvas, the highlight and the page buttons, and routes grid input and button clicks to
 * OnMessage, which turns the pointer position into page coordinates for OnHover or Pick. ShowPage
 * draws the current page, so it has to run after faces are added or the page changes. A face's
 * index in faces_ is page_ * PerPage() plus its cell, and drawing, hovering and picking all rest
 * on that sum.
 */
#include "frame/ui/FacePage.h"

#include "engine/objects/EngineRecords.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmWidgetInput.h"

namespace {

constexpr int kBack = 19840384;
constexpr int kForward = 19840385;
constexpr int kPickLeft = 80000064;
constexpr int kPickRight = 80000065;

}  // namespace

// A cell is the face size plus a margin on both sides: size 32 and margin 4 give 40, so 10 by 5
// cells make a 400 by 200 grid with room for 48 faces. No faces are drawn here; ShowPage does
// that.
void CFacePage::Create(int columns, int rows, int size, int margin) {
  if (columns <= 0 || rows <= 0) return;
  columns_ = columns;
  rows_ = rows;
  size_ = size;
  margin_ = margin;
  const int cell = Cell();
  grid_ = NewCanvas(columns * cell, rows * cell, 0xFFFFFF);
  highlight_ = NewCanvas(cell, cell, 0xFF00FF);
  if (!grid_ || !highlight_) return;
  highlight_->SetImageColourKey(0xFF00FF);
  highlight_->Clear();
  highlight_->DrawBorder(0xFF0000, 1);
  highlight_->SetZ(grid_->GetZ() + 0.001);
  grid_->AddChild(highlight_, kLinkPartNoScaling);
  const int id = static_cast<int>(GetId());
  auto makeButton = [&](const char* image, int code) -> CLmButton* {
    auto* button = new CLmButton;
    RegisterObject(button);
    // A button that was not registered has no other holder, so it is deleted here; ShowPage copes
    // with the null.
    if (!button->IsRegistered()) {
      delete button;
      return nullptr;
    }
    EngineMessage click;
    button->Create(GetResource(image, 0), &MakeEngineMessage(click, id, code, 0, 0), 0, 0);
    button->SetZ(grid_->GetZ() + 0.2);
    grid_->AddChild(button, kLinkPartNoScaling);
    return button;
  };
  back_ = makeButton("kdf向前翻页", kBack);
  forward_ = makeButton("kdf向后翻页", kForward);
  SetBody(grid_, kLinkPart);
  MakeSystemLayer();
  for (int code : {kInputMove, kInputEnter, kInputLeave, kInputLeftDown, kInputRightDown})
    grid_->AddHandler(code, id, code, 0, 0);
  grid_->SetInputActive(true);
  CountPages();
  if (PerPage() <= 0) CLmControl::Hide();
}

void CFacePage::AddFace(const char* name, const char* code, int index) {
  faces_.push_back(FaceEntry{name ? name : "", code ? code : "", index});
}

// An empty list still counts as one page, and 100 faces at 48 a page give 3. With no room for
// faces the count is 0.
void CFacePage::CountPages() {
  const int per = PerPage();
  pageCount_ = per > 0 ? static_cast<int>(faces_.size()) / per + 1 : 0;
}

void CFacePage::ShowPage() {
  if (!grid_) return;
  const int cell = Cell(), w = columns_ * cell, h = rows_ * cell;
  grid_->Clear();
  grid_->SetPen(0xE1E1E1, 1.0);
  for (int c = 1; c < columns_; ++c) grid_->DrawLine(c * cell, 0, c * cell, h);
  for (int r = 1; r < rows_; ++r) grid_->DrawLine(0, r * cell, w, r * cell);
  CountPages();
  const int per = PerPage();
  const double left = grid_->GetLeft(), top = grid_->GetTop();
  for (int i = 0; i < columns_ * rows_; ++i) {
    const int col = i % columns_, row = i / columns_;
    const double cx = left + col * cell + cell / 2.0, cy = top + row * cell + cell / 2.0;
    // Cells below per hold faces, the next two the back and forward buttons; in a 10 by 5 grid
    // those are cells 48 and 49. MoveTo takes centres, hence cx and cy, while DrawImage takes a
    // corner inside the grid.
    if (i < per) {
      const long long k = static_cast<long long>(page_) * per + i;
      if (k < static_cast<long long>(faces_.size())) {
        const ImageRef thumb = GetResource(("kdfs" + faces_[static_cast<std::size_t>(k)].name).c_str(), 0);
        grid_->DrawImage(&thumb, col * cell + margin_, row * cell + margin_, size_, size_, 0, 1.0);
      }
    } else if (i == per && back_) {
      back_->MoveTo(cx, cy);
      back_->SetEnabled(page_ != 0);
      back_->Show();
    } else if (i == per + 1 && forward_) {
      forward_->MoveTo(cx, cy);
      forward_->SetEnabled(page_ < pageCount_ - 1);
      forward_->Show();
    }
  }
  grid_->DrawBorder(0, 1);
  grid_->Invalidate();
}

void CFacePage::SetGrid(int columns, int rows) {
  if (!grid_ || columns <= 0 || rows <= 0) return;
  columns_ = columns;
  rows_ = rows;
  const int cell = Cell();
  grid_->Resize(columns * cell, rows * cell);
  grid_->SetSize(columns * cell, rows * cell);
  SetSize(columns * cell, rows * cell);
  if (PerPage() <= 0) {
    pageCount_ = 0;
    Hide();
    return;
  }
  // The old page number would point at other faces once the page size changes, so paging starts
  // over.
  page_ = 0;
  CountPages();
  ShowPage();
}

int CFacePage::CellAt(int x, int y) const {
  const int cell = Cell();
  // Negative input must be refused before the division: -5 / 40 is 0 in C++ and would count as the
  // first cell. With 40-pixel cells and 10 columns, (85, 45) is column 2, row 1, cell 12.
  if (cell <= 0 || x < 0 || y < 0) return -1;
  const int col = x / cell, row = y / cell;
  if (col >= columns_ || row >= rows_) return -1;
  return columns_ * row + col;
}

void CFacePage::HidePreview() {
  if (animation_) {
    CancelEvent(animation_);
    animation_ = 0;
  }
  if (preview_) preview_->Hide();
}

void CFacePage::OnHover(int x, int y) {
  if (!grid_ || !highlight_) return;
  const int i = CellAt(x, y), per = PerPage();
  const int k = i >= 0 ? page_ * per + i : -1;
  // Moves within one cell end here, so the preview is not rebuilt and its animation not restarted
  // on every pointer event.
  if (i >= 0 && k == hovered_) return;
  hovered_ = k;
  if (i < 0 || i >= per || k >= static_cast<int>(faces_.size())) {
    highlight_->Hide();
    HidePreview();
    return;
  }
  const int cell = Cell(), col = i % columns_, row = i / columns_;
  const double left = grid_->GetLeft(), top = grid_->GetTop();
  highlight_->MoveTo(left + col * cell + cell / 2.0, top + row * cell + cell / 2.0);
  highlight_->SetZ(grid_->GetZ() + 0.1);
  highlight_->Show();
  highlight_->Invalidate();

  const FaceEntry& face = faces_[static_cast<std::size_t>(k)];
  if (!preview_) {
    preview_ = NewCanvas(64, 64, 0xFFFFFF);
    if (!preview_) return;
    preview_->SetZ(grid_->GetZ() + 0.25);
    grid_->AddChild(preview_, kLinkPartNoScaling);
  }
  preview_->Clear();
  preview_->SetFont(12, 400, "宋体");
  preview_->SetPen(0xFF0000, 1.0);
  preview_->DrawText(2, 2, face.code.c_str());
  preview_->DrawBorder(0, 1);
  preview_->Invalidate();
  // The preview keeps away from the pointer: it stands at the left of the page, but at the right
  // for columns 0 to 2. Grids under three columns move it to the bottom for the first two rows
  // instead.
  double px = GetLeft() + cell / 2.0, py = GetTop() + cell;
  if (columns_ < 3) {
    if (row < 2) py = GetBottom() - cell;
  } else if (col < 3) {
    px = GetRight() - cell / 2.0;
  }
  preview_->MoveTo(px, py);
  preview_->Show();
  // The previous face's run is cancelled first; otherwise two runs would drive the one picture,
  // and the older one's id would be lost.
  if (animation_) {
    CancelEvent(animation_);
    animation_ = 0;
  }
  const ImageRef image = GetResource(("kdf" + face.name).c_str(), 0);
  if (!previewPicture_) {
    previewPicture_ = NewPicture(image);
    if (!previewPicture_) return;
    preview_->AddChild(previewPicture_, kLinkFollower);
  } else {
    previewPicture_->SetImage(&image, false);
  }
  previewPicture_->SetSize(48, 48);
  previewPicture_->SetZ(grid_->GetZ() + 0.3);
  previewPicture_->MoveTo(px, py);
  previewPicture_->Show();
  animation_ = ActPlayFrames(previewPicture_, 0, -1, 0, 0, nullptr);
}

void CFacePage::Pick(int x, int y, int code) {
  const int i = CellAt(x, y), per = PerPage();
  if (i < 0 || i >= per) return;
  const long long k = static_cast<long long>(page_) * per + i;
  if (k >= static_cast<long long>(faces_.size())) return;
  auto* target = FindObjectByName("SubSystem");
  if (target) {
    EngineMessage m;
    // y fills the high and x the low 16 bits: (85, 45) packs to 45 * 65536 + 85 = 2949205. The
    // text goes as a pointer into faces_, not as a copy.
    const LmParam position = static_cast<LmParam>((static_cast<std::uint32_t>(y) & 0xFFFF) << 16 |
                                                  (static_cast<std::uint32_t>(x) & 0xFFFF));
    SendNow(MakeEngineMessage(m, static_cast<int>(target->GetId()), code,
                              reinterpret_cast<LmParam>(faces_[static_cast<std::size_t>(k)].code.c_str()), position));
  }
  if (highlight_) highlight_->Hide();
  Hide();
}

void CFacePage::PickFace(int x, int y) { Pick(x, y, kPickLeft); }
void CFacePage::PickFaceToInput(int x, int y) { Pick(x, y, kPickRight); }

void CFacePage::Hide() {
  HidePreview();
  CLmControl::Hide();
  // Every way out (a pick, the face button, a click elsewhere) must take the page off the screen.
  Invalidate();
}

int CFacePage::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  const LmWidgetInput* in = WidgetInputOf(message);
  const int x = in ? in->x - static_cast<int>(GetLeft()) : -1;
  const int y = in ? in->y - static_cast<int>(GetTop()) : -1;
  switch (message->code) {
    case kInputLeave:
      if (highlight_) highlight_->Hide();
      return 1;
    case kInputMove:
      if (in) OnHover(x, y);
      return 1;
    case kInputLeftDown:
      if (in) PickFace(x, y);
      return 1;
    case kInputRightDown:
      if (in) PickFaceToInput(x, y);
      return 1;
    case kBack:
      if (page_ > 0) --page_;
      ShowPage();
      return 1;
    case kForward:
      if (page_ < pageCount_ - 1) ++page_;
      ShowPage();
      return 1;
    default:
      return CLmControl::OnMessage(message);
  }
}
