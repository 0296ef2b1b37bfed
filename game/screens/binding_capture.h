// BindingCapture: how the control bindings screen takes a new binding from
// the player's devices while it waits for one.
//
// Each call looks at the watched inputs of this frame: the buttons (a press
// value above 0 only in the frame a button goes down, and whether it is
// held), the axes with a rest value (recorded by Begin when the capture
// starts) and the free axes (mouse-like axes whose value is a motion
// amount). While fewer than four inputs are captured, a call adds, in
// order: every button with a press value above 0; every axis more than 0.3
// from its rest value; every free axis above 7 or below -7 (rest 0). An
// axis is taken with the direction flags 0xC000 (bits 12-15) when it moved
// below its rest, else 0. The capture completes with four inputs, or as
// soon as one captured button is no longer held or one captured axis is 0.3
// or more from its rest: an axis completes it at once, a chord of buttons
// when one of them is let go. The binding is the captured inputs' codes in
// the order they came (an axis with its direction flags); completing
// resets the capture.
//
// The screen rebuilds the inputs each frame in one order (its watchers'),
// so an input keeps its index while a capture runs; an index the inputs no
// longer have counts as let go. Game thread; no shared state.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input/control_code.h"

struct CaptureButton {
  uint32_t code = 0;
  float press = 0.0f;
  bool held = false;
};

struct CaptureAxis {
  uint32_t code = 0;
  float value = 0.0f;
};

struct CaptureInputs {
  std::vector<CaptureButton> buttons;
  std::vector<CaptureAxis> axes;      // with rest values
  std::vector<CaptureAxis> freeAxes;  // without
};

class BindingCapture {
 public:
  static constexpr float kAxisMove = 0.3f;
  static constexpr float kFreeAxisMove = 7.0f;
  static constexpr uint32_t kMaxInputs = 4;
  static constexpr uint32_t kNegative = 0xC000u;

  // Records every axis's current value as its rest value and clears what
  // was captured.
  void Begin(const std::vector<CaptureAxis>& axes);
  // The first axis more than 0.3 from its rest value: its code and whether
  // it moved below its rest. False when none has.
  bool FindMovedAxis(const std::vector<CaptureAxis>& axes, uint32_t* code, bool* negative) const;
  // True, with the binding in *out, once the capture completes; false while
  // it goes on.
  bool Capture(const CaptureInputs& inputs, KeyCombo* out);
  void Reset();

  uint32_t Count() const { return count_; }

 private:
  enum class Source : uint8_t { Button, Axis, FreeAxis };
  struct Captured {
    Source source = Source::Button;
    uint32_t index = 0;
    uint32_t code = 0;
    float rest = 0.0f;
    uint32_t flags = 0;
  };
  void Add(Source source, uint32_t index, uint32_t code, float rest, uint32_t flags);
  bool StillGoing(const CaptureInputs& inputs) const;
  float RestOf(uint32_t index) const { return index < rests_.size() ? rests_[index] : 0.0f; }

  std::vector<float> rests_;
  Captured captured_[kMaxInputs];
  uint32_t count_ = 0;
};
