/*
 * Composes a busy notice in memory and hands it to a platform window as one finished frame.
 * ShowText stores the text, calls the hook and goes on to Present, which makes the window at first
 * use and shows it. From then on the band's paint sink drives the drawing: it leads to the
 * window's own Present, where Render puts background, band and text together. The state that other
 * threads may ask for is guarded by lock_, which is not recursive, so it is released before the
 * hook or the window is called. window_ stands outside that lock, so showing and hiding belong on
 * one thread.
 */
#include "frame/app/CommWaitDlg.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "frame/app/GameApp.h"
#include "frame/app/HallChannel.h"
#include "pexlib/PexColorBand.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/core/Profile.h"
#include "platform/core/Gbk.h"
#include "platform/display/Display.h"
#include "platform/font/Font.h"
#include "platform/image/Image.h"
#include "platform/core/Sync.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"
#include "platform/msg/WindowObject.h"

namespace {

constexpr std::uint32_t kButtonFace = 0xFFF0F0F0;
// Control places in pixels: the text (1009) and the busy band (1008).
constexpr int kTextX = 25, kTextY = 20;
constexpr int kBandX = 7, kBandY = 52, kBandWidth = 296, kBandHeight = 15;

// A bitmap file stretched to the dialog; empty when it cannot be read.
std::vector<std::uint32_t> LoadBackground(const std::string& path) {
  if (path.empty()) return {};
  // The path is held as GBK, while the file is opened by its UTF-8 name.
  std::ifstream f(plat::GbkToUtf8(path), std::ios::binary);
  if (!f) return {};
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  plat::DecodedImage image;
  if (!plat::DecodeImage(bytes.data(), bytes.size(), plat::ImageFormat::Bmp, &image) || image.width == 0 ||
      image.height == 0 || image.frames.empty())
    return {};
  std::vector<std::uint32_t> out(static_cast<std::size_t>(kWaitDlgWidth) * kWaitDlgHeight);
  const auto& px = image.frames[0].pixels;
  for (int y = 0; y < kWaitDlgHeight; ++y) {
    // Nearest-neighbour scaling: a bitmap 146 rows high gives source row 144 for y = 72. The
    // division rounds down, so the result stays below image.height.
    const std::uint32_t sy = static_cast<std::uint32_t>(y) * image.height / kWaitDlgHeight;
    for (int x = 0; x < kWaitDlgWidth; ++x) {
      const std::uint32_t sx = static_cast<std::uint32_t>(x) * image.width / kWaitDlgWidth;
      const std::size_t i = static_cast<std::size_t>(sy) * image.width + sx;
      std::uint32_t v = kButtonFace;
      if (image.Indexed()) {
        // Palette entries are three bytes in the order red, green, blue. A pixel index past the
        // data falls back to entry 0, and an entry past the palette leaves the button face.
        const std::size_t p = i < px.size() ? px[i] * 3u : 0;
        if (p + 2 < image.palette.size()) {
          v = 0xFF000000u | std::uint32_t(image.palette[p]) << 16 | std::uint32_t(image.palette[p + 1]) << 8 |
              image.palette[p + 2];
        }
      } else if (i * 4 + 3 < px.size()) {
        // Unindexed pixels are four bytes with blue first. Their alpha byte is ignored and
        // replaced by 0xFF, so the background is opaque throughout.
        v = 0xFF000000u | std::uint32_t(px[i * 4 + 2]) << 16 | std::uint32_t(px[i * 4 + 1]) << 8 | px[i * 4];
      }
      out[static_cast<std::size_t>(y) * kWaitDlgWidth + x] = v;
    }
  }
  return out;
}

}  // namespace

// The dialog's window on the comm thread: shown with a text, its band moves every 200 ms.
class CCommWaitWindow : public plat::WindowObject {
 public:
  explicit CCommWaitWindow(CCommWaitDlg& dlg) : dlg_(dlg) {}
  ~CCommWaitWindow() override = default;

  // Builds the window hidden, so nothing appears before Show. The band gets the same size
  // constants that Render compares against; with another size Render would leave it out.
  bool Make() {
    if (!CreateWindowObject()) return false;
    plat::DisplayWindowOptions options;
    options.width = kWaitDlgWidth;
    options.height = kWaitDlgHeight;
    options.visible = false;
    if (!plat::AttachDisplayWindow(handle(), options)) {
      DestroyWindowObject();
      return false;
    }
    band_.Create(kBandWidth, kBandHeight);
    // The sink ignores the band's own pixels, because Present redraws the whole dialog and Render
    // fetches them from the band.
    band_.SetPaintSink([this](const std::uint32_t*, int, int) { Present(); });
    return true;
  }
  void Show(bool show) {
    // A repeated Show(true) only repaints, which brings a changed text to the screen without
    // restarting the band. The band colours are read on the change from hidden to shown, so a skin
    // loaded meanwhile affects the band at the next showing.
    if (show == shown_) {
      if (show) Paint();
      return;
    }
    shown_ = show;
    plat::ShowDisplayWindow(handle(), show);
    if (show) {
      // Both getters take the dialog's lock_, so Show must not be called while it is held.
      band_.SetColors(dlg_.GetBandStart(), dlg_.GetBandEnd());
      band_.Start(kWaitBandStepMs);
      Paint();
    } else {
      band_.Stop();
    }
  }
  // The band paints itself and hands its board to Present.
  void Paint() { band_.Paint(); }

 protected:
  plat::LResult OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) override {
    if (message == plat::kMsgPaint) {
      Paint();
      plat::ValidateWindow(handle());
      return 0;
    }
    if (message == plat::kMsgClose) return 0;  // the dialog is not closed by the user
    return WindowObject::OnMessage(message, wParam, lParam);
  }

 private:
  void Present() {
    std::vector<std::uint32_t> pixels;
    dlg_.Render(pixels, &band_);
    plat::PresentWindowFrame(handle(), pixels.data(), kWaitDlgWidth, kWaitDlgHeight);
  }

  CCommWaitDlg& dlg_;
  CPexColorBandCtrl band_;
  bool shown_ = false;
};

CCommWaitDlg::CCommWaitDlg(std::string skinIniPath) : skinIniPath_(std::move(skinIniPath)) { LoadSkin(); }

CCommWaitDlg::~CCommWaitDlg() {
  // The window normally went with the comm thread; one of another live thread is left to it.
  if (window_ && window_->handle() && plat::WindowThreadId(window_->handle()) != plat::CurrentThreadId()) {
    (void)window_.release();
  }
}

// Holds lock_ through the file reads, so Render and the getters see either the old skin or the
// complete new one. The getters cannot be used in here, as they would lock again.
void CCommWaitDlg::LoadSkin() {
  std::lock_guard<std::mutex> guard(lock_);
  backgroundPath_.clear();
  bandStart_ = kDefaultBandStart;
  bandEnd_ = kDefaultBandEnd;
  if (skinIniPath_.empty()) return;
  std::string file = plat::GetProfileString(skinIniPath_, "BitmapResource", "CommDlgBK", "");
  if (file.size() > 258) file.resize(258);
  if (!file.empty()) {
    // Relative to the skin INI's folder.
    backgroundPath_ = plat::FolderOf(skinIniPath_) + plat::NormalizeSlashes(file);
  }
  // The colours are stored as 0x00BBGGRR: the text "46 70 26" becomes 0x1A462E. A missing key
  // reads as empty text and gives the default.
  bandStart_ = ParseRgbText(plat::GetProfileString(skinIniPath_, "CommColors", "WaitBarfg", ""), kDefaultBandStart);
  bandEnd_ = ParseRgbText(plat::GetProfileString(skinIniPath_, "CommColors", "WaitBarbg", ""), kDefaultBandEnd);
  background_ = LoadBackground(backgroundPath_);
}

plat::Hwnd CCommWaitDlg::GetWindow() const { return window_ ? window_->handle() : 0; }

// Copies the shared state under lock_ and draws after releasing it, so slow text drawing does not
// hold up the getters. The caller's buffer is replaced whole, whatever its size was.
void CCommWaitDlg::Render(std::vector<std::uint32_t>& pixels, const CPexColorBandCtrl* band) const {
  std::string text;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (background_.size() == static_cast<std::size_t>(kWaitDlgWidth) * kWaitDlgHeight) pixels = background_;
    else pixels.assign(static_cast<std::size_t>(kWaitDlgWidth) * kWaitDlgHeight, kButtonFace);
    text = text_;
  }
  // The busy band over its control's place.
  if (band && band->Width() == kBandWidth && band->Height() == kBandHeight &&
      band->Pixels().size() == static_cast<std::size_t>(kBandWidth) * kBandHeight) {
    // Band row 0 starts at pixel 52 * 311 + 7 = 16179. The last row is 66 and the last column 302,
    // inside 311 x 73, so the copy needs no clipping; check this again when a geometry constant
    // changes.
    for (int y = 0; y < kBandHeight; ++y)
      std::copy_n(band->Pixels().data() + static_cast<std::size_t>(y) * kBandWidth, kBandWidth,
                  pixels.data() + static_cast<std::size_t>(kBandY + y) * kWaitDlgWidth + kBandX);
  }
  static std::mutex fontLock;
  // One font serves every dialog and thread, so this lock covers both its opening and its use. If
  // the opening fails, the static keeps the null pointer and later frames also come out without
  // text.
  std::lock_guard<std::mutex> guard(fontLock);
  static std::unique_ptr<plat::Font> font = plat::SystemFonts().Open(plat::FontSpec{"宋体", 12, 400, false, false});
  if (!font) return;
  plat::PixelSurface surface{reinterpret_cast<std::uint8_t*>(pixels.data()), kWaitDlgWidth, kWaitDlgHeight,
                             kWaitDlgWidth * 4};
  // At most two lines in the text's place, cut at line breaks.
  int y = kTextY;
  std::size_t from = 0;
  // For "A\r\nB" the first pass draws "A" at y = 20, then from moves to 3 and "B" is drawn at y =
  // 34.
  for (int line = 0; line < 2 && from <= text.size(); ++line) {
    std::size_t to = text.find_first_of("\r\n", from);
    plat::DrawText(*font, surface, kTextX, y, text.substr(from, to == std::string::npos ? std::string::npos : to - from),
                   0x000000);
    if (to == std::string::npos) break;
    // A run of break characters is skipped as one, so blank lines take no space and a trailing
    // break ends the loop.
    from = text.find_first_not_of("\r\n", to);
    if (from == std::string::npos) break;
    y += 14;
  }
}

void CCommWaitDlg::ShowText(const std::string& text, int seconds) {
  (void)seconds;  // the comm thread runs the auto-close timer
  // The hook is copied under the lock and called after it, so it may use the getters without a
  // deadlock.
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    text_ = text;
    shown_ = true;
    history_.push_back(text);
    // Drops the oldest text beyond 256, so the history stays bounded in a long session.
    if (history_.size() > 256) history_.erase(history_.begin());
    hook = hook_;
  }
  plat::Trace("wait: " + text);
  if (hook) hook(text);
  Present();
}

void CCommWaitDlg::Hide() {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Hiding a hidden dialog does nothing, so the hook gets one empty text for each showing that
    // ends.
    if (!shown_) return;
    shown_ = false;
    hook = hook_;
  }
  if (hook) hook(std::string());
  if (window_ && window_->handle()) window_->Show(false);
}

bool CCommWaitDlg::OnSignAnswer(frame::HallChannel& channel, plat::Hwnd sender, const plat::CopyData& data) {
  // The channel deciphers, matches the request it issued, checks the user and signals its waiter.
  return channel.OnSignAnswer(sender, data);
}

bool CCommWaitDlg::IsShown() const {
  std::lock_guard<std::mutex> guard(lock_);
  return shown_;
}

std::string CCommWaitDlg::GetText() const {
  std::lock_guard<std::mutex> guard(lock_);
  return text_;
}

std::string CCommWaitDlg::GetBackgroundPath() const {
  std::lock_guard<std::mutex> guard(lock_);
  return backgroundPath_;
}

std::uint32_t CCommWaitDlg::GetBandStart() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bandStart_;
}

std::uint32_t CCommWaitDlg::GetBandEnd() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bandEnd_;
}

// Returns a copy, so the caller can walk through it while further texts are being added.
std::vector<std::string> CCommWaitDlg::GetShownTexts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return history_;
}

// A ShowText or Hide that has already copied the former hook may still call it after this returns.
void CCommWaitDlg::SetShowHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = std::move(hook);
}

void CCommWaitDlg::Present() {
  // The window belongs to the thread that shows the first text: the comm thread.
  if (!window_) {
    window_ = std::make_unique<CCommWaitWindow>(*this);
    // After a failed Make the object stays in window_, so later texts do not try again; text,
    // flag, history and hook go on working without a window.
    if (!window_->Make()) return;
  }
  if (window_->handle()) window_->Show(true);
}
