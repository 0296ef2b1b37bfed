// Small helpers shared by game components: the standard readiness text of
// an object that is still referenced and the request to load a resource
// overlay. The validity of a body frame location is BodyFrameLocation's
// IsSet (galaxy/systems/body_frame_location.h). Any thread.
#pragma once

#include <cstdint>

#include "galaxy/systems/body_frame_location.h"
#include "src/core/text/string.h"

class ResourceOverlay;

// "This object is still referenced by some other part of code." (59
// characters).
oStringA MakeStillReferencedMessage();

// Requests the overlay's load without a deadline (-86400 s) and without a
// callback; a failed overlay stays as it is. The flag plays no part.
void RequestOverlayLoad(ResourceOverlay* overlay, bool flag);
