#include "tools/systemrender/star_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/normal_map_filter.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_node.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/bodyrender/star_particle_seeding.h"
#include "galaxy/bodyrender/star_particle_set.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/galaxydump/dump_text.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace systemrender {

using dump_text::Append;

namespace {

constexpr uint32_t kWidth = 512, kHeight = 256;
constexpr uint32_t kCells = 48;
constexpr float kPi = 3.14159265358979f;
constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kFrames = 120;

// The unit vector of texel (x, y): longitude across, pole to pole down.
void TexelDirection(uint32_t x, uint32_t y, float v[3]) {
  const float u = (float(x) + 0.5f) / float(kWidth), t = (float(y) + 0.5f) / float(kHeight);
  const float azimuth = (u - 0.5f) * 2.0f * kPi, polar = t * kPi;
  v[0] = std::sin(polar) * std::cos(azimuth);
  v[1] = std::cos(polar);
  v[2] = std::sin(polar) * std::sin(azimuth);
}

// The texel of a unit vector (the inverse of TexelDirection).
bool DirectionTexel(const float p[3], int32_t* x, int32_t* y) {
  const float u = std::atan2(p[2], p[0]) / (2.0f * kPi) + 0.5f;
  const float t = std::acos(std::max(-1.0f, std::min(1.0f, p[1]))) / kPi;
  if (!std::isfinite(u) || !std::isfinite(t)) return false;
  *x = std::min<int32_t>(int32_t(u * kWidth), kWidth - 1);
  *y = std::min<int32_t>(int32_t(t * kHeight), kHeight - 1);
  return true;
}

// The mask: on inside the cells of the points, off where the two nearest
// points are about as near (the borders).
std::vector<uint8_t> CellMask(uint32_t seed) {
  std::vector<float> points;
  uint32_t state = seed != 0 ? seed : 1u;
  auto next = [&state] {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    return float(state & 0xFFFFFF) / float(0x1000000) * 2.0f - 1.0f;
  };
  while (points.size() < 3 * kCells) {
    float q[3] = {next(), next(), next()};
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (!(l > 1e-3f && l <= 1.0f)) continue;
    for (float c : q) points.push_back(c / l);
  }
  std::vector<uint8_t> mask(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      float v[3];
      TexelDirection(x, y, v);
      float first = 4.0f, second = 4.0f;
      for (uint32_t i = 0; i < kCells; ++i) {
        const float dx = v[0] - points[3 * i], dy = v[1] - points[3 * i + 1], dz = v[2] - points[3 * i + 2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < first) {
          second = first, first = d;
        } else if (d < second) {
          second = d;
        }
      }
      mask[y * kWidth + x] = std::sqrt(second) - std::sqrt(first) > 0.05f ? 255 : 0;
    }
  }
  return mask;
}

bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& rgba, std::string* out,
           std::string* error) {
  std::string why;
  if (!WriteRgbaPngFile(folder + "/" + name, kWidth, kHeight, rgba.data(), &why)) {
    *error = name + ": " + why;
    return false;
  }
  Append(out, "picture %s\n", name.c_str());
  return true;
}

class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class SourceNode final : public RenderNode {
 public:
  explicit SourceNode(RenderPipeline* owner) : RenderNode(owner) {}
  void Render(oFragmentPipelineThreadManager*) override {}
};

// The splat's brightness as the star texture, through the normal map
// filter on a recording device; the filter's output as RGBA.
bool Spherize(const std::vector<float>& height, std::vector<uint8_t>* rgba, std::string* error) {
  RecordingDisplay display;
  if (!display.Open(64, 64)) {
    *error = "the recording device for the star texture cannot be opened";
    return false;
  }
  NoScenes host;
  auto manager = std::make_unique<oFragmentRenderManager>(&host, display.device, display.effects,
                                                          "Missing\\Effects.arc", 7, 24, 0x8000);
  RenderPipeline* pipeline = manager->Pipelines()[0];
  bool ok = false;
  {
    NormalMapFilter filter(pipeline);
    SourceNode source(pipeline);
    filter.SetInput(NormalMapFilter::kSourceInput, 0, &source, 0, 0);
    o3dTexture* texture =
        display.device->CreateTexture(o3dFormat_B8G8R8A8un_In32, kWidth, kHeight, 1,
                                      kO3dTextureRenderTarget | kO3dTextureCpuRead | kO3dTextureCpuWrite);
    if (texture != nullptr) {
      o3dSurface* surface = texture->GetSurface(0, 0);
      const o3dLockedRect r = surface->Lock(nullptr, 0);
      for (uint32_t y = 0; r.bits != nullptr && y < kHeight; ++y) {
        uint8_t* row = static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch;
        for (uint32_t x = 0; x < kWidth; ++x) {
          const uint8_t h = uint8_t(std::lround(std::min(1.0f, height[y * kWidth + x]) * 255.0f));
          row[4 * x + 0] = row[4 * x + 1] = 0;
          row[4 * x + 2] = h;
          row[4 * x + 3] = 255;
        }
      }
      if (r.bits != nullptr) surface->Unlock();
      surface->Release();
      source.targets[0].texture = texture;
      filter.SetEnabled(true);
      filter.Render(nullptr);
      if (o3dTexture* output = filter.GetTexture(0)) {
        o3dSurface* s = output->GetSurface(0, 0);
        const o3dLockedRect o = s->Lock(nullptr, 1);
        rgba->assign(size_t{4} * kWidth * kHeight, 0);
        for (uint32_t y = 0; o.bits != nullptr && y < kHeight && y < s->Height(); ++y) {
          const uint8_t* row = static_cast<const uint8_t*>(o.bits) + size_t{y} * o.pitch;
          for (uint32_t x = 0; x < kWidth && x < s->Width(); ++x) {
            uint8_t* p = &(*rgba)[(y * kWidth + x) * 4];
            p[0] = row[4 * x + 2], p[1] = row[4 * x + 1], p[2] = row[4 * x + 0], p[3] = 255;
          }
        }
        if (o.bits != nullptr) s->Unlock();
        s->Release();
        ok = o.bits != nullptr;
      }
      source.targets[0].texture = nullptr;
      texture->Release();
    }
  }
  manager.reset();
  if (!ok) *error = "the star texture's normal map filter drew nothing";
  return ok;
}

}  // namespace

bool WriteStarPictures(const StarBody& star, const std::string& folder, std::string* out, std::string* error) {
  const std::vector<uint8_t> mask = CellMask(BodyAddressHash(star.Address().Value()));
  const PixelView maskView{mask.data(), kWidth, kWidth, kHeight, 1};

  // The seeding's ridges.
  std::vector<int32_t> field = star_seeding::SignedDistanceField(maskView);
  star_seeding::ThinToRidges(kWidth, kHeight, &field);
  std::vector<ParticleSeed> seeds;
  star_seeding::SeedParticlesOnSphere(kWidth, kHeight, field, &seeds);
  std::vector<uint8_t> rgba(size_t{4} * kWidth * kHeight);
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    const bool ridge = i < field.size() && field[i] > 0;
    const uint8_t grey = mask[i] != 0 ? 96 : 24;
    rgba[4 * i + 0] = ridge ? 255 : grey;
    rgba[4 * i + 1] = ridge ? 32 : grey;
    rgba[4 * i + 2] = ridge ? 32 : grey;
    rgba[4 * i + 3] = 255;
  }
  const uint32_t id = star.BodyId();
  Append(out, "star \"%s\" seeding: %zu seeds on the ridges of a %u x %u mask of %u cells\n",
         star.name.Text() != nullptr ? star.name.Text() : "", seeds.size(), kWidth, kHeight, kCells);
  if (!Write(folder, "star_seeding_" + std::to_string(id) + ".png", rgba, out, error)) return false;

  // The flow: along the cells' borders (the mask's slope turned a quarter),
  // weighted by the mask.
  std::vector<uint8_t> flow(size_t{4} * kWidth * kHeight), weight(size_t{4} * kWidth * kHeight);
  auto at = [&mask](int32_t x, int32_t y) {
    x = (x + int32_t(kWidth)) % int32_t(kWidth);
    y = std::clamp<int32_t>(y, 0, kHeight - 1);
    return float(mask[uint32_t(y) * kWidth + uint32_t(x)]) / 255.0f;
  };
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float gx = at(int32_t(x) + 3, int32_t(y)) - at(int32_t(x) - 3, int32_t(y));
      const float gy = at(int32_t(x), int32_t(y) - 3) - at(int32_t(x), int32_t(y) + 3);
      float v[3] = {-gy + 0.3f, gx + 0.1f, 0.05f};
      const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      uint8_t* f = &flow[(y * kWidth + x) * 4];
      f[0] = 0;
      for (int k = 0; k < 3; ++k) f[1 + k] = uint8_t(std::lround((v[k] / l * 0.5f + 0.5f) * 255.0f));
      uint8_t* w = &weight[(y * kWidth + x) * 4];
      w[0] = w[2] = w[3] = 0;
      w[1] = uint8_t(64 + mask[y * kWidth + x] * 3 / 4);
    }
  }
  const PixelView flowView{flow.data(), kWidth * 4, kWidth, kHeight, 4};
  const PixelView weightView{weight.data(), kWidth * 4, kWidth, kHeight, 4};
  const FlowMap map(flowView, &weightView);

  // The two sets, two seconds on.
  struct Set {
    uint32_t count;
    float colour[3];
    float speed;
  } sets[2] = {{4000, {1.0f, 0.75f, 0.4f}, 0.08f}, {1500, {1.0f, 0.95f, 0.8f}, 0.2f}};
  std::vector<float> splat(size_t{3} * kWidth * kHeight, 0.0f);
  for (const Set& set : sets) {
    StarParticleSettings s;
    s.count = set.count;
    for (int k = 0; k < 3; ++k) s.colour[k] = set.colour[k];
    s.sizeMinimum = 0.01f;
    s.sizeMaximum = 0.03f;
    s.speedMinimum = set.speed * 0.25f;
    s.speedMaximum = set.speed;
    s.stallTime = 0.5f;
    s.alphaScale = 0.6f;
    s.directionBlend = 0.2f;
    s.speedBlend = 0.1f;
    s.stallDistance = 1e-5f;
    s.fadeInTime = 0.25f;
    s.fadeOutTime = 0.25f;
    StarParticleSim sim(s);
    sim.SetFlowMap(&map);
    for (uint32_t frame = 0; frame < kFrames; ++frame) sim.Update(kFrame);
    for (const StarParticleVertex& v : sim.Vertices()) {
      int32_t cx, cy;
      if (!DirectionTexel(v.position, &cx, &cy)) continue;
      const int32_t r = std::max(1, int32_t(v.size[0] * float(kWidth) / (2.0f * kPi)));
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          if (dx * dx + dy * dy > r * r) continue;
          const int32_t x = (cx + dx + int32_t(kWidth)) % int32_t(kWidth), y = cy + dy;
          if (y < 0 || y >= int32_t(kHeight)) continue;
          float* p = &splat[(uint32_t(y) * kWidth + uint32_t(x)) * 3];
          for (int k = 0; k < 3; ++k) p[k] += v.colour[k] * v.colour[3] * 0.5f;
        }
      }
    }
    Append(out, "star particles: a set of %u, %u drawn\n", set.count, sim.InstanceCount());
  }
  std::vector<float> height(size_t{kWidth} * kHeight);
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    for (int k = 0; k < 3; ++k) rgba[4 * i + k] = uint8_t(std::lround(std::min(1.0f, splat[3 * i + k]) * 255.0f));
    rgba[4 * i + 3] = 255;
    height[i] = (splat[3 * i] + splat[3 * i + 1] + splat[3 * i + 2]) / 3.0f;
  }
  if (!Write(folder, "star_particles_" + std::to_string(id) + ".png", rgba, out, error)) return false;

  std::vector<uint8_t> normals;
  if (!Spherize(height, &normals, error)) return false;
  return Write(folder, "star_spherize_" + std::to_string(id) + ".png", normals, out, error);
}

}  // namespace systemrender
