// The player options: their preset document (missing options kept and
// reported, the brightness clamped, scale words matched exactly, the
// visibility maps), the component's load of the read-only and user presets
// with the load error log, its queries from the selected preset, and the
// setters that rewrite the preset file at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/objects/component_type.h"
#include "game/commander/character_component.h"
#include "game/commander/player_options_component.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using object_test::ObjectWorld;

// The returned root belongs to the document, so the document must outlive its use, and a pointer
// from an earlier parse should not be used once the same document is parsed again. A text that
// does not parse is reported with its content.
const XmlElement* Parse(XmlDocument& document, const std::string& text) {
  EXPECT_TRUE(document.Parse(oStringA(text.c_str()), nullptr)) << text;
  return document.Root();
}

// Counts line ends, not lines of text: "a\r\nb" gives 1 and an empty string gives 0. The search
// resumes two characters on, past the pair just found.
int Lines(const std::string& text) {
  int lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

TEST(PlayerOptionsDocument, MissingOptionsKeepTheirValuesAndAreReported) {
  PlayerOptions options;
  // Both values differ from the initial ones, so an option that was reset instead of kept would be
  // noticed.
  options.language = "French";
  options.mapOptions[10] = 7;
  XmlDocument document;
  oStringA errors;
  ReadPlayerOptions(Parse(document, "<Root/>"), options, errors);
  // An empty root misses all the options looked for, and each missing one adds one line, 20 in
  // all. An option added to the document changes this number.
  EXPECT_EQ(Lines(errors.Text()), 20);
  EXPECT_NE(std::string(errors.Text()).find("Failed to find element \"GunsightMode\"\r\n"), std::string::npos);
  EXPECT_NE(std::string(errors.Text()).find("Failed to find element \"SizeVisIndex\"\r\n"), std::string::npos);
  EXPECT_NE(std::string(errors.Text()).find("Failed to find element \"rootFlagsElement\"\r\n"), std::string::npos);
  EXPECT_EQ(std::string(options.language.Text()), "French");
  EXPECT_EQ(options.mapOptions[10], 7);

  // The error field is a text that must appear among the problems. Null does not mean an empty
  // report, since the short documents leave many elements out; it means no unrecognised word is
  // expected.
  struct Case {
    const char* element;
    float brightness;
    uint32_t scale;
    const char* error;
  };
  // Brightness is held to 0..1, so 1.7 gives 1 and -2 gives 0; the last two cases lack the element
  // and keep the initial 0.5. Scale words must match in case: "logarithmic" is reported and the
  // scale stays 0. An element without its Value gives scale 1 with no complaint about the word,
  // whereas a missing element keeps the old scale.
  const Case cases[] = {
      {"<DashboardGUIBrightness Value=\"1.7\"/><SensorScaleType Value=\"Exponential\"/>", 1.0f, 2, nullptr},
      {"<DashboardGUIBrightness Value=\"-2\"/><SensorScaleType Value=\"Linear\"/>", 0.0f, 0, nullptr},
      {"<DashboardGUIBrightness Value=\"0.25\"/><SensorScaleType Value=\"logarithmic\"/>", 0.25f, 0,
       "Unrecognised sensor scale type: logarithmic\r\n"},
      {"<SensorScaleType/>", 0.5f, 1, nullptr},
      {"<ReportCrimesAgainstMe Value=\"0\"/>", 0.5f, 0, "Failed to find element \"SensorScaleType\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    PlayerOptions read;
    // Starting from 0 instead of the initial scale tells a kept value from a written one: the
    // fourth case must end at 1, the third and fifth must stay at 0.
    read.sensorScaleType = 0;
    oStringA problems;
    ReadPlayerOptions(Parse(document, std::string("<Root>") + c.element + "</Root>"), read, problems);
    EXPECT_FLOAT_EQ(read.dashboardBrightness, c.brightness);
    EXPECT_EQ(read.sensorScaleType, c.scale);
    const std::string text = problems.Text();
    if (c.error != nullptr) {
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test. It is true for
    // the third case alone; the fifth also has an error, but that one begins with "Failed".
    const bool unrecognised = c.error != nullptr && std::string(c.error).rfind("Unrecognised", 0) == 0;
    EXPECT_EQ(text.find("Unrecognised") != std::string::npos, unrecognised) << text;
  }
}

TEST(PlayerOptionsDocument, WrittenOptionsReadBackWhole) {
  PlayerOptions options;
  options.gunsightMode = "Bindings_Other";
  // 0.75, like the 0.125 below, is exact in binary and in eight decimals, so the text form loses
  // nothing.
  options.dashboardBrightness = 0.75f;
  options.reportCrimesAgainstMe = false;
  options.sensorScaleType = 2;
  options.pilotIsFemale = true;
  options.mapOptions[3] = 4;
  options.mapOptions[6] = 9;  // neither written nor read
  options.visibilityFlags[oStringA("Stars")][oStringA("Bright")] = false;
  options.visibilityValues[oStringA("Stars")][oStringA("Scale")] = 0.125f;
  XmlDocument document;
  document.Root()->SetName("Root");
  WritePlayerOptions(document.Root(), options);
  oStringA text;
  document.Root()->AppendXml(text, 0, 0);
  EXPECT_NE(std::string(text.Text()).find("<DashboardGUIBrightness Value=\"0.75000000\""), std::string::npos)
      << text.Text();
  EXPECT_NE(std::string(text.Text()).find("<SensorScaleType Value=\"Exponential\""), std::string::npos);
  // The digit 9 appears in no other option written here, so its absence shows that map option 6
  // was left out. Giving another option a value with a 9 in it would break this check.
  EXPECT_EQ(std::string(text.Text()).find("9"), std::string::npos);
  PlayerOptions read;
  oStringA errors;
  ReadPlayerOptions(document.Root(), read, errors);
  // No errors means that the writer produces each element the reader looks for; an option added to
  // one side only would show up here.
  EXPECT_TRUE(errors.IsEmpty()) << errors.Text();
  EXPECT_EQ(std::string(read.gunsightMode.Text()), "Bindings_Other");
  EXPECT_FLOAT_EQ(read.dashboardBrightness, 0.75f);
  EXPECT_FALSE(read.reportCrimesAgainstMe);
  EXPECT_EQ(read.sensorScaleType, 2u);
  EXPECT_TRUE(read.pilotIsFemale);
  EXPECT_EQ(read.mapOptions[3], 4);
  // The 1 is the initial value of a fresh PlayerOptions, untouched by the read.
  EXPECT_EQ(read.mapOptions[6], 1);
  EXPECT_FALSE(read.visibilityFlags.at(oStringA("Stars")).at(oStringA("Bright")));
  EXPECT_FLOAT_EQ(read.visibilityValues.at(oStringA("Stars")).at(oStringA("Scale")), 0.125f);
}

// Gives each test its own temporary folder with an Options and a Defaults branch. The component's
// folders are set through a static method, so they are shared by all its instances and have to be
// set before an object goes live and reset afterwards.
class OptionsWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ObjectWorld::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    PlayerOptionsComponent::SetOptionsFolders(oStringA((temp_.Path() + "/Options").c_str()),
                                              oStringA((temp_.Path() + "/Defaults").c_str()));
  }
  void TearDown() override {
    // The objects go first, while the file system and the folders they were using are still there.
    // Clearing the folders last keeps this test's paths from reaching the next one.
    ObjectWorld::TearDown();
    oFileSystem::ShutDown();
    PlayerOptionsComponent::SetOptionsFolders(oStringA(), oStringA());
  }
  void Write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path(temp_.Path() + "/" + relative);
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(test_support::WriteWholeFile(path.string(), text));
  }
  std::string Read(const std::string& relative) {
    return test_support::ReadWholeFile(temp_.Path() + "/" + relative, "<none>");
  }
  PlayerOptionsComponent* Make() {
    // Held in a member because the object made from it is still in use after this method returns.
    prototype_ = std::make_unique<ObjectPrototype>("PlayerRoot");
    const char byte = 0;
    EXPECT_TRUE(prototype_->AddComponent(PlayerOptionsComponent::kClassName, &byte, 1));
    GameObject* object = GameObject::FromHandle(Create(*prototype_));
    if (object == nullptr) return nullptr;
    // The query gives an untyped pointer to the IPlayerOptions part. It has to be cast to that
    // interface first and only then down to the component; a direct cast would be wrong wherever
    // the two addresses differ.
    auto* options = static_cast<PlayerOptionsComponent*>(
        static_cast<IPlayerOptions*>(object->QueryInterface(InterfaceIdFor<IPlayerOptions>())));
    // The presets load when the object goes live.
    object->GoLive();
    return options;
  }

  test_support::TempFolder temp_{"player_options_"};
  ComponentType<PlayerOptionsComponent> type_{PlayerOptionsComponent::kClassName, 1};
  std::unique_ptr<ObjectPrototype> prototype_;
};

TEST_F(OptionsWorld, ReadOnlyPresetsLoadFirstAndTheUsersCustomWins) {
  Write("Defaults/Custom.misc", "<Root><Language Value=\"German\"/><DashboardGUIBrightness Value=\"1.7\"/></Root>");
  // The root is never closed, so the file does not parse and yields no preset. That is why three
  // .misc files give two presets.
  Write("Defaults/Broken.misc", "<Root>");
  Write("Options/Player/Custom.misc", "<Root><Language Value=\"Spanish\"/></Root>");
  Write("Options/Player/StartPreset.start", "Other");
  PlayerOptionsComponent* options = Make();
  ASSERT_NE(options, nullptr);
  const auto& folder = options->Folder();
  ASSERT_EQ(folder.presets.size(), 2u);
  EXPECT_TRUE(folder.presets[0].builtIn);
  EXPECT_FALSE(folder.presets[1].builtIn);
  // The read-only file's 1.7 was clamped on loading, by the same rule as in the document tests.
  EXPECT_FLOAT_EQ(folder.presets[0].settings.dashboardBrightness, 1.0f);
  // The start preset became "Custom"; the user's, read last, is selected.
  EXPECT_EQ(Read("Options/Player/StartPreset.start"), "Custom");
  EXPECT_EQ(folder.currentIndex, 1);
  EXPECT_EQ(std::string(options->GetLanguage().Text()), "Spanish");
  // The user's file names only a language, so this and the map option below come from the initial
  // values.
  EXPECT_EQ(std::string(options->GetGunsightMode().Text()), "Bindings_TraditionalGunsights");
  EXPECT_EQ(options->GetMapOption(10), 2);
  // Only the read-only files' problems are logged.
  const std::string log = Read("Options/Player/LoadErrors.log");
  EXPECT_NE(log.find("There where errors when loading preset file: "), std::string::npos) << log;
  // The read-only "Custom" has no GunsightMode either, which accounts for this line in the log.
  EXPECT_NE(log.find("Failed to find element \"GunsightMode\""), std::string::npos);
  EXPECT_EQ(log.find("Spanish"), std::string::npos);
}

TEST_F(OptionsWorld, QueriesReadTheSelectedPresetAndSettersRewriteIt) {
  PlayerOptionsComponent* options = Make();
  ASSERT_NE(options, nullptr);
  ASSERT_EQ(options->Folder().presets.size(), 1u);  // the "Custom" of the initial values
  EXPECT_EQ(options->GetSensorScaleType(), IPlayerOptions::kLogarithmic);
  EXPECT_TRUE(options->GetReportCrimesAgainstMe());

  options->SetDashboardBrightness(0.9f);
  EXPECT_FLOAT_EQ(options->GetDashboardBrightness(), 0.9f);
  // 0.9 has no exact float; the nearest one prints as 0.89999998 with eight decimals.
  EXPECT_NE(Read("Options/Player/Custom.misc").find("<DashboardGUIBrightness Value=\"0.89999998\""), std::string::npos)
      << Read("Options/Player/Custom.misc");
  // With false as the last argument the value changes in memory but the file is not rewritten. The
  // next call passes true and writes the whole preset, so Grid reaches the file together with
  // Zoom.
  options->SetVisibilityFlag(oStringA("Map"), oStringA("Grid"), false, false);
  EXPECT_EQ(Read("Options/Player/Custom.misc").find("<Grid "), std::string::npos);
  options->SetVisibilityValue(oStringA("Map"), oStringA("Zoom"), 2.5f, true);
  EXPECT_NE(Read("Options/Player/Custom.misc").find("<Grid Value=\"0\""), std::string::npos);
  // The default passed is true, so the false can only come from the stored flag.
  EXPECT_FALSE(options->GetVisibilityFlag(oStringA("Map"), oStringA("Grid"), true));
  EXPECT_TRUE(options->GetVisibilityFlag(oStringA("Map"), oStringA("Stars"), true));  // another name: the default
  EXPECT_TRUE(options->GetVisibilityFlag(oStringA("map"), oStringA("Grid"), true));   // case-sensitive
  EXPECT_FLOAT_EQ(options->GetVisibilityValue(oStringA("Map"), oStringA("Zoom"), 1.0f), 2.5f);
  options->SetMapOption(12, 5);  // outside: nothing
  // 11 is still a valid index while 12 is not, so a loop over the map options must stop before 12.
  options->SetMapOption(11, 5);
  EXPECT_EQ(options->GetMapOption(11), 5);

  // Reloaded, the saved file gives the same answers.
  options->LoadOptionPresets(true, false);
  EXPECT_FLOAT_EQ(options->GetDashboardBrightness(), 0.9f);
  EXPECT_EQ(options->GetMapOption(11), 5);

  options->RaiseCounter();
  EXPECT_TRUE(options->IsCounterActive());
  options->LowerCounter();
  EXPECT_FALSE(options->IsCounterActive());
  // The count is not stopped at zero: this extra lowering takes it to -1, and the raise after it
  // only brings it back to 0, which is not active. Raises and lowers must therefore be paired.
  options->LowerCounter();
  options->RaiseCounter();
  EXPECT_FALSE(options->IsCounterActive());  // -1 + 1
}

// The character's voice is the first or, with a female pilot, the second
// of its two voice values; a character without them has voice 0.
TEST_F(OptionsWorld, TheCharactersVoiceFollowsThePilotIsFemaleOption) {
  ComponentType<CharacterComponent> characterType{CharacterComponent::kClassName, 2};
  const uint32_t voices[2] = {3, 5};
  const char byte = 0;
  struct Case {
    const void* data;
    uint32_t bytes;
    uint32_t male, female;
  };
  // The first case passes two 32-bit values, 8 bytes, and gets 3 or 5. The second passes a single
  // byte, too short to hold them, and gets voice 0 for both settings.
  for (const Case& c : {Case{voices, sizeof voices, 3, 5}, Case{&byte, 1, 0, 0}}) {
    SCOPED_TRACE(c.bytes);
    ObjectPrototype prototype("VoicedCharacter");
    ASSERT_TRUE(prototype.AddComponent(PlayerOptionsComponent::kClassName, &byte, 1));
    ASSERT_TRUE(prototype.AddComponent(CharacterComponent::kClassName, c.data, c.bytes));
    GameObject* object = GameObject::FromHandle(Create(prototype));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    auto* options = static_cast<IPlayerOptions*>(object->QueryInterface(InterfaceIdFor<IPlayerOptions>()));
    auto* character = static_cast<IPlayerCharacter*>(object->QueryInterface(InterfaceIdFor<IPlayerCharacter>()));
    ASSERT_NE(options, nullptr);
    ASSERT_NE(character, nullptr);
    ASSERT_FALSE(options->GetPilotIsFemale());
    EXPECT_EQ(character->GetVoice(), c.male);
    // The character is not rebuilt between the checks, so its voice must be worked out from the
    // option when asked, not stored at creation.
    options->SetPilotIsFemale(true);
    EXPECT_EQ(character->GetVoice(), c.female);
    // Setters save the preset at once, so a value left true would be loaded by the next round's
    // object and fail its check that the option starts false.
    options->SetPilotIsFemale(false);
    // The prototype is local to this round of the loop, so the object made from it is killed and a
    // pass run before the prototype goes out of scope.
    object->Handle().KillObject(0);
    system_->RunPass(0.016f);
  }
}

}  // namespace
