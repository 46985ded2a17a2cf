/*
 * Shows a web page in a framed box with a title strip and a close button. The frame is drawn on an
 * engine canvas, while the page is a browser placed over its inner part. Open measures the box,
 * starts the page, then draws the frame and shows the browser; FitTo repeats the placing for a new
 * area and Close hides the parts. Measure has to succeed first, because drawing and placing both
 * work from pageRect_.
 */
#include "frame/ui/WebPageBox.h"

#include <algorithm>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/app/GameApp.h"
#include "frame/app/HallUtil.h"
#include "frame/app/WebPageBrowser.h"
#include "frame/ui/AppWebHost.h"
#include "frame/ui/CanvasText.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"

namespace {

constexpr int kMaxWidth = 760;
constexpr int kMaxHeight = 560;
constexpr double kZ = 65000.0;  // over the table, under the player board and the frame's boxes
// Colours as the skin gives them (0x00BBGGRR).
constexpr std::uint32_t kFrameColour = 0x00123B7A;
constexpr std::uint32_t kTitleColour = 0x00DCF6FF;

}  // namespace

CWebPageBox::CWebPageBox(CGameApp* app)
    : app_(app), host_(std::make_unique<CAppWebHost>(app)), page_(std::make_unique<frame::CGameHtmlView>(*host_)) {}

// The page lets go of the browser before the browser is destroyed, so it does not keep a dangling
// pointer.
CWebPageBox::~CWebPageBox() {
  page_->SetBrowser(nullptr);
  browser_.reset();
}

int CWebPageBox::OnCreate() {
  SetName(kWebPageBoxName);
  // The restriction and the host list are set before the browser is opened, so they are in place
  // before the first page.
  page_->SetRestricted(true);
  page_->SetAllowedHostsFile(frame::GetAdvertDomainFile());
  if (app_) page_->SetAllowedHostsKey(frame::LoadAllowedHostsKey(app_->GetGameIniPath()));
  const plat::Hwnd main = app_ ? app_->GetMainWndHandle() : 0;
  page_->CreateControl(main);
  if (main != 0) {
    browser_ = frame::WebPageBrowser::Open(*page_, main);
    page_->SetBrowser(browser_.get());
    // The handler holds this; the destructor destroys browser_ while the box still exists.
    if (browser_) browser_->SetTitleHandler([this](const std::string& title) { OnPageTitle(title); });
  }
  panel_ = NewCanvas(10, 10, 0xFF00FF);
  if (panel_) {
    panel_->SetZ(kZ);
    panel_->Hide();
  }
  auto* button = new CLmButton;
  RegisterObject(button);
  if (button->IsRegistered()) {
    EngineMessage click;
    button->Create(GetResource("btn_redcrossEx", 0), &MakeEngineMessage(click, static_cast<int>(GetId()), kCloseCode, 0, 0),
                   0, 0);
    button->SetZ(kZ + 0.01);
    button->Hide();
    close_ = button;
  } else {
    delete button;
  }
  return CLmControl::OnCreate();
}

// Centres the box with 20 pixels or more free on each side. An area of 1000 by 700 gives 760 by
// 560 at 120, 70. Under 100 either way it fails and leaves pageRect_ unchanged.
bool CWebPageBox::Measure(const LmRect& area) {
  const int w = std::min(kMaxWidth, static_cast<int>(area.right - area.left) - 40);
  const int h = std::min(kMaxHeight, static_cast<int>(area.bottom - area.top) - 40);
  if (w < 100 || h < 100) return false;
  const int left = area.left + (area.right - area.left - w) / 2, top = area.top + (area.bottom - area.top - h) / 2;
  pageRect_ = LmRect{left + kBorder, top + kTitleHeight, left + w - kBorder, top + h - kBorder};
  return true;
}

void CWebPageBox::DrawPanel() {
  // Adds back the border and title strip that Measure took off.
  const int left = pageRect_.left - kBorder, top = pageRect_.top - kTitleHeight;
  const int w = pageRect_.right - pageRect_.left + 2 * kBorder;
  const int h = pageRect_.bottom - pageRect_.top + kTitleHeight + kBorder;
  if (panel_) {
    panel_->Resize(w, h);
    panel_->SetSize(w, h);
    panel_->SetClearColour(kFrameColour);
    panel_->Clear();
    panel_->SetFont(14, 700, "宋体");
    panel_->SetPen(kTitleColour, 1.0);
    panel_->DrawText(10, 6, GetCaption().c_str());
    panel_->MoveTo(left + w / 2.0, top + h / 2.0);
    panel_->Show();
    panel_->Invalidate();
  }
  if (close_) {
    close_->MoveTo(left + w - kBorder - close_->GetWidth() / 2.0 - 2, top + kTitleHeight / 2.0);
    close_->Show();
    close_->Invalidate();
  }
}

void CWebPageBox::PlacePage(bool shown) {
  if (frame::HtmlBrowser* browser = page_->browser()) {
    browser->Place(pageRect_.left, pageRect_.top, pageRect_.right - pageRect_.left, pageRect_.bottom - pageRect_.top,
                   shown);
  }
}

std::string CWebPageBox::GetCaption() const {
  if (pageTitle_.empty()) return title_;
  // The page's text is outside text: inert on the canvas, and cut to fit the strip.
  const std::string page = pageTitle_.substr(0, plat::GbkCutLength(pageTitle_, 80));
  return title_ + " - " + PlainCanvasText(page);
}

void CWebPageBox::OnPageTitle(const std::string& title) {
  pageTitle_ = title;
  // A title arriving before the box is open is just stored, and Open's drawing picks it up.
  if (open_) DrawPanel();
}

bool CWebPageBox::Open(const std::string& url, const std::string& title, const LmRect& area) {
  if (!Measure(area)) return false;
  // Cleared before navigating, so the last page's title does not show and one reported meanwhile
  // is kept.
  pageTitle_.clear();
  if (!page_->NavigateWithPost(url)) {
    plat::Trace("web page box: the page was not opened (refused, or no page can be shown here)");
    return false;
  }
  title_ = title;
  DrawPanel();
  PlacePage(true);
  open_ = true;
  return true;
}

void CWebPageBox::FitTo(const LmRect& area) {
  if (!open_) return;
  // An area too small for the box closes it.
  if (!Measure(area)) {
    Close();
    return;
  }
  DrawPanel();
  PlacePage(true);
}

void CWebPageBox::Close() {
  // The browser is hidden, not destroyed, so Open can use it again.
  PlacePage(false);
  if (panel_) {
    panel_->Hide();
    panel_->Invalidate();
  }
  if (close_) {
    close_->Hide();
    close_->Invalidate();
  }
  open_ = false;
}

int CWebPageBox::OnMessage(EngineMessage* message) {
  if (message->code == kCloseCode) Close();
  return CLmControl::OnMessage(message);
}
