/*
 * Keeps decoded images in a cache for the painter and lets image views test and renew their
 * reference to them. GetImageRef and RefreshImageView look in the cache first and call LoadImage
 * on a miss; AddImage is what puts an image in. Records leaving the cache go through GiveBack to a
 * spare list and come back through TakeRecord, so a pointer held by a view stays readable until
 * the module is destroyed. Comparing serials then shows whether the record still holds the same
 * image.
 */
#include "engine/runtime/PaintModuleBase.h"

#include <cstring>
#include <string>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/PpsImage.h"
#include "engine/runtime/ResourceModule.h"

// Takes x and y relative to the view and returns 1 when that pixel is visible; points outside the
// view or the image give 0.
int CLmImageView::HitTestPixel(int x, int y) {
  const ImageDesc* d = ref_.image;
  if (!d || x < 0 || y < 0 || x >= ref_.width || y >= ref_.height) return 0;
  const std::int64_t px = ref_.sourceX + x, py = ref_.sourceY + y;
  if (px < 0 || py < 0 || px >= d->width || py >= d->height || !d->pixels) return 0;
  const std::uint32_t bpp = ImagePixelBytes(*d);
  const std::int64_t frames = d->frameCount ? d->frameCount : 1;
  const std::int64_t frame = ref_.frame % frames;
  // Frames lie one below the other in a single block. For a 10 by 5 image with four bytes per
  // pixel, frame 2, point (3, 1) lies at ((2 * 5 + 1) * 10 + 3) * 4 = 452.
  const std::uint64_t at = static_cast<std::uint64_t>((frame * d->height + py) * d->width + px) * bpp;
  if (at + bpp > d->byteSize) return 0;
  const std::uint8_t* p = d->pixels + at;
  // Four-byte pixels go by alpha alone, pairs need an index other than the key and some alpha, and
  // single bytes only have the index to go by.
  if (bpp == 4) return p[3] != 0;
  if (bpp == 2) return p[0] != d->colourKey && p[1] != 0;
  return p[0] != d->colourKey;
}

PaintModule::PaintModule() { SetFlags(0x10); }

// The derived painter is gone by now, so the free function ClearImageDesc stands in for the pure
// virtual FreeImageDesc. Spare records were emptied by GiveBack and need only the delete.
PaintModule::~PaintModule() {
  for (auto& [key, desc] : cache_) {
    ClearImageDesc(desc);
    delete desc;
  }
  for (ImageDesc* d : spare_) delete d;
}

// Records of freed images stay allocated (cleared, serial 0) and are used again, so a view that
// still points at one sees a changed serial instead of freed memory.
ImageDesc* PaintModule::TakeRecord() {
  if (spare_.empty()) return new ImageDesc{};
  ImageDesc* d = spare_.back();
  spare_.pop_back();
  return d;
}

void PaintModule::GiveBack(ImageDesc* d) {
  // The buffers must be released before the record is reset, because the reset wipes the pointers
  // to them.
  FreeImageDesc(d);
  *d = ImageDesc{};
  spare_.push_back(d);
}

int PaintModule::Init() {
  displayBits_ = 32;  // the display service takes 32-bit frames whatever the screen is
  resources_ = static_cast<ResourceModule*>(GetModule(kLmResourceModuleId));
  return resources_ ? 1 : 0;
}

// Records move to the spare list and are deleted only by the destructor, so views may outlast this
// call.
void PaintModule::Uninit() {
  for (auto& [key, desc] : cache_) GiveBack(desc);
  cache_.clear();
}

void PaintModule::Update() {
  DrainMessages();
  const std::uint32_t now = GetLastUpdate();
  const std::uint32_t dt = now - lastUpdateTime_;
  ++updateCount_;
  // Two updates in the same millisecond would divide by zero, so they count as 999.99.
  const double rate = dt == 0 ? 999.99 : 1000.0 / dt;
  // From the 100th update the sum fades by 1% each time and approaches 100 times the recent rate.
  // At steady 20 ms it goes from 4950 to 4950.5, which reads as 49.505.
  if (updateCount_ < 100) rateSum_ += rate;
  else rateSum_ = rateSum_ - rateSum_ * 0.01 + rate;
  lastUpdateTime_ = now;
}

double PaintModule::GetFrameRate() {
  if (updateCount_ == 0) return 0;
  return updateCount_ < 100 ? rateSum_ / updateCount_ : rateSum_ * 0.01;
}

int PaintModule::OnModuleMessage(int code, LmParam param1, LmParam) {
  if (code == kPaintRequest) {
    Paint(reinterpret_cast<PaintRequest*>(param1));
  } else if (code == kPaintFreeImage) {
    auto* desc = reinterpret_cast<ImageDesc*>(param1);
    if (desc) {
      FreeImageDesc(desc);
      delete desc;
    }
  }
  return 0;
}

namespace {
// A null name gives just ".imge", so FreeImageByName(nullptr) looks for that key.
std::string CacheName(const char* name) { return std::string(name ? name : "") + ".imge"; }
}  // namespace

ImageDesc* PaintModule::GetImage(const char* cacheName) {
  const ResourceKey key = MakeResourceKey(cacheName ? cacheName : "");
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  if (!LoadImage(&key)) return nullptr;
  it = cache_.find(key);
  return it == cache_.end() ? nullptr : it->second;
}

// Clears `out` before any check, so `out` must not be null and a failure leaves an empty
// reference.
ImageRef* PaintModule::GetImageRef(ImageRef* out, const char* name, int frame) {
  *out = ImageRef{};
  if (!name || std::strlen(name) >= 255) return out;
  const std::string cacheName = CacheName(name);
  ImageDesc* d = GetImage(cacheName.c_str());
  if (!d) return out;
  out->serial = d->serial;
  out->image = d;
  out->width = d->width;
  out->height = d->height;
  // Negative frames become 0 and large ones wrap, so 7 in a three-frame image gives 1.
  out->frame = d->frameCount ? (frame < 0 ? 0 : frame) % d->frameCount : 0;
  out->matteColour = kNoMatte;
  out->key = MakeResourceKey(cacheName);
  return out;
}

int PaintModule::GetImageByName(const char* cacheName) {
  const ResourceKey key = MakeResourceKey(cacheName ? cacheName : "");
  return LoadImage(&key);
}

void PaintModule::AddImageCopy(const ImageRef* ref, const char* name) {
  if (!ref || !ref->image || !name) return;
  ImageDesc copy{};
  ::CopyImageDesc(ref->image, &copy, 1);
  AddImage(MakeResourceKey(CacheName(name)), &copy);
}

int PaintModule::DecodeImageFile(const std::uint8_t* data, std::uint32_t size, std::uint32_t typeHash,
                                 ImageDesc* out) {
  // Only the engine's own format here; the other types come with the full image decoders.
  if (typeHash == TypeHash(".pps")) return DecodePps(data, size, out);
  return 0;
}

int PaintModule::DecodePps(const std::uint8_t* data, std::uint32_t size, ImageDesc* out) {
  if (!data) return 0;
  // DecodePpsImage writes `out` only when the whole block was accepted, so there is nothing to
  // release on this failure.
  if (!DecodePpsImage(data, size, out)) return 0;
  if (out->flags & kImgPpsBytes) {
    ClearImageDesc(out);
    return 0;
  }
  return 1;
}

// The record takes over the buffers of `desc`. When the key is already cached, emplace stores
// nothing and GiveBack frees the new buffers while the old image stays. Either way the caller must
// not use those buffers again.
void PaintModule::AddImage(ResourceKey key, ImageDesc* desc) {
  desc->serial = ++lastSerial_;
  desc->timeAdded = lastUpdateTime_;
  ImageDesc* record = TakeRecord();
  *record = *desc;
  if (!cache_.emplace(key, record).second) GiveBack(record);
}

void PaintModule::FreeImageByName(const char* name) {
  auto it = cache_.find(MakeResourceKey(CacheName(name)));
  if (it == cache_.end()) return;
  GiveBack(it->second);
  cache_.erase(it);
}

int PaintModule::RefreshImageView(CLmImageSource* source) {
  auto* view = dynamic_cast<CLmImageView*>(source);
  if (!view) return 0;
  const std::uint32_t serial = view->GetSerial();
  if (serial == 0 || serial == 1) return 0;
  const std::uint32_t now = GetCore() ? GetCore()->Now() : 0;
  if (now - view->LastRefresh() < 1000) return 0;
  // Set before the load, so a failing image is not tried again for a second.
  view->SetLastRefresh(now);
  const ResourceKey key = view->Ref().key;
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    if (!LoadImage(&key)) return 0;
    it = cache_.find(key);
    if (it == cache_.end()) return 0;
  }
  view->SetImage(it->second);
  view->SetSerial(it->second->serial);
  return 1;
}
