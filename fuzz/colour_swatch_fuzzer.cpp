// Fuzzes the colour swatch collection reader and its colour picks, behind
// the packed-file reader and directly over raw record bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "galaxy/generatordata/colour_swatch_collection.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/loaded_packed_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  // Held for the whole run: each loaded file then only counts a start.
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The collection reads its rows through views of the file's blocks or of
  // the raw contents while it picks: both outlive the picks.
  LoadedPackedFile file;
  std::vector<uint8_t> contents;
  ColourSwatchCollection collection;
  if (size > 0 && data[0] == 'O') {
    if (file.LoadBytes(data, size, "fuzz", nullptr)) collection.ReadFrom(file, "Colours", nullptr);
  } else {
    contents.resize(16 + size);
    if (size > 0) std::memcpy(contents.data() + 16, data, size);
    const RecordView view(contents.data(), static_cast<uint32_t>(contents.size()));
    collection.Read(view, 16, static_cast<uint32_t>(size), nullptr);
  }
  uint32_t state = 1;
  for (float x : {-1.0f, 0.0f, 0.5f, 100.0f, 2999.0f, 1e30f}) {
    for (int32_t kind = 0; kind < 3; ++kind) collection.PickColour(x, kind, &state);
  }
  collection.MemorySize();
  return 0;
}
