/*
 * Loads colour swatches from a packed file and picks colours from them. Read checks every offset
 * and every run before it keeps a swatch, and Sample and SamplePair rely on that: they walk the
 * encoded rows without bounds checks. Swatches keep row offsets into the file view, not decoded
 * samples. PickColour finds a swatch by kind and range, draws a row from the caller's random state
 * and blends two neighbouring samples.
 */
#include "galaxy/generatordata/colour_swatch_collection.h"

#include <cmath>
#include <unordered_set>

#include "galaxy/model/fixed_point.h"

namespace {

// Low byte first. Callers must have established that both bytes are inside the contents.
uint16_t U16(const RecordView& contents, uint64_t offset) {
  return static_cast<uint16_t>(contents.U8(static_cast<uint32_t>(offset)) |
                               (contents.U8(static_cast<uint32_t>(offset + 1)) << 8));
}

// Walks one run-length-encoded row starting at `at`; false when a run leaves
// the buffer, has length 0, or the runs do not cover exactly `width` samples.
bool CheckRow(const RecordView& contents, uint32_t at, uint32_t width) {
  uint64_t cursor = at;
  uint64_t covered = 0;
  while (covered < width) {
    if (!contents.Holds(cursor, 2)) return false;
    const uint16_t header = U16(contents, cursor);
    cursor += 2;
    // The top bit marks a run that stores one value for all its samples; the low 15 bits are its
    // length. For a width of 5, the row 0x8003 v 0x0002 a b covers 3 + 2 samples.
    const uint32_t length = header & 0x7FFFu;
    if (length == 0 || covered + length > width) return false;
    const uint64_t values = (header & 0x8000u) != 0 ? 1 : length;
    if (!contents.Holds(cursor, values * 2)) return false;
    cursor += values * 2;
    covered += length;
  }
  return true;
}

}  // namespace

int32_t SwatchKindOf(int32_t bodyCode) {
  if (bodyCode == 11) return 0;
  if (bodyCode == 12) return 1;
  return 2;
}

void ColourSwatch::Sample(float x, uint32_t row, uint16_t out[3]) const {
  float t = (x - lower) / (upper - lower);
  // Written as a negation so that a NaN also becomes 0.
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  float fx = t * static_cast<float>(width);
  uint32_t i = static_cast<uint32_t>(fx);
  out[0] = out[1] = out[2] = 0;
  if (i >= width || row >= height) return;
  // The last sample has no right neighbour, so the step moves back one and keeps its fraction.
  // Read's minimum width of 2 keeps i from going below 0.
  if (i + 1 >= width) {
    fx -= 1.0f;
    i -= 1;
  }
  // The fraction goes to ten-thousandths, then to 32768ths: 0.25 becomes 2500, then 8192. The
  // weights sum to 32768, so 16-bit samples can't overflow 32 bits.
  const uint32_t big = static_cast<uint32_t>((fx - static_cast<float>(i)) * 10000.0f);
  const uint32_t f = big * 32768u / 10000u;
  for (int c = 0; c < 3; ++c) {
    uint32_t a = 0, b = 0;
    SamplePair(rows[c][row], i, &a, &b);
    out[c] = static_cast<uint16_t>((a * (32768u - f) + b * f) >> 15);
  }
}

// Needs c + 1 below the row's width. When c ends a run, the neighbour is the next run's first
// value, found past that run's two-byte header.
void ColourSwatch::SamplePair(uint32_t rowOffset, uint32_t c, uint32_t* a, uint32_t* b) const {
  uint64_t cursor = rowOffset;
  uint32_t start = 0;
  for (;;) {
    const uint16_t header = U16(contents, cursor);
    const uint32_t length = header & 0x7FFFu;
    const bool repeat = (header & 0x8000u) != 0;
    if (c < start + length) {
      *a = U16(contents, cursor + 2 + (repeat ? 0 : 2 * uint64_t{c - start}));
      if (c + 1 < start + length) {
        *b = repeat ? *a : U16(contents, cursor + 2 + 2 * uint64_t{c + 1 - start});
      } else {
        *b = U16(contents, cursor + 2 + 2 * (repeat ? 1 : uint64_t{length}) + 2);
      }
      return;
    }
    cursor += 2 + 2 * (repeat ? 1 : uint64_t{length});
    start += length;
  }
}

bool ColourSwatchCollection::ReadFrom(const LoadedPackedFile& file, const char* name, oStringA* error) {
  const LoadedPackedFile::Item* item = file.FindItem(name, kTag);
  if (item == nullptr) {
    if (error != nullptr) error->Format("No colour swatch collection \"%s\"", name);
    return false;
  }
  return Read(file.View(*item), item->dataOffset, item->dataSize, error);
}

bool ColourSwatchCollection::Read(const RecordView& contents, uint32_t offset, uint32_t size, oStringA* error) {
  // Cleared first, and again by refuse, so a failed read leaves the collection empty rather than
  // partly filled.
  swatches_.clear();
  kinds_.clear();
  auto refuse = [&](const char* why, uint32_t index) {
    if (error != nullptr) error->Format("Colour swatch collection refused: %s (entry %u)", why, index);
    swatches_.clear();
    kinds_.clear();
    return false;
  };
  if (size < 8 || !contents.Holds(offset, 8)) return refuse("header outside its file", 0);
  // Offsets in the data count from the start of the contents, not from this collection's own
  // offset.
  const uint32_t entries = contents.U32(offset);
  const uint32_t count = contents.U32(offset + 4);
  if (count != 0 && !contents.HoldsArray(entries, count, 4)) return refuse("entry table outside its file", 0);
  // Rows shared by several channels or swatches are walked once (for one width).
  std::unordered_set<uint64_t> checked;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t entry = contents.U32(entries + 4 * k);
    if (!contents.Holds(entry, 12)) return refuse("entry outside its file", k);
    const uint32_t at = contents.U32(entry + 4);
    if (!contents.Holds(at, ColourSwatch::kHeaderSize)) return refuse("swatch outside its file", k);
    ColourSwatch swatch;
    swatch.width = contents.U32(at);
    swatch.height = contents.U32(at + 4);
    swatch.lower = contents.F32(at + 8);
    swatch.upper = contents.F32(at + 12);
    swatch.dataBytes = contents.U32(at + 16);
    swatch.contents = contents;
    if (swatch.width < 2) return refuse("rows with fewer than two samples", k);
    for (int c = 0; c < 3; ++c) {
      const uint32_t table = contents.U32(at + 20 + 4 * c);
      // Checked before the resize, so a bad height can't size the allocation.
      if (swatch.height != 0 && !contents.HoldsArray(table, swatch.height, 4))
        return refuse("row table outside its file", k);
      swatch.rows[c].resize(swatch.height);
      for (uint32_t r = 0; r < swatch.height; ++r) {
        const uint32_t row = contents.U32(table + 4 * r);
        // The width is part of the key because a row that covers one width exactly does not cover
        // another.
        const uint64_t key = uint64_t{row} << 32 | swatch.width;
        if (checked.count(key) == 0) {
          if (!CheckRow(contents, row, swatch.width)) return refuse("a row does not cover its width", k);
          checked.insert(key);
        }
        swatch.rows[c][r] = row;
      }
    }
    swatches_.push_back(std::move(swatch));
    kinds_.push_back(static_cast<int32_t>(contents.U32(entry + 8)));
  }
  return true;
}

Colour4 ColourSwatchCollection::PickColour(float x, int32_t kind, uint32_t* state) const {
  for (uint32_t k = 0; k < swatches_.size(); ++k) {
    const ColourSwatch& swatch = swatches_[k];
    // The first match in file order wins, and both ends of the range are excluded. Without a match
    // the result is green and the state does not advance.
    if (kinds_[k] != kind || !(swatch.lower < x && x < swatch.upper)) continue;
    const uint32_t drawn = MinstdNext(*state);
    // With no rows, Sample leaves its output at 0, which gives black.
    const uint32_t row = swatch.height != 0 ? drawn % swatch.height : drawn;
    uint16_t channels[3];
    swatch.Sample(x, row, channels);
    // Only the low byte of each channel is used: 0x01FF gives 255 / 255 = 1.
    return {static_cast<float>(channels[0] & 0xFFu) / 255.0f, static_cast<float>(channels[1] & 0xFFu) / 255.0f,
            static_cast<float>(channels[2] & 0xFFu) / 255.0f, 1.0f};
  }
  return {0.0f, 1.0f, 0.0f, 1.0f};
}

void ColourSwatchCollection::PickColours(const std::vector<float>& values, int32_t kind, uint32_t* state,
                                         std::vector<Colour4>* out) const {
  out->resize(values.size());
  // One state runs through all values, so their order affects the colours.
  for (size_t k = 0; k < values.size(); ++k) (*out)[k] = PickColour(values[k], kind, state);
}

Colour4 ColourSwatchCollection::PickColourSeeded(float x, int32_t kind, uint64_t seed) const {
  uint32_t state = WangHashSeed(seed);
  return PickColour(x, kind, &state);
}

// Counts the sizes declared in the file, not the memory held: two swatches of 100 bytes give 8 + 2
// * 104 = 216.
uint32_t ColourSwatchCollection::MemorySize() const {
  uint32_t total = 8;
  for (const ColourSwatch& swatch : swatches_) total += swatch.dataBytes + 4;
  return total;
}
