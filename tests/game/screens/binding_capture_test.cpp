// The capture of a new binding: which inputs it takes, when it completes and
// the binding it gives.
#include "game/screens/binding_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace binding_capture_test {

constexpr uint32_t Key(uint32_t index) {
  return ControlCode::Make(ControlCode::kClassKeyboard, ControlCode::kSlotKeyboard, 0, 0, index);
}
constexpr uint32_t PadAxis(uint32_t index) { return ControlCode::Make(ControlCode::kClassXB360Pad, 1, 0, 0, index); }
constexpr uint32_t kMouseX = ControlCode::Make(ControlCode::kClassMouse, ControlCode::kSlotMouse, 0, 0, 8);

std::vector<uint32_t> Codes(const KeyCombo& combo) { return {combo.codes, combo.codes + combo.count}; }

// One axis with a rest value and one free axis, moved by the case's amount
// in a single frame after the capture began.
TEST(BindingCaptureTest, AnAxisIsTakenPastItsThresholdWithItsDirection) {
  struct Case {
    const char* name;
    float rest, value;  // the pad stick
    float motion;       // the mouse
    std::vector<uint32_t> binding;
  };
  const uint32_t stick = PadAxis(ControlCode::kPadLStickX);
  const std::vector<Case> cases = {
      {"stick at exactly 0.3", 0.0f, 0.3f, 0.0f, {}},
      {"stick at 0.31", 0.0f, 0.31f, 0.0f, {stick}},
      {"stick back by 0.31", 0.0f, -0.31f, 0.0f, {stick | 0xC000u}},
      {"trigger resting at 1, let go", 1.0f, 0.5f, 0.0f, {stick | 0xC000u}},
      {"mouse at 7", 0.0f, 0.0f, 7.0f, {}},
      {"mouse at -7", 0.0f, 0.0f, -7.0f, {}},
      {"mouse at 7.5", 0.0f, 0.0f, 7.5f, {kMouseX}},
      {"mouse at -7.5", 0.0f, 0.0f, -7.5f, {kMouseX | 0xC000u}},
      {"both: the stick first", 0.0f, 0.5f, 9.0f, {stick, kMouseX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindingCapture capture;
    capture.Begin({{stick, c.rest}});
    CaptureInputs inputs;
    inputs.axes = {{stick, c.value}};
    inputs.freeAxes = {{kMouseX, c.motion}};
    KeyCombo binding;
    EXPECT_EQ(capture.Capture(inputs, &binding), !c.binding.empty());
    if (!c.binding.empty()) {
      EXPECT_EQ(Codes(binding), c.binding);
      EXPECT_EQ(capture.Count(), 0u);  // completing resets
    }
    uint32_t code = 0;
    bool negative = false;
    const bool moved = std::fabs(c.value - c.rest) > 0.3f;
    EXPECT_EQ(capture.FindMovedAxis(inputs.axes, &code, &negative), moved);
    if (moved) {
      EXPECT_EQ(code, stick);
      EXPECT_EQ(negative, c.value < c.rest);
    }
  }
}

// A chord of keys: each key is taken in the frame it goes down, and the
// capture completes when one of them is let go, or at once with four.
TEST(BindingCaptureTest, AChordCompletesWhenAKeyIsLetGoOrWithFourKeys) {
  const auto frame = [](std::vector<CaptureButton> buttons) {
    CaptureInputs inputs;
    inputs.buttons = std::move(buttons);
    return inputs;
  };
  const uint32_t a = Key(30), b = Key(48), c = Key(46), d = Key(32), e = Key(18);
  KeyCombo binding;

  BindingCapture three;
  three.Begin({});
  // A key already held when the capture began has no press value: not taken.
  EXPECT_FALSE(three.Capture(frame({{e, 0.0f, true}}), &binding));
  EXPECT_FALSE(three.Capture(frame({{e, 0.0f, true}, {c, 1.0f, true}}), &binding));
  EXPECT_FALSE(three.Capture(frame({{a, 1.0f, true}, {c, 0.0f, true}, {b, 1.0f, true}}), &binding));
  EXPECT_EQ(three.Count(), 3u);
  EXPECT_FALSE(three.Capture(frame({{a, 0.0f, true}, {c, 0.0f, true}, {b, 0.0f, true}}), &binding));
  ASSERT_TRUE(three.Capture(frame({{a, 0.0f, true}, {c, 0.0f, true}, {b, 0.0f, false}}), &binding));
  EXPECT_EQ(Codes(binding), (std::vector<uint32_t>{c, a, b}));  // the order they came in

  BindingCapture four;
  four.Begin({});
  EXPECT_FALSE(four.Capture(frame({{a, 1.0f, true}, {b, 1.0f, true}, {c, 1.0f, true}}), &binding));
  // The fourth completes at once; a fifth in the same frame is left out.
  ASSERT_TRUE(four.Capture(frame({{a, 0.0f, true}, {b, 0.0f, true}, {c, 0.0f, true}, {d, 1.0f, true}, {e, 1.0f, true}}),
                           &binding));
  EXPECT_EQ(Codes(binding), (std::vector<uint32_t>{a, b, c, d}));
  EXPECT_EQ(four.Count(), 0u);

  // A key that goes from the inputs counts as let go.
  BindingCapture gone;
  gone.Begin({});
  EXPECT_FALSE(gone.Capture(frame({{a, 0.0f, false}, {b, 1.0f, true}}), &binding));
  ASSERT_TRUE(gone.Capture(frame({{a, 0.0f, false}}), &binding));
  EXPECT_EQ(Codes(binding), (std::vector<uint32_t>{b}));
}

// A key held while an axis moves: the axis completes the capture at once,
// with the key first.
TEST(BindingCaptureTest, AKeyAndAnAxisMakeOneBindingInTheOrderTheyCame) {
  const uint32_t key = Key(42), stick = PadAxis(ControlCode::kPadRStickY);
  BindingCapture capture;
  capture.Begin({{stick, 0.0f}});
  CaptureInputs inputs;
  inputs.buttons = {{key, 1.0f, true}};
  inputs.axes = {{stick, 0.05f}};
  KeyCombo binding;
  EXPECT_FALSE(capture.Capture(inputs, &binding));
  inputs.buttons = {{key, 0.0f, true}};
  inputs.axes = {{stick, -0.8f}};
  ASSERT_TRUE(capture.Capture(inputs, &binding));
  EXPECT_EQ(Codes(binding), (std::vector<uint32_t>{key, stick | 0xC000u}));
  // Reset drops a capture under way.
  inputs.buttons = {{key, 1.0f, true}};
  inputs.axes = {{stick, 0.0f}};
  EXPECT_FALSE(capture.Capture(inputs, &binding));
  capture.Reset();
  EXPECT_EQ(capture.Count(), 0u);
}

}  // namespace binding_capture_test
