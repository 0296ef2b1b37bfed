// The audio data writer: the stand-in emitter set, mix schemes and score
// as the audio code reads them, refused sources, and the built stand-in
// items whose data units carry them.
#include "tools/audiodata/audio_data_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/mix_scheme.h"
#include "game/audio/music_track.h"
#include "game/audio/ship_voice_catalogue.h"
#include "game/audio/track_pool_manager.h"
#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/recording_audio.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

// Returns the whole file as text. A file that cannot be opened gives an empty string and no error
// here, so a missing source first shows as a failure in the caller's compile or lookup.
std::string ReadSource(const char* name) {
  // Binary mode keeps the bytes as they are on disk, with no line-end translation, so the compiler
  // is given the same text on every platform.
  std::ifstream file(std::string(STANDIN_AUDIO_SOURCES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Gives each test an arena of its own. Place compiles a source, puts one resulting block into that
// arena and returns its start, which the tests cast to the record type they expect. The pointers
// stay good until TearDown, because images_ owns what they point into.
class AudioDataCompilerTest : public ::testing::Test {
 protected:
  // Any result other than kStarted is a fatal failure in SetUp, so the test body, which places
  // blocks and takes offsets in the arena, is then not run.
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    // The images lie in the arena, so they must go before it stops. Left to the fixture's
    // destructor, they would be released only after TearDown had stopped the arena.
    images_.clear();
    ResourceArena::Stop();
  }

  // The one resource of a source (or the one of that name), placed in the
  // arena.
  const void* Place(const std::string& source, const char* type, const char* name = nullptr) {
    // The checks here are EXPECT and not ASSERT because ASSERT needs a function that returns void.
    // A failure is therefore recorded and the function goes on, so each caller has to test the
    // result for null before using it.
    std::vector<AudioDataResource> resources;
    std::string error;
    EXPECT_TRUE(CompileAudioData(source, &resources, &error)) << error;
    // The comparison is of std::string with text, so it goes by content. Without a name nothing is
    // removed, and the source must then hold exactly one resource for the next line to let it
    // through.
    if (name != nullptr) std::erase_if(resources, [name](const AudioDataResource& r) { return r.name != name; });
    // Null covers both ways of missing the single resource: none left, after a failed compile or
    // an unknown name, and several left, when a source with more than one resource is placed
    // without a name.
    if (resources.size() != 1) return nullptr;
    EXPECT_EQ(resources[0].type, type);
    // Each image is held through a pointer, so a growing vector moves the pointers and not the
    // images. A test can place a second block and go on reading the first, as the mix scheme test
    // does with its two schemes.
    images_.push_back(std::make_unique<ArenaImage>());
    EXPECT_TRUE(images_.back()->Place(resources[0].block));
    return images_.back()->Data();
  }

  std::vector<std::unique_ptr<ArenaImage>> images_;
};

TEST_F(AudioDataCompilerTest, TheStandInEmitterSetReadsAsItsSourceSaysEveryFieldInItsPlace) {
  // The library source holds more than one set, so the probe's is picked by name; without the name
  // Place would return null.
  const auto* record = static_cast<const AudioEmittersRecord*>(
      Place(ReadSource("StandInAudioEmitterLibrary.xml"), "Project:AudioEmitters:emit", "StandInProbe_Emitters_Other"));
  ASSERT_NE(record, nullptr);
  AudioEmitterSetData set;
  oStringA reason;
  ASSERT_TRUE(ReadAudioEmitterSet(record, &set, &reason)) << reason.Text();
  EXPECT_STREQ(set.baseName.Text(), "StandInProbe");
  EXPECT_TRUE(set.rootNode.IsEmpty());
  EXPECT_FLOAT_EQ(set.audibleRadius, 900.0f);
  EXPECT_TRUE(set.distanceCulling);
  EXPECT_FALSE(set.useRigTransform);
  // This must be fatal: the loop below indexes three entries without looking at the size again.
  ASSERT_EQ(set.emitters.size(), 3u);
  struct Expected {
    const char* name;
    float radius, y, z, yaw;
    bool oriented;
    bool options[4];  // against the header's defaults, all 0
  };
  // The columns differ from row to row so that swapped fields show: each radius is different, y is
  // set only on the beacon, z only on the hiss, and yaw and the oriented flag only on the beacon.
  // The option columns hold the resolved values, not the stored words.
  const Expected expected[] = {{"Engine", 500.0f, 0.0f, 0.0f, 0.0f, false, {true, true, false, true}},
                               {"Hiss", 200.0f, 0.0f, -5.0f, 0.0f, false, {false, false, false, true}},
                               {"Beacon", 300.0f, 3.0f, 0.0f, 90.0f, true, {false, false, false, false}}};
  for (size_t i = 0; i < 3; ++i) {
    const AudioEmitterSetData::Entry& e = set.emitters[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(e.name.Text(), expected[i].name);
    EXPECT_STREQ(e.attachPoint.Text(), "ModelOrigin");
    EXPECT_FLOAT_EQ(e.radius, expected[i].radius);
    EXPECT_FLOAT_EQ(e.offset.y(), expected[i].y);
    EXPECT_FLOAT_EQ(e.offset.z(), expected[i].z);
    EXPECT_FLOAT_EQ(e.yaw, expected[i].yaw);
    EXPECT_EQ(e.oriented, expected[i].oriented);
    // Option combines the emitter's stored choice with the set's default for that number. With the
    // defaults all 0, a true here can only come from the emitter's own choice.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(set.Option(e, n), expected[i].options[n]) << "option " << n;
  }
  ASSERT_EQ(set.groups.size(), 1u);
  EXPECT_STREQ(set.groups[0].name.Text(), "Drive");
  ASSERT_EQ(set.groups[0].members.size(), 2u);
  EXPECT_STREQ(set.groups[0].members[1].Text(), "Hiss");
  EXPECT_TRUE(set.soundbanks.empty());
}

// Covers, with a source written in place, what the probe's set leaves empty or at its default: the
// root node, the rig transform flag, both kinds of soundbank list, the attach prefix, following,
// and defaults other than 0.
TEST_F(AudioDataCompilerTest, SoundbankListsConditionalRowsAndOptionsByNumberAreWritten) {
  const auto* record = static_cast<const AudioEmittersRecord*>(Place(R"(<AudioData>
      <AudioEmitters name="Set" rootNode="Root" useRigTransform="1" defaults="1 0 1">
        <Soundbank name="BankA"/><Soundbank name="BankB"/>
        <ConditionalSoundbanks condition="InStation"><Soundbank name="BankC"/></ConditionalSoundbanks>
        <Emitter name="E" attachPoint="!Nozzle" attachPrefix="Thrust_" follow="1" options="1 usedefault USEFLAG 0">
          <Soundbank name="BankD"/>
        </Emitter>
      </AudioEmitters></AudioData>)",
                                                                     "Project:AudioEmitters:emit"));
  ASSERT_NE(record, nullptr);
  AudioEmitterSetData set;
  oStringA reason;
  ASSERT_TRUE(ReadAudioEmitterSet(record, &set, &reason)) << reason.Text();
  EXPECT_STREQ(set.rootNode.Text(), "Root");
  EXPECT_TRUE(set.useRigTransform);
  // The unconditional list holds BankA and BankB only. BankC stays with its condition and BankD
  // with its emitter, so a writer that merged the lists would fail on this count.
  ASSERT_EQ(set.soundbanks.size(), 2u);
  EXPECT_STREQ(set.soundbanks[1].Text(), "BankB");
  ASSERT_EQ(set.conditionalSoundbanks.size(), 1u);
  EXPECT_STREQ(set.conditionalSoundbanks[0].condition.Text(), "InStation");
  EXPECT_STREQ(set.conditionalSoundbanks[0].soundbanks[0].Text(), "BankC");
  const AudioEmitterSetData::Entry& e = set.emitters.at(0);
  EXPECT_STREQ(e.attachPrefix.Text(), "Thrust_");
  EXPECT_TRUE(e.followAttachPoint);
  // Options may be given as numbers or as words, mixed and in any letter case: "1" is stored as 1,
  // "usedefault" as 0, "USEFLAG" as 2 and "0" as 0. The stored value is the choice and not the
  // resulting flag, which Option works out below. The defaults give three words only, and the
  // fourth counts as 0.
  EXPECT_EQ(std::vector<uint32_t>(e.options, e.options + 4), (std::vector<uint32_t>{1, 0, 2, 0}));
  // DoNotUseFlag over default 1, UseDefault over 0, UseFlag, UseDefault over 0.
  EXPECT_FALSE(set.Option(e, 0));
  EXPECT_FALSE(set.Option(e, 1));
  EXPECT_TRUE(set.Option(e, 2));
  EXPECT_FALSE(set.Option(e, 3));
  EXPECT_STREQ(e.soundbanks.at(0).Text(), "BankD");
}

// Builds both schemes against a recording audio object, which notes what is sent as "name=value"
// text. The order and the number of calls are checked along with the values.
TEST_F(AudioDataCompilerTest, TheStandInMixSchemesDriveTheirRtpcsAndStates) {
  // Declared before the schemes, which reach it through the services' pointer, so it is destroyed
  // after them.
  audio_test::RecordingAudio audio;
  audio.ready = true;
  MixScheme::Services services;
  services.audio = &audio;

  const auto* focus = static_cast<const AudioMixSchemeRecord*>(
      Place(ReadSource("StandInMixFocusScheme.xml"), "Project:AudioMixScheme:mix"));
  ASSERT_NE(focus, nullptr);
  MixScheme focusScheme;
  oStringA reason;
  ASSERT_TRUE(focusScheme.Build(focus, services, &reason)) << reason.Text();
  EXPECT_TRUE(focusScheme.HasSource(oStringA("Focus"))) << "the alias";
  ASSERT_EQ(focusScheme.Parameters().size(), 2u);
  EXPECT_EQ(focusScheme.Parameters()[0].modifiers.size(), 2u);
  EXPECT_EQ(focusScheme.Parameters()[0].modifiers[1]->Kind(), MixModifierKind::kSmooth);
  // The raw record is read here, not the built scheme, to check what was written for the RTPC
  // itself. The pointers in the record are resolved with Get, and an absent RTPC gives null, hence
  // the check before it is used.
  const MixRtpcRecord* groupRtpc = focus->targets.Get()[0].rtpc.Get();
  ASSERT_NE(groupRtpc, nullptr);
  EXPECT_EQ(groupRtpc->kind, 1u);
  EXPECT_STREQ(groupRtpc->emitter.Get(), "All");
  const AudioRtpcDesc desc = MixTarget::BindingDesc(*groupRtpc, "Mix_Focus");
  // The flags follow from which attributes the source gives: limits of 0 to 1 set the clamp flag
  // and a rate of 5 sets the rate flag. The global RTPC below has neither and so ends with flags
  // 0.
  EXPECT_EQ(desc.flags, AudioEmitterRtpc::kClamp | AudioEmitterRtpc::kRateLimited);
  EXPECT_FLOAT_EQ(desc.minimum, 0.0f);
  EXPECT_FLOAT_EQ(desc.maximum, 1.0f);
  EXPECT_FLOAT_EQ(desc.rate, 5.0f);
  const MixRtpcRecord* globalRtpc = focus->targets.Get()[1].rtpc.Get();
  ASSERT_NE(globalRtpc, nullptr);
  EXPECT_EQ(MixTarget::BindingDesc(*globalRtpc, "Mix_FocusGlobal").flags, 0u) << "no limits or rate given";
  // The value is set under the source's own name, while the alias was checked above. 1.25 lies
  // above the upper limit and must arrive as 1. The whole list is compared, so it also shows that
  // the first target's RTPC, bound to the group "All", adds no entry to it.
  focusScheme.SetNamedSourceValue(oStringA("MixFocus"), 1.25f);
  focusScheme.Update(0.1f);
  EXPECT_EQ(audio.rtpcs, std::vector<std::string>{"Mix_FocusGlobal=1.000000"}) << "clamped to 1";

  // Only the RTPC list is cleared. The states are left alone, so the next check on them also shows
  // that the focus scheme sent none.
  audio.rtpcs.clear();
  const auto* range = static_cast<const AudioMixSchemeRecord*>(
      Place(ReadSource("StandInDynamicRangeScheme.xml"), "Project:AudioMixScheme:mix"));
  ASSERT_NE(range, nullptr);
  MixScheme rangeScheme;
  ASSERT_TRUE(rangeScheme.Build(range, services, &reason)) << reason.Text();
  // Build alone has already sent the first state; no source value has been set and no update has
  // run yet.
  EXPECT_EQ(audio.states, std::vector<std::string>{"DynamicRange=Off"});
  // Traced through: 1 gives Low, 2 gives High, 7 is clamped to 2 and leaves High as it is, and 0
  // gives Off. A state is sent only when it changes, so four updates add three entries. The RTPC
  // is sent on every update, so it has four entries, with 2.000000 twice.
  for (const float value : {1.0f, 2.0f, 7.0f, 0.0f}) {
    rangeScheme.SetNamedSourceValue(oStringA("DynamicRange"), value);
    rangeScheme.Update(0.1f);
  }
  EXPECT_EQ(audio.states,
            (std::vector<std::string>{"DynamicRange=Off", "DynamicRange=Low", "DynamicRange=High", "DynamicRange=Off"}))
      << "7 stays High (clamped to 2) and is not sent again";
  EXPECT_EQ(audio.rtpcs, (std::vector<std::string>{"Mix_DynamicRange=1.000000", "Mix_DynamicRange=2.000000",
                                                   "Mix_DynamicRange=2.000000", "Mix_DynamicRange=0.000000"}));
}

// The stand-in score: every track and pool passes the music's own check and
// builds as its source says: sections and their switch values, the exit
// section, the start rule that plays, a section's rule list running its
// action, the pools' tracks and hostile levels.
TEST_F(AudioDataCompilerTest, TheStandInScoreBuildsTheTracksAndPoolsItsSourceDescribes) {
  std::vector<AudioDataResource> resources;
  std::string error;
  ASSERT_TRUE(CompileAudioData(ReadSource("StandInMusic.xml"), &resources, &error)) << error;
  // Two tracks and two pools. The loop below sorts them by type, and anything that is not a track
  // must be a pool.
  ASSERT_EQ(resources.size(), 4u);
  // Names are interned: the symbol table outlives the manager.
  struct Symbols {
    Symbols() { oSymbolTable::Acquire(); }
    ~Symbols() { oSymbolTable::ReleaseGlobal(); }
  } symbols;
  // Locals are destroyed in reverse order, so the manager goes before the symbols above. That also
  // holds when a failed ASSERT leaves the test early and the Reset at the end is not reached.
  TrackPoolManager manager(nullptr, nullptr);
  for (const AudioDataResource& r : resources) {
    SCOPED_TRACE(r.name);
    // The images go into the fixture's list and not into a local of the loop, because the manager
    // is given offsets into the arena and the blocks must stay there for as long as it is used.
    images_.push_back(std::make_unique<ArenaImage>());
    ASSERT_TRUE(images_.back()->Place(r.block));
    // The same offset is passed for both of the first two arguments below, since the record lies
    // at the very start of its placed block. The size then gives the check the extent of that
    // block.
    const uint32_t offset = ResourceArena::Get()->OffsetOf(images_.back()->Data());
    const auto bytes = static_cast<uint32_t>(images_.back()->Size());
    std::string reason;
    if (r.type == "Project:Track:trk") {
      EXPECT_TRUE(manager.AddTrack(offset, offset, bytes, &reason)) << reason;
    } else {
      EXPECT_EQ(r.type, "Project:TrackPool:trkpl");
      EXPECT_TRUE(manager.AddPool(offset, offset, bytes, &reason)) << reason;
    }
  }
  // Called after the loop, when every track and pool has been added, so a pool may come before the
  // tracks it names in the source. The pools' track lists are read only after this.
  manager.BuildPools();

  MusicTrack* drift = manager.FindTrack(oSymbol(oStringA("StandInDrift")));
  ASSERT_NE(drift, nullptr);
  std::vector<std::string> sections;
  for (const auto& [name, section] : drift->Sections())
    sections.push_back(std::string(name.Text()) + "=" + section.switchValue.Text());
  // Compared as a list, so it fixes the order in which the sections are given as well as each
  // section's switch value.
  EXPECT_EQ(sections, (std::vector<std::string>{"Verse=Verse", "Chorus=Chorus", "Outro=Outro"}));
  EXPECT_EQ(drift->TransitionMode(), 0u);
  for (const char* action : {"PlayVerse", "ToChorus", "ToVerse", "FadeOut", "Stop"}) {
    EXPECT_NE(drift->FindAction(oSymbol(oStringA(action))), nullptr) << action;
  }
  EXPECT_EQ(drift->FindAction(oSymbol(oStringA("PlayVerse")))->Kind(), MusicActionKind::kPlaySection);
  EXPECT_EQ(drift->FindAction(oSymbol(oStringA("FadeOut")))->Kind(), MusicActionKind::kFadeRtpc);

  // The calm pool's start rules play the drift's verse; without conditions
  // the verse's rule holds, so its update moves to the chorus; the exit is
  // the outro.
  MusicTrackPool* calm = manager.FindPool(oSymbol(oStringA("StandInCalm")));
  MusicTrackPool* combat = manager.FindPool(oSymbol(oStringA("StandInCombat")));
  ASSERT_NE(calm, nullptr);
  ASSERT_NE(combat, nullptr);
  EXPECT_EQ(calm->hostileLevels, (std::vector<uint32_t>{1, 3, 9, 10, 11, 12}));
  EXPECT_EQ(combat->hostileLevels, (std::vector<uint32_t>{14, 20, 21, 22}));
  // The score has two tracks, so a count of 2 means that the calm pool holds both. The combat pool
  // holds one, which the next lines show to be the shared track: one track may belong to several
  // pools.
  EXPECT_EQ(calm->tracks.Size(), 2u);
  ASSERT_EQ(combat->tracks.Size(), 1u);
  EXPECT_NE(combat->tracks.Find(oSymbol(oStringA("StandInShared"))), nullptr);
  // The start rules belong to the track, but the pool is passed in because playing a section also
  // makes this track the pool's current one. Both effects are checked before the update, whose
  // rules run for the section that is then current.
  drift->EvaluateStartRules(0.0f, calm);
  EXPECT_EQ(calm->CurrentTrack(), drift);
  EXPECT_STREQ(drift->CurrentSection().Text(), "Verse");
  MusicRuleContext context{0.1f, calm, drift, false};
  drift->Update(context);
  EXPECT_STREQ(drift->CurrentSection().Text(), "Chorus");
  // The 0 is not a position in Sections(), whose first entry is Verse. The jump goes by the
  // track's exits, and with transition mode 0 it lands on Outro.
  drift->JumpToSection(0);
  EXPECT_STREQ(drift->CurrentSection().Text(), "Outro");
  // Empties the manager while the symbol table and the placed blocks are both still there; the
  // images are cleared only in TearDown.
  manager.Reset();
}

// The stand-in ship voice passes the voice's own check and builds the
// catalogue its source describes: weighted lists highest first, the fuel
// table's bands in its direction, simple and threshold callouts with their
// interrupting and cancelled names, the triggers' binding slots.
TEST_F(AudioDataCompilerTest, TheStandInShipVoiceBuildsTheCatalogueItsSourceDescribes) {
  const void* data = Place(ReadSource("StandInShipVoice.xml"), "Project:ShipVoice:shipv");
  ASSERT_NE(data, nullptr);
  const uint32_t root = ResourceArena::Get()->OffsetOf(data);
  std::string reason;
  // The check runs before Build and is fatal, because Build is given the record alone and no size
  // to stay within. The size comes from images_.back(), which is the voice's image as long as
  // nothing else is placed after the call to Place.
  ASSERT_TRUE(ShipVoiceCheck::Check(root, root, static_cast<uint32_t>(images_.back()->Size()), &reason)) << reason;
  ShipVoiceCatalogue catalogue;
  const auto* record = static_cast<const ShipVoiceRoot*>(data);
  catalogue.Build(record);
  EXPECT_EQ(catalogue.SoundListCount(), 10u);
  EXPECT_EQ(catalogue.SimpleCalloutCount(), 10u);
  EXPECT_EQ(catalogue.ThresholdCalloutCount(), 1u);

  const ShipVoiceSoundList* granted = catalogue.FindSoundList("Voice_DockingGranted");
  ASSERT_NE(granted, nullptr);
  ASSERT_EQ(granted->entries.size(), 2u);
  // The heavier sound comes first: 3 of the total weight of 4, which leaves 1 for the second
  // entry.
  EXPECT_STREQ(granted->entries[0].event.Text(), "voice_granted_a");
  EXPECT_FLOAT_EQ(granted->entries[0].weight, 3.0f);
  EXPECT_FLOAT_EQ(granted->totalWeight, 4.0f);

  const ShipVoiceThresholdTable* fuel = catalogue.FindThresholdTable("Voice_Fuel");
  ASSERT_NE(fuel, nullptr);
  EXPECT_EQ(fuel->direction, ShipVoiceThresholdTable::kDecreasing);
  ASSERT_EQ(fuel->bands.size(), 3u);
  // For a decreasing table, first is the highest threshold and last the lowest. A fill above 0.25
  // has not reached the table yet and finds no band.
  EXPECT_FLOAT_EQ(fuel->first, 0.25f);
  EXPECT_FLOAT_EQ(fuel->last, 0.0f);
  // Under a quarter the quarter is said, under a tenth the tenth.
  const struct {
    float fill;
    const char* band;  // null: none
    const char* event;
  } fills[] = {{0.5f, nullptr, nullptr},
               {0.26f, nullptr, nullptr},
               {0.25f, "Voice_FuelQuarter", "voice_fuel_quarter"},
               {0.2f, "Voice_FuelUnderQuarter", "voice_fuel_quarter"},
               {0.1f, "Voice_FuelUnderQuarter", "voice_fuel_quarter"},
               {0.09f, "Voice_FuelTenth", "voice_fuel_tenth"},
               {0.0f, "Voice_FuelTenth", "voice_fuel_tenth"}};
  // The values sit on and beside each edge. Exactly 0.25 has a band of its own; below it, down to
  // and including 0.1, comes the second band, which says the same sound; from just under 0.1 down
  // to 0 comes the third. So 0.1 still counts as under a quarter, and 0.09 is the first tested
  // value to give the tenth.
  for (const auto& f : fills) {
    SCOPED_TRACE(f.fill);
    const ShipVoiceBand* band = ShipVoiceCatalogue::FindBand(*fuel, f.fill);
    // A row without a band has no event text either, so it must leave the loop here, before the
    // lines that compare names.
    if (f.band == nullptr) {
      EXPECT_EQ(band, nullptr);
      continue;
    }
    ASSERT_NE(band, nullptr);
    // Bands keep the id made from their name and not the text, so the expected name is turned into
    // an id in the same way. The interrupting and cancelled callouts below are compared like this
    // too.
    EXPECT_EQ(band->id, ShipVoiceNameId(f.band));
    ASSERT_EQ(band->list.entries.size(), 1u);
    EXPECT_STREQ(band->list.entries[0].event.Text(), f.event);
  }

  const ShipVoiceSimpleCallout* docking = catalogue.FindSimpleCallout("DockingGranted");
  ASSERT_NE(docking, nullptr);
  ASSERT_EQ(docking->lines.size(), 1u);
  // This compares addresses: the line must point at the catalogue's own list, the one
  // FindSoundList returned, and not at an equal copy. The fuel callout's table is checked the same
  // way further down.
  EXPECT_EQ(docking->lines[0].list, granted);
  EXPECT_FLOAT_EQ(docking->lines[0].priority, 2.0f);
  EXPECT_FLOAT_EQ(docking->lines[0].expiry, 10.0f);
  EXPECT_EQ(docking->lines[0].interruptedBy, std::vector<uint32_t>{ShipVoiceNameId("UnderAttack")});
  const ShipVoiceSimpleCallout* destroyed = catalogue.FindSimpleCallout("TargetDestroyed");
  ASSERT_NE(destroyed, nullptr);
  EXPECT_EQ(destroyed->lines[0].cancels, std::vector<uint32_t>{ShipVoiceNameId("UnderAttack")});
  const ShipVoiceSimpleCallout* jump = catalogue.FindSimpleCallout("HyperspaceJump");
  ASSERT_NE(jump, nullptr);
  EXPECT_TRUE(jump->lines[0].persistent);
  const ShipVoiceThresholdCallout* low = catalogue.FindThresholdCallout("FuelLow");
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->line.table, fuel);

  // The binding slots: group 3's four docking slots, slot 2 left empty;
  // groups without a binding have no slots.
  const auto slot = [&record](uint32_t group, uint32_t index) -> std::string {
    // Follows the record by hand through three steps of arena offsets: the record to its bindings,
    // the group to its array of 32-bit slots, and the slot to its name. Slot 2 of group 3 is read
    // 8 bytes into that group's array. An offset of 0 marks a group without slots. The index is
    // not checked here, so calls must stay within the group's slot count, which is 5 for group 3
    // and 22 for group 0.
    const ShipVoiceBindingRecord* bindings = Ptr32<const ShipVoiceBindingRecord>::FromOffset(record->bindings).Get();
    if (bindings == nullptr || bindings->groups[group] == 0) return "(no group)";
    const char* name =
        Ptr32<const char>::FromOffset(Ptr32<const uint32_t>::FromOffset(bindings->groups[group] + 4 * index).Get()[0])
            .Get();
    // An empty slot reads as a null name and is returned as empty text, which keeps it apart from
    // "(no group)", where the slot array itself is absent.
    return name != nullptr ? name : "";
  };
  EXPECT_EQ(slot(3, 0), "DockingGranted");
  EXPECT_EQ(slot(3, 2), "");
  EXPECT_EQ(slot(3, 4), "Undocked");
  EXPECT_EQ(slot(0, 3), "HullDamaged");
  EXPECT_EQ(slot(0, 4), "HullCritical");
  EXPECT_EQ(slot(0, 12), "FuelLow");
  EXPECT_EQ(slot(6, 4), "HyperspaceJump");
  EXPECT_EQ(slot(1, 0), "(no group)");
}

// Rule lists nest as deep as the music reads them (32 lists), not deeper.
TEST_F(AudioDataCompilerTest, RuleListsNestUpToTheDepthTheMusicReads) {
  const auto nested = [](int lists) {
    std::string rules;
    // Counts from 1 because <StartRules> is itself the first list. nested(32) therefore adds 31
    // pairs of rule and then-list, and nested(33) adds 32. The action goes into the innermost
    // list.
    for (int i = 1; i < lists; ++i) rules += "<Rule><Then>";
    rules += "<Action name=\"Stop\"/>";
    for (int i = 1; i < lists; ++i) rules += "</Then></Rule>";
    // The track has to define the action "Stop", since a rule list that names an unknown action is
    // refused for that reason and the depth would not be what is tested.
    return "<AudioData><Track name=\"Deep\"><StopTrack name=\"Stop\"/><StartRules>" + rules +
           "</StartRules></Track></AudioData>";
  };
  std::vector<AudioDataResource> resources;
  std::string error;
  ASSERT_TRUE(CompileAudioData(nested(32), &resources, &error)) << error;
  // A local image is enough here: it is gone when the test body ends, which is before TearDown
  // stops the arena.
  ArenaImage image;
  ASSERT_TRUE(image.Place(resources[0].block));
  const uint32_t offset = ResourceArena::Get()->OffsetOf(image.Data());
  std::string reason;
  // The music's own check must accept the deepest list the writer lets through, so that the two
  // limits agree.
  EXPECT_TRUE(TrackCheck::Check(offset, offset, static_cast<uint32_t>(image.Size()), &reason)) << reason;

  resources.clear();
  EXPECT_FALSE(CompileAudioData(nested(33), &resources, &error));
  const std::string tail = "nests deeper than 32 rule lists";
  // rfind with position 0 tests only whether the text starts this way. The message is checked at
  // its two ends, because the part between them spells out the long path through the nested rules.
  EXPECT_EQ(error.rfind("Track 'Deep': the start-rule list's rule 0's then-list", 0), 0u) << error;
  EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
}

// Needs no arena, and so no fixture: a refused source yields no block to place.
TEST(AudioDataCompilerRefusalTest, BadSourcesAreRefusedNamingTheResource) {
  struct Case {
    const char* source;
    const char* error;
  };
  // Each source has one thing wrong, and the rest is as small as the case allows. Messages lead
  // from the resource's type and name down to the element at fault; a resource without a name can
  // only be called by its element. Range cases sit right at the edge: group 8 is the first past
  // groups 0-7, and slot 3 the first past group 1's three slots. String literals that follow each
  // other without a comma are one string.
  const Case cases[] = {
      {"<Other/>", "the root is not <AudioData>"},
      {"<AudioData><Sound name=\"x\"/></AudioData>", "unknown element <Sound>"},
      {"<AudioData><AudioEmitters/></AudioData>", "<AudioEmitters> without a name"},
      {"<AudioData><AudioEmitters name=\"S\" audibleRadius=\"far\"/></AudioData>",
       "AudioEmitters 'S': audibleRadius 'far' is not a number"},
      {"<AudioData><AudioEmitters name=\"S\" defaults=\"0 2\"/></AudioData>",
       "AudioEmitters 'S': defaults must be up to four words 0 or 1"},
      {"<AudioData><AudioEmitters name=\"S\"><Emitter name=\"E\" options=\"UseFlag Sometimes\"/></AudioEmitters>"
       "</AudioData>",
       "AudioEmitters 'S': emitter 'E': unknown option 'Sometimes'"},
      {"<AudioData><AudioEmitters name=\"S\"><Emitter name=\"E\" options=\"0 0 0 0 0\"/></AudioEmitters></AudioData>",
       "AudioEmitters 'S': emitter 'E': more than four options"},
      {"<AudioData><AudioEmitters name=\"S\"><Emitter name=\"E\" offset=\"1 2\"/></AudioEmitters></AudioData>",
       "AudioEmitters 'S': emitter 'E': offset '1 2' is not three numbers"},
      {"<AudioData><AudioEmitters name=\"S\"><Emitter/></AudioEmitters></AudioData>",
       "AudioEmitters 'S': an emitter without a name"},
      {"<AudioData><AudioEmitters name=\"S\"><Group name=\"G\"><Emitter name=\"E\"/></Group></AudioEmitters>"
       "</AudioData>",
       "AudioEmitters 'S': unknown element <Emitter> in <Group>"},
      {"<AudioData><AudioEmitters name=\"S\" useRigTransform=\"yes\"/></AudioData>",
       "AudioEmitters 'S': useRigTransform 'yes' is not 0 or 1"},
      {"<AudioData><AudioMixScheme name=\"M\"><Source name=\"A\" kind=\"Guess\"/></AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': source 'A': unknown kind 'Guess'"},
      {"<AudioData><AudioMixScheme name=\"M\"><Source name=\"A\" kind=\"2\"/></AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': source 'A': unknown kind '2'"},
      {"<AudioData><AudioMixScheme name=\"M\"><Parameter source=\"A\" target=\"T\"><Modifier text=\"Twist 2\"/>"
       "</Parameter></AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': parameter 'A' -> 'T': unknown modifier 'Twist 2'"},
      {"<AudioData><AudioMixScheme name=\"M\"><Parameter source=\"A\"/></AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': a parameter without its source or target"},
      {"<AudioData><AudioMixScheme name=\"M\"><Target name=\"T\"><Rtpc name=\"R\" kind=\"Bus\"/></Target>"
       "</AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': target 'T': unknown RTPC kind 'Bus'"},
      {"<AudioData><AudioMixScheme name=\"M\"><Target name=\"T\"><Rtpc name=\"R\" kind=\"Emitter\"/></Target>"
       "</AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': target 'T': an emitter RTPC without its emitter or group"},
      {"<AudioData><AudioMixScheme name=\"M\"><Target name=\"T\"><Rtpc name=\"R\" kind=\"Global\" limits=\"0\"/>"
       "</Target></AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': target 'T': limits '0' are not two numbers"},
      {"<AudioData><AudioMixScheme name=\"M\"><Target name=\"T\"><State group=\"G\"><Threshold value=\"1\"/>"
       "</State></Target></AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': target 'T': a threshold without its state"},
      {"<AudioData><AudioMixScheme name=\"M\"><Target name=\"T\"><State group=\"G\"/><State group=\"H\"/>"
       "</Target></AudioMixScheme></AudioData>",
       "AudioMixScheme 'M': target 'T': more than one <Rtpc> or <State>"},
      {"<AudioData><Track name=\"T\"><Dance/></Track></AudioData>", "Track 'T': unknown element <Dance> in <Track>"},
      {"<AudioData><Track name=\"T\"><StopTrack/></Track></AudioData>", "Track 'T': a <StopTrack> without a name"},
      {"<AudioData><Track name=\"T\"><StopTrack name=\"S\"/><SetSection name=\"S\" section=\"A\"/></Track>"
       "</AudioData>",
       "Track 'T': the action name 'S' is given twice"},
      {"<AudioData><Track name=\"T\"><PlaySection name=\"P\"/></Track></AudioData>",
       "Track 'T': PlaySection 'P': no section"},
      {"<AudioData><Track name=\"T\"><SetState name=\"S\" group=\"G\"/></Track></AudioData>",
       "Track 'T': SetState 'S': no state"},
      {"<AudioData><Track name=\"T\"><FadeRtpc name=\"F\" rtpc=\"R\" mode=\"up\" seconds=\"1\"/></Track></AudioData>",
       "Track 'T': FadeRtpc 'F': mode 'up' is not in or out"},
      {"<AudioData><Track name=\"T\"><FadeRtpc name=\"F\" rtpc=\"R\" mode=\"in\" seconds=\"-1\"/></Track>"
       "</AudioData>",
       "Track 'T': FadeRtpc 'F': seconds '-1' is not a number of 0 or more"},
      {"<AudioData><Track name=\"T\"><SetRtpc name=\"S\" rtpc=\"R\" value=\"loud\"/></Track></AudioData>",
       "Track 'T': SetRtpc 'S': value 'loud' is not a number"},
      {"<AudioData><Track name=\"T\"><RandomSection name=\"R\"><Section/></RandomSection></Track></AudioData>",
       "Track 'T': RandomSection 'R': a section without a name"},
      {"<AudioData><Track name=\"T\"><Section switch=\"A\"/></Track></AudioData>",
       "Track 'T': section 0 without a name"},
      {"<AudioData><Track name=\"T\"><Section name=\"A\"><Rules><Action name=\"Nope\"/></Rules></Section></Track>"
       "</AudioData>",
       "Track 'T': section 'A''s rule list names the unknown action 'Nope'"},
      {"<AudioData><Track name=\"T\"><StartRules><Rule mode=\"most\"/></StartRules></Track></AudioData>",
       "Track 'T': the start-rule list's rule 0's mode 'most' is not all or any"},
      {"<AudioData><Track name=\"T\"><StartRules><Rule><Condition/></Rule></StartRules></Track></AudioData>",
       "Track 'T': the start-rule list's rule 0 has a condition without its text"},
      {"<AudioData><Track name=\"T\"><StartRules><Rule><Then/><Then/></Rule></StartRules></Track></AudioData>",
       "Track 'T': the start-rule list's rule 0 has more than one <Then> or <Else>"},
      {"<AudioData><Track name=\"T\"><Exits mode=\"3\" first=\"A\"/></Track></AudioData>",
       "Track 'T': exit mode '3' is not 0, 1 or 2"},
      {"<AudioData><TrackPool name=\"P\" levels=\"1 x\"/></AudioData>",
       "TrackPool 'P': hostile level 'x' is not a whole number"},
      {"<AudioData><TrackPool name=\"P\" levels=\"-1\"/></AudioData>",
       "TrackPool 'P': hostile level '-1' is not a whole number"},
      {"<AudioData><TrackPool name=\"P\"><Track/></TrackPool></AudioData>", "TrackPool 'P': a track without a name"},
      {"<AudioData><TrackPool name=\"P\"><Pool name=\"Q\"/></TrackPool></AudioData>",
       "TrackPool 'P': unknown element <Pool> in <TrackPool>"},
      {"<AudioData><TrackPool/></AudioData>", "<TrackPool> without a name"},
      {"<AudioData><ShipVoice name=\"V\"><SoundList name=\"L\"><Sound weight=\"1\"/></SoundList></ShipVoice>"
       "</AudioData>",
       "ShipVoice 'V': sound list 'L': a sound without its event"},
      {"<AudioData><ShipVoice name=\"V\"><SoundList name=\"L\"><Sound event=\"e\" weight=\"-1\"/></SoundList>"
       "</ShipVoice></AudioData>",
       "ShipVoice 'V': sound list 'L': sound 'e': weight '-1' is not a number of 0 or more"},
      {"<AudioData><ShipVoice name=\"V\"><SoundList name=\"L\"/><SoundList name=\"L\"/></ShipVoice></AudioData>",
       "ShipVoice 'V': the sound name 'L' is given twice"},
      {"<AudioData><ShipVoice name=\"V\"><ThresholdTable name=\"T\" direction=\"up\"/></ShipVoice></AudioData>",
       "ShipVoice 'V': threshold table 'T': direction 'up' is not increasing, decreasing or undefined"},
      {"<AudioData><ShipVoice name=\"V\"><ThresholdTable name=\"T\"><Band name=\"B\" threshold=\"x\"/>"
       "</ThresholdTable></ShipVoice></AudioData>",
       "ShipVoice 'V': threshold table 'T': band 0's threshold 'x' is not a number"},
      {"<AudioData><ShipVoice name=\"V\"><ThresholdTable name=\"T\"><Band threshold=\"1\"/></ThresholdTable>"
       "</ShipVoice></AudioData>",
       "ShipVoice 'V': a <Band> without a name"},
      {"<AudioData><ShipVoice name=\"V\"><Callout name=\"C\"><Line sound=\"Nope\"/></Callout></ShipVoice>"
       "</AudioData>",
       "ShipVoice 'V': callout 'C': line 0: sound 'Nope' is no sound list or threshold table"},
      {"<AudioData><ShipVoice name=\"V\"><SoundList name=\"L\"/><Callout name=\"C\"><Line sound=\"L\" "
       "priority=\"high\"/></Callout></ShipVoice></AudioData>",
       "ShipVoice 'V': callout 'C': line 0: priority 'high' is not a number"},
      {"<AudioData><ShipVoice name=\"V\"><SoundList name=\"L\"/><Callout name=\"C\"><Line sound=\"L\">"
       "<Cancels/></Line></Callout></ShipVoice></AudioData>",
       "ShipVoice 'V': callout 'C': line 0: a callout name left out"},
      {"<AudioData><ShipVoice name=\"V\"><Callout name=\"C\"/><Callout name=\"C\"/></ShipVoice></AudioData>",
       "ShipVoice 'V': the callout 'C' is given twice"},
      {"<AudioData><ShipVoice name=\"V\"><Binding group=\"0\" slot=\"0\" callout=\"C\"/></ShipVoice></AudioData>",
       "ShipVoice 'V': bindings without callouts"},
      {"<AudioData><ShipVoice name=\"V\"><Callout name=\"C\"/><Binding group=\"0\" slot=\"0\" callout=\"D\"/>"
       "</ShipVoice></AudioData>",
       "ShipVoice 'V': a binding names the unknown callout 'D'"},
      {"<AudioData><ShipVoice name=\"V\"><Callout name=\"C\"/><Binding group=\"8\" slot=\"0\" callout=\"C\"/>"
       "</ShipVoice></AudioData>",
       "ShipVoice 'V': binding group '8' slot '0' is not a slot of groups 0-7 (slots 22, 3, 3, 5, 5, 3, 8, 4)"},
      {"<AudioData><ShipVoice name=\"V\"><Callout name=\"C\"/><Binding group=\"1\" slot=\"3\" callout=\"C\"/>"
       "</ShipVoice></AudioData>",
       "ShipVoice 'V': binding group '1' slot '3' is not a slot of groups 0-7 (slots 22, 3, 3, 5, 5, 3, 8, 4)"},
      {"<AudioData><ShipVoice name=\"V\"><Callout name=\"C\"/><Binding group=\"0\" slot=\"2\" callout=\"C\"/>"
       "<Binding group=\"0\" slot=\"2\" callout=\"C\"/></ShipVoice></AudioData>",
       "ShipVoice 'V': binding group 0 slot 2 is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Both outputs are new for each case, so a message left by an earlier source cannot satisfy a
    // later one.
    std::vector<AudioDataResource> resources;
    std::string error;
    EXPECT_FALSE(CompileAudioData(c.source, &resources, &error));
    // The whole message is compared, so any change to its wording in the compiler has to be made
    // in the table too.
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // The form that takes files reports an unreadable source by its path, with no resource in front,
  // because nothing has been parsed at that point.
  EXPECT_FALSE(CompileAudioDataFiles({"/nonexistent/Missing.xml"}, "/tmp/unused", &error));
  EXPECT_EQ(error, "cannot read /nonexistent/Missing.xml");
}

// The built stand-in items: the emitter library's data unit holds the probe's
// set under its name, as the emitter manager looks it up, and each scheme
// item delivers its scheme, as the mixer helpers take it.
class StandInAudioItemsTest : public ::testing::Test {
 protected:
  // Notes the name and type of each resource delivered to it. The name is copied into a string, so
  // the list does not depend on the visited data staying loaded; the type is kept as a pointer and
  // compared by address with the types registered in SetUp.
  class Collect final : public ResourceVisitor {
   public:
    bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
      // Entries without data or without a type are left out of the list, yet the function still
      // returns true for them, just as it does for those it keeps.
      if (data != nullptr && type != nullptr) found.emplace_back(name, type);
      return true;
    }
    std::vector<std::pair<std::string, const ResourceTypeInfo*>> found;
  };

  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    // The names and extensions match the type strings the compiler writes, such as
    // Project:AudioEmitters:emit. They are registered before the database is created, so the types
    // are known when its items are loaded.
    emitters_.reset(RegisterResourceType("Project", "AudioEmitters", 1, "emit"));
    mix_.reset(RegisterResourceType("Project", "AudioMixScheme", 1, "mix"));
    track_.reset(RegisterResourceType("Project", "Track", 1, "trk"));
    pool_.reset(RegisterResourceType("Project", "TrackPool", 1, "trkpl"));
    voice_.reset(RegisterResourceType("Project", "ShipVoice", 1, "shipv"));
    oStringA root;
    NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
    database_ = std::make_unique<ItemDatabase>(root, "StandInRigs");
    database_->LoadInstanceOverlays();
    bool built = false;
    // BuildDatabase returns false until it has finished, and the loading it waits for moves on
    // only when the queue is processed, so the two take turns. The limit of 1000 turns makes a
    // load that gets stuck fail the test instead of hanging it.
    for (int turn = 0; turn < 1000 && !built; ++turn) {
      ResourceManager::Get()->ProcessQueue();
      built = database_->BuildDatabase(nullptr);
    }
    ASSERT_TRUE(built);
  }
  void TearDown() override {
    // The reference is to a data unit owned by the database, so it is given up before the database
    // is asked to tear down. A test may therefore end with an item still loaded.
    data_.Reset();
    // TearDown also runs after a failed SetUp, when the database may not have been created.
    if (database_ != nullptr) {
      bool done = false;
      // Taking the database down needs several steps as well: it is asked again, with the queue
      // processed in between, until it reports that it is done, at most 64 times.
      for (int ask = 0; ask < 64 && !done; ++ask) {
        done = database_->TearDown(nullptr);
        ResourceManager::Get()->ProcessQueue();
      }
      EXPECT_TRUE(done);
      database_.reset();
    }
    ResourceManager::Get()->ProcessQueue();
    // The types go only after the database and the last run of the queue, and before the resource
    // system they are registered with. From here on the order is that of SetUp reversed, with the
    // symbol table last.
    emitters_.reset();
    mix_.reset();
    track_.reset();
    pool_.reset();
    voice_.reset();
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  ItemDataUnit* Load(const char* name) {
    const ItemHandle item = database_->FindItem(name);
    EXPECT_FALSE(item.IsEmpty()) << name;
    // The EXPECT above records an unknown name but does not stop, so the handle is tested again
    // before Entry is used. A missing data unit is not reported here; it shows as the null that
    // callers assert on.
    if (item.IsEmpty() || item.Entry()->dataUnit == nullptr) return nullptr;
    // Holding the reference is what asks for the load and keeps the data there. There is one such
    // member, so loading another item replaces the reference to the one before.
    data_ = ItemDataRef(item.Entry()->dataUnit);
    // Both the queue and the database have to be driven for the load to move on. The unit is
    // returned even if the turns run out; the failed EXPECT after the loop then marks the test.
    for (int turn = 0; turn < 1000 && !data_.IsLoaded(); ++turn) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
    }
    EXPECT_TRUE(data_.IsLoaded()) << name;
    return item.Entry()->dataUnit;
  }

  std::unique_ptr<GenericResourceType> emitters_, mix_, track_, pool_, voice_;
  std::unique_ptr<ItemDatabase> database_;
  ItemDataRef data_;
};

TEST_F(StandInAudioItemsTest, TheLibraryHoldsTheProbeSetAndEachSchemeItemDeliversItsScheme) {
  ItemDataUnit* library = Load("StandInAudioEmitterLibrary");
  ASSERT_NE(library, nullptr);
  // The lookup is by the set's name and its type's extension, within the scope of the library's
  // own data unit, so a set of that name elsewhere would not do.
  const ResourceRef set(oStringA("StandInProbe_Emitters_Other:emit"), library->DataScope());
  ASSERT_TRUE(set.HasData());
  AudioEmitterSetData read;
  oStringA reason;
  ASSERT_TRUE(ReadAudioEmitterSet(reinterpret_cast<const AudioEmittersRecord*>(set.DataAddress()), &read, &reason))
      << reason.Text();
  EXPECT_EQ(read.emitters.size(), 3u);
  // A name the library does not hold gives a reference without data, which shows that the lookup
  // above did not succeed for just any name.
  EXPECT_FALSE(ResourceRef(oStringA("StandInProbe_Emitters_Self:emit"), library->DataScope()).HasData());
  // The emitter manager finds it there by the set's name.
  AudioEmitterManager manager(nullptr, nullptr);
  // The manager is given the set's name without the extension, unlike the direct lookup above.
  manager.LoadEmitterSet(oStringA("StandInProbe_Emitters_Other"), library->DataScope());
  ASSERT_EQ(manager.Set().emitters.size(), 3u);
  EXPECT_STREQ(manager.Set().emitters[2].name.Text(), "Beacon");
  EXPECT_FLOAT_EQ(manager.Set().audibleRadius, 900.0f);
  // Beside it the capital ship's, whose wake is heard on "Wake".
  manager.LoadEmitterSet(oStringA("StandInCapitalShip_Emitters_Other"), library->DataScope());
  // Loading a second set replaces the first: there is one emitter, not the probe's three and one
  // more.
  ASSERT_EQ(manager.Set().emitters.size(), 1u);
  EXPECT_STREQ(manager.Set().emitters[0].name.Text(), "Wake");
  data_.Reset();

  for (const char* scheme : {"StandInMixFocusScheme", "StandInDynamicRangeScheme"}) {
    SCOPED_TRACE(scheme);
    ASSERT_NE(Load(scheme), nullptr);
    Collect collect;
    data_.DeliverResources(&collect);
    ASSERT_EQ(collect.found.size(), 1u);
    EXPECT_EQ(collect.found[0].first, scheme);
    // The type must be the very object registered in SetUp, so a scheme delivered under another
    // type fails even if its name is right.
    EXPECT_EQ(collect.found[0].second, mix_.get());
    data_.Reset();
  }

  // The score's item: its two tracks and two pools, each of its kind.
  ASSERT_NE(Load("StandInMusic"), nullptr);
  Collect collect;
  data_.DeliverResources(&collect);
  std::vector<std::pair<std::string, const ResourceTypeInfo*>> score = {{"StandInCalm", pool_.get()},
                                                                        {"StandInCombat", pool_.get()},
                                                                        {"StandInDrift", track_.get()},
                                                                        {"StandInShared", track_.get()}};
  // The order of delivery is not part of what is promised, so the list is sorted before it is
  // compared. Pairs sort by name first, and as the four names differ, the type pointers do not
  // affect the order. The expected rows above must stay in name order.
  std::sort(collect.found.begin(), collect.found.end());
  EXPECT_EQ(collect.found, score);
  data_.Reset();

  // The ship voice's item: its one resource.
  ASSERT_NE(Load("StandInShipVoice"), nullptr);
  Collect voice;
  data_.DeliverResources(&voice);
  const std::vector<std::pair<std::string, const ResourceTypeInfo*>> words = {{"StandInShipVoice", voice_.get()}};
  // Comparing the whole list also checks that nothing else is delivered. The item is left loaded
  // here, and TearDown gives up the reference.
  EXPECT_EQ(voice.found, words);
}

}  // namespace
