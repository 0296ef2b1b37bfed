// TargetMarkerShape: the geometry of the 3D target marker for one view:
// three triangular prisms around the marker's frame (six vertices each,
// the end triangle at Y = -1.25 then the one at +1.25, in units of
// 0.0015 t, t the camera's distance from the prism's anchor), kept at a
// constant apparent size, and the flat outline of two triangles whose
// spread and brightness follow the viewing angle.
//
//   anchors o: (-1, 0, -1), (1, 0, -1), (0, 0, 1.5); the anchor offset is
//   t × 0.01 × o while the target's size s is below t / 100, else s × o;
//   triangle points (e, v) in units of 0.0015 t:
//     prism 0: (-7.5, 0), (0, -15), (-15, -15)
//     prism 1: (7.5, 0), (15, -15), (0, -15)
//     prism 2: (0, 15), (7.5, 0), (-7.5, 0)
//   vertex = (offset.x + 0.0015 t e) X + (offset.y + 0.0015 t b) Y
//            + (offset.z + 0.0015 t v) Z + P.
//
// The view-angle terms of prisms 0 and 1 (a = N . D, n = M . D over the
// first end triangle) give the fade f, the outline's moving vertex, the lit
// colour (× min(1 − |n| + |a / 2|, 1)) and the outline colour
// (× (1 − min(1 − |n| + |3a|, 1))). A normalisation of a zero vector
// gives (0, 0, 1).
//
// Plain arithmetic; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

struct TargetMarkerShape {
  static constexpr uint32_t kVertices = 18;
  static constexpr uint32_t kIndices = 72;
  static constexpr uint32_t kOutlinePoints = 6;
  static constexpr float kUnit = 0.0015f;
  static constexpr float kEndOffset = 1.25f;
  // The outline width setting's value at start.
  static constexpr float kDefaultOutlineWidth = 40.0f;

  // The lit vertices' static attributes and the prisms' indices.
  static void AttributeA(uint32_t vertex, float out[4]);
  static void AttributeB(uint32_t vertex, float out[3]);
  static const uint16_t kPrismIndices[kIndices];

  oVector4 positions[kVertices];
  float distance[kVertices] = {};  // t of the vertex's prism
  oVector4 outline[kOutlinePoints];
  float litColour[3] = {};
  float outlineColour[3] = {};
  // a and n of prism 0, then of prism 1.
  float angleTerms[4] = {};
  float fade = 0.0f;
};

// Brings the shape up to date for a camera at `camera` (w ignored): the
// marker's frame (rows X, Y, Z, position P), its target's size and its
// colour; `outlineWidth` is the outline width setting.
void UpdateTargetMarkerShape(TargetMarkerShape* shape, const oMatrix44& frame, float targetSize, const float colour[3],
                             const oVector4& camera, float outlineWidth = TargetMarkerShape::kDefaultOutlineWidth);
