// The web view as a control: its window can go while the object stays with its owner, and the
// object's destructor then runs once.
#include <gtest/gtest.h>

#include "frame/app/HtmlCtrl.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

class CountingCtrl : public CHtmlCtrl {
 public:
  explicit CountingCtrl(int* destroyed) : destroyed_(destroyed) {}
  ~CountingCtrl() override { ++*destroyed_; }
  int windowGone = 0;

 protected:
  void PostNcDestroy() override { ++windowGone; }

 private:
  int* destroyed_;
};

TEST(HtmlCtrl, DestroyingTheWindowLeavesTheObjectToItsOwner) {
  int destroyed = 0;
  {
    CountingCtrl ctrl(&destroyed);
    ASSERT_TRUE(ctrl.CreateControl(0));
    const plat::Hwnd window = ctrl.handle();
    ASSERT_NE(window, 0u);
    // A click on the control is handled as on a plain window.
    EXPECT_EQ(plat::SendMessage(window, plat::kMsgMouseActivate, 0, 0), 0);
    EXPECT_TRUE(ctrl.DestroyWindowObject());
    EXPECT_FALSE(plat::IsWindow(window));
    EXPECT_EQ(ctrl.windowGone, 1);
    EXPECT_EQ(destroyed, 0);
    // The view part still answers.
    bool cancel = false;
    ctrl.OnBeforeNavigate2("about:blank", cancel);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
