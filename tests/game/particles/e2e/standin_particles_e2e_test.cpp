// The stand-in objects with their particles for 300 frames at a fixed step:
// the base overlay compiled from StandInBase.xml and StandInVfx.xml, the
// root's location particles, distance rules and effect factory, and the
// child's smoke, burst waves and one-shot burst on a fake rig. The graphics
// manager is a fake whose particle renderer appears only after the first
// frames (as the real one does once its pipeline is built); the effects are
// small written effects found by name.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/graphics_manager.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "game/effects/vfx_module.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/particles/activities/particles_module.h"
#include "game/particles/location_particles_component.h"
#include "game/particles/particle_effect_rules_component.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/platform/thread_context.h"
#include "tests/game/gameflow/standin_world.h"
#include "tools/particlewriter/particle_writer.h"

namespace particles_e2e {
namespace {

// The rig the child's particles sit on, in place of the child's kinematic
// rig (whose resource this world does not load): "Beacon" 4 m up, "Muzzle"
// 20 m ahead.
class FakeRig final : public ComponentBase, public IKinematicRig {
 public:
  FakeRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    beacon_.local.translation = oVector4(0.0f, 4.0f, 0.0f, 1.0f);
    beacon_.partWorld = &world_;
    muzzle_.local.translation = oVector4(0.0f, 0.0f, 20.0f, 1.0f);
    muzzle_.partWorld = &world_;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "Beacon") == 0) return &beacon_;
    if (std::strcmp(name, "Muzzle") == 0) return &muzzle_;
    return nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return world_; }

 private:
  oMatrix44 world_ = oMatrix44::Identity();
  KinematicOutput beacon_;
  KinematicOutput muzzle_;
};

template <class Access>
class EffectsHub final : public Access {
 public:
  uint32_t GetInterfaceId() const override { return 0; }
  bool IsValid() const override { return true; }
  SubscriberHub& Hub() override { return hub; }
  SubscriberHub hub;
};

class RenderAccess final : public IParticleRenderAccess {
 public:
  uint32_t GetInterfaceId() const override { return 0; }
  bool IsValid() const override { return true; }
  ParticleManager* GetParticleRenderer() const override { return manager; }
  JobQueue* GetEffectsQueue() const override { return nullptr; }
  ParticleManager* manager = nullptr;
};

std::map<std::string, const ParticleEffectHeader*>& Effects() {
  static std::map<std::string, const ParticleEffectHeader*> effects;
  return effects;
}
const ParticleEffectHeader* FindWritten(ResourceObject*, const char* name) {
  auto it = Effects().find(name);
  return it != Effects().end() ? it->second : nullptr;
}

// One emitter: a continuous one (rate a second, particles living `life`
// seconds) or a single burst of `rate` particles.
ParticleEffectSource Written(float rate, float life, bool burst) { return OneEmitterEffectSource(rate, life, burst); }

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class StandInParticlesRun : public standin_test::StandInWorld {
 protected:
  void SetUp() override {
    StandInWorld::SetUp();
    // This thread is the RunLoop's (handles are made only there and on the
    // "Render" thread).
    savedBit_ = ThreadContext::Current().jobThreadBit;
    ThreadContext::Current().jobThreadBit = 0;
    gRunLoopThreadMask = 1u;
    ParticlesModule::StartUp();
    VfxModule::StartUp();
    Particles::StartUp(1024 * 3104, nullptr, 0);
    Particles::SetEffectFinder(&FindWritten);
    Effects().clear();
    Write("StandInSmoke", Written(20.0f, 0.5f, false));
    Write("StandInBurst", Written(8.0f, 0.8f, true));
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &activityHub_);
    global_.Register(InterfaceIdFor<IParticleRenderAccess>(), static_cast<IParticleRenderAccess*>(&access_));
    global_.Register(InterfaceIdFor<IGeneralEffectsHub>(), static_cast<IGeneralEffectsHub*>(&general_));
    global_.Register(InterfaceIdFor<IFirstEffectsHub>(), static_cast<IFirstEffectsHub*>(&first_));
    global_.Register(InterfaceIdFor<ISecondEffectsHub>(), static_cast<ISecondEffectsHub*>(&second_));
  }
  void TearDown() override {
    if (root_.IsSet() && root_.GetState() != NetObjectRecord::kNoObject) {
      root_.KillObject(0);
      FramesUntil([&] { return root_.GetState() == NetObjectRecord::kNoObject; });
    }
    root_.Reset();
    factory_.reset();
    system_.reset();
    if (access_.manager != nullptr) {
      access_.manager->CompleteFrame();
      access_.manager->PostAdvance();
      delete access_.manager;
    }
    Particles::SetEffectFinder(nullptr);
    Particles::ShutDown();
    for (void* p : arena_) ResourceArena::Get()->Free(p);
    VfxModule::ShutDown();
    ParticlesModule::ShutDown();
    gRunLoopThreadMask = 0;
    ThreadContext::Current().jobThreadBit = savedBit_;
    activityHub_.ReleaseLists();
    for (SubscriberHub* hub : {&general_.hub, &first_.hub, &second_.hub}) hub->ReleaseLists();
    StandInWorld::TearDown();
  }

  void Write(const char* name, const ParticleEffectSource& source) {
    ParticleEffectImage image;
    std::string why;
    ASSERT_TRUE(WriteParticleEffect(source, &image, &why)) << why;
    PlacedParticleEffect placed;
    oStringA message;
    const bool fixed = PlaceParticleEffect(image, name, &placed, &message);
    arena_.push_back(placed.block);
    arena_.push_back(placed.header);
    ASSERT_TRUE(fixed) << message.Text();
    Effects()[name] = placed.header;
  }

  // A frame of the world, then the graphics manager's effects hubs and the
  // particle renderer's end of frame.
  void ParticleFrame() {
    Frame();
    float dt = kStep;
    if (!activityHub_.IsIdle()) activityHub_.Run(&dt);
    if (frame_ == kRendererFrame) access_.manager = new ParticleManager;
    EffectsHubArgument argument{nullptr, kStep};
    for (SubscriberHub* hub : {&general_.hub, &first_.hub, &second_.hub}) {
      if (!hub->IsIdle()) hub->Run(&argument);
    }
    if (access_.manager != nullptr) {
      access_.manager->PostAdvance();
      access_.manager->CompleteFrame();
    }
  }
  template <class Done>
  bool ParticleFramesUntil(Done done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) ParticleFrame();
    return done();
  }

  LocationParticleService* Service() const {
    auto* root = GameObject::FromHandle(root_);
    if (root == nullptr) return nullptr;
    for (ComponentBase* component : root->Components()) {
      if (auto* particles = dynamic_cast<LocationParticlesComponent*>(component)) return &particles->Service();
    }
    return nullptr;
  }
  ParticleEffectRulesComponent* Rules() const {
    auto* root = GameObject::FromHandle(root_);
    if (root == nullptr) return nullptr;
    for (ComponentBase* component : root->Components()) {
      if (auto* rules = dynamic_cast<ParticleEffectRulesComponent*>(component)) return rules;
    }
    return nullptr;
  }
  // The live handles of an effect.
  std::vector<LocationParticle*> Live(const char* effect) const {
    std::vector<LocationParticle*> out;
    for (LocationParticle* h : Service()->GetHandleLists()->live) {
      if (std::strcmp(h->effectName.Text(), effect) == 0) out.push_back(h);
    }
    return out;
  }
  size_t Emitting(const char* effect) const {
    size_t n = 0;
    for (LocationParticle* h : Live(effect)) n += h->instance != nullptr && h->instance->stopped == 0 ? 1 : 0;
    return n;
  }
  std::vector<int> FramesEntering(const std::string& state) const {
    std::vector<int> frames;
    for (const Line& line : lines_) {
      if (line.text == "State machine 'TickTock' entering '" + state + "'") frames.push_back(line.frame);
    }
    return frames;
  }

  static constexpr int kRendererFrame = 5;
  static constexpr int kFrames = 300;
  ComponentType<FakeRig> rigType_{"KinematicRig", 4};
  SubscriberHub activityHub_;
  int32_t savedBit_ = -1;
  RenderAccess access_;
  EffectsHub<IGeneralEffectsHub> general_;
  EffectsHub<IFirstEffectsHub> first_;
  EffectsHub<ISecondEffectsHub> second_;
  std::vector<void*> arena_;
};

TEST_F(StandInParticlesRun, TheChildsSmokeBurstsAndRulesRunForThreeHundredFrames) {
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(CompileObjectPackSources({standin_test::StandInSource(), ReadFile(STANDIN_VFX_SOURCE)}, out, &error))
      << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/StandInBase"));
  ASSERT_EQ(MountFile("StandInBase"), 2) << Note();
  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
  ASSERT_NE(prototype, nullptr);
  root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
  ASSERT_TRUE(root_.IsSet());
  GameObject::FromHandle(root_)->SetOverrides(this);
  GameObject::FromHandle(root_)->GoLive();
  ASSERT_NE(Service(), nullptr);
  auto* spawner = static_cast<IPrototypeSpawner*>(global_.FindNewest(InterfaceIdFor<IPrototypeSpawner>()));
  ASSERT_NE(spawner, nullptr);
  const GameObjectHandle child = spawner->Spawn(oStringA("StandInChild"), true, root_);
  ASSERT_TRUE(child.IsSet());
  GameObject::FromHandle(child)->GoLive();

  // What the particles show at the middle of each state the machine enters.
  struct Seen {
    std::string state;
    size_t smoke, smokeEmitting, bursts, burstInstances;
  };
  std::vector<Seen> seen;
  std::vector<std::string> summaries;
  for (int f = 0; f < kFrames; ++f) {
    ParticleFrame();
    if (frame_ % 60 == 0) summaries.push_back(Service()->SummaryLine().Text());
    for (const char* state : {"Tick", "Tock"}) {
      const std::vector<int> entered = FramesEntering(state);
      if (!entered.empty() && frame_ == entered.back() + 30) {
        size_t withInstance = 0;
        for (LocationParticle* h : Live("StandInBurst")) withInstance += h->instance != nullptr ? 1 : 0;
        seen.push_back(
            {state, Live("StandInSmoke").size(), Emitting("StandInSmoke"), Live("StandInBurst").size(), withInstance});
      }
    }
  }
  ASSERT_TRUE(child.IsLive());
  // 300 frames: Tick, Tock, Tick, Tock (the machine starts once the child is
  // live, a state lasts a second).
  ASSERT_GE(seen.size(), 4u) << ::testing::PrintToString(summaries);
  EXPECT_GT(frame_ - 1, kRendererFrame);
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.state + " at its middle");
    if (s.state == "Tick") {
      // The smoke runs at the beacon (the intermittent switch is on for its
      // first 2 s, longer than the state).
      EXPECT_EQ(s.smoke, 1u);
      EXPECT_EQ(s.smokeEmitting, 1u);
    } else {
      // The smoke was stopped with its state; the three waves' bursts and
      // the one-shot burst have their instances.
      EXPECT_EQ(s.smokeEmitting, 0u);
      EXPECT_EQ(s.bursts, 4u);
      EXPECT_EQ(s.burstInstances, 4u);
    }
  }
  // The rules component read the stand-in set (one rule for the sparks and
  // the smoke), and the smoke is placed at the beacon.
  ASSERT_NE(Rules(), nullptr);
  EXPECT_EQ(Rules()->Rules().Size(), 2u);
  EXPECT_NE(Rules()->Rules().Find(oSymbol("StandInSmoke")), nullptr);
  for (LocationParticle* h : Live("StandInSmoke")) EXPECT_EQ(h->transform.translation.Lane(1), 4.0f);
  // The summary line once a second counts what the frames made.
  ASSERT_EQ(summaries.size(), 5u);
  EXPECT_NE(summaries.back().find("Particles: handles "), std::string::npos) << summaries.back();
  EXPECT_EQ(summaries.back().find("instances 0,"), std::string::npos) << summaries.back();
  EXPECT_GT(CountLines("Particles: handles "), 0u);
}

}  // namespace
}  // namespace particles_e2e
