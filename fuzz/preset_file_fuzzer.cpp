// libFuzzer target for preset files: the input is written as one preset
// file of a folder and read through PresetFolder::LoadAll, once plain and
// once enciphered (the bytes are then deciphered with a fixed key). A file
// that is not a document is skipped and logged; a document is read by the
// graphics presets' reader, whose levels stay within their maxima.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/preset_file_fuzzer -dict=fuzz/xml.dict -max_total_time=60
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/graphics/graphics_presets.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/early_setup.h"

namespace {
std::string gFolder;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(true);
  char pattern[] = "/tmp/preset_file_fuzzer_XXXXXX";
  if (mkdtemp(pattern) != nullptr) gFolder = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gFolder.empty() || size > 65536) return 0;
  const uint32_t counts[QualityOptions::kFeatureCount] = {2, 3, 3, 3, 2, 3, 3, 2, 3, 4, 3, 2};
  for (bool enciphered : {false, true}) {
    const std::string folder = gFolder + (enciphered ? "/Secret" : "/Graphics");
    mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/Input.fxcfg";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    GraphicsPresets owner(oStringA(gFolder.c_str()));
    PresetFolder<QualityOptions> presets(oStringA(gFolder.c_str()));
    presets.owner = &owner;
    presets.current = QualityOptions::FromLevelCounts(counts);
    presets.SetExtension("fxcfg");
    presets.SetFolder(enciphered ? "Secret" : "Graphics");
    presets.SetEnciphered(enciphered);
    presets.SetCipherKey(oStringA("a fuzzing key"));
    presets.SetSilent(true);
    presets.LoadAll(true, &owner, true);
    for (const auto& entry : presets.presets) {
      const QualityOptions& o = entry.settings;
      if (o.bloomLevel > o.maxLevels[QualityOptions::kBloom] || o.antiAliasMode < 0 || o.antiAliasMode > 4 ||
          o.shadowQuality < 0 || o.shadowQuality > 3 || !(o.lodDistanceScale >= 0.5f && o.lodDistanceScale <= 1.0f)) {
        __builtin_trap();
      }
    }
    if (presets.IndexOf("Custom") < 0) __builtin_trap();
    std::remove(file.c_str());
  }
  return 0;
}
