#include "galaxy/bodyrender/texture_work_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/bodytextures/astro_texture_job.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

// A tile pass that records its strips; it can be told to fail.
class RecordingPass final : public AstroTilePass {
 public:
  struct Tile {
    uint32_t x, y, width, rows;
    o3dSurface* target0;
  };
  RecordingPass(uint32_t unit, std::vector<Tile>* tiles, bool* destroyed = nullptr)
      : unit_(unit), tiles_(tiles), destroyed_(destroyed) {}
  uint32_t CostUnit() const override { return unit_; }
  void SetTarget(uint32_t index, o3dSurface* surface) override {
    if (index == 0) target0_ = surface;
  }
  bool RenderTile(uint32_t x, uint32_t y, uint32_t width, uint32_t rows, uint32_t flag) override {
    (void)flag;
    if (fails) return false;
    tiles_->push_back({x, y, width, rows, target0_});
    return true;
  }
  bool fails = false;

 private:
  ~RecordingPass() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  uint32_t unit_;
  std::vector<Tile>* tiles_;
  bool* destroyed_;
  o3dSurface* target0_ = nullptr;
};

// A rendering service that reports the GPU record the test sets.
class GpuService final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  bool GetMultiGpuFrameInfo(MultiGpuFrameInfo* out) const override {
    *out = info;
    return valid;
  }
  MultiGpuFrameInfo info;
  bool valid = true;
};

class TextureWorkQueueTest : public o3d_test::DrawTest {
 protected:
  void TearDown() override {
    for (o3dSurface* s : surfaces_) s->Release();
    surfaces_.clear();
    DrawTest::TearDown();
  }
  o3dSurface* Target(uint32_t width, uint32_t height) {
    o3dTexture* t = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, width, height, 1, kO3dTextureRenderTarget));
    o3dSurface* s = t->GetSurface(0, 0);
    surfaces_.push_back(s);
    return s;
  }
  // A committed one-entry batch over a target of the given size.
  AstroTileBatch* Batch(TextureWorkQueue* queue, AstroTilePass* pass, uint32_t width, uint32_t height) {
    AstroTileBatch* batch = queue->CreateWorkItem();
    EXPECT_TRUE(batch->AddEntry(pass, AstroTileBatch::kSurfaceKind, Target(width, height), nullptr, nullptr, nullptr));
    pass->Release();
    batch->Commit();
    return batch;
  }
  std::vector<o3dSurface*> surfaces_;
};

TEST_F(TextureWorkQueueTest, AGeneratorTargetTakesSixteenFramesAndItsNormalMapOne) {
  std::vector<RecordingPass::Tile> tiles;
  TextureWorkQueue queue;
  AstroTileBatch* batch = Batch(&queue, new RecordingPass(1, &tiles), 1024, 1024);
  int frames = 0;
  while (!queue.Empty() && frames < 100) {
    EXPECT_EQ(queue.ProcessQueue(nullptr), 65536u);
    ++frames;
  }
  EXPECT_EQ(frames, 16);
  ASSERT_EQ(tiles.size(), 16u);
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(tiles[i].x, 0u);
    EXPECT_EQ(tiles[i].y, 64 * i);
    EXPECT_EQ(tiles[i].width, 1024u);
    EXPECT_EQ(tiles[i].rows, 64u);
  }
  EXPECT_TRUE(batch->IsFinished());
  EXPECT_EQ(batch->Progress()->completionMask, 1);
  EXPECT_EQ(batch->RefCount(), 1u);  // the queue let its count go
  batch->Release();

  // The real normal pass counts one unit per 16 pixels: all 1024 rows in
  // one frame, even on a device it cannot draw with.
  o3dTexture* height = Keep(device->CreateTexture(o3dFormat_R32f_In32, 1024, 1024, 1, kO3dTextureRenderTarget));
  const float axis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  AstroTileBatch* normal = Batch(&queue, new AstroNormalTilePass(height, 1.0f, axis, NoisePassDevice()), 1024, 1024);
  EXPECT_EQ(queue.ProcessQueue(nullptr), 65536u);
  EXPECT_TRUE(normal->IsFinished());
  EXPECT_TRUE(queue.Empty());
  const int32_t heightRefs = height->RefCount();
  normal->Release();  // the last count: the pass goes and lets the height go
  EXPECT_EQ(height->RefCount(), heightRefs - 1);
}

TEST_F(TextureWorkQueueTest, SmallBudgetsSpendNothingAndLeaveTheEntryAsItWas) {
  for (uint32_t edge : {0u, 16u, 32u}) {
    SCOPED_TRACE(edge);
    std::vector<RecordingPass::Tile> tiles;
    TextureWorkQueue queue;
    queue.SetTileEdge(edge);  // clamped to 32: 1024 units, below one row of 2048
    EXPECT_EQ(queue.TileEdge(), 32u);
    AstroTileBatch* batch = Batch(&queue, new RecordingPass(1, &tiles), 2048, 4);
    EXPECT_EQ(queue.ProcessQueue(nullptr), 0u);
    EXPECT_TRUE(tiles.empty());
    const AstroTileEntry& entry = batch->Progress()->groups[0].entries[0];
    EXPECT_EQ(entry.Y(), 0u);
    EXPECT_EQ(entry.Remaining(), 2048u * 4u);
    batch->Release();
  }
  // A direct step of budget 0 likewise.
  std::vector<RecordingPass::Tile> tiles;
  TextureWorkQueue queue;
  AstroTileBatch* batch = Batch(&queue, new RecordingPass(1, &tiles), 8, 8);
  EXPECT_EQ(batch->Step(0, MultiGpuFrameInfo(), true, 0), 0u);
  EXPECT_TRUE(tiles.empty());
  batch->Release();
}

TEST_F(TextureWorkQueueTest, TwoGpusDrawEveryEntryTwiceAndAResetRedoesThatGpusGroup) {
  std::vector<RecordingPass::Tile> tiles;
  TextureWorkQueue queue;
  queue.SetTileEdge(32);  // 1024 units: 32 rows of 32
  AstroTileBatch* batch = queue.CreateWorkItem();
  auto* first = new RecordingPass(1, &tiles);
  auto* second = new RecordingPass(1, &tiles);
  o3dSurface* a = Target(32, 32);
  o3dSurface* b = Target(32, 64);
  ASSERT_TRUE(batch->AddEntry(first, AstroTileBatch::kSurfaceKind, a, nullptr, nullptr, nullptr));
  ASSERT_TRUE(batch->AddEntry(second, AstroTileBatch::kCloudNormalKind, b, a, nullptr, nullptr));
  first->Release();
  second->Release();
  EXPECT_EQ(batch->FindTarget(AstroTileBatch::kCloudNormalKind, 1), a);
  EXPECT_EQ(batch->FindTarget(AstroTileBatch::kSurfaceKind, 0), a);
  EXPECT_EQ(batch->FindTarget(7, 0), nullptr);
  batch->Commit();

  GpuService service;
  service.info.gpuCount = 2;
  // Frames alternate GPUs: GPU 0 draws a (one frame) then b (two frames).
  const uint32_t order[] = {0, 1, 0, 1, 0, 1};
  for (uint32_t gpu : order) {
    service.info.gpuIndex = gpu;
    queue.ProcessQueue(&service);
  }
  EXPECT_TRUE(batch->IsFinished());
  EXPECT_EQ(batch->Progress()->completionMask, 3);
  ASSERT_EQ(tiles.size(), 6u);  // each entry drawn once per GPU
  EXPECT_EQ(tiles[0].target0, a);
  EXPECT_EQ(tiles[1].target0, a);
  EXPECT_EQ(tiles[2].target0, b);
  batch->Release();

  // A reset for GPU 1 after its group was done: the group starts again,
  // bit 1 goes, and the batch waits for GPU 1 to redo it.
  tiles.clear();
  AstroTileBatch* again = Batch(&queue, new RecordingPass(1, &tiles), 32, 32);
  service.info.gpuIndex = 1;
  queue.ProcessQueue(&service);
  EXPECT_EQ(again->Progress()->completionMask, 2);
  service.info.resetFlag = 1;
  again->Step(0, service.info, true, 0);  // no budget: only the reset
  EXPECT_EQ(again->Progress()->completionMask, 0);
  EXPECT_FALSE(again->Progress()->groups[1].done);
  service.info.resetFlag = 0;
  service.info.gpuIndex = 0;
  queue.ProcessQueue(&service);
  EXPECT_FALSE(again->IsFinished());
  service.info.gpuIndex = 1;
  queue.ProcessQueue(&service);
  EXPECT_TRUE(again->IsFinished());
  EXPECT_EQ(tiles.size(), 3u);
  again->Release();
  EXPECT_TRUE(queue.Empty());
}

TEST_F(TextureWorkQueueTest, UncommittedWorkHoldsTheQueueAndCancelledWorkIsDropped) {
  std::vector<RecordingPass::Tile> tiles;
  TextureWorkQueue queue;
  AstroTileBatch* open = queue.CreateWorkItem();
  auto* pass = new RecordingPass(1, &tiles);
  ASSERT_TRUE(open->AddEntry(pass, 0, Target(8, 8), nullptr, nullptr, nullptr));
  AstroTileBatch* behind = Batch(&queue, new RecordingPass(1, &tiles), 8, 8);
  EXPECT_EQ(queue.ProcessQueue(nullptr), 0u);
  EXPECT_TRUE(tiles.empty());
  EXPECT_EQ(queue.Size(), 2u);

  // Cancelled: dropped unstepped, its targets let go at once, the pass
  // when the batch goes.
  open->Commit();
  o3dSurface* target = open->Entry(0).Target(0);
  const int32_t targetRefs = target->RefCount();
  open->Cancel();
  EXPECT_LT(target->RefCount(), targetRefs);
  EXPECT_EQ(open->Progress(), nullptr);
  EXPECT_EQ(pass->RefCount(), 2u);  // ours and the batch's entry
  EXPECT_GT(queue.ProcessQueue(nullptr), 0u);
  EXPECT_EQ(tiles.size(), 1u);  // only the batch behind it
  EXPECT_TRUE(behind->IsFinished());
  EXPECT_TRUE(queue.Empty());
  open->Release();
  EXPECT_EQ(pass->RefCount(), 1u);
  pass->Release();
  behind->Release();

  // A batch takes at most four entries, each with a target 0 of some size.
  AstroTileBatch* full = queue.CreateWorkItem();
  auto* p = new RecordingPass(1, &tiles);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(full->AddEntry(p, 0, Target(4, 4), nullptr, nullptr, nullptr));
  EXPECT_FALSE(full->AddEntry(p, 0, Target(4, 4), nullptr, nullptr, nullptr));
  EXPECT_FALSE(queue.CreateWorkItem()->AddEntry(p, 0, nullptr, nullptr, nullptr, nullptr));
  p->Release();
  full->Release();
}

TEST_F(TextureWorkQueueTest, ABatchWhosePassCannotDrawIsSteppedPastAndTriedAgainEachFrame) {
  std::vector<RecordingPass::Tile> tiles;
  TextureWorkQueue queue;
  // A job without a generator: its generator pass cannot draw.
  AstroTextureJob job(nullptr, BodyTextureParams(), nullptr, nullptr, nullptr, false);
  AstroTileBatch* stuck = Batch(&queue, new AstroGeneratorTilePass(&job), 8, 8);
  auto* failing = new RecordingPass(1, &tiles);
  failing->AddRef();
  AstroTileBatch* flaky = Batch(&queue, failing, 8, 8);
  AstroTileBatch* fine = Batch(&queue, new RecordingPass(1, &tiles), 8, 8);
  failing->fails = true;

  const uint32_t lines = o3dLogLineCount();
  EXPECT_EQ(queue.ProcessQueue(nullptr), 64u);
  EXPECT_TRUE(fine->IsFinished());
  EXPECT_EQ(o3dLogLineCount(), lines + 2);  // one line for each stuck batch
  EXPECT_NE(o3dLastLogLine().find("cannot draw"), std::string::npos);
  EXPECT_EQ(queue.ProcessQueue(nullptr), 0u);
  EXPECT_EQ(o3dLogLineCount(), lines + 2);  // reported once

  failing->fails = false;  // it can draw again: it finishes next frame
  EXPECT_EQ(queue.ProcessQueue(nullptr), 64u);
  EXPECT_TRUE(flaky->IsFinished());
  EXPECT_FALSE(stuck->IsFinished());
  EXPECT_EQ(queue.Size(), 1u);
  failing->Release();
  for (AstroTileBatch* b : {stuck, flaky, fine}) b->Release();
}

}  // namespace
