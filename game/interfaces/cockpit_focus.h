// The faces the cockpit's focus activities read besides the cockpit's own
// (ICockpitUI) and the input store's:
//   IShipStatus        the ship's station-services state as the cockpit
//                      shows it: the state (1, 2 or 3; 3 = the station's
//                      services are available), whether the services
//                      take the pilot's input away from the cockpit
//                      (suppressed), the services' focus and the cockpit
//                      panels' visibility the cockpit sets, and the start
//                      of the station services (argument 0), and the
//                      ship's hangar object (ready once live);
//   ICockpitHotspots   the cockpit's three hotspots (0 external, 1
//                      internal, 2 comms): counted records whose tracking
//                      flag says the pointer is tracked over the cockpit
//                      and whose hit flag says it is over that hotspot;
//   IInputSuspension   true while game input must be ignored (a modal
//                      layer of the application has the input).
// Declared minimal here for their owners to implement. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"

class IShipStatus {
 public:
  static constexpr const char* kInterfaceName = "IShipStatus";
  static constexpr int32_t kServicesAvailable = 3;

  virtual int32_t GetStatusState() const = 0;
  virtual bool IsServicesSuppressed() const = 0;
  virtual void SetServicesFocus(bool focused) = 0;
  virtual void SetPanelsVisible(bool visible) = 0;
  virtual void ActivateStationServices(int32_t mode) = 0;
  // The ship's hangar object while it has one (empty otherwise); it is
  // ready once live.
  virtual GameObjectHandle GetHangarObject() const { return GameObjectHandle(); }

 protected:
  ~IShipStatus() = default;
};

struct CockpitHotspot {
  bool tracking = false;
  bool hit = false;
};

class ICockpitHotspots {
 public:
  static constexpr const char* kInterfaceName = "ICockpitHotspots";
  static constexpr uint32_t kHotspotCount = 3;

  // Empty for an index the cockpit has no hotspot at.
  virtual std::shared_ptr<const CockpitHotspot> GetHotspot(uint32_t index) const = 0;

 protected:
  ~ICockpitHotspots() = default;
};

class IInputSuspension {
 public:
  static constexpr const char* kInterfaceName = "IInputSuspension";
  virtual bool IsInputSuspended() const = 0;

 protected:
  ~IInputSuspension() = default;
};
