// The audio module's registration. RegisterAudioModule makes the audio
// component and activity classes known by their class keys, one row after
// another in the module's table (each with a pool that reserves the row's
// capacity and grows by blocks of that many objects), builds the planet
// audio class table between rows 41 and 42, then registers the five
// resource kinds in order: "Track" ("trk"), "TrackPool" ("trkpl"),
// "AudioEmitters" ("emit"), "AudioMixScheme" ("mix"), "ShipVoice"
// ("shipv"). The audio services that data names by class but the table
// does not list (the service, its callback registry, the voice streams and
// capture, the cue service, the audio state activity, the stub, the tone
// direction, the wake sound and the mix RTPC component) follow as rows of
// their own after the table.
//
// UnregisterAudioModule undoes it in the same order: every row's factory
// and pool, then the class table, then the resource kinds. Calls are
// counted: the first registration makes the types, the last unregistration
// removes them; an unregistration without a registration does nothing.
// Each logs a line ("Audio module: 82 rows and 5 resource kinds
// registered", "Audio module unregistered"). Game thread, at start-up and
// shutdown, while no audio object exists.
#pragma once

#include <cstdint>

class ResourceTypeInfo;

struct AudioModuleRow {
  const char* className;  // the name data knows the class by
  bool component;         // false: an activity
  uint32_t classKey;
  uint32_t capacity;  // objects reserved, and the pool's block
};

// The module's table, then the rows after it.
constexpr uint32_t kAudioModuleTableRows = 82;
constexpr uint32_t kAudioModuleExtraRows = 10;
constexpr uint32_t kAudioModuleRowCount = kAudioModuleTableRows + kAudioModuleExtraRows;
constexpr uint32_t kAudioModuleResourceKinds = 5;

// Row `index` in registration order (index below kAudioModuleRowCount).
const AudioModuleRow& AudioModuleRowAt(uint32_t index);

void RegisterAudioModule();
void UnregisterAudioModule();
// How many registrations are in force.
uint32_t AudioModuleUseCount();
// The factory registered for row `index` (a ComponentType<T> or an
// ActivityType<T> of the row's class); null while the module is not
// registered or when the row's registration failed.
void* AudioModuleRowFactory(uint32_t index);
// Resource kind `index` in registration order; null while the module is
// not registered.
const ResourceTypeInfo* AudioModuleResourceType(uint32_t index);
// The registered "AudioMixScheme" type; null while the module is not
// registered.
const ResourceTypeInfo* AudioMixSchemeType();
// The music's "Track" ("trk") and "TrackPool" ("trkpl") resource types and
// the ship voice's "ShipVoice" ("shipv") (null while the module is not
// registered).
const ResourceTypeInfo* AudioTrackType();
const ResourceTypeInfo* AudioTrackPoolType();
const ResourceTypeInfo* AudioShipVoiceType();
