// The cockpit heat effects manager: the ice that follows the ship's heat
// with its two audio parameters, the cockpit's heat moving with the gate
// and cooling without it, the condensation, the panel glitches and the
// midpoint events; the heat overlay loaded from its resource onto the
// blending stack, hidden and shown, and released after the stop; and the
// module's registration.
#include "game/lighting/cockpit_heat_effects_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/resource_service.h"
#include "game/interfaces/ship_heat.h"
#include "game/lighting/lighting_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/ui/named_resource_table.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace cockpit_heat_test {
namespace {

using HighDynamicRange::EffectBlendingStack;
using HighDynamicRange::EffectState;

// The tests write `level` between frames and the manager reads it back through the getters. The
// three agree: a level of 0.5 gives a heat of 500 out of a capacity of 1000. Nothing is clamped
// here, so 2.0, NaN and infinity reach the manager as they are, and its own handling of them is
// what gets tested.
class Heat final : public ShipHeatState {
 public:
  float GetHeat() const override { return level * 1000.0f; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 1000.0f; }
  float level = 0.0f;
};

// `local` decides whether the cockpit's heat follows the ship's or cools. It starts true, so a
// test that never touches the gate runs with it open.
class Gate final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return local; }
  bool local = true;
};

// The cockpit's panels: only the screen effects are heard.
class Panels final : public ICockpitUI {
 public:
  bool IsPowered() const override { return true; }
  UIMovieProxy* GetExternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInfoPanel() override { return nullptr; }
  UIMovieProxy* GetFuelScoopGauge() override { return nullptr; }
  UIMovieProxy* GetGaugePanel() override { return nullptr; }
  UIMovieProxy* GetHUDRing() override { return nullptr; }
  UIMovieProxy* GetServicesPanel() override { return nullptr; }
  int32_t GetDisplayMode() const override { return 1; }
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
  // Each call becomes one short text, so a test can compare the whole list at once: a call with
  // `all` false and kind 1 is kept as "one:1".
  void TriggerScreenEffect(bool all, int32_t kind) override {
    effects.push_back(std::string(all ? "all" : "one") + ":" + std::to_string(kind));
  }
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return "Idle"; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
  std::vector<std::string> effects;
};

// Named machines that record the states asked of them.
class Machines final : public IStateMachineHost, private IBoundImplementation {
 public:
  // Just this one machine exists, so a manager that asks for another name gets false from
  // GetMachine and records no event.
  bool HasEntry(const char* name) const override { return std::string(name) == "CockpitHeatState"; }
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    // Binding `out` to this object is what brings the manager's requests back: they arrive in
    // InvokeBound, which is the one place that fills `events`. The conversion to the privately
    // inherited base works because it happens inside the class.
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  std::vector<std::string> events;

 private:
  bool InvokeBound(int32_t, const char* text) override {
    // The text is copied into a std::string, so the record does not depend on how long the
    // caller's pointer lives.
    events.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return ""; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
};

class Resources final : public IResourceService {
 public:
  // Ready even while `group` is null, which lets a test offer a working service that has no
  // resource group.
  bool IsReady() const override { return true; }
  ResourceObject* GetResourceGroup() const override { return group; }
  ResourceObject* group = nullptr;
};

// A blending stack that also keeps what is on its overlay layer.
class RecordingStack final : public EffectBlendingStack {
 public:
  void Push(uint32_t layer, const EffectState* state, uint32_t viewId) override {
    // The base runs first so that the real blending still happens and Blend() gives true results;
    // the recording only adds to it. The log holds layer and view but not the pointer, which is
    // why `onLayer2` keeps the states of layer 2 apart.
    EffectBlendingStack::Push(layer, state, viewId);
    log.push_back("push " + std::to_string(layer) + " " + std::to_string(viewId));
    if (layer == 2) onLayer2.push_back(state);
  }
  void Remove(uint32_t layer, const EffectState* state, uint32_t viewId) override {
    EffectBlendingStack::Remove(layer, state, viewId);
    log.push_back("remove " + std::to_string(layer) + " " + std::to_string(viewId));
    // std::erase drops every equal pointer, so a state pushed twice and removed once would vanish
    // from this list. A doubled push shows up in `log` instead, which is why the overlay test
    // compares both.
    if (layer == 2) std::erase(onLayer2, state);
  }
  std::vector<std::string> log;
  std::vector<const EffectState*> onLayer2;
};

// The manager finds its services by interface id. A test takes a service away by setting its
// pointer to null before Make and Start, and the lookup then returns null.
class HeatOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The upcast comes before the conversion to void*, because the receiver can only turn the
    // pointer back into the interface type. For a class with two bases, such as Machines, the
    // address of the interface part need not be that of the whole object.
    if (id == InterfaceIdFor<IAudioService>()) return static_cast<IAudioService*>(audio);
    if (id == InterfaceIdFor<ShipHeatState>()) return heat != nullptr ? static_cast<ShipHeatState*>(heat) : nullptr;
    if (id == InterfaceIdFor<IShipControl>()) return gate != nullptr ? static_cast<IShipControl*>(gate) : nullptr;
    if (id == InterfaceIdFor<ICockpitUI>()) return panels != nullptr ? static_cast<ICockpitUI*>(panels) : nullptr;
    if (id == InterfaceIdFor<IStateMachineHost>()) return static_cast<IStateMachineHost*>(machines);
    if (id == InterfaceIdFor<IResourceService>()) return static_cast<IResourceService*>(resources);
    // Both hubs are plain SubscriberHub objects, so only the id tells the frame hub from the
    // visibility hub. Swapping these two lines would compile and hand each pass the other's
    // argument.
    if (id == InterfaceIdFor<GamePhaseHubC>()) return frameHub;
    if (id == InterfaceIdFor<CockpitVisibilityHub>()) return visibilityHub;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }

  audio_test::RecordingAudio* audio = nullptr;
  Heat* heat = nullptr;
  Gate* gate = nullptr;
  Panels* panels = nullptr;
  Machines* machines = nullptr;
  Resources* resources = nullptr;
  SubscriberHub* frameHub = nullptr;
  SubscriberHub* visibilityHub = nullptr;
  ActivityDataSpan span;
};

struct HeatData {
  float minIce = 0.25f, maxIce = 0.75f, iceStart = 0.25f, iceEnd = 0.75f, iceRate = 2.0f, period = 1.0f;
  const char* iceName = "cockpit_ice";
  const char* iceRateName = "cockpit_ice_rate";
  float cold = 0.25f, hot = 0.75f, heatRate = 0.5f, coldCondensation = 0.0f, hotCondensation = 0.5f;
  float coldChance = -1.0f, hotChance = -1.0f, intervalMin = 0.0f, intervalMax = 0.0f;
  const char* overlay = nullptr;
};

// The data block is made of 32-bit words, so a float goes in by its bit pattern and not by its
// value: a cast would turn 0.25 into 0. The memcpy avoids reading a float through an integer
// pointer, which the language does not allow.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class CockpitHeatEffectsManagerTest : public ::testing::Test {
 protected:
  // The symbol table and the resource system come up before the block is made, and the block goes
  // before they are shut down. A failed ASSERT here skips the test's body, but gtest still calls
  // TearDown.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(16));
    block_ = std::make_unique<ArenaDataBlock>();
    owner_.audio = &audio_;
    owner_.heat = &heat_;
    owner_.gate = &gate_;
    owner_.panels = &panels_;
    owner_.machines = &machines_;
    owner_.resources = &resources_;
    owner_.frameHub = &frameHub_;
    owner_.visibilityHub = &visibilityHub_;
    owner_.span = block_->Span();
  }
  // Takes things down against the order of their making. The activity goes first, while the hubs,
  // the stack, the glass and the owner it was given still exist. The records go back to the arena
  // before ResourceSystem::Shutdown, since Free needs the arena.
  void TearDown() override {
    activity_.reset();
    frameHub_.ReleaseLists();
    visibilityHub_.ReleaseLists();
    if (group_ != nullptr) group_->Release();
    for (EffectState* record : records_) ResourceArena::Get()->Free(record);
    block_.reset();
    ResourceSystem::Shutdown();
    oSymbolTable::ReleaseGlobal();
  }
  // Lays out the 19 words the manager reads, the class key first and then the fields in the order
  // HeatData declares them. The words carry no names, so a field added or moved must change at the
  // same place here, and the count passed to the constructor must match.
  CockpitHeatEffectsManager* Make(const HeatData& d) {
    // A null text becomes word 0, which is how a test says that the manager has no such name.
    auto text = [this](const char* t) { return t != nullptr ? block_->Text(t) : 0u; };
    const uint32_t* placed = block_->Words(
        {CockpitHeatEffectsManager::kClassKey, Bits(d.minIce), Bits(d.maxIce), Bits(d.iceStart), Bits(d.iceEnd),
         Bits(d.iceRate), Bits(d.period), text(d.iceName), text(d.iceRateName), Bits(d.cold), Bits(d.hot),
         Bits(d.heatRate), Bits(d.coldCondensation), Bits(d.hotCondensation), Bits(d.coldChance), Bits(d.hotChance),
         Bits(d.intervalMin), Bits(d.intervalMax), text(d.overlay)});
    // The new manager is built before the assignment destroys the old one, so for a moment both
    // exist. Any pointer from an earlier Make dangles afterwards, and the tests therefore stop the
    // old manager before they call Make again.
    activity_ = std::make_unique<CockpitHeatEffectsManager>(&owner_, placed, 19);
    // Gives the manager the fixture's glass and stack ahead of Start, which already writes to the
    // glass.
    activity_->UseServices(&glass_, &stack_);
    return activity_.get();
  }
  // One frame of the hubs: the frame passes with dt, then the visibility
  // pass with the hide flag.
  void Frame(float dt, bool hide = false) {
    // Each hub is handed an address, a float for the first and a bool for the second. Both point
    // at this function's parameters, so they hold only until Frame returns.
    frameHub_.Run(&dt);
    visibilityHub_.Run(&hide);
  }
  // An "effectstate" record in the arena under `name` in the service's
  // resource group.
  EffectState* AddOverlayResource(const char* name, const EffectState& record) {
    // The group is made on first use, so a test that adds no resource runs with a service whose
    // group is null. The fixture keeps its own pointer in `group_` because a test may clear
    // `resources_.group`, and TearDown must still release the table.
    if (group_ == nullptr) {
      group_ = new NamedResourceTable();
      resources_.group = group_;
    }
    // The record is raw arena memory filled by a byte copy; no constructor runs on it, and
    // TearDown frees it without a destructor. `records_` keeps the address for that and lets a
    // test look at the original after the load.
    auto* bytes = static_cast<EffectState*>(ResourceArena::Get()->Allocate(sizeof(EffectState), 16));
    std::memcpy(bytes, &record, sizeof record);
    records_.push_back(bytes);
    // The table's key is the name with the type behind it, "CockpitHeatOverlay:effectstate", while
    // the manager's data holds the bare name. The value is the record's address as an integer.
    group_->Add(std::string(name) + ":effectstate", reinterpret_cast<uintptr_t>(bytes));
    return bytes;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  audio_test::RecordingAudio audio_;
  Heat heat_;
  Gate gate_;
  Panels panels_;
  Machines machines_;
  Resources resources_;
  SubscriberHub frameHub_;
  SubscriberHub visibilityHub_;
  NamedResourceTable* group_ = nullptr;
  std::vector<EffectState*> records_;
  CockpitGlassEffects glass_;
  RecordingStack stack_;
  HeatOwner owner_;
  // Declared last, so it would be destroyed before the members it points to even if TearDown had
  // not already reset it.
  std::unique_ptr<CockpitHeatEffectsManager> activity_;
};

// Start must put the ice straight at its target instead of ramping to it, so target, current and
// previous are all equal. Half way, heat 0.5 is (0.5 - 0.25) / 0.5 = 0.5 of the range, and the ice
// is 0.75 - 0.5 x 0.5 = 0.5. Heat 2.0 stops at the end of the range for the ice, yet Heat() keeps
// 2.0. Without a source Heat() is the cold heat of the data, 0.25.
TEST_F(CockpitHeatEffectsManagerTest, TheStartSetsTheIceFromTheShipsHeat) {
  struct Case {
    const char* name;
    bool source;
    float level;
    float iceStart, iceEnd;
    float target;  // ice target, current and previous
    float ice;     // the glass
    float heat;
  };
  // Ice from 0.75 at heat 0.25 down to 0.25 at heat 0.75.
  const Case cases[] = {
      {"below the start heat", true, 0.0f, 0.25f, 0.75f, 0.75f, 0.75f, 0.0f},
      {"half way", true, 0.5f, 0.25f, 0.75f, 0.5f, 0.5f, 0.5f},
      {"past the end heat", true, 2.0f, 0.25f, 0.75f, 0.25f, 0.25f, 2.0f},
      {"a heat that is not finite counts as 1", true, std::numeric_limits<float>::quiet_NaN(), 0.25f, 0.75f, 0.25f,
       0.25f, 1.0f},
      {"equal start and end heats: below the step", true, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 0.25f},
      {"equal start and end heats: at the step", true, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.5f},
      {"no heat source", false, 0.5f, 0.25f, 0.75f, 0.0f, 0.0f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner_.heat = c.source ? &heat_ : nullptr;
    heat_.level = c.level;
    // Set to something other than 0 so that the check below proves Start wrote the 0 and did not
    // just find it there.
    glass_.condensationScale = 0.5f;
    HeatData d;
    d.iceStart = c.iceStart;
    d.iceEnd = c.iceEnd;
    CockpitHeatEffectsManager* m = Make(d);
    m->Start();
    EXPECT_FLOAT_EQ(m->IceTarget(), c.target);
    EXPECT_FLOAT_EQ(m->IceCurrent(), c.target);
    EXPECT_FLOAT_EQ(m->IcePrevious(), c.target);
    EXPECT_FLOAT_EQ(glass_.iceScale, c.ice);
    EXPECT_EQ(glass_.condensationScale, 0.0f);
    EXPECT_FLOAT_EQ(m->Heat(), c.heat);
    // Forgets what Start may have sent, so that anything found after the frame came from a
    // subscribed pass.
    audio_.rtpcs.clear();
    Frame(0.25f);
    EXPECT_EQ(audio_.rtpcs.empty(), !c.source) << "only a ship's heat subscribes the passes";
    m->Stop();
    // One more frame after the stop gives work left on the hub its chance to run before the next
    // Make destroys this manager.
    Frame(0.25f);
  }
}

// With equal bounds the plain formula divides by zero, and at 0.5 it would be 0 / 0. Both
// functions are asked directly on a manager that was never started, as the data and the argument
// are enough for them. The bound itself belongs to the upper side: 0.5 already gives ice 0.25 and
// fraction 1.
TEST_F(CockpitHeatEffectsManagerTest, EqualBoundsMakeAStepInsteadOfNaN) {
  HeatData d;
  d.iceStart = d.iceEnd = 0.5f;
  d.cold = d.hot = 0.5f;
  CockpitHeatEffectsManager* m = Make(d);
  struct Case {
    float heat;
    float ice;       // 0.75 below the step, 0.25 from it on
    float fraction;  // 0 below, 1 from it on
  };
  const Case cases[] = {{0.25f, 0.75f, 0.0f}, {0.5f, 0.25f, 1.0f}, {0.75f, 0.25f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heat);
    EXPECT_EQ(m->IceTargetFor(c.heat), c.ice);
    EXPECT_EQ(m->HeatFraction(c.heat), c.fraction);
  }
}

// Runs the ice through changing targets, with the glass and both audio parameters checked after
// each frame, and then through values outside the range.
TEST_F(CockpitHeatEffectsManagerTest, TheIceFollowsItsTargetAndFeedsTheAudio) {
  heat_.level = 0.25f;  // ice 0.75
  CockpitHeatEffectsManager* m = Make(HeatData{});
  m->Start();
  struct Step {
    float level;
    float ice;   // half way to the target each 0.25 s frame (rate 2)
    float rate;  // (ice - previous) / 0.25 within [-1, 1]
  };
  // Each row goes on from the ice the row before left, so rows cannot be reordered or dropped
  // without new numbers. In the last one the ice moves from 0.46875 half way to 0.25, which is
  // 0.359375, and the rate is -0.109375 / 0.25 = -0.4375.
  const Step steps[] = {
      {0.75f, 0.5f, -1.0f},                                           // target 0.25: 0.75 -> 0.5
      {0.75f, 0.375f, -0.5f},                                         // -> 0.375
      {0.5f, 0.4375f, 0.25f},                                         // target 0.5: back up
      {0.5f, 0.46875f, 0.125f},                                       //
      {std::numeric_limits<float>::infinity(), 0.359375f, -0.4375f},  // not finite: 1, target 0.25
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    heat_.level = steps[i].level;
    audio_.rtpcs.clear();
    Frame(0.25f);
    EXPECT_FLOAT_EQ(m->IceCurrent(), steps[i].ice);
    EXPECT_FLOAT_EQ(glass_.iceScale, steps[i].ice);
    // Compares the order as well, the ice before its rate, and allows no third entry per frame.
    // std::to_string prints six decimals, and each expected value fits into them without rounding.
    EXPECT_EQ(audio_.rtpcs, (std::vector<std::string>{"cockpit_ice=" + std::to_string(steps[i].ice),
                                                      "cockpit_ice_rate=" + std::to_string(steps[i].rate)}));
  }
  // An ice outside [0, 1] reaches the glass and the audio clamped, and so
  // does its rate; a zero frame time gives a rate of 0.
  glass_.iceScale = 1.5f;
  heat_.level = 0.0f;  // target 0.75
  audio_.rtpcs.clear();
  // The manager takes the glass's value as its starting point: 1.5 + (0.75 - 1.5) x 0.5 = 1.125,
  // which the glass gets as 1. The rate is measured from the manager's own last ice, 0.359375, so
  // it comes out well above 1 and is clamped to 1. Measured from the 1.5 on the glass it would be
  // negative.
  m->Update(0.25f);
  EXPECT_FLOAT_EQ(m->IceCurrent(), 1.125f);
  EXPECT_EQ(glass_.iceScale, 1.0f);
  EXPECT_EQ(audio_.rtpcs, (std::vector<std::string>{"cockpit_ice=1.000000", "cockpit_ice_rate=1.000000"}));
  audio_.rtpcs.clear();
  // A frame time of 0 would make the rate a division by zero, so it has to be a case of its own.
  m->Update(0.0f);
  EXPECT_FLOAT_EQ(m->IceCurrent(), 1.0f) << "the glass's clamped ice, not moved";
  EXPECT_EQ(audio_.rtpcs, (std::vector<std::string>{"cockpit_ice=1.000000", "cockpit_ice_rate=0.000000"}));
  m->Stop();
}

// Follows one manager through warming, cooling and warming again. The condensation is the heat's
// place between cold and hot times 0.5: at heat 0.375 that is (0.375 - 0.25) / 0.5 x 0.5 = 0.125.
// The events belong to crossing the midpoint and not to being on one side of it, so each comes
// once per crossing.
TEST_F(CockpitHeatEffectsManagerTest, TheCockpitHeatFollowsTheGateAndSetsTheCondensation) {
  heat_.level = 0.25f;
  HeatData d;
  d.minIce = d.maxIce = 0.75f;  // the ice stays at 0.75
  d.coldChance = 1.0f;          // every roll hits
  d.hotChance = 1.0f;
  CockpitHeatEffectsManager* m = Make(d);
  m->Start();
  struct Step {
    bool local;   // the gate
    float level;  // the ship's heat
    float heat;   // the cockpit's, 0.125 a 0.25 s frame at most
    float condensation;
    int32_t state;  // the glass's published state
    bool disturbed;
    const char* event;
  };
  // Lies above the 0.5 that the condensation can reach with this data, so finding it after a frame
  // means that nothing was written.
  constexpr float kSentinel = 0.9f;
  // The rows build on each other. Cooling to exactly 0.5 sends no event, because the midpoint
  // still counts as the hot side; the next row, at 0.375, does. The frame that arrives at the cold
  // heat still writes 0 and disturbs a panel, and only the frame that begins there with the gate
  // closed leaves both alone. In the last row a heat that is not finite pulls the cockpit towards
  // 0, whereas Start takes such a heat as 1.
  const Step steps[] = {
      {true, 0.75f, 0.375f, 0.125f, 1, true, nullptr},
      {true, 0.75f, 0.5f, 0.25f, 1, true, "CockpitHeatEffectsOn"},  // reaches the midpoint 0.5
      {true, 0.75f, 0.625f, 0.375f, 1, true, nullptr},
      {true, 0.75f, 0.75f, 0.5f, 1, true, nullptr},
      {true, 0.75f, 0.75f, 0.5f, 1, true, nullptr},                      // at the target: no event
      {true, 0.625f, 0.625f, 0.375f, 1, true, nullptr},                  // down to a nearer target
      {false, 0.75f, 0.5f, 0.25f, 1, true, nullptr},                     // no gate: cools whatever the ship's heat
      {false, 0.75f, 0.375f, 0.125f, 1, true, "CockpitHeatEffectsOff"},  // below the midpoint
      {false, 0.75f, 0.25f, 0.0f, 1, true, nullptr},
      {false, 0.75f, 0.25f, kSentinel, 2, false, nullptr},  // at the cold heat: no condensation, no panels
      {true, std::numeric_limits<float>::quiet_NaN(), 0.125f, 0.0f, 1, true, nullptr},  // not finite: 0
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    gate_.local = s.local;
    heat_.level = s.level;
    panels_.effects.clear();
    machines_.events.clear();
    // Written again before each frame, as the frame before may have replaced it.
    glass_.condensationScale = kSentinel;
    Frame(0.25f);
    EXPECT_FLOAT_EQ(m->Heat(), s.heat);
    EXPECT_FLOAT_EQ(glass_.condensationScale, s.condensation);
    EXPECT_EQ(glass_.state, s.state);
    EXPECT_EQ(panels_.effects, s.disturbed ? std::vector<std::string>{"one:1"} : std::vector<std::string>{});
    EXPECT_EQ(machines_.events, s.event != nullptr ? std::vector<std::string>{s.event} : std::vector<std::string>{});
  }
  // Without the ship control the gate counts as closed.
  owner_.gate = nullptr;
  heat_.level = 0.75f;
  m->Stop();
  CockpitHeatEffectsManager* ungated = Make(d);
  ungated->Start();
  Frame(0.25f);
  // Start took 0.75 from the ship, and one frame removed 0.5 x 0.25 = 0.125 although the ship is
  // still at 0.75. An open gate would have held it there.
  EXPECT_FLOAT_EQ(ungated->Heat(), 0.625f);
  ungated->Stop();
}

// Chances of 1 and -1 make the outcome of a roll certain, and equal interval bounds fix the
// waiting time, so the counts do not depend on random numbers. Six frames last 1.5 s, which holds
// three intervals of 0.5 s; an interval of 0 allows a roll each frame. The first two cases also
// show that panels are still disturbed at the cold heat while the gate is open.
TEST_F(CockpitHeatEffectsManagerTest, PanelsAreDisturbedByChanceOnceTheirTimerRunsOut) {
  struct Case {
    const char* name;
    float coldChance, hotChance;
    float level;  // gives n = 0 (0.25), 1 (0.75)
    float interval;
    int frames;
    int disturbances;
  };
  const Case cases[] = {
      {"a sure chance, each 0.5 s", 1.0f, 1.0f, 0.25f, 0.5f, 6, 3},
      {"a sure chance, each frame", 1.0f, 1.0f, 0.25f, 0.0f, 6, 6},
      {"never at the cold heat", -1.0f, 1.0f, 0.25f, 0.0f, 6, 0},
      {"always at the hot heat", -1.0f, 1.0f, 0.75f, 0.0f, 6, 6},
      {"never at all", -1.0f, -1.0f, 0.75f, 0.0f, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeatData d;
    d.coldChance = c.coldChance;
    d.hotChance = c.hotChance;
    d.intervalMin = d.intervalMax = c.interval;
    heat_.level = c.level;
    gate_.local = true;
    // The recorder is shared by all cases, so the count has to start from nothing.
    panels_.effects.clear();
    CockpitHeatEffectsManager* m = Make(d);
    m->Start();
    for (int f = 0; f < c.frames; ++f) Frame(0.25f);
    EXPECT_EQ(static_cast<int>(panels_.effects.size()), c.disturbances);
    m->Stop();
    Frame(0.25f);
  }
  // Without panels nothing is asked.
  owner_.panels = nullptr;
  panels_.effects.clear();
  HeatData d;
  d.coldChance = d.hotChance = 1.0f;
  heat_.level = 0.75f;
  CockpitHeatEffectsManager* m = Make(d);
  m->Start();
  Frame(0.25f);
  // The fixture's `panels_` object still exists and would record a call; it is only the owner that
  // no longer offers it.
  EXPECT_TRUE(panels_.effects.empty());
  EXPECT_EQ(m->PanelTimer(), 0.0f);
  m->Stop();
}

// Both patterns are directions of length 1 in x and y. When the period runs out, A takes over B's
// value and B gets a new one, which is why B is saved before the frames run. Four frames of 0.25 s
// add up to exactly 1, so the timer is back at 0 with nothing left over.
TEST_F(CockpitHeatEffectsManagerTest, ThePatternMovesOnEachPeriod) {
  heat_.level = 0.5f;
  CockpitHeatEffectsManager* m = Make(HeatData{});  // period 1 s
  m->Start();
  for (const oVector4 v : {m->PatternA(), m->PatternB()}) EXPECT_NEAR(std::hypot(v.x(), v.y()), 1.0f, 1e-5f);
  const oVector4 b = m->PatternB();
  for (int f = 0; f < 3; ++f) Frame(0.25f);
  EXPECT_FLOAT_EQ(m->PatternTimer(), 0.75f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(m->PatternTimer(), 0.0f);
  EXPECT_EQ(m->PatternA().x(), b.x());
  EXPECT_EQ(m->PatternA().y(), b.y());
  EXPECT_NEAR(std::hypot(m->PatternB().x(), m->PatternB().y()), 1.0f, 1e-5f);
  m->Stop();
}

// Walks the overlay through its whole life: nothing right after Start, loaded and pushed in the
// first frame, weighted by the heat, taken off while hidden, and let go in the frame after the
// stop.
TEST_F(CockpitHeatEffectsManagerTest, TheOverlayIsLoadedShownHiddenAndReleasedAfterTheStop) {
  EffectState record;
  record.exposure = 3.0f;
  record.SetGroupFlag(1, 1);
  record.weight = 1.0f;
  AddOverlayResource("CockpitHeatOverlay", record);
  HeatData d;
  d.overlay = "CockpitHeatOverlay";
  heat_.level = 0.25f;
  CockpitHeatEffectsManager* m = Make(d);
  m->Start();
  EXPECT_EQ(m->Overlay(), nullptr);
  heat_.level = 0.75f;
  Frame(0.25f);  // heat 0.375
  // An ASSERT, because the lines below read through the pointer.
  ASSERT_NE(m->Overlay(), nullptr);
  EXPECT_TRUE(m->OverlayShown());
  EXPECT_EQ(stack_.onLayer2, std::vector<const EffectState*>{m->Overlay()});
  EXPECT_EQ(stack_.log, std::vector<std::string>{"push 2 0"});
  EXPECT_EQ(m->Overlay()->exposure, 3.0f) << "a copy of the record";
  Frame(0.25f);  // 0.5: intensity 0.5
  // Heat 0.5 lies half way between 0.25 and 0.75, so the weight is 0.5. It is set on the manager's
  // copy, since the resource's record may serve others and must keep its own.
  EXPECT_FLOAT_EQ(m->Overlay()->weight, 0.5f);
  EXPECT_FLOAT_EQ(records_[0]->weight, 1.0f) << "the resource's record is left as it was";
  stack_.Blend();
  EXPECT_FLOAT_EQ(stack_.Blended(0).exposure, 1.0f + (3.0f - 1.0f) * 0.5f) << "half way to the overlay's exposure";

  Frame(0.25f, true);
  EXPECT_FALSE(m->OverlayShown());
  EXPECT_TRUE(stack_.onLayer2.empty());
  // A second hidden frame must not remove the overlay again. The log below proves it: three
  // visibility passes leave just one remove and one push behind the first push.
  Frame(0.25f, true);
  Frame(0.25f, false);
  EXPECT_TRUE(m->OverlayShown());
  EXPECT_EQ(stack_.log, (std::vector<std::string>{"push 2 0", "remove 2 0", "push 2 0"}));

  // Stop does not release the overlay itself; that waits for the next run of the frame hub. Until
  // then the overlay stays on the stack and the manager must be kept alive, which IsReadyToDestroy
  // reports by returning false.
  m->Stop();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(m->IsReadyToDestroy(reporter)) << "the release has not run yet";
  EXPECT_NE(std::string(reporter.Text().Text()).find("overlay"), std::string::npos);
  EXPECT_TRUE(m->OverlayShown());
  Frame(0.25f);
  EXPECT_TRUE(m->IsReadyToDestroy(reporter));
  EXPECT_EQ(m->Overlay(), nullptr);
  EXPECT_TRUE(stack_.onLayer2.empty());
  // The overlay leaves the stack as part of the release. Otherwise the stack would go on holding a
  // pointer to a state that the manager has given up.
  EXPECT_EQ(stack_.log.back(), "remove 2 0");
}

// Each case makes the load fail in another way, and in each the manager has to run, stop and
// become ready to destroy as if it had no overlay.
TEST_F(CockpitHeatEffectsManagerTest, AnOverlayThatCannotBeReadIsNeverShown) {
  EffectState bad;
  // One bad float is enough to have the whole record refused; the other fields keep their
  // defaults.
  bad.weight = std::numeric_limits<float>::quiet_NaN();
  AddOverlayResource("NaNOverlay", bad);
  struct Case {
    const char* name;
    const char* overlay;
    bool group;
  };
  const Case cases[] = {
      {"a record with a float that is not finite", "NaNOverlay", true},
      {"a name the group does not hold", "MissingOverlay", true},
      {"no name", nullptr, true},
      {"a service without a group", "NaNOverlay", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the service's pointer changes. The table stays with the fixture, so a later case can
    // offer it again.
    resources_.group = c.group ? group_ : nullptr;
    HeatData d;
    d.overlay = c.overlay;
    heat_.level = 0.5f;
    CockpitHeatEffectsManager* m = Make(d);
    m->Start();
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(m->Overlay(), nullptr);
    EXPECT_FALSE(m->OverlayShown());
    m->Stop();
    Frame(0.25f);
    ReadinessReporter reporter(false);
    EXPECT_TRUE(m->IsReadyToDestroy(reporter));
  }
  // Checked once for all cases. An overlay that was never pushed must not be removed either, so
  // even a lone "remove" would fail here.
  EXPECT_TRUE(stack_.log.empty());
}

// The load waits for the frame hub, so a stop can come before it. The release then has to win: a
// load that ran later would push a state that nobody takes off again.
TEST_F(CockpitHeatEffectsManagerTest, AStopBeforeTheLoadLeavesNothingOnTheStack) {
  EffectState record;
  AddOverlayResource("CockpitHeatOverlay", record);
  HeatData d;
  d.overlay = "CockpitHeatOverlay";
  heat_.level = 0.5f;
  CockpitHeatEffectsManager* m = Make(d);
  m->Start();
  m->Stop();
  for (int f = 0; f < 3; ++f) Frame(0.25f);
  EXPECT_EQ(m->Overlay(), nullptr);
  EXPECT_TRUE(stack_.log.empty()) << "the load never ran after the release";
  ReadinessReporter reporter(false);
  EXPECT_TRUE(m->IsReadyToDestroy(reporter));

  // Without a hub the stop releases at once.
  owner_.frameHub = nullptr;
  CockpitHeatEffectsManager* unhubbed = Make(d);
  unhubbed->Start();
  // With no frame hub nothing would run the load, so the test calls it by hand. It shows the
  // overlay at once, with no visibility pass needed.
  unhubbed->LoadOverlay(0.0f);
  ASSERT_TRUE(unhubbed->OverlayShown());
  // There is no later frame to wait for, so the release has to happen inside Stop, and the manager
  // is ready to destroy right after it.
  unhubbed->Stop();
  EXPECT_TRUE(unhubbed->IsReadyToDestroy(reporter));
  EXPECT_TRUE(stack_.onLayer2.empty());
}

TEST(CockpitHeatEffectsModuleTest, TheLightingModuleRegistersItUnderItsKey) {
  LightingModule::StartUp();
  // The key is written out as a number, so this lookup does not follow a change to kClassKey.
  ActivityFactory* factory = FindActivityFactory(0x4785722Fu);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "CockpitHeatEffectsManager");
  // A block of the key alone and a null owner are enough to create the activity and to ask it
  // whether it is ready; nothing here starts it.
  const uint32_t words[1] = {CockpitHeatEffectsManager::kClassKey};
  Activity* a = factory->Create(nullptr, words, 1);
  Activity* b = factory->Create(nullptr, words, 1);  // the pool grows past one
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a->TypeName(), "CockpitHeatEffectsManager");
  ReadinessReporter reporter(false);
  EXPECT_TRUE(a->IsReadyToStart(reporter));
  EXPECT_FALSE(a->IsBlocking());
  // Both go back through Destroy, as the factory made them, and before ShutDown takes the module
  // down.
  a->Destroy();
  b->Destroy();
  LightingModule::ShutDown();
}

}  // namespace
}  // namespace cockpit_heat_test
