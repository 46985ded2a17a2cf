// This game's frame: which packs it loads and in what order it makes its two children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardgame/zelk/ZelkGameFrame.h"
#include "engine/objects/tests/ImageTestSupport.h"
#include "frame/app/GameApp.h"

namespace {

// A host that supplies only the application and a fixed 1024 by 768 area. Connection and game data
// are null, so the frame has to build its children without them.
class PackHost : public CGameFrameHost {
 public:
  explicit PackHost(CGameApp* app) : app_(app) {}
  CGameApp* GetApp() override { return app_; }
  CGameConnection* GetConnection() override { return nullptr; }
  CGameData* GetGameData() override { return nullptr; }
  LmRect GetWorkArea() override { return {0, 0, 1024, 768}; }
  LmRect GetWindowRect() override { return {0, 0, 1024, 768}; }
  void SetWindowPos(int, int, int, int) override {}
  void MoveWindow(int, int, int, int) override {}
  void MinimizeWindow() override {}
  void GetCursorPos(int& x, int& y) override { x = y = 0; }
  void PostCloseWindow() override {}
  void PostCloseAfterLeave() override {}
  void FlashMainWindow() override {}
  void BringToForeground() override {}
  void EnterGame() override {}
  void NotifyHall() override {}
  void EndCommThread() override {}
  void SendTextToHall(const std::string&, int) override {}
  void PostHallShowUser(int) override {}
  void OpenUrl(const std::string&) override {}
  std::string AppendSignToUrl(const std::string& url, int) override { return url; }
  bool LaunchBrowser(const std::string&) override { return false; }
  void OpenWithDefault(const std::string&) override {}
  std::uint32_t GetTickCount() override { return 0; }
  std::string GetShopHost() override { return "shop.test"; }
  std::string GetClothesShopUrl() override { return "http://shop.test/clothes.htm"; }

 private:
  CGameApp* app_;
};

// Records the packs and files it is asked to load instead of loading them.
class RecordingFrame : public CZelkGameFrame {
 public:
  using CZelkGameFrame::CZelkGameFrame;
  // Returning false reports a failed load. The expected lists run on past such entries, so the
  // frame must carry on after a pack that does not load.
  bool LoadResourcePack(const char* path) override {
    loaded.push_back(Tail(path));
    return false;
  }
  std::uint32_t AddResourceFile(const char* path, const char* name) override {
    // A name is joined on with "=". No expected entry has one, so a file added under a name would
    // fail the comparison.
    loaded.push_back(Tail(path) + (name ? "=" + std::string(name) : std::string()));
    return 0;
  }
  // Cuts the install folder off, leaving for example "skins/frame.kdr". A path without "skins/"
  // makes substr throw, because find then returns npos.
  static std::string Tail(const char* path) {
    const std::string p = path;
    return p.substr(p.find("skins/"));
  }
  std::vector<std::string> loaded;
};

class NamedChild : public CLmRectObject {
 public:
  // The label is noted during construction, so the list shows the order in which the children are
  // made, not the order in which they are registered.
  explicit NamedChild(std::vector<std::string>* made, const char* what) { made->push_back(what); }
};

struct Mode {
  bool cardMaster, replay;
  std::vector<std::string> packs;
};

TEST(ZelkGameFrame, LoadsTheGamePacksInOrderAndMakesTheSystemBarFirst) {
  const Mode modes[] = {
      {false, false,
       {"skins/advertback.bmp", "skins/frame.kdr", "skins/common.kdr", "skins/聊天框资源包.kdr",
        "skins/kdface_zizi.kdr", "skins/kdfaces_zizi.kdr"}},
      {true, true,
       {"skins/advertback.bmp", "skins/frame.kdr", "skins/common.kdr", "skins/cardmaster.kdr",
        "skins/聊天框资源包.kdr", "skins/kdface_zizi.kdr", "skins/kdfaces_zizi.kdr", "skins/replay.kdr"}},
  };
  for (const Mode& mode : modes) {
    ImageFixture f;
    CGameApp app("zelk", 21297, "/opt/zelk-test");
    app.SetReplayMode(mode.replay);
    if (mode.cardMaster) {
      // Extra bits come with the start-up record (bit 18); the room is kept even without our seat.
      std::vector<std::uint8_t> start(RoomRecord::kSize + TableBlock::kSize);
      // Bit 2 of the third byte is bit 16 + 2 = 18 of the little-endian word.
      start[room_field::kExtraBits + 2] = 0x04;
      app.ApplyStartupRecord(start.data(), start.size());
      // Stops here if the option did not take, so that a missing cardmaster.kdr below is not
      // blamed on the frame.
      ASSERT_TRUE(app.IsCardMasterEnabled());
    }
    PackHost host(&app);
    std::vector<std::string> made;
    CLmRectObject* bar = nullptr;
    CLmRectObject* view = nullptr;
    // The factories keep the pointers they hand over, so the frame's getters can be compared with
    // the very objects made.
    auto* frame = new RecordingFrame(
        &host, [&] { return bar = new NamedChild(&made, "bar"); },
        [&] { return view = new NamedChild(&made, "view"); });
    // The recorded loads must come from this call: a base constructor cannot reach the overrides
    // in RecordingFrame.
    f.registry->AddObject(frame, nullptr);
    EXPECT_EQ(frame->loaded, mode.packs);
    EXPECT_EQ(made, (std::vector<std::string>{"bar", "view"}));
    ASSERT_TRUE(bar && view);
    EXPECT_STREQ(bar->GetName(), "SubSystem");
    EXPECT_STREQ(view->GetName(), "MainGame");
    // The smaller id backs up the order seen in the list: the bar is registered before the view.
    EXPECT_LT(bar->GetId(), view->GetId());
    EXPECT_EQ(frame->GetSubSystem(), bar);
    EXPECT_EQ(frame->GetMainGame(), view);
    EXPECT_EQ(frame->GetFullSideWidth(), 250);  // 1024 wide: 2 * 1024 / 9 is below 250
    EXPECT_STREQ(frame->GetName(), "GameFrame");
    // The frame goes while the host, the application and the list are still alive. They are
    // declared after the fixture, so they would be destroyed before its registry.
    f.registry->DeleteObject(frame->GetId());
  }
}

}  // namespace
