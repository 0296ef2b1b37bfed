// The audio module's registration: the table's rows in order with their
// kinds, capacities and keys, each found in its own registry while a
// registration is in force and in neither once the last one goes; the
// resource kinds in order; a capacity-one pool that grows by one object and
// gives the block back; keys never registered; the counted registrations
// and their log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_module.h"
#include "src/core/app/factory_registry.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// Compares the audio module with tables written out by hand: kTable fixes the order, kind and pool
// capacity of the rows, and kKeys the factory keys of many of them. FindRow and CountFound walk
// the module's own rows, the latter looking each key up in both global factory registries.
// Registration is a counted global state, so a test that registers has to unregister as many
// times, or the zero counts expected elsewhere would fail. The last test creates activities
// through a registered factory and follows the blocks of its pool.
struct ExpectedRow {
  const char* name;
  char kind;  // 'C' component, 'A' activity
  uint32_t capacity;
};

// The module's table, in registration order.
constexpr ExpectedRow kTable[] = {
    {"AmbienceEngine", 'C', 1},
    {"AudioAtmosphericEffects", 'C', 1},
    {"AudioCockpitControl", 'C', 1},
    {"AudioConditionContext", 'C', 1},
    {"AudioConditionDataComponent", 'C', 1},
    {"AudioEmitterItemLoader", 'C', 1},
    {"AudioEmitterManager", 'C', 32},
    {"AudioGalaxyMapControl", 'C', 1},
    {"AudioSystemMapControl", 'C', 1},
    {"AudioTransmitter", 'C', 1},
    {"AudioStagedLoops", 'C', 4},
    {"AudioGlobalEventControl", 'C', 1},
    {"AudioSystemFaction", 'C', 20},
    {"AudioOneShotPlayer", 'C', 1},
    {"AudioNavBeacon", 'C', 1},
    {"AudioNullComponent", 'C', 1},
    {"AudioSpeakerConfig", 'C', 1},
    {"AudioHardpointControl", 'C', 64},
    {"AudioHardpointGroupControl", 'C', 32},
    {"AudioCountermeasureControl", 'C', 64},
    {"AudioShieldBankControl", 'C', 32},
    {"AudioKinematicProgressControl", 'C', 32},
    {"AudioMixer", 'C', 20},
    {"AudioMixerSecondary", 'C', 1},
    {"AudioMixerDebug", 'C', 1},
    {"AudioMixFocusManager", 'C', 1},
    {"AudioMixFocusControl", 'C', 20},
    {"AudioDynamicRangeControl", 'C', 1},
    {"MusicEngine", 'C', 1},
    {"MusicDebugScreenManager", 'C', 1},
    {"AudioShipControl", 'C', 32},
    {"AudioThrusterControl", 'C', 32},
    {"AudioShipParameterComponent", 'C', 1},
    {"ShipVoiceManager", 'C', 1},
    {"AudioOutpostComponent", 'C', 1},
    {"AudioForceField", 'C', 1},
    {"AudioStationFaction", 'C', 1},
    {"AudioStationServices", 'C', 1},
    {"AudioSupercruiseStation", 'C', 16},
    {"StationVoiceControl", 'C', 1},
    {"StellarAudioManager", 'C', 1},
    {"AudioTransitionManager", 'C', 1},
    {"AudioLocation", 'C', 1},
    {"AudioSettingsComponent", 'C', 1},
    {"AudioReverbManager", 'C', 1},
    {"AudioReverbZoneControl", 'C', 20},
    {"AudioAmbience", 'A', 16},
    {"AudioAmbienceStation", 'A', 2},
    {"AudioDockingAssist", 'A', 1},
    {"AudioCockpitReporter", 'A', 1},
    {"AudioHeadlookTarget", 'A', 1},
    {"AudioEmitterActivatedEvents", 'A', 1},
    {"AudioEmitterGenericParam", 'A', 20},
    {"AudioEmitterKinematicEvents", 'A', 1},
    {"AudioEmitterSetRtpc", 'A', 20},
    {"AudioGalaxyMap", 'A', 1},
    {"AudioCollisionControl", 'A', 32},
    {"AudioGameflowState", 'A', 20},
    {"AudioSetBusEffect", 'A', 1},
    {"AudioBlendGlobalRTPC", 'A', 20},
    {"AudioSetGlobalRTPC", 'A', 20},
    {"AudioSwitchThreshold", 'A', 20},
    {"AudioPostGlobalEvent", 'A', 20},
    {"AudioSubmunitionExplode", 'A', 20},
    {"AudioHardpointCountermeasure", 'A', 20},
    {"AudioHardpointHeatsink", 'A', 20},
    {"AudioHardpointScanner", 'A', 20},
    {"AudioHardpointWeapon", 'A', 64},
    {"MusicPoolGroupRequest", 'A', 16},
    {"MusicReportMenu", 'A', 16},
    {"MusicPoolGroupRequestHostileLevel", 'A', 8},
    {"AudioSupercruiseControl", 'A', 32},
    {"AudioHyperspaceEffectsControl", 'A', 1},
    {"AudioHyperdriveControl", 'A', 32},
    {"AudioMaskControl", 'A', 1},
    {"AudioShipReporter", 'A', 32},
    {"AudioSupercruiseShipControl", 'A', 32},
    {"AudioThrusterReporter", 'A', 32},
    {"ShipVoiceReporter", 'A', 20},
    {"AudioOutpostReporter", 'A', 1},
    {"AudioStationVoice", 'A', 1},
    {"AudioTransitionResetState", 'A', 20},
};
// A row added to the module or taken away without a matching change here stops the build, so the
// loop over kAudioModuleTableRows cannot run past kTable.
static_assert(std::size(kTable) == kAudioModuleTableRows);

// Ties a class name to the key that stored data uses for it. Such a key has to stay as it is even
// if the class is renamed, which is why the numbers are written out and not computed.
struct ExpectedKey {
  const char* name;
  uint32_t key;
  bool nameHash;  // the key is the DJB2 of the lower-cased name
};

// The factory keys data stores, by class name.
constexpr ExpectedKey kKeys[] = {
    {"AmbienceEngine", 0x10CFE54Fu, true},
    {"AudioAtmosphericEffects", 0x67171C56u, true},
    {"AudioBlendGlobalRTPC", 0xE47B17A6u, true},
    {"AudioCockpitControl", 0x9A726525u, true},
    {"AudioCollisionControl", 0x46A830E4u, true},
    {"AudioConditionContext", 0xA8A098D9u, false},
    {"AudioConditionDataComponent", 0x9E39AD80u, false},
    {"AudioCountermeasureControl", 0x4AEA0B4Au, true},
    {"AudioDynamicRangeControl", 0xA1B72ACAu, true},
    {"AudioEmitterItemLoader", 0x13A85150u, false},
    {"AudioEmitterManager", 0x8EF3B72Cu, true},
    {"AudioForceField", 0x7EFEF18Au, true},
    {"AudioGalaxyMapControl", 0xA8CDD7BCu, true},
    {"AudioGameflowState", 0x9071572Au, true},
    {"AudioGlobalEventControl", 0x085373ACu, false},
    {"AudioHardpointControl", 0xD4964061u, true},
    {"AudioHardpointGroupControl", 0xB5F64A8Eu, true},
    {"AudioKinematicProgressControl", 0xC3346E62u, true},
    {"AudioLocation", 0x1C0A7ED0u, true},
    {"AudioMixer", 0xE1C541BCu, true},
    {"AudioMixerDebug", 0x220A5C43u, true},
    {"AudioMixerSecondary", 0x2CD3C360u, false},
    {"AudioMixFocusControl", 0x753F7426u, true},
    {"AudioMixFocusManager", 0x5652FFA0u, true},
    {"AudioNavBeacon", 0x528D3C64u, true},
    {"AudioNullComponent", 0x5E57C0A1u, false},
    {"AudioOneShotPlayer", 0x9D24B750u, false},
    {"AudioOutpostComponent", 0xA2C21274u, false},
    {"AudioReverbManager", 0xDB2ECA58u, true},
    {"AudioReverbZoneControl", 0xA2707EDAu, true},
    {"AudioSetBusEffect", 0xB86377BAu, true},
    {"AudioSetGlobalRTPC", 0x1D7B72CDu, true},
    {"AudioSettingsComponent", 0x1D79459Eu, false},
    {"AudioShieldBankControl", 0x653BD0CDu, true},
    {"AudioShipControl", 0x6AACF94Cu, true},
    {"AudioShipParameterComponent", 0xC0B12529u, false},
    {"AudioSpeakerConfig", 0x67361E9Au, false},
    {"AudioStagedLoops", 0xD93DA132u, false},
    {"AudioStationFaction", 0x0441CDBDu, true},
    {"AudioStationServices", 0xE2DDA67Du, true},
    {"AudioSubmunitionExplode", 0xABE1CE65u, true},
    {"AudioSupercruiseStation", 0x0E942E73u, true},
    {"AudioSwitchThreshold", 0x31624BF6u, true},
    {"AudioSystemFaction", 0xCB07A760u, true},
    {"AudioSystemMapControl", 0x2A64C31Bu, true},
    {"AudioThrusterControl", 0xD9190DB9u, true},
    {"AudioTransitionManager", 0x28B89E5Du, true},
    {"AudioTransmitter", 0x72DE7EDDu, false},
    {"MusicDebugScreenManager", 0x312113E8u, true},
    {"MusicEngine", 0x7FFDB23Cu, true},
    {"ShipVoiceManager", 0x94377C8Au, true},
    {"StationVoiceControl", 0x95DC31DEu, true},
    {"StellarAudioManager", 0x47FB1689u, true},
};

// Changes the letters a to z and leaves other characters alone, without asking the locale:
// "MusicEngine" becomes "MUSICENGINE".
std::string Upper(const char* name) {
  std::string text(name);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Searches the table rows and the extra ones in order. The name must match exactly, case included,
// and a name that is not there gives null, so callers check the result before using it.
const AudioModuleRow* FindRow(const char* name) {
  for (uint32_t i = 0; i < kAudioModuleRowCount; ++i) {
    if (std::strcmp(AudioModuleRowAt(i).className, name) == 0) return &AudioModuleRowAt(i);
  }
  return nullptr;
}

TEST(AudioModuleTest, TheTableRegistersItsRowsInOrderWithTheirKindsCapacitiesAndKeys) {
  for (uint32_t i = 0; i < kAudioModuleTableRows; ++i) {
    // Counts from 1, so a failure names the row as a reader would count it in kTable.
    SCOPED_TRACE(i + 1);
    const AudioModuleRow& row = AudioModuleRowAt(i);
    EXPECT_STREQ(row.className, kTable[i].name);
    EXPECT_EQ(row.component, kTable[i].kind == 'C');
    EXPECT_EQ(row.capacity, kTable[i].capacity);
  }
  for (const ExpectedKey& expected : kKeys) {
    SCOPED_TRACE(expected.name);
    const AudioModuleRow* row = FindRow(expected.name);
    // Stops here if the row is absent, as the next check reads through the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->classKey, expected.key);
    // A name-hashed key is found from the name in any letter case.
    EXPECT_EQ(ClassKeyOf(expected.name) == expected.key, expected.nameHash);
    // The check above works both ways: for a row marked false, the hash of its name must differ
    // from the stored key. Changing the case proves nothing for those, so they are left out.
    if (expected.nameHash) {
      EXPECT_EQ(ClassKeyOf(Upper(expected.name).c_str()), expected.key);
    }
  }
  // The services after the table are components but the audio state.
  const char* extras[] = {"AudioService",
                          "AudioEventCallbackRegistry",
                          "AudioOutputStreamManager",
                          "VoiceCaptureService",
                          "AudioCueService",
                          "AudioState",
                          "AudioStubComponent",
                          "ToneDirectionComponent",
                          "WakeAudio",
                          "AudioMixRtpcComponent"};
  // Keeps the loop below within extras, and makes a new service fail the build until it is listed
  // here.
  static_assert(std::size(extras) == kAudioModuleExtraRows);
  for (uint32_t i = 0; i < kAudioModuleExtraRows; ++i) {
    // The extra rows follow the table's directly, so the first of them has the index
    // kAudioModuleTableRows.
    const AudioModuleRow& row = AudioModuleRowAt(kAudioModuleTableRows + i);
    EXPECT_STREQ(row.className, extras[i]);
    EXPECT_EQ(row.component, std::strcmp(extras[i], "AudioState") != 0) << extras[i];
  }
  // No key twice.
  for (uint32_t i = 0; i < kAudioModuleRowCount; ++i) {
    // Starts after i, so each pair is compared once and no row with itself. Components and
    // activities are compared with each other too, although they live in separate registries.
    for (uint32_t j = i + 1; j < kAudioModuleRowCount; ++j) {
      EXPECT_NE(AudioModuleRowAt(i).classKey, AudioModuleRowAt(j).classKey)
          << AudioModuleRowAt(i).className << " and " << AudioModuleRowAt(j).className;
    }
  }
}

// Where each row's key is found: the factory in its own registry, nothing
// in the other.
int CountFound() {
  // Returns how many rows have a factory in their own registry, so a test expects either the full
  // row count or 0.
  int found = 0;
  for (uint32_t i = 0; i < kAudioModuleRowCount; ++i) {
    const AudioModuleRow& row = AudioModuleRowAt(i);
    // The row's kind decides which registry should know the key; the other one then serves as the
    // counter-check.
    FactoryRegistryCell& own = row.component ? gComponentFactoryRegistry : gActivityFactoryRegistry;
    FactoryRegistryCell& other = row.component ? gActivityFactoryRegistry : gComponentFactoryRegistry;
    void* factory = FactoryRegistry::Find(own, row.classKey);
    // Checked whether or not the module is registered, since a key must not turn up in the wrong
    // registry at either time.
    EXPECT_EQ(FactoryRegistry::Find(other, row.classKey), nullptr) << row.className;
    if (factory != nullptr) {
      // Finding something under the key is not enough: it must be the very factory the module
      // holds for this row.
      EXPECT_EQ(factory, AudioModuleRowFactory(i)) << row.className;
      ++found;
    }
  }
  return found;
}

TEST(AudioModuleTest, RegistrationsAreCountedAndTheLastOneRemovesEveryRowAndKind) {
  // Set up before the first call, so that the log lines of the whole test are counted.
  object_test::LogLines log;
  // The count is unsigned, so going below zero would show as a huge number in the next check.
  UnregisterAudioModule();  // none in force: nothing happens
  EXPECT_EQ(AudioModuleUseCount(), 0u);
  EXPECT_EQ(CountFound(), 0);
  EXPECT_EQ(AudioMixSchemeType(), nullptr);
  EXPECT_EQ(log.CountContaining("Audio module"), 0u);

  RegisterAudioModule();
  // The second call raises the count and nothing else, which is why the log line below is expected
  // once.
  RegisterAudioModule();
  EXPECT_EQ(AudioModuleUseCount(), 2u);
  EXPECT_EQ(CountFound(), static_cast<int>(kAudioModuleRowCount));
  // The 82 is the number of rows in kTable; the ten services after it are not part of this figure.
  EXPECT_EQ(log.CountContaining("Audio module: 82 rows and 5 resource kinds registered"), 1u);
  struct Kind {
    const char* name;
    const char* tag;
  };
  const Kind kinds[] = {{"Track", "trk"},
                        {"TrackPool", "trkpl"},
                        {"AudioEmitters", "emit"},
                        {"AudioMixScheme", "mix"},
                        {"ShipVoice", "shipv"}};
  // The loop below indexes kinds by the module's own count, so the two sizes must agree.
  static_assert(std::size(kinds) == kAudioModuleResourceKinds);
  for (uint32_t i = 0; i < kAudioModuleResourceKinds; ++i) {
    const ResourceTypeInfo* type = AudioModuleResourceType(i);
    ASSERT_NE(type, nullptr) << i;
    EXPECT_STREQ(type->TypeName().Text(), kinds[i].name);
    EXPECT_STREQ(type->Tag().Text(), kinds[i].tag);
  }
  // One past the last kind gives null and does not read beyond the end.
  EXPECT_EQ(AudioModuleResourceType(kAudioModuleResourceKinds), nullptr);
  // The named getters must agree with the positions above, so a change in the order of the kinds
  // shows here.
  EXPECT_EQ(AudioTrackType(), AudioModuleResourceType(0));
  EXPECT_EQ(AudioTrackPoolType(), AudioModuleResourceType(1));
  EXPECT_EQ(AudioMixSchemeType(), AudioModuleResourceType(3));
  EXPECT_EQ(AudioShipVoiceType(), AudioModuleResourceType(4));
  // The blend activity's key is an activity's, not a component's.
  EXPECT_NE(FindActivityFactory(0xE47B17A6u), nullptr);
  EXPECT_STREQ(FindActivityFactory(0xE47B17A6u)->ClassName(), "AudioBlendGlobalRTPC");
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, 0xE47B17A6u), nullptr);
  // Misspelt names find nothing.
  for (const char* misspelt : {"AudioColisionControl", "MusicEngines", "AudioShipComponent"}) {
    // A misspelt name still hashes to some key, so both registries are asked to show that it hits
    // no row by chance.
    EXPECT_EQ(FindActivityFactory(ClassKeyOf(misspelt)), nullptr) << misspelt;
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, ClassKeyOf(misspelt)), nullptr) << misspelt;
  }

  // Two registrations were in force, so this one only lowers the count: the factories and kinds
  // stay, and nothing is logged yet.
  UnregisterAudioModule();
  EXPECT_EQ(CountFound(), static_cast<int>(kAudioModuleRowCount));
  EXPECT_NE(AudioMixSchemeType(), nullptr);
  EXPECT_EQ(log.CountContaining("Audio module unregistered"), 0u);
  // The count reaches 0 here, and this is the call that removes the rows and kinds and logs the
  // line.
  UnregisterAudioModule();
  EXPECT_EQ(AudioModuleUseCount(), 0u);
  EXPECT_EQ(CountFound(), 0);
  for (uint32_t i = 0; i < kAudioModuleResourceKinds; ++i) EXPECT_EQ(AudioModuleResourceType(i), nullptr);
  // The module must not keep pointers to its factories either, beyond taking them out of the
  // registries.
  for (uint32_t i = 0; i < kAudioModuleRowCount; ++i) EXPECT_EQ(AudioModuleRowFactory(i), nullptr);
  EXPECT_EQ(log.CountContaining("Audio module unregistered"), 1u);
}

TEST(AudioModuleTest, ACapacityOneRowGrowsByOneObjectAndGivesTheEmptyBlockBack) {
  RegisterAudioModule();
  // A row with capacity 1 in kTable, so the second object already needs more room.
  const AudioModuleRow* row = FindRow("AudioSetBusEffect");
  ASSERT_NE(row, nullptr);
  // The cast holds because this row's factory is the ActivityType of that very class; the name
  // above and the template argument must change together.
  auto* type = static_cast<ActivityType<AudioSetBusEffect>*>(FindActivityFactory(row->classKey));
  ASSERT_NE(type, nullptr);
  FixedPool* pool = type->Pool();
  ASSERT_NE(pool, nullptr);
  // The single slot is there as soon as the module is registered, before anything has been
  // created.
  EXPECT_EQ(pool->TotalCapacity(), 1u);
  Activity* first = type->Create(nullptr, nullptr, 0);
  // The one slot is taken, so the pool adds a block for one more object: the capacity goes from 1
  // to 2 and the blocks from 1 to 2.
  Activity* second = type->Create(nullptr, nullptr, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pool->TotalCapacity(), 2u);
  EXPECT_EQ(pool->BlockCount(), 2u);
  EXPECT_EQ(pool->LiveCount(), 2u);
  // The first lies in the reserved block; freeing the second empties the
  // block grown for it while none is in use.
  first->Destroy();
  // Still two, because the second object lives in the added block and the emptied one is the
  // reserve.
  EXPECT_EQ(pool->BlockCount(), 2u);
  second->Destroy();
  EXPECT_EQ(pool->LiveCount(), 0u);
  // Back to the starting point: the added block is gone, while the reserved one stays although it
  // is empty.
  EXPECT_EQ(pool->TotalCapacity(), 1u);
  EXPECT_EQ(pool->BlockCount(), 1u);
  // Comes last, after both objects are destroyed, because row, type and pool are not to be used
  // once the module is gone.
  UnregisterAudioModule();
}

}  // namespace
