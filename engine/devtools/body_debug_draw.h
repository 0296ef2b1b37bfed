// BodyDebugDraw: one body of a star system drawn as debug lines: a wire
// sphere at the body, its orbit path around its parent, ring bands, and
// boxes labelled with their values for the body's sub-volumes. The
// in-flight scene and the system map fill a BodyDebugInput per body from
// their star system while their debug display is on. Positions come from
// the bodies' double-precision frames and become floats only when drawn.
//
// Kinds (the star system's codes): 0 pair centre, 1 star, 2 planet, 3 ring,
// 4 belt, 5, 6 station, 7 cluster; codes above 7 draw nothing. Rings, belts
// and clusters draw their sub-volumes and never an orbit path.
//
// The thread that renders (DebugDraw's); nothing is kept between calls.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix_double.h"

class DebugDraw;

// A box of a body (a cell of a ring or cluster): its eight corners in the
// body's frame and the value it gives for a pair of floats.
class IBodyDebugVolume {
 public:
  virtual void Corners(double out[8][3]) const = 0;
  virtual double Evaluate(float a, float b) const = 0;

 protected:
  ~IBodyDebugVolume() = default;
};

struct BodyDebugVolumes {
  const IBodyDebugVolume* const* volumes = nullptr;
  uint32_t count = 0;
};

struct BodyDebugInput {
  uint32_t kind = 0;
  // The body in the reference space.
  oMatrix44d frame = oMatrix44d::Identity();
  double size = 0.0;   // the sphere's radius
  uint32_t flags = 0;  // bit 0: drawn in green, else red
  // The parent's frame; null for a body without an orbit.
  const oMatrix44d* parentFrame = nullptr;
  oMatrix44d orbitFrame = oMatrix44d::Identity();
  double semiMajorAxis = 0.0;
  double eccentricity = 0.0;
  // Rings and belts.
  double innerRadius = 0.0;
  double outerRadius = 0.0;
  double thickness = 0.0;
  // Rings, belts and clusters.
  BodyDebugVolumes first;
  BodyDebugVolumes second;
};

namespace BodyDebugDraw {

constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kStarColour = 0xFF7F7F00u;
constexpr uint32_t kOrbitColour = 0xFF00FFFFu;
constexpr uint32_t kOrange = 0xFFFF7F00u;
constexpr uint32_t kStationOrbitColour = 0xFF0000FFu;
constexpr uint32_t kTickColour = 0xFF0000FFu;
constexpr uint32_t kOrbitStartColour = 0xFF000000u;
constexpr uint32_t kFirstVolumeColour = 0xFF7F0000u;
constexpr uint32_t kSecondVolumeColour = 0xFFFF1493u;
// Where the volumes are evaluated for their labels.
constexpr float kLabelArguments[2] = {9.9f, 10.1f};
constexpr float kLabelTextSize = 300.0f;
constexpr float kLabelScale = 0.0078125f;
constexpr uint32_t kOrbitSegments = 257;
constexpr uint32_t kRingSegments = 33;

void Draw(DebugDraw& batch, const BodyDebugInput& body);

// A wire sphere of the radius at the frame's origin; answers the centre.
void DrawBodySphere(DebugDraw& batch, double radius, const oMatrix44d& frame, oVector3d* centre, uint32_t colour);
// The orbit as segments from black to the colour, with ticks along the
// orbit's up axis unless noTicks; e 0 (or below) draws a circle of a.
void DrawOrbitPath(DebugDraw& batch, const oMatrix44d& parentFrame, const oMatrix44d& orbitFrame, double semiMajorAxis,
                   bool noTicks, double eccentricity, uint32_t colour);
// The band's rectangular section swept around the frame's Y axis.
void DrawRingBand(DebugDraw& batch, const oMatrix44d& frame, double innerRadius, double outerRadius, double thickness,
                  uint32_t colour);
// The box's twelve edges in orange and an axis cross at its first corner.
void DrawPortBox(DebugDraw& batch, const oMatrix44d& frame, const double box[8][3], uint32_t colour);

}  // namespace BodyDebugDraw
