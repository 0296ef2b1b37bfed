/*
 * Checks the command program the pipeline builds from its nodes, and what running it does on the
 * device. BeginFrame builds the program and Execute runs it, so some tests inspect the opcodes
 * without executing, while others run frames and look at what the nodes saw, at the recorded calls
 * or at locked texels. The recorder's counts and the log's line count keep growing, which is why
 * tests take a reading first and compare against it afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "renderer_fixture.h"
#include "src/core/o3d/o3d_surface.h"

namespace renderer_test {
namespace {

class RenderPassTest : public PipelineTest {
 protected:
  // One complete frame. Tests that need something between the build and the run, such as a reading
  // of the counters, make the three calls themselves.
  void Frame() {
    pipeline->BeginFrame();
    pipeline->Execute();
    pipeline->EndFrame();
  }
  // Counts colour views only; depth clears are a separate call and need their own count.
  uint64_t Clears() const { return recorder.Count(sd3d::Call::ClearRenderTargetView); }
};

TEST_F(RenderPassTest, AFailedBuildRunsNothingAndBindsNothing) {
  // A width of zero is what makes the build fail.
  TestNode* n = Node(0, 16);
  pipeline->SetRoot(n, nullptr);
  const uint64_t mark = recorder.Mark();
  Frame();
  EXPECT_EQ(n->renders, 0);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::OMSetRenderTargets}).empty());
  // After a failed build the counter stands at 1, whereas a complete run takes it to the length of
  // the program, as the next test checks.
  EXPECT_EQ(pipeline->Runner()->Counter(), 1u);
}

TEST_F(RenderPassTest, ANodeDrawsWithItsTargetsBoundAndClearedOnce) {
  TestNode* n = Node(32, 32, o3dFormat_R8G8B8A8un_In32, "n");
  n->SetSecondaryFlag(true);
  // Colour slot 0 and depth are cleared together, but Clears counts colour views, so one clear is
  // expected below.
  n->SetClearValues(0x1 | RenderNode::kClearDepth, 0xFF00FF00u, 1.0f, 0, false);
  pipeline->SetRoot(n, nullptr);
  const uint64_t clears = Clears();
  Frame();
  ASSERT_EQ(n->renders, 1);
  EXPECT_EQ(n->beganCount, 1u);
  EXPECT_EQ(n->colourSeen[0], n->targets[0].renderSurface);
  EXPECT_EQ(n->depthSeen, n->depthSurface);
  EXPECT_TRUE(n->targets[0].renderSurface->HasResource());
  EXPECT_EQ(Clears(), clears + 1);
  // The order matters: Render is entered first, and the targets are bound after that.
  EXPECT_EQ(log, (std::vector<std::string>{"render n", "bound n"}));
  // The whole program ran.
  EXPECT_EQ(pipeline->Runner()->Counter(), pipeline->Runner()->Program().Count());
}

TEST_F(RenderPassTest, ANodeDrawsIntoItsRectangleAndAWholeTargetClearCoversTheRest) {
  // A node drawing into the right half of its target: a plain clear stays
  // inside the rectangle (drawn as a quad), a whole-target clear clears the
  // views; either way the node draws with its rectangle's viewport.
  struct Case {
    // With whole false, no view may be cleared: ClearRenderTargetView ignores the viewport and
    // would wipe the left half too. The quad keeps to the rectangle.
    bool whole;
    // Used for colour and for depth alike, since the clear flags ask for both.
    uint64_t viewClears;
    bool quad;
  };
  for (const Case c : {Case{false, 0, true}, Case{true, 1, false}}) {
    TestNode* n = Node(32, 16, o3dFormat_R8G8B8A8un_In32, "n");
    n->SetSecondaryFlag(true);
    n->SetTargetRect(16, 0, 16, 16);
    n->SetClearValues(0x1 | RenderNode::kClearDepth, 0xFF000000u, 1.0f, 0, false, c.whole);
    pipeline->SetRoot(n, nullptr);
    const uint64_t colour = Clears();
    const uint64_t depth = recorder.Count(sd3d::Call::ClearDepthStencilView);
    const uint64_t draws = recorder.Count(sd3d::Call::Draw);
    Frame();
    ASSERT_EQ(n->renders, 1) << c.whole;
    EXPECT_EQ(Clears() - colour, c.viewClears) << c.whole;
    EXPECT_EQ(recorder.Count(sd3d::Call::ClearDepthStencilView) - depth, c.viewClears) << c.whole;
    // The whole-target case expects no Draw at all, so this relies on TestNode issuing none in its
    // own Render.
    EXPECT_EQ(recorder.Count(sd3d::Call::Draw) > draws, c.quad) << c.whole;
    const o3dViewport& v = n->viewportSeen;
    EXPECT_EQ(std::vector<uint32_t>({v.x, v.y, v.width, v.height}), std::vector<uint32_t>({16, 0, 16, 16})) << c.whole;
  }
}

TEST_F(RenderPassTest, ClearInSetupHappensOnceBeforeTargetsAreBound) {
  TestNode* n = Node(32, 32, o3dFormat_R8G8B8A8un_In32, "n");
  n->SetClearValues(0x1, 0xFF0000FFu, 1.0f, 0, true);
  pipeline->SetRoot(n, nullptr);
  // Builds the program without running it; the reading of the clear count is taken afterwards, so
  // the next frame alone accounts for the difference.
  pipeline->BeginFrame();
  pipeline->EndFrame();
  const std::vector<uint32_t> ops = Opcodes();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), kPassOpClearNow), 1);
  const uint64_t clears = Clears();
  Frame();
  EXPECT_EQ(Clears(), clears + 1);
  // Per-slot colours take the same rule.
  n->uniformClearValues = 0;
  Frame();
  EXPECT_EQ(Clears(), clears + 2);
}

TEST_F(RenderPassTest, AnInactiveNodeIsStillBoundClearedResolvedAndMipped) {
  RecordingEffect effect;
  pipeline->Runner()->SetEffectBinder(&effect);
  TestNode* n = Node(64, 64, o3dFormat_R8G8B8A8un_In32, "n");
  // Four samples here and a linked reader below are what give the node a resolve texture.
  n->SetTargetSize(64, 64, o3dFormat_R8G8B8A8un_In32, 4);
  n->SetClearValues(0x1, 0xFF0000FFu, 1.0f, 0, false);
  n->SetActive(false);
  TestNode* reader = Node(64, 64);
  reader->AddInputPort();
  pipeline->Link(n, 1, reader, 2);
  pipeline->SetRoot(reader, nullptr);
  pipeline->BeginFrame();
  ASSERT_TRUE(observer.results.back());
  ASSERT_NE(n->targets[0].resolveTexture, nullptr);
  // Read after BeginFrame, so work done while building is not counted.
  const uint64_t clears = Clears();
  const uint64_t resolves = recorder.Count(sd3d::Call::ResolveSubresource);
  pipeline->Execute();
  pipeline->EndFrame();
  // Being inactive skips the node's Render and nothing else. The reader still runs and samples
  // this target, which would otherwise hold old contents.
  EXPECT_EQ(n->renders, 0);
  EXPECT_EQ(reader->renders, 1);
  // At least one, as the reader may clear its own target as well.
  EXPECT_GE(Clears(), clears + 1);
  EXPECT_EQ(recorder.Count(sd3d::Call::ResolveSubresource), resolves + 1);
}

TEST_F(RenderPassTest, EverySlotResolvesItsOwnTarget) {
  TestNode* n = Node(16, 16);
  RenderTargetDescription d;
  d.SetCount(6);
  for (uint32_t j = 0; j < 6; ++j) d.formats[j] = o3dFormat_B8G8R8A8un_In32;
  d.width = d.height = 16;
  d.sampleCount = 4;
  n->SetTargetDescription(d);
  // The fields are written directly: zero here selects the per-slot colours, and 0x3F sets one
  // clear bit for each of the six slots.
  n->uniformClearValues = 0;
  n->clearFlags = 0x3F;
  for (uint32_t j = 0; j < 6; ++j) {
    const float c[4] = {static_cast<float>(j) / 8.0f, 0.0f, 0.0f, 1.0f};
    for (int k = 0; k < 4; ++k) n->clearColourFloats[j][k] = c[k];
  }
  TestNode* reader = Node(16, 16);
  pipeline->AddNodeInput(n, reader);  // every slot readable: resolve textures
  pipeline->SetRoot(reader, nullptr);
  const uint64_t resolves = recorder.Count(sd3d::Call::ResolveSubresource);
  const uint32_t lines = o3dLogLineCount();
  Frame();
  ASSERT_TRUE(observer.results.back());
  // Slots 0-3 and 5 resolve their own multisampled targets; slot 4 would
  // name the depth target in the device's copy, so it is left (reported once).
  EXPECT_EQ(recorder.Count(sd3d::Call::ResolveSubresource), resolves + 5);
  EXPECT_EQ(o3dLogLineCount(), lines + 1);
  Frame();
  // The second frame skips slot 4 again without adding a line, so the report does not repeat with
  // each frame.
  EXPECT_EQ(o3dLogLineCount(), lines + 1);
  for (uint32_t j = 0; j < 6; ++j) EXPECT_NE(n->targets[j].resolveTexture, nullptr) << j;
}

TEST_F(RenderPassTest, ASlotsOwnClearColourIsPackedWhenItFitsAndClearsThatSlot) {
  struct Case {
    float colour[4];
    bool floatOnly;
    uint32_t packed;  // ARGB when it fits
  };
  // Each component is scaled by 255 and rounded: 0.5 gives 127.5 and so 0x80, 0.25 gives 63.75 and
  // so 0x40. A component outside 0 to 1 cannot be packed, so the slot is marked as float only and
  // its packed value stays as it was.
  const Case cases[] = {
      {{0.5f, 0.25f, 1.0f, 1.0f}, false, 0xFF8040FFu},
      {{0.0f, 0.0f, 0.0f, 0.0f}, false, 0x00000000u},
      {{1.5f, 0.0f, 0.0f, 1.0f}, true, 0x12345678u},
      {{0.0f, -0.25f, 0.0f, 1.0f}, true, 0x12345678u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour[0]);
    TestNode* n = Node(4, 4);
    // Writes a recognisable colour into the packed slots first, so that a packed value left alone
    // can be told from one that was replaced.
    n->SetClearValues(0x1, 0x12345678u, 1.0f, 0, false);
    n->SetClearColour(2, c.colour);
    EXPECT_EQ(n->clearFloatOnly[2] != 0, c.floatOnly);
    EXPECT_EQ(n->clearColours[2], c.packed);
    // The floats are stored unchanged in both cases, even when a packed form exists.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(n->clearColourFloats[2][k], c.colour[k]);
    EXPECT_EQ(n->uniformClearValues, 0);
    n->SetClearColour(RenderTargetDescription::kSlots, c.colour);  // no such slot: nothing
  }
  // Two targets cleared each with its own colour.
  TestNode* n = Node(8, 8);
  RenderTargetDescription d;
  d.SetCount(2);
  d.formats[0] = d.formats[1] = o3dFormat_R8G8B8A8un_In32;
  d.width = d.height = 8;
  n->SetTargetDescription(d);
  n->SetClearValues(0x3, 0xFF000000u, 1.0f, 0, false);
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  // Comes after SetClearValues, which gives both slots black; this replaces slot 1 alone and turns
  // the shared colour off.
  n->SetClearColour(1, green);
  pipeline->SetRoot(n, nullptr);
  Frame();
  ASSERT_TRUE(observer.results.back());
  const uint32_t expected[2] = {0xFF000000u, 0xFF00FF00u};  // bytes r, g, b, a
  for (uint32_t j = 0; j < 2; ++j) {
    o3dSurface* surface = n->targets[j].renderSurface;
    ASSERT_NE(surface, nullptr);
    const o3dLockedRect locked = surface->Lock(nullptr, 0);
    ASSERT_NE(locked.bits, nullptr);
    uint32_t texel;
    // Row 3, and 12 bytes into it at four bytes per texel: the texel at (3, 3).
    std::memcpy(&texel, static_cast<const uint8_t*>(locked.bits) + 3 * locked.pitch + 12, 4);
    surface->Unlock();
    EXPECT_EQ(texel, expected[j]) << j;
  }
}

TEST_F(RenderPassTest, AMipPassDrawsEveryLowerLevel) {
  RecordingEffect effect;
  pipeline->Runner()->SetEffectBinder(&effect);
  // Width 64 with a mip pass: 64 → 32 → 16 → 8 → 4, five levels.
  TestNode* n = Node(64, 64);
  n->mipPass = 1;
  TestNode* reader = Node(64, 64);
  reader->AddInputPort();
  pipeline->Link(n, 1, reader, 2);
  pipeline->SetRoot(reader, nullptr);
  Frame();
  ASSERT_EQ(n->targets[0].texture->Levels(), 5u);
  std::vector<std::string> levels;
  int draws = 0;
  for (const std::string& c : effect.calls) {
    if (c.rfind("int ", 0) == 0) levels.push_back(c);
    if (c == "draw") ++draws;
  }
  // Level 0 is the source image, so five levels take four draws. Each draw reads the level above
  // its target, which makes the last source level 3 and the last target 4 x 4.
  EXPECT_EQ(draws, 4);
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_EQ(levels.back(), "int " + std::to_string(PipelineEffectBinder::kSrcMipLevel) + " 3");
  EXPECT_NE(std::find(effect.calls.begin(), effect.calls.end(),
                      "vector " + std::to_string(PipelineEffectBinder::kScreenSizes) + " 4x4"),
            effect.calls.end());
  EXPECT_NE(std::find(effect.calls.begin(), effect.calls.end(), "apply 6"), effect.calls.end());
  // Selects another pass of the effect: 7 is applied where 6 was before. The calls are cleared so
  // that the first frame's entries cannot satisfy the check.
  n->mipBleed = 1;
  effect.calls.clear();
  Frame();
  EXPECT_NE(std::find(effect.calls.begin(), effect.calls.end(), "apply 7"), effect.calls.end());
}

TEST_F(RenderPassTest, ChainedNodesKeepTheDepthBound) {
  TestNode* first = Node(32, 32);
  first->SetSecondaryFlag(true);
  TestNode* second = Node(32, 32);
  // Linking port 0 to port 0 hands the targets on: the second node draws with the first one's
  // depth surface, though the secondary flag is set on the first alone.
  pipeline->Link(first, 0, second, 0);
  pipeline->SetRoot(second, nullptr);
  pipeline->BeginFrame();
  pipeline->EndFrame();
  ASSERT_TRUE(observer.results.back());
  int unbindsOfFirst = 0, unbindsOfSecond = 0;
  // The unbind belongs after the last node of the chain. One emitted for the first node would take
  // the depth surface away before the second has drawn.
  for (const PassCommand& c : pipeline->Runner()->Program()) {
    if (c.opcode != kPassOpUnbindDepthIfAny) continue;
    (c.node == first ? unbindsOfFirst : unbindsOfSecond)++;
  }
  EXPECT_EQ(unbindsOfFirst, 0);
  EXPECT_EQ(unbindsOfSecond, 1);
  Frame();
  EXPECT_EQ(second->depthSeen, first->depthSurface);
  EXPECT_NE(first->depthSurface, nullptr);
}

TEST_F(RenderPassTest, ANodeThatNeverBeginsStillLetsTheFrameRun) {
  TestNode* careless = Node(32, 32, o3dFormat_R8G8B8A8un_In32, "careless");
  // Makes the node's Render return without calling Begin on the runner.
  careless->callBegin = false;
  TestNode* last = Node(32, 32, o3dFormat_R8G8B8A8un_In32, "last");
  pipeline->AddNodeInput(careless, last);
  pipeline->SetRoot(last, nullptr);
  const uint32_t lines = o3dLogLineCount();
  Frame();
  Frame();
  EXPECT_EQ(careless->renders, 2);
  EXPECT_EQ(last->renders, 2);
  // Two frames, one line: the message appears the first time and is not repeated, while both nodes
  // go on rendering in each frame.
  EXPECT_EQ(o3dLogLineCount(), lines + 1);
  EXPECT_NE(o3dLastLogLine().find("without beginning"), std::string::npos);
}

TEST_F(RenderPassTest, ProgramOfOneNode) {
  TestNode* n = Node(32, 32);
  n->SetSecondaryFlag(true);
  n->viewportFromRect = 1;
  pipeline->SetRoot(n, nullptr);
  pipeline->BeginFrame();
  pipeline->EndFrame();
  // Pins the exact order for a single node as plain numbers, so renumbering, adding or moving an
  // opcode in the build makes this list differ and it has to be updated along with that change.
  const std::vector<uint32_t> expected = {4, 4, 4, 4, 4, 4, 4, 4, 13, 0, 5, 2, 3, 1, 7, 20, 21, 20};
  EXPECT_EQ(Opcodes(), expected);
}

}  // namespace
}  // namespace renderer_test
