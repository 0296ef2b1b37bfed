// IRadarService and its TrafficMonitor: the radar's watch over station
// traffic, told each frame that a ship other than the local player's is
// leaving its pad (the ship, its station and the pad's number). A radar
// without a traffic monitor answers null. Game thread.
#pragma once

#include <cstdint>

class GameObjectHandle;

class TrafficMonitor {
 public:
  virtual void OnShipLeavingPad(const GameObjectHandle& ship, const GameObjectHandle& station, uint8_t pad) = 0;

 protected:
  ~TrafficMonitor() = default;
};

class IRadarService {
 public:
  static constexpr const char* kInterfaceName = "IRadarService";
  virtual TrafficMonitor* GetTrafficMonitor() = 0;

 protected:
  ~IRadarService() = default;
};
