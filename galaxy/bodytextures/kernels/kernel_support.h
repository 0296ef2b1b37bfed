// What the noise kernels share: reading an effect's constants at the
// offsets the stand-in descriptions fix (data/standin/effects/noise), and
// sampling the pass's input textures at the texel being written.
//
// Called from kernels only, on the thread that draws. Constants past the
// end of the bound buffer read as zero.
#pragma once

#include <cstdint>
#include <cstring>

#include "galaxy/bodytextures/noise_maths.h"
#include "platform/d3d11/sd3d_kernels.h"

namespace noise_kernels {

class Constants {
 public:
  explicit Constants(const sd3d::KernelInputs& inputs) { bytes_ = inputs.Constants(0, &size_); }
  float Float(uint32_t offset) const {
    float v = 0.0f;
    if (bytes_ != nullptr && offset + 4 <= size_) std::memcpy(&v, bytes_ + offset, 4);
    return v;
  }
  int32_t Int(uint32_t offset) const {
    int32_t v = 0;
    if (bytes_ != nullptr && offset + 4 <= size_) std::memcpy(&v, bytes_ + offset, 4);
    return v;
  }
  void Floats(uint32_t offset, uint32_t count, float* out) const {
    for (uint32_t i = 0; i < count; ++i) out[i] = Float(offset + 4 * i);
  }

 private:
  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
};

// Inputs are read at (u, 1 − v): the passes draw with V growing upwards.
inline void SampleInput(const sd3d::KernelInputs& inputs, uint32_t slot, float u, float v, float out[4]) {
  inputs.Sample(slot, slot, u, 1.0f - v, out);
}
inline float SampleRed(const sd3d::KernelInputs& inputs, uint32_t slot, float u, float v) {
  float c[4];
  inputs.Sample(slot, slot, u, 1.0f - v, c);
  return c[0];
}

// A float result into all four channels, negated when inverted.
inline bool WriteFloat(float value, bool invert, float (*out)[4]) {
  const float v = invert ? -value : value;
  out[0][0] = out[0][1] = out[0][2] = out[0][3] = v;
  return true;
}
// A colour result, 1 − each channel when inverted.
inline bool WriteColour(const float colour[4], bool invert, float (*out)[4]) {
  for (int c = 0; c < 4; ++c) out[0][c] = invert ? 1.0f - colour[c] : colour[c];
  return true;
}

// Constant offsets of the seven effects' pixel stages.
namespace generators {
constexpr uint32_t kTextureSize = 0, kTime = 16, kSeed = 32, kOctaves = 48, kIterations = 64, kMask = 80,
                   kRotation = 96, kInvert = 144, kCam = 160, kFrequency = 176, kLacunarity = 192, kCollisions = 208;
constexpr uint32_t kWarpSlot = 12;
}  // namespace generators
namespace blending {
constexpr uint32_t kChannels = 0, kInvert = 16, kScale = 32, kBias = 48, kInputRange = 64;
}
namespace constants {
constexpr uint32_t kValue = 0, kInvert = 16, kCam = 32;
}
namespace modulators {
constexpr uint32_t kInputs = 0, kOutputs = 512, kCount = 1024, kTerraceInverse = 1040, kInvert = 1056;
}
namespace points {
constexpr uint32_t kInvert = 0, kCam = 16;
}
namespace switches {
constexpr uint32_t kInvert = 0;
}

// The kernels of the operator, blend, modulator, constant, point and
// switch techniques (registering again replaces them).
void RegisterOperatorKernels();
void UnregisterOperatorKernels();
// The kernels of the noise, Voronoi, curl, stripe, swirl, dot, lineae,
// random-number and texture-channel generator techniques.
void RegisterGeneratorKernels();
void UnregisterGeneratorKernels();
// The kernels of the crater and cloud techniques.
void RegisterLandformKernels();
void UnregisterLandformKernels();
// The kernel of the gas-giant technique.
void RegisterGasGiantKernel();
void UnregisterGasGiantKernel();
// The kernels of the two "BasicNormalGen" techniques.
void RegisterNormalKernels();
void UnregisterNormalKernels();
// The kernels of the 39 body-class generator effects, 11 techniques each.
void RegisterBodyClassKernels();
void UnregisterBodyClassKernels();
// All of the above.
inline void RegisterNoiseKernels() {
  RegisterOperatorKernels();
  RegisterGeneratorKernels();
  RegisterLandformKernels();
  RegisterGasGiantKernel();
  RegisterNormalKernels();
  RegisterBodyClassKernels();
}
inline void UnregisterNoiseKernels() {
  UnregisterOperatorKernels();
  UnregisterGeneratorKernels();
  UnregisterLandformKernels();
  UnregisterGasGiantKernel();
  UnregisterNormalKernels();
  UnregisterBodyClassKernels();
}

}  // namespace noise_kernels
