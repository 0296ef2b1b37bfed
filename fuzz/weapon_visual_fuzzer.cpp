// libFuzzer target for the weapons' visual records: the first byte picks a
// projectile record (116 bytes) or a beam record (8 bytes, then its
// 252-byte block; the byte's next two bits the mode, then the variant);
// the record is checked, and an accepted one drives a visual through a few
// passes: projectiles fly and flash at the muzzle, beams run through their
// envelope and batches. Nothing may read or write past the instance
// buffers, and a refused record draws nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodyrender/render_services.h"
#include "game/effects/beam_renderer.h"
#include "game/effects/projectile_renderer.h"
#include "game/interfaces/item_database.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace weapon_visual_fuzz {

class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  LightHandle<BeamLightEntry> AddBeamLight() override {
    beams.push_back(std::make_unique<BeamLightEntry>());
    return LightHandle<BeamLightEntry>(beams.back().get());
  }
  std::vector<std::unique_ptr<BeamLightEntry>> beams;
};

class Set final : public IProjectileMaterialSet {
 public:
  const ProjectileMaterial* ForLayer(uint32_t) const override { return &material; }
  ProjectileMaterial material{3};
};

class Materials final : public IProjectileMaterials {
 public:
  IProjectileMaterialSet* CreateLayerSet(const char*) override { return new Set(); }
};

// Every texture of an item's data is there (the draws record the texture,
// nothing reads it).
class Textures final : public IBeamTextures {
 public:
  o3dTexture* Find(const ItemDataRef&, const char*) override { return reinterpret_cast<o3dTexture*>(this); }
  void Release(o3dTexture*) override {}
};

// The beam's item: its data always loaded.
struct BeamItem {
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path; }
    oStringA path;
  };
  explicit BeamItem(const char* name) {
    entry.name = name;
    entry.dataUnit = &unit;
  }
  ItemHandle Handle() { return ItemHandle::FromEntry(&entry); }
  Unit unit;
  ItemEntry entry;
};

struct World {
  World() {
    FrameworkEarlySetUp();
    started = ResourceArena::Start(16) == ResourceArena::StartResult::kStarted && oSymbolTable::Acquire() != nullptr;
    if (started) record = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(512, 16));
  }
  bool started = false;
  uint8_t* record = nullptr;
};

}  // namespace weapon_visual_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace weapon_visual_fuzz;  // NOLINT: the target's own pieces
  static World world;
  if (!world.started || world.record == nullptr) std::abort();
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const uint8_t* rest = data + 1;
  const size_t bytes = size - 1;
  std::memset(world.record, 0, 512);
  std::memcpy(world.record, rest, bytes < 512 ? bytes : 512);
  Lighting lighting;
  const char* reason = nullptr;
  if ((pick & 1u) == 0) {
    const ProjectileVisualParams* params = CheckProjectileVisualParams(world.record, bytes, &reason);
    if (params == nullptr) return 0;
    Materials materials;
    ProjectileRenderer renderer(0, &materials, nullptr);
    ProjectileScene scene;
    renderer.CreatePassData(&scene);
    renderer.CreateResources();
    ProjectileVisual visual(&renderer, "Fuzz", 1.0f, params);
    visual.Attach(&lighting);
    renderer.PrepareMaterials();
    for (int frame = 0; frame < 4; ++frame) {
      visual.age += 0.25f;
      visual.transform.translation = oVector4(0, 0, 10.0f * static_cast<float>(frame), 1);
      visual.UpdateLight();
      visual.Submit(&scene);
      MuzzleFlashEntry muzzle;
      muzzle.age = visual.age;
      muzzle.params = params;
      renderer.SubmitMuzzle(&scene, muzzle);
      renderer.PreparePass(&scene);
      const std::vector<ProjectileDraw> draws = renderer.DrawPass(&scene, 0);
      const ProjectilePassData& pass = *renderer.PassData(&scene);
      for (const ProjectileDraw& d : draws) {
        const uint32_t capacity = d.muzzle ? pass.muzzleCapacity : pass.instanceCapacity;
        if (d.firstInstance + d.instances > capacity) std::abort();
      }
      renderer.ClearPassLists();
    }
    visual.Detach();
    return 0;
  }
  if (bytes < 8) return 0;
  const BeamVisualParams* block = CheckBeamVisualParams(world.record + 8, bytes - 8, &reason);
  if (block == nullptr) return 0;
  Textures textures;
  BeamRenderer renderer(0, &textures);
  BeamScene scene;
  renderer.CreatePassData(&scene);
  renderer.CreateResources();
  const uint32_t mode = (pick >> 1) & 3u;
  // Mode 2 takes the record itself as its block: the same bytes 8 later.
  BeamItem item("Fuzz");
  BeamVisual beam(&renderer, &lighting, nullptr, item.Handle(), mode == 2 ? world.record + 8 : world.record,
                  mode > 2 ? 0 : mode, 2.0f, (pick & 8u) != 0);
  beam.Start();
  for (int frame = 0; frame < 6; ++frame) {
    beam.time += 0.5f;
    beam.overrideFlag = frame == 3 ? 1 : 0;
    beam.Update();
    beam.Submit(&scene);
    renderer.UpdatePass(&scene);
    (void)renderer.DrawPass(&scene, 0);
    renderer.EndPass();
    renderer.Advance(0.5f);
  }
  beam.Stop();
  return 0;
}
