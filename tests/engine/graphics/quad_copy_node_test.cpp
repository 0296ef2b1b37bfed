// The quad copy node draws user-interface layer 0 shifted by its x offset,
// negated for the second eye, and nothing while its skip flag is set.
#include "engine/graphics/quad_copy_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_layer_drawer.h"

namespace {

class RecordingKit final : public UILayerDrawer {
 public:
  struct Call {
    int32_t layer;
    float x, y;
    bool withState, withScale;
  };
  void DrawLayer(o3dSurface*, o3dSurface*, const void*, int32_t layer, const UiRenderState* state, float x, float y,
                 const float* scale) override {
    calls.push_back({layer, x, y, state != nullptr, scale != nullptr});
  }
  std::vector<Call> calls;
};

TEST(QuadCopyNodeTest, LayerZeroIsDrawnAtTheEyesOffsetUnlessSkipped) {
  RecordingKit kit;
  UILayerDrawer::SetInstance(&kit);
  RenderPipeline pipeline(nullptr, nullptr);
  struct Case {
    int32_t eye;
    bool skip;
    bool drawn;
    float x;
  };
  const Case cases[] = {
      {0, false, true, 12.5f}, {1, false, true, -12.5f}, {0, true, false, 0.0f}, {1, true, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye * 10 + (c.skip ? 1 : 0));
    QuadCopyNode node(&pipeline, c.eye);
    EXPECT_EQ(node.placementMode, QuadCopyNode::kStartPlacementMode);
    node.xOffset = 12.5f;
    node.skip = c.skip;
    kit.calls.clear();
    node.Render(nullptr);
    ASSERT_EQ(kit.calls.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_EQ(kit.calls[0].layer, QuadCopyNode::kLayer);
      EXPECT_EQ(kit.calls[0].x, c.x);
      EXPECT_EQ(kit.calls[0].y, 0.0f);
      EXPECT_FALSE(kit.calls[0].withState) << "the kit's own defaults";
      EXPECT_FALSE(kit.calls[0].withScale);
    }
  }
  UILayerDrawer::SetInstance(nullptr);
}

}  // namespace
