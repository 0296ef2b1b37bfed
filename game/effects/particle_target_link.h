// The render-side particle effect a launched visual effect drives:
//   ParticleElementLink        an EffectTargetLink over a location particle
//                              handle and one of its elements (an emitter of
//                              its instance, found by name): the element's
//                              key colour, its two scales (the first two
//                              floats of the key's spare vector / 100), its
//                              finished state; the transform goes into the
//                              handle, Stop ends its emission;
//   ParticleDriverConstructor  makes the handle a launching activity's
//                              variant names (a definition: effect name
//                              slot, element name slot) and places it.
//
// The element is looked up again whenever the handle made a new instance
// (its instances-created count) or waits for a restart (dirty bit
// 0x10000).
//
// Threads: the game thread; the handle writes follow the handle's protocol.
#pragma once

#include <cstdint>

#include "game/effects/effect_transform_driver.h"
#include "game/particles/location_particle.h"
#include "src/core/text/string.h"

class EmitterState;
class ILocationParticles;

class ParticleElementLink final : public EffectTargetLink {
 public:
  ParticleElementLink(LocationParticle* handle, const char* elementName);

  uint32_t Colour() const override;
  oVector4 ScaleA() const override;
  oVector4 ScaleB() const override;
  void SetTransform(const oMatrix44& m) override;
  bool IsFinished() const override;
  void Stop() override;

  LocationParticle* Handle() const { return handle_.Get(); }
  // The element now (null when the handle has no instance or no emitter of
  // the name).
  const EmitterState* Element() const;

 private:
  LocationParticleRef handle_;
  oStringA name_;
  mutable const EmitterState* cached_ = nullptr;
  mutable uint16_t generation_ = 0;
};

struct ParticleDriverConstructor {
  // The service handles are made by; the definition (two slots: effect
  // name, element name; null: no particle effect).
  ILocationParticles* particles = nullptr;
  const uint32_t* definition = nullptr;
  oStringA elementName;
  LocationParticleRef handle;

  // A new handle for the definition's effect, placed at matrix with the
  // velocity and emitting; nothing without a definition.
  void Construct(const oVector4& velocity, const oMatrix44& matrix);
  // The link over the handle (null without one: the effect gets an empty
  // link).
  EffectTargetLink* MakeLink() const;
};
