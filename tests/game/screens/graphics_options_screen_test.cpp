/*
 * Drives the graphics options screen end to end in a test fixture. Fake services stand in for the
 * display, player options, preset access and telemetry, while the presets and the render feature
 * set are real objects. A test builds a binary record of rows, opens the screen on it and delivers
 * the movie's events. It then checks the settings, the fakes' logs and the movie calls of the next
 * frame. The screen reaches the services through one owner that answers interface lookups, so the
 * fixture has to fill in that owner before it creates a screen. Display edits stay in the screen's
 * working copy until "Save", while other edits reach the presets, renderer or player at once.
 */
#include "game/screens/graphics_options_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/game_telemetry.h"
#include "game/interfaces/player_options.h"
#include "screen_test_fixture.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"
#include "temp_folder.h"

namespace graphics_options_test {
namespace {

using screens_test::ScreenTest;

// Builds one entry of an output's mode list. The rates keep the order given, and that matters
// because a selection stores positions in these lists, not sizes or frequencies.
DisplayOutputMode Mode(uint32_t width, uint32_t height, std::vector<DisplayModeRate> rates) {
  DisplayOutputMode mode;
  mode.width = width;
  mode.height = height;
  mode.rates = std::move(rates);
  return mode;
}

// In-memory display service. It keeps the last configuration it was given and logs the set and
// apply calls in order, so a test can tell whether and when the screen touched the display.
// Hardware cursor changes are stored but not logged.
struct Display final : IDisplaySettings {
  bool IsSettingsDetectionPending() const override { return false; }
  bool HasOwnDisplayMode() const override { return true; }
  std::vector<DisplayOutputMode> GetOutputModes() const override { return {}; }
  DisplayModeSelection GetDisplaySelection() const override { return configuration.selection; }
  bool SetDisplaySelection(const DisplayModeSelection&, bool) override { return false; }
  bool ApplyDisplayConfiguration() override {
    // Reports success, so the screen follows the path on which the display accepted the
    // configuration.
    calls.push_back("ApplyDisplayConfiguration");
    return true;
  }
  bool DetectHardwarePreset(oStringA*, uint32_t*) override { return false; }
  std::vector<DisplayAdapterEntry> GetDisplayList() const override { return list; }
  DisplayModeConfiguration GetDisplayConfiguration() const override { return configuration; }
  void SetDisplayConfiguration(const DisplayModeConfiguration& given) override {
    configuration = given;
    // Only the mode index goes into the log text; tests that need other fields read
    // `configuration` directly.
    calls.push_back("SetDisplayConfiguration(mode " + std::to_string(given.selection.mode) + ")");
  }
  bool GetHardwareCursor() const override { return cursor; }
  void SetHardwareCursor(bool on) override { cursor = on; }

  // One adapter with two outputs. The first has two modes, whose rates are listed in opposite
  // orders (60, 50 and 50, 60), so a rate index means something different in each mode. The second
  // has a single mode with a single rate, so a selection made for the first output has to be
  // mapped to new indexes there.
  std::vector<DisplayAdapterEntry> list{
      {oStringA("Stand-in adapter"),
       {{Mode(1280, 720, {{60, 1}, {50, 1}}), Mode(1920, 1080, {{50, 1}, {60, 1}})}, {Mode(1920, 1080, {{60, 1}})}}}};
  // The starting selection is output 0, mode 1, rate 1, which is 1920x1080 at 60 Hz in the list
  // above. The window state is full screen (1) and the stored frame limit is 50, a value the limit
  // row does not offer.
  DisplayModeConfiguration configuration{{0, 0, 1, 1}, 1, true, true, 50};
  bool cursor = true;
  std::vector<std::string> calls;
};

// Player options of which only brightness, pilot gender and the camera lock flag are stored. The
// other setters drop their value, and the visibility getters return the caller's fallback, so
// those options cannot influence a test.
struct Player final : IPlayerOptions {
  bool SaveOptions() override { return true; }
  const oStringA& GetGunsightMode() const override { return text; }
  float GetDashboardBrightness() const override { return brightness; }
  bool GetReportCrimesAgainstMe() const override { return false; }
  uint32_t GetSensorScaleType() const override { return 0; }
  const oStringA& GetLanguage() const override { return text; }
  bool GetPilotIsFemale() const override { return female; }
  bool GetPreFlightChecksActive() const override { return false; }
  bool GetDisableUiCameraLockOn() const override { return lockOff; }
  bool IsGenderFixed() const override { return genderFixed; }
  int32_t GetMapOption(uint32_t) const override { return 0; }
  bool GetVisibilityFlag(const oStringA&, const oStringA&, bool fallback) const override { return fallback; }
  float GetVisibilityValue(const oStringA&, const oStringA&, float fallback) const override { return fallback; }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA&) override {}
  void SetDashboardBrightness(float value) override { brightness = value; }
  void SetReportCrimesAgainstMe(bool) override {}
  void SetSensorScaleType(uint32_t) override {}
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool on) override { female = on; }
  void SetPreFlightChecksActive(bool) override {}
  void SetDisableUiCameraLockOn(bool on) override { lockOff = on; }
  void SetMapOption(uint32_t, int32_t) override {}
  void SetVisibilityFlag(const oStringA&, const oStringA&, bool, bool) override {}
  void SetVisibilityValue(const oStringA&, const oStringA&, float, bool) override {}
  void RaiseCounter() override {}
  void LowerCounter() override {}
  // The string getters return references, so they need an object that outlives the call; this
  // member is shared by the gunsight mode and the language.
  oStringA text;
  float brightness = 0.25f;
  bool female = false;
  bool lockOff = false;
  bool genderFixed = false;
};

// Hands out the fixture's presets and counts the change notifications, which lets a test tell one
// notification from two. `presets` is not owned and stays null until SetUp assigns it.
struct PresetAccess final : IGraphicsPresetAccess {
  uint32_t GetInterfaceId() const override { return 0; }
  bool IsValid() const override { return true; }
  GraphicsPresets* GetGraphicsPresets() const override { return presets; }
  void SetOptionsChanged() override { ++changes; }
  GraphicsPresets* presets = nullptr;
  int changes = 0;
};

// Copies every report into a std::string, so a test can compare the text after the screen's own
// string is gone.
struct Telemetry final : IOptionsTelemetry {
  void ReportGraphicsOptions(const oStringA& report) override { reports.push_back(report.Text()); }
  std::vector<std::string> reports;
};

// Owner that answers lookups for the five services of these tests and passes other ids to the
// fixture's ordinary owner. It owns none of the objects it points to.
class GraphicsOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is a void pointer that the caller turns back into the interface it asked for. The
  // members are therefore declared with the interface types and not the fakes' types, so the
  // address is that of the right base. The override would hide the base class's other overloads,
  // which the using declaration below brings back. `inner` has to be set, because an unmatched id
  // goes straight to it.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IDisplaySettings>()) return display;
    if (id == InterfaceIdFor<IPlayerOptions>()) return player;
    if (id == InterfaceIdFor<IGraphicsPresetAccess>()) return graphics;
    if (id == InterfaceIdFor<RenderFeatureSet>()) return features;
    if (id == InterfaceIdFor<IOptionsTelemetry>()) return telemetry;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  IDisplaySettings* display = nullptr;
  IPlayerOptions* player = nullptr;
  IGraphicsPresetAccess* graphics = nullptr;
  RenderFeatureSet* features = nullptr;
  IOptionsTelemetry* telemetry = nullptr;
};

// Gives the 32-bit pattern of a float for a record made of words: 50.0f becomes 0x42480000.
// Copying the bytes avoids reading a float through an integer pointer, which the language leaves
// undefined.
uint32_t Bits(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// Fixture with a private preset folder, three presets, three ambient occlusion levels and the fake
// services. "High" is current at the start, so a test that expects "Custom" has to cause the
// switch itself.
class GraphicsOptionsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("OptionsScreen");
    definitions.Add("DialogBox");
    loader.log.members = {"DisplayInfo", "ReleaseBindingLock",   "SetCountdownTime",
                          "SetData",     "SetItemSelectability", "SetItemSelectable",
                          "Show",        "UpdateData",           "UpdateOption"};
    // MakeOwner reports problems through fatal assertions, which only leave the function they
    // occur in. The wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
    // Test name and process id keep tests that run at the same time out of one another's folders.
    // Removing the folder first clears what an aborted run with the same id left behind.
    folder = std::filesystem::path(testing::TempDir()) /
             ("graphics_options_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
              std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Graphics");
    // The file system is process-wide. The flag records whether this fixture started it, so
    // TearDown does not shut down one that was already running.
    if (!oFileSystem::IsStarted()) {
      ASSERT_TRUE(oFileSystem::StartUp(true));
      startedFiles = true;
    }
    presets = std::make_unique<GraphicsPresets>(oStringA(folder.string().c_str()));
    uint32_t counts[QualityOptions::kFeatureCount];
    // The same count of 4 for each feature gives known quality levels. The resulting ambient
    // occlusion level is 3, which later tests read back from the settings and the report.
    for (uint32_t& count : counts) count = 4;
    ASSERT_TRUE(presets->LoadPresets(counts));  // "Custom" alone
    QualityOptions high = QualityOptions::FromLevelCounts(counts);
    // "High" gets bloom 0 and shadow 2, so a test can recognise where a value in "Custom" came
    // from.
    high.bloomLevel = 0;
    high.shadowQuality = 2;
    // The order of these insertions fixes the choices of the preset row: "Custom" is 0, "High" is
    // 1 and "Low" is 2.
    presets->Folder().presets.push_back({oStringA("High"), true, high});
    presets->Folder().presets.push_back({oStringA("Low"), true, QualityOptions::FromLevelCounts(counts)});
    presets->SelectPresetByName("High");
    presets->displayOptions.fieldOfView = 75.0f;
    access.presets = presets.get();
    // Three levels make 0 to 2 the valid choices of the ambient occlusion row. The combo shows
    // these names in this order.
    for (const char* name : {"$SSAO_off;", "$SSAO_on;", "$SSAO_best;"}) {
      SsaoLevel level;
      level.name = oStringA(name);
      features.ssao.MutableLevels().push_back(level);
    }
    // This owner wraps the base fixture's one, so it can only be completed after MakeOwner has
    // succeeded.
    graphicsOwner.inner = &owner;
    graphicsOwner.display = &display;
    graphicsOwner.player = &player;
    graphicsOwner.graphics = &access;
    graphicsOwner.features = &features;
    graphicsOwner.telemetry = &telemetry;
  }
  void TearDown() override {
    // The presets go first, while the file system is still running, and the folder is removed
    // after both.
    presets.reset();
    if (startedFiles) oFileSystem::ShutDown();
    std::filesystem::remove_all(folder);
    // Fixture members are destroyed only after TearDown has finished, so the table's contents are
    // dropped here, before the base fixture takes its own state down.
    const GenericParamTable empty;
    params.Assign(empty);
    ScreenTest::TearDown();
  }
  // The record: title, the rows of `kinds` (labels "L<kind>"), FOV 50..100.
  const std::vector<uint32_t>& Record(const std::vector<uint32_t>& kinds) {
    // A row takes three words: the kind, the label and the description. The kind comes back as the
    // callbackID of the row and is the id that change events use.
    std::vector<uint32_t> rows;
    for (uint32_t kind : kinds) {
      rows.push_back(kind);
      rows.push_back(Text(("L" + std::to_string(kind)).c_str()));
      rows.push_back(Text(""));
    }
    // The block has six words: type id, title, reference to the rows, row count, and the lowest
    // and highest field of view. The count is the number of kinds, not of words, so two kinds give
    // 2 although they fill six row words.
    return Block({0xa131277cu, Text("$MENU_graphics;"), Words(rows), static_cast<uint32_t>(kinds.size()), Bits(50.0f),
                  Bits(100.0f)});
  }
  // Opened; the calls of the opening frame.
  std::vector<std::string> Open(GraphicOptionsScreenActivity& screen) {
    // An ASSERT macro cannot be used in a function that returns a value, hence the EXPECT form.
    // The frame before StartAll discards calls made while loading, so the returned list starts
    // with the opening itself.
    EXPECT_NO_FATAL_FAILURE(WaitReady(screen));
    TreeFrame();
    screen.StartAll();
    return TreeFrame();
  }
  // Sends one movie event the way the UI would, with its arguments in an array. Queueing and
  // delivering happen in the same call, so a test may check the settings directly afterwards,
  // without running a frame. Calls back to the movie are collected separately by TreeFrame.
  void Deliver(ScreenMovieBinding& binding, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    binding.Interface()->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    binding.Interface()->DeliverGameEvents();
  }
  void Uint(GraphicOptionsScreenActivity& screen, int32_t id, uint32_t value) {
    Deliver(screen.Binding(), "UintOptionChanged", {UIValue::MakeInt(id), UIValue::MakeUInt(value)});
  }
  void Float(GraphicOptionsScreenActivity& screen, int32_t id, float value) {
    Deliver(screen.Binding(), "FloatOptionChanged", {UIValue::MakeInt(id), UIValue::MakeNumber(value)});
  }
  void Bool(GraphicOptionsScreenActivity& screen, int32_t id, bool value) {
    Deliver(screen.Binding(), "BoolOptionChanged", {UIValue::MakeInt(id), UIValue::MakeBool(value)});
  }
  // The name has to exist, since the index is used unchecked. The result refers to an element of
  // the preset list: it shows later edits and becomes invalid if the list grows. Copy it to keep
  // an earlier state.
  const QualityOptions& Preset(const char* name) {
    return presets->Folder().presets[static_cast<size_t>(presets->Folder().IndexOf(name))].settings;
  }
  std::string CurrentName() {
    const GraphicsPresets::Entry* entry = presets->CurrentEntry();
    return entry != nullptr ? entry->name.Text() : "(none)";
  }

  // Needs a current preset, because the pointer is dereferenced without a check; CurrentName
  // handles the case of none.
  const QualityOptions& Current() { return *presets->CurrentSettings(); }

  GenericParamTable params;
  // Lets the readers of the table-driven test reach a screen that does not exist yet when they are
  // created. It is valid only while that screen is alive.
  GraphicOptionsScreenActivity* screenUnderTest = nullptr;
  Display display;
  Player player;
  PresetAccess access;
  Telemetry telemetry;
  RenderFeatureSet features{nullptr};
  GraphicsOwner graphicsOwner;
  std::filesystem::path folder;
  std::unique_ptr<GraphicsPresets> presets;
  bool startedFiles = false;
};

const std::vector<uint32_t> kAllKinds = {18, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11,
                                         12, 13, 15, 16, 17, 23, 24, 29, 33, 34, 38, 40};

// One row per record row in order, none for 9, 33 (no head-mounted
// display) and 40; the values as the settings hold them.
TEST_F(GraphicsOptionsTest, TheRowsShowTheCurrentSettings) {
  // Stored before the screen opens, so the opening data already has to cope with a level below the
  // two the row offers.
  presets->Folder().presets[static_cast<size_t>(presets->Folder().IndexOf("High"))].settings.textureQuality = 0;
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record(kAllKinds).data(), 6);
  const std::vector<std::string> calls = Open(screen);
  // The count is fatal because the next lines index the list. The row data is the second call and
  // has to precede Show.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], "OptionsScreen.Show()");
  const std::string& data = calls[1];
  // Only distinctive fragments are compared. The slider values follow from position in the range:
  // a field of view of 75 in 50 to 100 gives (75 - 50) / 50 = 0.5. The rate row lists 50 before 60
  // and starts at 1, as the selection says.
  const char* const shown[] = {
      "{label: \"L18\", type: -1}, {callbackID: 0, label: \"L0\", selectable: true, type: 2, initialValue: 0u, "
      "comboList: [\"&Stand-in adapter\"]",
      "comboList: [\"$PRECEDENCE_ORDINAL:#value=1;\", \"$PRECEDENCE_ORDINAL:#value=2;\"]",
      "callbackID: 2, label: \"L2\", selectable: true, type: 2, initialValue: 1u, comboList: [\"&1280x720\", "
      "\"&1920x1080\"]",
      "initialValue: 1u, comboList: [\"$HERTZ:#value=50.00;\", \"$HERTZ:#value=60.00;\"]",
      // On at 50 Hz matches no pair: "off" is shown.
      "callbackID: 6, label: \"L6\", selectable: true, type: 2, initialValue: 0u, comboList: [\"$FRAMERATELIMIT_OFF;\"",
      // FOV 75 of 50..100.
      "callbackID: 7, label: \"L7\", selectable: true, type: 1, initialValue: 0.5,",
      // A stored texture quality 0 selects the entry for 2.
      "callbackID: 11, label: \"L11\", selectable: true, type: 2, initialValue: 0u, comboList: "
      "[\"$QUALITY_ORDINAL:#value=2;\", \"$QUALITY_ORDINAL:#value=3;\"]",
      "callbackID: 12, label: \"L12\", selectable: true, type: 2, initialValue: 2u",
      "comboList: [\"$SSAO_off;\", \"$SSAO_on;\", \"$SSAO_best;\"]",
      "callbackID: 17, label: \"L17\", selectable: true, type: 2, initialValue: 1u, comboList: "
      "[\"$MENU_graphic_preset_Custom;\", \"$MENU_graphic_preset_High;\", \"$MENU_graphic_preset_Low;\"]",
      "comboList: [\"$THREE_D_OFF;\", \"$THREE_D_ANAGLYPH;\", \"$THREE_D_SIDE_BY_SIDE;\"]",
      "callbackID: 34, label: \"L34\", selectable: true, type: 1, initialValue: 0.5,",
      "callbackID: 38, label: \"L38\", selectable: true, type: 1, initialValue: 0.5,",
  };
  for (const char* needle : shown) EXPECT_NE(data.find(needle), std::string::npos) << needle << "\n" << data;
  // The comma ends the number, so the search for one id cannot match a longer id that begins with
  // the same digits.
  for (const char* absent : {"callbackID: 9,", "callbackID: 33,", "callbackID: 40,"}) {
    EXPECT_EQ(data.find(absent), std::string::npos) << absent;
  }
  screen.StopAll();
}

// Slider and combo edges: each change as the settings then hold it.
TEST_F(GraphicsOptionsTest, ChangesGoIntoTheSettingsWithinTheirBounds) {
  struct Case {
    const char* name;
    bool isFloat;
    int32_t id;
    float value;
    // Reads the affected setting after the event, converted to float so that one table can hold
    // sliders and combos.
    std::function<float()> read;
    float expected;
  };
  auto fov = [this]() { return presets->displayOptions.fieldOfView; };
  auto gamma = [this]() { return presets->displayOptions.gammaOffset; };
  auto focal = [this]() { return presets->displayOptions.stereoFocalDistance; };
  // Reads "Custom" by name, since a shadow change made while "High" is current is stored there.
  // The two readers using Current() below also work for a refused change, which leaves "High"
  // current.
  auto shadow = [this]() { return static_cast<float>(Preset("Custom").shadowQuality); };
  auto output = [this]() { return static_cast<float>(screenUnderTest->WorkingDisplay().selection.output); };
  auto mode = [this]() { return static_cast<float>(screenUnderTest->WorkingDisplay().selection.mode); };
  auto rate = [this]() { return static_cast<float>(screenUnderTest->WorkingDisplay().selection.rate); };
  auto full = [this]() { return static_cast<float>(screenUnderTest->WorkingDisplay().fullScreen); };
  auto limit = [this]() { return static_cast<float>(screenUnderTest->WorkingDisplay().limit); };
  auto ao = [this]() { return static_cast<float>(Current().aoLevel); };
  auto texture = [this]() { return static_cast<float>(Current().textureQuality); };
  // Two policies show up here. Sliders and the shadow level are brought into range: gamma 1.5 ends
  // at 0.6. A combo index past its list is ignored and the old value stays: mode 9 leaves 1, and
  // limit entry 4 leaves 50. In the focal distance case 1.25 would give 40, but 35 is stored.
  const Case cases[] = {
      {"fov to the top", true, 7, 1.0f, fov, 100.0f},
      {"gamma top", true, 34, 1.0f, gamma, 0.6f},
      {"gamma bottom", true, 34, 0.0f, gamma, -0.6f},
      {"gamma past the top", true, 34, 1.5f, gamma, 0.6f},
      {"gamma below the bottom", true, 34, -2.0f, gamma, -0.6f},
      {"focal distance 1.25 keeps 35", true, 38, 1.25f, focal, 35.0f},
      {"shadow 6 stores 4", false, 12, 6.0f, shadow, 4.0f},
      {"texture 3 stores 1", false, 11, 3.0f, texture, 1.0f},
      {"output 1: the same size there", false, 1, 1.0f, output, 1.0f},
      {"output 5 of 2 changes nothing", false, 1, 5.0f, output, 0.0f},
      {"mode 0 chosen", false, 2, 0.0f, mode, 0.0f},
      {"mode 9 of 2 changes nothing", false, 2, 9.0f, mode, 1.0f},
      {"rate 0 chosen", false, 3, 0.0f, rate, 0.0f},
      {"rate 7 of 2 changes nothing", false, 3, 7.0f, rate, 1.0f},
      {"borderless", false, 4, 2.0f, full, 2.0f},
      {"fullscreen 3 of 3 changes nothing", false, 4, 3.0f, full, 1.0f},
      {"limit 45", false, 6, 2.0f, limit, 45.0f},
      {"limit entry 4 of 4 changes nothing", false, 6, 4.0f, limit, 50.0f},
      {"ambient occlusion 2", false, 16, 2.0f, ao, 2.0f},
      {"ambient occlusion 3 of 3 changes nothing", false, 16, 3.0f, ao, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back what an earlier case may have changed. The preset is selected again because a
    // quality change leaves "Custom" current. The display needs no reset: no case saves, so the
    // next screen again starts from the fake's untouched configuration.
    presets->displayOptions = DisplayOptions();
    presets->displayOptions.fieldOfView = 75.0f;
    presets->SelectPresetByName("High");
    GraphicOptionsScreenActivity screen(&graphicsOwner, Record(kAllKinds).data(), 6);
    screenUnderTest = &screen;
    Open(screen);
    if (c.isFloat) {
      Float(screen, c.id, c.value);
    } else {
      Uint(screen, c.id, static_cast<uint32_t>(c.value));
    }
    EXPECT_FLOAT_EQ(c.read(), c.expected);
    screen.StopAll();
    TreeFrame();
  }
  screenUnderTest = nullptr;
}

// The renderer gets the focal distance unclamped; output 1's only mode is
// the one nearest 1920x1080, its 60 Hz the rate nearest 60.
TEST_F(GraphicsOptionsTest, TheStereoRendererAndTheDisplayRowsFollowAtOnce) {
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({1, 2, 3, 38}).data(), 6);
  Open(screen);
  Float(screen, 38, 1.25f);
  // The renderer is given 40 for the same event that stores 35 in the options, so the two values
  // must not be assumed equal.
  EXPECT_FLOAT_EQ(features.StereoFocalDistance(), 40.0f);
  Uint(screen, 1, 1);
  // 1920x1080 at 60 Hz was mode 1, rate 1 on output 0. Output 1 lists it as mode 0, rate 0, so
  // keeping the old indexes would point past its lists.
  EXPECT_EQ(screen.WorkingDisplay().selection.mode, 0u);
  EXPECT_EQ(screen.WorkingDisplay().selection.rate, 0u);
  EXPECT_EQ(TreeFrame(),
            (std::vector<std::string>{
                "OptionsScreen.UpdateOption({callbackID: 2, label: \"L2\", selectable: true, type: 2, initialValue: "
                "0u, comboList: [\"&1920x1080\"], description: \"\"})",
                "OptionsScreen.UpdateOption({callbackID: 3, label: \"L3\", selectable: true, type: 2, initialValue: "
                "0u, comboList: [\"$HERTZ:#value=60.00;\"], description: \"\"})",
            }));
  screen.StopAll();
}

// A single quality change while "High" is current copies it into "Custom",
// makes "Custom" current and sends the preset row once; "High" keeps its
// values.
TEST_F(GraphicsOptionsTest, AQualityChangeMovesToCustom) {
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({17, 13, 12}).data(), 6);
  Open(screen);
  // A bool row drives a numeric level: true stores bloom level 2, not 1.
  Bool(screen, 13, true);
  EXPECT_EQ(CurrentName(), "Custom");
  EXPECT_EQ(Preset("Custom").bloomLevel, 2u);
  EXPECT_EQ(Preset("Custom").shadowQuality, 2) << "copied from High";
  EXPECT_EQ(Preset("High").bloomLevel, 0u);
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{
                             "OptionsScreen.UpdateOption({callbackID: 17, label: \"L17\", selectable: true, type: 2, "
                             "initialValue: 0u, comboList: [\"$MENU_graphic_preset_Custom;\", "
                             "\"$MENU_graphic_preset_High;\", \"$MENU_graphic_preset_Low;\"], description: \"\"})",
                         }));
  // A second change copies nothing more: Custom stays as edited.
  Uint(screen, 12, 1);
  // Copying from "High" again would have reset bloom to 0, so the 2 shows that the first edit
  // survived.
  EXPECT_EQ(Preset("Custom").bloomLevel, 2u);
  EXPECT_EQ(Preset("Custom").shadowQuality, 1);
  screen.StopAll();
}

// Picking a preset sends only the rows it decides, in record order; a
// preset past the list changes nothing.
TEST_F(GraphicsOptionsTest, APresetChoiceSendsTheRowsItDecides) {
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({0, 12, 17, 18, 7, 23, 13}).data(), 6);
  Open(screen);
  // The list has three presets, so 9 is out of range; neither a row update nor a switch may
  // follow.
  Uint(screen, 17, 9);
  EXPECT_TRUE(TreeFrame().empty());
  EXPECT_EQ(CurrentName(), "High");
  Uint(screen, 17, 2);
  EXPECT_EQ(CurrentName(), "Low");
  const std::vector<std::string> sent = TreeFrame();
  ASSERT_EQ(sent.size(), 1u);
  // rfind with position 0 tests for a prefix. Row 12 has to come first although the record starts
  // with row 0, which a preset does not decide.
  EXPECT_EQ(sent[0].rfind("OptionsScreen.UpdateData([{callbackID: 12,", 0), 0u) << sent[0];
  size_t at = 0;
  for (const char* next : {"callbackID: 12,", "{label: \"L18\", type: -1}", "callbackID: 7,", "callbackID: 13,"}) {
    // Searching from the previous hit makes this an order check: a row that came earlier than its
    // predecessor would not be found.
    const size_t found = sent[0].find(next, at);
    ASSERT_NE(found, std::string::npos) << next;
    at = found;
  }
  for (const char* absent : {"callbackID: 0,", "callbackID: 17,", "callbackID: 23,"}) {
    EXPECT_EQ(sent[0].find(absent), std::string::npos) << absent;
  }
  screen.StopAll();
}

// A head-mounted stereo mode turns the hardware cursor off and sends the
// rows it decides again; back to 0 restores the cursor found at opening.
TEST_F(GraphicsOptionsTest, TheStereoModeSwitchesTheCursor) {
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({23, 24, 3, 6, 37}).data(), 6);
  Open(screen);
  // Three effects follow from one event: the mode is stored, the cursor goes off, and the rate and
  // cursor rows are sent again, the cursor row now unselectable.
  Uint(screen, 23, 3);
  EXPECT_EQ(presets->displayOptions.stereoMode, 3);
  EXPECT_FALSE(display.cursor);
  const std::vector<std::string> sent = TreeFrame();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("callbackID: 3,"), std::string::npos) << "refresh rate, not the frame limit";
  EXPECT_NE(sent[1].find("callbackID: 24, label: \"L24\", selectable: false, type: 0, initialValue: false"),
            std::string::npos)
      << sent[1];
  Uint(screen, 23, 0);
  EXPECT_TRUE(display.cursor);
  // Unlike a combo index past its list, a stereo mode above the limit is not ignored but lowered
  // to 4.
  Uint(screen, 23, 9);
  EXPECT_EQ(presets->displayOptions.stereoMode, 4) << "at most 4";
  screen.StopAll();
}

// "Cancel" puts back the committed options, preset and player options and
// returns.
TEST_F(GraphicsOptionsTest, CancelRestoresTheStateFoundAtOpening) {
  *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({12, 13, 7, 25, 29}).data(), 6);
  Open(screen);
  // Taken by value on purpose. A reference would follow the edits below and the comparison after
  // "Cancel" would prove nothing.
  const QualityOptions customBefore = Preset("Custom");
  Bool(screen, 13, true);
  Uint(screen, 12, 0);
  Float(screen, 7, 1.0f);
  Float(screen, 25, 0.75f);
  Uint(screen, 29, 1);
  Bool(screen, 24, false);
  EXPECT_EQ(CurrentName(), "Custom");
  EXPECT_TRUE(player.female);
  // The edits above were live already, including "Custom" becoming current, so cancelling has to
  // undo them and not merely skip a save.
  Deliver(screen.Binding(), "Cancel", {});
  EXPECT_EQ(CurrentName(), "High");
  EXPECT_EQ(Preset("Custom").bloomLevel, customBefore.bloomLevel);
  EXPECT_EQ(Preset("Custom").shadowQuality, customBefore.shadowQuality);
  EXPECT_FLOAT_EQ(presets->displayOptions.fieldOfView, 75.0f);
  EXPECT_FLOAT_EQ(player.brightness, 0.25f);
  EXPECT_FALSE(player.female);
  EXPECT_TRUE(display.cursor);
  EXPECT_EQ(access.changes, 1);
  // The screen leaves through the state named by the "OptionsBackState" parameter.
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
  screen.StopAll();
}

// "Save" without a display change commits at once: applied, saved,
// returned, reported.
TEST_F(GraphicsOptionsTest, SaveWithoutADisplayChangeCommitsAndReports) {
  *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({7, 13}).data(), 6);
  Open(screen);
  Float(screen, 7, 0.0f);
  Bool(screen, 13, true);
  Deliver(screen.Binding(), "Save", {});
  EXPECT_FALSE(screen.KeepDialogOpen());
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
  // The display is configured and applied even though nothing about it changed. The mode is still
  // 1, and no dialog is needed for that.
  EXPECT_EQ(display.calls, (std::vector<std::string>{"SetDisplayConfiguration(mode 1)", "ApplyDisplayConfiguration"}));
  XmlDocument saved;
  const XmlElement* root = nullptr;
  // Opening the document again shows that the options reached the disk, not just memory.
  EXPECT_TRUE(presets->OpenOptionsDocument(saved, &root));
  ASSERT_EQ(telemetry.reports.size(), 1u);
  // The whole text is compared, so field order and number format count too. The values mix the
  // sources: bloom 2 is the edit, shadow 2 was copied from "High", and 1920x1080 at 60 is the
  // display selection resolved through the lists.
  EXPECT_EQ(telemetry.reports[0],
            "FOVoption=54.320000&modelLodDistance=1.000000&textureQualityOption=1&shadowQualityOption=2"
            "&bloomOption=2&blurOption=1&antiAliasingOption=1&ambientOcclusionOption=3&hardwareCursor=1"
            "&amdCrashFix=0&resolution=1920x1080&refreshRate=60.000000&fullscreen=1&vSync=1&stereoscopicMode=0"
            "&environmentOption=3&fxOption=3");
  // The commit is the state a later cancel restores.
  Deliver(screen.Binding(), "Cancel", {});
  EXPECT_EQ(CurrentName(), "Custom");
  EXPECT_EQ(Preset("Custom").bloomLevel, 2u);
  screen.StopAll();
}

// Options that cannot be written are logged; the rest of the commit is
// done: returned and reported.
TEST_F(GraphicsOptionsTest, AFailedSaveDoesNotStopTheCommit) {
  *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
  // A plain file in place of the folder means no file can be created below that path, so the save
  // has to fail.
  std::filesystem::remove_all(folder / "Graphics");
  ASSERT_TRUE(test_support::WriteWholeFile((folder / "Graphics").string(), "not a folder"));
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({13}).data(), 6);
  Open(screen);
  Bool(screen, 13, true);
  // Checks the precondition itself; without it the test would pass on a save that had quietly
  // succeeded.
  ASSERT_FALSE(presets->SaveOptions()) << "the fixture's folder must refuse the file";
  Deliver(screen.Binding(), "Save", {});
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
  EXPECT_EQ(telemetry.reports.size(), 1u);
  EXPECT_EQ(access.changes, 2) << "the stereo mode and the commit";
  screen.StopAll();
}

// "Save" after a display change asks; the countdown runs down from 10 and
// at its end the display goes back; "Yes" keeps and commits. Entering a
// head-mounted mode asks with 15 seconds.
TEST_F(GraphicsOptionsTest, ADisplayChangeIsKeptOnlyWhenConfirmed) {
  *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({2, 23}).data(), 6);
  Open(screen);
  Uint(screen, 2, 0);
  // Drops the row updates caused by the change, so the next frame holds only the dialog's calls.
  TreeFrame();
  Deliver(screen.Binding(), "Save", {});
  // The display already shows the new mode here, but nothing is committed: the outcome depends on
  // the answer or the end of the countdown.
  ASSERT_TRUE(screen.KeepDialogOpen());
  EXPECT_EQ(display.configuration.selection.mode, 0u) << "the new mode shows while the dialog asks";
  EXPECT_EQ(
      TreeFrame(),
      (std::vector<std::string>{
          "DialogBox.Open()",
          "DialogBox.SetData({title: \"$DIALOG_TITLE_Are_You_Sure;\", dialog: \"$DIALOG_keep_graphics_changes;\", "
          "defaultItem: 0, showWaitAnim: 1, items: [{label: \"$DIALOG_No;\", id: 0, selectable: true}, {label: "
          "\"$DIALOG_Yes;\", id: 1, selectable: true}], embiggen: false})",
          "DialogBox.Show()",
          "DialogBox.SetCountdownTime(10)",
      }));
  std::vector<std::string> countdown;
  // Ten seconds in steps of 0.5 take 20 updates. The limit of 22 leaves a little room and keeps
  // the loop finite if the dialog stayed open.
  for (int frame = 0; frame < 22 && screen.KeepDialogOpen(); ++frame) {
    screen.Update(0.5f);
    for (const std::string& call : TreeFrame()) {
      // Other movie calls in these frames are ignored, so only the numbers shown are compared.
      if (call.rfind("DialogBox.SetCountdownTime", 0) == 0) countdown.push_back(call);
    }
  }
  // 9.5 + 0.9 still shows 10; 9.0 shows 9; ... 0.5 shows 1; then -1.
  std::vector<std::string> expected;
  // Starts at 9 because 10 was sent when the dialog opened. A number is sent only when it changes:
  // 9.0 and 8.5 left both show 9, which gives one call for two updates.
  for (int shown = 9; shown >= 1; --shown)
    expected.push_back("DialogBox.SetCountdownTime(" + std::to_string(shown) + ")");
  expected.push_back("DialogBox.SetCountdownTime(-1)");
  EXPECT_EQ(countdown, expected);
  EXPECT_FALSE(screen.KeepDialogOpen());
  EXPECT_EQ(display.configuration.selection.mode, 1u) << "put back";
  // The working copy goes back as well, so choosing mode 0 again below counts as a new change.
  EXPECT_EQ(screen.WorkingDisplay().selection.mode, 1u);
  EXPECT_TRUE(machine.byName.empty());
  EXPECT_TRUE(telemetry.reports.empty());

  Uint(screen, 2, 0);
  Uint(screen, 23, 3);
  TreeFrame();
  Deliver(screen.Binding(), "Save", {});
  const std::vector<std::string> asked = TreeFrame();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "DialogBox.SetCountdownTime(15)");
  ReadinessReporter reporter(true);
  EXPECT_FALSE(screen.IsReadyToDestroy(reporter)) << "while the question is open";
  // Item id 1 is the "Yes" entry of the dialog data above. The commit happens during the event,
  // while the dialog itself stays open until the next Update, so the screen must not be destroyed
  // in between.
  Deliver(screen.DialogBinding(), "ItemSelected", {UIValue::MakeInt(1)});
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
  EXPECT_EQ(telemetry.reports.size(), 1u);
  EXPECT_EQ(display.configuration.selection.mode, 0u);
  screen.Update(0.016f);
  EXPECT_FALSE(screen.KeepDialogOpen()) << "closed in the frame after the answer";
  EXPECT_TRUE(screen.IsReadyToDestroy(reporter));
  screen.StopAll();
}

// A dialog movie without the countdown call cannot ask: the display change
// stands and is committed at once, and the dialog's movie is closed again.
TEST_F(GraphicsOptionsTest, WithoutADialogToAskWithTheDisplayChangeStands) {
  // Has to happen before the screen is created, so that the dialog movie is missing the call from
  // the beginning.
  loader.log.members.erase("SetCountdownTime");
  *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({2, 23}).data(), 6);
  Open(screen);
  Uint(screen, 2, 0);
  TreeFrame();
  Deliver(screen.Binding(), "Save", {});
  EXPECT_FALSE(screen.KeepDialogOpen());
  EXPECT_EQ(display.configuration.selection.mode, 0u) << "kept";
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
  EXPECT_EQ(telemetry.reports.size(), 1u);
  // The dialog is opened and closed within one frame and gets neither SetData nor Show, so the
  // player sees no question.
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"DialogBox.Open()", "DialogBox.Close()"})) << "nothing shown";
  screen.StopAll();
}

// Closing the screen while the question waits answers "No" first; an
// answer other than 0 and 1 only closes the question.
TEST_F(GraphicsOptionsTest, ClosingUnansweredPutsTheDisplayBack) {
  GraphicOptionsScreenActivity screen(&graphicsOwner, Record({2}).data(), 6);
  Open(screen);
  Uint(screen, 2, 0);
  Deliver(screen.Binding(), "Save", {});
  ASSERT_TRUE(screen.KeepDialogOpen());
  // Id 5 belongs to neither entry. The question closes, the new mode stays on the display, and
  // nothing is committed.
  Deliver(screen.DialogBinding(), "ItemSelected", {UIValue::MakeInt(5)});
  EXPECT_EQ(display.configuration.selection.mode, 0u) << "5 neither keeps nor undoes";
  screen.Update(0.016f);
  EXPECT_FALSE(screen.KeepDialogOpen());

  // Since the unknown answer committed nothing, the mode still differs from the committed one and
  // saving asks again.
  Deliver(screen.Binding(), "Save", {});
  ASSERT_TRUE(screen.KeepDialogOpen());
  screen.StopAll();
  EXPECT_FALSE(screen.KeepDialogOpen());
  // The mode returns to 1, the committed one from the opening, and not to the 0 that was showing
  // when the second question appeared.
  EXPECT_EQ(display.configuration.selection.mode, 1u) << "put back by the closing";
  EXPECT_TRUE(telemetry.reports.empty());
}

// A record whose rows lie outside the arena leaves the screen not ready.
TEST_F(GraphicsOptionsTest, ABadRecordIsNotReady) {
  // The header is well formed, with the usual type id and six words. Only the reference to the
  // three rows is bad, as it lies near the top of the 32-bit range.
  const std::vector<uint32_t>& block = Block({0xa131277cu, Text("T"), 0xfffffff0u, 3, 0, 0});
  GraphicOptionsScreenActivity screen(&graphicsOwner, block.data(), 6);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(screen.IsReadyToStart(reporter));
  // The reason has to be readable in the reporter's text too, since a bare "not ready" would look
  // like a screen still loading. The screen is not started, so there is nothing to stop.
  EXPECT_NE(
      std::string(reporter.Text().Text()).find("Graphics options record: its 3 rows do not lie in the resource arena"),
      std::string::npos);
}

}  // namespace
}  // namespace graphics_options_test
