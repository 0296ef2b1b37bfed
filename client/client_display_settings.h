// The client's display set-up as the front end's settings screens see it
// (IDisplaySettings), over the graphics start-up's display list and
// selection and the display settings: the modes of the selected output
// smallest first, the selection and the display configuration (full-screen
// mode, vertical sync, frame-rate limiter) applied at once, the display in
// force before the last change, the hardware detection of the start preset
// through "DeviceDefaults.xml", whether the detection is still due (no
// graphics options saved yet) and the "HardwareCursor" setting.
//
// Registered in the global registry while the graphics run, so every game
// object's lookup finds it. RunLoop thread (the game and device thread).
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/display_settings.h"
#include "src/core/graphics_startup/graphics_startup.h"
#include "src/core/text/string.h"

class o3dSystem;

// What the display set-up works over: the client's graphics.
class ClientDisplayHost {
 public:
  virtual const DisplayList& Displays() const = 0;
  virtual DisplaySelection CurrentSelection() const = 0;
  virtual DisplaySettings CurrentSettings() const = 0;
  // Applies both at once; false (nothing changed) when the device refused.
  virtual bool ApplyDisplay(const DisplaySelection& selection, const DisplaySettings& settings) = 0;
  // The display system the detection identifies the adapter by (null: none).
  virtual const o3dSystem* DisplaySystem() const = 0;

 protected:
  ~ClientDisplayHost() = default;
};

// The modes of one output, smallest first (by height, then width): the
// entries and, for each, its resolution index in the output's list. A
// resolution without a refresh rate is skipped.
struct OrderedOutputModes {
  std::vector<DisplayOutputMode> modes;
  std::vector<uint32_t> resolutions;
};
OrderedOutputModes OrderOutputModes(const DisplayOutput& output);

class ClientDisplaySettings final : public IDisplaySettings {
 public:
  // `optionsFile`: the graphics options file whose absence makes the
  // detection due; `ownMode`: the player's display settings were read;
  // `hardwareCursor`: the setting's stored value.
  ClientDisplaySettings(ClientDisplayHost* host, const oStringA& optionsFile, bool ownMode, bool hardwareCursor);

  bool IsSettingsDetectionPending() const override;
  bool HasOwnDisplayMode() const override { return ownMode_; }
  std::vector<DisplayOutputMode> GetOutputModes() const override;
  DisplayModeSelection GetDisplaySelection() const override;
  bool SetDisplaySelection(const DisplayModeSelection& selection, bool apply) override;
  bool ApplyDisplayConfiguration() override;
  bool DetectHardwarePreset(oStringA* preset, uint32_t* heightLimit) override;
  std::vector<DisplayAdapterEntry> GetDisplayList() const override;
  DisplayModeConfiguration GetDisplayConfiguration() const override { return working_; }
  void SetDisplayConfiguration(const DisplayModeConfiguration& configuration) override;
  bool GetHardwareCursor() const override { return hardwareCursor_; }
  void SetHardwareCursor(bool on) override { hardwareCursor_ = on; }

  // Puts back the display in force before the last applied change; false
  // when there was none or it could not be applied.
  bool RestorePreviousDisplay();
  // The configuration the display runs with (the last one applied).
  const DisplayModeConfiguration& AppliedConfiguration() const { return applied_; }

 private:
  // The configuration of the host's current selection and settings.
  DisplayModeConfiguration ReadCurrent() const;
  // The output a selection names, null when out of range.
  const DisplayOutput* OutputOf(const DisplayModeSelection& selection) const;
  // True when every index names an entry and the full-screen mode is 0-2.
  bool IsValid(const DisplayModeConfiguration& configuration) const;
  bool Apply(const DisplayModeConfiguration& configuration);

  ClientDisplayHost* host_;
  oStringA optionsFile_;
  bool ownMode_;
  bool hardwareCursor_;
  DisplayModeConfiguration working_;
  DisplayModeConfiguration applied_;
  DisplayModeConfiguration previous_;
  bool hasPrevious_ = false;
};
