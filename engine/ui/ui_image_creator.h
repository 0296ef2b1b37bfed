// UIImageCreator: the kit's image creator. Images never come from loose
// files: an ".omTex" file name (any case) names the engine texture resource
// of its file title (or, when that is missing, title + "_alt"), and an
// "img://Res:<name>" URL ("Res:" in any case) the texture resource <name>.
// Each names an image source over texture references, shared through the
// image cache by name; a source picks its texture when asked (the main one
// when bound, else the alternative), so a texture streamed in later is
// taken up by the next kit texture made from the source.
//
// Other "img://" URLs are served by the UI services: the device texture
// they give for the text after "img://" becomes an external image source;
// without services, or when they give none, such URLs give no image (logged
// once).
//
// Threads: any (the loader's workers included); the cache is guarded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/uikit/sui_render.h"
#include "platform/uikit/sui_states.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IUIServices;
class o3dTexture;
class ResourceObject;
namespace sui {
class MovieDef;
}
class ResourceRef;
class UITextureImageSource;
struct TextureResourceHeader;

// Image sources by name; a source leaves the cache when it is destroyed.
class UIImageCache {
 public:
  UIImageCache() = default;
  UIImageCache(const UIImageCache&) = delete;
  UIImageCache& operator=(const UIImageCache&) = delete;
  // Sources still alive (held by kit textures) forget the cache.
  ~UIImageCache();
  // The source of the name with one more reference, or null.
  UITextureImageSource* Find(const oSymbol& name);
  void Enter(const oSymbol& name, UITextureImageSource* source);
  void Remove(const oSymbol& name, const UITextureImageSource* source);
  size_t Count();

 private:
  std::mutex lock_;
  std::map<uint16_t, UITextureImageSource*> sources_;
};

// An image source over a pair of texture references {main, alternative}
// (alternative null for a single reference); when neither is bound it takes
// the UI kit system's default texture, when one is set.
class UITextureImageSource final : public sui::ImageSource {
 public:
  // Takes the references; the cache (may be null) is told at destruction.
  UITextureImageSource(UIImageCache* cache, const oSymbol& name, ResourceRef* main, ResourceRef* alternative);

  // A texture of the chosen resource's kit format, mip count and size
  // (null when no texture is bound or the manager makes none).
  sui::Texture* CreateTexture(sui::TextureManager* manager, sui::Image* image) override;
  uint32_t GetFormat() const override;
  sui::Size GetSize() const override;
  uint32_t GetMipmapCount() const override;
  bool AttachToTexture(sui::Texture*) override { return false; }

  // 0 when no texture is bound, 1 for the main one, 2 for the alternative,
  // 3 for the UI kit system's default texture (neither bound).
  int32_t Chosen() const;

 protected:
  ~UITextureImageSource() override;

 private:
  friend class UIImageCache;
  struct Facts {
    uint32_t format = 0;
    sui::Size size;
    uint32_t mips = 0;
    int32_t chosen = 0;
  };
  // The chosen texture's format, size and mip count (checked headers only).
  Facts Read() const;

  UIImageCache* cache_;
  oSymbol name_;
  ResourceRef* main_;
  ResourceRef* alternative_;
};

// An image source over a device texture the UI services supplied (a
// reference held): its kit format maps the low byte of the texture's format
// word, its mip count is bits 8 to 11 of it, its size the texture's (16 bits
// each). A kit texture made from it draws that device texture.
class UIExternalImageSource final : public sui::ImageSource {
 public:
  explicit UIExternalImageSource(o3dTexture* texture);
  sui::Texture* CreateTexture(sui::TextureManager* manager, sui::Image* image) override;
  uint32_t GetFormat() const override;
  sui::Size GetSize() const override;
  uint32_t GetMipmapCount() const override;
  bool AttachToTexture(sui::Texture*) override { return false; }
  o3dTexture* DeviceTexture() const { return texture_; }

 protected:
  ~UIExternalImageSource() override;

 private:
  o3dTexture* texture_;
};

class UIImageCreator final : public sui::ImageCreator {
 public:
  // Fonts, images, exported (named) resources only.
  static constexpr uint32_t kReplaceVisitMask = 0x8006;

  // Textures are looked up in the scope (the UI kit system's node B);
  // `services` answers the UI services installed now (may be empty).
  explicit UIImageCreator(ResourceObject* scope, std::function<IUIServices*()> services = {})
      : scope_(scope), services_(std::move(services)) {}

  sui::Image* LoadImageFile(const char* fileName) override;
  sui::Image* LoadProtocolImage(const char* url) override;

  // Every named image of the definition (resource kinds 256 to 511) takes
  // the image of the texture of its name ("<name>.omtex"); a name without a
  // texture leaves its resource without an image. Unnamed images stay.
  void ReplaceMovieImages(sui::MovieDef* def);

  size_t CachedSources() { return cache_.Count(); }

 private:
  ResourceObject* scope_;
  std::function<IUIServices*()> services_;
  UIImageCache cache_;
  std::atomic<bool> urlLogged_{false};
};
