// The forward lighting builder: its start-up (the main view's slot in its
// environment beside the service's shared slots), the per-frame update
// through the lighting region tree (re-parenting, inherited lights, records
// and transforms, the twelve-light cap, an empty tree, a destroyed region)
// and the forward-lit rig's wait for the builder's environment.
#include "game/lighting/forward_lighting_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/view_lighting_slot.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/lighting_node.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/envmap_instances_component.h"
#include "game/lighting/location_lighting_component.h"

namespace forward_lighting_builder_test {
namespace {

// Lights 0..count-1 at distinct addresses.
class Lights final : public ILightListSource {
 public:
  // Each light is one byte of storage_, so a count of up to 32 keeps the addresses distinct and
  // inside the array. The tests use 1, 2 and 14.
  explicit Lights(uint32_t count) : count_(count) {}
  uint32_t LightCount() const override { return count_; }
  LightParamObject* Light(uint32_t index) const override {
    // The pointer serves as an identity only. No LightParamObject exists at that address, so the
    // tests compare these pointers and never read through them.
    return reinterpret_cast<LightParamObject*>(const_cast<char*>(&storage_[index]));
  }
  LightParamObject* At(uint32_t index) const { return Light(index); }

 private:
  uint32_t count_;
  char storage_[32] = {};
};

class BuilderRendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  // Index 2 lies between other views, so a slot put in the wrong entry would show up against
  // entries 0, 1 and 3.
  uint32_t GetMainViewIndex() const override { return 2; }
  // The shared slots for views 0 to 3 but the main view.
  void FillViewLightingSlots(LightingEnvironment* environment) const override {
    // Entry 2 is left alone, which makes the builder the one that has to supply the main view's
    // slot. While shared is null the other entries are given null.
    for (uint32_t view = 0; view < 4; ++view) {
      if (view != GetMainViewIndex()) environment->SetViewSlot(view, shared);
    }
  }
  // Only the start-up test sets this, and it must do so before Start(), because the entries are
  // filled during ReadinessPhase1.
  ViewLightingSlot* shared = nullptr;
};

// Regions by x: below 0 region A, from 100 on region B, else the default.
class Regions final : public IEnvmapInstances {
 public:
  uint32_t AddInstance(const float*, const float*, const float (*)[4], LightingRecord*, uint32_t, uint32_t) override {
    return kNoIndex;
  }
  void RemoveInstance(uint32_t) override {}
  void SetInstanceTransform(uint32_t, const float (*)[4]) override {}
  void SetInstanceEnvmap(uint32_t, LightingRecord*) override {}
  // The bounds differ: x must be strictly below 0 for A, while exactly 100 already counts as B. So
  // -5 gives a, 50 gives fallback and 150 gives b. A null a or b also falls through to fallback,
  // which the destroyed-region test relies on.
  LightingNode* FindInstanceAt(const float point[3]) const override {
    if (point[0] < 0.0f && a != nullptr) return a;
    if (point[0] >= 100.0f && b != nullptr) return b;
    return fallback;
  }
  LightingNode* fallback = nullptr;
  LightingNode* a = nullptr;
  LightingNode* b = nullptr;
};

class Place final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // The position sits in row 3, and x is the only coordinate the tests move.
    out->Row(3) = oVector4(x, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  float x = 0.0f;
};

// The returned record has a count of 1, owned by the caller, who must Release() it. The refCount
// checks below include that reference.
LightingRecord* NewRecord() {
  auto* record = new LightingRecord();
  record->AddRef();
  return record;
}

// The tree is a root with two children, a and b, and the root doubles as the region for points
// outside both. The nodes start without lights or records, so each test adds just what it wants
// inherited.
class ForwardLightingBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LightingNode::SetParent(&a, &root);
    LightingNode::SetParent(&b, &root);
    regions.fallback = &root;
    regions.a = &a;
    regions.b = &b;
    builder.UseServices({&rendering, &regions, &place});
  }
  // Some tests have already run ReadinessPhase3 themselves, so the builder must accept a second
  // call. It runs here while the nodes and services still exist.
  void TearDown() override {
    ReadinessReporter reporter;
    builder.ReadinessPhase3(reporter);
  }
  void Start() {
    ReadinessReporter reporter;
    ASSERT_TRUE(builder.ReadinessPhase1(reporter));
  }

  BuilderRendering rendering;
  Regions regions;
  Place place;
  LightingNode root;
  LightingNode a;
  LightingNode b;
  // Declared last so that it is destroyed first, before the nodes and services it was given
  // pointers to.
  ForwardLightingBuilder builder{nullptr, nullptr};
};

TEST_F(ForwardLightingBuilderTest, StartUpPutsItsSlotInTheMainViewsEntryBesideTheSharedSlots) {
  // This slot lives on the stack, so its count must never fall to 0. It begins with the test's own
  // reference, and the final check of 1 shows that the environment released exactly the three it
  // took.
  ViewLightingSlot shared(nullptr, 0);
  rendering.shared = &shared;
  EXPECT_EQ(builder.GetLightingEnvironment(), nullptr);
  Start();
  LightingEnvironment* environment = builder.GetLightingEnvironment();
  ASSERT_NE(environment, nullptr);
  ASSERT_NE(builder.Slot(), nullptr);
  EXPECT_EQ(builder.Slot()->viewIndex, 2u);
  EXPECT_EQ(builder.Slot()->lightCount, 0u);
  EXPECT_EQ(environment->ViewSlot(2), builder.Slot());
  for (uint32_t view : {0u, 1u, 3u}) EXPECT_EQ(environment->ViewSlot(view), &shared) << view;
  EXPECT_EQ(environment->ViewSlot(4), nullptr);
  // kMaxViewSlots is the first index out of range. The call must refuse without taking a
  // reference, or the count of 4 checked below would be 5.
  EXPECT_FALSE(environment->SetViewSlot(LightingEnvironment::kMaxViewSlots, &shared)) << "past the views";
  // It joins the frame's updates while its object is live.
  EXPECT_FALSE(builder.Subscribed());
  builder.OnActivated();
  EXPECT_TRUE(builder.Subscribed());
  builder.OnDeactivated();
  EXPECT_FALSE(builder.Subscribed());
  EXPECT_EQ(shared.refCount, 4) << "the test's and three entries";
  ASSERT_NE(builder.Node(), nullptr);
  EXPECT_EQ(builder.Node()->Parent(), nullptr) << "no parent before the first update";
  ReadinessReporter reporter;
  builder.ReadinessPhase3(reporter);
  EXPECT_EQ(builder.GetLightingEnvironment(), nullptr);
  EXPECT_EQ(shared.refCount, 1) << "the environment let its entries go";
}

// Lights and records are looked up separately, each from the nearest node upwards that has one. A
// has lights but no record, and B has a record but no lights, so each must take the other half
// from the root.
TEST_F(ForwardLightingBuilderTest, EachUpdateTakesWhatTheOwnersRegionInheritsFromTheTree) {
  Lights two(2);
  Lights fourteen(14);
  LightingRecord* outer = NewRecord();
  LightingRecord* inner = NewRecord();
  a.SetLightSource(&two);
  root.SetLightSource(&fourteen);
  root.SetLightingRecord(outer);
  // The 5 and the 7 mark which node a transform came from. The transform follows the record: A has
  // no record, so its own transform is passed over and the root's 5 is expected.
  root.transform[0][3] = 5.0f;
  b.SetLightingRecord(inner);
  b.transform[0][3] = 7.0f;
  Start();
  struct Case {
    const char* name;
    float x;
    const LightingNode* parent;
    const Lights* lights;
    uint32_t count;
    const LightingRecord* record;
    float transformX;
  } cases[] = {
      {"region A: its own lights, the root's record and transform", -5.0f, &a, &two, 2, outer, 5.0f},
      {"region B: the root's lights, capped at 12; its nearer record and transform", 150.0f, &b, &fourteen, 12, inner,
       7.0f},
      {"no region: the default node's", 50.0f, &root, &fourteen, 12, outer, 5.0f},
  };
  // The cases share one slot, so every update has to replace the previous result. Light counts
  // that added up would give 14 in the second case, or stop at the cap with region A's lights
  // still in front.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place.x = c.x;
    builder.Update(0.0f);
    EXPECT_EQ(builder.Node()->Parent(), c.parent);
    ViewLightingSlot& slot = *builder.Slot();
    // This stops the test on a wrong count, so the loop below compares only entries the update
    // filled.
    ASSERT_EQ(slot.lightCount, c.count);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(slot.lights[i], c.lights->At(i)) << "light " << i;
    EXPECT_EQ(slot.frame.record, c.record);
    EXPECT_EQ(slot.frame.transform[0][3], c.transformX);
    EXPECT_EQ(slot.frame.transform[0][0], 1.0f);
  }
  // Moving from A to B changes the parent once.
  place.x = -1.0f;
  builder.Update(0.0f);
  place.x = 120.0f;
  builder.Update(0.0f);
  // The second update inside B must change nothing. Another child entry or another reference to
  // the record would break the counts of 1 and 3 below.
  builder.Update(0.0f);
  EXPECT_EQ(a.Children().Count(), 0u);
  EXPECT_EQ(b.Children().Count(), 1u);
  EXPECT_EQ(inner->refCount, 3) << "the test's, region B's and the slot's frame";

  ReadinessReporter reporter;
  builder.ReadinessPhase3(reporter);
  EXPECT_EQ(inner->refCount, 2) << "the slot's frame let it go";
  EXPECT_EQ(b.Children().Count(), 0u) << "the builder's node left the tree";
  // The nodes belong to the fixture and outlive this test body, so they give up their references
  // first. The two Release() calls then drop the last ones.
  b.SetLightingRecord(nullptr);
  root.SetLightingRecord(nullptr);
  inner->Release();
  outer->Release();
}

TEST_F(ForwardLightingBuilderTest, WithNothingInTheTreeTheSlotIsEmptyAndTheTransformTheIdentity) {
  Start();
  // A record left from a frame in a lit region goes when the tree has none.
  LightingRecord* stale = NewRecord();
  // The frame takes its own reference, raising the count to 2. The check for 1 after the update
  // proves it was given back.
  builder.Slot()->frame.SetLightingRecord(stale);
  builder.Slot()->frame.transform[1][3] = 9.0f;
  builder.Slot()->AddLight(Lights(1).At(0));
  // 50 lies between the regions, so the node goes under the root, which has neither lights nor a
  // record here.
  place.x = 50.0f;
  builder.Update(0.0f);
  const ViewLightingSlot& slot = *builder.Slot();
  EXPECT_EQ(slot.lightCount, 0u);
  EXPECT_EQ(slot.frame.record, nullptr);
  EXPECT_EQ(stale->refCount, 1);
  stale->Release();
  // The transform has three rows of four. The 9 written to [1][3] must be back to 0, along with
  // the rest of that column.
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 4; ++col) EXPECT_EQ(slot.frame.transform[r][col], r == col ? 1.0f : 0.0f);
  }
}

TEST_F(ForwardLightingBuilderTest, ADestroyedRegionLeavesTheNodeWithoutParentUntilTheNextUpdate) {
  Lights two(2);
  root.SetLightSource(&two);
  Start();
  // Made on the heap so that it can be destroyed in the middle of the test while the builder's
  // node is still its child.
  auto* doomed = new LightingNode();
  LightingNode::SetParent(doomed, &root);
  regions.a = doomed;
  place.x = -3.0f;
  builder.Update(0.0f);
  ASSERT_EQ(builder.Node()->Parent(), doomed);
  // The lookup must forget the region before it is deleted, or the next update would be handed a
  // dangling pointer. With a null, x = -3 falls through to the root.
  regions.a = nullptr;
  delete doomed;
  EXPECT_EQ(builder.Node()->Parent(), nullptr);
  builder.Update(0.0f);
  EXPECT_EQ(builder.Node()->Parent(), &root);
  // The destroyed region has left the root's child list as well, otherwise the count would be 4.
  EXPECT_EQ(root.Children().Count(), 3u) << "a, b and the builder's node";
  EXPECT_EQ(builder.Slot()->lightCount, 2u);
}

// The location's own tree: its directional light reaches the builder through
// the root region, the record and rotation through the envmap volume the
// owner is in, each frame from the frame update list while it is live.
TEST(ForwardLightingBuilderLocationTest, TheLocationsLightAndTheVolumesRecordReachTheSlotEachFrame) {
  LocationLightingComponent lighting(nullptr, nullptr);
  ReadinessReporter ready;
  ASSERT_TRUE(lighting.ReadinessPhase1(ready));
  EnvmapInstancesComponent envmaps(nullptr, nullptr);
  envmaps.UseLighting(&lighting);
  envmaps.OnActivated();
  LightHandle<DirectionalLightEntry> sun = lighting.AddDirectionalLight(false, 0.0f);
  ASSERT_TRUE(sun);
  LightingRecord* record = NewRecord();
  const float size[3] = {10.0f, 10.0f, 10.0f};
  const float offset[3] = {0.0f, 0.0f, 0.0f};
  // A quarter turn about z, with the move to x = 200 in the last row. An owner at 201 is then
  // inside the volume and one at 0 is outside.
  const float turned[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {200, 0, 0, 1}};
  const uint32_t volume = envmaps.AddInstance(size, offset, turned, record, 1, 0);
  ASSERT_NE(volume, IEnvmapInstances::kNoIndex);

  BuilderRendering rendering;
  Place place;
  place.x = 201.0f;
  ForwardLightingBuilder builder(nullptr, nullptr);
  builder.UseServices({&rendering, &envmaps, &place});
  ReadinessReporter reporter;
  ASSERT_TRUE(builder.ReadinessPhase1(reporter));
  builder.OnActivated();
  float dt = 0.016f;
  // The test never calls Update itself. The builder is reached through the hub, which it joined in
  // OnActivated.
  gFrameUpdateHub.Run(&dt);
  const ViewLightingSlot& slot = *builder.Slot();
  EXPECT_EQ(builder.Node()->Parent(), &envmaps.Table()->Instance(volume)->node);
  ASSERT_EQ(slot.lightCount, 1u);
  EXPECT_EQ(slot.lights[0], sun->FirstLight());
  EXPECT_EQ(slot.frame.record, record);
  // An identity matrix has 0 at [0][1], so a turned volume is needed for this comparison to tell
  // the two apart.
  EXPECT_EQ(slot.frame.transform[0][1], envmaps.Table()->Instance(volume)->node.transform[0][1]);
  // Out of the volume: the location's own (captured) record and rotation.
  place.x = 0.0f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(builder.Node()->Parent(), lighting.GetRootLightingNode());
  EXPECT_EQ(slot.lightCount, 1u);
  EXPECT_EQ(slot.frame.record, lighting.GetRootLightingNode()->Record());

  // The order matters: the builder leaves the updates, then takes its node out of the tree and
  // drops the record, and only then does the volume it hung under go. The light handle is reset
  // while the lighting component still exists.
  builder.OnDeactivated();
  ASSERT_TRUE(builder.ReadinessPhase3(reporter));
  envmaps.RemoveInstance(volume);
  envmaps.OnDeactivated();
  ASSERT_TRUE(envmaps.ReadinessPhase3(reporter));
  record->Release();
  sun.Reset();
}

// --- The forward-lit rig ------------------------------------------------------------------------

class LitRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Keeps a plain pointer without a reference, so the environment's counts below cover only the
  // builder and the rig component.
  void SetLightingEnvironment(LightingEnvironment* environment) override { given = environment; }
  LightingEnvironment* given = nullptr;
};

TEST_F(ForwardLightingBuilderTest, TheRigWaitsForTheBuildersEnvironmentThenHandsItToTheRig) {
  LitRig rig;
  struct Case {
    const char* name;
    bool withBuilder;
  } waits[] = {{"no builder", false}, {"a builder before its start-up", true}};
  for (const Case& c : waits) {
    SCOPED_TRACE(c.name);
    ForwardLitRigComponent lit(nullptr, nullptr);
    lit.UseServices(c.withBuilder ? &builder : nullptr, &rig);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(lit.ReadinessPhase1(reporter));
    // Both waits must name the same interface, whether the builder is absent or merely has no
    // environment yet.
    EXPECT_NE(std::string(reporter.Text().Text()).find("IForwardLightingBuilder"), std::string::npos)
        << reporter.Text().Text();
    lit.OnActivated();
    EXPECT_EQ(rig.given, nullptr);
  }

  // Start-up comes after the waiting cases because the second of them needs a builder that has no
  // environment.
  Start();
  LightingEnvironment* environment = builder.GetLightingEnvironment();
  {
    ForwardLitRigComponent lit(nullptr, nullptr);
    lit.UseServices(&builder, &rig);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(lit.ReadinessPhase1(reporter));
    EXPECT_EQ(lit.Environment(), environment);
    // One reference is the builder's and one the component's. ReadinessPhase3 gives the second
    // back, which leaves 1.
    EXPECT_EQ(environment->refCount, 2);
    lit.OnActivated();
    EXPECT_EQ(rig.given, environment);
    EXPECT_TRUE(lit.ReadinessPhase3(reporter));
    EXPECT_EQ(environment->refCount, 1);
  }
}

}  // namespace
}  // namespace forward_lighting_builder_test
