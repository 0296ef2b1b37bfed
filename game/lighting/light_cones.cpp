/*
 * Keeps a list of heap-allocated cones that callers edit through counted handles, and turns it
 * into instance records once per frame. AddLightCone puts a cone in the list, Frame frees the
 * dropped ones and sorts copies of the rest into four lists, and Submits then tells a view whether
 * a list is to be drawn. Edits made after Frame show up at the next Frame.
 */
#include "game/lighting/light_cones.h"

#include <cmath>

namespace light_cones_detail {

// A new cone has a list count of 1, so that value with no handles means the set alone still refers
// to it.
bool Unheld(const LightCone* cone) { return cone->handleCount == 0 && cone->listCount == 1; }

}  // namespace light_cones_detail

LightConeInstance MakeLightConeInstance(const LightCone& cone) {
  LightConeInstance instance;
  for (int k = 0; k < 3; ++k) {
    instance.position[k] = cone.position[k];
    instance.direction[k] = cone.direction[k];
    instance.colour[k] = cone.colour[k];
  }
  instance.value2 = cone.value2;
  instance.falloff = cone.falloff;
  // The angles are full apex angles, hence the halving: an outer angle of 0.7853982 and a range of
  // 10 give tan(0.3927) x 10, about 4.14.
  instance.radius = std::tan(cone.outerAngle * 0.5f) * cone.range;
  instance.cosOuter = std::cos(cone.outerAngle * 0.5f);
  instance.cosInner = std::cos(cone.innerAngle * 0.5f);
  instance.range = cone.range;
  instance.value1 = cone.value1;
  instance.value3 = cone.value3 > 0.0f ? cone.value3 : 0.01f;
  instance.value4 = cone.value4;
  instance.value5 = cone.value5;
  return instance;
}

std::vector<LightConeVertex> SimpleLightConeVertices() {
  return {{{0.0f, 1.0f, -1.0f, 0.0f}}, {{0.0f, 0.0f, -1.0f, 1.0f}}, {{1.0f, 0.0f, 1.0f, 1.0f}},
          {{1.0f, 0.0f, 1.0f, 1.0f}},  {{1.0f, 1.0f, 1.0f, 0.0f}},  {{0.0f, 1.0f, -1.0f, 0.0f}}};
}

std::vector<LightConeVertex> VolumeLightConeVertices() {
  constexpr int kSegments = 36;
  constexpr float kStep = 2.0f * 3.14159265358979f / kSegments;
  std::vector<LightConeVertex> vertices;
  vertices.reserve(kSegments * 12);
  for (int i = 0; i < kSegments; ++i) {
    const float a0 = static_cast<float>(i) * kStep;
    const float a1 = static_cast<float>(i + 1) * kStep;
    const float h[2] = {std::cos(a0), std::sin(a0)};
    const float l[2] = {std::cos(a1), std::sin(a1)};
    // Two side triangles, then one triangle for each end cap. Both rings have radius 1, so the
    // mesh itself does not taper, and the fourth component repeats z.
    const LightConeVertex segment[12] = {
        {{h[0], h[1], 0.0f, 0.0f}}, {{l[0], l[1], 0.0f, 0.0f}}, {{l[0], l[1], 1.0f, 1.0f}}, {{l[0], l[1], 1.0f, 1.0f}},
        {{h[0], h[1], 1.0f, 1.0f}}, {{h[0], h[1], 0.0f, 0.0f}}, {{h[0], h[1], 1.0f, 1.0f}}, {{l[0], l[1], 1.0f, 1.0f}},
        {{0.0f, 0.0f, 1.0f, 1.0f}}, {{l[0], l[1], 0.0f, 0.0f}}, {{h[0], h[1], 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f, 0.0f}},
    };
    vertices.insert(vertices.end(), segment, segment + 12);
  }
  return vertices;
}

LightConeSet::~LightConeSet() {
  // Deletes held cones too, so handles must be gone by then: their Reset writes to the cone.
  for (LightCone* cone : m_lightCones) delete cone;
}

LightConeHandle LightConeSet::AddLightCone(const SpotLightEntry* source) {
  auto* cone = new LightCone;
  if (source != nullptr) {
    for (int k = 0; k < 4; ++k) {
      cone->position[k] = source->position[k];
      cone->direction[k] = source->direction[k];
      cone->colour[k] = source->colour[k];
    }
    cone->outerAngle = source->outerAngle;
    cone->innerAngle = source->innerAngle;
    cone->range = source->range;
    cone->falloff = source->falloff;
    cone->value4 = source->params.f;
    cone->value5 = source->params.k;
  }
  m_lightCones.push_back(cone);
  // A caller that discards this handle loses the cone at the next Frame.
  return LightConeHandle(cone);
}

void LightConeSet::Frame() {
  for (auto& item : items_) item.clear();
  for (size_t i = 0; i < m_lightCones.size();) {
    LightCone* cone = m_lightCones[i];
    if (light_cones_detail::Unheld(cone)) {
      delete cone;
      m_lightCones[i] = m_lightCones.back();
      m_lightCones.pop_back();
      // The index stays put so that the cone moved into this slot is tested too: freeing A from A,
      // B, C leaves C, B and looks at C next.
      continue;
    }
    ++i;
    if (enabled_ == 0 || cone->enabled == 0) continue;
    const bool volume = cone->volumetric != 0 && volumeEnabled_ != 0;
    const Item item = volume ? (cone->secondMaterial != 0 ? kVolumeSecond : kVolume)
                             : (cone->secondMaterial != 0 ? kSimpleSecond : kSimple);
    items_[item].push_back(MakeLightConeInstance(*cone));
  }
}

bool LightConeSet::Submits(Item item, uint32_t viewFlags) const {
  if (enabled_ == 0 || (viewFlags & 0x8u) != 0 || (viewFlags & 0x1u) == 0) return false;
  // Covers a switch-off after Frame, when the volume lists are still filled.
  if ((item == kVolume || item == kVolumeSecond) && volumeEnabled_ == 0) return false;
  return !items_[item].empty();
}

bool LightConeSet::ShutdownReady(ReadinessReporter& reporter) {
  size_t kept = 0;
  for (LightCone* cone : m_lightCones) {
    if (light_cones_detail::Unheld(cone)) {
      delete cone;
    } else {
      m_lightCones[kept++] = cone;
    }
  }
  // Cuts off the stale tail: with B unheld, A, B, C becomes A, C and the third slot goes.
  m_lightCones.resize(kept);
  if (!m_lightCones.empty()) return reporter.AppendArrayWait("m_lightCones", m_lightCones);
  return true;
}
