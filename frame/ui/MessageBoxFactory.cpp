#include "frame/ui/MessageBoxFactory.h"

#include "engine/objects/LmSceneObject.h"

namespace {

int Counter(CLmSceneObject* frame) {
  // The frame sets the counter to 1 when it starts; a core without it starts there too.
  const int value = frame->GetIntProperty(kBoxCounterProperty);
  return value < 1 ? 1 : value;
}

}  // namespace

int CMessageBoxFactory::NextSystemNumber() {
  const int n = Counter(frame_) + 1;
  frame_->SetIntProperty(kBoxCounterProperty, n);
  return n;
}

CSystemMessageBox* CMessageBoxFactory::Open(const char* text, const EngineMessage* ok, const EngineMessage* cancel,
                                            int seconds, int flags, const char* face, const char* url, int urlFlag,
                                            const char* okImage, const char* cancelImage) {
  if (!frame_) return nullptr;
  const int n = NextSystemNumber();
  auto* box = new CSystemMessageBox;
  frame_->RegisterObject(box);
  if (!box->IsRegistered()) {
    delete box;
    return nullptr;
  }
  box->SetHost(owner_);
  box->Show(text, ok, cancel, seconds, flags, face, okImage, cancelImage);
  if (url) box->SetUrl(url, urlFlag);
  box->Show();
  box->SetDraggable(true);
  box->MoveTo(frame_->GetScreenWidth() / 2.0, frame_->GetScreenHeight() / 2.0);
  SetDrawZ(box, 90000.0 + 2.0 * n);
  box->Invalidate();
  frame_->PlaySound("Snd_msg", 1, nullptr);
  return box;
}

CSystemMessageBox* CMessageBoxFactory::ShowMessageBox(const char* text, const EngineMessage* ok,
                                                      const EngineMessage* cancel, int seconds, int flags,
                                                      const char* face) {
  return Open(text, ok, cancel, seconds, flags, face, nullptr, 0, nullptr, nullptr);
}

CSystemMessageBox* CMessageBoxFactory::ShowQuitMessageBox(const char* text, int seconds, int flags,
                                                          const char* face) {
  if (!frame_) return nullptr;
  EngineMessage ok, cancel;
  const int id = static_cast<int>(frame_->GetId());
  MakeEngineMessage(ok, id, kEvLeaveAndClose, 0, 0);
  MakeEngineMessage(cancel, id, kEvCloseWindow, 0, 0);
  return Open(text, &ok, &cancel, seconds, flags, face, nullptr, 0, nullptr, nullptr);
}

CSystemMessageBox* CMessageBoxFactory::ShowUrlMessageBox(const char* text, const char* url, int urlFlag,
                                                         int seconds, int flags, const char* face,
                                                         const char* okImage, const char* cancelImage) {
  if (!frame_) return nullptr;
  EngineMessage ok, cancel;
  const int id = static_cast<int>(frame_->GetId());
  MakeEngineMessage(ok, id, kEvLeaveAndClose, 0, 0);
  MakeEngineMessage(cancel, id, kEvCloseWindow, 0, 0);
  return Open(text, &ok, &cancel, seconds, flags, face, url ? url : "", urlFlag, okImage, cancelImage);
}

void CMessageBoxFactory::PlaceRequestBox(CLmObject* box) {
  if (!box || !frame_) return;
  const int n = Counter(frame_);
  frame_->SetIntProperty(kBoxCounterProperty, n + 1);
  SetDrawZ(box, 90010.0 + 10.0 * n);
  const double w = frame_->GetScreenWidth();
  const double h = frame_->GetScreenHeight();
  const double bw = box->GetWidth();
  const double bh = box->GetHeight();
  box->MoveTo(w - bw / 2 - 4, h + bh / 2);
  box->Show();
  frame_->ActMoveTo(box, w - bw / 2 - 4, h - bh / 2 - 4, 15.0, 0.0, 15.0, nullptr);
  if (owner_) owner_->FlashMainWindow();
}
