// The "lensflare" resources: LensFlareEffectType is the resource type
// ("Project", "LensFlareEffect", tag "lensflare"); it checks every effect
// as it loads (root and elements inside the item's block, element kinds 0
// to 2, finite sizes, brightness and colours) and keeps the accepted ones.
// A refused effect is logged as "LensFlareEffect '<name>': <reason>" and
// never found. LensFlareEffectLibrary is the flare records' effect source
// over these resources: a name is resolved, qualified with the tag, in the
// library's scope.
//
// Threads: the type is told of items by the loader under the resource
// lock; Find takes it. The library is used on the kernel thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/lighting/lens_flare_records.h"
#include "src/core/resource/resource_type_info.h"

class ResourceObject;
class ResourceRef;

class LensFlareEffectType final : public ResourceTypeInfo {
 public:
  static constexpr const char* kTypeName = "LensFlareEffect";
  static constexpr const char* kTag = "lensflare";

  // The first type made while none is up is the one libraries use
  // (Active).
  LensFlareEffectType();
  ~LensFlareEffectType() override;
  static LensFlareEffectType* Active();

  using ResourceTypeInfo::Create;
  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;

  // The checked effect a ref is bound to; null otherwise.
  const LensFlareEffect* Find(const ResourceRef& ref) const;
  // Why the item of that name was refused ("" when it was not).
  std::string RefusalOf(const std::string& itemName) const;

 private:
  std::unordered_set<uintptr_t> valid_;
  std::map<std::string, std::string> refusals_;
};

class LensFlareEffectLibrary final : public ILensFlareEffectSource {
 public:
  LensFlareEffectLibrary();
  ~LensFlareEffectLibrary();
  LensFlareEffectLibrary(const LensFlareEffectLibrary&) = delete;
  LensFlareEffectLibrary& operator=(const LensFlareEffectLibrary&) = delete;

  // Where later names are resolved.
  void SetScope(ResourceObject* scope) { scope_ = scope; }
  ResourceObject* Scope() const { return scope_; }

  uint32_t Resolve(const char* name) override;
  const LensFlareEffect* Loaded(uint32_t reference) const override;
  void Release(uint32_t reference) override;
  size_t HeldCount() const;

 private:
  ResourceObject* scope_ = nullptr;
  std::vector<std::unique_ptr<ResourceRef>> refs_;  // reference r is refs_[r - 1]
};
