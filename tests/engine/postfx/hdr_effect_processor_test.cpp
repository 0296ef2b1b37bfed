// The HDR processor on the recording device with "hdr_effect" as the
// program holds it: a 64 x 48 float scene whose brightness changes every
// frame, four frames of measuring (the first two read their own luminance
// image, the later ones the image of two frames before), the exposure
// against an ExposureState fed the same images, and the tone-mapped output
// of the default operator and of the histogram mapping with a bloom image,
// texel by texel against ToneMapPixel; and the node's stage: its defaults,
// manual exposure skipping the measuring, the reset, the debug copy of the
// statistics, the grading reference and a new size starting again; the
// pass graded through a volume the node cut from its strip.
#include "engine/postfx/hdr_effect_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/postfx/grading_volume.h"
#include "engine/postfx/hdr_debug.h"
#include "engine/postfx/hdr_kernels.h"
#include "engine/postfx/hdr_stage.h"
#include "engine/renderer/quad_renderer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "tests/engine/postfx/device_images.h"
#include "tests/engine/postfx/kernel_fixture.h"

namespace {

using namespace HighDynamicRange;
using postfx_test::Bilinear;
using postfx_test::Image;

// At this size the quarter image is 16 x 12 and the luminance image 4 x 4, so the second pass
// shrinks 4:1 across but only 3:1 down. The 4 x 4 sizes and the 16-byte pitch below depend on
// these two numbers.
constexpr uint32_t kWidth = 64, kHeight = 48;

// Adds the registered HDR kernels to what DeviceImageTest provides, such as `device`, `effects`
// and `quads`. Teardown runs in the reverse order of setup, with the processor going first; Read
// keeps no state and serves textures of any owner.
class HdrProcessorTest : public postfx_test::DeviceImageTest {
 protected:
  void SetUp() override {
    DeviceImageTest::SetUp();
    RegisterHdrKernels();
  }
  void TearDown() override {
    // As a member the processor would otherwise be destroyed with the fixture object, after
    // TearDown has returned, and would outlive the kernels' registration. Where a test made none,
    // the reset does nothing.
    processor.reset();
    UnregisterHdrKernels();
    DeviceImageTest::TearDown();
  }
  // Texels of `floats` channels, row 0 first.
  static std::vector<float> Read(o3dTexture* t, uint32_t floats) {
    std::vector<float> out;
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 1);
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < t->Height(); ++y) {
        // The pitch counts bytes and may exceed a row's texels, so the address is found on a byte
        // pointer and the padding is left out. In a 4-channel result, texel (x, y) starts at (y *
        // width + x) * 4.
        const float* row = reinterpret_cast<const float*>(static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch);
        out.insert(out.end(), row, row + floats * t->Width());
      }
      s->Unlock();
    }
    s->Release();
    return out;
  }

  std::unique_ptr<EffectProcessor> processor;
};

// A gradient with a bright disc and a bright corner, times `scale`.
Image Scene(float scale) {
  Image scene(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float dx = static_cast<float>(x) - 20.0f, dy = static_cast<float>(y) - 14.0f;
      // On whole texels `< 9` admits dx and dy from -2 to 2 (4 + 4 = 8 passes, 3 * 3 = 9 does
      // not), so the disc is the 5 x 5 block x 18 to 22, y 12 to 16.
      const float star = dx * dx + dy * dy < 9.0f ? 50.0f : (x > 50 && y > 36 ? 8.0f : 0.0f);
      // The constants in red and blue keep the luminance above zero at texel (0, 0), so its
      // logarithm is finite. `scale` multiplies them too: scale 4 shifts the whole log-luminance
      // image of scale 1 by ln 4, about 1.386.
      scene[y * kWidth + x] = {scale * (0.02f + 0.01f * static_cast<float>(x) + star),
                               scale * (0.01f * static_cast<float>(y) + star), scale * (0.05f + star), 1.0f};
    }
  }
  return scene;
}

// The log-luminance image of a scene by the passes' formulas.
std::vector<float> LogLuminanceReference(const Image& scene) {
  const ImageSize q = QuarterSize(kWidth, kHeight);
  const ImageSize l = LuminanceImageSize(kWidth, kHeight);
  // Four (u, v) pairs relative to the target texel's centre. For quarter texel 0 the centre is u =
  // 0.5 / 16 = 2 / 64; the offsets -1.5 / 64 and -0.5 / 64 lead to the centres of scene texels 0
  // and 1. Each quarter texel is thus the mean of the upper left 2 x 2 of its 4 x 4 block.
  float offsets[8];
  SampleOffsets(kWidth, kHeight, offsets);
  Image quarter(q.width * q.height);
  for (uint32_t y = 0; y < q.height; ++y) {
    for (uint32_t x = 0; x < q.width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(q.width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(q.height);
      std::array<float, 4> sum{};
      for (int i = 0; i < 4; ++i) {
        const auto s = Bilinear(scene, kWidth, kHeight, u + offsets[2 * i], v + offsets[2 * i + 1]);
        for (int c = 0; c < 4; ++c) sum[c] += 0.25f * s[c];
      }
      quarter[y * q.width + x] = sum;
    }
  }
  // Made anew, as the offsets are fractions of the source image. From 12 rows to 4 the samples
  // miss the centres: for y = 0, v is 1.5 / 12 and the offsets give 0 and 1 / 12, both on row
  // boundaries. Here Bilinear's blending and its handling of the image's edge affect the result.
  SampleOffsets(q.width, q.height, offsets);
  std::vector<float> out(l.width * l.height);
  for (uint32_t y = 0; y < l.height; ++y) {
    for (uint32_t x = 0; x < l.width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(l.width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(l.height);
      float area = 0.0f;
      for (int i = 0; i < 4; ++i) {
        const auto s = Bilinear(quarter, static_cast<int>(q.width), static_cast<int>(q.height), u + offsets[2 * i],
                                v + offsets[2 * i + 1]);
        area += 0.25f * Luminance709(s.data());
      }
      // The logarithm is taken of the mean. A mean of logarithms would come out lower wherever the
      // four samples differ, as around the disc.
      out[y * l.width + x] = std::log(area);
    }
  }
  return out;
}

// Each frame has two checks: the luminance image against the formulas with a tolerance, then the
// exposure bit for bit against a CPU state. That state is fed the texels read back from the
// device, because a tiny difference from the formulas could already move a texel into another bin.
TEST_F(HdrProcessorTest, FourFramesMeasureTheImageOfTwoFramesBeforeAndToneMapTexelByTexel) {
  processor = EffectProcessor::Create(device, effects, kWidth, kHeight, o3dFormat_R32G32B32A32f_In32);
  ASSERT_NE(processor, nullptr);
  EXPECT_EQ(processor->QuarterBuffer()->Width(), 16u);
  EXPECT_EQ(processor->QuarterBuffer()->Height(), 12u);
  EXPECT_EQ(processor->LuminanceSize().width, 4u);
  EXPECT_EQ(processor->LuminanceSize().height, 4u);
  EXPECT_EQ(processor->HistogramImage()->Width(), 128u);
  EXPECT_EQ(processor->HistogramImage()->Height(), 64u);
  EXPECT_EQ(processor->LuminanceMap()->Width(), 256u);
  EXPECT_EQ(processor->LuminanceMap()->Height(), 4u);
  for (uint32_t i = 0; i < kParameters; ++i) EXPECT_NE(processor->Parameter(i), nullptr) << ParameterName(i);
  EXPECT_NE(processor->Effect()->FindParameter("c_txFilmLut", false), nullptr);
  // The quarter buffer (16 x 12 x 16 bytes) and three 4 x 4 float images.
  EXPECT_EQ(processor->ChargedBytes(), 16u * 12u * 16u + 3u * 64u);

  ProcessorSettings settings;
  settings.deltaTime = 1.0f / 60.0f;
  settings.toneMap.vignette = 1.492f;
  settings.toneMap.vignetteAlpha = 0.622f;
  settings.toneMap.vignetteEnable = 1;
  // Only deltaTime is set, so the exact comparisons below also rest on the other defaults of
  // ExposureState agreeing with those of ProcessorSettings. Changing a default on one side alone
  // can break them.
  ExposureState reference;
  reference.deltaTime = settings.deltaTime;
  o3dTexture* output = FloatTarget(kWidth, kHeight);
  o3dSurface* outputSurface = output->GetSurface(0, 0);

  // The brightness differs between frames so that measuring the wrong image shows: frame 2 must
  // use the image at scale 1, and the one at scale 4 or 0.25 would be off by ln 4 in every texel.
  const float scales[4] = {1.0f, 4.0f, 0.25f, 2.0f};
  std::vector<std::vector<float>> rendered;  // the luminance image of each frame
  Image scene;
  o3dTexture* sceneTexture = nullptr;
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    scene = Scene(scales[frame]);
    sceneTexture = Upload(scene, kWidth, kHeight);
    processor->ApplySettings(settings);
    // The ring turns before Measure, which draws into the image that is now number 0. In the order
    // LuminanceRing's own test expects, frames 0, 1 and 2 draw into images 2, 1 and 0, and frame 2
    // reads image 2 from frame 0. Frame 3 draws into image 2 again and reads image 1 from frame 1.
    processor->AdvanceLuminanceRing();
    EXPECT_EQ(processor->Ring().Filled(), static_cast<uint32_t>(frame < 3 ? frame + 1 : 3));
    processor->Measure(sceneTexture, quads.get());
    processor->RenderToneMap(outputSurface, sceneTexture, nullptr, quads.get());

    // This frame's luminance image against the formulas.
    rendered.push_back(Read(processor->LuminanceImage(0), 1));
    const std::vector<float> expected = LogLuminanceReference(scene);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(rendered.back()[i], expected[i], 1e-4f) << i;

    // Frames 0 and 1 measure their own image, frame 2 the image of frame 0
    // (read back when the ring filled), frame 3 that of frame 1.
    const std::vector<float>& measured = rendered[frame < 2 ? frame : frame - 2];
    // The state carries the adaptation from frame to frame, so it must be fed once per frame and
    // in the processor's sequence. The 16 is the row pitch in bytes: four floats, packed by Read.
    reference.AdaptExposure(measured.data(), 4, 4, 16);
    EXPECT_EQ(processor->Exposure().LumAvg(), reference.LumAvg());
    EXPECT_EQ(processor->Exposure().CurrentLuminance(), reference.CurrentLuminance());
    EXPECT_EQ(processor->Exposure().Flags(), reference.Flags());
    EXPECT_EQ(std::memcmp(processor->Exposure().Measured(), reference.Measured(), sizeof(int32_t) * kBins), 0);
  }
  EXPECT_EQ(processor->ReadbackCount(), 4u);  // frames 0 and 1 in their own frame, 2 and 3 from the ring

  // The last frame's output (filmic, log10 exposure: technique 15), then the
  // histogram mapping (technique 5, which samples the uploaded luminance
  // map) with a bloom image.
  const Image bloom(kWidth * kHeight, {0.5f, 0.25f, 0.125f, 1.0f});
  o3dTexture* bloomTexture = Upload(bloom, kWidth, kHeight);
  struct Pass {
    const char* name;
    uint32_t op;
    bool withBloom;
  };
  for (const Pass& pass : {Pass{"filmic", 7, false}, Pass{"adjusted histogram with bloom", 9, true}}) {
    SCOPED_TRACE(pass.name);
    // The filmic pass is not drawn again: `output` still holds frame 3 and is read before the
    // second pass overwrites it. That pass draws without a ring step or Measure, so `reference`
    // still describes its exposure.
    if (pass.op != 7) {
      settings.toneMap.toneMapOperator = pass.op;
      processor->ApplySettings(settings);
      processor->RenderToneMap(outputSurface, sceneTexture, bloomTexture, quads.get());
    }
    const ToneMapConstants made = MakeToneMapConstants(settings.toneMap, reference, pass.withBloom, 0);
    // Taken through the register block and back, so that ToneMapPixel works from what the
    // registers hold and not from the struct as made. The technique is handed over separately.
    const std::vector<uint8_t> block = ToneMapRegisters(made);
    const ToneMapConstants k =
        ToneMapConstantsFromRegisters(block.data(), static_cast<uint32_t>(block.size()), made.technique);
    EXPECT_EQ(k.technique, pass.op == 7 ? 15u : 5u);
    const std::vector<float> texels = Read(output, 4);
    float brightest = 0.0f;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / kWidth, v = (static_cast<float>(y) + 0.5f) / kHeight;
        const std::array<float, 4>& s = scene[y * kWidth + x];
        const std::array<float, 4>& b = bloom[y * kWidth + x];
        float mapped = 0.0f;
        if (k.technique == 5) {
          const float c[3] = {s[0] + b[0], s[1] + b[1], s[2] + b[2]};
          // The map has 256 entries, so coordinate 1 is entry 255. The blend between neighbours is
          // done by hand: pos 100.25 gives m[100] + 0.25 * (m[101] - m[100]). At pos 255 the
          // second index is held at 255 and the weight is 0, so nothing past the end is read.
          const float pos = LuminanceMapCoordinate(k, Luminance709(c)) * 255.0f;
          const int i0 = static_cast<int>(std::floor(pos));
          const int i1 = std::min(i0 + 1, 255);
          const float* m = reference.LuminanceMap();
          mapped = m[i0] + (pos - static_cast<float>(i0)) * (m[i1] - m[i0]);
        }
        float expected[4];
        // The filmic pass gets the bloom colour here too, while the device was given a null bloom
        // texture. The comparison holds only if constants made without bloom keep `b` out of the
        // result.
        ToneMapPixel(k, s.data(), b.data(), mapped, u, v, expected);
        for (int c = 0; c < 4; ++c) {
          ASSERT_NEAR(texels[(y * kWidth + x) * 4 + c], expected[c], 2e-4f) << x << ", " << y << " channel " << c;
        }
        brightest = std::max(brightest, expected[1]);
      }
    }
    // Not a blank: four frames leave the exposure far from settled (the
    // first target is the initial 5e5), but the disc shows.
    EXPECT_GT(brightest, 0.01f);
  }
  outputSurface->Release();
}

// The pipeline's last pass may leave any blend state on the device: the
// passes replace their targets all the same. Four frames of one scene, so
// that the ring's first image is drawn again: under an adding blend it
// would hold the sum of two frames' logs (the exposure then runs to its
// bound and the picture goes white), under an alpha-only mask the output
// would keep its old colour.
TEST_F(HdrProcessorTest, ThePassesReplaceTheirTargetsWhateverBlendTheyFind) {
  const std::vector<postfx_test::LeftBlend> rows = postfx_test::LeftBlends();

  ProcessorSettings settings;
  settings.deltaTime = 1.0f / 60.0f;
  const Image scene = Scene(1.0f);
  o3dTexture* sceneTexture = Upload(scene, kWidth, kHeight);
  const std::vector<float> expected = LogLuminanceReference(scene);
  // The four frames with `left` bound before each pass (null: the
  // default): the output's texels.
  const auto run = [&](o3dBlendState* left, ExposureState* exposure) {
    // Each run makes its own processor, so ring, exposure and adaptation start alike and the blend
    // state is all that differs between runs.
    std::unique_ptr<EffectProcessor> p =
        EffectProcessor::Create(device, effects, kWidth, kHeight, o3dFormat_R32G32B32A32f_In32);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return std::vector<float>();
    o3dTexture* output = Upload(Image(kWidth * kHeight, {0.25f, 0.5f, 0.75f, 1.0f}), kWidth, kHeight);
    o3dSurface* outputSurface = output->GetSurface(0, 0);
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      context->SetBlendState(left != nullptr ? left : device->GetDefaultBlendState());
      p->ApplySettings(settings);
      p->AdvanceLuminanceRing();
      p->Measure(sceneTexture, quads.get());
      const std::vector<float> image = Read(p->LuminanceImage(0), 1);
      // Counts up to the first texel off, so a bad frame gives one message and not sixteen. A NaN
      // fails the comparison and stops the count too.
      size_t i = 0;
      while (i < expected.size() && std::fabs(image[i] - expected[i]) <= 1e-4f) ++i;
      EXPECT_EQ(i, expected.size()) << "the luminance image's first texel off";
      // Bound a second time because Measure may leave another state behind; the tone map has to
      // meet the blend under test as well.
      context->SetBlendState(left != nullptr ? left : device->GetDefaultBlendState());
      p->RenderToneMap(outputSurface, sceneTexture, nullptr, quads.get());
    }
    outputSurface->Release();
    *exposure = p->Exposure();
    return Read(output, 4);
  };
  ExposureState plain;
  const std::vector<float> plainOutput = run(nullptr, &plain);
  ASSERT_FALSE(plainOutput.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    o3dBlendState* left = device->GetBlendState(row.desc);
    ASSERT_NE(left, nullptr);
    ExposureState exposure;
    const std::vector<float> output = run(left, &exposure);
    EXPECT_EQ(exposure.LumAvg(), plain.LumAvg());
    EXPECT_EQ(exposure.CurrentLuminance(), plain.CurrentLuminance());
    ASSERT_EQ(output.size(), plainOutput.size());
    for (size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], plainOutput[i]) << "texel " << i / 4;
  }
}

TEST_F(HdrProcessorTest, TheDebugDumpFollowsTheNodesAndTheHistogramImageIsRepainted) {
  processor = EffectProcessor::Create(device, effects, kWidth, kHeight, o3dFormat_R32G32B32A32f_In32);
  ASSERT_NE(processor, nullptr);
  ProcessorSettings settings;
  settings.toneMap.toneMapOperator = 11;
  settings.toneMap.autoExposureMode = 1;
  processor->ApplySettings(settings);
  DebugTextColumns text;
  // With one line ahead of it the processor's dump starts at index 1 and must open a new column; 1
  // + 31 lines make the 32 expected.
  text.Add("a node line");
  AppendProcessorDebugText(*processor, &text);
  const std::vector<DebugTextLine>& lines = text.Lines();
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[1].text, "-- class HighDynamicRange::EffectProcessor RawData --");
  EXPECT_EQ(lines[1].x, 260.0f) << "the top of the next column";
  EXPECT_EQ(lines[1].y, 700.0f);
  EXPECT_EQ(lines[2].text, "Buffers: 64 x 48 [" + std::to_string(o3dFormat_R32G32B32A32f_In32) + "]");
  EXPECT_EQ(lines[3].text, "LumImage: 4 x 4 [" + std::to_string(o3dFormat_R32f_In32) + "]");
  EXPECT_EQ(lines[5].text, "BinOutOfRange: " + std::to_string(processor->Exposure().Flags()));
  EXPECT_EQ(lines[21].text, "ToneMap: VERY BROKEN THING");
  EXPECT_EQ(lines[22].text, "AutoExposure: KeyValue");
  EXPECT_EQ(lines[25].text, "-- -- FilmicToneMapParams -- --");
  EXPECT_EQ(lines[27].text, "LinearStrength: 0.300000");

  // A measured frame, then the cumulative picture of mode 1.
  Image scene(size_t{kWidth} * kHeight);
  for (uint32_t i = 0; i < scene.size(); ++i) {
    const float v = i % 5 == 0 ? 8.0f : 0.1f;
    scene[i] = {v, v, v, 1.0f};
  }
  // No ring step is needed first: the drawn picture is compared with one painted from the
  // processor's own exposure, so it only matters that both come from the same state.
  processor->Measure(Upload(scene, kWidth, kHeight), quads.get());
  o3dTexture* image = processor->DrawHistogramImage(1, 1);
  ASSERT_EQ(image, processor->HistogramImage());
  std::vector<uint8_t> expected(4 * 128 * 64);
  PaintHistogramImage(processor->Exposure(), 1, 1, expected.data(), 4 * 128);
  // The image is written by the CPU only: copied into a readable one.
  o3dTexture* copy =
      Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 128, 64, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  o3dSurface* from = image->GetSurface(0, 0);
  o3dSurface* s = copy->GetSurface(0, 0);
  o3dDeviceContext::Current()->CopySurface(from, nullptr, s, nullptr);
  from->Release();
  const o3dLockedRect r = s->Lock(nullptr, 1);
  ASSERT_NE(r.bits, nullptr);
  uint32_t lit = 0;
  for (uint32_t y = 0; y < 64; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch;
    EXPECT_EQ(std::memcmp(row, expected.data() + 4 * 128 * y, 4 * 128), 0) << "row " << y;
    // Byte 2 of a B8G8R8A8 texel is red. The count backs up the row comparison, which two black
    // pictures would pass as well.
    for (uint32_t x = 0; x < 128; ++x) lit += row[4 * x + 2] != 0 ? 1 : 0;
  }
  s->Unlock();
  s->Release();
  EXPECT_GT(lit, 0u) << "the curve is drawn";
}

TEST_F(HdrProcessorTest, NoProcessorForAnEmptyTargetOrWithoutADevice) {
  EXPECT_EQ(EffectProcessor::Create(device, effects, 0, 48, o3dFormat_R32G32B32A32f_In32), nullptr);
  EXPECT_EQ(EffectProcessor::Create(device, effects, 64, 0, o3dFormat_R32G32B32A32f_In32), nullptr);
  EXPECT_EQ(EffectProcessor::Create(nullptr, effects, 64, 48, o3dFormat_R32G32B32A32f_In32), nullptr);
}

TEST_F(HdrProcessorTest, TheStageDefaultsAreTheNodes) {
  const HdrStage stage;
  const HdrNodeSettings& s = stage.settings;
  EXPECT_EQ(s.histogramMode, 1u);
  EXPECT_EQ(s.histogramSampleWidth, 2.0f);
  EXPECT_EQ(s.keyValue, 0.18f);
  EXPECT_EQ(s.whiteLevel, 5.0f);
  EXPECT_EQ(s.displayLuminanceScale, 200.0f);
  EXPECT_EQ(s.manualExposure, 0.0f);
  EXPECT_EQ(s.exposureThreshold, 0.0f);
  EXPECT_EQ(s.autoExposureMode, 2u);
  EXPECT_EQ(s.toneMapOperator, 7u);
  EXPECT_EQ(s.filmic.linearWhite, 11.2f);
  const float percentiles[3] = {0.01f, 0.6f, 0.999f};
  const float adjust[4] = {1.0f, 2.2f, 1.0f, 1.0f};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.percentiles[i], percentiles[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.colourAdjust[i], adjust[i]) << i;
  EXPECT_EQ(s.vignette, 1.492f);
  EXPECT_EQ(s.vignetteAlpha, 0.622f);
  EXPECT_EQ(s.vignetteEnable, 1u);
  // The amount starts at 1 although grading is off for want of a table; it is SetColourGrading
  // with a null table that brings it to 0.
  EXPECT_EQ(stage.ColourGradingAmount(), 1.0f);
  EXPECT_FALSE(stage.ColourGradingEnabled());
  EXPECT_EQ(stage.Processor(), nullptr) << "made by the first SetTargetSize";
  // The processor's settings: percentiles low, middle, high in their
  // places, the node's display scale and vignette.
  const ProcessorSettings p = stage.CurrentProcessorSettings();
  EXPECT_EQ(p.percentileLow, 0.01f);
  EXPECT_EQ(p.percentileMiddle, 0.6f);
  EXPECT_EQ(p.percentileHigh, 0.999f);
  EXPECT_EQ(p.toneMap.displayLumScale, 200.0f);
  EXPECT_EQ(p.toneMap.vignette, 1.492f);
}

// One stage runs through phases that build on each other's counters: three measured frames, a
// manual one, two under reset, then two changes of size.
TEST_F(HdrProcessorTest, TheStageMeasuresUnlessManualResetsAndStartsAgainWithANewSize) {
  HdrStage stage;
  stage.SetTargetSize(device, effects, kWidth, kHeight, o3dFormat_R32G32B32A32f_In32);
  ASSERT_NE(stage.Processor(), nullptr);
  o3dTexture* output = FloatTarget(kWidth, kHeight);
  o3dSurface* outputSurface = output->GetSurface(0, 0);
  Image scene = Scene(1.0f);
  o3dTexture* sceneTexture = Upload(scene, kWidth, kHeight);
  auto frame = [&](o3dTexture* picture) {
    stage.SetFrameTime(1.0f / 60.0f);
    stage.Render(picture, nullptr, outputSurface, quads.get());
  };
  for (int i = 0; i < 3; ++i) frame(sceneTexture);
  // Points to the processor the stage owns, so it is valid only until SetTargetSize replaces that
  // processor. Until then it shows the statistics as the stage renders on.
  const EffectProcessor* p = stage.Processor();
  EXPECT_EQ(p->Ring().Filled(), 3u);
  EXPECT_EQ(p->ReadbackCount(), 3u);
  EXPECT_EQ(stage.FrameTimeDelta(), 1.0f / 60.0f);
  // No debug flag: nothing is copied back.
  EXPECT_EQ(stage.LuminanceToAdapt(), 0.0f);

  // The once-a-second line of the run's log.
  char status[160];
  std::snprintf(status, sizeof(status), "HDR: view 0 luminance avg %.4g adapted %.4g exposure %.4g",
                p->Exposure().LumAvg(), p->Exposure().CurrentLuminance(), stage.ExposureScaleNow());
  EXPECT_EQ(stage.StatusLine(0), status);
  EXPECT_EQ(HdrStage().StatusLine(0), "") << "no processor, no line";

  // Manual exposure: no ring step, no read-back, no histogram; the
  // statistics keep their values while the scene changes; the tone map
  // still draws (technique 13 with 2^1).
  const float avg = p->Exposure().LumAvg(), current = p->Exposure().CurrentLuminance();
  const float totalTime = p->Exposure().TotalTime();
  stage.settings.autoExposureMode = kManual;
  stage.settings.manualExposure = 1.0f;
  // A debug flag makes the stage copy its statistics out; without one LuminanceToAdapt stayed 0.
  // The copies must show the old values, as the manual frame measures nothing.
  stage.settings.showDebugText = 1;
  scene = Scene(8.0f);
  o3dTexture* brighter = Upload(scene, kWidth, kHeight);
  frame(brighter);
  // Filled stops at 3 and would look the same after a further ring step. The unchanged read-back
  // count and total time are what show that the manual frame did not measure.
  EXPECT_EQ(p->Ring().Filled(), 3u);
  EXPECT_EQ(p->ReadbackCount(), 3u);
  EXPECT_EQ(p->Exposure().LumAvg(), avg);
  EXPECT_EQ(p->Exposure().CurrentLuminance(), current);
  EXPECT_EQ(p->Exposure().TotalTime(), totalTime);
  EXPECT_EQ(stage.MeasuredLuminance()[1], avg);
  EXPECT_EQ(stage.LuminanceToAdapt(), current);
  const ToneMapConstants made = MakeToneMapConstants(p->ToneMap(), p->Exposure(), false, 0);
  EXPECT_EQ(made.technique, 13u);
  EXPECT_EQ(stage.ExposureScaleNow(), 2.0f);
  const std::vector<uint8_t> block = ToneMapRegisters(made);
  const ToneMapConstants k = ToneMapConstantsFromRegisters(block.data(), static_cast<uint32_t>(block.size()), 13);
  const std::vector<float> texels = Read(output, 4);
  // Indices are y * 64 + x: texels (0, 0) and (20, 20) on the gradient and (60, 40) in the bright
  // corner, turned back into x and y below.
  for (const uint32_t at : {0u, 20u * kWidth + 20u, 40u * kWidth + 60u}) {
    const float u = (static_cast<float>(at % kWidth) + 0.5f) / kWidth;
    const float v = (static_cast<float>(at / kWidth) + 0.5f) / kHeight;
    const float none[4] = {0, 0, 0, 0};
    float expected[4];
    ToneMapPixel(k, scene[at].data(), none, 0.0f, u, v, expected);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(texels[at * 4 + c], expected[c], 2e-4f) << at << " channel " << c;
  }

  // The reset holds all three luminances at 0.5785, frame after frame.
  stage.settings.autoExposureMode = kLog10Luminance;
  // Takes effect with an automatic mode back in place: measuring resumes and the two frames raise
  // the read-back count from 3 to 5. The second frame shows that the pinned values survive another
  // round of adaptation.
  stage.settings.resetAdaptation = 1;
  for (int i = 0; i < 2; ++i) {
    frame(brighter);
    EXPECT_EQ(p->Exposure().CurrentLuminance(), kResetLuminance);
    EXPECT_EQ(p->Exposure().AdaptedFrom(), kResetLuminance);
    EXPECT_EQ(p->Exposure().AdaptTo(), kResetLuminance);
  }
  EXPECT_EQ(p->ReadbackCount(), 5u) << "the full ring reads back in the frame time";

  // A new size: a new processor from the defaults.
  stage.SetTargetSize(device, effects, 32, 32, o3dFormat_R32G32B32A32f_In32);
  // `p` belonged to the processor of the old size and must not be used from here on, hence the
  // fresh calls of stage.Processor().
  ASSERT_NE(stage.Processor(), nullptr);
  EXPECT_EQ(stage.Processor()->Width(), 32u);
  EXPECT_EQ(stage.Processor()->Ring().Filled(), 0u);
  EXPECT_EQ(stage.Processor()->Exposure().CurrentLuminance(), 1e-4f);
  EXPECT_EQ(stage.Processor()->ReadbackCount(), 0u);
  stage.SetTargetSize(device, effects, 0, 32, o3dFormat_R32G32B32A32f_In32);
  EXPECT_EQ(stage.Processor(), nullptr);
  frame(sceneTexture);  // draws nothing, harmlessly
  outputSurface->Release();
}

// Counts are compared with the number taken at the start, as others may hold references too. The
// stage adds one for the table it keeps and gives it back on replacement.
TEST_F(HdrProcessorTest, TheGradingTableIsCountedAndANullTableClearsTheEnable) {
  HdrStage stage;
  o3dTexture* a = FloatTarget(4, 4);
  o3dTexture* b = FloatTarget(4, 4);
  const int32_t before = a->RefCount();
  stage.SetColourGrading(a, 0.75f);
  EXPECT_EQ(a->RefCount(), before + 1);
  EXPECT_TRUE(stage.ColourGradingEnabled());
  EXPECT_EQ(stage.ColourGradingAmount(), 0.75f);
  EXPECT_EQ(stage.CurrentProcessorSettings().colourGradingTable, a);
  EXPECT_EQ(stage.CurrentProcessorSettings().toneMap.colourGradingEnable, 1u);
  stage.SetColourGrading(b, 0.5f);
  EXPECT_EQ(a->RefCount(), before) << "the previous table is released";
  EXPECT_EQ(stage.ColourGradingTable(), b);
  // The 0.5 is not kept: without a table the amount becomes 0, both in the stage and in the
  // settings for the processor.
  stage.SetColourGrading(nullptr, 0.5f);
  EXPECT_FALSE(stage.ColourGradingEnabled());
  EXPECT_EQ(stage.ColourGradingAmount(), 0.0f);
  EXPECT_EQ(stage.CurrentProcessorSettings().colourGradingTable, nullptr);
  EXPECT_EQ(stage.CurrentProcessorSettings().toneMap.colourGradingAmount, 0.0f);
}

TEST_F(HdrProcessorTest, ThePassGradesThroughTheNodesVolumeAndDrawsUngradedWithoutOne) {
  o3dTexture* strip =
      Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 16, 4, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  o3dSurface* stripSurface = strip->GetSurface(0, 0);
  const o3dLockedRect r = stripSurface->Lock(nullptr, 3);
  ASSERT_NE(r.bits, nullptr);
  const std::vector<uint8_t> bytes = postfx_test::SwapStrip();
  // The strip is four 4 x 4 slices side by side, so a row is 16 texels of 4 bytes, 64 bytes,
  // packed in the source.
  for (uint32_t y = 0; y < 4; ++y) std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch, &bytes[64 * y], 64);
  stripSurface->Unlock();
  stripSurface->Release();
  o3dTexture* volume = Keep(MakeGradingVolume(device, strip));
  ASSERT_NE(volume, nullptr);
  processor = EffectProcessor::Create(device, effects, kWidth, kHeight, o3dFormat_R32G32B32A32f_In32);
  ASSERT_NE(processor, nullptr);

  // Display values equal to the scene's (linear operator, manual exposure
  // 0, gamma 1).
  Image scene(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      scene[y * kWidth + x] = {static_cast<float>(x) / (kWidth - 1), 0.6f, static_cast<float>(y) / (kHeight - 1), 1};
    }
  }
  o3dTexture* sceneTexture = Upload(scene, kWidth, kHeight);
  o3dTexture* output = FloatTarget(kWidth, kHeight);
  o3dSurface* outputSurface = output->GetSurface(0, 0);
  ProcessorSettings settings;
  settings.toneMap.toneMapOperator = 0;
  settings.toneMap.autoExposureMode = kManual;
  settings.toneMap.colourAdjust[1] = 1.0f;
  settings.toneMap.colourGradingEnable = 1;
  settings.toneMap.colourGradingAmount = 0.5f;
  struct Case {
    const char* name;
    o3dTexture* table;
    float share;  // of the swapped colour
  };
  // The second case leaves colourGradingEnable at 1 and the amount at 0.5, so the null table alone
  // has to turn the grading off.
  for (const Case& c : {Case{"half the swapping table", volume, 0.5f}, Case{"enabled without a table", nullptr, 0}}) {
    SCOPED_TRACE(c.name);
    settings.colourGradingTable = c.table;
    processor->ApplySettings(settings);
    processor->RenderToneMap(outputSurface, sceneTexture, nullptr, quads.get());
    const std::vector<float> texels = Read(output, 4);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const std::array<float, 4>& s = scene[y * kWidth + x];
        // Swapping red and blue is linear, so blending between the 4 entries along each axis
        // reproduces it without loss from the coarse table. At share 0.5 a texel (0.2, 0.6, 1.0)
        // gets red 0.2 + 0.5 * 0.8 = 0.6 and blue 1.0 - 0.5 * 0.8 = 0.6.
        const float expected[3] = {s[0] + c.share * (s[2] - s[0]), s[1], s[2] + c.share * (s[0] - s[2])};
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_NEAR(texels[(y * kWidth + x) * 4 + ch], expected[ch], 1e-5f) << x << ", " << y << " channel " << ch;
        }
      }
    }
  }
  outputSurface->Release();
}

TEST_F(HdrProcessorTest, AGradingVolumeIsCutFromItsStripOrRefused) {
  // A strip of N = 4: slice i, row j, texel k holds (i, j, k, 0xA5).
  auto strip = [&](uint32_t w, uint32_t h, uint32_t format) {
    o3dTexture* t = Keep(device->CreateTexture(format, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 3);
    // Only 4-byte texels are written. A strip of another format stays unfilled, which is enough,
    // as only its refusal is tested.
    if (r.bits != nullptr && o3dFormatBytesPerBlock(format) == 4) {
      for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch;
        for (uint32_t x = 0; x < w; ++x) {
          // The bytes name the place the texel must end up in, so mixed-up axes show below. For x
          // = 9, y = 2, h = 4 it is (2, 2, 1, 0xA5): slice 9 / 4, row 2, texel 9 % 4.
          const uint8_t texel[4] = {static_cast<uint8_t>(x / h), static_cast<uint8_t>(y), static_cast<uint8_t>(x % h),
                                    0xA5};
          std::memcpy(row + 4 * x, texel, 4);
        }
      }
    }
    if (r.bits != nullptr) s->Unlock();
    s->Release();
    return t;
  };
  // This volume is not passed to Keep, so the test gives up its reference itself, with the Release
  // after the texel checks.
  o3dTexture* volume = MakeGradingVolume(device, strip(16, 4, o3dFormat_B8G8R8A8un_In32));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->Width(), 4u);
  EXPECT_EQ(volume->Height(), 4u);
  EXPECT_EQ(volume->Depth(), 4u);
  EXPECT_EQ(volume->Levels(), 1u);
  EXPECT_EQ(volume->Format(), static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In32));
  o3dVolume* level = volume->GetVolume(0);
  const o3dLockedBox box = level->Lock(nullptr, 0);
  ASSERT_NE(box.bits, nullptr);
  for (uint32_t slice = 0; slice < 4; ++slice) {
    for (uint32_t row = 0; row < 4; ++row) {
      for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t* t = static_cast<const uint8_t*>(box.bits) + slice * box.depthPitch + row * box.rowPitch + 4 * k;
        EXPECT_EQ(t[0], slice);
        EXPECT_EQ(t[1], row);
        EXPECT_EQ(t[2], k);
      }
    }
  }
  level->Unlock();
  level->Release();
  volume->Release();
  struct Refused {
    const char* name;
    uint32_t w, h, format;
  };
  // Each entry breaks a single rule: 12 is not 4 * 4; 1 x 1 fits the shape but has N = 1; the
  // float strip has the right size but 16-byte texels.
  for (const Refused& r : {Refused{"width not N x N", 12, 4, o3dFormat_B8G8R8A8un_In32},
                           Refused{"N below 2", 1, 1, o3dFormat_B8G8R8A8un_In32},
                           Refused{"texels not 32 bits", 16, 4, o3dFormat_R32G32B32A32f_In32}}) {
    EXPECT_EQ(MakeGradingVolume(device, strip(r.w, r.h, r.format)), nullptr) << r.name;
  }
  EXPECT_EQ(MakeGradingVolume(device, nullptr), nullptr);
}

}  // namespace
