// What the environment filters share around their GPU work: a scope that
// holds the device's frame and the effect system's use for one piece of
// work (transient buffers are released at its end), the bytes a texture's
// mip chain takes, for the filters' memory charges, and the read of one
// constant register in their CPU kernels.
#pragma once

#include <cstdint>

#include "engine/renderer/builtin_effect.h"

class o3dTexture;
namespace sd3d {
class KernelInputs;
}

namespace HighDynamicRange {

class EnvmapFilterFrame {
 public:
  explicit EnvmapFilterFrame(const PipelineDrawTools& tools);
  ~EnvmapFilterFrame();
  EnvmapFilterFrame(const EnvmapFilterFrame&) = delete;
  EnvmapFilterFrame& operator=(const EnvmapFilterFrame&) = delete;

 private:
  const PipelineDrawTools& tools_;
};

// Every level of every face.
uint64_t TextureChainBytes(const o3dTexture* t);

// Register `reg` (16 bytes) of constant buffer 0; zeros where the buffer is
// missing or shorter.
void EnvmapKernelRegister(const sd3d::KernelInputs& inputs, uint32_t reg, float out[4]);

}  // namespace HighDynamicRange
