/*
 * Pushes the values of one audio preset out to whichever audio interfaces can be found at that
 * moment, and keeps the presets themselves in a preset folder. Attaching reads the description,
 * and activation depends on it: the defaults go into the folder first, then the folder is set up,
 * loaded and its current entry applied. The folder calls back into Write and Read for its
 * documents. SetCustom changes only the stored entry, so ApplyCustom has to follow before the
 * change is heard.
 */
#include "game/audio/audio_settings_component.h"

#include <atomic>

#include "engine/replication/object_log.h"
#include "game/audio/dynamic_range_mix.h"
#include "game/audio/music_engine_interface.h"
#include "game/audio/ship_voice_interface.h"
#include "game/interfaces/audio_service.h"
#include "src/core/app/framework_application.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Shared by all components, so a short description is logged once per run. The exchange stands
// behind the failed Read, so a complete description does not use up the report.
std::atomic<bool> gShortDescriptionReported{false};

oStringA& BasePath() {
  static oStringA path;
  return path;
}

const char* SlotText(uint32_t slot) {
  ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr ? arena->TextAt(slot) : nullptr;
}

void ApplyBus(IAudioService* audio, const AudioBusSettings& bus) {
  if (audio == nullptr || bus.name.IsEmpty()) return;
  // Mute sends 0 and leaves the stored volume alone: volume 80 with muted 1 sends 0, and 80 goes
  // out again once muted is 0.
  audio->SetGlobalRtpc(bus.name, bus.muted != 0 ? 0.0f : bus.volume);
}

}  // namespace

void AudioSettingsComponent::SetOptionsFolder(const oStringA& basePath) { BasePath() = basePath; }

oStringA AudioSettingsComponent::OptionsBasePath() {
  if (!BasePath().IsEmpty()) return BasePath();
  return ApplicationOptionsFolder();
}

AudioSettingsComponent::AudioSettingsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), folder_(OptionsBasePath()) {
  folder_.owner = this;
}

void AudioSettingsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioSettings>(registry, this, clearing);
}

void AudioSettingsComponent::OnAttached() {
  if (!description_.Read(Data(), DataBytes(), &SlotText) && !gShortDescriptionReported.exchange(true)) {
    ObjectLogFormat(1, "%s: the description has %u of %u words; the rest keep their start values", kClassName,
                    DataBytes() / 4, AudioSettingsDescription::kWords);
  }
}

void AudioSettingsComponent::OnActivated() {
  folder_.current = description_.defaults;
  folder_.SetFolder(kFolderName);
  folder_.SetExtension(kExtension);
  folder_.SetEnciphered(false);
  folder_.WriteStartPreset(oStringA(kCustomPresetName), false);
  folder_.LoadAll(true, nullptr, false);
  if (const auto* entry = folder_.Current()) Apply(entry->settings);
}

int32_t AudioSettingsComponent::CustomIndex() {
  int32_t index = folder_.IndexOf(kCustomPresetName);
  if (index < 0) {
    PresetEntry<AudioSettingsValues> custom;
    custom.name = kCustomPresetName;
    custom.settings = description_.defaults;
    // Added at the end, so the indices of the other entries, currentIndex among them, stay valid:
    // with 3 presets the new index is 3.
    folder_.presets.push_back(custom);
    index = static_cast<int32_t>(folder_.presets.size()) - 1;
  }
  return index;
}

void AudioSettingsComponent::GetCustom(AudioSettingsValues& values) {
  values = folder_.presets[CustomIndex()].settings;
}

void AudioSettingsComponent::SetCustom(const AudioSettingsValues& values) {
  folder_.presets[CustomIndex()].settings = values;
}

void AudioSettingsComponent::ApplyCustom() { Apply(folder_.presets[CustomIndex()].settings); }

void AudioSettingsComponent::Reload() { folder_.LoadAll(true, nullptr, false); }

void AudioSettingsComponent::ReloadAndApply() {
  Reload();
  if (const auto* entry = folder_.Current()) Apply(entry->settings);
}

void AudioSettingsComponent::Save() {
  const auto* entry = folder_.Current();
  folder_.WriteStartPreset(entry != nullptr ? entry->name : oStringA(kCustomPresetName), true);
  folder_.Save(folder_.currentIndex, oStringA(kCustomPresetName));
  if (entry != nullptr) Apply(entry->settings);
}

IShipVoiceSettingsListener* AudioSettingsComponent::DetachVoiceListener(IShipVoiceSettingsListener* listener) {
  IShipVoiceSettingsListener* attached = voice_;
  // Only the attached listener can clear the slot, so a late detach by an earlier one leaves its
  // successor in place.
  if (attached == listener) voice_ = nullptr;
  return attached;
}

void AudioSettingsComponent::Write(XmlElement* root, const AudioSettingsValues& values) {
  WriteAudioSettings(root, description_, values);
}

bool AudioSettingsComponent::Read(const XmlElement* root, AudioSettingsValues& values, oStringA& error) {
  ReadAudioSettings(root, description_, values, error);
  // Missing elements are messages and no failure, since the values then keep what they held
  // before.
  return true;
}

void AudioSettingsComponent::Apply(const AudioSettingsValues& values) {
  auto* audio = LookupInterface<IAudioService>();
  ApplyBus(audio, values.audioBus);
  ApplyBus(audio, values.musicBus);
  if (auto* music = LookupInterface<IMusicEngine>()) music->SetMusicContextFlags(values.musicEnabled);
  if (auto* mix = LookupInterface<IDynamicRangeMix>()) mix->SetDynamicRange(static_cast<int32_t>(values.dynamicRange));
  ApplyBus(audio, values.shipVoiceBus);
  ApplyBus(audio, values.playerCommsBus);
  // Attaching a listener only stores it, so a new one gets its callout flags at the next Apply.
  if (voice_ != nullptr) voice_->SetCalloutFlags(values.calloutsEnabled);
}
