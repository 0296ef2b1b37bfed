/*
 * Draws a label quad by carrying its corner to clip space and its (u, v) to the pixel stage, where
 * CellPoint maps them into one cell of a shared texture. Both stages fall back to neutral
 * constants, the identity matrix and the full texture, when their buffer is absent or short.
 */
#include "game/galaxymap/map_label_kernels.h"

#include <cstring>

#include "game/galaxymap/map_kernel_common.h"

namespace map_label_kernels {
namespace {

// The world-view-projection matrix's columns: the render context's world
// registers, from register 4, which the device context hands on in the
// stage's shared constants (constant buffer 1, at their own offsets).
constexpr uint32_t kSharedConstants = 1;
constexpr uint32_t kWorldColumns = 64;
// The pixel stage's cell.
constexpr uint32_t kScaleOffset = 0;

void LabelVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float columns[16];
  uint32_t size = 0;
  const uint8_t* shared = inputs.Constants(kSharedConstants, &size);
  // The four columns occupy bytes 64 to 127, so a buffer shorter than 128 bytes gives the
  // identity.
  if (shared != nullptr && kWorldColumns + sizeof columns <= size) {
    std::memcpy(columns, shared + kWorldColumns, sizeof columns);
  } else {
    std::memcpy(columns, map_kernels::kIdentity, sizeof columns);
  }
  const float p[4] = {in[0][0], in[0][1], in[0][2], 1.0f};
  // The columns are used as stored, without a transpose; w = 1 makes each column's fourth float
  // the translation.
  for (int c = 0; c < 4; ++c) {
    const float* column = columns + 4 * c;
    out[0][c] = p[0] * column[0] + p[1] * column[1] + p[2] * column[2] + p[3] * column[3];
  }
  out[1][0] = in[1][0];
  out[1][1] = in[1][1];
  out[1][2] = 0.0f;
  out[1][3] = 0.0f;
}

bool LabelPixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kWhole[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  float cell[4];
  map_kernels::Load(inputs, kScaleOffset, 4, kWhole, cell);
  float at[2];
  CellPoint(cell, in[0][0], in[0][1], at);
  float colour[4];
  // A failed sample, zero alpha and NaN alpha all reject the pixel before the output is written.
  if (!inputs.Sample(0, 0, at[0], at[1], colour) || !(colour[3] > 0.0f)) return false;
  for (int k = 0; k < 4; ++k) out[0][k] = colour[k];
  return true;
}

}  // namespace

// Takes the order CellOf writes: size first, then corner. With scale 0.25 and offset 0.5, u from 0
// to 1 covers 0.5 to 0.75.
void CellPoint(const float scaleOffset[4], float u, float v, float out[2]) {
  out[0] = u * scaleOffset[0] + scaleOffset[2];
  out[1] = v * scaleOffset[1] + scaleOffset[3];
}

}  // namespace map_label_kernels

void RegisterMapLabelKernels() {
  map_kernels::Register(map_label_kernels::kName, map_label_kernels::LabelVertex, map_label_kernels::LabelPixel);
}

void UnregisterMapLabelKernels() { map_kernels::Unregister(map_label_kernels::kName); }
