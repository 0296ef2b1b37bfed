// libFuzzer target for the six VFX activities of effect containers (point
// light, lens flare, continuous particles, cloud trail, paired and one-shot
// sound) over any definition: the input picks the class and gives the
// block's words (a word with its top bit set becomes a slot into the block
// itself, the bytes left are its text). The activity is made in a container
// whose owner offers an effect factory (driver and link), lighting, a flare
// renderer, particles, a trail renderer and a sound factory, run through
// its render side, started, updated, stopped and run until it may be
// destroyed. Nothing may read outside the block, and a refused definition
// must make nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/effects/effect_factory.h"
#include "game/effects/toggleable_activity_container.h"
#include "game/effects/trail_renderer.h"
#include "game/effects/vfx_module.h"
#include "game/effects/vfx_render_activities.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace vfx_activity_fuzz {

constexpr uint32_t kMaxWords = 64;
// Zero bytes kept behind the 64 words, which are all the input can fill. A slot can point as far
// in as byte 255, so a text or a small struct read from there still has the pad before the end of
// the 512-byte block.
constexpr uint32_t kPadBytes = 256;
constexpr uint32_t kBlockBytes = kMaxWords * 4 + kPadBytes;

// The transform stays the identity on every frame, because Advance moves nothing.
class Driver final : public EffectTransformDriver {
 public:
  const oMatrix44* GetTransform() const override { return &matrix; }
  void Advance(float) override {}
  oMatrix44 matrix = oMatrix44::Identity();
};

// A target that does not end by itself: IsFinished stays false, so an activity linked to it has to
// be ended by StopAll.
class Link final : public EffectTargetLink {
 public:
  uint32_t Colour() const override { return colour; }
  oVector4 ScaleA() const override { return oVector4(a, 0, 0, 0); }
  oVector4 ScaleB() const override { return oVector4(b, 0, 0, 0); }
  void SetTransform(const oMatrix44&) override {}
  bool IsFinished() const override { return false; }
  void Stop() override {}
  uint32_t colour = 0xFFFFFFFFu;
  float a = 1.0f;
  float b = 1.0f;
};

// Makes no effect instances, and hands out the driver and link that World owns. Both pointers are
// borrowed and stay null until World's constructor sets them.
class Effects final : public IEffectFactory {
 public:
  EffectInstance* CreateInstance(const Ptr32<const uint32_t>*, uint32_t, const uint8_t*, size_t, int32_t*) override {
    return nullptr;
  }
  EffectInstance* CreateNamedInstance(const char*, const char*) override { return nullptr; }
  EffectTransformDriver* GetTransformDriver(const ToggleableActivityContainer*) const override { return driver; }
  bool GetOwnerFlag(const ToggleableActivityContainer*) const override { return false; }
  EffectTargetLink* GetTargetLink(const ToggleableActivityContainer*) const override { return link; }
  Driver* driver = nullptr;
  Link* link = nullptr;
};

class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  LightHandle<PointLightEntry> AddPointLight(const PointLightDescription* description) override {
    // Each entry is allocated on its own, so the address inside a returned handle stays valid when
    // the vector grows. A null description still adds an entry, left unfilled, and so still counts
    // in the refusal check.
    entries.push_back(std::make_unique<PointLightEntry>());
    if (description != nullptr) entries.back()->Fill(*description, 0.5f);
    return LightHandle<PointLightEntry>(entries.back().get());
  }
  std::vector<std::unique_ptr<PointLightEntry>> entries;
};

// Every name resolves to id 1 but Loaded gives null, so flares run with an effect that is known
// and not there yet.
class FlareEffects final : public ILensFlareEffectSource {
 public:
  uint32_t Resolve(const char*) override { return 1; }
  const LensFlareEffect* Loaded(uint32_t) const override { return nullptr; }
  void Release(uint32_t) override {}
};

class Particles final : public ILocationParticles {
 public:
  LocationParticle* CreateHandle(const char* effectName, const char*) override {
    // The list owns the handle and the caller gets a bare pointer, so the list may be cleared only
    // once the activity that asked is gone.
    handles.push_back(std::make_unique<LocationParticle>(effectName));
    handles.back()->AddHolder();
    return handles.back().get();
  }
  bool IsEffectAvailable(const char*) const override { return true; }
  void TransferHandle(LocationParticle*, ILocationParticles*) override {}
  void AdoptHandle(LocationParticle*) override {}
  LocationParticleLists* GetHandleLists() override { return nullptr; }
  std::vector<std::unique_ptr<LocationParticle>> handles;
};

class Trails final : public ITrailRenderer {
 public:
  void AddHandle(TrailHandle*) override {}
  void RemoveHandle(TrailHandle*) override {}
  TrailHandle* CreateCloudTrail(uint32_t row, const void* params, bool) override {
    // A check on the activity, not on the input: whatever the definition holds, a trail may be
    // asked for only in row 1 or 2 and with parameters.
    if (row < 1 || row > 2 || params == nullptr) std::abort();
    handles.push_back(std::make_unique<TrailHandle>(TrailHandle{nullptr, row}));
    return handles.back().get();
  }
  void DetachTrail(TrailHandle*, bool) override {}
  void DestroyAllTrails() override {}
  void SetRowEnabled(uint32_t, bool) override {}
  void SetLifetimeScale(float) override {}
  void SetRayMarchSteps(int32_t) override {}
  void SetLodTable(const std::vector<TrailLodStep>&) override {}
  std::vector<std::unique_ptr<TrailHandle>> handles;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The registry deals in untyped pointers. The using line below keeps the base class's other
  // overloads visible, which this override would hide.
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return {}; }
  ServiceRegistry registry;
};

// The services one activity can look up, built once and shared by all inputs. What an input leaves
// in the lists must therefore be cleared before the next one is judged.
struct World {
  World() {
    FrameworkEarlySetUp();
    // The symbol table is acquired only if the arena started. On failure the constructor leaves
    // early with block null, and the target aborts.
    started = ResourceArena::Start(16) == ResourceArena::StartResult::kStarted && oSymbolTable::Acquire() != nullptr;
    if (!started) return;
    block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(kBlockBytes, 16));
    VfxModule::StartUp();
    effects.driver = &driver;
    effects.link = &link;
    // The cast to the interface comes before the pointer loses its type, so a look-up gets back
    // the address of that very base.
    owner.registry.Register(InterfaceIdFor<IEffectFactory>(), static_cast<IEffectFactory*>(&effects));
    owner.registry.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting));
    owner.registry.Register(InterfaceIdFor<ILensFlareRenderer>(), static_cast<ILensFlareRenderer*>(&flares));
    owner.registry.Register(InterfaceIdFor<ILocationParticles>(), static_cast<ILocationParticles*>(&particles));
    owner.registry.Register(InterfaceIdFor<ITrailRenderer>(), static_cast<ITrailRenderer*>(&trails));
    owner.registry.Register(InterfaceIdFor<ApplicationPhaseHub5>(), &update);
    owner.registry.Register(InterfaceIdFor<RenderHandoverHub>(), &handover);
  }
  // The update hub runs before the render handover, so the handover sees the state of the same
  // frame.
  void Frame(float dt) {
    update.Run(&dt);
    handover.Run(&dt);
  }
  bool started = false;
  uint32_t* block = nullptr;
  Driver driver;
  Link link;
  Effects effects;
  Lighting lighting;
  // Declared before flares, which takes its address, so it is built first and destroyed last.
  FlareEffects flareEffects;
  LensFlareRendererState flares{&flareEffects};
  Particles particles;
  Trails trails;
  SubscriberHub update;
  SubscriberHub handover;
  SubscriberHub containers;
  Owner owner;
};

// The order decides which class an input picks, and the range 0 to 5 in the target must follow the
// number of names.
const char* const kClasses[] = {"VFXPointLightActivity",   "VFXLensFlareActivity", "VFXContinuousParticleActivity",
                                "VFXOneShotAudioActivity", "VFXAudioPairActivity", "VFXPolyTrailActivity"};

// Times 33 plus the character, with ASCII capitals lowered and wrapping at 32 bits. "VF" gives
// 5381 * 33 + 118 = 177691, then 177691 * 33 + 102 = 5863905. It must match the key the factories
// are found by, or the target aborts.
uint32_t KeyOf(const char* name) {
  uint32_t h = 5381;
  for (const char* c = name; *c != '\0'; ++c) h = h * 33 + static_cast<uint32_t>(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
  return h;
}

}  // namespace vfx_activity_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vfx_activity_fuzz;  // NOLINT: the target's own pieces
  static World world;
  if (!world.started || world.block == nullptr) std::abort();
  FuzzedDataProvider input(data, size);
  // The provider takes integers from the end of the input: a last byte of 8 gives 8 % 6 = 2, the
  // continuous particles. An exhausted input gives the lowest value.
  const char* name = kClasses[input.ConsumeIntegralInRange<size_t>(0, 5)];
  ActivityFactory* factory = FindActivityFactory(KeyOf(name));
  if (factory == nullptr) std::abort();
  const uint32_t words = input.ConsumeIntegralInRange<uint32_t>(0, kMaxWords);
  uint32_t* memory = world.block;
  std::memset(memory, 0, kBlockBytes);
  memory[0] = KeyOf(name);
  const uint32_t blockOffset = Ptr32<const uint32_t>(memory).Offset();
  for (uint32_t i = 1; i < words; ++i) {
    const uint32_t word = input.ConsumeIntegral<uint32_t>();
    // The low byte is the slot's byte offset, with no alignment: 0x80000105 becomes blockOffset +
    // 5.
    memory[i] = (word & 0x80000000u) != 0 ? blockOffset + (word & 0xFFu) % (kMaxWords * 4) : word;
  }
  const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
  if (words < kMaxWords) {
    // The text is cut to the words left: with 60 words used, 16 bytes fit. No terminator is
    // written; a text that fills the room ends at the pad's zeros.
    const size_t room = (kMaxWords - words) * 4;
    std::memcpy(memory + words, rest.data(), rest.size() < room ? rest.size() : room);
  }
  // Emptied here, when the last input's container is already gone, so that the refusal check
  // counts only what this activity makes.
  world.lighting.entries.clear();
  world.particles.handles.clear();
  world.trails.handles.clear();
  {
    ToggleableActivityContainer container(&world.owner, &world.containers, "FuzzContainer", oSymbol());
    Activity* activity = factory->Create(&container, memory, words);
    if (activity == nullptr) std::abort();
    const float dt = 1.0f / 30.0f;
    // One frame before the question of readiness, so that the render side has run on the
    // definition. An activity that is still not ready is not started, but is stopped and destroyed
    // all the same.
    world.Frame(dt);
    ReadinessReporter reporter(true);
    if (activity->IsReadyToStart(reporter)) activity->StartAll();
    for (int frame = 0; frame < 3; ++frame) world.Frame(dt);
    (void)activity->IsBlocking();
    (void)activity->GetFloat();
    (void)activity->GetInt();
    activity->StopAll();
    // Bounded, so an activity that does not become ready to destroy cannot hang the run; it is
    // destroyed after three frames anyway.
    for (int frame = 0; frame < 3 && !activity->IsReadyToDestroy(reporter); ++frame) world.Frame(dt);
    // A refused definition makes nothing.
    const auto* render = dynamic_cast<const VfxRenderActivity*>(activity);
    // Asked before Destroy, while the activity can still be read. A class that is not a
    // VfxRenderActivity gives a null cast and skips the check.
    if (render != nullptr && render->RefusedReason() != nullptr &&
        (!world.lighting.entries.empty() || !world.particles.handles.empty() || !world.trails.handles.empty() ||
         !world.flares.Records().Flares().empty())) {
      std::abort();
    }
    activity->Destroy();
  }
  // The flare records live in World, so they are dropped after the container's scope has ended;
  // left-over flares would fail a later refused definition.
  world.flares.Records().Discard();
  return 0;
}
