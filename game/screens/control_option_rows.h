// The control bindings screen's option rows: toggles, sliders, the combos
// of binding-set names, the throttle increment and the control presets.
//
// Each row has a cache in the screen: the first build stores the callback
// id, the label (wrapped as "$<label>;", the preset row's kept as given)
// and the description, and builds the entries; every later build (a row is
// rebuilt to refresh it after a change) reuses them and only works out the
// value and the selected entry again.
//
// Slider position of a value v in [min, max] with an exponent: b = (v -
// min) / (max - min); below 0 gives 0, above 1 gives 1, at most 1.1920929e-7
// (or not a number) 0, else b to the power 1 / exponent. The value of a
// position x: min + x^exponent * (max - min) for a slider with an exponent
// of its own, min + x * (max - min) for the others. The movie's position is
// taken within 0..1 (not a number: 0), and an exponent that is not a
// positive finite number counts as 1, so a position stays within 0..1 and
// a value within its range.
//
// A combo of binding-set names selects its last entry whose match text
// equals the current text exactly (an empty match text stands for an empty
// or absent setting); none matching selects entry 0. The throttle
// increment selects the last entry whose value less the current increment
// is below 1.1920929e-7 (0 when below every entry). The preset combo's
// entries are "&" + the translation of "$<name>;" narrowed to its low bytes,
// or "&" + the name when it does not translate; it selects the current
// preset (entry 0 when the current preset is not in the list).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace ControlRows {

struct RowCache {
  bool built = false;
  int32_t id = 0;
  oStringA label;
  oStringA description;
};

struct SliderCache : RowCache {
  float minimum = 0.0f;
  float maximum = 1.0f;
  float exponent = 1.0f;
};

struct ComboEntry {
  oStringA display;
  oStringA match;  // empty: an empty or absent setting
};

struct ComboCache : RowCache {
  std::vector<ComboEntry> entries;
};

// The combos of binding-set names.
enum class SetCombo : uint8_t {
  MouseXMode,
  MouseYMode,
  Gunsight,
  Headlook,
  ThrottleMode,
  UiFocus,
  YawIntoRoll,
  YawIntoRollDefault,
};

constexpr float kEpsilon = 1.1920929e-7f;

float SliderPosition(float value, float minimum, float maximum, float exponent);
float SliderValue(float position, float minimum, float maximum, float exponent, bool ownExponent);

// The entries of a binding-set combo, in order.
std::vector<ComboEntry> SetComboEntries(SetCombo combo);
uint32_t SelectedEntry(const std::vector<ComboEntry>& entries, const oStringA& current);
// The throttle increments and the entry an increment selects.
constexpr uint32_t kThrottleIncrements = 5;
extern const float kThrottleIncrementValues[kThrottleIncrements];
uint32_t ThrottleIncrementIndex(float current);

// A text's translation into *out; false when it has none.
using TranslateFn = bool (*)(const oStringW& text, oStringW* out);
// The preset combo's entry for a preset name.
oStringA PresetEntry(const oStringA& name, TranslateFn translate);

UIValueRef BuildToggleRow(RowCache& cache, int32_t id, const char* label, const char* description, bool value);
// The cache's range and exponent are the list's, set before the first build.
UIValueRef BuildSliderRow(SliderCache& cache, int32_t id, const char* label, const char* description, float value);
UIValueRef BuildSetComboRow(ComboCache& cache, SetCombo combo, int32_t id, const char* label, const char* description,
                            const oStringA& current);
UIValueRef BuildThrottleIncrementRow(ComboCache& cache, int32_t id, const char* label, const char* description,
                                     float current);
UIValueRef BuildPresetRow(ComboCache& cache, int32_t id, const char* label, const char* description,
                          const std::vector<oStringA>& presetNames, int32_t currentPreset, TranslateFn translate);

}  // namespace ControlRows
