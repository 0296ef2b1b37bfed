// Locks of surfaces: staging copies of default-usage levels (at least one
// block in each direction), direct maps of dynamic textures, and refusals.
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
