// Decoding one quantised key block of 32 frames with 64 rotation and 64
// vector channels, every frame a key frame of every channel (the goal: at
// most 40 us a block). The block is made by the key-block encoder from
// motion that moves all three components of every channel each frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/anim_key_block.h"
#include "tools/modelblocks/anim_block_encoder.h"

namespace {

modelblocks::AnimBlockValues Values() {
  modelblocks::AnimBlockValues v;
  v.frames = 32;
  v.vectorCount = 64;
  v.rotationCount = 64;
  v.rotationStepScale = 8191;
  for (uint32_t f = 0; f < 32; ++f) {
    for (uint32_t c = 0; c < 64; ++c) {
      const float t = static_cast<float>(f) / 31.0f + 0.01f * static_cast<float>(c);
      v.vectors.push_back({0.6f * std::sin(7 * t), 0.5f * std::cos(5 * t), 0.4f * std::sin(3 * t + 1)});
      const float x = 0.3f * std::sin(4 * t), y = 0.2f * std::cos(6 * t), z = 0.25f * std::sin(5 * t + 2);
      const float w = std::sqrt(1 - x * x - y * y - z * z);
      v.rotations.push_back({x, y, z, w});
    }
  }
  return v;
}

void BM_DecodeKeyBlock(benchmark::State& state) {
  const modelblocks::AnimBlockValues v = Values();
  std::string error;
  const std::vector<uint8_t> data = modelblocks::EncodeAnimBlock(v, &error);
  omAnimBlockShape shape;
  shape.frames = 32;
  shape.vectorCount = 64;
  shape.rotationCount = state.range(0) != 0 ? 64 : 0;  // 0: the vector channels alone
  shape.rotationStepScale = v.rotationStepScale;
  std::vector<int16_t> rotations(4 * 32 * 64), vectors(4 * 32 * 64);
  const omAnimKeyArrays keys{rotations.data(), vectors.data(), nullptr, nullptr, nullptr};
  for (auto _ : state) {
    benchmark::DoNotOptimize(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys));
    benchmark::ClobberMemory();
  }
  state.counters["block_bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_DecodeKeyBlock)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
