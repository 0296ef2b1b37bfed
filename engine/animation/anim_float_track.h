// A playing source's float track by name: the animation's float channels
// (by their first name) first, then its plain curves (not the event
// curves), as the data-stream binder publishes them. The value is the
// track's at the source's current position, with no unit conversion.
//
// Read on the owner's thread, between the instance's advances.
#pragma once

#include <cstdint>

class omAnimSource;

// False (value untouched) when the source's animation has no track of that
// name (name 0 never matches) or no keys for it.
bool omAnimEvaluateFloatTrack(const omAnimSource& source, uint16_t name, float* value);
