#include "src/core/texture_resources/texture_lookup.h"

#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {

o3dTexture* FindTexture(const char* name, ResourceObject* scope, bool resident) {
  ResourceManager* resources = ResourceManager::Get();
  if (name == nullptr || name[0] == '\0' || scope == nullptr || resources == nullptr) return nullptr;
  const ResourceRef ref(oStringA(name) + oStringA(":tex"), scope);
  resources->PlainLock();
  o3dTexture* texture = nullptr;
  const ResourceArena* arena = ResourceArena::Get();
  if (arena != nullptr && ref.HasData()) {
    const auto* header = reinterpret_cast<const TextureResourceHeader*>(ref.DataAddress());
    oStringA error;
    if (arena->Contains(header, sizeof(TextureResourceHeader)) && CheckTextureHeader(header, &error) &&
        (!resident || header->activeLevelSet < header->levelSetCount)) {
      texture = header->Texture();
    }
  }
  resources->PlainUnlock();
  return texture;
}

}  // namespace

o3dTexture* FindLoadedTexture(const char* name, ResourceObject* scope) { return FindTexture(name, scope, false); }

o3dTexture* FindResidentTexture(const char* name, ResourceObject* scope) { return FindTexture(name, scope, true); }
