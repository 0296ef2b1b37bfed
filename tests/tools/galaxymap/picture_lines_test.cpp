// A line of the route's orange found where its segment lies on a small
// picture over a grey backdrop, and not where only grey, white or a line of
// another hue (the search's red or blue) lies; the pixels near a segment
// marked out.
#include "tools/galaxymap/picture_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace galaxy_map_tool {
namespace {

constexpr float kOrange[3] = {1.0f, 0.6f, 0.1f};
constexpr float kRed[3] = {1.0f, 0.35f, 0.25f};
constexpr float kBlue[3] = {0.35f, 0.65f, 1.0f};

struct Picture {
  uint32_t width = 64, height = 32;
  std::vector<uint8_t> rgba;
  explicit Picture(uint8_t grey) : rgba(size_t{64} * 32 * 4, grey) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  // A one-pixel line along row y from x0 to x1: the colour over the grey at
  // `alpha`.
  void Row(uint32_t y, uint32_t x0, uint32_t x1, const float colour[3], float alpha) {
    for (uint32_t x = x0; x <= x1; ++x) {
      uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<uint8_t>(std::lround(alpha * 255.0f * colour[c] + (1.0f - alpha) * p[c]));
      }
    }
  }
};

TEST(PictureLinesHue, APixelHasTheHueOfAColourOnlyWithEnoughChromaInItsDirection) {
  const struct {
    uint8_t pixel[3];
    const float* colour;
    bool has;
  } kCases[] = {
      {{255, 153, 26}, kOrange, true},    // the colour itself
      {{200, 160, 110}, kOrange, true},   // over a grey backdrop
      {{120, 120, 120}, kOrange, false},  // grey
      {{255, 255, 255}, kOrange, false},  // white
      {{20, 12, 2}, kOrange, false},      // too dark to tell
      {{255, 89, 64}, kOrange, false},    // the search's red
      {{89, 166, 255}, kOrange, false},   // the search's blue
      {{89, 166, 255}, kBlue, true},     {{255, 89, 64}, kRed, true}, {{255, 153, 26}, kRed, false},
  };
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  for (const auto& c : kCases) {
    EXPECT_EQ(HasHueOf(c.pixel, c.colour), c.has)
        << int{c.pixel[0]} << "," << int{c.pixel[1]} << "," << int{c.pixel[2]} << " against " << c.colour[0] << ","
        << c.colour[1] << "," << c.colour[2];
    EXPECT_FALSE(HasHueOf(c.pixel, grey)) << "a grey colour has no hue";
  }
}

TEST(PictureLinesSamples, AlongASegmentOnlyTheLineOfItsHueMatchesAndTheEndsAreLeftOut) {
  Picture picture(100);
  picture.Row(10, 4, 59, kOrange, 0.8f);
  picture.Row(20, 4, 59, kRed, 0.8f);
  // A segment one pixel off the orange line, within the radius.
  const PictureSegment alongOrange{{4.0f, 11.0f}, {59.0f, 11.0f}};
  LineSamples seen = SampleLine(picture.rgba, picture.width, picture.height, alongOrange, kOrange, 5, 6.0f, 2);
  EXPECT_EQ(seen.samples, 5u);
  EXPECT_EQ(seen.matched, 5u);
  seen = SampleLine(picture.rgba, picture.width, picture.height, alongOrange, kOrange, 5, 6.0f, 0);
  EXPECT_EQ(seen.matched, 0u) << "a radius of 0 looks only at the row beside the line";
  // Along the red line the orange is not seen.
  const PictureSegment alongRed{{4.0f, 20.0f}, {59.0f, 20.0f}};
  seen = SampleLine(picture.rgba, picture.width, picture.height, alongRed, kOrange, 5, 6.0f, 2);
  EXPECT_EQ(seen.samples, 5u);
  EXPECT_EQ(seen.matched, 0u);
  // Across the picture: only the places near the orange row match.
  const PictureSegment across{{30.0f, 0.0f}, {30.0f, 31.0f}};
  seen = SampleLine(picture.rgba, picture.width, picture.height, across, kOrange, 32, 0.0f, 1);
  EXPECT_EQ(seen.samples, 32u);
  EXPECT_EQ(seen.matched, 3u) << "rows 9, 10 and 11";
  // A line shown only near its ends: the margins leave those out.
  Picture ends(100);
  ends.Row(10, 4, 8, kOrange, 1.0f);
  ends.Row(10, 55, 59, kOrange, 1.0f);
  seen = SampleLine(ends.rgba, ends.width, ends.height, {{4.0f, 10.0f}, {59.0f, 10.0f}}, kOrange, 5, 12.0f, 2);
  EXPECT_EQ(seen.samples, 5u);
  EXPECT_EQ(seen.matched, 0u);
}

TEST(PictureLinesSamples, ShortOffPictureAndUnreadablePicturesGiveNoSamples) {
  Picture picture(100);
  picture.Row(10, 0, 63, kOrange, 1.0f);
  const struct {
    PictureSegment segment;
    uint32_t samples;
  } kCases[] = {
      {{{10.0f, 10.0f}, {20.0f, 10.0f}}, 0u},      // shorter than both margins
      {{{-200.0f, 10.0f}, {-100.0f, 10.0f}}, 0u},  // wholly off the picture
      {{{-46.0f, 10.0f}, {54.0f, 10.0f}}, 3u},     // half off: its places on it
      {{{NAN, 10.0f}, {54.0f, 10.0f}}, 0u},        // a place that is not a number
  };
  for (const auto& c : kCases) {
    const LineSamples seen = SampleLine(picture.rgba, picture.width, picture.height, c.segment, kOrange, 5, 6.0f, 1);
    EXPECT_EQ(seen.samples, c.samples) << c.segment.from[0] << " to " << c.segment.to[0];
    EXPECT_EQ(seen.matched, seen.samples);
  }
  const std::vector<uint8_t> truncated(100, 0);
  EXPECT_EQ(SampleLine(truncated, 64, 32, {{4.0f, 10.0f}, {59.0f, 10.0f}}, kOrange, 5, 6.0f, 1).samples, 0u);
}

// The pixels near a segment on a 64 x 32 picture: those within the radius
// of it, its ends rounded; an end far off the picture (a line passing near
// the eye) still marks the part on it; what lies wholly off it or is not a
// number marks nothing.
TEST(PictureLinesMarks, ASegmentMarksThePixelsWithinItsRadiusOnThePictureAlone) {
  const struct {
    const char* what;
    PictureSegment segment;
    float radius;
    size_t marked;
  } kCases[] = {
      {"a row three pixels wide, one more at each end", {{10.0f, 10.0f}, {50.0f, 10.0f}}, 1.0f, 41u * 3u + 2u},
      {"from far off to the left", {{-1.0e12f, 10.0f}, {30.0f, 10.0f}}, 0.0f, 31u},
      {"down the picture from far above to far below", {{5.0f, -3.0e6f}, {5.0f, 4.0e6f}}, 0.0f, 32u},
      {"the diagonal, both ends far off", {{-1.0e6f, -1.0e6f}, {1.0e6f, 1.0e6f}}, 0.5f, 32u},
      {"a point", {{20.0f, 20.0f}, {20.0f, 20.0f}}, 1.5f, 9u},
      {"wholly off the picture", {{-100.0f, -100.0f}, {-50.0f, -50.0f}}, 2.0f, 0u},
      {"beside the picture, parallel to its edge", {{70.0f, 0.0f}, {70.0f, 31.0f}}, 2.0f, 0u},
      {"a place that is not a number", {{NAN, 10.0f}, {50.0f, 10.0f}}, 1.0f, 0u},
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> mask;
    MarkNearSegment(&mask, 64, 32, c.segment, c.radius);
    ASSERT_EQ(mask.size(), size_t{64} * 32) << c.what;
    size_t marked = 0;
    for (uint8_t m : mask) marked += m != 0 ? 1u : 0u;
    EXPECT_EQ(marked, c.marked) << c.what;
  }
}

}  // namespace
}  // namespace galaxy_map_tool
