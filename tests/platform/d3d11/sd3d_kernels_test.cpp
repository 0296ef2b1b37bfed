// CPU kernels of the recording device: screen passes (coverage, sampling,
// depth, stencil, write masks, format conversion, what stays only
// recorded), dispatches of registered compute kernels, mip generation,
// buffer views and lists executed with the caller's state kept.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_view.h"
#include "standin_fixture.h"

namespace sd3d_test {
namespace {

using namespace sd3d;

// Checks the pixels and bytes that CPU kernels produce when a draw or dispatch runs on the
// recording device. The helpers create textures, views, buffers and shaders, and hand them to
// `kept_`, which owns them until TearDown. A screen pass is usually set up with BindPass, then
// given its target, constants and states, drawn on the immediate context and read back from the
// texture's memory. Kernels are found by the name stored in the shader code, in a registry that
// outlives a single test, so tests put back or remove what they register. Samplers for volumes and
// cubes are also tested directly through KernelInputs, without a draw.
class KernelTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDevice();
  }
  void TearDown() override {
    // The bindings hold references too, so they go before the kept objects. The context is null if
    // the device was never made.
    if (context != nullptr) context->ClearState();
    for (Object* o : kept_) o->Release();
    kept_.clear();
    // Registering null removes a kernel. The registry is not part of the fixture, so a kernel left
    // in it would be visible to later tests.
    RegisterVertexKernel("wide", nullptr);
    RegisterComputeKernel("fill", nullptr);
    ReleaseDevice();
    EXPECT_EQ(recorder.LiveObjects(), 0u) << ::testing::PrintToString(recorder.LiveObjectLabels());
    StandInTest::TearDown();
  }
  // Takes over the reference that the create call handed out, and passes the pointer through.
  // Callers must not release the result themselves, or TearDown would release it a second time.
  // Null is passed on without being kept.
  template <typename T>
  T* Keep(T* object) {
    if (object != nullptr) kept_.push_back(object);
    return object;
  }
  Texture2D* Texture(uint32_t w, uint32_t h, uint32_t format, uint32_t bind, uint32_t levels = 1, uint32_t misc = 0) {
    Texture2DDesc t{};
    t.width = w, t.height = h, t.mipLevels = levels, t.arraySize = 1, t.format = format;
    t.sampleDesc.count = 1, t.usage = kUsageDefault, t.bindFlags = bind, t.miscFlags = misc;
    Texture2D* texture = nullptr;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failure
    // the caller gets null.
    EXPECT_EQ(device->CreateTexture2D(&t, nullptr, &texture), kOk);
    return Keep(texture);
  }
  RenderTargetView* Target(Texture2D* texture) {
    RenderTargetView* view = nullptr;
    EXPECT_EQ(device->CreateRenderTargetView(texture, nullptr, &view), kOk);
    return Keep(view);
  }
  ShaderResourceView* View(Resource* resource, const ViewDesc* desc = nullptr) {
    ShaderResourceView* view = nullptr;
    EXPECT_EQ(device->CreateShaderResourceView(resource, desc, &view), kOk);
    return Keep(view);
  }
  Buffer* Data(uint32_t bind, const void* data, uint32_t bytes) {
    const BufferDesc desc{bytes, kUsageDefault, bind, 0, 0, 0};
    const SubresourceData initial{data, bytes, 0};
    Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(&desc, &initial, &buffer), kOk);
    return Keep(buffer);
  }
  Shader* ShaderOf(uint8_t stage, const char* kernel, std::vector<ShaderParameter> inputs,
                   std::vector<ShaderParameter> outputs) {
    ShaderCode code;
    code.stage = stage;
    code.kernel = kernel;
    code.inputs = std::move(inputs);
    code.outputs = std::move(outputs);
    // The kernel's name travels inside the shader bytes, which is how a draw later finds the
    // function to run.
    const std::vector<uint8_t> bytes = WriteShaderCode(code);
    Shader* shader = nullptr;
    if (stage == kStageVertex) {
      EXPECT_EQ(device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, &shader), kOk);
    }
    if (stage == kStagePixel) {
      EXPECT_EQ(device->CreatePixelShader(bytes.data(), bytes.size(), nullptr, &shader), kOk);
    }
    if (stage == kStageCompute) {
      EXPECT_EQ(device->CreateComputeShader(bytes.data(), bytes.size(), nullptr, &shader), kOk);
    }
    // A stage other than the three above creates nothing and returns null.
    return Keep(shader);
  }
  // The copy pipeline over a strip of four vertices (x, y, u, v) and an
  // 8 x 8 viewport unless given.
  void BindPass(const char* kernel, const std::array<float, 16>& strip, Viewport vp = {0, 0, 8, 8, 0, 1}) {
    // Both stages get the same kernel name. A test that wants another kernel in one stage must set
    // that shader after BindPass, which would otherwise bind over it.
    Shader* vs =
        ShaderOf(kStageVertex, kernel, {{"POSITION", 0, 3, 2}, {"TEXCOORD", 0, 3, 2}}, {{"SV_Position", 0, 3, 4}});
    Shader* ps = ShaderOf(kStagePixel, kernel, {}, {{"SV_Target", 0, 3, 4}});
    // Each vertex is 16 bytes: x and y at offset 0, u and v at offset 8. The stride below has to
    // match.
    const InputElementDesc elements[] = {{"POSITION", 0, kFormatR32G32Float, 0, 0, kInputPerVertex, 0},
                                         {"TEXCOORD", 0, kFormatR32G32Float, 0, 8, kInputPerVertex, 0}};
    std::vector<uint8_t> code;
    {
      // The layout is checked against a vertex shader's inputs, so a small code block with the
      // same two inputs is written just for that.
      ShaderCode c;
      c.stage = kStageVertex;
      c.inputs = {{"POSITION", 0, 3, 2}, {"TEXCOORD", 0, 3, 2}};
      code = WriteShaderCode(c);
    }
    InputLayout* layout = nullptr;
    ASSERT_EQ(device->CreateInputLayout(elements, 2, code.data(), code.size(), &layout), kOk);
    Keep(layout);
    Buffer* vertices = Data(kBindVertexBuffer, strip.data(), sizeof(float) * 16);
    const uint32_t stride = 16, offset = 0;
    context->IASetInputLayout(layout);
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->IASetPrimitiveTopology(kTopologyTriangleStrip);
    context->VSSetShader(vs, nullptr, 0);
    context->PSSetShader(ps, nullptr, 0);
    // Target, samplers, blend and depth states are left as they were; callers bind those they
    // need.
    context->RSSetViewports(1, &vp);
  }
  // Constant buffer 0 of both stages for the clear kernels: depth, colour.
  void ClearConstants(float depth, std::array<float, 4> colour) {
    // Padded to 16 bytes, the unit in which Direct3D 11 sizes constant buffers; the depth is the
    // first float.
    const float d[4] = {depth, 0, 0, 0};
    Buffer* vc = Data(kBindConstantBuffer, d, 16);
    Buffer* pc = Data(kBindConstantBuffer, colour.data(), 16);
    context->VSSetConstantBuffers(0, 1, &vc);
    context->PSSetConstantBuffers(0, 1, &pc);
  }
  // Reads one four-byte pixel, so it fits formats of that size only. Rows are stepped by the
  // pitch, which may be larger than the width. On a little-endian machine RGBA8 reads as
  // 0xAABBGGRR: opaque red is 0xFF0000FF.
  static uint32_t Pixel(Resource* r, uint32_t x, uint32_t y, uint32_t sub = 0) {
    uint32_t v;
    std::memcpy(&v, r->SubresourceBytes(sub) + uint64_t{y} * r->Layout(sub).rowPitch + 4 * x, 4);
    return v;
  }
  // Counts exact matches in subresource 0, so a pixel off by a single step counts as not covered.
  static uint32_t Covered(Resource* r, uint32_t value) {
    uint32_t n = 0;
    for (uint32_t y = 0; y < r->Layout(0).height; ++y) {
      for (uint32_t x = 0; x < r->Layout(0).width; ++x) n += Pixel(r, x, y) == value ? 1 : 0;
    }
    return n;
  }

  // Corners in strip order, each x, y, u, v: bottom left, bottom right, top left, top right. Clip
  // space points up and texture space down, so the bottom corners have v = 1.
  static constexpr std::array<float, 16> kFull = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};

 private:
  std::vector<Object*> kept_;
};

TEST_F(KernelTest, CopyPassesSamplePointOrBilinearWithEachAddressMode) {
  // A 2 x 1 source (red 0 and 200) drawn across a 4 x 1 target.
  Texture2D* source = Texture(2, 1, kFormatR8G8B8A8Unorm, kBindShaderResource);
  const uint8_t texels[8] = {0, 0, 0, 255, 200, 0, 0, 255};
  std::memcpy(source->SubresourceBytes(0), texels, 8);
  ShaderResourceView* sourceView = View(source);
  struct Case {
    const char* name;
    uint32_t filter, address;
    float uRight;
    uint8_t red[4];
  };
  // Pixel centres lie at u = 0.125, 0.375, 0.625 and 0.875 times uRight. Bilinear with uRight 1
  // puts pixel 1 at 0.375 * 2 - 0.5 = 0.25 of the way between the texels, so red is 50. With
  // uRight 2 the last two pixels sample u = 1.25 and 1.75, outside the source, where the address
  // mode decides.
  const Case cases[] = {
      {"point, clamp", 0, 3, 1.0f, {0, 0, 200, 200}},        {"bilinear, clamp", 0x15, 3, 1.0f, {0, 50, 150, 200}},
      {"point, wrap", 0, 1, 2.0f, {0, 200, 0, 200}},         {"point, mirror", 0, 2, 2.0f, {0, 200, 200, 0}},
      {"point, border red", 0, 4, 2.0f, {0, 200, 255, 255}}, {"point, mirror once", 0, 5, 2.0f, {0, 200, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D* target = Texture(4, 1, kFormatR8G8B8A8Unorm, kBindRenderTarget);
    RenderTargetView* rtv = Target(target);
    SamplerDesc sd{};
    sd.filter = c.filter;
    sd.addressU = sd.addressV = sd.addressW = c.address;
    // Red at full strength, seen as 255 where the border case leaves the source.
    sd.borderColor[0] = 1.0f;
    sd.comparisonFunc = 1;
    sd.maxLod = 15;
    SamplerState* sampler = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&sd, &sampler), kOk);
    Keep(sampler);
    BindPass("copy", {-1, -1, 0, 1, 1, -1, c.uRight, 1, -1, 1, 0, 0, 1, 1, c.uRight, 0}, {0, 0, 4, 1, 0, 1});
    context->PSSetShaderResources(0, 1, &sourceView);
    context->PSSetSamplers(0, 1, &sampler);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->ClearDraws();
    context->Draw(4, 0);
    ASSERT_EQ(context->Draws().size(), 1u);
    // `executed` tells a draw that a kernel carried out from one that was merely recorded.
    EXPECT_TRUE(context->Draws()[0].executed);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(target->SubresourceBytes(0)[4 * x], c.red[x]) << "pixel " << x;
  }
}

TEST_F(KernelTest, VolumeSamplesArePointOrTrilinearWithTheThirdAddressMode) {
  // A 2 x 2 x 2 float volume whose red is x + 2y + 4z; its green says which
  // slice a texel came from.
  const Texture3DDesc d{2, 2, 2, 1, kFormatR32G32B32A32Float, kUsageDefault, kBindShaderResource, 0, 0};
  Texture3D* volume = nullptr;
  ASSERT_EQ(device->CreateTexture3D(&d, nullptr, &volume), kOk);
  Keep(volume);
  const SubresourceLayout& l = volume->Layout(0);
  for (uint32_t z = 0; z < 2; ++z) {
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 2; ++x) {
        const float texel[4] = {static_cast<float>(x + 2 * y + 4 * z), static_cast<float>(z), 0.0f, 1.0f};
        // A volume texel is found by slice pitch, row pitch and 16 bytes per texel of four floats.
        std::memcpy(volume->SubresourceBytes(0) + uint64_t{z} * l.depthPitch + uint64_t{y} * l.rowPitch + 16 * x, texel,
                    16);
      }
    }
  }
  Texture2D* flat = Texture(2, 2, kFormatR32G32B32A32Float, kBindShaderResource);
  // The slots after these two stay null, which gives the unbound case its slot 5.
  ShaderResourceView* views[kResourceSlots] = {View(volume), View(flat)};
  auto samplerOf = [&](uint32_t filter, uint32_t addressW) {
    SamplerDesc sd{};
    sd.filter = filter;
    sd.addressU = sd.addressV = 3;
    sd.addressW = addressW;
    sd.comparisonFunc = 1;
    sd.maxLod = 15;
    SamplerState* sampler = nullptr;
    EXPECT_EQ(device->CreateSamplerState(&sd, &sampler), kOk);
    return Keep(sampler);
  };
  // Slot 0 is left null to reach the default sampler, slot 1 is point with clamping, slot 2 is
  // linear and wraps in depth.
  SamplerState* samplers[kSamplerSlots] = {nullptr, samplerOf(0, 3), samplerOf(0x15, 1)};
  const KernelInputs inputs(nullptr, views, samplers);
  struct Case {
    const char* name;
    uint32_t view, sampler;
    float uvw[3];
    bool found;
    float red, green;
  };
  // The centre averages reds 0 to 7 to 3.5. The point case at (0.6, 0.1, 0.9) picks texel (1, 0,
  // 1), so 1 + 4 = 5. Wrapping at depth 0 lies halfway between slice 1, reached around the edge,
  // and slice 0: (4 + 0) / 2 = 2.
  const Case cases[] = {
      {"default trilinear, the centre", 0, 0, {0.5f, 0.5f, 0.5f}, true, 3.5f, 0.5f},
      {"a texel's centre", 0, 0, {0.25f, 0.75f, 0.75f}, true, 6.0f, 1.0f},
      {"between the slices only", 0, 0, {0.25f, 0.25f, 0.5f}, true, 2.0f, 0.5f},
      {"clamped past the far slice", 0, 0, {0.75f, 0.25f, 1.5f}, true, 5.0f, 1.0f},
      {"point", 0, 1, {0.6f, 0.1f, 0.9f}, true, 5.0f, 1.0f},
      {"trilinear wrapping in depth", 0, 2, {0.25f, 0.25f, 0.0f}, true, 2.0f, 0.5f},
      {"a 2D view is no volume", 1, 0, {0.5f, 0.5f, 0.5f}, false, 0.0f, 0.0f},
      {"unbound", 5, 0, {0.5f, 0.5f, 0.5f}, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1, so the zeros expected on a miss prove that SampleVolume clears the colour
    // itself.
    float colour[4] = {-1, -1, -1, -1};
    EXPECT_EQ(inputs.SampleVolume(c.view, c.sampler, c.uvw, colour), c.found);
    EXPECT_FLOAT_EQ(colour[0], c.red);
    EXPECT_FLOAT_EQ(colour[1], c.green);
    EXPECT_FLOAT_EQ(colour[3], c.found ? 1.0f : 0.0f);
  }
}

// A 4-texel float cube of three levels whose red is 100 face + 10 y + x and
// whose green is the level, with a cube view of all levels (or from `first`).
class CubeSampleTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    Texture2DDesc t{};
    t.width = t.height = 4, t.mipLevels = 3, t.arraySize = 6, t.format = kFormatR32G32B32A32Float;
    t.sampleDesc.count = 1, t.usage = kUsageDefault, t.bindFlags = kBindShaderResource | kBindRenderTarget;
    t.miscFlags = kMiscTextureCube;
    ASSERT_EQ(device->CreateTexture2D(&t, nullptr, &cube), kOk);
    Keep(cube);
    for (uint32_t face = 0; face < 6; ++face) {
      for (uint32_t level = 0; level < 3; ++level) {
        // Subresources run through a face's levels before the next face: level 1 of face 2 is 2 *
        // 3 + 1 = 7. The edge halves per level: 4, 2, 1.
        const uint32_t sub = face * 3 + level, n = 4u >> level;
        for (uint32_t y = 0; y < n; ++y) {
          for (uint32_t x = 0; x < n; ++x) {
            const float texel[4] = {static_cast<float>(100 * face + 10 * y + x), static_cast<float>(level), 0.0f, 1.0f};
            std::memcpy(cube->SubresourceBytes(sub) + uint64_t{y} * cube->Layout(sub).rowPitch + 16 * x, texel, 16);
          }
        }
      }
    }
  }
  ShaderResourceView* CubeView(uint32_t first = 0, uint32_t dimension = kViewTextureCube) {
    // The view runs from level `first` to the last one, so level 0 of a view with `first` = 1 is
    // level 1 of the cube.
    const ViewDesc d{kFormatR32G32B32A32Float, dimension, 0, first, 3 - first, 0, 6};
    return View(cube, &d);
  }
  SamplerState* SamplerOf(uint32_t filter, float bias = 0.0f, float maxLod = 15.0f) {
    SamplerDesc sd{};
    sd.filter = filter;
    sd.addressU = sd.addressV = sd.addressW = 4;  // border: cubes must ignore it
    sd.mipLodBias = bias;
    sd.comparisonFunc = 1;
    sd.maxLod = maxLod;
    SamplerState* sampler = nullptr;
    EXPECT_EQ(device->CreateSamplerState(&sd, &sampler), kOk);
    return Keep(sampler);
  }

  Texture2D* cube = nullptr;
};

TEST_F(CubeSampleTest, EachFacesFrameReachesItsOwnTexelsAndTiesGoToZThenY) {
  // Base, U and V of each face: the direction of face point (u, v) is
  // B + u U + v V.
  const float frames[6][3][3] = {
      {{1, 1, 1}, {0, 0, -2}, {0, -2, 0}},  {{-1, 1, -1}, {0, 0, 2}, {0, -2, 0}}, {{-1, 1, -1}, {2, 0, 0}, {0, 0, 2}},
      {{-1, -1, 1}, {2, 0, 0}, {0, 0, -2}}, {{-1, 1, 1}, {2, 0, 0}, {0, -2, 0}},  {{1, 1, -1}, {-2, 0, 0}, {0, -2, 0}},
  };
  ShaderResourceView* views[kResourceSlots] = {CubeView()};
  SamplerState* samplers[kSamplerSlots] = {SamplerOf(0)};
  const KernelInputs inputs(nullptr, views, samplers);
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        // The texel's centre, so point sampling cannot slip to a neighbour through rounding.
        const float u = (x + 0.5f) / 4, v = (y + 0.5f) / 4;
        float d[3];
        // Scaled by 3 to show that a direction's length does not matter. On face 4, u = v = 0.125
        // gives (-2.25, 2.25, 3): z is largest, and dividing by it leads back to u and v.
        for (int i = 0; i < 3; ++i)
          d[i] = 3.0f * (frames[face][0][i] + u * frames[face][1][i] + v * frames[face][2][i]);
        // 9 is no face and -1 no coordinate, so the checks fail unless SelectCubeFace writes its
        // results.
        uint32_t got = 9;
        float gu = -1, gv = -1;
        ASSERT_TRUE(SelectCubeFace(d, &got, &gu, &gv));
        EXPECT_EQ(got, face);
        EXPECT_FLOAT_EQ(gu, u);
        EXPECT_FLOAT_EQ(gv, v);
        float colour[4];
        ASSERT_TRUE(inputs.SampleCube(0, 0, d, 0.0f, colour));
        EXPECT_EQ(colour[0], static_cast<float>(100 * face + 10 * y + x)) << "face " << face;
      }
    }
  }
  struct Case {
    const char* name;
    float direction[3];
    bool found;
    uint32_t face;
    float u, v;
  };
  // In a tie z beats x and y, and y beats x: (1, -1, 0) goes to face 3. There x = -1 + 2u gives u
  // = 1, and z = 1 - 2v gives v = 0.5. A zero or non-finite direction is refused, with face 0 and
  // the middle of the face as outputs.
  const Case cases[] = {
      {"three-way tie", {1, 1, 1}, true, 4, 1.0f, 0.0f}, {"x and z tie", {-2, 0, -2}, true, 5, 1.0f, 0.5f},
      {"x and y tie", {1, -1, 0}, true, 3, 1.0f, 0.5f},  {"zero", {0, 0, 0}, false, 0, 0.5f, 0.5f},
      {"not finite", {NAN, 0, 1}, false, 0, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t face = 9;
    float u = -1, v = -1;
    // The same directions go through SelectCubeFace and SampleCube, which must agree on whether
    // there is a face.
    EXPECT_EQ(SelectCubeFace(c.direction, &face, &u, &v), c.found);
    EXPECT_EQ(face, c.face);
    EXPECT_FLOAT_EQ(u, c.u);
    EXPECT_FLOAT_EQ(v, c.v);
    float colour[4] = {-1, -1, -1, -1};
    EXPECT_EQ(inputs.SampleCube(0, 0, c.direction, 0.0f, colour), c.found);
    if (!c.found) {
      EXPECT_EQ(colour[0], 0.0f);
    }
  }
}

TEST_F(CubeSampleTest, BilinearFootprintsCrossEdgesAndCornersAndLevelsFollowTheSampler) {
  // Slot 0 shows all levels, slot 1 starts at level 1, and slot 2 shows the same texture as a
  // plain array, which must not sample as a cube.
  ShaderResourceView* views[kResourceSlots] = {CubeView(), CubeView(1), CubeView(0, kViewTexture2DArray)};
  // Slot 0 is the default sampler. Then come: linear throughout, linear with the nearest level,
  // linear only when minified, a level bias of 1, and a greatest level of 0.
  SamplerState* samplers[kSamplerSlots] = {nullptr,         SamplerOf(0x15),       SamplerOf(0x14),
                                           SamplerOf(0x10), SamplerOf(0x15, 1.0f), SamplerOf(0x15, 0.0f, 0.0f)};
  const KernelInputs inputs(nullptr, views, samplers);
  struct Case {
    const char* name;
    uint32_t view, sampler;
    float direction[3];
    float level;
    bool found;
    float red, green;
  };
  // The centre of +Z lies between four texels: (411 + 412 + 421 + 422) / 4 = 416.5 on level 0 and
  // (400 + 401 + 410 + 411) / 4 = 405.5 on level 1, so halfway between the levels is 411. Point
  // sampling there takes texel (2, 2), 422. At the corner the weights are 0.5625 for +X's own
  // texel, which is 0, 0.1875 for each neighbour and 0.0625 for the mean.
  const Case cases[] = {
      // +X at u = 1/16 on row 1: a quarter of the +Z texel beyond the edge
      // (its last column, same row).
      {"across +X into +Z", 0, 0, {1, 0.25f, 0.875f}, 0.0f, true, 0.25f * 413 + 0.75f * 10, 0.0f},
      // +Y near v = 1 in column 2: a quarter of +Z's first row.
      {"across +Y into +Z", 0, 1, {0.25f, 1, 0.875f}, 0.0f, true, 0.75f * 232 + 0.25f * 402, 0.0f},
      // The +X corner at (1, 1, 1): its missing fourth texel is the mean of
      // +X (0, 0), +Y (3, 3) and +Z (3, 0).
      {"at a corner", 0, 0, {1, 0.875f, 0.875f}, 0.0f, true, 0.0625f * (233 + 403) / 3 + 0.1875f * (233 + 403), 0.0f},
      {"the centre of +Z", 0, 0, {0, 0, 1}, 0.0f, true, 416.5f, 0.0f},
      {"trilinear between levels 0 and 1", 0, 1, {0, 0, 1}, 0.5f, true, 411.0f, 0.5f},
      {"nearest level", 0, 2, {0, 0, 1}, 0.6f, true, 405.5f, 1.0f},
      {"past the last level", 0, 1, {0, 0, 1}, 7.0f, true, 400.0f, 2.0f},
      {"point when magnified, linear when minified (0)", 0, 3, {0, 0, 1}, 0.0f, true, 422.0f, 0.0f},
      {"point when magnified, linear when minified (1)", 0, 3, {0, 0, 1}, 1.0f, true, 405.5f, 1.0f},
      {"the sampler's bias", 0, 4, {0, 0, 1}, 0.0f, true, 405.5f, 1.0f},
      {"the sampler's greatest level", 0, 5, {0, 0, 1}, 2.0f, true, 416.5f, 0.0f},
      {"a view from level 1", 1, 1, {0, 0, 1}, 0.0f, true, 405.5f, 1.0f},
      {"an array view is no cube", 2, 1, {0, 0, 1}, 0.0f, false, 0.0f, 0.0f},
      {"unbound", 5, 1, {0, 0, 1}, 0.0f, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float colour[4] = {-1, -1, -1, -1};
    EXPECT_EQ(inputs.SampleCube(c.view, c.sampler, c.direction, c.level, colour), c.found);
    // The reds reach the hundreds and are blended from several texels, so they get a wider
    // tolerance than the greens.
    EXPECT_NEAR(colour[0], c.red, 1e-3f);
    EXPECT_NEAR(colour[1], c.green, 1e-5f);
    EXPECT_FLOAT_EQ(colour[3], c.found ? 1.0f : 0.0f);
  }
}

TEST_F(CubeSampleTest, LargePassesSampleTheCubeTheSameOnSeveralThreads) {
  // Each pixel looks along a direction that sweeps every face, between
  // levels.
  RegisterPixelKernel("sky", [](const KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
    // The pixel's u becomes a full turn around the y axis and its v a height from -90 to 90
    // degrees, which takes in the top and bottom faces.
    const float a = in[0][0] * 6.2831853f, b = (in[0][1] - 0.5f) * 3.1415926f;
    const float d[3] = {std::cos(b) * std::cos(a), std::sin(b), std::cos(b) * std::sin(a)};
    float c[4];
    // Returning false discards the pixel, so a failed sample would leave the cleared target
    // showing. The level rises from 0 to 2 across the width.
    if (!inputs.SampleCube(0, 0, d, 2.0f * in[0][0], c)) return false;
    out[0][0] = c[0] / 600.0f, out[0][1] = c[1] / 2.0f, out[0][2] = in[0][1], out[0][3] = 1.0f;
    return true;
  });
  ShaderResourceView* view = CubeView();
  SamplerState* sampler = SamplerOf(0x15);
  Texture2D* target = Texture(256, 128, kFormatR16G16B16A16Float, kBindRenderTarget);
  RenderTargetView* rtv = Target(target);
  const size_t bytes = size_t{target->Layout(0).rowPitch} * 128;
  auto draw = [&](uint32_t threads) {
    SetScreenPassThreads(threads);
    // Wiped before each run, so pixels of the previous run cannot make a pass that draws nothing
    // look right.
    std::memset(target->SubresourceBytes(0), 0, bytes);
    BindPass("copy", kFull, {0, 0, 256, 128, 0, 1});
    // Replaces the pixel shader that BindPass has just set; the copy vertex kernel stays and
    // supplies the texture coordinates.
    context->PSSetShader(ShaderOf(kStagePixel, "sky", {}, {{"SV_Target", 0, 3, 4}}), nullptr, 0);
    context->PSSetShaderResources(0, 1, &view);
    context->PSSetSamplers(0, 1, &sampler);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->Draw(4, 0);
    return std::vector<uint8_t>(target->SubresourceBytes(0), target->SubresourceBytes(0) + bytes);
  };
  const std::vector<uint8_t> alone = draw(1);
  // Without this check, two runs that both drew nothing would compare equal.
  EXPECT_NE(alone, std::vector<uint8_t>(bytes, 0));
  // Compared byte for byte: splitting the rows between threads may not change even the last bit.
  EXPECT_EQ(draw(8), alone);
  SetScreenPassThreads(0);
  context->ClearState();
  RegisterPixelKernel("sky", nullptr);
}

TEST_F(KernelTest, RegisteringABuiltInKernelsNameReplacesOrRemovesIt) {
  // Copies of the built-in functions, needed at the end to put them back for the tests that use
  // "copy" afterwards.
  const VertexKernel builtInVertex = FindVertexKernel("copy");
  const PixelKernel builtInPixel = FindPixelKernel("copy");
  ASSERT_TRUE(builtInVertex);
  ASSERT_TRUE(builtInPixel);
  Texture2D* target = Texture(8, 8, kFormatR8G8B8A8Unorm, kBindRenderTarget);
  RenderTargetView* rtv = Target(target);
  BindPass("copy", kFull);
  context->OMSetRenderTargets(1, &rtv, nullptr);
  struct Case {
    const char* name;
    PixelKernel pixel;
    bool executed;
    uint32_t covered;  // pixels of the replacement's colour
  };
  const PixelKernel green = [](const KernelInputs&, const float(*)[4], float(*out)[4]) {
    out[0][0] = 0.0f, out[0][1] = 1.0f, out[0][2] = 0.0f, out[0][3] = 1.0f;
    return true;
  };
  const Case cases[] = {
      {"removed: recorded only", nullptr, false, 0},
      {"replaced", green, true, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(target->SubresourceBytes(0), 0, target->Layout(0).rowPitch * 8);
    // The pass was bound before the loop and is not bound again, so this takes effect because the
    // name is looked up at the draw and not when the shader is made.
    RegisterPixelKernel("copy", c.pixel);
    EXPECT_EQ(static_cast<bool>(FindPixelKernel("copy")), c.pixel != nullptr);
    context->ClearDraws();
    context->Draw(4, 0);
    ASSERT_EQ(context->Draws().size(), 1u);
    EXPECT_EQ(context->Draws()[0].executed, c.executed);
    // 0xFF00FF00 is opaque green, which nothing but the replacement draws here.
    EXPECT_EQ(Covered(target, 0xFF00FF00u), c.covered);
  }
  RegisterPixelKernel("copy", builtInPixel);
  RegisterVertexKernel("copy", nullptr);
  // Checked while the name is still removed; the next line restores the built-in kernel.
  EXPECT_FALSE(FindVertexKernel("copy"));
  RegisterVertexKernel("copy", builtInVertex);
  EXPECT_TRUE(FindVertexKernel("copy"));
}

TEST_F(KernelTest, ScreenPassesCoverViewportScissorAndTargetOnly) {
  // Three corners at (-1, -1), (3, -1) and (-1, 3) cover the whole viewport with one triangle. The
  // fourth vertex is filler, as that case draws three.
  const std::array<float, 16> triangle = {-1, -1, 0, 0, 3, -1, 0, 0, -1, 3, 0, 0, 0, 0, 0, 0};
  // The corners sit in the middle of the viewport's edges, so the quad is not aligned with the
  // axes.
  const std::array<float, 16> diamond = {0, -1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0};
  // Passes the position through but sets w to 2, which would need a perspective divide.
  RegisterVertexKernel("wide", [](const KernelInputs&, const float(*in)[4], float(*out)[4]) {
    out[0][0] = in[0][0], out[0][1] = in[0][1], out[0][2] = 0, out[0][3] = 2;
  });
  struct Case {
    const char* name;
    const char* vertexKernel;
    std::array<float, 16> vertices;
    uint32_t count;
    Viewport viewport;
    bool scissor;
    Rect scissorRect;
    uint32_t covered;  // pixels of the 8 x 8 target written; 0 = not run
    bool pixelWork = true;
  };
  // The counts are the overlap of viewport, scissor and target. A viewport of 8 x 8 at (4, 4)
  // reaches past the 8 x 8 target and leaves 4 x 4 = 16; the scissor leaves 3 x 8 = 24; the
  // triangle fills its 4 x 8 viewport, 32. A zero also means that the draw is not marked as
  // executed.
  const Case cases[] = {
      {"whole target", "clear", kFull, 4, {0, 0, 8, 8, 0, 1}, false, {}, 64},
      {"without pixel work it stays recorded", "clear", kFull, 4, {0, 0, 8, 8, 0, 1}, false, {}, 0, false},
      {"viewport", "clear", kFull, 4, {2, 2, 4, 4, 0, 1}, false, {}, 16},
      {"viewport beyond the target", "clear", kFull, 4, {4, 4, 8, 8, 0, 1}, false, {}, 16},
      {"viewport and scissor", "clear", kFull, 4, {0, 0, 8, 8, 0, 1}, true, {0, 0, 3, 8}, 24},
      {"scissor off ignores its rectangle", "clear", kFull, 4, {0, 0, 8, 8, 0, 1}, false, {0, 0, 3, 8}, 64},
      {"full-screen triangle", "clear", triangle, 3, {0, 0, 4, 8, 0, 1}, false, {}, 32},
      {"a rotated quad stays recorded", "clear", diamond, 4, {0, 0, 8, 8, 0, 1}, false, {}, 0},
      {"w other than 1 stays recorded", "wide", kFull, 4, {0, 0, 8, 8, 0, 1}, false, {}, 0},
      {"an unregistered kernel stays recorded", "nothing", kFull, 4, {0, 0, 8, 8, 0, 1}, false, {}, 0},
      {"three vertices of a quad are no full-screen triangle", "clear", kFull, 3, {0, 0, 8, 8, 0, 1}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D* target = Texture(8, 8, kFormatR8G8B8A8Unorm, kBindRenderTarget);
    RenderTargetView* rtv = Target(target);
    Shader* vs = ShaderOf(kStageVertex, c.vertexKernel, {{"POSITION", 0, 3, 2}, {"TEXCOORD", 0, 3, 2}},
                          {{"SV_Position", 0, 3, 4}});
    BindPass("clear", c.vertices, c.viewport);
    // Must follow BindPass, which binds the "clear" vertex kernel; this puts the case's own kernel
    // in its place.
    context->VSSetShader(vs, nullptr, 0);
    ClearConstants(0.0f, {1, 0, 0, 1});
    RasterizerDesc rd{};
    // Solid fill without culling, so the winding of the vertices cannot hide a case.
    rd.fillMode = 3, rd.cullMode = 1, rd.depthClipEnable = 1, rd.scissorEnable = c.scissor ? 1 : 0;
    RasterizerState* raster = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&rd, &raster), kOk);
    Keep(raster);
    context->RSSetState(raster);
    context->RSSetScissorRects(1, &c.scissorRect);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->ClearDraws();
    // Switched off around the draw alone. The draw is still listed, but its kernels do not run.
    recorder.SetPixelWork(c.pixelWork);
    context->Draw(c.count, 0);
    recorder.SetPixelWork(true);
    ASSERT_EQ(context->Draws().size(), 1u);
    EXPECT_EQ(context->Draws()[0].executed, c.covered != 0);
    EXPECT_EQ(Covered(target, 0xFF0000FFu), c.covered);
  }
}

// A vertex buffer filled while pixel work is off (as a client fills its
// fixed quads once, in whatever frame) holds its vertices when a later draw
// runs with pixel work on; before the upload the quad is all zeros and
// covers nothing.
TEST_F(KernelTest, UploadsMadeWithoutPixelWorkReachLaterDraws) {
  struct Case {
    const char* name;
    void (*upload)(DeviceContext* context, Buffer* vertices, Buffer* source);
  };
  const Case cases[] = {
      {"CopyResource", [](DeviceContext* c, Buffer* v, Buffer* s) { c->CopyResource(v, s); }},
      {"CopySubresourceRegion",
       [](DeviceContext* c, Buffer* v, Buffer* s) { c->CopySubresourceRegion(v, 0, 0, 0, 0, s, 0, nullptr); }},
      {"CopySubresourceRegion in two halves",
       [](DeviceContext* c, Buffer* v, Buffer* s) {
         // For buffers a box counts bytes along x: each half is 32 bytes, two vertices. The second
         // copy also needs 32 as its target offset, or it would overwrite the first.
         const Box first{0, 0, 0, 32, 1, 1}, second{32, 0, 0, 64, 1, 1};
         c->CopySubresourceRegion(v, 0, 0, 0, 0, s, 0, &first);
         c->CopySubresourceRegion(v, 0, 32, 0, 0, s, 0, &second);
       }},
      {"UpdateSubresource",
       [](DeviceContext* c, Buffer* v, Buffer*) { c->UpdateSubresource(v, 0, nullptr, kFull.data(), 0, 0); }},
  };
  const std::array<float, 16> zeros{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D* target = Texture(8, 8, kFormatR8G8B8A8Unorm, kBindRenderTarget);
    RenderTargetView* rtv = Target(target);
    BindPass("clear", kFull);
    ClearConstants(0.0f, {1, 0, 0, 1});
    Buffer* vertices = Data(kBindVertexBuffer, zeros.data(), sizeof(float) * 16);
    Buffer* source = Data(kBindVertexBuffer, kFull.data(), sizeof(float) * 16);
    const uint32_t stride = 16, offset = 0;
    // Takes the place of the filled vertices that BindPass bound, so the first draw sees zeros.
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->Draw(4, 0);
    // All four vertices lie on one point, so nothing is covered. This shows that the later 64
    // pixels come from the upload.
    EXPECT_EQ(Covered(target, 0xFF0000FFu), 0u);
    // The upload has to reach the buffer's memory even now, because a later draw reads its
    // vertices there.
    recorder.SetPixelWork(false);
    c.upload(context, vertices, source);
    recorder.SetPixelWork(true);
    context->Draw(4, 0);
    EXPECT_EQ(Covered(target, 0xFF0000FFu), 64u);
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
  }
}

// Screen passes blend like any draw: a one-plus-one blend drawn twice sums
// the colours, unclamped on float targets, clamped to 1 on normalised ones.
TEST_F(KernelTest, ScreenPassesBlendAndFloatTargetsKeepColoursAboveOne) {
  BlendDesc bd{};
  bd.renderTarget[0] = RenderTargetBlendDesc{1, 2, 2, 1, 2, 2, 1, 0xF};  // one + one
  BlendState* add = nullptr;
  ASSERT_EQ(device->CreateBlendState(&bd, &add), kOk);
  Keep(add);
  struct Case {
    const char* name;
    uint32_t format;
    float red, green;  // of pixel (0, 0) after two passes over 0
  };
  // Red is 1.5 + 1.5 = 3 on the float targets. On the normalised one it is held at 1 after either
  // pass. Green is 0.25 + 0.25 = 0.5 throughout.
  const Case cases[] = {
      {"float", kFormatR32G32B32A32Float, 3.0f, 0.5f},
      {"half float", kFormatR16G16B16A16Float, 3.0f, 0.5f},
      {"normalised", kFormatR8G8B8A8Unorm, 1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D* target = Texture(8, 8, c.format, kBindRenderTarget);
    RenderTargetView* rtv = Target(target);
    BindPass("clear", kFull);
    ClearConstants(0.5f, {1.5f, 0.25f, 0, 0});
    context->OMSetBlendState(add, nullptr, 0xFFFFFFFFu);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->Draw(4, 0);
    context->Draw(4, 0);
    float pixel[4];
    ASSERT_NE(DecodePixel(c.format, target->SubresourceBytes(0), pixel), 0u);
    EXPECT_NEAR(pixel[0], c.red, 1e-6f);
    // A quarter is 63.75 in eight bits and is stored rounded, so two of them can miss one half
    // slightly; one step of 1/255 is allowed.
    EXPECT_NEAR(pixel[1], c.green, 1.0f / 255);  // two stored quarters in eight bits
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  }
}

TEST_F(KernelTest, DepthStencilAndWriteMasksDecideWhatIsWritten) {
  struct Case {
    const char* name;
    float z;
    uint32_t depthFunc, depthWrite;
    int32_t stencilEnable;
    uint32_t stencilFunc, passOp, failOp, ref;
    uint8_t writeMask;
    uint32_t colour;        // of pixel (0, 0) afterwards (cleared to 0)
    uint32_t depthStencil;  // of pixel (0, 0) afterwards (0x00800000: depth 0.5, stencil 0)
  };
  // The pass writes (1, 0.5, 0, 1), read back as 0xFF0080FF. Depth fills the low 24 bits and
  // stencil the top 8: z = 0.25 is stored as 0x400000, and replacing with reference 7 gives
  // 0x07400000. Function 2 is less, 3 equal and 8 always, so the equal cases fail, as the
  // reference 7 meets a stored 0. A failed test leaves both colour and depth alone.
  const Case cases[] = {
      {"nearer passes and writes depth", 0.25f, 2, 1, 0, 8, 1, 1, 0, 0xF, 0xFF0080FFu, 0x00400000u},
      {"farther fails", 0.75f, 2, 1, 0, 8, 1, 1, 0, 0xF, 0u, 0x00800000u},
      {"depth write off", 0.25f, 2, 0, 0, 8, 1, 1, 0, 0xF, 0xFF0080FFu, 0x00800000u},
      {"always passes", 0.75f, 8, 1, 0, 8, 1, 1, 0, 0xF, 0xFF0080FFu, 0x00BFFFFFu},
      {"stencil replace", 0.25f, 2, 1, 1, 8, 3, 1, 7, 0xF, 0xFF0080FFu, 0x07400000u},
      {"stencil fails and keeps", 0.25f, 2, 1, 1, 3, 3, 1, 7, 0xF, 0u, 0x00800000u},
      {"stencil fails and zeroes", 0.25f, 2, 1, 1, 3, 3, 2, 7, 0xF, 0u, 0x00800000u},
      {"red and alpha only", 0.25f, 2, 1, 0, 8, 1, 1, 0, 0x9, 0xFF0000FFu, 0x00400000u},
      {"green only", 0.25f, 2, 1, 0, 8, 1, 1, 0, 0x2, 0x00008000u, 0x00400000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D* target = Texture(8, 8, kFormatR8G8B8A8Unorm, kBindRenderTarget);
    RenderTargetView* rtv = Target(target);
    Texture2D* depth = Texture(8, 8, kFormatD24UnormS8Uint, kBindDepthStencil);
    DepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depth, nullptr, &dsv), kOk);
    Keep(dsv);
    // Fills the depth texture directly with depth 0.5 and stencil 0, so the starting value does
    // not depend on a clear.
    for (uint32_t i = 0; i < 64; ++i) {
      const uint32_t half = 0x00800000u;
      std::memcpy(depth->SubresourceBytes(0) + uint64_t{i / 8} * depth->Layout(0).rowPitch + 4 * (i % 8), &half, 4);
    }
    BindPass("clear", kFull);
    ClearConstants(c.z, {1, 0.5f, 0, 1});
    DepthStencilDesc dd{};
    dd.depthEnable = 1, dd.depthWriteMask = c.depthWrite, dd.depthFunc = c.depthFunc;
    dd.stencilEnable = c.stencilEnable, dd.stencilReadMask = dd.stencilWriteMask = 0xFF;
    // Both faces get the same operations, so the quad's winding makes no difference.
    dd.frontFace = dd.backFace = StencilOpDesc{c.failOp, 1, c.passOp, c.stencilFunc};
    DepthStencilState* state = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&dd, &state), kOk);
    Keep(state);
    BlendDesc bd{};
    // Blending itself stays disabled; the factors and operations are set because zero is not a
    // valid value for them in Direct3D 11. What the case varies is the write mask.
    for (auto& t : bd.renderTarget)
      t.renderTargetWriteMask = c.writeMask, t.srcBlend = t.destBlend = t.srcBlendAlpha = t.destBlendAlpha = 1,
      t.blendOp = t.blendOpAlpha = 1;
    BlendState* blend = nullptr;
    ASSERT_EQ(device->CreateBlendState(&bd, &blend), kOk);
    Keep(blend);
    context->OMSetDepthStencilState(state, c.ref);
    context->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
    context->OMSetRenderTargets(1, &rtv, dsv);
    context->Draw(4, 0);
    EXPECT_EQ(Pixel(target, 0, 0), c.colour);
    EXPECT_EQ(Pixel(depth, 0, 0), c.depthStencil);
  }
}

TEST_F(KernelTest, ScreenPassesConvertToTheTargetFormat) {
  struct Case {
    uint32_t format;
    std::vector<uint8_t> bytes;
  };
  // The colour (0.5, 0.25, 1, 1) in memory order: 0.5 * 255 = 127.5 is stored as 128 and 0.25 as
  // 64, with red and blue swapped for BGRA. The half floats are 0x3800, 0x3400 and 0x3C00, low
  // byte first. A single-channel target keeps red alone.
  const Case cases[] = {
      {kFormatR8G8B8A8Unorm, {128, 64, 255, 255}},
      {kFormatB8G8R8A8Unorm, {255, 64, 128, 255}},
      {kFormatR16G16B16A16Float, {0x00, 0x38, 0x00, 0x34, 0x00, 0x3C, 0x00, 0x3C}},
      {kFormatR32Float, {0x00, 0x00, 0x00, 0x3F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Texture2D* target = Texture(8, 8, c.format, kBindRenderTarget);
    RenderTargetView* rtv = Target(target);
    BindPass("clear", kFull);
    ClearConstants(0.0f, {0.5f, 0.25f, 1.0f, 1.0f});
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->Draw(4, 0);
    // The last pixel, (7, 7), which also proves that the pass reached the far corner. The length
    // of the expected bytes serves as the pixel size.
    const uint8_t* last = target->SubresourceBytes(0) + 7 * target->Layout(0).rowPitch + 7 * c.bytes.size();
    EXPECT_EQ(std::vector<uint8_t>(last, last + c.bytes.size()), c.bytes);
  }
}

TEST_F(KernelTest, DispatchesRunRegisteredComputeKernels) {
  // "fill" writes the group counts and constant word 0 into its UAV's first
  // texel and copies view 0's first texel into its second.
  RegisterComputeKernel("fill", [](const ComputeDispatch& d) {
    Resource* out = d.unorderedAccess[0]->GetResource();
    uint32_t size = 0;
    const uint8_t* constants = d.inputs.Constants(0, &size);
    uint8_t* bytes = out->SubresourceBytes(0);
    bytes[0] = static_cast<uint8_t>(d.groups[0]);
    bytes[1] = static_cast<uint8_t>(d.groups[1]);
    bytes[2] = static_cast<uint8_t>(d.groups[2]);
    // `size` stays 0 if no constants are bound, and then the pointer is not read.
    bytes[3] = size >= 4 ? constants[0] : 0;
    // Bytes 4 to 7 are the second texel of the first row.
    std::memcpy(bytes + 4, d.inputs.View(0)->GetResource()->SubresourceBytes(0), 4);
  });
  Texture2D* input = Texture(2, 2, kFormatR8G8B8A8Unorm, kBindShaderResource);
  std::memset(input->SubresourceBytes(0), 0x5A, 4);
  ShaderResourceView* inputView = View(input);
  Texture2D* output = Texture(2, 2, kFormatR8G8B8A8Unorm, kBindUnorderedAccess);
  UnorderedAccessView* uav = nullptr;
  const ViewDesc ud{kFormatR8G8B8A8Unorm, kViewTexture2D, 0, 0, 0, 0, 0};
  ASSERT_EQ(device->CreateUnorderedAccessView(output, &ud, &uav), kOk);
  Keep(uav);
  const uint8_t word[16] = {9};
  Buffer* constants = Data(kBindConstantBuffer, word, 16);
  DeviceContext* deferred = nullptr;
  ASSERT_EQ(device->CreateDeferredContext(0, &deferred), kOk);
  Keep(deferred);
  // The expected bytes are the three group counts, the constant 9 and the four 0x5A bytes of the
  // input. A dispatch without a kernel leaves the output at zero.
  const struct Case {
    const char* name;
    const char* kernel;
    bool onDeferred;
    std::array<uint8_t, 8> expected;
  } cases[] = {
      {"immediate", "fill", false, {3, 2, 1, 9, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"deferred, at execution", "fill", true, {3, 2, 1, 9, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"no kernel of that name", "other", false, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(output->SubresourceBytes(0), 0, 8);
    Shader* cs = ShaderOf(kStageCompute, c.kernel, {}, {});
    // The same calls go to either context, so the recorded dispatch must see the same bindings
    // when its list runs.
    DeviceContext* target = c.onDeferred ? deferred : context;
    target->CSSetShader(cs, nullptr, 0);
    target->CSSetConstantBuffers(0, 1, &constants);
    target->CSSetShaderResources(0, 1, &inputView);
    target->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    const uint64_t mark = recorder.Mark();
    target->Dispatch(3, 2, 1);
    if (c.onDeferred) {
      EXPECT_EQ(output->SubresourceBytes(0)[0], 0);  // not before execution
      CommandList* list = nullptr;
      ASSERT_EQ(deferred->FinishCommandList(false, &list), kOk);
      context->ExecuteCommandList(list, false);
      list->Release();
    }
    std::array<uint8_t, 8> got{};
    std::memcpy(got.data(), output->SubresourceBytes(0), 8);
    EXPECT_EQ(got, c.expected);
    const auto texts = recorder.Texts(mark, {Call::Dispatch});
    ASSERT_FALSE(texts.empty());
    // The log says " ran " when a kernel was carried out. The first expected byte doubles as that
    // flag: it is 3 if the kernel ran and 0 if not. For the deferred case the last text is the one
    // logged at execution.
    EXPECT_EQ(texts.back().find(" ran ") != std::string::npos, c.expected[0] != 0) << texts.back();
    context->ClearState();
  }
}

TEST_F(KernelTest, ComputeShadersNeedLevel11OrComputeOn10) {
  // The compute option helps at level 10.0 but not at 9.3, where a compute shader is refused even
  // with it set.
  const struct {
    uint32_t level;
    bool computeOn10;
    bool made;
  } cases[] = {{kFeatureLevel11_0, false, true},
               {kFeatureLevel10_0, true, true},
               {kFeatureLevel10_0, false, false},
               {kFeatureLevel9_3, true, false}};
  ShaderCode code;
  code.stage = kStageCompute;
  const std::vector<uint8_t> bytes = WriteShaderCode(code);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    AdapterSetup setup = MakeAdapter("second", {});
    setup.featureLevel = c.level;
    setup.computeOn10 = c.computeOn10;
    // Each case gets its own recorder and adapter, installed in place of the fixture's, so the
    // fixture's device and log are not involved.
    Recorder own;
    own.AddAdapter(setup);
    Install(&own);
    Factory* factory = nullptr;
    Adapter* a = nullptr;
    Device* d = nullptr;
    ASSERT_EQ(CreateFactory(&factory), kOk);
    ASSERT_EQ(factory->EnumAdapters(0, &a), kOk);
    // Neither the level nor the immediate context is asked for, so the device is the one object to
    // release from this call.
    ASSERT_EQ(CreateDevice(a, kDriverTypeUnknown, nullptr, 0, nullptr, 0, kSdkVersion, &d, nullptr, nullptr), kOk);
    if (!c.made) own.ExpectViolation(Rule::InvalidArgument);
    Shader* cs = nullptr;
    EXPECT_EQ(d->CreateComputeShader(bytes.data(), bytes.size(), nullptr, &cs), c.made ? kOk : kInvalidArg);
    EXPECT_EQ(cs != nullptr, c.made);
    SafeRelease(cs);
    d->Release();
    a->Release();
    factory->Release();
    EXPECT_TRUE(own.UnexpectedViolations().empty());
    // The fixture's recorder must be back before `own` goes out of scope and before TearDown uses
    // the device.
    Install(&recorder);
  }
}

TEST_F(KernelTest, GenerateMipsBoxFiltersEachLevelFromTheOneAbove) {
  Texture2D* t = Texture(4, 4, kFormatR8G8B8A8Unorm, kBindRenderTarget | kBindShaderResource, 3, kMiscGenerateMips);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      uint8_t* p = t->SubresourceBytes(0) + uint64_t{y} * t->Layout(0).rowPitch + 4 * x;
      p[0] = static_cast<uint8_t>(40 * x);  // 0 40 80 120 across
      // Rows alternate between 0 and 100, so a 2 x 2 box averages to 50 wherever it lies.
      p[1] = static_cast<uint8_t>(100 * (y & 1));
      p[2] = 0, p[3] = 255;
    }
  }
  context->GenerateMips(View(t));
  EXPECT_EQ(Pixel(t, 0, 0, 1), 0xFF003214u);  // red (0 + 40) / 2, green 50
  EXPECT_EQ(Pixel(t, 1, 1, 1), 0xFF003264u);  // red (80 + 120) / 2
  // Level 1 has reds 20 and 100, whose mean 60 is 0x3C; green stays at 50, 0x32.
  EXPECT_EQ(Pixel(t, 0, 0, 2), 0xFF00323Cu);  // the average of level 1
  // A resource that does not allow it is refused.
  Texture2D* plain = Texture(4, 4, kFormatR8G8B8A8Unorm, kBindRenderTarget | kBindShaderResource, 3);
  recorder.ExpectViolation(Rule::InvalidArgument);
  context->GenerateMips(View(plain));
  // A refused call writes nothing, so level 1 still holds its initial zeros.
  EXPECT_EQ(Pixel(plain, 0, 0, 1), 0u);
}

TEST_F(KernelTest, BufferViewsCountElementsOfTheFormatOrTheStride) {
  const BufferDesc typedDesc{64, kUsageDefault, kBindShaderResource, 0, 0, 0};
  const BufferDesc structuredDesc{64, kUsageDefault,         kBindShaderResource | kBindUnorderedAccess,
                                  0,  kMiscBufferStructured, 16};
  Buffer* typed = nullptr;
  Buffer* structured = nullptr;
  ASSERT_EQ(device->CreateBuffer(&typedDesc, nullptr, &typed), kOk);
  ASSERT_EQ(device->CreateBuffer(&structuredDesc, nullptr, &structured), kOk);
  Keep(typed);
  Keep(structured);
  struct Case {
    const char* name;
    Buffer* buffer;
    uint32_t format, dimension, first, count;
    bool made;
  };
  // The 64 bytes hold 16 four-byte floats or 4 structures of 16 bytes. First plus count must not
  // pass that end: 1 + 3 = 4 still fits, 5 does not. An empty range and a structured view of a
  // buffer without a stride are refused as well.
  const Case cases[] = {
      {"16 floats", typed, kFormatR32Float, kViewBuffer, 0, 16, true},
      {"17 floats", typed, kFormatR32Float, kViewBuffer, 0, 17, false},
      {"4 structures", structured, 0, kViewBufferEx, 0, 4, true},
      {"3 structures from the second", structured, 0, kViewBufferEx, 1, 3, true},
      {"5 structures", structured, 0, kViewBufferEx, 0, 5, false},
      {"no elements", typed, kFormatR32Float, kViewBuffer, 0, 0, false},
      {"structured view of a plain buffer", typed, 0, kViewBufferEx, 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A format of 0 means that elements are measured by the buffer's stride.
    ViewDesc vd{c.format, c.dimension, 0, 0, 0, 0, 0};
    vd.firstElement = c.first;
    vd.elementCount = c.count;
    if (!c.made) recorder.ExpectViolation(Rule::InvalidArgument);
    ShaderResourceView* view = nullptr;
    EXPECT_EQ(device->CreateShaderResourceView(c.buffer, &vd, &view), c.made ? kOk : kInvalidArg);
    SafeRelease(view);
  }
}

TEST_F(KernelTest, AListExecutedWithRestoreKeepsTheCallersState) {
  Shader* mine = ShaderOf(kStageVertex, "", {}, {});
  Shader* listed = ShaderOf(kStageVertex, "", {}, {});
  DeviceContext* deferred = nullptr;
  ASSERT_EQ(device->CreateDeferredContext(0, &deferred), kOk);
  Keep(deferred);
  for (bool restore : {true, false}) {
    SCOPED_TRACE(restore);
    context->VSSetShader(mine, nullptr, 0);
    // Bound again in each round, because finishing the list without restore clears the deferred
    // context's state.
    deferred->VSSetShader(listed, nullptr, 0);
    deferred->Draw(3, 0);
    CommandList* list = nullptr;
    ASSERT_EQ(deferred->FinishCommandList(false, &list), kOk);
    context->ClearDraws();
    context->ExecuteCommandList(list, restore);
    list->Release();
    ASSERT_EQ(context->Draws().size(), 1u);
    // The listed draw uses the shader recorded with it, not the one bound on the immediate context
    // when the list was run.
    EXPECT_EQ(context->Draws()[0].vertexShader, listed->Id());
    // With restore the caller's shader is back afterwards; without it the state ends up cleared,
    // not left as the list set it.
    EXPECT_EQ(context->Bindings().shaders[0], restore ? mine : nullptr);
  }
}

// Large passes share their rows between threads: the pixels must come out
// as drawn on one thread, blending and sampling included, and a pass that
// reads the target it writes still draws its rows in order.
TEST_F(KernelTest, LargePassesDrawTheSamePixelsOnSeveralThreadsAsOnOne) {
  RegisterPixelKernel("shade", [](const KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
    float c[4];
    // Scaling the coordinates by 1.3 and 0.7 keeps samples off the texel centres, and u runs past
    // 1, so filtering and addressing take part in the comparison.
    inputs.Sample(0, 0, in[0][0] * 1.3f, in[0][1] * 0.7f, c);
    out[0][0] = c[0], out[0][1] = c[1] * in[0][0], out[0][2] = in[0][1], out[0][3] = 0.5f;
    return c[2] < 0.9f;  // some pixels are discarded
  });
  // The pixel above, through a point sampler, one step brighter.
  RegisterPixelKernel("stairs", [](const KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
    float c[4];
    // The target is 300 rows high, so 1/300 is exactly one row up.
    inputs.Sample(0, 0, in[0][0], in[0][1] - 1.0f / 300.0f, c);
    out[0][0] = c[0] + 1.0f / 255.0f, out[0][3] = 1.0f;
    return true;
  });
  Texture2D* source = Texture(64, 64, kFormatR16G16B16A16Float, kBindShaderResource);
  for (uint32_t i = 0; i < 64 * 64 * 4; ++i) {
    // Repeats 0 to 1 in steps of 0.01 out of order, so neighbouring texels differ and some blue
    // values reach the discard limit of 0.9.
    const uint16_t half = FloatToHalf(static_cast<float>((i * 37u) % 101u) / 100.0f);
    std::memcpy(source->SubresourceBytes(0) + 2 * i, &half, 2);
  }
  ShaderResourceView* sourceView = View(source);
  BlendDesc bd{};
  bd.renderTarget[0] = RenderTargetBlendDesc{1, 5, 6, 1, 2, 1, 1, 0xF};  // source alpha over
  BlendState* blend = nullptr;
  ASSERT_EQ(device->CreateBlendState(&bd, &blend), kOk);
  Keep(blend);
  Texture2D* target = Texture(256, 128, kFormatR8G8B8A8Unorm, kBindRenderTarget);
  RenderTargetView* rtv = Target(target);
  const size_t bytes = size_t{target->Layout(0).rowPitch} * 128;
  std::vector<uint8_t> before(bytes);
  // An uneven background: blending and discarded pixels both depend on what was there, so a row
  // drawn twice or left out would show.
  for (size_t i = 0; i < bytes; ++i) before[i] = static_cast<uint8_t>(i * 7);
  auto draw = [&](uint32_t threads) {
    SetScreenPassThreads(threads);
    // Each run starts from the same background, as blending over the previous result would change
    // the pixels.
    std::memcpy(target->SubresourceBytes(0), before.data(), bytes);
    BindPass("copy", kFull, {0, 0, 256, 128, 0, 1});
    context->PSSetShader(ShaderOf(kStagePixel, "shade", {}, {{"SV_Target", 0, 3, 4}}), nullptr, 0);
    context->PSSetShaderResources(0, 1, &sourceView);
    context->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->Draw(4, 0);
    return std::vector<uint8_t>(target->SubresourceBytes(0), target->SubresourceBytes(0) + bytes);
  };
  const std::vector<uint8_t> alone = draw(1);
  // Makes sure that the pass drew something before the threaded runs are compared with it.
  EXPECT_NE(alone, before);
  EXPECT_EQ(draw(4), alone);
  EXPECT_EQ(draw(8), alone);

  // Each row reads the row above, already drawn when the rows go in order
  // (a debug-layer violation, but the pass still draws).
  recorder.ExpectViolation(Rule::InputAndTarget);
  // The texture is both target and source. Its 300 rows are more than the 255 steps that red can
  // count.
  Texture2D* stairs = Texture(64, 300, kFormatR8G8B8A8Unorm, kBindRenderTarget | kBindShaderResource);
  RenderTargetView* stairsTarget = Target(stairs);
  ShaderResourceView* stairsView = View(stairs);
  SamplerDesc sd{};
  sd.filter = 0;
  sd.addressU = sd.addressV = sd.addressW = 3;
  sd.comparisonFunc = 1;
  sd.maxLod = 15;
  SamplerState* point = nullptr;
  ASSERT_EQ(device->CreateSamplerState(&sd, &point), kOk);
  Keep(point);
  // Several threads are allowed here on purpose: the pass has to fall back to drawing in order by
  // itself.
  SetScreenPassThreads(4);
  BindPass("copy", kFull, {0, 0, 64, 300, 0, 1});
  context->PSSetShader(ShaderOf(kStagePixel, "stairs", {}, {{"SV_Target", 0, 3, 4}}), nullptr, 0);
  context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  context->PSSetShaderResources(0, 1, &stairsView);
  context->PSSetSamplers(0, 1, &point);
  context->OMSetRenderTargets(1, &stairsTarget, nullptr);
  context->Draw(4, 0);
  SetScreenPassThreads(0);
  // Row 0 samples above the top edge, is clamped to itself while still 0 and becomes 1. Row 7 then
  // reads 7 and becomes 8, and from row 254 on red stays at 255. A row drawn before the one above
  // it would break the staircase.
  for (uint32_t y : {0u, 7u, 8u, 100u, 200u, 299u}) {
    EXPECT_EQ(Pixel(stairs, 5, y) & 0xFFu, std::min(y + 1, 255u)) << "row " << y;
  }
  context->ClearState();
  RegisterPixelKernel("shade", nullptr);
  RegisterPixelKernel("stairs", nullptr);
}

// Every half converts exactly: normals, subnormals, zeros of both signs,
// infinities and NaNs with their payload; and back to the same half.
TEST(HalfFloats, EveryHalfConvertsExactlyAndBack) {
  for (uint32_t h = 0; h < 65536; ++h) {
    const uint32_t sign = h >> 15, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    const float got = HalfToFloat(static_cast<uint16_t>(h));
    uint32_t bits;
    std::memcpy(&bits, &got, 4);
    if (exponent == 31) {
      // Infinities and NaNs keep their mantissa, moved up from 10 to 23 bits. They are compared as
      // bits because a NaN equals nothing, and they skip the way back below.
      EXPECT_EQ(bits, (sign << 31) | 0x7F800000u | (mantissa << 13)) << "half " << h;
      continue;
    }
    // Exponent 0 has no hidden bit, so the value is mantissa * 2^-24. Otherwise 0x400 adds the
    // hidden bit: half 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.
    const float magnitude = exponent == 0
                                ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    const float want = sign != 0 ? -magnitude : magnitude;
    uint32_t wantBits;
    std::memcpy(&wantBits, &want, 4);
    // Comparing bits also tells -0 from +0, which compare equal as floats: half 0x8000 must give
    // 0x80000000.
    ASSERT_EQ(bits, wantBits) << "half " << h;
    EXPECT_EQ(FloatToHalf(got), h) << "half " << h;
  }
}

}  // namespace
}  // namespace sd3d_test
