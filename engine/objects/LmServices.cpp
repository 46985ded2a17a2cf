// The scene objects' services that reach the painter, the resources, the input module and the
// sound, the object factories and the two developer overlays.
#include "engine/objects/LmServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/InputState.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmMessageBox.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmSceneObject.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/LmUtil.h"
#include "engine/runtime/MusicModule.h"
#include "engine/runtime/PaintModule.h"
#include "engine/runtime/PpsImage.h"
#include "engine/runtime/ResourceModule.h"

namespace {

// The painter's slots as the scene objects' paint service. The runtime's painter cannot know this
// layer's interface, so one adapter stands in front of it; there is one painter and one UI thread,
// and each lookup points the adapter at the painter asked for.
class PainterAccess final : public CLmPaintAccess {
 public:
  // Has to run before any forwarding method, since painter_ starts out null and the forwards do
  // not test it.
  CLmPaintAccess* Bind(PaintModule* painter) {
    painter_ = painter;
    return this;
  }
  ImageRef* GetImageRef(ImageRef* out, const char* name, int frame) override {
    return painter_->GetImageRef(out, name, frame);
  }
  ImageDesc* GetImage(const char* cacheName) override { return painter_->GetImage(cacheName); }
  void FreeImageByName(const char* name) override { painter_->FreeImageByName(name); }
  void DrawToBackground(const ImageRef* ref, int x, int y, int width, int height, double angle) override {
    painter_->DrawToBackground(ref, x, y, width, height, angle);
  }
  void FillBackground(std::uint32_t colour) override { painter_->FillBackground(colour); }
  int GetViewWidth() override { return painter_->GetViewWidth(); }
  int GetViewHeight() override { return painter_->GetViewHeight(); }
  double GetFrameRate() override { return painter_->GetFrameRate(); }

 private:
  PaintModule* painter_ = nullptr;
};

// A module that is the service itself (a test's painter) first, then the runtime's painter.
CLmPaintAccess* DefaultPaintAccess(CLmModule* module) {
  if (auto* access = dynamic_cast<CLmPaintAccess*>(module)) return access;
  auto* painter = dynamic_cast<PaintModule*>(module);
  if (!painter) return nullptr;
  // One adapter lives for the whole process, so callers get a pointer they must not delete. A
  // later lookup with another painter redirects pointers handed out earlier as well.
  static PainterAccess adapter;
  return adapter.Bind(painter);
}
CLmInputAccess* DefaultInputAccess(CLmModule* module) { return dynamic_cast<CLmInputAccess*>(module); }

// Both resolvers are read at each lookup, so a replacement counts from the next call on. The
// setters put the default back in place of null, which is why the lookups call them without a
// test.
LmPaintAccessResolver g_paintResolver = DefaultPaintAccess;
LmInputAccessResolver g_inputResolver = DefaultInputAccess;

constexpr const char* kSystemNoteName = "object_systemnote";
constexpr const char* kSystemBoardName = "object-systemboard";
constexpr const char* kEngineFace = "宋体";
constexpr std::uint32_t kTransparent = 0xFF00FF;

// Names peers may make up come here too: each missing one is logged once, and the memory of
// names logged stays bounded.
void LogMissingResource(const char* name) {
  static std::set<std::string> logged;
  // Once 4096 names are held the set starts afresh, so a name reported earlier can be logged a
  // second time after that.
  if (logged.size() >= 4096) logged.clear();
  if (logged.insert(name).second) WriteRunLog("res \"%s\" does not exists!", name);
}

// The system note's refresh: counts and frame rate, every second, never done by itself.
int SystemNoteStep(CLmObject* target, void*, GameCore* core, std::uint32_t) {
  // The cast is unchecked: this step may only be put on an event whose target is a canvas, as
  // ToggleSystemNote does.
  auto* note = static_cast<CLmCanvas*>(target);
  ObjectModule* registry = note->GetOwnerModule();
  // Without a core or a painter the step still runs and shows a frame rate of 0.0.
  CLmPaintAccess* paint = core ? PaintAccessOf(core->GetModule(kLmPaintModuleId)) : nullptr;
  note->Clear();
  // Repeated at each refresh, so that the note rises again above objects brought to the front
  // since the last one.
  note->BringToFront();
  char line[64];
  std::snprintf(line, sizeof line, "实体:%ld", static_cast<long>(registry ? registry->GetObjectCount() : 0));
  note->DrawText(0, 0, line);
  std::snprintf(line, sizeof line, "事件:%ld", static_cast<long>(registry ? registry->GetEventCount() : 0));
  note->DrawText(0, 20, line);
  std::snprintf(line, sizeof line, "FPS :%0.1f", paint ? paint->GetFrameRate() : 0.0);
  note->DrawText(0, 40, line);
  note->Invalidate();
  return 0;
}

}  // namespace

void SetPaintAccessResolver(LmPaintAccessResolver resolver) {
  g_paintResolver = resolver ? resolver : DefaultPaintAccess;
}

void SetInputAccessResolver(LmInputAccessResolver resolver) {
  g_inputResolver = resolver ? resolver : DefaultInputAccess;
}

CLmPaintAccess* PaintAccessOf(CLmModule* module) { return module ? g_paintResolver(module) : nullptr; }
CLmInputAccess* InputAccessOf(CLmModule* module) { return module ? g_inputResolver(module) : nullptr; }

// ---- overlays ----

void CLmSceneObject::ToggleSystemNote(bool show) {
  // The note is found by its name, so it is built once and later calls reuse it. Hiding a note
  // that does not exist yet builds it too.
  auto* note = dynamic_cast<CLmCanvas*>(FindObjectByName(kSystemNoteName));
  if (!note) {
    note = NewCanvas(100, 100, kTransparent);
    if (!note) return;
    note->SetName(kSystemNoteName);
    note->MakeSystemLayer();
    // MoveTo takes the centre: a 100 x 100 canvas at (50, 50) has its top left corner at (0, 0).
    note->MoveTo(50.0, 50.0);
    note->SetPen(0xFF, 1.0);
    note->SetFont(15, 400, kEngineFace);
  }
  // Pending refreshes go first in both directions. Showing the note twice therefore leaves one
  // refresh event, not two, and a hidden note is not brought back to work by an old one.
  CancelObjectEvents(note->GetId());
  if (!show) {
    note->Hide();
    note->Invalidate();
    return;
  }
  note->BringToFront();
  note->Show();
  note->Invalidate();
  ObjectModule* registry = GetObjectModule();
  TimedEvent* event = registry ? registry->NewEvent() : nullptr;
  // With no event to be had the note stays visible but is not refreshed.
  if (!event) return;
  event->target = note;
  event->period = 1000;
  event->step = SystemNoteStep;
  registry->OnModuleMessage(kObjAddEvent, reinterpret_cast<LmParam>(event), 0);
}

// Finds or builds the board, fits it to the text, centres it and fades it in. The serial returned
// is that of the last action started: the delayed hide when seconds is positive, otherwise the
// fade.
std::uint64_t CLmSceneObject::ShowSystemBoard(const char* text, int seconds) {
  auto* board = dynamic_cast<CLmCanvas*>(FindObjectByName(kSystemBoardName));
  if (!board) {
    board = NewCanvas(10, 10, kTransparent);
    if (!board) return 0;
    board->SetName(kSystemBoardName);
    board->MakeSystemLayer();
    board->SetPen(0, 1.0);
    board->SetFont(15, 400, kEngineFace);
    board->SetDraggable(true);
  }
  // A null text leaves the size and the drawing of an existing board as they are and only shows it
  // again.
  if (text) {
    FontState font;
    board->GetFontState(&font);
    // Width is estimated at half the font size for each byte, not measured: 40 bytes at size 15
    // give 40 * 15 / 2 = 300.
    unsigned w = static_cast<unsigned>(std::strlen(text) * static_cast<unsigned>(font.size)) / 2;
    const int half = GetScreenWidth() / 2;
    // Long texts are held to half the screen width. On a screen 800 wide, 100 bytes at size 15
    // would give 750 and are cut to 400, and the text is then measured at that width. Without a
    // painter the screen width is 0, and so is w.
    if (half >= 0 && w >= static_cast<unsigned>(half)) w = static_cast<unsigned>(half);
    const int h = board->MeasureText(text, static_cast<int>(w)) + 20;
    // Widened only after measuring, so the height belongs to the text width without margins. A
    // text width of 300 gives a board 320 wide, 10 for the margin on each side.
    w += 20;
    board->Resize(static_cast<int>(w), h);
    board->SetSize(w, h);
    // Property 9 supplies the background colour; a negative value selects the built-in one.
    const int background = GetIntProperty(9);
    board->SetClearColour(background >= 0 ? static_cast<std::uint32_t>(background) : 0x8000);
    board->SetMargins(10, 10);
    board->Clear();
    board->DrawText(0, 10, text);
    board->DrawBorder(0, 2);
    board->DrawBorder(0xFFFFFF, 1);
  }
  board->BringToFront();
  board->Show();
  // The screen centre can be passed as it is, because MoveTo positions the middle of the board.
  board->MoveTo(GetScreenWidth() / 2, GetScreenHeight() / 2);
  // Made fully transparent before the fade to 1.0 starts, otherwise a board that is already
  // visible would have nothing to fade.
  board->SetAlpha(0.0);
  board->Invalidate();
  std::uint64_t serial = ActFadeTo(board, 0.1, 1.0, 0, nullptr);
  // Zero or a negative number of seconds starts no timer here, and the board stays until something
  // else hides it. A value of 3 waits 3000 milliseconds and then sends kEvHide to the board.
  if (seconds > 0) {
    EngineMessage hide;
    MakeEngineMessage(hide, static_cast<int>(board->GetId()), kEvHide, 0, 0);
    serial = ActDelay(static_cast<std::uint32_t>(seconds) * 1000u, &hide);
  }
  return serial;
}

void CLmSceneObject::HideSystemBoard() {
  CLmObject* board = FindSystemBoard();
  if (!board) return;
  // Events aimed at the board are cancelled before it is hidden, so that they do not go on working
  // on it. The object itself is kept, and ShowSystemBoard finds it again by name.
  CancelObjectEvents(board->GetId());
  board->Hide();
  board->Invalidate();
}

CLmObject* CLmSceneObject::FindSystemBoard() { return FindObjectByName(kSystemBoardName); }

int CLmSceneObject::GetScreenWidth() {
  CLmPaintAccess* paint = PaintAccessOf(GetPaintModule());
  // Without a painter the screen counts as 0 wide, and callers have to cope with that value.
  return paint ? paint->GetViewWidth() : 0;
}

int CLmSceneObject::GetScreenHeight() {
  CLmPaintAccess* paint = PaintAccessOf(GetPaintModule());
  return paint ? paint->GetViewHeight() : 0;
}

// ---- message box ----

std::uint64_t CLmSceneObject::ShowMessageBox(const char* text, const EngineMessage* ok, const EngineMessage* cancel,
                                             int seconds) {
  // The leading :: selects the free function; without it the name would resolve to this member.
  // Without a core no box is made and the serial is 0.
  return GetCore() ? ::ShowMessageBox(this, text, ok, cancel, seconds) : 0;
}

std::uint64_t CLmSceneObject::ShowSystemDetails() { return GetCore() ? ::ShowSystemDetails(this) : 0; }

// ---- resources and images ----

std::uint32_t CLmSceneObject::AddResourceFile(const char* path, const char* name) {
  ResourceModule* resources = GetResourceModule();
  if (!resources || !path) return 0;
  // Only field a of the result is passed on. A 0 is also what a null path or a missing resource
  // module gives.
  return resources->AddFile(path, name).a;
}

bool CLmSceneObject::AddResourceDirectory(const char* path) {
  // The tests run from left to right, so without a core or a path no message is sent and the
  // result is false. Otherwise the answer of the resource module decides.
  return GetCore() && path &&
         GetCore()->SendModuleMessage(kLmResourceModuleId, kLmResAddDirectory, reinterpret_cast<LmParam>(path), 0);
}

bool CLmSceneObject::LoadResourcePack(const char* path) {
  return GetCore() && path &&
         GetCore()->SendModuleMessage(kLmResourceModuleId, kLmResLoadPack, reinterpret_cast<LmParam>(path), 0);
}

bool CLmSceneObject::LoadResourcePackFromMemory(const void* image, std::size_t size) {
  // The address travels in the first parameter and the byte count in the second.
  return GetCore() && image &&
         GetCore()->SendModuleMessage(kLmResourceModuleId, kLmResLoadPackMemory, reinterpret_cast<LmParam>(image),
                                      static_cast<LmParam>(size));
}

ImageRef CLmSceneObject::GetResource(const char* name, int frame) {
  // Starts out zeroed, so each failure gives a reference with a null image, which is what callers
  // have to test. Only a name the painter could not resolve is logged; a missing painter or a null
  // name is not.
  ImageRef ref{};
  CLmPaintAccess* paint = PaintAccessOf(GetPaintModule());
  if (!paint || !name) return ref;
  paint->GetImageRef(&ref, name, frame);
  if (!ref.image) LogMissingResource(name);
  return ref;
}

int CLmSceneObject::FreeImage(const char* name, bool freeData) {
  CLmPaintAccess* paint = PaintAccessOf(GetPaintModule());
  if (!paint || !name) return 0;
  // The resource key is known only through the painter's reference, so it is fetched and used
  // before the image is dropped from the painter by name. Without freeData the resource module is
  // left alone.
  if (freeData) {
    ImageRef ref{};
    paint->GetImageRef(&ref, name, 0);
    ResourceModule* resources = GetResourceModule();
    if (ref.image && resources) resources->Free(ref.key);
  }
  paint->FreeImageByName(name);
  // Reports that the request was passed on, not that an image of that name existed.
  return 1;
}

int CLmSceneObject::SaveImageAsPps(const char* name, const char* path) {
  // Only frame 0 is written. A missing image gets logged by GetResource and ends here with 0.
  const ImageRef ref = GetResource(name, 0);
  if (!ref.image || !path) return 0;
  const std::uint8_t settings[32] = {};
  std::uint8_t* encoded = EncodePpsImage(ref.image, settings, 6);
  if (!encoded) return 0;
  const int saved = SavePpsImage(encoded, path);
  // The encoded block belongs to this method and is freed whether or not the save succeeded; the
  // result was stored beforehand for that reason.
  FreeImageBlock(encoded);
  return saved ? 1 : 0;
}

std::uint8_t* CLmSceneObject::GetResourceBytes(const char* name) {
  ResourceModule* resources = GetResourceModule();
  if (!resources || !name) return nullptr;
  // Goes to the resource module by key and past the painter, so the bytes are not tied to a
  // decoded image.
  return resources->GetBytes(MakeResourceKey(name));
}

void CLmSceneObject::DrawBackgroundImage(const ImageRef& ref, int x, int y, int width, int height, double angle) {
  CLmPaintAccess* paint = PaintAccessOf(GetPaintModule());
  if (!paint) return;
  // Each dimension falls back to the view on its own. In a view of 800 x 600, width 0 and height
  // 50 draw an area of 800 x 50.
  if (width < 1) width = paint->GetViewWidth();
  if (height < 1) height = paint->GetViewHeight();
  paint->DrawToBackground(&ref, x, y, width, height, angle);
}

void CLmSceneObject::FillBackground(std::uint32_t colour) {
  if (CLmPaintAccess* paint = PaintAccessOf(GetPaintModule())) paint->FillBackground(colour);
}

void CLmSceneObject::RedrawAll() {
  if (ObjectModule* registry = GetObjectModule()) registry->RedrawAll();
}

// ---- input routing ----

void CLmSceneObject::AddHookHandler(std::uint32_t code, const EngineMessage& message) {
  // The input module is looked up anew for each routing call, so without one these calls do
  // nothing.
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->AddHookHandler(code, message);
}

void CLmSceneObject::RemoveHookHandler(std::uint32_t code) {
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->RemoveHookHandler(code);
}

std::uint32_t CLmSceneObject::SetHookObject(std::uint32_t id) {
  CLmInputAccess* input = InputAccessOf(GetInputModule());
  // Hands back the previous hook, so that the caller can put it back later; 0 also stands for a
  // missing input module.
  return input ? input->SetHookObject(id) : 0;
}

void CLmSceneObject::SetModalObject(std::uint32_t id) {
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->SetModalObject(id);
}

void CLmSceneObject::RefreshHover() {
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->RefreshHover();
}

void CLmSceneObject::ShowCursor(int show) {
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->ShowCursor(show);
}

void CLmSceneObject::AddInputHookHandler(std::uint32_t code, const EngineMessage& message) {
  // A second name for AddHookHandler. Both names reach the same table, so a handler added by one
  // can be removed by the other.
  AddHookHandler(code, message);
}

void CLmSceneObject::RemoveInputHookHandler(std::uint32_t code) { RemoveHookHandler(code); }

void CLmSceneObject::SetFocusObject(std::uint32_t id) {
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->SetFocusObject(id);
}

std::uint32_t CLmSceneObject::SetInputHook(std::uint32_t id) { return SetHookObject(id); }

void CLmSceneObject::SetCursorHandle(LmCursorHandle cursor) {
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->SetCursorHandle(cursor);
}

// A failed load would hand out no cursor at all and leave the pointer invisible over the window.
void CLmSceneObject::LoadCursorFile(const char* path) {
  CLmInputAccess* input = InputAccessOf(GetInputModule());
  if (!input || !path) return;
  if (const LmCursorHandle cursor = input->LoadCursorFile(path)) input->SetCursorHandle(cursor);
}

void CLmSceneObject::GetInputState(InputState& out) {
  // Cleared first, so that without an input module the caller reads default values and not what
  // the structure held before.
  out = InputState{};
  if (CLmInputAccess* input = InputAccessOf(GetInputModule())) input->GetInputState(out);
}

// ---- object creation ----

CLmPicture* CLmSceneObject::NewPicture(const ImageRef& image) {
  ObjectModule* registry = GetObjectModule();
  // Null when there is no object module; callers test the result before they use it.
  return registry ? registry->NewPicture(image, this) : nullptr;
}

CLmCanvas* CLmSceneObject::NewCanvas(int width, int height, std::uint32_t background) {
  ObjectModule* registry = GetObjectModule();
  return registry ? registry->NewCanvas(width, height, background, this) : nullptr;
}

// Builds a soft black copy of the object's outline. The image's alpha is copied into a plane with
// a border of one pixel, blurred with a 3 x 3 mean and written as the alpha of a new canvas, which
// becomes a part of the object. Gives null when the object has no CLmImageView or no canvas can be
// made.
CLmCanvas* CLmSceneObject::NewShadowBoard(CLmObject* object) {
  auto* view = object ? dynamic_cast<CLmImageView*>(object->GetImageView()) : nullptr;
  if (!view) return nullptr;
  const int w = std::max(view->GetWidth(), 0), h = std::max(view->GetHeight(), 0);
  CLmCanvas* shadow = NewCanvas(w + 2, h + 2, kTransparent);
  if (!shadow) return nullptr;
  // Places the centre. For w = 100 the canvas is 102 wide and centred at left + 52, so it begins
  // at left + 1; the border adds one more, and the outline lies 2 pixels to the right. The same
  // holds downwards.
  shadow->MoveTo(object->GetLeft() + w / 2 + 2.0, object->GetTop() + h / 2 + 2.0);
  // Just below the object in depth, so that the shadow is drawn behind it and other objects hardly
  // ever fall between the two.
  shadow->SetZ(object->GetZ() - 0.0000001);
  if (object->IsShown()) shadow->Show();
  object->AddChild(shadow, kLinkPart);
  std::uint32_t* pixels = shadow->GetPixels();
  const int pw = w + 2, ph = h + 2;
  // The loops below write pw * ph pixels, so the buffer must have exactly that size. Otherwise the
  // canvas is returned without a shadow drawn in it.
  if (!pixels || shadow->GetCanvasWidth() != pw || shadow->GetCanvasHeight() != ph) return shadow;

  // The shown part of the image, read through its source offset.
  std::vector<int> plane(std::size_t(pw) * ph, 0);
  const int sx = view->GetSourceX(), sy = view->GetSourceY();
  // Shifted by one in both directions: the outermost pixels of the plane stay 0 and give the blur
  // room to spread.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane[std::size_t(y + 1) * pw + (x + 1)] = view->GetAlpha(sx + x, sy + y);

  // 3 x 3 box mean, clipped at the edges, from a summed-area table of the unblurred plane.
  std::vector<long long> sum(std::size_t(pw + 1) * (ph + 1), 0);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x)
      sum[std::size_t(y + 1) * (pw + 1) + (x + 1)] = plane[std::size_t(y) * pw + x] + sum[std::size_t(y) * (pw + 1) + (x + 1)] +
                                                      sum[std::size_t(y + 1) * (pw + 1) + x] - sum[std::size_t(y) * (pw + 1) + x];
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      // x1 and y1 lie one past the window, as the table's indices require. In the corner at (0, 0)
      // the window runs from 0 to 2 both ways and holds 4 pixels; away from the edges it holds 9.
      const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, pw - 1) + 1;
      const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, ph - 1) + 1;
      const long long total = sum[std::size_t(y1) * (pw + 1) + x1] - sum[std::size_t(y0) * (pw + 1) + x1] -
                              sum[std::size_t(y1) * (pw + 1) + x0] + sum[std::size_t(y0) * (pw + 1) + x0];
      // Divided by the pixels really covered. Beside a solid image with alpha 255, a pixel on the
      // left border covers 2 x 3 pixels, three of them solid: 765 / 6 = 127.
      const long long mean = total / ((x1 - x0) * (y1 - y0));
      // The mean goes into the top byte and the colour bytes stay 0, which gives black of varying
      // opacity.
      pixels[std::size_t(y) * pw + x] = static_cast<std::uint32_t>(mean) << 24;
    }
  // The pixels were written directly and not through the canvas's drawing methods, so it has to be
  // told of the change.
  shadow->MarkChanged();
  shadow->Invalidate();
  return shadow;
}

// ---- sound ----

std::uint32_t CLmSceneObject::PlaySound(const char* name, int plays, const EngineMessage* notify) {
  // The cast gives null for a missing module and for one of another type. The sound calls then do
  // nothing, and this one returns 0.
  auto* music = dynamic_cast<MusicModule*>(GetMusicModule());
  return music && name ? music->PlayByName(name, plays, notify) : 0;
}

void CLmSceneObject::StopSound(std::uint32_t channel) {
  if (auto* music = dynamic_cast<MusicModule*>(GetMusicModule())) music->Stop(channel);
}

void CLmSceneObject::ResumeSound(std::uint32_t channel, int restart) {
  if (auto* music = dynamic_cast<MusicModule*>(GetMusicModule())) music->Resume(channel, restart);
}

void CLmSceneObject::PauseSound(std::uint32_t channel) {
  if (auto* music = dynamic_cast<MusicModule*>(GetMusicModule())) music->Pause(channel);
}

void CLmSceneObject::UnloadSound(const char* name) {
  auto* music = dynamic_cast<MusicModule*>(GetMusicModule());
  // A null name is dropped here and does not reach the music module.
  if (music && name) music->Unload(name);
}

void CLmSceneObject::StopAllSounds() {
  if (auto* music = dynamic_cast<MusicModule*>(GetMusicModule())) music->StopAll();
}

void CLmSceneObject::SetSoundDisabled(int flag) {
  if (auto* music = dynamic_cast<MusicModule*>(GetMusicModule())) music->SetDisabled(flag);
}
