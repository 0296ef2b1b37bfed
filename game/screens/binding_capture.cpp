/*
 * Collects up to four inputs into one binding, comparing each frame's values with the rest values
 * taken by Begin. Capture adds new inputs, asks StillGoing whether they are all still held, and
 * hands out the combination when one is not. FindMovedAxis is a separate query that uses the rest
 * values but leaves the captured list alone.
 */
#include "game/screens/binding_capture.h"

#include <cmath>

void BindingCapture::Begin(const std::vector<CaptureAxis>& axes) {
  Reset();
  rests_.clear();
  rests_.reserve(axes.size());
  for (const CaptureAxis& axis : axes) rests_.push_back(axis.value);
}

bool BindingCapture::FindMovedAxis(const std::vector<CaptureAxis>& axes, uint32_t* code, bool* negative) const {
  // The first axis in index order wins, not the one that moved furthest.
  for (uint32_t i = 0; i < axes.size(); ++i) {
    const float moved = axes[i].value - RestOf(i);
    if (std::fabs(moved) > kAxisMove) {
      *code = axes[i].code;
      *negative = moved < 0.0f;
      return true;
    }
  }
  return false;
}

void BindingCapture::Add(Source source, uint32_t index, uint32_t code, float rest, uint32_t flags) {
  if (count_ >= kMaxInputs) return;
  Captured& c = captured_[count_++];
  c.source = source;
  c.index = index;
  c.code = code;
  c.rest = rest;
  c.flags = flags;
}

bool BindingCapture::StillGoing(const CaptureInputs& inputs) const {
  for (uint32_t i = 0; i < count_; ++i) {
    const Captured& c = captured_[i];
    if (c.source == Source::Button) {
      if (c.index >= inputs.buttons.size() || !inputs.buttons[c.index].held) return false;
      continue;
    }
    const std::vector<CaptureAxis>& axes = c.source == Source::Axis ? inputs.axes : inputs.freeAxes;
    if (c.index >= axes.size() || std::fabs(axes[c.index].value - c.rest) >= kAxisMove) return false;
  }
  return true;
}

bool BindingCapture::Capture(const CaptureInputs& inputs, KeyCombo* out) {
  if (count_ < kMaxInputs) {
    for (uint32_t i = 0; i < inputs.buttons.size() && count_ < kMaxInputs; ++i) {
      if (inputs.buttons[i].press > 0.0f) Add(Source::Button, i, inputs.buttons[i].code, 0.0f, 0);
    }
    for (uint32_t i = 0; i < inputs.axes.size() && count_ < kMaxInputs; ++i) {
      const float rest = RestOf(i);
      const float moved = inputs.axes[i].value - rest;
      if (std::fabs(moved) > kAxisMove) Add(Source::Axis, i, inputs.axes[i].code, rest, moved < 0.0f ? kNegative : 0);
    }
    for (uint32_t i = 0; i < inputs.freeAxes.size() && count_ < kMaxInputs; ++i) {
      const float value = inputs.freeAxes[i].value;
      if (value > kFreeAxisMove || value < -kFreeAxisMove) {
        Add(Source::FreeAxis, i, inputs.freeAxes[i].code, 0.0f, value < 0.0f ? kNegative : 0);
      }
    }
  }
  if (count_ == 0) return false;
  // A captured axis ends the capture in this same call: it had to move more than 0.3 to be added,
  // so StillGoing already fails for it. Only buttons stay captured from one call to the next.
  if (count_ < kMaxInputs && StillGoing(inputs)) return false;
  KeyCombo binding;
  for (uint32_t i = 0; i < count_; ++i) {
    const Captured& c = captured_[i];
    // An axis with code 0x30 that moved below its rest is stored as 0xC030.
    binding.codes[i] = c.source == Source::Button ? c.code : (c.code | c.flags);
  }
  binding.count = count_;
  *out = binding;
  Reset();
  return true;
}

// Leaves rests_ alone, so the rest values of the last Begin stay in use until the next one.
void BindingCapture::Reset() {
  for (Captured& c : captured_) c = Captured();
  count_ = 0;
}
