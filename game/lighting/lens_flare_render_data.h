// The per-view data of the lens flare renderer: the job payload, the
// 124-byte instance record of one drawn element, and the build that turns
// a frame's flares into instances (the work of the render data job, which
// reads only its payload and the gathered flares and writes only its
// outputs).
//
// Matrices are rows as stored, points as rows: the camera's world
// transform has the forward axis in its third row and the position in its
// fourth; clip = (x, y, z, 1) x view-projection.
//
// Threads: any (one build per payload).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/lighting/lens_flare_records.h"

struct LensFlareInstance {
  float position[3];
  float occlusion;
  float width;
  float height;
  float field12;
  float field16;
  float field40;
  float field44;
  float field32;
  float field36;
  float field20;
  float field24;
  float axisPosition;
  float field52;
  float intensity;
  float field48;
  float field60;
  int32_t byte56;
  int32_t bytes64[4];
  float colour[3];
  float axis[2];
  float axisLength;
  int32_t screenSized;
};
static_assert(sizeof(LensFlareInstance) == 124 && offsetof(LensFlareInstance, axisPosition) == 56 &&
                  offsetof(LensFlareInstance, byte56) == 76 && offsetof(LensFlareInstance, colour) == 96 &&
                  offsetof(LensFlareInstance, axis) == 108 && offsetof(LensFlareInstance, screenSized) == 120,
              "lens flare instance layout");

// One view's instance list (reused from frame to frame) and the camera
// word copied into it.
struct LensFlareInstanceList {
  uint32_t cameraWord = 0;
  std::vector<LensFlareInstance> instances;
};

struct LensFlareMatrix {
  float m[4][4];
};

struct LensFlareJobInput {
  float tuning[4] = {};  // the distance exponent, then three zeros
  float intensityThreshold = 0.0f;
  LensFlareMatrix cameraWorld{};
  LensFlareMatrix projection{};
  LensFlareMatrix viewProjection{};
  float verticalFov = 0.0f;  // radians
  uint32_t cameraWord = 0;
  float nearDistance = 0.0f;
  int32_t elementLevel = 0;
  const std::vector<DrawnLensFlare>* flares = nullptr;
  uint32_t outputCount = 0;  // 1 for a flat view, 2 for a stereo pair
  LensFlareInstanceList* outputs[2] = {};
};

// tan(28 degrees) / tan(verticalFov / 2): 1 at a 56-degree field of view.
float LensFlareSizeCorrection(float verticalFov);

// Empties each output, then appends one instance per drawn element to each.
void BuildLensFlareRenderData(const LensFlareJobInput& input);
