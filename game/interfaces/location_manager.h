// ILocationManager: the client's location slots as the game flow's location
// activities and other components reach them. Slot 0 holds the location the
// player is in, slot 1 the one being prepared as the next, slot 2 a spare
// one (the transition location of a jump, later promoted to slot 0). Each
// location is a "LocationContainer" object with the location's own object
// under it; a prepared slot's objects do not go live until the slot is
// started or switched to.
//
// Delays: named, counted tokens held on a slot; a slot is not ready while a
// token other than the caller's ignored name is held. A token is released by
// dropping the last LocationDelay that holds it, on any thread.
//
// ILocationTransitionListener: the six callbacks by which components of a
// location object learn that a switch was prepared, announced or done (the
// other location's handle as the argument).
//
// IItemModel and ILocationEventHub: the two neighbours the slots call, the
// scene value of a location object's model and the flag of the location
// event-hub component on a container object (declared here, minimal, for
// their owners to extend), with that component's two per-frame event
// kinds.
//
// Game thread, except the release of delay tokens.
#pragma once

#include <cstdint>
#include <memory>

#include "galaxy/systems/body_frame_location.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class GameObjectHandle;
class ILocationManager;
class LocationDelayToken;

// A held delay; the token goes when the last copy is dropped.
using LocationDelay = std::shared_ptr<LocationDelayToken>;

// Told when PrepareLocation has made a slot's objects.
class ILocationPreparedListener {
 public:
  virtual void OnLocationPrepared(ILocationManager& manager, const GameObjectHandle& location) = 0;

 protected:
  ~ILocationPreparedListener() = default;
};

// Where a position lies from a location: the distance and the direction.
struct LocationRelativePosition {
  double distance = 0.0;
  oVector3d direction;
};

class ILocationManager {
 public:
  static constexpr const char* kInterfaceName = "ILocationManager";
  static constexpr uint32_t kSlotCount = 3;
  static constexpr uint32_t kNoSlot = 3;

  virtual void PrepareLocation(uint32_t slot, const char* prototypeName, bool startNow,
                               ILocationPreparedListener* const* listeners, uint32_t listenerCount,
                               uint32_t sceneValue) = 0;
  virtual void ClearLocation(uint32_t slot) = 0;
  virtual void StartLocation(uint32_t slot) = 0;
  // The report (optional) receives the reasons, joined with "\n---\n".
  virtual bool IsLocationReady(uint32_t slot, const char* ignoredDelayName, oStringA* report) = 0;
  // kind 0: back to slot 0 from slot 1; 1: on to slot 1; 2: slot 2 becomes
  // slot 0. leftLocation (optional) receives the location being left.
  virtual void GotoLocation(uint32_t kind, bool clearPrevious, GameObjectHandle* leftLocation) = 0;
  virtual void CancelTransition() = 0;
  virtual void AddDelay(LocationDelay* token, uint32_t slot, const char* name) = 0;
  virtual void GetLocation(GameObjectHandle* out, uint32_t slot) const = 0;
  virtual void GetNearestLocation(GameObjectHandle* out, const BodyFrameLocation& position,
                                  LocationRelativePosition* relative) = 0;
  virtual void CreateObjectAt(uint64_t objectId, uint64_t locationAddress, const char* prototypeName,
                              const ObjectParamBits& params, uint32_t a, uint32_t b) = 0;
  virtual void QueueObjectAt(uint64_t objectId, uint64_t locationAddress, const char* prototypeName,
                             const ObjectParamBits& params, uint32_t a, uint32_t b) = 0;
  virtual void CreateQueuedObjects() = 0;
  virtual void SetSlotEventFlag(uint32_t slot, bool flag) = 0;
  virtual bool GetSlotEventFlag(uint32_t slot) const = 0;

 protected:
  ~ILocationManager() = default;
};

class ILocationTransitionListener {
 public:
  static constexpr const char* kInterfaceName = "ILocationTransitionListener";

  virtual void PreparedAsTarget(const GameObjectHandle& other) { (void)other; }
  virtual void PreparedAsSource(const GameObjectHandle& other) { (void)other; }
  virtual void ArrivedFrom(const GameObjectHandle& other) { (void)other; }
  virtual void DepartedTo(const GameObjectHandle& other) { (void)other; }
  virtual void ArrivalAnnounced(const GameObjectHandle& other) { (void)other; }
  virtual void DepartureAnnounced(const GameObjectHandle& other) { (void)other; }

 protected:
  ~ILocationTransitionListener() = default;
};

class IItemModel {
 public:
  static constexpr const char* kInterfaceName = "IItemModel";
  virtual void SetSceneValue(uint32_t value) = 0;
  // The item whose model the object shows.
  virtual void SetItem(const oStringA& itemName) { (void)itemName; }

 protected:
  ~IItemModel() = default;
};

// The two per-frame event kinds of the location event-hub component: their
// hubs are registered under these ids, by the component on a container
// object and by the location manager on its own object, for subscribers
// that look them up there. The component raises them with the frame time
// (a float).
struct LocationFrameEventHub {
  static constexpr const char* kInterfaceName = "LocationFrameEvent";
};
struct LocationLateFrameEventHub {
  static constexpr const char* kInterfaceName = "LocationLateFrameEvent";
};

class ILocationEventHub {
 public:
  static constexpr const char* kInterfaceName = "ILocationEventHub";
  virtual void SetFlag(bool flag) = 0;
  virtual bool GetFlag() const = 0;

 protected:
  ~ILocationEventHub() = default;
};
