// Test support for the table view's pieces: the skin images they name (small, plain images in
// distinct colours), a card-game host with a test application and holder, and a "MainGame"
// rectangle object that records what it receives.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cardgame/template/CardGameView.h"
#include "engine/objects/LmRectObject.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/ui/tests/TableHostSupport.h"

class TestCardHost : public CCardTableHost {
 public:
  explicit TestCardHost(CGameApp& a) : app(a) { SetTableHost(this); }
  ~TestCardHost() override { SetTableHost(nullptr); }
  CGameApp* GetApp() override { return &app; }
  CGameConnection* GetConnection() override { return nullptr; }
  CGameData* GetGameData() override { return &data; }
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
  void OnNotify(std::uint32_t code, const std::uint8_t*, std::uint32_t) override { notified.push_back(code); }
  CLmObject* GetGameFrame() override { return gameFrame; }
  CLmSequencer* GetFrameSequencer() override { return nullptr; }
  void ShowAutoPlay(bool) override {}
  void PlaceRequestBox(CLmObject*) override {}
  void PostCloseMainWindow() override {}
  void FlashMainWindow() override {}
  void ShowInfoMessage(const std::string&) override {}
  void RefreshAdvertPage(const char*) override {}
  void CloseMainGameDialog() override {}
  void ShowRoundElimination() override {}
  void HideWaitAnimation() override { ++waitHidden; }
  void HideMatchResult() override { ++resultHidden; }
  bool IsSoundEffectOn() override { return soundOn; }
  CCardConnection* GetCardConnection() override { return nullptr; }
  std::string GetMatchRuleName() override { return ruleName.empty() ? CCardTableHost::GetMatchRuleName() : ruleName; }

  CGameApp& app;
  TestGameData data;
  CLmObject* gameFrame = nullptr;
  std::vector<std::uint32_t> notified;
  int waitHidden = 0, resultHidden = 0;
  bool soundOn = true;
  std::string ruleName;
};

// A rectangle object standing in for "MainGame" where a test has no view.
class RecordingRect : public CLmRectObject {
 public:
  int OnMessage(EngineMessage* message) override {
    received.push_back(*message);
    return 1;
  }
  std::vector<EngineMessage> received;
};

// Small plain images under skin names, each in its own colour (by serial, frame by frame), handed
// to the painter.
struct TestImageSpec {
  const char* name;
  int w, h, frames;
};
class TestImageSet {
 public:
  TestImageSet(ImagePainter& painter, std::initializer_list<TestImageSpec> specs, std::uint32_t serial) {
    for (const auto& s : specs) {
      auto image = std::make_unique<OwnedImage>();
      const std::uint32_t base = 0xFF000000u | (serial << 8);
      OwnedImage::Make32(*image, s.w, s.h, s.frames, [base](int f, int, int) { return base | std::uint32_t(f + 1); },
                         serial++);
      painter.images[s.name] = &image->desc;
      images[s.name] = std::move(image);
    }
  }
  const ImageDesc* Desc(const char* name) const { return &images.at(name)->desc; }

  std::map<std::string, std::unique_ptr<OwnedImage>> images;
};

// Gives a table view (or its stand-in) the area from (left, top) to (right, bottom).
inline void SetTableArea(CLmRectObject* view, int left, int top, int right, int bottom) {
  LmRect rect;
  rect.left = left;
  rect.top = top;
  rect.right = right;
  rect.bottom = bottom;
  view->SetRect(rect);
}

// A "MainGame" stand-in over that area, registered by `owner`.
inline RecordingRect* AddMainGameRect(CLmObject* owner, int left, int top, int right, int bottom) {
  auto* view = new RecordingRect;
  view->SetName("MainGame");
  owner->RegisterObject(view);
  SetTableArea(view, left, top, right, bottom);
  return view;
}

// The images the sprites, boards and view ask for.
class ViewImages : public TestImageSet {
 public:
  explicit ViewImages(ImagePainter& painter)
      : TestImageSet(painter,
                     {
        {"牌背面50x68", 50, 68, 1},   {"牌正面50x68", 50, 68, 54},   {"牌背面71x96", 71, 96, 1},
        {"牌正面71x96", 71, 96, 54},  {"牌背面82x110", 82, 110, 1},  {"牌正面82x110", 82, 110, 54},
        {"牌背面98x132", 98, 132, 1}, {"牌正面98x132", 98, 132, 54}, {"PlayerBoardSmall", 160, 40, 3},
        {"animation_AutoPlay", 20, 20, 2}, {"animation_Offline", 20, 20, 2}, {"animation_Ready", 30, 20, 1},
        {"bit_Duan", 20, 20, 6},      {"digit_restcard", 8, 12, 10}, {"word_zhang", 12, 12, 1},
        {"不出", 40, 20, 1},          {"Player_MatchScore", 60, 14, 2}, {"bit_BkgPattern", 64, 64, 1},
        {"digit_Pen", 10, 14, 12},    {"digit_Pen2", 10, 14, 10},    {"过牌提示", 80, 20, 4},
        {"digiti_Clock", 10, 14, 10}, {"waitsolo", 100, 30, 4},      {"游戏信息框", 150, 70, 1},
        {"比赛信息框", 200, 100, 1},  {"str_分", 12, 14, 1},         {"str_基础分", 40, 14, 1},
        {"str_翻牌", 30, 14, 1},      {"牌角", 20, 20, 1},           {"Character0Type1", 32, 32, 1},
        {"btn_StartGame", 80, 30, 4}, {"btnThrow", 60, 30, 4},       {"btnPass", 60, 30, 4},
        {"btnRemaind", 60, 30, 4},    {"btn_Sort1", 24, 24, 4},      {"btn_Sort2", 24, 24, 4},
        {"btn_Sort3", 24, 24, 4},     {"btn_SortBomb", 24, 24, 4},   {"btn_SortBig", 24, 24, 4},
        {"btn_SortType", 24, 24, 4},  {"btn_AutoPlay", 60, 24, 4},   {"btn_CheckResult", 60, 24, 4},
        {"btn_AskCardView", 60, 24, 4},
                     },
                     100) {}
};

// The image a picture shows and its frame.
inline const ImageDesc* ShownImage(CLmPicture* picture) {
  ImageRef ref{};
  picture->GetImageRef(&ref);
  return ref.image;
}
inline int ShownFrame(CLmPicture* picture) {
  ImageRef ref{};
  picture->GetImageRef(&ref);
  return ref.frame;
}
