/*
 * Runs one of four named scenes (trail, weapon, decal, vfx) over the engine's effect classes and
 * returns a text report of every frame. RunWeaponScene picks the scene function by name; that
 * function builds its services on the stack, steps them at a fixed 1/60 s and reads the results
 * after the draw or hub pass, before the calls that end the frame. The small interface classes
 * give fixed answers, and their random sources follow a fixed sequence. The trail and decal scenes
 * also collect the points of their last frame in a Plot, which is turned into a PNG once the scene
 * has returned.
 */
#include "tools/particleview/weapon_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "galaxy/bodyrender/render_services.h"
#include "game/effects/beam_renderer.h"
#include "game/effects/cloud_trail.h"
#include "game/effects/damage_decals_component.h"
#include "game/effects/effect_factory.h"
#include "game/effects/poly_trail.h"
#include "game/effects/poly_trail_fragment_renderer.h"
#include "game/effects/projectile_renderer.h"
#include "game/effects/toggleable_activity_container.h"
#include "game/effects/trail_renderer.h"
#include "game/effects/vfx_render_activities.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/item_database.h"
#include "game/lighting/location_lights.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/viewkit/png_picture.h"

namespace weapon_scenes {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

// The attribute lets the compiler check the arguments against the format string. The text is cut
// at 511 characters, so a longer report line must be put together from several calls.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  return line;
}

// The location's light lists behind the lighting interface.
class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  LightHandle<PointLightEntry> AddPointLight(const PointLightDescription* d) override {
    return lights.AddPointLight(d);
  }
  LightHandle<BeamLightEntry> AddBeamLight() override { return lights.AddBeamLight(); }
  // Holds the light entries behind the handles given out above, so the Lighting object has to be
  // declared before whatever keeps such a handle.
  LocationLights lights;
};

// ---- picture

// Points seen from above, plotted once the scene is done.
struct Plot {
  static constexpr uint32_t kSize = 256;
  struct Dot {
    float x, z;
    uint32_t rgb;
  };
  std::vector<Dot> dots;

  // Keeps x and z and drops the height. A point with a NaN or infinite x or z is left out, because
  // a single one would spoil the bounds and the integer conversion in Picture.
  void Add(const float position[3], uint32_t rgb) {
    if (std::isfinite(position[0]) && std::isfinite(position[2])) dots.push_back({position[0], position[2], rgb});
  }
  // RGBA rows, top row first; each dot a 3 x 3 square.
  std::vector<uint8_t> Picture() const {
    std::vector<uint8_t> rgba(size_t{kSize} * kSize * 4, 0);
    // Only the alpha bytes are set, which makes the background opaque black. With no dots that is
    // the whole picture, and the bounds below can rely on a first dot.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    if (dots.empty()) return rgba;
    // The bounds start from the first dot and not from zero, so a group of points far from the
    // origin still fills the picture.
    float low[2] = {dots[0].x, dots[0].z}, high[2] = {dots[0].x, dots[0].z};
    for (const Dot& d : dots) {
      low[0] = std::min(low[0], d.x);
      high[0] = std::max(high[0], d.x);
      low[1] = std::min(low[1], d.z);
      high[1] = std::max(high[1], d.z);
    }
    // One scale for both axes, a margin of 8 pixels.
    const float span = std::max({high[0] - low[0], high[1] - low[1], 1e-3f});
    // The 17 is the margin of 8 on both sides plus the one pixel by which the last index falls
    // short of the size. Pixels run from 8 to 8 + 239 = 247. With x from -5 to 5 as the wider
    // axis, the scale is 23.9 and x = 0 lands on 8 + 119 = 127. The lower limit on the span keeps
    // a single dot from dividing by zero.
    const float scale = static_cast<float>(kSize - 17) / span;
    for (const Dot& d : dots) {
      const int px = 8 + static_cast<int>((d.x - low[0]) * scale);
      // Rows count downwards, so z is subtracted: the lowest z sits on row 247 and larger z lies
      // higher up. The narrower axis starts at the left or bottom margin and is not centred.
      const int py = static_cast<int>(kSize) - 9 - static_cast<int>((d.z - low[1]) * scale);
      for (int y = py - 1; y <= py + 1; ++y) {
        for (int x = px - 1; x <= px + 1; ++x) {
          if (x < 0 || y < 0 || x >= static_cast<int>(kSize) || y >= static_cast<int>(kSize)) continue;
          uint8_t* at = &rgba[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
          // Colours are 0xRRGGBB. Dots are drawn in the order they were added, so a later one
          // covers an earlier one.
          at[0] = static_cast<uint8_t>(d.rgb >> 16);
          at[1] = static_cast<uint8_t>(d.rgb >> 8);
          at[2] = static_cast<uint8_t>(d.rgb);
        }
      }
    }
    return rgba;
  }
};

constexpr uint32_t kQuadColour = 0xFF9020, kStripColour = 0x20E0FF, kDecalColour = 0xFF2020,
                   kDecalTrailColour = 0x30FF30;

// ---- trail

class MiddleRandom final : public IPolyTrailRandom {
 public:
  // The midpoint of the range, so sizes and other drawn values are the same on every run.
  float Uniform(float low, float high) override { return 0.5f * (low + high); }
};

// Moves one emitter along a rising circle and feeds it to a cloud trail and a poly trail. The
// cloud trail goes through the whole render path (frame pass, scene pass, prepare, draw). For the
// poly trail only the point count is taken, and its vertex and index counts are computed from
// that.
std::string Trail(uint32_t frames, Plot* plot) {
  std::ostringstream report;
  TrailFragmentRenderer fragments{2};
  CloudTrailKit kit;
  TrailRenderer renderer(&fragments, &kit);
  renderer.Initialise(nullptr);
  fragments.SetLodTable({{30.0f, 2}, {60.0f, 4}});
  TrailScene scene;
  // The distance computed in the loop has this -40 written in as well; change both together or the
  // reported divisor no longer belongs to this camera.
  scene.camera[2] = -40.0f;
  fragments.CreateSceneHandler(&scene);
  CloudTrailParams params{};
  params.intervalClear = 0.1f;
  params.angleClear = 20.0f;
  params.lifetime = 1.5f;
  params.widthAMinimum = params.widthAMaximum = 0.5f;
  params.widthBMinimum = params.widthBMaximum = 1.5f;
  params.densityBegin = 1.0f;
  params.brokenDensityScale = params.nonBrokenDensityScale = 1.0f;
  params.colourBegin[0] = params.colourBegin[1] = params.colourBegin[2] = 1.0f;
  params.drift = 0.2f;
  params.damping = 0.5f;
  TrailHandle* handle = renderer.CreateCloudTrail(1, &params, false);
  // A failed creation and a trail of another class both end up as null here, and the scene then
  // returns a single line in place of the frames.
  auto* trail = handle != nullptr ? dynamic_cast<CloudTrail*>(handle->trail->trail) : nullptr;
  if (trail == nullptr) return "no trail\n";
  // The poly trail beside it: a point every 0.05 s or 10 degrees, 1 s
  // lifetime.
  PolyTrailCreateParams polyParams;
  polyParams.interval = 0.05f;
  polyParams.turnAngle = 10.0f;
  polyParams.lifetime = 1.0f;
  polyParams.sizeA[0] = polyParams.sizeA[1] = 0.5f;
  polyParams.sizeB[0] = polyParams.sizeB[1] = 1.0f;
  polyParams.startScale = polyParams.endScale = 1.0f;
  MiddleRandom polyRandom;
  PolyTrail poly(nullptr, &polyRandom, 1, oStringA("StandInPolyTrail"), polyParams);
  // The head's position at time 0. Starting from the origin would give the first frame a velocity
  // of about 300 units per second along x, from a jump that never took place.
  float last[3] = {5.0f, 0.0f, 0.0f};
  for (uint32_t frame = 1; frame <= frames; ++frame) {
    const float t = kFrame * static_cast<float>(frame);
    // Radius 5, half a turn per second (3 degrees a frame), climbing 2 units per second. At frame
    // 30, t is 0.5 and the head is at about (0, 1, 5).
    const float head[4] = {5.0f * std::cos(kPi * t), 2.0f * t, 5.0f * std::sin(kPi * t), 1.0f};
    const float velocity[4] = {(head[0] - last[0]) / kFrame, (head[1] - last[1]) / kFrame, (head[2] - last[2]) / kFrame,
                               0.0f};
    // The size is that of last, so three floats are copied and the w of head stays out.
    std::memcpy(last, head, sizeof(last));
    // Both emitters are set before the updates below, so the trails advance with this frame's
    // position and velocity.
    trail->SetEmitter(head, velocity);
    poly.emitterPosition = PolyTrail::Vec{head[0], head[1], head[2], 1.0f};
    poly.emitterVelocity = PolyTrail::Vec{velocity[0], velocity[1], velocity[2], 0.0f};
    poly.Update(kFrame, false);
    renderer.FramePass(kFrame, scene.camera);
    renderer.ScenePass(&scene, true, nullptr);
    fragments.PrepareFrame();
    const std::vector<TrailDraw> draws = fragments.DrawPass(&scene, 2, 0, 1);
    if (plot != nullptr && frame == frames) {
      // A strip draw leaves out its last vertex.
      for (const TrailDraw& d : draws) {
        // Example: a strip draw with a vertexCount of 9 has 10 vertices in its geometry, and all
        // 10 are plotted. The geometry is read here, before EndFrame.
        const uint32_t written = d.indexType == 0 ? d.vertexCount : d.vertexCount + 1;
        for (uint32_t v = 0; v < written; ++v) {
          CloudTrailVertex vertex;
          std::memcpy(&vertex, d.geometry + size_t{v} * sizeof(CloudTrailVertex), sizeof(vertex));
          plot->Add(vertex.position, d.part == 0 ? kQuadColour : kStripColour);
        }
      }
    }
    uint32_t quads = 0, strip = 0;
    // The conditional picks the variable to add to: part 0 counts as quads, every other part as
    // strip.
    for (const TrailDraw& d : draws) (d.part == 0 ? quads : strip) += d.vertexCount;
    const float distance = std::sqrt(head[0] * head[0] + head[1] * head[1] + (head[2] + 40.0f) * (head[2] + 40.0f));
    // Works out the detail step from the table for the report. The last step whose distance is
    // exceeded wins and the loop stops at the first that is not, so the table must be in ascending
    // order. At frame 30 the head is about 45 units away: beyond 30 but not 60, so the divisor is
    // 2.
    uint32_t divisor = 1;
    for (const TrailLodStep& s : fragments.LodTable()) {
      if (!(distance > s.distance)) break;
      divisor = s.divisor;
    }
    // Five points make four segments. The test keeps an empty trail from wrapping the unsigned
    // subtraction to a huge count.
    const uint32_t polySegments = poly.PointCount() > 1 ? poly.PointCount() - 1 : 0;
    report << Format(
        "frame %u: points %zu segments %u divisor %u %s records %zu quad vertices %u strip vertices %u; poly points %u "
        "vertices %u indices %u\n",
        frame, trail->points.size(), trail->SegmentCount(), divisor, trail->Skipped() ? "skipped" : "rebuilt",
        draws.size(), quads, strip, poly.PointCount(), PolyTrailFragmentRenderer::VerticesFor(polySegments),
        PolyTrailFragmentRenderer::IndicesFor(polySegments));
    fragments.EndFrame();
    fragments.ClearSubmissions();
  }
  return report.str();
}

// ---- weapon

class OneMaterial final : public IProjectileMaterials {
 public:
  class Set final : public IProjectileMaterialSet {
   public:
    const ProjectileMaterial* ForLayer(uint32_t) const override { return &material; }
    ProjectileMaterial material{1};
  };
  // Every call makes a new set, and no pointer to it is kept here.
  IProjectileMaterialSet* CreateLayerSet(const char*) override { return new Set(); }
};

// Every texture of an item's data is there (the draws record the texture,
// nothing reads it).
class AllTextures final : public IBeamTextures {
 public:
  // The object's own address serves as a token that is not null. It does not point to a texture
  // and must never be dereferenced as one.
  o3dTexture* Find(const ItemDataRef&, const char*) override { return reinterpret_cast<o3dTexture*>(this); }
  void Release(o3dTexture*) override {}
};

// The beam's item: its data always loaded.
struct BeamItem {
  class Unit final : public ItemDataUnit {
   public:
    // Counting does nothing because the unit is a member of BeamItem and lives exactly as long as
    // it does.
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path; }
    oStringA path;
  };
  explicit BeamItem(const char* name) {
    entry.name = name;
    // The entry points into this same object, so a copied or moved BeamItem would still refer to
    // the unit of the old one. Handles made from the entry must not outlive it either.
    entry.dataUnit = &unit;
  }
  ItemHandle Handle() { return ItemHandle::FromEntry(&entry); }
  Unit unit;
  ItemEntry entry;
};

// Fires a row of projectiles along z and holds one beam between the origin and z = 200, both on
// layer 6. The layer number given to the renderers, to the projectile scene and to DrawPass has to
// agree. The visuals are declared after their renderers and the lighting, so they are destroyed
// first.
std::string Weapon(uint32_t frames) {
  std::ostringstream report;
  Lighting lighting;
  OneMaterial materials;
  ProjectileRenderer projectiles(6, &materials, nullptr);
  projectiles.CreateResources();
  ProjectileScene pscene;
  pscene.layer = 6;
  projectiles.CreatePassData(&pscene);
  ProjectileVisualParams p{};
  p.lengthStart = 2.0f;
  p.lengthEnd = 12.0f;
  p.colourStart[0] = p.colourStart[3] = 1.0f;
  p.colourEnd[1] = p.colourEnd[3] = 1.0f;
  p.fadeTime = 0.5f;
  p.lightRangeStart = 30.0f;
  p.lightRangeEnd = 8.0f;
  p.lightColourStart[0] = p.lightColourEnd[0] = 1.0f;
  std::vector<std::unique_ptr<ProjectileVisual>> shots;
  const float speed = 600.0f;  // units per second

  AllTextures textures;
  BeamRenderer beams(6, &textures);
  beams.CreateResources();
  BeamScene bscene;
  bscene.camera[0] = 20.0f;
  beams.CreatePassData(&bscene);
  // The parameters start 8 bytes into the record, and the beam is given the record from its
  // beginning. The zero fill covers the header and each parameter not set below.
  std::vector<uint8_t> record(8 + sizeof(BeamVisualParams), 0);
  BeamVisualParams& b = *reinterpret_cast<BeamVisualParams*>(record.data() + 8);
  b.f1 = 0.2f;
  b.f2 = 0.4f;
  b.f3 = 0.8f;
  b.w0 = 0.5f;
  b.w1 = 2.0f;
  b.w2 = 1.0f;
  b.lightIntensity = 1.0f;
  b.lightFalloff = 0.5f;
  b.lightRange = 25.0f;
  for (int k = 0; k < 4; ++k) {
    b.c0[k] = 0.2f;
    b.c1[k] = 1.0f;
    b.c2[k] = 0.5f;
  }
  // A quarter of a second is 15 frames of this loop.
  b.startDelay = 0.25f;
  b.delaySwell = 1.0f;
  BeamItem item("StandInBeam");
  BeamVisual beam(&beams, &lighting, nullptr, item.Handle(), record.data(), 0, 1.0f, false);
  beam.target.translation = oVector4(0, 0, 200, 1);
  beam.Start();
  for (uint32_t frame = 1; frame <= frames; ++frame) {
    // A new shot on frames 1, 4, 7 and so on. The twentieth comes on frame 58, and after that no
    // more are made.
    if (shots.size() < 20 && frame % 3 == 1) {
      shots.push_back(std::make_unique<ProjectileVisual>(&projectiles, "StandInPulse", 1.0f, &p));
      shots.back()->Attach(&lighting);
    }
    projectiles.PrepareMaterials();
    // A shot ages before it is placed, so it first appears at z = 10 and moves 10 units a frame.
    // It is held at z = 200 after about 20 frames; from then on it is no longer submitted, but it
    // stays in the list and its light is still updated. At most seven shots are under way at once.
    for (auto& s : shots) {
      s->age += kFrame;
      s->transform.translation = oVector4(0, 0, std::min(200.0f, speed * s->age), 1);
      s->UpdateLight();
      if (s->transform.translation.Lane(2) < 200.0f) s->Submit(&pscene);
    }
    projectiles.PreparePass(&pscene);
    const std::vector<ProjectileDraw> draws = projectiles.DrawPass(&pscene, 6);
    uint32_t drawn = 0;
    // Muzzle draws add nothing, so the number reported is that of the projectiles' own instances.
    for (const ProjectileDraw& d : draws) drawn += d.muzzle ? 0 : d.instances;
    report << Format("frame %u: projectiles %u", frame, drawn);
    if (drawn > 0) {
      ProjectileInstance first;
      // The pass data has to be read before ClearPassLists below. Testing the drawn count first
      // avoids copying from an empty list.
      std::memcpy(&first, projectiles.PassData(&pscene)->instances.data(), sizeof(first));
      report << Format(" head z %.3f tail z %.3f colour (%.3f, %.3f)", first.head[2], first.tail[2], first.colour[0],
                       first.colour[1]);
    }
    projectiles.ClearPassLists();
    // The scene moves the beam's clock itself, and does so before Update, so the first frame
    // already shows 1/60 s.
    beam.time += kFrame;
    beam.Update();
    beam.Submit(&bscene);
    beams.UpdatePass(&bscene);
    const std::vector<BeamDraw> beamDraws = beams.DrawPass(&bscene, 6);
    // The entry belongs to the renderer's pass data and is used only up to EndPass. If the beam
    // has no entry in a frame, the line simply lacks its beam part; an entry without a light
    // prints a range of 0.0.
    const BeamEntry* entry = beams.PassData(&bscene)->Find(&beam);
    if (entry != nullptr) {
      const BeamInstance& i = entry->instance;
      report << Format("; beam t %.3f width %.3f colour (%.3f, %.3f, %.3f, %.3f) light range %.1f batches %zu",
                       i.shape[0], i.shape[2], i.colour[0], i.colour[1], i.colour[2], i.colour[3],
                       entry->light.Get() != nullptr ? entry->light.Get()->range : 0.0f, beamDraws.size());
    }
    report << "\n";
    beams.EndPass();
    beams.Advance(kFrame);
  }
  beam.Stop();
  return report.str();
}

// ---- decal

class FixedRandom final : public IDecalRandom {
 public:
  float Uniform(float low, float high) override { return 0.5f * (low + high); }
  // Steps through the values in turn: four calls with a bound of 4 give 0, 1, 2, 3 and the fifth
  // gives 0 again. One counter serves all bounds, and a bound of 0 returns 0 without a division
  // and without advancing it.
  uint32_t Below(uint32_t bound) override { return bound > 0 ? next++ % bound : 0; }
  uint32_t next = 0;
};

class Target final : public DamageDecalOwner {
 public:
  void GetDecalTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // The owner stands still at z = 50, so a point at world z = 49 is at z = -1 in its space.
    out->translation = oVector4(0, 0, 50, 1);
  }
  uint32_t DecalKind() const override { return 0; }
};

// Puts single hits and one sweeping trail on a fixed owner and reports what the service would
// draw. The settings, quality and trail pool are given before the trail is created.
std::string Decal(uint32_t frames, Plot* plot) {
  std::ostringstream report;
  FixedRandom random;
  DamageDecalsService decals(&random);
  std::vector<uint8_t> data(DamageDecalsService::kDataBytes, 0);
  const float sizes[3] = {1.0f, 1.0f, 0.5f};  // minimum, maximum, merge threshold
  const uint16_t cells = 4;
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    // Builds the settings block by hand: after 8 bytes comes one record of 32 bytes per kind, with
    // the three sizes at its start and the 16-bit cell count at byte 20. For kind 1 that is bytes
    // 40 and 60. All kinds get the same values.
    std::memcpy(data.data() + 8 + 32 * k, sizes, sizeof(sizes));
    std::memcpy(data.data() + 8 + 32 * k + 20, &cells, 2);
  }
  decals.ReadSettings(data.data(), data.size(), "StandInDecals");
  decals.SetQuality(4, true);
  decals.SetTrailPool(2);
  Target target;
  DecalTrailHandle* sweep = decals.CreateDecalTrail(&target, nullptr);
  for (uint32_t frame = 1; frame <= frames; ++frame) {
    if (frame % 10 == 0) {
      // Two hits in one place: the second merges into the first.
      const float x = static_cast<float>(frame / 20) * 3.0f;
      for (int k = 0; k < 2; ++k) {
        decals.AddSingleDamageDecal(oVector4(x, 0, -1, 1), oVector4(0, 0, -1, 0), oVector4(1, 0, 0, 0), &target);
      }
    }
    // The sweep moves half a unit a frame, from x = -9.5 on frame 1 to x = 0 on frame 20.
    const float s = static_cast<float>(frame) * 0.5f;
    if (sweep != nullptr) sweep->AddPointWorld(oVector4(s - 10.0f, 1.0f, 49.0f, 1), oVector4(0, 0, -1, 0));
    decals.FrameUpdate(kFrame);
    const std::vector<SingleDecalInstance> singles = decals.DrawKind(0);
    const std::vector<DecalTrailInstance> trails = decals.DrawTrails(0);
    const DecalTrail& t = decals.TrailGroupOf(&target)->trails[0];
    // The points drawn: from the start index to the newest.
    const uint32_t points = (t.writeIndex + t.capacity - t.startIndex) % t.capacity;
    uint32_t segments = 0;
    for (const DecalTrailInstance& i : trails) segments += i.mesh != nullptr ? i.mesh->segmentCount : 0;
    if (plot != nullptr && frame == frames) {
      // A single decal's centre is its instance's fourth row; a trail's
      // corners are in its owner's space, moved by its instance's rows.
      for (const SingleDecalInstance& d : singles) plot->Add(&d.rows[12], kDecalColour);
      for (const DecalTrailInstance& i : trails) {
        if (i.mesh == nullptr) continue;
        for (uint32_t k = 0; k < i.mesh->segmentCount && k < i.mesh->segments.size(); ++k) {
          for (const float* c : i.mesh->segments[k].corners) {
            float world[3];
            for (int a = 0; a < 3; ++a) {
              // A row vector times the matrix: the first three rows turn and scale the corner, the
              // fourth moves it.
              world[a] = c[0] * i.rows[a] + c[1] * i.rows[4 + a] + c[2] * i.rows[8 + a] + i.rows[12 + a];
            }
            plot->Add(world, kDecalTrailColour);
          }
        }
      }
    }
    report << Format("frame %u: rings %u single decals %zu trail points %u segments %u\n", frame, decals.RingsInUse(),
                     singles.size(), points, segments);
  }
  // The trail handle is given back first, then the owner is taken out of the service. The target
  // is declared after the service and so is destroyed before it, which is why the service must not
  // keep it.
  if (sweep != nullptr) sweep->Release();
  decals.RemoveOwner(&target);
  return report.str();
}

// ---- vfx

class Effects final : public IEffectFactory {
 public:
  // No effect instances are made. Of this factory, only the transform driver has something to
  // give.
  EffectInstance* CreateInstance(const Ptr32<const uint32_t>*, uint32_t, const uint8_t*, size_t, int32_t*) override {
    return nullptr;
  }
  EffectInstance* CreateNamedInstance(const char*, const char*) override { return nullptr; }
  EffectTransformDriver* GetTransformDriver(const ToggleableActivityContainer*) const override { return driver; }
  bool GetOwnerFlag(const ToggleableActivityContainer*) const override { return false; }
  EffectTargetLink* GetTargetLink(const ToggleableActivityContainer*) const override { return nullptr; }
  EffectTransformDriver* driver = nullptr;
};

// Every name resolves to the same number, but no effect is ever loaded behind it, so the flare has
// to manage without one.
class NoEffects final : public ILensFlareEffectSource {
 public:
  uint32_t Resolve(const char*) override { return 1; }
  const LensFlareEffect* Loaded(uint32_t) const override { return nullptr; }
  void Release(uint32_t) override {}
};

class Particles final : public ILocationParticles {
 public:
  LocationParticle* CreateHandle(const char* name, const char*) override {
    // The vector owns the particles, each in its own allocation, so the pointers returned stay
    // valid when the vector grows. They end with this object, which must therefore outlive the
    // activities using them.
    handles.push_back(std::make_unique<LocationParticle>(name));
    handles.back()->AddHolder();
    return handles.back().get();
  }
  bool IsEffectAvailable(const char*) const override { return true; }
  void TransferHandle(LocationParticle*, ILocationParticles*) override {}
  void AdoptHandle(LocationParticle*) override {}
  LocationParticleLists* GetHandleLists() override { return nullptr; }
  std::vector<std::unique_ptr<LocationParticle>> handles;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The activities reach the scene's services through this lookup. The using line below brings
  // back the base class overloads that this override would otherwise hide.
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return {}; }
  ServiceRegistry registry;
};

std::string Vfx(uint32_t frames) {
  std::ostringstream report;
  // The arena and the symbol table are global. An arena that is already running is used and left
  // alone at the end; only one started here is stopped. The inner block makes the activities, the
  // container and the services go away before either is released.
  const bool arena = ResourceArena::Get() == nullptr;
  if (arena && ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) return "no arena\n";
  const bool symbols = oSymbolTable::Acquire() != nullptr;
  {
    Lighting lighting;
    NoEffects flareEffects;
    LensFlareRendererState flares(&flareEffects);
    Particles particles;
    StaticTransformDriver driver(oMatrix44::Identity());
    Effects effects;
    effects.driver = &driver;
    SubscriberHub update, handover, containers;
    Owner owner;
    // Lookups hand out a plain void pointer, so each object is cast to the very interface it is
    // registered under; with the address of the derived class the lookup could yield the wrong
    // base. All services are in place before the container and the activities are built.
    owner.registry.Register(InterfaceIdFor<IEffectFactory>(), static_cast<IEffectFactory*>(&effects));
    owner.registry.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting));
    owner.registry.Register(InterfaceIdFor<ILensFlareRenderer>(), static_cast<ILensFlareRenderer*>(&flares));
    owner.registry.Register(InterfaceIdFor<ILocationParticles>(), static_cast<ILocationParticles*>(&particles));
    owner.registry.Register(InterfaceIdFor<ApplicationPhaseHub5>(), &update);
    owner.registry.Register(InterfaceIdFor<RenderHandoverHub>(), &handover);
    ToggleableActivityContainer container(&owner, &containers, "StandInMuzzle", oSymbol());
    VfxPointLightDefinition light{};
    light.light.colour[0] = light.light.colour[1] = 1.0f;
    light.light.intensity = 1.0f;
    light.light.range = 20.0f;
    light.light.animator.exponent = 1.0f;
    light.lifetime = 0.5f;
    VfxLensFlareDefinition flare{};
    flare.flare.valueAtHigh = 1.0f;
    flare.referenceIntensity = 100.0f;
    flare.scale = 1.0f;
    struct ParticleBlock {
      VfxParticleDefinition d;
      // Room for 15 characters and the terminator; "StandInSparks" needs 14 bytes.
      char name[16];
    } particle{};
    std::strcpy(particle.name, "StandInSparks");
    particle.d.effect = ResourceArena::Get()->OffsetOf(particle.name);
    // The effect name is stored as an arena offset, so definition and name are placed together in
    // arena memory. The offset is taken again after the copy, since it must lead to the name
    // inside the copied block.
    auto* particleCopy = static_cast<ParticleBlock*>(ResourceArena::Get()->Allocate(sizeof(ParticleBlock), 16));
    std::memcpy(particleCopy, &particle, sizeof(particle));
    particleCopy->d.effect = ResourceArena::Get()->OffsetOf(particleCopy->name);
    // Sizes are passed in 32-bit words, hence the division by 4. The light and flare definitions
    // stay on the stack and are declared before the activities, so they outlive them.
    VFXPointLightActivity a(&container, reinterpret_cast<const uint32_t*>(&light), sizeof(light) / 4);
    VFXLensFlareActivity b(&container, reinterpret_cast<const uint32_t*>(&flare), sizeof(flare) / 4);
    VFXContinuousParticleActivity c(&container, reinterpret_cast<const uint32_t*>(particleCopy),
                                    sizeof(ParticleBlock) / 4);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
      if (frame == 1) {
        a.StartAll();
        b.StartAll();
        c.StartAll();
        report << "frame 1: started\n";
      }
      float dt = kFrame;
      // The update hub runs before the handover hub in every frame, and the states are read after
      // both.
      update.Run(&dt);
      handover.Run(&dt);
      const PointLightEntry* l = a.Light();
      // The inner Format returns a temporary string; it lives until the end of the whole
      // statement, so its c_str is still valid while the outer call reads it.
      report << Format("frame %u: light %s%s flare %s particle %s\n", frame, l != nullptr ? "on" : "off",
                       l != nullptr ? Format(" range %.1f remaining %.3f", l->range, a.Remaining()).c_str() : "",
                       b.Flare() != nullptr ? "on" : "off", c.Particle() != nullptr ? "on" : "off");
    }
    a.StopAll();
    b.StopAll();
    c.StopAll();
    float dt = kFrame;
    // One more handover after the stops, so its subscribers run once with the activities stopped
    // before the particle block is freed.
    handover.Run(&dt);
    ResourceArena::Get()->Free(particleCopy);
  }
  if (symbols) oSymbolTable::ReleaseGlobal();
  if (arena) ResourceArena::Stop();
  return report.str();
}

}  // namespace weapon_scenes

// Returns false with the reason in *error for an unknown scene, a picture asked of a scene that
// has none, or a PNG that could not be written. In the first two cases *out is left untouched; in
// the last it already holds the report.
bool RunWeaponScene(const WeaponSceneOptions& options, std::string* out, std::string* error) {
  const std::string& s = options.scene;
  std::string body;
  weapon_scenes::Plot plot;
  // A null plot tells the scene functions to collect no points.
  weapon_scenes::Plot* wanted = options.png.empty() ? nullptr : &plot;
  // Tested before any scene runs, so the request fails at once. An unknown scene name together
  // with a PNG path also gets this message, not the one further down.
  if (wanted != nullptr && s != "trail" && s != "decal") {
    *error = "the weapon scene '" + s + "' has no picture (trail, decal)";
    return false;
  }
  if (s == "trail") {
    body = weapon_scenes::Trail(options.frames, wanted);
  } else if (s == "weapon") {
    body = weapon_scenes::Weapon(options.frames);
  } else if (s == "decal") {
    body = weapon_scenes::Decal(options.frames, wanted);
  } else if (s == "vfx") {
    body = weapon_scenes::Vfx(options.frames);
  } else {
    *error = "unknown weapon scene '" + s + "' (trail, weapon, decal, vfx)";
    return false;
  }
  *out = "particleview: weapon scene " + s + ", " + std::to_string(options.frames) + " frames at 1/60 s\n" + body;
  if (wanted != nullptr) {
    const std::vector<uint8_t> picture = plot.Picture();
    if (!WriteRgbaPngFile(options.png, weapon_scenes::Plot::kSize, weapon_scenes::Plot::kSize, picture.data(), error)) {
      return false;
    }
    *out += "picture: " + std::to_string(plot.dots.size()) + " points plotted into " + options.png + "\n";
  }
  return true;
}
