// The supercruise speed limit: how much a ship in supercruise slows (the
// slowdown s in [0, 1), its top speed being (1 - s) x Vmax) near stars,
// massive bodies, its selected location and its selected frame shift cloud.
// The largest single term wins and its source is kept for display: a body
// of the system, or "Target - Virtual Object" / "Target - Virtual Object
// (FSD Cloud)".
//
// Terms, with x = d - 1.1 R the distance above 1.1 body radii and
// falloff(a, b) = (1 - clamp(a / b, 0, 1))^2:
//   star:              min(max(falloff(x, 12 AU),
//                              1 - log10(d / AU k1 + k0) / log10(k0 + 10000 k1)),
//                          1 - Vs / Vmax)
//   planet, cluster:   min(falloff(x, w), 1 - Vb / Vmax), w = (M^0.1 + 1) 20 AU
//                      with M the body's mass in Earth masses; 0 when w <= 0
//   location, target:  min(falloff(D, 40 AU), 1 - Vb / Vmax)
//   other kinds:       0
//
// Bad data never reaches the speed: a drive record with a value that is
// not finite, or Vmax not above 0, gives no slowdown; a zero span (a / 0,
// log10(k0 + 10000 k1) = 0) acts as a step (inside or at it the full term,
// beyond it none); a term that is not finite counts as 0.
//
// Pure functions over a generated system; any thread that holds the system.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class StarSystem;
class SystemBody;

// The four f32 of the ship's drive record that the speed limit reads, and
// the drive's top speed.
struct SupercruiseSpeedLimits {
  float starLogOffset = 0.0f;   // k0
  float starLogScale = 0.0f;    // k1
  float massiveMinimum = 0.0f;  // Vb
  float starMinimum = 0.0f;     // Vs
  float maxSpeed = 0.0f;        // Vmax

  // All finite and Vmax above 0.
  bool IsUsable() const;
};

struct SupercruiseSlowdown {
  double slowdown = 0.0;
  const SystemBody* body = nullptr;  // null for a target
  oStringA name;
  double distance = 0.0;
  // The massive bodies' falloff widths by body-table index (0 for other
  // kinds), kept for the next frame while the system and its body stamp
  // stay the same (a body's mass is fixed once made).
  std::vector<double> widths;
  const StarSystem* widthsSystem = nullptr;
  uint64_t widthsStamp = 0;
};

namespace supercruise {

// Metres in an astronomical unit, from the distance-unit table.
double AstronomicalUnit();

float SlowdownFalloff(float a, float b);
// The body's mass in Earth masses: a planet's four mass terms, a cluster's
// first; 0 for other kinds.
double MassUnits(const SystemBody& body);
// The falloff width of a planet or cluster: (M^0.1 + 1) 20 AU with M its
// mass in Earth masses; 0 for other kinds.
double MassiveBodyWidth(const SystemBody& body);
// The term of one body at distance d (metres, centre to ship); the second
// form takes the body's MassiveBodyWidth as worked out before.
float BodySlowdown(const SystemBody& body, float d, const SupercruiseSpeedLimits& limits);
float BodySlowdown(const SystemBody& body, float d, const SupercruiseSpeedLimits& limits, double width);
// The same for limits already found usable (SupercruiseSpeedLimits::IsUsable).
float UsableBodySlowdown(const SystemBody& body, float d, const SupercruiseSpeedLimits& limits, double width);
// The term of a selected location or target at distance D.
float TargetSlowdown(float distance, const SupercruiseSpeedLimits& limits);

// Every body of the system in body-table order (ship position in the
// system's reference space), then the selected location and the selected
// cloud when their distances are given (negative: none). The first of
// equal terms stays the winner. The previous result's name is kept when
// nothing slows the ship.
void ComputeSlowdown(const StarSystem& system, const double shipPosition[3], double locationDistance,
                     double targetDistance, const SupercruiseSpeedLimits& limits, SupercruiseSlowdown* result);

struct BodySlot;

// The planets' and clusters' terms of count slots (each UsableBodySlowdown's
// for its body, its falloff width and its distance), 0 for the other
// slots; the star slots, whose terms are left to the caller, go to stars
// (room for count) in table order, and their number is returned. Four
// lanes a step on CPUs with AVX, two on the others; both give the same
// bits.
uint32_t MassiveTerms(const BodySlot* slots, const double* distances, const double* widths, uint32_t count,
                      double massiveFloor, double* terms, uint32_t* stars);

// MassiveTerms' two forms, open so that they can be checked against each
// other. MassiveTermsFourLanes runs only where HasFourLanes().
namespace slowdown_detail {
uint32_t MassiveTermsTwoLanes(const BodySlot* slots, const double* distances, const double* widths, uint32_t count,
                              double massiveFloor, double* terms, uint32_t* stars);
uint32_t MassiveTermsFourLanes(const BodySlot* slots, const double* distances, const double* widths, uint32_t count,
                               double massiveFloor, double* terms, uint32_t* stars);
bool HasFourLanes();
}  // namespace slowdown_detail

}  // namespace supercruise

inline constexpr const char* kTargetVirtualObject = "Target - Virtual Object";
inline constexpr const char* kTargetVirtualCloud = "Target - Virtual Object (FSD Cloud)";
