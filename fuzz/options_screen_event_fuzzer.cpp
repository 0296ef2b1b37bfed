// libFuzzer target for what the options screens take from the movie and
// from the player's devices: slider positions and ranges of the control
// rows, the settings texts and preset lists the combos select from, and
// frames of button, axis and free-axis inputs given to a binding capture,
// and the sound screen's option events and its "Save" and "Cancel".
//
// Whatever the input: a slider's position lies in 0..1 and the value of a
// movie position within the slider's range; every combo selects one of its
// entries; a capture holds at most four inputs, and a completed binding
// has one to four codes, each the code of an input of the frames (an axis
// with or without its direction flags), after which the capture is empty
// again; every set of sound values the screen hands over keeps its volumes
// within 0..100 and its muted, music and callout flags 0 or 1. Every value
// goes back to the pool.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/options_screen_event_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/ui/ui_value.h"
#include "fuzz/activity_block_fuzz.h"
#include "game/audio/audio_settings_component.h"
#include "game/screens/binding_capture.h"
#include "game/screens/control_option_rows.h"
#include "game/screens/options_screens.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

using namespace ControlRows;

bool Start() {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) return false;
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

bool Flag(uint32_t value) { return value == 0 || value == 1; }

bool Volume(const AudioBusSettings& bus) { return bus.volume >= 0.0f && bus.volume <= 100.0f && Flag(bus.muted); }

// Sound settings that check every set of values handed over.
class Sound final : public IAudioSettings {
 public:
  bool IsReady() const override { return true; }
  void GetCustom(AudioSettingsValues& values) override { values = custom; }
  void SetCustom(const AudioSettingsValues& values) override {
    if (!Volume(values.audioBus) || !Volume(values.musicBus) || !Volume(values.playerCommsBus) ||
        !Volume(values.shipVoiceBus) || !Flag(values.reserved) || values.dynamicRange >= kDynamicRangeModes) {
      std::abort();
    }
    for (uint32_t flag : values.musicEnabled) {
      if (!Flag(flag)) std::abort();
    }
    for (uint32_t flag : values.calloutsEnabled) {
      if (!Flag(flag)) std::abort();
    }
    custom = values;
  }
  void ApplyCustom() override {}
  void Reload() override {}
  void ReloadAndApply() override {}
  void Save() override {}
  void AttachVoiceListener(IShipVoiceSettingsListener*) override {}
  IShipVoiceSettingsListener* DetachVoiceListener(IShipVoiceSettingsListener*) override { return nullptr; }
  AudioSettingsValues custom;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioSettings>()) return sound;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  Sound* sound = nullptr;
  activity_block_fuzz::Machine* machine = nullptr;
};

// Translates every other text, to an empty text now and then.
bool Translate(const oStringW& text, oStringW* out) {
  if (text.Length() % 2 == 0) return false;
  *out = text.Length() % 3 == 0 ? oStringW() : text;
  return true;
}

float AnyFloat(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeFloatingPointInRange<float>(-2.0f, 3.0f);
    case 1:
      return static_cast<float>(in.ConsumeIntegralInRange<int>(-10, 10)) * 0.1f;
    default:
      return in.ConsumeFloatingPoint<float>();
  }
}

// A row's field of that name (null when it has none).
UIValueRef Field(const UIValueRef& row, const char* name) {
  const auto* object = dynamic_cast<const UIDataObject*>(row.Get());
  for (uint32_t i = 0; object != nullptr && i < object->FieldCount(); ++i) {
    if (std::strcmp(object->FieldName(i), name) == 0) return object->FieldValue(i);
  }
  return nullptr;
}

// The selected entry of a combo row: its "initialValue" below the length
// of its "comboList".
void CheckCombo(const UIValueRef& row) {
  if (!row) return;
  const UIValueRef index = Field(row, "initialValue");
  const UIValueRef list = Field(row, "comboList");
  UIRef<UIValueArray> entries = list ? list->AsArray() : UIRef<UIValueArray>();
  if (!index || !entries || entries->Count() == 0) return;
  if (index->AsUInt() >= entries->Count()) std::abort();
}

void Sliders(FuzzedDataProvider& in) {
  for (int n = in.ConsumeIntegralInRange<int>(0, 8); n > 0; --n) {
    const float minimum = AnyFloat(in);
    const float maximum = AnyFloat(in);
    const float exponent = AnyFloat(in);
    const float value = AnyFloat(in);
    const float moved = AnyFloat(in);
    const float position = SliderPosition(value, minimum, maximum, exponent);
    if (!(position >= 0.0f && position <= 1.0f)) std::abort();
    if (std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum && std::isfinite(maximum - minimum)) {
      const float back = SliderValue(moved, minimum, maximum, exponent, in.ConsumeBool());
      const float slack = (maximum - minimum) * 1e-5f;
      if (!(back >= minimum - slack && back <= maximum + slack)) std::abort();
    }
    SliderCache cache;
    cache.minimum = minimum;
    cache.maximum = maximum;
    cache.exponent = exponent;
    const UIValueRef row = BuildSliderRow(cache, 1, "Slider", "", value);
    const UIValueRef shown = Field(row, "initialValue");
    if (shown && !(shown->AsDouble() >= 0.0 && shown->AsDouble() <= 1.0)) std::abort();
  }
}

void Combos(FuzzedDataProvider& in) {
  ComboCache sets[8];
  ComboCache throttle;
  ComboCache presets;
  std::vector<oStringA> names;
  for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
    names.emplace_back(in.ConsumeRandomLengthString(12).c_str());
  }
  for (int n = in.ConsumeIntegralInRange<int>(0, 12); n > 0; --n) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: {
        const uint32_t which = in.ConsumeIntegralInRange<uint32_t>(0, 7);
        CheckCombo(BuildSetComboRow(sets[which], static_cast<SetCombo>(which), 2, "Mode", "",
                                    oStringA(in.ConsumeRandomLengthString(32).c_str())));
        break;
      }
      case 1:
        CheckCombo(BuildThrottleIncrementRow(throttle, 3, "ThrottleIncrement", "", AnyFloat(in)));
        break;
      default:
        CheckCombo(BuildPresetRow(presets, 0, "$Presets;", "", names, in.ConsumeIntegral<int32_t>(), &Translate));
        break;
    }
  }
}

// Frames of inputs of a fixed set of codes: buttons, axes (their values
// at the first frame are the rest) and free axes.
void Capture(FuzzedDataProvider& in) {
  const uint32_t buttons = in.ConsumeIntegralInRange<uint32_t>(0, 6);
  const uint32_t axes = in.ConsumeIntegralInRange<uint32_t>(0, 4);
  const uint32_t freeAxes = in.ConsumeIntegralInRange<uint32_t>(0, 3);
  std::set<uint32_t> codes;
  CaptureInputs frame;
  for (uint32_t i = 0; i < buttons; ++i) frame.buttons.push_back({0x100u + i, 0.0f, false});
  for (uint32_t i = 0; i < axes; ++i) frame.axes.push_back({0x200u + i, AnyFloat(in)});
  for (uint32_t i = 0; i < freeAxes; ++i) frame.freeAxes.push_back({0x300u + i, 0.0f});
  for (const CaptureButton& b : frame.buttons) codes.insert(b.code);
  for (const CaptureAxis& a : frame.axes) codes.insert(a.code);
  for (const CaptureAxis& a : frame.freeAxes) codes.insert(a.code);

  BindingCapture capture;
  capture.Begin(frame.axes);
  for (int n = in.ConsumeIntegralInRange<int>(0, 24); n > 0; --n) {
    for (CaptureButton& b : frame.buttons) {
      const bool down = in.ConsumeBool();
      b.press = down && !b.held ? 1.0f : (in.ConsumeBool() ? AnyFloat(in) : 0.0f);
      b.held = down;
    }
    for (CaptureAxis& a : frame.axes) a.value = in.ConsumeBool() ? AnyFloat(in) : a.value;
    for (CaptureAxis& a : frame.freeAxes) a.value = in.ConsumeBool() ? AnyFloat(in) * 10.0f : 0.0f;
    // A frame may lose an input (a device gone).
    CaptureInputs given = frame;
    if (in.ConsumeBool() && !given.buttons.empty()) given.buttons.pop_back();
    if (in.ConsumeBool() && !given.axes.empty()) given.axes.pop_back();

    KeyCombo binding;
    if (capture.Capture(given, &binding)) {
      if (binding.count == 0 || binding.count > BindingCapture::kMaxInputs) std::abort();
      for (uint32_t i = 0; i < binding.count; ++i) {
        if (codes.count(binding.codes[i] & ~BindingCapture::kNegative) == 0) std::abort();
      }
      if (capture.Count() != 0) std::abort();
    } else if (capture.Count() > BindingCapture::kMaxInputs) {
      std::abort();
    }
    uint32_t code = 0;
    bool negative = false;
    if (capture.FindMovedAxis(given.axes, &code, &negative) && codes.count(code) == 0) std::abort();
  }
}

// The sound screen's events: ids around and in its rows, any value.
void SoundEvents(FuzzedDataProvider& in) {
  Sound sound;
  activity_block_fuzz::Machine machine;
  Owner owner;
  owner.sound = &sound;
  owner.machine = &machine;
  const uint32_t block[] = {0xc0d0ea50u};
  AudioOptionsScreenActivity screen(&owner, block, 1);
  for (int n = in.ConsumeIntegralInRange<int>(0, 32); n > 0; --n) {
    const int32_t id = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 58) : in.ConsumeIntegral<int32_t>();
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        screen.OnBoolOptionChanged(id, in.ConsumeBool());
        break;
      case 1:
        screen.OnUintOptionChanged(
            id, in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 4) : in.ConsumeIntegral<uint32_t>());
        break;
      case 2:
        screen.OnFloatOptionChanged(id, AnyFloat(in));
        break;
      case 3:
        screen.OnSave();
        break;
      default:
        screen.OnCancel();
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  Sliders(in);
  Combos(in);
  Capture(in);
  SoundEvents(in);
  if (UIValuePool::LiveValues() != 0) std::abort();
  return 0;
}
