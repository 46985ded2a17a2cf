// The painter's abstract base (module 1003) with its image cache, as small as the GDI painter
// needs it, and the image view interface the painter draws. The full base (decoders for every
// image type, the record pool) replaces this file once it is in; the slot order is the same.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/runtime/BlitGeometry.h"
#include "engine/runtime/ImageRecords.h"
#include "engine/runtime/LmHash.h"
#include "engine/runtime/LmModule.h"

class ResourceModule;

// What an engine object shows. Slots: destructor, IsHidden, HitTestPixel, IsValid.
class CLmImageSource {
 public:
  virtual ~CLmImageSource() = default;
  virtual int IsHidden() = 0;
  virtual int HitTestPixel(int x, int y) = 0;
  virtual int IsValid() { return 1; }

 protected:
  std::uint32_t sourceWord_ = 0;  // not used by the view
};

// The one image source: a reference into the image cache or a canvas.
class CLmImageView : public CLmImageSource {
 public:
  int IsHidden() override { return 0; }
  int HitTestPixel(int x, int y) override;
  int IsValid() override { return ref_.image != nullptr && ref_.serial == ref_.image->serial; }
  virtual void SetImageRef(const ImageRef* ref) { ref_ = *ref; }
  virtual ImageDesc* GetImage() { return ref_.image; }
  virtual void SetImage(ImageDesc* image) { ref_.image = image; }
  virtual ImageRef* GetImageRef(ImageRef* out) {
    *out = ref_;
    return out;
  }
  std::uint32_t GetSerial() const { return ref_.serial; }
  void SetSerial(std::uint32_t serial) { ref_.serial = serial; }
  std::uint32_t LastRefresh() const { return lastRefresh_; }
  void SetLastRefresh(std::uint32_t t) { lastRefresh_ = t; }
  const ImageRef& Ref() const { return ref_; }

 private:
  std::uint32_t lastRefresh_ = 0;
  ImageRef ref_{};
};

inline constexpr int kPaintRequest = 1033;    // param1: PaintRequest*, owned by the painter
inline constexpr int kPaintPresent = 1034;    // param1: a paint target or 0 (the engine window)
inline constexpr int kPaintFreeImage = 1035;  // param1: ImageDesc* to clear and delete

class PaintModule : public CLmModule {
 public:
  PaintModule();
  ~PaintModule() override;

  int Init() override;
  void Uninit() override;
  void Update() override;
  int GetId() override { return kLmPaintModuleId; }
  const char* GetName() override { return "PaintModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam param2) override;
  std::uint32_t GetQueueLimit() override { return 999999; }

  // Virtual operations added here, in slot order.
  virtual double GetFrameRate();
  virtual void Resize(int width, int height) = 0;
  virtual void Paint(PaintRequest* request) = 0;
  virtual void DrawItem(PaintItem* item, CLmImageSource* drawable) = 0;
  virtual ImageRef* GetImageRef(ImageRef* out, const char* name, int frame);
  virtual ImageDesc* GetImage(const char* cacheName);
  virtual int LoadImage(const ResourceKey* key) = 0;
  virtual int GetImageByName(const char* cacheName);
  virtual void AddImageCopy(const ImageRef* ref, const char* name);
  virtual void DrawToBackground(const ImageRef* ref, int x, int y, int width, int height, double angle) = 0;
  virtual void FillBackground(std::uint32_t colour) = 0;
  virtual void GetBackBuffer(BlitTarget* out) = 0;
  virtual int GetViewWidth() { return viewWidth_; }
  virtual int GetViewHeight() { return viewHeight_; }
  virtual int DecodeImageFile(const std::uint8_t* data, std::uint32_t size, std::uint32_t typeHash, ImageDesc* out);
  virtual int DecodePps(const std::uint8_t* data, std::uint32_t size, ImageDesc* out);
  virtual void CopyImageDesc(ImageDesc* out, const ImageDesc* source) = 0;
  virtual std::uint32_t GetLastSerial() { return lastSerial_; }
  virtual void AddImage(ResourceKey key, ImageDesc* desc);
  virtual void FreeImageByName(const char* name);
  virtual int RefreshImageView(CLmImageSource* view);
  virtual void FreeImageDesc(ImageDesc* desc) = 0;

  std::size_t CachedCount() const { return cache_.size(); }

 protected:
  ResourceModule* Resources() const { return resources_; }
  int displayBits_ = 32;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  std::int32_t viewX_ = 0;
  std::int32_t viewY_ = 0;

 private:
  ResourceModule* resources_ = nullptr;
  std::uint32_t lastUpdateTime_ = 0;
  double rateSum_ = 0;
  std::uint32_t updateCount_ = 0;
  std::uint32_t lastSerial_ = 1;
  ImageDesc* TakeRecord();
  void GiveBack(ImageDesc* record);

  std::map<ResourceKey, ImageDesc*, ResourceKeyLess> cache_;
  std::vector<ImageDesc*> spare_;
};
