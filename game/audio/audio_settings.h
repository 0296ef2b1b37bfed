// The player's audio settings as one record: the volumes and mute flags of
// four mix buses (audio, music, player communication, ship voice), which of
// seven music contexts may play, the dynamic-range mode and which of the
// ship voice's 42 callouts speak. The element names of a settings document
// and the defaults come from the settings component's description (resource
// data, AudioSettingsDescription). A preset document holds one child
// element per entry: a bus with its volume and mute attributes (names from
// the description), a flag with "Enabled", the dynamic range with "Type"
// (a mode name). Documents are outside data: volumes are kept in 0..100 (a
// NaN volume reads as 0), a muted flag of 2 or more counts as 1, and a mode
// name no mode has keeps the default.
//
// Game thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/audio/dynamic_range.h"
#include "src/core/text/string.h"

class XmlElement;

constexpr uint32_t kAudioMusicContexts = 7;
constexpr uint32_t kAudioCallouts = 42;

// The context names of the music flags and the callout names, in record
// order (as the documents' messages name them).
extern const char* const kAudioMusicContextNames[kAudioMusicContexts];
extern const char* const kAudioCalloutNames[kAudioCallouts];

struct AudioBusSettings {
  oStringA name;  // the game parameter carrying the volume and the element's name
  oStringA volumeAttribute;
  float volume = 0.0f;  // 0 to 100
  oStringA muteAttribute;
  uint32_t muted = 0;  // 0 or 1
};

struct AudioSettingsValues {
  AudioSettingsValues();

  AudioBusSettings audioBus;
  AudioBusSettings musicBus;
  uint32_t musicEnabled[kAudioMusicContexts] = {};
  uint32_t dynamicRange = 0;
  uint32_t reserved = 0;  // neither saved nor applied
  AudioBusSettings playerCommsBus;
  AudioBusSettings shipVoiceBus;
  uint32_t calloutsEnabled[kAudioCallouts];
};

// The description: the defaults (with the buses' names) and the element
// names of the flags and the dynamic range.
struct AudioSettingsDescription {
  // Words of the description: a bus is {name, volume attribute, volume,
  // mute attribute, muted}, a flag {element, default}; in order the audio
  // and music buses, the seven music flags, the dynamic range {element,
  // default}, the reserved value, the player communication and ship voice
  // buses and the 42 callout flags.
  static constexpr uint32_t kWords = 5 + 5 + 2 * kAudioMusicContexts + 2 + 1 + 5 + 5 + 2 * kAudioCallouts;

  AudioSettingsValues defaults;
  oStringA musicElements[kAudioMusicContexts];
  oStringA dynamicRangeElement;
  oStringA calloutElements[kAudioCallouts];

  // The description of a component's data (text slots resolved through
  // `text`); volumes are clamped to 0..100 and flags to 0 or 1. Words past
  // the end of the data keep the values record's start values; false when
  // the data is shorter than kWords words.
  bool Read(const void* data, size_t bytes, const char* (*text)(uint32_t slot));
};

// Reads the children of a preset document's root into `values` (which
// holds the defaults); every missing element keeps its value and appends
// its message, each ending in "\r\n", to `errors`.
void ReadAudioSettings(const XmlElement* root, const AudioSettingsDescription& description, AudioSettingsValues& values,
                       oStringA& errors);
// Appends the same children in the same order (volumes with 8 decimals).
void WriteAudioSettings(XmlElement* root, const AudioSettingsDescription& description,
                        const AudioSettingsValues& values);
