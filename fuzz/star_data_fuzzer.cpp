// Fuzzes the star catalogue and name tables' bind checks and, when an image
// binds, name preparation, lookups, completions and name spelling. The input
// is the image as the resource loader leaves it in the arena: every pointer
// slot an arena offset.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "galaxy/data/star_data.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || size > (1u << 20)) return 0;
  uint8_t* image = static_cast<uint8_t*>(arena->Allocate(size == 0 ? 1 : size, 16));
  if (image == nullptr) return 0;
  if (size > 0) std::memcpy(image, data, size);
  StarData* root = StarData::Bind(image, size, nullptr);
  if (root != nullptr) {
    root->PrepareNameTables();
    for (const char* text : {"HIP 7", "hd", "", "Gliese 1", "Sol"}) {
      oArray<oStringA> names;
      root->CompleteCatalogueDesignations(text, &names);
      root->CompleteNames(text, &names);
      root->FindCatalogueDesignation(text);
      root->FindByName(text, true);
    }
    for (uint64_t v : {uint64_t{0}, uint64_t{77}, uint64_t{1} << 20, ~uint64_t{0}}) {
      const oStringA sector = root->SectorName(static_cast<uint32_t>(v));
      if (sector.Text() != nullptr) root->ParseSectorName(sector.Text(), sector.Length());
      root->NameFromNumberInClass(v, static_cast<uint32_t>(v & 3));
      root->FindCellEntries(SystemAddress(v | 3));
    }
  }
  arena->Free(image);
  return 0;
}
