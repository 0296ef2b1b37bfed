// Small services of a ship object that cargo and modules call (minimal
// declarations for the ship flight, cockpit and mission subsystems to
// extend): the mass contributions the ship's physics sums, the cockpit
// notices, the drive (IDriveProperties) and the mission service's cargo
// notice. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/interfaces/drive_properties.h"
#include "game/interfaces/scene_effects.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/supercruise.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IMassContributions;

// One contribution to a ship's mass; its owner sums them.
struct MassContribution {
  uint32_t id = 0;
  float value = 0.0f;
  uint32_t categoryBits = 0;
  IMassContributions* owner = nullptr;  // null for the shared empty record
};

class IMassContributions {
 public:
  static constexpr const char* kInterfaceName = "IMassContributions";

  // A new contribution of mass in the categories.
  virtual std::shared_ptr<MassContribution> AddContribution(float mass, uint32_t categoryBits) = 0;
  // The contribution's value changed.
  virtual void ContributionChanged(uint32_t id) = 0;

 protected:
  ~IMassContributions() = default;
};

class IMissionService {
 public:
  static constexpr const char* kInterfaceName = "IMissionService";

  // A mission's unit was ejected; the mission releases it later.
  virtual void CargoEjected(uint64_t missionId) = 0;

 protected:
  ~IMissionService() = default;
};

class GameObjectHandle;

// Events of a ship's AI (a pirate hears who destroyed the cargo it wanted).
class IShipEvents {
 public:
  static constexpr const char* kInterfaceName = "IShipEvents";

  virtual void PostEvent(const char* name, const GameObjectHandle& subject) = 0;
  // The attack took up a tactic that carries a message for its target.
  virtual void PostTacticMessage(uint32_t messageId, const GameObjectHandle& target) {
    (void)messageId;
    (void)target;
  }

 protected:
  ~IShipEvents() = default;
};

// Particle effects: explosions of destroyed objects, and the lights and
// attached effects of scenery.
class IParticleEffects {
 public:
  static constexpr const char* kInterfaceName = "IParticleEffects";

  // Creates and starts an effect at a transform; false when the effect id
  // is unknown.
  virtual bool CreateEffect(uint32_t effectId, const float transform[16]) = 0;
  // A light of the description, named for its owner; null when none is
  // made.
  virtual EffectLightRef CreateLight(const void* description, const char* ownerName) {
    (void)description;
    (void)ownerName;
    return nullptr;
  }
  // A particle effect of the description attached to the light at the
  // frame; null when none is made.
  virtual SceneParticleEffectRef CreateEffectInstance(const void* description, const EffectLightRef& light,
                                                      const oMatrix44& frame) {
    (void)description;
    (void)light;
    (void)frame;
    return nullptr;
  }
  // A running effect of the name, filed under a category ("DefenceSystem"),
  // at the frame; null when the name is unknown.
  virtual SceneParticleEffectRef CreateNamedEffect(const char* name, const char* category, const oMatrix44& frame) {
    (void)name;
    (void)category;
    (void)frame;
    return nullptr;
  }
  // Whether an effect of the name exists (impacts ask before they make the
  // player's variant of an effect).
  virtual bool HasEffect(const char* name) const {
    (void)name;
    return false;
  }
  // A running effect of the id, labelled with its owner's name, at the
  // frame; null when the id is unknown.
  virtual SceneParticleEffectRef CreateEffectById(uint32_t effectId, const char* ownerName, const oMatrix44& frame) {
    (void)effectId, (void)ownerName, (void)frame;
    return nullptr;
  }

 protected:
  ~IParticleEffects() = default;
};

// The drive's state (2: the drive is off).
class IDriveState {
 public:
  static constexpr const char* kInterfaceName = "IDriveState";

  virtual int32_t GetState() const = 0;

 protected:
  ~IDriveState() = default;
};
