// The galaxy map's leaving actions: each press of "GalaxyMapBack" or
// "ToSystemMap" takes the state machine once to the state named for it,
// whether the panels pressed before or after the controller's pass ran in
// the frame; back wins over the system map; a missing state or machine
// leaves the map where it is.
#include "game/maps/galaxy/galaxy_map_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/activities/code_state_machine.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/input/scripted_input_manager.h"

namespace {

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char*) override { return false; }
  bool GoToState(const StateRecord* state) override {
    asked.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  std::vector<const StateRecord*> asked;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IInputManager>()) return input;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IInputManager* input = nullptr;
  ICodeStateMachine* machine = nullptr;
};

class GalaxyMapControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    owner.input = &input;
    owner.machine = &machine;
    back = State();
    systemMap = State();
  }
  void TearDown() override { ResourceArena::Stop(); }

  // A state record stand-in: an arena block (its offset).
  static uint32_t State() {
    auto* words = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(16));
    for (int i = 0; i < 4; ++i) words[i] = 0;
    return ResourceArena::Get()->OffsetOf(words);
  }
  static const StateRecord* StateOf(uint32_t offset) { return Ptr32<const StateRecord>::FromOffset(offset).Get(); }
  // The input manager's frame start for both controls.
  void BeginFrame() {
    input[GalaxyMapController::kBackControl].BeginFrame();
    input[GalaxyMapController::kSystemMapControl].BeginFrame();
  }
  void Press(const char* control) { input[control].presses += 1; }

  input_test::ScriptedInput input;
  Machine machine;
  Owner owner;
  uint32_t back = 0;
  uint32_t systemMap = 0;
};

// A frame of the script: which controls the panels press, and whether they
// press before the controller's pass (as a key, or a panel pass ahead of
// it) or after it.
struct Frame {
  const char* pressed;  // "b" back, "s" system map, "bs" both, "" none
  bool before;
};

TEST_F(GalaxyMapControllerTest, EachPressGoesToItsStateOnceWhicheverSideOfThePassItCame) {
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<char> states;  // 'b' back, 's' system map
  } cases[] = {
      {"back pressed ahead of the pass", {{"b", true}, {"", true}, {"", true}}, {'b'}},
      {"back pressed after the pass: taken in the next frame", {{"b", false}, {"", true}, {"", true}}, {'b'}},
      {"system map pressed ahead", {{"s", true}, {"", true}}, {'s'}},
      {"system map pressed after", {{"s", false}, {"", true}}, {'s'}},
      {"both in one frame: back wins, the system map is not left over", {{"bs", true}, {"", true}}, {'b'}},
      {"presses in two frames running", {{"b", true}, {"b", true}, {"", true}}, {'b', 'b'}},
      {"a late press and the next frame's taken together: one request", {{"b", false}, {"b", true}, {"", true}}, {'b'}},
      {"nothing pressed", {{"", true}, {"", false}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.asked.clear();
    input.ClearAll();
    BeginFrame();
    BeginFrame();
    const uint32_t block[] = {0, back, systemMap};
    GalaxyMapController controller(&owner, block, 3);
    controller.StartAll();
    EXPECT_TRUE(controller.InUpdateList());
    for (const Frame& frame : c.frames) {
      BeginFrame();
      const std::string pressed = frame.pressed;
      auto press = [&] {
        if (pressed.find('b') != std::string::npos) Press(GalaxyMapController::kBackControl);
        if (pressed.find('s') != std::string::npos) Press(GalaxyMapController::kSystemMapControl);
      };
      if (frame.before) press();
      EXPECT_FALSE(controller.FrameUpdate(1 / 60.0f));  // stays in its list
      if (!frame.before) press();
    }
    std::vector<const StateRecord*> expected;
    for (char s : c.states) expected.push_back(StateOf(s == 'b' ? back : systemMap));
    EXPECT_EQ(machine.asked, expected);
    controller.StopAll();
    EXPECT_FALSE(controller.InUpdateList());
  }
}

TEST_F(GalaxyMapControllerTest, APressWithNoStateOrMachineLeavesTheMapOpen) {
  struct Case {
    const char* name;
    std::vector<uint32_t> block;
    bool machine;
    bool input;
    std::vector<char> states;
  } cases[] = {
      {"no system map state: back still leaves", {0, 1}, true, true, {'b'}},
      {"an empty block", {0}, true, true, {}},
      {"no machine", {0, 1, 2}, false, true, {}},
      {"no input manager: nothing is pressed", {0, 1, 2}, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.asked.clear();
    owner.machine = c.machine ? &machine : nullptr;
    owner.input = c.input ? &input : nullptr;
    std::vector<uint32_t> block = c.block;
    for (size_t i = 1; i < block.size(); ++i) block[i] = block[i] == 1 ? back : systemMap;
    GalaxyMapController controller(&owner, block.data(), static_cast<uint32_t>(block.size()));
    controller.StartAll();
    // Back in one frame, the system map in the next.
    BeginFrame();
    Press(GalaxyMapController::kBackControl);
    controller.FrameUpdate(1 / 60.0f);
    BeginFrame();
    Press(GalaxyMapController::kSystemMapControl);
    controller.FrameUpdate(1 / 60.0f);
    BeginFrame();
    controller.FrameUpdate(1 / 60.0f);
    std::vector<const StateRecord*> expected;
    for (char s : c.states) expected.push_back(StateOf(s == 'b' ? back : systemMap));
    EXPECT_EQ(machine.asked, expected);
    controller.StopAll();
  }
}

}  // namespace
