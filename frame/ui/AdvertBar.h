// The advert bar at the top of the side panel: an advert tab whose page is shown through the
// page view, and a second tab with the table's score history drawn round by round on a canvas
// with a horizontal scroll bar. After the history has been shown the bar goes back to the adverts
// by itself, a set number of times, once the pointer has left it for a set delay.
//
// The page window is a real window over the engine's drawing (the page helper's, placed inside
// the main window): whoever draws over the bar hides it and shows it again. Headless there is no
// browser; the navigations are still decided.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/LmControl.h"
#include "frame/app/GameHtmlView.h"
#include "frame/app/PanelCodes.h"

class CGameApp;
class CLmButton;
class CLmCanvas;
class CSkinScrollBar;
namespace frame {
class WebPageBrowser;
}

inline constexpr char kAdvertBarObjectName[] = "AdvertBar";

namespace advert_code {
inline constexpr int kAdvertTab = 19840402;
inline constexpr int kScoreTab = 19840403;
inline constexpr int kRotate = 19840404;
inline constexpr int kHistoryPressed = 19840405;
}  // namespace advert_code

// One text of the drawn history: where it went and what it said.
struct HistoryText {
  int x = 0;
  int y = 0;
  bool centred = false;
  std::string text;
};

class CAdvertBar : public CLmControl {
 public:
  // `web`: the application side of the page view (offline state, signs, outside opening); the
  // application's own (CAppWebHost) when none is given.
  explicit CAdvertBar(CGameApp* app = nullptr, frame::WebViewHost* web = nullptr);
  ~CAdvertBar() override;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void OnInitData();
  virtual void ArrangeChildren();
  virtual void ExecPageCommand(const char* text);
  virtual void RefreshPage();
  virtual void Navigate(const char* url);
  virtual void ShowScoreHistory();
  virtual void RedrawScoreHistory();
  virtual void ScrollHistoryTo(double position);
  virtual void ScrollHistoryLine();
  virtual void ScrollHistoryPage();
  virtual void ShowAdvertTab();
  virtual void ShowOtherTab();
  virtual void OnAdvertTimer();
  virtual bool CanRotate();
  virtual void HidePage();
  virtual void ShowPage();

  frame::CGameHtmlView& PageView() { return *page_; }
  bool HasPageWindow() const { return pageWindow_; }
  bool IsPageShown() const { return pageShown_; }
  LmRect GetPageRect() const { return pageRect_; }
  const std::string& GetPageUrl() const { return pageUrl_; }
  int GetPageReloads() const { return reloads_; }
  int IsScoreTabShown() const { return scoreShown_; }
  int GetRotationsLeft() const { return rotationsLeft_; }
  int GetRotationDelay() const { return rotationDelay_; }
  CLmButton* GetAdvertTab() const { return advertTab_; }
  CLmButton* GetScoreTab() const { return scoreTab_; }
  CLmCanvas* GetHistory() const { return history_; }
  CSkinScrollBar* GetHistoryBar() const { return historyBar_; }
  const std::vector<HistoryText>& HistoryTexts() const { return texts_; }
  // The advert tab alone: a seated player in a room with kind bit 3.
  bool IsAdvertOnly() const { return advertOnly_; }

 protected:
  int Metric(int property, int fallback);
  // Puts the page window where the page rectangle and visibility say.
  void UpdatePageWindow();
  int Chairs();
  void ArmRotation();

 private:
  CGameApp* app_;
  std::unique_ptr<frame::WebViewHost> ownHost_;
  CLmButton* scoreTab_ = nullptr;
  CLmButton* advertTab_ = nullptr;
  int rotationDelay_ = 10;
  int rotationsLeft_ = 3;
  int scoreShown_ = 0;
  std::unique_ptr<frame::CGameHtmlView> page_;
  std::unique_ptr<frame::WebPageBrowser> pageBrowser_;
  CLmCanvas* history_ = nullptr;
  CSkinScrollBar* historyBar_ = nullptr;

  bool advertOnly_ = false;
  bool pageWindow_ = false;
  bool pageShown_ = false;
  LmRect pageRect_{0, 0, 10, 10};
  std::string pageUrl_;
  int reloads_ = 0;
  std::uint64_t rotation_ = 0;  // the armed return, cancelled by a press on the history
  std::vector<HistoryText> texts_;
};
