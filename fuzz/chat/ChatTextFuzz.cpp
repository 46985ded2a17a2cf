// Chat lines as they come from other players: the chat markup appended to a list with links and
// page loads on and off, faces known and unknown, laid out narrow, redrawn, selected and copied.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/objects/tests/ImageTestSupport.h"
#include "frame/ui/ChatRichEdit.h"

namespace {

class NoOpener : public CChatUrlOpener {
 public:
  bool OpenFolder(const std::string&) override { return false; }
  void OpenInBrowser(const std::string&) override {}
};

struct Scene {
  Scene() {
    OwnedImage::Make32(face, 12, 12, 3, [](int, int, int) { return 0xFF102030u; });
    f.painter->images["kdf\xb0\xa1\xb0\xa2"] = &face.desc;
    f.painter->images["kdf!abc"] = &face.desc;
    SetLmRichHost(&host);
    SetChatUrlOpener(&opener);
  }
  OwnedImage face;
  ImageFixture f;
  CLmMemoryRichHost host;
  NoOpener opener;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scene scene;
  if (size > 4096) return 0;
  // The first byte picks the list's flags; the rest is the line, cut at its first NUL.
  const std::uint8_t mode = size ? data[0] : 0;
  const std::string text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);

  auto* box = new CChatRichEdit;
  box->MoveTo(400, 300);
  box->Show();
  scene.f.registry->AddObject(box, nullptr);
  const std::uint32_t flags = 0x20000 | (mode & 1 ? kRichLinks : 0) | (mode & 2 ? kRichUrlLoad : 0) |
                              (mode & 4 ? kRichCaretMode : 0);
  box->Create(40 + (mode >> 3) * 4, 60, flags, 0);
  box->SetMaxLines(3);
  box->AppendText(text.c_str());
  box->AppendText(text.c_str());
  box->Redraw(true);
  box->SelectAll();
  box->Copy();
  box->OnFocusLost();
  box->ResetView();
  box->Clear();
  scene.f.Run(10);
  scene.f.registry->DeleteObject(box->GetId());
  scene.f.Run(10);
  // The fake painter records every paint; the scene lives for the whole run.
  scene.f.painter->paints.clear();
  scene.f.painter->backgrounds.clear();
  scene.f.painter->fills.clear();
  scene.host.opened.clear();
  return 0;
}
