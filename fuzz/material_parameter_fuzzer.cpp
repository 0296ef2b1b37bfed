// Fuzzes the checks on "MaterialParameter" records: the input is laid into
// a block of the resource arena whose slots hold offsets from the block's
// start; a record that passes the checks is read into a value table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/modelparts/material_parameter_resource.h"
#include "fuzz/arena_copy_input.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 4096) return 0;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  uint8_t* block = copy.Bytes();
  const uint32_t base = copy.Base();
  // Slots are written relative to the block: rebase the record's and the
  // fields' slots as a loader's relocation would (wrapping is fine: the
  // checks must refuse whatever lands outside).
  auto rebase = [&](size_t at) { copy.Rebase(at); };
  rebase(4);
  uint32_t count, fields;
  std::memcpy(&count, block, 4);
  std::memcpy(&fields, block + 4, 4);
  const uint64_t first = uint64_t{fields} - base;
  for (uint64_t i = 0; i < count && first + 12 * i + 12 <= size; ++i) {
    rebase(static_cast<size_t>(first + 12 * i));
    rebase(static_cast<size_t>(first + 12 * i + 8));
  }
  std::string error;
  if (CheckMaterialParameterRecord(base, base, static_cast<uint32_t>(size), &error)) {
    MaterialParamValues values;
    ReadMaterialParameterFields(*reinterpret_cast<const MaterialParameterRecord*>(block), &values);
    values.Clear();
  }
  return 0;
}
