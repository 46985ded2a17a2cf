/*
 * Creates message boxes inside the frame's window, registers them with the frame and stacks them
 * by a counter kept as a frame property. The calls for system boxes prepare the button messages
 * where needed and go through Open; a quit request fills its own kind of box and leaves stacking
 * and sliding in to PlaceRequestBox. Its buttons send kEvQuitAnswer to the frame, which must pass
 * its messages to HandleMessage for the answer to reach the owner.
 */
#include "frame/ui/MessageBoxFactory.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/LmSceneObject.h"
#include "frame/ui/RequestBoxes.h"

namespace {

int Counter(CLmSceneObject* frame) {
  // The frame sets the counter to 1 when it starts; a core without it starts there too.
  const int value = frame->GetIntProperty(kBoxCounterProperty);
  return value < 1 ? 1 : value;
}

}  // namespace

int CMessageBoxFactory::NextSystemNumber() {
  // With the counter unset or at 1, the first call stores and answers 2.
  const int n = Counter(frame_) + 1;
  frame_->SetIntProperty(kBoxCounterProperty, n);
  return n;
}

CSystemMessageBox* CMessageBoxFactory::Open(const char* text, const EngineMessage* ok, const EngineMessage* cancel,
                                            int seconds, int flags, const char* face, const char* url, int urlFlag,
                                            const char* okImage, const char* cancelImage) {
  if (!frame_) return nullptr;
  // The number is used up even if registration then fails; only the rising order matters, so a gap
  // does no harm.
  const int n = NextSystemNumber();
  auto* box = new CSystemMessageBox;
  frame_->RegisterObject(box);
  if (!box->IsRegistered()) {
    delete box;
    return nullptr;
  }
  box->SetHost(owner_);
  box->Show(text, ok, cancel, seconds, flags, face, okImage, cancelImage);
  // Null marks a box without an address. ShowUrlMessageBox replaces null by an empty text, so its
  // urlFlag is handed on in either case.
  if (url) box->SetUrl(url, urlFlag);
  box->Show();
  box->SetDraggable(true);
  box->MoveTo(frame_->GetScreenWidth() / 2.0, frame_->GetScreenHeight() / 2.0);
  // Two steps for each number: 2 gives 90004 and 3 gives 90006, so a later system box lies above
  // an earlier one.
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
  // Tested here as well as in Open, because the frame's id is needed first.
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
  // Takes the value before raising it, unlike NextSystemNumber. With steps of 10, a counter of 1
  // gives 90020 and 2 gives 90030.
  const int n = Counter(frame_);
  frame_->SetIntProperty(kBoxCounterProperty, n + 1);
  SetDrawZ(box, 90010.0 + 10.0 * n);
  const double w = frame_->GetScreenWidth();
  const double h = frame_->GetScreenHeight();
  const double bw = box->GetWidth();
  const double bh = box->GetHeight();
  // Starts with the box's top edge on the lower edge of the screen, just out of view, and slides
  // up until 4 remain at the right and below. On 800 x 600 a box of 200 x 100 moves its centre
  // from 696, 650 to 696, 546.
  box->MoveTo(w - bw / 2 - 4, h + bh / 2);
  box->Show();
  frame_->ActMoveTo(box, w - bw / 2 - 4, h - bh / 2 - 4, 15.0, 0.0, 15.0, nullptr);
  if (owner_) owner_->FlashMainWindow();
}

CQuitRequestBox* CMessageBoxFactory::ShowQuitRequest(const std::uint8_t* record, std::size_t size) {
  constexpr std::size_t kReasonAt = 20, kReasonField = 64;
  // A record of exactly 20 bytes passes and yields an empty reason.
  if (!frame_ || !owner_ || !record || size < kReasonAt) return nullptr;
  // The id is stored low byte first: 0x10, 0x27, 0, 0 reads as 10000. Putting it together from
  // bytes works at any alignment.
  const std::uint32_t userId = static_cast<std::uint32_t>(record[0]) | static_cast<std::uint32_t>(record[1]) << 8 |
                               static_cast<std::uint32_t>(record[2]) << 16 |
                               static_cast<std::uint32_t>(record[3]) << 24;
  const std::optional<std::string> name = owner_->FindUserName(userId);
  // For a user the owner cannot name no box opens and no answer is sent.
  if (!name) return nullptr;
  // At most 64 bytes and not past the record's end: 50 bytes leave 30 for the reason. strnlen
  // stops at the first zero, so the text need not be terminated.
  const std::size_t field = std::min(kReasonField, size - kReasonAt);
  const char* at = reinterpret_cast<const char*>(record + kReasonAt);
  const std::string reason(at, strnlen(at, field));
  const std::string portrait = owner_->GetPortraitImage(userId);

  auto* box = new CQuitRequestBox;
  frame_->RegisterObject(box);
  if (!box->IsRegistered()) {
    delete box;
    return nullptr;
  }
  box->SetHost(owner_);
  EngineMessage agree, refuse;
  const int id = static_cast<int>(frame_->GetId());
  // Both answers carry the requester's id, so several open requests can be told apart.
  MakeEngineMessage(agree, id, kEvQuitAnswer, static_cast<LmParam>(userId), 1);
  MakeEngineMessage(refuse, id, kEvQuitAnswer, static_cast<LmParam>(userId), 0);
  box->ShowRequest(name->c_str(), reason.c_str(), portrait.empty() ? nullptr : portrait.c_str(), &agree, &refuse, 30);
  box->SetDraggable(true);
  // Provisional: PlaceRequestBox below sets the final drawing order from the counter.
  SetDrawZ(box, 90000.0);
  box->Invalidate();
  frame_->PlaySound("SndHi", 1, nullptr);
  PlaceRequestBox(box);
  return box;
}

bool CMessageBoxFactory::HandleMessage(const EngineMessage& message) {
  if (message.code != kEvQuitAnswer) return false;
  // Any value but 0 counts as agreement and is sent as 1. The message is reported as handled even
  // without an owner.
  if (owner_) owner_->SendQuitAnswer(static_cast<std::uint32_t>(message.param1), message.param2 ? 1 : 0);
  return true;
}
