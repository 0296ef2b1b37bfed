// The capital ship's hyperspace wake as other code reaches it:
//   IBigShipWarpInWake      the wake's timeline queries, its portal plane,
//                           the departure start and the effects switch;
//   IWakeAudio              the wake's nine sound cues, found on the ship;
//   IDestroyedCapShipModule a capital ship's module that can be destroyed
//                           and vanish as the departure portal passes it;
//   the two global hubs     run once when an arrival settles and once when
//                           a departure is over (with the ship's handle);
//                           each subscriber adds weighted entries to the
//                           event's table, which is then triggered.
// Declared minimal for their owners to extend. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class IBigShipWarpInWake {
 public:
  static constexpr const char* kInterfaceName = "IBigShipWarpInWake";

  virtual bool IsInLeadIn() = 0;
  virtual bool IsInTransit() const = 0;
  virtual float GetProgress() const = 0;
  // The portal plane: three rotation rows and its origin.
  virtual const oMatrix44* GetWakeTransform() const = 0;
  virtual void BeginDeparture() = 0;
  virtual void SetEffectEnabled(bool enabled) = 0;

 protected:
  ~IBigShipWarpInWake() = default;
};

class IWakeAudio {
 public:
  static constexpr const char* kInterfaceName = "IWakeAudio";

  virtual void ArrivalApproach(const oMatrix44& portal) { (void)portal; }
  virtual void ArrivalMoment(const oMatrix44& portal) { (void)portal; }
  virtual void ArrivalTransit() {}
  virtual void ArrivalSettled() {}
  virtual void ArrivalProgress(float progress) { (void)progress; }
  virtual void DepartureLeadIn(const oMatrix44& portal) { (void)portal; }
  virtual void DepartureExit(const oMatrix44& portal) { (void)portal; }
  virtual void DepartureFinished() {}
  virtual void DepartureProgress(float remaining) { (void)remaining; }

 protected:
  ~IWakeAudio() = default;
};

class IDestroyedCapShipModule {
 public:
  static constexpr const char* kInterfaceName = "IDestroyedCapShipModule";

  virtual bool IsDead() const = 0;
  virtual void WarpOut() = 0;

 protected:
  ~IDestroyedCapShipModule() = default;
};

class WeightedEventTable;
struct BigShipWakeEvent {
  WeightedEventTable* entries = nullptr;
  GameObjectHandle ship;  // empty for an arrival
};
extern SubscriberHub gBigShipArrivedHub;
extern SubscriberHub gBigShipDepartedHub;

// Gathers the event's entries from the hub's subscribers (when it is not
// idle) into a new table and triggers it.
void RaiseBigShipArrived();
void RaiseBigShipDeparted(const GameObjectHandle& ship);
