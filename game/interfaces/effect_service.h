// IEffectService: the game's effects by name (explosions of destroyed
// objects); IAudioBeacon: the audio of navigation beacons, told when one
// is destroyed. Minimal declarations for their owners (the effects and the
// beacon audio); the damage receivers call them.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// An effect that its creator keeps, moves and hides.
class IEffectInstance {
 public:
  virtual void SetTransform(const oMatrix44& transform) = 0;
  virtual void SetVisible(bool visible) = 0;
  // The effect's strength parameter.
  virtual void SetParameter(float value) { (void)value; }
  // The velocity its particles take.
  virtual void SetVelocity(const oVector4& velocity) { (void)velocity; }
  // The creator lets go of it; the instance is not used after.
  virtual void Release() = 0;

 protected:
  ~IEffectInstance() = default;
};

class IEffectService {
 public:
  static constexpr const char* kInterfaceName = "IEffectService";

  // Creates the named effect at the transform, moving with the velocity,
  // and makes it active; false for a name it does not know.
  virtual bool CreateActiveEffect(const char* name, const oMatrix44& transform, const oVector4& velocity) = 0;
  // The same with the effect's start parameter.
  virtual bool CreateStartedEffect(const char* name, const oMatrix44& transform, const oVector4& velocity,
                                   float startParameter) {
    (void)startParameter;
    return CreateActiveEffect(name, transform, velocity);
  }
  // A kept instance of the named effect at the transform (null for a name
  // it does not know).
  virtual IEffectInstance* CreateEffectInstance(const char* name, const oMatrix44& transform) {
    (void)name, (void)transform;
    return nullptr;
  }
  // The same, filed under its owner's tag (the kind of component that
  // keeps it).
  virtual IEffectInstance* CreateOwnedEffectInstance(const char* name, const oMatrix44& transform,
                                                     const char* ownerTag) {
    (void)ownerTag;
    return CreateEffectInstance(name, transform);
  }

 protected:
  ~IEffectService() = default;
};

class IAudioBeacon {
 public:
  static constexpr const char* kInterfaceName = "IAudioBeacon";

  // The beacon object was destroyed.
  virtual void OnBeaconDestroyed(const GameObjectHandle& beacon) = 0;

 protected:
  ~IAudioBeacon() = default;
};
