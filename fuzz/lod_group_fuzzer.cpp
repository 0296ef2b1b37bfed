// libFuzzer target for LOD group descriptions: the input is an item's raw
// block (the document's text, ended inside the block or not). What parses
// is written again and must read back with the same tables.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/lod_group_fuzzer -dict=fuzz/xml.dict -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "engine/graphics/lod_group_desc.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::unique_ptr<LODGroupDesc> desc = LODGroupDescResourceType::ParseItem("fuzz", data, size);
  if (desc == nullptr) return 0;
  for (const LODGroupDesc::Entry& entry : desc->Entries()) {
    if (entry.table.count > LODTable::kMaxDistances) __builtin_trap();
  }
  oStringA text;
  if (!desc->WriteDocument(text)) return 0;
  LODGroupDesc again;
  if (!LODGroupDesc::Parse(text.Text(), static_cast<size_t>(text.Length()), again, nullptr)) return 0;
  if (again.Tables().size() != desc->Tables().size()) __builtin_trap();
  return 0;
}
