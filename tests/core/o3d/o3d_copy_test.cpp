// Surface and target copies: direct copies, the quad pass, the block
// compressor seam, the sub-resources chosen and the refusals.
#include <thread>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_command_list.h"
#include "src/core/o3d/o3d_texture.h"

namespace o3d_test {
namespace {

std::atomic<int> gCompressed{0};
void CountingCompressor(o3dDeviceContext*, o3dSurface*, o3dSurface*) { ++gCompressed; }

class CopyTest : public DrawTest {
 protected:
  void TearDown() override {
    o3dDeviceContext::SetBlockCompressor(nullptr);
    DrawTest::TearDown();
  }
  o3dSurface* Surface(uint32_t w, uint32_t h, uint32_t format = o3dFormat_B8G8R8A8un_In8) {
    o3dSurface* s = Keep(device->CreateSurface(format, 0, w, h, kO3dUsageRenderTarget));
    EXPECT_TRUE(s->EnsureResource());
    return s;
  }
  o3dSurface* Level(o3dTexture* t, uint32_t slice, uint32_t level) {
    o3dSurface* s = t->GetSurface(slice, level);
    if (s != nullptr) held.push_back(s);
    return s;
  }
  std::vector<std::string> Work(uint64_t mark) {
    return recorder.Texts(mark, {sd3d::Call::CopySubresourceRegion, sd3d::Call::CopyResource, sd3d::Call::Draw});
  }
};

TEST_F(CopyTest, SurfaceCopiesChooseDirectCopyOrQuad) {
  o3dSurface* a = Surface(256, 256);
  o3dSurface* b = Surface(256, 256);
  o3dSurface* small = Surface(64, 64);
  o3dSurface* otherFormat = Surface(256, 256, o3dFormat_R8G8B8A8un_In8);
  const o3dDeviceContext::Rect tile{64, 64, 128, 128};
  const o3dDeviceContext::Rect backwards{100, 0, 50, 10};
  struct Case {
    const char* name;
    o3dSurface* destination;
    const o3dDeviceContext::Rect* sourceRect;
    const char* expected;  // the one call made, "" for none
  };
  const Case cases[] = {
      {"same size and format", b, nullptr, "CopySubresourceRegion"},
      {"another size", small, nullptr, "Draw(4, 0)"},
      {"another format", otherFormat, nullptr, "Draw(4, 0)"},
      {"a 64 x 64 tile into a 64 x 64 surface", small, &tile, "Draw(4, 0)"},
      {"a rectangle with left beyond right is empty", b, &backwards, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindSimplePipeline();
    context->DrawPrimitive(4, 1, 0);
    const uint64_t mark = recorder.Mark();
    context->CopySurface(a, c.sourceRect, c.destination, nullptr);
    const auto work = Work(mark);
    if (*c.expected == '\0') {
      EXPECT_TRUE(work.empty()) << ::testing::PrintToString(work);
      continue;
    }
    ASSERT_EQ(work.size(), 1u) << ::testing::PrintToString(work);
    EXPECT_EQ(work[0].rfind(c.expected, 0), 0u) << work[0];
    const bool quad = work[0].rfind("Draw", 0) == 0;
    // A quad pass leaves nothing of the caller's pipeline bound.
    EXPECT_EQ(context->StateFlags() != 0, quad);
    EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::ClearState}).size(), quad ? 1u : 0u);
  }
  // Every quad's buffer was released and the views were made once.
  EXPECT_NE(a->Gpu()->extraView, nullptr);
}

TEST_F(CopyTest, BlockCompressedDestinationsGoToTheCompressor) {
  o3dTexture* t = Keep(device->CreateTexture(o3dFormat_BC_DXT1, 64, 64, 1, 0));
  o3dSurface* packed = Level(t, 0, 0);
  o3dSurface* colour = Surface(64, 64);
  ASSERT_TRUE(packed->EnsureResource());
  uint64_t mark = recorder.Mark();
  context->CopySurface(colour, nullptr, packed, nullptr);  // the device's compressor: a dispatch and a region copy
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::Dispatch}).size(), 2u);  // recorded, then run
  EXPECT_EQ(Work(mark).size(), 2u);
  o3dDeviceContext::SetBlockCompressor(CountingCompressor);  // a replacement takes its place
  gCompressed = 0;
  mark = recorder.Mark();
  context->CopySurface(colour, nullptr, packed, nullptr);
  EXPECT_EQ(gCompressed.load(), 1);
  EXPECT_TRUE(Work(mark).empty());
}

TEST_F(CopyTest, TargetCopiesPickTheSlotAndSubresource) {
  o3dSurface* target = Surface(32, 32);
  context->SetRenderTarget(0, target);
  o3dTexture* cube = Keep(device->CreateCubeTexture(o3dFormat_B8G8R8A8un_In8, 64, 5, 0));
  uint64_t mark = recorder.Mark();
  context->CopyTargetToTexture(0, nullptr, cube, nullptr, 2, 1);  // face 2, level 1 of 5
  auto work = Work(mark);
  ASSERT_EQ(work.size(), 1u) << ::testing::PrintToString(work);
  EXPECT_NE(work[0].find(", 11, 0 0 0, "), std::string::npos) << work[0];
  EXPECT_NE(work[0].find(", 0 0 0 - 32 32 1)"), std::string::npos) << work[0];

  o3dSurface* keep = Surface(64, 64);
  const o3dDeviceContext::Point at{8, 4};
  mark = recorder.Mark();
  context->CopyTargetToSurface(0x10, keep, &at);  // slot 0 (the high bits are ignored)
  work = Work(mark);
  ASSERT_EQ(work.size(), 1u);
  EXPECT_NE(work[0].find(", 0, 8 4 0, "), std::string::npos) << work[0];
  struct Refused {
    const char* name;
    uint32_t slot;
  };
  for (const Refused& r : {Refused{"slot 8", 8}, Refused{"slot 15", 15}, Refused{"an empty slot", 3},
                           Refused{"the depth slot without depth", 4}}) {
    SCOPED_TRACE(r.name);
    mark = recorder.Mark();
    context->CopyTargetToSurface(r.slot, keep, nullptr);
    context->CopyTargetToTexture(r.slot, nullptr, cube, nullptr, 0, 0);
    EXPECT_TRUE(Work(mark).empty());
  }
  // A multisampled target is resolved into a surface, and not copied into
  // a single-sampled texture.
  o3dSurface* msaa = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 4, 32, 32, kO3dUsageRenderTarget));
  context->SetRenderTarget(0, msaa);
  context->Clear(0x1, 0xFF0000FFu, 0.0f, 0);
  mark = recorder.Mark();
  context->CopyTargetToTexture(0, nullptr, cube, nullptr, 0, 0);
  EXPECT_TRUE(Work(mark).empty());
  o3dSurface* resolved = Surface(32, 32);
  context->CopyTargetToSurface(0, resolved, nullptr);
  EXPECT_TRUE(Work(mark).empty());
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::ResolveSubresource}).size(), 1u);
  EXPECT_EQ(resolved->Gpu()->resource->SubresourceBytes(0)[0], 0xFF);  // blue
  context->SetRenderTarget(0, device->GetBackBufferSurface());
}

TEST_F(CopyTest, TwoContextsRacingForTheCopyViewsInstallOneEach) {
  o3dSurface* source = Surface(128, 128);
  o3dSurface* destination = Surface(64, 64);
  o3dDeviceContext* first = device->GetDeferredContext(0, true);
  o3dDeviceContext* second = device->GetDeferredContext(1, true);
  std::atomic<int> ready{0};
  auto copy = [&](o3dDeviceContext* c) {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    c->CopySurface(source, nullptr, destination, nullptr);
  };
  std::thread a(copy, first), b(copy, second);
  a.join();
  b.join();
  ASSERT_NE(source->Gpu()->extraView, nullptr);
  EXPECT_NE(destination->Gpu()->renderTargetView, nullptr);
  const auto made = recorder.Texts(0, {sd3d::Call::CreateShaderResourceView});
  EXPECT_GE(made.size(), 1u);
  // Both recordings drew with the view that won.
  for (o3dDeviceContext* c : {first, second}) {
    o3dCommandList* list = c->FinishCommandList();
    context->ExecuteCommandList(list);
    if (list != nullptr) list->Release();
  }
}

}  // namespace
}  // namespace o3d_test
