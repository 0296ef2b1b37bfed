// The location's VFX activity containers (minimal; the effects subsystem
// extends it): an effect spawned with an attach description is attached to
// the container that the description's two words find. Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/scene_effects.h"
#include "src/core/maths/matrix.h"

// Target word, then the two words of the container lookup.
struct EffectAttachDescription {
  uint32_t target = 0;
  uint32_t words[2] = {0, 0};
};

class IVfxContainer {
 public:
  static constexpr const char* kInterfaceName = "IVfxContainer";

  // The container for a description and a cookie; -1 when none.
  virtual int32_t FindContainer(uint32_t word0, uint32_t word1, const void* cookie) = 0;
  virtual void AttachEffect(int32_t container, const SceneParticleEffectRef& effect, const oMatrix44& frame,
                            uint32_t target) = 0;

 protected:
  ~IVfxContainer() = default;
};
