// Where an object is, as the AI's behaviours ask it: the translation row of
// a live object's transform with w cleared.
#pragma once

#include "src/core/maths/vector.h"

class GameObjectHandle;

// False (and *out untouched) unless the object is live and has an
// ILocation.
bool LivePositionOf(const GameObjectHandle& object, oVector4* out);
