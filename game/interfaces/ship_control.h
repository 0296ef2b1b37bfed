// The ship control block as game libraries reach it (declared in the
// galaxy band, galaxy/systems/ship_control.h; its operations are defined
// here) and ShipControlRef, the commander id a block stands for.
#pragma once

#include <cstdint>

#include "galaxy/systems/ship_control.h"

// The commander id a ship's control block stands for.
struct ShipControlRef {
  // The owner's object id when owned is set; else the pilot's commander id
  // when the pilot is going live or later and has one; otherwise -1. A
  // null block gives -1.
  static uint64_t GetCommanderId(const IShipControl* control);
};
