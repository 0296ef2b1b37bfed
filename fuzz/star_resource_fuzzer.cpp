// Fuzzes the star resources ("Star"): the record's checks as the component
// adds it under "Default" (size, the three key arrays), the look-ups by name
// and by class, and the appearance record built from the accepted words for
// stars of every type.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systemscene/star_appearance.h"
#include "planet_data_fuzz_input.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  BuildStarClassTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const planet_data_fuzz::AlignedBlock block(data, size);
  StarResourcesComponent stars(nullptr, nullptr);
  if (!stars.AddStar("Default", block.View(), planet_data_fuzz::kRootOffset)) return 0;
  const StarResourceData* defaults = stars.FindByName("default");
  if (defaults == nullptr) __builtin_trap();
  for (uint32_t kind = 0; kind < 50; kind += 7) {
    for (uint8_t subclass = 0; subclass < 10; subclass += 3) stars.FindByClass(kind, subclass, kind % 25);
  }
  uint32_t words[StarAppearanceRecord::kWords];
  for (uint32_t i = 0; i < StarAppearanceRecord::kWords; ++i) words[i] = defaults->Word(i);
  std::unique_ptr<StarBody> star(new StarBody(nullptr, nullptr, nullptr));
  const float temperatures[] = {100.0f, 3000.0f, 5778.0f, 40000.0f};
  for (int32_t kind : {0, 4, 7, 11, 25, 41, 44}) {
    for (float temperature : temperatures) {
      star->starKind = kind;
      star->temperature = temperature;
      star->radius = 6.96e8f;
      star->luminosityClass = kind % 26;
      star->luminosity = 1.0f;
      StarAppearanceRecord record;
      FillStarAppearance(*star, words, 1.0f, &record);
    }
  }
  return 0;
}
