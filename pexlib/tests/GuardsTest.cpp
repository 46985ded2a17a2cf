// The scope guards act only when an exception leaves the scope; the flash asks once, and only for
// a main window in the background.
#include "pexlib/PexGuards.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "pexlib/PexFlash.h"
#include "platform/display/Display.h"
#include "platform/msg/Window.h"

namespace {

bool FreeForOthers(PexLock& lock) {
  return std::async(std::launch::async, [&] {
           if (!lock.try_lock()) return false;
           lock.unlock();
           return true;
         }).get();
}

TEST(PexGuards, AThrowLeavesTheLockAndTakesTheIncrementBack) {
  PexLock lock;
  std::atomic<int> counter{0};
  try {
    lock.lock();
    ++counter;
    PexLockGuard held(lock);
    PexIncrementGuard<int> counted(counter);
    throw std::runtime_error("handler failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(FreeForOthers(lock));
  EXPECT_EQ(counter, 0);

  {  // the normal way out keeps both: the function undoes them itself
    lock.lock();
    ++counter;
    PexLockGuard held(lock);
    PexIncrementGuard<int> counted(counter);
  }
  EXPECT_FALSE(FreeForOthers(lock));
  EXPECT_EQ(counter, 1);
  lock.unlock();

  auto* made = new PexLock;
  PexDeleteLock(made);
  EXPECT_EQ(made, nullptr);
  PexDeleteLock(made);  // a second delete finds nothing
}

TEST(PexFlash, OnlyAMainWindowInTheBackgroundFlashes) {
  plat::RegisterWindowClass("PexFlashTest", [](plat::Hwnd, std::uint32_t, plat::WParam, plat::LParam) {
    return plat::LResult{0};
  });
  const plat::Hwnd main = plat::CreateWindow("PexFlashTest"), other = plat::CreateWindow("PexFlashTest");
  ASSERT_TRUE(plat::AttachDisplayWindow(main, {}));
  ASSERT_TRUE(plat::AttachDisplayWindow(other, {}));
  FlashMainWindow();  // no main window yet
  PexSetMainWindow(main);
  plat::SetFocus(main);
  FlashMainWindow();
  EXPECT_EQ(plat::GetFlashCount(main), 0);
  plat::SetFocus(other);
  FlashMainWindow();
  EXPECT_EQ(plat::GetFlashCount(main), 1);
  PexSetMainWindow(0);
  plat::DestroyWindow(main);
  plat::DestroyWindow(other);
  plat::UnregisterWindowClass("PexFlashTest");
}

}  // namespace
