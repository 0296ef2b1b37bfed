#include "tools/postview/post_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/postfx/bloom_effect_node.h"
#include "engine/postfx/hdr_stage.h"
#include "engine/postfx/scene_blur_node.h"
#include "engine/renderer/quad_renderer.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tools/viewkit/fixed_window.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

using HighDynamicRange::HdrStage;

namespace {

// Everything the run starts, stopped in reverse order.
struct Session {
  RecordingDisplay display;
  std::unique_ptr<QuadRenderer> quads;
  std::unique_ptr<HdrStage> stage;
  std::unique_ptr<BloomEffectNode> bloom;
  std::unique_ptr<SceneBlurNode> blur;
  o3dTexture* scene = nullptr;
  o3dTexture* bloomOutput = nullptr;
  o3dTexture* output = nullptr;

  ~Session() {
    stage.reset();
    bloom.reset();
    blur.reset();
    if (bloomOutput != nullptr) bloomOutput->Release();
    if (output != nullptr) output->Release();
    if (scene != nullptr) scene->Release();
    quads.reset();
    display.Close();
  }
};

uint8_t Srgb8(float linear) {
  const float c = std::min(std::max(linear, 0.0f), 1.0f);
  const float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(s * 255.0f));
}

bool FillScene(o3dTexture* texture, uint32_t w, uint32_t h) {
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return false;
  const o3dLockedRect locked = surface->Lock(nullptr, 3);
  if (locked.bits != nullptr) {
    for (uint32_t y = 0; y < h; ++y) {
      uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch);
      for (uint32_t x = 0; x < w; ++x) {
        float rgb[3];
        PostViewSceneTexel(x, y, w, h, rgb);
        for (int c = 0; c < 3; ++c) row[4 * x + c] = sd3d::FloatToHalf(rgb[c]);
        row[4 * x + 3] = sd3d::FloatToHalf(1.0f);
      }
    }
    surface->Unlock();
  }
  surface->Release();
  return locked.bits != nullptr;
}

// The output's BGRA bytes as RGBA rows.
bool ReadOutput(o3dTexture* texture, std::vector<uint8_t>* rgba) {
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return false;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  if (locked.bits != nullptr) {
    const uint32_t w = texture->Width(), h = texture->Height();
    rgba->resize(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch;
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = rgba->data() + (size_t{y} * w + x) * 4;
        p[0] = row[4 * x + 2];
        p[1] = row[4 * x + 1];
        p[2] = row[4 * x + 0];
        p[3] = 255;
      }
    }
    surface->Unlock();
  }
  surface->Release();
  return locked.bits != nullptr;
}

// A half-float RGBA texture as clamped sRGB RGBA rows.
bool ReadHalfFloat(o3dTexture* texture, std::vector<uint8_t>* rgba) {
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return false;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  if (locked.bits != nullptr) {
    const uint32_t w = texture->Width(), h = texture->Height();
    rgba->resize(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      const uint16_t* row =
          reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch);
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = rgba->data() + (size_t{y} * w + x) * 4;
        for (int c = 0; c < 3; ++c) p[c] = Srgb8(sd3d::HalfToFloat(row[4 * x + c]));
        p[3] = 255;
      }
    }
    surface->Unlock();
  }
  surface->Release();
  return locked.bits != nullptr;
}

void Append(std::string* out, const char* format, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0,
            double f = 0) {
  char line[256];
  std::snprintf(line, sizeof(line), format, a, b, c, d, e, f);
  *out += line;
}

bool WritePictures(const Session& s, const PostViewOptions& o, std::string* out, std::string* error) {
  const std::string folder = o.outputFolder.back() == '/' ? o.outputFolder : o.outputFolder + "/";
  std::vector<uint8_t> scene(size_t{o.width} * o.height * 4);
  for (uint32_t y = 0; y < o.height; ++y) {
    for (uint32_t x = 0; x < o.width; ++x) {
      float rgb[3];
      PostViewSceneTexel(x, y, o.width, o.height, rgb);
      uint8_t* p = scene.data() + (size_t{y} * o.width + x) * 4;
      for (int c = 0; c < 3; ++c) p[c] = Srgb8(rgb[c]);
      p[3] = 255;
    }
  }
  // The luminance map: each bin's display luminance (natural log between
  // ln 0.5 and ln 255) as the height of a curve 256 x 128.
  const uint32_t mapW = HighDynamicRange::kBins, mapH = 128;
  std::vector<uint8_t> map(size_t{mapW} * mapH * 4, 0);
  const float* values = s.stage->Processor()->Exposure().LuminanceMap();
  const float low = HighDynamicRange::ExposureState::kDisplayMin, high = HighDynamicRange::ExposureState::kDisplayMax;
  for (uint32_t x = 0; x < mapW; ++x) {
    const float t = std::min(std::max((values[x] - low) / (high - low), 0.0f), 1.0f);
    const uint32_t top = mapH - 1 - static_cast<uint32_t>(t * static_cast<float>(mapH - 1));
    for (uint32_t y = 0; y < mapH; ++y) {
      uint8_t* p = map.data() + (size_t{y} * mapW + x) * 4;
      const uint8_t v = y >= top ? 200 : 24;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  std::vector<uint8_t> toneMapped;
  if (!ReadOutput(s.output, &toneMapped)) {
    *error = "the tone-mapped image could not be read";
    return false;
  }
  std::vector<uint8_t> glare, blurred;
  if (!ReadHalfFloat(s.bloomOutput, &glare)) {
    *error = "the bloom output could not be read";
    return false;
  }
  o3dTexture* blurTexture = s.blur->BlurTargetB();
  if (!ReadHalfFloat(blurTexture, &blurred)) {
    *error = "the blurred scene could not be read";
    return false;
  }
  struct Picture {
    const char* name;
    uint32_t w, h;
    const std::vector<uint8_t>* rgba;
  };
  for (const Picture& p :
       {Picture{"scene.png", o.width, o.height, &scene},
        Picture{"bloom.png", s.bloomOutput->Width(), s.bloomOutput->Height(), &glare},
        Picture{"blur.png", blurTexture->Width(), blurTexture->Height(), &blurred},
        Picture{"luminance_map.png", mapW, mapH, &map}, Picture{"tonemapped.png", o.width, o.height, &toneMapped}}) {
    if (!WriteRgbaPngFile(folder + p.name, p.w, p.h, p.rgba->data(), error)) return false;
    *out += "wrote " + folder + p.name + "\n";
  }
  return true;
}

}  // namespace

void PostViewSceneTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float rgb[3]) {
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
  const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
  // The nebula: a dim violet to teal gradient with a soft band.
  const float band = std::exp(-std::pow((v - 0.35f - 0.2f * u) * 6.0f, 2.0f));
  rgb[0] = 0.02f + 0.06f * (1.0f - u) + 0.15f * band;
  rgb[1] = 0.01f + 0.04f * u + 0.08f * band;
  rgb[2] = 0.04f + 0.08f * v + 0.20f * band;
  // Star discs, the brightest 50.
  struct Star {
    float u, v, radius, brightness;
  };
  static constexpr Star kStars[] = {{0.25f, 0.30f, 0.030f, 50.0f},
                                    {0.70f, 0.60f, 0.020f, 12.0f},
                                    {0.55f, 0.20f, 0.012f, 4.0f},
                                    {0.85f, 0.15f, 0.010f, 2.0f}};
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1u));
  for (const Star& s : kStars) {
    const float du = (u - s.u) * aspect, dv = v - s.v;
    if (du * du + dv * dv < s.radius * s.radius) {
      rgb[0] += s.brightness;
      rgb[1] += 0.9f * s.brightness;
      rgb[2] += 0.8f * s.brightness;
    }
  }
}

bool RunPostView(const PostViewOptions& options, std::string* out, std::string* error) {
  if (options.width < 4 || options.height < 4 || options.width > 4096 || options.height > 4096) {
    *error = "the size must lie between 4 x 4 and 4096 x 4096";
    return false;
  }
  Session s;
  if (!s.display.Open(options.width, options.height)) {
    *error = "no recording device";
    return false;
  }
  s.quads = std::make_unique<QuadRenderer>(s.display.device, s.display.effects, nullptr);
  s.stage = std::make_unique<HdrStage>();
  if (options.toneMapOperator >= 0) s.stage->settings.toneMapOperator = static_cast<uint32_t>(options.toneMapOperator);
  s.stage->SetTargetSize(s.display.device, s.display.effects, options.width, options.height,
                         o3dFormat_R16G16B16A16f_In16);
  s.scene = s.display.device->CreateTexture(o3dFormat_R16G16B16A16f_In16, options.width, options.height, 1,
                                            kO3dTextureRenderTarget, "postview scene");
  s.output = s.display.device->CreateTexture(o3dFormat_B8G8R8A8un_In8, options.width, options.height, 1,
                                             kO3dTextureRenderTarget | kO3dTextureCpuRead, "postview output");
  if (s.stage->Processor() == nullptr || s.scene == nullptr || s.output == nullptr) {
    *error = "the HDR stage could not be made (no \"hdr_effect\" or no texture)";
    return false;
  }
  // The glare the HDR stage adds: "HighPassCount" over the scene.
  s.bloom = std::make_unique<BloomEffectNode>(nullptr, s.display.device, s.display.effects, s.quads.get());
  s.bloom->SetTargetSize(options.width, options.height, o3dFormat_R16G16B16A16f_In16, 0);
  const uint32_t bloomW = s.bloom->configured.width, bloomH = s.bloom->configured.height;
  if (s.bloom->Effect() != nullptr && bloomW != 0 && bloomH != 0) {
    s.bloomOutput = s.display.device->CreateTexture(o3dFormat_R16G16B16A16f_In16, bloomW, bloomH, 1,
                                                    kO3dTextureRenderTarget | kO3dTextureCpuRead, "postview bloom");
  }
  if (s.bloomOutput == nullptr) {
    *error = "the bloom could not be made (no \"bloom\" effect or a view too small for its levels)";
    return false;
  }
  // The blurred scene copy the views' effects read.
  s.blur =
      std::make_unique<SceneBlurNode>(nullptr, s.display.device, s.display.effects, s.quads.get(), nullptr, nullptr);
  s.blur->SetTargetSize(options.width, options.height, o3dFormat_R16G16B16A16f_In16, 0);
  if (s.blur->Effect() == nullptr || s.blur->BlurTargetB() == nullptr) {
    *error = "the scene blur could not be made (no \"blur\" effect or no target)";
    return false;
  }
  std::string bloomSizes = " bloom";
  for (uint32_t i = 0; i < s.bloom->Chain().LevelCount(); ++i) {
    const HighDynamicRange::BloomSize level = s.bloom->Chain().Level(i);
    bloomSizes += " " + std::to_string(level.width) + "x" + std::to_string(level.height);
  }
  bloomSizes += " output " + std::to_string(bloomW) + "x" + std::to_string(bloomH) + "\n";
  if (!FillScene(s.scene, options.width, options.height)) {
    *error = "the scene could not be written";
    return false;
  }
  o3dSurface* target = s.output->GetSurface(0, 0);
  o3dSurface* glare = s.bloomOutput->GetSurface(0, 0);
  const HighDynamicRange::EffectProcessor* p = s.stage->Processor();
  Append(out, "postview %gx%g, %g frames at %g s, operator %g\n", options.width, options.height, options.frames,
         options.frameSeconds, s.stage->settings.toneMapOperator);
  for (uint32_t frame = 1; frame <= options.frames; ++frame) {
    s.stage->SetFrameTime(options.frameSeconds);
    s.bloom->RenderBloom(s.scene, glare);
    s.stage->Render(s.scene, s.bloomOutput, target, s.quads.get());
    s.blur->RenderBlur(s.scene);
    if (frame % 10 == 0 || frame == options.frames) {
      const HighDynamicRange::ExposureState& e = p->Exposure();
      Append(out, "frame %g: luminance min %.4g avg %.4g max %.4g adapted %.4g", frame, e.LumMin(), e.LumAvg(),
             e.LumMax(), e.CurrentLuminance());
      Append(out, " exposure %.4g flags %g", s.stage->ExposureScaleNow(), e.Flags());
      *out += bloomSizes;
    }
  }
  target->Release();
  if (glare != nullptr) glare->Release();
  if (!options.outputFolder.empty() && !WritePictures(s, options, out, error)) return false;
  return true;
}
