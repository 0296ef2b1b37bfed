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

template <class Word>
void DensityGridReader<Word>::RowPair(uint32_t row, uint32_t c, uint32_t* value0, uint32_t* value1) const {
  constexpr uint32_t w = sizeof(Word);
  const uint8_t* p = grid_.rows.Get()[row].Get();
  uint32_t start = 0;
  for (;;) {
    const uint32_t header = ReadWord<Word>(p);
    const uint32_t length = header & (kRepeatFlag<Word> - 1u);
    const bool repeat = (header & kRepeatFlag<Word>) != 0;
    if (c < start + length) {
      const uint8_t* values = p + w;
      *value0 = ReadWord<Word>(values + (repeat ? 0u : (c - start) * w));
      if (c + 1 < start + length) {
        *value1 = ReadWord<Word>(values + (repeat ? 0u : (c + 1 - start) * w));
      } else {
        const uint8_t* next = values + (repeat ? 1u : length) * w;
        *value1 = ReadWord<Word>(next + w);  // first value of the next run
      }
      return;
    }
    start += length;
    p += w + (repeat ? 1u : length) * w;
  }
}

template <class Word>
uint32_t DensityGridReader<Word>::Sample(uint32_t u, uint32_t v) const {
  const uint32_t i = u >> 9;
  const uint32_t j = v >> 9;
  if (uint64_t{i} + 1 >= grid_.width || uint64_t{j} + 1 >= grid_.height) return 0;
  uint32_t a0, a1, b0, b1;
  RowPair(j, i, &a0, &a1);
  RowPair(j + 1, i, &b0, &b1);
  const uint64_t fu = uint64_t{u & 511u} << 6;
  const uint64_t fv = uint64_t{v & 511u} << 6;
  const uint32_t top = static_cast<uint32_t>(((a0 * (32768 - fu)) >> 15) + ((a1 * fu) >> 15));
  const uint32_t bottom = static_cast<uint32_t>(((b0 * (32768 - fu)) >> 15) + ((b1 * fu) >> 15));
  return static_cast<uint32_t>(((top * (32768 - fv)) >> 15) + ((bottom * fv) >> 15));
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
