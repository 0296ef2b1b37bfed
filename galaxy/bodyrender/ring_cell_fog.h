// The dust fog of a ring or cluster cell, as the cell's rocks drive it.
// The scene's fog volumes make the volumes (a sphere about the cell's first
// rock of the cell model's fog size, in the cell's colour, falloff variant
// 2) and the cell holds each one it is given until it releases it: when
// the cell replaces an inactive fog, is torn down or goes.
//
// The thread that updates the cell.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class IRingCellFog {
 public:
  virtual bool IsActive() const = 0;
  virtual void SetPosition(oVector4 position) = 0;
  // The fog's radius (the volume's x extent).
  virtual void SetSize(float size) = 0;
  virtual void SetColour(oVector4 colour) = 0;
  // The cell is done with the fog: the volume goes, and this object with
  // it.
  virtual void Release() = 0;

 protected:
  ~IRingCellFog() = default;
};

class IRingCellFogMaker {
 public:
  static constexpr const char* kInterfaceName = "IRingCellFogMaker";
  static constexpr uint32_t kCellDustFog = 2;
  // Null when no volume can be made.
  virtual IRingCellFog* MakeFog(oVector4 position, float size, oVector4 colour, uint32_t kind) = 0;

 protected:
  ~IRingCellFogMaker() = default;
};
