// IDisplaySettings: the application's display set-up as the front end's
// settings screens see it, minimal for the application to implement: the
// display modes of the selected adapter and output (smallest first; a
// skipped mode is one the choice of a mode must pass over), the selection
// {adapter, output, mode, rate} and setting it, applying the display
// configuration, whether the automatic settings detection is still due
// (the first start), whether the player has a display mode of their own,
// the hardware detection: the preset named for this machine and the
// display height that preset asks for (0: no limit); for the graphics
// options screen also the display list, the display configuration (a
// working copy is edited and handed back) and the "HardwareCursor"
// application setting. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

struct DisplayModeRate {
  uint32_t numerator = 0;
  uint32_t denominator = 1;
};

struct DisplayOutputMode {
  uint32_t width = 0;
  uint32_t height = 0;
  bool skipped = false;
  std::vector<DisplayModeRate> rates;
};

struct DisplayModeSelection {
  uint32_t adapter = 0;
  uint32_t output = 0;
  uint32_t mode = 0;
  uint32_t rate = 0;
};

// An adapter of the display list: its name and, per output, its modes.
struct DisplayAdapterEntry {
  oStringA name;
  std::vector<std::vector<DisplayOutputMode>> outputs;
};

// fullScreen: 0 windowed, 1 full screen, 2 borderless.
struct DisplayModeConfiguration {
  DisplayModeSelection selection;
  uint32_t fullScreen = 0;
  bool vsync = true;
  bool limiterOn = true;
  uint32_t limit = 60;
};

class IDisplaySettings {
 public:
  static constexpr const char* kInterfaceName = "IDisplaySettings";
  virtual bool IsSettingsDetectionPending() const = 0;
  virtual bool HasOwnDisplayMode() const = 0;
  virtual std::vector<DisplayOutputMode> GetOutputModes() const = 0;
  virtual DisplayModeSelection GetDisplaySelection() const = 0;
  // `apply`: the display changes at once; false when it could not.
  virtual bool SetDisplaySelection(const DisplayModeSelection& selection, bool apply) = 0;
  virtual bool ApplyDisplayConfiguration() = 0;
  // False when no preset is named for this machine.
  virtual bool DetectHardwarePreset(oStringA* preset, uint32_t* heightLimit) = 0;
  virtual std::vector<DisplayAdapterEntry> GetDisplayList() const { return {}; }
  virtual DisplayModeConfiguration GetDisplayConfiguration() const { return {}; }
  // Takes the configuration over; ApplyDisplayConfiguration then applies it.
  virtual void SetDisplayConfiguration(const DisplayModeConfiguration& configuration) { (void)configuration; }
  virtual bool GetHardwareCursor() const { return false; }
  virtual void SetHardwareCursor(bool on) { (void)on; }

 protected:
  ~IDisplaySettings() = default;
};
