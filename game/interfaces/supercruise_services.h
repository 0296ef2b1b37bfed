// The services a ship in supercruise works with (declared here with the
// operations supercruise uses; the subsystems that own them extend them):
// the fuel service that asks its consumers for fuel, a module's working
// state, the interdiction state, a frame shift cloud and the wake it leads
// to, the supercruise random events, and what leaving supercruise works
// with: the ship's transition, an object's placement, the hull's
// integrity, modules exempt from damage, damage reports and the flight
// transition's sounds. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/hyperspace_wake.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

// One who draws fuel: given an amount and the fuel available, answers the
// fuel it takes (0 when it takes none).
class IFuelConsumer {
 public:
  virtual float CheckFuel(float amount, float available) = 0;

 protected:
  ~IFuelConsumer() = default;
};

class IFuelService {
 public:
  static constexpr const char* kInterfaceName = "IFuelService";

  virtual void AddConsumer(IFuelConsumer* consumer) = 0;
  virtual void RemoveConsumer(IFuelConsumer* consumer) = 0;

 protected:
  ~IFuelService() = default;
};

// A ship module's state.
class IModuleStatus {
 public:
  static constexpr const char* kInterfaceName = "IModuleStatus";

  virtual bool IsWorking() const = 0;
  // The module's group on the cockpit's weapons displays (-1 none; a
  // hardpoint's follows its kind bits, the drone controller 10, survey
  // scanners 7, the shield 11, the interdictor 12).
  virtual int32_t GetHudCategory() const { return -1; }
  // The module shows no gunsight marker.
  virtual bool HasNoGunsight() const { return false; }
  // The module's munition has no guidance (its gunsight aims at the
  // target).
  virtual bool FiresUnguidedMunition() const { return false; }
  // Switched on by the pilot (shown on the ring outside its fire group).
  virtual bool IsActive() const { return false; }
  // 0 stowed, 1 and 2 moving, 3 deployed, 4 the mount's own state.
  virtual int32_t GetDeployState() const { return 0; }
  // Metres; 0 when it has none.
  virtual float GetRange() const { return 0.0f; }

 protected:
  ~IModuleStatus() = default;
};

// A ship's part in an interdiction: the tug of war between an interdictor
// pulling its victim out of supercruise and the victim escaping. The calls
// between the two ships carry the caller's ship.
class IInterdiction {
 public:
  static constexpr const char* kInterfaceName = "IInterdiction";
  virtual bool IsInterdictionActive() const = 0;
  // This ship is the one pulling the other out.
  virtual bool IsInterdictor() const { return false; }

  // The interdictor's device starts it on both ships.
  virtual void BeingInterdicted(const oVector4& pull, const GameObjectHandle& interdictor) {
    (void)pull;
    (void)interdictor;
  }
  virtual void BeginInterdiction(const oVector4& pull, const GameObjectHandle& victim) {
    (void)pull;
    (void)victim;
  }
  // The outcomes the other side reports.
  virtual void ReportInterdicted(const GameObjectHandle& interdictor, const BodyFrameLocation& exit, bool submitted) {
    (void)interdictor;
    (void)exit;
    (void)submitted;
  }
  virtual void InterdictionEvaded(const GameObjectHandle& interdictor) { (void)interdictor; }
  virtual void VictimSubmitted(const GameObjectHandle& victim) { (void)victim; }
  // The state of the tug of war.
  virtual oVector4 GetLine() const { return oVector4::Zero(); }
  virtual float GetBalance() const { return 0.0f; }
  virtual float GetNormalisedDifference() const { return 0.0f; }
  virtual float GetStep() const { return -1.0f; }
  virtual float GetBar() const { return 0.5f; }
  virtual float GetEffectIntensity() const { return 0.0f; }
  virtual GameObjectHandle GetPartner() const { return GameObjectHandle(); }
  virtual bool IsStarted() const { return false; }
  // Ships watching the interdiction.
  virtual void AddWatcher(const GameObjectHandle& watcher) { (void)watcher; }
  virtual void RemoveWatcher(const GameObjectHandle& watcher) { (void)watcher; }
  virtual uint32_t GetWatcherCount() const { return 0; }
  virtual bool IsCoolingDown() const { return false; }
  // What the cockpit's interdiction panel shows: the direction of the pull
  // (a unit vector in the ship's frame, straight ahead without one), the
  // progress (0 to 1), and the marker's world position and whether the
  // marker sits on an object (then the gunsight shows none).
  virtual oVector4 GetInterdictionDirection() const { return oVector4(0.0f, 0.0f, 1.0f, 0.0f); }
  virtual float GetInterdictionProgress() const { return 0.0f; }
  virtual oVector3d GetInterdictionMarkerPosition() const { return oVector3d{0.0, 0.0, 0.0}; }
  virtual bool IsMarkerOnObject() const { return true; }

 protected:
  ~IInterdiction() = default;
};

// The ship's supercruise random events.
class ISupercruiseEvents {
 public:
  static constexpr const char* kInterfaceName = "ISupercruiseEvents";

  // The ship dropped at the location record of that id.
  virtual void OnDropAtLocation(uint32_t id) = 0;
  // The flags of the player's situation the event providers are told.
  virtual void SetContextFlag(uint32_t value) { (void)value; }
  virtual void ClearContextFlag(uint32_t value) { (void)value; }

 protected:
  ~ISupercruiseEvents() = default;
};

// The ship's transition out of supercruise: the object that carries it
// through, a transition asked for and not yet begun, and the exit's start.
class IShipTransition {
 public:
  static constexpr const char* kInterfaceName = "IShipTransition";
  virtual void CancelPending() = 0;
  virtual GameObjectHandle GetTransitionObject() const = 0;
  virtual void StartExit() = 0;
  // How far the transition under way is (0 .. 1); 0 without one.
  virtual float GetProgress() const { return 0.0f; }

 protected:
  ~IShipTransition() = default;
};

// Where an object is placed: a body address and a frame.
class ILocationPlacement {
 public:
  static constexpr const char* kInterfaceName = "ILocationPlacement";
  virtual void SetPlacement(const BodyFrameLocation& location) = 0;
  // Placed at a destination relative to a location object.
  virtual void PlaceAt(const GameObjectHandle& location, const BodyReference& destination) {
    (void)location;
    (void)destination;
  }

 protected:
  ~ILocationPlacement() = default;
};

// The hull's integrity, 1 whole to 0 gone.
class IHullIntegrity {
 public:
  static constexpr const char* kInterfaceName = "IHullIntegrity";
  virtual float GetIntegrity() const = 0;
  // The hull points lost (0 when the ship's strength is unknown).
  virtual float GetDamageTaken() const { return 0.0f; }
  // Takes hull points off (nothing when the ship's strength is unknown).
  virtual void ApplyDamage(float amount) { (void)amount; }
  // Back to whole.
  virtual void Restore() {}

 protected:
  ~IHullIntegrity() = default;
};

// A module that answers this takes no damage from an emergency drop.
class IModuleExemption {
 public:
  static constexpr const char* kInterfaceName = "IModuleExemption";
  virtual bool IsExempt() const { return true; }

 protected:
  ~IModuleExemption() = default;
};

// Damage done to a ship, for those who keep its record.
class IDamageEvents {
 public:
  static constexpr const char* kInterfaceName = "IDamageEvents";
  virtual void Report(const GameObjectHandle& ship, float amount, const char* reason) = 0;

 protected:
  ~IDamageEvents() = default;
};

// The sounds of the flight transitions: the emergency stop and the
// transition under way (0: none).
class IFlightTransitionAudio {
 public:
  static constexpr const char* kInterfaceName = "IFlightTransitionAudio";
  virtual void EmergencyStop() = 0;
  virtual void SetTransition(int32_t transition) = 0;
  // 1 while the boost after a supercruise or hyperspace exit is on.
  virtual int32_t IsExitBoostActive() const { return 0; }
  // Non-zero while the cockpit's alert sounds are held back.
  virtual int32_t IsAlertSuppressed() const { return 0; }
  // The last second of a drive charge's countdown began (1 supercruise,
  // 2 hyperspace).
  virtual void NotifyCountdownLast(int32_t state) { (void)state; }
  // Toggled at frame-shift transitions; the atmospheric mix holds while it
  // is set.
  virtual bool IsTransitionFlagSet() const { return false; }

 protected:
  ~IFlightTransitionAudio() = default;
};

// A ship's supercruise module as its sound reads it: whether the ship is
// being interdicted, and the balance of the interdiction's tug of war.
class ISupercruiseModule {
 public:
  static constexpr const char* kInterfaceName = "ISupercruiseModule";
  virtual bool IsInterdicted() const = 0;
  virtual float GetInterdictionBalance() const { return 0.0f; }
  // The other party of the interdiction (empty when none).
  virtual GameObjectHandle GetInterdictionOpponent() const { return GameObjectHandle(); }
  // True when AI ships must not take up a pursuit of this ship.
  virtual bool RefusesPursuit() const { return false; }
  // The AI ships pursuing this one (a ship is listed once).
  virtual void AddPursuer(const GameObjectHandle& pursuer) { (void)pursuer; }
  virtual void RemovePursuer(const GameObjectHandle& pursuer) { (void)pursuer; }
  virtual uint32_t GetPursuerCount() const { return 0; }

 protected:
  ~ISupercruiseModule() = default;
};

// The force an interdiction puts on a ship, towards or away from the other.
class IInterdictionForce {
 public:
  static constexpr const char* kInterfaceName = "IInterdictionForce";
  virtual void Pull(const oVector4& pull, const GameObjectHandle& other) = 0;
  virtual void StopPulling(const GameObjectHandle& other) = 0;

 protected:
  ~IInterdictionForce() = default;
};

// How strongly the interdiction's effect shows on a ship (0: not at all).
class IInterdictionEffectLevel {
 public:
  static constexpr const char* kInterfaceName = "IInterdictionEffectLevel";
  virtual void SetLevel(float level) = 0;

 protected:
  ~IInterdictionEffectLevel() = default;
};

// A supercruise effect object: attached to a ship, started, and let finish.
class ISupercruiseEffect {
 public:
  static constexpr const char* kInterfaceName = "ISupercruiseEffect";
  virtual void AttachTo(const GameObjectHandle& ship) = 0;
  virtual void Start() = 0;
  virtual void Finish() = 0;

 protected:
  ~ISupercruiseEffect() = default;
};
