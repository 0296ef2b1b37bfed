/*
 * Runs the texture manager against a test device and reads the results back from the device
 * textures. Most tests use a manager without a command queue, so creation happens on the calling
 * thread; the last one gives it a queue served by a job worker and expects the same finished
 * result on return. The manager's live counts are compared after creation and release, which
 * catches a texture or depth buffer that is leaked or dropped too early. Objects returned by the
 * manager belong to the caller and must be released before the manager goes.
 */
#include "engine/ui/ui_texture_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/ui/ui_thread_command_queue.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_states.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_device_object.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

class UITextureManagerTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    manager = new UITextureManager(device, nullptr);
  }
  // The manager goes first because it was built on the fixture's device. If SetUp stopped before
  // creating it, TearDown still runs and deletes a null pointer, which does nothing.
  void TearDown() override {
    delete manager;
    DeviceTest::TearDown();
  }
  // The first `n` bytes of level 0 of a device texture's first row.
  std::vector<uint8_t> Texels(o3dTexture* texture, size_t n) {
    // GetSurface is paired with Release and Lock with Unlock, and the bytes are copied out while
    // the lock is held. A failed lock gives an empty vector, so the caller's comparison fails
    // instead of reading through null.
    o3dSurface* surface = texture->GetSurface(0, 0);
    const o3dLockedRect rect = surface->Lock(nullptr, 0);
    std::vector<uint8_t> out;
    if (rect.bits != nullptr) out.assign(static_cast<uint8_t*>(rect.bits), static_cast<uint8_t*>(rect.bits) + n);
    surface->Unlock();
    surface->Release();
    return out;
  }

  UITextureManager* manager = nullptr;
};

TEST_F(UITextureManagerTest, ImagesFillTexturesThroughTheFormatTable) {
  // A palette image is 1024 bytes of palette followed by one index byte per pixel. The single
  // index here is 1, so the texel comes from bytes 4 to 7: 0x10, 0x11, 0x12, 0x13.
  std::vector<uint8_t> palette(1024 + 1, 0);
  for (int i = 0; i < 4; ++i) palette[4 + i] = static_cast<uint8_t>(0x10 + i);  // entry 1
  palette[1024] = 1;
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> pixels;  // of a 1 x 1 image
    uint32_t deviceFormat;
    std::vector<std::vector<uint8_t>> texels;  // per plane
  };
  const Case cases[] = {
      {"red and blue swapped", sui::kImageR8G8B8A8, {1, 2, 3, 4}, o3dFormat_B8G8R8A8un_In32, {{3, 2, 1, 4}}},
      {"copied", sui::kImageB8G8R8A8, {1, 2, 3, 4}, o3dFormat_B8G8R8A8un_In8, {{1, 2, 3, 4}}},
      {"three bytes expanded and swapped",
       sui::kImageR8G8B8,
       {10, 20, 30},
       o3dFormat_B8G8R8X8un_In8,
       {{30, 20, 10, 255}}},
      {"palette expanded", sui::kImageP8, palette, o3dFormat_R8G8B8A8un_In32, {{0x10, 0x11, 0x12, 0x13}}},
      {"one texture per plane", sui::kImageY8_U2_V2_A8, {7, 8, 9, 10}, o3dFormat_A8un_In8, {{7}, {8}, {9}, {10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sui::Image* image = sui::Image::FromPixels(c.format, 1, 1, c.pixels, "image");
    ASSERT_NE(image, nullptr);
    auto* texture = static_cast<UITexture*>(manager->CreateTexture(c.format, 1, sui::Size{1, 1}, 0, image));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetState(), UITexture::kReady);
    // A plane count of 0 still means one device texture, found at index 0, so it is compared as 1.
    ASSERT_EQ(texture->PlaneCount() == 0 ? 1u : texture->PlaneCount(), c.texels.size());
    for (uint32_t p = 0; p < c.texels.size(); ++p) {
      ASSERT_NE(texture->DeviceTexture(p), nullptr);
      EXPECT_EQ(texture->DeviceTexture(p)->Format(), c.deviceFormat);
      EXPECT_EQ(Texels(texture->DeviceTexture(p), c.texels[p].size()), c.texels[p]) << "plane " << p;
    }
    EXPECT_EQ(manager->LiveTextures(), 1u);
    texture->Release();
    EXPECT_EQ(manager->LiveTextures(), 0u);
    image->Release();
  }
}

TEST_F(UITextureManagerTest, UseFlagsChooseTheDeviceUsage) {
  struct Case {
    uint32_t use;
    uint16_t flags;
  };
  const Case cases[] = {
      {0, 0},
      {sui::kTextureUpdatable, 0},  // updatable only with a map flag
      {sui::kTextureUpdatable | sui::kTextureMapWrite, 32},
      {sui::kTextureRenderTarget, 2},
      // Not dynamic: the device refuses a dynamic target (usage 34).
      {sui::kTextureRenderTarget | sui::kTextureUpdatable | sui::kTextureMapWrite, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    // No image is passed, so the device usage can depend only on the use flags; the device texture
    // exists all the same.
    auto* texture = static_cast<UITexture*>(manager->CreateTexture(sui::kImageA8, 1, sui::Size{8, 8}, c.use, nullptr));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->DeviceTexture(0)->Flags(), c.flags);
    texture->Release();
  }
}

TEST_F(UITextureManagerTest, RefusedCreationsGiveNoTexture) {
  struct Case {
    const char* name;
    uint32_t format;
    sui::Size size;
  };
  const Case cases[] = {
      {"unknown format", 7, {8, 8}},
      {"zero width", sui::kImageA8, {0, 8}},
      {"too tall", sui::kImageA8, {8, 65536}},
      {"no device format here", 53, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager->CreateTexture(c.format, 1, c.size, 0, nullptr), nullptr);
  }
  // Checked after all the refusals, so a record left behind by any one of them would show here.
  EXPECT_EQ(manager->LiveTextures(), 0u);
}

TEST_F(UITextureManagerTest, ReleasedDeviceObjectsGoAndTheTextureLivesOn) {
  auto* texture = static_cast<UITexture*>(manager->CreateTexture(sui::kImageA8, 1, sui::Size{4, 4}, 0, nullptr));
  ASSERT_NE(texture, nullptr);
  // Taken while the device texture exists, for the comparison below. That one asks only for a
  // drop, which leaves open how many device objects a texture holds.
  const uint32_t live = recorder.LiveObjects();
  // This drops the device side only: the UITexture stays valid and counted until its own Release,
  // but DeviceTexture returns null from here on, so holders have to expect that.
  texture->ReleaseHWTextures();
  EXPECT_EQ(texture->GetState(), UITexture::kReleased);
  EXPECT_EQ(texture->DeviceTexture(0), nullptr);
  EXPECT_LT(recorder.LiveObjects(), live);
  EXPECT_EQ(manager->LiveTextures(), 1u);
  texture->Release();
  EXPECT_EQ(manager->LiveTextures(), 0u);

  sui::DepthStencilBuffer* depth = manager->CreateDepthStencilBuffer(sui::Size{64, 32});
  ASSERT_NE(depth, nullptr);
  // Unlike GetSurface in Texels, this call has no matching Release, so the pointer is used only
  // while depth is held.
  o3dSurface* surface = static_cast<UIDepthStencilBuffer*>(depth)->Surface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Format(), o3dFormat_D24unS8u_In32);
  EXPECT_EQ(manager->LiveDepthStencilBuffers(), 1u);
  depth->Release();
  EXPECT_EQ(manager->LiveDepthStencilBuffers(), 0u);
  EXPECT_EQ(manager->CreateDepthStencilBuffer(sui::Size{0, 32}), nullptr);
}

}  // namespace

namespace {

// A creation from a thread other than the render thread (a job worker here)
// returns only once the render thread made the device texture.
TEST_F(UITextureManagerTest, CreationFromAnotherThreadWaitsForTheRenderThread) {
  ASSERT_TRUE(JobSystem::Init(4));
  const int32_t bits[1] = {1};
  const uint32_t renderMask = JobSystem::Instance()->StartWorkers(nullptr, 0, 1, bits);
  {
    // Order matters in this scope. The queue is declared before the manager and so destroyed after
    // it, which lets release commands from the manager's objects still run. Both must be gone
    // before JobSystem::Shutdown ends the worker that runs them.
    UIThreadCommandQueue queue(renderMask);
    ASSERT_FALSE(queue.RunsInline());
    UITextureManager threaded(device, &queue);
    EXPECT_FALSE(threaded.OnRenderThread());
    sui::Image* image = sui::Image::FromPixels(sui::kImageA8, 1, 1, {42}, "image");
    auto* texture = static_cast<UITexture*>(threaded.CreateTexture(sui::kImageA8, 1, sui::Size{1, 1}, 0, image));
    ASSERT_NE(texture, nullptr);
    // There is no wait or polling between the creation and this check, so a call that only queued
    // its work could be caught here in an unfinished state.
    EXPECT_EQ(texture->GetState(), UITexture::kReady);
    EXPECT_EQ(threaded.LiveTextures(), 1u);
    sui::DepthStencilBuffer* depth = threaded.CreateDepthStencilBuffer(sui::Size{16, 16});
    // This is not an ASSERT, because returning here would skip the releases of the texture and the
    // image below.
    EXPECT_NE(depth, nullptr);
    EXPECT_EQ(threaded.LiveDepthStencilBuffers(), 1u);
    if (depth != nullptr) depth->Release();
    texture->Release();
    image->Release();
  }  // the queue runs the release commands before it goes
  JobSystem::Shutdown();
  // Objects the worker released wait for the device thread (this one).
  o3dDrainDeferredReleases();
}

}  // namespace
