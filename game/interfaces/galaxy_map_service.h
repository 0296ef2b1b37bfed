// IGalaxyMapService: the galaxy map as the rest of the game reaches it,
// through the owner's lookups: whether a galaxy or system map is shown,
// the position of the system the player is placed in or enters (which the
// map and the in-flight sky are centred on), and whether the map is ready
// to draw from that position. The game flow calls the last two when it
// places the player and while it enters a location.
//
// IGalaxyMapInterface: the galaxy map's side of a location object, its sky
// box; the game flow asks it to update once the map has the location's
// system.
//
// Minimal declarations for the galaxy map to implement. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class IGalaxyMapService {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapService";
  virtual bool IsMapShown() const = 0;
  // The current system's galactic position in light years; the flow passes
  // 0 as the mode.
  virtual void SetCurrentSystemPosition(const oVector4& position, uint32_t mode) = 0;
  virtual bool IsReady() const = 0;

 protected:
  ~IGalaxyMapService() = default;
};

class IGalaxyMapInterface {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapInterface";
  // Redraws the location's sky box from the map's current system.
  virtual void UpdateSkyBox() = 0;

 protected:
  ~IGalaxyMapInterface() = default;
};
