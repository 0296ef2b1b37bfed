#include "game/screens/control_bindings_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../engine/input/scripted_input_manager.h"
#include "engine/input/input_device_manager.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/game_telemetry.h"
#include "platform/input/sinput_platform.h"
#include "screen_test_fixture.h"

namespace control_bindings_test {
namespace {

using screens_test::ScreenTest;

uint32_t Key(uint32_t index) { return ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, index); }
constexpr uint32_t kA = 30, kB = 48, kC = 46;

// Presets as a folder holds them: edits go into the list, Reload reads the
// stored copies back, SaveCurrentAs stores the current preset under a name.
class Presets final : public IControlBindings {
 public:
  void AddListener(BindingsListener* l) override { listener = l; }
  void RemoveListener(BindingsListener* l) override {
    if (listener == l) listener = nullptr;
  }
  bool FindButton(const oStringA& name, ButtonBinding* out) const override { return Current().FindButton(name, out); }
  bool FindAxis(const oStringA& name, AxisBinding* out) const override { return Current().FindAxis(name, out); }
  bool GetToggleState(const oStringA&) const override { return false; }
  void SetToggleState(const oStringA&, bool) override {}
  const oStringA& GetTextByKind(uint32_t kind) const override { return Current().GetTextByKind(kind); }
  const oStringA& GetText(const char* name) const override { return Current().GetText(name); }
  float GetFloatByKind(uint32_t kind) const override { return Current().GetFloatByKind(kind); }
  float GetFloat(const char* name) const override { return Current().GetFloat(name); }
  bool GetBoolByKind(uint32_t kind) const override { return Current().GetBoolByKind(kind); }
  bool GetBool(const char* name) const override { return Current().GetBool(name); }
  int32_t CurrentPresetIndex() const override { return current; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {
    list = stored;
    ++reloads;
  }
  const PresetRecord* GetPreset(int32_t index) const override {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
  }
  int32_t PresetCount() const override { return static_cast<int32_t>(list.size()); }
  int32_t CurrentPreset() const override { return current; }
  void SelectPreset(int32_t index) override {
    if (GetPreset(index) != nullptr) current = index;
  }
  bool IsUserPreset(int32_t index) const override { return GetPreset(index) != nullptr && !GetPreset(index)->builtIn; }
  ControlSchemeSettings* GetEditableSettings(int32_t index) override {
    ++editableAsked;
    return IsUserPreset(index) ? &list[static_cast<size_t>(index)].settings : nullptr;
  }
  int32_t CustomPresetIndex() const override {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].name == oStringA("Custom")) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void SaveCurrentAs(const oStringA& name) override {
    saved.push_back(name.Text());
    PresetRecord record = list[static_cast<size_t>(current)];
    record.name = name;
    record.builtIn = false;
    for (PresetRecord& kept : stored) {
      if (kept.name == name) {
        kept = record;
        return;
      }
    }
    stored.push_back(record);
  }
  void DeleteCurrent() override {}
  void NotifyListeners() override {}

  const ControlSchemeSettings& Current() const { return list[static_cast<size_t>(current)].settings; }
  ControlSchemeSettings& Named(const char* name) {
    for (PresetRecord& record : list) {
      if (record.name == oStringA(name)) return record.settings;
    }
    return list[0].settings;
  }

  std::vector<PresetRecord> list;
  std::vector<PresetRecord> stored;
  int32_t current = 0;
  BindingsListener* listener = nullptr;
  std::vector<std::string> saved;
  int reloads = 0;
  int editableAsked = 0;
};

struct Telemetry final : IInputTelemetry {
  void ReportInputPresetChange(const oStringA& from, const oStringA& to) override {
    lines.push_back(std::string("preset ") + from.Text() + " -> " + to.Text());
  }
  void ReportInputRebinding(const oStringA& control, uint32_t oldCode, uint32_t newCode) override {
    lines.push_back(std::string("rebind ") + control.Text() + " " + std::to_string(oldCode) + " -> " +
                    std::to_string(newCode));
  }
  void ReportInputEvent(const oStringA&) override {}
  std::vector<std::string> lines;
};

class BindingsOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IControlBindings>()) return bindings;
    if (id == InterfaceIdFor<IInputManager>()) return input;
    if (id == InterfaceIdFor<IInputTelemetry>()) return telemetry;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  IControlBindings* bindings = nullptr;
  IInputManager* input = nullptr;
  IInputTelemetry* telemetry = nullptr;
};

struct Row {
  const char* label;
  uint32_t kind;
  bool toggle = false;
};
struct SectionSpec {
  const char* heading;
  int32_t group;
  std::vector<Row> rows;
};

class ControlBindingsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("OptionsScreen");
    loader.log.members = {"DisplayInfo", "ReleaseBindingLock", "SetData",     "SetItemSelectable",
                          "Show",        "UpdateData",         "UpdateOption"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
    *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
    PresetRecord standard;
    standard.name = oStringA("Standard");
    standard.builtIn = true;
    presets.list.push_back(standard);
    PresetRecord mine;
    mine.name = oStringA("Mine");
    presets.list.push_back(mine);
    presets.stored = presets.list;
    bindingsOwner.inner = &owner;
    bindingsOwner.bindings = &presets;
    bindingsOwner.input = &input;
    bindingsOwner.telemetry = &telemetry;
  }
  void TearDown() override {
    InputDeviceManager::Destroy();
    const GenericParamTable empty;
    params.Assign(empty);
    ScreenTest::TearDown();
  }
  // A device manager over the script; its clock moves only with Step.
  void Devices(const std::string& script) {
    auto platform = sinput::CreateScriptedPlatform(script, "");
    ASSERT_TRUE(platform->Error().empty()) << platform->Error();
    devices = InputDeviceManager::Create(std::move(platform));
    ASSERT_NE(devices, nullptr);
    devices->Frame(0.0f);
  }
  const std::vector<uint32_t>& Record(const std::vector<SectionSpec>& sections, std::vector<uint32_t> excluded = {}) {
    std::vector<uint32_t> words;
    for (const SectionSpec& section : sections) {
      std::vector<uint32_t> rows;
      for (const Row& row : section.rows) {
        rows.insert(rows.end(), {Text(row.label), row.kind, Text(""), row.toggle ? 1u : 0u});
      }
      words.insert(words.end(), {Text(section.heading), static_cast<uint32_t>(section.group), 0,
                                 rows.empty() ? 0u : Words(rows), static_cast<uint32_t>(section.rows.size())});
    }
    const uint32_t excludedBlock = excluded.empty() ? 0u : Words(excluded);
    return Block({0x4228e141u, Text("$MENU_controls;"), Words(words), static_cast<uint32_t>(sections.size()),
                  excludedBlock, static_cast<uint32_t>(excluded.size()), 0, 0});
  }
  std::vector<std::string> Open(ControlBindingsScreenActivity& screen) {
    EXPECT_NO_FATAL_FAILURE(WaitReady(screen));
    TreeFrame();
    screen.StartAll();
    return TreeFrame();
  }
  void Deliver(ControlBindingsScreenActivity& screen, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    screen.Binding().Interface()->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    screen.Binding().Interface()->DeliverGameEvents();
  }
  void SelectKey(ControlBindingsScreenActivity& screen, int32_t id, int32_t slot) {
    Deliver(screen, "BindingOptionSelected", {UIValue::MakeInt(id), UIValue::MakeInt(slot)});
  }
  void SelectAxis(ControlBindingsScreenActivity& screen, int32_t id) {
    Deliver(screen, "AxisOptionSelected", {UIValue::MakeInt(id)});
  }
  // One device frame of `seconds`, then the screen's update; the calls it
  // made.
  std::vector<std::string> Step(ControlBindingsScreenActivity& screen, float seconds = 0.05f) {
    if (devices != nullptr) devices->Frame(seconds);
    screen.FrameUpdate(seconds);
    return TreeFrame();
  }
  // Steps until the capture is idle again (at most `limit` frames); the
  // calls made on the way.
  std::vector<std::string> StepUntilIdle(ControlBindingsScreenActivity& screen, int limit = 40) {
    std::vector<std::string> calls;
    for (int i = 0; i < limit; ++i) {
      for (std::string& call : Step(screen)) calls.push_back(std::move(call));
      if (screen.Capture() == ControlBindingsScreenActivity::CaptureState::kIdle) break;
    }
    return calls;
  }
  static std::string Joined(const std::vector<std::string>& calls) {
    std::string all;
    for (const std::string& call : calls) all += call + "\n";
    return all;
  }
  ButtonBinding Button(const char* name) {
    ButtonBinding binding;
    presets.Current().FindButton(oStringA(name), &binding);
    return binding;
  }

  GenericParamTable params;
  Presets presets;
  Telemetry telemetry;
  input_test::ScriptedInput input;
  BindingsOwner bindingsOwner;
  InputDeviceManager* devices = nullptr;
};

// The preset row, then each section's heading and rows with ids counted
// over the sections; kinds above 23 make no row but take an id.
TEST_F(ControlBindingsTest, TheRowsShowThePresetsTheSectionsAndTheBindings) {
  presets.Named("Standard").SetButton(oStringA("Fire"), {KeyCombo::Build(Key(kA)), KeyCombo(), true});
  presets.Named("Standard").SetFloatByKind(SchemeKind::kMouseSensitivity, 10.0f);
  ControlBindingsScreenActivity screen(
      &bindingsOwner,
      Record({{"$Flight;", 3, {{"Fire", 0, true}, {"Pitch", 1}, {"MouseSensitivity", 11}, {"Nothing", 99}}},
              {"$Landing;", 4, {{"Boost", 0}, {"MouseXMode", 2}}}})
          .data(),
      8);
  const std::vector<std::string> calls = Open(screen);
  ASSERT_EQ(calls.size(), 3u) << Joined(calls);
  EXPECT_EQ(calls[2], "OptionsScreen.Show()");
  const std::string& data = calls[1];
  const char* const shown[] = {
      "callbackID: 0, label: \"$Presets;\", selectable: true, type: 2, initialValue: 0u",
      "{label: \"$Flight;\", type: -1}",
      "callbackID: 1, label: \"$Fire;\", selectable: true, type: 3",
      "toggleMode: true",
      "callbackID: 1, label: \"$TOGGLE_MODE;\", selectable: true, type: 5, initialValue: true, isOffspring: true",
      "callbackID: 2, label: \"$Pitch;\", selectable: true, type: 4",
      "callbackID: 2, label: \"$INVERT_AXIS;\", selectable: true, type: 0, initialValue: false, isOffspring: true",
      // 10 of 0.1..10 with exponent 2 is the slider's end.
      "callbackID: 3, label: \"$MouseSensitivity;\", selectable: true, type: 1, initialValue: 1",
      "{label: \"$Landing;\", type: -1}",
      "callbackID: 5, label: \"$Boost;\", selectable: true, type: 3",
      "callbackID: 6, label: \"$MouseXMode;\", selectable: true, type: 2, initialValue: 0u",
  };
  for (const char* needle : shown) EXPECT_NE(data.find(needle), std::string::npos) << needle << "\n" << data;
  EXPECT_EQ(data.find("callbackID: 4,"), std::string::npos);
  // Boost allows no toggle mode: no child row.
  EXPECT_EQ(data.find("callbackID: 5, label: \"$TOGGLE_MODE;\""), std::string::npos);
  screen.StopAll();
}

// A key row waits 0.2 s before it listens: a key pressed in the wait is
// not taken, one pressed after it is, and a frame later the lock is let go.
TEST_F(ControlBindingsTest, AKeyPressedInTheWaitIsNotTakenOneAfterItIs) {
  ASSERT_NO_FATAL_FAILURE(
      Devices("wait 100\nkey down A\nwait 50\nkey up A\nwait 200\nkey down B\nwait 100\nkey up B\n"));
  ControlBindingsScreenActivity screen(&bindingsOwner, Record({{"$Flight;", -1, {{"Fire", 0}}}}).data(), 8);
  Open(screen);
  SelectKey(screen, 1, 0);
  ASSERT_EQ(screen.Capture(), ControlBindingsScreenActivity::CaptureState::kWaiting);
  const std::string calls = Joined(StepUntilIdle(screen));
  ASSERT_EQ(screen.Capture(), ControlBindingsScreenActivity::CaptureState::kIdle) << calls;
  // Bound to Custom, since the built-in preset may not change.
  EXPECT_EQ(presets.list[static_cast<size_t>(presets.current)].name, oStringA("Custom"));
  EXPECT_EQ(Button("Fire").primary, KeyCombo::Build(Key(kB)));
  EXPECT_NE(calls.find("OptionsScreen.UpdateOption({callbackID: 1, label: \"$Fire;\""), std::string::npos) << calls;
  EXPECT_NE(calls.find("OptionsScreen.ReleaseBindingLock()"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("DisplayInfo"), std::string::npos) << calls;
  screen.StopAll();
}

// A new key is taken from the other rows of its group and of the global
// group, never from another group; the losers are sent again and named in
// one text.
TEST_F(ControlBindingsTest, ABindingTakesItsKeyFromTheRowsOfItsGroupAndTheGlobalOnes) {
  ASSERT_NO_FATAL_FAILURE(Devices("wait 300\nkey down C\nwait 100\nkey up C\n"));
  ControlSchemeSettings& mine = presets.Named("Mine");
  for (const char* name : {"Boost", "Brake", "Menu", "Other"}) {
    mine.SetButton(oStringA(name), {KeyCombo::Build(Key(kC)), KeyCombo(), false});
  }
  presets.current = 1;
  ControlBindingsScreenActivity screen(&bindingsOwner,
                                       Record({{"$Flight;", 3, {{"Fire", 0}, {"Boost", 0}, {"Brake", 0}}},
                                               {"$Landing;", 4, {{"Other", 0}}},
                                               {"$General;", -1, {{"Menu", 0}}}})
                                           .data(),
                                       8);
  Open(screen);
  SelectKey(screen, 1, 1);
  const std::string calls = Joined(StepUntilIdle(screen));
  EXPECT_EQ(Button("Fire").secondary, KeyCombo::Build(Key(kC)));
  for (const char* lost : {"Boost", "Brake", "Menu"}) EXPECT_TRUE(Button(lost).primary.IsEmpty()) << lost;
  EXPECT_EQ(Button("Other").primary, KeyCombo::Build(Key(kC)));
  const size_t info = calls.find("OptionsScreen.DisplayInfo(\"$UNASSIGNED_MESSAGE:#button=&");
  ASSERT_NE(info, std::string::npos) << calls;
  EXPECT_NE(calls.find(":#sematic=\"Boost\", \"Brake\" & \"Menu\";\")", info), std::string::npos) << calls;
  for (const char* resent : {"label: \"$Boost;\"", "label: \"$Brake;\"", "label: \"$Menu;\""}) {
    const size_t at = calls.find(resent);
    EXPECT_NE(at, std::string::npos) << resent;
    EXPECT_LT(at, info) << resent;
  }
  EXPECT_EQ(calls.find("label: \"$Other;\""), std::string::npos);
  // A user preset is edited in place.
  EXPECT_EQ(presets.current, 1);
  screen.StopAll();
}

// An axis row takes the first axis more than 0.3 from where it rested,
// with its direction; the cancel control clears the row instead.
TEST_F(ControlBindingsTest, AnAxisMovedPastItsThresholdIsTakenWithItsDirection) {
  struct Case {
    const char* name;
    const char* moves;
    bool cancel;
    uint32_t expected;
  };
  const uint32_t x = ControlCode::Make(ControlCode::kClassPCPad, 1, 1, 0, 48);
  const Case cases[] = {
      {"0.25 is ignored, -0.35 taken", "pad stick axis X -0.25\nwait 100\npad stick axis X -0.35\n", false,
       x | BindingCapture::kNegative},
      {"0.35 taken positive", "pad stick axis X 0.35\n", false, x},
      {"cancel clears", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputDeviceManager::Destroy();
    ASSERT_NO_FATAL_FAILURE(Devices(std::string("pad add stick 0x046D 0xC215\nwait 100\n") + c.moves));
    presets.Named("Mine").SetAxis(oStringA("Pitch"), {0x12345u, false, 0.0f});
    presets.current = 1;
    ControlBindingsScreenActivity screen(&bindingsOwner, Record({{"$Flight;", -1, {{"Pitch", 1}}}}).data(), 8);
    EXPECT_GT(screen.AxisWatcherCount(), 0u);
    Open(screen);
    // The pad's first reads give the axes' resting values.
    devices->Frame(0.01f);
    devices->Frame(0.01f);
    SelectAxis(screen, 1);
    ASSERT_EQ(screen.Capture(), ControlBindingsScreenActivity::CaptureState::kCapturing);
    if (c.cancel) input["CancelBinding"].presses = 1;
    StepUntilIdle(screen);
    input["CancelBinding"].presses = 0;
    AxisBinding binding;
    presets.Current().FindAxis(oStringA("Pitch"), &binding);
    EXPECT_EQ(binding.code, c.expected);
    screen.StopAll();
  }
}

// Built-in presets are edited as "Custom": two changes copy the preset
// once; Cancel reads the presets back and returns to the opening preset.
TEST_F(ControlBindingsTest, EditsOfABuiltInPresetGoToCustomAndCancelDropsThem) {
  presets.Named("Standard").SetBoolByKind(SchemeKind::kMouseXDecay, true);
  ControlBindingsScreenActivity screen(
      &bindingsOwner, Record({{"$Mouse;", -1, {{"MouseXDecay", 4}, {"MouseSensitivity", 11}}}}).data(), 8);
  Open(screen);
  Deliver(screen, "BoolOptionChanged", {UIValue::MakeInt(1), UIValue::MakeBool(false)});
  ASSERT_EQ(presets.list[static_cast<size_t>(presets.current)].name, oStringA("Custom"));
  Deliver(screen, "FloatOptionChanged", {UIValue::MakeInt(2), UIValue::MakeNumber(0.5)});
  EXPECT_EQ(presets.saved, std::vector<std::string>({"Custom"}));
  EXPECT_FALSE(presets.Current().GetBoolByKind(SchemeKind::kMouseXDecay));
  // 0.1 + 0.5^2 * 9.9
  EXPECT_NEAR(presets.Current().GetFloatByKind(SchemeKind::kMouseSensitivity), 2.575f, 1e-5f);
  EXPECT_TRUE(presets.Named("Standard").GetBoolByKind(SchemeKind::kMouseXDecay));
  Deliver(screen, "Cancel", {});
  EXPECT_EQ(presets.current, 0);
  EXPECT_GE(presets.reloads, 1);
  EXPECT_NE(presets.Named("Custom").GetBoolByKind(SchemeKind::kMouseXDecay), false);
  ASSERT_EQ(machine.byName.size(), 1u);
  EXPECT_EQ(machine.byName[0], "Options");
  screen.StopAll();
}

// Save reports each changed binding and the preset change, stores a user
// preset under its name and returns.
TEST_F(ControlBindingsTest, SaveReportsTheChangesAndStoresTheUserPreset) {
  presets.Named("Mine").SetButton(oStringA("Fire"), {KeyCombo::Build(Key(kA)), KeyCombo(), false});
  ControlBindingsScreenActivity screen(&bindingsOwner, Record({{"$Flight;", -1, {{"Fire", 0}}}}).data(), 8);
  Open(screen);
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(1)});
  EXPECT_EQ(presets.current, 1);
  // A preset past the list changes nothing.
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(7)});
  EXPECT_EQ(presets.current, 1);
  Deliver(screen, "Save", {});
  EXPECT_EQ(telemetry.lines,
            std::vector<std::string>({"rebind Fire 0 -> " + std::to_string(Key(kA)), "preset Standard -> Mine"}));
  EXPECT_EQ(presets.saved, std::vector<std::string>({"Mine"}));
  ASSERT_EQ(machine.byName.size(), 1u);
  EXPECT_EQ(machine.byName[0], "Options");
  screen.StopAll();
}

// Option events as the edited scheme then holds them; a combo entry past
// its list and an id of no row change nothing.
TEST_F(ControlBindingsTest, OptionEventsChangeTheSchemeWithinTheirRows) {
  presets.current = 1;
  ControlSchemeSettings& mine = presets.Named("Mine");
  mine.SetButton(oStringA("Fire"), {KeyCombo::Build(Key(kA)), KeyCombo(), false});
  mine.SetAxis(oStringA("Pitch"), {0x12345u, false, 0.1f});
  ControlBindingsScreenActivity screen(&bindingsOwner,
                                       Record({{"$Flight;",
                                                -1,
                                                {{"Fire", 0, true},
                                                 {"Pitch", 1},
                                                 {"MouseXMode", 2},
                                                 {"ThrottleIncrement", 16},
                                                 {"YawToRollSensitivity", 23},
                                                 {"HeadlookDefault", 19}}}})
                                           .data(),
                                       8);
  Open(screen);
  struct Case {
    const char* name;
    const char* message;
    int32_t id;
    UIValueRef value;
    std::function<std::string()> read;
    std::string expected;
  };
  const auto button = [this] { return std::to_string(Button("Fire").toggleOn); };
  const auto axis = [this] {
    AxisBinding binding;
    presets.Current().FindAxis(oStringA("Pitch"), &binding);
    return std::to_string(binding.inverted) + " " + std::to_string(binding.deadzone);
  };
  const auto text = [this] { return std::string(presets.Current().GetTextByKind(SchemeKind::kMouseXMode).Text()); };
  const auto number = [this](uint32_t kind) {
    return [this, kind] { return std::to_string(presets.Current().GetFloatByKind(kind)); };
  };
  const auto flag = [this] { return std::to_string(presets.Current().GetBoolByKind(SchemeKind::kHeadlookDefault)); };
  const Case cases[] = {
      {"toggle mode of a key row", "BoolOptionChanged", 1, UIValue::MakeBool(true), button, "1"},
      {"invert of an axis row", "BoolOptionChanged", 2, UIValue::MakeBool(true), axis, "1 0.100000"},
      {"dead zone of an axis row", "FloatOptionChanged", 2, UIValue::MakeNumber(0.25), axis, "1 0.250000"},
      {"mouse X mode entry 2", "UintOptionChanged", 3, UIValue::MakeUInt(2), text, "Bindings_MouseYaw"},
      {"mouse X mode entry past the list", "UintOptionChanged", 3, UIValue::MakeUInt(3), text, "Bindings_MouseYaw"},
      {"throttle increment 1 in 8", "UintOptionChanged", 4, UIValue::MakeUInt(2),
       number(SchemeKind::kThrottleIncrement), "0.125000"},
      {"throttle increment past the list", "UintOptionChanged", 4, UIValue::MakeUInt(5),
       number(SchemeKind::kThrottleIncrement), "0.125000"},
      // 0.1 + 0.5 * 0.8
      {"yaw into roll sensitivity", "FloatOptionChanged", 5, UIValue::MakeNumber(0.5),
       number(SchemeKind::kYawToRollSensitivity), "0.500000"},
      {"a position past the slider", "FloatOptionChanged", 5, UIValue::MakeNumber(4.0),
       number(SchemeKind::kYawToRollSensitivity), "0.900000"},
      {"headlook default", "BoolOptionChanged", 6, UIValue::MakeBool(true), flag, "1"},
      {"an id of no row", "BoolOptionChanged", 9, UIValue::MakeBool(false), flag, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(screen, c.message, {UIValue::MakeInt(c.id), c.value});
    EXPECT_EQ(c.read(), c.expected);
  }
  // A preset chosen sends the preset row and the three updates, the
  // options in their update order.
  TreeFrame();
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(0)});
  const std::vector<std::string> calls = TreeFrame();
  ASSERT_EQ(calls.size(), 4u) << Joined(calls);
  EXPECT_EQ(calls[0].rfind("OptionsScreen.UpdateOption({callbackID: 0, label: \"$Presets;\"", 0), 0u) << calls[0];
  EXPECT_NE(calls[1].find("label: \"$Fire;\""), std::string::npos) << calls[1];
  EXPECT_NE(calls[2].find("label: \"$Pitch;\""), std::string::npos) << calls[2];
  const size_t mouse = calls[3].find("callbackID: 3,");
  const size_t throttle = calls[3].find("callbackID: 4,");
  const size_t slider = calls[3].find("callbackID: 5,");
  const size_t toggle = calls[3].find("callbackID: 6,");
  ASSERT_NE(toggle, std::string::npos) << calls[3];
  EXPECT_LT(mouse, throttle);
  EXPECT_LT(throttle, slider);
  EXPECT_LT(slider, toggle);
  screen.StopAll();
}

// A record whose blocks leave the arena keeps the screen from starting;
// excluded codes are never watched.
TEST_F(ControlBindingsTest, ABadRecordIsRefusedAndExcludedCodesAreNotWatched) {
  ControlBindingsScreenActivity bad(&bindingsOwner, Block({0x4228e141u, Text("t"), 0xFFFFFF00u, 3, 0, 0, 0, 0}).data(),
                                    8);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(bad.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("sections do not lie in the resource arena"), std::string::npos);
  ControlBindingsScreenActivity all(&bindingsOwner, Record({{"$Flight;", -1, {{"Fire", 0}}}}).data(), 8);
  ControlBindingsScreenActivity fewer(&bindingsOwner,
                                      Record({{"$Flight;", -1, {{"Fire", 0}}}}, {Key(kA), Key(kB)}).data(), 8);
  EXPECT_EQ(all.KeyWatcherCount(), 155u);
  EXPECT_EQ(fewer.KeyWatcherCount(), 153u);
}

}  // namespace
}  // namespace control_bindings_test
