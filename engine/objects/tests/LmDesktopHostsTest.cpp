// The desktop hosts on the display service (headless): the cursor clip turns the engine's screen
// rectangles into the window's client rectangle and back, and the whole screen lets the pointer
// go; the rich host's Control key follows the display's key state.
#include "engine/objects/LmDesktopHosts.h"

#include <gtest/gtest.h>

#include "platform/display/Display.h"
#include "platform/msg/Window.h"

namespace {

class DesktopHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::RegisterWindowClass("DesktopHostsTest", [](plat::Hwnd, std::uint32_t, plat::WParam, plat::LParam) {
      return plat::LResult{0};
    });
    window = plat::CreateWindow("DesktopHostsTest");
    plat::DisplayWindowOptions options;
    options.width = 400;
    options.height = 300;
    ASSERT_TRUE(plat::AttachDisplayWindow(window, options));
    ASSERT_TRUE(plat::SetClientOrigin(window, 100, 50));
  }
  void TearDown() override {
    plat::ClipCursorToWindow(0, nullptr);
    plat::DestroyWindow(window);
    plat::UnregisterWindowClass("DesktopHostsTest");
  }
  plat::Hwnd window = 0;
};

TEST_F(DesktopHosts, TheCursorClipKeepsTheClientRectangleUntilTheWholeScreenComesBack) {
  CLmDesktopCursorClip clip;
  int sw = 0, sh = 0;
  plat::GetScreenSize(&sw, &sh);
  const LmRect whole{0, 0, sw, sh};
  EXPECT_EQ(clip.GetClip().right, whole.right);
  const LmRect saved = clip.GetClip();

  int ox = -1, oy = -1;
  clip.ClientOrigin(window, ox, oy);
  EXPECT_EQ(ox, 100);
  EXPECT_EQ(oy, 50);
  clip.SetClip(LmRect{110, 60, 300, 200});
  plat::Hwnd held = 0;
  plat::DisplayRect r;
  ASSERT_TRUE(plat::GetCursorClip(&held, &r));
  EXPECT_EQ(held, window);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 150);
  const LmRect back = clip.GetClip();
  EXPECT_EQ(back.left, 110);
  EXPECT_EQ(back.bottom, 200);

  // A rectangle beyond the client area is cut to it.
  clip.SetClip(LmRect{0, 0, 2000, 60});
  ASSERT_TRUE(plat::GetCursorClip(&held, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 10);

  clip.SetClip(saved);  // what the engine restores after the drag
  EXPECT_FALSE(plat::GetCursorClip(&held, &r));
}

TEST_F(DesktopHosts, TheRichHostReadsTheControlKeyTheDisplaySaw) {
  CLmDesktopRichHost host([this] { return window; });
  plat::DisplayInput key;
  key.kind = plat::DisplayInput::kKeyDown;
  key.key = plat::vk::kControl;
  EXPECT_FALSE(host.IsControlDown());
  plat::InjectInput(window, key);
  EXPECT_TRUE(host.IsControlDown());
  key.kind = plat::DisplayInput::kKeyUp;
  plat::InjectInput(window, key);
  EXPECT_FALSE(host.IsControlDown());
  EXPECT_TRUE(host.SetClipboardText("复制"));
  std::string text;
  EXPECT_TRUE(host.GetClipboardText(text));
  EXPECT_EQ(text, "复制");
}

}  // namespace
