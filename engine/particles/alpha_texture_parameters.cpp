/*
 * Keeps one packed parameter set per texture in a map with a use count, and shares it between
 * callers. Acquire raises the count or packs a new set, and Release undoes one Acquire, so the two
 * must be paired.
 */
#include "engine/particles/alpha_texture_parameters.h"

#include <map>

#include "engine/renderer/material_param_block.h"
#include "engine/renderer/material_param_descriptor.h"
#include "src/core/text/symbol.h"

namespace {

struct Shared {
  PackedParameterSet* set;
  uint32_t uses;
};

std::map<o3dTexture*, Shared>& Cache() {
  static std::map<o3dTexture*, Shared> cache;
  return cache;
}

}  // namespace

namespace AlphaTextureParameters {

PackedParameterSet* Acquire(o3dTexture* texture) {
  auto found = Cache().find(texture);
  if (found != Cache().end()) {
    ++found->second.uses;
    return found->second.set;
  }
  oSymbolTable* symbols = oSymbolTable::Global();
  const char* name = "pDiffuse_AlphaTexture";
  const uint16_t symbol = symbols != nullptr ? symbols->Intern(name, symbols->Hash(name), false) : 0;
  const MaterialParamDescriptor::Entry entry{symbol, &texture, 1};
  MaterialParamDescriptor descriptor;
  descriptor.lists[MaterialParamBlock::kTexture] = &entry;
  descriptor.counts[MaterialParamBlock::kTexture] = 1;
  PackedParameterSet* set = MaterialParameterSet::Pack(descriptor);
  if (symbols != nullptr && symbol != 0) symbols->Release(symbol);
  // A failed pack is not cached, so the next Acquire for that texture tries again.
  if (set != nullptr) Cache()[texture] = Shared{set, 1};
  return set;
}

void Release(o3dTexture* texture) {
  auto found = Cache().find(texture);
  // A texture without an entry is ignored. After two acquisitions, the first release leaves 1 use
  // and the second frees the set.
  if (found == Cache().end()) return;
  if (--found->second.uses == 0) {
    found->second.set->Release();
    Cache().erase(found);
  }
}

uint32_t Uses(o3dTexture* texture) {
  auto found = Cache().find(texture);
  return found != Cache().end() ? found->second.uses : 0;
}

}  // namespace AlphaTextureParameters
