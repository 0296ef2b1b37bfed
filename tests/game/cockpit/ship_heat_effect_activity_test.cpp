// The ship's heat activities, made by the ship activity module's
// factories over a recording rig and launcher: the glow following the
// passive dissipation at its record's rise and fall times, the apply and
// remove passes on the named parts, a restart before the remove pass, a
// stop before the first frame, a rig that is not ready, and the heat sink
// ejected on start.
#include "game/cockpit/ship_heat_effect_activity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/objects/generic_param_table.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/text/symbol.h"
#include "tests/support/arena_data_block.h"

namespace ship_heat_effect_test {
namespace {

// Drives the heat activities through their real factories and the global frame hub, with recording
// fakes standing for the ship. The fixture lays each activity's data words in the arena, and the
// factory builds the activity against a HeatShip, which hands out the rig, launcher and parameter
// table by interface id. StartAll and StopAll only move the state; the parts are touched when a
// frame is run, so the tests step frames by hand and then read the rig's lists. An activity that
// was applied needs a frame after its stop before it may be destroyed.
class HeatRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  bool AddPartMaterialSource(const char* part, MaterialParameterSource*) override {
    // The name is recorded even when the part is refused, so the lists show each attempt and not
    // just the successes.
    added.emplace_back(part);
    return std::strcmp(part, "missing") != 0;
  }
  void RemovePartMaterialSource(const char* part, MaterialParameterSource*) override { removed.emplace_back(part); }
  bool ready = true;
  std::vector<std::string> added, removed;
};

class HeatLauncher final : public IHeatsinkLauncher {
 public:
  void LaunchHeatsink() override { ++launches; }
  bool CanLaunch() const override { return ready; }
  // Left uncounted: an eject that went through this call instead of LaunchHeatsink would leave
  // launches at 0 and fail the test.
  void RequestLaunch() override {}
  bool IsBusyOrLoaded() const override { return false; }
  bool IsDeploying() const override { return false; }
  float GetDeployTime() const override { return 0.0f; }
  bool ready = true;
  int launches = 0;
};

class HeatShip final : public IActivityOwner {
 public:
  explicit HeatShip(ActivityDataSpan span) : span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // The method is const but must give out mutable interfaces, hence the const_casts. An id outside
  // these three gives null, as does the launcher when withLauncher is false.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IKinematicRig>()) return const_cast<HeatRig*>(&rig);
    if (id == InterfaceIdFor<GenericParamTable>()) return const_cast<GenericParamTable*>(&params);
    if (id == InterfaceIdFor<IHeatsinkLauncher>()) {
      return withLauncher ? static_cast<IHeatsinkLauncher*>(const_cast<HeatLauncher*>(&launcher)) : nullptr;
    }
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span_; }
  HeatRig rig;
  HeatLauncher launcher;
  bool withLauncher = true;
  GenericParamTable params;

 private:
  ActivityDataSpan span_;
};

// Runs one frame of dt seconds for whatever is registered on the global hub, not just for one
// activity.
void HeatFrame(float dt) { gFrameUpdateHub.Run(&dt); }

class ShipHeatEffectTest : public ArenaDataTest {
 protected:
  // The order matters: the arena must exist before Span() is taken for the ship, and the module
  // must be started before Make can find a factory. TearDown undoes the steps in reverse.
  void SetUp() override {
    ArenaDataTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipActivityModule::StartUp();
    ship_ = std::make_unique<HeatShip>(Span());
  }
  void TearDown() override {
    ship_.reset();
    ShipActivityModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
    ArenaDataTest::TearDown();
  }
  // Parts "hull" and "missing"; a glow of rise 0.5 s and fall 2 s on the
  // material "Vent" (none without).
  ShipHeatEffectActivity* Make(bool withGlow) {
    const uint32_t* parts = Place({Text("hull"), Text("missing")});
    std::vector<uint32_t> glow = {Text("Vent")};
    // The last three values follow four groups of three; the 0.5 and 2.0 among them are the rise
    // and fall times the first test measures.
    const float settings[15] = {1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 0.5f, 2.0f, 1.0f};
    for (float f : settings) glow.push_back(Bits(f));
    const uint32_t* record = Place(glow);
    // The block is class key, offset of the part list, part count, offset of the glow record.
    // Offset 0 stands for no glow, although the record itself is placed in either case.
    const std::vector<uint32_t> words = {ShipHeatEffectActivity::kClassKey, Offset(parts), 2,
                                         withGlow ? Offset(record) : 0};
    ActivityFactory* factory = FindActivityFactory(ShipHeatEffectActivity::kClassKey);
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    return static_cast<ShipHeatEffectActivity*>(
        factory->Create(ship_.get(), Place(words), static_cast<uint32_t>(words.size())));
  }
  // Inserts the value on first use, so a test can set it before the activity exists and change it
  // while the activity runs.
  float& Heat() { return *ship_->params.GetOrInsertFloat("HeatRadiator_VisualPassiveDissipation"); }
  static uint32_t Offset(const void* p) { return ResourceArena::Get()->OffsetOf(p); }
  static bool Destroyable(Activity* activity) {
    ReadinessReporter reporter;
    return activity->IsReadyToDestroy(reporter);
  }

  std::unique_ptr<HeatShip> ship_;
};

TEST_F(ShipHeatEffectTest, TheGlowTakesTheRiseTimeUpAndTheFallTimeDown) {
  Heat() = 0.25f;
  ShipHeatEffectActivity* a = Make(true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Glow(), nullptr) << "made on start";
  a->StartAll();
  ASSERT_NE(a->Glow(), nullptr);
  EXPECT_FLOAT_EQ(a->Glow()->Input(), 0.25f) << "the present value at once";
  Heat() = 0.0f;
  // Falling over 2 s, a 0.05 s frame takes off 0.025, so ten frames use up the 0.25. The input
  // then rests at kMinimumInput, not at the 0 asked for.
  for (int i = 0; i < 10; ++i) HeatFrame(0.05f);  // down to the floor
  EXPECT_EQ(a->Glow()->Input(), HeatGlowMaterialParams::kMinimumInput);
  Heat() = 1.0f;
  // Rising over 0.5 s, a frame adds 0.1: nine frames give about 0.9 and the tenth reaches 1.0.
  for (int i = 0; i < 9; ++i) HeatFrame(0.05f);
  EXPECT_NEAR(a->Glow()->Input(), 0.9f, 1e-5f) << "short of the rise time";
  HeatFrame(0.05f);
  EXPECT_FLOAT_EQ(a->Glow()->Input(), 1.0f) << "0.5 s";
  Heat() = 0.0f;
  // 39 frames of 0.025 take 0.975 off 1.0 and leave 0.025; the fortieth reaches the floor.
  for (int i = 0; i < 39; ++i) HeatFrame(0.05f);
  EXPECT_NEAR(a->Glow()->Input(), 0.025f, 1e-4f) << "short of the fall time";
  HeatFrame(0.05f);
  EXPECT_NEAR(a->Glow()->Input(), HeatGlowMaterialParams::kMinimumInput, 1e-6f) << "2 s";
  a->StopAll();
  // Lets the remove pass run, without which the activity is not ready to be destroyed.
  HeatFrame(0.05f);
  a->Destroy();
}

TEST_F(ShipHeatEffectTest, TheGlowGoesOnTheNamedPartsOnceAndComesOffBeforeTheActivityMayGo) {
  ShipHeatEffectActivity* a = Make(true);
  a->StartAll();
  EXPECT_EQ(a->GetState(), ShipHeatEffectActivity::kWaitingToApply);
  EXPECT_FALSE(Destroyable(a));
  HeatFrame(0.02f);
  // The second frame would show up as doubled names if the apply pass ran on every frame.
  HeatFrame(0.02f);
  EXPECT_EQ(a->GetState(), ShipHeatEffectActivity::kApplied);
  EXPECT_EQ(ship_->rig.added, (std::vector<std::string>{"hull", "missing"}));
  a->StopAll();
  EXPECT_EQ(a->GetState(), ShipHeatEffectActivity::kWaitingToRemove);
  EXPECT_FALSE(Destroyable(a));
  HeatFrame(0.02f);
  HeatFrame(0.02f);
  EXPECT_EQ(a->GetState(), ShipHeatEffectActivity::kRemoved);
  // "missing" is listed too: the remove pass goes over all the named parts, including one the rig
  // refused.
  EXPECT_EQ(ship_->rig.removed, (std::vector<std::string>{"hull", "missing"})) << "one remove pass";
  EXPECT_TRUE(Destroyable(a));
  a->Destroy();
}

TEST_F(ShipHeatEffectTest, ARestartBeforeTheRemovePassKeepsTheGlowOnThePartsOnce) {
  ShipHeatEffectActivity* a = Make(true);
  a->StartAll();
  HeatFrame(0.02f);
  a->StopAll();
  a->StartAll();
  // Checked before any frame runs: the restart goes straight back to kApplied and not through
  // kWaitingToApply, which would add the parts again.
  EXPECT_EQ(a->GetState(), ShipHeatEffectActivity::kApplied);
  HeatFrame(0.02f);
  HeatFrame(0.02f);
  EXPECT_EQ(a->GetState(), ShipHeatEffectActivity::kApplied);
  EXPECT_EQ(ship_->rig.added, (std::vector<std::string>{"hull", "missing"})) << "not added a second time";
  EXPECT_TRUE(ship_->rig.removed.empty()) << "the stop's remove pass was called off";
  a->StopAll();
  HeatFrame(0.02f);
  EXPECT_EQ(a->GetState(), ShipHeatEffectActivity::kRemoved);
  EXPECT_EQ(ship_->rig.removed, (std::vector<std::string>{"hull", "missing"}));
  EXPECT_TRUE(Destroyable(a));
  a->Destroy();
}

TEST_F(ShipHeatEffectTest, AStopBeforeTheFirstFrameOrNoGlowTouchesNoPart) {
  struct Case {
    const char* what;
    bool glow;
    bool frameBeforeStop;
    uint32_t stateAfterStop;
  };
  // Without a frame the stop falls back to kIdle, as nothing was applied. With a frame it goes to
  // kWaitingToRemove even when there is no glow to take off.
  const Case cases[] = {{"stopped before the first frame", true, false, ShipHeatEffectActivity::kIdle},
                        {"no glow record", false, true, ShipHeatEffectActivity::kWaitingToRemove}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one ship, so names recorded by an earlier case must not carry over.
    ship_->rig.added.clear();
    ship_->rig.removed.clear();
    ShipHeatEffectActivity* a = Make(c.glow);
    a->StartAll();
    if (c.frameBeforeStop) HeatFrame(0.02f);
    a->StopAll();
    EXPECT_EQ(a->GetState(), c.stateAfterStop);
    // Gives an apply pass left pending by the stop its chance to run, and lets the second case
    // finish its removal.
    HeatFrame(0.02f);
    EXPECT_TRUE(ship_->rig.added.empty());
    EXPECT_TRUE(ship_->rig.removed.empty());
    EXPECT_TRUE(Destroyable(a));
    a->Destroy();
  }
}

TEST_F(ShipHeatEffectTest, ItWaitsForTheRigToReportReady) {
  ship_->rig.ready = false;
  ShipHeatEffectActivity* a = Make(true);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(a->IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos) << reporter.Text().Text();
  ship_->rig.ready = true;
  // A fresh reporter keeps the second answer apart from what the first one gathered.
  ReadinessReporter again;
  EXPECT_TRUE(a->IsReadyToStart(again));
  a->Destroy();
}

TEST_F(ShipHeatEffectTest, StartEjectsAHeatSinkWhenTheLauncherCan) {
  struct Case {
    bool launcher, ready;
    int launches;
  };
  // Launcher present and able, present but unable, and absent; in the last case the lookup gives
  // null and the start must cope with it.
  for (const Case& c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
    ship_->withLauncher = c.launcher;
    ship_->launcher.ready = c.ready;
    ship_->launcher.launches = 0;
    ActivityFactory* factory = FindActivityFactory(EjectHeatSinkActivity::kClassKey);
    ASSERT_NE(factory, nullptr);
    const uint32_t* block = Place({EjectHeatSinkActivity::kClassKey});
    Activity* a = factory->Create(ship_.get(), block, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->TypeName(), "EjectHeatSinkActivity");
    a->StartAll();
    // No frame is run between start and stop, so the launch has to happen within StartAll itself.
    a->StopAll();
    EXPECT_EQ(ship_->launcher.launches, c.launches) << c.launcher << c.ready;
    a->Destroy();
  }
}

}  // namespace
}  // namespace ship_heat_effect_test
