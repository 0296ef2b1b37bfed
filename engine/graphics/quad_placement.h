// The placement of the textured-quad copy node's quad in space: four rows
// (the directions (-1, 0, 0), (0, 1, 0) and (0, 0, -1) and the point
// (0, 0, distance, 1), each transformed by a camera matrix) and the quad's
// scale from the texture's aspect. The view-camera placement uses the bound
// view's view matrix at 3.5 with size 2.5; the owner-camera placement the
// head-mounted display's camera at 400 with size 288.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

constexpr float kViewPlacementDistance = 3.5f;
constexpr float kViewPlacementSize = 2.5f;
constexpr float kCameraPlacementDistance = 400.0f;
constexpr float kCameraPlacementSize = 288.0f;

// "pQuadWorldViewProj": the four placement rows.
void QuadPlacementRows(const oMatrix44& camera, float distance, oMatrix44* out);
// "pQuadScale": (width / height x size, size).
void QuadPlacementScale(uint32_t width, uint32_t height, float size, float out[2]);
