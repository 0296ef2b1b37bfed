// The HAL's draw path on the recording device: cached meshes drawn with the
// UI effects, constants, declarations, the instance stream, textures, the
// blended background rectangle and the erasure of stale mask levels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_mesh_cache.h"
#include "engine/ui/ui_shader_manager.h"
#include "engine/ui/ui_texture_manager.h"
#include "platform/uikit/sui_format.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

using Corvane::Resource::GFx4::HAL;

// Gives the tests a HAL with real effects, a mesh cache and a texture manager, all on the
// recording device, so a test can draw and then read back both the logged calls and the constants
// left in the context. The pointers are owned here: SetUp fills them in and TearDown gives them
// back.
class UIHALDrawTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    context = device->GetImmediateContext();
    depth = device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 800, 600, kO3dUsageDepthStencil);
    context->SetRenderTarget(0, device->GetBackBufferSurface());
    context->SetDepthStencil(depth);
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    sui::MeshCacheParams params;
    params.memReserve = params.memGranularity = 0x9000;
    meshes = new UIMeshCache(device, params);
    textures = new UITextureManager(device, nullptr);
    hal = new HAL(device, effects, nullptr, meshes, textures, 1);
  }
  void TearDown() override {
    // The HAL goes first because it was built with pointers to the cache, the texture manager and
    // the effects. The context then lets go of the depth surface before the fixture drops its own
    // reference.
    delete hal;
    delete meshes;
    delete textures;
    effects->Release();
    context->SetRenderTarget(0, nullptr);
    context->SetDepthStencil(nullptr);
    depth->Release();
    DeviceTest::TearDown();
  }
  static sui::BeginDisplayData Display(uint32_t background) {
    sui::BeginDisplayData d;
    d.backgroundColour = background;
    d.viewport.bufferWidth = d.viewport.width = 800;
    d.viewport.bufferHeight = d.viewport.height = 600;
    d.viewRect = sui::RectF{0, 0, 800, 600};
    return d;
  }
  // Opens the frame before the display, and Close ends them in the reverse order. The background
  // defaults to 0, whose zero alpha neither clears nor draws, so a test's counts start clean.
  void Open(uint32_t background = 0) {
    ASSERT_TRUE(hal->BeginFrame());
    hal->beginDisplay(Display(background));
  }
  void Close() {
    hal->endDisplay();
    hal->EndFrame();
  }
  // A quad of a fill kind in the cache: four vertices, six indices.
  sui::MeshCacheItem* Quad(uint32_t fillKind, uint32_t positionType, bool batched) {
    // The format fixes the stride, so the same fill kind, position type and batching flag have to
    // suit the primitive that will use the mesh. The cache takes the vertex size in bytes but the
    // index size as a count.
    const sui::VertexFormat* format = sui::VertexFormat::For(fillKind, positionType, batched);
    sui::MeshCacheItem* item = nullptr;
    EXPECT_EQ(meshes->AllocCacheItem(&item, format->stride * 4u, 6, format), sui::kMeshAllocSuccess);
    if (item == nullptr) return nullptr;
    // Zeroed vertices are enough, since the tests look at calls, constants and bindings and not at
    // pixels.
    std::memset(item->vertexData, 0, format->stride * 4u);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(item->indexData, indices, sizeof(indices));
    // The item's vertex and index pointers are written between the allocation and this unlock, so
    // no write may follow it.
    meshes->UnlockBuffers();
    return item;
  }
  // Filters the log from the mark onwards, which keeps calls made by SetUp or by earlier draws out
  // of the count.
  std::vector<sd3d::LogEntry> Calls(uint64_t mark, sd3d::Call call) {
    std::vector<sd3d::LogEntry> out;
    for (const sd3d::LogEntry& e : recorder.Entries(mark)) {
      if (e.call == call) out.push_back(e);
    }
    return out;
  }
  // Adds up the four draw calls, plain or indexed and with or without instances, so a result of 0
  // means that nothing was drawn by whichever path.
  size_t Draws(uint64_t mark) {
    return Calls(mark, sd3d::Call::Draw).size() + Calls(mark, sd3d::Call::DrawIndexed).size() +
           Calls(mark, sd3d::Call::DrawInstanced).size() + Calls(mark, sd3d::Call::DrawIndexedInstanced).size();
  }
  // The first vertex-constant register's floats as the context holds them.
  const float* VertexConstants() const { return reinterpret_cast<const float*>(context->Constants(0)); }

  o3dDeviceContext* context = nullptr;
  o3dSurface* depth = nullptr;
  o3dxEffectSystem* effects = nullptr;
  UIMeshCache* meshes = nullptr;
  UITextureManager* textures = nullptr;
  HAL* hal = nullptr;
};

TEST_F(UIHALDrawTest, BatchesDrawByTheirTypeAndCountTheirWork) {
  sui::MeshCacheItem* single = Quad(sui::kFillSolid, 0, false);
  sui::MeshCacheItem* batched = Quad(sui::kFillSolid, 1, true);
  ASSERT_TRUE(single != nullptr && batched != nullptr);
  sui::Primitive primitive;
  primitive.fill.kind = sui::kFillSolid;
  primitive.fill.solidColour = 0xFF336699;
  primitive.batches.resize(3);
  // Batch 0 keeps the default type and so takes the single path. Its mesh is shared with the
  // instanced batch 2, which matters for the list count further down.
  primitive.batches[0].mesh = single;
  primitive.batches[0].matrices.resize(1);
  primitive.batches[0].matrices[0].matrix = sui::Matrix2x4::Translation(10, 20);
  primitive.batches[1].type = sui::kBatchBatched;
  primitive.batches[1].mesh = batched;
  primitive.batches[1].count = 3;
  primitive.batches[1].matrices.resize(3);
  primitive.batches[2].type = sui::kBatchInstanced;
  primitive.batches[2].mesh = single;
  primitive.batches[2].count = 7;
  primitive.batches[2].matrices.resize(7);
  Open();
  const uint64_t mark = recorder.Mark();
  // The last two arguments bound the range of batches. The same batch twice draws just that one,
  // while a null end, as in the second call, runs on to the last batch.
  hal->DrawProcessedPrimitive(&primitive, &primitive.batches[0], &primitive.batches[0]);
  // A single draw: the entry's translation through the view matrix (800 x
  // 600) lands in the first register.
  const float* c = VertexConstants();
  // With a translation only, the scale stays 2 / 800 = 0.0025. The x offset is -1 + 0.025 -
  // 0.00125 = -0.97625 and the y offset is 1 - 0.0667 + 0.0017 = 0.935, the last term being the
  // half-pixel shift.
  EXPECT_FLOAT_EQ(c[0], 2.0f / 800);
  EXPECT_FLOAT_EQ(c[3], -1.0f + 10 * 2.0f / 800 - 1.0f / 800);
  EXPECT_FLOAT_EQ(c[7], 1.0f - 20 * 2.0f / 600 + 1.0f / 600);
  // The colour's lowest byte, 0x99, arrives as the third float: 153 / 255 = 0.6.
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(context->Constants(1))[2], 0x99 / 255.0f);
  hal->DrawProcessedPrimitive(&primitive, &primitive.batches[1], nullptr);
  // The mark predates both calls, so the two indexed draws are the single batch and the batched
  // one. Three batched entries still cost one draw.
  ASSERT_EQ(Calls(mark, sd3d::Call::DrawIndexed).size(), 2u);
  const std::vector<sd3d::LogEntry> instanced = Calls(mark, sd3d::Call::DrawIndexedInstanced);
  ASSERT_EQ(instanced.size(), 1u);
  EXPECT_NE(instanced[0].text.find(", 7,"), std::string::npos) << instanced[0].text;
  // The instance stream sits on stream 1 while instanced draws run.
  EXPECT_TRUE(hal->Shaders()->InstanceStreamBound());
  ASSERT_NE(hal->Shaders()->InstanceBuffer(), nullptr);
  sui::HALStats stats;
  hal->GetStats(&stats, true);
  // The three counters measure different things. Primitives count the batches drawn, meshes count
  // the copies (1 + 3 + 7 = 11), and triangles count the index data once for the batched mesh but
  // seven times for the instanced one (2 + 2 + 14 = 18).
  EXPECT_EQ(stats.primitives, 3u);
  EXPECT_EQ(stats.meshes, 1u + 3u + 7u);
  EXPECT_EQ(stats.triangles, 2u + 2u + 2u * 7u);
  // Three batches were drawn from two cache items, and an item used twice is listed once.
  EXPECT_EQ(meshes->ListCount(sui::MeshCache::kListThisFrame), 2u);
  Close();
  EXPECT_FALSE(hal->Shaders()->InstanceStreamBound());
}

TEST_F(UIHALDrawTest, UnusableFillsAndInvalidViewsSkipTheirDraws) {
  struct Case {
    const char* name;
    uint32_t kind, format;
    bool scissorOut;
    size_t draws;
  };
  // The first row is the control that must draw. The others change the format, the kind or the
  // scissor, so a missing draw can be put down to that change.
  const Case cases[] = {
      {"RGBA texture", sui::kFillTexture, sui::kImageR8G8B8A8, false, 1},
      {"YUV with edge anti-aliasing", sui::kFillTextureEAlpha, sui::kImageY8_U2_V2, false, 0},
      {"alpha-only with plain texture", sui::kFillTexture, sui::kImageA8, false, 0},
      {"unknown kind", 13, sui::kImageR8G8B8A8, false, 0},
      {"view outside the scissor", sui::kFillTexture, sui::kImageR8G8B8A8, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sui::Texture* texture = textures->CreateTexture(k.format, 1, sui::Size{8, 8}, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    // Kind 13 is the unknown one, so its mesh borrows the vertex format of kind 5. The primitive
    // still carries 13, which is what the HAL has to turn down.
    sui::MeshCacheItem* mesh = Quad(k.kind < 13 ? k.kind : 5, 1, false);
    ASSERT_NE(mesh, nullptr);
    sui::Primitive primitive;
    primitive.fill.kind = k.kind;
    primitive.fill.textures[0] = texture;
    primitive.fill.textureCount = 1;
    primitive.batches.resize(1);
    primitive.batches[0].mesh = mesh;
    ASSERT_TRUE(hal->BeginFrame());
    sui::BeginDisplayData d = Display(0);
    if (k.scissorOut) {
      d.viewport.flags = sui::Viewport::kUseScissor;
      // The view ends at x = 800, so a scissor starting at 900 leaves nothing of it.
      d.viewport.scissorLeft = 900;
      d.viewport.scissorWidth = d.viewport.scissorHeight = 10;
    }
    hal->beginDisplay(d);
    const uint64_t mark = recorder.Mark();
    hal->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
    EXPECT_EQ(Draws(mark), k.draws);
    // Drawn or not, the mesh was used this frame.
    EXPECT_EQ(mesh->list, sui::MeshCache::kListThisFrame);
    Close();
    // Each case brings its own mesh and texture, and both are given back after the frame has
    // closed.
    meshes->Evict(mesh);
    texture->Release();
  }
}

TEST_F(UIHALDrawTest, TexturesBindWithTheirSamplersOncePerMode) {
  sui::Texture* texture = textures->CreateTexture(sui::kImageR8G8B8A8, 1, sui::Size{16, 16}, 0, nullptr);
  sui::Texture* yuv = textures->CreateTexture(sui::kImageY8_U2_V2_A8, 1, sui::Size{16, 16}, 0, nullptr);
  ASSERT_TRUE(texture != nullptr && yuv != nullptr);
  auto* kit = static_cast<UITexture*>(texture);
  sui::MeshCacheItem* mesh = Quad(sui::kFillTexture, 1, false);
  ASSERT_NE(mesh, nullptr);
  sui::Primitive primitive;
  primitive.fill.kind = sui::kFillTexture;
  primitive.fill.textures[0] = texture;
  primitive.fill.textureCount = 1;
  primitive.batches.resize(1);
  primitive.batches[0].mesh = mesh;
  Open();
  // Smooth and wrapped, then drawn again the same way, then plain.
  primitive.fill.sampling[0] = 3;
  hal->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
  o3dTextureBinding* first = hal->Shaders()->BoundTexture(0);
  ASSERT_NE(first, nullptr);
  // Sampler states are shared per description: the bound one is the
  // smooth, clamped one.
  o3dSamplerDesc smooth{};
  smooth.filterKind = 6;
  smooth.addressU = smooth.addressV = smooth.addressW = 2;
  smooth.maxAnisotropy = 1;
  smooth.maxLod = 15;
  // The device hands out one object per description, so comparing pointers is enough to compare
  // sampler settings. The lookup also returns a reference, which has to be released.
  o3dSamplerState* expected = device->GetSamplerState(smooth);
  EXPECT_EQ(first->GetSampler(), expected);
  expected->Release();
  // Drawing with unchanged sampling must reuse the binding: same pointer, and the texture still
  // has one.
  hal->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
  EXPECT_EQ(hal->Shaders()->BoundTexture(0), first);
  EXPECT_EQ(kit->BindingCount(), 1u);
  // A new sampling mode adds a second binding beside the first, so the count goes from 1 to 2.
  primitive.fill.sampling[0] = 0;
  hal->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
  EXPECT_NE(hal->Shaders()->BoundTexture(0), first);
  EXPECT_EQ(kit->BindingCount(), 2u);
  // A YUVA texture binds one plane per slot; drawn with "TextureYUV".
  primitive.fill.textures[0] = yuv;
  const uint64_t mark = recorder.Mark();
  hal->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
  EXPECT_EQ(Draws(mark), 1u);
  // The fill kind is still the plain texture kind. It is the format of the bound texture that
  // moves the draw to another technique.
  EXPECT_EQ(hal->Shaders()->CurrentTechnique(), 5u);
  for (uint32_t slot = 0; slot < static_cast<UITexture*>(yuv)->PlaneCount(); ++slot) {
    EXPECT_NE(hal->Shaders()->BoundTexture(slot), nullptr) << slot;
  }
  Close();
  // The scene's end unbinds every slot.
  for (uint32_t slot = 0; slot < UIShaderManager::kTextureSlots; ++slot) {
    EXPECT_EQ(hal->Shaders()->BoundTexture(slot), nullptr);
  }
  // Released only after Close, when the slots no longer hold bindings to these textures.
  texture->Release();
  yuv->Release();
}

TEST_F(UIHALDrawTest, TranslucentBackgroundsDrawABlendedRectangle) {
  struct Case {
    uint32_t background;
    size_t clears, draws;
  };
  // The alpha byte picks the path: 0x80 draws a rectangle, 0xFF clears the target and 0x00 does
  // neither.
  const Case cases[] = {{0x80FF0000, 0, 1}, {0xFFFF0000, 1, 0}, {0x00FF0000, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.background);
    // Marked before Open because the background is handled inside beginDisplay.
    const uint64_t mark = recorder.Mark();
    Open(k.background);
    EXPECT_EQ(Calls(mark, sd3d::Call::ClearRenderTargetView).size(), k.clears);
    EXPECT_EQ(Draws(mark), k.draws);
    if (k.draws != 0) {
      // The unit quad spans the whole view: scale 800 x 600 through the
      // view matrix, with the solid colour's alpha in the pixel constants.
      EXPECT_FLOAT_EQ(VertexConstants()[0], 800 * 2.0f / 800);
      // Alpha 0x80 arrives as the fourth float: 128 / 255, about 0.502.
      EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(context->Constants(1))[3], 0x80 / 255.0f);
      EXPECT_EQ(hal->Shaders()->CurrentTechnique(), 2u);
    }
    Close();
  }
}

TEST_F(UIHALDrawTest, StaleMaskLevelsAreErasedBeforeTheNextMask) {
  sui::MaskPrimitive outer, inner, next;
  outer.bounds = sui::RectF{0, 0, 400, 300};
  inner.bounds = sui::RectF{10, 10, 100, 100};
  next.bounds = sui::RectF{0, 0, 50, 50};
  Open();
  // Two masks are pushed and submitted but not popped before the display ends, which is how the
  // stack comes to hold stale levels.
  hal->PushMask_BeginSubmit(&outer);
  hal->EndMaskSubmit();
  hal->PushMask_BeginSubmit(&inner);
  hal->EndMaskSubmit();
  hal->endDisplay();
  // The next display starts at depth 0 with two stale levels on the stack.
  hal->beginDisplay(Display(0));
  EXPECT_EQ(hal->MaskEntries(), 2u);
  uint64_t mark = recorder.Mark();
  hal->PushMask_BeginSubmit(&next);
  // One draw of two clear rectangles (technique "MaskNoTex", batched) with
  // reference 0 and replace, then the new level increments from 0.
  const std::vector<sd3d::LogEntry> draws = Calls(mark, sd3d::Call::Draw);
  // Two rectangles of two triangles each make 12 vertices, sent in a single draw without indices.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NE(draws[0].text.find("(12,"), std::string::npos) << draws[0].text;
  EXPECT_EQ(hal->Shaders()->CurrentTechnique(), 1u);
  EXPECT_EQ(hal->Shaders()->Switches().bytes[0], 1u);
  // The two stale entries are gone and only the new mask is left.
  EXPECT_EQ(hal->MaskEntries(), 1u);
  EXPECT_EQ(hal->States().DepthStencil().front.passOp, HAL::kStencilIncrement);
  EXPECT_EQ(context->StencilReference(), 0u);
  // Each rectangle's block maps the unit square onto its level's bounds.
  EXPECT_FLOAT_EQ(VertexConstants()[0], 400 * 2.0f / 800);
  // The second block starts 16 floats, or four registers, after the first. The inner mask is 100 -
  // 10 = 90 wide, giving 0.225, where the outer one's 400 gives 1.
  EXPECT_FLOAT_EQ(VertexConstants()[16], 90 * 2.0f / 800);
  hal->EndMaskSubmit();
  hal->PopMask();
  // Without stale levels nothing is erased.
  mark = recorder.Mark();
  hal->PushMask_BeginSubmit(&next);
  EXPECT_EQ(Draws(mark), 0u);
  hal->EndMaskSubmit();
  hal->PopMask();
  Close();
}

TEST_F(UIHALDrawTest, ComplexMeshesDrawEachFillInChunksOfTen) {
  const sui::VertexFormat* format = sui::VertexFormat::For(sui::kFillSolid, 1, false);
  sui::MeshCacheItem* item = nullptr;
  ASSERT_EQ(meshes->AllocCacheItem(&item, format->stride * 8u, 12, format), sui::kMeshAllocSuccess);
  std::memset(item->vertexData, 0, format->stride * 8u);
  // The indices stay within 0 to 3 for both halves, because each fill has its own vertex offset to
  // count from.
  for (uint16_t i = 0; i < 12; ++i) item->indexData[i] = static_cast<uint16_t>(i % 4);
  meshes->UnlockBuffers();
  sui::ComplexMesh mesh;
  mesh.mesh = item;
  mesh.fills.resize(2);
  for (uint32_t f = 0; f < 2; ++f) {
    mesh.fills[f].fill.kind = sui::kFillSolid;
    mesh.fills[f].format = format;
    // The vertex offset is in bytes and the index offset in indices: the second fill starts four
    // strides in, at index 6.
    mesh.fills[f].vertexByteOffset = f * format->stride * 4u;
    mesh.fills[f].indexOffset = f * 6;
    mesh.fills[f].indexCount = 6;
  }
  Open();
  uint64_t mark = recorder.Mark();
  // A single matrix needs no instancing, so each fill is one plain indexed draw and stream 1 stays
  // unbound.
  hal->DrawProcessedComplexMeshes(&mesh, std::vector<sui::HMatrix>(1));
  EXPECT_EQ(Calls(mark, sd3d::Call::DrawIndexed).size(), 2u);
  EXPECT_FALSE(hal->Shaders()->InstanceStreamBound());
  // Twelve matrices: two chunks (10 and 2) per fill, instanced.
  mark = recorder.Mark();
  hal->DrawProcessedComplexMeshes(&mesh, std::vector<sui::HMatrix>(12));
  const std::vector<sd3d::LogEntry> instanced = Calls(mark, sd3d::Call::DrawIndexedInstanced);
  ASSERT_EQ(instanced.size(), 4u);
  // Both chunks of the first fill come before the second fill. With the loops the other way round
  // the log would read 10, 10, 2, 2.
  EXPECT_NE(instanced[0].text.find(", 10,"), std::string::npos) << instanced[0].text;
  EXPECT_NE(instanced[1].text.find(", 2,"), std::string::npos) << instanced[1].text;
  EXPECT_EQ(item->list, sui::MeshCache::kListThisFrame);
  Close();
}

}  // namespace
