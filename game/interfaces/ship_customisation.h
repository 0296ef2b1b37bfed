// IShipCustomisation: how other code dresses a ship: the paint job it
// wears. Game thread.
#pragma once

#include "src/core/text/string.h"

class IShipCustomisation {
 public:
  static constexpr const char* kInterfaceName = "IShipCustomisation";

  // Puts the paint job on the ship, at once when atOnce is set.
  virtual void ApplyPaintJob(const oStringA& paintJob, const oStringA& variant, bool atOnce) = 0;

 protected:
  ~IShipCustomisation() = default;
};
