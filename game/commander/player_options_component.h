// PlayerOptionsComponent (class key 0xF6A3ECF4): the player's options as
// presets of the preset folder "Player" (files "<name>.misc", plain XML,
// start preset "StartPreset.start") under the client's "Options" folder,
// with the read-only presets of "OptionDefaults\Player" in the working
// folder read first. At start it sets the initial options, writes "Custom"
// as the start preset and loads the presets (the user's last, so a user's
// "Custom" wins); problems of read-only files go to "LoadErrors.log" in the
// user folder ("There where errors when loading preset file: …").
//
// It implements IPlayerOptions over the selected preset: every query reads
// it, every setter stores into it and saves it (the visibility setters
// when asked), and a counter raised and lowered by one.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/graphics/preset_folder.h"
#include "engine/objects/component_base.h"
#include "game/commander/player_options.h"
#include "game/interfaces/player_options.h"

class PlayerOptionsComponent final : public ComponentBase,
                                     public IPlayerOptions,
                                     public PresetFolder<PlayerOptions>::Owner {
 public:
  static constexpr const char* kClassName = "PlayerOptionsComponent";
  static constexpr uint32_t kClassKey = 0xF6A3ECF4;
  static constexpr const char* kFolderName = "Player";
  static constexpr const char* kExtension = "misc";
  static constexpr const char* kReadOnlyFolder = "OptionDefaults\\Player";

  // The folder the presets' folder lies in (the configuration folder's
  // "Options\" unless set) and the read-only presets' folder
  // (kReadOnlyFolder unless set); tests set their own.
  static void SetOptionsFolders(const oStringA& basePath, const oStringA& readOnly);
  static oStringA OptionsBasePath();
  static oStringA ReadOnlyFolder();

  PlayerOptionsComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  // Rebuilds the preset list and selects the start preset.
  bool LoadOptionPresets(bool includeUserFolder, bool forceDefault);
  const PresetFolder<PlayerOptions>& Folder() const { return folder_; }

  // PresetFolder<PlayerOptions>::Owner.
  void Write(XmlElement* root, const PlayerOptions& record) override { WritePlayerOptions(root, record); }
  bool Read(const XmlElement* root, PlayerOptions& record, oStringA& error) override {
    ReadPlayerOptions(root, record, error);
    return true;
  }

  // IPlayerOptions.
  bool SaveOptions() override;
  const oStringA& GetGunsightMode() const override { return Selected().gunsightMode; }
  float GetDashboardBrightness() const override { return Selected().dashboardBrightness; }
  bool GetReportCrimesAgainstMe() const override { return Selected().reportCrimesAgainstMe; }
  uint32_t GetSensorScaleType() const override { return Selected().sensorScaleType; }
  const oStringA& GetLanguage() const override { return Selected().language; }
  bool GetPilotIsFemale() const override { return Selected().pilotIsFemale; }
  bool GetPreFlightChecksActive() const override { return Selected().preFlightChecksActive; }
  bool GetDisableUiCameraLockOn() const override { return Selected().disableUiCameraLockOn; }
  int32_t GetMapOption(uint32_t index) const override { return index < kMapOptions ? Selected().mapOptions[index] : 0; }
  bool GetVisibilityFlag(const oStringA& group, const oStringA& name, bool fallback) const override;
  float GetVisibilityValue(const oStringA& group, const oStringA& name, float fallback) const override;
  bool IsCounterActive() const override { return counter_ > 0; }

  void SetGunsightMode(const oStringA& mode) override;
  void SetDashboardBrightness(float brightness) override;
  void SetReportCrimesAgainstMe(bool on) override;
  void SetSensorScaleType(uint32_t type) override;
  void SetLanguage(const oStringA& language) override;
  void SetPilotIsFemale(bool on) override;
  void SetPreFlightChecksActive(bool on) override;
  void SetDisableUiCameraLockOn(bool on) override;
  void SetMapOption(uint32_t index, int32_t value) override;
  void SetVisibilityFlag(const oStringA& group, const oStringA& name, bool value, bool save) override;
  void SetVisibilityValue(const oStringA& group, const oStringA& name, float value, bool save) override;
  void RaiseCounter() override { ++counter_; }
  void LowerCounter() override { --counter_; }

 private:
  // The selected preset's options (the current values before a load).
  const PlayerOptions& Selected() const;
  PlayerOptions& Selected();
  void Changed();

  PresetFolder<PlayerOptions> folder_;
  int32_t counter_ = 0;
};
