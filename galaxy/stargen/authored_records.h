// The authored (hand-made) records of a star system as the generator reads
// them: optional values with their units, the orbit of an authored pair, the
// authored body tree (nodes, satellites, bodies, belt clusters) with the
// station, atmosphere and geology records a body may carry, and the
// authored-system record at its root.
//
// The records are built by the checked reader (authored_reader.h) from a
// stored block, or by tests; every pointer they hold is null or valid and
// every unit index lies inside its unit table. They stay valid for the whole
// generation; the generator only reads them, from the thread that drives it.
#pragma once

#include <cstdint>

struct AuthoredGeology;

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
inline constexpr uint16_t kDistanceUnitCount = 8;
inline constexpr double kDistanceUnits[kDistanceUnitCount] = {
    1.0, 1000.0, 149598000000.0, 299792458.0, 17987547480.0, 1079252848800.0, 9221136340147200.0, 695500000.0};
inline double DistanceUnitFactor(uint16_t unit) { return unit < kDistanceUnitCount ? kDistanceUnits[unit] : 1.0; }
// Mass units, kilograms (32-bit floats): kilogram, solar mass, Earth mass,
// 10^15 kg.
inline constexpr uint16_t kMassUnitCount = 4;
inline constexpr float kMassUnits[kMassUnitCount] = {1.0f, 1.9891e30f, 5.972e24f, 1e15f};
inline float MassUnitFactor(uint16_t unit) { return unit < kMassUnitCount ? kMassUnits[unit] : 1.0f; }
// Time units, seconds: second, minute, hour, day, year (365 days).
inline constexpr uint16_t kTimeUnitCount = 5;
inline constexpr double kTimeUnits[kTimeUnitCount] = {1.0, 60.0, 3600.0, 86400.0, 31536000.0};
inline double TimeUnitFactor(uint16_t unit) { return unit < kTimeUnitCount ? kTimeUnits[unit] : 1.0; }
// Angle units: 0 degrees, 1 radians.
inline constexpr uint16_t kAngleUnitCount = 2;
inline constexpr double kAngleUnitFactors[kAngleUnitCount] = {0.0174532925, 1.0};
// The angle factor of a unit index; an unknown index counts as radians.
inline double AngleUnitFactor(uint16_t unit) { return unit < kAngleUnitCount ? kAngleUnitFactors[unit] : 1.0; }

// Seven optional values: 1 separation or semi-major axis (distance), 2
// eccentricity (no unit), 3 period (time), 4 inclination, 5 angle 2, 6
// angle 5, 7 angle 3 (angles); 1-based as the readers count them.
struct AuthoredOrbit {
  AuthoredValue values[7];
};

// An authored station: its name, the influence radius and size (m), the
// rotation vector (axis times angle, radians), two optional texts, the
// 64-bit id and the 32-byte information block.
struct AuthoredStationRecord {
  const char* name;
  float influenceRadius;
  float size;
  float rotation[3];
  const char* texts[2];
  uint64_t id;
  uint8_t information[32];
};

// An explicit authored atmosphere: the surface temperature (K), the gas and
// surface amount of each of the thirteen materials (Earth atmosphere
// masses), the life-kind bits and the terraformed mark.
struct AuthoredAtmosphere {
  float surfaceTemperature;
  float amounts[13][2];
  uint8_t lifeFlags;
  uint8_t terraformed;
};

enum AuthoredBodyType : uint8_t {
  kAuthoredStar = 0,
  kAuthoredPlanet = 1,
  kAuthoredComet = 2,
  kAuthoredStation = 3,
};

// Atmosphere class 21: no class prescribed (a thickness only).
inline constexpr uint8_t kAuthoredNoAtmosphereClass = 21;
// Thickness 4 and volcanism strength 4: not prescribed.
inline constexpr uint8_t kAuthoredThicknessUnset = 4;
inline constexpr uint8_t kAuthoredVolcanismUnset = 4;

// One authored body. A star reads its catalogue key (the name of the
// catalogue star it is, null for none: the system's own star), rotation
// period and tilt; a planet its mass, radius, rotation period, tilt and class code
// with the atmosphere, volcanism, geology, spin and settlement marks; a
// comet its mass, radius, rotation period and tilt; a station its record.
struct AuthoredBody {
  uint8_t type;
  uint8_t atmosphereClass;
  uint8_t atmosphereThickness;
  uint8_t classCode;
  uint8_t volcanismStrength;
  // Nonzero: the planet keeps its authored spin.
  uint8_t spinFixed;
  // Nonzero: the planet does not count as settled ground.
  uint8_t settlementFlag;
  const char* starKey;
  const char* name;
  AuthoredValue mass;
  AuthoredValue radius;
  AuthoredValue rotationPeriod;
  AuthoredValue tilt;
  const AuthoredAtmosphere* atmosphere;
  const AuthoredGeology* geology;
  const AuthoredStationRecord* station;
};

struct AuthoredChild;

enum AuthoredNodeKind : uint8_t {
  kAuthoredBodyNode = 0,
  kAuthoredPairNode = 1,
};

// A node of the authored tree: a body (kind 0) or a pair of nodes on an
// orbit about each other (kind 1); either lists its satellites.
struct AuthoredNode {
  uint8_t kind;
  const AuthoredBody* body;
  AuthoredOrbit orbit;
  const AuthoredNode* first;
  const AuthoredNode* second;
  const AuthoredChild* const* children;
  uint8_t childCount;
};

// A cluster of a belt (kind 1: mass, radius, an optional station at its
// centre) or a station placed in it (kind 0: its station record).
struct AuthoredCluster {
  AuthoredValue distance;
  AuthoredValue verticalOffset;
  AuthoredValue angle;
  uint8_t kind;
  AuthoredValue mass;
  AuthoredValue radius;
  const char* name;
  const AuthoredStationRecord* station;
};

// What a belt or ring node keeps of its authored record: its name, two
// optional texts, its angle and its period.
struct AuthoredDiscRecord {
  const char* name;
  const char* texts[2];
  AuthoredValue angle;
  AuthoredValue period;
};

enum AuthoredChildKind : uint8_t {
  kAuthoredOrbitChild = 2,
  kAuthoredBeltChild = 3,
};

// A satellite of an authored node: an orbit (kind 2) carrying a payload
// node and optional leading and trailing trojans, or a belt or ring (kind
// 3) with its ring class, extent, mass and clusters.
struct AuthoredChild {
  uint8_t kind;
  AuthoredOrbit orbit;
  const AuthoredNode* payload;
  const AuthoredNode* leadingTrojan;
  const AuthoredNode* trailingTrojan;
  uint8_t ringClass;
  AuthoredValue innerRadius;
  AuthoredValue outerRadius;
  AuthoredValue thickness;
  AuthoredValue mass;
  const AuthoredCluster* const* clusters;
  uint8_t clusterCount;
  AuthoredDiscRecord disc;
};

// The authored-system record: nonzero `fullyAuthored` when every body is
// given; three optional orientation angles; the root of the authored tree;
// the system's name.
struct AuthoredSystem {
  uint32_t fullyAuthored;
  AuthoredValue angles[3];
  const AuthoredNode* root;
  const char* name;
};
