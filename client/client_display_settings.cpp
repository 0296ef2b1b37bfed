/*
 * Keeps three display configurations over one host: the working one that the screens edit, the
 * applied one that the display runs with, and the previous one for a single step back. Edits land
 * in the working copy, are checked against the host's display list, and reach the host through
 * Apply, which alone records a new applied configuration after construction. Mode numbers here are
 * places in the sorted order of OrderOutputModes, so they are translated on the way in from the
 * host and on the way out to it.
 */
#include "client/client_display_settings.h"

#include <algorithm>
#include <numeric>

#include "engine/graphics/start_preset_chooser.h"
#include "src/core/file/file_system.h"

// Sorts indexes rather than the resolutions, so each mode keeps the way back to its list entry.
// For a list of 1920x1080, 1280x720, 1280x1080 the order is 1280x720, 1280x1080, 1920x1080 and
// `resolutions` becomes {1, 2, 0}. Resolutions of equal size keep their list order. One without
// rates stays in as a skipped entry, which keeps both vectors the same length.
OrderedOutputModes OrderOutputModes(const DisplayOutput& output) {
  std::vector<uint32_t> order(output.resolutions.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const DisplayResolution& ra = output.resolutions[a];
    const DisplayResolution& rb = output.resolutions[b];
    return ra.height != rb.height ? ra.height < rb.height : ra.width < rb.width;
  });
  OrderedOutputModes out;
  for (uint32_t index : order) {
    const DisplayResolution& resolution = output.resolutions[index];
    DisplayOutputMode entry;
    entry.width = resolution.width;
    entry.height = resolution.height;
    entry.skipped = resolution.rates.empty();
    for (const DisplayRate& rate : resolution.rates) {
      entry.rates.push_back(DisplayModeRate{rate.numerator, rate.denominator});
    }
    out.modes.push_back(std::move(entry));
    out.resolutions.push_back(index);
  }
  return out;
}

ClientDisplaySettings::ClientDisplaySettings(ClientDisplayHost* host, const oStringA& optionsFile, bool ownMode,
                                             bool hardwareCursor)
    : host_(host), optionsFile_(optionsFile), ownMode_(ownMode), hardwareCursor_(hardwareCursor) {
  // applied_ still holds its defaults at this point, so the limiter values ReadCurrent copies from
  // it are those defaults.
  applied_ = ReadCurrent();
  working_ = applied_;
}

DisplayModeConfiguration ClientDisplaySettings::ReadCurrent() const {
  DisplayModeConfiguration configuration;
  if (host_ == nullptr) return configuration;
  const DisplaySelection selection = host_->CurrentSelection();
  const DisplaySettings settings = host_->CurrentSettings();
  configuration.selection.adapter = selection.adapter;
  configuration.selection.output = selection.output;
  configuration.selection.rate = selection.rate;
  // The list's resolution index as its place among the ordered modes.
  const DisplayModeSelection named{selection.adapter, selection.output, 0, 0};
  if (const DisplayOutput* output = OutputOf(named)) {
    const OrderedOutputModes ordered = OrderOutputModes(*output);
    // The reverse of the lookup in Apply: with `resolutions` {1, 2, 0}, a host resolution of 0
    // gives mode 2. Without a match the mode keeps its default.
    for (size_t i = 0; i < ordered.resolutions.size(); ++i) {
      if (ordered.resolutions[i] == selection.resolution) configuration.selection.mode = static_cast<uint32_t>(i);
    }
  }
  // A stored full-screen value outside 0 to 2 reads as 0, so it cannot make the configuration fail
  // IsValid by itself.
  configuration.fullScreen = settings.fullScreen >= 0 && settings.fullScreen <= 2 ? settings.fullScreen : 0;
  configuration.vsync = settings.vsync != 0;
  // The limiter is not taken from the host's settings; it is carried over from the last applied
  // configuration.
  configuration.limiterOn = applied_.limiterOn;
  configuration.limit = applied_.limit;
  return configuration;
}

const DisplayOutput* ClientDisplaySettings::OutputOf(const DisplayModeSelection& selection) const {
  if (host_ == nullptr) return nullptr;
  const DisplayList& list = host_->Displays();
  if (selection.adapter >= list.adapters.size()) return nullptr;
  const DisplayAdapter& adapter = list.adapters[selection.adapter];
  return selection.output < adapter.outputs.size() ? &adapter.outputs[selection.output] : nullptr;
}

// A skipped mode has no rates, so no rate index passes the last test and the mode cannot be
// selected.
bool ClientDisplaySettings::IsValid(const DisplayModeConfiguration& configuration) const {
  const DisplayOutput* output = OutputOf(configuration.selection);
  if (output == nullptr || configuration.fullScreen > 2) return false;
  const OrderedOutputModes ordered = OrderOutputModes(*output);
  if (configuration.selection.mode >= ordered.modes.size()) return false;
  return configuration.selection.rate < ordered.modes[configuration.selection.mode].rates.size();
}

bool ClientDisplaySettings::IsSettingsDetectionPending() const {
  if (host_ == nullptr || !host_->Displays().HasMode()) return false;  // headless: nothing to detect for
  // An empty file name means the detection is never due; otherwise it stays due until the file
  // exists.
  return !optionsFile_.IsEmpty() && !oFileSystem::Exists(optionsFile_);
}

std::vector<DisplayOutputMode> ClientDisplaySettings::GetOutputModes() const {
  const DisplayOutput* output = OutputOf(working_.selection);
  return output != nullptr ? OrderOutputModes(*output).modes : std::vector<DisplayOutputMode>();
}

DisplayModeSelection ClientDisplaySettings::GetDisplaySelection() const { return working_.selection; }

// An invalid selection leaves the working copy untouched. A valid one without `apply` is only kept
// for a later ApplyDisplayConfiguration; with it, a refusal by the host resets the whole working
// copy to the applied one, including other edits not yet applied.
bool ClientDisplaySettings::SetDisplaySelection(const DisplayModeSelection& selection, bool apply) {
  DisplayModeConfiguration configuration = working_;
  configuration.selection = selection;
  if (!IsValid(configuration)) return false;
  working_ = configuration;
  return apply ? ApplyDisplayConfiguration() : true;
}

void ClientDisplaySettings::SetDisplayConfiguration(const DisplayModeConfiguration& configuration) {
  // Stored unchecked; ApplyDisplayConfiguration does the validation.
  working_ = configuration;
}

bool ClientDisplaySettings::ApplyDisplayConfiguration() {
  if (!IsValid(working_)) {
    working_ = applied_;  // an entry the display does not have: the display stays as it is
    return false;
  }
  // Copied before Apply overwrites applied_, and stored as the previous display only on success,
  // so a refused change does not disturb the step back.
  const DisplayModeConfiguration before = applied_;
  if (!Apply(working_)) {
    working_ = applied_;
    return false;
  }
  previous_ = before;
  hasPrevious_ = true;
  return true;
}

// The caller must have passed the configuration through IsValid: the mode indexes
// `ordered.resolutions` below without a range check.
bool ClientDisplaySettings::Apply(const DisplayModeConfiguration& configuration) {
  const DisplayOutput* output = OutputOf(configuration.selection);
  if (output == nullptr) return false;
  const OrderedOutputModes ordered = OrderOutputModes(*output);
  DisplaySelection selection;
  selection.adapter = configuration.selection.adapter;
  selection.output = configuration.selection.output;
  selection.resolution = ordered.resolutions[configuration.selection.mode];
  selection.rate = configuration.selection.rate;
  // Starts from the host's current settings so that the fields not set here go back unchanged.
  DisplaySettings settings = host_->CurrentSettings();
  settings.fullScreen = static_cast<int32_t>(configuration.fullScreen);
  settings.vsync = configuration.vsync ? 1 : 0;
  if (!host_->ApplyDisplay(selection, settings)) return false;
  applied_ = configuration;
  return true;
}

bool ClientDisplaySettings::RestorePreviousDisplay() {
  // Validated again because the display list may differ from the one the previous configuration
  // was applied under. The flag is cleared only on success, so a failed restore can be tried
  // again, while a second restore after a successful one answers false.
  if (!hasPrevious_ || !IsValid(previous_) || !Apply(previous_)) return false;
  working_ = applied_;
  hasPrevious_ = false;
  return true;
}

bool ClientDisplaySettings::DetectHardwarePreset(oStringA* preset, uint32_t* heightLimit) {
  if (preset == nullptr || heightLimit == nullptr) return false;
  *heightLimit = 0;
  const o3dSystem* system = host_ != nullptr ? host_->DisplaySystem() : nullptr;
  if (system == nullptr) return false;
  StartPresetChooser chooser(system);
  if (!chooser.ChooseStartPreset(*preset)) return false;
  uint32_t lines = 0;
  // A height limit of 0 beside a true result means the chooser gave none.
  if (chooser.GetMaxVerticalResolution(lines)) *heightLimit = lines;
  return true;
}

std::vector<DisplayAdapterEntry> ClientDisplaySettings::GetDisplayList() const {
  std::vector<DisplayAdapterEntry> out;
  if (host_ == nullptr) return out;
  // Adapters and outputs all keep their places from the host's list, so a position here can serve
  // as the adapter or output index of a selection.
  for (const DisplayAdapter& adapter : host_->Displays().adapters) {
    DisplayAdapterEntry entry;
    // The description is at most 511 bytes; a missing terminator is not read past.
    entry.name =
        oStringA::FromFormat("%.*s", static_cast<int>(sizeof(adapter.desc.description) - 1), adapter.desc.description);
    for (const DisplayOutput& output : adapter.outputs) entry.outputs.push_back(OrderOutputModes(output).modes);
    out.push_back(std::move(entry));
  }
  return out;
}
