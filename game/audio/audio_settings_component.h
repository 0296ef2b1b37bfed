// AudioSettingsComponent: the player's audio settings as presets of the
// preset folder "Audio" (files "<name>.audio", plain XML, start preset
// "StartPreset.start") under the client's "Options" folder. Its description
// (AudioSettingsDescription) names the documents' elements and gives the
// defaults. At activation it writes "Custom" as the start preset unless one
// is named, loads the presets and applies the current one: the bus volumes
// (0 when muted) as global game parameters of the audio service, the music
// flags to the music engine, the dynamic range to the dynamic range mix, and the
// callout flags to the attached ship voice. Problems of preset files go to
// "LoadErrors.log" in the folder.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/graphics/preset_folder.h"
#include "engine/objects/component_base.h"
#include "game/audio/audio_settings.h"

class IShipVoiceSettingsListener;

class IAudioSettings {
 public:
  static constexpr const char* kInterfaceName = "IAudioSettings";

  virtual bool IsReady() const = 0;
  // Copies the values of the preset "Custom" (made with the defaults when
  // the folder has none).
  virtual void GetCustom(AudioSettingsValues& values) = 0;
  virtual void SetCustom(const AudioSettingsValues& values) = 0;
  virtual void ApplyCustom() = 0;
  // Loads every preset again (and applies the current one).
  virtual void Reload() = 0;
  virtual void ReloadAndApply() = 0;
  // Names the current preset as the start preset, stores the current
  // values as "Custom" and applies them.
  virtual void Save() = 0;
  virtual void AttachVoiceListener(IShipVoiceSettingsListener* listener) = 0;
  // The attached listener; cleared when it is the one given.
  virtual IShipVoiceSettingsListener* DetachVoiceListener(IShipVoiceSettingsListener* listener) = 0;

 protected:
  ~IAudioSettings() = default;
};

class AudioSettingsComponent final : public ComponentBase,
                                     public IAudioSettings,
                                     public PresetFolder<AudioSettingsValues>::Owner {
 public:
  static constexpr const char* kClassName = "AudioSettingsComponent";
  static constexpr uint32_t kClassKey = 0x1D79459Eu;
  static constexpr const char* kFolderName = "Audio";
  static constexpr const char* kExtension = "audio";

  // The folder the presets' folder lies in (the configuration folder's
  // "Options\" unless set); tests set their own.
  static void SetOptionsFolder(const oStringA& basePath);
  static oStringA OptionsBasePath();

  AudioSettingsComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;

  // IAudioSettings.
  bool IsReady() const override { return true; }
  void GetCustom(AudioSettingsValues& values) override;
  void SetCustom(const AudioSettingsValues& values) override;
  void ApplyCustom() override;
  void Reload() override;
  void ReloadAndApply() override;
  void Save() override;
  void AttachVoiceListener(IShipVoiceSettingsListener* listener) override { voice_ = listener; }
  IShipVoiceSettingsListener* DetachVoiceListener(IShipVoiceSettingsListener* listener) override;

  // PresetFolder<AudioSettingsValues>::Owner.
  void Write(XmlElement* root, const AudioSettingsValues& values) override;
  bool Read(const XmlElement* root, AudioSettingsValues& values, oStringA& error) override;

  // Pushes the values into the audio service, the music engine, the
  // dynamic range mix and the attached ship voice (each where present).
  void Apply(const AudioSettingsValues& values);

  const PresetFolder<AudioSettingsValues>& Folder() const { return folder_; }
  const AudioSettingsDescription& Description() const { return description_; }

 private:
  // The index of "Custom", added with the defaults when missing.
  int32_t CustomIndex();

  AudioSettingsDescription description_;
  PresetFolder<AudioSettingsValues> folder_;
  IShipVoiceSettingsListener* voice_ = nullptr;
};
