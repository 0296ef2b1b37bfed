// The authored (hand-made) records of a star system as the generator reads
// them: optional values with their units, the orbit of an authored pair, the
// authored-system record and the name-bearing records of authored bodies and
// stations. The records belong to the galaxy model's authored data and stay
// valid for the whole generation; the generator only reads them.
#pragma once

#include <cstdint>

// {value, unit index, present}: a value the author may leave out.
struct AuthoredValue {
  float value;
  uint16_t unit;
  uint16_t present;

  bool IsPresent() const { return present != 0; }
  // The eccentricity's rule: present unless both words are zero.
  bool IsPresentOrUnit() const { return present != 0 || unit != 0; }
};
static_assert(sizeof(AuthoredValue) == 8, "f32, u16, u16");

// Distance units, metres: metre, kilometre, astronomical unit, light
// second, light minute, light hour, light year (of 356 days), solar radius.
inline constexpr double kDistanceUnits[8] = {1.0,          1000.0,          149598000000.0,      299792458.0,
                                             17987547480.0, 1079252848800.0, 9221136340147200.0, 695500000.0};
inline double DistanceUnitFactor(uint16_t unit) { return unit < 8 ? kDistanceUnits[unit] : 1.0; }
// Time units, seconds: second, minute, hour, day, year (365 days).
inline constexpr double kTimeUnits[5] = {1.0, 60.0, 3600.0, 86400.0, 31536000.0};
inline double TimeUnitFactor(uint16_t unit) { return unit < 5 ? kTimeUnits[unit] : 1.0; }

// Unit factors by unit index: angles (0 degrees, 1 radians).
inline constexpr double kAngleUnitFactors[2] = {0.017453292519943295, 1.0};
// The angle factor of a unit index; an unknown index counts as radians.
inline double AngleUnitFactor(uint16_t unit) { return unit < 2 ? kAngleUnitFactors[unit] : 1.0; }

// Seven optional values: 1 separation (distance), 2 eccentricity,
// 3 period, 4 inclination, 5 and 6 the orbit's angles, 7 the mean anomaly
// (1-based as the readers count them).
struct AuthoredOrbit {
  AuthoredValue values[7];
};

struct AuthoredNode;

// The authored-system record: nonzero `fullyAuthored` when every body is
// given; three optional orientation angles; the root of the authored tree.
struct AuthoredSystem {
  uint32_t fullyAuthored;
  AuthoredValue angles[3];
  const AuthoredNode* root;
};

// What the generator reads of an authored body or station: its name text
// (null or empty when none).
struct AuthoredBodyRecord {
  const char* name;
};

// An authored station: its name, the influence radius and size, the rotation
// vector (axis times angle, radians), two optional texts and the 64-bit id.
struct AuthoredStationRecord {
  const char* name;
  float influenceRadius;
  float size;
  float rotation[3];
  const char* texts[2];
  uint64_t id;
  uint8_t information[32];
};
