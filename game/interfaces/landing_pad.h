// LandingPad: one landing pad of a station's docking bay as a docking ship
// reaches it: who owns it, claiming and releasing it, its state, its
// landing and dock frames (4 rows: X, Y up, Z, position, in the
// location's frame), whether a box fits its landing volume, and the pad
// commands (0 rest, 1 lower into the hangar, 2 raise to the surface) with
// the tests of their positions. Declared minimal here for the station's
// docking owner to extend. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class LandingPad {
 public:
  // The pad number no pad has (a ship that holds no pad).
  static constexpr uint8_t kNoPad = 0xFF;

  // The ship that holds the pad (empty: none).
  virtual GameObjectHandle GetOwner() const = 0;
  virtual void Claim(const GameObjectHandle& ship) = 0;
  virtual void Release() = 0;
  virtual int32_t GetState() const = 0;
  virtual oMatrix44 GetTransform() const = 0;
  virtual oMatrix44 GetLandingFrame() const = 0;
  virtual oMatrix44 GetDockFrame() const = 0;
  // A box of these half extents at this transform lies inside the pad's
  // landing volume.
  virtual bool FitsLandingVolume(const oMatrix44& box, const oVector4& halfExtents) const = 0;
  virtual void Command(int32_t command) = 0;
  // The pad has reached the position of its last command.
  virtual bool IsInPosition() const = 0;
  virtual bool IsReadyForLaunch() const = 0;

 protected:
  ~LandingPad() = default;
};
