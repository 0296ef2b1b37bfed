// Body groups in a world's broad phase: the group stands in the world grid
// as one box while its members' compound children and the mirrors of
// outside objects pair in its local grid; pairs reach the world's cache
// with the member and the outside body as resolved bodies, collide child by
// child, and a box dropped on a grouped floor comes to rest.
#include "engine/physics/body_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/child_proxy.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/contact.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/hash_grid.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::UnitMass;

namespace {

// Three unit boxes along x at -2, 0 and 2: child i spans [2i - 2.5, 2i - 1.5].
CompoundShape* ThreeBoxes() {
  auto* compound = new CompoundShape(true);
  auto* box = new BoxShape(oVector4(1, 1, 1));
  for (int i = 0; i < 3; ++i) compound->AddChild(box, At(2.0f * static_cast<float>(i) - 2.0f, 0, 0), {});
  box->Release();
  return compound;
}

// A world with its own broad phase; bodies are kept here and leave the
// world before they go.
class GroupTest : public ::testing::Test {
 protected:
  GroupTest() : world_(std::make_unique<World>(World::Params{})) {}
  ~GroupTest() override {
    for (Body* body : added_) world_->RemoveBodies(&body, 1);
    for (auto& body : bodies_) body->RemoveShape();
    groups_.clear();
    world_.reset();
  }

  BodyGroup* Group(uint32_t key) {
    groups_.push_back(std::make_unique<BodyGroup>(key, oVector4(40.0f, 200.0f, 40.0f, 0.0f)));
    return groups_.back().get();
  }

  template <typename T>
  T* Make(T* body, Shape* shape, BodyGroup* group = nullptr) {
    bodies_.emplace_back(body);
    body->SetShape(shape, oMatrix44::Identity());
    shape->Release();
    body->group = group;
    return body;
  }
  Body* Kinematic(const oMatrix44& at, Shape* shape, BodyGroup* group = nullptr) {
    return Make(new BodyKind1(at), shape, group);
  }
  Body* Dynamic(const oMatrix44& at, oVector4 size, BodyGroup* group = nullptr) {
    return Make(new RigidBody(at, UnitMass()), new BoxShape(size), group);
  }
  void Add(Body* body) {
    world_->AddBodies(&body, 1);
    added_.push_back(body);
  }
  void Remove(Body* body) {
    world_->RemoveBodies(&body, 1);
    added_.erase(std::find(added_.begin(), added_.end(), body));
  }
  void MoveTo(Body* body, float x, float y, float z) {
    body->transform.translation = oVector4(x, y, z, 1.0f);
    body->NotifyChanged();
  }
  void Update() { world_->GetBroadPhase()->UpdatePairs(); }
  HashGrid* WorldGrid() { return static_cast<GridBroadPhase*>(world_->GetBroadPhase())->Grid(); }
  OverlapPairCache* Cache() { return static_cast<OverlapPairCache*>(world_->GetPairCache()); }

  // The cache's pairs as {resolved bodies} with the member child index.
  std::set<std::pair<std::set<const Body*>, int32_t>> ResolvedPairs() {
    std::set<std::pair<std::set<const Body*>, int32_t>> out;
    for (uint32_t i = 0; i < Cache()->PairCount(); ++i) {
      const PairCacheEntry* e = Cache()->PairAt(i);
      int32_t child = -2;
      for (Body* side : {e->a, e->b}) {
        if (side->ObjectKind() == kKindChildProxy && static_cast<ChildProxy*>(side)->groupKey == 0) {
          child = static_cast<ChildProxy*>(side)->childIndex;
        }
      }
      out.insert({{ResolveBody(e->a), ResolveBody(e->b)}, child});
    }
    return out;
  }

  std::unique_ptr<World> world_;
  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<Body*> added_;
  std::vector<std::unique_ptr<BodyGroup>> groups_;
};

TEST_F(GroupTest, CompoundMemberHasOneProxyPerChildAndTheGroupOneEntry) {
  BodyGroup& group = *Group(0);
  Body* main = Kinematic(At(10, 0, 0), ThreeBoxes(), &group);
  Add(main);
  Update();
  const GroupMember* member = group.FindMember(main);
  ASSERT_NE(member, nullptr);
  ASSERT_EQ(member->proxies.Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const ChildProxy* proxy = member->proxies[i];
    EXPECT_EQ(proxy->ObjectKind(), kKindChildProxy);
    EXPECT_EQ(proxy->groupKey, ChildProxy::kMemberKey);
    EXPECT_EQ(proxy->childIndex, static_cast<int32_t>(i));
    EXPECT_EQ(group.LocalGrid()->EntryCount(proxy), 1u);
    EXPECT_NE(proxy->Id(), main->Id());
  }
  EXPECT_EQ(group.MainBody(), main);
  EXPECT_EQ(WorldGrid()->EntryCount(&group), 1u);
  EXPECT_EQ(WorldGrid()->EntryCount(main), 0u);
  EXPECT_NE(main->objectFlags & 0x40u, 0u);
  // The union box is in the main body's frame; the world box is placed by it.
  EXPECT_FLOAT_EQ(group.UnionBox().min.x(), -2.5f);
  EXPECT_FLOAT_EQ(group.UnionBox().max.x(), 2.5f);
  EXPECT_FLOAT_EQ(group.WorldBox().min.x(), 7.5f);
  EXPECT_FLOAT_EQ(group.WorldBox().max.x(), 12.5f);
  EXPECT_TRUE(group.LocalGrid()->CheckInvariants());
  EXPECT_TRUE(WorldGrid()->CheckInvariants());
}

// An outside body in the group's box gets one mirror; it pairs with each
// child it touches (resolved: the member and the body), and leaving the box
// drops the mirror and its pairs.
TEST_F(GroupTest, OutsideBodyIsMirroredAndPairsChildByChild) {
  BodyGroup& group = *Group(0);
  Body* main = Kinematic(At(0, 0, 0), ThreeBoxes(), &group);
  Body* body = Dynamic(At(1, 0, 0), oVector4(3, 1, 1));  // x in [-0.5, 2.5]: children 1 and 2
  Body* far = Dynamic(At(30, 0, 0), oVector4(1, 1, 1));
  Add(main);
  Add(body);
  Add(far);
  Update();
  ChildProxy* mirror = group.FindMirror(body);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->groupKey, ChildProxy::kMirrorKey);
  EXPECT_EQ(mirror->ownerBody, body);
  EXPECT_TRUE(mirror->IsWhole());
  ASSERT_NE(body->overlappedGroups.Find(&group), nullptr);
  EXPECT_EQ(body->overlappedGroups.Find(&group)->value, mirror);
  EXPECT_EQ(group.Mirrors().Count(), 1u);
  EXPECT_EQ(group.FindMirror(far), nullptr);
  using Pairs = std::set<std::pair<std::set<const Body*>, int32_t>>;
  EXPECT_EQ(ResolvedPairs(), (Pairs{{{main, body}, 1}, {{main, body}, 2}}));
  // Recording the same object again changes nothing.
  EXPECT_EQ(group.RecordOverlap(body), nullptr);
  EXPECT_FALSE(group.DropOverlap(far));

  MoveTo(body, 0, 20, 0);
  Update();
  EXPECT_EQ(group.FindMirror(body), nullptr);
  EXPECT_TRUE(body->overlappedGroups.IsEmpty());
  EXPECT_EQ(Cache()->PairCount(), 0u);
  EXPECT_EQ(group.LocalGrid()->UpdateList().Count(), 0u);
  EXPECT_TRUE(group.LocalGrid()->CheckInvariants());
}

// Moving the main body re-queues every mirror (their boxes in its frame
// change); moving an outside body re-queues only its own. After the update
// the mirrors sit where the moved frame puts them.
TEST_F(GroupTest, MovesRequeueTheRightMirrors) {
  BodyGroup& group = *Group(0);
  Body* main = Kinematic(At(0, 0, 0), ThreeBoxes(), &group);
  Body* x = Dynamic(At(1, 0, 0), oVector4(0.8f, 1, 1));   // between children 1 and 2
  Body* y = Dynamic(At(-1, 0, 0), oVector4(0.8f, 1, 1));  // between children 0 and 1
  Add(main);
  Add(x);
  Add(y);
  Update();
  ASSERT_NE(group.FindMirror(x), nullptr);
  ASSERT_NE(group.FindMirror(y), nullptr);
  EXPECT_EQ(Cache()->PairCount(), 0u);
  HashGrid* grid = WorldGrid();
  oArray<Body*>& queued = group.LocalGrid()->UpdateList();

  x->transform.translation = oVector4(1.05f, 0, 0, 1);
  x->objectFlags |= kObjectBoundsStale;
  grid->Move(x);
  ASSERT_EQ(queued.Count(), 1u);
  EXPECT_EQ(queued[0], group.FindMirror(x));
  ASSERT_EQ(grid->DeferredGroups().Count(), 1u);
  EXPECT_EQ(grid->DeferredGroups()[0], &group);
  grid->Update();
  EXPECT_TRUE(queued.IsEmpty());
  EXPECT_TRUE(grid->DeferredGroups().IsEmpty());
  EXPECT_EQ(group.objectFlags & BodyGroup::kQueued, 0u);

  // Move the main body one unit along +x: child 0 now spans [-1.5, -0.5]
  // and meets y, child 1 [0.5, 1.5] meets x.
  main->transform.translation = oVector4(1, 0, 0, 1);
  grid->Move(main);
  EXPECT_EQ(queued.Count(), 2u);
  grid->Update();
  using Pairs = std::set<std::pair<std::set<const Body*>, int32_t>>;
  EXPECT_EQ(ResolvedPairs(), (Pairs{{{main, x}, 1}, {{main, y}, 0}}));
  EXPECT_TRUE(group.LocalGrid()->CheckInvariants());
}

// Removing the main body takes the group out of the world grid; the other
// members' proxies stay in the local grid until they leave too.
TEST_F(GroupTest, RemovingTheMainBodyRemovesTheGroup) {
  BodyGroup& group = *Group(0);
  Body* main = Kinematic(At(0, 0, 0), ThreeBoxes(), &group);
  Body* second = Kinematic(At(0, 0, 4), new SphereShape(1.0f), &group);
  Body* outside = Dynamic(At(0, 0, 2), oVector4(1, 1, 1));
  Add(main);
  Add(second);
  Add(outside);
  Update();
  ASSERT_NE(group.FindMember(second), nullptr);
  ASSERT_EQ(group.FindMember(second)->proxies.Count(), 1u);
  const ChildProxy* secondProxy = group.FindMember(second)->proxies[0];
  EXPECT_EQ(secondProxy->childIndex, -1);
  EXPECT_EQ(group.LocalGrid()->EntryCount(secondProxy), 1u);
  EXPECT_NE(group.FindMirror(outside), nullptr);

  Remove(main);
  EXPECT_EQ(group.gridHandle, -1);
  EXPECT_EQ(WorldGrid()->EntryCount(&group), 0u);
  EXPECT_EQ(group.MainBody(), nullptr);
  EXPECT_EQ(group.FindMember(main), nullptr);
  EXPECT_EQ(group.FindMirror(outside), nullptr);
  EXPECT_TRUE(outside->overlappedGroups.IsEmpty());
  ASSERT_NE(group.FindMember(second), nullptr);
  EXPECT_EQ(group.LocalGrid()->EntryCount(group.FindMember(second)->proxies[0]), 1u);
  Remove(second);
  EXPECT_TRUE(group.Members().IsEmpty());
  EXPECT_EQ(group.LocalGrid()->CellCount(), 0u);
  EXPECT_EQ(group.WorldGrid(), nullptr);
}

// A re-insertion of the main body (a shape change) while another member
// remains keeps the group in the world grid and its outside pairs.
TEST_F(GroupTest, MainBodyReinsertedKeepsTheGroupPlaced) {
  BodyGroup& group = *Group(0);
  Body* main = Kinematic(At(0, 0, 0), ThreeBoxes(), &group);
  Body* second = Kinematic(At(0, 0, 4), new SphereShape(1.0f), &group);
  Body* outside = Dynamic(At(2, 0, 0), oVector4(1, 1, 1));
  Add(main);
  Add(second);
  Add(outside);
  Update();
  ASSERT_EQ(Cache()->PairCount(), 1u);
  CompoundShape* again = ThreeBoxes();
  main->SetShape(again, oMatrix44::Identity());
  again->Release();
  Update();
  EXPECT_EQ(group.MainBody(), main);
  EXPECT_EQ(WorldGrid()->EntryCount(&group), 1u);
  EXPECT_NE(group.FindMirror(outside), nullptr);
  using Pairs = std::set<std::pair<std::set<const Body*>, int32_t>>;
  EXPECT_EQ(ResolvedPairs(), (Pairs{{{main, outside}, 2}}));
}

// Two groups meeting: only the recorder (larger key, or with equal keys the
// smaller id) mirrors the other group's members; parting drops them.
TEST_F(GroupTest, TwoGroupsMeetingMirrorInTheRecorderOnly) {
  struct Case {
    uint32_t keyFirst;
    uint32_t keySecond;
    bool firstRecords;
  };
  const Case cases[] = {{0, 5, false}, {5, 0, true}, {3, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keyFirst << " " << c.keySecond);
    BodyGroup* firstGroup = Group(c.keyFirst);  // made first: the smaller id
    BodyGroup* secondGroup = Group(c.keySecond);
    Body* a = Kinematic(At(0, 0, 0), ThreeBoxes(), firstGroup);
    Body* b = Dynamic(At(0, 0, 2), oVector4(1, 1, 1), firstGroup);
    Body* c2 = Dynamic(At(2, 0.9f, 0), oVector4(1, 1, 1), secondGroup);
    Add(a);
    Add(b);
    Add(c2);
    Update();
    BodyGroup* recorder = c.firstRecords ? firstGroup : secondGroup;
    BodyGroup* other = c.firstRecords ? secondGroup : firstGroup;
    EXPECT_EQ(BodyGroup::Recorder(firstGroup, secondGroup), recorder);
    EXPECT_TRUE(other->Mirrors().IsEmpty());
    if (c.firstRecords) {
      EXPECT_EQ(recorder->Mirrors().Count(), 1u);
      EXPECT_NE(recorder->FindMirror(c2), nullptr);
      EXPECT_NE(c2->overlappedGroups.Find(recorder), nullptr);
    } else {
      EXPECT_EQ(recorder->Mirrors().Count(), 2u);
      EXPECT_NE(recorder->FindMirror(a), nullptr);
      EXPECT_NE(recorder->FindMirror(b), nullptr);
      EXPECT_NE(a->overlappedGroups.Find(recorder), nullptr);
    }
    // c2 touches child 2 of a (a kinematic with a dynamic body pairs).
    using Pairs = std::set<std::pair<std::set<const Body*>, int32_t>>;
    const Pairs pairs = ResolvedPairs();
    EXPECT_EQ(pairs.count({{a, c2}, c.firstRecords ? 2 : -1}), 1u);
    MoveTo(c2, 0, 50, 0);
    Update();
    EXPECT_TRUE(recorder->Mirrors().IsEmpty());
    EXPECT_TRUE(a->overlappedGroups.IsEmpty() && b->overlappedGroups.IsEmpty() && c2->overlappedGroups.IsEmpty());
    EXPECT_EQ(Cache()->PairCount(), 0u);
    Remove(c2);
    Remove(b);
    Remove(a);
  }
}

// The narrow phase of child proxies: a member proxy stands for its compound
// child only, a mirror for its owner's whole shape.
TEST_F(GroupTest, ChildProxiesCollideAsTheirChildOrWholeOwner) {
  BodyGroup& group = *Group(0);
  Body* main = Kinematic(At(0, 0, 0), ThreeBoxes(), &group);
  Body* body = Dynamic(At(2, 0.95f, 0), oVector4(1, 1, 1));  // resting 0.05 deep on child 2
  Add(main);
  Add(body);
  Update();
  const GroupMember* member = group.FindMember(main);
  ChildProxy* mirror = group.FindMirror(body);
  ASSERT_TRUE(member != nullptr && mirror != nullptr);
  Contact contacts[15];
  const uint32_t whole = QueryContacts(main, body, contacts);
  EXPECT_GT(whole, 0u);
  EXPECT_EQ(QueryContacts(member->proxies[2], mirror, contacts), whole);
  for (uint32_t i = 0; i < whole; ++i) {
    // Contacts name the owner bodies, in whose frames their points lie.
    EXPECT_EQ((std::set<const Body*>{contacts[i].bodyA, contacts[i].bodyB}), (std::set<const Body*>{main, body}));
    EXPECT_EQ(contacts[i].shapeA == main->GetShape() || contacts[i].shapeB == main->GetShape(), false);
  }
  EXPECT_EQ(QueryContacts(member->proxies[0], mirror, contacts), 0u);
  EXPECT_EQ(QueryContacts(member->proxies[1], body, contacts), 0u);
  EXPECT_EQ(QueryContacts(&group, body, contacts), 0u);  // a group is no side
  EXPECT_EQ(ResolveBody(&group), nullptr);
  EXPECT_EQ(ResolveBody(mirror), body);
}

class SensorLog : public SensorListener {
 public:
  void OverlapBegan(Body*, Body* partner) override { began.push_back(partner); }
  void OverlapEnded(Body*, Body* partner) override { ended.push_back(partner); }
  std::vector<Body*> began;
  std::vector<Body*> ended;
};

// A sensor mirrored in a group touching two children of a member: the
// overlap begins with the first child and ends with the last, whichever
// side of the records the mirror is on.
TEST_F(GroupTest, SensorTouchingTwoChildrenBeginsAndEndsOnce) {
  BodyGroup& group = *Group(0);
  Body* main = Kinematic(At(0, 0, 0), ThreeBoxes(), &group);
  auto* sensor = Make(new BodyKind2(At(1, 0, 0)), new BoxShape(oVector4(3, 1, 1)));
  SensorLog log;
  sensor->overlapListener = &log;
  Add(main);
  Add(sensor);
  Update();
  ChildProxy* mirror = group.FindMirror(sensor);
  ASSERT_NE(mirror, nullptr);
  const GroupMember* member = group.FindMember(main);
  UpdateSensorOverlap(mirror, member->proxies[1], true);
  UpdateSensorOverlap(member->proxies[2], mirror, true);
  EXPECT_EQ(log.began, std::vector<Body*>{main});
  EXPECT_TRUE(sensor->IsOverlapping(main));
  UpdateSensorOverlap(member->proxies[2], mirror, false);
  EXPECT_TRUE(log.ended.empty());
  UpdateSensorOverlap(mirror, member->proxies[1], false);
  EXPECT_EQ(log.ended, std::vector<Body*>{main});
  EXPECT_FALSE(sensor->IsOverlapping(main));
}

class GroupSceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }
};

// Boxes dropped on a grouped floor (a compound of three slabs, plus a second
// member) collide with its children through the group and come to rest.
TEST_F(GroupSceneTest, BoxesComeToRestOnAGroupedFloor) {
  for (bool serial : {true, false}) {
    SCOPED_TRACE(serial);
    World::Params params;
    params.serial = serial;
    auto world = std::make_unique<World>(params);
    BodyGroup group(0, oVector4(40.0f, 200.0f, 40.0f, 0.0f));
    auto* slabs = new CompoundShape(true);
    auto* slab = new BoxShape(oVector4(4, 1, 4));
    for (int i = 0; i < 3; ++i) slabs->AddChild(slab, At(4.0f * static_cast<float>(i) - 4.0f, -0.5f, 0), {});
    slab->Release();
    BodyKind1 floor(At(0, 0, 0));
    floor.SetShape(slabs, oMatrix44::Identity());
    slabs->Release();
    floor.group = &group;
    auto* post = new BoxShape(oVector4(1, 3, 1));
    BodyKind1 pillar(At(0, 1.5f, 6));
    pillar.SetShape(post, oMatrix44::Identity());
    post->Release();
    pillar.group = &group;
    std::vector<std::unique_ptr<RigidBody>> boxes;
    auto* box = new BoxShape(oVector4(1, 1, 1));
    for (int i = 0; i < 3; ++i) {
      boxes.push_back(std::make_unique<RigidBody>(At(4.0f * static_cast<float>(i) - 4.2f, 2.0f, 0.3f), UnitMass()));
      boxes.back()->SetShape(box, oMatrix44::Identity());
    }
    box->Release();
    std::vector<Body*> all{&floor, &pillar};
    for (auto& b : boxes) all.push_back(b.get());
    world->AddBodies(all.data(), static_cast<uint32_t>(all.size()));
    for (int frame = 0; frame < 240; ++frame) world->Advance(1.0f / 60.0f, 1.0f / 60.0f, 4);
    for (size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(boxes[i]->transform.translation.y(), 0.5f, 0.03f);
      EXPECT_NEAR(boxes[i]->transform.translation.x(), 4.0f * static_cast<float>(i) - 4.2f, 0.05f);
    }
    EXPECT_EQ(group.Mirrors().Count(), 3u);
    world->RemoveBodies(all.data(), static_cast<uint32_t>(all.size()));
    EXPECT_TRUE(group.Mirrors().IsEmpty());
    for (Body* b : all) b->RemoveShape();
  }
}

// A grouped platform moved in under a falling box by its owner: the group's
// world box follows its main body and the box lands on it.
TEST_F(GroupSceneTest, BoxLandsOnAGroupMovedUnderIt) {
  World::Params params;
  params.serial = true;
  auto world = std::make_unique<World>(params);
  BodyGroup group(0, oVector4(40.0f, 200.0f, 40.0f, 0.0f));
  auto* slabs = new CompoundShape(true);
  auto* slab = new BoxShape(oVector4(4, 1, 4));
  slabs->AddChild(slab, At(-2, -0.5f, 0), {});
  slabs->AddChild(slab, At(2, -0.5f, 0), {});
  slab->Release();
  BodyKind1 platform(At(60, 0, 0));
  platform.SetShape(slabs, oMatrix44::Identity());
  slabs->Release();
  platform.group = &group;
  auto* cube = new BoxShape(oVector4(1, 1, 1));
  RigidBody box(At(1.5f, 4, 0), UnitMass());
  box.SetShape(cube, oMatrix44::Identity());
  cube->Release();
  Body* all[] = {&platform, &box};
  world->AddBodies(all, 2);
  world->Advance(1.0f / 60.0f, 1.0f / 60.0f, 4);
  EXPECT_TRUE(group.Mirrors().IsEmpty());
  platform.transform.translation = oVector4(0, 0, 0, 1);
  platform.GetMotionState();  // moved (not re-inserted)
  for (int frame = 0; frame < 180; ++frame) world->Advance(1.0f / 60.0f, 1.0f / 60.0f, 4);
  EXPECT_NEAR(box.transform.translation.y(), 0.5f, 0.03f);
  EXPECT_NE(group.FindMirror(&box), nullptr);
  world->RemoveBodies(all, 2);
  platform.RemoveShape();
  box.RemoveShape();
}

}  // namespace
