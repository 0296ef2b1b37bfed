/*
 * Turns the nebulae of a view into box instances and adds text labels that fade with distance.
 * DrawNebulae splits the host's nebulae by class, then either sorts the volume nebulae and hands
 * them to DrawVisibleList or, in view mode 1, draws the host's prepared list instead. Both paths
 * end in DrawOne, which looks up the name record and the volume before it appends anything.
 * Sorting must come before DrawVisibleList, which takes the front element as the nearest. The free
 * functions hold the size, angle and orientation rules and keep no state.
 */
#include "game/galaxymap/nebula_volumes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "galaxy/model/fixed_point.h"
#include "game/galaxymap/density_volume_layout.h"
#include "src/core/serialisation/random.h"

namespace nebula_volumes {

namespace {

constexpr float kSizeUnit = 1.0f / 32768.0f;
constexpr float kDegreesToRadiansNebula = 0.017453292f;
constexpr float kTwoPiNebula = 6.2831855f;

float Distance2(oVector4 a, oVector4 b) {
  const oVector4 d = a - b;
  return Dot3f(d, d);
}

}  // namespace

float DisplaySize(const Nebula& nebula, bool backgroundMode, uint32_t viewMode) {
  float v = static_cast<float>(nebula.sizeField) * kSizeUnit;
  if (!backgroundMode && viewMode != 3 && nebula.classByte == 3) v = std::min(v, 1.5f);
  return v < 0.1f ? 0.2f : v;
}

void NebulaBox(const Nebula& nebula, oVector4* minimum, oVector4* maximum) {
  const float s = static_cast<float>(nebula.sizeField) * kSizeUnit;
  const oVector4 p = nebula.position;
  *minimum = oVector4(p.x() - s, p.y() - s, p.z() - s, 0.0f);
  *maximum = oVector4(p.x() + s, p.y() + s, p.z() + s, 0.0f);
}

float AngularSizeOverFov(oVector4 position, oVector4 camera, float radius, float fovRadians) {
  const float distance = std::sqrt(Distance2(position, camera));
  // Written as a negated test so that a NaN distance takes this branch too.
  if (!(distance > 0.0f)) return FLT_MAX / fovRadians;
  // With the camera inside the radius the ratio exceeds 1, where asin would return NaN; the clamp
  // makes the angle pi instead.
  return 2.0f * std::asin(std::clamp(radius / distance, -1.0f, 1.0f)) / fovRadians;
}

size_t PlaneSideCount(float cameraY, const std::vector<Nebula>& sorted) {
  return density_volumes::PlaneSplitOf(sorted.size(), cameraY, [&sorted](size_t i) { return sorted[i].position.y(); });
}

NebulaBodyKey BodyKeyOf(const Nebula& nebula) { return {nebula.classByte, nebula.catalogueKey, nebula.identity}; }

oVector4 OrientationAngles(const Nebula& nebula, const NameRecord* record) {
  // A record with another catalogue key is treated like no record, and the angles are drawn from
  // the seed.
  if (record != nullptr && record->catalogueKey == nebula.catalogueKey) {
    return oVector4(record->angles[1], record->angles[2], record->angles[0], 0.0f);
  }
  // The + 1 keeps class 0 from multiplying the identity away. The seed depends on class and
  // identity alone, so a nebula gets the same angles on each call.
  uint32_t state = WangHashSeed((uint64_t{nebula.classByte} + 1) * nebula.identity);
  // Separate statements fix the order of the three draws, since each one advances the state; as
  // constructor arguments their order would be unspecified.
  const float a = MinStd::NextInRange(&state, 0.0f, kTwoPiNebula);
  const float b = MinStd::NextInRange(&state, 0.0f, kTwoPiNebula);
  const float c = MinStd::NextInRange(&state, 0.0f, kTwoPiNebula);
  return oVector4(a, b, c, 0.0f);
}

oMatrix44 NebulaWorld(oVector4 euler, float size, oVector4 position) {
  oRotationTranslation rt;
  rt.rotation = oQuaternion::FromEuler(euler);
  rt.translation = position;
  oMatrix44 world = oMatrix44::FromQuaternionTranslation(rt);
  const oVector4 scale(size, size, size, 0.0f);
  for (oVector4& row : world.rows) row = row * scale;
  return world;
}

void SortNebulaeByDistance(std::vector<Nebula>& nebulae, oVector4 camera, INebulaSortHost& host) {
  std::stable_sort(nebulae.begin(), nebulae.end(), [camera](const Nebula& a, const Nebula& b) {
    return Distance2(a.position, camera) < Distance2(b.position, camera);
  });
  for (const Nebula& nebula : nebulae) {
    const NameRecord* record = host.NameRecordOf(nebula);
    if (record == nullptr) continue;
    const float d2 = Distance2(nebula.position, camera);
    host.NoteVolumeDistance(record->highName, d2);
    host.NoteVolumeDistance(record->lowName, d2);
  }
  // An empty list leaves the previous limit in place. The front nebula sets it even when it has no
  // name record.
  if (!nebulae.empty()) host.SetNearLimit(Distance2(nebulae.front().position, camera));
}

void NebulaPass::DrawNebulae(const NebulaView& view, std::vector<NebulaLabel>& labels) {
  std::vector<Nebula> dark;
  std::vector<Nebula> volumes;
  // The host returns this list by value, so its elements can be moved out. View mode 1 drops the
  // volume classes here but still needs the walk for the dark nebulae.
  for (Nebula& nebula : host_.VisibleNebulae()) {
    if (nebula.classByte == kDarkNebulaClass) {
      dark.push_back(std::move(nebula));
    } else if (nebula.classByte <= 3 && view.viewMode != 1) {
      volumes.push_back(std::move(nebula));
    }
  }
  if (view.viewMode == 1) {
    DrawPreparedList(view, labels);
  } else if (!volumes.empty()) {
    SortNebulaeByDistance(volumes, view.camera, host_);
    DrawVisibleList(view, volumes, labels);
  }
  host_.DrawDarkNebulae(dark);
}

void NebulaPass::DrawVisibleList(const NebulaView& view, const std::vector<Nebula>& list,
                                 std::vector<NebulaLabel>& labels) {
  const size_t end = std::min(list.size(), size_t{settings_.nebulaLimit});
  if (end == 0) return;
  const Nebula& nearest = list.front();
  const NameRecord* nearestRecord = host_.NameRecordOf(nearest);

  bool big = false;
  float fovDegrees = 0.0f;
  float height = 0.0f;
  if (nearestRecord != nullptr && host_.MapViewLens(&fovDegrees, &height)) {
    const float size = DisplaySize(nearest, view.backgroundMode, view.viewMode);
    const float over = AngularSizeOverFov(nearest.position, view.camera, size, fovDegrees * kDegreesToRadiansNebula);
    // For example, size 1 at distance 10 with a 60 degree view gives 0.2003 / 1.0472 = 0.191 of
    // the height; at 1080 pixels that is 207 after rounding up, which passes the limit of 200.
    if (std::ceil(over * height) > kBigNebulaPixels) {
      // Until the host reports the high volume ready, big stays false and the nearest nebula is
      // drawn with its low volume like the others.
      big = host_.MakeVolumesReady(VolumeSet::kA, {nearestRecord->highName});
    }
  }

  std::vector<std::string> lowNames;
  for (size_t i = 0; i < end; ++i) {
    if (const NameRecord* record = host_.NameRecordOf(list[i])) lowNames.push_back(record->lowName);
  }
  // The result is not needed, because DrawOne skips a nebula whose texture is absent. The nearest
  // nebula's low name is listed even when big is set.
  host_.MakeVolumesReady(VolumeSet::kB, lowNames);

  const size_t start = big ? 1 : 0;
  // The plane count covers the whole list, so it can pass end, or fall below start when the first
  // nebula is drawn apart. With 10 nebulae, a limit of 6, big set and a count of 8, split is 6:
  // the far run is empty and the near run draws 5 down to 1.
  const size_t split = std::max(std::min(PlaneSideCount(view.camera.y(), list), end), start);
  const Run beyond{VolumeSet::kB, Fragment::kB, NameChoice::kLow, settings_.lowResSamples};
  const Run near{VolumeSet::kB, Fragment::kA, NameChoice::kLow, settings_.lowResSamples};
  DrawBackward(view, list, split, end, beyond, labels);
  DrawBackward(view, list, start, split, near, labels);
  if (big)
    DrawOne(view, nearest, Run{VolumeSet::kA, Fragment::kA, NameChoice::kHigh, settings_.highResSamples}, labels);
}

void NebulaPass::DrawPreparedList(const NebulaView& view, std::vector<NebulaLabel>& labels) {
  size_t most = 0;
  size_t side = 0;
  const std::vector<Nebula>& list = host_.PreparedList(&most, &side);
  const size_t count = std::min(list.size(), size_t{settings_.backgroundLimit});
  // An index past the list means there is no high-resolution nebula. The test uses the full list,
  // not count, so with a limit of 4 and most = 6 in a list of 9, nebula 6 is still drawn.
  if (most < list.size()) {
    const Fragment fragment = most < side ? Fragment::kA : Fragment::kB;
    DrawOne(view, list[most], Run{VolumeSet::kA, fragment, NameChoice::kHigh, settings_.highResSamples}, labels);
  }
  const Run beyond{VolumeSet::kB, Fragment::kB, NameChoice::kLow, settings_.highResSamples};
  const Run near{VolumeSet::kB, Fragment::kA, NameChoice::kLow, settings_.highResSamples};
  for (size_t i = count; i-- > std::min(side, count);) {
    if (i != most) DrawOne(view, list[i], beyond, labels);
  }
  for (size_t i = std::min(side, count); i-- > 0;) {
    if (i != most) DrawOne(view, list[i], near, labels);
  }
}

void NebulaPass::DrawBackward(const NebulaView& view, const std::vector<Nebula>& list, size_t first, size_t last,
                              const Run& run, std::vector<NebulaLabel>& labels) {
  // The test runs before the decrement, so an unsigned i covers last - 1 down to first, and an
  // empty range draws nothing.
  for (size_t i = last; i-- > first;) DrawOne(view, list[i], run, labels);
}

void NebulaPass::DrawOne(const NebulaView& view, const Nebula& nebula, const Run& run,
                         std::vector<NebulaLabel>& labels) {
  const NameRecord* record = host_.NameRecordOf(nebula);
  if (record == nullptr) return;
  const int32_t index = host_.VolumeIndex(run.name == NameChoice::kHigh ? record->highName : record->lowName);
  if (index < 0 || !host_.HasVolumeTexture(run.set, index)) return;

  const float size = DisplaySize(nebula, view.backgroundMode, view.viewMode);
  const oMatrix44 world = NebulaWorld(OrientationAngles(nebula, record), size, nebula.position);
  host_.AppendInstance(run.set, index, run.fragment, run.samples, world, world.Inverse());

  if (!host_.NebulaNamesShown() || !host_.InsideView(nebula.position)) return;
  const float distance = std::sqrt(Distance2(view.camera, nebula.position));
  // A nebula of size 2 keeps the full 0.7 up to distance 60, has 0.07 at 600 and loses its label
  // near 4200. A zero distance divides to infinity, which min turns into 1.
  const float alpha = 0.7f * std::min(1.0f, 30.0f * size / distance);
  if (alpha > 0.01f) labels.push_back({nebula.position, nebula.name, alpha});
}

}  // namespace nebula_volumes
