// Rich-text markup as it comes from other players: appended to a box with links, pictures and
// buttons on, laid out in a narrow area, redrawn, selected and copied; and typed into an input box.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/objects/LmRichEdit.h"
#include "engine/objects/tests/ImageTestSupport.h"

namespace {

struct Scene {
  Scene() {
    OwnedImage::Make32(picture, 12, 12, 3, [](int, int, int) { return 0xFF102030u; });
    f.painter->images["pic"] = &picture.desc;
    SetLmRichHost(&host);
  }
  OwnedImage picture;
  ImageFixture f;
  CLmMemoryRichHost host;
};

template <class T>
T* NewBox(Scene& s) {
  T* box = new T;
  box->MoveTo(400, 300);
  box->Show();
  s.f.registry->AddObject(box, nullptr);
  return box;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scene scene;
  if (size > 4096) return 0;
  // The first byte picks the layout; the rest is the text, cut at its first NUL as a C string is.
  const std::uint8_t mode = size ? data[0] : 0;
  const std::string text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);

  // A closed box leaves nothing registered behind.
  const int objects = scene.f.registry->GetObjectCount();
  auto* box = NewBox<CLmRichEdit>(scene);
  const std::uint32_t flags = 0x20000 | kRichLinks | kRichUrlLoad | kRichEditable | (mode & 1 ? kRichSingleLine : 0) |
                              (mode & 2 ? kRichCaretMode | kRichKeepInView : 0) | (mode & 4 ? kRichPassword : 0);
  box->Create(40 + (mode >> 3) * 4, 60, flags, 0);
  box->SetMaxLines(3);
  box->SetLetterGap(mode & 0x40 ? 1 : 0);
  box->AppendText(text.c_str());
  box->AppendText(text.c_str());
  box->Redraw(true);
  box->ScrollTo(box->GetContentTop() + 7);
  box->Redraw(true);
  box->SelectAll();
  box->Copy();
  box->SelectRange(box->GetFirstNode(), nullptr);
  box->DeleteForward();
  scene.f.Run(10);
  scene.f.registry->DeleteObject(box->GetId());

  auto* input = NewBox<CLmInputBox>(scene);
  input->Create(120, 20, 0x2000 | kRichHistory);
  input->SetMaxLength(16);
  for (std::size_t i = 0; i < text.size() && i < 64; ++i) {
    const unsigned char ch[2] = {static_cast<unsigned char>(text[i]),
                                 static_cast<unsigned char>(i + 1 < text.size() ? text[i + 1] : 0)};
    input->OnTextMessage(ch);
    if (ch[0] == '\n') input->OnKey(8, 0);
  }
  char* line = input->GetText();
  delete[] line;
  scene.f.registry->DeleteObject(input->GetId());
  scene.f.Run(10);
  if (scene.f.registry->GetObjectCount() != objects) std::abort();
  // The fakes record every paint and opened address; the scene lives for the whole run.
  scene.f.painter->paints.clear();
  scene.f.painter->backgrounds.clear();
  scene.f.painter->fills.clear();
  scene.host.opened.clear();
  return 0;
}
