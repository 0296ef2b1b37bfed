/*
 * Builds the row values a bindings options list hands to its movie, and holds the slider and combo
 * arithmetic behind them. The Build functions share one path: Remember fills the caller's cache on
 * the first call, then the current setting is turned into a flag, a slider position or an entry
 * index, and the row is made from the cached texts. SliderValue runs the opposite way, from a
 * movie position back to a setting. The only lasting state is the cache passed in, so each cache
 * must stay with one row.
 */
#include "game/screens/control_option_rows.h"

#include <cmath>
#include <cstring>

#include "engine/ui/ui_data_builders.h"
#include "game/screens/options_screens.h"

namespace ControlRows {
namespace {

// The first build stores the row's texts; the later ones keep them.
bool Remember(RowCache& cache, int32_t id, const char* label, const char* description, bool wrapLabel) {
  // Once built, later ids and texts are ignored; showing different ones takes a fresh cache.
  if (cache.built) return false;
  cache.built = true;
  cache.id = id;
  // A label "Foo" becomes the token "$Foo;", and a null label wraps to "$;".
  cache.label = wrapLabel ? oStringA::FromFormat("$%s;", label != nullptr ? label : "") : oStringA(label);
  cache.description = oStringA(description);
  return true;
}

UIValueRef Entries(const std::vector<ComboEntry>& entries) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(entries.size()));
  if (!list) return nullptr;
  for (const ComboEntry& entry : entries) list->Append(UIValue::MakeString(entry.display.Text()));
  return UIValueRef(list);
}

UIValueRef Combo(const ComboCache& cache, uint32_t selected) {
  return UIData::MakeOptionRow(cache.id, cache.label.Text(), true, selected, Entries(cache.entries),
                               cache.description.Text());
}

// Entry i names the increment held in kThrottleIncrementValues[i], so both tables must keep the
// same order.
const char* const kThrottleIncrementTexts[kThrottleIncrements] = {
    "$ThrottleIncrement_Continuous;", "$ThrottleIncrement_1in10;", "$ThrottleIncrement_1in8;",
    "$ThrottleIncrement_1in6;", "$ThrottleIncrement_1in4;"};

// An exponent that is not a positive finite number counts as 1.
float SliderExponent(float exponent) { return std::isfinite(exponent) && exponent > 0.0f ? exponent : 1.0f; }

}  // namespace

// Must stay ascending: ThrottleIncrementIndex keeps the last entry that passes its test, which is
// the nearest one below only in a sorted table.
const float kThrottleIncrementValues[kThrottleIncrements] = {0.0f, 0.1f, 0.125f, 0.16666667f, 0.25f};

float SliderPosition(float value, float minimum, float maximum, float exponent) {
  // An empty range divides by zero: a value above it gives infinity and ends at 1, a value equal
  // to it gives not-a-number and ends at 0.
  const float b = (value - minimum) / (maximum - minimum);
  if (b < 0.0f) return 0.0f;
  if (b > 1.0f) return 1.0f;
  // Written as a negated "greater than" so that not-a-number, which fails both tests above, is
  // caught here as well.
  if (!(b > kEpsilon)) return 0.0f;
  // With range 0 to 1 and exponent 2, the value 0.25 sits at position 0.5, and SliderValue turns
  // 0.5 back into 0.25.
  return std::pow(b, 1.0f / SliderExponent(exponent));
}

float SliderValue(float position, float minimum, float maximum, float exponent, bool ownExponent) {
  // The movie's position is trusted no further than its range.
  const float clamped = position > 0.0f ? (position < 1.0f ? position : 1.0f) : 0.0f;
  // Without its own exponent the position is used linearly, which undoes SliderPosition for an
  // exponent of 1.
  const float x = ownExponent ? std::pow(clamped, SliderExponent(exponent)) : clamped;
  return minimum + x * (maximum - minimum);
}

std::vector<ComboEntry> SetComboEntries(SetCombo combo) {
  const auto yawIntoRoll = [] {
    return std::vector<ComboEntry>{{"$YawMode_off;", "Bindings_YawIntoRollNone"},
                                   {"$YawMode_on_inital;", "Bindings_YawIntoRollTime"},
                                   {"$YawMode_on_low;", "Bindings_YawIntoRollLowRoll"}};
  };
  switch (combo) {
    case SetCombo::MouseXMode:
      return {{"$MouseMode_off;", ""},
              {"$MouseMode_roll;", "Bindings_MouseRoll"},
              {"$MouseMode_yaw;", "Bindings_MouseYaw"}};
    case SetCombo::MouseYMode:
      return {{"$MouseMode_off;", ""},
              {"$MouseMode_pitch;", "Bindings_MousePitch"},
              {"$MouseMode_pitch_invert;", "Bindings_MousePitchInverted"}};
    case SetCombo::Gunsight:
      return {{"$GunsightSystem_Traditional;", "Bindings_TraditionalGunsights"},
              {"$GunsightSystem_Trailing;", "Bindings_TrailingGunsights"}};
    case SetCombo::Headlook:
      return {{"$HeadlookMode_Direct;", "Bindings_HeadlookModeDirect"},
              {"$HeadlookMode_Accumulate;", "Bindings_HeadlookModeAccumulate"}};
    case SetCombo::ThrottleMode:
      return {{"$ThrottleMode_fullRange;", ""}, {"$ThrottleMode_forwardOnly;", "Bindings_ThrottleForewardOnly"}};
    case SetCombo::UiFocus:
      return {{"$UIFocusMode_hold;", "Bindings_FocusModeHold"}, {"$UIFocusMode_toggle;", "Bindings_FocusModeToggle"}};
    case SetCombo::YawIntoRoll:
      return yawIntoRoll();
    // The extra first entry moves the shared ones down by one: "$YawMode_off;" is index 0 in the
    // plain combo and 1 here.
    case SetCombo::YawIntoRollDefault: {
      std::vector<ComboEntry> entries{{"$YawMode_default;", ""}};
      for (ComboEntry& entry : yawIntoRoll()) entries.push_back(std::move(entry));
      return entries;
    }
  }
  // Reached only by a value outside the enum; SelectedEntry then returns 0 for the empty list.
  return {};
}

uint32_t SelectedEntry(const std::vector<ComboEntry>& entries, const oStringA& current) {
  uint32_t selected = 0;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    // There is no early exit, so of two equal match texts the later wins. The comparison is
    // case-sensitive.
    if (std::strcmp(entries[i].match.Text(), current.Text()) == 0) selected = i;
  }
  return selected;
}

uint32_t ThrottleIncrementIndex(float current) {
  uint32_t selected = 0;
  for (uint32_t i = 0; i < kThrottleIncrements; ++i) {
    // Rounds down to a listed step: 0.2 passes for 0.16666667 but not for 0.25, so index 3 is
    // chosen. The epsilon lets a value a hair under a step still count as that step.
    if (kThrottleIncrementValues[i] - current < kEpsilon) selected = i;
  }
  return selected;
}

oStringA PresetEntry(const oStringA& name, TranslateFn translate) {
  oStringW translated;
  const oStringW token = oStringW(u"$").Append(oStringW::FromStringA(name)).AppendCString(u";");
  if (translate == nullptr || !translate(token, &translated)) return oStringA("&") + name;
  // Characters above 0xFF lose their high byte here, so U+0141 comes out as "A".
  return oStringA("&") + oStringA::FromWideLowBytes(translated);
}

UIValueRef BuildToggleRow(RowCache& cache, int32_t id, const char* label, const char* description, bool value) {
  Remember(cache, id, label, description, true);
  return OptionRows::ValueRow(cache.id, cache.label.Text(), 0, UIValue::MakeBool(value), cache.description.Text());
}

UIValueRef BuildSliderRow(SliderCache& cache, int32_t id, const char* label, const char* description, float value) {
  Remember(cache, id, label, description, true);
  // The row carries the 0 to 1 position, not the setting; whoever receives a changed position has
  // to pass it through SliderValue.
  const float position = SliderPosition(value, cache.minimum, cache.maximum, cache.exponent);
  return OptionRows::ValueRow(cache.id, cache.label.Text(), 1, UIValue::MakeNumber(position), cache.description.Text());
}

UIValueRef BuildSetComboRow(ComboCache& cache, SetCombo combo, int32_t id, const char* label, const char* description,
                            const oStringA& current) {
  // The entries follow the combo of the first build; a later call with another combo would still
  // show the old list.
  if (Remember(cache, id, label, description, true)) cache.entries = SetComboEntries(combo);
  return Combo(cache, SelectedEntry(cache.entries, current));
}

UIValueRef BuildThrottleIncrementRow(ComboCache& cache, int32_t id, const char* label, const char* description,
                                     float current) {
  if (Remember(cache, id, label, description, true)) {
    cache.entries.clear();
    // The match text stays empty because this row is selected by number through
    // ThrottleIncrementIndex.
    for (const char* text : kThrottleIncrementTexts) cache.entries.push_back({text, ""});
  }
  return Combo(cache, ThrottleIncrementIndex(current));
}

UIValueRef BuildPresetRow(ComboCache& cache, int32_t id, const char* label, const char* description,
                          const std::vector<oStringA>& presetNames, int32_t currentPreset, TranslateFn translate) {
  if (Remember(cache, id, label, description, false)) {
    cache.entries.clear();
    // Names are translated on the first build only, so a changed preset list or language does not
    // reach a cache already built.
    for (const oStringA& name : presetNames) cache.entries.push_back({PresetEntry(name, translate), name});
  }
  // The sign is tested before the cast, as a negative index would turn into a huge one. With three
  // entries, 2 selects entry 2, while 3 and -1 select entry 0.
  const bool listed = currentPreset > 0 && static_cast<size_t>(currentPreset) < cache.entries.size();
  return Combo(cache, listed ? static_cast<uint32_t>(currentPreset) : 0);
}

}  // namespace ControlRows
