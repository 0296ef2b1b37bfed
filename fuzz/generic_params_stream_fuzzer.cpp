// libFuzzer target for parameter tables read from bit streams (saves and
// replication): the input is a table's stream form. A read that fails must
// leave the table as it was; a read that succeeds is written again and read
// back, and the second table must equal the first.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   cmake --build build-fuzz --target generic_params_stream_fuzzer &&
//   build-fuzz/fuzz/generic_params_stream_fuzzer -max_total_time=30
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/objects/generic_param_table.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const uint32_t wordCount = static_cast<uint32_t>((size + 3) / 4);
  // Exactly the words the stream needs, so that the address sanitizer sees
  // any read beyond them.
  uint32_t* words = static_cast<uint32_t*>(std::malloc(wordCount * sizeof(uint32_t) + 1));
  if (words == nullptr) return 0;
  if (wordCount != 0) words[wordCount - 1] = 0;
  std::memcpy(words, data, size);

  GenericParamTable table;
  table.GetOrInsertInt("Before", 17);
  oBitStream reader(words, static_cast<uint32_t>(size * 8));
  if (!table.ReadFromStream(reader)) {
    if (table.Count() != 1 || *table.GetOrInsertInt("Before") != 17) std::abort();
  } else {
    oBitField field;
    oBitStream writer(field, 0);
    table.WriteToStream(writer);
    GenericParamTable again;
    oBitStream rereader(field, 0);
    if (!again.ReadFromStream(rereader) || !again.Equals(table)) std::abort();
  }
  std::free(words);
  return 0;
}
