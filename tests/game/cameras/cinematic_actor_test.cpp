// The cinematic actor's controller on a real hierarchy instance: the nodes
// it splices in, the weights its fades write and the pose they give, the
// clip it binds and the time it sets. The actor component on an object
// whose model offers that instance: its readiness, use count, id and the
// clips it shows. A rig's model: its points, point mask and transforms, and
// the field of view its clips give its camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/cameras/cinematic_actor_cache.h"
#include "game/cameras/cinematic_actor_component.h"
#include "game/cameras/cinematic_actor_controller.h"
#include "game/cameras/cinematic_module.h"
#include "game/cameras/cinematic_rig_fov.h"
#include "game/cameras/cinematic_rig_pose.h"
#include "game/interfaces/anim_manager_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/game/cameras/camera_fixture.h"
#include "tests/game/cameras/cinematic_model_kit.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

using camera_test::ModelKit;

// Each test starts with a running kit and a new instance that has no animation of its own until
// the test calls OwnAnimation. The controller is made on first use, so a test can bring its own,
// and the order of set-up calls stays in the test's hands.
class CinematicActorControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit_.Start());
    instance_.reset(kit_.NewInstance());
    ASSERT_NE(instance_, nullptr);
  }
  // The order is the reverse of use: the controller refers to nodes of the instance, and the
  // instance came from the kit, so kit_.Stop() has to come last.
  void TearDown() override {
    controller_.reset();
    instance_.reset();
    kit_.Stop();
  }
  omAnimation* Anim(const std::vector<float>& xs) { return kit_.Anim(xs); }
  void OwnAnimation(const omAnimation* anim) { ModelKit::OwnAnimation(*instance_, anim); }
  CinematicActorController& Controller() {
    if (!controller_) controller_ = std::make_unique<CinematicActorController>();
    return *controller_;
  }
  // The default step of zero reads the pose without letting time pass, so two reads differ only
  // through what the test did between them.
  float RootX(float dt = 0.0f) { return ModelKit::RootX(*instance_, dt); }

  ModelKit kit_;
  std::unique_ptr<omAnimInstance> instance_;
  std::unique_ptr<CinematicActorController> controller_;
};

// A null node gives a text instead of a crash, so a missing node shows up as a failed name
// comparison.
std::string NodeName(const omAnimNode* node) { return node != nullptr ? node->name.Text() : "<none>"; }

// Begin with an empty name turns root -> Locomotion -> Walk into root -> control blend ->
// {Locomotion, cache -> animation node}. The test follows the pose's root x through a whole play:
// 2 from the actor alone, 3 at half weight, 4 with the clip alone, and 2 again after Stop.
TEST_F(CinematicActorControl, BeginPutsTheControlBlendBetweenTheRootAndTheActorsOwnGraph) {
  OwnAnimation(Anim({2}));
  // Both pointers are taken before Begin, because afterwards the root's first child is the control
  // blend. They prove that the same nodes were moved, not rebuilt.
  omAnimNode* locomotion = instance_->Root()->GetChild(0);
  omAnimNode* walk = locomotion->GetChild(0);
  EXPECT_NEAR(RootX(), 2.0f, 1e-5f);

  Controller().Begin(instance_.get(), "", false);
  omAnimBlendNode* control = Controller().ControlNode();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Kind(), kAnimNormalBlendNode);
  EXPECT_EQ(NodeName(control), CinematicActorController::kControlNodeName);
  EXPECT_EQ(instance_->Root()->GetChild(0), control);
  // The input order is fixed: 0 is the actor's own graph and 1 is the clip's branch. ControlBlend
  // and ClipBlend are the links to these two inputs.
  ASSERT_EQ(control->GetChildCount(), 2u);
  EXPECT_EQ(control->GetChild(0), locomotion);
  omAnimNode* cache = control->GetChild(1);
  EXPECT_EQ(cache->Kind(), kAnimCacheNode);
  EXPECT_EQ(NodeName(cache), CinematicActorController::kCacheNodeName);
  ASSERT_NE(Controller().AnimationNode(), nullptr);
  EXPECT_EQ(cache->GetChild(0), Controller().AnimationNode());
  EXPECT_EQ(NodeName(Controller().AnimationNode()), CinematicActorController::kAnimationNodeName);
  // The moved graph kept its one parent and is not pruned.
  EXPECT_FALSE(locomotion->IsDead());
  // A link left behind under the root would make this 2, and a link lost in the move would make it
  // 0.
  EXPECT_EQ(locomotion->parents.Count(), 1u);
  EXPECT_EQ(walk->parents.Count(), 1u);

  // Faded out: the actor's own input alone, the clip's inactive.
  BlendInputLink* mine = Controller().ControlBlend();
  BlendInputLink* clip = Controller().ClipBlend();
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(mine->node, locomotion);
  EXPECT_EQ(clip->node, cache);
  EXPECT_EQ(mine->priority, 0);
  EXPECT_EQ(clip->priority, 1);
  EXPECT_EQ(mine->w0, 1.0f);
  EXPECT_EQ(mine->active, 1);
  EXPECT_EQ(clip->w0, 0.0f);
  EXPECT_EQ(clip->active, 0);
  EXPECT_NEAR(RootX(), 2.0f, 1e-5f);

  // Half way through a fade the clip shares the pose with the actor.
  const omAnimation* four = Anim({4});
  // The clip's weight becomes 0.5 and the actor's 1 - 0.5 = 0.5, so the root lands at 0.5 * 2 +
  // 0.5 * 4 = 3.
  Controller().Play(four, 0.0f, 0.5f, oMatrix44::Identity());
  EXPECT_EQ(Controller().CurrentClip(), four);
  EXPECT_EQ(mine->w0, 0.5f);
  EXPECT_EQ(clip->w1, 0.5f);
  EXPECT_NEAR(RootX(), 3.0f, 1e-5f);
  // At full weight the actor's own input falls to 0 and is switched off, which leaves the clip's 4
  // unmixed.
  Controller().Play(four, 0.0f, 1.0f, oMatrix44::Identity());
  EXPECT_EQ(mine->active, 0);
  EXPECT_NEAR(RootX(), 4.0f, 1e-5f);

  // Stopped: the actor's own animation again, the clip let go.
  Controller().Stop();
  EXPECT_EQ(Controller().CurrentClip(), nullptr);
  EXPECT_EQ(mine->w0, 1.0f);
  EXPECT_EQ(clip->w0, 0.0f);
  EXPECT_NEAR(RootX(), 2.0f, 1e-5f);
}

// With the hold flag set, Begin builds a leftover blend instead of a normal one. The actor's
// weight then stays at 1 throughout the fade, and the blend itself limits the actor to what the
// clip has not taken.
TEST_F(CinematicActorControl, HoldKeepsTheActorsAnimationUnderTheClip) {
  OwnAnimation(Anim({2}));
  // A null name is treated like an empty one here: a control blend is still inserted over the
  // actor's whole graph.
  Controller().Begin(instance_.get(), nullptr, true);
  ASSERT_NE(Controller().ControlNode(), nullptr);
  EXPECT_EQ(Controller().ControlNode()->Kind(), kAnimLeftoverBlendNode);
  Controller().Play(Anim({4}), 0.0f, 0.5f, oMatrix44::Identity());
  EXPECT_EQ(Controller().ControlBlend()->w0, 1.0f);
  EXPECT_EQ(Controller().ClipBlend()->w0, 0.5f);
  // The clip ranks first and takes its half; the actor's animation the rest.
  EXPECT_NEAR(RootX(), 3.0f, 1e-5f);
  // With the clip at 0 the whole pose is left over for the actor, so the root returns to 2
  // although the actor's weight was never changed.
  Controller().SetFadeProgress(0.0f);
  EXPECT_EQ(Controller().ControlBlend()->w2, 1.0f);
  EXPECT_NEAR(RootX(), 2.0f, 1e-5f);
}

// The actor's weight is 1 - x held within [0, 1], the clip's weight is x as given, and an input is
// active when its weight is above 0.001. For x = 0.9995 the actor gets 0.0005 and drops out while
// the clip stays active.
TEST_F(CinematicActorControl, FadeWeightsAndTheirActiveRule) {
  OwnAnimation(Anim({2}));
  Controller().Begin(instance_.get(), "", false);
  struct Case {
    float x;
    float own;
    uint8_t ownActive;
    uint8_t clipActive;
  };
  const Case cases[] = {
      {0.001f, 0.999f, 1, 0},    // exactly the threshold: not active
      {0.0011f, 0.9989f, 1, 1},  // just above it
      {0.9995f, 0.0005f, 0, 1},  // the actor's input drops out
      {1.5f, 0.0f, 0, 1},        // the actor's weight stays within [0, 1]
      {-0.5f, 1.0f, 1, 0},
  };
  // One controller runs through all the cases, so the flags must also switch back: the actor's
  // input goes off at 0.9995 and on again at -0.5, while the clip's goes off.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Controller().SetFadeProgress(c.x);
    const BlendInputLink* mine = Controller().ControlBlend();
    const BlendInputLink* clip = Controller().ClipBlend();
    EXPECT_NEAR(mine->w0, c.own, 1e-6f);
    // The three weights of a link have to move together, so they are compared with each other as
    // well as with the expected value.
    EXPECT_EQ(mine->w1, mine->w0);
    EXPECT_EQ(mine->w2, mine->w0);
    EXPECT_EQ(mine->active, c.ownActive);
    // The clip's weight is compared exactly because it is not clamped: 1.5 and -0.5 are stored as
    // they came. Only the actor's side is limited.
    EXPECT_EQ(clip->w0, c.x);
    EXPECT_EQ(clip->w2, c.x);
    EXPECT_EQ(clip->active, c.clipActive);
  }
}

// StartFade answers true only when no fade is running, and Stop ends the running one. The fade's
// time is merely recorded; the weights move when SetFadeProgress is called.
TEST_F(CinematicActorControl, OneFadeAtATimeAndAFadeOfZeroShowsTheClipAtOnce) {
  OwnAnimation(Anim({2}));
  Controller().Begin(instance_.get(), "", false);
  EXPECT_TRUE(Controller().StartFade(0.5f));
  EXPECT_EQ(Controller().FadeTime(), 0.5f);
  EXPECT_EQ(Controller().ClipBlend()->w0, 0.0f);
  Controller().SetFadeProgress(0.25f);
  // A refused fade must leave no trace. Had this zero-length one been accepted, the clip's weight
  // would have jumped to 1 and the fade time to 0; both keep their earlier values, 0.25 and 0.5.
  EXPECT_FALSE(Controller().StartFade(0.0f));
  EXPECT_EQ(Controller().Fading(), 1);
  EXPECT_EQ(Controller().FadeTime(), 0.5f);
  EXPECT_EQ(Controller().ClipBlend()->w0, 0.25f);
  Controller().Stop();
  EXPECT_EQ(Controller().Fading(), 0);
  // A fade without length has no steps in between, so StartFade itself writes the end weights,
  // clip 1 and actor 0, with no call to SetFadeProgress.
  EXPECT_TRUE(Controller().StartFade(0.0f));
  EXPECT_EQ(Controller().ClipBlend()->w0, 1.0f);
  EXPECT_EQ(Controller().ControlBlend()->w0, 0.0f);
  // A second Stop does not count below no fade.
  Controller().Stop();
  Controller().Stop();
  EXPECT_TRUE(Controller().StartFade(1.0f));
  EXPECT_FALSE(Controller().StartFade(1.0f));
}

// Play sets the clip's position directly. On a ramp from 0 to 8, time 0.5 gives 4 and time 1 gives
// 8, whatever step the instance is evaluated with.
TEST_F(CinematicActorControl, PlaySetsTheClipsTimeAndBindsANewClipOnce) {
  OwnAnimation(Anim({0}));
  Controller().Begin(instance_.get(), "", false);
  const omAnimation* ramp = Anim({0, 8});
  oMatrix44 base = oMatrix44::Identity();
  // The base transform is kept for the caller to read back and does not enter the pose: the root
  // reads 4 below, not 4 + 5.
  base.translation = oVector4(5.0f, 0.0f, 0.0f, 1.0f);
  Controller().Play(ramp, 0.5f, 1.0f, base);
  EXPECT_EQ(Controller().BaseTransform().translation.x(), 5.0f);
  const uint32_t channel = Controller().AnimationNode()->phaseChannel;
  // The node's channel number counts from one, so the channel's place in the array is one less.
  const auto& params = instance_->phaseChannels[channel - 1];
  // Paused and clamped: only the controller moves it.
  EXPECT_NE(params.phaseFlags & omAnimPhaseChannel::kPaused, 0u);
  EXPECT_NE(params.phaseFlags & omAnimPhaseChannel::kClamp, 0u);
  // Two reads with a step of 0.25 give the same 4. A channel that ran by itself would have moved
  // on by the second read.
  EXPECT_NEAR(RootX(0.25f), 4.0f, 1e-4f);
  EXPECT_NEAR(RootX(0.25f), 4.0f, 1e-4f);
  Controller().Play(ramp, 1.0f, 1.0f, base);
  EXPECT_NEAR(RootX(), 8.0f, 1e-4f);
  // The same clip again keeps the node's binding.
  EXPECT_EQ(Controller().AnimationNode()->phaseChannel, channel);
}

// When the name matches a blend in the actor's graph, nothing is put above it. That blend becomes
// the control node and gains the cache node as a second input, after its own Walk.
TEST_F(CinematicActorControl, ANamedBlendOfTheActorCarriesTheClip) {
  OwnAnimation(Anim({2}));
  omAnimNode* locomotion = instance_->Root()->GetChild(0);
  Controller().Begin(instance_.get(), "Locomotion", false);
  ASSERT_EQ(Controller().ControlNode(), locomotion);
  EXPECT_EQ(instance_->Root()->GetChild(0), locomotion);
  ASSERT_EQ(locomotion->GetChildCount(), 2u);
  EXPECT_EQ(NodeName(locomotion->GetChild(0)), "Walk");
  EXPECT_EQ(locomotion->GetChild(1)->Kind(), kAnimCacheNode);
  Controller().Play(Anim({4}), 0.0f, 0.75f, oMatrix44::Identity());
  // The actor's weight is 1 - 0.75 = 0.25, so the root lands at 0.5 + 3 = 3.5.
  EXPECT_NEAR(RootX(), 0.25f * 2.0f + 0.75f * 4.0f, 1e-5f);
}

// If the name finds no node, or finds one that is not a blend, the controller has no control node
// and its calls have no effect on the pose. It does not fall back to the root as it does for an
// empty name.
TEST_F(CinematicActorControl, AnActorWithoutTheNamedBlendNeverShowsAClip) {
  OwnAnimation(Anim({2}));
  const uint32_t nodes = instance_->Nodes().Count();
  for (const char* name : {"Gait", "Walk"}) {  // none, and a leaf of that name
    SCOPED_TRACE(name);
    // Each name gets a new controller on the same instance, so the second round also shows that
    // the first left the graph as it was.
    CinematicActorController controller;
    controller.Begin(instance_.get(), name, false);
    EXPECT_EQ(controller.ControlNode(), nullptr);
    EXPECT_EQ(controller.AnimationNode(), nullptr);
    // The node count is unchanged, so a failed Begin adds no cache or animation node to the
    // instance.
    EXPECT_EQ(instance_->Nodes().Count(), nodes);
    // The fade is still granted without a control node, so a caller cannot read a true result as
    // proof that a clip will be visible.
    EXPECT_TRUE(controller.StartFade(0.0f));
    controller.Play(Anim({4}), 0.0f, 1.0f, oMatrix44::Identity());
    controller.Stop();
    EXPECT_EQ(controller.CurrentClip(), nullptr);
    EXPECT_NEAR(RootX(), 2.0f, 1e-5f);
  }
}

// There is no graph to keep, so the control blend has the clip's input alone and ControlBlend is
// null; code that uses it must allow for that. At weight 0.5 the bind pose fills the rest: 0.5 * 4
// + 0.5 * 0 = 2.
TEST_F(CinematicActorControl, AnInstanceWithoutAnimationShowsTheClipOverItsBindPose) {
  Controller().Begin(instance_.get(), "", false);
  ASSERT_NE(Controller().ControlNode(), nullptr);
  EXPECT_EQ(Controller().ControlBlend(), nullptr);
  ASSERT_NE(Controller().ClipBlend(), nullptr);
  Controller().Play(Anim({4}), 0.0f, 0.5f, oMatrix44::Identity());
  EXPECT_NEAR(RootX(), 2.0f, 1e-5f);
}

// The controller does not own its nodes and can outlive them. Once the instance is gone its
// accessors answer null, and SetFadeProgress and Stop must return without touching the old links.
TEST_F(CinematicActorControl, NodesThatGoLeaveTheControllerInert) {
  OwnAnimation(Anim({2}));
  Controller().Begin(instance_.get(), "", false);
  instance_.reset();
  EXPECT_EQ(Controller().ControlNode(), nullptr);
  EXPECT_EQ(Controller().ControlBlend(), nullptr);
  EXPECT_EQ(Controller().AnimationNode(), nullptr);
  Controller().SetFadeProgress(0.5f);
  Controller().Stop();
}

// The object's animated model: answers the instance the test hands it.
class FakeAnimatedModel final : public ComponentBase, public IAnimManagerProvider {
 public:
  static constexpr const char* kClassName = "CinematicTestAnimatedModel";
  FakeAnimatedModel(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The actor finds its model's instance through this interface, and QueryActorInterface hands the
  // same interface out later.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAnimManagerProvider>(registry, this, clearing);
  }
  omAnimInstance* GetAnimInstance() const override { return instance; }
  // Borrowed from the fixture, which owns the instance. While it is null the actor beside it does
  // not become ready.
  omAnimInstance* instance = nullptr;
};

// Builds real game objects that carry the actor component next to the fake model. The tests set
// the model's instance themselves, since the moment it appears is part of what they check.
class CinematicActorObject : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    ASSERT_TRUE(kit_.Start());
    RegisterCinematicModule();
    instance_.reset(kit_.NewInstance());
    ASSERT_NE(instance_, nullptr);
    ModelKit::OwnAnimation(*instance_, kit_.Anim({2}));
    CinematicActorData record{};
    record.actorId = 42;
    record.animationName = Text("Locomotion");
    // The local record ends with SetUp but the prototypes refer to its data later, so it goes into
    // the arena.
    record_ = InArena<CinematicActorData>(&record, sizeof record);
  }
  // The objects must be gone before the module is unregistered and the instance freed, because
  // their components belong to the one and point into the other.
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    // Killing an object takes effect over later passes, so passes are run until no object is left,
    // up to 50.
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    UnregisterCinematicModule();
    instance_.reset();
    kit_.Stop();
    CameraWorld::TearDown();
  }
  // An actor object over the test's instance, from a record of that many
  // bytes.
  GameObjectHandle MakeActor(uint32_t bytes = sizeof(CinematicActorData)) {
    ObjectPrototype& prototype = NewPrototype("CinematicTestActorObject");
    EXPECT_TRUE(prototype.AddComponent(oStringA(FakeAnimatedModel::kClassName)));
    // The length is passed apart from the data, so a test can offer a shortened record while the
    // full one still lies in memory.
    EXPECT_TRUE(prototype.AddComponentByKey(CinematicActorComponent::kClassKey, record_, bytes));
    GameObjectHandle handle = Create(prototype);
    objects_.push_back(handle);
    return handle;
  }
  void GoLive(const GameObjectHandle& handle) {
    GameObject::FromHandle(handle)->GoLive();
    // An ASSERT in a helper leaves the helper and not the test. After a failure here the calling
    // test carries on with an object that is not live.
    ASSERT_GT(PassUntil([&] { return handle.IsLive(); }), 0);
  }

  // Registers the fake under its class name for as long as the fixture lives, which is what lets
  // MakeActor add it by name.
  ComponentType<FakeAnimatedModel> modelType_{FakeAnimatedModel::kClassName, 4};
  ModelKit kit_;
  std::unique_ptr<omAnimInstance> instance_;
  const CinematicActorData* record_ = nullptr;
};

// Readiness depends on the model's instance. Once that is there, going live runs Begin with the
// record's name, and the calls through ICinematicActor reach the same controller that the other
// fixture tests directly.
TEST_F(CinematicActorObject, WaitsForItsModelsInstanceThenShowsClipsOnTheNamedBlend) {
  const GameObjectHandle handle = MakeActor();
  auto* actor = ComponentOf<CinematicActorComponent>(handle);
  auto* model = ComponentOf<FakeAnimatedModel>(handle);
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(model, nullptr);
  ReadinessReporter reporter(true);
  // A missing instance means wait, not fail: the phase answers false and puts no text in the
  // reporter.
  EXPECT_FALSE(actor->ReadinessPhase2(reporter));
  EXPECT_TRUE(reporter.Text().IsEmpty());
  EXPECT_EQ(actor->Controller().Instance(), nullptr);

  model->instance = instance_.get();
  GoLive(handle);
  omAnimNode* locomotion = instance_->Root()->GetChild(0);
  // The name in the record is Locomotion, so the control node is the actor's own blend and not an
  // inserted one.
  EXPECT_EQ(actor->Controller().ControlNode(), locomotion);
  EXPECT_EQ(locomotion->GetChildCount(), 2u);

  auto* cinematic = handle.GetInterface<ICinematicActor>();
  ASSERT_EQ(cinematic, actor);
  EXPECT_EQ(cinematic->GetActorId(), 42u);
  GameObjectHandle own;
  cinematic->GetHandle(&own);
  EXPECT_EQ(own, handle);
  EXPECT_TRUE(cinematic->StartFade(0.25f));
  EXPECT_FALSE(cinematic->StartFade(0.25f));
  const omAnimation* ramp = kit_.Anim({0, 8});
  // The ramp from 0 to 8 stands at 4 for time 0.5, and weight 0.75 mixes it with the actor's 2 to
  // give 0.5 + 3 = 3.5.
  cinematic->Play(ramp, 0.5f, 0.75f, oMatrix44::Identity(), false);
  EXPECT_EQ(actor->Controller().CurrentClip(), ramp);
  EXPECT_NEAR(ModelKit::RootX(*instance_), 0.25f * 2.0f + 0.75f * 4.0f, 1e-4f);
  // Kept or replaced, a clip shows at the time asked for.
  const omAnimation* other = kit_.Anim({0, 4});
  cinematic->Play(other, 1.0f, 1.0f, oMatrix44::Identity(), true);
  EXPECT_EQ(actor->Controller().CurrentClip(), other);
  EXPECT_NEAR(ModelKit::RootX(*instance_), 4.0f, 1e-4f);
  cinematic->Stop();
  EXPECT_EQ(actor->Controller().CurrentClip(), nullptr);
  EXPECT_NEAR(ModelKit::RootX(*instance_), 2.0f, 1e-4f);
}

// Activate and Deactivate work as a count, and IsPending is true while that count is above zero.
TEST_F(CinematicActorObject, LendsItsUseCountAndIsCachedUnderItsId) {
  const GameObjectHandle handle = MakeActor();
  ComponentOf<FakeAnimatedModel>(handle)->instance = instance_.get();
  GoLive(handle);
  auto* sequence = handle.GetInterface<ISequenceActor>();
  ASSERT_NE(sequence, nullptr);
  EXPECT_TRUE(sequence->IsReady());
  EXPECT_TRUE(sequence->IsValid());
  EXPECT_FALSE(sequence->IsPending());
  sequence->Activate();
  sequence->Activate();
  EXPECT_TRUE(sequence->IsPending());
  sequence->Deactivate();
  sequence->Deactivate();
  // This is one Deactivate more than there were Activates. The count must stop at 0: at -1, the
  // single Activate below would bring it to 0 and IsPending would stay false.
  sequence->Deactivate();
  EXPECT_FALSE(sequence->IsPending());
  sequence->Activate();
  EXPECT_TRUE(sequence->IsPending());
  // The fake has two bases, so its interface pointer can differ from the component's own address.
  // The cast picks the pointer the query has to return.
  EXPECT_EQ(sequence->QueryActorInterface(InterfaceIdFor<IAnimManagerProvider>()),
            static_cast<IAnimManagerProvider*>(ComponentOf<FakeAnimatedModel>(handle)));

  ObjectPrototype& scene = NewPrototype("CinematicTestScene");
  ASSERT_TRUE(scene.AddComponentByKey(CinematicActorCacheComponent::kClassKey));
  auto* cache = MakeLive(scene).GetInterface<ICinematicActorCache>();
  ASSERT_NE(cache, nullptr);
  // Only the handle is passed; the cache gets the id, 42 from the record, from the actor itself.
  // Find then gives back both the handle and the actor's interface.
  cache->Register(handle);
  GameObjectHandle found;
  ISequenceActor* actor = nullptr;
  ASSERT_TRUE(cache->Find(42, &found, &actor));
  EXPECT_EQ(found, handle);
  EXPECT_EQ(actor, sequence);
}

// The full record lies behind the pointer, but the length of 8 says that neither name nor id is
// present. The missing name acts like an empty one, which inserts a control blend over the whole
// graph, and the id reads as 0.
TEST_F(CinematicActorObject, ARecordTooShortForTheNameTakesTheWholeGraphAndHasNoId) {
  const GameObjectHandle handle = MakeActor(8);
  ComponentOf<FakeAnimatedModel>(handle)->instance = instance_.get();
  GoLive(handle);
  const auto* actor = ComponentOf<CinematicActorComponent>(handle);
  ASSERT_NE(actor->Controller().ControlNode(), nullptr);
  EXPECT_EQ(actor->Controller().ControlNode(), instance_->Root()->GetChild(0));
  EXPECT_STREQ(actor->Controller().ControlNode()->name.Text(), CinematicActorController::kControlNodeName);
  EXPECT_EQ(actor->GetActorId(), 0u);
}

// The curve's index is looked up once and kept until the sequence ends, while its value is read at
// every play. With keys 60 and 90, time 0.5 gives 75 and time 0.25 gives 67.5. A play that finds
// nothing to read leaves the last value standing.
TEST_F(CinematicActorControl, TheRigsFieldOfViewFollowsTheCameraFovCurveOfItsSequence) {
  Controller().Begin(instance_.get(), "", false);
  omAnimation* zoom = Anim({0, 0});
  // The index counts the named curves alone: Focus is 0 and the field of view is 1. The numbered
  // curve in the first list does not shift it.
  kit_.Curves(zoom, {{9, {0, 1}}}, {{"Focus", {5, 5}}, {CinematicRigFov::kTrackName, {60, 90}}});
  omAnimation* plain = Anim({0, 0});
  kit_.Curves(plain, {}, {{"Focus", {1, 2}}});
  CinematicRigFov fov;
  struct Step {
    const char* what;
    const omAnimation* clip;
    float time;
    bool sequenceEnds;  // before the play
    int32_t track;
    float fov;
  };
  // The last step runs without a sequence end before it, yet finds the curve. A failed lookup,
  // kNoTrack, is tried again at the next play, unlike the kNoClip result in the next test.
  const Step steps[] = {
      {"the curve half way", zoom, 0.5f, false, 1, 75.0f},
      {"at its end", zoom, 1.0f, false, 1, 90.0f},
      // The index stays; the plain clip has no second curve: nothing read.
      {"a clip without it", plain, 0.5f, false, 1, 90.0f},
      {"a new sequence without it", plain, 0.5f, true, CinematicRigFov::kNoTrack, 90.0f},
      {"looked up again", zoom, 0.25f, false, 1, 67.5f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.sequenceEnds) fov.OnSequenceEnd();
    // The play has to come first: OnPlay reads the clip and time the controller holds at that
    // moment, so the other order would read the previous step's clip.
    PlayCinematicClip(Controller(), step.clip, step.time, 1.0f, oMatrix44::Identity(), false);
    fov.OnPlay(Controller());
    EXPECT_EQ(fov.Track(), step.track);
    EXPECT_NEAR(fov.Fov(), step.fov, 1e-4f);
  }
}

// A lookup made while no clip is bound stores kNoClip, and that answer is kept. Later plays read
// nothing, even from a clip that has the curve, until OnSequenceEnd clears it.
TEST_F(CinematicActorControl, AFieldOfViewIndexTakenWithoutAClipReadsNothing) {
  omAnimation* zoom = Anim({0, 0});
  kit_.Curves(zoom, {}, {{CinematicRigFov::kTrackName, {60, 90}}});
  Controller().Begin(instance_.get(), "", false);
  CinematicRigFov fov;
  fov.OnPlay(Controller());
  EXPECT_EQ(fov.Track(), CinematicRigFov::kNoClip);
  PlayCinematicClip(Controller(), zoom, 1.0f, 1.0f, oMatrix44::Identity(), false);
  fov.OnPlay(Controller());
  EXPECT_EQ(fov.Track(), CinematicRigFov::kNoClip);
  // The curve stands at 90 for this time, so the 0 shows that it was not read at all.
  EXPECT_EQ(fov.Fov(), 0.0f);
  fov.OnSequenceEnd();
  fov.OnPlay(Controller());
  // No new play is needed after the sequence end: the controller still holds the clip at time 1.
  // The curve is the only named one, hence index 0.
  EXPECT_EQ(fov.Track(), 0);
  EXPECT_NEAR(fov.Fov(), 90.0f, 1e-4f);
}

// Uses EXPECT for all four lanes, so a failure lists each wrong component and the test goes on.
void ExpectRow(oVector4 actual, oVector4 expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-5f);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-5f);
  EXPECT_NEAR(actual.z(), expected.z(), 1e-5f);
  EXPECT_NEAR(actual.w(), expected.w(), 1e-5f);
}

// A point is an index into the skeleton's nodes, with 255 for none. Marks gather in the pose's own
// mask and reach the instance when HandMaskToInstance is called.
TEST_F(CinematicActorControl, ARigsPointsAreItsModelsNodesAndAMarkBringsThePointsAbove) {
  CinematicRigPose pose;
  // Before Create there is no skeleton: lookups answer no point, the instance is null, and marking
  // a point is still accepted.
  EXPECT_EQ(pose.FindPoint("child"), ISkeletonPose::kNoPoint);
  EXPECT_EQ(pose.GetAnimInstance(), nullptr);
  EXPECT_TRUE(pose.MarkPoint(1));
  ASSERT_TRUE(pose.Create(kit_.Skeleton(), false));
  ASSERT_NE(pose.GetAnimInstance(), nullptr);
  EXPECT_TRUE(pose.GetAnimInstance()->HierarchyMode());
  struct Case {
    const char* name;
    uint8_t index;
  };
  for (const Case& c : {Case{"root", 0}, Case{"child", 1}, Case{"tail", 255}, Case{"", 255}, Case{nullptr, 255}}) {
    EXPECT_EQ(pose.FindPoint(c.name), c.index) << (c.name != nullptr ? c.name : "<null>");
  }
  EXPECT_EQ(pose.FindPointBySymbol(ModelKit::Name("child")), 1);
  EXPECT_EQ(pose.FindPointBySymbol(ModelKit::Name("CinematicRigNoSuchPoint")), ISkeletonPose::kNoPoint);

  EXPECT_FALSE(pose.PointMask().Test(0));
  // A child's model transform is built on its parent's, so marking point 1 must bring in point 0
  // as well.
  pose.MarkPoint(1);
  EXPECT_TRUE(pose.PointMask().Test(0));
  EXPECT_TRUE(pose.PointMask().Test(1));
  pose.ResetMask();
  EXPECT_FALSE(pose.MaskReady());
  // Marks spread upwards only: the root does not bring in its child. Marking kNoPoint is ignored,
  // so the result of a failed lookup can be passed straight on.
  pose.MarkPoint(0);
  pose.MarkPoint(ISkeletonPose::kNoPoint);
  EXPECT_TRUE(pose.PointMask().Test(0));
  EXPECT_FALSE(pose.PointMask().Test(1));
  pose.HandMaskToInstance();
  EXPECT_TRUE(pose.MaskReady());
  EXPECT_TRUE(pose.GetAnimInstance()->frameBones.Test(0));
  EXPECT_FALSE(pose.GetAnimInstance()->frameBones.Test(1));
}

// Point transforms can be read in model space or in the world. Before any evaluation they come
// from the bind pose; afterwards they follow the rig's clip.
TEST_F(CinematicActorControl, ARigsPointTransformsComeFromTheBindPoseUntilAPoseIsEvaluated) {
  CinematicRigPose pose;
  ASSERT_TRUE(pose.Create(kit_.Skeleton(), false));
  // The rig a quarter turn about y, at (10, 0, 0), with w lanes to clear.
  oMatrix44 world;
  world.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.5f);
  world.rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.5f);
  world.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.5f);
  world.translation = oVector4(10.0f, 0.0f, 0.0f, 2.0f);
  pose.SetWorld(world);
  oMatrix44 m;
  pose.RigTransform(&m);
  // The stray w lanes are replaced by what an affine matrix needs, 0 in the axis rows and 1 in the
  // translation, or later products would be skewed.
  ExpectRow(m.rows[0], oVector4(0.0f, 0.0f, -1.0f, 0.0f));
  ExpectRow(m.translation, oVector4(10.0f, 0.0f, 0.0f, 1.0f));
  pose.SetWorld(oMatrix44::Identity());
  pose.RigTransform(&m);
  pose.SetWorld(m);
  world = m;
  world.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  world.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  world.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  pose.SetWorld(world);

  // The bind pose has the child one unit above the root. The world set above does not appear here,
  // because this transform is in model space.
  pose.PointModelTransform(1, &m);
  ExpectRow(m.translation, oVector4(0.0f, 1.0f, 0.0f, 1.0f));
  // No point gives the model's own origin instead of an error.
  pose.PointModelTransform(ISkeletonPose::kNoPoint, &m);
  ExpectRow(m.translation, oVector4(0.0f, 0.0f, 0.0f, 1.0f));

  // The rig's clip moves the root 2 m along x: the child follows.
  CinematicActorController controller;
  controller.Begin(pose.GetAnimInstance(), "", false);
  controller.Play(Anim({2}), 0.0f, 1.0f, oMatrix44::Identity());
  // Called for its effect: it evaluates the pose, and the reads below then use it in place of the
  // bind pose. The returned value is not needed.
  ModelKit::RootX(*pose.GetAnimInstance());
  pose.PointModelTransform(1, &m);
  ExpectRow(m.translation, oVector4(2.0f, 1.0f, 0.0f, 1.0f));
  pose.PointTransform(1, &m);
  ExpectRow(m.rows[0], oVector4(1.0f, 0.0f, 0.0f, 0.0f));
  // In the world: (2, 1, 0) turned to (0, 1, -2), then moved to x 10.
  pose.PointWorldTransform(1, &m);
  // Points multiply as row vectors: 2 * (0, 0, -1) + 1 * (0, 1, 0) = (0, 1, -2), and adding the
  // translation gives (10, 1, -2).
  ExpectRow(m.translation, oVector4(10.0f, 1.0f, -2.0f, 1.0f));
  ExpectRow(m.rows[2], oVector4(1.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace
