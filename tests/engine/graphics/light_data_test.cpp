// The graphics configuration document: root, clamps, frustum copies, the
// rebuilt document read back, and which HDR block reaches the nodes.
#include <gtest/gtest.h>

#include "engine/graphics/light_data.h"
#include "engine/renderer/ambient_ibl.h"
#include "graphics_test_support.h"

namespace graphics_test {
namespace {

// Notes what LightData pushes out. The numbers start at -1, so a pushed 0 can be told from a value
// that was not sent.
class RecordingIbl final : public IAmbientIbl {
 public:
  virtual ~RecordingIbl() = default;
  void SetAmbientIbl(bool enable, float p, float s, float c) override {
    on = enable;
    power = p;
    saturation = s;
    scale = c;
  }
  // Counts the pushes, so a test can demand exactly one after a good read and none after a failed
  // load.
  void SetIblChanged() override { ++changes; }
  bool on = false;
  float power = -1, saturation = -1, scale = -1;
  int changes = 0;
};

// The parsed document lives just for this call, so the values the tests check afterwards are the
// ones ReadRoot stored in data.
bool ReadText(LightData& data, const std::string& text) {
  Parsed parsed(text);
  return data.ReadRoot(parsed.Root());
}

TEST(LightData, RootNameIsMatchedWithoutCaseAndNothingElse) {
  struct Case {
    const char* root;
    bool ok;
  };
  // The last name begins with the right one, so matching a prefix would not be enough to refuse
  // it.
  const Case cases[] = {{"GraphicsConfig", true}, {"graphicsCONFIG", true}, {"GraphicsConfiguration", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    LightData data(oStringA("x"), nullptr);
    const std::string text =
        std::string("<") + c.root + "><MinimumAspectRatio>1.5</MinimumAspectRatio></" + c.root + ">";
    EXPECT_EQ(ReadText(data, text), c.ok);
    // A refused root leaves the aspect ratio at its start value of 0 although the element inside
    // is well formed.
    EXPECT_EQ(data.minimumAspectRatio, c.ok ? 1.5f : 0.0f);
    if (!c.ok) {
      EXPECT_STREQ(data.LastError().Text(), "Unexpected config root element 'GraphicsConfiguration'");
    }
  }
}

TEST(LightData, ShadowValuesAreClampedAsRead) {
  LightData data(oStringA("x"), nullptr);
  ASSERT_TRUE(ReadText(data,
                       "<GraphicsConfig><shadows_medium><NumFrustums>7</NumFrustums><SliceSize>4096</SliceSize>"
                       "<Fade>-0.5</Fade><NumSpotShadows>12</NumSpotShadows><SpotFilterQuality>3</SpotFilterQuality>"
                       "<FilterQuality>9</FilterQuality><Frustum0><EndDistance>-10</EndDistance></Frustum0>"
                       "<AdaptivePadding>oops</AdaptivePadding></shadows_medium></GraphicsConfig>"));
  // The blocks are held by quality: low is 1, medium 2 and high 3. The element name is written in
  // lower case here and still matches.
  const ShadowSettings& s = data.shadows[2];
  // Seven values are pulled to the nearest limit: 7 to 4, 4096 to 2048, -0.5 to 0, 12 to 8, 3 to
  // 1, 9 to 2 and -10 to 0.
  EXPECT_EQ(s.numFrustums, 4u);
  EXPECT_EQ(s.sliceSize, 2048u);
  EXPECT_EQ(s.fade, 0.0f);
  EXPECT_EQ(s.numSpotShadows, 8u);
  EXPECT_EQ(s.spotFilterQuality, 1u);
  EXPECT_EQ(s.filterQuality, 2u);
  EXPECT_EQ(s.frustums[0].endDistance, 0.0f);
  EXPECT_EQ(s.adaptivePadding, 0.0f) << "a present value that does not convert stores the fallback";
  // Block 0 is never read and the others keep their start values.
  EXPECT_EQ(data.shadows[0].sliceSize, 1024u);
  // This block is absent from the text and keeps its 100, unlike the unreadable padding above,
  // which became 0.
  EXPECT_EQ(data.shadows[1].adaptivePadding, 100.0f);
}

TEST(LightData, FrustumsBeyondTheCountCopyTheLastOne) {
  LightData data(oStringA("x"), nullptr);
  ASSERT_TRUE(ReadText(data,
                       "<GraphicsConfig><Shadows_High><NumFrustums>2</NumFrustums>"
                       "<Frustum0><EndDistance>10</EndDistance></Frustum0>"
                       "<Frustum1><EndDistance>20</EndDistance><TexelStability>5</TexelStability></Frustum1>"
                       "<Frustum2><EndDistance>30</EndDistance></Frustum2></Shadows_High>"
                       "<Shadows_Low><Frustum0><EndDistance>99</EndDistance></Frustum0></Shadows_Low>"
                       "</GraphicsConfig>"));
  const ShadowSettings& high = data.shadows[3];
  EXPECT_EQ(high.frustums[0].endDistance, 10.0f);
  // Frustum 1 is the last one counted and is copied to 2 and 3. The 30 given for Frustum2 is
  // ignored because the count is 2.
  for (uint32_t u = 1; u < 4; ++u) {
    SCOPED_TRACE(u);
    EXPECT_EQ(high.frustums[u].endDistance, 20.0f);
    EXPECT_EQ(high.frustums[u].texelStability, 5u);
  }
  // NumFrustums 0: "Frustum0" is not read and every record is record 0 as held.
  for (const ShadowFrustumSettings& f : data.shadows[1].frustums) {
    // The count is missing from this block and stays 0, so the 99 in the text does not arrive.
    EXPECT_EQ(f.endDistance, 0.0f);
    EXPECT_EQ(f.nearPlaneBias, 500.0f);
  }
}

TEST(LightData, ValueTextsOfTheHdrAndIblBlocks) {
  struct Case {
    const char* enable;
    bool on;
  };
  const Case cases[] = {{"TRUE", true}, {"1", true}, {"yes", false}, {"false", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enable);
    RecordingIbl ibl;
    LightData data(oStringA("x"), &ibl);
    // The field starts as the opposite of what is expected, so a value that was not read would
    // fail in either direction. "yes" is present but not a true text, and stores false.
    data.ambientIblEnable = !c.on;
    ASSERT_TRUE(ReadText(data, std::string("<GraphicsConfig><IBL><AmbientIBLEnable>") + c.enable +
                                   "</AmbientIBLEnable><Power>2</Power><Scale>0.5</Scale></IBL>"
                                   "<HDRNode><Percentiles>1, 2</Percentiles></HDRNode></GraphicsConfig>"));
    EXPECT_EQ(data.ambientIblEnable, c.on);
    EXPECT_EQ(ibl.on, c.on);
    EXPECT_EQ(ibl.power, 2.0f);
    // Saturation is absent from the text; its held value is pushed all the same, together with the
    // other three.
    EXPECT_EQ(ibl.saturation, 0.0f) << "IBL values start at 0";
    EXPECT_EQ(ibl.scale, 0.5f);
    EXPECT_EQ(ibl.changes, 1);
    EXPECT_EQ(data.hdrNode.percentiles[0], 0.0f) << "two numbers give the zero vector";
  }
}

TEST(LightData, TheReferenceBlockReachesTheNodesUntilTheOwnerChoosesOtherwise) {
  LightData data(oStringA("x"), nullptr);
  HDREffectNode node(nullptr);
  // 9 appears in neither block, so any other value later shows that the node was written to.
  node.values.keyValue = 9.0f;
  data.AddHdrNode(&node);
  ASSERT_TRUE(ReadText(data,
                       "<GraphicsConfig><HDRNode><KeyValue>0.18</KeyValue>"
                       "<LinearWhite>5</LinearWhite></HDRNode></GraphicsConfig>"));
  // No "HDRNode_Reference": the reference block as held is pushed.
  EXPECT_EQ(node.values.keyValue, 0.0f);
  // The text gives 5 in the HDRNode block, but 11.2 is the start value of the reference block, and
  // that is the one in use.
  EXPECT_EQ(node.values.toneCurve.linearWhite, 11.2f);
  ASSERT_TRUE(ReadText(data,
                       "<GraphicsConfig><HDRNode_Reference><KeyValue>0.3</KeyValue>"
                       "<ExposureType>2</ExposureType></HDRNode_Reference></GraphicsConfig>"));
  EXPECT_EQ(node.values.keyValue, 0.3f);
  EXPECT_EQ(node.values.exposureType, 2u);
  // Changing the choice is followed by ApplyHdrAndIbl, which pushes the chosen block to the nodes.
  // The second text had no HDRNode, so the 0.18 and 5 of the first are still held.
  data.useReference = false;
  data.ApplyHdrAndIbl();
  EXPECT_EQ(node.values.keyValue, 0.18f);
  EXPECT_EQ(node.values.toneCurve.linearWhite, 5.0f);
}

TEST(LightData, RebuiltDocumentReadsBackEqual) {
  LightData original(oStringA("x"), nullptr);
  ASSERT_TRUE(ReadText(original,
                       "<GraphicsConfig><MinimumAspectRatio>1.25</MinimumAspectRatio>"
                       "<IBL><AmbientIBLEnable>true</AmbientIBLEnable><IrradianceMapName>Irr_A</IrradianceMapName>"
                       "<Power>1.5</Power><Saturation>0.75</Saturation><Scale>2</Scale></IBL>"
                       "<Shadows_Low><NumFrustums>1</NumFrustums><Frustum0><DepthBias>0.002</DepthBias>"
                       "</Frustum0><CrossFadeCascades>true</CrossFadeCascades></Shadows_Low>"
                       "<Shadows_High><NumFrustums>3</NumFrustums><Fade>0.25</Fade></Shadows_High>"
                       "<HDRNode_Reference><KeyValue>0.5</KeyValue></HDRNode_Reference></GraphicsConfig>"));
  HDREffectNode node(nullptr);
  original.AddHdrNode(&node);
  // These changes are made on the node and not in the document. The save has to collect them from
  // there, as an editor of live values needs.
  node.values.whiteLevel = 3.5f;
  node.values.percentiles[2] = 0.9f;
  node.values.toneCurve.toeStrength = 0.125f;
  original.BuildSaveDocument();
  oStringA text;
  ASSERT_TRUE(original.Document()->SaveToString(text));
  EXPECT_EQ(text.FindCString("HDRNode_Reference"), -1) << "the reference block is never written";
  // Three frustums are counted, so numbers 0 to 2 are written and the copied fourth is left out.
  EXPECT_NE(text.FindCString("<Frustum2>"), -1);
  EXPECT_EQ(text.FindCString("<Frustum3>"), -1);

  LightData copy(oStringA("x"), nullptr);
  ASSERT_TRUE(ReadText(copy, text.Text()));
  EXPECT_EQ(copy.minimumAspectRatio, 1.25f);
  EXPECT_EQ(copy.hdrNode.whiteLevel, 3.5f);
  // 0.9 and 0.002 have no exact binary form, so these two are compared with a tolerance after the
  // trip through text.
  EXPECT_FLOAT_EQ(copy.hdrNode.percentiles[2], 0.9f);
  EXPECT_EQ(copy.hdrNode.toneCurve.toeStrength, 0.125f);
  EXPECT_TRUE(copy.ambientIblEnable);
  EXPECT_STREQ(copy.irradianceMapName.Text(), "Irr_A");
  EXPECT_EQ(copy.saturation, 0.75f);
  EXPECT_EQ(copy.shadows[1].numFrustums, 1u);
  EXPECT_FLOAT_EQ(copy.shadows[1].frustums[0].depthBias, 0.002f);
  EXPECT_TRUE(copy.shadows[1].crossFadeCascades);
  EXPECT_EQ(copy.shadows[3].fade, 0.25f);
  // The original held 0.5 here. As the block is not saved, the copy is left with its start value.
  EXPECT_EQ(copy.hdrNodeReference.keyValue, 0.0f);
}

class LightDataFilesTest : public FilesTest {};

TEST_F(LightDataFilesTest, LoadFailsClearlyOnBadFiles) {
  // The failures come at different steps: opening the file, parsing it, and matching the root. All
  // of them have to leave an error text.
  struct Case {
    const char* name;
    const char* text;  // null: no file
  };
  const Case cases[] = {{"missing", nullptr},
                        {"empty", ""},
                        {"malformed", "<GraphicsConfig><IBL></GraphicsConfig>"},
                        {"wrong root", "<Config/>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".xml";
    // The missing case writes no file, so Load meets a path with nothing behind it.
    if (c.text != nullptr) Write(file, c.text);
    RecordingIbl ibl;
    LightData data(PathA(file), &ibl);
    EXPECT_FALSE(data.Load());
    EXPECT_FALSE(data.LastError().IsEmpty());
    EXPECT_EQ(ibl.changes, 0) << "nothing is applied";
  }
  Write("good.xml", "<GraphicsConfig><MinimumAspectRatio>1.6</MinimumAspectRatio></GraphicsConfig>");
  LightData data(PathA("good.xml"), nullptr);
  ASSERT_TRUE(data.Load());
  EXPECT_EQ(data.minimumAspectRatio, 1.6f);
  ASSERT_NE(data.DocumentRoot(), nullptr);
  // The document is rebuilt from the held values first, since SaveDocument writes the document and
  // the values reach the file through it.
  data.BuildSaveDocument();
  ASSERT_TRUE(data.SaveDocument(PathA("out/saved.xml")));
  LightData again(PathA("out/saved.xml"), nullptr);
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.minimumAspectRatio, 1.6f);
}

}  // namespace
}  // namespace graphics_test
