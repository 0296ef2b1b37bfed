// RoutNotifier: a capital ship's rout: the ship counts its objective
// modules and their destruction, and once every objective is destroyed it
// announces the rout to every machine, calling each registered
// IRoutListener (the ship's warp-in wake starts the departure from it).
// It also keeps the ships that took part, for the rewards.
//
// IMixConditions (the music's battle conditions) and IShipVoiceReporter
// (the cockpit's voice callouts) are the neighbours the rout informs;
// declared minimal here for their owners to extend.
//
// Game thread. Objective reports and the rout are accepted from any
// machine: the transport authenticates nobody.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"

class IRoutListener {
 public:
  virtual void OnRouted() = 0;

 protected:
  ~IRoutListener() = default;
};

class RoutNotifier {
 public:
  static constexpr const char* kInterfaceName = "RoutNotifier";

  virtual void AddListener(IRoutListener* listener) = 0;
  // The first entry equal to the listener goes; nothing when absent.
  virtual void RemoveListener(IRoutListener* listener) = 0;
  // One objective module was destroyed (counted on the authority).
  virtual void ObjectiveDestroyed() = 0;
  // Each handle not yet among the participants is added.
  virtual void AddParticipants(const oArray<GameObjectHandle>& handles) = 0;
  virtual bool IsParticipant(const GameObjectHandle& handle) const = 0;

 protected:
  ~RoutNotifier() = default;
};

class IMixConditions {
 public:
  static constexpr const char* kInterfaceName = "IMixConditions";

  virtual void AddObjectives(uint32_t count) { (void)count; }
  virtual void ObjectiveLost() {}
  virtual void RemoveObjectives(uint32_t count, uint32_t destroyed) { (void)count, (void)destroyed; }

 protected:
  ~IMixConditions() = default;
};

class IShipVoiceReporter {
 public:
  static constexpr const char* kInterfaceName = "ShipVoiceReporter";

  virtual void RaiseRoutCallout() = 0;
  // A capital ship's hyperspace arrival and departure near the player.
  virtual void RaiseBigShipArrivalCallout() {}
  virtual void RaiseBigShipDepartureCallout() {}

 protected:
  ~IShipVoiceReporter() = default;
};
