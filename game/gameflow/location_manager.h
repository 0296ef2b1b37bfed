// LocationManager: the component that holds the client's three location
// slots (ILocationManager, game/interfaces/location_manager.h). It prepares
// each location as a "LocationContainer" object with the location's own
// object under it (both held back from going live until the slot is
// started or switched to), reports why a slot is not ready, holds the
// slots' named delays, tells the locations concerned when a switch is
// prepared, announced and done (LocationTransitionEvent through
// ILocationTransitionListener), and switches the current slot in two
// one-shot frame updates (the announcement first, then the switch). It
// also holds two event hubs, registered on its object under the ids of
// the location event-hub component's two per-frame event kinds, for
// subscribers that look them up there.
//
// Game thread, except delay tokens, which may be released on any thread:
// each slot's delay table has its own spin lock and outlives the slot for
// as long as a token holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string_keys.h"

// One slot's delays: delay name -> the tokens that hold it.
struct LocationDelayTable {
  mutable oSpinLock lock;
  oHashMap<oStringA, oHashSet<LocationDelayToken*>> names;
};

class LocationDelayToken {
 public:
  // Inserts itself into the table under its name.
  LocationDelayToken(std::shared_ptr<LocationDelayTable> table, const oStringA& name);
  // Leaves the table; a name without tokens goes.
  ~LocationDelayToken();
  LocationDelayToken(const LocationDelayToken&) = delete;
  LocationDelayToken& operator=(const LocationDelayToken&) = delete;
  const oStringA& Name() const { return name_; }

 private:
  std::shared_ptr<LocationDelayTable> table_;
  oStringA name_;
};

// What a location object is told of a switch.
struct LocationTransitionEvent {
  GameObjectHandle other;
  bool isSource = false;
  bool started = false;
  bool announce = false;
};

// Calls the listener's callback that the event selects.
void DeliverTransitionEvent(ILocationTransitionListener& listener, const LocationTransitionEvent& event);

class LocationManager final : public ComponentBase, public ILocationManager {
 public:
  static constexpr const char* kClassName = "LocationManager";
  static constexpr uint32_t kClassKey = 0x377B6A59u;
  static constexpr int32_t kClearedState = 3;
  static constexpr int32_t kKillReason = 9;

  struct LocationSlot {
    GameObjectHandle container;
    GameObjectHandle location;
    std::shared_ptr<LocationDelayTable> delays = std::make_shared<LocationDelayTable>();
  };

  LocationManager(GameObject* owner, const void* data);
  ~LocationManager() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnDeactivated() override;

  // ILocationManager.
  void PrepareLocation(uint32_t slot, const char* prototypeName, bool startNow,
                       ILocationPreparedListener* const* listeners, uint32_t listenerCount,
                       uint32_t sceneValue) override;
  void ClearLocation(uint32_t slot) override;
  void StartLocation(uint32_t slot) override;
  bool IsLocationReady(uint32_t slot, const char* ignoredDelayName, oStringA* report) override;
  void GotoLocation(uint32_t kind, bool clearPrevious, GameObjectHandle* leftLocation) override;
  void CancelTransition() override;
  void AddDelay(LocationDelay* token, uint32_t slot, const char* name) override;
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override;
  void GetNearestLocation(GameObjectHandle* out, const BodyFrameLocation& position,
                          LocationRelativePosition* relative) override;
  void CreateObjectAt(uint64_t objectId, uint64_t locationAddress, const char* prototypeName,
                      const ObjectParamBits& params, uint32_t a, uint32_t b) override;
  void QueueObjectAt(uint64_t objectId, uint64_t locationAddress, const char* prototypeName,
                     const ObjectParamBits& params, uint32_t a, uint32_t b) override;
  void CreateQueuedObjects() override;
  void SetSlotEventFlag(uint32_t slot, bool flag) override;
  bool GetSlotEventFlag(uint32_t slot) const override;

  // "LocationDelays" and " <count>x<name>" per name other than ignoredName,
  // appended to the report (when given); false when no such name is held.
  bool DescribeDelays(uint32_t slot, const char* ignoredName, oStringA* report) const;
  // The reason a slot's container or location object is below
  // ReadyToGoLive (false), or true.
  bool ReportNotReady(uint32_t slot, oStringA* report) const;
  // Sends the pair of events when both objects are made (at least
  // Constructing: objects made here assign their variables in that state).
  static void LinkLocations(const GameObjectHandle& from, const GameObjectHandle& to, bool started, bool announce);

  uint32_t CurrentSlot() const { return current_; }
  const LocationSlot& Slot(uint32_t slot) const { return slots_[slot % kSlotCount]; }
  bool SwitchPending() const { return switchPending_ || announcePending_; }

  // The one-shot frame updates (true leaves the list).
  bool AnnounceUpdate(float dt);
  bool SwitchUpdate(float dt);

  SubscriberSlot announceSlot_;
  SubscriberSlot switchSlot_;

  // The hubs of the two event kinds: LocationFrameEventHub (0) and
  // LocationLateFrameEventHub (1).
  static constexpr uint32_t kEventHubCount = 2;
  SubscriberHub& EventHub(uint32_t index) { return eventHubs_[index % kEventHubCount]; }

 private:
  ISpaceLocationAdmin* AdminOf(uint32_t slot) const;
  // The object a slot's container is made under: the one that holds the
  // star-system service, in the manager's own line or beside it under the
  // root (the galaxy), so that the location's objects find the world's
  // services through their ancestors. None while the service is only
  // global.
  GameObjectHandle ContainerParent() const;
  static void SetGoLiveWhenReady(const LocationSlot& slot);

  SubscriberHub eventHubs_[kEventHubCount];
  uint32_t current_ = kNoSlot;
  uint32_t pendingKind_ = 3;
  bool pendingClearPrevious_ = false;
  bool announcePending_ = false;
  bool switchPending_ = false;
  LocationSlot slots_[kSlotCount];
};
