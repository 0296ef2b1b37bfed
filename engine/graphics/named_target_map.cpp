/*
 * Maps names to reference-counted textures: storing takes a reference, replacement, Remove and
 * Clear give it back, and Find lends the pointer without adding one.
 */
#include "engine/graphics/named_target_map.h"

#include "src/core/o3d/o3d_texture.h"

bool NamedTargetMap::Set(const char* name, o3dTexture* texture) {
  if (name == nullptr) return false;
  if (texture == nullptr) {
    Remove(name);
    return true;
  }
  // The new reference is taken before the old one is released, so setting the same texture again
  // cannot drop its count to zero in between.
  texture->AddRef();
  auto [it, added] = targets_.try_emplace(name, texture);
  if (!added) {
    it->second->Release();
    it->second = texture;
  }
  return true;
}

o3dTexture* NamedTargetMap::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  const auto it = targets_.find(name);
  return it != targets_.end() ? it->second : nullptr;
}

bool NamedTargetMap::Remove(const char* name) {
  if (name == nullptr) return false;
  const auto it = targets_.find(name);
  if (it == targets_.end()) return false;
  it->second->Release();
  targets_.erase(it);
  return true;
}

void NamedTargetMap::Clear() {
  for (auto& [name, texture] : targets_) texture->Release();
  targets_.clear();
}
