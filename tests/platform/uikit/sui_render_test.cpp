/*
 * Checks the parts of the UI renderer that need no graphics device: vertex layouts, mesh cache
 * ageing, viewport clipping and the frame and stack bookkeeping in the HAL base. Cache and
 * QuietHAL fill in the abstract backend calls with stubs, so what the tests observe comes from the
 * base classes. The cache test drives the lists directly, one EndFrame per simulated frame. The
 * HAL test installs a Recorder first, because unbalanced stacks are reported there and not through
 * a return value.
 */
#include "platform/uikit/sui_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/uikit/sui_recorder.h"

namespace sui {
namespace {

// An offset of ~0u means the format lacks that element. Position 0 takes 4 bytes and position 1
// takes 8; batching adds 4 bytes of factors where the fill has none. The batched
// kFillUVTextureAlphaVColor adds up as 4 position + 4 colour + 4 factors + 8 UV = 20.
TEST(SuiVertexFormats, LayoutsByFillPositionAndBatching) {
  const struct {
    uint32_t fill, position;
    bool batched;
    uint32_t stride, colour, factors, uv;
  } cases[] = {
      {kFillSolid, 0, false, 4, ~0u, ~0u, ~0u},           {kFillSolid, 0, true, 8, ~0u, 4, ~0u},
      {kFillVColorEAlpha, 1, false, 16, 8, 12, ~0u},      {kFillTexture2, 0, false, 8, ~0u, 4, ~0u},
      {kFillUVTextureAlphaVColor, 0, true, 20, 4, 8, 12}, {kFillUVTexture, 1, false, 16, ~0u, ~0u, 8},
  };
  for (const auto& c : cases) {
    const VertexFormat* f = VertexFormat::For(c.fill, c.position, c.batched);
    ASSERT_NE(f, nullptr) << c.fill;
    EXPECT_EQ(f->stride, c.stride) << c.fill;
    EXPECT_EQ(f->Offset(kElementColour), c.colour) << c.fill;
    EXPECT_EQ(f->Offset(kElementFactors), c.factors) << c.fill;
    EXPECT_EQ(f->Offset(kElementUV), c.uv) << c.fill;
    EXPECT_EQ(f->fillGroup, c.fill);
  }
  // Group 13 belongs to the mask-clear format, which For refuses to look up; MaskClear is the way
  // to reach it.
  EXPECT_EQ(VertexFormat::For(13, 0, false), nullptr);
  EXPECT_EQ(VertexFormat::For(kFillSolid, 2, false), nullptr);
  EXPECT_EQ(VertexFormat::MaskClear()->fillGroup, 13);
}

class Cache final : public MeshCache {
 public:
  bool SetParams(const MeshCacheParams& p) override {
    params_ = p;
    return true;
  }
  // Nothing can be allocated here, so the ageing test supplies its own items.
  MeshAllocResult AllocCacheItem(MeshCacheItem**, uint32_t, uint32_t, const VertexFormat*) override {
    return kMeshAllocNoSpace;
  }
  bool LockBuffers() override { return true; }
  void UnlockBuffers() override {}
  void Evict(MeshCacheItem* item) override { Forget(item); }
  void ClearCache() override {}
};

TEST(SuiMeshCache, ListsAgeByFrameOldestFirst) {
  Cache cache;
  // Sized up front, since the cache holds pointers to the elements and a growing vector would move
  // them. Keys are index + 1, so Find(2) looks for items[1].
  std::vector<MeshCacheItem> items(4);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].bytes = 100 * static_cast<uint32_t>(i + 1);
    cache.MoveToList(&items[i], MeshCache::kListThisFrame);
    cache.Remember(i + 1, &items[i]);
  }
  EXPECT_EQ(cache.ListBytes(MeshCache::kListThisFrame), 1000u);
  cache.EndFrame();
  EXPECT_EQ(cache.ListCount(MeshCache::kListPrevFrame), 4u);
  // Two meshes drawn again, then another frame ends.
  cache.MoveToList(&items[2], MeshCache::kListThisFrame);
  cache.MoveToList(&items[0], MeshCache::kListThisFrame);
  cache.EndFrame();
  // Items 1 and 3 were not drawn again, so they age once more and keep their order. Items 2 and 0
  // sit one list younger, in the order they were redrawn, with 300 + 100 = 400 bytes.
  EXPECT_EQ(cache.ListCount(MeshCache::kListOlder), 2u);
  EXPECT_EQ(cache.Oldest(MeshCache::kListOlder), &items[1]);
  EXPECT_EQ(cache.Newest(MeshCache::kListOlder), &items[3]);
  EXPECT_EQ(cache.Oldest(MeshCache::kListPrevFrame), &items[2]);
  EXPECT_EQ(cache.ListBytes(MeshCache::kListPrevFrame), 400u);
  cache.Evict(&items[1]);
  EXPECT_EQ(cache.Find(2), nullptr);
  EXPECT_EQ(cache.Find(4), &items[3]);
  // The older list held 200 + 400 bytes; evicting items[1] leaves 400. A list value of 0 marks an
  // item that is in no list.
  EXPECT_EQ(cache.ListBytes(MeshCache::kListOlder), 400u);
  EXPECT_EQ(items[1].list, 0u);
}

TEST(SuiViewport, ScissorClipsAndMayEmpty) {
  Viewport v;
  v.left = 10;
  v.top = 20;
  v.width = 100;
  v.height = 50;
  EXPECT_EQ(v.ClippedRect(), (Rect{10, 20, 110, 70}));
  v.flags = Viewport::kUseScissor;
  v.scissorLeft = 50;
  v.scissorTop = 0;
  v.scissorWidth = 200;
  v.scissorHeight = 40;
  // The scissor spans 50 to 250 by 0 to 40 and the viewport 10 to 110 by 20 to 70; their overlap
  // is 50 to 110 by 20 to 40.
  EXPECT_EQ(v.ClippedRect(), (Rect{50, 20, 110, 40}));
  v.scissorLeft = 500;
  EXPECT_TRUE(v.ClippedRect().IsEmpty());
}

// The base's bookkeeping under a backend that draws nothing.
class QuietHAL final : public HAL {
 public:
  // Set directly, as there is no device to initialise.
  QuietHAL() { halState_ = kInitialized; }
  bool BeginScene() override { return true; }
  bool EndScene() override { return true; }
  void CalcViewMatrix(Matrix2x4*, const Rect&, float, float) override {}
  void updateViewport() override {}
  void ClearSolidRectangle(const Rect&, uint32_t) override {}
  RenderTarget* CreateRenderTarget(Texture*, bool) override { return nullptr; }
  RenderTarget* CreateTempRenderTarget(const Size&, bool) override { return nullptr; }
  bool SetRenderTarget(RenderTarget*, bool) override { return false; }
  void PushRenderTarget(const RectF&, RenderTarget*) override {}
  void PopRenderTarget() override {}
  bool createDefaultRenderBuffer() override { return false; }
  void DrawProcessedPrimitive(Primitive*, PrimitiveBatch*, PrimitiveBatch*) override {}
  void DrawProcessedComplexMeshes(ComplexMesh*, const std::vector<HMatrix>&) override {}
  void PushMask_BeginSubmit(MaskPrimitive*) override {}
  void EndMaskSubmit() override {}
  void PopMask() override {}
  void PushBlendMode(BlendPrimitive*) override {}
  void PopBlendMode() override {}
  void applyBlendMode(uint32_t, bool, bool) override {}
  void GetStats(HALStats*, bool) override {}
  TextureManager* GetTextureManager() const override { return nullptr; }
  MeshCache& GetMeshCache() override { return cache; }
  Cache cache;
};

TEST(SuiHALBase, FramesAndUnbalancedStacks) {
  Recorder recorder;
  Install(&recorder);
  QuietHAL hal;
  EXPECT_TRUE(hal.BeginFrame());
  EXPECT_EQ(hal.GetHALState() & HAL::kInFrame, HAL::kInFrame);
  hal.beginDisplay(BeginDisplayData{});
  hal.NoteStacks(1, 1, 0);
  hal.NoteStacks(-1, -1, 0);
  hal.endDisplay();
  EXPECT_TRUE(recorder.Violations().empty());
  hal.beginDisplay(BeginDisplayData{});
  hal.NoteStacks(2, 0, 1);
  // Announced before endDisplay so that the report counts as expected: it still appears in
  // Violations, but not in UnexpectedViolations. Two counts are off, 2 and 1, yet one violation is
  // recorded.
  recorder.ExpectViolation(Rule::UnbalancedHal);
  hal.endDisplay();
  ASSERT_EQ(recorder.Violations().size(), 1u);
  EXPECT_TRUE(recorder.UnexpectedViolations().empty());
  hal.EndFrame();
  EXPECT_EQ(hal.GetHALState() & HAL::kInFrame, 0u);
  EXPECT_EQ(hal.AllocTempRenderTarget(Size{4, 4}), nullptr);  // no texture manager
  // The recorder is a local, so it is uninstalled before it goes out of scope.
  Install(nullptr);
}

}  // namespace
}  // namespace sui
