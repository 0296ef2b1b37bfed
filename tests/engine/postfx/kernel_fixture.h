// A recording device with the post-processing kernels registered, full-
// screen passes of one pixel kernel (vertex kernel "copy"), a bilinear,
// clamped reference sampler for the kernels' scalar references and a
// colour grading strip that swaps red and blue.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/postfx/bloom.h"
#include "engine/postfx/depth_analysis.h"
#include "engine/postfx/fxaa.h"
#include "engine/postfx/hdr_kernels.h"
#include "engine/postfx/scene_blur.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_view.h"
#include "tests/platform/d3d11/standin_fixture.h"

namespace postfx_test {

using namespace sd3d;
using namespace HighDynamicRange;

using Image = std::vector<std::array<float, 4>>;

// Runs one pixel kernel at a time over a whole target on the recording device and lets a test
// compare the texels with references worked out on the CPU. SetUp makes the device before it
// registers the kernels; the creation helpers then pass their objects through Keep, which holds
// them until TearDown. Pass builds and binds a pipeline, draws once and unbinds the target and
// sources, so the output of one pass can be an input of the next. Texel reads results straight
// from resource memory, while Bilinear and SwapStrip need no device.
class PostFxKernelTest : public sd3d_test::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDevice();
    RegisterHdrKernels();
    RegisterBloomKernels();
    RegisterBlurKernels();
    RegisterFxaaKernels();
    RegisterDepthKernels();
  }
  // The order matters: clearing the context drops its bindings before the kept objects are
  // released, and the device goes only after them. The null check covers a SetUp that made no
  // context.
  void TearDown() override {
    if (context != nullptr) context->ClearState();
    for (Object* o : kept_) o->Release();
    kept_.clear();
    UnregisterHdrKernels();
    UnregisterBloomKernels();
    UnregisterBlurKernels();
    UnregisterFxaaKernels();
    UnregisterDepthKernels();
    ReleaseDevice();
    StandInTest::TearDown();
  }
  // Takes over the caller's reference without adding one, so a kept object must not be released by
  // the test as well. Null passes through unrecorded, which keeps TearDown's release loop free of
  // null checks.
  template <typename T>
  T* Keep(T* object) {
    if (object != nullptr) kept_.push_back(object);
    return object;
  }
  // A float texture holding `image` of w x h texels.
  Texture2D* Upload(const Image& image, uint32_t w, uint32_t h) {
    Texture2D* t = Texture(w, h, kFormatR32G32B32A32Float);
    for (uint32_t y = 0; y < h; ++y) {
      // Copies row by row because the texture's row pitch may be larger than the 16 * w bytes of a
      // packed row. With w = 3, row 2 comes from image texel 6 and goes to byte 2 * rowPitch. The
      // image must hold at least w * h texels.
      std::memcpy(t->SubresourceBytes(0) + uint64_t{y} * t->Layout(0).rowPitch, image.data() + y * w, 16 * w);
    }
    return t;
  }
  Texture2D* Texture(uint32_t w, uint32_t h, uint32_t format) {
    Texture2DDesc t{};
    t.width = w, t.height = h, t.mipLevels = 1, t.arraySize = 1, t.format = format;
    // Both bind flags are set so that a texture drawn by one pass can be viewed as a source by a
    // later one.
    t.sampleDesc.count = 1, t.usage = kUsageDefault, t.bindFlags = kBindRenderTarget | kBindShaderResource;
    Texture2D* texture = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&t, nullptr, &texture), kOk);
    return Keep(texture);
  }
  ShaderResourceView* View(Resource* r) {
    ShaderResourceView* view = nullptr;
    EXPECT_EQ(device->CreateShaderResourceView(r, nullptr, &view), kOk);
    return Keep(view);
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
    // The vertex outputs and the pixel inputs declare the same TEXCOORD entry, so any pixel kernel
    // made here links with the "copy" vertex kernel. Change them together.
    if (stage == kStageVertex) {
      code.inputs = {{"POSITION", 0, 3, 2}, {"TEXCOORD", 0, 3, 2}};
      code.outputs = {{"SV_Position", 0, 3, 4}, {"TEXCOORD", 0, 3, 2}};
    } else {
      code.inputs = {{"TEXCOORD", 0, 3, 2}};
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
  // One full-screen pass of pixel kernel `kernel` into `target` with the
  // views in slots 0.. and `constants` in buffer 0 of the pixel stage.
  void Pass(const char* kernel, Texture2D* target, std::vector<sd3d::ShaderResourceView*> views, const void* constants,
            uint32_t bytes) {
    // Four vertices of x, y, u, v. Clip space y points up and v points down, so (-1, 1) carries
    // (0, 0) and the first source texel lands in the target's top left corner.
    static constexpr std::array<float, 16> kStrip = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    // TEXCOORD starts at byte 8, after the two position floats; two such pairs make the stride of
    // 16 used below.
    const InputElementDesc elements[] = {{"POSITION", 0, kFormatR32G32Float, 0, 0, kInputPerVertex, 0},
                                         {"TEXCOORD", 0, kFormatR32G32Float, 0, 8, kInputPerVertex, 0}};
    // The layout is checked against a vertex signature, so these inputs must match the ones
    // ShaderOf gives its vertex shader.
    ShaderCode signature;
    signature.stage = kStageVertex;
    signature.inputs = {{"POSITION", 0, 3, 2}, {"TEXCOORD", 0, 3, 2}};
    const std::vector<uint8_t> code = WriteShaderCode(signature);
    InputLayout* layout = nullptr;
    ASSERT_EQ(device->CreateInputLayout(elements, 2, code.data(), code.size(), &layout), kOk);
    Keep(layout);
    Buffer* vertices = Data(kBindVertexBuffer, kStrip.data(), sizeof(float) * 16);
    const uint32_t stride = 16, offset = 0;
    context->IASetInputLayout(layout);
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->IASetPrimitiveTopology(kTopologyTriangleStrip);
    context->VSSetShader(ShaderOf(kStageVertex, "copy"), nullptr, 0);
    context->PSSetShader(ShaderOf(kStagePixel, kernel), nullptr, 0);
    // Constant buffer sizes must be multiples of 16, so 20 bytes become (20 + 15) / 16 * 16 = 32.
    // The block starts zeroed, so the kernel reads zeros in the added tail.
    const uint32_t padded = (bytes + 15) / 16 * 16;
    std::vector<uint8_t> block(padded, 0);
    std::memcpy(block.data(), constants, bytes);
    Buffer* cb = Data(kBindConstantBuffer, block.data(), padded);
    context->PSSetConstantBuffers(0, 1, &cb);
    context->PSSetShaderResources(0, static_cast<uint32_t>(views.size()), views.data());
    const Viewport vp{0, 0, static_cast<float>(target->Layout(0).width), static_cast<float>(target->Layout(0).height),
                      0, 1};
    context->RSSetViewports(1, &vp);
    RenderTargetView* rtv = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), kOk);
    Keep(rtv);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    // Empties the draw record first, so the one entry checked below is this pass's draw and not an
    // earlier one.
    context->ClearDraws();
    context->Draw(4, 0);
    ASSERT_EQ(context->Draws().size(), 1u);
    EXPECT_TRUE(context->Draws()[0].executed) << kernel;
    // A resource can't be bound as output and input at once, so the target is let go here and
    // slots 0 to 5 are emptied below. That covers passes of up to six views.
    context->OMSetRenderTargets(0, nullptr, nullptr);
    ShaderResourceView* none[6] = {};
    context->PSSetShaderResources(0, 6, none);
  }
  // `floats` is the number of 32-bit floats in one texel of the resource's format, 4 for the
  // textures Upload makes. The pointer leads into the resource's own memory, so it is good only
  // while the resource lives.
  static const float* Texel(Resource* r, uint32_t x, uint32_t y, uint32_t floats) {
    return reinterpret_cast<const float*>(r->SubresourceBytes(0) + uint64_t{y} * r->Layout(0).rowPitch) + floats * x;
  }

 private:
  std::vector<Object*> kept_;
};

// A bilinear, clamped sample of a float image at (u, v), as the reference.
inline std::array<float, 4> Bilinear(const Image& image, int w, int h, float u, float v) {
  // Texel centres lie at half steps, hence the 0.5. With w = 4 and u = 0.5, x is 1.5, which mixes
  // texels 1 and 2 equally.
  const float x = u * static_cast<float>(w) - 0.5f, y = v * static_cast<float>(h) - 0.5f;
  // Rounds down rather than toward zero because x can be negative: u = 0 gives x = -0.5, x0 = -1
  // and fx = 0.5. A plain cast would give x0 = 0 and a negative weight.
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int xi, int yi) {
    // Clamping each neighbour repeats the border texels, so -1 reads column 0 and w reads column w
    // - 1.
    xi = std::min(std::max(xi, 0), w - 1);
    yi = std::min(std::max(yi, 0), h - 1);
    return image[static_cast<size_t>(yi * w + xi)];
  };
  std::array<float, 4> out{};
  for (int c = 0; c < 4; ++c) {
    const float top = at(x0, y0)[c] * (1 - fx) + at(x0 + 1, y0)[c] * fx;
    const float bottom = at(x0, y0 + 1)[c] * (1 - fx) + at(x0 + 1, y0 + 1)[c] * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
  return out;
}

// A 4 x 4 x 4 grading strip (B8G8R8A8) whose table swaps red and blue:
// texel (red i, green j, blue k) holds (k, j, i) in thirds.
inline std::vector<uint8_t> SwapStrip() {
  std::vector<uint8_t> strip(16 * 4 * 4);
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t x = 0; x < 16; ++x) {
      // The strip is four 4 x 4 tiles side by side: the tile is the blue step, the column in it
      // the red step and the row the green step. Texel x = 9 has blue 2 and red 1, so it stores 85
      // in its blue byte and 170 in its red byte.
      const uint32_t blue = x / 4, red = x % 4;
      uint8_t* t = &strip[(row * 16 + x) * 4];
      t[0] = static_cast<uint8_t>(85 * red);   // blue channel: the input's red
      t[1] = static_cast<uint8_t>(85 * row);   // green
      t[2] = static_cast<uint8_t>(85 * blue);  // red channel: the input's blue
      t[3] = 255;
    }
  }
  return strip;
}

}  // namespace postfx_test
