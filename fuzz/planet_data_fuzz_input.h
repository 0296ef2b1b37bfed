// The input of the planet and star look-data targets: the bytes of one
// loaded block, copied into 4-byte aligned storage of exactly their size,
// with the record at byte 16 (where the stand-in builder puts it and the
// seeds have it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/core/file/record_view.h"

namespace planet_data_fuzz {

constexpr uint32_t kRootOffset = 16;

struct AlignedBlock {
  AlignedBlock(const uint8_t* data, size_t size) : words((size + 3) / 4), bytes(static_cast<uint32_t>(size)) {
    if (size != 0) std::memcpy(words.data(), data, size);
  }
  RecordView View() const { return RecordView(reinterpret_cast<const uint8_t*>(words.data()), bytes); }
  std::vector<uint32_t> words;
  uint32_t bytes;
};

}  // namespace planet_data_fuzz
