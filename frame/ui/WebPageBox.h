// A web page over the table: what the help and shop buttons open. An engine panel with a title
// strip and a close button frames the page window, a real window over the engine's drawing; the
// page view keeps the advert views' host list and link schemes.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/LmControl.h"
#include "frame/app/GameHtmlView.h"

class CGameApp;
class CLmButton;
class CLmCanvas;
namespace frame {
class WebPageBrowser;
}

inline constexpr char kWebPageBoxName[] = "WebPageBox";

class CWebPageBox : public CLmControl {
 public:
  static constexpr int kCloseCode = 19840420;
  static constexpr int kTitleHeight = 26;
  static constexpr int kBorder = 3;

  explicit CWebPageBox(CGameApp* app);
  ~CWebPageBox() override;

  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // Shows the page centred over `area` (at most 760 x 560); false when the page is refused or
  // cannot be shown.
  bool Open(const std::string& url, const std::string& title, const LmRect& area);
  void Close();
  // An open box moves to the middle of `area` and takes its size again; one with no room closes.
  void FitTo(const LmRect& area);
  bool IsOpen() const { return open_; }

  frame::CGameHtmlView& PageView() { return *page_; }
  LmRect GetPageRect() const { return pageRect_; }
  CLmButton* GetCloseButton() const { return close_; }
  // The caption: the box's title, then the page's own title when it has one.
  std::string GetCaption() const;
  void OnPageTitle(const std::string& title);

 private:
  // The box's rectangles for `area`; false when it has no room there.
  bool Measure(const LmRect& area);
  void DrawPanel();
  void PlacePage(bool shown);

  CGameApp* app_;
  std::unique_ptr<frame::WebViewHost> host_;
  std::unique_ptr<frame::CGameHtmlView> page_;
  std::unique_ptr<frame::WebPageBrowser> browser_;
  CLmCanvas* panel_ = nullptr;
  CLmButton* close_ = nullptr;
  LmRect pageRect_{};
  std::string title_;
  std::string pageTitle_;  // the page's own, as its browser reports it
  bool open_ = false;
};
