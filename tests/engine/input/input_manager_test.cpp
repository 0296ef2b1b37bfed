/*
 * Runs the input manager as a component of a root object and follows values from device script to
 * named control. A test writes its control groups and device script first and then calls MakeRoot,
 * because the component starts from both. A group runs only while somebody holds a request for it,
 * so dropping the request object is how a test switches it off. Each Frame ages the controls and
 * runs the requested groups; the tests read value, prevValue, down and presses after it. The long
 * tests add up presses frame by frame, since a press shows for one frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "input_world.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"

namespace {

// Two well-formed groups. The priority 30583 is 0x7777, which makes the second group's record easy
// to find in the written overlay, where a test damages it.
const char* kTwoGroups = R"(<ObjectPack>
  <ControlGroup name="Always" priority="1">
    <Node type="ConstantValue" order="0"><Text>Level</Text><F32>0.25</F32><U32>1</U32></Node>
  </ControlGroup>
  <ControlGroup name="Broken" priority="30583">
    <Node type="ConstantValue" order="0"><Text>Other</Text></Node>
  </ControlGroup>
</ObjectPack>)";

using InputManagerWorld = InputWorld;

// Follows one group through a request, its release and a second request. Groups and controls are
// asked for in other letter cases than the overlay uses, so the lookups are shown to ignore case.
TEST_F(InputManagerWorld, GroupsEnterAsTheirOverlayLoadsAndRunOnRequest) {
  WriteControls(R"(<ObjectPack>
  <ControlGroup name="Always" priority="1">
    <Node type="ConstantValue" order="0"><Text>Level</Text><F32>0.25</F32><U32>1</U32></Node>
  </ControlGroup>
</ObjectPack>)");
  InputManager* manager = MakeRoot();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->ControlsOverlay(), nullptr);
  EXPECT_EQ(manager->ControlsOverlay()->GetLoadState(), 2);
  ASSERT_EQ(manager->Groups().size(), 1u);
  // An unknown name gives an empty request, not a request for a group that may turn up later.
  EXPECT_EQ(manager->RequestGroupEnabled("Nothing", 1).Get(), nullptr);
  // The control can be had before its group runs; it rests at 0 until a group writes to it.
  InputControlRef level = manager->GetControl("LEVEL");
  Frame();
  EXPECT_EQ(level->value, 0.0f);  // nobody asks for the group
  ControlGroupRequestRef request = manager->RequestGroupEnabled("always", 1);
  ASSERT_TRUE(request);
  Frame();
  EXPECT_EQ(level->value, 0.25f);
  EXPECT_EQ(level->down, 1);
  // The entry stays in the table while its instance comes and goes, so this pointer is good for
  // the whole test.
  const ControlGroupEntry* entry = manager->Groups().Find("Always");
  const ControlGroupInstance* first = entry->Instance().get();
  ASSERT_NE(first, nullptr);
  // This was the last request, but the group keeps its instance until the next frame. That frame
  // stops it, returns the control to 0 and keeps the 0.25 as the previous value.
  request.Reset();
  Frame();
  EXPECT_EQ(entry->Instance(), nullptr);
  EXPECT_EQ(level->value, 0.0f);
  EXPECT_EQ(level->prevValue, 0.25f);
  EXPECT_EQ(manager->ShuttingDownCount(), 1u);  // parked until the component stops
  // A second request makes the group run again while the stopped instance is still parked.
  request = manager->RequestGroupEnabled("Always", 1);
  Frame();
  EXPECT_NE(entry->Instance(), nullptr);
  EXPECT_EQ(level->value, 0.25f);
}

// Damages the finished overlay file rather than its source text, then checks that the bad group is
// refused by itself and the good one still enters.
TEST_F(InputManagerWorld, ARefusedGroupIsLoggedAndNotEntered) {
  WriteControls(kTwoGroups);
  // "Broken" claims more definitions than its block holds: its record is
  // {definitions, count 1, priority 0x7777} in the file.
  std::string bytes = test_support::ReadWholeFile(temp_.Path() + "/Win32/Controls/Controls.ovl");
  // The length is given because the record contains zero bytes; without it the string would end
  // after the first byte. Both numbers are stored low byte first.
  const std::string record("\x01\x00\x00\x00\x77\x77\x00\x00", 8);
  const size_t at = bytes.find(record);
  ASSERT_NE(at, std::string::npos);
  // Changes the low byte of the count from 1 to 0x40, the 64 slots named in the expected log line.
  bytes[at] = '\x40';
  test_support::WriteWholeFile(temp_.Path() + "/Win32/Controls/Controls.ovl", bytes);
  InputManager* manager = MakeRoot();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Groups().size(), 1u);
  EXPECT_EQ(CountLines("ControlGroup 'Broken': its 64 definition slots run past their block"), 1u);
}

// The overlay is optional: ageing the controls and polling the devices must not depend on any
// group being there.
TEST_F(InputManagerWorld, WithoutGroupsTheUpdateStillAgesTheControlsAndReadsTheDevices) {
  Devices("wait 5\nkey down A\n");
  InputManager* manager = MakeRoot();  // no controls overlay at all
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Groups().size(), 0u);
  InputControlRef control = manager->GetControl("Free");
  // Written by hand, as no group exists to do it. The next frame moves it into prevValue and puts
  // the value back to 0.
  control->value = 0.5f;
  Frame();
  EXPECT_EQ(control->value, 0.0f);
  EXPECT_EQ(control->prevValue, 0.5f);
  // By this second frame the key press at 5 has been read. The value comes straight from the
  // device manager, 30 being the scan code of A.
  Frame();
  EXPECT_EQ(InputDeviceManager::Get()->GetValue(ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, 30)), 1.0f);
}

// Watches the stop in two stages: first what the stop hook does at once, then that the object goes
// away although a request is still held.
TEST_F(InputManagerWorld, StoppingTheComponentRestsTheMotorsAndWaitsForItsGroups) {
  WriteControls(kTwoGroups);
  InputManager* manager = MakeRoot();
  ASSERT_NE(manager, nullptr);
  ControlGroupRequestRef request = manager->RequestGroupEnabled("Always", 1);
  Frame();
  InputControlRef rumble = manager->GetControl(InputManager::kRumbleControl);
  // Set after the frame and just before the kill, so the zero expected below is reached with no
  // further frame in between.
  rumble->value = 0.8f;
  root_.KillObject(0);
  // A single pass without the frame hub, so that the state between the stop and the object's end
  // can be seen.
  system_->RunPass(kStep);  // the stop hook
  EXPECT_EQ(rumble->value, 0.0f);
  EXPECT_EQ(manager->ShuttingDownCount(), 1u);
  // The remaining work needs the passes and the hub; the bound of 20 keeps a group that never
  // finishes from hanging the test.
  for (int i = 0; i < 20 && system_->ObjectCount() != 0; ++i) {
    float dt = kStep;
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  EXPECT_EQ(system_->ObjectCount(), 0u);
  // The request outlives the group table. It has to lose its entry then, or it would point at a
  // destroyed one.
  EXPECT_EQ(request.Get()->Entry(), nullptr);  // the group table was emptied
  // This test killed the root itself instead of calling KillRoot, so the fixture's pointer and
  // handle are cleared here.
  manager_ = nullptr;
  root_.Reset();
}

// Fixed physical controls: W into "ThrustForward" (repeated), the pad's left
// stick into "Yaw" (trimmed, smoothed, turned into buttons), G and H
// latching "LandingGear", M and Escape latching "MenuOpen", and the menu
// groups that one asks for.
constexpr const char* kPhysicalControls = R"(<ObjectPack>
  <ControlGroup name="StandInFlight" priority="1">
    <Node type="PhysicalButton" order="0"><Code>Key_W</Code><Text>ThrustForward</Text></Node>
    <Node type="PhysicalButton" order="0"><Code>Key_G</Code><Text>GearDown</Text></Node>
    <Node type="PhysicalButton" order="0"><Code>Key_H</Code><Text>GearUp</Text></Node>
    <Node type="PhysicalButton" order="0"><Code>Key_M</Code><Text>MenuOn</Text></Node>
    <Node type="PhysicalButton" order="0"><Code>Key_Escape</Code><Text>MenuOff</Text></Node>
    <Node type="PhysicalValue" order="0"><Code>Pad_LStickX</Code><Text>Yaw</Text></Node>
    <Node type="DeviceMask" order="0"><U32>0x01000000</U32></Node>
    <Node type="DeadZone" order="10">
      <Text>YawTrimmed</Text><Text>Yaw</Text><Null/><F32>0.25</F32><U32>1</U32><U32>0</U32>
    </Node>
    <Node type="ValueSmoother" order="10"><Text>YawSmoothed</Text><Text>Yaw</Text><U32>1</U32><F32>0.5</F32></Node>
    <Node type="ButtonFromValue" order="10">
      <Text>YawRight</Text><Text>YawLeft</Text><Text>Yaw</Text><F32>0.4</F32><U32>0</U32>
    </Node>
    <Node type="InputKeyRepeat" order="10"><Text>ThrustRepeat</Text><Text>ThrustForward</Text></Node>
    <Node type="Switch" order="10"><Text>LandingGear</Text><Text>GearDown</Text><Text>GearUp</Text></Node>
    <Node type="Switch" order="10"><Text>MenuOpen</Text><Text>MenuOn</Text><Text>MenuOff</Text></Node>
  </ControlGroup>
  <ControlGroup name="StandInMenuScheme" priority="1">
    <Node type="ControlInputScheme"><Block><Text>StandInMenu</Text><U32>0</U32><I32>2</I32></Block><U32>1</U32></Node>
  </ControlGroup>
  <ControlGroup name="StandInMenu" priority="2">
    <Node type="PhysicalButton" order="0"><Code>Key_Enter</Code><Text>MenuSelect</Text></Node>
    <Node type="PhysicalButton" order="0"><Code>Mouse_1</Code><Text>MenuClick</Text></Node>
  </ControlGroup>
</ObjectPack>)";

// Physical controls over two seconds of scripted input.
TEST_F(InputManagerWorld, PhysicalControlsFollowTheScriptedDevices) {
  // Both the overlay and the script have to be in place before MakeRoot.
  WriteControls(kPhysicalControls);
  // On the script's clock W is held from 200 to 700 and G from 700 to 750, when the stick moves
  // left for good. M opens the menu at 850, Enter selects at 1000 and Escape closes it at 1050.
  // The focus is away from 1200 to 1330, and H goes down at 1230, inside that gap.
  Devices(R"(pad add xb 0x045E 0x028E xinput
wait 200
key down W
wait 500
key up W
key down G
wait 50
key up G
pad xb axis LX -16100
wait 100
key down M
wait 50
key up M
wait 100
key down RETURN
wait 50
key up RETURN
key down ESCAPE
wait 50
key up ESCAPE
wait 100
focus off
wait 30
key down H
wait 100
focus on
wait 100
key up H
)");
  InputManager* manager = MakeRoot();
  ASSERT_NE(manager, nullptr);
  // Three groups are entered but the test asks for two at most: the menu group is started by the
  // scheme group.
  EXPECT_EQ(manager->Groups().size(), 3u);
  ControlGroupRequestRef flight = manager->RequestGroupEnabled("StandInFlight", 1);
  ASSERT_TRUE(flight);
  const char* names[] = {"ThrustForward", "ThrustRepeat", "LandingGear", "Yaw",        "YawTrimmed",
                         "YawSmoothed",   "YawLeft",      "MenuOpen",    "MenuSelect", "GearUp"};
  std::map<std::string, InputControlRef> controls;
  std::map<std::string, int> presses;
  for (const char* name : names) controls[name] = manager->GetControl(name);
  ControlGroupRequestRef menu;
  bool menuRan = false;
  float smoothedBefore = 0.0f;
  // 120 frames outlast the script, so the values after the loop are the settled ones.
  for (int i = 0; i < 120; ++i) {
    // As game code would: the menu scheme while the menu is open.
    if (controls["MenuOpen"]->down != 0 && !menu) menu = manager->RequestGroupEnabled("StandInMenuScheme", 1);
    // Letting go of the scheme also ends the menu group it asked for, which the last expectation
    // checks. As the request changes before the frame, it takes effect in that same frame.
    if (controls["MenuOpen"]->down == 0) menu.Reset();
    Frame();
    // Adding up the presses of each frame catches both a missed press and one counted twice, which
    // a look at the final state would not.
    for (const char* name : names) presses[name] += controls[name]->presses;
    // The menu group runs only in the middle of the script, so its instance has to be looked for
    // in each frame.
    menuRan = menuRan || manager->Groups().Find("StandInMenu")->Instance() != nullptr;
    // Sampled after the stick has moved, to show that the smoothed value is already on its way
    // left.
    if (i == 60) smoothedBefore = controls["YawSmoothed"]->value;
  }
  EXPECT_EQ(presses["ThrustForward"], 1);
  // W is held for about 0.5 s: one press at the start, then repeats at 0.3, 0.35, 0.4 and 0.45 s,
  // and perhaps one at 0.5 s. That makes five or six, and four leaves room for frame timing.
  EXPECT_GE(presses["ThrustRepeat"], 4);  // one press, then one every 0.05 s after 0.3 s held
  EXPECT_LE(presses["ThrustRepeat"], 6);
  // G latches the switch once, and it stays down although the key was let go long ago.
  EXPECT_EQ(presses["LandingGear"], 1);
  EXPECT_EQ(controls["LandingGear"]->down, 1);
  EXPECT_EQ(presses["GearUp"], 0);  // H went down while another application had the focus
  EXPECT_NEAR(controls["Yaw"]->value, -0.5f, 0.005f);
  // The rest beyond the dead zone is stretched over the full range: (0.5 - 0.25) / (1 - 0.25) is
  // one third, with the sign of the input.
  EXPECT_NEAR(controls["YawTrimmed"]->value, -1.0f / 3.0f, 0.01f);
  // The threshold is 0.4, so a yaw of -0.5 holds the left button down.
  EXPECT_EQ(controls["YawLeft"]->down, 1);
  EXPECT_LT(smoothedBefore, 0.0f);
  // By the end the smoothing has caught up with the resting stick.
  EXPECT_NEAR(controls["YawSmoothed"]->value, -0.5f, 0.005f);
  EXPECT_EQ(presses["MenuOpen"], 1);
  EXPECT_EQ(controls["MenuOpen"]->down, 0);  // closed by Escape
  // Enter came while the menu was open, so the menu group saw it once.
  EXPECT_EQ(presses["MenuSelect"], 1);
  EXPECT_TRUE(menuRan);
  EXPECT_EQ(manager->Groups().Find("StandInMenu")->Instance(), nullptr);
}

}  // namespace

namespace {

// A single monitor is enough here, as the cursor is measured within the client area.
const DisplayMode kMode[] = {{1920, 1080}};
const MonitorConfig kMonitor[] = {{{0, 1920, 0, 1080}, true, kMode, 1}};

// Positions are scaled by half the client size, with 0 at the centre. In a client area of 200 by
// 100 the pixel (100, 50) gives (0, 0), and the pixel (0, 0) gives (-1, -1).
TEST_F(InputManagerWorld, TheCursorIsMeasuredFromTheClientCentre) {
  MainThreadRequests::Open();  // windows are made on this thread
  const DisplayConfiguration config = {kMonitor, 1};
  WindowSystem::Init(&config);
  // Needed besides Init: this object is the one that places the cursor.
  WindowSystem* cursor = WindowSystem::Create();
  InputManager* manager = MakeRoot();
  ASSERT_NE(manager, nullptr);
  // Start values outside the expected results, so a call that succeeded without writing would be
  // noticed.
  float x = 9.0f, y = 9.0f;
  EXPECT_FALSE(manager->GetCursorPositionNormalised(&x, &y, false));  // no main window
  WindowDesc desc;
  desc.width = 200;
  desc.height = 100;
  int32_t status = -1;
  oWindow* window = oWindow::Create(desc, &status);
  ASSERT_NE(window, nullptr);
  cursor->SetCursorPos(window, 100, 50);
  ASSERT_TRUE(manager->GetCursorPositionNormalised(&x, &y, false));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  cursor->SetCursorPos(window, 0, 0);
  ASSERT_TRUE(manager->GetCursorPositionNormalised(&x, &y, false));
  EXPECT_EQ(x, -1.0f);
  EXPECT_EQ(y, -1.0f);
  // Takes both activation and focus away from the window, as switching to another application
  // does.
  HeadlessDisplay::InjectMessage(window->Handle(), kWmActivate, kActivateInactive, 0);
  HeadlessDisplay::InjectMessage(window->Handle(), kWmKillFocus, 0, 0);
  EXPECT_FALSE(manager->GetCursorPositionNormalised(&x, &y, true));  // only while active
  int32_t px = 0, py = 0;
  // The last argument decides whether the window has to be active; with false the position is
  // still given.
  EXPECT_TRUE(manager->GetCursorPosition(&px, &py, false));
  // The component goes first, then the window, then the window system, so nothing is left asking
  // for a window that has been freed.
  KillRoot();
  window->Destroy();
  delete window;
  WindowSystem::Destroy();
  WindowSystem::Shutdown();
  MainThreadRequests::Close();
}

// The stand-in "UI" group: each key of the movies' navigation, the cancel
// and the debug toggle presses its control once, and the mouse buttons and
// wheel reach the pointer's controls.
TEST_F(InputManagerWorld, TheStandInUiGroupMapsTheNavigationKeysAndThePointer) {
  // Written before MakeRoot, which loads the overlay.
  WriteStandInControls();
  // Script key names on the left, the controls they must press on the right. Both the script and
  // the expectations are built from this table, so a new row is tested without further changes.
  const std::pair<const char*, const char*> keys[] = {{"UP", "UI_Up"},
                                                      {"DOWN", "UI_Down"},
                                                      {"PRIOR", "UI_Scroll_Up"},
                                                      {"NEXT", "UI_Scroll_Down"},
                                                      {"RIGHT", "UI_Right"},
                                                      {"LEFT", "UI_Left"},
                                                      {"RETURN", "UI_Select"},
                                                      {"BACK", "UI_Back"},
                                                      {"SPACE", "UI_Confirm"},
                                                      {"Q", "UI_CyclePreviousPanel"},
                                                      {"E", "UI_CycleNextPanel"},
                                                      {"ESCAPE", "UI_Cancel"},
                                                      {"F10", "Debug_ToggleGUIRender"}};
  // The pause at the start gives the root and the group time to run before the first key goes
  // down.
  std::string script = "wait 200\n";
  // Each key is held for 50 and left up for 50, so two keys never overlap and every press and
  // release falls into frames of its own.
  for (const auto& key : keys)
    script += std::string("key down ") + key.first + "\nwait 50\nkey up " + key.first + "\nwait 50\n";
  script += "mouse down 1\nwait 50\nmouse up 1\nmouse move 0 0 120\nwait 100\n";
  Devices(script);
  ASSERT_NE(MakeRoot(), nullptr);
  ControlGroupRequestRef ui = manager_->RequestGroupEnabled("UI", 2);
  ASSERT_TRUE(ui);
  std::map<std::string, InputControlRef> controls;
  std::map<std::string, int> presses;
  for (const auto& key : keys) controls[key.second] = manager_->GetControl(key.second);
  // These controls have no row in the table and are added by name, so that the loop below counts
  // them too.
  for (const char* name : {"CancelBinding", "UI_Mouse_Button0", "UI_Mouse_ZAxis"}) {
    controls[name] = manager_->GetControl(name);
  }
  float wheelMost = 0.0f;
  // The frames have to outlast the script, which takes 1650 on its clock: 200 at the start, 100
  // for each of 13 keys, and 150 for the mouse.
  for (int i = 0; i < 250; ++i) {
    Frame();
    for (auto& control : controls) presses[control.first] += control.second->presses;
    // The wheel's value lasts only briefly, so the largest size seen is kept. The direction is
    // left open by taking the absolute value.
    wheelMost = std::max(wheelMost, std::fabs(controls["UI_Mouse_ZAxis"]->value));
  }
  // Exactly one press: 0 would be an unmapped key, more than 1 a key that was read twice or
  // repeated itself.
  for (const auto& key : keys) EXPECT_EQ(presses[key.second], 1) << key.second;
  EXPECT_EQ(presses["CancelBinding"], 1);
  EXPECT_EQ(presses["UI_Mouse_Button0"], 1);
  EXPECT_GT(wheelMost, 0.0f);
  // The request is given back before the root and its groups are taken down.
  ui = ControlGroupRequestRef();
  KillRoot();
}

// The stand-in "DevTools" group, run beside "UI" as the tools' states run
// it: each tool key presses its control once, and a key both groups read
// (Enter, the arrows) presses the control of each.
TEST_F(InputManagerWorld, TheStandInDevToolsGroupMapsEachToolKeyBesideTheUiGroup) {
  // As in the UI test the table drives both script and expectations, but here two groups read the
  // same devices at once.
  WriteStandInControls();
  const std::pair<const char*, const char*> keys[] = {{"UP", "UpMenu"},
                                                      {"DOWN", "DownMenu"},
                                                      {"RIGHT", "ExpandMenu"},
                                                      {"LEFT", "CollapseMenu"},
                                                      {"RETURN", "Select"},
                                                      {"TAB", "CycleToNextMode"},
                                                      {"P", "TogglePlanets"},
                                                      {"L", "StartLogging"},
                                                      {"R", "CycleRenderScale"},
                                                      {"M", "GalAnalyzeCycleRepmode"},
                                                      {"F5", "Rebuild"},
                                                      {"D", "SectorRight"},
                                                      {"A", "SectorLeft"},
                                                      {"W", "SectorUp"},
                                                      {"S", "SectorDown"},
                                                      {"PRIOR", "SectorForward"},
                                                      {"NEXT", "SectorBackward"},
                                                      {"B", "ToggleSectorBox"},
                                                      {"N", "ToggleSectorData"},
                                                      {"I", "ToggleDebugInfo"},
                                                      {"C", "UpdateStarConnections"},
                                                      {"ADD", "IncreaseConnectionLength"},
                                                      {"SUBTRACT", "DecreaseConnectionLength"},
                                                      {"MULTIPLY", "StarsPerSectorIncrease"},
                                                      {"DIVIDE", "StarsPerSectorDecrease"},
                                                      {"T", "TopDownMode"},
                                                      {"HOME", "HomeButton"},
                                                      {"NUMPAD8", "IncreaseTopDownDepth"},
                                                      {"NUMPAD2", "DecreaseTopDownDepth"},
                                                      {"G", "ToggleCubeGrid"},
                                                      {"K", "ToggleDarkSystemNames"},
                                                      {"SPACE", "SelectNormal"},
                                                      {"LSHIFT", "SelectShift"},
                                                      {"LCONTROL", "SelectControl"},
                                                      {"INSERT", "SetPlayerLocation"},
                                                      {"F1", "LoadScenario"},
                                                      {"F2", "KillScenario"},
                                                      {"F3", "SaveScenarioChanges"},
                                                      {"F6", "StartScreenCapture"},
                                                      {"F7", "StopScreenCapture"},
                                                      {"F8", "ToggleBatchProcessing"},
                                                      {"F9", "DebugRenderScenarioToggle"},
                                                      {"NUMPAD5", "DebugPauseScenarioAnimPlaybackToggle"},
                                                      {"NUMPAD4", "DebugPauseScenarioAnimPlaybackDirectionToggle"},
                                                      {"NUMPAD6", "DebugPauseScenarioAnimPlaybackRateCycle"},
                                                      {"F11", "DisplayBandwidth"},
                                                      {"F4", "PlanetEditorRebuild"},
                                                      {"F12", "PlanetEditorPreview"},
                                                      {"NUMPAD0", "AssetViewerCycle"}};
  std::string script = "wait 200\n";
  for (const auto& key : keys)
    script += std::string("key down ") + key.first + "\nwait 50\nkey up " + key.first + "\nwait 50\n";
  // Adds both mouse buttons after the keys, one after the other, for BoxClick and Deselect.
  script += "mouse down 1\nwait 50\nmouse up 1\nwait 50\nmouse down 2\nwait 50\nmouse up 2\nwait 100\n";
  Devices(script);
  ASSERT_NE(MakeRoot(), nullptr);
  // Both requests are held for the whole run, so neither group can be seen to work merely because
  // the other is off.
  ControlGroupRequestRef ui = manager_->RequestGroupEnabled("UI", 0);
  ControlGroupRequestRef tools = manager_->RequestGroupEnabled("DevTools", 2);
  ASSERT_TRUE(ui);
  ASSERT_TRUE(tools);
  std::map<std::string, InputControlRef> controls;
  std::map<std::string, int> presses;
  for (const auto& key : keys) controls[key.second] = manager_->GetControl(key.second);
  // Two controls of the UI group are watched as well. They share Enter and the up arrow with
  // Select and UpMenu, so one key has to reach both groups.
  for (const char* name : {"BoxClick", "Deselect", "UI_Select", "UI_Up"}) controls[name] = manager_->GetControl(name);
  // Ten frames for each key and 150 to spare, 640 for the 49 rows, so the run grows with the
  // table.
  const int frames = static_cast<int>(std::size(keys)) * 10 + 150;
  for (int i = 0; i < frames; ++i) {
    Frame();
    for (auto& control : controls) presses[control.first] += control.second->presses;
  }
  for (const auto& key : keys) EXPECT_EQ(presses[key.second], 1) << key.second;
  // A group that swallowed a shared key would leave the other group's control at 0 here.
  for (const char* name : {"BoxClick", "Deselect", "UI_Select", "UI_Up"}) EXPECT_EQ(presses[name], 1) << name;
  // Both requests go before the root does, the tools' first.
  tools = ControlGroupRequestRef();
  ui = ControlGroupRequestRef();
  KillRoot();
}

}  // namespace
