// The noise passes on the recording device: Perlin with 6 octaves at
// 256 x 256 through the stand-in screen pass against a plain loop over the
// same simplex code (the outputs are checked equal before timing), and the
// whole "StandInPlanet" graph at 256 x 256 on one core (the kernels run on
// the drawing thread), the wait of a bodytexdump user.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "galaxy/bodytextures/noise_effects.h"
#include "galaxy/bodytextures/noise_maths.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/bodytextures/noise_dump.h"

namespace {

// Both sides of the Perlin comparison draw from the constants below, so a change to one of them
// moves the pass and the plain loop together. PerlinPass owns the device and its textures and
// draws the pass on request. PlainPerlin computes the same texels on the CPU as the reference.
// BM_StandInPlanet uses none of that: it reads its document once, then builds and runs a fresh
// generator in each timed iteration.
constexpr uint32_t kSize = 256;
constexpr float kCam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
constexpr float kFrequency = 3.0f, kLacunarity = 2.0f, kPersistence = 0.5f;
constexpr int32_t kOctaves = 6;
constexpr uint32_t kSeed = 11;

o3dTexture* ConstantInput(o3dDevice* device, float value) {
  // Every texel gets the same value, so it does not matter which of the 8 x 8 a shader samples.
  // The caller owns the returned texture and must release it.
  o3dTexture* t = device->CreateTexture(o3dFormat_R32f_In32, 8, 8, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead);
  if (t == nullptr) return nullptr;
  o3dSurface* s = t->GetSurface(0, 0);
  const o3dLockedRect r = s->Lock(nullptr, 2);
  if (r.bits != nullptr) {
    for (uint32_t y = 0; y < 8; ++y) {
      // The pitch is in bytes and may be larger than the 32 bytes of eight floats, so each row is
      // found from it and not by running on from the last one.
      float* row = reinterpret_cast<float*>(static_cast<uint8_t*>(r.bits) + y * r.pitch);
      for (uint32_t x = 0; x < 8; ++x) row[x] = value;
    }
    s->Unlock();
  }
  s->Release();
  return t;
}

// The plain loop: the texel's sphere point and the octave sum, row 0 at the top.
void PlainPerlin(std::vector<float>* out) {
  out->resize(kSize * kSize);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      // Texel centres are sampled: column 0 gives 0.5 / 256, about 0.002, and row 0 gives about
      // 0.998 because the vertical axis is flipped.
      noise::Float3 p = noise::SpherePoint((x + 0.5f) / kSize, 1.0f - (y + 0.5f) / kSize, kCam) * kFrequency;
      float v = 0.0f, a = 1.0f;
      for (int32_t i = 0; i < kOctaves; ++i) {
        // Octave i uses seed 11 + i, frequency 3 * 2^i and weight 0.5^i, so the last one (i = 5)
        // has seed 16, frequency 96 and weight 0.03125. Float sums depend on their order, so
        // reordering this loop could break the exact match with the pass.
        v += 32.0f * noise::Simplex(p, kSeed + static_cast<uint32_t>(i)) * a;
        p = p * kLacunarity;
        a *= kPersistence;
      }
      (*out)[y * kSize + x] = v;
    }
  }
}

struct PerlinPass {
  bodytexdump::RecordingNoiseDevice device;
  o3dTexture* inputs[NoisePass::kGeneratorInputs] = {};
  o3dTexture* output = nullptr;

  PerlinPass() {
    // An early return leaves every texture pointer null. The destructor skips null pointers, and
    // the benchmark takes a null output as failure.
    if (!device.IsReady()) return;
    o3dDevice* d = device.Pass().device;
    inputs[0] = ConstantInput(d, kFrequency);
    inputs[1] = ConstantInput(d, kLacunarity);
    inputs[2] = ConstantInput(d, kPersistence);
    output = d->CreateTexture(o3dFormat_R32f_In32, kSize, kSize, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead);
  }
  ~PerlinPass() {
    for (o3dTexture* t : inputs) {
      if (t != nullptr) t->Release();
    }
    if (output != nullptr) output->Release();
  }
  bool Draw() {
    o3dTexture* warp[3] = {};
    NoiseGeneratorSettings s;
    s.octaves = kOctaves;
    s.seed = static_cast<int32_t>(kSeed);
    return NoisePass::Generator(kCam, device.Pass(), output, inputs, warp, s, noise_technique::kPerlin);
  }
};

void BM_PerlinScreenPass(benchmark::State& state) {
  PerlinPass pass;
  if (pass.output == nullptr || !pass.Draw()) {
    state.SkipWithError("the recording device or the pass failed");
    return;
  }
  std::vector<float> plain;
  PlainPerlin(&plain);
  const std::vector<uint8_t> bytes = bodytexdump::TargetBytes(pass.output);
  // The size test comes first so that memcmp never reads past the shorter buffer. The match is on
  // bits, not on values: 0.0 against -0.0 would count as a difference.
  if (bytes.size() != plain.size() * 4 || std::memcmp(bytes.data(), plain.data(), bytes.size()) != 0) {
    state.SkipWithError("the pass and the plain loop differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pass.Draw());
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PerlinScreenPass)->Unit(benchmark::kMillisecond);

void BM_PerlinPlainLoop(benchmark::State& state) {
  std::vector<float> out;
  for (auto _ : state) {
    PlainPerlin(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PerlinPlainLoop)->Unit(benchmark::kMillisecond);

void BM_StandInPlanet(benchmark::State& state) {
  std::string text, error;
  // Reading the document stays outside the timed loop.
  if (!bodytexdump::ReadNoiseDocument("StandInPlanet", STANDIN_NOISE_DOCUMENTS, &text, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  bodytexdump::RecordingNoiseDevice device;
  if (!device.IsReady()) {
    state.SkipWithError("the recording device could not be made");
    return;
  }
  const bodytexdump::Options defaults;
  for (auto _ : state) {
    // A new generator each time: the tool's run, tables and targets included.
    bodytexdump::NoiseDumpGenerator generator(device, 1);
    generator.Load(text, nullptr);
    generator.Generate(defaults.view, kSize);
    benchmark::DoNotOptimize(generator.Height());
  }
}
// A fixed count of 3 stops the library from repeating this slow run until its minimum time is
// filled.
BENCHMARK(BM_StandInPlanet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
