#include "engine/ui/ui_image_creator.h"

#include <strings.h>

#include <cstring>

#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_texture_formats.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {

constexpr const char* kTextureTag = ":tex";

bool StartsNoCase(const char* text, const char* prefix) {
  return std::strlen(text) >= std::strlen(prefix) && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The header a reference is bound to when it checks, else null (under the
// resource lock).
const TextureResourceHeader* HeaderOf(const ResourceRef* ref) {
  ResourceArena* arena = ResourceArena::Get();
  if (ref == nullptr || arena == nullptr || !ref->HasData()) return nullptr;
  const auto* header = reinterpret_cast<const TextureResourceHeader*>(ref->DataAddress());
  if (!arena->Contains(header, sizeof(TextureResourceHeader))) return nullptr;
  oStringA error;
  return CheckTextureHeader(header, &error) ? header : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The cache.

UIImageCache::~UIImageCache() {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& entry : sources_) entry.second->cache_ = nullptr;
}

UITextureImageSource* UIImageCache::Find(const oSymbol& name) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sources_.find(name.Handle());
  // A source whose last reference went is on its way out of the cache.
  if (it == sources_.end() || !it->second->TryAddRef()) return nullptr;
  return it->second;
}

void UIImageCache::Enter(const oSymbol& name, UITextureImageSource* source) {
  std::lock_guard<std::mutex> guard(lock_);
  sources_[name.Handle()] = source;
}

void UIImageCache::Remove(const oSymbol& name, const UITextureImageSource* source) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sources_.find(name.Handle());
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
  manager->PlainLock();
  const TextureResourceHeader* header = HeaderOf(main_);
  facts.chosen = header != nullptr ? 1 : 0;
  if (header == nullptr) {
    header = HeaderOf(alternative_);
    facts.chosen = header != nullptr ? 2 : 0;
  }
  if (header != nullptr) {
    const uint32_t set = header->activeLevelSet < header->levelSetCount ? header->activeLevelSet : 0;
    const TextureLevelSet* levels = header->LevelSet(set);
    facts.format = UIKitFormatOfDeviceFormat(header->format);
    facts.size = sui::Size{levels->width, levels->height};
    facts.mips = levels->levels;
  }
  manager->PlainUnlock();
  return facts;
}

int32_t UITextureImageSource::Chosen() const { return Read().chosen; }
uint32_t UITextureImageSource::GetFormat() const { return Read().format; }
sui::Size UITextureImageSource::GetSize() const { return Read().size; }
uint32_t UITextureImageSource::GetMipmapCount() const { return Read().mips; }

sui::Texture* UITextureImageSource::CreateTexture(sui::TextureManager* manager, sui::Image* image) {
  const Facts facts = Read();
  if (manager == nullptr || facts.chosen == 0) return nullptr;
  return manager->CreateTexture(facts.format, facts.mips, facts.size, 0, image);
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
    if (!main->HasData() && !alternative->HasData()) {
      delete main;
      delete alternative;
      return nullptr;
    }
    source = new UITextureImageSource(&cache_, name, main, alternative);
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
    if (!urlLogged_.exchange(true)) {
      if (LogFile* log = LogFile::Instance()) {
        log->Write(0, oStringA::FromFormat("UI: no image for \"%s\": no UI services serve image URLs", url));
      }
    }
    return nullptr;
  }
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
