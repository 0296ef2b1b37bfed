/*
 * Serves the player's options out of the selected preset of a preset folder. Attaching configures
 * the folder and loads its presets; from then on getters and setters go through Selected(), and
 * setters save by way of Changed(). The folder's owner is the component itself, whose Read and
 * Write convert a record from and to XML. The two folder overrides are static and shared by all
 * instances.
 */
#include "game/commander/player_options_component.h"

#include "src/core/app/framework_application.h"

namespace {

oStringA& BasePath() {
  static oStringA path;
  return path;
}

oStringA& ReadOnlyPath() {
  static oStringA path;
  return path;
}

}  // namespace

// Call this before a component is built: the constructor takes the base path, and OnAttached the
// read-only one. An empty string brings back the default.
void PlayerOptionsComponent::SetOptionsFolders(const oStringA& basePath, const oStringA& readOnly) {
  BasePath() = basePath;
  ReadOnlyPath() = readOnly;
}

oStringA PlayerOptionsComponent::ReadOnlyFolder() {
  return ReadOnlyPath().IsEmpty() ? oStringA(kReadOnlyFolder) : ReadOnlyPath();
}

oStringA PlayerOptionsComponent::OptionsBasePath() {
  if (!BasePath().IsEmpty()) return BasePath();
  return ApplicationOptionsFolder();
}

PlayerOptionsComponent::PlayerOptionsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), folder_(OptionsBasePath()) {
  folder_.owner = this;
}

void PlayerOptionsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPlayerOptions>(registry, this, clearing);
  RegisterInterface<PlayerOptionsComponent>(registry, this, clearing);
}

void PlayerOptionsComponent::OnAttached() {
  folder_.current = PlayerOptions();
  folder_.SetFolder(kFolderName);
  folder_.SetExtension(kExtension);
  folder_.SetEnciphered(false);
  // Added only while the list is empty, so attaching again does not add the folder twice.
  if (folder_.BaseFolders().empty()) folder_.AddBaseFolder(ReadOnlyFolder(), 0);
  // Written before the load, since the load selects the preset named here.
  folder_.WriteStartPreset(oStringA(kCustomPresetName), true);
  LoadOptionPresets(true, false);
}

bool PlayerOptionsComponent::LoadOptionPresets(bool includeUserFolder, bool forceDefault) {
  return folder_.LoadAll(includeUserFolder, nullptr, forceDefault);
}

// Without a selected entry this falls back to folder_.current, so there is always a record to
// refer to.
const PlayerOptions& PlayerOptionsComponent::Selected() const {
  const PresetEntry<PlayerOptions>* entry = folder_.Current();
  return entry != nullptr ? entry->settings : folder_.current;
}

// Goes through the const overload so that setters change the same record the getters read.
PlayerOptions& PlayerOptionsComponent::Selected() {
  return const_cast<PlayerOptions&>(static_cast<const PlayerOptionsComponent*>(this)->Selected());
}

bool PlayerOptionsComponent::SaveOptions() {
  const PresetEntry<PlayerOptions>* entry = folder_.Current();
  const oStringA name = entry != nullptr ? entry->name : oStringA(kCustomPresetName);
  // The start preset is written first; if that fails, the preset itself is not saved and the
  // answer is false.
  if (!folder_.WriteStartPreset(name, true)) return false;
  return folder_.Save(folder_.currentIndex, name);
}

void PlayerOptionsComponent::Changed() { SaveOptions(); }

bool PlayerOptionsComponent::GetVisibilityFlag(const oStringA& group, const oStringA& name, bool fallback) const {
  const auto& flags = Selected().visibilityFlags;
  // Uses find instead of operator[], so that asking for an unknown group or name gives the
  // fallback and adds no entry.
  const auto outer = flags.find(group);
  if (outer == flags.end()) return fallback;
  const auto inner = outer->second.find(name);
  return inner != outer->second.end() ? inner->second : fallback;
}

float PlayerOptionsComponent::GetVisibilityValue(const oStringA& group, const oStringA& name, float fallback) const {
  const auto& values = Selected().visibilityValues;
  const auto outer = values.find(group);
  if (outer == values.end()) return fallback;
  const auto inner = outer->second.find(name);
  return inner != outer->second.end() ? inner->second : fallback;
}

void PlayerOptionsComponent::SetGunsightMode(const oStringA& mode) {
  Selected().gunsightMode = mode;
  Changed();
}

void PlayerOptionsComponent::SetDashboardBrightness(float brightness) {
  Selected().dashboardBrightness = brightness;
  Changed();
}

void PlayerOptionsComponent::SetReportCrimesAgainstMe(bool on) {
  Selected().reportCrimesAgainstMe = on;
  Changed();
}

void PlayerOptionsComponent::SetSensorScaleType(uint32_t type) {
  Selected().sensorScaleType = type;
  Changed();
}

void PlayerOptionsComponent::SetLanguage(const oStringA& language) {
  Selected().language = language;
  Changed();
}

void PlayerOptionsComponent::SetPilotIsFemale(bool on) {
  Selected().pilotIsFemale = on;
  Changed();
}

void PlayerOptionsComponent::SetPreFlightChecksActive(bool on) {
  Selected().preFlightChecksActive = on;
  Changed();
}

void PlayerOptionsComponent::SetDisableUiCameraLockOn(bool on) {
  Selected().disableUiCameraLockOn = on;
  Changed();
}

void PlayerOptionsComponent::SetMapOption(uint32_t index, int32_t value) {
  // An index out of range is dropped without a save.
  if (index >= kMapOptions) return;
  Selected().mapOptions[index] = value;
  Changed();
}

void PlayerOptionsComponent::SetVisibilityFlag(const oStringA& group, const oStringA& name, bool value, bool save) {
  // Creates the group and the name when they are new. With save false the change stays in memory
  // until a later save, so a caller can set many flags and save once.
  Selected().visibilityFlags[group][name] = value;
  if (save) Changed();
}

void PlayerOptionsComponent::SetVisibilityValue(const oStringA& group, const oStringA& name, float value, bool save) {
  Selected().visibilityValues[group][name] = value;
  if (save) Changed();
}
