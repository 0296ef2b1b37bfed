// Bloom method 0 ("HighPassCount") of a 1920 x 1080 float image through the
// recording device's bloom kernels (bright pass, six 4-tap downsamples, the
// 5-texture composite) against a plain separable loop over the same image
// (a quarter-size bright pass, a 7-tap Gaussian across and down per level,
// the weighted sum). Goal: the kernels at most 3x the loop. Run with
// --benchmark_enable_random_interleaving=true so the two alternate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "benchmarks/support/standin_sd3d_device.h"
#include "engine/postfx/bloom.h"
#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_view.h"

namespace {

using namespace sd3d;
using namespace HighDynamicRange;

// Both benchmarks start from the image Scene() builds and take their level and output sizes from a
// BloomChain set to the same target size. The device side does its setup once in DeviceBloom, then
// each iteration sends a strip quad through Pass for every level and once more for the composite,
// each level reading the one before it. The plain side keeps its levels as Plane images, blurs
// each with Gaussian7 before the next is taken from it, and adds five of them up. Device objects
// stay bound or owned by DeviceBloom until its destructor, so a pass relies on the state its
// constructor left.
constexpr uint32_t kW = 1920, kH = 1080;

std::vector<float> Scene() {
  std::vector<float> image(size_t{kW} * kH * 4);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      float* p = &image[(size_t{y} * kW + x) * 4];
      // As 997 is prime, a star comes once in any 997 columns of a row: row 1 has them at x = 283
      // (7 * 283 + 13 = 1994 = 2 * 997) and x = 1280. Their values lie far above 1, while the
      // other pixels' colours stay below 1, so the bright pass has both kinds to work on.
      const bool star = (x * 7 + y * 13) % 997 == 0;
      p[0] = star ? 50.0f : 0.01f * static_cast<float>(x % 100);
      p[1] = star ? 40.0f : 0.01f * static_cast<float>(y % 100);
      p[2] = star ? 30.0f : 0.3f;
      p[3] = 1.0f;
    }
  }
  return image;
}

// The device, its passes and the chain's targets.
struct DeviceBloom {
  Recorder recorder;
  Device* device = nullptr;
  DeviceContext* context = nullptr;
  // One reference per object made through Texture, View and ShaderOf, plus the layout and the
  // vertex buffer. The destructor releases them, so callers must not.
  std::vector<Object*> kept;
  Texture2D* source = nullptr;
  std::vector<Texture2D*> levels;
  Texture2D* output = nullptr;
  BloomChain chain;

  template <typename T>
  T* Keep(T* o) {
    kept.push_back(o);
    return o;
  }
  // Both bind flags are needed because a level is the target of one pass and the input of the
  // next. A texel is four floats, 16 bytes, which the upload in the constructor counts on.
  Texture2D* Texture(uint32_t w, uint32_t h) {
    Texture2DDesc t{};
    t.width = w, t.height = h, t.mipLevels = 1, t.arraySize = 1, t.format = kFormatR32G32B32A32Float;
    t.sampleDesc.count = 1, t.usage = kUsageDefault, t.bindFlags = kBindRenderTarget | kBindShaderResource;
    Texture2D* texture = nullptr;
    device->CreateTexture2D(&t, nullptr, &texture);
    return Keep(texture);
  }
  ShaderResourceView* View(Resource* r) {
    ShaderResourceView* v = nullptr;
    device->CreateShaderResourceView(r, nullptr, &v);
    return Keep(v);
  }
  // Any stage other than kStageVertex is built as a pixel shader. The TEXCOORD output of the
  // vertex signature has to match the pixel signature's input, since the two are drawn together.
  Shader* ShaderOf(uint8_t stage, const char* kernel) {
    ShaderCode code;
    code.stage = stage;
    code.kernel = kernel;
    if (stage == kStageVertex) {
      code.inputs = {{"POSITION", 0, 3, 2}, {"TEXCOORD", 0, 3, 2}};
      code.outputs = {{"SV_Position", 0, 3, 4}, {"TEXCOORD", 0, 3, 2}};
    } else {
      code.inputs = {{"TEXCOORD", 0, 3, 2}};
      code.outputs = {{"SV_Target", 0, 3, 4}};
    }
    const std::vector<uint8_t> bytes = WriteShaderCode(code);
    Shader* s = nullptr;
    if (stage == kStageVertex) {
      device->CreateVertexShader(bytes.data(), bytes.size(), nullptr, &s);
    } else {
      device->CreatePixelShader(bytes.data(), bytes.size(), nullptr, &s);
    }
    return Keep(s);
  }

  // Sets everything that stays the same between passes: layout, vertex buffer, topology and vertex
  // shader. Pass binds only what changes, so a pass that altered one of these would affect all
  // later ones. The kernels are registered before the first shader that names one is made.
  DeviceBloom() {
    device = CreateRecordingDevice(recorder, &context);
    RegisterBloomKernels();
    const std::vector<float> scene = Scene();
    source = Texture(kW, kH);
    for (uint32_t y = 0; y < kH; ++y) {
      // Copied row by row because the texture's row pitch may be larger than the 16 * 1920 = 30720
      // bytes of an image row.
      std::memcpy(source->SubresourceBytes(0) + uint64_t{y} * source->Layout(0).rowPitch, &scene[size_t{y} * kW * 4],
                  16 * kW);
    }
    // Must come before the level and output sizes are read, as they follow from the target size.
    chain.SetTargetSize(kW, kH);
    for (uint32_t i = 0; i < chain.LevelCount(); ++i)
      levels.push_back(Texture(chain.Level(i).width, chain.Level(i).height));
    output = Texture(chain.Output().width, chain.Output().height);
    // Four vertices of x, y, u, v. Clip space has y up and texture space has v down, so the corner
    // (-1, -1) gets (0, 1) and (1, 1) gets (1, 0); without the flip each pass would turn the image
    // over.
    static constexpr std::array<float, 16> kStrip = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    const InputElementDesc elements[] = {{"POSITION", 0, kFormatR32G32Float, 0, 0, kInputPerVertex, 0},
                                         {"TEXCOORD", 0, kFormatR32G32Float, 0, 8, kInputPerVertex, 0}};
    // The layout is matched against a vertex signature only, so this code names no kernel. Its
    // inputs must stay equal to those ShaderOf gives the vertex shader.
    ShaderCode signature;
    signature.stage = kStageVertex;
    signature.inputs = {{"POSITION", 0, 3, 2}, {"TEXCOORD", 0, 3, 2}};
    const std::vector<uint8_t> code = WriteShaderCode(signature);
    InputLayout* layout = nullptr;
    device->CreateInputLayout(elements, 2, code.data(), code.size(), &layout);
    Keep(layout);
    const BufferDesc desc{sizeof(float) * 16, kUsageDefault, kBindVertexBuffer, 0, 0, 0};
    const SubresourceData initial{kStrip.data(), sizeof(float) * 16, 0};
    Buffer* vertices = nullptr;
    device->CreateBuffer(&desc, &initial, &vertices);
    Keep(vertices);
    const uint32_t stride = 16, offset = 0;
    context->IASetInputLayout(layout);
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->IASetPrimitiveTopology(kTopologyTriangleStrip);
    context->VSSetShader(ShaderOf(kStageVertex, "copy"), nullptr, 0);
  }
  // ClearState unbinds the objects before their references are dropped, and the context and device
  // go last. The recorder is a member, so it is still alive while all this runs.
  ~DeviceBloom() {
    context->ClearState();
    for (Object* o : kept) o->Release();
    UnregisterBloomKernels();
    context->Release();
    device->Release();
    Install(nullptr);
  }

  // Draws one quad over the whole target. A null entry in views leaves that slot empty. The
  // constant buffer and target view are made and released on each call, so their cost is part of
  // the measured time.
  void Pass(Shader* ps, Texture2D* target, std::vector<ShaderResourceView*> views, const BloomConstants& k) {
    // Direct3D 11 wants constant buffer sizes in multiples of 16: 20 bytes would become (20 + 15)
    // / 16 * 16 = 32. The zero-filled block keeps the upload from reading past the end of k.
    const uint32_t bytes = (sizeof(k) + 15) / 16 * 16;
    std::vector<uint8_t> block(bytes, 0);
    std::memcpy(block.data(), &k, sizeof(k));
    const BufferDesc desc{bytes, kUsageDefault, kBindConstantBuffer, 0, 0, 0};
    const SubresourceData initial{block.data(), bytes, 0};
    Buffer* cb = nullptr;
    device->CreateBuffer(&desc, &initial, &cb);
    context->PSSetShader(ps, nullptr, 0);
    context->PSSetConstantBuffers(0, 1, &cb);
    context->PSSetShaderResources(0, static_cast<uint32_t>(views.size()), views.data());
    const Viewport vp{0, 0, static_cast<float>(target->Layout(0).width), static_cast<float>(target->Layout(0).height),
                      0, 1};
    context->RSSetViewports(1, &vp);
    RenderTargetView* rtv = nullptr;
    device->CreateRenderTargetView(target, nullptr, &rtv);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->Draw(4, 0);
    // Target and inputs are unbound because this target is usually the next pass's input, and
    // Direct3D 11 does not let a resource be bound for both at once. Six slots cover the
    // composite, which binds the most.
    context->OMSetRenderTargets(0, nullptr, nullptr);
    ShaderResourceView* none[6] = {};
    context->PSSetShaderResources(0, 6, none);
    rtv->Release();
    cb->Release();
  }
};

void BM_BloomKernels(benchmark::State& state) {
  DeviceBloom d;
  Shader* range = d.ShaderOf(kStagePixel, "bloom_downsample_range");
  Shader* down = d.ShaderOf(kStagePixel, "bloom_downsample");
  Shader* composite = d.ShaderOf(kStagePixel, "bloom_composite");
  std::vector<ShaderResourceView*> levelViews;
  for (Texture2D* t : d.levels) levelViews.push_back(d.View(t));
  ShaderResourceView* sourceView = d.View(d.source);
  for (auto _ : state) {
    ShaderResourceView* from = sourceView;
    // The size of the texture being read, not of the one written: 1920 x 1080 for level 0, then
    // the size of the level just finished.
    uint32_t fw = kW, fh = kH;
    for (uint32_t i = 0; i < d.levels.size(); ++i) {
      d.Pass(i == 0 ? range : down, d.levels[i], {from}, d.chain.PassConstants(fw, fh, false));
      from = levelViews[i];
      fw = d.chain.Level(i).width;
      fh = d.chain.Level(i).height;
    }
    // Slot 0 stays empty and levels 2 to 6 fill slots 1 to 5, so the chain must have at least
    // seven levels. Levels 0 and 1 only feed the ones after them.
    d.Pass(composite, d.output, {nullptr, levelViews[2], levelViews[3], levelViews[4], levelViews[5], levelViews[6]},
           d.chain.PassConstants(fw, fh, false));
    benchmark::DoNotOptimize(d.output->SubresourceBytes(0)[0]);
    // The recorded draws and log are emptied each iteration so that they don't pile up over a long
    // run, with the clock stopped so that the clearing isn't measured.
    state.PauseTiming();
    d.context->ClearDraws();
    d.recorder.ClearLog();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BloomKernels)->Unit(benchmark::kMillisecond);

// The plain loop: RGB float images.
struct Plane {
  uint32_t w = 0, h = 0;
  std::vector<float> rgb;
  // Rows are packed with no padding, and x and y are not checked. It is not const, so code holding
  // a const Plane indexes rgb itself.
  float* At(uint32_t x, uint32_t y) { return &rgb[(size_t{y} * w + x) * 3]; }
};

// Blurs p in place, with scratch resized to match and left holding the half-done result. The
// weights sum to 64 / 64, so an even area keeps its brightness.
void Gaussian7(Plane& p, Plane& scratch) {
  static constexpr float kWeights[7] = {1 / 64.0f, 6 / 64.0f, 15 / 64.0f, 20 / 64.0f, 15 / 64.0f, 6 / 64.0f, 1 / 64.0f};
  scratch.w = p.w, scratch.h = p.h;
  scratch.rgb.assign(p.rgb.size(), 0.0f);
  // Pass 0 blurs across from p into scratch, pass 1 down from scratch back into p. Each needs a
  // separate source, because a texel's neighbours must still hold their unblurred values when it
  // is summed.
  for (int pass = 0; pass < 2; ++pass) {
    Plane& from = pass == 0 ? p : scratch;
    Plane& to = pass == 0 ? scratch : p;
    for (uint32_t y = 0; y < p.h; ++y) {
      for (uint32_t x = 0; x < p.w; ++x) {
        float sum[3] = {0, 0, 0};
        for (int k = -3; k <= 3; ++k) {
          // The sum is done signed because x + k can be as low as -3. Edge texels repeat: at x = 0
          // the four taps k = -3 to 0 all read column 0, for a weight of 42 / 64.
          const int32_t sx = pass == 0 ? std::clamp<int32_t>(static_cast<int32_t>(x) + k, 0, p.w - 1) : x;
          const int32_t sy = pass == 1 ? std::clamp<int32_t>(static_cast<int32_t>(y) + k, 0, p.h - 1) : y;
          const float* s = from.At(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
          for (int c = 0; c < 3; ++c) sum[c] += kWeights[k + 3] * s[c];
        }
        std::memcpy(to.At(x, y), sum, sizeof(sum));
      }
    }
  }
}

void BM_BloomPlainLoop(benchmark::State& state) {
  const std::vector<float> scene = Scene();
  BloomChain chain;
  chain.SetTargetSize(kW, kH);
  std::vector<Plane> levels(chain.LevelCount());
  // Declared outside the timed loop so that later iterations reuse the memory; only the zero fill
  // in assign is paid again.
  Plane scratch, output;
  for (auto _ : state) {
    // Quarter-size bright pass: the mean of each 4 x 4 block, ramped.
    Plane& first = levels[0];
    first.w = chain.Level(0).width, first.h = chain.Level(0).height;
    first.rgb.assign(size_t{first.w} * first.h * 3, 0.0f);
    for (uint32_t y = 0; y < first.h; ++y) {
      for (uint32_t x = 0; x < first.w; ++x) {
        float sum[3] = {0, 0, 0};
        for (uint32_t j = 0; j < 4; ++j) {
          for (uint32_t i = 0; i < 4; ++i) {
            // At x = 479, i = 3 this reads column 1919, the last one. The min holds blocks inside
            // the image if a level is not an exact quarter.
            const uint32_t sx = std::min(4 * x + i, kW - 1), sy = std::min(4 * y + j, kH - 1);
            for (int c = 0; c < 3; ++c) sum[c] += scene[(size_t{sy} * kW + sx) * 4 + c];
          }
        }
        for (int c = 0; c < 3; ++c) {
          const float m = sum[c] / 16.0f;
          // Each channel is scaled by itself up to 1: a mean of 0.5 becomes 0.25, while 2.0 stays
          // 2.0. Dim areas fade smoothly instead of being cut at a threshold.
          first.At(x, y)[c] = m * std::clamp(m, 0.0f, 1.0f);
        }
      }
    }
    Gaussian7(first, scratch);
    for (uint32_t l = 1; l < levels.size(); ++l) {
      Plane& to = levels[l];
      const Plane& from = levels[l - 1];
      to.w = chain.Level(l).width, to.h = chain.Level(l).height;
      to.rgb.assign(size_t{to.w} * to.h * 3, 0.0f);
      const float sx = static_cast<float>(from.w) / static_cast<float>(to.w);
      const float sy = static_cast<float>(from.h) / static_cast<float>(to.h);
      for (uint32_t y = 0; y < to.h; ++y) {
        for (uint32_t x = 0; x < to.w; ++x) {
          // Takes the nearest texel towards the origin, with no averaging; going from 480 to 240
          // wide, x = 239 reads column 478. The source is already blurred, so blur builds up from
          // level to level.
          const uint32_t fx = std::min(static_cast<uint32_t>(static_cast<float>(x) * sx), from.w - 1);
          const uint32_t fy = std::min(static_cast<uint32_t>(static_cast<float>(y) * sy), from.h - 1);
          std::memcpy(to.At(x, y), &from.rgb[(size_t{fy} * from.w + fx) * 3], 12);
        }
      }
      Gaussian7(to, scratch);
    }
    // The weighted sum of levels 2..6 at the output's size.
    output.w = chain.Output().width, output.h = chain.Output().height;
    // The sums below add onto this image, so it has to be zeroed in each iteration.
    output.rgb.assign(size_t{output.w} * output.h * 3, 0.0f);
    const float weights[5] = {0.2f, 0.3f, 0.3f, 0.01f, 0.01f};
    for (uint32_t t = 0; t < 5; ++t) {
      Plane& l = levels[t + 2];
      for (uint32_t y = 0; y < output.h; ++y) {
        for (uint32_t x = 0; x < output.w; ++x) {
          // Multiplies before dividing to keep the fraction: from a 120-wide level to a 480-wide
          // output, x = 479 gives 57480 / 480 = 119. Dividing first would give 0 for every x.
          const uint32_t lx = std::min(x * l.w / output.w, l.w - 1), ly = std::min(y * l.h / output.h, l.h - 1);
          for (int c = 0; c < 3; ++c) output.At(x, y)[c] += weights[t] * l.At(lx, ly)[c];
        }
      }
    }
    benchmark::DoNotOptimize(output.rgb.data());
  }
}
BENCHMARK(BM_BloomPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
