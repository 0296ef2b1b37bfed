/*
 * Keeps effects in two maps, one keyed by the interned handle of a name and one by the address of
 * a compiled-in image. Load and Store fill the first, and Find and FindPassEffect lend out its
 * pointers without a reference. GetBuiltInEffect fills the second on demand and hands out clones.
 * The maps hold a reference to each effect until it is replaced or the library is destroyed.
 */
#include "engine/renderer/effect_library.h"

#include <string>
#include <vector>

#include "engine/renderer/pass_kind.h"
#include "src/core/file/path.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/string.h"

EffectLibrary::EffectLibrary(o3dxEffectSystem* system) : system_(system) {}

EffectLibrary::~EffectLibrary() {
  for (auto& [handle, entry] : effects_) {
    if (entry.effect != nullptr) entry.effect->Release();
  }
  for (auto& [image, effect] : builtIn_) {
    if (effect != nullptr) effect->Release();
  }
}

void EffectLibrary::Release() {
  // fetch_sub returns the count before the decrement, so 1 marks the last holder.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool EffectLibrary::Load(const char* path) {
  if (system_ == nullptr) return false;
  std::vector<o3dxEffect*> loaded;
  if (!system_->LoadEffectFile(path, &loaded)) return false;
  for (o3dxEffect* effect : loaded) {
    if (effect == nullptr) continue;
    const char* name = effect->Definition() != nullptr ? effect->Definition()->Name() : "";
    oStringA title;
    GetFileTitle(title, oStringA(name));
    oSymbol key(title);
    // The entry already there wins, even a null one put there by Store.
    if (!key.IsValid() || effects_.count(key.Handle()) != 0) {
      effect->Release();  // a later effect of the same title
      continue;
    }
    effects_.emplace(key.Handle(), Entry{key, effect});
  }
  // This walks the whole map, so entries from an earlier Load or Store pass through Intern again.
  for (auto& [handle, entry] : effects_) {
    if (entry.effect != nullptr) entry.effect = system_->Intern(entry.effect);
  }
  return true;
}

o3dxEffect* EffectLibrary::Find(const char* name) const {
  // A name that is not interned names no stored effect: look it up without
  // adding it.
  oSymbolTable* table = oSymbolTable::Global();
  if (table == nullptr || effects_.empty()) return nullptr;
  oStringA title;
  GetFileTitle(title, oStringA(name != nullptr ? name : ""));
  const uint16_t handle = table->Find(title.Text(), table->Hash(title.Text()));
  if (handle == 0) return nullptr;
  const auto it = effects_.find(handle);
  return it != effects_.end() ? it->second.effect : nullptr;
}

o3dxEffect* EffectLibrary::GetBuiltInEffect(const void* image, uint64_t bytes) {
  if (system_ == nullptr || image == nullptr) return nullptr;
  // The key is the address, not the content: a second call with the same address gets the first
  // effect whatever bytes says. A failed load is not remembered and is tried again.
  auto it = builtIn_.find(image);
  if (it == builtIn_.end()) {
    o3dxEffect* loaded = system_->GetEffect(image, bytes);
    if (loaded == nullptr) return nullptr;
    it = builtIn_.emplace(image, loaded).first;
  }
  return o3dxEffect::Clone(it->second);
}

o3dxEffect* EffectLibrary::FindPassEffect(bool* variantFlag, const PassKind* passKind,
                                          const char* materialEffectName) const {
  *variantFlag = false;
  if (passKind == nullptr || materialEffectName == nullptr || oSymbolTable::Global() == nullptr) return nullptr;
  oSymbolTable* table = oSymbolTable::Global();
  // For effect name A and techniques B and C this tries AB, then AC, and the first name in the
  // library decides, even when its entry is null. Unlike in Find, the text is not reduced to a
  // file title.
  for (const oStringA& technique : passKind->techniqueNames) {
    const std::string text = std::string(materialEffectName) + technique.Text();
    const uint16_t handle = table->Find(text.c_str(), table->Hash(text.c_str()));
    if (handle == 0) continue;
    const auto it = effects_.find(handle);
    if (it == effects_.end()) continue;
    if (it->second.effect != nullptr) return it->second.effect;
    *variantFlag = true;
    return nullptr;
  }
  return nullptr;
}

void EffectLibrary::Store(const char* name, o3dxEffect* effect) {
  oStringA title;
  GetFileTitle(title, oStringA(name != nullptr ? name : ""));
  oSymbol key(title);
  if (!key.IsValid() || key.IsEmpty()) return;
  // The new reference is taken before the old one is dropped, so storing the same effect again
  // cannot destroy it.
  if (effect != nullptr) effect->AddRef();
  const auto it = effects_.find(key.Handle());
  if (it != effects_.end()) {
    if (it->second.effect != nullptr) it->second.effect->Release();
    it->second.effect = effect;
    return;
  }
  effects_.emplace(key.Handle(), Entry{key, effect});
}
