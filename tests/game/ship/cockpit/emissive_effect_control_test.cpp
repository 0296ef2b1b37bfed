// The emissive glow, repair and developer activities of the ship module,
// made by its factories over a recording rig: the glow's ramp at its rise
// and fall times, the apply and remove passes on the named parts, a stop
// before the apply pass, data without a glow or with a part table outside
// it, the repair amount, and the registrations.
#include "game/cockpit/emissive_effect_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/repair.h"
#include "game/ship/cockpit/ship_module_registration.h"
#include "src/core/text/symbol.h"
#include "tests/support/arena_data_block.h"

namespace emissive_effect_test {
namespace {

// Drives the ship module's activities through their factories and checks what reaches a recording
// rig and ship. Ship is the owner: its lookup hands out the rig, the level parameter and the
// repair interface, while the activity data lies in an arena and refers to its parts by offset.
// Starting or stopping the glow only marks a change of state, and the next Frame carries it out on
// the rig. A glow that has been applied therefore needs a stop and then a frame before it can be
// destroyed.
class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  bool AddPartMaterialSource(const char* part, MaterialParameterSource* source) override {
    // Logged before the answer, so a refused part still shows up in added, and sources keeps the
    // same order.
    added.emplace_back(part);
    sources.push_back(source);
    return std::strcmp(part, "missing") != 0;
  }
  void RemovePartMaterialSource(const char* part, MaterialParameterSource*) override { removed.emplace_back(part); }
  std::vector<std::string> added, removed;
  std::vector<MaterialParameterSource*> sources;
};

class Ship final : public IActivityOwner, public IRepairable {
 public:
  explicit Ship(ActivityDataSpan span) : span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Clearing withRig makes the owner look like one without a rig; the casts are needed because
    // the lookup is const.
    if (id == InterfaceIdFor<IKinematicRig>()) return withRig ? const_cast<Rig*>(&rig) : nullptr;
    if (id == InterfaceIdFor<GenericParamTable>()) return const_cast<GenericParamTable*>(&params);
    // IRepairable is the second base, so its address differs from that of the Ship. Without this
    // cast the caller would read the wrong table of functions through the void pointer.
    if (id == InterfaceIdFor<IRepairable>()) return static_cast<IRepairable*>(const_cast<Ship*>(this));
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span_; }
  bool NeedsRepair() const override { return true; }
  // More than any amount the repair cases ask for, which is 5 at most.
  float GetRepairNeeded() const override { return 10.0f; }
  void Repair(float amount) override { repairs.push_back(amount); }
  void RepairFully() override {}
  oStringA GetNameKey() const override { return oStringA(); }
  bool RequiresReactivation() const override { return false; }

  Rig rig;
  bool withRig = true;
  GenericParamTable params;
  std::vector<float> repairs;

 private:
  ActivityDataSpan span_;
};

// Runs the global hub, so it reaches whatever is subscribed at that time and not one chosen
// activity.
void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

class EmissiveEffectTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // The factories must be registered before Create can find them by key.
    ShipModuleRegistration::StartUp();
    ship_ = std::make_unique<Ship>(Span());
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the ship and its parameters go while the symbol table
    // is still held.
    ship_.reset();
    ShipModuleRegistration::ShutDown();
    oSymbolTable::ReleaseGlobal();
    ArenaDataTest::TearDown();
  }
  // Parts "hull" and "missing", a glow of rise 0.5 s and fall 2 s on the
  // material "Panel" (none without), the level parameter "Heat".
  std::vector<uint32_t> Words(bool withGlow) {
    // Parts and glow are placed first, as the activity's own words need their offsets.
    const uint32_t* parts = Place({Text("hull"), Text("missing")});
    std::vector<uint32_t> glow = {Text("Panel")};
    // The glow record is the material name and these 15 floats. The thirteenth is the rise time
    // and the fourteenth the fall time.
    const float settings[15] = {1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 0.5f, 2.0f, 1.0f};
    for (float f : settings) glow.push_back(Bits(f));
    const uint32_t* record = Place(glow);
    // Key, part table, number of parts, glow record, level name. An offset of 0 in the fourth word
    // means no glow.
    return {EmmisiveEffectControl::kClassKey, Offset(parts), 2, withGlow ? Offset(record) : 0, Text("Heat")};
  }
  Activity* Create(uint32_t key, const std::vector<uint32_t>& words) {
    ActivityFactory* factory = FindActivityFactory(key);
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    // The length comes from the vector, so a test changes the data's size just by passing more or
    // fewer words.
    return factory->Create(ship_.get(), Place(words), static_cast<uint32_t>(words.size()));
  }
  EmmisiveEffectControl* Emissive(const std::vector<uint32_t>& words) {
    return static_cast<EmmisiveEffectControl*>(Create(EmmisiveEffectControl::kClassKey, words));
  }
  static uint32_t Offset(const void* p) { return ResourceArena::Get()->OffsetOf(p); }
  static bool Destroyable(Activity* activity) {
    ReadinessReporter reporter;
    return activity->IsReadyToDestroy(reporter);
  }

  std::unique_ptr<Ship> ship_;
};

TEST_F(EmissiveEffectTest, TheGlowRisesAndFallsAtItsRecordsRatesTowardsTheLevel) {
  EmmisiveEffectControl* glow = Emissive(Words(true));
  ASSERT_NE(glow, nullptr);
  ASSERT_NE(glow->Glow(), nullptr);
  EXPECT_EQ(glow->Glow()->Input(), HeatGlowMaterialParams::kMinimumInput) << "made at 0";
  EXPECT_STREQ(glow->Glow()->MaterialName().Text(), "Panel");
  glow->StartAll();
  *ship_->params.GetOrInsertFloat("Heat") = 1.0f;
  // Each frame adds 0.1 / 0.5 = 0.2, so the level is reached on the fifth frame, and the sixth
  // shows that it isn't overshot.
  for (float expected : {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}) {
    Frame(0.1f);
    EXPECT_NEAR(glow->Glow()->Input(), expected, 1e-5f);
  }
  *ship_->params.GetOrInsertFloat("Heat") = 0.0f;
  // The fall uses its own time: 0.1 / 2 = 0.05 a frame, a quarter of the rise.
  for (float expected : {0.95f, 0.9f}) {
    Frame(0.1f);
    EXPECT_NEAR(glow->Glow()->Input(), expected, 1e-5f);
  }
  // With the input at 0.9 the scale lies between the record's 1 and 2: 1 + 0.9 x (2 - 1) = 1.9.
  EXPECT_NEAR(glow->Glow()->MapScales().value.v[0], 1.9f, 1e-5f);
  glow->StopAll();
  // Lets the remove pass run, without which the activity isn't ready to be destroyed.
  Frame(0.1f);
  glow->Destroy();
}

TEST_F(EmissiveEffectTest, TheGlowIsAppliedToTheNamedPartsAndRemovedBeforeItMayGo) {
  EmmisiveEffectControl* glow = Emissive(Words(true));
  ReadinessReporter reporter;
  EXPECT_TRUE(glow->IsReadyToStart(reporter));
  EXPECT_TRUE(Destroyable(glow)) << "idle";
  glow->StartAll();
  EXPECT_EQ(glow->GetState(), EmmisiveEffectControl::kWaitingToApply);
  Frame(0.02f);
  EXPECT_EQ(glow->GetState(), EmmisiveEffectControl::kApplied);
  // The rig refused "missing", yet the pass went through the whole table; the removal below names
  // both parts as well.
  EXPECT_EQ(ship_->rig.added, (std::vector<std::string>{"hull", "missing"}));
  // The rig is given a pointer to the activity's own glow. Destroying the activity before the
  // removal would leave that pointer dangling, which is why it refuses until then.
  EXPECT_EQ(ship_->rig.sources[0], glow->Glow());
  Frame(0.02f);
  EXPECT_EQ(ship_->rig.added.size(), 2u) << "applied once";
  EXPECT_FALSE(Destroyable(glow));
  glow->StopAll();
  EXPECT_EQ(glow->GetState(), EmmisiveEffectControl::kWaitingToRemove);
  EXPECT_FALSE(Destroyable(glow));
  Frame(0.02f);
  EXPECT_EQ(glow->GetState(), EmmisiveEffectControl::kRemoved);
  EXPECT_EQ(ship_->rig.removed, (std::vector<std::string>{"hull", "missing"}));
  EXPECT_TRUE(Destroyable(glow));
  glow->Destroy();
}

TEST_F(EmissiveEffectTest, AStopBeforeTheApplyPassGoesBackToIdleAndRemovesNothing) {
  EmmisiveEffectControl* glow = Emissive(Words(true));
  glow->StartAll();
  glow->StopAll();
  // Nothing has reached the rig yet, so the stop cancels the start outright and needs no remove
  // pass.
  EXPECT_EQ(glow->GetState(), EmmisiveEffectControl::kIdle);
  EXPECT_TRUE(Destroyable(glow));
  // Two frames, so that a pass left pending by either call would show in the rig's log.
  Frame(0.02f);
  Frame(0.02f);
  EXPECT_TRUE(ship_->rig.added.empty());
  EXPECT_TRUE(ship_->rig.removed.empty());
  glow->Destroy();
}

TEST_F(EmissiveEffectTest, DataWithoutAGlowOrWithAPartTableOutsideItTouchesNoPart) {
  std::vector<uint32_t> outside = Words(true);
  // The offset is far outside the data, and the count is chosen to overflow: at 4 bytes an entry,
  // the table's end worked out in 32 bits wraps to 0x7FFFFFEC, just below its start. A check of
  // the end alone would let it through.
  outside[1] = 0x7FFFFFF0u;
  outside[2] = 0xFFFFFFFFu;
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    bool glow;
  };
  const Case cases[] = {{"no glow record", Words(false), false}, {"a part table outside the data", outside, true}};
  for (const Case& c : cases) {
    ship_->rig.added.clear();
    EmmisiveEffectControl* glow = Emissive(c.words);
    // A bad part table doesn't cost the activity its glow; only the missing record does.
    EXPECT_EQ(glow->Glow() != nullptr, c.glow) << c.what;
    glow->StartAll();
    Frame(0.02f);
    EXPECT_TRUE(ship_->rig.added.empty()) << c.what;
    glow->StopAll();
    Frame(0.02f);
    EXPECT_TRUE(Destroyable(glow)) << c.what;
    glow->Destroy();
  }
  // Hidden before the activity is made. The refusal must name the interface, so the reporter is
  // asked to keep its text.
  ship_->withRig = false;
  EmmisiveEffectControl* rigless = Emissive(Words(true));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(rigless->IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos) << reporter.Text().Text();
  rigless->Destroy();
}

TEST_F(EmissiveEffectTest, ARepairTakesAnAmountInItsRangeOnStartAndTheDeveloperActivityDoesNothing) {
  struct Case {
    float low, high;
  };
  // Equal bounds leave 5 as the only amount that passes; the second case allows anything from 2 to
  // 3.
  for (const Case& c : {Case{5.0f, 5.0f}, Case{2.0f, 3.0f}}) {
    ship_->repairs.clear();
    Activity* repair = Create(RepairMalfunction::kClassKey, {RepairMalfunction::kClassKey, Bits(c.low), Bits(c.high)});
    ASSERT_NE(repair, nullptr);
    EXPECT_STREQ(repair->TypeName(), "RepairMalfunction");
    repair->StartAll();
    repair->StopAll();
    // One repair from the start, with no frame run and none added by the stop. The assert also
    // guards the index below.
    ASSERT_EQ(ship_->repairs.size(), 1u);
    EXPECT_GE(ship_->repairs[0], c.low);
    EXPECT_LE(ship_->repairs[0], c.high);
    repair->Destroy();
  }
  Activity* debug = Create(DebugStickHardpointsToCamera::kClassKey, {DebugStickHardpointsToCamera::kClassKey});
  ASSERT_NE(debug, nullptr);
  EXPECT_STREQ(debug->TypeName(), "DebugStickHardpointsToCamera");
  debug->StartAll();
  debug->StopAll();
  // Never having anything on the rig, it can go right after the stop, without a frame between.
  EXPECT_TRUE(Destroyable(debug));
  debug->Destroy();
}

}  // namespace
}  // namespace emissive_effect_test
