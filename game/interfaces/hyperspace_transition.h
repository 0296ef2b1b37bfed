// The transition location of a jump or of supercruise entry and exit, and
// the copy of the player's ship that flies through it:
//   IHyperspaceTransition   the transition's copy ship and kind (0 a
//                           hyperspace jump, 1 supercruise entry, 2 exit);
//   IHyperspaceShipItem     the copy ship takes the real ship's type;
//   IHyperspaceShipLink     the copy ship's transform and previous transform
//                           (an intra effect takes its owner through it);
//   IHyperspaceShipSource   the copy ship's link to the player's real ship;
//   IHyperspaceIntraEffect  the tunnel effect's one or two parts, attached
//                           to the copy ship's cockpit camera node;
//   ICockpitPanelProvider   the copy ship's cockpit panels read the real ship;
//                           whether the target panel is in list mode;
//   ISensorContacts         the one sensor value the copy ship shows
//                           (game/interfaces/sensor_contacts.h);
//   ICockpitState, ILifeSupportState  the cockpit module's breach state,
//                           breathing flag and value, and life support's
//                           state.
// The copy ship's own components and the effects' objects implement these
// (declared here, minimal, for them to extend). Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/maths/matrix.h"

class IHyperspaceTransition {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceTransition";
  enum Kind : uint32_t { kHyperspace = 0, kSupercruiseIntro = 1, kSupercruiseOutro = 2 };

  virtual GameObjectHandle GetHyperspaceShip() const = 0;
  virtual uint32_t GetTransitionKind() const = 0;

 protected:
  ~IHyperspaceTransition() = default;
};

class IHyperspaceShipItem {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceShipItem";
  virtual void SetShipItem(const ItemHandle& item) = 0;

 protected:
  ~IHyperspaceShipItem() = default;
};

class IHyperspaceShipLink {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceShipLink";
  virtual void SetOwner(const GameObjectHandle& owner) = 0;
  virtual void SetTransform(const oMatrix44& transform) = 0;
  virtual void SetPreviousTransform(const oMatrix44& transform) = 0;

 protected:
  ~IHyperspaceShipLink() = default;
};

class IHyperspaceShipSource {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceShipSource";
  virtual void SetSourceShip(const GameObjectHandle& ship) = 0;

 protected:
  ~IHyperspaceShipSource() = default;
};

class IHyperspaceIntraEffect {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceIntraEffect";
  // Part 0 always exists; part 1 when this answers true.
  virtual bool HasSecondPart() const = 0;
  virtual void AttachPart(uint32_t part, const KinematicOutput& node) = 0;

 protected:
  ~IHyperspaceIntraEffect() = default;
};

class ICockpitPanelProvider {
 public:
  static constexpr const char* kInterfaceName = "ICockpitPanelProvider";
  virtual void SetSourceShip(const GameObjectHandle& ship) = 0;
  // The cockpit's target panel lists contacts and modules to pick from
  // (the ship's targeting then takes the panel's picks, not the pilot's
  // sight).
  virtual bool IsTargetListMode() const { return false; }

 protected:
  ~ICockpitPanelProvider() = default;
};

class ICockpitState {
 public:
  static constexpr const char* kInterfaceName = "ICockpitState";
  virtual uint32_t GetBreachState() const = 0;
  virtual void SetBreachState(uint32_t state) = 0;
  virtual void SetBreathing(bool breathing) = 0;
  virtual float GetValue() const = 0;
  virtual void SetValue(float value) = 0;

 protected:
  ~ICockpitState() = default;
};

class ILifeSupportState {
 public:
  static constexpr const char* kInterfaceName = "ILifeSupportState";
  // True while life support has failed.
  virtual bool GetState() const = 0;

 protected:
  ~ILifeSupportState() = default;
};
