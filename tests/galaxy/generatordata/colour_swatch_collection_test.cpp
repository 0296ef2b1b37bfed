/*
 * Checks reading a swatch collection from a pack, choosing a swatch by value and kind, and
 * sampling a colour from one of its rows. A pick finds the first swatch that covers the value,
 * steps the caller's random state to choose a row, then interpolates along it; without a swatch it
 * returns opaque green and leaves the state alone. The last test writes blocks by hand to reach
 * malformed rows that must be refused.
 */
#include "galaxy/generatordata/colour_swatch_collection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/model/fixed_point.h"
#include "pack_fixture.h"
#include "tools/standin_generator_data/record_writers.h"

namespace colour_swatch_collection_test {

using Rgb = std::array<uint8_t, 3>;

// The width comes from the first row, so rows should be equally long. It has to be read before the
// move, which leaves the parameter without its contents. With no rows it falls back to 2, the
// smallest width a swatch may have.
standin::SwatchSource Swatch(int32_t kind, float lower, float upper, std::vector<std::vector<Rgb>> rows) {
  standin::SwatchSource s;
  s.kind = kind;
  s.lower = lower;
  s.upper = upper;
  s.width = rows.empty() ? 2 : static_cast<uint32_t>(rows[0].size());
  s.rows = std::move(rows);
  return s;
}

// Each pick test depends on these positions: swatches 0 and 1 share kind 0 and overlap between 50
// and 100, swatch 2 has two rows to choose from, and swatch 3 has none.
class Swatches : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordPackWriter pack;
    standin::AddColourSwatchCollection(
        pack, "Colours",
        {Swatch(0, 0.0f, 100.0f, {{{0, 0, 0}, {100, 100, 100}, {200, 200, 200}, {250, 250, 250}}}),
         Swatch(0, 50.0f, 150.0f, {{{9, 9, 9}, {9, 9, 9}}}),  // overlaps the first
         Swatch(1, 0.0f, 10.0f, {{{10, 20, 30}, {10, 20, 30}}, {{200, 100, 0}, {200, 100, 0}}}),
         Swatch(2, 0.0f, 10.0f, {})});  // no rows
    LoadPack(pack, &file_);
    oStringA error;
    ASSERT_TRUE(collection_.ReadFrom(file_, "Colours", &error)) << error.Text();
  }
  LoadedPackedFile file_;
  ColourSwatchCollection collection_;
};

TEST_F(Swatches, RangeBoundsAreNotCovered) {
  const Colour4 green = {0.0f, 1.0f, 0.0f, 1.0f};
  struct Case {
    float x;
    int32_t kind;
    bool covered;
  };
  // Together the two swatches of kind 0 cover the open range from 0 to 150. Kind 3 has no swatch,
  // and NaN fails every ordered comparison, so no range can contain it.
  const Case cases[] = {{0.0f, 0, false},  {150.0f, 0, false}, {0.001f, 0, true}, {149.0f, 0, true},
                        {10.0f, 1, false}, {5.0f, 3, false},   {NAN, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    uint32_t state = 1;
    const Colour4 colour = collection_.PickColour(c.x, c.kind, &state);
    const bool isGreen = colour.r == green.r && colour.g == green.g && colour.b == green.b && colour.a == 1.0f;
    EXPECT_EQ(isGreen, !c.covered);
    // One step multiplies the state by 48271, so starting at 1 makes the number of steps easy to
    // read off.
    EXPECT_EQ(state, c.covered ? 48271u : 1u) << "a state step only when a swatch is found";
  }
}

TEST_F(Swatches, FirstOfTwoOverlappingSwatchesWins) {
  uint32_t state = 1;
  const Colour4 colour = collection_.PickColour(60.0f, 0, &state);
  // At 60 both swatches apply. The first gives a red of about 220, four tenths of the way from 200
  // to 250, while the second is 9 throughout.
  EXPECT_NE(colour.r, 9.0f / 255.0f);
  state = 1;
  EXPECT_EQ(collection_.PickColour(120.0f, 0, &state).r, 9.0f / 255.0f);
}

TEST_F(Swatches, SamplesInterpolateInFifteenBitSteps) {
  const ColourSwatch& swatch = collection_.SwatchAt(0);
  struct Case {
    float x;
    uint16_t red;
  };
  // width 4 over [0, 100]: x = 12.5 is halfway between samples 0 and 1; just
  // below the upper bound the last pair (samples 2 and 3) is used.
  const Case cases[] = {{0.0f, 0}, {12.5f, 50}, {25.0f, 100}, {62.5f, 225}, {99.99f, 249}, {100.0f, 0}, {-5.0f, 0}};
  // The position is x * 4 / 100. At 62.5 it is 2.5, midway between 200 and 250, so 225. At 99.99
  // the result is just under 250 and is cut to 249, not rounded. Values at or past the upper
  // bound, or below the lower, give 0.
  for (const Case& c : cases) {
    uint16_t rgb[3];
    swatch.Sample(c.x, 0, rgb);
    EXPECT_EQ(rgb[0], c.red) << c.x;
  }
  // Starts at nonzero values, so a Sample that returned without writing would fail the check.
  uint16_t rgb[3] = {1, 1, 1};
  swatch.Sample(10.0f, 1, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "a row beyond the height is black";
}

TEST_F(Swatches, TheSameSeedGivesTheSameColour) {
  for (uint64_t seed = 0; seed < 16; ++seed) {
    const Colour4 a = collection_.PickColourSeeded(5.0f, 1, seed);
    const Colour4 b = collection_.PickColourSeeded(5.0f, 1, seed);
    EXPECT_EQ(a.r, b.r);
    // Repeats the seeded pick by hand: hash the seed to a state, take one step, and reduce it by
    // the swatch's two rows. Each row has a single colour, so red 10 or 200 tells which row was
    // chosen.
    uint32_t state = WangHashSeed(seed);
    const uint32_t row = MinstdNext(state) % 2;
    EXPECT_EQ(a.r, row == 0 ? 10.0f / 255.0f : 200.0f / 255.0f);
  }
  // A swatch without rows: black, opaque.
  uint32_t state = 1;
  // This swatch is found, so the result is black and not the green given when nothing covers the
  // value.
  const Colour4 black = collection_.PickColour(5.0f, 2, &state);
  EXPECT_EQ(black.r + black.g + black.b, 0.0f);
  EXPECT_EQ(black.a, 1.0f);
}

TEST_F(Swatches, PickColoursCarriesTheStateAlong) {
  uint32_t state = 9;
  // Deliberately longer than the input: PickColours must cut the output down to three entries. The
  // value 20 lies outside kind 1 and takes no step.
  std::vector<Colour4> out(7);
  collection_.PickColours({5.0f, 5.0f, 20.0f}, 1, &state, &out);
  ASSERT_EQ(out.size(), 3u);
  uint32_t expected = 9;
  MinstdNext(expected);
  MinstdNext(expected);
  EXPECT_EQ(state, expected) << "two covered values, two steps";
}

TEST_F(Swatches, SizeReportAndKinds) {
  uint32_t expected = 8;
  // Each swatch adds four bytes beyond its own data, on top of a fixed 8.
  for (uint32_t k = 0; k < collection_.Count(); ++k) expected += collection_.SwatchAt(k).dataBytes + 4;
  EXPECT_EQ(collection_.MemorySize(), expected);
  EXPECT_EQ(collection_.KindAt(2), 1);
  struct Case {
    int32_t code, kind;
  };
  // Codes 11 and 12 map to kinds 0 and 1; the other codes tried, including a negative one, fall to
  // kind 2.
  for (const Case c : {Case{11, 0}, Case{12, 1}, Case{0, 2}, Case{13, 2}, Case{-1, 2}})
    EXPECT_EQ(SwatchKindOf(c.code), c.kind);
}

TEST(SwatchRows, RowsMustCoverTheirWidthWithAtLeastTwoSamples) {
  struct Case {
    const char* what;
    uint32_t width;
    std::vector<uint16_t> red;  // the encoded red row
  };
  // In an encoded row, a word with the top bit set repeats the next word as often as its low 15
  // bits say; otherwise it counts the literal words that follow. So 0x8003, 5 is three samples,
  // one short of width 4. The zero-length run is refused even though the run after it fills the
  // row.
  const Case cases[] = {
      {"one sample", 1, {0x8001, 5}},
      {"short row", 4, {0x8003, 5}},
      {"long row", 4, {0x8005, 5}},
      {"zero-length run", 4, {0x0000, 0x8004, 5}},
      {"literal run past the block", 4, {0x0004, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Laid out by hand because the swatch writer takes plain samples and does its own encoding.
    // The chain is header, table, entry, swatch, then one row list per colour channel.
    BlockBuilder block;
    const uint32_t header = block.Reserve(8);
    block.PutU32(header + 4, 1);
    const uint32_t table = block.Reserve(4);
    block.PointAt(header, table);
    const uint32_t entry = block.Reserve(12);
    block.PointAt(table, entry);
    const uint32_t swatch = block.Reserve(32);
    block.PointAt(entry + 4, swatch);
    block.PutU32(swatch, c.width);
    block.PutU32(swatch + 4, 1);
    block.PutF32(swatch + 12, 1.0f);
    const uint32_t rows = block.Reserve(12);
    for (int channel = 0; channel < 3; ++channel) block.PointAt(swatch + 20 + 4 * channel, rows + 4 * channel);
    // Reserved last, so a literal count larger than the words present runs off the end of the
    // block.
    const uint32_t red = block.Reserve(static_cast<uint32_t>(c.red.size() * 2));
    for (size_t k = 0; k < c.red.size(); ++k) block.PutU16(red + static_cast<uint32_t>(2 * k), c.red[k]);
    // The three channels share the one faulty row, so the result doesn't depend on which channel
    // is decoded first.
    for (int channel = 0; channel < 3; ++channel) block.PointAt(rows + 4 * channel, red);
    RecordPackWriter pack;
    pack.AddItemBlock("Colours", "Vantor Quorlan:Colour Swatch Collection:csc", block);
    LoadedPackedFile file;
    LoadPack(pack, &file);
    ColourSwatchCollection collection;
    oStringA error;
    EXPECT_FALSE(collection.ReadFrom(file, "Colours", &error));
    // A failed read must leave the collection empty and an error text behind, not a partly read
    // swatch.
    EXPECT_EQ(collection.Count(), 0u);
    EXPECT_NE(error.Length(), 0);
  }
  // Four equal samples become a run (0x8004, 7), and the two differing ones a literal block with
  // its count in front (2, 1, 2).
  EXPECT_EQ(standin::EncodeRow({7, 7, 7, 7, 1, 2}), (std::vector<uint16_t>{0x8004, 7, 2, 1, 2}));
}

}  // namespace colour_swatch_collection_test
