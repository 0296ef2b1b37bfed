// The geometry of survey scanning: the grid of surface points a body's
// surface scan is spread over, the random placement of a point's object
// inside its patch, the coverage of a group once a point is scanned, and
// the view test with which a scanner picks what the player looks at
// (distance, occluding bodies, angle off the view's forward axis).
//
// Pure functions over floats; any thread. Degenerate input (zero vectors,
// a zero radius or cone) gives the answers stated per function, never NaN
// scores.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/survey_data.h"

struct SurveyGridPoint {
  SurveyVector position;  // on the sphere of 1.01 x the body's radius
  float patchRadius = 0.0f;
};

// The rows of a view transform: right, up, forward and position.
struct SurveyView {
  SurveyVector right{1.0f, 0.0f, 0.0f};
  SurveyVector up{0.0f, 1.0f, 0.0f};
  SurveyVector forward{0.0f, 0.0f, 1.0f};
  SurveyVector position;
};

class SurveyGeometry {
 public:
  static constexpr uint32_t kGridPoints = 22;
  static constexpr float kGridRadiusScale = 1.01f;
  static constexpr float kPatchScale = 0.55f;
  // Ranges below this ignore distance.
  static constexpr float kRangeEpsilon = 1.1920929e-7f;

  // The 22 points in the body's frame (pole along +Z): the north pole, four
  // rings of five at 54, 18, -18 and -54 degrees (longitudes 0, 72, ...),
  // the south pole. Each patch radius is 0.55 x the chord to the grid
  // neighbour one latitude step towards the equator (and, on the rings,
  // one longitude step on).
  static std::vector<SurveyGridPoint> BuildGrid(float bodyRadius);

  // A point's object position: the grid position moved in the tangent
  // plane by direction angle (radians) and patchRadius x sqrt(u) (u in
  // [0, 1], clamped), then put back onto the grid's sphere. A grid
  // position at the origin gives (0, 0, sphereRadius).
  static SurveyVector PlaceInPatch(const SurveyGridPoint& point, float sphereRadius, float angle, float u);

  // Marks covered every point whose world position lies within radius of
  // the scanned object's position; answers how many were newly covered.
  static uint32_t Cover(const std::vector<SurveyVector>& worldPositions, std::vector<uint8_t>& covered,
                        const SurveyVector& scanned, float radius);
  // The group's bit is recorded when covered / total is above threshold.
  static bool CoverageAbove(const std::vector<uint8_t>& covered, float threshold);

  // The distance along the ray (origin, unit direction) to the sphere's
  // near surface; false when the ray misses it or it lies behind.
  static bool RayHitsSphere(const SurveyVector& origin, const SurveyVector& direction, const SurveySphere& sphere,
                            float* distance);
  // Whether a sphere hides the object from the view position: the view is
  // inside it (and the object is not at the view), or the ray towards the
  // object meets it before the object.
  static bool IsOccluded(const SurveyVector& viewPosition, const SurveyVector& object,
                         const std::vector<SurveySphere>& occluders);
  // In view: closer than range (unless range is below kRangeEpsilon), not
  // occluded, and less than cone degrees off the forward axis. *score is
  // (cone - angle) / cone, angle clamped into [0, cone]; 0 for a cone of 0.
  static bool TestInView(const SurveyVector& object, float range, float coneDegrees, const SurveyView& view,
                         const std::vector<SurveySphere>& occluders, float* score);
};
