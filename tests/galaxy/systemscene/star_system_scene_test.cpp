#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/objects/game_object_system.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systemscene/scene_readiness.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

using Log = std::vector<std::string>;

size_t CountOf(const Log& log, const std::string& entry) { return std::count(log.begin(), log.end(), entry); }

// The readiness text a phase gives with a collecting reporter.
std::string Why(StarSystemScene* scene, int phase) {
  ReadinessReporter reporter(true);
  switch (phase) {
    case 1:
      scene->ReadinessPhase1(reporter);
      break;
    case 2:
      scene->ReadinessPhase2(reporter);
      break;
    case 3:
      scene->ReadinessPhase3(reporter);
      break;
    default:
      scene->ReadinessPhase4(reporter);
      break;
  }
  return reporter.Text().Text();
}

TEST_F(SceneWorld, BindsTheSystemMakesOneObjectPerDrawableBodyAndGoesLive) {
  MakeSystem();
  GameObject* object = MakeScene();
  StarSystemScene* scene = SceneOf(object);
  ASSERT_NE(scene, nullptr);
  PassUntil([&] { return object->Handle().IsLive(); });
  ASSERT_TRUE(object->Handle().IsLive()) << object->ReadinessText().Text();

  // Star, planets P, Q and the moon, the ring, the cluster: stations and
  // pair centres get none.
  EXPECT_EQ(scene->LiveObjectCount(), 6u);
  for (SystemBody* none : {static_cast<SystemBody*>(bodies_.station), static_cast<SystemBody*>(bodies_.pair)}) {
    EXPECT_EQ(scene->FindBodyObjectOf(none), nullptr);
  }
  for (SystemBody* some : {static_cast<SystemBody*>(bodies_.star), static_cast<SystemBody*>(bodies_.p),
                           static_cast<SystemBody*>(bodies_.ring), static_cast<SystemBody*>(bodies_.cluster)}) {
    EXPECT_NE(scene->FindBodyObjectOf(some), nullptr);
  }
  // The origin is the current location; its system address has no body bits.
  EXPECT_TRUE(scene->GetOrigin().Equals(container_.current));
  EXPECT_EQ(scene->GetOriginBody().Get(), bodies_.p);
  EXPECT_EQ(scene->GetSystemAddress(), kSol.Value());
  // Each object was built, loaded and started once, in that order.
  const Log& log = RecordingRenderObject::Log();
  const std::string p = "1:";
  auto at = [&](const std::string& what) { return std::find(log.begin(), log.end(), p + what) - log.begin(); };
  EXPECT_EQ(CountOf(log, p + "build"), 1u);
  EXPECT_LT(at("create"), at("build"));
  EXPECT_LT(at("build"), at("loaded"));
  EXPECT_LT(at("loaded"), at("subscribe1"));
  EXPECT_LT(at("subscribe1"), at("subscribe2"));
  // IKilnstar's motion-lines amount is not 0 (100 by default) but its
  // settings are not active: the field takes the built-in colour and size
  // and is registered with the lighting.
  ASSERT_TRUE(scene->MotionLinesCreated());
  EXPECT_EQ(scene->MotionLines().colour[1], 2.316f);
  EXPECT_EQ(scene->MotionLines().size, 0.103f);
  EXPECT_EQ(scene->MotionLines().fieldName, oStringA("MotionLinesField"));
  ASSERT_EQ(lighting_.fields.size(), 1u);
  EXPECT_EQ(rendering_.attached.size(), 1u);
}

TEST_F(SceneWorld, PhaseOneWaitsForServicesAndPhaseTwoAndPhaseTwoForARunningSystem) {
  MakeSystem();
  rendering_.ready = false;
  lighting_.ready = false;
  GameObject* object = MakeScene();
  StarSystemScene* scene = SceneOf(object);
  ASSERT_NE(scene, nullptr);
  EXPECT_NE(Why(scene, 1).find("Waiting for interface IRenderingService"), std::string::npos) << Why(scene, 1);
  rendering_.ready = true;
  EXPECT_NE(Why(scene, 1).find("Waiting for interface ILocationLighting"), std::string::npos);
  lighting_.ready = true;
  EXPECT_EQ(Why(scene, 1), "Waiting to synchronise with thread: Main");

  // A system address the galaxy does not have: the simulation unit wait.
  container_.current.bodyAddress ^= 1;
  EXPECT_EQ(Why(scene, 2),
            "Delayed by simulation unit not starting up. Simulation unit name: <INVALID SIMULATION UNIT>. System "
            "name: <INVALID SIMULATION UNIT>. System address: 0.");
  EXPECT_FALSE(scene->MainPartDone());
}

TEST_F(SceneWorld, TheCorrectedStartPlacesThePlayerUnlessTheFlowKeepsIt) {
  MakeSystem();
  kilnstar_.correctedStart = At(bodies_.p, 0.0, 0.0, 9e6);
  GameObject* object = MakeScene();
  StarSystemScene* scene = SceneOf(object);
  PassUntil([&] { return object->Handle().IsLive(); });
  EXPECT_TRUE(scene->GetOrigin().Equals(kilnstar_.correctedStart));

  flow_.keep = true;
  GameObject* kept = MakeScene();
  PassUntil([&] { return kept->Handle().IsLive(); });
  EXPECT_TRUE(SceneOf(kept)->GetOrigin().Equals(container_.current));
}

TEST_F(SceneWorld, ABodyAddedAfterTheCreationPassGetsNoObjectAndReservedEntriesAreSkipped) {
  MakeSystem();
  GameObject* object = MakeScene();
  StarSystemScene* scene = SceneOf(object);
  PassUntil([&] { return object->Handle().IsLive(); });
  const uint32_t before = scene->LiveObjectCount();
  const uint64_t reserved = bodies_.moon->Address().Value() ^ (uint64_t{77} << 55);
  scene->ReserveBodyObject(reserved);
  EXPECT_EQ(scene->LiveObjectCount(), before + 1);
  EXPECT_EQ(scene->FindBodyObject(reserved), nullptr);
  // The readiness loops pass over the reserved entry.
  ReadinessReporter quiet;
  EXPECT_TRUE(scene->ReadinessPhase1(quiet));
  EXPECT_TRUE(scene->ReadinessPhase2(quiet));
  EXPECT_EQ(scene->LiveObjectCount(), before + 1);
}

// The location's object answers IBodyFrameObject from its scene: nothing
// before the scene has its origin, then the start place and its body, and
// after a shift the new origin, its body and its system.
TEST_F(SceneWorld, TheLocationsBodyFrameIsTheScenesOriginThroughAShift) {
  MakeSystem();
  GameObject* object = MakeScene();
  const auto* frame = object->ProvideInterface<IBodyFrameObject>();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->GetFrameLocation().IsSet());
  EXPECT_EQ(frame->GetBody().Get(), nullptr);
  PassUntil([&] { return object->Handle().IsLive(); });
  EXPECT_TRUE(frame->GetFrameLocation().Equals(container_.current));
  EXPECT_EQ(frame->GetBody().Get(), bodies_.p);
  const BodyFrameLocation moved = At(bodies_.q, 0.0, 0.0, 1e6);
  SceneOf(object)->RequestFORShift(moved);
  Frame();
  EXPECT_TRUE(frame->GetFrameLocation().Equals(moved));
  EXPECT_EQ(frame->GetBody().Get(), bodies_.q);
  EXPECT_EQ(frame->GetSystemAddress(), kSol);
}

TEST_F(SceneWorld, TwoShiftRequestsInAFrameMakeOneShiftToTheLastThroughHubsTwoToFive) {
  MakeSystem();
  GameObject* object = MakeScene();
  StarSystemScene* scene = SceneOf(object);
  PassUntil([&] { return object->Handle().IsLive(); });
  auto* planet = static_cast<RecordingRenderObject*>(scene->FindBodyObjectOf(bodies_.p));
  ASSERT_NE(planet, nullptr);

  scene->RequestFORShift(At(bodies_.q, 0.0, 0.0, 1e6));
  const BodyFrameLocation last = At(bodies_.p, 3e6, 0.0, 0.0);
  scene->RequestFORShift(last);
  Frame();
  EXPECT_EQ(scene->ShiftCount(), 1u);
  EXPECT_FALSE(scene->ShiftPending());
  EXPECT_TRUE(scene->GetOrigin().Equals(last));
  ASSERT_EQ(planet->shifts.size(), 1u);
  // The old origin was 5e6 m up P's z axis, the new one 3e6 m along its x
  // axis: a point at the old origin lies at (-3e6, 0, 5e6) in the new space.
  const ForShiftMatrix& m = planet->shifts[0];
  EXPECT_FLOAT_EQ(m.translation.x(), -3e6f);
  EXPECT_FLOAT_EQ(m.translation.z(), 5e6f);
  EXPECT_FLOAT_EQ(m.rows[0].x(), 1.0f);
  // Advances follow the shift in the same frame.
  EXPECT_GE(planet->advances, 1);
  Frame();
  EXPECT_EQ(scene->ShiftCount(), 1u);
}

// Members of the shift hubs: one that never leaves, one that leaves on its
// first call.
struct HubMember {
  UpdateSlot slot;
  bool leave = false;
  int calls = 0;
  bool OnShift(const ForShiftMatrix&) {
    ++calls;
    return leave;
  }
  bool OnAdvance(float) {
    ++calls;
    return leave;
  }
};
const UpdatePass<HubMember, &HubMember::slot, const ForShiftMatrix&, &HubMember::OnShift> kMemberPass;

TEST_F(SceneWorld, ShutdownPhaseTwoFlushesTheHubsAndNamesTheFirstBusyOne) {
  MakeSystem();
  GameObject* object = MakeScene();
  StarSystemScene* scene = SceneOf(object);
  PassUntil([&] { return object->Handle().IsLive(); });
  scene->OnDeactivated();  // the objects leave the advance and shift hubs
  HubMember stayer, leaver;
  leaver.leave = true;
  ASSERT_NE(SubscriberSlot::Subscribe(stayer.slot.slot, scene->Hub(3), kMemberPass), nullptr);
  ASSERT_NE(SubscriberSlot::Subscribe(leaver.slot.slot, scene->Hub(5), kMemberPass), nullptr);
  EXPECT_EQ(Why(scene, 4), "Waiting for 1 members of phase ObjectFORShiftNotification");
  EXPECT_EQ(stayer.calls, 1);  // flushed with the identity shift
  EXPECT_EQ(leaver.calls, 1);
  // The stayer leaves a hole that this flush closes: the single-frame
  // text, then ready.
  SubscriberSlot::Unsubscribe(stayer.slot.slot, scene->Hub(3), kMemberPass);
  EXPECT_EQ(Why(scene, 4), Reason::OneFrame());
  ReadinessReporter quiet(true);
  EXPECT_TRUE(scene->ReadinessPhase4(quiet));
  EXPECT_TRUE(quiet.Text().IsEmpty());

  // A member of the advance hub that leaves when the flush runs it.
  HubMember late;
  late.leave = true;
  static const UpdatePass<HubMember, &HubMember::slot, float, &HubMember::OnAdvance> kAdvance;
  ASSERT_NE(SubscriberSlot::Subscribe(late.slot.slot, scene->Hub(0), kAdvance), nullptr);
  EXPECT_EQ(Why(scene, 4), Reason::OneFrame());
  EXPECT_EQ(late.calls, 1);
  scene->OnActivated();
}

TEST_F(SceneWorld, ShutdownReleasesAndDeletesEveryObjectAfterTeardownAndUnload) {
  MakeSystem();
  GameObject* object = MakeScene();
  PassUntil([&] { return object->Handle().IsLive(); });
  StarSystemScene* scene = SceneOf(object);
  EXPECT_FALSE(scene->IsTornDown());
  handles_[0].KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(handles_[0]) == nullptr; }, 100);
  EXPECT_EQ(GameObject::FromHandle(handles_[0]), nullptr);
  const Log& log = RecordingRenderObject::Log();
  for (const char* body : {"0", "1", "2"}) {
    SCOPED_TRACE(body);
    const std::string b = std::string(body) + ":";
    auto at = [&](const std::string& what) { return std::find(log.begin(), log.end(), b + what) - log.begin(); };
    EXPECT_EQ(CountOf(log, b + "delete"), 1u);
    EXPECT_LT(at("unsubscribe1"), at("teardown"));
    EXPECT_LT(at("teardown"), at("unload"));
    EXPECT_LT(at("unload"), at("delete"));
  }
  // The motion lines left the renderer.
  EXPECT_EQ(rendering_.detached.size(), 1u);
}

TEST_F(SceneWorld, ColoursFallBackToWhiteAndStarLightsBlendByDistance) {
  MakeSystem();
  struct {
    StarSystemSceneData data;
    SceneColourEntry entry{7u, {0.5f, 0.25f, 0.125f, 1.0f}};
  } data;
  data.data.colourCount = 1;
  data.data.starBlendDistance = 1e9f;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Coloured"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(StarSystemScene::kClassKey, &data, sizeof data));
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  handles_.push_back(handle);
  StarSystemScene* scene = SceneOf(GameObject::FromHandle(handle));
  ASSERT_NE(scene, nullptr);
  GameObject::FromHandle(handle)->GoLive();
  PassUntil([&] { return handle.IsLive(); });
  EXPECT_EQ(scene->GetColour(7).y(), 0.25f);
  const oVector4 white = scene->GetColour(8);
  EXPECT_EQ(white.x(), 1.0f);
  EXPECT_EQ(white.w(), 1.0f);

  // Two stars at the same distance mix evenly; one alone gives its colour.
  scene->AddStarLight(StarLightRecord{bodies_.star, 1.0f, 0.0f, 0.0f});
  scene->UpdateLightColour();
  EXPECT_EQ(lighting_.block[16], 1.0f);
  EXPECT_EQ(lighting_.block[17], 0.0f);
  scene->AddStarLight(StarLightRecord{bodies_.star, 0.0f, 0.0f, 1.0f});
  scene->UpdateLightColour();
  EXPECT_FLOAT_EQ(lighting_.block[16], 0.5f);
  EXPECT_FLOAT_EQ(lighting_.block[18], 0.5f);
}

// The camera of "MainView".
class SceneCamera final : public IViewService {
 public:
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    if (std::string(viewName) != "MainView") return false;
    *out = oMatrix44::Identity();
    out->translation = position;
    return true;
  }
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

TEST_F(SceneWorld, TheShiftUpdateDrivesTheRingAndClusterCellsOnceAFrameAboutTheCamera) {
  MakeSystem();
  // In the plane of Q's ring, half way across it (1.5e8 m from Q).
  container_.current = At(bodies_.star, 2.15e9, 0.0, 0.0);
  SceneCamera camera;
  global_.Register(InterfaceIdFor<IViewService>(), static_cast<IViewService*>(&camera));
  GameObject* object = MakeScene();
  StarSystemScene* scene = SceneOf(object);
  ASSERT_NE(scene, nullptr);
  PassUntil([&] { return object->Handle().IsLive(); });
  ASSERT_TRUE(object->Handle().IsLive()) << object->ReadinessText().Text();
  // Phase two made the cells about the camera before the objects were built.
  EXPECT_EQ(bodies_.ring->updatedFlag, 1);
  EXPECT_EQ(bodies_.cluster->updatedFlag, 1);
  const uint32_t made = bodies_.ring->FineCells().Count();
  EXPECT_GT(made, 0u);

  // Of a frame's updates only the shift update runs the cells, and it runs
  // them every frame.
  const float dt = 0.016f;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    bodies_.ring->updatedFlag = 0;
    bodies_.cluster->updatedFlag = 0;
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
    speedHub_.Run(&dt);
    mainViewHub_.Run(&dt);
    ViewRenderContext view;
    const void* context = &view;
    renderHub_.Run(&context);
    EXPECT_EQ(bodies_.ring->updatedFlag, 0);
    ASSERT_FALSE(shiftHub_.IsIdle());
    shiftHub_.Run(&dt);
    EXPECT_EQ(bodies_.ring->updatedFlag, 1);
    EXPECT_EQ(bodies_.cluster->updatedFlag, 1);
  }

  // The cells follow the camera: 1,000 km above the plane none is left, and
  // back in the plane they are made again.
  camera.position = oVector4(0.0f, 1.0e6f, 0.0f, 1.0f);
  Frame();
  EXPECT_EQ(bodies_.ring->FineCells().Count(), 0u);
  camera.position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  Frame();
  EXPECT_EQ(bodies_.ring->FineCells().Count(), made);
}

}  // namespace
}  // namespace scene_test
