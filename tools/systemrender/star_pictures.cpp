/*
 * Runs the star texture steps on a made-up input and saves each stage as a PNG on one longitude by
 * latitude grid. A mask of random cells on the sphere is thinned to ridges and seeded for the
 * first picture. The same mask then gives a flow map and weights, which the generator simulates
 * for a fixed number of frames, and its particles are splatted for the second. The splat's
 * brightness goes through the normal map filter for the third. The generator must already have its
 * particle sets, and the views and flow map lent to it are taken back once the run is over.
 */
#include "tools/systemrender/star_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/normal_map_filter.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_node.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_particle_seeding.h"
#include "galaxy/bodyrender/star_particle_set.h"
#include "galaxy/bodyrender/star_texture_generation.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/galaxydump/dump_text.h"
#include "tools/viewkit/png_picture.h"

namespace systemrender {

using dump_text::Append;

namespace {

// The number of random points on the sphere, each the middle of one cell of the mask.
constexpr uint32_t kCells = 48;
constexpr float kPi = 3.14159265358979f;
constexpr float kFrame = 1.0f / 60.0f;
// 120 frames of 1/60 second make the two simulated seconds.
constexpr uint32_t kFrames = 120;
// A side larger than this is no star texture the pictures are made of.
constexpr uint32_t kMaxPictureSide = 4096;

// The pictures' size: the generator's targets.
struct Grid {
  // WriteStarPictures refuses a zero side or one above 4096 before it makes a grid, so the
  // divisions by these are defined and four bytes a texel, at most 4096 * 4096 * 4 = 67108864, fit
  // 32 bits.
  uint32_t width = 0, height = 0;
};

// The unit vector of texel (x, y): longitude across, pole to pole down.
void TexelDirection(const Grid& g, uint32_t x, uint32_t y, float v[3]) {
  const uint32_t cols = g.width, rows = g.height;
  // The half puts the sample at the texel's centre, which keeps it off the poles. On a grid of 8 x
  // 4, texel (0, 0) has u = 0.0625 and t = 0.125, so azimuth -157.5 and polar angle 22.5 degrees.
  const float u = (float(x) + 0.5f) / float(cols), t = (float(y) + 0.5f) / float(rows);
  const float azimuth = (u - 0.5f) * 2.0f * kPi, polar = t * kPi;
  v[0] = std::sin(polar) * std::cos(azimuth);
  v[1] = std::cos(polar);
  v[2] = std::sin(polar) * std::sin(azimuth);
}

// The texel of a unit vector (the inverse of TexelDirection).
bool DirectionTexel(const Grid& g, const float p[3], int32_t* x, int32_t* y) {
  const int32_t cols = int32_t(g.width), rows = int32_t(g.height);
  const float u = std::atan2(p[2], p[0]) / (2.0f * kPi) + 0.5f;
  // Rounding can push a unit vector's y slightly past 1, where acos has no value, hence the clamp.
  const float t = std::acos(std::max(-1.0f, std::min(1.0f, p[1]))) / kPi;
  // Casting a non-finite float to an integer is undefined, so such a position is refused. The
  // casts after this are capped because u or t may be exactly 1, which would give the column or
  // row just past the end.
  if (!std::isfinite(u) || !std::isfinite(t)) return false;
  *x = std::min<int32_t>(int32_t(u * cols), cols - 1);
  *y = std::min<int32_t>(int32_t(t * rows), rows - 1);
  return true;
}

// The mask: on inside the cells of the points, off where the two nearest
// points are about as near (the borders).
std::vector<uint8_t> CellMask(const Grid& g, uint32_t seed) {
  const uint32_t cols = g.width, rows = g.height;
  std::vector<float> points;
  // The xorshift below never leaves state 0. It would then return -1 for every draw, each point
  // would be rejected as too long, and the loop would not end.
  uint32_t state = seed != 0 ? seed : 1u;
  auto next = [&state] {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    // The low 24 bits, which a float holds exactly, are mapped to -1 up to but not including 1:
    // 0x800000 gives 0.5 * 2 - 1 = 0.
    return float(state & 0xFFFFFF) / float(0x1000000) * 2.0f - 1.0f;
  };
  while (points.size() < 3 * kCells) {
    float q[3] = {next(), next(), next()};
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    // Keeping only draws inside the unit ball makes the directions even over the sphere, where the
    // cube's corners would otherwise be favoured. Very short vectors are dropped because dividing
    // by their length is inaccurate.
    if (!(l > 1e-3f && l <= 1.0f)) continue;
    for (float c : q) points.push_back(c / l);
  }
  std::vector<uint8_t> mask(cols * rows);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < cols; ++x) {
      float v[3];
      TexelDirection(g, x, y, v);
      // Two unit vectors are at most 2 apart, so no squared distance exceeds 4 and the first
      // points tested replace these.
      float first = 4.0f, second = 4.0f;
      for (uint32_t i = 0; i < kCells; ++i) {
        const float dx = v[0] - points[3 * i], dy = v[1] - points[3 * i + 1], dz = v[2] - points[3 * i + 2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < first) {
          // The old nearest point becomes the second nearest, so it must be moved before it is
          // overwritten.
          second = first, first = d;
        } else if (d < second) {
          second = d;
        }
      }
      // Roots are taken so that the border is judged by distance, not by its square. Distances of
      // 0.30 and 0.33 differ by 0.03 and give a border texel, while 0.20 and 0.30 give the inside
      // of a cell.
      mask[y * cols + x] = std::sqrt(second) - std::sqrt(first) > 0.05f ? 255 : 0;
    }
  }
  return mask;
}

// The buffer must hold four bytes for each texel of the grid. The text line is added only after
// the file has been written.
bool Write(const Grid& g, const std::string& folder, const std::string& name, const std::vector<uint8_t>& rgba,
           std::string* out, std::string* error) {
  std::string why;
  if (!WriteRgbaPngFile(folder + "/" + name, g.width, g.height, rgba.data(), &why)) {
    *error = name + ": " + why;
    return false;
  }
  Append(out, "picture %s\n", name.c_str());
  return true;
}

// The picture's camera: "MainView" 10 star radii (of one unit) from the
// star at the origin, looking at it.
class PictureView final : public IViewService {
 public:
  static inline const oVector4 kStar{0.0f, 0.0f, 0.0f, 1.0f};
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    // Answers for the main view alone, and for another name returns false with *out untouched.
    if (viewName == nullptr || out == nullptr || std::strcmp(viewName, StarTextureGeneration::kMainView) != 0) {
      return false;
    }
    *out = oMatrix44::Identity();
    out->translation = oVector4(0.0f, 0.0f, -10.0f, 1.0f);
    return true;
  }
};

// Draws nothing itself. It exists to hold a texture in targets[0], so that the filter can take a
// picture filled by the CPU as the output of an earlier node.
class SourceNode final : public RenderNode {
 public:
  explicit SourceNode(RenderPipeline* owner) : RenderNode(owner) {}
  void Render(oFragmentPipelineThreadManager*) override {}
};

// The splat's brightness as the star texture, through the normal map
// filter in the first pipeline of the drawing device's render manager; the
// filter's output as RGBA.
bool Spherize(const Grid& g, oFragmentRenderManager* manager, const std::vector<float>& height,
              std::vector<uint8_t>* rgba, std::string* error) {
  const uint32_t cols = g.width, rows = g.height;
  o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr || manager->Pipelines().Count() == 0) {
    *error = "the star texture's normal map filter has no drawing device";
    return false;
  }
  RenderPipeline* pipeline = manager->Pipelines()[0];
  // Stays false until the filter's output has been locked, so a missing texture, a missing output
  // and a failed read all end in the one message at the bottom.
  bool ok = false;
  {
    NormalMapFilter filter(pipeline);
    SourceNode source(pipeline);
    filter.SetInput(NormalMapFilter::kSourceInput, 0, &source, 0, 0);
    o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, cols, rows, 1,
                                                kO3dTextureRenderTarget | kO3dTextureCpuRead | kO3dTextureCpuWrite);
    if (texture != nullptr) {
      o3dSurface* surface = texture->GetSurface(0, 0);
      const o3dLockedRect r = surface->Lock(nullptr, 0);
      for (uint32_t y = 0; r.bits != nullptr && y < rows; ++y) {
        // Rows are stepped by the surface's pitch, which may be larger than four bytes times the
        // width.
        uint8_t* row = static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch;
        for (uint32_t x = 0; x < cols; ++x) {
          // Overlapping particles can add up to more than 1, hence the cap. A height of 0.5 is
          // 127.5 and is stored as 128.
          const uint8_t h = uint8_t(std::lround(std::min(1.0f, height[y * cols + x]) * 255.0f));
          row[4 * x + 0] = row[4 * x + 1] = 0;
          // In this format the bytes run blue, green, red, alpha, so the height goes into red.
          row[4 * x + 2] = h;
          row[4 * x + 3] = 255;
        }
      }
      if (r.bits != nullptr) surface->Unlock();
      surface->Release();
      // The texture must be filled, unlocked and attached before Render, because the filter reads
      // it through the source node.
      source.targets[0].texture = texture;
      filter.SetEnabled(true);
      filter.Render(nullptr);
      if (o3dTexture* output = filter.GetTexture(0)) {
        o3dSurface* s = output->GetSurface(0, 0);
        const o3dLockedRect o = s->Lock(nullptr, 1);
        // Texels the filter's output does not cover, if it is smaller than the grid, keep these
        // zeros.
        rgba->assign(size_t{4} * cols * rows, 0);
        for (uint32_t y = 0; o.bits != nullptr && y < rows && y < s->Height(); ++y) {
          const uint8_t* row = static_cast<const uint8_t*>(o.bits) + size_t{y} * o.pitch;
          for (uint32_t x = 0; x < cols && x < s->Width(); ++x) {
            uint8_t* p = &(*rgba)[(y * cols + x) * 4];
            // Swaps red and blue for the PNG's RGBA order and makes the pixel opaque whatever
            // alpha the filter wrote.
            p[0] = row[4 * x + 2], p[1] = row[4 * x + 1], p[2] = row[4 * x + 0], p[3] = 255;
          }
        }
        if (o.bits != nullptr) s->Unlock();
        s->Release();
        ok = o.bits != nullptr;
      }
      // The node lets go of the texture before it is released, so it never points at a released
      // one.
      source.targets[0].texture = nullptr;
      texture->Release();
    }
  }
  if (!ok) *error = "the star texture's normal map filter drew nothing";
  return ok;
}

}  // namespace

// Stops at the first failure, leaving the pictures and lines made so far in place. The generator
// passed in is changed by the run, since its particles are moved on.
bool WriteStarPictures(const StarBody& star, StarTextureGeneration& generation, const star_texgen::Config& config,
                       oFragmentRenderManager* manager, const std::string& folder, std::string* out,
                       std::string* error) {
  if (config.targetWidth == 0 || config.targetHeight == 0 || config.targetWidth > kMaxPictureSide ||
      config.targetHeight > kMaxPictureSide) {
    *error = "the star texture generator's targets (" + std::to_string(config.targetWidth) + " x " +
             std::to_string(config.targetHeight) + ") are not a picture size";
    return false;
  }
  if (generation.Sets().empty()) {
    *error = "the star texture generator has made no particle sets";
    return false;
  }
  const Grid g{config.targetWidth, config.targetHeight};
  const uint32_t cols = g.width, rows = g.height;
  // Seeding from the star's address gives the same star the same cells on every run.
  const std::vector<uint8_t> mask = CellMask(g, BodyAddressHash(star.Address().Value()));
  const PixelView maskView{mask.data(), cols, cols, rows, 1};

  // The seeding's ridges.
  std::vector<int32_t> field = star_seeding::SignedDistanceField(maskView);
  // Works in place, and the thinned field is then used for both the seeds and the red texels
  // below, so the picture shows just what the seeding was given.
  star_seeding::ThinToRidges(cols, rows, &field);
  std::vector<ParticleSeed> seeds;
  star_seeding::SeedParticlesOnSphere(cols, rows, field, &seeds);
  std::vector<uint8_t> rgba(size_t{4} * cols * rows);
  for (uint32_t i = 0; i < cols * rows; ++i) {
    const bool ridge = i < field.size() && field[i] > 0;
    const uint8_t grey = mask[i] != 0 ? 96 : 24;
    rgba[4 * i + 0] = ridge ? 255 : grey;
    rgba[4 * i + 1] = ridge ? 32 : grey;
    rgba[4 * i + 2] = ridge ? 32 : grey;
    rgba[4 * i + 3] = 255;
  }
  const uint32_t id = star.BodyId();
  Append(out, "star \"%s\" seeding: %zu seeds on the ridges of a %u x %u mask of %u cells\n",
         star.name.Text() != nullptr ? star.name.Text() : "", seeds.size(), cols, rows, kCells);
  if (!Write(g, folder, "star_seeding_" + std::to_string(id) + ".png", rgba, out, error)) return false;

  // The flow: along the cells' borders (the mask's slope turned a quarter),
  // weighted by the mask.
  std::vector<uint8_t> flow(size_t{4} * cols * rows), weight(size_t{4} * cols * rows);
  auto at = [&mask, cols, rows](int32_t x, int32_t y) {
    // Longitude wraps round, so on a 512 wide grid column -3 reads 509, while rows beyond a pole
    // repeat the last row.
    x = (x + int32_t(cols)) % int32_t(cols);
    y = std::clamp<int32_t>(y, 0, int32_t(rows) - 1);
    return float(mask[uint32_t(y) * cols + uint32_t(x)]) / 255.0f;
  };
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < cols; ++x) {
      const float gx = at(int32_t(x) + 3, int32_t(y)) - at(int32_t(x) - 3, int32_t(y));
      // Rows count downwards, so the row above minus the row below makes this slope positive
      // towards the north pole.
      const float gy = at(int32_t(x), int32_t(y) - 3) - at(int32_t(x), int32_t(y) + 3);
      // The slope (gx, gy) is turned to (-gy, gx), which runs along a border instead of across it.
      // The constants give flat areas a steady drift, and the fixed 0.05 keeps the length above
      // zero for the division.
      float v[3] = {-gy + 0.3f, gx + 0.1f, 0.05f};
      const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      uint8_t* f = &flow[(y * cols + x) * 4];
      f[0] = 0;
      // Each component goes from -1..1 to 0..255, in bytes 1 to 3. Where the mask is flat the
      // vector (0.3, 0.1, 0.05) is stored as 247, 167, 147.
      for (int k = 0; k < 3; ++k) f[1 + k] = uint8_t(std::lround((v[k] / l * 0.5f + 0.5f) * 255.0f));
      uint8_t* w = &weight[(y * cols + x) * 4];
      w[0] = w[2] = w[3] = 0;
      // Borders keep a weight of 64 and cells get 64 + 255 * 3 / 4 = 255, so the sum just fits a
      // byte.
      w[1] = uint8_t(64 + mask[y * cols + x] * 3 / 4);
    }
  }
  // The second value is the row's length in bytes and the last the bytes per texel, unlike the
  // one-byte mask view above.
  const PixelView flowView{flow.data(), cols * 4, cols, rows, 4};
  const PixelView weightView{weight.data(), cols * 4, cols, rows, 4};

  // The generator's sets, two seconds on: the star is its flow map's key
  // and, seen from the picture's camera, the star it chooses each frame.
  const uint32_t key = id;
  // The flow map has to be registered under the key before the loop, where SelectStar asks for the
  // star by that key.
  generation.AddFlowMap(key, FlowMap(flowView, &weightView));
  const PictureView view;
  generation.SetViews(&view);
  StarTextureTargets targets;
  targets.views = &view;
  const float brightness = 1.0f;
  const oVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
  uint32_t chosen = 0;
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    // The star is chosen anew before each step, and the count is taken between the two calls, so
    // it shows whether Simulate had an active star and a flow map.
    generation.SelectStar(key, PictureView::kStar, &brightness, oMatrix44::Identity(), up);
    chosen += generation.IsActive() && generation.CurrentFlowMap() != nullptr ? 1u : 0u;
    generation.Simulate(kFrame, targets);
  }
  // The view is a local object while the generator belongs to the caller, so the pointer must be
  // cleared before this function returns.
  generation.SetViews(nullptr);
  generation.RemoveFlowMap(key);
  Append(out, "star texture generator: %u x %u targets, the star chosen in %u of %u frames\n", cols, rows, chosen,
         kFrames);

  std::vector<float> splat(size_t{3} * cols * rows, 0.0f);
  for (size_t i = 0; i < generation.Sets().size(); ++i) {
    const StarParticleSim& sim = *generation.Sets()[i];
    for (const StarParticleVertex& v : sim.Vertices()) {
      int32_t cx, cy;
      if (!DirectionTexel(g, v.position, &cx, &cy)) continue;
      // On a unit sphere cols / (2 pi) texels span one radian at the equator: size 0.1 on a 1024
      // wide grid gives 16.3, so radius 16. The minimum of 1 keeps tiny particles visible.
      const int32_t r = std::max(1, int32_t(v.size[0] * float(cols) / (2.0f * kPi)));
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          if (dx * dx + dy * dy > r * r) continue;
          // A disc crossing the seam goes on at the other side, but its rows beyond a pole are
          // skipped.
          const int32_t x = (cx + dx + int32_t(cols)) % int32_t(cols), y = cy + dy;
          if (y < 0 || y >= int32_t(rows)) continue;
          float* p = &splat[(uint32_t(y) * cols + uint32_t(x)) * 3];
          // Light is added up, weighted by the particle's alpha and halved, so two opaque white
          // particles on one texel reach full white.
          for (int k = 0; k < 3; ++k) p[k] += v.colour[k] * v.colour[3] * 0.5f;
        }
      }
    }
    const oStringA& name = generation.SetNames()[i];
    // Set i, its name and its configured count are matched by index. A set beyond the configured
    // ones is listed with a count of 0.
    Append(out, "star particles: set \"%s\" of %u, %u drawn\n", name.Text() != nullptr ? name.Text() : "",
           i < config.sets.size() ? config.sets[i].settings.count : 0u, sim.InstanceCount());
  }
  std::vector<float> height(size_t{cols} * rows);
  for (uint32_t i = 0; i < cols * rows; ++i) {
    // The seeding picture has been written by now, so its buffer is reused, and each byte is set
    // again.
    for (int k = 0; k < 3; ++k) rgba[4 * i + k] = uint8_t(std::lround(std::min(1.0f, splat[3 * i + k]) * 255.0f));
    rgba[4 * i + 3] = 255;
    // The mean is taken from the uncapped sums, so it may exceed 1 until Spherize caps it.
    height[i] = (splat[3 * i] + splat[3 * i + 1] + splat[3 * i + 2]) / 3.0f;
  }
  if (!Write(g, folder, "star_particles_" + std::to_string(id) + ".png", rgba, out, error)) return false;

  std::vector<uint8_t> normals;
  // Comes after the particle picture is written, so that one remains even when the filter cannot
  // draw.
  if (!Spherize(g, manager, height, &normals, error)) return false;
  return Write(g, folder, "star_spherize_" + std::to_string(id) + ".png", normals, out, error);
}

}  // namespace systemrender
