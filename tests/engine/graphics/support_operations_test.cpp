/*
 * Tests three independent helpers: unlinking a node's ports, a chain of half-size targets, and the
 * progress record of a stepwise capture. Only the target chain needs a device; the link test uses
 * a pipeline without one, and the progress test works on plain values.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/capture_progress.h"
#include "engine/graphics/post_target_chain.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/renderer/render_node.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

// A concrete node with nothing to render, since only its port lists matter here.
class PlainNode : public RenderNode {
 public:
  using RenderNode::RenderNode;
  void Render(oFragmentPipelineThreadManager*) override {}
};

TEST(PipelineLinksTest, DetachAllInputsAndOutputsUnlinkBothEnds) {
  RenderPipeline pipeline(nullptr, nullptr);
  PlainNode a(&pipeline), b(&pipeline), c(&pipeline), d(&pipeline);
  pipeline.Link(&a, 1, &c, 1);
  pipeline.Link(&b, 0, 3, &c, 1, 5);  // a second keyed input on one port
  pipeline.Link(&b, 1, &c, 0);
  pipeline.Link(&c, 1, &d, 0);
  pipeline.Link(&c, 1, 2, &d, 1, -1);

  DetachAllInputs(&c, &pipeline);
  // A link is recorded at both of its ends, so the lists of a and b must be emptied along with
  // those of c.
  for (uint32_t p = 0; p < c.inputPorts.Count(); ++p) EXPECT_EQ(c.inputPorts[p].Count(), 0u) << p;
  for (PlainNode* n : {&a, &b}) {
    for (uint32_t p = 0; p < n->outputPorts.Count(); ++p) EXPECT_EQ(n->outputPorts[p].Count(), 0u) << p;
  }
  EXPECT_EQ(c.outputPorts[1].Count(), 2u);  // outputs untouched

  DetachAllOutputs(&c, &pipeline);
  EXPECT_EQ(c.outputPorts[1].Count(), 0u);
  for (uint32_t p = 0; p < d.inputPorts.Count(); ++p) EXPECT_EQ(d.inputPorts[p].Count(), 0u) << p;

  // A null node or a null pipeline must be tolerated; it is enough that the calls return.
  DetachAllInputs(nullptr, &pipeline);
  DetachAllOutputs(&c, nullptr);
}

class PostTargetChainTest : public o3d_test::DrawTest {};

TEST_F(PostTargetChainTest, SevenHalfSizeTargetsMadeOncePerSize) {
  PostTargetChain chain(device);
  // Odd sizes are halved rounding up: 1279 gives 640 and 719 gives 360, just as 33 gives 17 below.
  chain.Resize(1279, 719);
  ASSERT_TRUE(chain.Exists());
  o3dTexture* first = chain.Texture(0);
  for (uint32_t i = 0; i < PostTargetChain::kTargets; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(chain.Texture(i), nullptr);
    EXPECT_EQ(chain.Texture(i)->Width(), 640u);
    EXPECT_EQ(chain.Texture(i)->Height(), 360u);
    EXPECT_NE(chain.Surface(i), nullptr);
  }
  const uint64_t charged = chain.Charged();
  EXPECT_GT(charged, 0u);

  chain.Resize(1279, 719);  // same size: nothing
  // The same pointer and the same charge show that nothing was made again.
  EXPECT_EQ(chain.Texture(0), first);
  EXPECT_EQ(chain.Charged(), charged);

  chain.Resize(64, 33);
  EXPECT_EQ(chain.Texture(6)->Width(), 32u);
  EXPECT_EQ(chain.Texture(6)->Height(), 17u);
  chain.Release();
  EXPECT_FALSE(chain.Exists());
  EXPECT_EQ(chain.Charged(), 0u);
  EXPECT_EQ(chain.Texture(0), nullptr);
}

TEST(CaptureProgressTest, UpdateTakesTheSettingsKeepsStepBitsAndRestarts) {
  CaptureProgress progress;
  progress.doneMask = 0xFF;
  const uint32_t settings[3] = {1, 3, 0};
  progress.Update(settings, 1);
  EXPECT_EQ(progress.index, 1u);
  EXPECT_EQ(progress.stepCount, 3u);
  // Three steps keep the low three bits: 0xFF & 0x07. All of them are set, so the capture counts
  // as finished.
  EXPECT_EQ(progress.doneMask, 0x07);  // only the step-count bits stay
  EXPECT_EQ(progress.state, 1u);
  EXPECT_TRUE(progress.Finished());

  const uint32_t restart[3] = {2, 3, 0x101};
  progress.Update(restart, 0);
  // Index 2 stands for bit 2, so 0x07 without 0x04 leaves 0x03 and one step is open again.
  EXPECT_EQ(progress.doneMask, 0x03);  // the index's bit is cleared
  EXPECT_EQ(progress.state, 2u);
  EXPECT_FALSE(progress.Finished());

  struct Row {
    uint32_t steps;
    uint8_t bits;
  };
  // The mask has eight bits, so 8 and 40 steps both keep 0xFF, and zero steps keep nothing.
  const Row rows[] = {{0, 0x00}, {1, 0x01}, {7, 0x7F}, {8, 0xFF}, {40, 0xFF}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.steps);
    CaptureProgress p;
    p.doneMask = 0xFF;
    const uint32_t s[3] = {200, row.steps, 1};  // an index beyond the mask clears nothing
    p.Update(s, 1);
    EXPECT_EQ(p.doneMask, row.bits);
  }
}

}  // namespace
