// CruiseRecord: what supercruise tells the cockpit of the approach to its
// destination: the distance range and the speed limit the gauges span,
// the distance and speed now, whether the ship is aligned, and an
// availability value that is the largest float while there is no cruise
// data. Plain value; game thread.
#pragma once

#include <cfloat>

struct CruiseRecord {
  float distanceMin = 0.0f;  // metres
  float distanceMax = 0.0f;  // metres
  float speedMax = 0.0f;     // m/s
  float unused = 0.0f;
  float distance = 0.0f;  // metres
  float speed = 0.0f;     // m/s
  float availability = FLT_MAX;
  bool flagA = false;
  bool flagB = false;
  bool aligned = false;

  bool IsAvailable() const { return availability < FLT_MAX; }
  // Field by field, floats as floats compare.
  bool operator==(const CruiseRecord& other) const {
    return distanceMin == other.distanceMin && distanceMax == other.distanceMax && speedMax == other.speedMax &&
           unused == other.unused && distance == other.distance && speed == other.speed &&
           availability == other.availability && flagA == other.flagA && flagB == other.flagB &&
           aligned == other.aligned;
  }
};
