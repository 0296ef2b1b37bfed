// The map views an activity can hold open: the root galaxy map, the root
// system map and the planet map, as the developer tools and the state
// machines that show a map drive them. Only what those callers use; the
// maps themselves (and the rest of their interfaces) belong to the map
// subsystems. Game thread.
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"
#include "src/core/maths/matrix.h"

class SystemRequestRef;

class IRootGalaxyMap {
 public:
  static constexpr const char* kInterfaceName = "IRootGalaxyMap";

  virtual bool IsReady() const = 0;
  // Before the map is opened (when its activity is made).
  virtual void Prepare() = 0;
  virtual void Open() = 0;
  // The map starts to close (its closing animation); Close ends it.
  virtual void BeginClose() = 0;
  virtual void Close() = 0;
  // The map view tells the launcher whether the map is open.
  virtual bool IsMapOpen() const { return false; }
  virtual void SetMapOpen(bool open) { (void)open; }
  // The view distance (LY) the map zooms to at a level-0 cell.
  virtual float GetZoomDistance(SystemAddress cell) const { return (void)cell, 120.0f; }
  // A new map object, opened on `system`'s system view when `onSystem`.
  virtual void OpenMap(const SystemRequestRef& system, bool onSystem) { (void)system, (void)onSystem; }
  // The map view's answers (false or 0 while there is no map to ask).
  virtual bool WasSystemViewClosed() const { return false; }
  virtual void ClearSystemViewClosed() {}
  virtual uint32_t GetRendererValue() const { return 0; }
  virtual int32_t GetViewSettingsMode() const { return 0; }
  // Whether the map's interface shows its information popup.
  virtual bool GetMapUiFlag() const { return false; }
  // The map's camera; identity while the map cannot answer.
  virtual void GetMapCamera(oMatrix44* out) const { *out = oMatrix44::Identity(); }

 protected:
  ~IRootGalaxyMap() = default;
};

class IRootSystemMap {
 public:
  static constexpr const char* kInterfaceName = "IRootSystemMap";

  virtual bool IsReady() const = 0;
  virtual void Prepare() = 0;
  // The activity showing it has started.
  virtual void Started() = 0;
  virtual void BeginClose() = 0;
  virtual void Close() = 0;
  // The system the next Prepare shows (once); without it the map shows
  // the system of the local player's ship.
  virtual void SetSystem(const SystemAddress& address) { (void)address; }

 protected:
  ~IRootSystemMap() = default;
};

class IPlanetMap {
 public:
  static constexpr const char* kInterfaceName = "IPlanetMap";

  virtual bool IsReady() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // One sector along the map's x axis.
  virtual void StepRight() = 0;
  virtual void StepLeft() = 0;

 protected:
  ~IPlanetMap() = default;
};
