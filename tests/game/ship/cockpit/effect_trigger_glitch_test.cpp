// The trigger glitch over a live cockpit module: the rolls its count
// parameter asks for, each glitching the panels with the record's kind at
// the chance the intensity sets, and nothing without the cockpit module.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/particles/activities/effect_trigger_activities.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/arena_data_block.h"

namespace effect_trigger_glitch_test {
namespace {

class GlitchCockpit final : public ComponentBase, public ICockpitUI {
 public:
  static constexpr const char* kClassName = "GlitchTestCockpit";
  GlitchCockpit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitUI>(registry, this, clearing);
  }
  bool IsPowered() const override { return true; }
  UIMovieProxy* GetExternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInfoPanel() override { return nullptr; }
  UIMovieProxy* GetFuelScoopGauge() override { return nullptr; }
  UIMovieProxy* GetGaugePanel() override { return nullptr; }
  UIMovieProxy* GetHUDRing() override { return nullptr; }
  UIMovieProxy* GetServicesPanel() override { return nullptr; }
  int32_t GetDisplayMode() const override { return 0; }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return true; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  CockpitPanel* FindPanel(const oSymbol&) const override { return nullptr; }
  void RegisterPanel(CockpitPanel*) override {}
  void UnregisterPanel(CockpitPanel*) override {}
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  // Logs scope and kind as text, so a call with all set and kind 4 reads "all 4" and one order of
  // the log can be compared whole.
  void TriggerScreenEffect(bool all, int32_t kind) override {
    effects.push_back(std::string(all ? "all " : "one ") + std::to_string(kind));
  }
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return ""; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
  std::vector<std::string> effects;
};

// The ship's modules: the cockpit under its name, when there is one.
class GlitchRack final : public IModuleProvider {
 public:
  // Index and handle must agree: with the handle set the cockpit is at 0, and with it empty the
  // name gives -1, as for a ship that has no such module.
  int32_t GetModuleIndex(const char* name) const override {
    return cockpit.IsSet() && std::string(name) == "ShipCockpit" ? 0 : -1;
  }
  int32_t GetLastModuleIndex() const override { return cockpit.IsSet() ? 0 : -1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return index == 0 ? cockpit : GameObjectHandle(); }
  GameObjectHandle cockpit;
};

class GlitchOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    // The caller reads the void pointer back as an IModuleProvider, so it has to be converted to
    // that base before the type is lost.
    if (id == InterfaceIdFor<IModuleProvider>()) return static_cast<IModuleProvider*>(rack);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  GenericParamTable* params = nullptr;
  GlitchRack* rack = nullptr;
  ActivityDataSpan span;
};

class TriggerGlitchTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    // Has to come before Make, which looks the activity's factory up by class key.
    ShipCockpitModule::StartUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // A fixed seed keeps the rolls repeatable. The cases don't lean on it, as each one ends at a
    // chance of 0 or 1.
    SeedGlobalRandom(77);
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.params = &params_;
    owner_.rack = &rack_;
    owner_.span = data_->Span();
    ObjectPrototype& prototype = NewPrototype(GlitchCockpit::kClassName);
    EXPECT_TRUE(prototype.AddComponent(oStringA(GlitchCockpit::kClassName)));
    cockpitHandle_ = MakeLive(prototype);
    // The cast down is valid because GlitchCockpit is the one component of this prototype. A null
    // interface stays null, and the test checks for it first.
    cockpit_ = static_cast<GlitchCockpit*>(cockpitHandle_.GetInterface<ICockpitUI>());
  }
  void TearDown() override {
    const GenericParamTable empty;
    // The table is emptied while the symbol table is still held, and both handles are dropped
    // before the world that owns the object goes down.
    params_.Assign(empty);
    rack_.cockpit = GameObjectHandle();
    cockpitHandle_ = GameObjectHandle();
    oSymbolTable::ReleaseGlobal();
    data_.reset();
    ShipCockpitModule::ShutDown();
    ShipWorld::TearDown();
  }
  // Order 5, cooldown 1 s, chances low and high, divisor 1, kind 4.
  Activity* Make(float low, float high) {
    ActivityFactory* factory = FindActivityFactory(LogicTriggerGlitch::kClassKey);
    // A fatal ASSERT needs a void function, so a missing factory is reported here and passed on as
    // null for the test to stop at.
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    const uint32_t* block =
        data_->Words({LogicTriggerGlitch::kClassKey, 5, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(low),
                      std::bit_cast<uint32_t>(high), std::bit_cast<uint32_t>(1.0f), data_->Text("glitch"),
                      data_->Text("glitch_count"), data_->Text("glitch_level"), 4});
    // The 10 is the length of the block in words: key, order, cooldown, two chances, divisor,
    // three names and the kind.
    return factory->Create(&owner_, block, 10);
  }

  // Declared first so that it is destroyed last among these members, after the handles to objects
  // that use the component type.
  ComponentType<GlitchCockpit> cockpitType_{GlitchCockpit::kClassName, 2};
  std::unique_ptr<ArenaDataBlock> data_;
  GenericParamTable params_;
  GlitchRack rack_;
  GlitchOwner owner_;
  GameObjectHandle cockpitHandle_;
  GlitchCockpit* cockpit_ = nullptr;
};

TEST_F(TriggerGlitchTest, TheCountAndIntensitySetHowOftenThePanelsGlitch) {
  ASSERT_NE(cockpit_, nullptr);
  struct Case {
    const char* what;
    bool cockpit;
    float count, level, low, high;
    size_t glitches;
  };
  // The intensity picks the chance between low and high: level 1 takes high, level 0 takes low. A
  // count of 2.5 gives three rolls and 2.0 gives two, so a started fraction counts as a whole
  // roll.
  const Case cases[] = {
      {"2.5 rolls at full chance", true, 2.5f, 1.0f, 0.0f, 1.0f, 3},
      {"the intensity at 0 takes the low chance", true, 2.5f, 0.0f, 0.0f, 1.0f, 0},
      {"the low chance alone", true, 2.0f, 0.0f, 1.0f, 1.0f, 2},
      {"no count", true, 0.0f, 1.0f, 1.0f, 1.0f, 0},
      {"no cockpit module", false, 3.0f, 1.0f, 1.0f, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same cockpit serves all cases, so its log from the case before must go.
    cockpit_->effects.clear();
    rack_.cockpit = c.cockpit ? cockpitHandle_ : GameObjectHandle();
    Activity* a = Make(c.low, c.high);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->TypeName(), "LogicTriggerGlitch");
    auto* glitch = static_cast<LogicTriggerGlitch*>(a);
    a->StartAll();
    *params_.GetOrInsertFloat("glitch_count") = c.count;
    *params_.GetOrInsertFloat("glitch_level") = c.level;
    // Taken once both floats are in the table, since this one reference is set and read through
    // all three updates.
    bool& flag = *params_.GetOrInsertBool("glitch");
    flag = true;
    glitch->Update(0.25f);  // the timer starts at 0
    glitch->Update(0.25f);
    // The trigger is used up in every case, including those with no rolls or no cockpit, so a flag
    // that drops doesn't mean that a panel glitched.
    EXPECT_FALSE(flag);
    EXPECT_EQ(cockpit_->effects, std::vector<std::string>(c.glitches, "all 4"));
    flag = true;  // the cooldown holds the next one
    // At most 0.75 s have passed in the three updates, less than the 1 s cooldown, so the new
    // trigger stays raised instead of being swallowed.
    glitch->Update(0.25f);
    EXPECT_TRUE(flag);
    a->StopAll();
    // The activity goes back to the factory that made it, before the next case creates its own.
    FindActivityFactory(LogicTriggerGlitch::kClassKey)->Destroy(a);
  }
}

}  // namespace
}  // namespace effect_trigger_glitch_test
