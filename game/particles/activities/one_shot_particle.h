// OneShotParticle: plays one particle effect once at an attach point when
// started (the rig node named by the record, else the rig's own transform),
// with an optional sound event. The handle is let go at once: the location
// keeps the effect until it has played out, whatever happens to the
// activity. Never in an update list.
//
// Record (after the common first word): attach-node name, effect name,
// sound event name (null: none), first scale, binding table and count.
#pragma once

#include <cstdint>

#include "game/particles/activities/particle_activity.h"

class OneShotParticle final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "OneShotParticle";
  static constexpr uint32_t kClassKey = 0x7922A3D9u;
  static constexpr uint32_t kPoolElements = 20;

  OneShotParticle(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~OneShotParticle() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  void Start() override;
  void Stop() override { sound_.Reset(); }

  AudioObject* Sound() const { return sound_.Get(); }

 private:
  const char* attachName_ = nullptr;
  const char* effectName_ = nullptr;
  const char* soundName_ = nullptr;
  float firstScale_ = 1.0f;
  HeldAudioObject sound_;
};
