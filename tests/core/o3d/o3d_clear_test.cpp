// Clears of the device context: the whole-target path (the device's clear
// calls only) and the quad path (the clear pipeline, one pass per target),
// checked at the call log, the bound state and the bytes left behind.
#include <cstring>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/o3d/o3d_state_objects.h"

namespace o3d_test {
namespace {

class ClearTest : public DrawTest {
 protected:
  o3dSurface* Target(uint32_t format = o3dFormat_B8G8R8A8un_In8) {
    return Keep(device->CreateSurface(format, 1, 800, 600, kO3dUsageRenderTarget));
  }
  o3dSurface* Depth() {
    return Keep(device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 800, 600, kO3dUsageDepthStencil));
  }
  static const uint8_t* Pixel(o3dSurface* s) { return s->Gpu()->resource->SubresourceBytes(0); }
  static uint32_t Word(o3dSurface* s) {
    uint32_t w;
    std::memcpy(&w, Pixel(s), 4);
    return w;
  }
  std::vector<sd3d::LogEntry> Calls(uint64_t mark, sd3d::Call call) {
    std::vector<sd3d::LogEntry> out;
    for (auto& e : recorder.Entries(mark)) {
      if (e.call == call) out.push_back(e);
    }
    return out;
  }
  float FirstFloat(int stage) {
    sd3d::Buffer* b = D3DContext()->Bindings().constantBuffers[stage][0];
    float f[4];
    std::memcpy(f, b->Bytes(), sizeof(f));
    return f[0];
  }
  const float* PixelConstants() {
    return reinterpret_cast<const float*>(D3DContext()->Bindings().constantBuffers[1][0]->Bytes());
  }
};

TEST_F(ClearTest, WholeTargetIsClearedByTheClearCallsAlone) {
  o3dSurface* back = device->GetBackBufferSurface();
  o3dSurface* depth = Depth();
  context->SetRenderTarget(0, back);
  context->SetDepthStencil(depth);
  context->FlushTargets();
  const uint32_t flagsBefore = context->StateFlags();
  const uint64_t mark = recorder.Mark();
  context->Clear(0x301, 0x80FF0000u, 0.25f, 0x107);
  const auto texts = recorder.Texts(mark);
  ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("ClearRenderTargetView(", 0), 0u);
  EXPECT_NE(texts[1].find(", DEPTH, 0.75, 7)"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find(", STENCIL, 0.75, 7)"), std::string::npos) << texts[2];
  // Red with alpha 0x80 in B8G8R8A8 bytes; depth 1 - 0.25 in 24 bits, stencil 7.
  EXPECT_EQ(Pixel(back)[0], 0x00);
  EXPECT_EQ(Pixel(back)[2], 0xFF);
  EXPECT_EQ(Pixel(back)[3], 0x80);
  EXPECT_NEAR(static_cast<double>(Word(depth) & 0xFFFFFF) / 0xFFFFFF, 0.75, 1e-6);
  EXPECT_EQ(Word(depth) >> 24, 7u);
  EXPECT_EQ(context->StateFlags(), flagsBefore);  // the caches stay valid
  EXPECT_EQ(context->TargetFlags(), 0u);
}

TEST_F(ClearTest, UnselectedAndMissingTargetsAreLeftAlone) {
  o3dSurface* first = Target();
  o3dSurface* second = Target();
  context->SetRenderTarget(0, first);
  context->SetRenderTarget(1, second);
  context->FlushTargets();
  const uint64_t mark = recorder.Mark();
  context->Clear(0x302, 0xFF0000FFu, 0.0f, 0);  // slot 1 only; no depth surface is bound
  const auto clears = Calls(mark, sd3d::Call::ClearRenderTargetView);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].objects[0], second->Gpu()->renderTargetView->Id());
  EXPECT_TRUE(Calls(mark, sd3d::Call::ClearDepthStencilView).empty());
  EXPECT_EQ(Pixel(second)[0], 0xFF);
  EXPECT_EQ(Pixel(first)[0], 0x00);
}

struct QuadCase {
  const char* name;
  uint32_t flags;
  bool twoTargets;
  bool depth;
  size_t passes;
  int depthState;  // the device's clear state expected: 0 depth, 1 stencil, 2 neither, 3 both
};

TEST_F(ClearTest, PartialViewportClearsByOneQuadPerTarget) {
  const QuadCase cases[] = {
      {"two targets, colour only", 0x3, true, true, 2, 2},
      {"depth only", 0x100, true, true, 1, 0},
      {"colour and both", 0x301, false, true, 1, 3},
      {"stencil only", 0x200, false, true, 1, 1},
      {"depth asked without a depth surface", 0x100, false, false, 0, -1},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    o3dSurface* first = Target();
    o3dSurface* depth = c.depth ? Depth() : nullptr;
    context->SetRenderTarget(0, first);
    context->SetRenderTarget(1, c.twoTargets ? Target() : nullptr);
    context->SetDepthStencil(depth);
    const o3dViewport half{0, 0, 400, 600, 0.0f, 1.0f};
    context->SetViewport(&half);
    context->FlushTargets();
    const uint64_t mark = recorder.Mark();
    context->Clear(c.flags, 0xFF00FF00u, 0.25f, 5);
    const auto draws = Calls(mark, sd3d::Call::Draw);
    ASSERT_EQ(draws.size(), c.passes);
    EXPECT_TRUE(Calls(mark, sd3d::Call::ClearRenderTargetView).empty());
    EXPECT_TRUE(Calls(mark, sd3d::Call::ClearDepthStencilView).empty());
    if (c.passes == 0) {
      EXPECT_TRUE(recorder.Texts(mark).empty());
      continue;
    }
    for (const std::string& t : recorder.Texts(mark, {sd3d::Call::Draw})) EXPECT_EQ(t, "Draw(4, 0)");
    const auto targets = Calls(mark, sd3d::Call::OMSetRenderTargets);
    ASSERT_EQ(targets.size(), c.passes);
    const uint32_t depthView = depth != nullptr ? depth->Gpu()->depthStencilView->Id() : 0u;
    for (size_t k = 0; k < targets.size(); ++k) {
      EXPECT_EQ(targets[k].objects.back(), k == 0 ? depthView : 0u) << "pass " << k;
    }
    EXPECT_EQ(D3DContext()->Bindings().depthStencilState, device->GetClearDepthState(c.depthState)->GetD3D());
    EXPECT_EQ(D3DContext()->Bindings().stencilRef, 5u);
    EXPECT_EQ(D3DContext()->Bindings().shaders[0], device->GetClearShader(0));
    EXPECT_EQ(D3DContext()->Bindings().shaders[1], device->GetClearShader(1));
    EXPECT_EQ(D3DContext()->Bindings().vertexBuffers[0], device->GetClearQuadBuffer());
    EXPECT_EQ(D3DContext()->Bindings().offsets[0], 4u);
    EXPECT_EQ(D3DContext()->Bindings().strides[0], 8u);
    EXPECT_EQ(D3DContext()->Bindings().scissorCount, 0u);
    EXPECT_FLOAT_EQ(FirstFloat(0), 0.75f);       // the quad's depth is 1 - depth
    EXPECT_FLOAT_EQ(PixelConstants()[1], 1.0f);  // green
    EXPECT_FLOAT_EQ(D3DContext()->Bindings().viewport.width, 400.0f);
    // Everything is sent again at the next draw.
    EXPECT_NE(context->TargetFlags(), 0u);
    EXPECT_NE(context->StateFlags() & o3dDeviceContext::kCachesReset, 0u);
    context->SetRenderTarget(1, nullptr);
    context->SetDepthStencil(nullptr);
    context->SetViewport(nullptr);
  }
}

TEST_F(ClearTest, NullColourIsOpaqueWhiteOnBothPaths) {
  o3dSurface* target = Target();
  context->SetRenderTarget(0, target);
  context->ClearTargets(0x1, nullptr, 0.0f, 0);
  EXPECT_EQ(Word(target), 0xFFFFFFFFu);
  const o3dViewport part{10, 10, 100, 100, 0.0f, 1.0f};
  context->SetViewport(&part);
  context->ClearTargets(0x1, nullptr, 0.0f, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(PixelConstants()[i], 1.0f);
}

TEST_F(ClearTest, TheDrawAfterAQuadClearResendsThePipeline) {
  BindSimplePipeline();
  context->DrawPrimitive(4, 1, 0);
  const o3dViewport part{0, 0, 100, 100, 0.0f, 1.0f};
  context->SetViewport(&part);
  context->Clear(0x1, 0xFF000000u, 1.0f, 0);
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  for (sd3d::Call call :
       {sd3d::Call::OMSetRenderTargets, sd3d::Call::VSSetShader, sd3d::Call::PSSetShader, sd3d::Call::IASetInputLayout,
        sd3d::Call::IASetVertexBuffers, sd3d::Call::VSSetConstantBuffers, sd3d::Call::PSSetConstantBuffers,
        sd3d::Call::OMSetDepthStencilState, sd3d::Call::OMSetBlendState, sd3d::Call::RSSetState,
        sd3d::Call::RSSetViewports, sd3d::Call::IASetPrimitiveTopology}) {
    EXPECT_EQ(Calls(mark, call).size(), 1u) << sd3d::CallName(call);
  }
  EXPECT_NE(D3DContext()->Bindings().shaders[0], device->GetClearShader(0));
}

}  // namespace
}  // namespace o3d_test

namespace o3d_test {
namespace {

// The quad path writes the same bytes as the clear calls, inside the
// viewport only: colour, depth 1 - depth and the stencil.
class QuadClearBytesTest : public DrawTest {};

TEST_F(QuadClearBytesTest, QuadClearsWriteTheViewportsPixelsAsTheClearCallsWould) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t colour;        // expected inside (the target starts at 0)
    uint32_t depthStencil;  // expected inside (the depth target starts at 0)
  };
  const Case cases[] = {
      {"colour", 0x1, 0xFF00FF00u, 0u},
      {"depth", 0x100, 0u, 0x00BFFFFFu},  // 0.75 in 24 bits
      {"stencil", 0x200, 0u, 0x05000000u},
      {"all", 0x301, 0xFF00FF00u, 0x05BFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o3dSurface* target = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 1, 64, 64, kO3dUsageRenderTarget));
    o3dSurface* depth = Keep(device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 64, 64, kO3dUsageDepthStencil));
    context->SetRenderTarget(0, target);
    context->SetDepthStencil(depth);
    const o3dViewport part{8, 16, 32, 16, 0.0f, 1.0f};
    context->SetViewport(&part);
    context->Clear(c.flags, 0xFF00FF00u, 0.25f, 5);
    auto word = [](o3dSurface* s, uint32_t x, uint32_t y) {
      const sd3d::Resource* r = s->Gpu()->resource;
      uint32_t w;
      std::memcpy(&w, r->Bytes() + uint64_t{y} * r->Layout(0).rowPitch + 4 * x, 4);
      return w;
    };
    for (uint32_t y = 0; y < 64; y += 3) {
      for (uint32_t x = 0; x < 64; x += 3) {
        const bool inside = x >= 8 && x < 40 && y >= 16 && y < 32;
        ASSERT_EQ(word(target, x, y), inside ? c.colour : 0u) << x << ", " << y;
        ASSERT_EQ(word(depth, x, y), inside ? c.depthStencil : 0u) << x << ", " << y;
      }
    }
    context->SetViewport(nullptr);
    context->SetDepthStencil(nullptr);
    context->SetRenderTarget(0, device->GetBackBufferSurface());
  }
}

}  // namespace
}  // namespace o3d_test
