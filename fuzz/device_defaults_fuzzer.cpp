// libFuzzer target for the device-defaults document: the input is the
// document; the adapter and processor identities are fixed. Look-ups end in
// a preset or a quiet "not found"; the resolution limit stays in 0..2160.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/device_defaults_fuzzer -dict=fuzz/xml.dict -max_total_time=60
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/graphics/start_preset_chooser.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/early_setup.h"

namespace {
std::string gPath;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(true);
  char pattern[] = "/tmp/device_defaults_fuzzer_XXXXXX";
  if (mkdtemp(pattern) != nullptr) gPath = std::string(pattern) + "/DeviceDefaults.xml";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gPath.empty() || size > 65536) return 0;
  FILE* out = std::fopen(gPath.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  AdapterIdentity adapter;
  adapter.vendorId = 4660;
  adapter.deviceId = 22136;
  CpuInfo cpu;
  const uint32_t leaf0[4] = {1, 0x756E6547u, 0x6C65746Eu, 0x49656E69u};
  const uint32_t leaf1[4] = {0x000A06A0u, 0, 0, 0};
  uint32_t brand[12] = {0x6E617453u, 0x6E692D64u, 0};
  cpu.FromLeaves(leaf0, leaf1, 0x80000008u, brand, 4);
  StartPresetChooser chooser(&adapter, &cpu, oStringA(gPath.c_str()));
  oStringA preset;
  chooser.ChooseStartPreset(preset);
  uint32_t lines = 0;
  if (chooser.GetMaxVerticalResolution(lines) && lines > 2160) __builtin_trap();
  return 0;
}
