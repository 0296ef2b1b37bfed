// The UI effects' kernels on the recording device: what the renderer
// backend draws lands in the target as pixels (fills, colour transforms,
// textures, entries of batched and instanced draws, blending and masks), and
// kit textures of program image sources draw the engine's device textures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_image_creator.h"
#include "engine/ui/ui_mesh_cache.h"
#include "engine/ui/ui_services.h"
#include "engine/ui/ui_texture_formats.h"
#include "engine/ui/ui_texture_manager.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_states.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/ui/named_resource_table.h"

namespace {

using Corvane::Resource::GFx4::HAL;

// The surfaces, the viewport and the view rectangle share this size, so one unit in a mesh or
// matrix is one pixel of the target.
constexpr int32_t kWidth = 64, kHeight = 32;

// Owns the device objects a UI draw needs. A test calls Open, then Draw for each mesh, then Close,
// and reads the result with Pixel.
class UIKernelTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    context = device->GetImmediateContext();
    target = device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 1, kWidth, kHeight, kO3dUsageRenderTarget);
    depth = device->CreateSurface(o3dFormat_D24unS8u_In32, 1, kWidth, kHeight, kO3dUsageDepthStencil);
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    sui::MeshCacheParams params;
    params.memReserve = params.memGranularity = 0x9000;
    meshes = new UIMeshCache(device, params);
    textures = new UITextureManager(device, nullptr);
    // The HAL receives the effects, the mesh cache and the texture manager as plain pointers, so
    // they are created before it and TearDown deletes it ahead of them.
    hal = new HAL(device, effects, nullptr, meshes, textures, 1);
    ASSERT_TRUE(hal->SetDefaultSurfaces(target, depth));
  }
  void TearDown() override {
    // The images go first, while the texture manager that made their textures still exists.
    for (sui::Image* image : images_) image->Release();
    delete hal;
    delete meshes;
    delete textures;
    effects->Release();
    // The surfaces are unbound from the context before their references are dropped, and the base
    // class takes the device down last.
    context->SetRenderTarget(0, nullptr);
    context->SetDepthStencil(nullptr);
    depth->Release();
    target->Release();
    DeviceTest::TearDown();
  }
  // A frame with one display over the whole target, background `argb`.
  void Open(uint32_t argb = 0xFF000000u) {
    ASSERT_TRUE(hal->BeginFrame());
    sui::BeginDisplayData d;
    d.backgroundColour = argb;
    d.viewport.bufferWidth = d.viewport.width = kWidth;
    d.viewport.bufferHeight = d.viewport.height = kHeight;
    d.viewRect = sui::RectF{0, 0, kWidth, kHeight};
    hal->beginDisplay(d);
  }
  void Close() {
    hal->endDisplay();
    hal->EndFrame();
  }
  // A mesh of one fill kind: the rectangle (x1, y1) - (x2, y2) in float
  // positions, corner colours (ARGB) and texture coordinates over the unit
  // square; the factor bytes {255, 0, 0, batch}.
  sui::MeshCacheItem* Rect(uint32_t kind, bool batched, float x1, float y1, float x2, float y2,
                           const uint32_t colours[4] = nullptr, uint8_t batch = 0) {
    const sui::VertexFormat* format = sui::VertexFormat::For(kind, 1, batched);
    // Stays null if the allocation fails; the expectation then records the failure and the caller
    // gets null instead of a mesh.
    sui::MeshCacheItem* item = nullptr;
    EXPECT_EQ(meshes->AllocCacheItem(&item, format->stride * 4u, 6, format), sui::kMeshAllocSuccess);
    if (item == nullptr) return nullptr;
    // Each row is x, y, u, v. The first 8 bytes are copied as the position and the last 8 as the
    // texture coordinates, in the order top left, top right, bottom right, bottom left.
    const float corners[4][4] = {{x1, y1, 0, 0}, {x2, y1, 1, 0}, {x2, y2, 1, 1}, {x1, y2, 0, 1}};
    for (uint32_t v = 0; v < 4; ++v) {
      uint8_t* at = item->vertexData + v * format->stride;
      std::memcpy(at, corners[v], 8);
      // Which elements a vertex has depends on the fill kind and on batching, so each optional one
      // is written only if the format has it, at the offset the format gives.
      if (format->Has(sui::kElementColour)) {
        const uint32_t c = colours != nullptr ? colours[v] : 0xFFFFFFFFu;
        std::memcpy(at + format->Offset(sui::kElementColour), &c, 4);
      }
      if (format->Has(sui::kElementFactors)) {
        const uint8_t factors[4] = {255, 0, 0, batch};
        std::memcpy(at + format->Offset(sui::kElementFactors), factors, 4);
      }
      if (format->Has(sui::kElementUV)) std::memcpy(at + format->Offset(sui::kElementUV), corners[v] + 2, 8);
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(item->indexData, indices, sizeof(indices));
    item->format = format;
    // The vertex and index bytes are written through the item's pointers before this call; a later
    // write would go to buffers already unlocked.
    meshes->UnlockBuffers();
    return item;
  }
  // Draws one batch of a mesh with a fill, one entry per matrix.
  void Draw(sui::MeshCacheItem* mesh, const sui::PrimitiveFill& fill, std::vector<sui::HMatrix> entries,
            uint32_t type = sui::kBatchSingle) {
    sui::Primitive primitive;
    primitive.fill = fill;
    primitive.batches.resize(1);
    primitive.batches[0].type = type;
    primitive.batches[0].mesh = mesh;
    // The count is read before the next line moves the entries away; after the move the vector
    // could no longer be relied on for its size.
    primitive.batches[0].count = static_cast<uint32_t>(entries.size());
    primitive.batches[0].matrices = std::move(entries);
    hal->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
  }
  // An entry that only translates. Its colour transform keeps the default, which leaves colours
  // unchanged.
  static sui::HMatrix At(float x, float y) {
    sui::HMatrix m;
    m.matrix = sui::Matrix2x4::Translation(x, y);
    return m;
  }
  sui::Texture* Texture(uint32_t format, uint32_t w, uint32_t h, std::vector<uint8_t> bytes) {
    sui::Image* image = sui::Image::FromPixels(format, w, h, std::move(bytes), "test");
    // The fixture keeps the image until TearDown, so the texture returned here can be used for the
    // whole test without a release by the caller.
    images_.push_back(image);
    return image->GetTexture(textures);
  }
  // The target's pixel as ARGB.
  uint32_t Pixel(int32_t x, int32_t y) const {
    sd3d::Resource* r = target->Gpu()->resource;
    uint32_t v;
    // Rows lie rowPitch bytes apart, which may be more than 4 * kWidth. The bytes are stored B, G,
    // R, A, so a little-endian load gives ARGB: 99 66 33 FF reads as 0xFF336699.
    std::memcpy(&v, r->SubresourceBytes(0) + uint64_t(y) * r->Layout(0).rowPitch + 4 * uint64_t(x), 4);
    return v;
  }

  o3dDeviceContext* context = nullptr;
  o3dSurface* target = nullptr;
  o3dSurface* depth = nullptr;
  o3dxEffectSystem* effects = nullptr;
  UIMeshCache* meshes = nullptr;
  UITextureManager* textures = nullptr;
  HAL* hal = nullptr;

 private:
  std::vector<sui::Image*> images_;
};

// Each channel within `tolerance`.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1) {
  // Channels are compared one at a time as signed ints. Comparing the packed values would count a
  // difference of 1 in red as 65536.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (a - e > tolerance || e - a > tolerance) {
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(UIKernelTest, FillsDrawTheirColoursWhereTheirMeshesLie) {
  // A 20 x 16 rectangle placed at (10, 8): the view matrix's half-pixel
  // shift puts its pixel centres at 9.5 to 28.5 and 7.5 to 22.5.
  const uint32_t corners[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t solid;
    sui::Cxform cxform;
    int32_t x, y;       // a pixel inside
    uint32_t expected;  // ARGB there
    int tolerance;
  };
  // Index 0 of a colour transform is red and index 2 is blue. Halving red takes 255 to 127.5,
  // expected as 0x80; adding 1.0 to blue turns black into 0xFF0000FF.
  sui::Cxform half;
  half.mul[0] = 0.5f;
  sui::Cxform added;
  added.add[2] = 1.0f;
  // The last row reads pixel (28, 7), whose centre lies 19 of 20 units along the top edge. Red is
  // then 255 * 0.05, about 13 (0x0D), and green 255 * 0.95, about 242 (0xF2).
  const Case cases[] = {
      {"solid colour", sui::kFillSolid, 0xFF336699u, {}, 20, 12, 0xFF336699u, 1},
      {"solid colour with a multiply", sui::kFillSolid, 0xFFFF0000u, half, 20, 12, 0xFF800000u, 1},
      {"solid colour with an add", sui::kFillSolid, 0xFF000000u, added, 20, 12, 0xFF0000FFu, 1},
      {"vertex colour at its first corner", sui::kFillVColor, 0, {}, 9, 7, 0xFFFF0000u, 1},
      {"vertex colour near its second corner", sui::kFillVColor, 0, {}, 28, 7, 0xFF0DF200u, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an opaque black background, which covers what the case before it
    // drew.
    Open();
    sui::MeshCacheItem* mesh = Rect(c.kind, false, 0, 0, 20, 16, corners);
    ASSERT_NE(mesh, nullptr);
    sui::PrimitiveFill fill;
    fill.kind = c.kind;
    fill.solidColour = c.solid;
    sui::HMatrix entry = At(10, 8);
    entry.cxform = c.cxform;
    Draw(mesh, fill, {entry});
    Close();
    EXPECT_TRUE(Near(Pixel(c.x, c.y), c.expected, c.tolerance));
    // One pixel beyond each side. The centres of columns 29 and 23 down fall exactly on the right
    // and bottom edges, which the rasterizer's top-left rule leaves out, so these probes also
    // catch a shift of a single pixel.
    for (const auto& outside :
         {std::make_pair(8, 12), std::make_pair(29, 12), std::make_pair(20, 6), std::make_pair(20, 23)}) {
      EXPECT_EQ(Pixel(outside.first, outside.second), 0xFF000000u) << outside.first << ", " << outside.second;
    }
  }
}

TEST_F(UIKernelTest, TexturesAreSampledThroughTheFillsMatrix) {
  // A 2 x 2 image: red, green / blue, white at half alpha.
  sui::Texture* rgba =
      Texture(sui::kImageR8G8B8A8, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
  sui::Texture* coverage = Texture(sui::kImageA8, 2, 1, {255, 0});
  ASSERT_TRUE(rgba != nullptr && coverage != nullptr);
  Open();
  // Kind 5 over (0, 0) - (16, 16): the texture matrix maps it to the unit square.
  sui::PrimitiveFill fill;
  fill.kind = sui::kFillTexture;
  fill.textures[0] = rgba;
  fill.textureCount = 1;
  // Positions run from 0 to 16, so scaling by 1/16 gives coordinates from 0 to 1. With the
  // half-pixel shift, pixel 3 samples at 4/16 = 0.25, in the first texel, and pixel 12 at 13/16,
  // about 0.81, in the second.
  fill.textureMatrices[0].m[0][0] = 1.0f / 16;
  fill.textureMatrices[0].m[1][1] = 1.0f / 16;
  Draw(Rect(sui::kFillTexture, false, 0, 0, 16, 16), fill, {At(0, 0)});
  // Kind 12 (alpha texture, own coordinates, vertex colour) at (32, 0).
  const uint32_t yellow[4] = {0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u};
  // The texture supplies coverage alone here; the colour comes from the vertices. The coordinates
  // are stored in the mesh, so no texture matrix is set.
  sui::PrimitiveFill alpha;
  alpha.kind = sui::kFillUVTextureAlphaVColor;
  alpha.textures[0] = coverage;
  alpha.textureCount = 1;
  Draw(Rect(sui::kFillUVTextureAlphaVColor, false, 32, 0, 48, 16, yellow), alpha, {At(0, 0)});
  Close();
  EXPECT_TRUE(Near(Pixel(3, 3), 0xFFFF0000u));
  EXPECT_TRUE(Near(Pixel(12, 3), 0xFF00FF00u));
  EXPECT_TRUE(Near(Pixel(3, 12), 0xFF0000FFu));
  // Half-transparent white over black (blend mode 0: source alpha over,
  // alpha by the colour factors).
  EXPECT_TRUE(Near(Pixel(12, 12), 0xBF808080u));
  // Pixel 35 samples at u = 0.25, where coverage is 255 and the yellow shows in full. Pixel 44
  // samples at about 0.81, where coverage is 0 and the black background stays.
  EXPECT_TRUE(Near(Pixel(35, 8), 0xFFFFFF00u));
  EXPECT_EQ(Pixel(44, 8), 0xFF000000u);
}

TEST_F(UIKernelTest, BatchedAndInstancedEntriesPlaceEachCopy) {
  Open();
  sui::PrimitiveFill fill;
  fill.kind = sui::kFillSolid;
  fill.solidColour = 0xFF00FF00u;
  // Batched: one mesh holding three rectangles, each vertex naming its
  // entry in its factors.
  sui::MeshCacheItem* batched = nullptr;
  {
    const sui::VertexFormat* format = sui::VertexFormat::For(sui::kFillSolid, 1, true);
    // Three rectangles of 4 vertices and 6 indices each.
    ASSERT_EQ(meshes->AllocCacheItem(&batched, format->stride * 12u, 18, format), sui::kMeshAllocSuccess);
    std::vector<uint16_t> indices;
    for (uint8_t r = 0; r < 3; ++r) {
      const float corners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
      for (uint32_t v = 0; v < 4; ++v) {
        uint8_t* at = batched->vertexData + (r * 4 + v) * format->stride;
        std::memcpy(at, corners[v], 8);
        // The three rectangles have identical positions, so the last factor byte, an index into
        // the matrices passed to Draw, is all that sets them apart.
        const uint8_t factors[4] = {255, 0, 0, r};
        std::memcpy(at + format->Offset(sui::kElementFactors), factors, 4);
      }
      // Indices are relative to the whole mesh, so each rectangle adds its first vertex: for r = 2
      // they are 8, 9, 10, 8, 10, 11.
      for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(r * 4 + i));
    }
    std::memcpy(batched->indexData, indices.data(), indices.size() * 2);
    batched->format = format;
    meshes->UnlockBuffers();
  }
  Draw(batched, fill, {At(0, 0), At(8, 0), At(16, 0)}, sui::kBatchBatched);
  // Instanced: one rectangle, five instances along the second row.
  fill.solidColour = 0xFFFF00FFu;
  // Here the mesh holds a single copy and is built without batching; the number of matrices sets
  // the number of instances.
  Draw(Rect(sui::kFillSolid, false, 0, 0, 4, 4), fill, {At(0, 16), At(8, 16), At(16, 16), At(24, 16), At(32, 16)},
       sui::kBatchInstanced);
  Close();
  // Entry i covers x from 8i to 8i + 4, so 8i + 2 lies inside it and 8i + 6 in the gap after it.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Pixel(8 * i + 2, 2), 0xFF00FF00u) << "batched entry " << i;
    EXPECT_EQ(Pixel(8 * i + 6, 2), 0xFF000000u) << "between entries " << i;
  }
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Pixel(8 * i + 2, 18), 0xFFFF00FFu) << "instance " << i;
  // A sixth instance would start at x = 40 and cover this pixel.
  EXPECT_EQ(Pixel(42, 18), 0xFF000000u);
}

TEST_F(UIKernelTest, BackgroundsBlendAndMasksClipWhatFollows) {
  // A background of alpha 128 over a red target blends; a mask rectangle
  // then limits a full-target fill to its pixels.
  ASSERT_TRUE(hal->BeginFrame());
  {
    sui::BeginDisplayData d;
    d.backgroundColour = 0xFFFF0000u;
    d.viewport.bufferWidth = d.viewport.width = kWidth;
    d.viewport.bufferHeight = d.viewport.height = kHeight;
    d.viewRect = sui::RectF{0, 0, kWidth, kHeight};
    hal->beginDisplay(d);
    hal->endDisplay();
    d.backgroundColour = 0x800000FFu;
    hal->beginDisplay(d);
  }
  // Source alpha is 128/255, about 0.502. Blue becomes 0x80, red keeps 255 * 0.498 = 127 (0x7F),
  // and alpha is 0.502 * 128 + 0.498 * 255, about 191 (0xBF). The pixel is read with the display
  // still open, so the background has to be drawn by beginDisplay itself.
  EXPECT_TRUE(Near(Pixel(1, 1), 0xBF7F0080u));
  sui::MaskPrimitive mask;
  mask.bounds = sui::RectF{8, 8, 24, 24};
  // What is drawn between this call and EndMaskSubmit forms the mask and leaves no colour of its
  // own; later draws are limited to it until PopMask.
  hal->PushMask_BeginSubmit(&mask);
  sui::PrimitiveFill maskFill;
  maskFill.kind = sui::kFillMask;
  Draw(Rect(sui::kFillMask, false, 8, 8, 24, 24), maskFill, {At(0, 0)});
  hal->EndMaskSubmit();
  sui::PrimitiveFill fill;
  fill.kind = sui::kFillSolid;
  fill.solidColour = 0xFFFFFFFFu;
  Draw(Rect(sui::kFillSolid, false, 0, 0, kWidth, kHeight), fill, {At(0, 0)});
  hal->PopMask();
  Close();
  // (16, 16) lies within the mask's 8 to 24 range and takes the white fill; the two pixels left
  // and right of it keep the blended background.
  EXPECT_EQ(Pixel(16, 16), 0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(4, 16), 0xBF7F0080u));
  EXPECT_TRUE(Near(Pixel(30, 16), 0xBF7F0080u));
}

// Texture resources by name (name:tag) for the image creator's scope.
class TextureScope final : public NamedResourceTable {};

// Serves one device texture for one image URL.
class UrlServices : public IUIServices {
 public:
  // The text hooks do nothing, since these tests draw no text; they are here to complete the
  // interface.
  void PostProcessTranslation(oStringW*) override {}
  void FormatParameter(const oStringW&, const oStringW*, uint32_t, oStringW*) override {}
  bool HandleWordWrapping(sui::LineFormatDesc*) override { return false; }
  o3dTexture* ImageUrlTexture(const char* location) override {
    if (texture == nullptr || std::string(location) != "streamed:ships/badge") return nullptr;
    // The returned pointer carries a reference of its own, apart from the one the fixture holds in
    // made_.
    texture->AddRef();
    return texture;
  }
  // Borrowed from the test, which sets it before the first URL is loaded; this class never
  // releases it.
  o3dTexture* texture = nullptr;
};

// Adds the resource system and a table of named textures to the kernel fixture, so images can be
// loaded by name and drawn on the same target.
class UIImageSourceDrawTest : public UIKernelTest {
 protected:
  void SetUp() override {
    UIKernelTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(64));
    scope = new TextureScope();
  }
  // Undoes SetUp backwards: the scope and the textures are released before the resource system and
  // the symbol table, and the base class removes the device last.
  void TearDown() override {
    scope->Release();
    for (o3dTexture* t : made_) t->Release();
    ResourceSystem::Shutdown();
    oSymbolTable::ReleaseGlobal();
    UIKernelTest::TearDown();
  }
  // A 2 x 2 device texture of one colour (B, G, R, A bytes).
  o3dTexture* Solid(std::array<uint8_t, 4> bgra) {
    o3dTexture* t = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 2, 2, 1, 0);
    // The pixels are written straight into the GPU resource below, so it must exist first.
    if (t == nullptr || !t->EnsureResource()) return nullptr;
    made_.push_back(t);
    sd3d::Resource* r = t->Gpu()->resource;
    // Each row is addressed through the row pitch, as rows of a small texture need not be tightly
    // packed.
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 2; ++x)
        std::memcpy(r->SubresourceBytes(0) + y * r->Layout(0).rowPitch + 4 * x, bgra.data(), 4);
    }
    return t;
  }
  // A texture resource header in the arena naming a device texture.
  static uintptr_t Resource(o3dTexture* texture) {
    ResourceArena* arena = ResourceArena::Get();
    auto* set = static_cast<TextureLevelSet*>(arena->Allocate(sizeof(TextureLevelSet)));
    *set = TextureLevelSet{2, 2, 1, 1};
    auto* header = static_cast<TextureResourceHeader*>(arena->Allocate(sizeof(TextureResourceHeader)));
    // Fields not set below stay zero instead of holding whatever the arena memory contained.
    std::memset(static_cast<void*>(header), 0, sizeof(TextureResourceHeader));
    // The header refers to the texture through an arena cell, not directly. No reference is added
    // here; made_ keeps the texture alive until TearDown.
    header->texture = arena->NewCell(texture);
    header->levelSets = set;
    header->format = o3dFormat_B8G8R8A8un_In8;
    header->kind = 1;
    header->levelSetCount = 1;
    return reinterpret_cast<uintptr_t>(header);
  }
  // Draws an image as a 16 x 16 textured quad at (x, 0).
  void DrawImage(sui::Image* image, float x) {
    sui::PrimitiveFill fill;
    fill.kind = sui::kFillTexture;
    fill.textures[0] = image->GetTexture(textures);
    ASSERT_NE(fill.textures[0], nullptr);
    fill.textureCount = 1;
    fill.textureMatrices[0].m[0][0] = 1.0f / 16;
    fill.textureMatrices[0].m[1][1] = 1.0f / 16;
    // The quad is always built at the origin and moved by its entry, so the texture matrix is the
    // same for every x.
    Draw(Rect(sui::kFillTexture, false, 0, 0, 16, 16), fill, {At(x, 0)});
  }

  TextureScope* scope = nullptr;

 private:
  std::vector<o3dTexture*> made_;
};

TEST_F(UIImageSourceDrawTest, KitTexturesDrawTheEngineTexturesOfTheirSources) {
  // "Badge" has only its "_alt" texture (red), "Icon" its main texture
  // (green) over an alternative (blue), a URL the services' texture (white).
  scope->Add("Badge_alt:tex", Resource(Solid({0, 0, 255, 255})));
  // Solid takes its bytes as B, G, R, A, so {0, 255, 0, 255} is green and {255, 0, 0, 255} below
  // is blue.
  scope->Add("Icon:tex", Resource(Solid({0, 255, 0, 255})));
  scope->Add("Icon_alt:tex", Resource(Solid({255, 0, 0, 255})));
  UrlServices services;
  services.texture = Solid({255, 255, 255, 255});
  // The lambda refers to the local services object, which is declared before the creator and
  // therefore outlives it.
  UIImageCreator creator(scope, [&] { return static_cast<IUIServices*>(&services); });
  // The folder and extension are dropped to get the name "Badge"; since no main texture has that
  // name, the "_alt" entry is used.
  sui::Image* badge = creator.LoadImageFile("ui/Badge.omTex");
  sui::Image* icon = creator.LoadProtocolImage("img://Res:Icon");
  sui::Image* streamed = creator.LoadProtocolImage("img://streamed:ships/badge");
  ASSERT_TRUE(badge != nullptr && icon != nullptr && streamed != nullptr);
  // The services return null for this location, so no image is made.
  EXPECT_EQ(creator.LoadProtocolImage("img://streamed:nothing"), nullptr);
  // The outside texture's facts come from the texture itself.
  EXPECT_EQ(streamed->GetFormat(), UIKitFormatOfDeviceFormat(o3dFormat_B8G8R8A8un_In8));
  EXPECT_EQ(streamed->GetSize().width, 2u);
  Open();
  // The quads are 16 wide and start 20 apart. Each texture has a single colour, so a pixel in the
  // middle of a quad shows which texture was bound.
  DrawImage(badge, 0);
  DrawImage(icon, 20);
  DrawImage(streamed, 40);
  Close();
  EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
  EXPECT_EQ(Pixel(28, 8), 0xFF00FF00u);
  EXPECT_EQ(Pixel(48, 8), 0xFFFFFFFFu);
  // The cast checks that the kit texture is the engine's own type, which gives access to the
  // device texture behind it.
  auto* kit = dynamic_cast<UITexture*>(streamed->GetTexture(textures));
  ASSERT_NE(kit, nullptr);
  EXPECT_EQ(kit->DeviceTexture(0), services.texture);  // first among its device textures
  // These images were loaded by the test and are not in images_, so it releases them itself. The
  // creator must then hold no cached source, not even for the URL that failed.
  for (sui::Image* image : {badge, icon, streamed}) image->Release();
  EXPECT_EQ(creator.CachedSources(), 0u);
}

}  // namespace
