// bodytexdump: its arguments, PNG pictures read back with libpng, and whole
// runs into a scratch folder (pictures written, bad documents and modules
// reported).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/bodytextures/noise_dump.h"

namespace {

struct ReadPicture {
  uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0;
  std::vector<uint8_t> bytes;
};

ReadPicture ReadPng(const std::string& path) {
  ReadPicture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  p.width = image.width;
  p.height = image.height;
  p.depth = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0 ? 16 : 8;
  p.colourType = (image.format & PNG_FORMAT_FLAG_COLOR) != 0 ? 1 : 0;
  p.bytes.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.bytes.data(), 0, nullptr)) p.bytes.clear();
  return p;
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  std::string Path(const std::string& file) const { return folder_.PathOf(file); }
  test_support::TempFolder folder_{"bodytexdump_"};
};

TEST(BodyTexDumpArguments, GoodAndBadCommandLines) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  const Case cases[] = {
      {{"--noise", "StandInPlanet", "--out", "/tmp/p"}, true},
      {{"--noise", "a.xml", "--seed", "5", "--size", "32", "--view", "1,0,0,0.5", "--module", "m:out", "--out", "o"},
       true},
      {{"--out", "o"}, false},
      {{"--noise", "x"}, false},
      {{"--noise", "x", "--out"}, false},
      {{"--noise", "x", "--out", "o", "--size", "0"}, false},
      {{"--noise", "x", "--out", "o", "--size", "4097"}, false},
      {{"--noise", "x", "--out", "o", "--size", "-3"}, false},
      {{"--noise", "x", "--out", "o", "--seed", "12a"}, false},
      {{"--noise", "x", "--out", "o", "--view", "0,0,0,1"}, false},
      {{"--noise", "x", "--out", "o", "--view", "1,0,0"}, false},
      {{"--noise", "x", "--out", "o", "--view", "1,0,0,1,2"}, false},
      {{"--noise", "x", "--out", "o", "--view", "1,0,0,0"}, false},
      {{"--noise", "x", "--out", "o", "--module", ":out"}, false},
      {{"--noise", "x", "--out", "o", "--colour"}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"bodytexdump"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    bodytexdump::Options options;
    std::string error;
    const bool ok = bodytexdump::ParseArguments(static_cast<int>(argv.size()), argv.data(), &options, &error);
    EXPECT_EQ(ok, c.ok) << ::testing::PrintToString(c.args) << " " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  const char* argv[] = {"bodytexdump", "--noise",  "n", "--seed",   "7",   "--size", "32", "--view",
                        "1,2,3,0.5",   "--module", "a", "--module", "b:x", "--out",  "o"};
  bodytexdump::Options options;
  std::string error;
  ASSERT_TRUE(bodytexdump::ParseArguments(15, argv, &options, &error)) << error;
  EXPECT_EQ(options.seed, 7u);
  EXPECT_EQ(options.size, 32u);
  EXPECT_EQ(options.view[2], 3.0f);
  EXPECT_EQ(options.view[3], 0.5f);
  EXPECT_EQ(options.modules, (std::vector<std::string>{"a", "b:x"}));
}

TEST_F(ScratchFolder, PicturesReadBackAsWritten) {
  bodytexdump::Picture grey;
  grey.width = 3;
  grey.height = 2;
  grey.grey16 = true;
  grey.bytes = {0x00, 0x00, 0x12, 0x34, 0xff, 0xff, 0x80, 0x00, 0x00, 0x01, 0xab, 0xcd};
  std::string error;
  ASSERT_TRUE(bodytexdump::WritePng(Path("g.png"), grey, &error)) << error;
  bodytexdump::Picture rgba;
  rgba.width = 2;
  rgba.height = 1;
  rgba.bytes = {1, 2, 3, 4, 250, 251, 252, 253};
  ASSERT_TRUE(bodytexdump::WritePng(Path("c.png"), rgba, &error)) << error;

  // Raw rows through the low-level reader: bit depth, colour type and samples.
  FILE* f = std::fopen(Path("g.png").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  EXPECT_EQ(png_get_bit_depth(png, info), 16);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_GRAY);
  std::vector<uint8_t> rows(12);
  for (uint32_t y = 0; y < 2; ++y) png_read_row(png, rows.data() + 6 * y, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  EXPECT_EQ(rows, grey.bytes);

  const ReadPicture c = ReadPng(Path("c.png"));
  EXPECT_EQ(c.width, 2u);
  EXPECT_EQ(c.colourType, 1);

  bodytexdump::Picture broken = rgba;
  broken.bytes.pop_back();
  EXPECT_FALSE(bodytexdump::WritePng(Path("b.png"), broken, &error));
  EXPECT_FALSE(bodytexdump::WritePng(Path("missing/folder/x.png"), rgba, &error));
  EXPECT_NE(error.find("missing/folder"), std::string::npos);
}

TEST_F(ScratchFolder, RunWritesThePicturesAndPreviews) {
  bodytexdump::Options options;
  options.noise = "StandInPlanet";
  options.size = 16;
  options.out = folder_.Path();
  options.modules = {"ridged_terrain", "large_craters:ejecta", "land_colours"};
  std::vector<std::string> log;
  ASSERT_EQ(bodytexdump::Run(options, NOISE_DOCUMENTS, &log), 0) << ::testing::PrintToString(log);
  const struct {
    const char* file;
    int depth;
    int colour;
  } expected[] = {
      {"Height.png", 16, 0},
      {"Colour.png", 8, 1},
      {"Emissive.png", 8, 1},
      {"module_ridged_terrain.png", 16, 0},
      {"module_large_craters_ejecta.png", 16, 0},
      {"module_land_colours.png", 8, 1},
  };
  for (const auto& e : expected) {
    const ReadPicture p = ReadPng(Path(e.file));
    ASSERT_FALSE(p.bytes.empty()) << e.file;
    EXPECT_EQ(p.width, 16u) << e.file;
    EXPECT_EQ(p.height, 16u) << e.file;
    EXPECT_EQ(p.depth, e.depth) << e.file;
    EXPECT_EQ(p.colourType, e.colour) << e.file;
  }
}

TEST_F(ScratchFolder, RunReportsWhatItCannotDo) {
  struct Case {
    std::string noise;
    std::vector<std::string> modules;
    const char* line;
  };
  const Case cases[] = {
      {"NoSuchPlanet", {}, "cannot read"},
      {"../StandInPlanet", {}, "no such document"},
      {"DefaultSurface", {"nothing"}, "no module output nothing"},
      {"DefaultSurface", {"0123456789ab:nope"}, "no module output 0123456789ab:nope"},
  };
  for (const Case& c : cases) {
    bodytexdump::Options options;
    options.noise = c.noise;
    options.size = 8;
    options.modules = c.modules;
    options.out = folder_.Path();
    std::vector<std::string> log;
    EXPECT_EQ(bodytexdump::Run(options, NOISE_DOCUMENTS, &log), 1) << c.noise;
    bool found = false;
    for (const std::string& line : log) found = found || line.find(c.line) != std::string::npos;
    EXPECT_TRUE(found) << c.line << " in " << ::testing::PrintToString(log);
  }
}

}  // namespace
