// Locks of surfaces: staging copies of default-usage levels (at least one
// block in each direction), direct maps of dynamic textures, refusals, and
// locks of volume levels through a staging copy of the whole texture.
#include <cstring>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_texture.h"

namespace o3d_test {
namespace {

class SurfaceLockTest : public DrawTest {
 protected:
  o3dSurface* Level(o3dTexture* t, uint32_t level, uint32_t slice = 0) {
    o3dSurface* s = t->GetSurface(slice, level);
    if (s != nullptr) held.push_back(s);
    return s;
  }
};

TEST_F(SurfaceLockTest, ALevelRoundTripsThroughItsStagingCopy) {
  o3dTexture* t = Keep(device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 8, 8, 2, 0));
  o3dSurface* level1 = Level(t, 1);
  ASSERT_NE(level1, nullptr);
  // First lock: the resource is made now and nothing is read into the copy.
  uint64_t mark = recorder.Mark();
  o3dLockedRect r = level1->Lock(nullptr, 1);
  ASSERT_NE(r.bits, nullptr);
  EXPECT_EQ((level1->Flags() >> 16) & 7u, 3u);  // taken as a discard
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::CopySubresourceRegion}).empty());
  std::memset(r.bits, 0x5A, 4);
  level1->Unlock();
  sd3d::Resource* resource = t->Gpu() != nullptr ? level1->Gpu()->resource : nullptr;
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->SubresourceBytes(1)[0], 0x5A);
  // A read lock copies the level in and nothing back.
  mark = recorder.Mark();
  r = level1->Lock(nullptr, 0);
  ASSERT_NE(r.bits, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(r.bits)[3], 0x5A);
  level1->Unlock();
  const auto copies = recorder.Texts(mark, {sd3d::Call::CopySubresourceRegion});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].find(", 1, whole)"), std::string::npos) << copies[0];  // from sub-resource 1
}

TEST_F(SurfaceLockTest, SmallCompressedLevelsUseOneWholeBlock) {
  o3dTexture* t = Keep(device->CreateTexture(o3dFormat_BC_DXT1, 8, 8, 3, 0));
  o3dSurface* level2 = Level(t, 2);  // 2 x 2
  ASSERT_NE(level2, nullptr);
  ASSERT_NE(level2->Lock(nullptr, 3).bits, nullptr);
  level2->Unlock();
  const uint64_t mark = recorder.Mark();
  ASSERT_NE(level2->Lock(nullptr, 2).bits, nullptr);
  level2->Unlock();
  const auto made = recorder.Texts(mark, {sd3d::Call::CreateTexture2D});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NE(made[0].find("(4x4, "), std::string::npos) << made[0];
}

TEST_F(SurfaceLockTest, RefusedLocksGiveTheEmptyResult) {
  o3dTexture* t = Keep(device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 4, 4, 1, 0));
  o3dSurface* s = Level(t, 0);
  ASSERT_NE(s->Lock(nullptr, 3).bits, nullptr);
  const o3dLockedRect again = s->Lock(nullptr, 3);  // locked already
  EXPECT_EQ(again.bits, nullptr);
  EXPECT_EQ(again.pitch, 0u);
  s->Unlock();
  s->Unlock();  // nothing
  EXPECT_EQ(s->Lock(nullptr, 7).bits, nullptr);
  o3dSurface* msaa = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 4, 64, 64, kO3dUsageRenderTarget));
  ASSERT_TRUE(msaa->EnsureResource());
  ASSERT_GT(msaa->Gpu()->resource->SampleCount(), 1u);
  EXPECT_EQ(msaa->Lock(nullptr, 0).bits, nullptr);
  recorder.FailNext(sd3d::Call::CreateTexture2D, 1, sd3d::kErrorInvalidCall);
  EXPECT_EQ(s->Lock(nullptr, 2).bits, nullptr);
  EXPECT_FALSE(s->IsLocked());
}

}  // namespace
}  // namespace o3d_test

namespace o3d_test {
namespace {

class VolumeLockTest : public DrawTest {};

TEST_F(VolumeLockTest, ALevelRoundTripsThroughAWholeStagingCopy) {
  o3dTexture* t = Keep(device->CreateVolumeTexture(o3dFormat_R8G8B8A8un_In8, 8, 8, 4, 2, 0));
  ASSERT_NE(t, nullptr);
  o3dVolume* level1 = t->GetVolume(1);
  ASSERT_NE(level1, nullptr);
  held.push_back(level1);
  ASSERT_TRUE(t->EnsureResource());
  uint64_t mark = recorder.Mark();
  const uint32_t live = recorder.LiveObjects();
  o3dLockedBox box = level1->Lock(nullptr, 0);
  ASSERT_NE(box.bits, nullptr);
  EXPECT_GT(box.depthPitch, 0u);
  auto calls = recorder.Texts(mark, {sd3d::Call::CreateTexture3D, sd3d::Call::CopyResource, sd3d::Call::Map});
  ASSERT_GE(calls.size(), 3u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[calls.size() - 2].rfind("CopyResource", 0), 0u);  // the whole texture is read in
  EXPECT_NE(calls.back().find(", 1, READ)"), std::string::npos) << calls.back();
  EXPECT_EQ(level1->Lock(nullptr, 0).bits, nullptr);  // locked already
  level1->Unlock();
  const auto back = recorder.Texts(mark, {sd3d::Call::CopySubresourceRegion});
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NE(back[0].find(", 1, 0 0 0, "), std::string::npos) << back[0];  // the level goes back
  EXPECT_EQ(recorder.LiveObjects(), live);                                // the staging copy is gone
  // Written bytes reach the level.
  box = level1->Lock(nullptr, 1);
  ASSERT_NE(box.bits, nullptr);
  std::memset(box.bits, 0x77, 4);
  level1->Unlock();
  EXPECT_EQ(t->Gpu()->resource->SubresourceBytes(1)[0], 0x77);
  // No-overwrite and unknown modes are refused.
  EXPECT_EQ(level1->Lock(nullptr, 4).bits, nullptr);
  EXPECT_EQ(level1->Lock(nullptr, 9).bits, nullptr);
  EXPECT_FALSE(level1->IsLocked());
}

}  // namespace
}  // namespace o3d_test
