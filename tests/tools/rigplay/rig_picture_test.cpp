// The rig picture: where points land in the side and top panels at the
// fit of everything recorded, their colours by kind, part and time, what
// is refused, and a picture with nothing or one point in it.
#include "tools/rigplay/rig_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace rig_picture_test {

using rigplay::RigPicture;
using Kind = RigPicture::Kind;
using Panel = RigPicture::Panel;

std::vector<uint8_t> PixelAt(const std::vector<uint8_t>& pixels, int32_t column, int32_t row) {
  const size_t at = (static_cast<size_t>(row) * RigPicture::kWidth + static_cast<size_t>(column)) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

std::vector<uint8_t> Colour(const RigPicture& picture, Kind kind, uint32_t part, float time) {
  uint8_t rgb[3];
  picture.ColourOf(kind, part, time, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

TEST(RigPictureTest, PointsLandWhereTheFitPutsThemInBothPanelsInTheirColours) {
  // Ranges x 0..2, y 0..1, z 0..4: the widest (z, 4 m) spans the panel
  // inside its margins, 288 / 4 = 72 pixels a metre, about the centre
  // (1, 0.5, 2).
  RigPicture picture;
  ASSERT_TRUE(picture.Add(0.0f, 0.0f, 0.0f, 0.0f, Kind::kPart, 0));
  ASSERT_TRUE(picture.Add(1.0f, 0.5f, 2.0f, 1.0f, Kind::kOutput, 1));
  ASSERT_TRUE(picture.Add(2.0f, 1.0f, 4.0f, 2.0f, Kind::kPart, 2));
  const struct {
    float v[3];
    Panel panel;
    int32_t column, row;
    Kind kind;
    uint32_t part;
    float time;
  } cases[] = {
      {{0, 0, 0}, Panel::kSide, 16, 196, Kind::kPart, 0, 0.0f},
      {{0, 0, 0}, Panel::kTop, 336, 232, Kind::kPart, 0, 0.0f},
      {{1, 0.5f, 2}, Panel::kSide, 160, 160, Kind::kOutput, 1, 1.0f},
      {{1, 0.5f, 2}, Panel::kTop, 480, 160, Kind::kOutput, 1, 1.0f},
      {{2, 1, 4}, Panel::kSide, 304, 124, Kind::kPart, 2, 2.0f},
      {{2, 1, 4}, Panel::kTop, 624, 88, Kind::kPart, 2, 2.0f},
  };
  const std::vector<uint8_t> pixels = picture.Draw();
  ASSERT_EQ(pixels.size(), size_t{RigPicture::kWidth} * RigPicture::kHeight * 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << ", " << c.row);
    int32_t column = 0, row = 0;
    ASSERT_TRUE(picture.PixelOf(c.v[0], c.v[1], c.v[2], c.panel, &column, &row));
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
    const std::vector<uint8_t> colour = Colour(picture, c.kind, c.part, c.time);
    EXPECT_EQ(PixelAt(pixels, column, row), colour);
    // A part is a 3 x 3 dot, an output one pixel.
    const std::vector<uint8_t> beside = PixelAt(pixels, column + 1, row + 1);
    if (c.kind == Kind::kPart) {
      EXPECT_EQ(beside, colour);
    } else {
      EXPECT_NE(beside, colour);
    }
  }
  // Brighter the later: 30 % at the start, full at the end; an output is
  // its part's colour half way to white.
  EXPECT_EQ(Colour(picture, Kind::kPart, 0, 0.0f), (std::vector<uint8_t>{69, 24, 18}));
  EXPECT_EQ(Colour(picture, Kind::kPart, 0, 2.0f), (std::vector<uint8_t>{230, 80, 60}));
  EXPECT_EQ(Colour(picture, Kind::kOutput, 8, 2.0f), (std::vector<uint8_t>{243, 168, 158}));
}

TEST(RigPictureTest, TheLaterPointIsDrawnOverTheEarlierAndWhatIsNotFiniteIsRefused) {
  RigPicture picture;
  EXPECT_FALSE(picture.PixelOf(0.0f, 0.0f, 0.0f, Panel::kSide, nullptr, nullptr)) << "nothing recorded";
  const float nan = std::nanf("");
  EXPECT_FALSE(picture.Add(nan, 0.0f, 0.0f, 0.0f, Kind::kPart, 0));
  EXPECT_FALSE(picture.Add(0.0f, INFINITY, 0.0f, 0.0f, Kind::kPart, 0));
  EXPECT_FALSE(picture.Add(0.0f, 0.0f, 0.0f, nan, Kind::kPart, 0));
  EXPECT_EQ(picture.Points(), 0u);
  // Two points in one place: the rig never moved, so it sits at the
  // panels' centres, in the later point's colour.
  ASSERT_TRUE(picture.Add(5.0f, -3.0f, 7.0f, 0.0f, Kind::kPart, 0));
  ASSERT_TRUE(picture.Add(5.0f, -3.0f, 7.0f, 1.0f, Kind::kPart, 3));
  const std::vector<uint8_t> pixels = picture.Draw();
  for (const Panel panel : {Panel::kSide, Panel::kTop}) {
    int32_t column = 0, row = 0;
    ASSERT_TRUE(picture.PixelOf(5.0f, -3.0f, 7.0f, panel, &column, &row));
    EXPECT_EQ(column, panel == Panel::kSide ? 160 : 480);
    EXPECT_EQ(row, 160);
    EXPECT_EQ(PixelAt(pixels, column, row), Colour(picture, Kind::kPart, 3, 1.0f));
  }
  EXPECT_FALSE(picture.PixelOf(nan, 0.0f, 0.0f, Panel::kTop, nullptr, nullptr));
}

TEST(RigPictureTest, AnEmptyPictureIsBackgroundWithTheLineBetweenThePanels) {
  const std::vector<uint8_t> pixels = RigPicture().Draw();
  const std::vector<uint8_t> background(std::begin(RigPicture::kBackground), std::end(RigPicture::kBackground));
  for (int32_t row : {0, 100, 319}) {
    EXPECT_EQ(PixelAt(pixels, 0, row), background);
    EXPECT_EQ(PixelAt(pixels, 639, row), background);
    EXPECT_EQ(PixelAt(pixels, 320, row), (std::vector<uint8_t>{96, 96, 96}));
  }
}

}  // namespace rig_picture_test
