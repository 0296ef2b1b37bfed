// The kinematic attachment component on game objects made by the module's
// factory: an object placed on a rig output every frame, the readiness
// waits (no output, a parent chain not placed, no IPhysicalTransform), a
// parent rig placed from a transform source, the override modes and the
// reference output, the rig's count of attached objects, a chain of three
// attached objects becoming ready from the top down, and the output
// spawner's children made and hung on the rig's outputs.
#include "game/kinematics/kinematic_attach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "game/interfaces/physical_transform.h"
#include "game/kinematics/kinematic_output_spawner.h"
#include "tests/game/kinematics/rig_test_world.h"

namespace {

using rig_test::PoseSink;

// Each rig has an arm that reaches up along its "Reach" input (0 to 10)
// and carries the output "ArmTip".
const char kArmRigs[] =
    "<Rigs><KRig name=\"ArmRig\"><Node name=\"Base\"><Node name=\"Arm\"><Output name=\"Tip\"/>"
    "<Driver type=\"InputTranslate\" input=\"Reach\" axis=\"Up\" a=\"0\" b=\"10\"/></Node></Node></KRig></Rigs>";

// The pose a parent's hierarchy offers a rig that has no transform yet.
class PoseSource final : public ComponentBase, public IKinematicTransformSource {
 public:
  PoseSource(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicTransformSource>(registry, this, clearing);
  }
  bool IsTransformReady() const override { return ready; }
  oMatrix44 GetSourceTransform() const override { return pose; }
  bool ready = false;
  oMatrix44 pose = oMatrix44::Identity();
};

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

void ExpectAt(const oMatrix44& m, float x, float y, float z) {
  EXPECT_NEAR(m.translation.x(), x, 1e-4f);
  EXPECT_NEAR(m.translation.y(), y, 1e-4f);
  EXPECT_NEAR(m.translation.z(), z, 1e-4f);
}

class KinematicAttachTest : public rig_test::RigWorld {
 protected:
  const char* RigSources() const override { return kArmRigs; }

  // A live arm rig reaching `reach`, its root at `root` unless null.
  KinematicRig* ArmRig(float reach, const oMatrix44* root, const GameObjectHandle& parent = GameObjectHandle(),
                       bool attach = false) {
    const GameObjectHandle object = MakeRig("Hull", "ArmRig", parent, attach);
    KinematicRig* rig = ComponentOf<KinematicRig>(object);
    if (rig == nullptr) return nullptr;
    Poll(rig);
    Poll(rig);
    EXPECT_EQ(rig->State(), KinematicRigState::Alive);
    if (root != nullptr) rig->SetTransform(*root);
    *rig->GetInput("Reach", false) = reach;
    rig->Advance(0.0f);
    return rig;
  }
  // A live object with the attach component, its order 0, and the classes.
  GameObjectHandle Attached(const std::vector<std::string>& classes,
                            const GameObjectHandle& parent = GameObjectHandle()) {
    ObjectPrototype& p = Prototype("Attached" + std::to_string(count_++), classes);
    AddAttach(p);
    const GameObjectHandle object = Make(p.Name().Text(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  static std::string Phase2(ComponentBase* component) {
    ReadinessReporter reporter(true);
    const bool ready = component->ReadinessPhase2(reporter);
    return ready ? std::string("ready") : std::string(reporter.Text().Text());
  }

  ComponentType<PoseSink> sinkType_{"PoseSink", 8};
  ComponentType<PoseSource> sourceType_{"PoseSource", 4};
  int count_ = 0;
};

TEST_F(KinematicAttachTest, AnAttachedObjectFollowsTheOutputEveryFrameAndIsCountedByTheRig) {
  const oMatrix44 root = At(100.0f, 0.0f, 0.0f);
  KinematicRig* rig = ArmRig(4.0f, &root);
  ASSERT_NE(rig, nullptr);
  const GameObjectHandle object = Attached({"PoseSink"});
  auto* attach = ComponentOf<KinematicAttachComponent>(object);
  auto* sink = ComponentOf<PoseSink>(object);
  ASSERT_NE(attach, nullptr);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(GameObject::FromHandle(object)->ProvideInterface<IKinematicAttach>(), attach);
  EXPECT_EQ(Phase2(attach), "Waiting for something to call AttachTo with a valid kinematic output");
  EXPECT_FALSE(attach->IsAttached());
  ExpectAt(attach->GetAttachWorldTransform(), 0.0f, 0.0f, 0.0f);

  const KinematicOutput* tip = rig->FindOutput("ArmTip");
  ASSERT_NE(tip, nullptr);
  attach->AttachTo(rig->GetOwnerHandle(), tip, nullptr, IKinematicAttach::kOverrideNone);
  EXPECT_TRUE(attach->IsAttached());
  EXPECT_EQ(rig->GetModel()->AttachedObjectCount(attach->GetOwner()), 1u);
  ExpectAt(attach->GetAttachWorldTransform(), 100.0f, 4.0f, 0.0f);
  EXPECT_EQ(Phase2(attach), "ready");
  ExpectAt(sink->transform, 100.0f, 4.0f, 0.0f);
  // The relative receiver takes the parent's transform less the pose's
  // position.
  ExpectAt(sink->relative, 0.0f, -4.0f, 0.0f);

  // A second AttachTo changes only the parent.
  KinematicRig* other = ArmRig(9.0f, nullptr);
  attach->AttachTo(other->GetOwnerHandle(), other->FindOutput("ArmTip"), nullptr, IKinematicAttach::kOverrideReplace);
  EXPECT_EQ(attach->AttachedOutput(), tip);
  EXPECT_EQ(attach->AttachParent(), other->GetOwnerHandle());
  EXPECT_EQ(other->GetModel()->AttachedObjectCount(attach->GetOwner()), 0u);
  attach->AttachTo(rig->GetOwnerHandle(), tip, nullptr, IKinematicAttach::kOverrideNone);

  // Every frame the object is placed where the output went, and the whole
  // pose reaches the receiver with the weight -1 and the mode 1.
  rig->OnActivated();
  attach->OnActivated();
  *rig->GetInput("Reach", false) = 7.0f;
  const float frameTime = 1.0f / 60.0f;
  gFrameUpdateHub.Run(&frameTime);
  gFrameUpdateHub.Run(&frameTime);
  ExpectAt(sink->transform, 100.0f, 7.0f, 0.0f);
  ExpectAt(sink->received, 100.0f, 7.0f, 0.0f);
  EXPECT_EQ(sink->receivedWeight, -1.0f);
  EXPECT_EQ(sink->receivedMode, 1);

  // Killed, the object is no longer counted by the rig.
  const void* owner = attach->GetOwner();
  object.KillObject(0);
  ASSERT_TRUE(PassesUntil([&] { return GameObject::FromHandle(object) == nullptr; }));
  EXPECT_EQ(rig->GetModel()->AttachedObjectCount(owner), 0u);
  gFrameUpdateHub.Run(&frameTime);
}

TEST_F(KinematicAttachTest, ReadinessWaitsForTheParentChainAndIPhysicalTransform) {
  // Disabled, the component is ready without any output.
  auto* disabled = ComponentOf<KinematicAttachComponent>(Attached({"PoseSink"}));
  disabled->SetAttachEnabled(false);
  EXPECT_EQ(Phase2(disabled), "ready");

  // A parent rig without a transform waits for a transform source on its
  // hierarchy, then takes the source's pose.
  ObjectPrototype& top = Prototype("SourceTop", {"PoseSource"});
  const GameObjectHandle holder = Make(top.Name().Text(), true);
  GameObject::FromHandle(holder)->GoLive();
  KinematicRig* rig = ArmRig(2.0f, nullptr, holder);
  ASSERT_NE(rig, nullptr);
  EXPECT_FALSE(rig->IsTransformSet());
  const GameObjectHandle object = Attached({"PoseSink"});
  auto* attach = ComponentOf<KinematicAttachComponent>(object);
  attach->AttachTo(rig->GetOwnerHandle(), rig->FindOutput("ArmTip"), nullptr, IKinematicAttach::kOverrideNone);
  const std::string stalled = "Attach Kinematic " + std::string(GameObject::FromHandle(object)->Name().Text()) +
                              " stalled due to a parent " + std::string(rig->GetOwner()->Name().Text()) +
                              " not being created yet";
  EXPECT_EQ(Phase2(attach), stalled);
  auto* source = ComponentOf<PoseSource>(holder);
  source->pose = At(0.0f, 0.0f, 50.0f);
  EXPECT_EQ(Phase2(attach), stalled);
  source->ready = true;
  EXPECT_EQ(Phase2(attach), "ready");
  EXPECT_TRUE(rig->IsTransformSet());
  ExpectAt(ComponentOf<PoseSink>(object)->transform, 0.0f, 2.0f, 50.0f);

  // Without IPhysicalTransform anywhere on its hierarchy it waits for it.
  auto* bare = ComponentOf<KinematicAttachComponent>(Attached({}));
  bare->AttachTo(rig->GetOwnerHandle(), rig->FindOutput("ArmTip"), nullptr, IKinematicAttach::kOverrideNone);
  EXPECT_NE(Phase2(bare).find("IPhysicalTransform"), std::string::npos) << Phase2(bare);
}

TEST_F(KinematicAttachTest, OverrideModesAndTheReferenceOutputShapeThePose) {
  const oMatrix44 root = At(100.0f, 0.0f, 0.0f);
  KinematicRig* rig = ArmRig(4.0f, &root);
  ASSERT_NE(rig, nullptr);
  // A quarter turn about z moved by (0, 0, 3).
  oMatrix44 turn = oMatrix44::Identity();
  turn.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  turn.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  turn.translation = oVector4(0.0f, 0.0f, 3.0f, 1.0f);
  oMatrix44 spoiled = turn;
  spoiled.rows[0] = oVector4(std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 0.0f);
  struct Case {
    const char* name;
    int32_t mode;
    const oMatrix44* matrix;
    const char* reference;
    float x, y, z;
    float row0y;
  };
  const Case cases[] = {
      {"none", IKinematicAttach::kOverrideNone, &turn, nullptr, 100.0f, 4.0f, 0.0f, 0.0f},
      // (100, 4, 0) turned: (-4, 100, 0), then moved up by 3.
      {"multiply", IKinematicAttach::kOverrideMultiply, &turn, nullptr, -4.0f, 100.0f, 3.0f, 1.0f},
      {"replace", IKinematicAttach::kOverrideReplace, &turn, nullptr, 0.0f, 0.0f, 3.0f, 1.0f},
      {"NaN rotation ignored", IKinematicAttach::kOverrideMultiply, &spoiled, nullptr, 100.0f, 4.0f, 0.0f, 0.0f},
      {"relative to the root output", IKinematicAttach::kOverrideNone, &turn, "Root", 0.0f, 4.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle object = Attached({"PoseSink"});
    auto* attach = ComponentOf<KinematicAttachComponent>(object);
    attach->SetOverrideMatrix(*c.matrix);
    const KinematicOutput* reference = c.reference != nullptr ? rig->FindOutput(c.reference) : nullptr;
    attach->AttachTo(rig->GetOwnerHandle(), rig->FindOutput("ArmTip"), reference, c.mode);
    ASSERT_EQ(Phase2(attach), "ready");
    const oMatrix44& placed = ComponentOf<PoseSink>(object)->transform;
    ExpectAt(placed, c.x, c.y, c.z);
    EXPECT_NEAR(placed.rows[0].y(), c.row0y, 1e-5f);
  }
}

TEST_F(KinematicAttachTest, AChainOfThreeAttachedObjectsBecomesReadyFromTheTopDown) {
  // A (a rig without a transform) <- B (attached, with its own rig) <- C.
  ObjectPrototype& top = Prototype("ChainTop", {"PoseSource"});
  const GameObjectHandle holder = Make(top.Name().Text(), true);
  GameObject::FromHandle(holder)->GoLive();
  KinematicRig* a = ArmRig(4.0f, nullptr, holder);
  KinematicRig* b = ArmRig(3.0f, nullptr, GameObjectHandle(), true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* bAttach = ComponentOf<KinematicAttachComponent>(b->GetOwnerHandle());
  ASSERT_NE(bAttach, nullptr);
  bAttach->AttachTo(a->GetOwnerHandle(), a->FindOutput("ArmTip"), nullptr, IKinematicAttach::kOverrideNone);
  const GameObjectHandle c = Attached({"PoseSink"});
  auto* cAttach = ComponentOf<KinematicAttachComponent>(c);
  cAttach->AttachTo(b->GetOwnerHandle(), b->FindOutput("ArmTip"), nullptr, IKinematicAttach::kOverrideNone);

  // Nothing above is placed: C and B both wait on their parents.
  EXPECT_NE(Phase2(cAttach).find("stalled due to a parent " + std::string(b->GetOwner()->Name().Text())),
            std::string::npos);
  EXPECT_NE(Phase2(bAttach).find("stalled due to a parent " + std::string(a->GetOwner()->Name().Text())),
            std::string::npos);
  EXPECT_FALSE(b->IsTransformSet());

  // Once the top has a pose, C's readiness places B first (B's rig takes
  // the pose of A's tip) and then C on B's tip.
  auto* source = ComponentOf<PoseSource>(holder);
  source->pose = At(10.0f, 0.0f, 0.0f);
  source->ready = true;
  EXPECT_EQ(Phase2(cAttach), "ready");
  EXPECT_TRUE(b->IsTransformSet());
  ExpectAt(b->GetWorldTransform(), 10.0f, 4.0f, 0.0f);
  b->Advance(0.0f);
  EXPECT_TRUE(cAttach->IsAttachChainReady());
  ExpectAt(ComponentOf<PoseSink>(c)->transform, 10.0f, 7.0f, 0.0f);
}

TEST_F(KinematicAttachTest, AnAttachmentLapsesWhenItsRigRebuildsItsOutputsOrGoes) {
  const float frameTime = 1.0f / 60.0f;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "rig object killed" : "rig model rebuilt");
    KinematicRig* rig = ArmRig(4.0f, nullptr);
    ASSERT_NE(rig, nullptr);
    const GameObjectHandle rigObject = rig->GetOwnerHandle();
    const GameObjectHandle object = Attached({"PoseSink"});
    auto* attach = ComponentOf<KinematicAttachComponent>(object);
    attach->AttachTo(rigObject, rig->FindOutput("ArmTip"), nullptr, IKinematicAttach::kOverrideNone);
    attach->OnActivated();
    gFrameUpdateHub.Run(&frameTime);
    ASSERT_TRUE(attach->IsAttached());
    if (killed) {
      rigObject.KillObject(0);
      ASSERT_TRUE(PassesUntil([&] { return GameObject::FromHandle(rigObject) == nullptr; }));
    } else {
      KinematicRigModel* model = rig->GetModel();
      model->Reinitialise(model->Rig(), model->ModelFlags());
      ASSERT_TRUE(model->Build());
    }
    // The outputs it held are gone: the next frame drops it unread.
    gFrameUpdateHub.Run(&frameTime);
    EXPECT_FALSE(attach->IsAttached());
    EXPECT_EQ(attach->AttachedOutput(), nullptr);
    ExpectAt(attach->GetAttachWorldTransform(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Phase2(attach), "Waiting for something to call AttachTo with a valid kinematic output");
    attach->OnDeactivated();
  }
}

TEST_F(KinematicAttachTest, TheOutputSpawnerHangsItsChildrenOnTheRigsOutputsOnceTheRigIsAlive) {
  ObjectPrototype& turret = Prototype("Turret", {"PoseSink"});
  AddAttach(turret);
  auto* entries = static_cast<KinematicSpawnEntry*>(ResourceArena::Get()->Allocate(2 * sizeof(KinematicSpawnEntry)));
  entries[0].outputName = ArenaText("ArmTip");
  entries[0].prototypeName = ArenaText("Turret");
  entries[1].outputName = ArenaText("NoSuchOutput");
  entries[1].prototypeName = ArenaText("Turret");
  auto* d = static_cast<KinematicOutputSpawnerDescriptor*>(
      ResourceArena::Get()->Allocate(sizeof(KinematicOutputSpawnerDescriptor)));
  d->entries = entries;
  d->entryCount = 2;
  const GameObjectHandle owner = MakeRig("Hull", "ArmRig", GameObjectHandle(), false, [&](ObjectPrototype& p) {
    EXPECT_TRUE(p.AddComponentByKey(KinematicOutputSpawner::kClassKey, d, sizeof *d));
  });
  auto* spawner = ComponentOf<KinematicOutputSpawner>(owner);
  KinematicRig* rig = ComponentOf<KinematicRig>(owner);
  ASSERT_NE(spawner, nullptr);
  ASSERT_NE(rig, nullptr);
  ASSERT_EQ(spawner->Spawned().size(), 2u);

  // Nothing is made while the rig is not alive.
  EXPECT_NE(Phase2(spawner).find("IKinematicRig"), std::string::npos);
  EXPECT_FALSE(spawner->Spawned()[0].IsSet());

  Poll(rig);
  Poll(rig);
  ASSERT_EQ(rig->State(), KinematicRigState::Alive);
  rig->SetTransform(At(0.0f, 0.0f, 20.0f));
  *rig->GetInput("Reach", false) = 5.0f;
  rig->Advance(0.0f);
  EXPECT_EQ(Phase2(spawner), "ready");
  const std::vector<GameObjectHandle>& children = spawner->Spawned();
  ASSERT_TRUE(children[0].IsSet());
  ASSERT_TRUE(children[1].IsSet());
  for (const GameObjectHandle& child : children) {
    Keep(child);
    EXPECT_EQ(GameObject::FromHandle(child)->Parent(), rig->GetOwner());
    // The owner is local-only, so are its children.
    EXPECT_TRUE(child.IsNullOrLocalOnly());
  }
  auto* hung = ComponentOf<KinematicAttachComponent>(children[0]);
  EXPECT_TRUE(hung->IsAttached());
  EXPECT_EQ(hung->AttachedOutput(), rig->FindOutput("ArmTip"));
  EXPECT_EQ(hung->AttachParent(), owner);
  // It starts at the output's world pose.
  ExpectAt(ComponentOf<PoseSink>(children[0])->transform, 0.0f, 5.0f, 20.0f);
  // The entry naming an output the rig lacks makes its object unattached.
  auto* loose = ComponentOf<KinematicAttachComponent>(children[1]);
  EXPECT_FALSE(loose->IsAttached());
  EXPECT_EQ(ComponentOf<PoseSink>(children[1])->sets, 0);
  EXPECT_EQ(rig->GetModel()->AttachedObjectCount(GameObject::FromHandle(children[0])), 1u);
}

}  // namespace
