// Small helpers shared by game components: the standard readiness text of
// an object that is still referenced, the validity of a body frame
// location, and the request to load a resource overlay. Any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class ResourceOverlay;

// "This object is still referenced by some other part of code." (59
// characters).
oStringA MakeStillReferencedMessage();

// True when the rotation rows and the origin of a double-precision
// transform are finite.
bool IsFiniteTransformD(const oMatrix44d& transform);

// A place in a body's frame: the body's 64-bit address and a
// double-precision transform.
struct BodyFrameLocation {
  uint64_t body = 0;
  oMatrix44d transform{};

  // Every used value of the transform is finite and the address is not 0.
  bool IsValid() const { return body != 0 && IsFiniteTransformD(transform); }
};

// Requests the overlay's load without a deadline (-86400 s) and without a
// callback; a failed overlay stays as it is. The flag plays no part.
void RequestOverlayLoad(ResourceOverlay* overlay, bool flag);
