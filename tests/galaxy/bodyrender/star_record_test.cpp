// The star visual's record for the body renderer: filled from the frame,
// the radius and the appearance words for the view's camera, then handed
// to the renderer with its star binder; nothing goes to a view that draws
// no bodies or a renderer without a star binder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "galaxy/bodyrender/star_render_record.h"
#include "galaxy/bodyrender/star_visual.h"

namespace {

class NullStarBinder final : public BodyNodeBinder {
 public:
  uint32_t PassMask(const BodyGroupNode&) const override { return 0x6; }
  bool HasBodyParameters() const override { return true; }
  void WriteBodyParameters(const oVector4&, const oVector4&, float, float) override {}
  void Draw(BodyGroupNode&, uint32_t) override {}
};

class NodeRenderer final : public IBodyRenderer {
 public:
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription&) override { return nullptr; }
  void RegisterBodyItem(AtmosphereInstance*) override {}
  void RemoveBodyItem(AtmosphereInstance*) override {}
  void SubmitToView(const BodyRenderView&, AtmosphereInstance*) override {}
  o3dTexture* DefaultTexture() const override { return nullptr; }
  void SubmitNode(const BodyRenderView& view, BodyGroupNode* node) override {
    views.push_back(view.view);
    nodes.push_back(node);
  }
  BodyNodeBinder* StarNodeBinder() const override { return binder; }

  BodyNodeBinder* binder = nullptr;
  std::vector<const void*> views;
  std::vector<BodyGroupNode*> nodes;
};

StarAppearanceRecord NumberedAppearance() {
  // Word k holds k / 100, so each value shows which word fed it.
  StarAppearanceRecord appearance;
  for (uint32_t k = 0; k < StarAppearanceRecord::kWords; ++k) appearance.SetFloat(k, static_cast<float>(k) / 100.0f);
  return appearance;
}

TEST(StarRecordTest, TheRecordTakesItsValuesFromTheAppearanceWordsAndGoesToTheRenderersStarBinder) {
  struct Case {
    const char* name;
    uint8_t layerFlag;
    float brightness;
    float b;  // word 34 in a map layer, else 1
    float c;  // word 39 in a map layer, else 1
  };
  const Case cases[] = {{"in flight", 0, 1.0f, 1.0f, 1.0f}, {"map layer", 1, 0.7f, 0.34f, 0.39f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StarVisualSetup setup;
    setup.radius[0] = 10.0;
    setup.layerFlag = k.layerFlag;
    StarVisual visual(NumberedAppearance(), setup, MakeBodyContainer(10.0));
    visual.brightness = k.brightness;
    visual.frame.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
    visual.hotspots.push_back({true, oVector4(1.0f, 0.0f, 0.0f, 0.0f)});
    visual.hotspots.push_back({false, oVector4(0.0f, 1.0f, 0.0f, 0.0f)});
    BodySceneNode node(visual.Container());
    node.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
    visual.Container()->AttachNode(&node);
    NullStarBinder binder;
    NodeRenderer renderer;
    renderer.binder = &binder;
    visual.SetBodyRenderer(&renderer);
    int scene = 0;
    BodyRenderView view;
    view.view = &scene;
    visual.SubmitToView(view);

    StarRenderRecord& s = visual.StarRecord();
    ASSERT_EQ(renderer.nodes, std::vector<BodyGroupNode*>{&s});
    EXPECT_EQ(renderer.views, std::vector<const void*>{&scene});
    EXPECT_EQ(s.binder, &binder);
    EXPECT_EQ(s.centre.z(), 1000.0f);
    EXPECT_EQ(s.radius, 10.0f);
    // 2 asin(10 / 1000) over a quarter turn.
    EXPECT_NEAR(s.projectedSize, 2.0f * std::asin(0.01f) / 1.5707964f, 1e-6f);
    EXPECT_EQ(s.layerFlag, k.layerFlag);
    EXPECT_FLOAT_EQ(s.starColour.x(), 0.35f);
    EXPECT_FLOAT_EQ(s.starColour.z(), 0.37f);
    EXPECT_FLOAT_EQ(s.artistColour.x(), 0.67f);
    EXPECT_FLOAT_EQ(s.coronaArtistColour.x(), 0.64f);
    EXPECT_FLOAT_EQ(s.edgeColour.x(), 0.74f);
    EXPECT_FLOAT_EQ(s.overallBrightness, 0.30f * k.brightness * k.b);
    EXPECT_FLOAT_EQ(s.burnColourWeight, 0.31f * k.brightness * k.b);
    EXPECT_FLOAT_EQ(s.baseColourWeight, 0.32f * k.b);
    EXPECT_FLOAT_EQ(s.particleDistortion, 0.41f * k.c);
    EXPECT_FLOAT_EQ(s.coronaGlowFallOff, 0.43f);
    EXPECT_FLOAT_EQ(s.coronaDistortionFallOff, 0.53f);
    EXPECT_FLOAT_EQ(s.edgeGeometryHeight, 0.96f);
    EXPECT_FLOAT_EQ(s.glareSizeFar, 0.23f);
    EXPECT_FLOAT_EQ(s.coronaSize.w(), 0.19f);
    // One billboard, at the active hotspot: the centre plus x times r.
    ASSERT_EQ(s.hotspotTransforms.size(), 1u);
    EXPECT_EQ(s.hotspotTransforms[0].translation.x(), 10.0f);
    EXPECT_EQ(s.hotspotTransforms[0].translation.z(), 1000.0f);
    // The star's own mesh is drawn with its placed node's record.
    EXPECT_TRUE(node.IsPlaced());
    EXPECT_EQ(std::memcmp(s.instanceRecord, &node.InstanceRecord(), sizeof(BodyInstanceRecord)), 0);
  }
}

TEST(StarRecordTest, NothingIsSubmittedToAViewWithoutBodiesOrARendererWithoutAStarBinder) {
  StarVisualSetup setup;
  setup.radius[0] = 10.0;
  StarVisual visual(NumberedAppearance(), setup, MakeBodyContainer(10.0));
  NodeRenderer renderer;
  visual.SetBodyRenderer(&renderer);
  BodyRenderView view;
  visual.SubmitToView(view);  // no star binder yet
  EXPECT_TRUE(renderer.nodes.empty());
  NullStarBinder binder;
  renderer.binder = &binder;
  BodyViewOptions options;
  options.drawBodies = false;
  view.options = &options;
  visual.SubmitToView(view);
  EXPECT_TRUE(renderer.nodes.empty());
  options.drawBodies = true;
  visual.SubmitToView(view);
  EXPECT_EQ(renderer.nodes.size(), 1u);
}

TEST(StarRecordTest, TheLensFlaresGlareFadeIsHalfAtAFiftiethAndGoneFromAQuarter) {
  const struct {
    float angular, fade;
  } cases[] = {{0.05f, 0.5f}, {0.15f, 0.25f}, {0.25f, 0.0f}, {0.6f, 0.0f}, {-0.15f, 1.0f}, {0.0f, 0.625f}};
  for (const auto& c : cases) EXPECT_NEAR(StarVisual::GlareFade(c.angular), c.fade, 1e-6f) << c.angular;
}

}  // namespace
