// The rig model's bodies: which parts get one, how they start (hidden,
// enabled by the physics group, ignoring each other, compound shapes named),
// the physics sync of poses and visibility, joining and leaving the world,
// masses from the shapes, and hit tests of a rig's root body; the bodies
// are the physics layer's, made through its model physics builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "engine/model/physics_layer_builder.h"
#include "engine/models/model_instance.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/scene_query.h"
#include "game/kinematics/kinematic_rig_model.h"
#include "game/kinematics/rig_hierarchy.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/kinematics/rig_test_world.h"
#include "tests/game/quiet_physics_system.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/rigwriter/rig_writer.h"

namespace rig_bodies_test {

// The physics world interface, recording what the rig queues.
class QueueLog final : public QuietPhysicsSystem {
 public:
  using QuietPhysicsSystem::QueueAddBodies;
  using QuietPhysicsSystem::QueueRemoveBodies;
  void QueueAddBodies(oPhysics::Body* const* bodies, uint32_t count) override {
    added.insert(added.end(), bodies, bodies + count);
  }
  void QueueRemoveBodies(oPhysics::Body* const* bodies, uint32_t count) override {
    removed.insert(removed.end(), bodies, bodies + count);
  }
  std::vector<oPhysics::Body*> added;
  std::vector<oPhysics::Body*> removed;
};

// A box shape record (after its type word): filter, position, no rotation,
// half extents.
modelblocks::ShapeParams Box(float hx, float hy, float hz, float x = 0.0f) {
  modelblocks::ShapeParams shape;
  shape.type = 1;
  shape.fields.assign(44, 0);
  const uint32_t filter = 1;
  std::memcpy(shape.fields.data(), &filter, 4);
  std::memcpy(shape.fields.data() + 4, &x, 4);
  const float half[3] = {hx, hy, hz};
  std::memcpy(shape.fields.data() + 32, half, sizeof half);
  return shape;
}

class RigBodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ModelPhysicsBuilder::Install(&builder_);
    // "Solid": one dynamic body, a 2 x 4 x 6 box. "Fixed": one kinematic
    // body of two boxes (a compound). "Bare": a render model without
    // collision data.
    modelblocks::PhysicsParams solid;
    solid.bodies.resize(1);
    solid.bodies[0].shapes = {Box(1, 2, 3)};
    solid_ = MakeModel(&solid);
    modelblocks::PhysicsParams fixed;
    fixed.massRecords = false;
    fixed.bodies.resize(1);
    fixed.bodies[0].shapes = {Box(1, 1, 1), Box(1, 1, 1, 4.0f)};
    fixed_ = MakeModel(&fixed);
    bare_ = MakeModel(nullptr);
  }
  void TearDown() override {
    models_.clear();
    for (uint32_t block : blocks_) FreeRigBlock(block);
    for (void* block : arena_) ResourceArena::Get()->Free(block);
    ModelPhysicsBuilder::Install(nullptr);
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  omModel2Model* MakeModel(const modelblocks::PhysicsParams* physics) {
    auto* model = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model)));
    std::memset(static_cast<void*>(model), 0, sizeof(omModel2Model));
    arena_.push_back(model);
    if (physics == nullptr) return model;
    std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(*physics);
    auto* description = static_cast<omModelPhysicsDescription*>(modelblocks::CopyToArena(bytes));
    arena_.push_back(description);
    oStringA note;
    EXPECT_NE(description->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u) << note.Text();
    model->physics = description;
    return model;
  }
  KinematicRigModel* Build(const std::string& rigXml, uint32_t flags = KinematicRigModel::kKinematicPhysics,
                           int32_t group = 1) {
    std::vector<RigBlock> written;
    std::string error;
    EXPECT_TRUE(CompileRigBlocks("<Rigs>" + rigXml + "</Rigs>", &written, &error)) << error;
    if (written.empty()) return nullptr;
    ResourceArena* arena = ResourceArena::Get();
    const uint32_t block = PlaceRigBlock(written[0], {{"Solid:mdl2", arena->OffsetOf(solid_)},
                                                      {"Fixed:mdl2", arena->OffsetOf(fixed_)},
                                                      {"Bare:mdl2", arena->OffsetOf(bare_)}});
    blocks_.push_back(block);
    EXPECT_TRUE(CheckKRig(block, block, static_cast<uint32_t>(written[0].bytes.size()), &error)) << error;
    models_.push_back(
        std::make_unique<KinematicRigModel>(static_cast<const KRigRoot*>(arena->PointerAt(block)), flags));
    models_.back()->SetPhysics(&queue_, group);
    EXPECT_TRUE(models_.back()->Build());
    return models_.back().get();
  }
  static const KinematicRigPart* PartNamed(const KinematicRigModel* m, const char* name) {
    for (uint32_t i = 0; i < m->PartCount(); ++i) {
      if (std::strcmp(m->Part(i).Name(), name) == 0) return &m->Part(i);
    }
    return nullptr;
  }
  static bool Hidden(const oPhysics::Body* body) {
    return (body->objectFlags & (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden)) ==
           (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden);
  }
  static bool Shown(const oPhysics::Body* body) {
    return (body->objectFlags & (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden)) == 0;
  }

  PhysicsLayerModelBuilder builder_;
  QueueLog queue_;
  omModel2Model* solid_ = nullptr;
  omModel2Model* fixed_ = nullptr;
  omModel2Model* bare_ = nullptr;
  std::vector<void*> arena_;
  std::vector<uint32_t> blocks_;
  std::vector<std::unique_ptr<KinematicRigModel>> models_;
};

// Hull: kind 0 with a collision model; Door: kind 1 whose render model
// carries the collision data; Leg: kind 2; Panel: a render model without
// collision data and no collision model; Loose: no model at all.
const char kRig[] =
    "<KRig name=\"Ship\">"
    "<Node name=\"Hull\" model=\"Bare\" collision=\"Solid\" bodyName=\"HullBody\"><Output name=\"Hinge\"/>"
    "<Node name=\"Door\" model=\"Fixed\" body=\"1\" bodyName=\"DoorBody\" attachOutput=\"Hinge\" attachPart=\"Hull\">"
    "<Driver type=\"InputTranslate\" input=\"DoorOpen\" axis=\"Up\" a=\"0\" b=\"10\"/></Node>"
    "<Node name=\"Leg\" model=\"Solid\" body=\"2\" collision=\"Solid\"/>"
    "<Node name=\"Panel\" model=\"Bare\"/><Node name=\"Loose\"/>"
    "</Node></KRig>";

TEST_F(RigBodiesTest, PartsWithCollisionDataAndABodyKindGetBodiesThatStartHiddenAndIgnoreEachOther) {
  KinematicRigModel* m = Build(kRig);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->BodyEntryCount(), 2u);
  const KinematicRigPart* hull = PartNamed(m, "Hull");
  const KinematicRigPart* door = PartNamed(m, "Door");
  ASSERT_NE(hull->GetBody(), nullptr);
  ASSERT_NE(door->GetBody(), nullptr);
  for (const char* none : {"Leg", "Panel", "Loose"}) EXPECT_EQ(PartNamed(m, none)->GetBody(), nullptr) << none;
  EXPECT_EQ(m->RootBody(), hull->bodyEntry);
  // The collision model's mass record makes a rigid body, the render
  // model's data without one a kinematic body.
  EXPECT_TRUE(hull->GetBody()->IsRigid());
  EXPECT_EQ(door->GetBody()->MotionType(), 1u);
  EXPECT_EQ(m->BodyEntry(1).kind, 1u);
  EXPECT_STREQ(m->BodyEntry(1).name, "DoorBody");
  for (const KinematicRigPart* part : {hull, door}) {
    EXPECT_TRUE(Hidden(part->GetBody())) << part->Name();
    EXPECT_NE(part->GetBody()->flags & oPhysics::kBodyEnabled, 0u) << part->Name();
  }
  EXPECT_EQ(hull->GetBody()->Exceptions().Count(), 1u);
  EXPECT_EQ(hull->GetBody()->Exceptions()[0], door->GetBody());
  EXPECT_EQ(door->GetBody()->Exceptions()[0], hull->GetBody());
  // The door's compound tree carries its body name's symbol.
  const auto* compound = static_cast<const oPhysics::CompoundShape*>(door->GetBody()->GetShape());
  ASSERT_EQ(compound->Type(), oPhysics::ShapeType::Compound);
  const void* mark = reinterpret_cast<void*>(static_cast<uintptr_t>(oSymbol(oStringA("DoorBody")).Handle()));
  EXPECT_EQ(compound->userPointer, mark);
  for (const oPhysics::CompoundChild& child : compound->Children()) EXPECT_EQ(child.shape->userPointer, mark);
  // Every body names the owner it is given (what contacts ask for the
  // object).
  EXPECT_EQ(hull->GetBody()->owner, nullptr);
  int owner = 0;
  m->SetBodyOwner(&owner);
  for (const KinematicRigPart* part : {hull, door}) EXPECT_EQ(part->GetBody()->owner, &owner) << part->Name();

  // Physics group 0 leaves the first bodies disabled; no kinematic
  // physics makes no bodies.
  KinematicRigModel* grouped = Build(kRig, KinematicRigModel::kKinematicPhysics, 0);
  EXPECT_EQ(grouped->Part(0).GetBody()->flags & oPhysics::kBodyEnabled, 0u);
  EXPECT_EQ(Build(kRig, 0)->BodyEntryCount(), 0u);
  // The first body's box at the identity: the 2 x 4 x 6 box.
  oAabb box;
  ASSERT_TRUE(m->RootBodyBounds(&box));
  EXPECT_EQ(box.min.y(), -2.0f);
  EXPECT_EQ(box.max.z(), 3.0f);
  EXPECT_FALSE(Build(kRig, 0)->RootBodyBounds(&box));
  // A rebuild makes the bodies anew.
  ASSERT_TRUE(m->Build());
  EXPECT_EQ(m->BodyEntryCount(), 2u);
  EXPECT_TRUE(Hidden(m->Part(0).GetBody()));
}

TEST_F(RigBodiesTest, ThePhysicsSyncPlacesBodiesOnTheirPartsAndAppliesVisibility) {
  KinematicRigModel* m = Build(kRig);
  ASSERT_NE(m, nullptr);
  oPhysics::Body* hull = m->Part(0).GetBody();
  const KinematicRigPart* doorPart = PartNamed(m, "Door");
  oPhysics::Body* door = doorPart->GetBody();
  oMatrix44 root = oMatrix44::Identity();
  root.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  m->SetRootTransform(root);
  *m->GetInput("DoorOpen", false) = 5.0f;
  m->Advance(0.0f);
  door->flags &= ~oPhysics::kBodyMoved;
  m->SyncBodies(false);
  // Part pose times the root: the door slid 5 up on the hull.
  EXPECT_EQ(hull->transform.translation.x(), 100.0f);
  EXPECT_EQ(door->transform.translation.x(), 100.0f);
  EXPECT_NEAR(door->transform.translation.y(), 5.0f, 1e-5f);
  EXPECT_NE(door->flags & oPhysics::kBodyMoved, 0u);
  // The first sync shows the bodies; a pose that did not change is not
  // handed on again.
  EXPECT_TRUE(Shown(hull));
  EXPECT_TRUE(Shown(door));
  door->flags &= ~oPhysics::kBodyMoved;
  m->SyncBodies(false);
  EXPECT_EQ(door->flags & oPhysics::kBodyMoved, 0u);
  // A hidden part's body is hidden by the next sync, shown by the one after.
  const_cast<KinematicRigPart*>(doorPart)->SetBodyVisible(0);
  EXPECT_TRUE(Shown(door));
  m->SyncBodies(false);
  EXPECT_TRUE(Hidden(door));
  const_cast<KinematicRigPart*>(doorPart)->SetBodyVisible(1);
  m->SyncBodies(true);
  EXPECT_TRUE(Shown(door));
  // The teleport form sets the pose without marking the body moved.
  *m->GetInput("DoorOpen", false) = 10.0f;
  m->Advance(0.0f);
  door->flags &= ~oPhysics::kBodyMoved;
  m->SyncBodies(true);
  EXPECT_NEAR(door->transform.translation.y(), 10.0f, 1e-5f);
  EXPECT_EQ(door->flags & oPhysics::kBodyMoved, 0u);
  // With the root body not synced the root stays where it was, and keeps
  // the object bits its owner gave it while the other bodies' visibility
  // still follows their parts.
  m->SetModelFlags(KinematicRigModel::kRootBodyNotSynced, 0);
  root.translation = oVector4(-50.0f, 0.0f, 0.0f, 1.0f);
  m->SetRootTransform(root);
  m->Advance(0.0f);
  hull->objectFlags |= oPhysics::kObjectHidden;
  m->Part(0).bodyEntry->visible = 0;
  const_cast<KinematicRigPart*>(doorPart)->SetBodyVisible(0);
  m->SyncBodies(false);
  EXPECT_EQ(hull->transform.translation.x(), 100.0f);
  EXPECT_EQ(door->transform.translation.x(), -50.0f);
  EXPECT_EQ(hull->objectFlags & (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden), oPhysics::kObjectHidden);
  EXPECT_TRUE(Hidden(door));
  m->Part(0).bodyEntry->visible = 1;
  m->SyncBodies(false);
  EXPECT_EQ(hull->objectFlags & (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden), oPhysics::kObjectHidden);
}

// A query body (kind 3) beside a root body left to its owner: queued for
// the world like kind 0, placed on its part through the root, shown in
// queries but never in pairs, and hidden again as the part hides.
TEST_F(RigBodiesTest, AQueryBodyIsShownToQueriesButKeptOutOfPairs) {
  KinematicRigModel* m = Build(
      "<KRig name=\"Struck\"><Node name=\"Hull\" model=\"Bare\" collision=\"Solid\">"
      "<Node name=\"Query\" collision=\"Solid\" body=\"3\" bodyName=\"QueryBody\"/></Node></KRig>",
      KinematicRigModel::kKinematicPhysics | KinematicRigModel::kRootBodyNotSynced);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->BodyEntryCount(), 2u);
  const KinematicRigPart* part = PartNamed(m, "Query");
  ASSERT_NE(part, nullptr);
  oPhysics::Body* query = part->GetBody();
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(part->bodyEntry->kind, KRigNode::kQueryBody);
  EXPECT_TRUE(Hidden(query));
  m->AddBodiesToWorld();
  EXPECT_NE(std::find(queue_.added.begin(), queue_.added.end(), query), queue_.added.end());
  oMatrix44 root = oMatrix44::Identity();
  root.translation = oVector4(0.0f, 0.0f, 250.0f, 1.0f);
  m->SetRootTransform(root);
  m->Advance(0.0f);
  m->SyncBodies(false);
  EXPECT_EQ(query->transform.translation.z(), 250.0f);
  EXPECT_EQ(query->objectFlags & (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden), oPhysics::kObjectNoPairs);
  const_cast<KinematicRigPart*>(part)->SetBodyVisible(0);
  m->SyncBodies(false);
  EXPECT_TRUE(Hidden(query));
  const_cast<KinematicRigPart*>(part)->SetBodyVisible(1);
  m->SyncBodies(false);
  EXPECT_EQ(query->objectFlags & (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden), oPhysics::kObjectNoPairs);
}

TEST_F(RigBodiesTest, BodiesJoinTheWorldOnceAndLeaveItHidden) {
  KinematicRigModel* m = Build(kRig);
  ASSERT_NE(m, nullptr);
  oPhysics::Body* hull = m->Part(0).GetBody();
  // Bodies outside the world: nothing joins.
  m->SetModelFlags(KinematicRigModel::kBodiesOutsideWorld, 0);
  m->AddBodiesToWorld();
  EXPECT_TRUE(queue_.added.empty());
  EXPECT_EQ(m->BodiesInWorld(), 0u);
  m->SetModelFlags(0, KinematicRigModel::kBodiesOutsideWorld);
  m->AddBodiesToWorld();
  // Kind 0 is queued for the world; kind 1 joins a world at once (none here).
  EXPECT_EQ(queue_.added, (std::vector<oPhysics::Body*>{hull}));
  EXPECT_EQ(m->BodiesInWorld(), 2u);
  m->AddBodiesToWorld();
  EXPECT_EQ(queue_.added.size(), 1u);
  m->SyncBodies(false);
  EXPECT_TRUE(Shown(hull));
  m->RemoveBodiesFromWorld();
  EXPECT_EQ(m->BodiesInWorld(), 0u);
  EXPECT_TRUE(Hidden(hull));
  EXPECT_TRUE(Hidden(PartNamed(m, "Door")->GetBody()));
  // The next sync shows them again.
  m->SyncBodies(false);
  EXPECT_TRUE(Shown(hull));
  // A root body left to its owner leaves the world hidden and joins it
  // again with the bits the owner had given it (out of queries, in pairs).
  m->SetModelFlags(KinematicRigModel::kRootBodyNotSynced, 0);
  hull->objectFlags |= oPhysics::kObjectHidden;
  m->RemoveBodiesFromWorld();
  EXPECT_TRUE(Hidden(hull));
  m->SyncBodies(false);
  EXPECT_TRUE(Hidden(hull));
  m->AddBodiesToWorld();
  EXPECT_EQ(hull->objectFlags & (oPhysics::kObjectNoPairs | oPhysics::kObjectHidden), oPhysics::kObjectHidden);
  m->SetModelFlags(0, KinematicRigModel::kRootBodyNotSynced);
  m->RemoveBodiesFromWorld();
  // A body still queued for the world is taken off its queue at teardown.
  m->TeardownMT();
  EXPECT_EQ(queue_.removed, (std::vector<oPhysics::Body*>{hull}));
  EXPECT_EQ(m->BodyEntryCount(), 0u);
}

TEST_F(RigBodiesTest, MassesComeFromTheShapesEachOwnOrAllInTheFirstBody) {
  // Two rigid bodies: the 2 x 4 x 6 box at the root and at (0, 0, 10).
  const char twoSolids[] =
      "<KRig name=\"Pair\"><Node name=\"A\" collision=\"Solid\"><Output name=\"Tip\"/>"
      "<Node name=\"B\" collision=\"Solid\" attachOutput=\"Tip\" attachPart=\"A\"/></Node></KRig>";
  KinematicRigModel* m = Build(twoSolids);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->BodyEntryCount(), 2u);
  auto* a = static_cast<oPhysics::RigidBody*>(m->Part(0).GetBody());
  auto* b = static_cast<oPhysics::RigidBody*>(m->Part(1).GetBody());
  b->transform.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  const float volume = 2.0f * 4.0f * 6.0f;
  struct Case {
    bool compound;
    float massA, massB, centreZ;
  };
  for (const Case& c :
       {Case{false, 0.6f * volume, 0.6f * volume, 0.0f}, Case{true, 0.8f * 2 * volume, 0.6f * volume, 5.0f}}) {
    m->RecomputeMasses(c.compound);
    EXPECT_NEAR(a->mass, c.massA, 1e-3f) << c.compound;
    EXPECT_NEAR(b->mass, c.massB, 1e-3f) << c.compound;
    EXPECT_NEAR(a->centreOfMass.z(), c.centreZ, 1e-4f) << c.compound;
  }
  // Combined: each box's own z inertia (m (4 + 16) / 12) plus, across z,
  // the parallel-axis share of both centres 5 from the joint one.
  const float half = 0.8f * volume;
  EXPECT_NEAR(a->inertia.rows[2].z(), 2 * half * 20.0f / 12.0f, 1e-2f);
  EXPECT_NEAR(a->inertia.rows[0].x(), 2 * half * (16.0f + 36.0f) / 12.0f + 2 * half * 25.0f, 1e-1f);
  // A single body with the compound flag takes its own shape's mass.
  KinematicRigModel* one = Build("<KRig name=\"One\"><Node name=\"A\" collision=\"Solid\"/></KRig>");
  one->RecomputeMasses(true);
  EXPECT_NEAR(static_cast<oPhysics::RigidBody*>(one->Part(0).GetBody())->mass, 0.6f * volume, 1e-3f);
}

TEST_F(RigBodiesTest, AQueryHitsABodyOnlyWhenItsBoxTestAndLeafBothTakeIt) {
  KinematicRigModel* m = Build(kRig);
  ASSERT_NE(m, nullptr);
  m->SyncBodies(false);
  oPhysics::Body* hull = m->Part(0).GetBody();
  struct Case {
    oVector4 from, to;
    bool hit;
  };
  for (const Case& c : {Case{oVector4(-10, 0, 0, 0), oVector4(10, 0, 0, 0), true},
                        Case{oVector4(-10, 50, 0, 0), oVector4(10, 50, 0, 0), false},
                        Case{oVector4(-10, 0, 0, 0), oVector4(-5, 0, 0, 0), false}}) {
    oPhysics::RayHit hits[4];
    oPhysics::RayCastQuery query(c.from, c.to, hits, 4, 0xFFFFFFFFu, 4);
    EXPECT_EQ(QueryHitsBody(query, hull), c.hit) << c.from.y() << " " << c.to.x();
  }
  oPhysics::RayHit hits[4];
  oPhysics::RayCastQuery query(oVector4(-10, 0, 0, 0), oVector4(10, 0, 0, 0), hits, 4, 0xFFFFFFFFu, 4);
  EXPECT_FALSE(QueryHitsBody(query, nullptr));
  EXPECT_FALSE(QueryHitsRigHierarchy(query, nullptr, nullptr));
}

// A rig that offers a root physics instance and nothing else.
class HitRig final : public ComponentBase, public IKinematicRig {
 public:
  HitRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  omModelInstance* GetRootPhysicsInstance() const override { return instance; }
  omModelInstance* instance = nullptr;
};

class RigHitHierarchyTest : public rig_test::RigWorld {
 protected:
  void SetUp() override {
    RigWorld::SetUp();
    ModelPhysicsBuilder::Install(&builder_);
    modelblocks::PhysicsParams params;
    params.bodies.resize(1);
    params.bodies[0].shapes = {Box(1, 1, 1)};
    bytes_ = modelblocks::BuildPhysicsDescription(params);
    description_ = static_cast<omModelPhysicsDescription*>(modelblocks::CopyToArena(bytes_));
    oStringA note;
    ASSERT_NE(description_->FixUp(static_cast<uint32_t>(bytes_.size()), &note), 0u) << note.Text();
  }
  void TearDown() override {
    for (omModelInstance* instance : instances_) delete instance;
    ResourceArena::Get()->Free(description_);
    ModelPhysicsBuilder::Install(nullptr);
    RigWorld::TearDown();
  }
  // A live object with a hit rig whose body (a 2 m cube) sits at x, or
  // none when `body` is false.
  GameObjectHandle Rigged(bool body, float x, const GameObjectHandle& parent = GameObjectHandle()) {
    const GameObjectHandle object =
        Make(Prototype("Hit" + std::to_string(count_++), {"HitRig"}).Name().Text(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    if (body) {
      ModelTransform at = ModelTransform::Identity();
      at.m[9] = x;
      instances_.push_back(omModelInstance::Create(nullptr, description_, nullptr, at, 1.0f, nullptr, false, 0));
      ComponentOf<HitRig>(object)->instance = instances_.back();
    }
    return object;
  }
  static bool Hits(float x, const GameObject* object, const GameObject* skipped) {
    oPhysics::RayHit hits[4];
    oPhysics::RayCastQuery query(oVector4(x, -10, 0, 0), oVector4(x, 10, 0, 0), hits, 4, 0xFFFFFFFFu, 4);
    return QueryHitsRigHierarchy(query, object, skipped);
  }

  PhysicsLayerModelBuilder builder_;
  std::vector<uint8_t> bytes_;
  omModelPhysicsDescription* description_ = nullptr;
  std::vector<omModelInstance*> instances_;
  ComponentType<HitRig> hitType_{"HitRig", 8};
  int count_ = 0;
};

TEST_F(RigHitHierarchyTest, TheRootBodiesOfTheObjectAndItsChildrenAreAskedDepthFirst) {
  // top (no body) -> a (body at 0) -> b (body at 20); c (body at 40) under top.
  const GameObjectHandle top = Rigged(false, 0.0f);
  const GameObjectHandle a = Rigged(true, 0.0f, top);
  Rigged(true, 20.0f, a);
  const GameObjectHandle c = Rigged(true, 40.0f, top);
  GameObject* topObject = GameObject::FromHandle(top);
  GameObject* aObject = GameObject::FromHandle(a);
  struct Case {
    float x;
    const GameObject* object;
    const GameObject* skipped;
    bool hit;
  };
  for (const Case& each : {Case{0.0f, topObject, nullptr, true}, Case{20.0f, topObject, nullptr, true},
                           Case{40.0f, topObject, nullptr, true}, Case{60.0f, topObject, nullptr, false},
                           // Only the object itself is skipped, never a child.
                           Case{0.0f, topObject, topObject, false}, Case{0.0f, topObject, aObject, true},
                           Case{0.0f, aObject, aObject, false}, Case{40.0f, aObject, nullptr, false},
                           Case{40.0f, GameObject::FromHandle(c), nullptr, true}}) {
    EXPECT_EQ(Hits(each.x, each.object, each.skipped), each.hit) << each.x;
  }
}

}  // namespace rig_bodies_test
