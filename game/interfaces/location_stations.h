// ILocationStations: the stations a location made as shared objects from
// the star system's station bodies near it, as the game flow checks them
// before it enters the location.
//
// ISessionMap, IStationPlacement and IModelParameters: the three neighbours
// the station maker hands a new station to (the sessions a location shares
// its objects through, the station's own placement by its body, the model
// parameters' render transform); declared here, minimal, for their owners
// to extend.
//
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"

class GameObjectHandle;

class ILocationStations {
 public:
  static constexpr const char* kInterfaceName = "ILocationStations";

  // Scans the system's stations now.
  virtual void Rescan() = 0;
  // Every listed station is Live (true for none).
  virtual bool AllLive() const = 0;
  // Where the stations are shared; every listed station joins its sessions.
  virtual void SetSessionMap(const GameObjectHandle& sessionMap) = 0;
  // Seconds of waiting for the stations before the long-wait report.
  virtual void SetWaitThreshold(float seconds) = 0;
  // Appends each listed station's handle.
  virtual void CollectHandles(oArray<GameObjectHandle>* out) const = 0;

 protected:
  ~ILocationStations() = default;
};

class ISessionMap {
 public:
  static constexpr const char* kInterfaceName = "ISessionMap";
  // Adds the object to every session of the map.
  virtual void AddObjectToAll(const GameObjectHandle& object) = 0;

 protected:
  ~ISessionMap() = default;
};

class IStationPlacement {
 public:
  static constexpr const char* kInterfaceName = "IStationPlacement";
  // The station's body (its 64-bit address), the placement value the maker
  // passes (the body's station slot) and the body's frame.
  virtual void Place(uint64_t bodyAddress, uint32_t placement, const oMatrix44d& bodyFrame) = 0;

 protected:
  ~IStationPlacement() = default;
};

class IModelParameters {
 public:
  static constexpr const char* kInterfaceName = "IModelParameters";
  virtual void SetTransform(const oMatrix44& transform) = 0;

 protected:
  ~IModelParameters() = default;
};
