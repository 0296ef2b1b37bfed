// libFuzzer target for audio settings presets: any bytes parsed as a preset
// document and read over the defaults of a description with the stand-in
// element names. Whatever the document holds, the values stay in range
// (volumes finite in 0..100, mute flags 0 or 1, a known dynamic-range
// mode), and what was read, written to text and read again from other
// defaults gives the same values with nothing reported missing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/audio/audio_settings.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

namespace {

// A broken rule names itself before the abort.
#define PRESET_CHECK(rule)                         \
  do {                                             \
    if (!(rule)) {                                 \
      std::fprintf(stderr, "broken: %s\n", #rule); \
      std::abort();                                \
    }                                              \
  } while (0)

void Bus(AudioBusSettings& bus, const char* name, float volume) {
  bus.name = oStringA(name);
  bus.volumeAttribute = oStringA("Volume");
  bus.muteAttribute = oStringA("Mute");
  bus.volume = volume;
}

AudioSettingsDescription MakeDescription() {
  AudioSettingsDescription d;
  Bus(d.defaults.audioBus, "AudioVolume", 80.0f);
  Bus(d.defaults.musicBus, "MusicVolume", 60.0f);
  Bus(d.defaults.playerCommsBus, "CommsVolume", 70.0f);
  Bus(d.defaults.shipVoiceBus, "VoiceVolume", 90.0f);
  for (uint32_t i = 0; i < kAudioMusicContexts; ++i) d.musicElements[i] = oStringA::FromFormat("Music%u", i);
  d.dynamicRangeElement = oStringA("DynamicRange");
  for (uint32_t i = 0; i < kAudioCallouts; ++i) d.calloutElements[i] = oStringA::FromFormat("Callout%u", i);
  return d;
}

void CheckBus(const AudioBusSettings& bus) {
  PRESET_CHECK(std::isfinite(bus.volume) && bus.volume >= 0.0f && bus.volume <= 100.0f && bus.muted <= 1);
}

bool SameBus(const AudioBusSettings& a, const AudioBusSettings& b) {
  // Written with eight decimals: a float in 0..100 comes back within that.
  return std::fabs(a.volume - b.volume) <= 1e-5f && a.muted == b.muted;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const AudioSettingsDescription description = MakeDescription();
  XmlDocument document;
  oStringA error;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, &error) || document.Root() == nullptr) return 0;
  AudioSettingsValues values = description.defaults;
  oStringA errors;
  ReadAudioSettings(document.Root(), description, values, errors);
  for (const AudioBusSettings* bus : {&values.audioBus, &values.musicBus, &values.playerCommsBus, &values.shipVoiceBus})
    CheckBus(*bus);
  PRESET_CHECK(values.dynamicRange < kDynamicRangeModes);

  XmlDocument written;
  PRESET_CHECK(written.Parse(oStringA("<AudioSettings/>"), &error));
  WriteAudioSettings(written.Root(), description, values);
  oStringA text;
  PRESET_CHECK(written.SaveToString(text));
  XmlDocument again;
  PRESET_CHECK(again.Parse(text, &error) && again.Root() != nullptr);
  AudioSettingsValues back;  // other defaults: every value must come from the text
  back.audioBus = description.defaults.audioBus;
  back.musicBus = description.defaults.musicBus;
  back.playerCommsBus = description.defaults.playerCommsBus;
  back.shipVoiceBus = description.defaults.shipVoiceBus;
  const AudioBusSettings* read[] = {&values.audioBus, &values.musicBus, &values.playerCommsBus, &values.shipVoiceBus};
  AudioBusSettings* other[] = {&back.audioBus, &back.musicBus, &back.playerCommsBus, &back.shipVoiceBus};
  for (int i = 0; i < 4; ++i) {
    other[i]->volume = read[i]->volume < 50.0f ? 75.0f : 25.0f;
    other[i]->muted = 1 - read[i]->muted;
  }
  back.dynamicRange = (values.dynamicRange + 1) % kDynamicRangeModes;
  oStringA missing;
  ReadAudioSettings(again.Root(), description, back, missing);
  PRESET_CHECK(missing.IsEmpty());
  PRESET_CHECK(SameBus(values.audioBus, back.audioBus) && SameBus(values.musicBus, back.musicBus));
  PRESET_CHECK(SameBus(values.playerCommsBus, back.playerCommsBus) && SameBus(values.shipVoiceBus, back.shipVoiceBus));
  PRESET_CHECK(values.dynamicRange == back.dynamicRange);
  for (uint32_t i = 0; i < kAudioMusicContexts; ++i) {
    PRESET_CHECK(values.musicEnabled[i] == back.musicEnabled[i]);
  }
  for (uint32_t i = 0; i < kAudioCallouts; ++i) {
    PRESET_CHECK(values.calloutsEnabled[i] == back.calloutsEnabled[i]);
  }
  return 0;
}
