// libFuzzer target for ring bands: any list of the generator's 20-byte band
// records (positions of any power of ten, any colour and opacity) is
// rasterised into the ring texture on the recording device, its kept row
// sampled at the input's places and turned into the ring's gaps. Nothing
// may trap or read past the row; the row's end texels stay transparent;
// the gaps lie inside the ring, in order.
//
// Input: a flags byte (bit 0: a palette of three colours), four doubles of
// places to sample, then the band records, 20 bytes each.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt), then
//   ./ring_bands_fuzzer -max_total_time=30 -max_len=4096
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "galaxy/bodyrender/ring_texture.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/memory/early_setup.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

o3dDevice* gRingDevice = nullptr;

static_assert(std::is_trivially_copyable_v<RingBody::GeneratedBand>);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  auto* recorder = new sd3d::Recorder();
  recorder->SetCountersOnly(true);
  recorder->AddAdapter(sd3d::MakeAdapter("Fuzz", {sd3d::MakeOutput("D", 0, {{64, 64}})}));
  sd3d::Install(recorder);
  o3dSystem* system = o3dSystem::Create();
  o3dDisplayDesc desc{};
  desc.window = reinterpret_cast<void*>(uintptr_t{1});
  desc.windowed = 1;
  desc.format = o3dFormat_B8G8R8A8un_In8;
  desc.width = desc.height = 64;
  gRingDevice = o3dDevice::Create(system, 0, desc.window, desc);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gRingDevice == nullptr || size < 1 + 4 * sizeof(double)) return 0;
  const uint8_t flags = data[0];
  double places[4];
  std::memcpy(places, data + 1, sizeof(places));
  size_t at = 1 + sizeof(places);

  RingBands bands;
  constexpr size_t kRecord = sizeof(RingBody::GeneratedBand);
  for (; at + kRecord <= size && bands.Count() < 64; at += kRecord) {
    RingBody::GeneratedBand band;
    std::memcpy(&band, data + at, kRecord);
    bands.Insert(bands.Count(), band);
  }
  const RingPaletteEntry palette[3] = {{1.0f, 0.5f, 0.0f}, {0.2f, 0.2f, 0.2f}, {0.9f, 0.9f, 1.0f}};
  const bool withPalette = (flags & 1) != 0;

  RingRow row;
  o3dTexture* texture =
      RingTexture::Generate(bands, gRingDevice, withPalette ? palette : nullptr, withPalette ? 3 : 0, &row);
  if (texture == nullptr) return 0;
  if (row.width != RingTexture::kWidth || row.texels.size() < row.width) __builtin_trap();
  if ((row.texels.front() >> 24) != 0 || (row.texels[row.width - 1] >> 24) != 0) __builtin_trap();
  for (double t : places) RingRow::Sample(&row, t);

  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  RingBody* ring = star != nullptr
                       ? body_factory::MakeRing(kBodyRing, nullptr, star, &system, 1.0e7, 2.0e7, 1000.0, Orbit())
                       : nullptr;
  if (ring != nullptr) {
    ring->BuildRingBands(row.texels.data(), row.width);
    double last = ring->innerRadius;
    for (uint32_t i = 0; i < ring->bands.Count(); ++i) {
      const RingBody::Band& gap = ring->bands[i];
      if (gap.start < last || gap.end < gap.start || gap.end > ring->outerRadius) __builtin_trap();
      last = gap.end;
    }
  }
  texture->Release();
  return 0;
}
