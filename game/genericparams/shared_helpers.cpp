#include "game/genericparams/shared_helpers.h"

#include <cmath>

#include "src/core/resource/resource_overlay.h"

oStringA MakeStillReferencedMessage() {
  return oStringA("This object is still referenced by some other part of code.");
}

bool IsFiniteTransformD(const oMatrix44d& transform) {
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t column = 0; column < 3; ++column) {
      if (!std::isfinite(transform.rows[row][column])) return false;
    }
  }
  return true;
}

void RequestOverlayLoad(ResourceOverlay* overlay, bool) {
  if (overlay != nullptr) overlay->RequestLoad(-86400.0f);
}
