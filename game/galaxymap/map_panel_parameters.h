// The shader values of a map panel (the system map's panels): four-float
// values and a dirty flag the panel's owner sets when it changes them. A
// panel hands the two corners of its laid-out extent through
// StoreExtentPair, which keeps each as (x, 0, y, y). Game thread.
#pragma once

#include "src/core/maths/vector.h"

struct MapPanelParameters {
  oVector4 extentLow = oVector4::Zero();
  oVector4 extentHigh = oVector4::Zero();
  bool dirty = false;

  // (a.x, 0, a.y, a.y) and (b.x, 0, b.y, b.y) into the two extent values.
  void StoreExtentPair(const oVector4& a, const oVector4& b) {
    extentLow = oVector4(a.x(), 0.0f, a.y(), a.y());
    extentHigh = oVector4(b.x(), 0.0f, b.y(), b.y());
  }
};
