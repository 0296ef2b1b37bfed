/*
 * Drives the language and audio options screens against in-memory settings, and checks the rows
 * they send to the movie and the calls they make when the player changes, saves or cancels. A test
 * builds a screen on the fixture's owner, usually with a record of words for its texts, waits
 * until it is ready and starts it. TreeFrame returns the calls the movie received, and Deliver
 * sends a message back the other way. The outcome is then read from shared recorders: the
 * commanders' languages, the audio calls and the state machine's names. Those recorders
 * accumulate, so a test clears them between steps.
 */
#include "game/screens/options_screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "engine/startup_resources/stellar_resource_manager.h"

#include "engine/ui/ui_movie_interface.h"
#include "game/audio/audio_settings_component.h"
#include "screen_test_fixture.h"

namespace {

using screens_test::ScreenTest;

// Start-up resources that report themselves started and loaded, so a screen has nothing to wait
// for here. The language list is the one part with content; the tests fill or empty it before they
// build a screen.
struct Groups final : IStellarResourceGroups {
  bool IsStarted() const override { return true; }
  bool IsReleased() const override { return false; }
  ResourceOverlayNode* GetGroup(uint32_t) const override { return nullptr; }
  const char* GetGroupName(uint32_t) const override { return ""; }
  bool AllGroupsLoaded() const override { return true; }
  const oArray<StartupLanguagePair>& GetMainList() const override { return list; }
  void SetLanguage(const oStringA&) override {}
  bool IsLanguageLoaded() const override { return true; }
  oArray<StartupLanguagePair> list;
};

// The audio settings' "Custom" values and every call made on them.
struct AudioSettings final : IAudioSettings {
  bool IsReady() const override { return true; }
  // Copies the values out and logs the call. What a screen then edits is its own copy, and custom
  // stays as it was until SetCustom.
  void GetCustom(AudioSettingsValues& values) override {
    values = custom;
    calls.push_back("GetCustom");
  }
  // Replaces the whole record, so a test can read in custom exactly what the screen handed over.
  // The order of the entries in calls is part of what the tests compare.
  void SetCustom(const AudioSettingsValues& values) override {
    custom = values;
    calls.push_back("SetCustom");
  }
  void ApplyCustom() override { calls.push_back("ApplyCustom"); }
  void Reload() override { calls.push_back("Reload"); }
  void ReloadAndApply() override { calls.push_back("ReloadAndApply"); }
  void Save() override { calls.push_back("Save"); }
  // Voice listeners are neither kept nor logged, so attaching one leaves no trace in calls.
  void AttachVoiceListener(IShipVoiceSettingsListener*) override {}
  IShipVoiceSettingsListener* DetachVoiceListener(IShipVoiceSettingsListener*) override { return nullptr; }
  AudioSettingsValues custom;
  std::vector<std::string> calls;
};

// The owner the screens are built on. It puts the test's own resource groups and audio settings in
// front of the fixture's ordinary owner, which answers the other lookups.
class LanguageOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The two ids handled here return their pointer even when it is null, without falling through to
  // inner. Setting audio to null therefore makes the interface absent for the screen. The other
  // ids dereference inner unchecked, so it must be set before the first lookup.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IStellarResourceGroups>()) return groups;
    if (id == InterfaceIdFor<IAudioSettings>()) return audio;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  IStellarResourceGroups* groups = nullptr;
  IAudioSettings* audio = nullptr;
};

// Fixture for both screens, which share the one "OptionsScreen" movie definition. Its members
// outlive the screens, since those are locals of the tests, so the raw pointers wired up in SetUp
// stay good for a screen's whole life.
class OptionsScreensTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("OptionsScreen");
    // The movie functions the log is told of. The tests compare whole call lists, in which SetData
    // and Show appear as text.
    loader.log.members = {"DisplayInfo", "ReleaseBindingLock", "SetData",     "SetItemSelectable",
                          "Show",        "UpdateData",         "UpdateOption"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
    owner.commanders = &commanders;
    // The order matters: the screen speaks of languages by index, so "English/UK" is 0 and
    // "Deutsch" is 1 throughout the tests, and 2 or more is past the end.
    for (const char* name : {"English/UK", "Deutsch"}) {
      StartupLanguagePair pair;
      pair.name = oStringA(name);
      pair.folder = oStringA(name);
      groups.list.Append(pair);
    }
    languageOwner.inner = &owner;
    languageOwner.groups = &groups;
    languageOwner.audio = &audio;
  }
  // Empties the table and the list while the base fixture is still up. They are members, so left
  // alone they would release their contents in the destructor, after ScreenTest::TearDown has run.
  void TearDown() override {
    const GenericParamTable empty;
    params.Assign(empty);
    groups.list.Clear();
    ScreenTest::TearDown();
  }
  // Sends a message as the movie would, with the values in the order given; for an option change
  // that is the row's id, then the new value. The event is queued and delivered before this
  // returns, so a test can check the effect on the next line.
  void Deliver(UiScreenActivity& screen, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    screen.Binding().Interface()->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    screen.Binding().Interface()->DeliverGameEvents();
  }

  GenericParamTable params;
  screens_test::Commanders commanders;
  Groups groups;
  AudioSettings audio;
  LanguageOwner languageOwner;
};

// The chosen language goes to the commander and the flow changes language;
// a choice past the list changes nothing; "Cancel" goes back by name.
TEST_F(OptionsScreensTest, TheLanguageScreenSavesTheChosenLanguageAndCancelReturns) {
  // Null and 0 mean no record: the screen has no title or row text here, yet it starts and handles
  // messages.
  LocalisationOptionsScreenActivity screen(&languageOwner, nullptr, 0);
  ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
  screen.StartAll();
  EXPECT_TRUE(screen.Listening());
  // The list holds two languages, so 5 is past its end. The screen still remembers the 5, and it
  // is Save that finds no such entry and neither stores a language nor leaves. The id 3 here and
  // the id 0 further down are both accepted, so the choice does not depend on the row's id.
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(3), UIValue::MakeUInt(5)});
  EXPECT_EQ(screen.SelectedLanguage(), 5u);
  Deliver(screen, "Save", {});
  EXPECT_TRUE(commanders.languages.empty());
  EXPECT_TRUE(machine.byName.empty());
  // Index 1 is "Deutsch". Saving it does two things: the name goes to the commander, and the flow
  // is asked for "Change Language".
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(1)});
  Deliver(screen, "Save", {});
  EXPECT_EQ(commanders.languages, (std::vector<std::string>{"Deutsch"}));
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Change Language"}));

  // Without "OptionsBackState" the screen stays; with it, it goes there.
  machine.byName.clear();
  // No "OptionsBackState" has been set yet, so there is no name to go to and the request list
  // stays empty.
  Deliver(screen, "Cancel", {});
  EXPECT_TRUE(machine.byName.empty());
  *params.GetOrInsertText("OptionsBackState") = oStringA("Title");
  Deliver(screen, "Cancel", {});
  Deliver(screen, "BoolOptionChanged", {UIValue::MakeInt(4), UIValue::MakeBool(true)});  // not handled here
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Title"}));
  // Listening follows StartAll and StopAll: the first turns it on, the second off again.
  screen.StopAll();
  EXPECT_FALSE(screen.Listening());
}

// Shown, the language screen lists the start-up languages in one combo row
// at the player's language (ignoring case; else the first), and saving
// without a choice keeps that language.
TEST_F(OptionsScreensTest, TheLanguageScreenShowsTheLanguagesAtThePlayersOne) {
  // The record in order: the class key, the title, the row's callback id and the row's label. The
  // 21 comes back below as callbackID, which shows that the id is taken from the record.
  const std::vector<uint32_t>& block = Block({0x5c1f8e00u, Text("$MENU_options_language;"), 21, Text("$L;")});
  struct Case {
    const char* current;
    uint32_t shown;
    const char* saved;
  };
  // "deutsch" matches entry 1 despite its case, and what gets saved is the list's spelling,
  // "Deutsch". "Klingon" matches nothing and falls back to entry 0, so saving stores "English/UK"
  // in its place.
  for (const Case& c : {Case{"deutsch", 1, "Deutsch"}, Case{"English/UK", 0, "English/UK"},
                        Case{"Klingon", 0, "English/UK"}, Case{"", 0, "English/UK"}}) {
    SCOPED_TRACE(c.current);
    commanders.language = c.current;
    commanders.languages.clear();
    LocalisationOptionsScreenActivity screen(&languageOwner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
    // Takes the calls made so far out of the log, so that the three counted below come from
    // StartAll and the frame after it.
    TreeFrame();
    screen.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    // Type 2 is a combo row. Its entries are text keys built from the language names, "Deutsch"
    // becoming "$LanguageName_Deutsch;", and the u after initialValue marks an unsigned number.
    EXPECT_EQ(calls[1],
              "OptionsScreen.SetData({title: \"$MENU_options_language;\", optionsList: [{callbackID: 21, "
              "label: \"$L;\", selectable: true, type: 2, initialValue: " +
                  std::to_string(c.shown) +
                  "u, comboList: [\"$LanguageName_English/UK;\", \"$LanguageName_Deutsch;\"], "
                  "description: \"\"}]})");
    EXPECT_EQ(calls[2], "OptionsScreen.Show()");
    // No option change came first, so Save works from the index the screen chose when it was
    // shown.
    Deliver(screen, "Save", {});
    EXPECT_EQ(commanders.languages, (std::vector<std::string>{c.saved}));
    screen.StopAll();
    TreeFrame();
  }
  // Without languages the row is empty and nothing is saved.
  groups.list.Clear();
  // With no entries the index still reads 0, but it now lies past the end, so Save takes the same
  // path as the choice of 5 in the test before.
  commanders.languages.clear();
  LocalisationOptionsScreenActivity screen(&languageOwner, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
  TreeFrame();
  screen.StartAll();
  const std::vector<std::string> calls = TreeFrame();
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  EXPECT_NE(calls[1].find("initialValue: 0u, comboList: []"), std::string::npos) << calls[1];
  Deliver(screen, "Save", {});
  EXPECT_TRUE(commanders.languages.empty());
  screen.StopAll();
  TreeFrame();
}

// The audio screen's record: the title, five headings, then each row's
// label and description ("L<id>", "D<id>") with a combo's entries after.
std::vector<uint32_t> AudioRecord(const std::function<uint32_t(const char*)>& text) {
  std::vector<uint32_t> words = {0xc0d0ea50u, text("$AUDIO_TITLE;")};
  // The headings lie together here, although the screen spreads them among the rows: before ids 0,
  // 2, 11, 13 and 14.
  for (int h = 1; h <= 5; ++h) words.push_back(text(("H" + std::to_string(h)).c_str()));
  for (int id = 0; id <= 56; ++id) {
    // Id 12 has a setting but no row, so it takes no words; the ids after it keep their numbers.
    if (id == 12) continue;
    words.push_back(text(("L" + std::to_string(id)).c_str()));
    words.push_back(text(("D" + std::to_string(id)).c_str()));
    // Ids 1 and 3 are the muted choices with two entries each, and id 11 is the dynamic range with
    // three.
    const int entries = id == 1 || id == 3 ? 2 : id == 11 ? 3 : 0;
    for (int e = 0; e < entries; ++e)
      words.push_back(text(("E" + std::to_string(id) + "." + std::to_string(e)).c_str()));
  }
  return words;
}

// Shown, the screen sends every row of the "Custom" values in order:
// volumes / 100, the muted choices, the flags, and the dynamic range with
// anything but 1 and 2 shown as 0.
TEST_F(OptionsScreensTest, TheAudioScreenShowsTheCustomValuesAsRows) {
  const std::vector<uint32_t>& block = Block(AudioRecord([this](const char* t) { return Text(t); }));
  struct Case {
    uint32_t dynamicRange;
    const char* shown;
  };
  // 3 and 7 are outside the three entries of the combo, so they are shown as entry 0 and not as an
  // index the list lacks.
  for (const Case& c : {Case{0, "initialValue: 0u"}, Case{1, "initialValue: 1u"}, Case{2, "initialValue: 2u"},
                        Case{3, "initialValue: 0u"}, Case{7, "initialValue: 0u"}}) {
    SCOPED_TRACE(c.dynamicRange);
    // The values are set before the screen starts, because that is when it reads them.
    audio.custom = AudioSettingsValues();
    audio.custom.audioBus.volume = 75.0f;
    audio.custom.audioBus.muted = 1;
    audio.custom.musicBus.volume = 50.0f;
    audio.custom.playerCommsBus.volume = 25.0f;
    audio.custom.shipVoiceBus.volume = 100.0f;
    // One flag is raised in each array, at its last tested index, to pin down the mapping from
    // ids: music flag 6 is id 4 + 6 = 10, and callout flag 41 is id 15 + 41 = 56. The rows at ids
    // 4 and 15 must then read false.
    for (uint32_t& flag : audio.custom.musicEnabled) flag = 0;
    audio.custom.musicEnabled[6] = 1;
    for (uint32_t& flag : audio.custom.calloutsEnabled) flag = 0;
    audio.custom.calloutsEnabled[41] = 1;
    audio.custom.dynamicRange = c.dynamicRange;
    AudioOptionsScreenActivity screen(&languageOwner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
    TreeFrame();
    screen.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "OptionsScreen.Open()");
    EXPECT_EQ(calls[2], "OptionsScreen.Show()");
    const std::string& data = calls[1];
    // Fragments of one long call, each looked for on its own; the rows between them are not
    // spelled out. The first is tied to the start of the call and the last to its closing
    // brackets, so row 56 has to be the final one. Type -1 is a heading, 0 a flag, 1 a slider and
    // 2 a combo.
    for (const char* part :
         {"OptionsScreen.SetData({title: \"$AUDIO_TITLE;\", optionsList: [{label: \"H1\", type: -1}, "
          "{callbackID: 0, label: \"L0\", selectable: true, type: 1, initialValue: 0.75, description: \"D0\"}, "
          "{callbackID: 1, label: \"L1\", selectable: true, type: 2, initialValue: 1u, comboList: [\"E1.0\", "
          "\"E1.1\"], description: \"D1\"}, {label: \"H2\", type: -1}, "
          "{callbackID: 2, label: \"L2\", selectable: true, type: 1, initialValue: 0.5, description: \"D2\"}, "
          "{callbackID: 3, label: \"L3\", selectable: true, type: 2, initialValue: 0u, comboList: [\"E3.0\", "
          "\"E3.1\"], description: \"D3\"}, "
          "{callbackID: 4, label: \"L4\", selectable: true, type: 0, initialValue: false, description: \"D4\"}, ",
          "{callbackID: 10, label: \"L10\", selectable: true, type: 0, initialValue: true, description: \"D10\"}, "
          "{label: \"H3\", type: -1}, {callbackID: 11, label: \"L11\", selectable: true, type: 2, ",
          "comboList: [\"E11.0\", \"E11.1\", \"E11.2\"], description: \"D11\"}, {label: \"H4\", type: -1}, "
          "{callbackID: 13, label: \"L13\", selectable: true, type: 1, initialValue: 0.25, description: \"D13\"}, "
          "{label: \"H5\", type: -1}, "
          "{callbackID: 14, label: \"L14\", selectable: true, type: 1, initialValue: 1, description: \"D14\"}, "
          "{callbackID: 15, label: \"L15\", selectable: true, type: 0, initialValue: false, description: \"D15\"}, ",
          "{callbackID: 56, label: \"L56\", selectable: true, type: 0, initialValue: true, description: \"D56\"}]})"}) {
      EXPECT_NE(data.find(part), std::string::npos) << part << "\n in " << data;
    }
    // Row 11's initial value differs from case to case, so the fragments leave it out and it is
    // compared here, right after the fixed start of the row. The assertion comes first because the
    // offset would be meaningless if the row were not found.
    const size_t combo = data.find("{callbackID: 11,");
    ASSERT_NE(combo, std::string::npos);
    EXPECT_EQ(data.compare(combo + std::strlen("{callbackID: 11, label: \"L11\", selectable: true, type: 2, "),
                           std::strlen(c.shown), c.shown),
              0)
        << data.substr(combo, 120);
    EXPECT_EQ(data.find("callbackID: 12,"), std::string::npos);
    // Showing the screen reads the values once and writes nothing back.
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"GetCustom"}));
    audio.calls.clear();
    screen.StopAll();
    TreeFrame();
  }
}

// Each option change lands in its field of the copy (and nowhere else),
// and the copy goes over as "Custom" and is applied, whatever the id.
TEST_F(OptionsScreensTest, TheAudioScreenEditsTheCopyAndAppliesItAfterEveryChange) {
  // The change function makes the expected edit on a second copy of the starting values; an empty
  // one says the message must alter nothing.
  struct Case {
    const char* message;
    int32_t id;
    UIValueRef value;
    std::function<void(AudioSettingsValues&)> change;
  };
  // Sliders are limited to 0..1 and then multiplied by 100, so 1.5 gives 100, while -0.5 and NaN
  // give 0. A muted choice of 5 is stored as 1, but a dynamic range of 3 is ignored. The message
  // must suit the id: a float for id 1 changes nothing. Flags map to music at id - 4 and to
  // callouts at id - 15, except that id 28 sets callouts 13 and 14 together, while 29 sets 14
  // alone. Id 12 still writes reserved, though it has no row.
  const Case cases[] = {
      {"FloatOptionChanged", 0, UIValue::MakeFloat(0.5f), [](AudioSettingsValues& v) { v.audioBus.volume = 50.0f; }},
      {"FloatOptionChanged", 2, UIValue::MakeFloat(0.25f), [](AudioSettingsValues& v) { v.musicBus.volume = 25.0f; }},
      {"FloatOptionChanged", 13, UIValue::MakeFloat(1.5f),
       [](AudioSettingsValues& v) { v.playerCommsBus.volume = 100.0f; }},
      {"FloatOptionChanged", 14, UIValue::MakeFloat(-0.5f),
       [](AudioSettingsValues& v) { v.shipVoiceBus.volume = 0.0f; }},
      {"FloatOptionChanged", 14, UIValue::MakeFloat(std::nanf("")),
       [](AudioSettingsValues& v) { v.shipVoiceBus.volume = 0.0f; }},
      {"FloatOptionChanged", 1, UIValue::MakeFloat(0.5f), [](AudioSettingsValues&) {}},
      {"UintOptionChanged", 1, UIValue::MakeUInt(1), [](AudioSettingsValues& v) { v.audioBus.muted = 1; }},
      {"UintOptionChanged", 3, UIValue::MakeUInt(5), [](AudioSettingsValues& v) { v.musicBus.muted = 1; }},
      {"UintOptionChanged", 11, UIValue::MakeUInt(2), [](AudioSettingsValues& v) { v.dynamicRange = 2; }},
      {"UintOptionChanged", 11, UIValue::MakeUInt(3), [](AudioSettingsValues&) {}},
      {"UintOptionChanged", 0, UIValue::MakeUInt(1), [](AudioSettingsValues&) {}},
      {"BoolOptionChanged", 4, UIValue::MakeBool(false), [](AudioSettingsValues& v) { v.musicEnabled[0] = 0; }},
      {"BoolOptionChanged", 10, UIValue::MakeBool(false), [](AudioSettingsValues& v) { v.musicEnabled[6] = 0; }},
      {"BoolOptionChanged", 12, UIValue::MakeBool(true), [](AudioSettingsValues& v) { v.reserved = 1; }},
      {"BoolOptionChanged", 15, UIValue::MakeBool(false), [](AudioSettingsValues& v) { v.calloutsEnabled[0] = 0; }},
      {"BoolOptionChanged", 28, UIValue::MakeBool(false),
       [](AudioSettingsValues& v) { v.calloutsEnabled[13] = v.calloutsEnabled[14] = 0; }},
      {"BoolOptionChanged", 29, UIValue::MakeBool(false), [](AudioSettingsValues& v) { v.calloutsEnabled[14] = 0; }},
      {"BoolOptionChanged", 56, UIValue::MakeBool(false), [](AudioSettingsValues& v) { v.calloutsEnabled[41] = 0; }},
      {"BoolOptionChanged", 11, UIValue::MakeBool(false), [](AudioSettingsValues&) {}},
      {"BoolOptionChanged", 57, UIValue::MakeBool(false), [](AudioSettingsValues&) {}},
  };
  const std::vector<uint32_t>& block = Block(AudioRecord([this](const char* t) { return Text(t); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " " + std::to_string(c.id));
    audio.custom = AudioSettingsValues();
    audio.custom.audioBus.volume = audio.custom.musicBus.volume = 80.0f;
    // The flags start at 1 because nearly all the flag cases clear one; a flag cleared by mistake
    // would show up as well.
    for (uint32_t& flag : audio.custom.musicEnabled) flag = 1;
    for (uint32_t& flag : audio.custom.calloutsEnabled) flag = 1;
    // Copied before the screen exists, so nothing the screen does can leak into the expectation.
    AudioSettingsValues expected = audio.custom;
    c.change(expected);
    AudioOptionsScreenActivity screen(&languageOwner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
    screen.StartAll();
    TreeFrame();
    // Drops the GetCustom made on opening, leaving the calls caused by the message.
    audio.calls.clear();
    Deliver(screen, c.message, {UIValue::MakeInt(c.id), c.value});
    // A change is heard at once but not saved: Save is absent from the list. An ignored id goes
    // through the same two calls with the copy unaltered.
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"SetCustom", "ApplyCustom"}));
    // SetCustom overwrote audio.custom, so this is the copy the screen handed over.
    const AudioSettingsValues& got = audio.custom;
    EXPECT_EQ(got.audioBus.volume, expected.audioBus.volume);
    EXPECT_EQ(got.musicBus.volume, expected.musicBus.volume);
    EXPECT_EQ(got.playerCommsBus.volume, expected.playerCommsBus.volume);
    EXPECT_EQ(got.shipVoiceBus.volume, expected.shipVoiceBus.volume);
    EXPECT_EQ(got.audioBus.muted, expected.audioBus.muted);
    EXPECT_EQ(got.musicBus.muted, expected.musicBus.muted);
    EXPECT_EQ(got.dynamicRange, expected.dynamicRange);
    EXPECT_EQ(got.reserved, expected.reserved);
    // Made into vectors so that the arrays are compared by element; as bare arrays they would
    // decay to pointers and be compared by address.
    EXPECT_EQ(std::vector<uint32_t>(got.musicEnabled, got.musicEnabled + kAudioMusicContexts),
              std::vector<uint32_t>(expected.musicEnabled, expected.musicEnabled + kAudioMusicContexts));
    EXPECT_EQ(std::vector<uint32_t>(got.calloutsEnabled, got.calloutsEnabled + kAudioCallouts),
              std::vector<uint32_t>(expected.calloutsEnabled, expected.calloutsEnabled + kAudioCallouts));
    screen.StopAll();
    TreeFrame();
  }
}

// "Save" hands the edited copy over, saves and goes back; "Cancel" reloads
// the stored presets; both leave for "OptionsBackState".
TEST_F(OptionsScreensTest, TheAudioScreenSavesOrRevertsAndReturns) {
  *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
  const std::vector<uint32_t>& block = Block(AudioRecord([this](const char* t) { return Text(t); }));
  AudioOptionsScreenActivity screen(&languageOwner, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
  screen.StartAll();
  TreeFrame();
  // 0.125 of full volume is 12.5, which a float holds exactly, so the comparison after Save can be
  // exact.
  Deliver(screen, "FloatOptionChanged", {UIValue::MakeInt(2), UIValue::MakeFloat(0.125f)});
  // With the stored values reset behind the screen's back, the 12.5 found after Save can only have
  // come from the screen's own copy.
  audio.custom = AudioSettingsValues();  // the stored "Custom" moved on meanwhile
  audio.calls.clear();
  Deliver(screen, "Save", {});
  // No ApplyCustom this time: the change was already applied when it was made.
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"SetCustom", "Save"}));
  EXPECT_EQ(audio.custom.musicBus.volume, 12.5f);
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
  audio.calls.clear();
  // The same screen can take Cancel after Save, since leaving is just a request to the state
  // machine and the screen runs on until StopAll. Cancel does not hand the copy over; it reloads
  // and applies, because the edits had already taken effect.
  Deliver(screen, "Cancel", {});
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"ReloadAndApply"}));
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options", "Options"}));
  screen.StopAll();

  // Without the audio settings the screen still shows and still leaves.
  languageOwner.audio = nullptr;
  // Cleared so that the single "Options" expected at the end belongs to this second screen.
  machine.byName.clear();
  AudioOptionsScreenActivity bare(&languageOwner, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_NO_FATAL_FAILURE(WaitReady(bare));
  TreeFrame();
  bare.StartAll();
  const std::vector<std::string> calls = TreeFrame();
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  // The rows come from the record, so they are sent even with no values to fill them.
  EXPECT_NE(calls[1].find("optionsList: [{label: \"H1\", type: -1}, {callbackID: 0,"), std::string::npos) << calls[1];
  // Neither the change nor Save has settings to go to; the screen must get through both and still
  // ask for the state to return to.
  Deliver(bare, "BoolOptionChanged", {UIValue::MakeInt(4), UIValue::MakeBool(false)});
  Deliver(bare, "Save", {});
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
  bare.StopAll();
}

}  // namespace
