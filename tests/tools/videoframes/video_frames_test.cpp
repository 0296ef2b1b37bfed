// videoframes over a small stand-in video: every picture as two PNGs, the
// RGBA frame with the encoded stripes, the quad pillarboxed in its target,
// the tone in the WAV file; and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tools/standin_video/webm_writer.h"
#include "tools/videoframes/video_frames.h"

namespace {

// Each test here starts from a freshly encoded WebM: SetUp writes a one-second, 64 x 48 clip of
// moving stripes into a temporary folder and the tests point VideoFrames at it or at a missing
// file. The run test checks three outputs against the parameters that made the clip: the result's
// pixel buffers, the PNG files and the WAV file. The refusal test covers a missing video, bad
// command lines and a pixel buffer of the wrong size, checking the message for the first two.
class VideoFramesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    params_.width = 64;
    params_.height = 48;
    params_.framesPerSecond = 10;
    params_.seconds = 1;
    params_.stripeWidth = 8;
    params_.stripeSpeed = 2;
    params_.bitrateKbps = 2000;
    std::vector<uint8_t> bytes;
    std::string error;
    // A fatal failure in SetUp keeps googletest from running the test body, so no test runs on a
    // clip that was not encoded.
    ASSERT_TRUE(WebmWriter::Write(params_, &bytes, &error)) << error;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // whole clip is on disk before a test opens it.
    std::ofstream(video_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  test_support::TempFolder temp_{"videoframes_"};
  // Built from temp_, so it must stay declared after it: members are initialised in order of
  // declaration.
  const std::string video_ = temp_.PathOf("stand-in.webm");
  StandInVideoParams params_;
};

TEST_F(VideoFramesTest, EveryPictureBecomesTwoPngsAndTheSoundAWav) {
  VideoFramesOptions options;
  options.video = video_;
  options.folder = temp_.Path();
  options.targetWidth = 128;
  options.targetHeight = 48;
  VideoFramesResult result;
  std::string report, error;
  ASSERT_TRUE(VideoFrames::Run(options, &result, &report, &error)) << error;
  EXPECT_EQ(result.width, 64u);
  EXPECT_EQ(result.durationMs, 1000u);
  // Pictures can be dropped while one waits for its upload; most arrive.
  EXPECT_GE(result.frames, 5u);
  // One second at 10 frames per second gives ten pictures at most.
  EXPECT_LE(result.frames, 10u);
  // The files are numbered by pictures written, so dropped pictures leave no gap in the names.
  for (uint32_t n = 0; n < result.frames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03u.png", n);
    EXPECT_TRUE(std::filesystem::exists(temp_.PathOf(name))) << name;
    std::snprintf(name, sizeof name, "quad_%03u.png", n);
    EXPECT_TRUE(std::filesystem::exists(temp_.PathOf(name))) << name;
  }
  EXPECT_NE(report.find("frames written as frame_NNN.png and quad_NNN.png (128 x 48)"), std::string::npos) << report;
  // The first picture: the stripes of frame 0.
  ASSERT_EQ(result.firstFrame.size(), 64u * 48 * 4);
  // Row 24 is the middle of the picture, and (24 * 64 + x) * 4 is the red byte of column x. Luma
  // 235 is video white and comes out as 255 in RGBA; the tolerance of 40 leaves room for lossy
  // encoding.
  for (uint32_t x : {3u, 12u, 20u}) {
    const int expected = StandInStripeLuma(params_, x, 0) == 235 ? 255 : 0;
    EXPECT_NEAR(result.firstFrame[(24 * 64 + x) * 4], expected, 40) << x;
  }
  // The quad: bars of the clear colour beside the 64-pixel picture.
  ASSERT_EQ(result.firstQuad.size(), 128u * 48 * 4);
  // The picture already has the target's height, so it keeps its 64 columns and leaves (128 - 64)
  // / 2 = 32 on each side. Column 10 is inside the left bar, while column 35, read below, is
  // picture column 3.
  const uint8_t* bar = &result.firstQuad[(24 * 128 + 10) * 4];
  EXPECT_EQ(bar[0], 0x20);
  EXPECT_EQ(bar[1], 0x40);
  EXPECT_EQ(bar[2], 0x60);
  EXPECT_GT(result.firstQuad[(24 * 128 + 35) * 4], 200);
  // The tone came through the sound kit into the WAV file.
  std::ifstream wav(temp_.PathOf("sound.wav"), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u + 4 * 4800u);
  double peak = 0;
  // Samples start after the 44-byte header and are read as 16-bit values; the bound at + 2 skips
  // an odd last byte.
  for (size_t at = 44; at + 2 <= bytes.size(); at += 2) {
    int16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    peak = std::max(peak, std::fabs(v / 32768.0));
  }
  EXPECT_GT(peak, 0.1);
}

TEST_F(VideoFramesTest, RefusedRunsAndCommandLinesSayWhy) {
  VideoFramesOptions options;
  options.video = temp_.PathOf("missing.webm");
  options.folder = temp_.Path();
  VideoFramesResult result;
  std::string report, error;
  EXPECT_FALSE(VideoFrames::Run(options, &result, &report, &error));
  EXPECT_EQ(error, "cannot open " + options.video);
  // "0x10" has the shape WIDTHxHEIGHT but is refused with the same message as a value without the
  // x.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } lines[] = {
      {{"a.webm"}, "needs <video.webm> <folder>"},
      {{"a.webm", "f", "--target", "640"}, "--target takes WIDTHxHEIGHT"},
      {{"a.webm", "f", "--target", "0x10"}, "--target takes WIDTHxHEIGHT"},
      {{"a.webm", "f", "--frames", "x"}, "--frames takes a count"},
      {{"a.webm", "f", "--fast"}, "unknown option --fast"},
  };
  for (const auto& l : lines) {
    std::vector<std::string> all = {"videoframes"};
    all.insert(all.end(), l.args.begin(), l.args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings' own buffers, so `all` must not grow or change while argv
    // is in use.
    for (std::string& a : all) argv.push_back(a.data());
    VideoFramesOptions parsed;
    SCOPED_TRACE(l.error);
    EXPECT_FALSE(VideoFrames::ParseArguments(static_cast<int>(argv.size()), argv.data(), &parsed, &error));
    EXPECT_NE(error.find(l.error), std::string::npos) << error;
  }
  // Three bytes cannot hold a 2 x 2 RGBA picture, which takes 16.
  EXPECT_FALSE(VideoFrames::WritePng(temp_.PathOf("x.png"), 2, 2, std::vector<uint8_t>(3), &error));
}

}  // namespace
