/*
 * Works out, on the CPU, which elements of one view's gathered flares are drawn and how large and
 * bright each is. A flare first passes the cone, near-plane and on-screen tests; only then are its
 * elements looped over, and each survivor is appended to one or two lists. Nothing is kept between
 * calls, so the build can run as a job or inline.
 */
#include "game/lighting/lens_flare_render_data.h"

#include <algorithm>
#include <cmath>

namespace lens_flare_render_detail {

constexpr float kReferenceFov = 56.0f * 3.14159265358979f / 180.0f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

void FillInstance(const LensFlareElement& element, const LensFlareRecord& record, const float drawn[3], uint32_t index,
                  uint32_t count, float sizeFactor, float intensity, const float axis[2], float axisLength,
                  LensFlareInstance* out) {
  for (int k = 0; k < 3; ++k) out->position[k] = drawn[k];
  out->occlusion = (record.flags & kLensFlareOccluded) != 0 ? 1.0f : 0.0f;
  out->width = element.width * sizeFactor;
  out->height = element.height * sizeFactor;
  out->field12 = element.field12;
  out->field16 = element.field16;
  out->field40 = element.field40;
  out->field44 = element.field44;
  out->field32 = element.field32;
  out->field36 = element.field36;
  out->field20 = element.field20;
  out->field24 = element.field24;
  // The divisor is the whole element count, so four elements sit at 0, 0.25, 0.5 and 0.75. A
  // skipped element keeps its index, so disabling one does not shift the others.
  out->axisPosition = static_cast<float>(index) / static_cast<float>(count);
  out->field52 = element.field52;
  out->intensity = intensity;
  out->field48 = element.field48;
  out->field60 = element.field60;
  out->byte56 = element.byte56;
  for (int k = 0; k < 4; ++k) out->bytes64[k] = element.bytes64[k];
  const float* colour = element.useOwnColour != 0 ? element.colour : record.colour;
  for (int k = 0; k < 3; ++k) out->colour[k] = colour[k];
  out->axis[0] = axis[0];
  out->axis[1] = axis[1];
  out->axisLength = axisLength;
  out->screenSized = element.kind == 1 ? 1 : 0;
}

}  // namespace lens_flare_render_detail

// A 90-degree view gives about 0.53, so screen-sized elements shrink as the field of view widens.
float LensFlareSizeCorrection(float verticalFov) {
  return std::tan(lens_flare_render_detail::kReferenceFov * 0.5f) / std::tan(verticalFov * 0.5f);
}

void BuildLensFlareRenderData(const LensFlareJobInput& input) {
  const uint32_t outputs = std::min<uint32_t>(input.outputCount, 2);
  // The lists are emptied before the check for flares, so that a view without any does not keep
  // the previous instances.
  for (uint32_t o = 0; o < outputs; ++o) {
    if (input.outputs[o] == nullptr) continue;
    input.outputs[o]->instances.clear();
    input.outputs[o]->cameraWord = input.cameraWord;
  }
  if (input.flares == nullptr) return;
  const float sizeCorrection = LensFlareSizeCorrection(input.verticalFov);
  const float exponent = input.tuning[0];
  const float threshold = input.intensityThreshold;
  const auto& world = input.cameraWorld.m;
  const auto& projection = input.projection.m;
  const auto& vp = input.viewProjection.m;
  for (const DrawnLensFlare& flare : *input.flares) {
    const LensFlareRecord& record = flare.record;
    if (flare.effect == nullptr) continue;
    float drawn[3];
    float d[3];
    for (int k = 0; k < 3; ++k) {
      drawn[k] = record.position[k] + record.offset * record.direction[k];
      d[k] = drawn[k] - world[3][k];
    }
    const float depth = d[0] * world[2][0] + d[1] * world[2][1] + d[2] * world[2][2];
    const float screenSize =
        std::fabs(record.worldSize * projection[1][1] / (std::max(depth, record.nearDistance) * projection[3][2])) *
        record.scale;
    const float correctedScale = sizeCorrection * record.scale;
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // With reference intensity 100 and exponent 2, distance 10 gives 1 and distance 20 gives 0.25.
    // Below minimumDistance it stops rising.
    const float farAttenuation =
        record.referenceIntensity / std::pow(std::max(distance, record.minimumDistance), exponent);
    // Used for kind 0 elements, whose brightness therefore does not change with the camera's
    // distance.
    const float nearAttenuation = record.minimumDistance > 0.0f
                                      ? record.referenceIntensity / std::pow(record.minimumDistance, exponent)
                                      : record.referenceIntensity;
    float angular = 1.0f;
    // Fades by the angle between the flare's direction and the line to the camera: 0.25 radians
    // off in a 0.5 cone gives 0.5. A cone of 0 means no fade. The clamp keeps rounding from taking
    // acos out of its domain.
    if (record.coneAngle != 0.0f && distance != 0.0f) {
      const float cosine =
          std::clamp(-(d[0] * record.direction[0] + d[1] * record.direction[1] + d[2] * record.direction[2]) / distance,
                     -1.0f, 1.0f);
      angular = 1.0f - lens_flare_render_detail::Clamp01(std::acos(cosine) / record.coneAngle);
    }
    const float intensity = record.intensity * angular;
    // The negated comparison drops NaN as well as 0.
    if (!(intensity > 0.0f)) continue;

    float clip[4];
    for (int j = 0; j < 4; ++j) clip[j] = drawn[0] * vp[0][j] + drawn[1] * vp[1][j] + drawn[2] * vp[2][j] + vp[3][j];
    if (!(clip[3] >= input.nearDistance)) continue;
    const float t[2] = {clip[0] / clip[3], clip[1] / clip[3]};
    if ((record.flags & kLensFlareOnScreenOnly) != 0 && !(std::fabs(t[0]) <= 1.0f && std::fabs(t[1]) <= 1.0f)) {
      continue;
    }
    // Points from the flare to the screen centre: (0.6, 0.8) gives (-0.6, -0.8), length 1. A flare
    // exactly at the centre keeps a zero direction instead of dividing by 0.
    const float axisVector[2] = {-t[0], -t[1]};
    const float axisLength = std::sqrt(axisVector[0] * axisVector[0] + axisVector[1] * axisVector[1]);
    float unit[2] = {0.0f, 0.0f};
    if (axisLength > 0.0f) {
      unit[0] = axisVector[0] / axisLength;
      unit[1] = axisVector[1] / axisLength;
    }

    const LensFlareEffect& effect = *flare.effect;
    const LensFlareElement* elements = effect.elements.Get();
    if (elements == nullptr) continue;
    const uint32_t count = effect.elementCount;
    for (uint32_t i = 0; i < count; ++i) {
      const LensFlareElement& element = elements[i];
      if (element.enabled == 0 || static_cast<int32_t>(element.level) < input.elementLevel) continue;
      const float sizeFactor = element.kind == 1 ? correctedScale : screenSize;
      if (!(sizeFactor > 0.0f)) continue;
      float elementIntensity = element.brightness * intensity * (element.kind == 0 ? nearAttenuation : farAttenuation);
      // Fades elements out near the threshold instead of cutting them. With a threshold of 1, 1.25
      // is halved to 0.625, 1.5 is untouched, and 1 or less is dropped. Kind 0 is exempt.
      if (element.kind != 0 && elementIntensity < threshold + 0.5f) {
        elementIntensity *= lens_flare_render_detail::Clamp01((elementIntensity - threshold) * 2.0f);
        if (!(elementIntensity > 0.0f)) continue;
      }
      for (uint32_t o = 0; o < outputs; ++o) {
        if (input.outputs[o] == nullptr) continue;
        LensFlareInstance instance;
        lens_flare_render_detail::FillInstance(element, record, drawn, i, count, sizeFactor, elementIntensity, unit,
                                               axisLength, &instance);
        input.outputs[o]->instances.push_back(instance);
      }
    }
  }
}
