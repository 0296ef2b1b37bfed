// What the planet ring layer of the stellar body renderer decides before it
// draws a ring half: the material names of the four ring types and the four
// rock types, which pass draws which half, the ring constants in the ring's
// own axes, the ring plane's world matrix turned to face the camera, the
// distant cells' stored up vector and their near or far model, and the
// depth-stencil state that lets every ring draw cover a pixel once and
// leaves stencil bit 3 where the ring was drawn.
//
// Ring types: 0 icy, 1 rocky, 2 metal-rich, 3 metallic. A ring of another
// type is not drawn (said once).
//
// Pure arithmetic, except the once-only report; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

namespace planet_ring_layer {

constexpr uint32_t kRingTypeCount = 4;
constexpr uint32_t kRockTypeCount = 4;

// The four materials of a ring type, in the order they are made.
enum RingMaterialKind : uint32_t { kRingPlane, kMiniatureRing, kFogLayer, kDistantCell };

// "_Icy", "_Rocky", "_MetalRich", "_Metalic"; null for another type.
const char* RingTypeSuffix(uint32_t type);
// "PlanetRing3", "PlanetRingMiniature", "PlanetRingDistantFogLayer" or
// "DistantRingCellMaterial" followed by the type's suffix; empty for a
// type outside 0-3.
oStringA RingTypeMaterialName(uint32_t type, RingMaterialKind kind);
// The name format of a material kind ("PlanetRing3%s" ...), which the
// suffix completes; null for another kind.
const char* RingMaterialFormat(RingMaterialKind kind);
// True for types 0-3; another type is reported the first time it is met.
bool RingTypeDrawable(uint32_t type);

// The rock materials in the order they are made: "MicroRocks_Rock",
// "MicroRocks_Ice", "MicroRocks_MetalRich", "MicroRocks_Metal".
const char* RockMaterialName(uint32_t index);
// The material a rock batch of that rock type draws with: 0
// "MicroRocks_Ice", 1 "MicroRocks_Rock", 2 "MicroRocks_MetalRich", 3
// "MicroRocks_Metal"; null for another type.
const char* RockBatchMaterial(uint32_t rockType);

// Pass kind 3 draws the near half, kind 0 the far half; nothing else.
bool DrawsHalf(uint32_t passKind, bool nearHalf);

// The camera relative to the half's centre (its translation) in the
// ring's axes (rows right, up, forward): "gPlanetLocalCameraPosition".
oVector4 LocalCamera(oVector4 camera, const oMatrix44& halfFrame);

// The ring plane's world matrix for the camera: with l the local camera,
// m = normalise(l.right, 0, l.forward) and t = normalise(m x up) (each
// (0, 0, 1) when not a number), the rows (t, up, m) above the plane and
// (-t, -up, m) below it, in world axes through the half's rotation, at the
// half's centre. False (nothing drawn) for a miniature ring seen from
// below.
bool RingPlaneMatrix(oVector4 camera, const oMatrix44& halfFrame, bool miniature, oMatrix44* out);

// The stored up vector u made square to the camera direction c again:
// v = normalise(u x c) (the fallback axis when not a number), then
// normalise(c x v) ((0, 0, 1) when not a number).
oVector4 ReorthogonaliseUp(oVector4 up, oVector4 camera, oVector4 fallbackAxis);

// Distant cells at index up to floor(count x 0.1) use their near model;
// from the first one past it on every later cell uses its far model.
uint32_t NearCellLimit(uint32_t cellCount);
bool UsesNearModel(uint32_t index, uint32_t cellCount);

// The depth-stencil state of every ring draw (reversed depth).
struct RingDepthStencil {
  bool depthTest = true;
  uint32_t depthComparison = 3;  // greater or equal
  bool depthWrite = false;
  bool stencil = true;
  uint8_t readMask = 0x08;
  uint8_t writeMask = 0x08;
  uint32_t failOperation = 0;       // keep
  uint32_t depthFailOperation = 0;  // keep
  uint32_t passOperation = 2;       // replace
  uint32_t stencilComparison = 5;   // not equal
  uint8_t reference = 8;
};

}  // namespace planet_ring_layer
