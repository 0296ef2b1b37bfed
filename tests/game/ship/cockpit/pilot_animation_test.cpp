// The pilot figure in a cockpit object under a ship: the motion graph's
// readiness wait, the smoothed throttle from rest and its unsmoothed form
// in flight mode 2, the stick's magnitude and direction, the variable
// copied straight from its input, and names the settings cannot give.
#include "game/ship/cockpit/pilot_animation_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/motiongraph/motion_graph_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace pilot_animation_test {

// The cockpit's motion graph: ready when told, every name a float
// variable, the last value of each kept.
class Graph final : public ComponentBase, public IQuorlanMotiongraph, public IMotionGraphVariables {
 public:
  static constexpr const char* kClassName = "PilotTestGraph";
  Graph(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IQuorlanMotiongraph>(registry, this, clearing);
    RegisterInterface<IMotionGraphVariables>(registry, this, clearing);
  }
  bool IsMotionGraphReady() const override { return ready; }
  // A new name gets the next free index: the map's size is read before the insertion, so the first
  // name gets 0, the second 1. Asking again for a known name returns the same index, and a null
  // name returns a default handle.
  MotionGraphVariableHandle Find(const char* name) const override {
    if (name == nullptr) return {};
    auto it = indices_.find(name);
    if (it == indices_.end()) it = indices_.emplace(name, static_cast<uint32_t>(indices_.size())).first;
    MotionGraphVariableHandle h;
    h.type = 1;
    h.index = it->second;
    h.globalIndex = it->second;
    return h;
  }
  MotionGraphVariableHandle Find(const oStringA& name) const override { return Find(name.Text()); }
  void SetBool(const MotionGraphVariableHandle&, bool) override {}
  // A handle carries an index and no name, so the name is found again by searching the map. Values
  // are kept under the name, which lets a test read a variable without holding its handle. An
  // invalid handle writes nothing.
  void SetFloat(const MotionGraphVariableHandle& handle, float value) override {
    if (!handle.IsValid()) return;
    for (const auto& [name, index] : indices_) {
      if (index == handle.index) values[name] = value;
    }
  }
  void FireEvent(const MotionGraphVariableHandle&) override {}
  void SetInt(const MotionGraphVariableHandle&, int32_t) override {}
  void SetState(const MotionGraphVariableHandle&, const MotionGraphStateData*) override {}

  bool ready = false;
  std::map<std::string, float> values;

 private:
  // Mutable because Find is const but adds each name it has not seen before.
  mutable std::map<std::string, uint32_t> indices_;
};

class Input final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override { return table.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  // The value goes straight into the control that the component reads. When Peek finds no control
  // of that name the value is dropped, so the tests call this only after MakeCockpit has let the
  // component ask for its controls.
  void Set(const char* name, float value) {
    if (InputControl* control = table.Peek(name)) control->value = value;
  }
  InputControlTable table;
  ControlGroupTable groups;
};

class PilotAnimation : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    // The module has to be started before MakeCockpit puts the pilot component into a prototype,
    // and the hub and the input manager are registered before any cockpit goes live.
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    ObjectPrototype& ship = NewPrototype("Ship");
    EXPECT_TRUE(ship.AddComponent(oStringA("ShipControl")));
    ship_ = MakeLive(ship);
    control_ = ship_.GetInterface<IShipControl>();
    ASSERT_NE(control_, nullptr);
    // State 0 keeps the throttle on its smoothed path; a test that wants the unsmoothed one sets 2
    // itself.
    control_->state = 0;
  }
  void TearDown() override {
    ShipWorld::TearDown();
    if (settings_ != nullptr) ResourceArena::Get()->Free(settings_);
    ShipCockpitModule::ShutDown();
    // input_ is a member of this fixture, so its registration is replaced with null before the
    // fixture is destroyed.
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(nullptr));
  }
  void BeforeArenaStops() override {
    if (settings_ != nullptr) ResourceArena::Get()->Free(settings_);
    // Clearing the pointer keeps the check in TearDown from freeing the same block a second time.
    settings_ = nullptr;
  }
  // The settings in the arena: the eight names after the record.
  void WriteSettings(uint32_t badSlot = 8) {
    settings_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(512, 16));
    std::memset(settings_, 0, 512);
    const char* names[8] = {"Throttle", "ThrottleAxis", "Direct",    "DirectAxis",
                            "StickX",   "StickY",       "Magnitude", "Angle"};
    // The name slots start at byte 8 of the record and follow the order of the names array, so
    // badSlot 0 is "Throttle". Variables and input controls are mixed: "Throttle", "Direct",
    // "Magnitude" and "Angle" are read back from the graph, the other four are set on the input.
    auto* slots = reinterpret_cast<Ptr32<const char>*>(settings_ + 8);
    uint32_t at = sizeof(PilotAnimationSettings);
    for (uint32_t i = 0; i < 8; ++i) {
      std::memcpy(settings_ + at, names[i], std::strlen(names[i]) + 1);
      slots[i] = Ptr32<const char>(reinterpret_cast<const char*>(settings_ + at));
      // Each name has 16 bytes to itself. The longest, "ThrottleAxis", needs 13 with its
      // terminator.
      at += 16;
    }
    // A slot that points past the block (the block is `at` bytes long).
    if (badSlot < 8) slots[badSlot] = Ptr32<const char>(reinterpret_cast<const char*>(settings_ + at + 32));
    // After the loop this is the size of the record plus 8 times 16 bytes of names. The component
    // is given this size and not the 512 bytes allocated, so a slot pointing 32 bytes beyond it
    // counts as outside the block.
    settingsBytes_ = at;
  }
  // WriteSettings must have run first, because the prototype takes the address and size of the
  // settings here. With ready false the function returns without waiting, and the cockpit is left
  // trying to go live.
  void MakeCockpit(bool ready) {
    ObjectPrototype& cockpit = NewPrototype("Cockpit");
    EXPECT_TRUE(cockpit.AddComponent(oStringA(Graph::kClassName)));
    cockpit.AddLoadedComponent(
        {PilotAnimationComponent::kClassKey, oStringA(), Ptr32<uint8_t>(settings_), settingsBytes_});
    cockpit_ = Create(cockpit, ship_);
    objects_.push_back(cockpit_);
    graph_ = ComponentOf<Graph>(cockpit_);
    ASSERT_NE(graph_, nullptr);
    // Set between creating the object and GoLive, so the pilot component meets the intended answer
    // the first time it asks.
    graph_->ready = ready;
    GameObject::FromHandle(cockpit_)->GoLive();
    if (ready) PassUntil([&] { return cockpit_.IsLive(); });
    pilot_ = ComponentOf<PilotAnimationComponent>(cockpit_);
  }
  // Each run of the hub is one frame of 1/60 s.
  void Frames(int n) {
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < n; ++i) hubB_.Run(&dt);
  }
  // -99 stands for a variable that was never written, so a test expecting 0 also proves that the
  // component wrote it.
  float Value(const char* name) { return graph_->values.count(name) ? graph_->values[name] : -99.0f; }

  SubscriberHub hubB_;
  Input input_;
  GameObjectHandle ship_;
  GameObjectHandle cockpit_;
  IShipControl* control_ = nullptr;
  Graph* graph_ = nullptr;
  PilotAnimationComponent* pilot_ = nullptr;
  uint8_t* settings_ = nullptr;
  uint32_t settingsBytes_ = 0;
  ComponentType<Graph> graphType_{Graph::kClassName, 4};
};

TEST_F(PilotAnimation, WaitsForTheMotionGraphThenSmoothsTheThrottleFromRest) {
  WriteSettings();
  MakeCockpit(false);
  // The predicate is never true, so this uses up its limit of 5 passes, time in which a component
  // that did not wait would have gone live.
  PassUntil([] { return false; }, 5);
  EXPECT_FALSE(cockpit_.IsLive()) << "waits while the graph is not ready";
  ASSERT_NE(pilot_, nullptr);
  EXPECT_FALSE(pilot_->HasDrivers());
  graph_->ready = true;
  PassUntil([&] { return cockpit_.IsLive(); });
  ASSERT_TRUE(cockpit_.IsLive());
  ASSERT_TRUE(pilot_->HasDrivers());

  input_.Set("ThrottleAxis", 1.0f);
  // One entry per frame. The input 1 maps to (1 + 1) / 2 = 1, and the output climbs there from 0
  // in three steps of 0.2, three of 0.1 and four of 0.025. The repeated 1 at the end shows that it
  // then holds. An extra frame before the loop would shift the whole table.
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f, 0.925f, 0.95f, 0.975f, 1.0f, 1.0f};
  for (float e : expected) {
    Frames(1);
    EXPECT_NEAR(Value("Throttle"), e, 1e-5f);
  }
  input_.Set("ThrottleAxis", -1.0f);
  // Ten frames are what the climb from 0 to 1 took, so the way down is complete as well.
  Frames(10);
  EXPECT_NEAR(Value("Throttle"), 0.0f, 1e-6f) << "-1 maps to 0";
}

TEST_F(PilotAnimation, FlightModeTwoTakesTheMappedThrottleAtOnce) {
  WriteSettings();
  MakeCockpit(true);
  control_->state = 2;
  // Each value must arrive within a single frame: 0.5 gives 0.75, -0.5 gives 0.25, and 3 gives 2,
  // which is limited to 1.
  for (float input : {0.5f, -0.5f, 3.0f}) {
    input_.Set("ThrottleAxis", input);
    Frames(1);
    EXPECT_FLOAT_EQ(Value("Throttle"), std::min((input + 1.0f) * 0.5f, 1.0f)) << input;
  }
}

TEST_F(PilotAnimation, StickMagnitudeAndDirectionAfterTheSamplesFill) {
  WriteSettings();
  MakeCockpit(true);
  // With the stick centred there is no direction to measure, and the angle must still come out as
  // 0.
  Frames(1);
  EXPECT_EQ(Value("Magnitude"), 0.0f);
  EXPECT_EQ(Value("Angle"), 0.0f);
  struct Case {
    float x, y;
    float magnitude, angle;
  };
  // Angles are fractions of a full turn from 0 up to 1. The second input alone is a quarter turn,
  // 0.25; reversed it is 0.75 and not -0.25; the diagonal is 45 of 360 degrees, 0.125.
  const Case cases[] = {
      {1.0f, 0.0f, 1.0f, 0.0f},    // the first input alone
      {0.0f, 1.0f, 1.0f, 0.25f},   // the second input alone
      {0.0f, -1.0f, 1.0f, 0.75f},  // the second input the other way
      {1.0f, 1.0f, 1.0f, 0.125f},  // diagonal: clamped from the square root of 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    input_.Set("StickX", c.x);
    input_.Set("StickY", c.y);
    // The cases share one component, so each must run long enough for the previous stick position
    // to leave the smoothed samples.
    Frames(7);
    EXPECT_NEAR(Value("Magnitude"), c.magnitude, 1e-5f);
    EXPECT_NEAR(Value("Angle"), c.angle, 1e-5f);
  }
  input_.Set("DirectAxis", 0.375f);
  // One frame and an exact comparison are enough here, since this variable is neither smoothed nor
  // mapped.
  Frames(1);
  EXPECT_EQ(Value("Direct"), 0.375f);
}

TEST_F(PilotAnimation, ANameSlotOutsideTheBlockLeavesOnlyThatVariableOut) {
  // The flag is static and outlives each test, so it is cleared here; otherwise an earlier report
  // could satisfy the last check.
  PilotAnimationComponent::gBadSettingsReported = false;
  WriteSettings(0);  // the throttle variable
  MakeCockpit(true);
  input_.Set("ThrottleAxis", 1.0f);
  input_.Set("StickX", 1.0f);
  Frames(7);
  // Counting the entry shows that the variable was never written at all, while the magnitude below
  // shows that the remaining slots still work.
  EXPECT_EQ(graph_->values.count("Throttle"), 0u);
  EXPECT_NEAR(Value("Magnitude"), 1.0f, 1e-5f);
  EXPECT_TRUE(PilotAnimationComponent::gBadSettingsReported);
}

}  // namespace pilot_animation_test
