// libFuzzer target for the body-class generators: a class name and an
// 832-byte parameter block from data. The input is one length byte, that
// many name bytes, the block (zero-filled when short) and a 4-byte seed.
// Create gives a generator or null for any name, GetOrFallback always one;
// the generator prepares with the effect cache stepping between steps and
// draws a 4 x 4 composite tile and a map, whatever the -1, NaN or huge
// values in the block: nothing crashes and every kernel loop ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_class_generator.h"
#include "src/core/memory/early_setup.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/bodytextures/noise_dump.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct World {
  bodytexdump::RecordingNoiseDevice device;
  AstroEffectCache cache;
  o3dTexture* targets[3] = {};
  World() {
    if (!device.IsReady()) return;
    const uint32_t formats[3] = {o3dFormat_R32f_In32, o3dFormat_B8G8R8A8un_In8, o3dFormat_B8G8R8A8un_In8};
    for (int i = 0; i < 3; ++i) {
      targets[i] = device.Pass().device->CreateTexture(formats[i], 4, 4, 1, kO3dTextureRenderTarget);
    }
  }
};

World* gWorld = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gWorld = new World;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gWorld == nullptr || !gWorld->device.IsReady() || gWorld->targets[2] == nullptr) return 0;
  const size_t length = size > 0 ? data[0] : 0;
  const size_t nameBytes = size > 1 ? std::min(length, size - 1) : 0;
  const std::string name(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), nameBytes);
  size_t at = 1 + nameBytes;
  BodyTextureParams params;
  if (at < size) {
    const size_t n = std::min(sizeof(params), size - at);
    std::memcpy(&params, data + at, n);
    at += n;
  }
  uint32_t seed = 0;
  if (at < size) std::memcpy(&seed, data + at, std::min<size_t>(4, size - at));

  std::unique_ptr<AstroTextureGenerator> created(AstroTextureGenerator::Create(name.c_str(), &params, seed));
  std::unique_ptr<AstroTextureGenerator> generator(AstroTextureGenerator::GetOrFallback(name.c_str(), &params, seed));
  Check(generator != nullptr);
  if (created != nullptr) Check(FindBodyClassByHash(BodyClassHash(name.c_str())) >= 0);
  auto* body = static_cast<BodyClassGenerator*>(generator.get());
  body->SetPassDevice(gWorld->device.Pass());
  body->SetEffectCache(&gWorld->cache);
  for (int i = 0; i < 6 && !body->IsReady(); ++i) {
    body->Prepare();
    gWorld->cache.Step(gWorld->device.Pass());
  }
  o3dSurface* s[3] = {gWorld->targets[0]->GetSurface(0, 0), gWorld->targets[1]->GetSurface(0, 0),
                      gWorld->targets[2]->GetSurface(0, 0)};
  float camera[4], scale[4];
  std::memcpy(camera, params.entries[0], sizeof(camera));
  std::memcpy(scale, params.entries[1], sizeof(scale));
  const bool drawn = body->RenderTileMultiTarget(camera, scale, nullptr, s[0], s[1], s[2], 0, 0, 4, 4, 4, 4,
                                                 params.entries[49][0], 10, 0);
  Check(drawn == body->IsReady());
  body->RenderTexture(gWorld->targets[1], seed % 6);
  for (o3dSurface* surface : s) surface->Release();
  return 0;
}
