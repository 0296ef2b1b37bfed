// postview's run: the statistics every 10 frames with the exposure moving
// toward the scene's average and the bloom's sizes, the five pictures
// written, and bad sizes refused.
#include "tools/postview/post_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

TEST(PostView, TheRunPrintsItsStatisticsAndWritesThePictures) {
  test_support::TempFolder folder("postview_");
  ASSERT_TRUE(folder.Made());
  PostViewOptions options;
  options.width = 64;
  options.height = 48;
  options.frames = 25;
  options.toneMapOperator = 4;  // Reinhard
  options.outputFolder = folder.Path();
  std::string out, error;
  ASSERT_TRUE(RunPostView(options, &out, &error)) << error;
  EXPECT_EQ(out.rfind("postview 64x48, 25 frames at 0.0166667 s, operator 4\n", 0), 0u) << out;
  for (const char* line : {"\nframe 10: luminance min ", "\nframe 20: ", "\nframe 25: "}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_EQ(out.find("\nframe 15: "), std::string::npos);
  // 64 x 48: a quarter is 16 x 12, and no level halves with a side of 64
  // or less; the output is level 1's size.
  EXPECT_NE(out.find(" bloom 16x12 16x12 16x12 16x12 16x12 16x12 16x12 output 16x12\n"), std::string::npos) << out;
  // The adapted luminance falls from the initial target of 5e5 toward the
  // scene's average, frame after frame.
  auto adapted = [&out](const char* frame) {
    const size_t at = out.find(std::string("\nframe ") + frame + ":");
    const size_t a = out.find(" adapted ", at);
    return a == std::string::npos ? -1.0 : std::stod(out.substr(a + 9));
  };
  EXPECT_GT(adapted("10"), adapted("20"));
  EXPECT_GT(adapted("20"), adapted("25"));
  EXPECT_GT(adapted("25"), 0.0);
  for (const char* name : {"scene.png", "bloom.png", "blur.png", "luminance_map.png", "tonemapped.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder.PathOf(name))) << name;
    EXPECT_GT(std::filesystem::file_size(folder.PathOf(name)), 100u) << name;
    EXPECT_NE(out.find(std::string("wrote ") + folder.PathOf(name)), std::string::npos) << name;
  }
}

TEST(PostView, TheSceneHasItsBrightestStarAt50) {
  float rgb[3];
  PostViewSceneTexel(80, 54, 320, 180, rgb);  // the centre of the first star
  EXPECT_NEAR(rgb[0], 50.0f, 0.5f);
  PostViewSceneTexel(5, 170, 320, 180, rgb);  // the nebula alone
  EXPECT_LT(rgb[0] + rgb[1] + rgb[2], 1.0f);
}

TEST(PostView, SizesOutsideTheRangeAreRefused) {
  for (const uint32_t w : {3u, 5000u}) {
    PostViewOptions options;
    options.width = w;
    std::string out, error;
    EXPECT_FALSE(RunPostView(options, &out, &error)) << w;
    EXPECT_NE(error.find("size"), std::string::npos) << error;
  }
}

}  // namespace
