// The view-dependent sizes the planet and star visuals share: how large a
// body looks in the view (as a fraction of the field of view), the pixel
// size its texture builder must generate for, where a point lies in the
// body's frame (unit direction and altitude in body radii), the logistic
// distance curves that move a shading value between a near and a far
// setting, and a star's packed colour as floats.
//
// Pure arithmetic; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"

class SystemBody;

// A logistic curve from the near value at the range start to the far value
// at the range end (half-way at the middle of the range).
struct BodyDistanceCurve {
  double start;
  double end;
  float reciprocal;  // 1 / (end - start)
  float nearValue;
  float farValue;

  // Planets: 10 km to 3.4775e11 m, 0.08 to 0.1.
  static BodyDistanceCurve Planet();
  // Stars: 6.955e7 m to 1.04325e12 m between the star class's two values.
  static BodyDistanceCurve Star(float nearValue, float farValue);
  float Value(double distance) const;
};

// Lane 0: the angular diameter 2 asin(r / |p - c|) over the field of view
// (radians), lanes 1-3: 2; a viewpoint at or inside the body gives
// pi / fov. Without a centre (the body's location is not available) -1 in
// every lane.
oVector4 BodyAngularSize(oVector4 viewpoint, const oVector4* centre, float radius, float fieldOfView);

// The pixel size a builder generates for: view height x angular size,
// rounded up to a whole number (magnitudes of 2^23 and more unchanged).
float BodyTexturePixelSize(float viewHeight, float angularSize);

// The point c in the body frame F (rotation rows and origin): v' = rows .
// (c - origin), divided by the axis scale when given (planets); result
// (unit direction, altitude) with altitude = max(|v'| / r - 1, 0) and
// direction (0, 0, 1) when v' has no length. Without a point all zeros.
oVector4 BodyCameraFrame(const oVector4* point, float radius, const oMatrix44& frame, const oVector4* axisScale);

// A packed 0xAARRGGBB colour as (R, G, B, A) / 255.
oVector4 PackedColourFloats(uint32_t packed);

// A body's render frame in single precision: the identity turned about Y by
// a (1 - m.x), with a the body's axial tilt and m the scene's mapping
// vector of its class, carried through the body's spin frame and then its
// frame in the reference space; row 3 the position with w = 0.
struct BodyRenderFrame {
  static oMatrix44 Make(const oVector4& mapping, const SystemBody& body);
  static oMatrix44 Make(const oVector4& mapping, double tilt, const oMatrix44d& spinFrame, const oMatrix44d& frame);
};
