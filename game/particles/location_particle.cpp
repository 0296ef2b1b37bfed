/*
 * Collects the state that holders want for an effect and carries it to the instance in one step.
 * Each setter stores its value first and raises its bit second; Apply takes the bits first and
 * reads the values second. A write that lands during Apply therefore leaves its bit for the next
 * one instead of being lost. Bits raised before there is an instance wait until one exists.
 */
#include "game/particles/location_particle.h"

#include <cstring>

#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"

LocationParticle::LocationParticle(const char* name) : effectName(oStringA(name != nullptr ? name : "")) {}

LocationParticle::~LocationParticle() = default;

void LocationParticle::SetTransform(const oMatrix44& world) {
  transform = world;
  Raise(kPosition | kOrientation);
}

// One Raise for all three bits, so Apply cannot take the new position and leave the velocity for a
// later frame.
void LocationParticle::SetTransformAndVelocity(const oMatrix44& world, const oVector4& speed) {
  transform = world;
  velocity = speed;
  Raise(kPosition | kOrientation | kVelocity);
}

void LocationParticle::SetVelocity(const oVector4& speed) {
  velocity = speed;
  Raise(kVelocity);
}

// Raises the bit even when the value is unchanged: repeating a request for emission is what
// restarts an effect that has finished.
void LocationParticle::SetEmitting(bool on) {
  emitting = on;
  Raise(kEmitting);
}

void LocationParticle::SetFirstScale(float value) {
  firstScale = value;
  Raise(kScale);
}

void LocationParticle::SetSecondScale(float value) {
  secondScale = value;
  Raise(kScale);
}

void LocationParticle::SetSpawnRateScale(float value) {
  spawnRateScale = value;
  Raise(kSpawnRate);
}

void LocationParticle::SetGapScale(float value) {
  gapScale = value;
  Raise(kGap);
}

void LocationParticle::SetSpeedScale(float value) {
  speedScale = value;
  Raise(kSpeed);
}

// Never reaches the instance: Apply copies it to appliedTimeScale, whose first element the service
// multiplies into the time step.
void LocationParticle::SetTimeScale(float value) {
  timeScale = value;
  Raise(kTimeScale);
}

void LocationParticle::SetTint(const uint8_t rgba[4]) {
  std::memcpy(tint, rgba, 4);
  Raise(kTint);
}

void LocationParticle::Apply() {
  ParticleEffectInstance* i = instance;
  if (i == nullptr) return;
  const uint32_t bits = dirty.exchange(0, std::memory_order_acq_rel);
  if (bits == 0) return;

  float position[4];
  transform.translation.Store(position);
  if ((bits & kPosition) != 0) i->SetPosition(position);
  if ((bits & kResetPosition) != 0) {
    // The first position is given twice so the emitters start where the
    // effect is placed; without one yet the reset waits for it.
    if ((bits & kPosition) != 0) {
      i->SetPosition(position);
    } else {
      Raise(kResetPosition);
    }
  }
  if ((bits & kOrientation) != 0) {
    float q[4];
    oQuaternion::FromMatrix(transform).Store(q);
    i->SetOrientation(q);
  }
  // Both products are rebuilt whichever of the bits is set: a first scale of 2 with a distance
  // factor of 0.5 gives a size factor of 1.
  if ((bits & (kScale | kFirstFactor | kSecondFactor)) != 0) {
    i->sizeFactor = firstScale * distanceFactors[0];
    i->uniformRenderingScale = secondScale * distanceFactors[1];
  }
  if ((bits & kVelocity) != 0 && (i->flags & kNoVelocityFlag) == 0) {
    float v[4];
    velocity.Store(v);
    i->SetVelocity(v);
  }
  if ((bits & (kSpawnRate | kThirdFactor)) != 0) {
    const float rate = spawnRateScale * distanceFactors[2];
    i->spawnRateScale = rate;
    for (uint32_t e = 0; e < i->emitterCount; ++e) i->emitters[e].rateMultiplier = rate;
  }
  if ((bits & kGap) != 0) {
    i->gapScale = gapScale;
    for (uint32_t e = 0; e < i->emitterCount; ++e) i->emitters[e].gapMultiplier = gapScale;
  }
  if ((bits & kSpeed) != 0) i->SetSpeedScale(speedScale);
  if ((bits & kTimeScale) != 0) {
    appliedTimeScale[0] = timeScale;
    appliedTimeScale[1] = appliedTimeScale[2] = appliedTimeScale[3] = 0.0f;
  }
  // An all-zero tint is skipped and the instance keeps its colour; 0, 0, 0, 255 has a non-zero
  // channel and is applied as black.
  if ((bits & kTint) != 0 && (tint[0] | tint[1] | tint[2] | tint[3]) != 0) i->SetTint(tint, true);
  if ((bits & kEmitting) != 0) {
    // The instance's own stopped flag decides, so an effect that finished
    // by itself is started again by the next request.
    if (emitting && i->stopped != 0) {
      i->preWarmScale = preWarmScale;
      i->Start();
    } else if (!emitting && i->stopped == 0) {
      i->Stop();
    }
  }
  if ((bits & kRestart) != 0) {
    ReleaseInstance();
    // kAllState leaves out kRestart, so this cannot loop. The next instance knows none of the
    // handle's values and needs every one sent again.
    if (wantsInstance) Raise(kAllState);
  }
}

void LocationParticle::ReleaseInstance() {
  ParticleEffectInstance* i = instance;
  if (i == nullptr) return;
  if (i->stopped == 0) i->Stop();
  instance = nullptr;
  // An instance whose manager has gone (the pipeline was dropped) is no
  // one else's: it goes at once.
  if (i->manager != nullptr) {
    i->manager->ReleaseInstance(i);
  } else {
    delete i;
  }
}

// Frees the record without touching any list, so the caller has to unlink it and must not use the
// pointer afterwards.
void LocationParticle::Destroy() {
  alive -= 1;
  ReleaseInstance();
  effectName = oSymbol();
  delete this;
}
