/*
 * Turns numbers into text tokens of the form "$KEY:#value=number;", choosing the key by the kind
 * of quantity and, for populations and durations, by its size. Float values mostly go through
 * FloatToken, while the integer prices and small populations are written without passing through a
 * float. The functions keep no state, so they can be called in any order.
 */
#include "game/frontend/value_keys.h"

#include <cinttypes>
#include <cstdio>

#include "engine/ui/ui_data_builders.h"
#include "game/interfaces/frame_shift_drive.h"

namespace {

// The jump ranges without a drive to ask.
constexpr float kDefaultJumpRange = 7.0f;
constexpr float kMillion = 1e-6f;
constexpr float kBillion = 1e-9f;
constexpr float kTrillion = 1e-12f;
// The float nearest 1/86400.
constexpr float kPerDay = 1.1574074e-5f;
constexpr float kHour = 3600.0f;
constexpr float kDay = 86400.0f;
constexpr float kYear = 31536000.0f;

// "%f" of the float, a negative zero as a positive one.
double Written(float value) { return value == 0.0f ? 0.0 : static_cast<double>(value); }

// key + the number + ";", in room for 50 characters.
oStringA FloatToken(const char* key, float value) {
  // The longest finite float takes 47 characters under "%f" (sign, 39 digits, point, 6 decimals),
  // so the buffer cannot cut it short.
  char number[256];
  std::snprintf(number, sizeof number, "%f", Written(value));
  oStringA out;
  out.Reserve(50);
  out.AppendCString(key);
  out.AppendCString(number);
  out.AppendChar(';');
  return out;
}

// The count scaled in extended precision by a single-precision factor,
// then rounded to a float.
float Scaled(uint64_t count, float factor) {
  return static_cast<float>(static_cast<long double>(count) * static_cast<long double>(factor));
}

}  // namespace

oStringA FormatDistanceKey(bool metres, float value) {
  return FloatToken(metres ? "$DISTANCE:#value=" : "$LIGHT_YEAR_DISTANCE:#value=", value);
}

// Without a live drive both figures stay at the default, giving
// "$LIGHT_YEAR_DISTANCE:#value=7.000000; ($LIGHT_YEAR_DISTANCE:#value=7.000000;)". With one, the
// first is the range for this load at the present fuel level and the bracketed one is the drive's
// maximum, which ignores the load.
oStringA FormatJumpRangeKey(GameObjectHandle ship, float load) {
  float current = kDefaultJumpRange;
  float maximum = kDefaultJumpRange;
  if (const IFrameShiftDrive* drive = ship.GetLiveInterface<IFrameShiftDrive>()) {
    const float fuel = drive->GetFuelLevel();
    current = drive->GetRangeFor(load, fuel);
    maximum = drive->GetMaxRange();
  }
  return oStringA::FromFormat("$LIGHT_YEAR_DISTANCE:#value=%f; ($LIGHT_YEAR_DISTANCE:#value=%f;)", Written(current),
                              Written(maximum));
}

// The integer count picks the unit before any rounding: 999999 stays a whole number under $UNIT,
// and 2500000 becomes "$POPULATION_MILLIONS:#value=2.500000;".
oStringA FormatPopulationKey(uint64_t count) {
  if (count < 1000000u) return oStringA::FromFormat("$UNIT:#value=%" PRIu64 ";", count);
  if (count < 1000000000u) return FloatToken("$POPULATION_MILLIONS:#value=", Scaled(count, kMillion));
  if (count < 1000000000000u) return FloatToken("$POPULATION_BILLIONS:#value=", Scaled(count, kBillion));
  return FloatToken("$POPULATION_TRILLIONS:#value=", Scaled(count, kTrillion));
}

oStringA FormatPriceKey(uint32_t amount) { return UIData::PriceToken(amount); }

oStringA FormatPriceKey64(int64_t amount) { return UIData::PriceToken(amount); }

// Written with an unsigned format, so amounts above the signed 64-bit maximum don't turn negative.
// The longest result is 35 characters, so n is always the full length.
oStringA FormatPriceKeyU64(uint64_t amount) {
  char number[256];
  const int n = std::snprintf(number, sizeof number, "$PRICE:#value=%" PRIu64 ";", amount);
  return oStringA::FromCharsMax(number, static_cast<uint32_t>(n));
}

oStringA FormatSpeedKey(float value, bool speed) {
  return FloatToken(speed ? "$SPEED:#value=" : "$UNIT:#value=", value);
}

// Each limit belongs to the longer form: exactly 3600 takes the hours key. The first two keys
// carry raw seconds, $DAYS carries fractional days (129600 gives 1.500000), and from 365 days on
// no number is sent.
oStringA FormatDurationKey(float seconds) {
  if (seconds < kHour) return FloatToken("$TIME_MINUTES_SECONDS:#value=", seconds);
  if (seconds < kDay) return FloatToken("$TIME_HOURS_MINUTES_SECONDS:#value=", seconds);
  if (seconds < kYear) {
    return FloatToken("$DAYS:#value=",
                      static_cast<float>(static_cast<long double>(seconds) * static_cast<long double>(kPerDay)));
  }
  return oStringA("$MORE_THAN_A_YEAR;");
}
