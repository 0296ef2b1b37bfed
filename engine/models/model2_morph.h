// The walk of a morph target's delta stream, shared by the morph kernels
// and the part checks so that both read exactly the same bytes. A stream
// is read in control groups: a u32 control word (bits 0-8 a run count r,
// bits 9-17 a skip count s), r delta records (8 bytes, 12 with colour),
// then s vertices without deltas; the groups read for a block of n
// vertices (at most 256) tile it exactly, so the next block resumes at
// the cursor.
//
// A group that passes the block's end (its run or skip reaches beyond the
// n vertices, or it names no vertex at all) would write beyond the
// block's temporary vertices: its records are taken only up to the end of
// the block and the target stops there (the walk answers "stopped", and a
// stopped target adds nothing more).
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <cstring>

namespace model2_morph {

struct Control {
  uint32_t run;
  uint32_t skip;
};

inline Control Decode(uint32_t word) { return Control{word & 0x1FF, (word >> 9) & 0x1FF}; }

// Walks one block of n vertices from `at`: apply(vertex, record) for each
// delta record inside the block. Answers the position after the block, or
// null when the target stopped. `stopped` is set when the data passed the
// block.
template <class Apply>
inline const uint8_t* Block(const uint8_t* at, uint32_t n, uint32_t recordBytes, bool* stopped, Apply apply) {
  uint32_t vertex = 0;
  while (vertex < n) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    at += 4;
    const Control c = Decode(word);
    const uint32_t left = n - vertex;
    const uint32_t run = c.run < left ? c.run : left;
    for (uint32_t i = 0; i < run; ++i, at += recordBytes) apply(vertex + i, at);
    vertex += run;
    if (c.run > left || c.skip > n - vertex || c.run + c.skip == 0) {
      *stopped = true;
      return nullptr;
    }
    vertex += c.skip;
  }
  return at;
}

// True when walking the stream from offset over count vertices (in blocks
// of 256) reads only bytes of [0, size).
inline bool StreamInside(const uint8_t* cpu, uint64_t size, uint32_t offset, uint64_t count, bool colour) {
  const uint32_t record = colour ? 12 : 8;
  uint64_t at = offset;
  while (count > 0) {
    const uint32_t n = count < 256 ? static_cast<uint32_t>(count) : 256;
    count -= n;
    uint32_t vertex = 0;
    while (vertex < n) {
      if (at > size || size - at < 4) return false;
      uint32_t word;
      std::memcpy(&word, cpu + at, 4);
      at += 4;
      const Control c = Decode(word);
      const uint32_t left = n - vertex;
      const uint32_t run = c.run < left ? c.run : left;
      if (at > size || size - at < uint64_t{run} * record) return false;
      at += uint64_t{run} * record;
      vertex += run;
      if (c.run > left || c.skip > n - vertex || c.run + c.skip == 0) return true;  // the target stops here
      vertex += c.skip;
    }
  }
  return true;
}

}  // namespace model2_morph
