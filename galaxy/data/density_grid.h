// DensityGrid: one run-length-encoded two-dimensional grid of the galaxy
// density map, as it lies in a loaded resource (16 bytes), and the 16-bit and
// 32-bit readers that sample it.
//
// A grid has `height` rows of `width` columns. Each row is a run of runs: a
// header word (bit 15 or 31 the repeat flag, the rest the run length) then
// one value (repeat run) or `length` values (literal run). Rows hold u16
// words in a 16-bit grid and u32 words in a 32-bit grid.
//
// The readers assume a grid that has passed DensityGrid16/32::Validate (every
// row inside its image, covering exactly `width` columns); GalaxyDensityMap
// validates every grid it reads when it is bound. A validated grid is
// read-only and may be sampled from any thread at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct DensityGrid {
  uint32_t width;
  uint32_t height;
  uint32_t dataBytes;                // size of the row data (size report only)
  Ptr32<Ptr32<const uint8_t>> rows;  // `height` slots, one per row
};
static_assert(sizeof(DensityGrid) == 16, "DensityGrid mirrors the 16-byte grid record");

// The image a resource occupies: slots of a bound record must point inside it.
struct ImageSpan {
  const uint8_t* begin = nullptr;
  size_t size = 0;
  // True when [p, p + bytes) lies inside the image (64-bit sums).
  bool Holds(const void* p, uint64_t bytes) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(begin);
    return p != nullptr && a >= b && a - b <= size && bytes <= size - (a - b);
  }
};

// True when p is a multiple of alignment.
inline bool IsAlignedTo(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

template <class Word>
class DensityGridReader {
 public:
  explicit DensityGridReader(const DensityGrid& grid) : grid_(grid) {}

  // The values at columns c and c + 1 of row `row` (c + 1 < width).
  void RowPair(uint32_t row, uint32_t c, uint32_t* value0, uint32_t* value1) const;
  // Bilinear sample at u, v in 1/512 of a grid cell; 0 when the cell or the
  // next one lies outside the grid.
  uint32_t Sample(uint32_t u, uint32_t v) const;
  // Sample(u0, v[k]) and Sample(u1, v[k]) for each of n <= kMaxSampleRows
  // values v[k] (u0 and u1 in either order), each row they fall on read
  // once for all of them.
  static constexpr uint32_t kMaxSampleRows = 4;
  void SamplePairs(uint32_t u0, uint32_t u1, const uint32_t* v, uint32_t n, uint32_t* samples0,
                   uint32_t* samples1) const;
  // samples[i x n + k] = Sample(u[i], v[k]) for m values u[i] and n <=
  // kMaxSampleRows values v[k]: the rows the v fall on read once for all
  // the u, each row's runs walked once when the u come in ascending order.
  void SampleAcross(const uint32_t* u, uint32_t m, const uint32_t* v, uint32_t n, uint32_t* samples) const;

  // Checks the grid record and every row against the image: slots inside it,
  // runs inside it covering exactly `width` columns, width and height below
  // 2^17. When `nonIncreasing` is set every row's values must not rise from
  // column to column. False with a message naming the grid.
  static bool Validate(const DensityGrid* grid, const ImageSpan& image, bool nonIncreasing, const char* name,
                       oStringA* error);

 private:
  // RowPair at columns c0 <= c1 of one row in one pass over its runs; the
  // second pair only when `both`.
  void RowPairs(uint32_t row, uint32_t c0, uint32_t c1, bool both, uint32_t (&pair0)[2], uint32_t (&pair1)[2]) const;

  const DensityGrid& grid_;
};

using DensityGrid16 = DensityGridReader<uint16_t>;
using DensityGrid32 = DensityGridReader<uint32_t>;

// The structure alone (record and row slots inside the image) of a grid whose
// words no query reads.
bool ValidateDensityGridRecord(const DensityGrid* grid, const ImageSpan& image, const char* name, oStringA* error);
