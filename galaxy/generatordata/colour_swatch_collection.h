// ColourSwatchCollection: colour gradients over a physical value (a
// "Colour Swatch Collection" resource, tag "csc": {entries, count}; an entry
// holds its swatch at 4 and its kind at 8; a swatch is {width, height, lower,
// upper, data bytes, red, green and blue row tables} with run-length-encoded
// rows of u16 samples), and the seeded pick of a colour for a body.
//
// Read runs once on the loading thread and checks every slot, table and run
// against the file: a swatch whose rows have fewer than two samples or do not
// cover exactly `width` samples refuses the collection. The rows are read in
// place, so the loaded file must outlive the collection. A loaded collection
// is read-only; PickColour changes only the caller's state word, so it may
// run on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/resource/loaded_packed_file.h"
#include "src/core/text/string.h"

struct Colour4 {
  float r, g, b, a;
};

class ColourSwatch {
 public:
  static constexpr uint32_t kHeaderSize = 32;
  uint32_t width = 0;
  uint32_t height = 0;
  float lower = 0;
  float upper = 0;
  uint32_t dataBytes = 0;
  // rows[channel][row]: the offset of a checked run-length-encoded row.
  std::vector<uint32_t> rows[3];
  RecordView contents;

  // The three channels at x along `row` (0 beyond the last sample or row).
  void Sample(float x, uint32_t row, uint16_t out[3]) const;
  // The samples at column c and c + 1 of a checked row (c + 1 < width).
  void SamplePair(uint32_t rowOffset, uint32_t c, uint32_t* a, uint32_t* b) const;
};

// Swatch kind of a body code: 11 gives 0, 12 gives 1, anything else 2.
int32_t SwatchKindOf(int32_t bodyCode);

class ColourSwatchCollection {
 public:
  static constexpr const char* kTag = "csc";
  static constexpr const char* kTypeName = "Colour Swatch Collection";

  bool Read(const RecordView& contents, uint32_t offset, uint32_t size, oStringA* error);
  // Reads the named collection of a file.
  bool ReadFrom(const LoadedPackedFile& file, const char* name, oStringA* error);

  // The first swatch of the kind with lower < x < upper gives the colour of a
  // row drawn with one MINSTD step of *state; none gives opaque green.
  Colour4 PickColour(float x, int32_t kind, uint32_t* state) const;
  void PickColours(const std::vector<float>& values, int32_t kind, uint32_t* state, std::vector<Colour4>* out) const;
  // The seeded form: the state is the seed's Wang hash (0 becomes 1).
  Colour4 PickColourSeeded(float x, int32_t kind, uint64_t seed) const;

  // Size report: (0, 8 + the sum over the swatches of (data bytes + 4));
  // this is the second figure.
  uint32_t MemorySize() const;
  uint32_t Count() const { return static_cast<uint32_t>(swatches_.size()); }
  const ColourSwatch& SwatchAt(uint32_t index) const { return swatches_[index]; }
  int32_t KindAt(uint32_t index) const { return kinds_[index]; }

 private:
  std::vector<ColourSwatch> swatches_;
  std::vector<int32_t> kinds_;
};
