// The motion-graph component on a live object: the build waits for the
// item data, runs its one-time part once, becomes ready without a model or
// with one too large for the bone mask, names its instance, binds the
// mapping; the five routines in the owner's hub; the interfaces it offers;
// the user companion; the teardown.
#include "game/motiongraph/motion_graph_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/model/model_skeleton.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/motiongraph/motion_graph_module.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/engine/motiongraph/motion_graph_recorders.h"
#include "tests/engine/objects/object_fixture.h"
#include "tools/modelblocks/model_blocks.h"

namespace motion_graph_component_test {

// What the test's component reads instead of resources.
struct TestResources {
  // Read on each query, so a test can hold the build back and release it later by flipping this
  // flag.
  bool itemLoaded = true;
  // Null stands for a model that has not been found.
  const omModelSkeleton* skeleton = nullptr;
  const omAnimMappingData* mapping = nullptr;
  // Null makes the graph's bind fail. The definition belongs to the fixture.
  SetDecidedDefinition* definition = nullptr;
  MotionGraphVariableSet* set = nullptr;
  // Counts attempts, failed ones included, because it goes up before the definition is checked.
  int binds = 0;
};
// The components are created from a prototype and a data record, which leaves no way to pass them
// a test pointer, so they reach the resources through this global. It is set before the first
// object is made and cleared after the last one is gone.
TestResources* gResources = nullptr;

// Replaces just the places where the component fetches its resources. The build, the frame
// routines and the teardown that the tests observe are those of oMotionGraph.
class TestMotionGraph final : public oMotionGraph {
 public:
  static constexpr const char* kClassName = "TestMotionGraph";
  using oMotionGraph::oMotionGraph;

 protected:
  const omModelSkeleton* LoadedSkeleton() override { return gResources->skeleton; }
  // No test supplies a blend hierarchy, which is why a mapping has nothing to bind against in the
  // mapping test.
  const ResourceRef* LoadedBlendHierarchy() override { return nullptr; }
  const omAnimMappingData* LoadedMapping() override { return gResources->mapping; }
  // Binds the fixture's prepared definition and variable set instead of looking the graph up by
  // name; the name is still passed on to the instance.
  bool BindGraph(MotionGraphInstance& instance, const char* name, uint32_t engines, ResourceObject* scope) override {
    ++gResources->binds;
    if (gResources->definition == nullptr) return false;
    return instance.Bind(name, nullptr, engines, gResources->set, gResources->definition, scope);
  }
};

// The items: one item whose data loads when the test says so.
class Items final : public IItemDatabase, public ItemDataUnit {
 public:
  // The entry's data unit is this same object, so one double answers both the lookup of the item
  // and the question whether its data has loaded. The key is computed from the same name so that
  // the two agree.
  Items() {
    entry.name = oStringA("StandInHull");
    entry.key = ItemKeyOfName("StandInHull");
    entry.dataUnit = this;
  }
  // Lookups by definition or by key find nothing; the item can be reached by its name alone.
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // The null test comes first, so no string is built from a null name; an unknown name gives an
    // empty handle.
    return name != nullptr && entry.name == oStringA(name) ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Reference counts are ignored because the object is a member of the fixture and must not be
  // destroyed through a handle.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return gResources->itemLoaded; }
  const oStringA& DataPath() const override { return path; }

  // Mutable because const lookups hand out a non-const pointer to it.
  mutable ItemEntry entry;
  oStringA path;
};

// Gives each object the same fixed place in the world and no velocity, so matrices derived from it
// can be compared with constants.
class Location final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "MotionGraphTestLocation";
  Location(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

  // A quarter turn about z (w lanes deliberately not 0/1) and a translation.
  static inline oMatrix44 world = [] {
    // The 7s in the w lanes serve as markers: a matrix copied through unchanged would carry them
    // along, while a proper affine one has 0, 0, 0, 1 there.
    oMatrix44 m;
    m.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 7.0f);
    m.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 7.0f);
    m.rows[2] = oVector4(0.0f, 0.0f, 1.0f, 7.0f);
    m.translation = oVector4(10.0f, 20.0f, 30.0f, 7.0f);
    return m;
  }();
};

// A user that counts its notices.
class CountingUser final : public MotionGraphUser {
 public:
  // Keeps each notice in order, so a test can check the number of notices as well as their value.
  void OnMotionGraphChanged(bool hasInstance) override { notices.push_back(hasInstance); }
  std::vector<bool> notices;
};

class MotionGraphComponentTest : public object_test::ObjectWorld {
 protected:
  // Brings up the job system and the animation module before anything that needs them, then
  // registers the item database and the frame hub, and last builds a small graph with the states
  // Idle and Roll. Objects are made later by the tests, when all of this is in place.
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(omAnimStartUp());
    gResources = &resources;
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items));
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC);
    // The maker works inside this block, so the block is created first and freed last.
    block = std::make_unique<GraphBlock>(8192);
    g = std::make_unique<GraphMaker>(*block);
    idle = g->State({g->Activity("Idle")});
    roll = g->State({g->Activity("Roll")});
    graph = g->Graph();
    set.AddStandardVariables();
    // An extra variable beside the standard ones, added before the set is finished. The interface
    // test looks it up by name and writes 42 to it.
    set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0), MotionGraphFloatWord(100),
                    MotionGraphFloatWord(0));
    set.FinishBuilding();
    definition = std::make_unique<SetDecidedDefinition>(g->P<MotionGraphData>(graph), &set, 1u, nullptr);
    resources.definition = definition.get();
    resources.set = &set;
    // Two bones, b0 and b1, unless a test puts another skeleton here before it makes its object.
    resources.skeleton = MakeSkeleton(2);
    texts = block->Alloc(0);
    // The record's names lie in the block, so the block has to stay until the objects that read
    // the record are gone.
    Name(&record.modelName, "StandInHullModel");
    Name(&record.objectName, "StandInHull");
    Name(&record.motionGraphName, "StandInHull");
    Name(&record.entryName, "Hook");
  }
  // Undoes the setup from the users down to what they use. The objects go first, because their
  // components still point at the definition, the graph block and the skeletons.
  void TearDown() override {
    for (GameObjectHandle& h : objects) h.KillObject(0);
    // Killing an object does not remove it at once; the system needs passes to take its components
    // down. The limit of 50 keeps a stuck teardown from hanging the test.
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects.clear();
    definition.reset();
    g.reset();
    block.reset();
    for (auto& [memory, skeleton] : skeletons) {
      // The skeleton was built in place in arena memory, so it is ended by hand and its memory
      // given back to the arena rather than deleted.
      skeleton->OnDestroy();
      ResourceArena::Get()->Free(memory);
    }
    skeletons.clear();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(nullptr));
    gResources = nullptr;
    omAnimShutDown();
    JobSystem::Release();
    ObjectWorld::TearDown();
  }
  void Name(Ptr32<const char>* slot, const char* text) { *slot = Slot<const char>(block->Text(text)); }
  // A skeleton of bones "b0", "b1", ... (b0 the root, the others its
  // children).
  const omModelSkeleton* MakeSkeleton(uint32_t bones) {
    oSymbolTable* table = oSymbolTable::Global();
    modelblocks::SkeletonParams params;
    for (uint32_t i = 0; i < bones; ++i) {
      const std::string name = "b" + std::to_string(i);
      params.nodes.push_back(table->Intern(name.c_str(), table->Hash(name.c_str()), true));
      // 255 marks a bone without a parent. Three bones would give the parents 255, 0, 0.
      params.parents.push_back(i == 0 ? 255 : 0);
      // Eight floats for each bone. The first is the bone's number, so no two bones share a pose.
      const float pose[8] = {static_cast<float>(i), 0, 0, 0, 0, 0, 0, 1};
      params.bindPose.insert(params.bindPose.end(), pose, pose + 8);
    }
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* memory = modelblocks::CopyToArena(bytes);
    auto* skeleton = static_cast<omModelSkeleton*>(memory);
    EXPECT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
    skeletons.push_back({memory, skeleton});
    return skeleton;
  }
  // A live object with the location and the test's motion graph (and a
  // user when asked for).
  GameObjectHandle MakeObject(bool withUser = false, int32_t userValue = 0) {
    // Each prototype is held by its own pointer, so its address stays the same when the list grows
    // for a second object.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Hull"));
    ObjectPrototype& prototype = *prototypes_.back();
    EXPECT_TRUE(prototype.AddComponent(oStringA(Location::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(TestMotionGraph::kClassName), &record, sizeof record));
    if (withUser) {
      // The user's data block is these four bytes, which it later reports as its value.
      EXPECT_TRUE(prototype.AddComponent(oStringA(oMotionGraphUser::kClassName), &userValue, 4));
    }
    GameObjectHandle handle = Create(prototype);
    objects.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // Finds the first component of the wanted type by dynamic cast, and gives null when the object
  // is gone or has none.
  template <class T>
  static T* ComponentOf(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    for (ComponentBase* base : object->Components()) {
      if (auto* found = dynamic_cast<T*>(base)) return found;
    }
    return nullptr;
  }
  // Runs the owner's hub once, and with it the component's frame routines, handing them the time
  // step by address.
  void Frame(float dt = 0.1f) { hubC.Run(&dt); }

  TestResources resources;
  Items items;
  SubscriberHub hubC;
  std::unique_ptr<GraphBlock> block;
  std::unique_ptr<GraphMaker> g;
  uint32_t idle = 0, roll = 0, graph = 0, texts = 0;
  MotionGraphVariableSet set;
  std::unique_ptr<SetDecidedDefinition> definition;
  MotionGraphComponentData record{};
  std::vector<std::pair<void*, omModelSkeleton*>> skeletons;
  std::vector<GameObjectHandle> objects;
  ComponentType<TestMotionGraph> graphType{TestMotionGraph::kClassName, 4};
  ComponentType<oMotionGraphUser> userType{oMotionGraphUser::kClassName, 4};
  ComponentType<Location> locationType{Location::kClassName, 4};
};

TEST_F(MotionGraphComponentTest, TheBuildWaitsForTheItemDataThenRunsItsOneTimePartOnce) {
  // Cleared before the object is made, so the very first poll already finds the data missing.
  resources.itemLoaded = false;
  GameObjectHandle hull = MakeObject();
  auto* component = ComponentOf<TestMotionGraph>(hull);
  ASSERT_NE(component, nullptr);
  EXPECT_FALSE(hull.IsLive());
  EXPECT_FALSE(component->HasInstance());
  EXPECT_EQ(resources.binds, 0);
  ReadinessReporter reporter(true);
  // Polling by hand shows that the phase itself reports "not yet", not merely that the object was
  // not asked.
  EXPECT_FALSE(component->ReadinessPhase2(reporter));

  resources.itemLoaded = true;
  // Nothing but the flag has changed: the ordinary passes poll again and the build goes on from
  // there.
  PassUntil([&] { return hull.IsLive(); });
  ASSERT_TRUE(hull.IsLive());
  EXPECT_TRUE(component->IsMotionGraphReady());
  EXPECT_TRUE(component->IsBuilt());
  EXPECT_EQ(resources.binds, 1);
  // Kept to compare after the next poll; the same pointer shows that no second animation instance
  // was made.
  omAnimInstance* animation = component->Animation();
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(component->Instance()->IsStarted());
  // Polled again once built: nothing is made twice.
  EXPECT_TRUE(component->ReadinessPhase2(reporter));
  EXPECT_EQ(resources.binds, 1);
  EXPECT_EQ(component->Animation(), animation);
  EXPECT_EQ(component->DebugName(), oMotionGraph::DebugNameOf("StandInHull"));
  EXPECT_EQ(component->Activities().Find("JoystickButtonActivity") != nullptr, true);
}

// A block too short for the record names no item: the graph never builds.
TEST_F(MotionGraphComponentTest, ABlockTooShortForTheRecordWaitsForever) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("ShortHull"));
  ObjectPrototype& prototype = *prototypes_.back();
  EXPECT_TRUE(prototype.AddComponent(oStringA(Location::kClassName)));
  // Passes the first 16 bytes of the record, fewer than its full size, so it cannot be read as a
  // whole.
  EXPECT_TRUE(prototype.AddComponent(oStringA(TestMotionGraph::kClassName), &record, 16));
  GameObjectHandle hull = Create(prototype);
  objects.push_back(hull);
  GameObject::FromHandle(hull)->GoLive();
  // Five passes are enough here, because the wait is expected to fail and a longer one would just
  // cost time.
  PassUntil([&] { return hull.IsLive(); }, 5);
  EXPECT_FALSE(hull.IsLive());
  EXPECT_EQ(resources.binds, 0);
}

TEST_F(MotionGraphComponentTest, AModelThatIsMissingOrTooLargeLeavesAReadyGraphWithoutAnimation) {
  struct Case {
    const char* what;
    uint32_t bones;  // 0: no model
  };
  // 161 is the first count beyond the 160 bones a mask holds, so it tests the edge itself.
  const Case cases[] = {{"no model loaded", 0}, {"161 bones", 161}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resources.skeleton = c.bones == 0 ? nullptr : MakeSkeleton(c.bones);
    // Made anew for each case, so a line logged by one case is not counted in the next.
    object_test::LogLines log;
    GameObjectHandle hull = MakeObject();
    auto* component = ComponentOf<TestMotionGraph>(hull);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(hull.IsLive());
    // Ready and built are different answers. Without a usable model the graph is ready, so the
    // object can go live, but it is not built: it has no animation and its instance does not
    // start.
    EXPECT_TRUE(component->IsMotionGraphReady());
    EXPECT_FALSE(component->IsBuilt());
    EXPECT_EQ(component->Animation(), nullptr);
    EXPECT_FALSE(component->Instance()->IsStarted());
    EXPECT_EQ(log.CountContaining("more than the 160 a bone mask holds"), c.bones > 160 ? 1u : 0u);
    // SetUp's own skeleton has already interned "b0", so the symbol exists and the missing index
    // comes from the missing animation.
    EXPECT_EQ(component->FindSymbolIndex(oSymbolTable::Global()->Find("b0", oSymbolTable::Global()->Hash("b0"))),
              oMotionGraph::kNoSymbol);
    Frame();  // the routines skip what is missing
  }
}

TEST_F(MotionGraphComponentTest, TheDebugNameIsTheObjectNamesHashOverSignedBytes) {
  struct Case {
    const char* name;
    const char* debugName;
  };
  // The hash starts at 5381 and for each byte multiplies by 33 and adds the byte as a signed
  // value. The byte E9 counts as -23 and gives 177550; read as unsigned it would add 233 and give
  // 177806.
  const Case cases[] = {
      {"", "Object #5381"},
      {"a", "Object #177670"},     // 5381 * 33 + 97
      {"\xE9", "Object #177550"},  // 5381 * 33 - 23
      {"ab", "Object #5863208"},   // 177670 * 33 + 98
  };
  for (const Case& c : cases) EXPECT_STREQ(oMotionGraph::DebugNameOf(c.name).Text(), c.debugName) << c.name;
  // Two objects of one name share it.
  GameObjectHandle first = MakeObject();
  // The debug name depends on the name alone, so it cannot serve to tell two objects apart.
  GameObjectHandle second = MakeObject();
  EXPECT_EQ(ComponentOf<TestMotionGraph>(first)->DebugName(), ComponentOf<TestMotionGraph>(second)->DebugName());
}

TEST_F(MotionGraphComponentTest, AMappingWithoutAHierarchyToBindFailsItsBindButTheGraphIsReady) {
  record.useBlendHierarchy = 1;
  // Data whose structure is not fixed up: the document is empty.
  const uint32_t data = block->Alloc(128);
  resources.mapping = block->At<const omAnimMappingData>(data);
  GameObjectHandle hull = MakeObject();
  auto* component = ComponentOf<TestMotionGraph>(hull);
  ASSERT_NE(component, nullptr);
  // A failed bind is recorded in the error text and does not keep the object from going live.
  EXPECT_TRUE(component->IsMotionGraphReady());
  EXPECT_TRUE(component->UsesBlendHierarchy());
  // True although the bind reported an error: it tells that a bind was carried out, not that it
  // succeeded, so the error text has to be read as well.
  EXPECT_TRUE(component->IsAnimationBound());
  EXPECT_NE(std::strstr(component->BindErrors().Text(), "Bind called on unconnected handle"), nullptr)
      << component->BindErrors().Text();

  // Without the flag and without a loaded blend hierarchy nothing is bound.
  record.useBlendHierarchy = 0;
  GameObjectHandle plain = MakeObject();
  // The mapping is still set for this second object, so the cleared flag is what makes the
  // difference.
  EXPECT_FALSE(ComponentOf<TestMotionGraph>(plain)->IsAnimationBound());
  EXPECT_TRUE(ComponentOf<TestMotionGraph>(plain)->BindErrors().IsEmpty());
}

TEST_F(MotionGraphComponentTest, TheFrameDecidesAppliesAdvancesAndKeepsTheRootOnTheObject) {
  GameObjectHandle hull = MakeObject();
  auto* component = ComponentOf<TestMotionGraph>(hull);
  ASSERT_NE(component, nullptr);
  ASSERT_NE(component->Animation(), nullptr);
  // Fixes the decision in advance: when the graph next decides, it is sent to Roll.
  definition->decider->target = g->S(roll);
  BoneMask extra;
  // Starts as a mask for two bones with none set; the next line sets bone 1 alone.
  BoneMask::Make(2, false, &extra);
  extra.Set(1);
  component->MergeBoneMask(extra);
  EXPECT_TRUE(component->Bones().Test(1));
  Frame();
  // Decide cleared the mask; Apply took the decision.
  EXPECT_FALSE(component->Bones().Test(1));
  EXPECT_EQ(component->Instance()->Runtime()->CurrentState(), g->S(roll));
  EXPECT_TRUE(component->RootMotionApplied());
  // Root sync: the object's world matrix with its w lanes made affine.
  const float* root = component->Animation()->transform;
  // The quarter turn and the translation from Location, one row after another. The fourth value of
  // each row was 7 there and is 0, 0, 0 and 1 here.
  const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(root[i], expected[i]) << i;
}

TEST_F(MotionGraphComponentTest, TheObjectOffersTheGraphItsBonesAndItsRootTarget) {
  GameObjectHandle hull = MakeObject();
  auto* component = ComponentOf<TestMotionGraph>(hull);
  ASSERT_NE(component, nullptr);
  // The interfaces are asked for through the object's handle, as another component would do it,
  // and not taken from the component pointer.
  auto* control = hull.GetInterface<IMotionGraphControl>();
  auto* variables = hull.GetInterface<IMotionGraphVariables>();
  auto* pose = hull.GetInterface<IBonePose>();
  auto* description = hull.GetInterface<IComponentDescription>();
  ASSERT_NE(control, nullptr);
  ASSERT_NE(variables, nullptr);
  ASSERT_NE(pose, nullptr);
  ASSERT_NE(description, nullptr);
  EXPECT_TRUE(control->HasInstance());
  EXPECT_EQ(control->GetVariableWriter(), component->Instance()->GetVariableWriter());
  EXPECT_STREQ(description->GetDescriptionName(), "MotionGraph");
  EXPECT_STREQ(description->GetDescriptionCategory(), "Component");
  EXPECT_STREQ(description->GetDescriptionTypeName(), "oMotionGraph");

  // Variables go to the instance's store.
  const MotionGraphVariableHandle speed = variables->Find("Speed");
  ASSERT_TRUE(speed.IsValid());
  variables->SetFloat(speed, 42.0f);
  // Written through the interface and read from the instance's store, which shows that both are
  // the same variable.
  EXPECT_EQ(component->Instance()->Store()->GetFloat(speed), 42.0f);

  // Bones: by symbol, and in world space as the bone times the world.
  oSymbolTable* table = oSymbolTable::Global();
  EXPECT_EQ(component->FindSymbolIndex(table->Find("b1", table->Hash("b1"))), 1);
  // This name belongs to no bone, so the lookup must give the marker value and not an index such
  // as 0, which is a real bone.
  EXPECT_EQ(component->FindSymbolIndex(table->Find("nowhere", table->Hash("nowhere"))), oMotionGraph::kNoSymbol);
  EXPECT_EQ(pose->GetAnimationData(), resources.skeleton);
  EXPECT_STREQ(pose->GetObjectName().Text(), "StandInHull");
  const oMatrix44 world = pose->GetWorldMatrix();
  EXPECT_EQ(world.translation.w(), 1.0f);
  EXPECT_EQ(world.rows[0].w(), 0.0f);
  for (uint32_t bone = 0; bone < 2; ++bone) {
    SCOPED_TRACE(bone);
    const oMatrix44 local = pose->GetBoneMatrix(bone);
    const oMatrix44 out = pose->GetBoneWorldMatrix(bone);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Row vectors: each element is a row of the bone matrix times a column of the world
        // matrix, bone first. A bone translation of (1, 0, 0) is turned to (0, 1, 0) and then
        // moved to (10, 21, 30); the reverse order would give another place.
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
          const float lk[4] = {local.Row(r).x(), local.Row(r).y(), local.Row(r).z(), local.Row(r).w()};
          const float wk[4] = {world.Row(k).x(), world.Row(k).y(), world.Row(k).z(), world.Row(k).w()};
          sum += lk[k] * wk[c];
        }
        const float got[4] = {out.Row(r).x(), out.Row(r).y(), out.Row(r).z(), out.Row(r).w()};
        EXPECT_NEAR(got[c], sum, 1e-5f) << r << "," << c;
      }
    }
  }
  // The root-transform target: both queries, the world copied in when the
  // graph starts updating, root motion handed to it.
  RootTransformTarget target;
  // The target is a local variable while the object lives on until TearDown, so the last line of
  // the test has to take it out again.
  component->SetRootTransformTarget(&target);
  auto* transforms = hull.GetInterface<ITransformTarget>();
  ASSERT_NE(transforms, nullptr);
  EXPECT_EQ(transforms->GetTransformTarget(), &target);
  EXPECT_EQ(transforms->GetRootTransformTarget(), &target);
  // Switching the graph off and on again makes it start updating anew, which is the moment the
  // world matrix is copied to the target.
  component->OnDeactivated();
  component->OnActivated();
  EXPECT_EQ(target.transform.translation.x(), 10.0f);
  EXPECT_EQ(target.transform.translation.w(), 1.0f);
  // A value the graph would not produce here, so the 0 after the frame proves that the motion was
  // written and not just left alone.
  target.lastMotion[0] = 99.0f;
  Frame();
  EXPECT_EQ(target.lastMotion[0], 0.0f);  // no leaf plays: no motion
  component->SetRootTransformTarget(nullptr);
}

TEST_F(MotionGraphComponentTest, AUserLinksIntoTheGraphsListWhileItLives) {
  GameObjectHandle hull = MakeObject(true, 7);
  auto* component = ComponentOf<TestMotionGraph>(hull);
  auto* user = ComponentOf<oMotionGraphUser>(hull);
  ASSERT_NE(component, nullptr);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->Value(), 7);
  // Both sides are compared as the same base type, because a component with several bases can have
  // a different address for each.
  EXPECT_EQ(user->Control(), static_cast<IMotionGraphControl*>(component));
  ASSERT_EQ(component->Users().size(), 1u);
  EXPECT_EQ(component->Users()[0], static_cast<MotionGraphUser*>(user));

  CountingUser counting;
  component->AddUser(&counting);
  component->AddUser(&counting);  // once
  // Two users: the companion component and the counting one, whose second AddUser changed nothing.
  EXPECT_EQ(component->Users().size(), 2u);
  ReadinessReporter reporter;
  // Runs the teardown phase by hand while the object is still there. The instance goes away, and
  // each linked user hears of it once, with false.
  EXPECT_TRUE(component->ReadinessPhase3(reporter));
  EXPECT_EQ(counting.notices, std::vector<bool>{false});
  EXPECT_FALSE(component->HasInstance());
  // The counting user is a local that ends before the component does, so it must leave the list
  // here. The companion stays linked.
  component->RemoveUser(&counting);
  EXPECT_EQ(component->Users().size(), 1u);
}

TEST_F(MotionGraphComponentTest, TeardownWithoutABuildSucceedsAndDestroysNothing) {
  resources.itemLoaded = false;
  GameObjectHandle hull = MakeObject();
  auto* component = ComponentOf<TestMotionGraph>(hull);
  ASSERT_NE(component, nullptr);
  CountingUser counting;
  component->AddUser(&counting);
  ReadinessReporter reporter;
  EXPECT_TRUE(component->ReadinessPhase3(reporter));
  // No notice is sent, because there was never an instance whose loss the users would have to hear
  // about.
  EXPECT_TRUE(counting.notices.empty());
  EXPECT_FALSE(component->HasInstance());
  component->RemoveUser(&counting);
}

TEST(MotionGraphModuleTest, StartUpMakesBothComponentTypesByTheirKeys) {
  struct Case {
    uint32_t key;
    const char* name;
  };
  const Case cases[] = {{oMotionGraph::kClassKey, "oMotionGraph"}, {oMotionGraphUser::kClassKey, "oMotionGraphUser"}};
  // No fixture is used, so the factories found below come from this call and not from types the
  // fixture registers.
  MotionGraphModule::StartUp();
  for (const Case& c : cases) {
    auto* factory = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, c.key));
    ASSERT_NE(factory, nullptr) << c.name;
    EXPECT_STREQ(factory->ClassName(), c.name);
  }
  MotionGraphModule::ShutDown();
  // After shutdown both keys must be free again; an entry left behind would remain in the global
  // registry for the tests that follow.
  for (const Case& c : cases) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, c.key), nullptr) << c.name;
}

}  // namespace motion_graph_component_test
