#include "galaxy/data/density_grid.h"

#include <cstring>

namespace {

template <class Word>
inline uint32_t ReadWord(const uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof(Word));
  return static_cast<uint32_t>(w);
}

template <class Word>
constexpr uint32_t kRepeatFlag = uint32_t{1} << (sizeof(Word) * 8 - 1);

constexpr uint32_t kMaxGridSide = 1u << 17;

}  // namespace

namespace {

// The bilinear sample's two steps: along a row at u between the values of
// columns i and i + 1, then between two rows at v.
uint32_t AlongRow(uint32_t value0, uint32_t value1, uint32_t u) {
  const uint64_t fu = uint64_t{u & 511u} << 6;
  return static_cast<uint32_t>(((value0 * (32768 - fu)) >> 15) + ((value1 * fu) >> 15));
}

uint32_t BetweenRows(uint32_t top, uint32_t bottom, uint32_t v) {
  const uint64_t fv = uint64_t{v & 511u} << 6;
  return static_cast<uint32_t>(((top * (32768 - fv)) >> 15) + ((bottom * fv) >> 15));
}

// One run of a row: its first column, length and kind, and where it lies.
template <class Word>
struct Run {
  const uint8_t* at;
  uint32_t start;
  uint32_t length;
  bool repeat;

  void Read() {
    const uint32_t header = ReadWord<Word>(at);
    length = header & (kRepeatFlag<Word> - 1u);
    repeat = (header & kRepeatFlag<Word>) != 0;
  }
  // Moves on to the run holding column c (c below the row's width).
  void Find(uint32_t c) {
    while (c >= start + length) {
      at += sizeof(Word) * (1u + (repeat ? 1u : length));
      start += length;
      Read();
    }
  }
  // The values at columns c and c + 1, c in this run (c + 1 < width).
  void PairAt(uint32_t c, uint32_t* value0, uint32_t* value1) const {
    constexpr uint32_t w = sizeof(Word);
    const uint8_t* values = at + w;
    *value0 = ReadWord<Word>(values + (repeat ? 0u : (c - start) * w));
    if (c + 1 < start + length) {
      *value1 = ReadWord<Word>(values + (repeat ? 0u : (c + 1 - start) * w));
    } else {
      const uint8_t* next = values + (repeat ? 1u : length) * w;
      *value1 = ReadWord<Word>(next + w);  // first value of the next run
    }
  }
};

}  // namespace

template <class Word>
void DensityGridReader<Word>::RowPair(uint32_t row, uint32_t c, uint32_t* value0, uint32_t* value1) const {
  Run<Word> run{grid_.rows.Get()[row].Get(), 0, 0, false};
  run.Read();
  run.Find(c);
  run.PairAt(c, value0, value1);
}

template <class Word>
void DensityGridReader<Word>::RowPairs(uint32_t row, uint32_t c0, uint32_t c1, bool both, uint32_t (&pair0)[2],
                                       uint32_t (&pair1)[2]) const {
  Run<Word> run{grid_.rows.Get()[row].Get(), 0, 0, false};
  run.Read();
  run.Find(c0);
  run.PairAt(c0, &pair0[0], &pair0[1]);
  if (!both) return;
  // From the first column's run on.
  run.Find(c1);
  run.PairAt(c1, &pair1[0], &pair1[1]);
}

template <class Word>
uint32_t DensityGridReader<Word>::Sample(uint32_t u, uint32_t v) const {
  const uint32_t i = u >> 9;
  const uint32_t j = v >> 9;
  if (uint64_t{i} + 1 >= grid_.width || uint64_t{j} + 1 >= grid_.height) return 0;
  uint32_t a[2], b[2];
  RowPair(j, i, &a[0], &a[1]);
  RowPair(j + 1, i, &b[0], &b[1]);
  return BetweenRows(AlongRow(a[0], a[1], u), AlongRow(b[0], b[1], u), v);
}

template <class Word>
void DensityGridReader<Word>::SamplePairs(uint32_t u0, uint32_t u1, const uint32_t* v, uint32_t n, uint32_t* samples0,
                                          uint32_t* samples1) const {
  if (u0 > u1) return SamplePairs(u1, u0, v, n, samples1, samples0);
  n = n < kMaxSampleRows ? n : kMaxSampleRows;
  const uint32_t i0 = u0 >> 9, i1 = u1 >> 9;
  // u0 <= u1: when the first cell lies outside the grid the second does too.
  const bool first = uint64_t{i0} + 1 < grid_.width;
  const bool second = uint64_t{i1} + 1 < grid_.width;
  uint32_t low = 0xFFFFFFFFu, high = 0;
  for (uint32_t k = 0; k < n; ++k) {
    samples0[k] = 0;
    samples1[k] = 0;
    const uint32_t j = v[k] >> 9;
    if (uint64_t{j} + 1 >= grid_.height) continue;
    low = j < low ? j : low;
    high = j > high ? j : high;
  }
  if (!first || low > high) return;
  // The values of one call lie close together: the rows from the lowest one
  // to one past the highest, each read once and sampled along its length at
  // u0 and u1, serve them all.
  constexpr uint32_t kRows = 2 * kMaxSampleRows;
  if (high - low + 2 > kRows) {
    for (uint32_t k = 0; k < n; ++k) SamplePairs(u0, u1, v + k, 1, samples0 + k, samples1 + k);
    return;
  }
  uint32_t along0[kRows], along1[kRows];
  for (uint32_t row = low; row <= high + 1; ++row) {
    uint32_t pair0[2], pair1[2] = {0, 0};
    RowPairs(row, i0, i1, second, pair0, pair1);
    along0[row - low] = AlongRow(pair0[0], pair0[1], u0);
    along1[row - low] = AlongRow(pair1[0], pair1[1], u1);
  }
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t j = v[k] >> 9;
    if (uint64_t{j} + 1 >= grid_.height) continue;
    samples0[k] = BetweenRows(along0[j - low], along0[j + 1 - low], v[k]);
    if (second) samples1[k] = BetweenRows(along1[j - low], along1[j + 1 - low], v[k]);
  }
}

template <class Word>
void DensityGridReader<Word>::SampleAcross(const uint32_t* u, uint32_t m, const uint32_t* v, uint32_t n,
                                           uint32_t* samples) const {
  n = n < kMaxSampleRows ? n : kMaxSampleRows;
  uint32_t low = 0xFFFFFFFFu, high = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t j = v[k] >> 9;
    if (uint64_t{j} + 1 >= grid_.height) continue;
    low = j < low ? j : low;
    high = j > high ? j : high;
  }
  constexpr uint32_t kRows = 2 * kMaxSampleRows;
  if (low > high || high - low + 2 > kRows) {
    for (uint32_t i = 0; i < m; ++i) {
      for (uint32_t k = 0; k < n; ++k) samples[i * n + k] = low > high ? 0 : Sample(u[i], v[k]);
    }
    return;
  }
  // The u in blocks, each row's values along it at every u of a block kept.
  constexpr uint32_t kBlock = 64;
  uint32_t along[kRows][kBlock];
  const Ptr32<const uint8_t>* rows = grid_.rows.Get();
  for (uint32_t first = 0; first < m; first += kBlock) {
    const uint32_t count = m - first < kBlock ? m - first : kBlock;
    for (uint32_t row = low; row <= high + 1; ++row) {
      Run<Word> run{rows[row].Get(), 0, 0, false};
      run.Read();
      const uint8_t* start = run.at;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = u[first + i] >> 9;
        if (uint64_t{c} + 1 >= grid_.width) continue;
        if (c < run.start) {
          run = Run<Word>{start, 0, 0, false};
          run.Read();
        }
        run.Find(c);
        uint32_t value0, value1;
        run.PairAt(c, &value0, &value1);
        along[row - low][i] = AlongRow(value0, value1, u[first + i]);
      }
    }
    for (uint32_t i = 0; i < count; ++i) {
      const bool inside = uint64_t{u[first + i] >> 9} + 1 < grid_.width;
      uint32_t* out = samples + (first + i) * n;
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t j = v[k] >> 9;
        out[k] =
            inside && uint64_t{j} + 1 < grid_.height ? BetweenRows(along[j - low][i], along[j + 1 - low][i], v[k]) : 0;
      }
    }
  }
}

namespace {

bool Fail(oStringA* error, const char* name, const char* what) {
  if (error) error->Format("density grid %s: %s", name, what);
  return false;
}

}  // namespace

bool ValidateDensityGridRecord(const DensityGrid* grid, const ImageSpan& image, const char* name, oStringA* error) {
  if (!image.Holds(grid, sizeof(DensityGrid))) return Fail(error, name, "record outside the image");
  if (grid->width >= kMaxGridSide || grid->height >= kMaxGridSide) {
    return Fail(error, name, "width or height of 2^17 or more");
  }
  if (grid->height == 0) return true;
  const Ptr32<const uint8_t>* rows = grid->rows.Get();
  if (!image.Holds(rows, uint64_t{grid->height} * sizeof(Ptr32<const uint8_t>))) {
    return Fail(error, name, "row table outside the image");
  }
  for (uint32_t r = 0; r < grid->height; ++r) {
    if (!image.Holds(rows[r].Get(), 1)) return Fail(error, name, "row outside the image");
  }
  return true;
}

template <class Word>
bool DensityGridReader<Word>::Validate(const DensityGrid* grid, const ImageSpan& image, bool nonIncreasing,
                                       const char* name, oStringA* error) {
  if (!ValidateDensityGridRecord(grid, image, name, error)) return false;
  constexpr uint32_t w = sizeof(Word);
  const Ptr32<const uint8_t>* rows = grid->rows.Get();
  for (uint32_t r = 0; r < grid->height; ++r) {
    const uint8_t* p = rows[r].Get();
    uint64_t covered = 0;
    uint32_t previous = 0;
    bool first = true;
    while (covered < grid->width) {
      if (!image.Holds(p, w)) return Fail(error, name, "run header outside the image");
      const uint32_t header = ReadWord<Word>(p);
      const uint32_t length = header & (kRepeatFlag<Word> - 1u);
      const bool repeat = (header & kRepeatFlag<Word>) != 0;
      if (length == 0) return Fail(error, name, "run of length 0");
      const uint64_t valueCount = repeat ? 1u : length;
      if (!image.Holds(p + w, valueCount * w)) return Fail(error, name, "run values outside the image");
      if (nonIncreasing) {
        for (uint64_t k = 0; k < valueCount; ++k) {
          const uint32_t value = ReadWord<Word>(p + w + k * w);
          if (!first && value > previous) return Fail(error, name, "values rise along a row");
          previous = value;
          first = false;
        }
      }
      covered += length;
      p += w + valueCount * w;
    }
    if (covered != grid->width) return Fail(error, name, "runs do not cover exactly the row's width");
  }
  return true;
}

template class DensityGridReader<uint16_t>;
template class DensityGridReader<uint32_t>;
