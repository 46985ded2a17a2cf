// The web view as a control: its window can go while the object stays with its owner, and the
// object's destructor then runs once.
#include <gtest/gtest.h>

#include <vector>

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
  static std::vector<std::uint32_t> parentSaw;
  parentSaw.clear();
  ASSERT_TRUE(plat::IsWindowClassRegistered("HtmlCtrlTestParent") ||
              plat::RegisterWindowClass("HtmlCtrlTestParent", [](plat::Hwnd w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
                if (m != plat::kMsgCreate && m != plat::kMsgDestroy) parentSaw.push_back(m);
                return plat::DefWindowProc(w, m, wp, lp);
              }));
  const plat::Hwnd parent = plat::CreateWindow("HtmlCtrlTestParent");
  ASSERT_NE(parent, 0u);
  int destroyed = 0;
  {
    CountingCtrl ctrl(&destroyed);
    ASSERT_TRUE(ctrl.CreateControl(parent));
    EXPECT_EQ(ctrl.GetParentWindow(), parent);
    const plat::Hwnd window = ctrl.handle();
    ASSERT_NE(window, 0u);
    // A click on the control gets a plain window's answer and activates nothing around it.
    EXPECT_EQ(plat::SendMessage(window, plat::kMsgMouseActivate, parent, 0),
              plat::DefWindowProc(window, plat::kMsgMouseActivate, parent, 0));
    EXPECT_TRUE(parentSaw.empty());
    EXPECT_TRUE(ctrl.DestroyWindowObject());
    EXPECT_FALSE(plat::IsWindow(window));
    EXPECT_EQ(ctrl.windowGone, 1);
    EXPECT_EQ(destroyed, 0);
    // The view part still answers.
    bool cancel = false;
    ctrl.OnBeforeNavigate2("about:blank", cancel);
  }
  EXPECT_EQ(destroyed, 1);
  plat::DestroyWindow(parent);
}

}  // namespace
