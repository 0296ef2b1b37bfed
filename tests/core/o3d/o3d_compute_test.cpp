// Compute objects: which devices compute, the command buffer's binding
// tables (same object twice, slots beyond the tables, the flush order and
// ranges, the finished buffer), unordered-access view dimensions, buffer
// views, copies, the surface view installed once under a race, execution
// by the compute context holder and mip generation.
#include <atomic>
#include <cstring>
#include <thread>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/o3d/o3d_compute.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_swap_chain.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace o3d_test {
namespace {

std::vector<uint8_t> ComputeCode(const char* kernel) {
  sd3d::ShaderCode code;
  code.stage = sd3d::kStageCompute;
  code.kernel = kernel;
  return sd3d::WriteShaderCode(code);
}

class ComputeDeviceTest : public DeviceTest {};

TEST_F(ComputeDeviceTest, OnlyDevicesThatComputeGetComputeShaders) {
  const std::vector<uint8_t> code = ComputeCode("");
  const struct {
    uint32_t level;
    bool computeOn10;
    bool computes;
  } cases[] = {{sd3d::kFeatureLevel11_0, false, true},
               {sd3d::kFeatureLevel10_0, true, true},
               {sd3d::kFeatureLevel10_0, false, false},
               {sd3d::kFeatureLevel9_3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    sd3d::Recorder own;
    sd3d::AdapterSetup adapter =
        sd3d::MakeAdapter("Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{800, 600}})});
    adapter.featureLevel = c.level;
    adapter.computeOn10 = c.computeOn10;
    own.AddAdapter(adapter);
    own.SetWindowHost(&windows);
    sd3d::Install(&own);
    ASSERT_TRUE(MakeDevice());
    o3dComputeShader* shader = device->CreateComputeShader(code.data(), static_cast<uint32_t>(code.size()));
    EXPECT_EQ(shader != nullptr, c.computes);
    o3dComputeContextHolder* holder = device->GetComputeContextHolder();
    EXPECT_EQ(holder != nullptr, c.computes);
    if (holder != nullptr) holder->Release();
    if (shader != nullptr) {
      EXPECT_NE(shader->GetD3D(), nullptr);
      shader->Release();
    }
    device->Release();
    device = nullptr;
    system->Release();
    system = nullptr;
    EXPECT_EQ(own.LiveObjects(), 0u);
    sd3d::Install(&recorder);
  }
}

class ComputeTest : public DrawTest {
 protected:
  void TearDown() override {
    sd3d::RegisterComputeKernel("fill", nullptr);
    DrawTest::TearDown();
  }
  o3dSurface* Surface(uint32_t usage = kO3dUsageRenderTarget | kO3dUsageUnorderedAccess) {
    o3dSurface* s = Keep(device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 4, 4, usage));
    EXPECT_TRUE(s->EnsureResource());
    return s;
  }
  o3dSurface* Level(o3dTexture* t, uint32_t slice, uint32_t level) { return Keep(t->GetSurface(slice, level)); }
  o3dComputeCommandBuffer* Buffer() { return Keep(device->CreateComputeCommandBuffer()); }
  std::vector<std::string> ComputeCalls(uint64_t mark) {
    return recorder.Texts(
        mark, {sd3d::Call::CSSetConstantBuffers, sd3d::Call::CSSetShaderResources, sd3d::Call::CSSetSamplers,
               sd3d::Call::CSSetUnorderedAccessViews, sd3d::Call::Dispatch});
  }
};

TEST_F(ComputeTest, FailedCreationsAreReportedAndHoldNothing) {
  const std::vector<uint8_t> code = ComputeCode("");
  recorder.FailNext(sd3d::Call::CreateComputeShader, 1, sd3d::kErrorInvalidCall);
  recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall);
  Reports().clear();
  o3dComputeShader* shader = Keep(device->CreateComputeShader(code.data(), static_cast<uint32_t>(code.size())));
  const float data[4] = {1, 2, 3, 4};
  o3dConstantBuffer* constants = Keep(device->CreateConstantBuffer(data, 16));
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(constants, nullptr);
  EXPECT_EQ(shader->GetD3D(), nullptr);
  EXPECT_EQ(constants->GetD3D(), nullptr);
  EXPECT_EQ(Reports().size(), 2u);
  // Made for real: an immutable constant buffer holding the bytes.
  o3dConstantBuffer* made = Keep(device->CreateConstantBuffer(data, 16));
  ASSERT_NE(made->GetD3D(), nullptr);
  EXPECT_EQ(made->GetD3D()->Usage(), sd3d::kUsageImmutable);
  EXPECT_EQ(std::memcmp(made->GetD3D()->Bytes(), data, 16), 0);
  // A command buffer whose deferred context cannot be made records nothing.
  recorder.FailNext(sd3d::Call::CreateDeferredContext, 1, sd3d::kErrorInvalidCall);
  o3dComputeCommandBuffer* broken = Buffer();
  EXPECT_EQ(broken->Context(), nullptr);
  broken->SetConstantBuffer(0, made);
  broken->Dispatch(1, 1, 1);
  broken->Finish();
  EXPECT_EQ(broken->CommandList(), nullptr);
  EXPECT_TRUE(broken->ConstantBufferRange().Empty());
}

TEST_F(ComputeTest, SettersWidenTheDirtyRangeOnlyForChangesWithinTheTables) {
  o3dSurface* surface = Surface();
  const float data[4] = {};
  o3dConstantBuffer* constants = Keep(device->CreateConstantBuffer(data, 16));
  o3dBufferUAV* uav = Keep(device->CreateBufferUAV(surface, o3dFormat_R8G8B8A8un_In8));
  ASSERT_NE(uav, nullptr);
  o3dComputeCommandBuffer* buffer = Buffer();
  buffer->SetSurfaceResource(3, surface);
  sd3d::ShaderResourceView* view = buffer->ShaderResource(3);
  ASSERT_NE(view, nullptr);
  const uint32_t refs = view->RefCount();
  buffer->SetSurfaceResource(3, surface);  // the same view again changes nothing
  EXPECT_EQ(view->RefCount(), refs);
  EXPECT_EQ(buffer->ShaderResourceRange().lowest, 3u);
  EXPECT_EQ(buffer->ShaderResourceRange().highest, 3u);
  struct Case {
    const char* name;
    void (*set)(o3dComputeCommandBuffer*, uint32_t, o3dSurface*, o3dConstantBuffer*, o3dBufferUAV*);
    o3dComputeCommandBuffer::DirtyRange (o3dComputeCommandBuffer::*range)() const;
    uint32_t lastSlot;
  };
  const Case cases[] = {
      {"constant buffers",
       [](o3dComputeCommandBuffer* b, uint32_t s, o3dSurface*, o3dConstantBuffer* c, o3dBufferUAV*) {
         b->SetConstantBuffer(s, c);
       },
       &o3dComputeCommandBuffer::ConstantBufferRange, 13},
      {"shader resources",
       [](o3dComputeCommandBuffer* b, uint32_t s, o3dSurface* v, o3dConstantBuffer*, o3dBufferUAV*) {
         b->SetSurfaceResource(s, v);
       },
       &o3dComputeCommandBuffer::ShaderResourceRange, 127},
      {"unordered access",
       [](o3dComputeCommandBuffer* b, uint32_t s, o3dSurface*, o3dConstantBuffer*, o3dBufferUAV* u) {
         b->SetUnorderedAccess(s, u);
       },
       &o3dComputeCommandBuffer::UnorderedAccessRange, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o3dComputeCommandBuffer* b = Buffer();
    c.set(b, c.lastSlot + 1, surface, constants, uav);  // beyond the table: refused
    EXPECT_TRUE((b->*c.range)().Empty());
    c.set(b, c.lastSlot, surface, constants, uav);
    c.set(b, 1, surface, constants, uav);
    EXPECT_EQ((b->*c.range)().lowest, 1u);
    EXPECT_EQ((b->*c.range)().highest, c.lastSlot);
  }
}

TEST_F(ComputeTest, DispatchFlushesTheTablesInOrderThenAFinishedBufferIsEmpty) {
  o3dSurface* surface = Surface();
  const float data[4] = {};
  o3dConstantBuffer* constants = Keep(device->CreateConstantBuffer(data, 16));
  o3dBufferUAV* uav = Keep(device->CreateBufferUAV(surface, o3dFormat_R8G8B8A8un_In8));
  o3dSamplerState* sampler = device->GetSamplerState(o3dSamplerDesc{3, 2, 2, 2, 1, 15, 0, 0.0f, 0, 0, 0});
  Keep(sampler);
  o3dComputeCommandBuffer* buffer = Buffer();
  buffer->SetConstantBuffer(5, constants);
  buffer->SetConstantBuffer(2, constants);
  buffer->SetSurfaceResource(7, surface);
  buffer->SetSampler(1, sampler);
  buffer->SetUnorderedAccess(0, uav);
  uint64_t mark = recorder.Mark();
  buffer->Dispatch(4, 2, 1);
  auto calls = ComputeCalls(mark);
  ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0].rfind("CSSetConstantBuffers(2, 4, ", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1].rfind("CSSetShaderResources(7, 1, ", 0), 0u) << calls[1];
  EXPECT_EQ(calls[2].rfind("CSSetSamplers(1, 1, ", 0), 0u) << calls[2];
  EXPECT_EQ(calls[3].rfind("CSSetUnorderedAccessViews(0, 1, ", 0), 0u) << calls[3];
  EXPECT_EQ(calls[4], "Dispatch(4, 2, 1)");
  EXPECT_TRUE(buffer->ConstantBufferRange().Empty());
  EXPECT_TRUE(buffer->UnorderedAccessRange().Empty());
  mark = recorder.Mark();
  buffer->Dispatch(1, 1, 1);  // nothing changed: the dispatch alone
  EXPECT_EQ(ComputeCalls(mark), std::vector<std::string>{"Dispatch(1, 1, 1)"});

  buffer->Finish();
  EXPECT_TRUE(buffer->Finished());
  EXPECT_EQ(buffer->Context(), nullptr);
  EXPECT_NE(buffer->CommandList(), nullptr);
  EXPECT_EQ(buffer->ShaderResource(7), nullptr);
  buffer->SetConstantBuffer(0, constants);  // finished: records nothing more
  EXPECT_TRUE(buffer->ConstantBufferRange().Empty());
}

TEST_F(ComputeTest, HolderExecutesFinishedBuffersAndKeepsTheImmediateState) {
  // "fill" writes its group count into the first byte of its UAV.
  sd3d::RegisterComputeKernel("fill", [](const sd3d::ComputeDispatch& d) {
    d.unorderedAccess[0]->GetResource()->SubresourceBytes(0)[0] = static_cast<uint8_t>(d.groups[0]);
  });
  const std::vector<uint8_t> code = ComputeCode("fill");
  o3dComputeShader* shader = Keep(device->CreateComputeShader(code.data(), static_cast<uint32_t>(code.size())));
  o3dSurface* out[2] = {Surface(), Surface()};
  o3dComputeCommandBuffer* buffers[2] = {Buffer(), Buffer()};
  for (int i = 0; i < 2; ++i) {
    buffers[i]->SetShader(shader);
    buffers[i]->SetUnorderedAccess(0, Keep(device->CreateBufferUAV(out[i], o3dFormat_R8G8B8A8un_In8)));
    buffers[i]->Dispatch(10 + i, 1, 1);
    buffers[i]->Finish();
    EXPECT_EQ(out[i]->Gpu()->resource->SubresourceBytes(0)[0], 0);  // recorded only
  }
  BindSimplePipeline();
  context->DrawPrimitive(4, 1, 0);
  sd3d::Shader* vertexShader = D3DContext()->Bindings().shaders[0];
  ASSERT_NE(vertexShader, nullptr);
  o3dComputeContextHolder* holder = device->GetComputeContextHolder();
  ASSERT_NE(holder, nullptr);
  const uint64_t mark = recorder.Mark();
  holder->ExecuteComputeCommandBuffers(buffers, 2);
  holder->Release();
  EXPECT_EQ(out[0]->Gpu()->resource->SubresourceBytes(0)[0], 10);
  EXPECT_EQ(out[1]->Gpu()->resource->SubresourceBytes(0)[0], 11);
  const auto executed = recorder.Texts(mark, {sd3d::Call::ExecuteCommandList});
  ASSERT_EQ(executed.size(), 2u);
  EXPECT_NE(executed[0].find(", 1)"), std::string::npos) << executed[0];  // state kept
  EXPECT_EQ(D3DContext()->Bindings().shaders[0], vertexShader);
  EXPECT_EQ(D3DContext()->Bindings().shaders[2], nullptr);
}

TEST_F(ComputeTest, UnorderedAccessViewsViewTheSurfacesLevelAndSlice) {
  const uint16_t flags = kO3dTextureUnorderedAccess;
  o3dTexture* flat = Keep(device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 16, 16, 3, flags));
  o3dTexture* cube = Keep(device->CreateCubeTexture(o3dFormat_R8G8B8A8un_In8, 16, 5, flags));
  struct Case {
    const char* name;
    o3dSurface* surface;
    uint32_t dimension, mip, firstSlice, sliceCount;
  };
  const Case cases[] = {
      {"standalone surface", Surface(), sd3d::kViewTexture2D, 0, 0, 0},
      {"level 1 of a 2D texture", Level(flat, 0, 1), sd3d::kViewTexture2D, 1, 0, 0},
      {"face 2 level 1 of a cube", Level(cube, 2, 1), sd3d::kViewTexture2DArray, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.surface, nullptr);
    o3dBufferUAV* uav = Keep(device->CreateBufferUAV(c.surface, o3dFormat_R8G8B8A8un_In8));
    ASSERT_NE(uav, nullptr);
    EXPECT_EQ(uav->Surface(), c.surface);
    const sd3d::ViewDesc& d = uav->View()->Desc();
    EXPECT_EQ(d.dimension, c.dimension);
    EXPECT_EQ(d.mipSlice, c.mip);
    EXPECT_EQ(d.firstSlice, c.firstSlice);
    EXPECT_EQ(d.sliceCount, c.sliceCount);
  }
  // A surface not made for unordered access gets no view (reported).
  recorder.ExpectViolation(sd3d::Rule::InvalidArgument);
  Reports().clear();
  EXPECT_EQ(device->CreateBufferUAV(Surface(kO3dUsageRenderTarget), o3dFormat_R8G8B8A8un_In8), nullptr);
  EXPECT_FALSE(Reports().empty());
  EXPECT_EQ(device->CreateBufferUAV(nullptr, o3dFormat_R8G8B8A8un_In8), nullptr);
}

TEST_F(ComputeTest, BufferResourcesAreTypedOrStructuredViews) {
  o3dVertexDeclaration* decl = Declaration({{o3dFormat_R32G32B32A32f_In32, "POSITION", 0}});
  o3dVertexBuffer* plain = Keep(device->CreateVertexBuffer(decl, 8, kO3dBufferShaderResource));
  o3dVertexBuffer* structured =
      Keep(device->CreateVertexBuffer(decl, 8, kO3dBufferShaderResource | kO3dBufferStructured));
  struct Case {
    const char* name;
    o3dVertexBuffer* buffer;
    uint32_t format;
    uint32_t dimension, elements;
  };
  const Case cases[] = {
      {"typed as single floats", plain, o3dFormat_R32f_In32, sd3d::kViewBuffer, 32},
      {"typed as four floats", plain, o3dFormat_R32G32B32A32f_In32, sd3d::kViewBuffer, 8},
      {"structured", structured, 0, sd3d::kViewBufferEx, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o3dComputeCommandBuffer* b = Buffer();
    b->SetBufferResource(0, c.buffer, c.format);
    sd3d::ShaderResourceView* view = b->ShaderResource(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->RefCount(), 1u);  // held by the table alone
    EXPECT_EQ(view->Desc().dimension, c.dimension);
    EXPECT_EQ(view->Desc().elementCount, c.elements);
  }
}

TEST_F(ComputeTest, CopiesUseSubresourcesWhereATextureIsInvolved) {
  o3dTexture* cube = Keep(device->CreateCubeTexture(o3dFormat_R8G8B8A8un_In8, 4, 3, kO3dTextureUnorderedAccess));
  o3dSurface* a = Surface();
  o3dSurface* b = Surface();
  o3dSurface* face = Level(cube, 2, 0);
  struct Case {
    const char* name;
    o3dSurface* destination;
    o3dSurface* source;
    std::string call;
  };
  const std::string aLabel = a->Gpu()->resource->Label(), bLabel = b->Gpu()->resource->Label();
  ASSERT_TRUE(face->EnsureResource());
  const std::string cubeLabel = face->Gpu()->resource->Label();
  const Case cases[] = {
      {"standalone surfaces", b, a, "CopyResource(" + bLabel + ", " + aLabel + ")"},
      {"into face 2", face, a, "CopySubresourceRegion(" + cubeLabel + ", 6, 0 0 0, " + aLabel + ", 0, whole)"},
      {"out of face 2", b, face, "CopySubresourceRegion(" + bLabel + ", 0, 0 0 0, " + cubeLabel + ", 6, whole)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o3dComputeCommandBuffer* buffer = Buffer();
    const uint64_t mark = recorder.Mark();
    buffer->CopySurface(c.destination, c.source);
    EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::CopyResource, sd3d::Call::CopySubresourceRegion}),
              std::vector<std::string>{c.call});
  }
}

TEST_F(ComputeTest, RacingCreatorsInstallOneSurfaceView) {
  for (int round = 0; round < 20; ++round) {
    o3dSurface* surface = Surface();
    o3dComputeCommandBuffer* buffers[2] = {Buffer(), Buffer()};
    std::atomic<int> ready{0};
    auto set = [&](int i) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      buffers[i]->SetSurfaceResource(0, surface);
    };
    std::thread first(set, 0), second(set, 1);
    first.join();
    second.join();
    sd3d::ShaderResourceView* installed = surface->Gpu()->extraView;
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(buffers[0]->ShaderResource(0), installed);
    EXPECT_EQ(buffers[1]->ShaderResource(0), installed);
    EXPECT_EQ(installed->RefCount(), 3u);  // the surface's record and both tables
  }
}

TEST_F(ComputeTest, GenerateMipsFillsTheLowerLevels) {
  o3dTexture* t =
      Keep(device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 4, 4, 3, kO3dTextureRenderTarget | kO3dTextureGenerateMips));
  ASSERT_TRUE(t->EnsureResource());
  sd3d::Resource* r = t->Gpu()->resource;
  for (uint32_t y = 0; y < 4; ++y) std::memset(r->SubresourceBytes(0) + uint64_t{y} * r->Layout(0).rowPitch, 100, 16);
  std::memset(r->SubresourceBytes(0), 0, 4);  // one dark texel in the first 2 x 2
  const uint64_t mark = recorder.Mark();
  context->GenerateMips(t);
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::GenerateMips}).size(), 1u);
  EXPECT_EQ(r->SubresourceBytes(1)[0], 75);  // (0 + 3 x 100) / 4
  EXPECT_EQ(r->SubresourceBytes(1)[4], 100);
  context->GenerateMips(nullptr);  // nothing
}

}  // namespace
}  // namespace o3d_test
