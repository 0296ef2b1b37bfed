// libFuzzer target for a star's flow maps and particle seeds: any pixels,
// sizes, pitch and texel width into FlowMap, the mask seeding (random
// samples and ridges) and a few frames of the sprite simulation. The input
// is five header bytes (width, height, extra pitch bytes, bytes per texel,
// sample count) and the pixels; rows that the data cannot hold are cut.
// Nothing reads outside the pixels, every loop ends, and every seed and
// sprite lies on the unit sphere.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "galaxy/bodyrender/star_particle_seeding.h"
#include "galaxy/bodyrender/star_particle_set.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckUnit(const float p[3]) {
  const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  Check(std::fabs(length - 1.0f) < 1e-3f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint32_t width = data[0] % 65;
  uint32_t height = data[1] % 65;
  const uint32_t extra = data[2] % 8;
  const uint32_t bytesPerTexel = data[3] % 6;
  const uint32_t samples = data[4] % 64;
  // A copy of exactly the pixel bytes, so reading past them is caught.
  std::vector<uint8_t> pixels(data + 5, data + size);
  const uint32_t pitch = width * bytesPerTexel + extra;
  if (pitch != 0 && uint64_t(pitch) * height > pixels.size()) height = uint32_t(pixels.size() / pitch);
  const PixelView view{pixels.empty() ? nullptr : pixels.data(), pitch, width, height, bytesPerTexel};
  const PixelView weight{view.bits, pitch, width, height, bytesPerTexel};

  const FlowMap map(view, &weight);
  if (map.HasColumns()) {
    Check(map.Width() == width && map.Height() == height);
    const float points[4][3] = {{0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.6f, 0.0f, 0.8f}};
    for (const auto& p : points) {
      const FlowMap::Entry& e = map.Sample(p[0], p[1], p[2]);
      Check(e.weight >= 0.0f && e.weight <= 1.0f);
    }
    StarParticleSettings settings;
    settings.count = 8;
    settings.speedMinimum = 0.0f;
    settings.speedMaximum = 5.0f;
    settings.stallDistance = 1e-3f;
    StarParticleSim sim(settings);
    sim.SetFlowMap(&map);
    for (int frame = 0; frame < 8; ++frame) sim.Update(0.25f);
    for (const StarParticleVertex& v : sim.Vertices()) CheckUnit(v.position);
  }

  PixelView mask = view;
  mask.bytesPerTexel = 1;
  mask.pitch = width + extra;
  if (mask.pitch != 0 && uint64_t(mask.pitch) * mask.height > pixels.size()) {
    mask.height = uint32_t(pixels.size() / mask.pitch);
  }
  std::vector<ParticleSeed> seeds;
  star_seeding::SeedFromMask(mask, samples, &seeds);
  Check(samples == 0 || seeds.size() <= samples);
  for (const ParticleSeed& s : seeds) CheckUnit(s.position);
  return 0;
}
