// libFuzzer target for a player options preset file: the input is the file's
// text. A document reads into options that keep the brightness within 0..1
// and a known sensor scale type, and what is read writes and reads back the
// same without new problems.
#include <cstdint>
#include <cstdlib>

#include "game/commander/player_options.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  XmlDocument document;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, nullptr) || document.Root() == nullptr) return 0;
  PlayerOptions options;
  oStringA errors;
  ReadPlayerOptions(document.Root(), options, errors);
  if (!(options.dashboardBrightness >= 0.0f && options.dashboardBrightness <= 1.0f)) std::abort();
  if (options.sensorScaleType > 2) std::abort();
  XmlDocument written;
  written.Root()->SetName("Root");
  WritePlayerOptions(written.Root(), options);
  PlayerOptions again;
  oStringA problems;
  ReadPlayerOptions(written.Root(), again, problems);
  if (!problems.IsEmpty() || again.sensorScaleType != options.sensorScaleType ||
      again.visibilityFlags.size() != options.visibilityFlags.size()) {
    std::abort();
  }
  return 0;
}
