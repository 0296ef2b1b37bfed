/*
 * Runs the output set and the normal set through a real work queue on the test device and checks
 * which targets they create, what memory they charge, how many queue frames they need and which
 * references are left. A test starts a set, lets the queue draw a frame, polls the set, and
 * repeats until the set is ready; the textures are then read from the set itself. The fixture's
 * one-pixel texture stands for outputs that were not asked for or not drawn, so a fallback is
 * recognised by comparing pointers. Queues, generators and jobs are declared before the sets that
 * use them, so they outlive them.
 */
#include "galaxy/bodyrender/astro_output_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/streaming/memory_charge.h"
#include "galaxy/bodyrender/texture_work_queue.h"
#include "galaxy/bodytextures/astro_texture_job.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"
#include "tests/galaxy/bodyrender/tile_generator.h"

namespace {

using body_render_test::TileGenerator;

class AstroOutputSetsTest : public o3d_test::DrawTest {
 protected:
  // The base SetUp runs first because the device it provides is used on the next line. The flat
  // texture goes into the services as the default, and the tests keep its pointer to tell a
  // fallback from a drawn output.
  void SetUp() override {
    DrawTest::SetUp();
    flat_ = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 1, 1, 1, 0));
    services_.device = device;
    services_.defaultTexture = flat_;
  }
  // Frames of the queue until the set is ready (a hang guard of 1000).
  template <typename Set>
  int RunUntilReady(TextureWorkQueue* queue, Set* set) {
    // The set is polled after each queue frame, so the count returned is the number of frames
    // needed. A set that is already ready gives 0, and one that never gets ready gives 1000, which
    // fails the caller's comparison.
    int frames = 0;
    while (!set->IsReady() && frames < 1000) {
      queue->ProcessQueue(nullptr);
      set->Poll();
      ++frames;
    }
    return frames;
  }
  o3dTexture* flat_ = nullptr;
  NoisePassDevice services_;
};

TEST_F(AstroOutputSetsTest, AStarGetsHeightAndDiffuseAndTheRestFallsBack) {
  TextureWorkQueue queue;
  TileGenerator generator;
  AstroTextureJob job(&generator, BodyTextureParams(), nullptr, nullptr, nullptr, false);
  AstroOutputSet set(services_, &queue);
  MemoryCharge charges[kChargeSlots];
  // Two outputs are asked for, so two targets are created. Each is charged 512 x 256 x 4 = 524,288
  // bytes in its own slot, and the emissive slot stays at 0.
  ASSERT_TRUE(set.Start(512, 256, &job, nullptr, kOutputHeight | kOutputDiffuse, charges));
  EXPECT_TRUE(set.IsBusy());
  EXPECT_EQ(set.CreatedCount(), 2u);
  EXPECT_EQ(set.CloudBatch(), nullptr);
  EXPECT_EQ(charges[kChargeHeight].Amount(), 512u * 256u * 4u);
  EXPECT_EQ(charges[kChargeDiffuse].Amount(), 512u * 256u * 4u);
  EXPECT_EQ(charges[kChargeEmissive].Amount(), 0u);
  // The targets are looked up while the set is busy, because MainBatch() is null once the outputs
  // are published. Indices follow the requested outputs, height then diffuse, so index 2 finds
  // nothing.
  o3dSurface* heightTarget = set.MainBatch()->FindTarget(AstroTileBatch::kSurfaceKind, 0);
  o3dSurface* diffuseTarget = set.MainBatch()->FindTarget(AstroTileBatch::kSurfaceKind, 1);
  ASSERT_NE(heightTarget, nullptr);
  EXPECT_EQ(heightTarget->Format(), uint32_t(o3dFormat_R32f_In32));
  EXPECT_EQ(diffuseTarget->Format(), uint32_t(o3dFormat_B8G8R8A8un_In8));
  EXPECT_EQ(set.MainBatch()->FindTarget(AstroTileBatch::kSurfaceKind, 2), nullptr);

  // 512 x 256 at 65,536 pixels a frame: two frames of 128 rows, technique 10.
  set.Poll();
  EXPECT_FALSE(set.IsReady());  // nothing drawn yet
  EXPECT_EQ(RunUntilReady(&queue, &set), 2);
  // The generator records one line per tile: technique, offset, tile size and full size. The
  // second tile starts at row 128, where the first one ended.
  ASSERT_EQ(generator.tiles.size(), 2u);
  EXPECT_EQ(generator.tiles[0], "10 0,0 512x128 of 512x256");
  EXPECT_EQ(generator.tiles[1], "10 0,128 512x128 of 512x256");

  // The diffuse output is the target itself ("Astro:Diffuse:Compressed"),
  // held only through the published references now.
  o3dTexture* diffuse = set.Diffuse();
  EXPECT_EQ(diffuse, diffuseTarget->Texture());
  EXPECT_EQ(set.Height()->Format(), uint32_t(o3dFormat_R32f_In32));
  // Emissive was not requested and gives the flat texture, while the cloud outputs stay null
  // because no cloud job was passed.
  EXPECT_EQ(set.Emissive(), flat_);
  EXPECT_EQ(set.CloudHeight(), nullptr);
  EXPECT_EQ(set.CloudDiffuse(), nullptr);
  EXPECT_EQ(set.CreatedCount(), 0u);
  EXPECT_EQ(set.MainBatch(), nullptr);
  EXPECT_EQ(diffuse->RefCount(), 1);
  // The extra reference keeps the texture alive through Reset so that its count can still be read
  // afterwards. The flat texture must lose one use too, the one held for the missing emissive
  // output.
  diffuse->AddRef();  // the builder binds it
  const int32_t flatRefs = flat_->RefCount();
  set.Reset();
  EXPECT_FALSE(set.IsBusy());
  EXPECT_EQ(diffuse->RefCount(), 1);
  EXPECT_EQ(flat_->RefCount(), flatRefs - 1);
  EXPECT_EQ(set.Diffuse(), nullptr);
  diffuse->Release();
}

TEST_F(AstroOutputSetsTest, CloudsGetTheirOwnBatchAndUndrawnColoursFallBackToFlat) {
  TextureWorkQueue queue;
  TileGenerator surface, clouds;
  // The generator still records its tile, so the cloud batch runs to its end like the surface
  // batch.
  clouds.draws = false;  // its colour target never gets a device resource
  AstroTextureJob surfaceJob(&surface, BodyTextureParams(), nullptr, nullptr, nullptr, false);
  AstroTextureJob cloudJob(&clouds, BodyTextureParams(), nullptr, nullptr, nullptr, false);
  AstroOutputSet set(services_, &queue);
  // The mask 0x1F has five bits set, matching the five targets counted below. Passing null for the
  // charges is allowed.
  ASSERT_TRUE(set.Start(64, 64, &surfaceJob, &cloudJob, 0x1F, nullptr));
  EXPECT_EQ(set.CreatedCount(), 5u);
  EXPECT_EQ(set.CloudBatch()->FindTarget(AstroTileBatch::kSurfaceKind, 0)->Format(), uint32_t(o3dFormat_L8un_In8));
  // Two 64 x 64 batches come to 8,192 pixels, well under the 65,536 of a frame, so both finish
  // together.
  EXPECT_EQ(RunUntilReady(&queue, &set), 1);
  EXPECT_EQ(surface.tiles.size(), 1u);
  EXPECT_EQ(clouds.tiles.size(), 1u);
  EXPECT_NE(set.Emissive(), flat_);
  EXPECT_EQ(set.CloudHeight()->Format(), uint32_t(o3dFormat_L8un_In8));
  // Only the undrawn colour is replaced; the cloud height keeps its own L8 target although the
  // same generator drew nothing.
  EXPECT_EQ(set.CloudDiffuse(), flat_);

  // Without a queue, a device or a surface job nothing starts.
  AstroOutputSet noQueue(services_, nullptr);
  EXPECT_FALSE(noQueue.Start(64, 64, &surfaceJob, nullptr, 1, nullptr));
  EXPECT_FALSE(set.Start(64, 64, nullptr, nullptr, 1, nullptr));
}

TEST_F(AstroOutputSetsTest, NormalMapsTakeTheSizeOfTheirHeightMapAndFinishInOneFrame) {
  TextureWorkQueue queue;
  AstroNormalSet set(services_, &queue);
  o3dTexture* height = Keep(device->CreateTexture(o3dFormat_R32f_In32, 1024, 512, 1, kO3dTextureRenderTarget));
  o3dTexture* cloudHeight = Keep(device->CreateTexture(o3dFormat_L8un_In8, 256, 128, 1, kO3dTextureRenderTarget));
  const float axis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  MemoryCharge charges[kChargeSlots];
  ASSERT_TRUE(set.Start(height, cloudHeight, 2.0f, 1.0f, axis, charges));
  EXPECT_TRUE(set.HasCloudNormal());
  // The charges follow the two height maps separately: 1024 x 512 x 4 = 2,097,152 bytes and 256 x
  // 128 x 4 = 131,072 bytes.
  EXPECT_EQ(charges[kChargeNormal].Amount(), 1024u * 512u * 4u);
  EXPECT_EQ(charges[kChargeCloudNormal].Amount(), 256u * 128u * 4u);
  // The larger map has 524,288 pixels, eight times what a tile batch draws in a frame, yet one
  // frame is enough: normal maps are not split into strips.
  EXPECT_EQ(RunUntilReady(&queue, &set), 1);
  ASSERT_NE(set.Normal(), nullptr);
  EXPECT_EQ(set.Normal()->Width(), 1024u);
  EXPECT_EQ(set.Normal()->Height(), 512u);
  EXPECT_EQ(set.Normal()->Format(), uint32_t(o3dFormat_B8G8R8A8un_In32));
  EXPECT_EQ(set.CloudNormal()->Width(), 256u);
  EXPECT_EQ(set.CreatedCount(), 0u);
  EXPECT_EQ(set.Normal()->RefCount(), 1);
  set.Reset();
  EXPECT_EQ(set.Normal(), nullptr);

  // Without a cloud height map: one normal map, no cloud normal.
  ASSERT_TRUE(set.Start(height, nullptr, 1.0f, 1.0f, axis, nullptr));
  EXPECT_FALSE(set.HasCloudNormal());
  EXPECT_EQ(RunUntilReady(&queue, &set), 1);
  EXPECT_NE(set.Normal(), nullptr);
  EXPECT_EQ(set.CloudNormal(), nullptr);
  EXPECT_FALSE(set.Start(nullptr, nullptr, 1.0f, 1.0f, axis, nullptr));
}

TEST_F(AstroOutputSetsTest, DestroyingABusySetCancelsItsBatchesAndLetsItsTargetsGo) {
  TextureWorkQueue queue;
  TileGenerator generator;
  AstroTextureJob job(&generator, BodyTextureParams(), nullptr, nullptr, nullptr, false);
  // Both pointers live outside the inner scope so that the batch and its target can be inspected
  // after the set is destroyed; the references taken below keep them valid.
  AstroTileBatch* batch = nullptr;
  o3dTexture* target = nullptr;
  {
    AstroOutputSet set(services_, &queue);
    ASSERT_TRUE(set.Start(1024, 1024, &job, nullptr, kOutputHeight, nullptr));
    batch = set.MainBatch();
    batch->AddRef();
    target = batch->FindTarget(AstroTileBatch::kSurfaceKind, 0)->Texture();
    target->AddRef();
    // At 65,536 pixels a frame, a width of 1024 gives strips of 64 rows, so the set is destroyed
    // with fifteen strips still to draw.
    queue.ProcessQueue(nullptr);  // one strip of sixteen
    set.Poll();
    EXPECT_FALSE(set.IsReady());
  }
  EXPECT_TRUE(batch->IsCancelled());
  EXPECT_EQ(target->RefCount(), 1);  // only ours: the set's and the batch's are gone
  // The next frame removes the cancelled batch from the queue without drawing: the tile count
  // stays at the one strip drawn before.
  queue.ProcessQueue(nullptr);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(generator.tiles.size(), 1u);
  batch->Release();
  target->Release();
}

}  // namespace
