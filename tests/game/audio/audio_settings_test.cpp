// The audio settings: the description's words, a preset document read with
// every missing element reported and its values clamped, written and read
// back, and the component's start-up (an empty folder gets "Custom" as the
// start preset), its application of a preset to the audio service, the
// music engine, the dynamic range mix and the ship voice, and its save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "game/audio/audio_settings_component.h"
#include "game/audio/dynamic_range_mix.h"
#include "game/audio/music_engine_interface.h"
#include "game/audio/ship_voice_interface.h"
#include "game/interfaces/audio_service.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/temp_folder.h"

namespace {

// A description with the element names the stand-in data uses: buses
// "AudioBus" …, flags "<Name>Enabled" and "DynamicRange".
class DescriptionWords {
 public:
  // The order of these calls is the order in which the description is read. A bus takes five
  // words, a flag two, and the dynamic range three with its reserved word. Moving a call shifts
  // the meaning of the words after it.
  DescriptionWords() {
    Bus("AudioVolume", 80.0f, 0);
    Bus("MusicVolume", 150.0f, 3);  // clamped to 100, muted 1
    // Odd contexts start switched on and even ones off, which gives the 0, 1, 0, 1 pattern that
    // the component tests expect.
    for (uint32_t i = 0; i < kAudioMusicContexts; ++i) Flag("Music" + std::to_string(i), i % 2);
    Text("DynamicRange");
    words_.push_back(1);   // "Wide"
    words_.push_back(77);  // reserved
    Bus("CommsVolume", 60.0f, 0);
    Bus("VoiceVolume", 70.0f, 0);
    // Callout 5 is the one that is off, so a test can tell a value read from the words from the
    // built-in start value, which is on.
    for (uint32_t i = 0; i < kAudioCallouts; ++i) Flag("Callout" + std::to_string(i), i == 5 ? 0 : 1);
  }
  // The words with the texts placed in the arena.
  std::vector<uint32_t> Resolved() const {
    // The offsets are written into a copy. The stored words keep their zeros, so the function can
    // be called again for another arena.
    std::vector<uint32_t> out = words_;
    ResourceArena* arena = ResourceArena::Get();
    for (const auto& [index, text] : texts_) {
      // One byte more than the text's length is allocated and copied, for the terminating zero
      // that readers of the text depend on.
      char* copy = static_cast<char*>(arena->Allocate(text.size() + 1, 1));
      std::memcpy(copy, text.c_str(), text.size() + 1);
      out[index] = arena->OffsetOf(copy);
    }
    return out;
  }

 private:
  void Text(const std::string& text) {
    // The index must be taken before the placeholder is pushed: at this moment the size is the
    // position the placeholder is about to get.
    texts_.emplace_back(words_.size(), text);
    words_.push_back(0);
  }
  void Bus(const std::string& name, float volume, uint32_t muted) {
    Text(name);
    Text("Volume");
    uint32_t bits;
    // The word carries the float's bit pattern, not its value turned into an integer. Copying the
    // bytes does this without breaking the aliasing rules.
    std::memcpy(&bits, &volume, 4);
    words_.push_back(bits);
    Text("Mute");
    words_.push_back(muted);
  }
  void Flag(const std::string& name, uint32_t value) {
    Text(name);
    words_.push_back(value);
  }
  std::vector<uint32_t> words_;
  std::vector<std::pair<size_t, std::string>> texts_;
};

// This is handed to Read() to turn a text word into characters. It needs the arena to be running,
// since the word is an offset into it.
const char* Text(uint32_t slot) { return ResourceArena::Get()->TextAt(slot); }

class AudioSettingsDocument : public testing::Test {
 protected:
  void SetUp() override {
    // The arena has to be up before the words are resolved, because the texts are allocated in it
    // and the words refer to them by offset.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    words_ = DescriptionWords().Resolved();
    // This ties the hand-built word list to the size the reader expects. If a field is added to
    // the description but not to the builder, the tests stop here and not at some shifted value.
    ASSERT_EQ(words_.size(), AudioSettingsDescription::kWords);
    ASSERT_TRUE(description_.Read(words_.data(), 4 * words_.size(), &Text));
  }
  void TearDown() override { ResourceArena::Stop(); }
  std::vector<uint32_t> words_;
  AudioSettingsDescription description_;
};

TEST_F(AudioSettingsDocument, TheDescriptionGivesNamesAndClampedDefaults) {
  const AudioSettingsValues& d = description_.defaults;
  EXPECT_STREQ(d.audioBus.name.Text(), "AudioVolume");
  EXPECT_STREQ(d.audioBus.volumeAttribute.Text(), "Volume");
  EXPECT_EQ(d.audioBus.volume, 80.0f);
  // The words ask for a volume of 150 and a mute of 3, and the defaults hold 100 and 1: limits are
  // applied when the description is read, not just when a preset is.
  EXPECT_EQ(d.musicBus.volume, 100.0f);
  EXPECT_EQ(d.musicBus.muted, 1u);
  EXPECT_EQ(d.musicEnabled[1], 1u);
  EXPECT_EQ(d.dynamicRange, 1u);
  EXPECT_EQ(d.reserved, 77u);
  EXPECT_STREQ(d.shipVoiceBus.name.Text(), "VoiceVolume");
  EXPECT_EQ(d.calloutsEnabled[5], 0u);
  EXPECT_STREQ(description_.calloutElements[41].Text(), "Callout41");

  // A short description keeps the record's start values past its end (the
  // callouts on) and says so.
  AudioSettingsDescription shorter;
  // Ten words cover exactly the audio and the music bus. The player communication bus is thus the
  // first thing missing, and callout 5 shows the start value 1 although the full words hold 0 for
  // it.
  EXPECT_FALSE(shorter.Read(words_.data(), 4 * 10, &Text));
  EXPECT_STREQ(shorter.defaults.musicBus.name.Text(), "MusicVolume");
  EXPECT_TRUE(shorter.defaults.playerCommsBus.name.IsEmpty());
  EXPECT_EQ(shorter.defaults.calloutsEnabled[5], 1u);
}

TEST_F(AudioSettingsDocument, MissingElementsKeepTheDefaultsAndAreReportedInOrder) {
  XmlDocument document;
  // An element that is present counts as found even if it is incomplete or holds a bad value: the
  // music bus has no Mute and a volume that is not a number, yet no error is expected for it.
  ASSERT_TRUE(document.Parse(oStringA("<Root><AudioVolume Volume=\"150\" Mute=\"7\"/><MusicVolume Volume=\"nan\"/>"
                                      "<Music1 Enabled=\"0\"/><DynamicRange Type=\"nighttime\"/>"
                                      "<Callout0 Enabled=\"0\"/></Root>"),
                             nullptr));
  // The values begin as a copy of the defaults, since reading only overwrites what the document
  // provides; callout 1 keeps its 1 in this way.
  AudioSettingsValues values = description_.defaults;
  oStringA errors;
  ReadAudioSettings(document.Root(), description_, values, errors);
  EXPECT_EQ(values.audioBus.volume, 100.0f) << "150 reads as 100";
  EXPECT_EQ(values.audioBus.muted, 1u) << "7 counts as 1";
  EXPECT_EQ(values.musicBus.volume, 0.0f) << "a NaN volume reads as 0";
  EXPECT_EQ(values.musicEnabled[1], 0u);
  EXPECT_EQ(values.dynamicRange, 2u) << "names match without case";
  EXPECT_EQ(values.calloutsEnabled[0], 0u);
  EXPECT_EQ(values.calloutsEnabled[1], 1u);

  const std::string text = errors.Text();
  const std::vector<std::string> expected = {
      "unable to find valid combat music enabled element using default values\r\n",
      "unable to find valid stellar cartography music enabled element using default values\r\n",
      "unable to find valid player communication bus settings using default values\r\n",
      "unable to find valid ship voice bus settings using default values\r\n",
      "unable to find under attack enabled element using default values\r\n",
      "unable to find capital ships enabled element using default values\r\n",
  };
  // Each search begins where the previous match ended, so the lines must appear in this order.
  // Other messages may stand between them.
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + line.size();
  }
  // These belong to elements the document does contain, so their messages must be absent.
  EXPECT_EQ(text.find("audio bus"), std::string::npos);
  EXPECT_EQ(text.find("music bus"), std::string::npos);
  EXPECT_EQ(text.find("dynamic range"), std::string::npos);
  EXPECT_EQ(text.find("taking damage"), std::string::npos);

  // A type that names no mode keeps the value.
  XmlDocument other;
  ASSERT_TRUE(other.Parse(oStringA("<Root><DynamicRange Type=\"Loud\"/></Root>"), nullptr));
  AudioSettingsValues kept = description_.defaults;
  oStringA more;
  ReadAudioSettings(other.Root(), description_, kept, more);
  // The default is 1, and a type that matches no mode leaves it there; it does not fall back to 0.
  EXPECT_EQ(kept.dynamicRange, 1u);
  EXPECT_NE(std::string(more.Text()).find("unable to find valid audio bus settings using default values\r\n"),
            std::string::npos);
}

TEST_F(AudioSettingsDocument, WrittenSettingsReadBackWhole) {
  AudioSettingsValues values = description_.defaults;
  // Each value set here differs from its default. A field that was not written, or not read back,
  // would therefore show the default and fail below.
  values.audioBus.volume = 12.5f;
  values.shipVoiceBus.muted = 1;
  values.musicEnabled[6] = 1;
  values.dynamicRange = 2;
  values.calloutsEnabled[40] = 0;
  XmlDocument document;  // an empty root element
  WriteAudioSettings(document.Root(), description_, values);
  const XmlElement* bus = document.Root()->FindChild("AudioVolume");
  ASSERT_NE(bus, nullptr);
  // Volumes are written with eight decimals. 12.5 is exact in binary, so the value read back can
  // be compared for equality.
  EXPECT_STREQ(bus->GetAttributeString("Volume", oStringA()).Text(), "12.50000000");
  EXPECT_STREQ(document.Root()->FindChild("DynamicRange")->GetAttributeString("Type", oStringA()).Text(), "NightTime");

  AudioSettingsValues read = description_.defaults;  // 80, unmuted, off, "Wide", callout 40 on
  oStringA errors;
  ReadAudioSettings(document.Root(), description_, read, errors);
  EXPECT_TRUE(errors.IsEmpty()) << errors.Text();
  EXPECT_EQ(read.audioBus.volume, 12.5f);
  EXPECT_EQ(read.shipVoiceBus.muted, 1u);
  EXPECT_EQ(read.musicEnabled[6], 1u);
  EXPECT_EQ(read.dynamicRange, 2u);
  EXPECT_EQ(read.calloutsEnabled[40], 0u);
  EXPECT_EQ(read.calloutsEnabled[5], 0u);
  // A number outside the modes gets a fixed name, not a null pointer or a read past a table.
  EXPECT_STREQ(DynamicRangeModeName(9), "UNKNOWN_VALUE");
}

// The services the settings push into, recorded.
using audio_test::RecordingAudio;

class RecordingMusic final : public IMusicEngine {
 public:
  // The flags are copied because the array belongs to the caller. The caller must pass
  // kAudioMusicContexts entries, as no count comes with the pointer.
  void SetMusicContextFlags(const uint32_t* given) override { flags.assign(given, given + kAudioMusicContexts); }
  std::vector<uint32_t> flags;
};

class RecordingRange final : public IDynamicRangeMix {
 public:
  // Each call is appended, so applying the range twice would show up as a second entry.
  void SetDynamicRange(int32_t range) override { ranges.push_back(range); }
  std::vector<int32_t> ranges;
};

class RecordingVoice final : public IShipVoiceSettingsListener {
 public:
  void SetCalloutFlags(const uint32_t* given) override { flags.assign(given, given + kAudioCallouts); }
  std::vector<uint32_t> flags;
};

class AudioSettingsWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ObjectWorld::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    // The component reads its folder from a class-wide setting, so this must be done before a
    // component is made; Make() is what loads the presets.
    AudioSettingsComponent::SetOptionsFolder(oStringA((temp_.Path() + "/Options/").c_str()));
    global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    global_.Register(InterfaceIdFor<IMusicEngine>(), static_cast<IMusicEngine*>(&music_));
    global_.Register(InterfaceIdFor<IDynamicRangeMix>(), static_cast<IDynamicRangeMix*>(&range_));
  }
  void TearDown() override {
    // The objects go first, while the file system is still up, and the folder is reset last. Being
    // class-wide, it would otherwise carry over to the next test.
    ObjectWorld::TearDown();
    oFileSystem::ShutDown();
    AudioSettingsComponent::SetOptionsFolder(oStringA());
  }
  void Write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path(temp_.Path() + "/Options/Audio/" + relative);
    std::filesystem::create_directories(path.parent_path());
    // A failed assertion here only leaves this helper, not the calling test; the test runs on with
    // the failure recorded.
    ASSERT_TRUE(test_support::WriteWholeFile(path.string(), text));
  }
  std::string Read(const std::string& relative) {
    return test_support::ReadWholeFile(temp_.Path() + "/Options/Audio/" + relative, "<none>");
  }
  AudioSettingsComponent* Make() {
    const std::vector<uint32_t> words = DescriptionWords().Resolved();
    // The prototype is kept in a member and so outlives this function, as the object made from it
    // does.
    prototype_ = std::make_unique<ObjectPrototype>("AudioRoot");
    EXPECT_TRUE(prototype_->AddComponent(AudioSettingsComponent::kClassName, words.data(), 4 * words.size()));
    GameObject* object = GameObject::FromHandle(Create(*prototype_));
    if (object == nullptr) return nullptr;
    // QueryInterface() is asked for IAudioSettings, so its result is first taken as that type and
    // then cast down. Going straight to the component could give a wrong address if the interface
    // is not its first base.
    auto* settings = static_cast<AudioSettingsComponent*>(
        static_cast<IAudioSettings*>(object->QueryInterface(InterfaceIdFor<IAudioSettings>())));
    // The presets load when the object has gone live.
    object->GoLive();
    // Activation needs passes of the world, so the helper runs them until the object is active.
    // Preset files must therefore be written before Make() is called.
    PassUntil([object] { return object->IsActive(); });
    EXPECT_TRUE(object->IsActive());
    return settings;
  }

  test_support::TempFolder temp_{"audio_settings_"};
  ComponentType<AudioSettingsComponent> type_{AudioSettingsComponent::kClassName, 1};
  std::unique_ptr<ObjectPrototype> prototype_;
  RecordingAudio audio_;
  RecordingMusic music_;
  RecordingRange range_;
};

TEST_F(AudioSettingsWorld, AnEmptyFolderStartsOnCustomWithTheDefaultsApplied) {
  AudioSettingsComponent* settings = Make();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(Read("StartPreset.start"), "Custom");
  ASSERT_EQ(settings->Folder().presets.size(), 1u);
  EXPECT_STREQ(settings->Folder().Current()->name.Text(), "Custom");
  // Audio and music buses, then the ship voice and the player communication
  // bus; the muted music bus at 0.
  const std::vector<std::string> expected = {"AudioVolume=80.000000", "MusicVolume=0.000000", "VoiceVolume=70.000000",
                                             "CommsVolume=60.000000"};
  // The order of the pushes is part of the check. The music bus holds a volume of 100 but is
  // muted, so 0 is sent in its place.
  EXPECT_EQ(audio_.rtpcs, expected);
  EXPECT_EQ(music_.flags, (std::vector<uint32_t>{0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(range_.ranges, std::vector<int32_t>{1});
}

TEST_F(AudioSettingsWorld, TheStartPresetIsChosenAndSavingWritesCustomWithTheVoiceTold) {
  // The preset names just one bus and one callout; whatever else it leaves out comes from the
  // description's defaults.
  Write("Quiet.audio", "<Root><AudioVolume Volume=\"10\" Mute=\"0\"/><Callout3 Enabled=\"0\"/></Root>");
  // The root element is not closed, so this file fails to parse. It must end up in the error log
  // without keeping the start preset from being chosen.
  Write("Broken.audio", "<Root>");
  Write("StartPreset.start", "Quiet");
  AudioSettingsComponent* settings = Make();
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(settings->Folder().Current(), nullptr);
  EXPECT_STREQ(settings->Folder().Current()->name.Text(), "Quiet");
  EXPECT_EQ(audio_.rtpcs.front(), "AudioVolume=10.000000");
  EXPECT_NE(Read("LoadErrors.log").find("There where errors when loading preset file: "), std::string::npos);

  RecordingVoice voice;
  settings->AttachVoiceListener(&voice);
  settings->Save();
  // Saving stores the current values under Custom but leaves the start preset's name as it was.
  EXPECT_EQ(Read("StartPreset.start"), "Quiet");
  EXPECT_NE(Read("Custom.audio").find("Volume=\"10.00000000\""), std::string::npos) << Read("Custom.audio");
  ASSERT_EQ(voice.flags.size(), kAudioCallouts);
  // Callout 3 is off through the preset and callout 4 is on through the defaults, so the listener
  // is given the merged flags.
  EXPECT_EQ(voice.flags[3], 0u);
  EXPECT_EQ(voice.flags[4], 1u);

  RecordingVoice other;
  // The return value is the listener that was attached before the call. It is cleared only if it
  // is the one passed in, which is why the third call returns null.
  EXPECT_EQ(settings->DetachVoiceListener(&other), &voice) << "another listener leaves it attached";
  EXPECT_EQ(settings->DetachVoiceListener(&voice), &voice);
  EXPECT_EQ(settings->DetachVoiceListener(&voice), nullptr);
}

TEST_F(AudioSettingsWorld, StartPresetWithoutAFileLeavesTheFirstAndCustomIsMadeWhenAsked) {
  Write("Loud.audio", "<Root><AudioVolume Volume=\"95\"/></Root>");
  Write("StartPreset.start", "Gone");
  AudioSettingsComponent* settings = Make();
  ASSERT_NE(settings, nullptr);
  // Loud is the one preset in the folder, so index 0 is chosen when the named one is not found.
  // IndexOf() answers -1 for a name it does not have.
  EXPECT_EQ(settings->Folder().currentIndex, 0);
  EXPECT_EQ(settings->Folder().IndexOf("Custom"), -1);
  AudioSettingsValues custom;
  settings->GetCustom(custom);
  // The volume is 80 from the description and not 95 from the current preset, so a new Custom is
  // not a copy of what is playing.
  EXPECT_EQ(custom.audioBus.volume, 80.0f) << "made with the defaults";
  // The mute has to be lifted as well, or the bus would be sent as 0 whatever its volume.
  custom.musicBus.muted = 0;
  custom.musicBus.volume = 42.0f;
  settings->SetCustom(custom);
  // The pushes made at start-up are removed, so that the four entries and index 1 below come from
  // ApplyCustom() alone.
  audio_.rtpcs.clear();
  settings->ApplyCustom();
  ASSERT_EQ(audio_.rtpcs.size(), 4u);
  EXPECT_EQ(audio_.rtpcs[1], "MusicVolume=42.000000");
}

}  // namespace
