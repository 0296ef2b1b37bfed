// The parameter sets that bind an effect's texture to its materials as
// "pDiffuse_AlphaTexture": one packed set per texture, shared by every
// instance whose effect has that texture, freed when the last use goes.
//
// Threads: no lock of its own; acquisitions (material set-up on the render
// queue's thread) and releases (instance destruction at the manager's
// finalisation) must not overlap.
#pragma once

#include <cstdint>

class PackedParameterSet;
class o3dTexture;

namespace AlphaTextureParameters {

// The texture's set, one use more (made with one use when new); null when
// the set cannot be packed.
PackedParameterSet* Acquire(o3dTexture* texture);
// One use less; the last frees the set.
void Release(o3dTexture* texture);
// Uses of the texture's set (0 when it has none).
uint32_t Uses(o3dTexture* texture);

}  // namespace AlphaTextureParameters
