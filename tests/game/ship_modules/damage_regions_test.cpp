/*
 * Exercises the component that divides a ship's hull health into linked regions: damage lowers a
 * region and spreads to its neighbours, and the remaining health selects a state. A selected state
 * is shown only by a later update, which sets flags and model variants and starts effects. The
 * fixture makes a live ship, with a fake rig that records what the component asks of it where a
 * test needs one. Most tests therefore follow one path: set the definition, change a health, step
 * the update, then read the regions, the flags or the rig's records.
 */
#include "game/ship_modules/damage_regions_component.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/model_mesh_tree.h"
#include "game/interfaces/space_ship.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"

namespace damage_regions_test {

// The ship's named parameters.
class Params final : public ComponentBase {
 public:
  Params(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<GenericParamTable>(registry, &table, clearing);
  }
  GenericParamTable table;
};

// One effect the ship's effect service made.
struct MadeEffect final : IEffectInstance {
  // Keeps the position alone; the tests compare where an effect sits, not how it is turned.
  void SetTransform(const oMatrix44& transform) override { at = transform.translation; }
  void SetVisible(bool value) override { visible = value; }
  // Marks the effect and leaves it in place, so a test can still look at it after the component
  // has let it go.
  void Release() override { released = true; }
  std::string name, owner;
  oVector4 at = oVector4::Zero();
  bool visible = false;
  bool released = false;
};

// A mesh of listed triangles; it may claim more than it holds.
struct Mesh final : IModelMesh {
  // The count is taken from the member, not from the parameter, which has been moved out by then.
  // This works because triangles is declared before claimed and members are initialised in that
  // order; swapping the declarations would read a list that does not exist yet.
  explicit Mesh(std::vector<std::array<oVector4, 3>> list, uint32_t extra = 0)
      : triangles(std::move(list)), claimed(static_cast<uint32_t>(triangles.size()) + extra) {}
  uint32_t TriangleCount() const override { return claimed; }
  // Refuses any index past the triangles held. An empty list with an extra of 1 thus claims one
  // triangle and fails to give it, as a damaged mesh would.
  bool GetTriangle(uint32_t index, oVector4 corners[3]) const override {
    if (index >= triangles.size()) return false;
    for (int i = 0; i < 3; ++i) corners[i] = triangles[index][static_cast<size_t>(i)];
    return true;
  }
  std::vector<std::array<oVector4, 3>> triangles;
  uint32_t claimed;
};

oVector4 P(float x, float y, float z) { return oVector4(x, y, z, 1.0f); }

oMatrix44 Moved(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = P(x, y, z);
  return m;
}

// The node keeps bare pointers to its mesh and to the children's storage. Both must outlive it,
// and the child list must not grow afterwards, so the tests build their trees from the leaves
// upwards in constant lists.
ModelMeshNode Node(const char* name, const oMatrix44& local, const IModelMesh* mesh,
                   const std::vector<ModelMeshNode>* children = nullptr) {
  ModelMeshNode node;
  node.name = name;
  node.local = local;
  node.mesh = mesh;
  if (children != nullptr) {
    node.children = children->data();
    node.childCount = static_cast<uint32_t>(children->size());
  }
  return node;
}

// Compares x, y and z within a small tolerance and leaves w out, so it serves for directions as
// well as points.
void ExpectPoint(const oVector4& got, const oVector4& want) {
  EXPECT_NEAR(got.x(), want.x(), 1e-5f);
  EXPECT_NEAR(got.y(), want.y(), 1e-5f);
  EXPECT_NEAR(got.z(), want.z(), 1e-5f);
}

// The ship's rig (one node per named position, ready on request), its
// model's mesh tree, its effect service and its destroyed flag.
class Rig final : public ComponentBase,
                  public IKinematicRig,
                  public IModelMeshTree,
                  public IEffectService,
                  public ISpaceShip {
 public:
  Rig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IModelMeshTree>(registry, this, clearing);
    RegisterInterface<IEffectService>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  // IKinematicRig.
  bool ReportState() const override { return ready; }
  // The pointer leads into the node list, so it holds only until the next AddNode(), which may
  // move the list. A region without a node gets null.
  const KinematicOutput* FindOutput(const char* name) const override {
    for (const auto& [nodeName, node] : nodes) {
      if (nodeName == name) return &node;
    }
    return nullptr;
  }
  // Notes each call as part=variant, for example NoseModel=1, so one text comparison checks both
  // the part and the number.
  void SetPartVariant(const char* part, int32_t variant) override {
    variants.push_back(std::string(part) + "=" + std::to_string(variant));
  }
  void AddNode(const char* name, float x, float y, float z) {
    KinematicOutput node;
    node.local.translation = oVector4(x, y, z, 1.0f);
    // All nodes share the one ship transform by pointer. Changing shipWorld therefore moves every
    // node at once, which the tests use to fly the ship.
    node.partWorld = &shipWorld;
    nodes.emplace_back(name, node);
  }
  // IModelMeshTree.
  const ModelMeshNode* GetTopNodes(uint32_t* count) const override {
    *count = static_cast<uint32_t>(top.size());
    return top.empty() ? nullptr : top.data();
  }
  // IEffectService.
  bool CreateActiveEffect(const char*, const oMatrix44&, const oVector4&) override { return false; }
  IEffectInstance* CreateOwnedEffectInstance(const char* name, const oMatrix44& transform,
                                             const char* ownerTag) override {
    // The component keeps the returned pointer while later effects are added. A deque leaves
    // existing elements where they are when it grows at the end; a vector could move them and
    // leave that pointer dangling.
    MadeEffect& made = made_.emplace_back();
    made.name = name;
    made.owner = ownerTag;
    made.SetTransform(transform);
    return &made;
  }
  // ISpaceShip.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // Read by the component before it makes bursts: a destroyed ship gets none.
  bool IsDestroyed() const override { return destroyed; }

  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    for (const MadeEffect& made : made_) names.push_back(made.name);
    return names;
  }
  const std::deque<MadeEffect>& made() const { return made_; }

  bool ready = true;
  bool destroyed = false;
  oMatrix44 shipWorld = oMatrix44::Identity();
  std::vector<std::pair<std::string, KinematicOutput>> nodes;
  std::vector<ModelMeshNode> top;
  std::vector<std::string> variants;

 private:
  std::deque<MadeEffect> made_;
};

// An effect name as item data holds it: a text in the resource arena.
uint32_t ArenaText(const char* text) {
  // Copies the text with its terminator and returns the offset, the form in which a state's effect
  // fields name their effects.
  ResourceArena* arena = ResourceArena::Get();
  char* copy = static_cast<char*>(arena->Allocate(std::strlen(text) + 1, 1));
  std::memcpy(copy, text, std::strlen(text) + 1);
  return arena->OffsetOf(copy);
}

// A positive burst sets the flag and makes both ends of the window equal, so the random delay of
// the state switch is fixed: 2.0 gives a window of exactly 2 s.
HullRegionState State(float threshold, int32_t variant, float burst = 0.0f) {
  HullRegionState s;
  s.threshold = threshold;
  s.modelVariant = variant;
  s.burstOnEnter = burst > 0.0f ? 1 : 0;
  s.burstWindow[0] = s.burstWindow[1] = burst;
  return s;
}

// States: none damage at 1.0, minor at 0.5, major at 0.2.
DamageRegionEntry Entry(const char* name, std::vector<oStringA> links, float burst = 0.0f) {
  // A region is in the last state whose threshold its health has come down to: 0.6 is still state
  // 0, 0.5 is already state 1 and 0.1 is state 2. State 0 never has a burst.
  DamageRegionEntry e;
  e.name = name;
  e.states = {State(1.0f, 0), State(0.5f, 1, burst), State(0.2f, 2, burst)};
  e.links = std::move(links);
  return e;
}

// Builds ships on request in place of one in SetUp(), since the tests differ in regions, health
// and whether a rig is wanted.
class DamageRegionsTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    StartObjects();
    // Shared by all tests unless they change it: at or below half health a region keeps half of a
    // hit and passes half on, and at 0 it keeps a quarter and passes three quarters.
    definition_.spreadThreshold = 0.5f;
    definition_.keepBelowThreshold = 0.5f;
    definition_.spreadBelowThreshold = 0.5f;
    definition_.keepWhenDestroyed = 0.25f;
    definition_.spreadWhenDestroyed = 0.75f;
  }
  void TearDown() override {
    StopObjects();
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
  // A live ship with the regions; the definition set after it went live.
  void Ship(std::vector<DamageRegionEntry> entries, float maxHealth, bool setDefinition = true, bool withRig = false) {
    // The component is given a pointer to definition_, not a copy made here, so changing the
    // member later can reach a ship already built. With setDefinition false the caller hands the
    // definition over itself, to test what happens before it arrives.
    definition_.regions = std::move(entries);
    if (withRig) {
      ship_ = Live("Ship", {{"Params", ""}, {"Rig", ""}, {DamageRegionsComponent::kClassName, ""}});
      rig_ = static_cast<Rig*>(ship_.GetInterfacePlain<IKinematicRig>());
    } else {
      ship_ = Live("Ship", {{"Params", ""}, {DamageRegionsComponent::kClassName, ""}});
    }
    ASSERT_TRUE(ship_.IsLive());
    regions_ = static_cast<DamageRegionsComponent*>(ship_.GetInterfacePlain<IDamageRegions>());
    table_ = ship_.GetInterfacePlain<GenericParamTable>();
    // The maximum is set before the definition, so both are in place before the first damage is
    // turned into a share of a region.
    regions_->SetMaxHealth(maxHealth);
    if (setDefinition) regions_->SetDefinition(&definition_);
  }
  float Health(uint32_t i) const { return regions_->Regions()[i].health; }
  bool Flag(const char* name) const { return *table_->GetOrInsertBool(name); }

  DamageRegionsDefinition definition_;
  GameObjectHandle ship_;
  DamageRegionsComponent* regions_ = nullptr;
  GenericParamTable* table_ = nullptr;
  Rig* rig_ = nullptr;
  ComponentType<Params> paramsType_{"Params", 2};
  ComponentType<Rig> rigType_{"Rig", 2};
  ComponentType<DamageRegionsComponent> regionsType_{DamageRegionsComponent::kClassName, 2};
};

TEST_F(DamageRegionsTest, DamageSpreadsBelowTheThresholdToLinksAndTheirOtherLinks) {
  // A - B - C; 300 of hull health: one region is 100.
  Ship({Entry("A", {"B"}), Entry("B", {"C"}), Entry("C", {})}, 300.0f);
  // The rows run on one ship, each from the healths the row before left, so they cannot be
  // reordered. An amount of 20 is 0.2 of a region. In the fourth row A keeps 0.1 and passes 0.1 to
  // B, which at 0.4 keeps 0.05 and hands 0.05 to C.
  const struct {
    const char* what;
    const char* region;
    float setB;  // < 0: left as it is
    float amount;
    float a, b, c, overflow;
  } steps[] = {
      {"above the threshold: no spread", "A", -1.0f, 40.0f, 0.6f, 1.0f, 1.0f, 0.0f},
      {"down to the threshold", "A", -1.0f, 30.0f, 0.3f, 1.0f, 1.0f, 0.0f},
      {"below: half kept, half to B, which keeps all", "A", -1.0f, 20.0f, 0.2f, 0.9f, 1.0f, 0.0f},
      {"B below too: it passes half of its part to C, not back to A", "A", 0.4f, 20.0f, 0.1f, 0.35f, 0.95f, 0.0f},
      {"below 0: exactly 0 and the shortfall", "A", -1.0f, 80.0f, 0.0f, 0.15f, 0.75f, 0.3f},
      {"a wrecked region keeps a quarter and spills the rest", "A", -1.0f, 40.0f, 0.0f, 0.0f, 0.6f, 0.1f},
      {"an unknown name stands for the first region", "Nowhere", 1.0f, 10.0f, 0.0f, 0.925f, 0.6f, 0.025f},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.setB >= 0.0f) regions_->SetRegionHealth("B", s.setB);
    // The return value is what the regions could not absorb. In the fifth row A at 0.1 keeps half
    // of 0.8, so 0.4 takes it to 0 with 0.3 left over; B takes 0.2 of the other 0.4 and C the
    // remaining 0.2.
    EXPECT_NEAR(regions_->DamageRegionByName(s.region, s.amount), s.overflow, 1e-5f);
    EXPECT_NEAR(Health(0), s.a, 1e-5f);
    EXPECT_NEAR(Health(1), s.b, 1e-5f);
    EXPECT_NEAR(Health(2), s.c, 1e-5f);
  }
}

TEST_F(DamageRegionsTest, TwoRegionsNamingEachOtherAreLinkedTwiceAndTakeBothHalves) {
  Ship({Entry("A", {"B"}), Entry("B", {"A"})}, 200.0f);
  // Every name in the data makes a link on both sides, so two regions naming each other hold each
  // other twice. Spilled damage is shared per link, which sends both halves of 0.05 to B: 1.0
  // falls to 0.9.
  EXPECT_EQ(regions_->Regions()[0].links, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(regions_->Regions()[1].links, (std::vector<uint32_t>{0, 0}));
  regions_->SetRegionHealth("A", 0.4f);
  regions_->DamageRegionByName("A", 20.0f);  // d 0.2: keep 0.1, spill 0.1 in two halves
  EXPECT_NEAR(Health(0), 0.3f, 1e-6f);
  EXPECT_NEAR(Health(1), 0.9f, 1e-6f);
}

TEST_F(DamageRegionsTest, TheHullFractionIsSpreadOverTheRegionsAboveTheBaseHealth) {
  definition_.baseHealth = 0.2f;
  Ship({Entry("A", {}), Entry("B", {}), Entry("C", {}), Entry("D", {})}, 1000.0f);
  // Only the health above the base counts as hull health: 1000 x (1 - 0.2) = 800.
  EXPECT_NEAR(regions_->GetEffectiveMaxHealth(), 800.0f, 1e-3f);
  EXPECT_NEAR(regions_->GetHealthFraction(), 1.0f, 1e-6f);
  regions_->SetHullFraction(0.5f, false);
  // The fraction is laid over the part above the base: 0.2 + 0.8 x 0.5 = 0.6 in every region.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_NEAR(Health(i), 0.6f, 1e-6f);
  // Each region stands for 250 of the 1000 and has 0.4 left above the base, which is 100, or 400
  // over the four.
  EXPECT_NEAR(regions_->GetRemainingHealth(), 400.0f, 1e-3f);
  EXPECT_NEAR(regions_->GetHealthFraction(), 0.5f, 1e-6f);
  // Starts with an old entry so that a size of 4 proves the list is replaced; appending would give
  // 5.
  std::vector<DamageRegionHealth> list = {{oStringA("stale"), 0.0f}};
  regions_->ListRegions(&list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_STREQ(list[3].name.Text(), "D");
  EXPECT_NEAR(list[3].health, 0.6f, 1e-6f);
  regions_->ResetRegions();
  // A reset goes to full health, not back to the fraction set before it.
  EXPECT_EQ(Health(2), 1.0f);
  EXPECT_TRUE(regions_->HasRegion("C"));
  EXPECT_FALSE(regions_->HasRegion("E"));
}

TEST_F(DamageRegionsTest, BeforeTheDefinitionTheHullFractionWaitsAndDamageChangesNothing) {
  definition_.baseHealth = 0.5f;
  Ship({Entry("A", {}), Entry("B", {})}, 100.0f, false);
  regions_->SetHullFraction(0.2f, false);
  // Without regions there is nothing to hit, and the damage is not reported as overflow or kept
  // for later either.
  EXPECT_EQ(regions_->DamageRegionByName("A", 50.0f), 0.0f);
  EXPECT_TRUE(regions_->Regions().empty());
  regions_->SetDefinition(&definition_);
  EXPECT_NEAR(Health(0), 0.6f, 1e-6f);  // 0.5 x 0.2 + 0.5
  // 0.6 lies above the 0.5 at which state 1 begins, so the waiting fraction does not select a
  // damaged state.
  EXPECT_EQ(regions_->Regions()[0].currentState, 0);
}

TEST_F(DamageRegionsTest, PendingHealthsApplyQuietlyWhenTheDefinitionArrives) {
  Ship({Entry("A", {}), Entry("B", {})}, 100.0f, false);
  // The names are matched when the regions are built. Gone fits no region and is dropped, and A,
  // which is not listed, keeps its full health.
  regions_->SetPendingRegionHealths({{oStringA("B"), 0.1f}, {oStringA("Gone"), 0.0f}});
  regions_->SetDefinition(&definition_);
  EXPECT_EQ(Health(0), 1.0f);
  EXPECT_EQ(Health(1), 0.1f);
  EXPECT_EQ(regions_->Regions()[1].currentState, 2);
  // No wait is running, so the next update may show state 2 at once; healths that arrive this way
  // are not treated as fresh damage.
  EXPECT_EQ(regions_->Regions()[1].switchTimer, 0.0f);
}

TEST_F(DamageRegionsTest, FlagsShowTheStateOnceItHasSwitchedAfterHalfTheBurstWindow) {
  Ship({Entry("Nose", {}, 2.0f)}, 100.0f);
  // The first selection (quiet): state 0; NoDamage is set from the start.
  EXPECT_EQ(regions_->Regions()[0].currentState, 0);
  EXPECT_TRUE(Flag("NoseNoDamage"));
  EXPECT_FALSE(Flag("NoseMinorDamage"));
  regions_->Update(0.016f);
  // currentState is the state selected by health, appliedState the one already shown. An update
  // carries the first over into the second, and that is when the flags change.
  EXPECT_EQ(regions_->Regions()[0].appliedState, 0);
  EXPECT_TRUE(Flag("NoseNoDamage"));
  // Into state 1 with a burst window of 2 s: the switch waits 1 s.
  regions_->DamageRegionByName("Nose", 50.0f);
  EXPECT_EQ(regions_->Regions()[0].currentState, 1);
  regions_->Update(0.5f);
  EXPECT_TRUE(Flag("NoseNoDamage"));
  EXPECT_FALSE(Flag("NoseMinorDamage"));
  // 0.5 + 0.6 = 1.1 s is past the 1 s wait, so both flags change in this one update and never show
  // two states together.
  regions_->Update(0.6f);
  EXPECT_FALSE(Flag("NoseNoDamage"));
  EXPECT_TRUE(Flag("NoseMinorDamage"));
  // Quiet: the next update switches.
  regions_->SetHullFraction(0.1f, true);
  regions_->Update(0.016f);
  EXPECT_TRUE(Flag("NoseMajorDamage"));
  EXPECT_FALSE(Flag("NoseMinorDamage"));
  std::vector<DamageRegionState> states;
  regions_->GetRegionStates(&states);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].state, 2);
  // A saved state comes back at its highest health.
  regions_->RestoreRegionStates({{oStringA("Nose"), 1}});
  EXPECT_EQ(Health(0), 0.5f);
  EXPECT_EQ(regions_->Regions()[0].currentState, 1);
}

TEST_F(DamageRegionsTest, ReceivedHealthsAreTakenOnlyWithTheRegionCountAndInsideZeroToOne) {
  Ship({Entry("A", {}), Entry("B", {})}, 100.0f);
  ReportChannel channel;
  ReportChannel* const before = GetReportChannel();
  InstallReportChannel(&channel);
  ReportCapture capture;
  ASSERT_TRUE(channel.SetCapture(&capture));
  // The replicated array holds 32-bit words, so each health travels as the bits of its float and
  // not as a converted number.
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  // The sound row has to come first: the others expect its 0.4 and 0.1 to be still there. In the
  // row with 1.5 the first value, 0.3, is valid on its own and is not taken either, since a list
  // is accepted whole or not at all.
  const struct {
    const char* what;
    std::vector<float> received;
    float a, b;
    bool logged;
  } cases[] = {
      {"sound", {0.4f, 0.1f}, 0.4f, 0.1f, false},
      {"one too few", {0.3f}, 0.4f, 0.1f, true},
      {"one too many", {0.3f, 0.3f, 0.3f}, 0.4f, 0.1f, true},
      {"above 1", {0.3f, 1.5f}, 0.4f, 0.1f, true},
      {"NaN", {std::numeric_limits<float>::quiet_NaN(), 0.3f}, 0.4f, 0.1f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t logs = capture.Count();
    oArray<uint32_t>* array = regions_->ReplicatedHealths();
    array->Clear();
    for (const float f : c.received) array->Append(bits(f));
    regions_->OnVariablesReceived();
    EXPECT_EQ(Health(0), c.a);
    EXPECT_EQ(Health(1), c.b);
    // Each refused list writes one line and an accepted one writes none; the difference from the
    // count before the case leaves out earlier lines.
    EXPECT_EQ(capture.Count() - logs, c.logged ? 1u : 0u);
  }
  EXPECT_EQ(regions_->Regions()[0].currentState, 1);  // the sound healths selected states
  EXPECT_EQ(regions_->Regions()[1].currentState, 2);
  InstallReportChannel(before);
}

TEST_F(DamageRegionsTest, ASwitchedStateSetsItsVariantAndRunsItsEffectsAtTheRegionsNode) {
  // State 1 has both a one-shot and a loop, and state 2 only a loop. That lets the change from 1
  // to 2 show what is stopped and what may run on.
  DamageRegionEntry nose = Entry("Nose", {});
  nose.states[1].oneShotEffect = ArenaText("NoseCrack");
  nose.states[1].loopEffect = ArenaText("NoseSmoke");
  nose.states[2].loopEffect = ArenaText("NoseFire");
  Ship({nose}, 100.0f, false, true);
  rig_->AddNode("Nose", 0.0f, 0.0f, 12.0f);
  // The rig is ready before the definition has come: nothing to show yet.
  regions_->Update(0.016f);
  EXPECT_TRUE(rig_->variants.empty());
  // With it, the next update shows state 0 on the model part (no effects).
  regions_->SetDefinition(&definition_);
  regions_->Update(0.016f);
  EXPECT_EQ(rig_->variants, std::vector<std::string>{"NoseModel=0"});
  EXPECT_TRUE(rig_->Made().empty());
  // State 1 (no burst window): the switch comes on the next update.
  regions_->DamageRegionByName("Nose", 50.0f);
  // Damage only selects the state. The rig is not touched until the next update, even with no
  // burst window to wait for.
  EXPECT_EQ(rig_->variants.size(), 1u);
  regions_->Update(0.016f);
  EXPECT_EQ(rig_->variants.back(), "NoseModel=1");
  // Made in this order, the one-shot is index 0 and the loop index 1, which the checks further
  // down rely on.
  ASSERT_EQ(rig_->Made(), (std::vector<std::string>{"NoseCrack", "NoseSmoke"}));
  for (const MadeEffect& made : rig_->made()) {
    EXPECT_EQ(made.owner, "DamageRegions");
    EXPECT_TRUE(made.visible);
    EXPECT_FLOAT_EQ(made.at.z(), 12.0f);
  }
  // The effects follow the node as the ship moves.
  rig_->shipWorld.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  regions_->Update(0.016f);
  EXPECT_FLOAT_EQ(rig_->made()[1].at.x(), 100.0f);
  // State 2: the running loop stops, the new one starts.
  regions_->DamageRegionByName("Nose", 80.0f);  // below the spread threshold half is kept: 0.1
  regions_->Update(0.016f);
  EXPECT_EQ(rig_->variants.back(), "NoseModel=2");
  ASSERT_EQ(rig_->Made().size(), 3u);
  EXPECT_EQ(rig_->Made()[2], "NoseFire");
  EXPECT_TRUE(rig_->made()[1].released);
  EXPECT_FALSE(rig_->made()[1].visible);
  // The one-shot from state 1 plays on beside the new loop; only the loop it came with was stopped
  // by the change of state.
  EXPECT_EQ(regions_->Effects().size(), 2u);
  // The one-shot is removed on the first update more than 20 s after its
  // start; the loop runs on.
  regions_->Update(19.9f);
  EXPECT_FALSE(rig_->made()[0].released);
  regions_->Update(0.2f);
  EXPECT_TRUE(rig_->made()[0].released);
  EXPECT_FALSE(rig_->made()[2].released);
  ASSERT_EQ(regions_->Effects().size(), 1u);
  // Stopping an id that is not held does nothing.
  regions_->StopEffect(1000);
  EXPECT_EQ(regions_->Effects().size(), 1u);
}

TEST_F(DamageRegionsTest, BurstsWaitForTheirDelayWithinTheWindowAndNeverComeOnADestroyedShip) {
  definition_.burstEffects = {{oStringA("Spark"), 0}};
  definition_.repeatEffects = {{oStringA("Ember"), 0}};
  const struct {
    const char* what;
    // The upper end is left out: 2 and 3 always give two bursts, 1 and 2 always one, and 3 and 3
    // leave nothing to choose. Ranges one wide take the chance out of the expected lists.
    int32_t burstCount[2];
    bool repeats;
    bool destroyed;
    std::vector<std::string> made;
  } cases[] = {
      {"a count in [2, 2]", {2, 3}, false, false, {"Spark", "Spark"}},
      {"max 0: none", {0, 0}, false, false, {}},
      {"an empty range: none", {3, 3}, false, false, {}},
      {"repeating: one more from the repeat list after the interval", {1, 2}, true, false, {"Spark", "Ember"}},
      {"destroyed: none", {2, 3}, true, true, {}},
  };
  // Each case's ship keeps its own definition.
  std::deque<DamageRegionsDefinition> definitions;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    definition_.burstCount[0] = c.burstCount[0];
    definition_.burstCount[1] = c.burstCount[1];
    definition_.repeatCount[0] = 1;
    definition_.repeatCount[1] = 2;
    DamageRegionEntry tail = Entry("Tail", {}, 2.0f);
    tail.states[1].repeats = c.repeats ? 1 : 0;
    tail.states[1].repeatWindow[0] = tail.states[1].repeatWindow[1] = 0.0f;
    tail.states[1].repeatInterval[0] = tail.states[1].repeatInterval[1] = 3.0f;
    Ship({tail}, 100.0f, false, true);
    // Copied only after Ship(), which is what puts this case's region into definition_.
    definitions.push_back(definition_);
    regions_->SetDefinition(&definitions.back());
    rig_->AddNode("Tail", 0.0f, 0.0f, -8.0f);
    rig_->destroyed = c.destroyed;
    // Shows the undamaged state first, so that the hit below is a real change of state and not the
    // quiet first selection.
    regions_->Update(0.016f);
    regions_->DamageRegionByName("Tail", 50.0f);
    // Nothing is shown before the window has passed...
    for (const auto& [id, effect] : regions_->Effects()) {
      EXPECT_GE(effect.delay, 0.0f);
      EXPECT_LE(effect.delay, 2.0f);
      EXPECT_FALSE(effect.started);
    }
    EXPECT_TRUE(rig_->Made().empty());
    // ... and every burst by its end; the repeat comes 2 + 3 s after entry.
    regions_->Update(2.01f);
    // 2.01 + 3.0 = 5.01 s, just past the repeat due at 5 s, while the one after it would be due 3
    // s later still.
    regions_->Update(3.0f);
    EXPECT_EQ(rig_->Made(), c.made);
    for (const MadeEffect& made : rig_->made()) EXPECT_FLOAT_EQ(made.at.z(), -8.0f);
  }
}

TEST_F(DamageRegionsTest, TheNearestRegionIsTheOneWhoseNodeIsNearestTheFirstOfEquals) {
  // Hidden never gets a node, so it has no place to measure from and must be passed over without
  // stopping the search.
  Ship({Entry("Fore", {}), Entry("Port", {}), Entry("Starboard", {}), Entry("Hidden", {})}, 100.0f, false, true);
  rig_->AddNode("Fore", 0.0f, 0.0f, 20.0f);
  rig_->AddNode("Port", -10.0f, 0.0f, 0.0f);
  rig_->AddNode("Starboard", 10.0f, 0.0f, 0.0f);
  // Lifts every node to y = 50, so the points below are near a region only if the ship's transform
  // is applied to the nodes.
  rig_->shipWorld.translation = oVector4(0.0f, 50.0f, 0.0f, 1.0f);
  // Without regions (no definition yet): the empty name.
  EXPECT_STREQ(regions_->FindNearestRegion(oVector4::Zero()).Text(), "");
  regions_->SetDefinition(&definition_);
  const struct {
    oVector4 at;
    const char* nearest;
  } cases[] = {
      {oVector4(0.0f, 50.0f, 30.0f, 1.0f), "Fore"},
      {oVector4(-4.0f, 50.0f, 0.0f, 1.0f), "Port"},
      {oVector4(9.0f, 52.0f, 1.0f, 1.0f), "Starboard"},
      {oVector4(0.0f, 50.0f, 0.0f, 1.0f), "Port"},  // Port and Starboard at 10: the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nearest);
    EXPECT_STREQ(regions_->FindNearestRegion(c.at).Text(), c.nearest);
  }
}

TEST_F(DamageRegionsTest, OnceTheRigIsReadyEachRegionGathersTheMeshesUnderItsNodeRelativeToIt) {
  // The triangle numbers differ on purpose, so the total for Hull, 2 + 1 + 3 = 6, would come out
  // differently if one of its three meshes were left out.
  const Mesh hull({{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {P(0, 0, 0), P(0, 1, 0), P(0, 0, 1)}});
  const Mesh panel({{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}});
  const Mesh bolts({{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)},
                    {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)},
                    {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}});
  const Mesh wing({{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}});
  const Mesh fin({{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}});
  // Body { Hull (a mesh) { Panel, Group { Bolts } }, Wing, Fin }: the body's
  // own place does not reach the regions' surfaces.
  const std::vector<ModelMeshNode> group = {Node("Bolts", Moved(0, 0, 3), &bolts)};
  // Group has no mesh but does have a child, so the walk must go on through it. Bolts then lies at
  // (0, 2, 0) + (0, 0, 3) = (0, 2, 3) from Hull.
  const std::vector<ModelMeshNode> hullChildren = {Node("Panel", Moved(1, 0, 0), &panel),
                                                   Node("Group", Moved(0, 2, 0), nullptr, &group)};
  const std::vector<ModelMeshNode> body = {Node("Hull", Moved(0, 0, 50), &hull, &hullChildren),
                                           Node("Wing", Moved(7, 0, 0), &wing), Node("Fin", Moved(0, 9, 0), &fin)};
  Ship({Entry("Hull", {}), Entry("Wing", {}), Entry("Tail", {})}, 100.0f, true, true);
  rig_->top = {Node("Body", Moved(0, 0, 100), nullptr, &body)};
  // An update while the rig is not ready gathers nothing, and it must not count as the one
  // attempt: the next update with a ready rig still finds the meshes.
  rig_->ready = false;
  regions_->Update(0.016f);
  EXPECT_TRUE(regions_->Regions()[0].meshes.empty());
  rig_->ready = true;
  regions_->Update(0.016f);
  const struct {
    const char* region;
    std::vector<const IModelMesh*> meshes;
    std::vector<oVector4> offsets;
    uint32_t triangles;
  } cases[] = {
      {"Hull", {&hull, &panel, &bolts}, {P(0, 0, 0), P(1, 0, 0), P(0, 2, 3)}, 6},
      {"Wing", {&wing}, {P(0, 0, 0)}, 1},
      {"Tail", {}, {}, 0},
  };
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].region);
    const DamageRegionsComponent::Region& region = regions_->Regions()[i];
    EXPECT_EQ(region.triangleCount, cases[i].triangles);
    ASSERT_EQ(region.meshes.size(), cases[i].meshes.size());
    for (size_t m = 0; m < region.meshes.size(); ++m) {
      EXPECT_EQ(region.meshes[m].mesh, cases[i].meshes[m]);
      ExpectPoint(region.meshes[m].transform.translation, cases[i].offsets[m]);
    }
  }
}

TEST_F(DamageRegionsTest, ASurfaceFrameSitsOnATrianglesCentroidFacingAlongItsNormal) {
  // A quarter turn about X: y goes to z, z to -y.
  oMatrix44 turned = Moved(5, 0, 0);
  // The rows are the images of the local axes: row 1 sends y to z and row 2 sends z to -y. The
  // plate's centroid (1, 1, 0) becomes (1, 0, 1), and with the shift of 5 in x it is (6, 0, 1).
  turned.rows[1] = oVector4(0, 0, 1, 0);
  turned.rows[2] = oVector4(0, -1, 0, 0);
  const Mesh flat({{P(0, 0, 0), P(3, 0, 0), P(0, 3, 0)}});
  const Mesh sliver({{P(0, 0, 0), P(1, 0, 0), P(2, 0, 0)}});
  const Mesh short_({}, 1);  // claims a triangle it cannot give
  // The turn sits on a child because a region leaves out its own node's transform; on the node
  // called Turned it would have no effect.
  const std::vector<ModelMeshNode> turnedChildren = {Node("Plate", turned, &flat)};
  Ship({Entry("Flat", {}), Entry("Turned", {}), Entry("Sliver", {}), Entry("Short", {}), Entry("Bare", {})}, 100.0f,
       true, true);
  rig_->top = {Node("Flat", Moved(0, 0, 0), &flat), Node("Turned", Moved(0, 0, 0), nullptr, &turnedChildren),
               Node("Sliver", Moved(0, 0, 0), &sliver), Node("Short", Moved(0, 0, 0), &short_)};
  regions_->Update(0.016f);
  const struct {
    const char* what;
    oVector4 origin, z;
  } cases[] = {
      {"flat: the centroid, the normal up z", P(1, 1, 0), oVector4(0, 0, 1, 0)},
      {"turned with its mesh part", P(6, 0, 1), oVector4(0, -1, 0, 0)},
      {"no area: the normal stays z", P(1, 0, 0), oVector4(0, 0, 1, 0)},
      {"a triangle that cannot be read: the node itself", P(0, 0, 0), oVector4(0, 0, 1, 0)},
      {"no meshes: the node itself", P(0, 0, 0), oVector4(0, 0, 1, 0)},
  };
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].what);
    // Each region has one triangle at most, so the random choice has a single outcome and the
    // frame can be compared exactly.
    const oMatrix44 frame = regions_->RandomSurfaceFrame(i);
    ExpectPoint(frame.translation, cases[i].origin);
    ExpectPoint(frame.rows[2], cases[i].z);
    // An orthonormal frame.
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(Dot3f(frame.rows[a], frame.rows[a]), 1.0f, 1e-5f);
      // The index wraps round, so the three pairs 0-1, 1-2 and 2-0 are all checked for right
      // angles. The sliver matters most here: its edges are parallel and their cross product is
      // zero, so it offers no direction to build from.
      EXPECT_NEAR(Dot3f(frame.rows[a], frame.rows[(a + 1) % 3]), 0.0f, 1e-5f);
    }
  }
}

TEST_F(DamageRegionsTest, EveryTriangleOfEveryMeshOfARegionCanBePicked) {
  const Mesh one({{P(0, 0, 0), P(3, 0, 0), P(0, 3, 0)}});
  // Every triangle lies flat at its own height of 0, 3, 6 or 9, so the z of a centroid divided by
  // 3 tells which one was picked.
  const Mesh three({{P(0, 0, 3), P(3, 0, 3), P(0, 3, 3)},
                    {P(0, 0, 6), P(3, 0, 6), P(0, 3, 6)},
                    {P(0, 0, 9), P(3, 0, 9), P(0, 3, 9)}});
  const std::vector<ModelMeshNode> children = {Node("Three", Moved(0, 0, 0), &three)};
  Ship({Entry("Hull", {})}, 100.0f, true, true);
  rig_->top = {Node("Hull", Moved(0, 0, 0), &one, &children)};
  regions_->Update(0.016f);
  // A fixed seed makes the 400 draws the same on each run, so the counts below cannot fail by
  // chance now and then.
  SeedGlobalRandom(7);
  std::vector<int> hits(4, 0);
  for (int i = 0; i < 400; ++i) {
    const oMatrix44 frame = regions_->RandomSurfaceFrame(0);
    const float level = frame.translation.z() / 3.0f;
    ASSERT_NEAR(level, std::round(level), 1e-5f);
    ASSERT_GE(level, 0.0f);
    ASSERT_LE(level, 3.0f);
    ++hits[static_cast<size_t>(std::lround(level))];
  }
  // With even odds the spread around 100 is about 9, so 50 leaves wide room and still catches a
  // triangle that is rarely or never chosen.
  for (int h : hits) EXPECT_GT(h, 50);  // about 100 each
}

TEST_F(DamageRegionsTest, BurstsOfADamagedRegionLightUpOnItsSurfaceAndFollowTheShip) {
  definition_.burstEffects = {{oStringA("Spark"), 0}};
  // The range 1 to 2 without its upper end gives exactly one burst, and the plate has one
  // triangle, so its place is known in advance.
  definition_.burstCount[0] = 1;
  definition_.burstCount[1] = 2;
  const Mesh plate({{P(-1, 2, -1), P(1, 2, -1), P(0, 5, 2)}});  // centroid (0, 3, 0)
  Ship({Entry("Tail", {}, 2.0f)}, 100.0f, true, true);
  rig_->AddNode("Tail", 0.0f, 0.0f, -8.0f);
  rig_->top = {Node("Tail", Moved(0, 0, 0), &plate)};
  // This first update gathers the plate into the region, so the surface is there when the damage
  // below creates the burst.
  regions_->Update(0.016f);
  regions_->DamageRegionByName("Tail", 50.0f);
  regions_->Update(2.01f);
  ASSERT_EQ(rig_->Made(), std::vector<std::string>{"Spark"});
  // The centroid is relative to the region's node at z = -8, so (0, 3, 0) lands at (0, 3, -8). A
  // burst placed on the node itself would have y = 0.
  ExpectPoint(rig_->made()[0].at, P(0, 3, -8));
  rig_->shipWorld.translation = P(100, 0, 0);
  regions_->Update(0.016f);
  // The burst keeps its spot on the surface, and only the ship's shift of 100 is added. The place
  // is worked out again on each update, not just once at the start.
  ExpectPoint(rig_->made()[0].at, P(100, 3, -8));
}

}  // namespace damage_regions_test
