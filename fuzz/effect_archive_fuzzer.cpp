// libFuzzer target for effect data: the first byte chooses whether the rest
// is read as a chunk stream as it is (0) or wrapped in a "deflat" chunk
// first (1, so the inflated content is what mutates); every effect loaded
// is then applied with each of its techniques on the recording device.
// Nothing read may crash or read outside the input.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt), then
//   ./effect_archive_fuzzer -max_total_time=30 corpus/effect_archive
// The seeds come from `effectc --seeds <folder> data/standin/effects/*.xml`.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/file/memory_stream.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tools/effectwriter/effect_chunks.h"

namespace {

sd3d::Recorder* gRecorder = nullptr;
o3dSystem* gSystem = nullptr;
o3dDevice* gDevice = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  // One arena start held for the whole run, so each input's system reuses it.
  ResourceArena::Start(256);
  gRecorder = new sd3d::Recorder();
  gRecorder->SetCountersOnly(true);
  gRecorder->AddAdapter(sd3d::MakeAdapter("Fuzz", {sd3d::MakeOutput("D", 0, {{64, 64}})}));
  sd3d::Install(gRecorder);
  gSystem = o3dSystem::Create();
  o3dDisplayDesc desc{};
  desc.window = reinterpret_cast<void*>(uintptr_t{1});
  desc.windowed = 1;
  desc.format = o3dFormat_B8G8R8A8un_In8;
  desc.width = desc.height = 64;
  gDevice = o3dDevice::Create(gSystem, 0, desc.window, desc);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDevice == nullptr || size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] == 1) bytes = effectwriter::WriteDeflateChunk(bytes);
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(gDevice, 4096);
  if (effects == nullptr) return 0;
  oMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), bytes.size(), bytes.size());
  std::vector<o3dxEffect*> out;
  effects->LoadEffects(stream, &out, false);
  for (o3dxEffect* effect : out) {
    if (effect == nullptr) continue;
    const auto techniques = static_cast<int32_t>(effect->Definition()->Techniques().size());
    for (int32_t t = -1; t <= techniques; ++t) {
      effect->SetTechnique(t);
      effect->Apply();
    }
    effect->Release();
  }
  effects->Release();
  gDevice->BeginFrame();
  gDevice->EndFrame();
  return 0;
}
