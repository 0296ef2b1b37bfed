// The shot side of a weapon hardpoint:
//   IMunitionEmitter    what the firing activities call to shoot: volleys
//                       of projectiles, single shots and beam pulses,
//                       continuous beams and launched munitions, and the
//                       orientation shots leave with;
//   IImpactFactory      the location's maker of the impacts of projectiles
//                       and beams (minimal; the weapon system component of
//                       the impact side extends it), which hands back the
//                       beam object of a pulse or beam;
//   IMunitionLaunch     what a launched munition object takes from its
//                       launcher (minimal; the munitions extend it).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

struct KinematicOutput;

// The set-up values of a weapon's beams, from its ammunition's projectile
// record.
struct BeamSupport {
  uint32_t first = 0;
  uint32_t second = 0;
  bool configured = false;
  bool ready = false;
};

// Built for every fire operation.
struct ShotContext {
  bool authority = false;
  ItemHandle ammunition;
  oMatrix44 firingPoint = oMatrix44::Identity();
  oVector4 shipVelocity = oVector4::Zero();
  // The firing hardpoint.
  GameObjectHandle source;
  // Empty off the authority.
  GameObjectHandle pilot;
  GameObjectHandle ship;
  const KinematicOutput* firingNode = nullptr;
  bool playerPiloted = false;
  // Set only for weapons that shoot at their own target.
  GameObjectHandle target;
  oMatrix44 orientation = oMatrix44::Identity();
};

// One shot's values beside the context.
struct ShotRequest {
  ItemHandle item;
  uint32_t parameter = 0;
  float speed = 0.0f;
  oMatrix33 direction = oMatrix33::Identity();
  float duration = 0.0f;
  bool pulse = false;
  const BeamSupport* beam = nullptr;
};

// A pulse's or beam's object: its time left, the node it leaves from.
class IBeamObject {
 public:
  virtual float RemainingTime() const = 0;
  virtual void SetRemainingTime(float seconds) = 0;
  virtual oMatrix44 SourceTransform() const = 0;
  virtual void Stop() = 0;
  virtual bool IsStopped() const = 0;

 protected:
  ~IBeamObject() = default;
};

class IImpactFactory {
 public:
  static constexpr const char* kInterfaceName = "IImpactFactory";

  // One projectile.
  virtual void CreateProjectileImpact(const ShotContext& context, const ShotRequest& shot) = 0;
  // A pulse (shot.pulse) or a continuous beam; its beam object, which the
  // emitter holds to stop it (null when none was made).
  virtual IBeamObject* CreateBeamImpact(const ShotContext& context, const ShotRequest& shot) = 0;

 protected:
  ~IImpactFactory() = default;
};

class IMunitionLaunch {
 public:
  static constexpr const char* kInterfaceName = "IMunitionLaunch";

  virtual void SetAmmunition(const ItemHandle& ammunition) = 0;
  virtual void SetOrientation(const oMatrix44& orientation) = 0;
  virtual void SetLaunchNode(const KinematicOutput* node) = 0;
  virtual void SetShooter(const GameObjectHandle& ship, const GameObjectHandle& pilot) = 0;
  virtual void SetVelocity(oVector4 velocity) = 0;
  virtual void SetTarget(const GameObjectHandle& target) = 0;
  virtual void SetLauncher(const GameObjectHandle& launcher) = 0;
  // Placed beside the launcher until it goes live.
  virtual void SetTransform(const oMatrix44& transform, oVector4 velocity) = 0;

 protected:
  ~IMunitionLaunch() = default;
};

class IMunitionEmitter {
 public:
  static constexpr const char* kInterfaceName = "IMunitionEmitter";

  virtual void FireVolley() = 0;
  virtual void LaunchMunitions() = 0;
  virtual void FireSingle(float duration) = 0;
  // A continuous beam; its id for StopBeam.
  virtual int32_t StartBeam(float duration) = 0;
  virtual void StopBeam(int32_t id) = 0;
  // Turns the matrix so that shots from it meet the aim line at the
  // target's range (for weapons that aim at their target).
  virtual void ShotOrientation(oMatrix44* matrix) const = 0;

 protected:
  ~IMunitionEmitter() = default;
};
