// The audio module's registration: RegisterAudioModule makes the audio
// components known to the component factory registry (by the class keys of
// their names) and registers the resource kind "AudioMixScheme" ("mix");
// UnregisterAudioModule removes them. Calls are counted:
// the first registration makes the types, the last unregistration removes
// them; an unregistration without a registration does nothing. Game thread,
// at start-up and shutdown.
#pragma once

#include <cstdint>

class ResourceTypeInfo;

void RegisterAudioModule();
void UnregisterAudioModule();
// How many registrations are in force.
uint32_t AudioModuleUseCount();
// The registered "AudioMixScheme" type; null while the module is not
// registered.
const ResourceTypeInfo* AudioMixSchemeType();
// The music's "Track" ("trk") and "TrackPool" ("trkpl") resource types (null
// while the module is not registered).
const ResourceTypeInfo* AudioTrackType();
const ResourceTypeInfo* AudioTrackPoolType();
const ResourceTypeInfo* AudioShipVoiceType();
