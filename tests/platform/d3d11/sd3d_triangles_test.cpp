// The recording device's triangle rasteriser: coverage (top-left rule,
// culling, strips, indices, instances, w), blending, per-face stencil and
// the draws it leaves recorded only.
#include <array>
#include <cstring>
#include <vector>

#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_view.h"
#include "standin_fixture.h"

namespace sd3d_test {
namespace {

using namespace sd3d;

// A vertex: clip position (x, y, z, w) and a colour.
struct Vertex {
  // The vertex buffer is filled straight from this struct, so its order and size matter: the
  // position at byte 0, the colour at byte 16 and 32 bytes in total, as the input layout in Bind
  // expects.
  float x, y, z, w;
  float r, g, b, a;
};

// "tri": the position, moved by the per-instance offset (input 2); the
// colour to the pixel kernel, which writes it.
void TriangleVertex(const KernelInputs&, const float (*in)[4], float (*out)[4]) {
  for (int c = 0; c < 4; ++c) out[0][c] = in[0][c], out[1][c] = in[1][c];
  // The offset is multiplied by w so that it is still the full offset after the division by w.
  // With x = -1, w = 2 and an offset of 1 the result is (-1 + 2) / 2 = 0.5, one unit right of
  // -0.5.
  out[0][0] += in[2][0] * out[0][3];
  out[0][1] += in[2][1] * out[0][3];
}

// Input 0 here is the vertex kernel's output 1: the position goes to the rasteriser and is not
// among the pixel kernel's inputs.
bool ColourPixel(const KernelInputs&, const float (*in)[4], float (*out)[4]) {
  for (int c = 0; c < 4; ++c) out[0][c] = in[0][c];
  return true;
}

// Draws small triangles on an 8 x 8 target and reads the pixels back. Bind sets up a complete
// draw, Raster and Additive change single states, and Keep collects what was created so that
// TearDown can release it and check that nothing is left alive.
class TriangleTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDevice();
    RegisterTriangleKernel("tri", TriangleVertex);
    RegisterPixelKernel("tri", ColourPixel);
  }
  void TearDown() override {
    // The order matters: the context first drops its bindings, then the test's own references go,
    // then the device. Only after that can the count of live objects be expected to be zero.
    if (context != nullptr) context->ClearState();
    for (Object* o : kept_) o->Release();
    kept_.clear();
    // Registering null takes a kernel out again, so the names don't carry over into other tests.
    RegisterTriangleKernel("tri", nullptr);
    RegisterPixelKernel("tri", nullptr);
    // Only one test registers this kernel. It is removed here so that it goes away even when that
    // test stops early at a failed assertion.
    RegisterVertexKernel("screen_only", nullptr);
    ReleaseDevice();
    EXPECT_EQ(recorder.LiveObjects(), 0u) << ::testing::PrintToString(recorder.LiveObjectLabels());
    StandInTest::TearDown();
  }
  template <typename T>
  T* Keep(T* object) {
    // Takes over the reference the creating call returned. Null is not stored, so the release loop
    // in TearDown needs no check, and returning the pointer lets calls be nested.
    if (object != nullptr) kept_.push_back(object);
    return object;
  }
  Texture2D* Texture(uint32_t w, uint32_t h, uint32_t format, uint32_t bind) {
    Texture2DDesc t{};
    t.width = w, t.height = h, t.mipLevels = 1, t.arraySize = 1, t.format = format;
    t.sampleDesc.count = 1, t.usage = kUsageDefault, t.bindFlags = bind;
    Texture2D* texture = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&t, nullptr, &texture), kOk);
    return Keep(texture);
  }
  Buffer* Data(uint32_t bind, const void* data, uint32_t bytes) {
    const BufferDesc desc{bytes, kUsageDefault, bind, 0, 0, 0};
    const SubresourceData initial{data, bytes, 0};
    Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(&desc, &initial, &buffer), kOk);
    return Keep(buffer);
  }
  Shader* ShaderOf(uint8_t stage, const char* kernel) {
    ShaderCode code;
    code.stage = stage;
    code.kernel = kernel;
    if (stage == kStageVertex) {
      // These inputs have to match the signature that Bind uses for the input layout; a change to
      // one belongs in the other as well.
      code.inputs = {{"POSITION", 0, 3, 4}, {"COLOR", 0, 3, 4}, {"TEXCOORD", 0, 3, 2}};
      code.outputs = {{"SV_Position", 0, 3, 4}, {"COLOR", 0, 3, 4}};
    } else {
      code.outputs = {{"SV_Target", 0, 3, 4}};
    }
    const std::vector<uint8_t> bytes = WriteShaderCode(code);
    Shader* shader = nullptr;
    if (stage == kStageVertex) {
      EXPECT_EQ(device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, &shader), kOk);
    } else {
      EXPECT_EQ(device->CreatePixelShader(bytes.data(), bytes.size(), nullptr, &shader), kOk);
    }
    return Keep(shader);
  }
  // An 8 x 8 R8G8B8A8 target cleared to `clear`, the "tri" shaders (or the
  // named vertex kernel), the vertices on slot 0 and per-instance offsets
  // (x, y in clip space) on slot 1.
  Texture2D* Bind(const std::vector<Vertex>& vertices, uint32_t topology, const char* vertexKernel = "tri",
                  std::vector<float> offsets = {0, 0}, std::array<float, 4> clear = {0, 0, 0, 0}) {
    // Each call makes a new target, so the cases of a test don't see each other's pixels. The old
    // objects stay in the kept list until TearDown.
    Texture2D* target = Texture(8, 8, kFormatR8G8B8A8Unorm, kBindRenderTarget);
    RenderTargetView* rtv = nullptr;
    EXPECT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), kOk);
    Keep(rtv);
    context->ClearRenderTargetView(rtv, clear.data());
    // Position and colour come from slot 0 for each vertex; the offset comes from slot 1 and moves
    // on once per instance.
    const InputElementDesc elements[] = {{"POSITION", 0, kFormatR32G32B32A32Float, 0, 0, kInputPerVertex, 0},
                                         {"COLOR", 0, kFormatR32G32B32A32Float, 0, 16, kInputPerVertex, 0},
                                         {"TEXCOORD", 0, kFormatR32G32Float, 1, 0, kInputPerInstance, 1}};
    ShaderCode c;
    // This code only carries the signature the layout is checked against; the shader that draws is
    // made separately by ShaderOf.
    c.stage = kStageVertex;
    c.inputs = {{"POSITION", 0, 3, 4}, {"COLOR", 0, 3, 4}, {"TEXCOORD", 0, 3, 2}};
    const std::vector<uint8_t> code = WriteShaderCode(c);
    InputLayout* layout = nullptr;
    EXPECT_EQ(device->CreateInputLayout(elements, 3, code.data(), code.size(), &layout), kOk);
    Keep(layout);
    Buffer* buffers[2] = {
        Data(kBindVertexBuffer, vertices.data(), static_cast<uint32_t>(vertices.size() * sizeof(Vertex))),
        Data(kBindVertexBuffer, offsets.data(), static_cast<uint32_t>(offsets.size() * sizeof(float)))};
    const uint32_t strides[2] = {sizeof(Vertex), 8}, starts[2] = {0, 0};
    context->IASetInputLayout(layout);
    context->IASetVertexBuffers(0, 2, buffers, strides, starts);
    context->IASetPrimitiveTopology(topology);
    context->VSSetShader(ShaderOf(kStageVertex, vertexKernel), nullptr, 0);
    context->PSSetShader(ShaderOf(kStagePixel, "tri"), nullptr, 0);
    // The viewport covers the whole target, so a pixel is 0.25 clip units wide and pixel centres
    // lie at -0.875, -0.625 and so on.
    const Viewport vp{0, 0, 8, 8, 0, 1};
    context->RSSetViewports(1, &vp);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    // Rasterizer, blend and depth-stencil states are not set here. What an earlier case bound on
    // the context stays until the test replaces it.
    return target;
  }
  void Raster(uint32_t cull, bool frontCounterClockwise = false) {
    RasterizerDesc rd{};
    // Fill mode 3 is solid. Cull mode 1 is none, 2 is front and 3 is back.
    rd.fillMode = 3, rd.cullMode = cull, rd.frontCounterClockwise = frontCounterClockwise ? 1 : 0;
    rd.depthClipEnable = 1;
    RasterizerState* raster = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&rd, &raster), kOk);
    context->RSSetState(Keep(raster));
  }
  // Additive blending (one, one) on target 0.
  void Additive() {
    BlendDesc bd{};
    // Adding turns the red byte into a draw counter: with red 0.25, a pixel drawn once reads 64
    // and one drawn twice reads 128. The final 0xF writes all four channels.
    bd.renderTarget[0] = RenderTargetBlendDesc{1, 2, 2, 1, 2, 2, 1, 0xF};
    BlendState* blend = nullptr;
    ASSERT_EQ(device->CreateBlendState(&bd, &blend), kOk);
    context->OMSetBlendState(Keep(blend), nullptr, 0xFFFFFFFFu);
  }
  static uint32_t Pixel(Resource* r, uint32_t x, uint32_t y) {
    uint32_t v;
    // Returns the four bytes of a texel as one number. In the colour target red is the lowest
    // byte; in the depth texture the stencil is the highest.
    std::memcpy(&v, r->SubresourceBytes(0) + uint64_t{y} * r->Layout(0).rowPitch + 4 * x, 4);
    return v;
  }
  // Pixels whose red byte is `red`.
  static uint32_t Count(Resource* r, uint8_t red) {
    uint32_t n = 0;
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) n += (Pixel(r, x, y) & 0xFF) == red ? 1 : 0;
    }
    return n;
  }

  static Vertex V(float x, float y, float red = 0.25f, float w = 1.0f) { return Vertex{x, y, 0, w, red, 0, 0, 1}; }

 private:
  std::vector<Object*> kept_;
};

// Draws each case with additive blending onto black and counts the pixels hit once and twice. A
// pixel missed or drawn twice along a shared edge changes the counts, so they test coverage
// exactly.
TEST_F(TriangleTest, CoverageFollowsTheTopLeftRuleWindingIndicesInstancesAndW) {
  // Clockwise on the screen (y down) is front-facing by default.
  const std::vector<Vertex> quad = {V(-1, 1), V(1, 1), V(1, -1), V(-1, 1), V(1, -1), V(-1, -1)};
  // In a strip every second triangle has its corners in the opposite order. The case culls back
  // faces, so all 64 pixels appear only if the rasteriser allows for that.
  const std::vector<Vertex> strip = {V(-1, 1), V(1, 1), V(-1, -1), V(1, -1)};
  // The upper right triangle of the quad, wound the other way: with its
  // diagonal (a left edge) it covers 36 pixels.
  const std::vector<Vertex> counterClockwise = {V(-1, 1), V(1, -1), V(1, 1)};
  // Covers the left four columns, 32 pixels. The instanced cases draw it twice: an offset of 1 in
  // x moves the second copy onto the right half, while equal offsets stack the copies.
  const std::vector<Vertex> left = {V(-1, 1), V(0, 1), V(0, -1), V(-1, 1), V(0, -1), V(-1, -1)};
  // Two vertices before the left half's four corners.
  const std::vector<Vertex> offsetCorners = {V(1, 1), V(1, 1), V(-1, 1), V(0, 1), V(0, -1), V(-1, -1)};
  // With w = 2 the corners at 1 land at 0.5, so the square is 4 x 4 pixels, 16 in all.
  const std::vector<Vertex> halfW = {V(-1, 1, 0.25f, 2), V(1, 1, 0.25f, 2),  V(1, -1, 0.25f, 2),
                                     V(-1, 1, 0.25f, 2), V(1, -1, 0.25f, 2), V(-1, -1, 0.25f, 2)};
  const std::vector<Vertex> behind = {V(-1, 1, 0.25f, -1), V(1, 1), V(1, -1)};
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    uint32_t topology;
    uint32_t cull;  // 0: no rasterizer state bound
    bool counterClockwiseFront;
    std::vector<uint32_t> indices;  // empty: not indexed
    uint32_t indexBytes;
    uint32_t count;  // vertices or indices drawn
    int32_t baseVertex;
    uint32_t instances;  // 0: not an instanced draw
    std::vector<float> offsets;
    uint32_t once, twice;  // pixels blended once and twice
  };
  // The diagonal of the quad passes through 8 pixel centres, which belong to the upper right
  // triangle: 36 + 28 = 64. With three indices for six reads, the last three are 0, 0, 0, a
  // triangle without area, so 36 remain. With base vertex 2, indices 0 to 3 select corners 2 to 5.
  const Case cases[] = {
      {"a quad's shared diagonal is drawn once", quad, kTopologyTriangleList, 1, false, {}, 0, 6, 0, 0, {0, 0}, 64, 0},
      {"no state culls back faces", counterClockwise, kTopologyTriangleList, 0, false, {}, 0, 3, 0, 0, {0, 0}, 0, 0},
      {"cull none draws back faces", counterClockwise, kTopologyTriangleList, 1, false, {}, 0, 3, 0, 0, {0, 0}, 36, 0},
      {"cull front drops front faces", quad, kTopologyTriangleList, 2, false, {}, 0, 6, 0, 0, {0, 0}, 0, 0},
      {"counter-clockwise front", counterClockwise, kTopologyTriangleList, 3, true, {}, 0, 3, 0, 0, {0, 0}, 36, 0},
      {"a strip keeps its winding", strip, kTopologyTriangleStrip, 3, false, {}, 0, 4, 0, 0, {0, 0}, 64, 0},
      {"16-bit indices with a base vertex",
       offsetCorners,
       kTopologyTriangleList,
       1,
       false,
       {0, 1, 2, 0, 2, 3},
       2,
       6,
       2,
       0,
       {0, 0},
       32,
       0},
      {"32-bit indices", quad, kTopologyTriangleList, 1, false, {0, 1, 2, 3, 4, 5}, 4, 6, 0, 0, {0, 0}, 64, 0},
      {"indices past the buffer read 0", quad, kTopologyTriangleList, 1, false, {0, 1, 2}, 2, 6, 0, 0, {0, 0}, 36, 0},
      {"instances step through their offsets",
       left,
       kTopologyTriangleList,
       1,
       false,
       {},
       0,
       6,
       0,
       2,
       {0, 0, 1, 0},
       64,
       0},
      {"indexed instances drawn over each other",
       left,
       kTopologyTriangleList,
       1,
       false,
       {0, 1, 2, 3, 4, 5},
       2,
       6,
       0,
       2,
       {0, 0, 0, 0},
       0,
       32},
      {"positions are divided by w", halfW, kTopologyTriangleList, 1, false, {}, 0, 6, 0, 0, {0, 0}, 16, 0},
      {"a corner behind the eye drops the triangle",
       behind,
       kTopologyTriangleList,
       1,
       false,
       {},
       0,
       3,
       0,
       0,
       {0, 0},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D* target = Bind(c.vertices, c.topology, "tri", c.offsets);
    if (c.cull != 0) {
      Raster(c.cull, c.counterClockwiseFront);
    } else {
      // The null state has to be set explicitly, as the previous case may have left its own bound.
      context->RSSetState(nullptr);
    }
    Additive();
    if (!c.indices.empty()) {
      std::vector<uint8_t> bytes;
      for (uint32_t i : c.indices) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&i);
        // Takes the low bytes of the index, which come first on a little-endian machine: 5 becomes
        // 05 00 with 2 bytes and 05 00 00 00 with 4.
        bytes.insert(bytes.end(), p, p + c.indexBytes);
      }
      context->IASetIndexBuffer(Data(kBindIndexBuffer, bytes.data(), static_cast<uint32_t>(bytes.size())),
                                c.indexBytes == 4 ? kFormatR32Uint : kFormatR16Uint, 0);
    }
    // Empties the log so that entry 0 below is the draw of this case.
    context->ClearDraws();
    if (!c.indices.empty() && c.instances != 0) {
      context->DrawIndexedInstanced(c.count, c.instances, 0, c.baseVertex, 0);
    } else if (!c.indices.empty()) {
      context->DrawIndexed(c.count, 0, c.baseVertex);
    } else if (c.instances != 0) {
      context->DrawInstanced(c.count, c.instances, 0, 0);
    } else {
      context->Draw(c.count, 0);
    }
    ASSERT_EQ(context->Draws().size(), 1u);
    // A draw can be logged without having been rasterised; this flag tells the two apart.
    EXPECT_TRUE(context->Draws()[0].executed);
    EXPECT_EQ(Count(target, 64), c.once);
    EXPECT_EQ(Count(target, 128), c.twice);
  }
}

TEST_F(TriangleTest, BlendingCombinesTheKernelsColourWithTheTarget) {
  // The kernel writes (0.5, 0.25, 1, 0.5) over a target of (0.25, 0.5, 0.5, 1).
  struct Case {
    const char* name;
    // The values are enable, source factor, destination factor and operation, the same three for
    // alpha, then the write mask.
    RenderTargetBlendDesc blend;
    std::array<float, 4> factor;
    std::array<uint8_t, 4> expected;
  };
  // In "source alpha over", red is 0.5 x 0.5 + 0.25 x 0.5 = 0.375, stored as 96. In "reverse
  // subtract", green is 0.5 - 0.25, stored as 64, and red would be negative, so it becomes 0. The
  // mask 0x5 lets only red and blue through.
  const Case cases[] = {
      {"blending off writes the colour", {0, 1, 1, 1, 1, 1, 1, 0xF}, {}, {128, 64, 255, 128}},
      {"source alpha over", {1, 5, 6, 1, 2, 6, 1, 0xF}, {}, {96, 96, 192, 255}},
      {"reverse subtract", {1, 2, 2, 3, 2, 2, 3, 0xF}, {}, {0, 64, 0, 128}},
      {"subtract clamps at zero", {1, 2, 2, 2, 2, 2, 2, 0xF}, {}, {64, 0, 128, 0}},
      {"min and max take no factors", {1, 1, 1, 4, 1, 1, 5, 0xF}, {}, {64, 64, 128, 255}},
      {"destination colour and its inverse", {1, 9, 10, 1, 7, 1, 1, 0xF}, {}, {80, 96, 192, 128}},
      {"blend factor", {1, 14, 15, 1, 14, 15, 1, 0xF}, {0.5f, 0.5f, 0.5f, 0.5f}, {96, 96, 192, 191}},
      {"write mask keeps green and alpha", {1, 2, 1, 1, 2, 1, 1, 0x5}, {}, {128, 128, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One triangle with corners at 3 covers the whole viewport, so pixel (3, 3) is well inside it.
    // The corners share one colour, so interpolation doesn't alter it.
    Vertex corners[3] = {
        {-1, 3, 0, 1, 0.5f, 0.25f, 1, 0.5f}, {3, -1, 0, 1, 0.5f, 0.25f, 1, 0.5f}, {-1, -1, 0, 1, 0.5f, 0.25f, 1, 0.5f}};
    Texture2D* target =
        Bind(std::vector<Vertex>(corners, corners + 3), kTopologyTriangleList, "tri", {0, 0}, {0.25f, 0.5f, 0.5f, 1});
    Raster(1);
    BlendDesc bd{};
    bd.renderTarget[0] = c.blend;
    BlendState* blend = nullptr;
    ASSERT_EQ(device->CreateBlendState(&bd, &blend), kOk);
    context->OMSetBlendState(Keep(blend), c.factor.data(), 0xFFFFFFFFu);
    context->Draw(3, 0);
    const uint8_t* p = target->SubresourceBytes(0) + 3 * target->Layout(0).rowPitch + 4 * 3;
    // A difference of one step is accepted because the target holds 8-bit values: 0.5 is stored as
    // 128, slightly more than 0.5, and that is what the blend reads.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], c.expected[static_cast<size_t>(i)], 1) << "channel " << i;
  }
}

TEST_F(TriangleTest, StencilOperationsFollowTheFaceOfEachTriangle) {
  // A front-facing left half and a back-facing right half, cull none; front
  // faces replace the stencil with the reference, back faces increment it
  // twice (drawn twice), then a draw over everything passes only where the
  // stored value equals 2.
  const std::vector<Vertex> halves = {V(-1, 1), V(0, 1),  V(0, -1), V(-1, 1), V(0, -1), V(-1, -1),
                                      V(0, 1),  V(0, -1), V(1, 1),  V(1, 1),  V(0, -1), V(1, -1)};
  Texture2D* target = Bind(halves, kTopologyTriangleList);
  // Culling must be off, or the back-facing half would not reach the stencil operations.
  Raster(1);
  Texture2D* depth = Texture(8, 8, kFormatD24UnormS8Uint, kBindDepthStencil);
  DepthStencilView* dsv = nullptr;
  ASSERT_EQ(device->CreateDepthStencilView(depth, nullptr, &dsv), kOk);
  Keep(dsv);
  // The flags 3 clear both depth and stencil, so the stencil counts start from 0.
  context->ClearDepthStencilView(dsv, 3, 1.0f, 0);
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), kOk);
  Keep(rtv);
  // Setting the depth view replaces the whole output binding, so the colour target has to be given
  // again. Bind returns only the texture, hence the new view of it.
  context->OMSetRenderTargets(1, &rtv, dsv);
  // Builds a state with the depth test off, so only the stencil decides. The operations are in the
  // order stencil fail, depth fail, pass, and then the comparison.
  auto state = [&](StencilOpDesc front, StencilOpDesc back) {
    DepthStencilDesc dd{};
    dd.stencilEnable = 1, dd.stencilReadMask = dd.stencilWriteMask = 0xFF;
    dd.frontFace = front, dd.backFace = back;
    DepthStencilState* s = nullptr;
    EXPECT_EQ(device->CreateDepthStencilState(&dd, &s), kOk);
    return Keep(s);
  };
  // Comparison 8 lets everything pass. On a pass, front faces write the reference 1 (operation 3)
  // and back faces add one (operation 7).
  context->OMSetDepthStencilState(state({1, 1, 3, 8}, {1, 1, 7, 8}), 1);
  context->Draw(12, 0);
  // The second draw separates the two operations: the left half is set to 1 again, while the right
  // half goes from 1 to 2.
  context->Draw(12, 0);
  const float clear[4] = {0, 0, 0, 0};
  // Wipes the colour of the first two draws, so what is seen below comes from the third one.
  context->ClearRenderTargetView(rtv, clear);
  // Comparison 3 is equal and operation 1 keeps the value, so with reference 2 only the right half
  // is drawn and the stencil stays as it was.
  context->OMSetDepthStencilState(state({1, 1, 1, 3}, {1, 1, 1, 3}), 2);
  context->Draw(12, 0);
  for (uint32_t x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    // The stencil is the top 8 bits of the packed texel. Row 4 crosses both halves, with the
    // border between x = 3 and x = 4.
    const uint32_t stencil = Pixel(depth, x, 4) >> 24;
    EXPECT_EQ(stencil, x < 4 ? 1u : 2u);
    EXPECT_EQ(Pixel(target, x, 4) & 0xFF, x < 4 ? 0u : 64u);
  }
}

// Draws the rasteriser doesn't handle must still be logged, but marked as not executed and without
// touching the target.
TEST_F(TriangleTest, OtherDrawsStayRecordedOnly) {
  // The function is the same one that draws under "tri". Only the kind of registration differs, so
  // that alone must keep the draw from being rasterised.
  RegisterVertexKernel("screen_only", TriangleVertex);
  const std::vector<Vertex> quad = {V(-1, 1), V(1, 1), V(1, -1), V(-1, 1), V(1, -1), V(-1, -1)};
  struct Case {
    const char* name;
    const char* vertexKernel;
    uint32_t topology;
  };
  const Case cases[] = {
      {"a screen-pass vertex kernel", "screen_only", kTopologyTriangleList},
      {"an unregistered kernel", "nothing", kTopologyTriangleList},
      {"lines", "tri", kTopologyLineList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D* target = Bind(quad, c.topology, c.vertexKernel);
    context->ClearDraws();
    context->Draw(6, 0);
    ASSERT_EQ(context->Draws().size(), 1u);
    EXPECT_FALSE(context->Draws()[0].executed);
    // The target was cleared to zero and the vertices have red 0.25, so 64 pixels with red 0 mean
    // that nothing was drawn.
    EXPECT_EQ(Count(target, 0), 64u);
  }
}

}  // namespace
}  // namespace sd3d_test
