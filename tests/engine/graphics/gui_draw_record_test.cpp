/*
 * Checks the record that draws a GUI layer: the bytes of its render state and what it passes to
 * the layer drawer for each eye. The fixture registers a recording drawer as the global instance
 * before a test, and the record's Draw finds it there. The drawer copies its arguments during the
 * call, and the tests compare those copies afterwards.
 */
#include "engine/graphics/gui_draw_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/renderer/render_pipeline.h"

namespace {

// A kit that records what it is asked to draw.
class RecordingKit final : public UILayerDrawer {
 public:
  struct Call {
    int32_t layer;
    bool hasState;
    UiRenderState state;
    float x, y;
    bool hasScale;
    float scale[3];
  };
  void DrawLayer(o3dSurface*, o3dSurface*, const void*, int32_t layer, const UiRenderState* state, float x, float y,
                 const float* colourScale) override {
    Call call{};
    call.layer = layer;
    call.hasState = state != nullptr;
    // The state and scale arrive as pointers that may be null. They are copied now because they
    // need not outlive the call, and the two flags keep null apart from zeros.
    if (state != nullptr) call.state = *state;
    call.x = x;
    call.y = y;
    call.hasScale = colourScale != nullptr;
    if (colourScale != nullptr) std::memcpy(call.scale, colourScale, sizeof(call.scale));
    calls.push_back(call);
  }
  std::vector<Call> calls;
};

class GuiDrawRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { UILayerDrawer::SetInstance(&kit); }
  // The global pointer is cleared before the kit, a fixture member, is destroyed.
  void TearDown() override { UILayerDrawer::SetInstance(nullptr); }
  RecordingKit kit;
};

TEST_F(GuiDrawRecordTest, TheRenderStateRecordHoldsItsSixtyFourBytes) {
  GuiDrawRecord record(nullptr);
  uint8_t expected[64] = {};
  auto put = [&expected](uint32_t at, uint32_t v) { std::memcpy(expected + at, &v, 4); };
  put(4, 3);
  expected[8] = expected[9] = expected[10] = 1;
  put(24, 2);
  put(40, 2);
  put(48, 1);
  put(52, 0x3FFF8);
  const float half = 0.5f;
  std::memcpy(expected + 56, &half, 4);
  expected[60] = 1;
  // Bytes not set above must be zero, so stray contents between the fields fail as well.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(record.renderState.bytes[i], expected[i]) << "byte " << i;
  EXPECT_EQ(record.layer, 1);
}

TEST_F(GuiDrawRecordTest, EyeOneDrawsWithTheNegatedOffsetAndTheBrightnessScalesTheColour) {
  RenderPipeline pipeline(nullptr, nullptr);
  GuiDrawRecord record(&pipeline);
  record.SetXOffset(0.25f);
  record.SetBrightness(0.5f);
  record.Draw(0);
  record.Draw(1);
  ASSERT_EQ(kit.calls.size(), 2u);
  EXPECT_EQ(kit.calls[0].x, 0.25f);
  EXPECT_EQ(kit.calls[1].x, -0.25f);
  for (const RecordingKit::Call& call : kit.calls) {
    EXPECT_EQ(call.layer, 1);
    EXPECT_EQ(call.y, 0.0f);
    ASSERT_TRUE(call.hasState);
    EXPECT_EQ(std::memcmp(call.state.bytes, record.renderState.bytes, 64), 0);
    ASSERT_TRUE(call.hasScale);
    // Brightness multiplies a copy: 10 * 0.5 = 5 reaches the drawer, while the stored scale stays
    // 10. Otherwise the second eye would be drawn at 2.5.
    for (float s : call.scale) EXPECT_EQ(s, 5.0f);
  }
  for (float s : record.storedColourScale) EXPECT_EQ(s, 10.0f);

  UILayerDrawer::SetInstance(nullptr);  // no kit: nothing drawn
  record.Draw(0);
  EXPECT_EQ(kit.calls.size(), 2u);
}

}  // namespace
