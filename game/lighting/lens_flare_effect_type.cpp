/*
 * Validates lens flare effects as they load and hands them out by numbered reference. The type
 * keeps a set of accepted addresses: NotifyItem adds to it, ReleaseItem removes from it and Find
 * answers only from it, all under the resource lock. The library holds one ResourceRef per
 * reference number and asks the active type at each Loaded call, so an effect appears once it is
 * accepted and disappears once its item is released.
 */
#include "game/lighting/lens_flare_effect_type.h"

#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

namespace lens_flare_effect_type_detail {

LensFlareEffectType* gActiveType = nullptr;

// Strips the flag bits from a data word, so that NotifyItem, ReleaseItem and Find use the same key
// for an item whatever its flags are.
uintptr_t EffectAddress(uintptr_t dataWord) { return dataWord & ~ResourceEntry::kFlagMask; }

}  // namespace lens_flare_effect_type_detail

LensFlareEffectType::LensFlareEffectType() : ResourceTypeInfo("Project", kTypeName, 1, kTag) {
  if (lens_flare_effect_type_detail::gActiveType == nullptr) lens_flare_effect_type_detail::gActiveType = this;
}

LensFlareEffectType::~LensFlareEffectType() {
  // Only the active type clears the pointer. Another type that already exists does not take over;
  // the next one constructed does.
  if (lens_flare_effect_type_detail::gActiveType == this) lens_flare_effect_type_detail::gActiveType = nullptr;
  ResourceLock lock;
  valid_.clear();
}

LensFlareEffectType* LensFlareEffectType::Active() { return lens_flare_effect_type_detail::gActiveType; }

void LensFlareEffectType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t, const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = lens_flare_effect_type_detail::EffectAddress(reinterpret_cast<uintptr_t>(itemData));
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  // An accepted address is not checked again until ReleaseItem removes it.
  if (valid_.count(address) != 0) return;
  const char* itemName = loadInfo->File().ItemName(item);
  const char* reason = nullptr;
  // The arena test comes first because the block search below works on an arena offset, which has
  // meaning only for an address inside the arena.
  if (!arena->Contains(reinterpret_cast<const void*>(address), sizeof(LensFlareEffect))) {
    reason = "root outside its data";
  } else {
    const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(arena->OffsetOf(reinterpret_cast<void*>(address)));
    if (span.size == 0) {
      reason = "root outside its data";
    } else {
      // The check is bounded by the one block that holds the root, not by the whole arena, so
      // elements lying in another block are refused.
      const ActivityDataSpan block{static_cast<const uint8_t*>(arena->PointerAt(span.start)), span.size};
      reason = CheckLensFlareEffect(reinterpret_cast<const void*>(address), block).reason;
    }
  }
  if (reason != nullptr) {
    LogRefusedLensFlareEffect(itemName, reason);
    // Keeps one reason per name, the latest; an item without a name is filed under the empty
    // string.
    refusals_[itemName != nullptr ? itemName : ""] = reason;
    return;
  }
  valid_.insert(address);
}

void LensFlareEffectType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  // Without this, a later item loaded at the same address would pass as already checked.
  valid_.erase(lens_flare_effect_type_detail::EffectAddress(dataWord));
}

const LensFlareEffect* LensFlareEffectType::Find(const ResourceRef& ref) const {
  ResourceLock lock;
  const uintptr_t address = lens_flare_effect_type_detail::EffectAddress(ref.DataAddress());
  return valid_.count(address) != 0 ? reinterpret_cast<const LensFlareEffect*>(address) : nullptr;
}

std::string LensFlareEffectType::RefusalOf(const std::string& itemName) const {
  ResourceLock lock;
  const auto found = refusals_.find(itemName);
  return found != refusals_.end() ? found->second : std::string();
}

LensFlareEffectLibrary::LensFlareEffectLibrary() = default;
LensFlareEffectLibrary::~LensFlareEffectLibrary() = default;

uint32_t LensFlareEffectLibrary::Resolve(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  // The name "sun" becomes "sun:lensflare".
  const oStringA qualified = oStringA(name) + oStringA(":") + oStringA(LensFlareEffectType::kTag);
  auto ref = std::make_unique<ResourceRef>(qualified, scope_);
  // Fills the first free place before growing: with references 1 to 3 given out and 2 released,
  // the next call returns 2. Resolving one name twice gives two references, each to be released.
  for (size_t i = 0; i < refs_.size(); ++i) {
    if (refs_[i] == nullptr) {
      refs_[i] = std::move(ref);
      return static_cast<uint32_t>(i + 1);
    }
  }
  refs_.push_back(std::move(ref));
  return static_cast<uint32_t>(refs_.size());
}

const LensFlareEffect* LensFlareEffectLibrary::Loaded(uint32_t reference) const {
  const LensFlareEffectType* type = LensFlareEffectType::Active();
  // Reference 0 means no effect, and it must be ruled out before the subtraction in the index.
  if (type == nullptr || reference == 0 || reference > refs_.size() || refs_[reference - 1] == nullptr) return nullptr;
  return type->Find(*refs_[reference - 1]);
}

void LensFlareEffectLibrary::Release(uint32_t reference) {
  // Empties the place instead of erasing it, since erasing would shift the numbers of later
  // references. The number may be given out again, so the caller must forget it.
  if (reference != 0 && reference <= refs_.size()) refs_[reference - 1].reset();
}

size_t LensFlareEffectLibrary::HeldCount() const {
  size_t held = 0;
  for (const auto& ref : refs_) held += ref != nullptr ? 1 : 0;
  return held;
}
