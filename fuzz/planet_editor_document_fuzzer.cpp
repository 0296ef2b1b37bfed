// libFuzzer target for the planet editor's documents: the input split at
// its NULs into the surface, cloud, atmosphere and project texts read into
// one parameter set twice (a second read over the first), and the surface
// text loaded as a noise generator under one name twice. Whatever the
// texts, the switches follow whether their texts are empty, the scale
// factors are 0 or 1, and nothing crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/devtools/planet_editor_documents.h"
#include "src/core/memory/early_setup.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts(4);
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part < 3) {
      ++part;
    } else {
      texts[part].push_back(static_cast<char>(data[i]));
    }
  }
  PlanetEditorParams params;
  for (int pass = 0; pass < 2; ++pass) {
    PlanetEditorParams::Read(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), &params);
    Check(params.cloudsEnabled == (texts[1].c_str()[0] != '\0'));
    Check(params.atmosphereEnabled == (texts[2].c_str()[0] != '\0'));
    for (float factor : params.scaleFactors) Check(factor == 0.0f || factor == 1.0f);
  }
  NoiseGeneratorLibrary library;
  const oStringA name("Fuzzed");
  NoiseGraphTextureGenerator* first = library.Load(name, texts[0].c_str(), nullptr, params);
  NoiseGraphTextureGenerator* again = library.Load(name, texts[3].c_str(), nullptr, params);
  Check(first == again && library.Find(name) == first && library.Count() == 1);
  return 0;
}
