// BindingsComponent: the game-object component (class key 0xAD15C08B, a
// pool of one, on the root) that owns the control schemes and answers
// IControlBindings for them: the binding of a button or axis semantic, the
// options, the list of presets and the run-time state of toggled buttons.
//
// Data (32-bit slots, texts ending inside their block when the data lies
// in a loaded file): {AvaliableBindings item name, default start preset,
// XB360 pad name, table of generic pad names, their count} (20 bytes).
//
// Life: readiness phase 1 opens the controls overlay "Win32/Controls/
// Controls" in an overlay of its own and waits for it (the overlay is the
// reason), then takes the named AvaliableBindings item (checked whole; a
// missing or refused item is logged and leaves no semantics). Going live:
// every semantic's default in the working settings, the toggled buttons'
// states (false), the device names rescanned, the preset folder set up
// (extension "binds", the user folder "Bindings" under the options folder,
// the built-in folder "ControlSchemes"), "StartPreset.start" written with
// the default preset unless there is one, the presets loaded, and a
// frame-update pass that rescans and reloads when the number of pads
// changes. Killed: the pass leaves; phase 4 releases the overlay.
//
// The device scan, the start preset and the preset load are done as soon
// as phase 1 has the semantics, so that going live (often the frame the
// first screen opens) only takes them up. A start after a stop, or one
// whose device manager lists other devices than the scan saw, does them
// again at the start.
//
// Preset-dependent reads use the current preset, or the defaults while the
// list is empty; an index outside the list answers null or false and
// changes nothing. Game thread; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/preset_folder.h"
#include "engine/input/avaliable_bindings.h"
#include "engine/input/bindings_file.h"
#include "engine/input/control_bindings.h"
#include "engine/input/control_scheme_settings.h"
#include "engine/input/device_name_table.h"
#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string_keys.h"

class InputDevice;
class InputDeviceManager;
class KeyboardText;
class LayoutKeyText;
class ResourceOverlay;
class ResourceOverlayNode;

struct BindingsComponentData {
  Ptr32<char> bindingsName;
  Ptr32<char> defaultPreset;
  Ptr32<char> xb360PadName;
  Ptr32<Ptr32<char>> genericPadNames;
  uint32_t genericPadCount;
};
static_assert(sizeof(BindingsComponentData) == 20);

using ControlPresetFolder = PresetFolder<ControlSchemeSettings, PresetRecord>;

class BindingsComponent final : public ComponentBase,
                                public IControlBindings,
                                public ControlPresetFolder::Owner,
                                public ControlPresetFolder::Sorter {
 public:
  static constexpr const char* kClassName = "BindingsComponent";
  static constexpr uint32_t kClassKey = 0xAD15C08Bu;
  static constexpr const char* kControlsOverlay = "Win32/Controls/Controls";
  static constexpr const char* kExtension = "binds";
  static constexpr const char* kUserFolder = "Bindings";
  static constexpr const char* kBuiltInFolder = "ControlSchemes";

  BindingsComponent(GameObject* owner, const void* data);
  ~BindingsComponent() override;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // The frame-update pass: a changed pad count rescans, reloads and tells
  // the listeners.
  bool FramePass(float dt);

  // IControlBindings.
  void AddListener(BindingsListener* listener) override;
  void RemoveListener(BindingsListener* listener) override;
  bool FindButton(const oStringA& name, ButtonBinding* out) const override;
  bool FindAxis(const oStringA& name, AxisBinding* out) const override;
  bool GetToggleState(const oStringA& name) const override;
  void SetToggleState(const oStringA& name, bool on) override;
  const oStringA& GetTextByKind(uint32_t kind) const override;
  const oStringA& GetText(const char* name) const override;
  float GetFloatByKind(uint32_t kind) const override;
  float GetFloat(const char* name) const override;
  bool GetBoolByKind(uint32_t kind) const override;
  bool GetBool(const char* name) const override;
  int32_t CurrentPresetIndex() const override { return folder_.currentIndex; }
  const void* AvailableBindings() const override { return items_; }
  void Reload() override;
  const PresetRecord* GetPreset(int32_t index) const override { return folder_.At(index); }
  int32_t PresetCount() const override { return static_cast<int32_t>(folder_.presets.size()); }
  int32_t CurrentPreset() const override { return folder_.currentIndex; }
  void SelectPreset(int32_t index) override;
  bool IsUserPreset(int32_t index) const override;
  ControlSchemeSettings* GetEditableSettings(int32_t index) override;
  int32_t CustomPresetIndex() const override { return folder_.IndexOf(kCustomPresetName); }
  void SaveCurrentAs(const oStringA& name) override;
  void DeleteCurrent() override;
  void NotifyListeners() override;
  using IControlBindings::FindAxis;
  using IControlBindings::FindButton;
  using IControlBindings::GetToggleState;
  using IControlBindings::SetToggleState;

  // The preset folder's loader and sorter ("Custom" goes last).
  void Write(XmlElement* root, const ControlSchemeSettings& record) override;
  bool Read(const XmlElement* root, ControlSchemeSettings& record, oStringA& error) override;
  void SortPresets(std::vector<PresetRecord>& presets) override;

  // Inspection.
  const SemanticList& Semantics() const { return semantics_; }
  const DeviceNameTable& DeviceNames() const { return names_; }
  const ControlPresetFolder& Folder() const { return folder_; }
  const ControlSchemeSettings& WorkingSettings() const { return working_; }
  uint32_t ReloadCount() const { return reloads_; }

  SubscriberSlot slot_;

 private:
  // The settings reads use: the current preset's, or the defaults.
  const ControlSchemeSettings& Current() const;
  // A device of the last scan: which one, and its vendor and product id.
  struct ScannedDevice {
    const InputDevice* device;
    uint32_t vendorProduct;
    bool operator==(const ScannedDevice&) const = default;
  };
  static std::vector<ScannedDevice> ScannedDevices(const InputDeviceManager* devices);

  BindingDevices Devices();
  void Rescan();
  // The start's scan, preset folder set-up, start preset and preset load.
  void LoadSchemes();
  bool SameDevicesAsScanned() const;
  void TakeBindings();
  void ReleaseOverlay();

  const AvaliableBindingsRecord* items_ = nullptr;
  oStringA bindingsName_;
  oStringA defaultPreset_;
  DeviceNameTable names_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  ControlSchemeSettings working_;
  SemanticList semantics_;
  ControlPresetFolder folder_;
  oHashSet<BindingsListener*> listeners_;
  oHashMap<oStringA, bool> toggles_;
  std::unique_ptr<LayoutKeyText> layoutText_;
  std::vector<ScannedDevice> scannedDevices_;
  bool bindingsTaken_ = false;
  bool schemesLoaded_ = false;  // loaded ahead of the next start
  bool subscribed_ = false;
  uint32_t reloads_ = 0;
};
