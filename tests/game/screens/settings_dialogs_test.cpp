/*
 * Checks two kinds of dialog activity: the one that detects display and graphics settings, and the
 * notices for head-mounted displays. The first two tests call the mode and rate choice directly;
 * the others start an activity, answer its dialog through a queued "ItemSelected" and run
 * FrameUpdate by hand. Fakes stand behind the owner and log what the activity asks of the display,
 * the presets and the headset. An answer takes effect in steps, so the tests check the state
 * between frames as well as at the end.
 */
#include "game/screens/settings_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/head_mounted_display.h"
#include "screen_test_fixture.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"

namespace settings_dialogs_test {
namespace {

using screens_test::ScreenTest;

// One rate of 60/1 unless told otherwise, so cases about size can give just width and height.
DisplayOutputMode Mode(uint32_t width, uint32_t height, bool skipped = false,
                       std::vector<DisplayModeRate> rates = {{60, 1}}) {
  DisplayOutputMode mode;
  mode.width = width;
  mode.height = height;
  mode.skipped = skipped;
  mode.rates = std::move(rates);
  return mode;
}

// The largest mode that is not skipped sets the aspect to match and is itself taken when the
// wanted height is above it. Otherwise the choice is made among the modes below it, and it is not
// used as a fallback when none of those fits.
TEST(DetectedModeTest, TheSmallestModeTallEnoughNearestTheLargestAspectWins) {
  struct Case {
    const char* name;
    std::vector<DisplayOutputMode> modes;
    uint32_t minimumHeight;
    int32_t chosen;
  };
  // In the aspect case, 1280x1024 is 1.25 while 1280x720 and 1920x1080 are both about 1.78, so
  // index 1 wins although index 0 is tall enough. With 720 and 1440 and a wanted height of 1080,
  // 720 is too low and 1440 is the largest, so the answer is -1.
  const Case cases[] = {
      {"only 1080 is tall enough below 1440", {Mode(1280, 720), Mode(1920, 1080), Mode(2560, 1440)}, 1080, 1},
      {"taller than every mode: the largest", {Mode(1280, 720), Mode(1920, 1080), Mode(2560, 1440)}, 2160, 2},
      {"the largest is taller, nothing below fits", {Mode(1280, 720), Mode(2560, 1440)}, 1080, -1},
      {"equally good modes: the smallest", {Mode(1280, 720), Mode(1600, 900), Mode(1920, 1080)}, 720, 0},
      {"the aspect decides", {Mode(1280, 1024), Mode(1280, 720), Mode(1920, 1080)}, 720, 1},
      {"a skipped largest mode is passed over", {Mode(1280, 720), Mode(1920, 1080), Mode(2560, 1440, true)}, 720, 0},
      {"a skipped mode below is never chosen", {Mode(1280, 720), Mode(1920, 1080, true), Mode(2560, 1440)}, 1080, -1},
      {"every mode skipped", {Mode(1280, 720, true), Mode(1920, 1080, true)}, 720, -1},
      {"no modes", {}, 1080, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is an index into the list, or -1 for no choice.
    EXPECT_EQ(ChooseDetectedMode(c.modes, c.minimumHeight), c.chosen);
  }
}

TEST(DetectedModeTest, TheNewModeKeepsTheRateOrTheHighestBelowIt) {
  // The rates are out of order on purpose, so the search cannot rely on sorting: 75 is the highest
  // but stands last.
  const DisplayOutputMode mode = Mode(1920, 1080, false, {{60, 1}, {59940, 1000}, {50, 1}, {75, 1}});
  struct Case {
    DisplayModeRate current;
    uint32_t rate;
  };
  // For 144 the highest rate below it is 75, at index 3. Nothing lies at or below 24, so the first
  // rate is taken, and a zero denominator gives the first one too.
  const Case cases[] = {
      {{60, 1}, 0},  {{59940, 1000}, 1},
      {{144, 1}, 3}, {{60000, 1001}, 1},  // not the same fraction: 59.940 lies just below 59.94006
      {{24, 1}, 0},  {{60, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current.numerator) + "/" + std::to_string(c.current.denominator));
    EXPECT_EQ(MatchingDisplayRate(mode, c.current), c.rate);
  }
  // A mode without rates still gives index 0, so the caller must not take the result as proof that
  // such a rate exists.
  EXPECT_EQ(MatchingDisplayRate(Mode(800, 600, false, {}), {60, 1}), 0u);
}

// A display that logs the changes asked of it. The fields choose how it answers, and the defaults
// describe a detection that is due and succeeds.
struct Display final : IDisplaySettings {
  bool IsSettingsDetectionPending() const override { return pending; }
  bool HasOwnDisplayMode() const override { return ownMode; }
  std::vector<DisplayOutputMode> GetOutputModes() const override { return modes; }
  DisplayModeSelection GetDisplaySelection() const override { return selection; }
  bool SetDisplaySelection(const DisplayModeSelection& chosen, bool apply) override {
    calls.push_back("SetDisplaySelection(" + std::to_string(chosen.mode) + ", " + std::to_string(chosen.rate) +
                    (apply ? ", apply)" : ")"));
    // The selection changes only when the fake is told to succeed, so a failed change leaves the
    // old mode in place, as the return value says.
    if (applies) selection = chosen;
    return applies;
  }
  bool ApplyDisplayConfiguration() override {
    calls.push_back("ApplyDisplayConfiguration");
    return true;
  }
  bool DetectHardwarePreset(oStringA* name, uint32_t* heightLimit) override {
    // Null means that nothing was detected, and the outputs stay as they were. An empty string is
    // still a detection, with an empty name.
    if (preset == nullptr) return false;
    *name = oStringA(preset);
    *heightLimit = limit;
    return true;
  }
  bool pending = true;
  bool ownMode = false;
  bool applies = true;
  const char* preset = "Low";
  uint32_t limit = 1080;
  // With the limit 1080 the choice is index 1, since 720 is too low and 1440 is the largest. The
  // current rate is 60/1, which stands second in that mode, so the expected selection is mode 1,
  // rate 1. The other order of rates in the first mode makes a copied index visible.
  std::vector<DisplayOutputMode> modes{Mode(1280, 720, false, {{60, 1}, {50, 1}}),
                                       Mode(1920, 1080, false, {{50, 1}, {60, 1}}), Mode(2560, 1440)};
  // The third value is the mode index and the fourth the rate index, so this is 2560x1440 at its
  // first rate.
  DisplayModeSelection selection{0, 0, 2, 0};
  std::vector<std::string> calls;
};

// A null preset pointer stands for running without graphics presets. Changes are counted, so a
// test can tell one report from two.
struct PresetAccess final : IGraphicsPresetAccess {
  uint32_t GetInterfaceId() const override { return 0; }
  bool IsValid() const override { return true; }
  GraphicsPresets* GetGraphicsPresets() const override { return presets; }
  void SetOptionsChanged() override { ++changes; }
  GraphicsPresets* presets = nullptr;
  int changes = 0;
};

// Answers for the display and the presets itself, even when those are null, and passes other
// lookups to the shared owner. A null set by a test is therefore what the activity sees.
class SettingsOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IDisplaySettings>()) return display;
    if (id == InterfaceIdFor<IGraphicsPresetAccess>()) return graphics;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  IDisplaySettings* display = nullptr;
  IGraphicsPresetAccess* graphics = nullptr;
};

class DetectSettingsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("DialogBox");
    loader.log.members = {"SetCountdownTime", "SetData", "SetItemSelectability", "Show"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    // The test's name and the process id keep tests that run side by side out of each other's
    // files.
    folder = std::filesystem::path(testing::TempDir()) /
             ("detect_settings_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
              std::to_string(getpid()));
    // Leftovers of an earlier run with the same name would be loaded as presets, so the folder is
    // emptied first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Graphics");
    // The file system is shared by the whole process. It is started here if nobody has done so,
    // and the flag makes TearDown shut down just what this fixture started.
    if (!oFileSystem::IsStarted()) {
      ASSERT_TRUE(oFileSystem::StartUp(true));
      startedFiles = true;
    }
    presets = std::make_unique<GraphicsPresets>(oStringA(folder.string().c_str()));
    const uint32_t counts[QualityOptions::kFeatureCount] = {};
    ASSERT_TRUE(presets->LoadPresets(counts));  // the folder, empty: "Custom" alone
    // Added after loading, since the load fills the list from the folder. "High" is made current
    // so that a change to the detected "Low" can be seen.
    for (const char* name : {"High", "Low"}) presets->Folder().presets.push_back({oStringA(name), true, {}});
    presets->SelectPresetByName("High");
    access.presets = presets.get();
    settingsOwner.inner = &owner;
    settingsOwner.display = &display;
    settingsOwner.graphics = &access;
  }
  void TearDown() override {
    // The presets go before the file system they work with, and the folder is removed after both.
    presets.reset();
    if (startedFiles) oFileSystem::ShutDown();
    std::filesystem::remove_all(folder);
    ScreenTest::TearDown();
  }
  // Ready, started; the calls of the frame after the start.
  std::vector<std::string> Start(DetectSettingsActivity& detect) {
    // The function returns a value, so a failed wait is recorded here without ending the test.
    EXPECT_NO_FATAL_FAILURE(WaitReady(detect));
    TreeFrame();
    detect.StartAll();
    return TreeFrame();
  }
  // The item is the id from the dialog's list: 0 is "No" and 1 is "Yes" in the question, while 0
  // is "OK" in the result. The handler has run by the time this returns.
  void Select(DetectSettingsActivity& detect, int32_t item) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(1);
    arguments->Append(UIValue::MakeInt(item));
    UIMovieInterface* movie = detect.Binding().Interface();
    // Reports a missing movie as a test failure instead of calling through null.
    ASSERT_NE(movie, nullptr);
    movie->QueueGameEvent(oSymbol(oStringA("ItemSelected")), UIValueRef(arguments));
    movie->DeliverGameEvents();
  }
  // The full SetData call of the result dialog. The text is the one part that varies; there is a
  // single "OK" item with id 0.
  std::string Result(const char* dialog) {
    return std::string("DialogBox.SetData({title: \"$DIALOG_TITLE_detect_settings;\", dialog: \"") + dialog +
           "\", defaultItem: 0, showWaitAnim: 0, items: [{label: \"$DIALOG_OK;\", id: 0, selectable: true}], "
           "embiggen: false})";
  }

  Display display;
  PresetAccess access;
  SettingsOwner settingsOwner;
  std::filesystem::path folder;
  std::unique_ptr<GraphicsPresets> presets;
  bool startedFiles = false;
};

// "Yes": the mode for the preset's height is chosen with its matching rate,
// the preset becomes current, is applied and saved, the display applied;
// the result names the mode; "OK" closes and leaves the list.
TEST_F(DetectSettingsTest, YesAppliesTheDetectedPresetAndShowsTheResult) {
  // This activity takes no parameters, so it gets no record and a count of 0.
  DetectSettingsActivity detect(&settingsOwner, nullptr, 0);
  EXPECT_EQ(Start(detect), (std::vector<std::string>{
                               "DialogBox.Open()",
                               "DialogBox.SetData({title: \"$DIALOG_TITLE_detect_settings;\", dialog: "
                               "\"$DIALOG_detect_settings;\", defaultItem: 0, showWaitAnim: 0, items: [{label: "
                               "\"$DIALOG_No;\", id: 0, selectable: true}, {label: \"$DIALOG_Yes;\", id: 1, "
                               "selectable: true}], embiggen: false})",
                               "DialogBox.Show()",
                           }));
  EXPECT_TRUE(detect.QuestionShowing());
  EXPECT_TRUE(detect.InUpdateList());
  EXPECT_STREQ(detect.PresetName().Text(), "Low");

  Select(detect, 1);
  EXPECT_TRUE(detect.Done());
  // 1440 lines now; 1080 is the mode for the preset, its 60 Hz the second.
  EXPECT_EQ(display.calls, (std::vector<std::string>{"SetDisplaySelection(1, 1, apply)", "ApplyDisplayConfiguration"}));
  ASSERT_NE(presets->CurrentEntry(), nullptr);
  EXPECT_STREQ(presets->CurrentEntry()->name.Text(), "Low");
  EXPECT_EQ(access.changes, 1);
  // Opening the options again from the folder shows that they reached the disk and not just
  // memory.
  XmlDocument saved;
  const XmlElement* root = nullptr;
  EXPECT_TRUE(presets->OpenOptionsDocument(saved, &root)) << "the options were saved";
  EXPECT_TRUE(std::filesystem::exists(folder / "Graphics" / "Custom.fxcfg"));
  EXPECT_TRUE(TreeFrame().empty()) << "the result waits for the frame";

  // The answer has been applied already; this frame puts up the result. False means that the
  // activity wants further frames.
  EXPECT_FALSE(detect.FrameUpdate(0.016f));
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{
                             Result("$DIALOG_detect_settings_preset_Low:#xres=1920:#yres=1080;"),
                             "DialogBox.Show()",
                         }));
  EXPECT_FALSE(detect.FrameUpdate(0.016f)) << "not answered yet";
  detect.Binding().Interface()->SetShown(true);  // the movie shows until it has played its close
  Select(detect, 0);
  // True ends the updates, but the activity must not be destroyed yet: IsReadyToDestroy holds it
  // back until the movie is no longer shown.
  EXPECT_TRUE(detect.FrameUpdate(0.016f));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(detect.IsReadyToDestroy(reporter)) << "the movie plays its close";
  EXPECT_TRUE(detect.IsBlocking());
  // The reason names the movie and its phase, so a stuck screen can be traced to what it waits
  // for.
  EXPECT_NE(std::string(reporter.Text().Text()).find("Delayed by UI movie 'DialogBox' (Closing)"), std::string::npos);
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"DialogBox.Close()"}));
  detect.Binding().Interface()->SetShown(false);
  EXPECT_TRUE(detect.IsReadyToDestroy(reporter)) << "closed";
  EXPECT_FALSE(detect.DialogOpen());
  EXPECT_FALSE(detect.InUpdateList());
  EXPECT_EQ(access.changes, 1) << "OK applies nothing";
  detect.StopAll();
}

// "No" closes at the next frame and changes nothing.
TEST_F(DetectSettingsTest, NoClosesWithoutChangingAnything) {
  DetectSettingsActivity detect(&settingsOwner, nullptr, 0);
  // Three calls: Open, SetData and Show.
  ASSERT_EQ(Start(detect).size(), 3u);
  Select(detect, 0);
  // Ends at the first frame after the answer, as "No" has no result dialog to wait for.
  EXPECT_TRUE(detect.FrameUpdate(0.016f));
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"DialogBox.Close()"}));
  EXPECT_FALSE(detect.DialogOpen());
  EXPECT_FALSE(detect.InUpdateList());
  EXPECT_TRUE(display.calls.empty());
  EXPECT_EQ(access.changes, 0);
  EXPECT_STREQ(presets->CurrentEntry()->name.Text(), "High");
  detect.StopAll();
}

// Without a pending detection the start shows nothing and joins no list.
TEST_F(DetectSettingsTest, NothingHappensWhenNoDetectionIsDue) {
  display.pending = false;
  DetectSettingsActivity detect(&settingsOwner, nullptr, 0);
  // Not even Open is called, so the movie stays unopened although it was loaded.
  EXPECT_TRUE(Start(detect).empty());
  EXPECT_FALSE(detect.DialogOpen());
  EXPECT_FALSE(detect.InUpdateList());
  detect.StopAll();
}

// The result without a resolution, and which preset ends up current.
TEST_F(DetectSettingsTest, TheResultNamesNoResolutionWhenNoModeWasApplied) {
  struct Case {
    const char* name;
    const char* preset;  // null: the detection names none
    bool ownMode, applies;
    uint32_t limit, currentMode;
    const char* dialog;
    const char* current;  // null: the built-in record
    std::vector<std::string> calls;
  };
  // A limit of 0 leaves the mode alone, so no selection is logged. In the third case, the limit
  // 1080 leads to mode 1, which is already current, so nothing is selected either. When the change
  // fails, the attempt is logged but the text still names no resolution. The configuration is
  // applied in every case.
  const Case cases[] = {
      {"no preset detected",
       nullptr,
       false,
       true,
       0,
       2,
       "$DIALOG_detect_settings_preset_High_nores;",
       "High",
       {"ApplyDisplayConfiguration"}},
      {"the player's own mode",
       "Low",
       true,
       true,
       1080,
       2,
       "$DIALOG_detect_settings_preset_Low_nores;",
       "Low",
       {"ApplyDisplayConfiguration"}},
      {"the mode is already the one",
       "Low",
       false,
       true,
       1080,
       1,
       "$DIALOG_detect_settings_preset_Low_nores;",
       "Low",
       {"ApplyDisplayConfiguration"}},
      {"the mode could not be applied",
       "Low",
       false,
       false,
       1080,
       2,
       "$DIALOG_detect_settings_preset_Low_nores;",
       "Low",
       {"SetDisplaySelection(1, 1, apply)", "ApplyDisplayConfiguration"}},
      {"a preset the folder lacks",
       "Ultra",
       false,
       true,
       0,
       2,
       "$DIALOG_detect_settings_preset_Ultra_nores;",
       nullptr,
       {"ApplyDisplayConfiguration"}},
      {"an empty name",
       "",
       false,
       true,
       0,
       2,
       "$DIALOG_detect_settings_preset__nores;",
       nullptr,
       {"ApplyDisplayConfiguration"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    display.preset = c.preset;
    display.ownMode = c.ownMode;
    display.applies = c.applies;
    display.limit = c.limit;
    // One fake serves all the cases, so its selection and its log are set back for each of them,
    // as is the current preset below.
    display.selection = {0, 0, c.currentMode, 0};
    display.calls.clear();
    presets->SelectPresetByName("High");
    DetectSettingsActivity detect(&settingsOwner, nullptr, 0);
    ASSERT_EQ(Start(detect).size(), 3u);
    Select(detect, 1);
    EXPECT_EQ(display.calls, c.calls);
    // A name that the folder lacks still appears in the text, while the current index becomes -1
    // and no folder entry is current.
    if (c.current == nullptr) {
      EXPECT_EQ(presets->CurrentIndex(), -1);
    } else {
      ASSERT_NE(presets->CurrentEntry(), nullptr);
      EXPECT_STREQ(presets->CurrentEntry()->name.Text(), c.current);
    }
    // The result dialog is put up by the frame after the answer, not by the answer itself.
    detect.FrameUpdate(0.016f);
    EXPECT_EQ(TreeFrame(), (std::vector<std::string>{Result(c.dialog), "DialogBox.Show()"}));
    detect.StopAll();
    EXPECT_FALSE(detect.DialogOpen());
    // Drops the calls made by stopping, so the next case starts with an empty log.
    TreeFrame();
  }
}

// Without graphics presets (headless) the display is still applied and the
// result still shown; the detection is not marked done.
TEST_F(DetectSettingsTest, WithoutPresetsOnlyTheDisplayIsApplied) {
  access.presets = nullptr;
  DetectSettingsActivity detect(&settingsOwner, nullptr, 0);
  // The question does not depend on the presets, so it is shown in full.
  ASSERT_EQ(Start(detect).size(), 3u);
  Select(detect, 1);
  EXPECT_FALSE(detect.Done());
  EXPECT_EQ(access.changes, 0);
  EXPECT_EQ(display.calls.back(), "ApplyDisplayConfiguration");
  detect.FrameUpdate(0.016f);
  // SetData and Show: the movie is already open, so the result needs no second Open.
  EXPECT_EQ(TreeFrame().size(), 2u);
  detect.StopAll();
}

// A headset whose notices stay pending until they are acknowledged. The fixed value and the five
// seconds are what the tests look for in the activity.
struct Headset final : IHeadMountedDisplayNotices {
  bool IsDeviceReady() const override { return ready; }
  bool IsActive() const override { return active; }
  // The notice number indexes the two flags, so it must be 0 or 1. When the notice is not pending,
  // the outputs are left alone.
  bool GetNotice(uint32_t notice, uint64_t* value, float* seconds) const override {
    if (!pending[notice]) return false;
    *value = 0x1122334455667788ull;
    *seconds = 5.0f;
    return true;
  }
  // Clearing the flag makes the next GetNotice fail, and that is what lets the dialog close.
  void AcknowledgeNotice(uint32_t notice) override {
    acknowledged.push_back(notice);
    pending[notice] = false;
  }
  bool ready = true;
  bool active = false;
  bool pending[2] = {true, true};
  std::vector<uint32_t> acknowledged;
};

// Answers for the headset and the presets itself and passes the rest on. A null headset is
// returned as null and not looked up further, which gives the case without display support.
class NoticeOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IHeadMountedDisplayNotices>()) return headset;
    if (id == InterfaceIdFor<IGraphicsPresetAccess>()) return graphics;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  IHeadMountedDisplayNotices* headset = nullptr;
  IGraphicsPresetAccess* graphics = nullptr;
};

class HeadMountedNoticeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("DialogBox");
    loader.log.members = {"SetCountdownTime", "SetData", "SetItemSelectability", "Show"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    // The presets are not loaded in these tests; they serve to carry the display options, so the
    // folder name does not matter.
    presets = std::make_unique<GraphicsPresets>(oStringA("unused"));
    access.presets = presets.get();
    noticeOwner.inner = &owner;
    noticeOwner.headset = &headset;
    noticeOwner.graphics = &access;
  }
  void TearDown() override {
    presets.reset();
    ScreenTest::TearDown();
  }
  // The dialog has "OK" as its one item, so the answer is item 0.
  void Select(HeadMountedNoticeActivity& notice) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(1);
    arguments->Append(UIValue::MakeInt(0));
    notice.Binding().Interface()->QueueGameEvent(oSymbol(oStringA("ItemSelected")), UIValueRef(arguments));
    notice.Binding().Interface()->DeliverGameEvents();
  }

  Headset headset;
  PresetAccess access;
  NoticeOwner noticeOwner;
  std::unique_ptr<GraphicsPresets> presets;
};

// A notice shows only with a ready device, a head-mounted stereo mode or an
// active display, and a notice that applies.
TEST_F(HeadMountedNoticeTest, TheNoticeStartsOnlyWhenItApplies) {
  struct Case {
    const char* name;
    bool service, ready, active;
    int32_t stereo;
    bool pending, shown;
  };
  // Modes 3 and 4 are enough without an active display, and an active display is enough in mode 0.
  // Mode 2 without one shows nothing. A missing service, a device not ready or a notice not
  // pending rules the dialog out whatever the rest says.
  const Case cases[] = {
      {"stereo mode 3", true, true, false, 3, true, true},
      {"stereo mode 4", true, true, false, 4, true, true},
      {"an active display in mode 0", true, true, true, 0, true, true},
      {"no display support", false, true, true, 3, true, false},
      {"a device not ready", true, false, true, 3, true, false},
      {"side by side, not active", true, true, false, 2, true, false},
      {"no notice", true, true, true, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    noticeOwner.headset = c.service ? &headset : nullptr;
    headset.ready = c.ready;
    headset.active = c.active;
    // This activity reads notice 0; the flag of the other one stays set and must not make it
    // start.
    headset.pending[0] = c.pending;
    presets->displayOptions.stereoMode = c.stereo;
    OculusDirectModeMessageActivity notice(&noticeOwner, nullptr, 0);
    notice.StartAll();
    EXPECT_EQ(notice.InUpdateList(), c.shown);
    EXPECT_EQ(notice.OpenDeferred(), c.shown) << "its movie is still loading";
    // Frame loads the movie and FrameUpdate opens the dialog once it is ready; the step of 0
    // leaves the countdown untouched. When nothing was started the opening is not deferred and the
    // loop is skipped.
    for (int i = 0; i < 10 && notice.OpenDeferred(); ++i) {
      Frame();
      notice.FrameUpdate(0.0f);
    }
    EXPECT_EQ(notice.DialogOpen(), c.shown);
    if (c.shown) {
      // The value comes from GetNotice, so the activity has kept what the headset gave it.
      EXPECT_EQ(notice.NoticeValue(), 0x1122334455667788ull);
    }
    notice.StopAll();
    TreeFrame();
  }
}

// "OK" acknowledges the notice; once the display no longer reports it the
// dialog closes and the activity leaves its list. The warning has its own
// texts.
TEST_F(HeadMountedNoticeTest, OkAcknowledgesAndTheDialogClosesWhenTheNoticeIsGone) {
  presets->displayOptions.stereoMode = 3;
  OculusWarningActivity warning(&noticeOwner, nullptr, 0);
  warning.StartAll();
  EXPECT_TRUE(warning.OpenDeferred()) << "the movie is not ready yet";
  EXPECT_TRUE(warning.IsBlocking());
  for (int i = 0; i < 10 && !warning.DialogOpen(); ++i) {
    Frame();
    warning.FrameUpdate(0.0f);
  }
  ASSERT_TRUE(warning.DialogOpen());
  const std::vector<std::string> shown = TreeFrame();
  ASSERT_GE(shown.size(), 2u);
  // Counted from the end because other calls, such as Open, may come before these two.
  EXPECT_EQ(shown[shown.size() - 2],
            "DialogBox.SetData({title: \"$DIALOG_oculus_warning_title;\", dialog: \"$DIALOG_oculus_warning_dialog;\", "
            "defaultItem: 0, showWaitAnim: 0, items: [{label: \"$DIALOG_OK;\", id: 0, selectable: true}], embiggen: "
            "true})");
  EXPECT_EQ(shown.back(), "DialogBox.Show()");
  // The notice gives 5 seconds: 5 - 2 leaves 3, and taking 4 more would give -1, which is held at
  // 0. Reaching 0 does not close the dialog; the updates still return false.
  EXPECT_FALSE(warning.FrameUpdate(2.0f));
  EXPECT_FLOAT_EQ(warning.Remaining(), 3.0f);
  EXPECT_FALSE(warning.FrameUpdate(4.0f));
  EXPECT_FLOAT_EQ(warning.Remaining(), 0.0f) << "never below 0";
  Select(warning);
  // Closing takes two frames after "OK": by the end of this one the notice has been acknowledged
  // and the dialog is still open, and the next one finds the notice gone and closes.
  EXPECT_FALSE(warning.FrameUpdate(0.1f));
  EXPECT_EQ(headset.acknowledged, (std::vector<uint32_t>{IHeadMountedDisplayNotices::kWarning}));
  EXPECT_TRUE(warning.DialogOpen());
  EXPECT_TRUE(warning.FrameUpdate(0.1f));
  EXPECT_FALSE(warning.DialogOpen());
  EXPECT_FALSE(warning.InUpdateList());
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"DialogBox.Close()"}));
  // Still one entry, so closing did not acknowledge the notice a second time.
  EXPECT_EQ(headset.acknowledged.size(), 1u);
  warning.StopAll();
}

}  // namespace
}  // namespace settings_dialogs_test
