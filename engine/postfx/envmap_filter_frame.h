// What the environment filters share around their GPU work: a scope that
// holds the device's frame and the effect system's use for one piece of
// work (transient buffers are released at its end), and the bytes a
// texture's mip chain takes, for the filters' memory charges.
#pragma once

#include <cstdint>

#include "engine/renderer/builtin_effect.h"

class o3dTexture;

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

}  // namespace HighDynamicRange
