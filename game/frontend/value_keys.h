// The localisation tokens panels hand their movies for numbers with units:
// a key with a "#value" parameter closed by ";", which the translator of
// the current language turns into text with units, separators and plural
// forms. Nothing here rounds to a display precision or picks a unit system
// beyond the bands below.
//
// Floats are written with "%f" (six decimals, no exponent), and a negative
// zero as a positive one. Stateless; any thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

// Metres with the flag set ("$DISTANCE"), light years without
// ("$LIGHT_YEAR_DISTANCE"): callers convert before the call.
oStringA FormatDistanceKey(bool metres, float value);
// The ship's jump range for the load and its maximum range, both in light
// years: "$LIGHT_YEAR_DISTANCE:#value=<current>; ($LIGHT_YEAR_DISTANCE:
// #value=<maximum>;)". Without a live ship that has a frame shift drive,
// both are 7.
oStringA FormatJumpRangeKey(GameObjectHandle ship, float load);
// "$UNIT" below a million, then millions, billions and trillions; the
// bands are taken on the exact count.
oStringA FormatPopulationKey(uint64_t count);
oStringA FormatPriceKey(uint32_t amount);
oStringA FormatPriceKey64(int64_t amount);
oStringA FormatPriceKeyU64(uint64_t amount);
// "$SPEED" with the flag set, else "$UNIT".
oStringA FormatSpeedKey(float value, bool speed);
// Minutes and seconds below an hour, hours below a day (both with the raw
// seconds: the translator splits them), days below a 365-day year, else
// "$MORE_THAN_A_YEAR;" (also for a duration that is not a number).
oStringA FormatDurationKey(float seconds);
