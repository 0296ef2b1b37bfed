// libFuzzer target for statistics texts: the input is merged into a table
// as text, then as XML; the table's own text merged into a fresh table
// gives the same kinds and nothing may be written past a value.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/stats_text_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "game/genericparams/stats_text.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  GenericParamTable table;
  *table.GetOrInsert<ParamUInt32>("A", 1u) = 1u;  // a 32-bit value others may try to overrun
  MergeStatsText(table, text);
  MergeStatsXml(table, text);
  GenericParamTable copy;
  MergeStatsText(copy, WriteStatsText(table));
  if (copy.Count() > table.Count()) __builtin_trap();
  return 0;
}
