// Fuzzes the checks on material parameter blocks and parameter sets read from
// files, then every setter and read of a block that passed them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/renderer/material_param_block.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::vector<uint8_t> bytes(data, data + size);
  if (MaterialParamBlock::Check(bytes.data(), bytes.size(), &error)) {
    MaterialParamBlock block(bytes.data(), bytes.size());
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kMatrix); ++i) block.SetMatrix(i, values);
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kVector); ++i) block.SetVector(i, values);
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kVector3); ++i) block.SetVector3(i, values);
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kVector2); ++i) block.SetVector2(i, values);
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kTexture); ++i) {
      if (block.GetTexture(i) != nullptr) std::abort();  // checked blocks hold no pointers
      block.SetTexture(i, nullptr);
    }
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kInt); ++i) block.SetInt(i, -1);
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kValue); ++i) block.SetValue(i, 7);
    for (uint32_t i = 0; i < block.RecordsOf(MaterialParamBlock::kByte); ++i) block.SetByte(i, 9);
    block.ReleaseTextures();
  }
  if (size > 0) {
    const uint32_t count = data[0];
    std::vector<uint8_t> records(data + 1, data + size);
    if (MaterialParameterSet::Check(records.data(), count, records.size(), &error)) {
      MaterialParameterSet set(records.data(), count, records.size());
      int32_t value = 0;
      for (uint32_t i = 0; i < count; ++i) set.GetInt(&value, set.GetRecord(i).name);
    }
  }
  return 0;
}
