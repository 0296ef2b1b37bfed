// A world for the scene tests: the stand-in galaxy (for Sol's request), a
// star system made from a scripted body tree, an IKilnstar over it, the
// recording services the scene and its locations look up (rendering,
// lighting, the location container, the player and ship), the frame hubs,
// the object system, and render objects that record their phase calls.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systemscene/body_location_component.h"
#include "galaxy/systemscene/star_system_scene.h"

namespace scene_test {

inline const SystemAddress kSol(10477373803ull);

// IKilnstar over one system: the system's own reference, frames and
// rebasing; the parameter sets stored; the corrected start as set.
class FakeKilnstar final : public KilnstarParameters {
 public:
  StarSystem* system = nullptr;
  BodyFrameLocation correctedStart;  // unset: the location is kept
  double simulationTime = 0.0;
  int getSystemCalls = 0;

  StarSystemRef FindStarSystem(SystemAddress address) override { return GetStarSystem(address, 0, 0, 0); }
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) override {
    ++getSystemCalls;
    return system != nullptr && system->Address() == address ? StarSystemRef(system) : StarSystemRef();
  }
  SystemBodyRef GetReferenceBody(SystemAddress) override {
    return system != nullptr ? SystemBodyRef(system->ReferenceBody(), true) : SystemBodyRef();
  }
  void SetReference(const BodyReference& reference, oMatrix44d* result) override {
    if (system != nullptr && result != nullptr) *result = system->SetReference(reference);
  }
  void ResetReference(SystemAddress) override {}
  void AdvanceSimulationTime(float) override {}
  SystemBodyRef FindBody(BodyAddress address) override {
    return system != nullptr ? system->FindBody(address) : SystemBodyRef();
  }
  double DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) override;
  double DistanceToSystem(const BodyReference&, SystemAddress, oVector3d*) override { return 0.0; }
  float LightYearsBetween(const SystemRequestRef&, const SystemRequestRef&) override { return 0.0f; }
  BodyReference RebaseToInfluence(const BodyReference& reference) override {
    return system != nullptr ? system->RebaseToInfluence(reference) : reference;
  }
  oMatrix44d TransformBetween(const BodyReference& from, const BodyReference& to) override {
    return system != nullptr ? system->RebaseTransform(from, to) : oMatrix44d::Identity();
  }
  BodyReference UprightReference(const BodyReference& reference) override { return reference; }
  BodyReference PlaceOutsideBody(const BodyReference& reference, float, float) override {
    return correctedStart.IsSet() ? correctedStart.ToReference() : reference;
  }
  double ApproachRadius(const SystemBody&) override { return 0.0; }
  RenderTransform GetRenderTransform(const BodyReference&) override { return RenderTransform{}; }
  double GetSimulationTime() const override { return simulationTime; }
  void SetSimulationTime(double seconds) override { simulationTime = seconds; }
  void ResetSimulationTime() override { simulationTime = 0.0; }
  void CollectDistantPlanets(SystemAddress, std::vector<DistantPlanet>*, const oVector3d&, float) override {}
  const void* GetSettingsList(uint32_t, uint32_t* count) const override {
    *count = 0;
    return nullptr;
  }
  void AddSimulationUser(StarSystemSimulationRef*) override {}
  void RemoveSimulationUser(StarSystemSimulationRef*) override {}
};

class RecordingRendering final : public IRenderingService {
 public:
  bool ready = true;
  bool IsReady() const override { return ready; }
  bool LetsResourcesGo() const override { return true; }
  void SetSettingsWord(uint32_t word, float value) override { settings[word] = value; }
  bool AttachDustMoteField(DustMoteFieldRecord* field) override {
    attached.push_back(field);
    return true;
  }
  void DetachDustMoteField(DustMoteFieldRecord* field) override { detached.push_back(field); }
  void SubmitDustMoteField(DustMoteFieldRecord*, const void* context) override { submitted.push_back(context); }
  void RegisterSpeedParticles(SpeedParticleRecord*, const void* context) override {
    particleContexts.push_back(context);
  }
  void RemoveSpeedParticles(SpeedParticleRecord*) override { ++particlesRemoved; }
  bool AddRenderListener(IRenderListener* listener) override {
    listeners.push_back(listener);
    return true;
  }
  void RemoveRenderListener(IRenderListener* listener) override { std::erase(listeners, listener); }
  void SetStarTextureSize(uint32_t width, uint32_t height) override {
    starTextureSize[0] = width;
    starTextureSize[1] = height;
  }
  std::vector<IRenderListener*> listeners;
  uint32_t starTextureSize[2] = {};

  float settings[32] = {};
  std::vector<DustMoteFieldRecord*> attached, detached;
  std::vector<const void*> submitted, particleContexts;
  int particlesRemoved = 0;
};

class RecordingLighting final : public ILocationLighting, public ISceneLightingBlock {
 public:
  RecordingLighting() {
    for (float& w : block) w = 0.0f;
    block[16] = block[17] = block[18] = 1.0f;
  }
  bool ready = true;
  bool IsReady() const override { return ready; }
  void RegisterFieldRenderer(DustMoteFieldRecord* field) override { fields.push_back(field); }
  void SetEnvironmentMap(EnvironmentMap* map) override { calls.push_back(map != nullptr ? "first" : "first-null"); }
  void SetSecondaryEnvironmentMap(EnvironmentMap* map) override {
    calls.push_back(map != nullptr ? "second" : "second-null");
  }
  float* GetParameterBlock() override { return block; }

  float block[ISceneLightingBlock::kBlockWords];
  std::vector<DustMoteFieldRecord*> fields;
  std::vector<std::string> calls;
};

class FixedLocationContainer final : public ILocationContainer {
 public:
  BodyFrameLocation current;
  BodyFrameLocation GetCurrentLocation() const override { return current; }
};

// The object log's lines while it lives.
class LogLinesForTest {
 public:
  LogLinesForTest() { SetObjectLogObserver(&LogLinesForTest::Observe, this); }
  ~LogLinesForTest() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLinesForTest*>(user)->lines.push_back(line.Text());
  }
};

class GameFlow final : public IMainGameFlow {
 public:
  bool keep = false;
  bool KeepsStartPosition() const override { return keep; }
};

// Render objects that record the scene's calls and join its advance hub.
class RecordingRenderObject final : public BodyRenderObject {
 public:
  RecordingRenderObject(ComponentBase* owner, SystemBody* body);
  ~RecordingRenderObject() override;
  void Attach(ComponentBase* hubOwner) override;
  void SubscribePrimary() override;
  void SubscribeSecondary() override { Record("subscribe2"); }
  void UnsubscribePrimary() override;
  void UnsubscribeSecondary() override { Record("unsubscribe2"); }
  bool IsLoaded() override {
    Record("loaded");
    return true;
  }
  bool Build() override {
    Record("build");
    SetFlags(body_render_flags::kBuilt);
    return true;
  }
  bool Unload() override {
    Record("unload");
    return true;
  }
  bool Teardown() override {
    Record("teardown");
    ClearFlags(body_render_flags::kBuilt);
    return true;
  }
  bool OnAdvance(float frameTime);
  bool OnShift(const ForShiftMatrix& shift);

  void Record(const std::string& what);
  static std::vector<std::string>& Log();
  uint32_t kind;
  UpdateSlot advanceSlot;
  UpdateSlot shiftSlot;
  int advances = 0;
  std::vector<ForShiftMatrix> shifts;
  bool keepListed = true;
};

class RecordingFactory final : public BodyRenderObjectFactory {
 public:
  explicit RecordingFactory(uint32_t kind) : BodyRenderObjectFactory(kind) {}
  BodyRenderObject* Create(ComponentBase* owner, SystemBody* body) override {
    return new RecordingRenderObject(owner, body);
  }
};

// The body tree: star A (id 0) with planets P (1) and Q (2), a station on
// P, a ring on Q, a pair centre on Q with a moon, and a cluster on A.
struct Bodies {
  StarBody* star = nullptr;
  PlanetBody* p = nullptr;
  PlanetBody* q = nullptr;
  StationBody* station = nullptr;
  RingBody* ring = nullptr;
  PairCentreBody* pair = nullptr;
  PlanetBody* moon = nullptr;
  ClusterBody* cluster = nullptr;
};

class SceneWorld : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The system generated and linked; bodies placed (P at 1e9 m, Q at 2e9 m
  // on x); its reference set at the star when `reference`.
  void MakeSystem(bool reference = true);
  // The scene object (a StarSystemScene with the data) and optionally an
  // anchor child with a location.
  GameObject* MakeScene(const StarSystemSceneData& data = StarSystemSceneData());
  GameObject* MakeChild(GameObject* parent, uint32_t classKey, const void* data, uint32_t bytes);
  void Pass(float seconds = 0.016f);
  template <class Done>
  int PassUntil(Done done, int limit = 50) {
    int n = 0;
    while (!done() && n < limit) {
      Pass();
      ++n;
    }
    return n;
  }
  // One frame of the scene's four frame hubs, in the shift, speed, main
  // view, render order.
  void Frame(float seconds = 0.016f);
  StarSystemScene* SceneOf(GameObject* object);
  BodyLocationComponent* LocationOf(GameObject* object);
  BodyFrameLocation At(const SystemBody* body, double x, double y, double z) const;

  // Services.
  FakeKilnstar kilnstar_;
  RecordingRendering rendering_;
  RecordingLighting lighting_;
  FixedLocationContainer container_;
  GameFlow flow_;
  SubscriberHub speedHub_, mainViewHub_, renderHub_, shiftHub_;

  // Galaxy pieces.
  std::unique_ptr<StarSystem> system_;
  Bodies bodies_;
  ServiceRegistry systemOwner_;

  // Objects.
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> objects_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> handles_;
  std::unique_ptr<ComponentType<StarSystemScene>> sceneType_;
  std::unique_ptr<ComponentType<BodyLocationComponent>> locationType_;
  std::vector<std::unique_ptr<RecordingFactory>> factories_;

  struct Galaxy;
  static Galaxy* galaxy_;
};

}  // namespace scene_test
