/*
 * Chooses the material names and the camera-facing vectors for a ring half without touching a
 * device. Lookups by ring type, rock type or kind answer null or empty when out of range. The
 * camera functions share one normalise helper that returns a fallback axis when the division gives
 * no finite result, as for a camera straight above the centre. The only shared state is an atomic
 * flag.
 */
#include "galaxy/bodyrender/planet_ring_layer.h"

#include <atomic>
#include <cmath>

#include "src/core/diagnostics/report_channel.h"

namespace planet_ring_layer {

namespace {

constexpr const char* kSuffixes[kRingTypeCount] = {"_Icy", "_Rocky", "_MetalRich", "_Metalic"};
constexpr const char* kKindFormats[4] = {"PlanetRing3%s", "PlanetRingMiniature%s", "PlanetRingDistantFogLayer%s",
                                         "DistantRingCellMaterial%s"};
constexpr const char* kRockMaterials[kRockTypeCount] = {"MicroRocks_Rock", "MicroRocks_Ice", "MicroRocks_MetalRich",
                                                        "MicroRocks_Metal"};
// The first two entries are swapped against kRockMaterials, so a creation index is not a rock
// type: index 0 makes MicroRocks_Rock, while rock type 0 draws with MicroRocks_Ice.
constexpr const char* kRockBatchMaterials[kRockTypeCount] = {"MicroRocks_Ice", "MicroRocks_Rock",
                                                             "MicroRocks_MetalRich", "MicroRocks_Metal"};

std::atomic<bool> gBadRingTypeReported{false};

// A zero vector gives 1/0, and 0 times infinity is NaN, so the finite test after the division
// catches it without a length threshold.
oVector4 RingLayerNormalised(oVector4 v, oVector4 fallback) {
  const float length = std::sqrt(Dot3f(v, v));
  const oVector4 n = v * (1.0f / length);
  const bool finite = std::isfinite(n.x()) && std::isfinite(n.y()) && std::isfinite(n.z());
  return finite ? oVector4(n.x(), n.y(), n.z(), 0.0f) : fallback;
}

oVector4 RingLayerCross(oVector4 a, oVector4 b) {
  return oVector4(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x(), 0.0f);
}

}  // namespace

const char* RingTypeSuffix(uint32_t type) { return type < kRingTypeCount ? kSuffixes[type] : nullptr; }

const char* RingMaterialFormat(RingMaterialKind kind) { return kind <= kDistantCell ? kKindFormats[kind] : nullptr; }

oStringA RingTypeMaterialName(uint32_t type, RingMaterialKind kind) {
  if (type >= kRingTypeCount || kind > kDistantCell) return oStringA();
  return oStringA::FromFormat(kKindFormats[kind], kSuffixes[type]);
}

bool RingTypeDrawable(uint32_t type) {
  if (type < kRingTypeCount) return true;
  // The exchange lets one caller through even when several threads meet a bad type together; a
  // second, different bad type is then not reported either.
  if (!gBadRingTypeReported.exchange(true)) {
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA::FromFormat("ring of type %u: not drawn (types 0 to 3)", type), nullptr);
  }
  return false;
}

const char* RockMaterialName(uint32_t index) { return index < kRockTypeCount ? kRockMaterials[index] : nullptr; }

const char* RockBatchMaterial(uint32_t rockType) {
  return rockType < kRockTypeCount ? kRockBatchMaterials[rockType] : nullptr;
}

bool DrawsHalf(uint32_t passKind, bool nearHalf) { return (passKind == 3 && nearHalf) || (passKind == 0 && !nearHalf); }

oVector4 LocalCamera(oVector4 camera, const oMatrix44& halfFrame) {
  const oVector4 d = camera - halfFrame.translation;
  return oVector4(Dot3f(d, halfFrame.rows[0]), Dot3f(d, halfFrame.rows[1]), Dot3f(d, halfFrame.rows[2]), 0.0f);
}

bool RingPlaneMatrix(oVector4 camera, const oMatrix44& halfFrame, bool miniature, oMatrix44* out) {
  const oVector4 l = LocalCamera(camera, halfFrame);
  // A camera exactly in the plane counts as below, so a miniature ring is refused there and out
  // stays unwritten.
  const bool above = l.y() > 0.0f;
  if (!above && miniature) return false;
  const oVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
  const oVector4 fallback(0.0f, 0.0f, 1.0f, 0.0f);
  const oVector4 m = RingLayerNormalised(oVector4(l.x(), 0.0f, l.z(), 0.0f), fallback);
  const oVector4 t = RingLayerNormalised(RingLayerCross(m, up), fallback);
  // Below the plane t and up change sign together, which keeps the handedness of the rows. For a
  // local camera (3, 2, 4), m is (0.6, 0, 0.8) and t is (-0.8, 0, 0.6).
  const oVector4 local[3] = {above ? t : t * -1.0f, above ? up : up * -1.0f, m};
  oMatrix44 world = oMatrix44::Identity();
  for (int r = 0; r < 3; ++r) {
    const oVector4 w =
        halfFrame.rows[0] * local[r].x() + halfFrame.rows[1] * local[r].y() + halfFrame.rows[2] * local[r].z();
    world.rows[r] = oVector4(w.x(), w.y(), w.z(), 0.0f);
  }
  world.translation = halfFrame.translation;
  *out = world;
  return true;
}

// With up (0, 1, 0) and camera (0, 3, 4), v is (1, 0, 0) and the result is (0, 0.8, -0.6), square
// to the camera.
oVector4 ReorthogonaliseUp(oVector4 up, oVector4 camera, oVector4 fallbackAxis) {
  const oVector4 v = RingLayerNormalised(RingLayerCross(up, camera), fallbackAxis);
  return RingLayerNormalised(RingLayerCross(camera, v), oVector4(0.0f, 0.0f, 1.0f, 0.0f));
}

// The cast cuts toward zero: 25 cells give 2, so indices 0 to 2 are near; below 10 cells the limit
// is 0 and only the first cell is.
uint32_t NearCellLimit(uint32_t cellCount) { return static_cast<uint32_t>(static_cast<double>(cellCount) * 0.1); }

bool UsesNearModel(uint32_t index, uint32_t cellCount) { return index <= NearCellLimit(cellCount); }

}  // namespace planet_ring_layer
