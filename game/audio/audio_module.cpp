/*
 * Registers the audio classes and resource kinds with the engine from one constant table, and
 * takes them back again. Each table row pairs plain data (name, key, capacity) with a function
 * that makes the matching typed registration, so one loop can handle components and activities
 * alike. The registrations live in a single heap block, gTypes, which exists only while the use
 * count is above zero. The lookup functions read that block and answer null when it is absent.
 */
#include "game/audio/audio_module.h"

#include <iterator>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/replication/object_log.h"
#include "game/audio/ambience.h"
#include "game/audio/atmospheric_mix.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_blend_global_rtpc.h"
#include "game/audio/audio_body_classes.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_emitter_library.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_mix_rtpc.h"
#include "game/audio/audio_mixer_helper.h"
#include "game/audio/audio_one_shot_player.h"
#include "game/audio/audio_output_stream.h"
#include "game/audio/audio_reverb_manager.h"
#include "game/audio/audio_reverb_zone.h"
#include "game/audio/audio_service.h"
#include "game/audio/audio_settings_component.h"
#include "game/audio/cockpit_activities.h"
#include "game/audio/cockpit_audio_component.h"
#include "game/audio/cockpit_reporter.h"
#include "game/audio/collision_audio.h"
#include "game/audio/drive_charge_audio.h"
#include "game/audio/dynamic_range_mix.h"
#include "game/audio/emitter_activities.h"
#include "game/audio/flight_transition_audio.h"
#include "game/audio/galaxy_map_audio.h"
#include "game/audio/global_audio_activities.h"
#include "game/audio/global_audio_components.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/audio/hardpoint_weapon_audio.h"
#include "game/audio/kinematic_audio_event_component.h"
#include "game/audio/lock_on_audio.h"
#include "game/audio/mix_focus.h"
#include "game/audio/music_activities.h"
#include "game/audio/music_engine.h"
#include "game/audio/scanner_audio.h"
#include "game/audio/shield_audio.h"
#include "game/audio/ship_audio_activities.h"
#include "game/audio/ship_audio_component.h"
#include "game/audio/ship_reporter.h"
#include "game/audio/ship_voice_component.h"
#include "game/audio/staged_loops.h"
#include "game/audio/station_audio_components.h"
#include "game/audio/station_voice.h"
#include "game/audio/stellar_ambience.h"
#include "game/audio/supercruise_ship_audio.h"
#include "game/audio/system_map_audio.h"
#include "game/audio/thruster_audio.h"
#include "game/audio/tone_direction.h"
#include "game/audio/transmitter_audio.h"
#include "game/audio/voice_capture.h"
#include "game/audio/wake_audio.h"
#include "src/core/app/factory_registry.h"
#include "src/core/resource/resource_type_info.h"

namespace {

// One row's type: a ComponentType or an ActivityType of the row's class.
class RowRegistration {
 public:
  // Virtual because the rows are owned through this base type: destroying one must run the
  // destructor of the typed registration inside it.
  virtual ~RowRegistration() = default;
  virtual void* Factory() = 0;
};

// Holds the engine type object by value, so the registration lasts exactly as long as this row
// object.
template <class Type>
class TypeRegistration final : public RowRegistration {
 public:
  explicit TypeRegistration(const AudioModuleRow& row)
      : type_(row.className, row.capacity, FixedPool::kUnlimitedBlocks, row.classKey) {}
  // Null when the type object exists but did not get registered, so a caller cannot mistake it for
  // a usable factory. The pointer's real type is lost here; the row's component-or-activity flag
  // tells which kind it was.
  void* Factory() override { return type_.IsRegistered() ? static_cast<void*>(&type_) : nullptr; }

 private:
  Type type_;
};

using RowMaker = RowRegistration* (*)(const AudioModuleRow&);

template <class T>
RowRegistration* MakeRow(const AudioModuleRow& row) {
  // Chosen at compile time from the base class, so a row cannot be listed as the wrong kind. The
  // allocation does not throw: when memory runs out the row stays null, and the code that reads
  // rows tests for that.
  if constexpr (std::is_base_of_v<Activity, T>) {
    return new (std::nothrow) TypeRegistration<ActivityType<T>>(row);
  } else {
    return new (std::nothrow) TypeRegistration<ComponentType<T>>(row);
  }
}

// The class's own key, or the key of its name.
template <class T>
constexpr uint32_t KeyOf() {
  // AudioMixerHelper declares its own key, 0xE1C541BC, and that is used although its class name is
  // "AudioMixer". AudioEventCallbackRegistry declares none, so its key is computed from its name.
  if constexpr (requires { T::kClassKey; }) {
    return T::kClassKey;
  } else {
    return ClassKeyOf(T::kClassName);
  }
}

struct RowEntry {
  AudioModuleRow row;
  RowMaker make;
};

// Row<AudioMixerHelper>(20) yields the name "AudioMixer", true for a component, the key
// 0xE1C541BC, a capacity of 20 and the address of MakeRow<AudioMixerHelper>.
template <class T>
constexpr RowEntry Row(uint32_t capacity) {
  return {{T::kClassName, !std::is_base_of_v<Activity, T>, KeyOf<T>(), capacity}, &MakeRow<T>};
}

// Order matters. A row's position is the index the lookup functions take, the planet class table
// is built at a fixed position, and only the leading kAudioModuleTableRows rows are counted in the
// log. A row inserted in the middle shifts all of these, so the constants must be checked with it.
constexpr RowEntry kRows[] = {
    // Components.
    Row<AudioAmbienceComponent>(1),
    Row<AtmosphericMixComponent>(1),
    Row<CockpitAudioComponent>(1),
    Row<AudioConditionContext>(1),
    Row<AudioConditionCompanion>(1),
    Row<AudioEmitterLibrary>(1),
    Row<AudioEmitterManager>(32),
    Row<GalaxyMapAudioComponent>(1),
    Row<SystemMapAudioComponent>(1),
    Row<AudioTransmitter>(1),
    Row<AudioStagedLoops>(4),
    Row<AudioGlobalEventControl>(1),
    Row<AudioSystemFaction>(20),
    Row<AudioOneShotPlayer>(1),
    Row<AudioNavBeacon>(1),
    Row<AudioNullComponent>(1),
    Row<AudioSpeakerConfig>(1),
    Row<HardpointAudioComponent>(64),
    Row<LockOnAudioComponent>(32),
    Row<CountermeasureAudioComponent>(64),
    Row<ShieldAudioComponent>(32),
    Row<KinematicAudioEventComponent>(32),
    Row<AudioMixerHelper>(20),
    Row<GlobalAudioMixerHelper>(1),
    Row<AudioPlaceholderComponent>(1),
    Row<MixFocusDirectory>(1),
    Row<MixFocus>(20),
    Row<DynamicRangeMix>(1),
    Row<MusicEngine>(1),
    Row<MusicCompanionComponent>(1),
    Row<ShipAudioComponent>(32),
    Row<AudioThrusterControl>(32),
    Row<AudioShipParameterComponent>(1),
    Row<ShipVoiceComponent>(1),
    Row<AudioConditionListMemberB>(1),
    Row<AudioConditionListMemberA>(1),
    Row<StationAudioState>(1),
    Row<StationMenuSounds>(1),
    Row<AudioApproachEmitters>(16),
    Row<StationVoiceItemLoader>(1),
    Row<AudioStellarAmbience>(1),
    Row<FlightTransitionAudio>(1),
    Row<FlightStateAudioComponent>(1),
    Row<AudioSettingsComponent>(1),
    Row<AudioReverbManagerComponent>(1),
    Row<AudioReverbZoneComponent>(20),
    // Activities.
    Row<AudioAmbience>(16),
    Row<AudioAmbienceStation>(2),
    Row<AudioDockingAssist>(1),
    Row<AudioCockpitReporter>(1),
    Row<AudioHeadlookTarget>(1),
    Row<AudioEmitterActivatedEvents>(1),
    Row<AudioEmitterGenericParam>(20),
    Row<AudioEmitterKinematicEvents>(1),
    Row<AudioEmitterSetRtpc>(20),
    Row<AudioGalaxyMap>(1),
    Row<AudioCollisionControl>(32),
    Row<AudioGameflowState>(20),
    Row<AudioSetBusEffect>(1),
    Row<AudioBlendGlobalRTPC>(20),
    Row<AudioSetGlobalRTPC>(20),
    Row<AudioSwitchThreshold>(20),
    Row<AudioPostGlobalEvent>(20),
    Row<AudioSubmunitionExplode>(20),
    Row<AudioHardpointCountermeasure>(20),
    Row<AudioHardpointHeatsink>(20),
    Row<AudioHardpointScanner>(20),
    Row<AudioHardpointWeapon>(64),
    Row<MusicPoolGroupRequest>(16),
    Row<MusicReportMenu>(16),
    Row<MusicPoolGroupRequestHostileLevel>(8),
    Row<AudioSupercruiseControl>(32),
    Row<AudioHyperspaceEffectsControl>(1),
    Row<AudioHyperdriveControl>(32),
    Row<AudioMaskControl>(1),
    Row<AudioShipReporter>(32),
    Row<AudioSupercruiseShipControl>(32),
    Row<AudioThrusterReporter>(32),
    Row<ShipVoiceReporter>(20),
    Row<AudioOutpostReporter>(1),
    Row<AudioStationVoice>(1),
    Row<AudioTransitionResetState>(20),
    // The services data names outside the table.
    Row<AudioService>(1),
    Row<AudioEventCallbackRegistry>(1),
    Row<AudioOutputStreamManager>(1),
    Row<VoiceCaptureService>(1),
    Row<AudioCueService>(1),
    Row<AudioState>(20),
    Row<AudioStubComponent>(1),
    Row<ToneDirectionComponent>(4),
    Row<WakeAudioComponent>(WakeAudioComponent::kPoolBlock),
    Row<AudioMixRtpcComponent>(1),
};
// Adding or removing a row fails to compile until the count in the header follows; the owning
// array and the registration loop are both sized by that count.
static_assert(std::size(kRows) == kAudioModuleRowCount);

// The planet audio class table is built after this many rows.
constexpr uint32_t kRowsBeforeClassTable = 41;

struct ResourceKind {
  const char* typeName;
  const char* tag;
};

// The k...Kind constants below are positions in this array, so reordering it without them would
// make the type accessors return the wrong kind.
constexpr ResourceKind kResourceKinds[kAudioModuleResourceKinds] = {{"Track", "trk"},
                                                                    {"TrackPool", "trkpl"},
                                                                    {"AudioEmitters", "emit"},
                                                                    {"AudioMixScheme", "mix"},
                                                                    {"ShipVoice", "shipv"}};
constexpr uint32_t kTrackKind = 0;
constexpr uint32_t kTrackPoolKind = 1;
constexpr uint32_t kMixSchemeKind = 3;
constexpr uint32_t kShipVoiceKind = 4;

// Both arrays start out as null pointers, which is how a row or kind that failed to register is
// recognised later.
struct AudioModuleTypes {
  std::unique_ptr<RowRegistration> rows[kAudioModuleRowCount];
  std::unique_ptr<GenericResourceType> resources[kAudioModuleResourceKinds];
};

// A plain counter without a lock, so registering and unregistering need to happen on one thread or
// be serialised by the caller.
uint32_t gUseCount = 0;
AudioModuleTypes* gTypes = nullptr;

}  // namespace

// The index is not checked here, unlike in AudioModuleRowFactory; it must be below
// kAudioModuleRowCount. The table is constant, so this also works before registration.
const AudioModuleRow& AudioModuleRowAt(uint32_t index) { return kRows[index].row; }

void RegisterAudioModule() {
  // Only the first user registers; later calls just raise the count. Each call needs its own
  // UnregisterAudioModule, so after two registrations the first unregister leaves everything in
  // place.
  if (++gUseCount != 1) return;
  gTypes = new AudioModuleTypes();
  uint32_t tableRows = 0;
  for (uint32_t i = 0; i < kAudioModuleRowCount; ++i) {
    // Runs just before the row at index 41, FlightTransitionAudio, so the rows up to
    // AudioStellarAmbience are already registered when the table is built.
    if (i == kRowsBeforeClassTable) BuildPlanetAudioClassTable();
    gTypes->rows[i].reset(kRows[i].make(kRows[i].row));
    // Counts successes only, and only among the leading table rows; the service rows after them
    // are registered too but do not show in the logged number. A failed row does not stop the
    // loop.
    if (i < kAudioModuleTableRows && gTypes->rows[i] != nullptr && gTypes->rows[i]->Factory() != nullptr) ++tableRows;
  }
  uint32_t kinds = 0;
  for (uint32_t i = 0; i < kAudioModuleResourceKinds; ++i) {
    // The returned object is owned by the array from here on. A null result leaves the slot empty,
    // and the accessor for that kind then returns null.
    gTypes->resources[i].reset(RegisterResourceType("Project", kResourceKinds[i].typeName, 1, kResourceKinds[i].tag));
    if (gTypes->resources[i] != nullptr) ++kinds;
  }
  ObjectLogFormat(0, "Audio module: %u rows and %u resource kinds registered", tableRows, kinds);
}

void UnregisterAudioModule() {
  // A surplus call is ignored; without this test the unsigned count would wrap from 0 to its
  // maximum.
  if (gUseCount == 0) return;
  if (--gUseCount != 0) return;
  // Released by hand rather than left to the delete below, which would destroy the members in
  // reverse order, resource kinds before rows, and leave no place between them for freeing the
  // class table. gTypes stays set meanwhile, so a lookup made during teardown still finds the
  // block.
  for (std::unique_ptr<RowRegistration>& row : gTypes->rows) row.reset();
  FreePlanetAudioClassTable();
  for (std::unique_ptr<GenericResourceType>& kind : gTypes->resources) kind.reset();
  delete gTypes;
  gTypes = nullptr;
  ObjectLogFormat(0, "Audio module unregistered");
}

uint32_t AudioModuleUseCount() { return gUseCount; }

void* AudioModuleRowFactory(uint32_t index) {
  // Null covers four cases: the module not registered, an index out of range, a row that could not
  // be allocated and, through Factory, a type that was not registered.
  if (gTypes == nullptr || index >= kAudioModuleRowCount || gTypes->rows[index] == nullptr) return nullptr;
  return gTypes->rows[index]->Factory();
}

const ResourceTypeInfo* AudioModuleResourceType(uint32_t index) {
  if (gTypes == nullptr || index >= kAudioModuleResourceKinds) return nullptr;
  // Borrowed, not owned: the pointer is good until the last user unregisters the module, so it
  // should not be kept beyond that.
  return gTypes->resources[index].get();
}

// Callers compare a resource's type with this pointer, so they must allow for null while the
// module is not registered.
const ResourceTypeInfo* AudioMixSchemeType() { return AudioModuleResourceType(kMixSchemeKind); }
const ResourceTypeInfo* AudioTrackType() { return AudioModuleResourceType(kTrackKind); }
const ResourceTypeInfo* AudioTrackPoolType() { return AudioModuleResourceType(kTrackPoolKind); }
const ResourceTypeInfo* AudioShipVoiceType() { return AudioModuleResourceType(kShipVoiceKind); }
