/*
 * Builds one fixed readiness text and passes load requests on to an overlay, ignoring null.
 */
#include "game/genericparams/shared_helpers.h"

#include "src/core/resource/resource_overlay.h"

oStringA MakeStillReferencedMessage() {
  return oStringA("This object is still referenced by some other part of code.");
}

void RequestOverlayLoad(ResourceOverlay* overlay, bool) {
  if (overlay != nullptr) overlay->RequestLoad(-86400.0f);
}
