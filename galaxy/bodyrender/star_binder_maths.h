// The star binder's own arithmetic: the fade laws of the glare driven by
// the star's projected size, the facing frame of a body's billboard, and
// the placement of the limb ("edge") ring on the star's silhouette as seen
// from the eye. A normalisation that fails gives (0, 0, 1).
//
// Pure arithmetic; any thread.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// clamp(max(low, min(high, ((p - start) / (end - start))^3)), 0, 1).
float StarFadeFactor(float p, float start, float end, float low, float high);

struct StarGlare {
  float f1;     // size and flare-scale blend: 0 at 10 % of the screen and above, 1 at 0.01 %
  float f2;     // alpha: never below 0.07
  float size;   // near + f1 (far - near)
  float scale;  // lens-flare scale near + f1 (far - near)
  bool drawn;   // f2 above 1.1920929e-7
};
StarGlare StarGlareFor(float projectedSize, float glareNear, float glareFar, float scaleNear, float scaleFar);
// f2 alone: what the star render objects read as the glare's alpha.
float StarGlareAlpha(float projectedSize);

// d = the direction from the camera to the centre; with a zero up vector a
// perpendicular of d, else up x d, normalised; up becomes d x f. Answers f.
oVector4 FaceCameraOrientation(oVector4 centre, oVector4 camera, oVector4* up);

// The edge ring's world matrix for a star of radius R at C seen from E with
// the billboard-up hint: the frame facing the eye, turned so the ring's
// plane is across the line of sight, scaled by cos a (a = asin(R / |C - E|)
// with the argument clamped: an eye inside the star gives a ring of size 0
// at the eye) and placed at C + normalize(E - C) R^2 / G.
oMatrix44 StarEdgeRingTransform(oVector4 centre, float radius, oVector4 eye, oVector4 up);
