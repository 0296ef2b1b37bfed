/*
 * Draws a whole-number orbit radius for a station from its seed id and the two bounds of its zone.
 */
#include "galaxy/stargen/station_orbit.h"

#include "galaxy/model/fixed_point.h"

uint32_t MinstdUniformInt(uint32_t* state, uint32_t lo, uint32_t hi) {
  const uint32_t x = MinstdNext(*state);
  // The modulo below would divide by zero here; the state has already advanced by one step either
  // way.
  if (lo == hi) return lo + x;
  return lo + x % (hi - lo);
}

WideFloat StationOrbitRadius(uint64_t seedId, const WideFloat& inner, const WideFloat& outer) {
  uint32_t state = WangHashSeed(seedId);
  const int64_t outer64 = outer.ToInt64();
  if ((outer64 >> 32) <= 0) {
    const uint32_t lo = static_cast<uint32_t>(inner.ToInt());
    const uint32_t hi = static_cast<uint32_t>(outer.ToInt());
    return WideFloat::FromUInt32(MinstdUniformInt(&state, lo, hi), 0);
  }
  const uint64_t innerBits = static_cast<uint64_t>(inner.ToInt64());
  const uint64_t outerBits = static_cast<uint64_t>(outer64);
  const uint32_t innerLow = static_cast<uint32_t>(innerBits);
  const uint32_t outerLow = static_cast<uint32_t>(outerBits);
  uint32_t low = innerLow;
  // A lower outer word means the zone crosses a 32-bit boundary, so the low word runs up to the
  // top. For 0xF0000000 to 0x110000000, high is 0 + x % 1 = 0.
  if (innerLow != outerLow) low = MinstdUniformInt(&state, innerLow, outerLow < innerLow ? 0xFFFFFFFFu : outerLow);
  const uint32_t innerHigh = static_cast<uint32_t>(innerBits >> 32);
  const uint32_t outerHigh = static_cast<uint32_t>(outerBits >> 32);
  uint32_t high = innerHigh;
  if (innerHigh != outerHigh) high = MinstdUniformInt(&state, innerHigh, outerHigh);
  uint64_t r = (uint64_t{high} << 32) | low;
  if (r < innerBits) r = innerBits;
  if (r > outerBits) r = outerBits;
  return WideFloat::FromUInt64(r, 0);
}
