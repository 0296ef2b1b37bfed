// CockpitPanel (game/interfaces/cockpit_panel.h) is the panel record the
// cockpit keeps.
//
// ShieldDisplay: a shield picture in the cockpit (0 the own ship, 1 the
// target): its power, its placement and its value.
//
// Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/cockpit_panel.h"
#include "src/core/maths/matrix.h"

class ShieldDisplay {
 public:
  virtual ~ShieldDisplay() = default;
  virtual const char* GetName() const = 0;
  virtual void SetPower(bool on) = 0;
  virtual int32_t GetIndex() const = 0;
  virtual void GetTransform(oMatrix44* out) const = 0;
  virtual float GetValue() const = 0;
};
