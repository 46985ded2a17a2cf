/*
 * Serves decoded images to the painter from a cache keyed by resource. A request by name goes from
 * GetImageRef to GetImage and, on a miss, through the LoadImage of the concrete painter to the
 * decoders and then to AddImage, which numbers the image and takes over its buffers. The cache
 * hands out raw pointers, so a reference also carries a serial and a key, with which
 * RefreshImageView can bind a view again. Init has to run before images can be stored, because it
 * creates the pool that holds their records. Updates also feed a running frame rate.
 */
#include "engine/runtime/PaintModule.h"

#include <cstring>
#include <string>

#include "engine/runtime/GameCore.h"
#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/PpsImage.h"
#include "engine/runtime/ResourceModule.h"
#include "platform/image/Image.h"

namespace {

constexpr std::uint32_t kImageRecordsPerBlock = 64;
// Milliseconds between two attempts to bind a view again, counted whether or not the attempt
// worked.
constexpr std::uint32_t kRefreshInterval = 1000;
// A bare name and ".imge" must fit the 260-byte name buffer with its terminator.
constexpr std::size_t kMaxBareName = 254;

// Turns "hero" into "hero.imge". A null or overlong name gives false and leaves `out` as it was.
bool CacheNameOf(const char* bareName, std::string* out) {
  if (!bareName) return false;
  const std::size_t n = std::strlen(bareName);
  if (n > kMaxBareName) return false;
  out->assign(bareName, n);
  out->append(kImageClassExt);
  return true;
}

struct FileType {
  const char* ext;
  int decoder;  // 0: pps
  plat::ImageFormat format;
};

// DecodeImageFile tests for decoder 0 before it reads the format, so the format in the .pps row
// has no effect.
const FileType kFileTypes[] = {
    {".bmp", kImageBmp, plat::ImageFormat::Bmp},   {".gif", kImageGif, plat::ImageFormat::Gif},
    {".jpg", kImageJpg, plat::ImageFormat::Jpg},   {".jpeg", kImageJpg, plat::ImageFormat::Jpg},
    {".png", kImagePng, plat::ImageFormat::Png},   {".ico", kImageIco, plat::ImageFormat::Ico},
    {".tif", kImageTif, plat::ImageFormat::Tif},   {".tga", kImageTga, plat::ImageFormat::Tga},
    {".pcx", kImagePcx, plat::ImageFormat::Pcx},   {".wbmp", kImageWbmp, plat::ImageFormat::Wbmp},
    {".wmf", kImageWmf, plat::ImageFormat::Wmf},   {".mng", kImageMng, plat::ImageFormat::Mng},
    {".pps", 0, plat::ImageFormat::Bmp},
};

const FileType* FileTypeOf(std::uint32_t typeHash) {
  for (const FileType& t : kFileTypes) {
    if (TypeHash(t.ext) == typeHash) return &t;
  }
  return nullptr;
}

// Fills `out` from what the decoder gave; false when the result does not fit the record or
// memory runs out (`out` is then left clear).
bool FillFromDecoded(const plat::DecodedImage& img, bool icon, ImageDesc* out) {
  std::uint32_t flags = 0;
  if (img.transparent) flags |= kImgTransparent;
  if (img.alphaValid) flags |= kImgAlpha;
  std::size_t frames = icon ? 1 : img.frames.size();
  // The record keeps width, height and frame count in 16 bits, so larger values are refused rather
  // than cut.
  if (frames > 0xFFFF || img.width > 0xFFFF || img.height > 0xFFFF) return false;
  if (frames > 1) flags |= kImgDurations;
  if (frames < 1) frames = 1;
  // An image without frames was raised to one frame just above, so this check turns it away before
  // frames[0] is read.
  if (img.frames.size() < frames) return false;
  const std::size_t framePixels = std::size_t(img.width) * img.height;
  const std::size_t paletteCount = img.palette.size() / 3;
  // A palette of 1 to 256 colours means one index byte per pixel; otherwise the pixels are taken
  // as four bytes each.
  const bool indexed = paletteCount >= 1 && paletteCount <= 256;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t need = framePixels * (indexed ? 1 : 4);
    if (img.frames[f].pixels.size() != need) return false;
  }

  ImageDesc d{};
  d.width = std::uint16_t(img.width);
  d.height = std::uint16_t(img.height);
  d.frameCount = std::uint16_t(frames);
  std::size_t bytes = framePixels * frames;
  if (indexed) {
    flags |= kImgIndexed;
    // Indexed pixels with alpha are stored as pairs of index and alpha, so a 10 by 10 frame takes
    // 200 bytes.
    if (flags & kImgAlpha) bytes *= 2;
    d.paletteCount = std::uint16_t(paletteCount);
    d.palette = static_cast<std::uint8_t*>(AllocImageBlock(paletteCount * 3));
    if (!d.palette) return false;
    std::memcpy(d.palette, img.palette.data(), paletteCount * 3);
    d.colourKey = img.transparent ? img.transparentIndex : kNoColourKeyIndex;
  } else {
    bytes *= 4;
    if (img.transparent) {
      const std::uint32_t c = img.transparentColour;
      // Swaps the first and third colour bytes: 0x112233 is stored as 0x332211.
      d.colourKey = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
  }
  d.flags = flags;
  // byteSize is a 32-bit field. The palette may be allocated by now, so failures from here on
  // clear the descriptor.
  if (bytes > 0xFFFFFFFFu) {
    ClearImageDesc(&d);
    return false;
  }
  d.byteSize = std::uint32_t(bytes);
  d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(bytes));
  if (frames > 1) d.durations = static_cast<std::uint32_t*>(AllocImageBlock(frames * 4));
  if (!d.pixels || (frames > 1 && !d.durations)) {
    ClearImageDesc(&d);
    return false;
  }

  std::size_t counted = 0;
  std::uint8_t* to = d.pixels;
  for (std::size_t f = 0; f < frames; ++f) {
    const plat::DecodedFrame& frame = img.frames[f];
    if (frames > 1) {
      const std::uint64_t ms = std::uint64_t(frame.delayCs) * 10;
      // Delays arrive in hundredths of a second: 7 becomes 70 ms, while 0 is stored as 40 ms.
      d.durations[f] = ms == 0 ? 40 : std::uint32_t(ms);
    }
    const std::uint8_t* from = frame.pixels.data();
    if (indexed) {
      for (std::size_t i = 0; i < framePixels; ++i) {
        *to++ = from[i];
        if (flags & kImgAlpha) {
          *to++ = i < frame.alpha.size() ? frame.alpha[i] : 255;
        } else if (img.transparent && from[i] == img.transparentIndex) {
          // Only counts the pixel; its index stays in place and colourKey tells which index is
          // see-through.
          ++counted;
        }
      }
    } else {
      for (std::size_t i = 0; i < framePixels; ++i, from += 4, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        if (flags & kImgAlpha) {
          to[3] = from[3];
        } else if ((flags & kImgTransparent) &&
                   ((std::uint32_t(from[2]) << 16) | (from[1] << 8) | from[0]) == img.transparentColour) {
          to[3] = 0;
          ++counted;
        } else {
          to[3] = 255;
        }
      }
    }
  }
  // A transparent colour that no pixel uses loses its flag. With alpha nothing is counted, so the
  // flag stays as decoded.
  if (!(flags & kImgAlpha) && counted == 0) d.flags &= ~kImgTransparent;
  *out = d;
  return true;
}

}  // namespace

PaintModule::PaintModule() {
  SetInterval(10);
  SetFlags(0x10);
}

// Uses ClearImageDesc because FreeImageDesc is pure virtual here and the derived painter is
// already gone when this body runs.
PaintModule::~PaintModule() {
  // A module destroyed without Uninit still gives its images back.
  for (auto& entry : cache_) ClearImageDesc(entry.second);
  cache_.clear();
  delete recordPool_;
}

// Without a resource module this returns 0 before it makes a pool, and AddImage refuses images
// while there is no pool. The resource module is borrowed, the pool is owned.
int PaintModule::Init() {
  displayBits_ = 32;  // the display surface is always 32-bit
  resources_ = dynamic_cast<ResourceModule*>(GetModule(kLmResourceModuleId));
  if (!resources_) return 0;
  if (!recordPool_) recordPool_ = new CLmBlockPool;
  recordPool_->Init(sizeof(ImageDesc), kImageRecordsPerBlock);
  return 1;
}

// Frees the buffers first, while the records that point at them still exist in the pool. It calls
// the painter's own FreeImageDesc, so it has to run before the painter is destroyed. A later Init
// makes a new pool.
void PaintModule::Uninit() {
  for (auto& entry : cache_) FreeImageDesc(entry.second);
  cache_.clear();
  if (recordPool_) {
    recordPool_->Reset();
    delete recordPool_;
    recordPool_ = nullptr;
  }
}

void PaintModule::Update() {
  DrainMessages();
  MeterFrameRate();
}

// Sums the first 99 rates, then lets the sum lose 1% before each new rate, so it settles near 100
// times the recent average. With steady 10 ms updates the sum is 9900 after 99 updates and 9901
// after the next, which GetFrameRate reports as 99.01. Two updates at the same time count as
// 999.99, which avoids a division by zero.
void PaintModule::MeterFrameRate() {
  const std::uint32_t now = GetLastUpdate();
  const std::uint32_t dt = now - lastUpdateTime_;
  ++updateCount_;
  const double rate = dt == 0 ? 999.99 : 1000.0 / dt;
  if (updateCount_ < 100) {
    rateSum_ += rate;
  } else {
    rateSum_ = rateSum_ - rateSum_ * 0.01 + rate;
  }
  lastUpdateTime_ = now;
}

double PaintModule::GetFrameRate() {
  if (updateCount_ == 0) return 0.0;
  return updateCount_ < 100 ? rateSum_ / updateCount_ : rateSum_ * 0.01;
}

int PaintModule::OnModuleMessage(int code, LmParam param1, LmParam) {
  if (code == kPaintRequest) {
    Paint(reinterpret_cast<PaintRequest*>(param1));
  } else if (code == kPaintFreeImage) {
    auto* desc = reinterpret_cast<ImageDesc*>(param1);
    if (desc) {
      // Releases the buffers, then the descriptor itself. Cached records belong to the pool, so
      // they must not be sent here.
      FreeImageDesc(desc);
      delete desc;
    }
  }
  return 0;
}

ImageDesc* PaintModule::FindCached(const ResourceKey& key) const {
  auto it = cache_.find(key);
  return it == cache_.end() ? nullptr : it->second;
}

ImageRef* PaintModule::GetImageRef(ImageRef* out, const char* name, int frame) {
  if (!out) return out;
  *out = ImageRef{};
  std::string cacheName;
  if (!CacheNameOf(name, &cacheName)) return out;
  ImageDesc* image = GetImage(cacheName.c_str());
  if (!image) return out;
  out->serial = image->serial;
  out->image = image;
  out->width = image->width;
  out->height = image->height;
  // Frame numbers wrap: frame 7 of a three-frame image is frame 1.
  out->frame = image->frameCount > 0 ? frame % image->frameCount : 0;
  out->matteColour = kNoMatte;
  out->key = MakeResourceKey(cacheName);
  return out;
}

ImageDesc* PaintModule::GetImage(const char* cacheName) {
  if (!cacheName) return nullptr;
  const ResourceKey key = MakeResourceKey(cacheName);
  if (ImageDesc* found = FindCached(key)) return found;
  if (!LoadImage(&key)) return nullptr;
  // Looks the key up again because LoadImage returns only a status, and AddImage may have declined
  // to store the image.
  return FindCached(key);
}

// The result tells whether decoding worked, not whether AddImage stored the image, so callers
// search the cache afterwards.
int PaintModule::LoadImageFromResources(const ResourceKey* key) {
  if (!key || !resources_ || !resources_->Exists(*key)) return 0;
  ResourceRecord* entry = resources_->GetData(*key);
  if (!entry) return 0;
  ImageDesc local{};
  const int ok = entry->data ? DecodeImageFile(entry->data, entry->length, entry->typeHash, &local) : 0;
  entry->FreeData();  // the cache keeps the decoded form only
  if (!ok) return 0;
  local.serial = 0;
  local.gridColumns = 1;
  AddImage(*key, &local);
  return 1;
}

int PaintModule::GetImageByName(const char* cacheName) {
  if (!cacheName) return 0;
  const ResourceKey key = MakeResourceKey(cacheName);
  // Skips the cache lookup that GetImage does and asks for a load at once.
  return LoadImage(&key);
}

void PaintModule::AddImageCopy(const ImageRef* ref, const char* name) {
  std::string cacheName;
  if (!ref || !ref->image || !CacheNameOf(name, &cacheName)) return;
  ImageDesc copy{};
  CopyImageDesc(&copy, ref->image);
  // AddImage takes over the buffers of the copy, or frees them when the name is taken, so nothing
  // is released here.
  AddImage(MakeResourceKey(cacheName), &copy);
}

int PaintModule::DecodeImageFile(const void* data, std::uint32_t size, std::uint32_t typeHash, ImageDesc* out) {
  if (!data || !out) return 0;
  const FileType* type = FileTypeOf(typeHash);
  if (!type) return 0;
  // A pps failure is reported as 0, unlike the failures of the other types below.
  if (type->decoder == 0) return DecodePps(data, size, out);
  plat::DecodedImage img;
  ImageDesc result{};
  if (!plat::DecodeImage(data, size, type->format, &img) ||
      !FillFromDecoded(img, type->decoder == kImageIco, &result)) {
    // What the decoder cannot read becomes an empty image.
    result = ImageDesc{};
    // The empty image counts as decoded, so LoadImageFromResources caches it and later lookups
    // find it instead of decoding the file again.
    result.frameCount = 1;
  }
  *out = result;
  return 1;
}

// Decodes into a local descriptor, so `out` changes only on success.
int PaintModule::DecodePps(const void* data, std::uint32_t size, ImageDesc* out) {
  if (!data || !out) return 0;
  ImageDesc decoded{};
  if (DecodePpsImage(data, size, &decoded) == 0) return 0;
  if (decoded.flags & kImgPpsBytes) {
    ClearImageDesc(&decoded);
    return 0;
  }
  *out = decoded;
  return 1;
}

// The serial starts at 1, so the first image gets 2 and stays clear of the values 0 and 1 that
// RefreshImageView skips. A refused image uses up a number too. The record shares its buffers with
// `desc`, so the caller must not free them afterwards.
int PaintModule::AddImage(const ResourceKey& key, ImageDesc* desc) {
  if (!desc) return 0;
  desc->serial = ++lastSerial_;
  desc->timeAdded = GetLastUpdate();
  auto* record = recordPool_ ? static_cast<ImageDesc*>(recordPool_->Alloc(sizeof(ImageDesc))) : nullptr;
  if (!record || cache_.count(key)) {
    FreeImageDesc(desc);
    if (record) recordPool_->Free(record);
    return 0;
  }
  *record = *desc;
  cache_.emplace(key, record);
  return 1;
}

void PaintModule::FreeImageByName(const char* name) {
  std::string cacheName;
  if (!CacheNameOf(name, &cacheName)) return;
  auto it = cache_.find(MakeResourceKey(cacheName));
  if (it == cache_.end()) return;
  FreeImageDesc(it->second);
  // The pool exists whenever the cache has an entry, since AddImage stores nothing without it and
  // Uninit empties both.
  recordPool_->Free(it->second);
  cache_.erase(it);
}

int PaintModule::RefreshImageView(CLmImageSource* drawable) {
  auto* view = dynamic_cast<CLmImageView*>(drawable);
  if (!view) return 0;
  const std::uint32_t serial = view->GetSerial();
  if (serial == 0 || serial == 1) return 0;
  const std::uint32_t now = GetCore() ? GetCore()->Now() : GetLastUpdate();
  // The unsigned difference survives a wrap of the clock: from 4294967000 to 500 it gives 796.
  if (now - view->GetLastRefresh() < kRefreshInterval) return 0;
  // The time is noted before loading, so an image that cannot be loaded is tried once per interval
  // and not on each call.
  view->SetLastRefresh(now);
  ResourceKey key;
  view->GetKey(&key);
  ImageDesc* image = FindCached(key);
  if (!image) {
    if (!LoadImage(&key)) return 0;
    image = FindCached(key);
    if (!image) return 0;
  }
  view->SetImage(image);
  view->SetSerial(image->serial);
  return 1;
}
