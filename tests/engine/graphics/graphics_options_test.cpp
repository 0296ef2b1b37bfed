// The display and quality options: clamps on reading and in the setters,
// the level maxima, and the written order.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/graphics_options.h"
#include "graphics_test_support.h"

namespace graphics_test {
namespace {

TEST(DisplayOptions, ValuesAreClampedAsRead) {
  struct Case {
    const char* child;
    float fov, ipd, gamma, focal;
    int32_t stereo;
    uint32_t ssaa;
  };
  // Each row sets one element. The other columns repeat the defaults, so a value that leaks into a
  // neighbouring option fails too. Out-of-range numbers move to the nearer limit, such as 40 to
  // 54.32, while text that is no number leaves the default.
  const Case cases[] = {
      {"<FOV>40</FOV>", 54.32f, 0.001f, 0.0f, 25.0f, 0, 1},
      {"<IPDAmount>0.5</IPDAmount>", 56.249f, 0.1f, 0.0f, 25.0f, 0, 1},
      {"<GammaOffset>-1</GammaOffset>", 56.249f, 0.001f, -0.6f, 25.0f, 0, 1},
      {"<StereoFocalDistance>50</StereoFocalDistance>", 56.249f, 0.001f, 0.0f, 35.0f, 0, 1},
      {"<StereoscopicMode>-2</StereoscopicMode>", 56.249f, 0.001f, 0.0f, 25.0f, 0, 1},
      {"<StereoscopicMode>9</StereoscopicMode>", 56.249f, 0.001f, 0.0f, 25.0f, 4, 1},
      {"<SSAA>0</SSAA>", 56.249f, 0.001f, 0.0f, 25.0f, 0, 1},
      {"<SSAA>17</SSAA>", 56.249f, 0.001f, 0.0f, 25.0f, 0, 16},
      {"<fov>abc</fov>", 56.249f, 0.001f, 0.0f, 25.0f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    Parsed parsed(std::string("<GraphicsOptions>") + c.child + "</GraphicsOptions>");
    DisplayOptions options;
    const bool focalRead = options.Read(parsed.Root());
    // Read returns whether the focal distance was present, not whether reading succeeded. It is
    // true even where the value had to be cut from 50 to 35.
    EXPECT_EQ(focalRead, std::string(c.child).find("Focal") != std::string::npos);
    EXPECT_EQ(options.fieldOfView, c.fov);
    EXPECT_EQ(options.eyeSeparation, c.ipd);
    EXPECT_EQ(options.gammaOffset, c.gamma);
    EXPECT_EQ(options.stereoFocalDistance, c.focal);
    EXPECT_EQ(options.stereoMode, c.stereo);
    EXPECT_EQ(options.supersampling, c.ssaa);
  }
}

TEST(DisplayOptions, WrittenInFileOrderWithSupersamplingOnlyFromTwo) {
  // 1 means no supersampling and is left out of the document, so both sides of that boundary are
  // written.
  for (uint32_t ssaa : {1u, 2u}) {
    SCOPED_TRACE(ssaa);
    XmlDocument document;
    XmlElement* root = document.Root();
    root->SetName("GraphicsOptions");
    DisplayOptions options;
    options.supersampling = ssaa;
    ASSERT_TRUE(options.Write(root));
    std::string names;
    // Joining the child names in order makes one comparison catch a missing, extra or misplaced
    // element.
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      names += std::string(root->Children().At(i)->GetNameField().Text()) + " ";
    }
    std::string expected =
        "StereoscopicMode IPDAmount AMDCrashFix FOV HighResScreenCapAntiAlias HighResScreenCapScale GammaOffset "
        "DisableGuiEffects StereoFocalDistance ";
    if (ssaa == 2) expected += "SSAA ";
    EXPECT_EQ(names, expected);
    DisplayOptions back;
    // 7 marks a value that was not read. With supersampling 1 no element was written, so Read must
    // leave the 7 and not put a default in its place.
    back.supersampling = 7;
    back.Read(root);
    EXPECT_EQ(back.supersampling, ssaa == 2 ? 2u : 7u);
  }
}

TEST(QualityOptions, LevelsAreBoundByTheCountsAndValuesClamped) {
  // A count of n allows levels 0 to n - 1. The sixth count, 3, bounds bloom at 2 and the tenth, 5,
  // bounds effects at 4. The last count is 0 and must give level 0, not a wrapped 0 - 1.
  const uint32_t counts[QualityOptions::kFeatureCount] = {2, 1, 1, 1, 1, 3, 4, 1, 2, 5, 2, 0};
  QualityOptions options = QualityOptions::FromLevelCounts(counts);
  EXPECT_EQ(options.bloomLevel, 2u) << "count-bounded levels start at the highest";
  EXPECT_EQ(options.effectsLevel, 4u);
  EXPECT_EQ(options.guiColourLevel, 0u);
  Parsed parsed(
      "<Root><TextureQuality>2</TextureQuality><AAMode>9</AAMode><ShadowQuality>7</ShadowQuality>"
      "<BloomQuality>5</BloomQuality><LODDistanceScale>0.1</LODDistanceScale><GUIColourQuality>3</GUIColourQuality>"
      "<OculusPixelsPerDisplayPixel>2</OculusPixelsPerDisplayPixel><AOQuality>0</AOQuality></Root>");
  ASSERT_TRUE(options.Read(parsed.Root()));
  // Texture, anti-alias and shadow values have fixed limits of 1, 4 and 3, whatever the counts
  // say. Bloom is cut from 5 to 2 by its count.
  EXPECT_EQ(options.textureQuality, 1);
  EXPECT_EQ(options.antiAliasMode, 4);
  EXPECT_EQ(options.shadowQuality, 3);
  EXPECT_EQ(options.bloomLevel, 2u);
  EXPECT_EQ(options.lodDistanceScale, 0.5f);
  EXPECT_EQ(options.hmdPixelDensity, 1.0f);
  EXPECT_EQ(options.guiColourLevel, 0u) << "the twelfth count is 0";
  EXPECT_EQ(options.aoLevel, 0u);
  EXPECT_TRUE(options.blurEnabled) << "a preset without BlurEnabled keeps blur on";
  // The second document is read into the same object, so this also shows that a later read
  // overwrites an earlier value, here at the lower limit.
  Parsed negative("<Root><TextureQuality>-1</TextureQuality></Root>");
  options.Read(negative.Root());
  EXPECT_EQ(options.textureQuality, 0);
}

TEST(QualityOptions, WrittenInOrderAndReadBackEqual) {
  const uint32_t counts[QualityOptions::kFeatureCount] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  QualityOptions options = QualityOptions::FromLevelCounts(counts);
  // The object read back starts with blur on and the galaxy map at its highest level, 2. Finding
  // false and 1 there shows that the values came through the document.
  options.lodDistanceScale = 0.75f;
  options.blurEnabled = false;
  options.galaxyMapLevel = 1;
  options.guiColourLevel = 2;
  XmlDocument document;
  options.Write(document.Root());
  std::string names;
  for (uint32_t i = 0; i < document.Root()->Children().Count(); ++i) {
    names += std::string(document.Root()->Children().At(i)->GetNameField().Text()) + " ";
  }
  EXPECT_EQ(names,
            "TextureQuality LODDistanceScale AAMode ShadowQuality AOQuality BlurEnabled BloomQuality EnvmapQuality "
            "MaterialQuality EnvironmentQuality FXQuality OculusPixelsPerDisplayPixel GalaxyMapQuality "
            "GUIColourQuality ");
  QualityOptions back = QualityOptions::FromLevelCounts(counts);
  back.Read(document.Root());
  EXPECT_EQ(back.lodDistanceScale, 0.75f);
  EXPECT_FALSE(back.blurEnabled);
  EXPECT_EQ(back.galaxyMapLevel, 1u);
  EXPECT_EQ(back.guiColourLevel, 2u);
}

TEST(GraphicsOptionSetters, KeepTheReadingLimits) {
  DisplayOptions display;
  struct FovCase {
    float in, out;
  };
  // The three inputs lie below, above and inside the range: 50 rises to 54.32, 130 falls to 120
  // and 90 is kept.
  for (const FovCase& c : {FovCase{50, 54.32f}, FovCase{130, 120}, FovCase{90, 90}}) {
    display.SetFieldOfView(c.in);
    EXPECT_EQ(display.fieldOfView, c.out);
  }
  display.SetEyeSeparation(0.0f);
  EXPECT_EQ(display.eyeSeparation, 0.001f);
  // The levels are unsigned, so a maximum computed as count - 1 would wrap to a huge number for a
  // count of 0 and let any level through. The setters must give 0 here.
  QualityOptions zero;  // twelve zero counts
  zero.SetBloomLevel(3);
  zero.SetAmbientOcclusionLevel(1);
  zero.SetGalaxyMapLevel(9);
  EXPECT_EQ(zero.bloomLevel, 0u);
  EXPECT_EQ(zero.aoLevel, 0u);
  EXPECT_EQ(zero.galaxyMapLevel, 0u);
  // Only bloom has a count of 4, so a limit of 3 for the requested 10 shows that the setter looks
  // at bloom's own count.
  const uint32_t counts[QualityOptions::kFeatureCount] = {1, 1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1};
  QualityOptions options = QualityOptions::FromLevelCounts(counts);
  options.SetBloomLevel(10);
  EXPECT_EQ(options.bloomLevel, 3u);
  // The setter holds the scale between 0.5 and 1.0, the lower limit being the one Read applies to
  // 0.1.
  options.SetLodDistanceScale(0.4f);
  EXPECT_EQ(options.lodDistanceScale, 0.5f);
  options.SetLodDistanceScale(1.2f);
  EXPECT_EQ(options.lodDistanceScale, 1.0f);
  options.SetHmdPixelDensity(0.7f);
  EXPECT_EQ(options.hmdPixelDensity, 0.7f);
  options.SetShadowQuality(9);
  EXPECT_EQ(options.shadowQuality, 9) << "stored unchanged";
}

}  // namespace
}  // namespace graphics_test
