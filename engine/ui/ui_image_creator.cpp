/*
 * Turns file names, URLs and a movie's exported image names into kit images backed by engine
 * textures. LoadImageFile and the "Res:" branch of LoadProtocolImage look in the same cache and,
 * on a miss, create a source and enter it; other URLs get an uncached source around a device
 * texture. The image made from a source keeps it alive once the creator drops its own reference.
 * Which texture a cached source stands for is decided anew at each question, and the source takes
 * itself out of the cache when it is destroyed.
 */
#include "engine/ui/ui_image_creator.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_services.h"
#include "engine/ui/ui_texture_formats.h"
#include "engine/ui/ui_texture_manager.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {

// Suffix that turns a plain name into a texture resource name: "icon" becomes "icon:tex".
constexpr const char* kTextureTag = ":tex";

bool StartsNoCase(const char* text, const char* prefix) {
  return std::strlen(text) >= std::strlen(prefix) && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The cache.

UIImageCache::~UIImageCache() {
  std::lock_guard<std::mutex> guard(lock_);
  // Sources may outlive the cache; clearing the pointer keeps their destructors from calling into
  // it.
  for (auto& entry : sources_) entry.second->cache_ = nullptr;
}

UITextureImageSource* UIImageCache::Find(const oSymbol& name) {
  // The lock covers both the lookup and the added reference. A dying source has to pass through
  // Remove, which waits for this lock, so a pointer found in the map is still valid when TryAddRef
  // is called on it.
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sources_.find(name.Handle());
  // A source whose last reference went is on its way out of the cache.
  if (it == sources_.end() || !it->second->TryAddRef()) return nullptr;
  return it->second;
}

void UIImageCache::Enter(const oSymbol& name, UITextureImageSource* source) {
  std::lock_guard<std::mutex> guard(lock_);
  // Replaces an entry of the same name. The map holds bare pointers and takes no reference, so
  // being cached does not keep a source alive.
  sources_[name.Handle()] = source;
}

void UIImageCache::Remove(const oSymbol& name, const UITextureImageSource* source) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sources_.find(name.Handle());
  // The pointer is compared because a dying source's place may already have been taken by a new
  // one of the same name, which must stay.
  if (it != sources_.end() && it->second == source) sources_.erase(it);
}

size_t UIImageCache::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return sources_.size();
}

// ---------------------------------------------------------------------------
// Texture sources.

UITextureImageSource::UITextureImageSource(UIImageCache* cache, const oSymbol& name, ResourceRef* main,
                                           ResourceRef* alternative)
    : cache_(cache), name_(name), main_(main), alternative_(alternative) {}

UITextureImageSource::~UITextureImageSource() {
  if (UIImageCache* cache = cache_) cache->Remove(name_, this);
  delete main_;
  delete alternative_;
}

UITextureImageSource::Facts UITextureImageSource::Read() const {
  Facts facts;
  ResourceManager* manager = ResourceManager::Get();
  if (manager == nullptr) return facts;
  // Held until the facts are copied out, so that no header pointer is used after the lock is given
  // up.
  manager->PlainLock();
  const TextureResourceHeader* header = UICheckedTextureHeader(main_);
  facts.chosen = header != nullptr ? 1 : 0;
  if (header == nullptr) {
    header = UICheckedTextureHeader(alternative_);
    facts.chosen = header != nullptr ? 2 : 0;
  }
  if (header == nullptr) {
    UIKitSystem* kit = UIKitSystem::Get();
    header = kit != nullptr ? kit->DefaultTextureHeader() : nullptr;
    facts.chosen = header != nullptr ? 3 : 0;
  }
  if (header != nullptr) {
    // An active set outside the table falls back to set 0: with 2 sets, an index of 2 reads set 0.
    const uint32_t set = header->activeLevelSet < header->levelSetCount ? header->activeLevelSet : 0;
    const TextureLevelSet* levels = header->LevelSet(set);
    facts.format = UIKitFormatOfDeviceFormat(header->format);
    facts.size = sui::Size{levels->width, levels->height};
    facts.mips = levels->levels;
  }
  manager->PlainUnlock();
  return facts;
}

// This and the three getters below each read afresh, so two calls in a row can describe different
// textures if one was bound in between.
int32_t UITextureImageSource::Chosen() const { return Read().chosen; }
uint32_t UITextureImageSource::GetFormat() const { return Read().format; }
sui::Size UITextureImageSource::GetSize() const { return Read().size; }
uint32_t UITextureImageSource::GetMipmapCount() const { return Read().mips; }

sui::Texture* UITextureImageSource::CreateTexture(sui::TextureManager* manager, sui::Image* image) {
  // One snapshot serves the whole method, so the format, mip count and size passed on belong to
  // the same choice that selects the reference below.
  const Facts facts = Read();
  if (manager == nullptr || facts.chosen == 0) return nullptr;
  sui::Texture* texture = manager->CreateTexture(facts.format, facts.mips, facts.size, 0, image);
  // The program's own textures draw the chosen resource's device texture.
  if (auto* own = dynamic_cast<UITexture*>(texture)) {
    if (facts.chosen == 3) {
      UIKitSystem* kit = UIKitSystem::Get();
      const std::unique_ptr<ResourceRef> fallback = kit != nullptr ? kit->DefaultTextureRef() : nullptr;
      // fallback is destroyed at the end of this block, so UseSource has to take what it needs
      // from it during the call.
      own->UseSource(this, fallback.get(), nullptr);
    } else {
      // With the main texture chosen, both references are handed over; with the alternative
      // chosen, it is passed in both places.
      own->UseSource(this, facts.chosen == 1 ? main_ : alternative_, alternative_);
    }
  }
  return texture;
}

// ---------------------------------------------------------------------------
// Outside textures.

UIExternalImageSource::UIExternalImageSource(o3dTexture* texture) : texture_(texture) {
  if (texture_ != nullptr) texture_->AddRef();
}

UIExternalImageSource::~UIExternalImageSource() {
  if (texture_ != nullptr) texture_->Release();
}

uint32_t UIExternalImageSource::GetFormat() const {
  // Only the low byte names the format: from a format word of 0x0305 this takes 5, and
  // GetMipmapCount takes 3 from the bits above.
  return texture_ != nullptr ? UIKitFormatOfDeviceFormat(texture_->Format() & 0xFF) : 0;
}

sui::Size UIExternalImageSource::GetSize() const {
  return texture_ != nullptr ? sui::Size{texture_->Width() & 0xFFFF, texture_->Height() & 0xFFFF} : sui::Size{};
}

uint32_t UIExternalImageSource::GetMipmapCount() const {
  return texture_ != nullptr ? (texture_->Format() >> 8) & 15 : 0;
}

sui::Texture* UIExternalImageSource::CreateTexture(sui::TextureManager* manager, sui::Image* image) {
  if (manager == nullptr || texture_ == nullptr) return nullptr;
  sui::Texture* texture =
      manager->CreateTexture(GetFormat(), std::max<uint32_t>(GetMipmapCount(), 1), GetSize(), 0, image);
  if (auto* own = dynamic_cast<UITexture*>(texture)) {
    // No resource reference goes along here; the device texture is attached directly instead.
    own->UseSource(this, nullptr, nullptr);
    own->AttachDeviceTexture(texture_);
  }
  return texture;
}

// ---------------------------------------------------------------------------
// The creator.

sui::Image* UIImageCreator::LoadImageFile(const char* fileName) {
  if (fileName == nullptr || !StartsNoCase(UIFileExtension(fileName).Text(), ".omTex")) return nullptr;
  const oStringA title = UIFileTitle(fileName);
  // Without a texture of either name there is no file and so no image.
  if (title.IsEmpty() || scope_ == nullptr) return nullptr;
  const oSymbol name(title);
  UITextureImageSource* source = cache_.Find(name);
  if (source == nullptr) {
    auto* alternative = new ResourceRef(title + oStringA("_alt") + oStringA(kTextureTag), scope_);
    auto* main = new ResourceRef(title + oStringA(kTextureTag), scope_);
    // A texture under either name is enough. Only when both lack data is the request refused, and
    // then nothing is cached, so a later call looks again.
    if (!main->HasData() && !alternative->HasData()) {
      delete main;
      delete alternative;
      return nullptr;
    }
    source = new UITextureImageSource(&cache_, name, main, alternative);
    // Another thread may have entered the same name since Find. The later entry then takes the
    // place in the map, and the earlier source lives on through its own image.
    cache_.Enter(name, source);
  }
  sui::Image* image = sui::Image::FromSource(source, title.Text());
  source->Release();  // the image holds it
  return image;
}

sui::Image* UIImageCreator::LoadProtocolImage(const char* url) {
  constexpr const char* kScheme = "img://";
  if (url == nullptr || !StartsNoCase(url, kScheme)) return nullptr;
  const char* rest = url + std::strlen(kScheme);
  if (!StartsNoCase(rest, "Res:")) {
    // Served by the UI services: a device texture of the game's.
    IUIServices* services = services_ ? services_() : nullptr;
    o3dTexture* texture = services != nullptr ? services->ImageUrlTexture(rest) : nullptr;
    if (texture == nullptr) {
      // exchange returns the old value, so just one caller gets to log, even when several threads
      // fail together.
      if (!urlLogged_.exchange(true)) {
        if (LogFile* log = LogFile::Instance()) {
          log->Write(0, oStringA::FromFormat("UI: no image for \"%s\": no UI services serve it", url));
        }
      }
      return nullptr;
    }
    auto* source = new UIExternalImageSource(texture);
    texture->Release();  // the source holds it
    sui::Image* image = sui::Image::FromSource(source, url);
    source->Release();
    return image;
  }
  // Skips the four characters of "Res:". The bare name is also the key LoadImageFile uses for a
  // file of that title, so either method can find a source the other entered.
  const oStringA textureName(rest + 4);
  if (textureName.IsEmpty() || scope_ == nullptr) return nullptr;
  const oSymbol name(textureName);
  UITextureImageSource* source = cache_.Find(name);
  if (source == nullptr) {
    // Made whether or not the texture is there yet: one streamed in later is
    // picked up when a texture is made from the source.
    source =
        new UITextureImageSource(&cache_, name, new ResourceRef(textureName + oStringA(kTextureTag), scope_), nullptr);
    cache_.Enter(name, source);
  }
  sui::Image* image = sui::Image::FromSource(source, url);
  source->Release();
  return image;
}

void UIImageCreator::ReplaceMovieImages(sui::MovieDef* def) {
  class Visitor final : public sui::ResourceVisitor {
   public:
    explicit Visitor(UIImageCreator* creator) : creator_(creator) {}
    void Visit(sui::MovieDef*, sui::ImageResource* resource, uint32_t kind, const char* exportName) override {
      if (resource == nullptr || kind < sui::kResourceImageFirst || kind > sui::kResourceImageLast ||
          exportName == nullptr || exportName[0] == 0) {
        return;
      }
      // Adding the extension sends the export name through LoadImageFile, with its cache and its
      // "_alt" fallback.
      sui::Image* image = creator_->LoadImageFile(oStringA::FromFormat("%s.omtex", exportName).Text());
      resource->SetImage(image);
      sui::SafeRelease(image);  // the resource holds it
    }

   private:
    UIImageCreator* creator_;
  };
  if (def == nullptr) return;
  Visitor visitor(this);
  def->VisitResources(&visitor, kReplaceVisitMask);
}
