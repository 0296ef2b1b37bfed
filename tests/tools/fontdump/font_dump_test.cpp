#include "tools/fontdump/font_dump.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace {

TEST(FontDump, TheStandInFontLaysTextOutAndWritesBothPictures) {
  test_support::TempFolder temp{"font_dump_"};
  ASSERT_TRUE(temp.Made());
  FontDumpOptions options;
  options.overlay = STANDIN_UI_OVERLAY;
  options.font = "StandInMono";
  options.text = "Hi\xE2\x82\xAC?\xE2\x98\xBA";  // "Hi€?☺": no glyph for the last
  options.output = temp.Path() + "/mono";
  std::string report, error;
  ASSERT_TRUE(FontDump::Run(options, &report, &error)) << error;
  EXPECT_NE(report.find("font StandInMono: 99 glyphs, atlas 1024 x 1024"), std::string::npos) << report;
  // Each character with a glyph advances by 6, so the width is 4 x 6 = 24; the one without adds
  // nothing.
  EXPECT_NE(report.find("4 of 5 characters with glyphs, width 24"), std::string::npos) << report;
  // Five-texel glyphs advancing by six, seven rows tall.
  EXPECT_NE(report.find("quad 0: x 1..6, y 1..8"), std::string::npos) << report;
  // Quad n starts at 1 + 6n, here 1 + 2 x 6 = 13.
  EXPECT_NE(report.find("quad 2: x 13..18, y 1..8"), std::string::npos) << report;
  // Quads count from 0, so four glyphs end at quad 3.
  EXPECT_EQ(report.find("quad 4"), std::string::npos) << report;
  EXPECT_GT(std::filesystem::file_size(options.output + "_atlas.png"), 0u);
  EXPECT_GT(std::filesystem::file_size(options.output + "_text.png"), 0u);
}

TEST(FontDump, MissingOverlaysAndFontsAreReported) {
  test_support::TempFolder temp{"font_dump_"};
  ASSERT_TRUE(temp.Made());
  FontDumpOptions options;
  options.overlay = temp.Path() + "/None.ovl";
  options.font = "StandInMono";
  options.text = "x";
  options.output = temp.Path() + "/x";
  std::string report, error;
  EXPECT_FALSE(FontDump::Run(options, &report, &error));
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
  // This overlay does load, so the second failure comes from the font's name.
  options.overlay = STANDIN_UI_OVERLAY;
  options.font = "StandInHello";
  EXPECT_FALSE(FontDump::Run(options, &report, &error));
  EXPECT_NE(error.find("no loaded font \"StandInHello\""), std::string::npos) << error;
}

}  // namespace
