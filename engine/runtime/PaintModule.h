// PaintModule (1003): the abstract painter. It owns the image cache (every image decoded once from
// the resources and handed out by pointer inside image references, numbered by serial), meters
// the frame rate, frees descriptors given back to it and re-binds image views whose image went.
// Drawing itself (back buffers, blits, presenting) belongs to the concrete painter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "engine/runtime/ImageRecords.h"
#include "engine/runtime/LmHash.h"
#include "engine/runtime/LmImageSource.h"
#include "engine/runtime/LmModule.h"

class CLmBlockPool;
class ResourceModule;
struct BlitTarget;

// Module messages.
inline constexpr int kPaintRequest = 1033;    // param1: PaintRequest*, owned by the painter from then on
inline constexpr int kPaintPresent = 1034;    // param1: device context or 0 (the concrete painter)
inline constexpr int kPaintFreeImage = 1035;  // param1: an ImageDesc made with new, given back; freed and deleted

// Class extension of every image's cache name.
inline constexpr const char* kImageClassExt = ".imge";

// Decoder numbers of the image file types.
enum : int {
  kImageBmp = 1,
  kImageGif = 2,
  kImageJpg = 3,
  kImagePng = 4,
  kImageIco = 5,
  kImageTif = 6,
  kImageTga = 7,
  kImagePcx = 8,
  kImageWbmp = 9,
  kImageWmf = 10,
  kImageMng = 17,
};

class PaintModule : public CLmModule {
 public:
  PaintModule();

  // Virtual operations, in slot order.
  ~PaintModule() override;
  int Init() override;
  void Uninit() override;
  void Update() override;
  int GetId() override { return kLmPaintModuleId; }
  const char* GetName() override { return "PaintModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam param2) override;
  std::uint32_t GetQueueLimit() override { return 999999; }
  // Tick: CLmModule's.
  virtual double GetFrameRate();
  virtual void Resize(int width, int height) = 0;
  virtual void Paint(PaintRequest* request) = 0;
  virtual void DrawItem(PaintItem* item, CLmImageSource* drawable) = 0;
  // A reference to frame `frame` of the image `name` + ".imge"; all zero when it cannot be had.
  virtual ImageRef* GetImageRef(ImageRef* out, const char* name, int frame);
  // The cached image of a full cache name, decoded on first use; null when it cannot be had.
  virtual ImageDesc* GetImage(const char* cacheName);
  // Decodes the resource of `key` and stores it; 1 on success.
  virtual int LoadImage(const ResourceKey* key) = 0;
  virtual int GetImageByName(const char* cacheName);
  // Stores a deep copy of the referenced image under `name` + ".imge" (never replacing).
  virtual void AddImageCopy(const ImageRef* ref, const char* name);
  virtual void DrawToBackground(const ImageRef* ref, int x, int y, int width, int height, double angle) = 0;
  virtual void FillBackground(std::uint32_t colour) = 0;  // 0x00BBGGRR
  virtual void GetBackBuffer(BlitTarget* out) = 0;
  virtual int GetViewWidth() { return viewWidth_; }
  virtual int GetViewHeight() { return viewHeight_; }
  // Decodes an image file of the type whose extension hashes to `typeHash`; 1 on success (a file
  // the decoder cannot read still succeeds, as a zero-size image).
  virtual int DecodeImageFile(const void* data, std::uint32_t size, std::uint32_t typeHash, ImageDesc* out);
  // 0 for data that is not pps, is damaged or has byte elements.
  virtual int DecodePps(const void* data, std::uint32_t size, ImageDesc* out);
  virtual void CopyImageDesc(ImageDesc* out, const ImageDesc* source) = 0;
  virtual std::uint32_t GetLastSerial() { return lastSerial_; }
  // Gives `desc` the next serial and stores a copy of it under `key`; the cache owns its buffers
  // from then on. When the key is cached already, the offered image is freed instead (0).
  virtual int AddImage(const ResourceKey& key, ImageDesc* desc);
  virtual void FreeImageByName(const char* name);
  // Binds a stale image view to its image again, at most once a second; 1 when it was bound.
  // Drawables that are not image views have nothing to bind (0).
  virtual int RefreshImageView(CLmImageSource* drawable);
  virtual void FreeImageDesc(ImageDesc* desc) = 0;

  int GetDisplayBits() const { return displayBits_; }
  std::size_t CachedCount() const { return cache_.size(); }
  ImageDesc* FindCached(const ResourceKey& key) const;

 protected:
  // LoadImage as every painter does it: from ResourceModule's bytes (freed after one attempt)
  // through DecodeImageFile into the cache.
  int LoadImageFromResources(const ResourceKey* key);
  ResourceModule* GetResources() const { return resources_; }

  int displayBits_ = 32;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  int viewX_ = 0;
  int viewY_ = 0;

 private:
  void MeterFrameRate();

  ResourceModule* resources_ = nullptr;
  std::uint32_t lastUpdateTime_ = 0;
  double rateSum_ = 0.0;
  std::uint32_t updateCount_ = 0;
  std::uint32_t lastSerial_ = 1;
  std::map<ResourceKey, ImageDesc*, ResourceKeyLess> cache_;
  CLmBlockPool* recordPool_ = nullptr;
};
