// The frame's dialogs on a real (virtual) display: what the X server shows inside a message box
// or the safe box is the dialog itself, whatever lies under it on the table and whenever it
// changes, and a first showing draws the whole dialog; the chat input's caret and selection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/objects/InputModule.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRectObject.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/LumetraWnd.h"
#include "engine/runtime/PaintModule.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/ui/InputBar.h"
#include "frame/ui/SafeBox.h"
#include "frame/ui/SystemBarChildren.h"
#include "frame/ui/SystemMessageBox.h"
#include "platform/display/Display.h"
#include "platform/display/tests/XvfbFixture.h"
#include "platform/msg/Queue.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// A pixel as the X server shows it on the screen (0xFFRRGGBB).
bool ScreenPixel(int x, int y, std::uint32_t* out);

namespace {

class DialogsOnDisplay : public plat::test::XDisplayTest {};

class Host : public CLumetraWnd {
 public:
  CLmModule* CreateObjectModule() override { return new ObjectModule; }
  CLmModule* CreateMusicModule() override { return nullptr; }
  CLmModule* CreateInputModule() override { return new InputModule; }
};

class Root : public CLmRectObject {};

// A w x h picture of one colour (0xAARRGGBB) in the painter's cache; `hole` leaves a transparent
// middle, as the nine-grid templates have.
void AddImage(PaintModule* painter, const char* name, int w, int h, std::uint32_t argb, bool hole = false) {
  ImageDesc d{};
  d.width = static_cast<std::uint16_t>(w);
  d.height = static_cast<std::uint16_t>(h);
  d.frameCount = 1;
  d.gridColumns = 1;
  d.colourKey = kNoColourKeyIndex;
  d.byteSize = static_cast<std::uint32_t>(w * h * 4);
  d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(d.byteSize));
  auto* p = reinterpret_cast<std::uint32_t*>(d.pixels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = hole && x >= 4 && x < w - 4 && y >= 8 && y < h - 4 ? 0 : argb;
  ImageRef ref{d.serial, &d, 0, 0, w, h, 0, kNoMatte, {}};
  painter->AddImageCopy(&ref, name);
  ClearImageDesc(&d);
}

// Within 2 per channel: the painter's blend of an opaque pixel may round one step down.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

void Pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  plat::Msg m;
  while (std::chrono::steady_clock::now() < until) {
    while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The screen pixel at (x, y) of the window's client area once it has settled near `want`, or
// the last one read.
std::uint32_t SettledPixel(plat::Hwnd window, int x, int y, std::uint32_t want) {
  int ox = 0, oy = 0;
  plat::GetClientOrigin(window, &ox, &oy);
  std::uint32_t p = 0;
  for (int i = 0; i < 100; ++i) {  // about two seconds
    Pump(20);
    if (ScreenPixel(ox + x, oy + y, &p) && Near(p, want)) break;
  }
  return p;
}

CLmCanvas* Paint(CLmSceneObject* root, int w, int h, std::uint32_t bgr, double x, double y, double z, bool system) {
  CLmCanvas* c = root->NewCanvas(w, h, bgr);
  c->MoveTo(x, y);
  if (system) c->MakeSystemLayer();
  c->SetZ(z);
  c->Show();
  c->Invalidate();
  return c;
}

// 0x00BBGGRR as the screen shows it.
std::uint32_t Screen(std::uint32_t bgr) {
  return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

struct Table {
  Host host;
  Root* root = new Root;
  PaintModule* painter = nullptr;
  CLmCanvas* felt = nullptr;

  bool Open() {
    if (host.Create("dialogs", kWsVisible, 0, LmRect{0, 0, 400, 300}, 0) != 1) return false;
    host.InitEngine(root, nullptr);
    host.UpdateViewSize();
    painter = dynamic_cast<PaintModule*>(host.GetCore().GetModule(kLmPaintModuleId));
    if (!painter) return false;
    AddImage(painter, "系统信息框模板", 24, 24, 0xFF205030, true);
    for (const char* button : {"系统信息框_确定", "系统信息框_取消", "系统信息框_关闭", "保险箱按钮"})
      AddImage(painter, button, 16, 12, 0xFF808080);
    // The felt, a card as the table lays played cards, and a "不出" sign of the system layer.
    felt = Paint(root, 400, 300, 0x000000C0, 200, 150, 0, false);
    Paint(root, 40, 60, 0x0000C000, 160, 150, 5240, false);
    Paint(root, 40, 20, 0x0000C0C0, 240, 125, 10000, true);
    return true;
  }
};

// Where the dialog shows only its own centre: just inside the left edge of its content area.
void CentrePoint(CLmStretchPanel* dialog, int* x, int* y) {
  const LmRect c = dialog->GetContentRect();
  *x = static_cast<int>(dialog->GetLeft()) + c.left + 2;
  *y = static_cast<int>(dialog->GetY());
}

TEST_F(DialogsOnDisplay, MessageBoxHidesTheTableAndWhatChangesOnIt) {
  plat::RunDisplayMain([] {
    Table t;
    EXPECT_TRUE(t.Open());
    auto* box = new CSystemMessageBox;
    t.root->RegisterObject(box);
    box->Show("断线了！", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
    box->Show();
    box->MoveTo(200, 150);
    SetDrawZ(box, 90002.0);
    box->Invalidate();
    int x = 0, y = 0;
    CentrePoint(box, &x, &y);
    const std::uint32_t centre = Screen(kDialogCentreColour);
    EXPECT_PRED2(Near, SettledPixel(t.host.handle(), x, y, centre), centre);
    // Over the card and the sign, too (above the text line).
    EXPECT_PRED2(Near, SettledPixel(t.host.handle(), 160, 125, centre), centre);
    EXPECT_PRED2(Near, SettledPixel(t.host.handle(), 240, 125, centre), centre);
    // The felt changes colour under the box: the box does not.
    t.felt->SetClearColour(0x00C00000);
    t.felt->Clear();
    t.felt->Invalidate();
    EXPECT_PRED2(Near, SettledPixel(t.host.handle(), 10, 10, Screen(0x00C00000)), Screen(0x00C00000));
    EXPECT_PRED2(Near, SettledPixel(t.host.handle(), x, y, centre), centre);
    t.host.DestroyWindowObject();
    return 0;
  });
}

TEST_F(DialogsOnDisplay, SafeBoxIsDrawnWholeTheFirstTimeItIsShown) {
  plat::RunDisplayMain([] {
    Table t;
    EXPECT_TRUE(t.Open());
    auto* bar = new CLmControl;
    t.root->RegisterObject(bar);
    bar->MakeSystemLayer();
    bar->Show();
    CLmControl* slot = nullptr;
    auto* box = dynamic_cast<CSafeBoxDlg*>(sysbar_children::ShowSafeBoxDialog(bar, slot, nullptr, nullptr, 5000, 0));
    EXPECT_NE(box, nullptr);
    if (box) {
      int x = 0, y = 0;
      CentrePoint(box, &x, &y);
      const std::uint32_t centre = Screen(kDialogCentreColour);
      EXPECT_PRED2(Near, SettledPixel(t.host.handle(), x, y, centre), centre);
      // The frame's top-left corner is the template's colour.
      EXPECT_PRED2(Near, SettledPixel(t.host.handle(), static_cast<int>(box->GetLeft()) + 1, static_cast<int>(box->GetTop()) + 1,
                             0xFF205030u),
                0xFF205030u);
    }
    t.host.DestroyWindowObject();
    return 0;
  });
}

// The chat input on the screen: its caret blinks just after the last character, and a selection
// shows as the run it covers, inverted.
void CheckChatInput(Table& t) {
  AddImage(t.painter, "SystemInputBar", 200, 60, 0xFF336699);
  AddImage(t.painter, "InputBoxBkg", 120, 24, 0xFFE0E0E0);
  AddImage(t.painter, "btnQuickChat", 20, 20, 0xFF808080);
  AddImage(t.painter, "btnSendChat", 40, 20, 0xFF808080);
  auto* bar = new CInputBar;
  t.root->RegisterObject(bar);
  bar->SetSize(200, 60);
  bar->MoveTo(200, 200);
  bar->SetZ(6000);  // above the table
  bar->Show();
  bar->Layout();
  bar->Invalidate();
  CLmInputBox* line = bar->GetInputLine();
  ASSERT_NE(line, nullptr);
  line->AppendText("ab");
  line->TakeFocus();
  line->ShowCaret(nullptr);
  CLmCanvas* caret = line->GetCaretCanvas();
  ASSERT_NE(caret, nullptr);
  const RichTextNode* last = line->GetLastNode();
  ASSERT_NE(last, nullptr);
  const LmRect text = line->GetTextRect();
  // The caret's one column, as the registry paints it.
  ObjectState at;
  caret->GetState(at);
  const LmRect column = GetPaintRect(at);
  const int x = column.left, y = (column.top + column.bottom) / 2;
  EXPECT_EQ(column.right - column.left, 1);
  EXPECT_EQ(x, text.left + last->x + last->width);  // where the text ends
  // Over about two blinks the caret's pixel is the caret colour and then the box's again.
  int ox = 0, oy = 0;
  plat::GetClientOrigin(t.host.handle(), &ox, &oy);
  const std::uint32_t on = Screen(caret->GetClearColour()), off = 0xFFE0E0E0u;
  bool seenOn = false, seenOff = false;
  for (int i = 0; i < 150 && !(seenOn && seenOff); ++i) {
    Pump(20);
    std::uint32_t p = 0;
    if (!ScreenPixel(ox + x, oy + y, &p)) continue;
    seenOn = seenOn || Near(p, on);
    seenOff = seenOff || Near(p, off);
  }
  EXPECT_TRUE(seenOn);
  EXPECT_TRUE(seenOff);
  // The top row of the selected run is the box's colour inverted; past its end it is not.
  const int runTop = text.top + line->GetFirstNode()->lineTop;
  const int runX = text.left + line->GetFirstNode()->x + 1;
  const int pastX = x + 20;
  EXPECT_PRED2(Near, SettledPixel(t.host.handle(), runX, runTop, off), off);
  line->SelectAll();
  const std::uint32_t inverted = 0xFF000000u | (~off & 0xFFFFFFu);
  EXPECT_PRED2(Near, SettledPixel(t.host.handle(), runX, runTop, inverted), inverted);
  EXPECT_PRED2(Near, SettledPixel(t.host.handle(), pastX, runTop, off), off);
}

TEST_F(DialogsOnDisplay, ChatInputShowsItsBlinkingCaretAndItsSelection) {
  plat::RunDisplayMain([] {
    Table t;
    EXPECT_TRUE(t.Open());
    CheckChatInput(t);
    t.host.DestroyWindowObject();
    return 0;
  });
}

}  // namespace
