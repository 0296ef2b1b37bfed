/*
 * Turns raw control values into motion-graph floats, one driver object per control. Each
 * constructor resolves its variable and inputs through shared helpers that accept null pointers,
 * so the update methods need no checks of their own. Every update reads the inputs, shapes them
 * and writes the graph at once. The drivers share no state, but each keeps history between calls,
 * so results depend on being called once per frame.
 */
#include "game/cockpit/pilot_input_drivers.h"

#include <cmath>

#include "engine/input/input_manager_interface.h"

// Each set of weights sums to 1, so a steady input reaches its own value once the window has
// filled.
const float StickPairFilter::kWeights[StickPairFilter::kWindow] = {0.3f, 0.3f, 0.3f, 0.05f, 0.025f, 0.0125f, 0.0125f};
const float SmoothedAxisDriver::kWeights[SmoothedAxisDriver::kWindow] = {0.2f, 0.2f,   0.2f,   0.1f,   0.1f,
                                                                         0.1f, 0.025f, 0.025f, 0.025f, 0.025f};

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kInverseTwoPi = 0.15915494f;

MotionGraphVariableHandle VariableOf(MotionGraphVariableWriter* sink, const char* name) {
  if (sink == nullptr || name == nullptr) return {};
  return sink->Find(name);
}

InputControlRef ControlOf(IInputManager* input, const char* name) {
  if (input == nullptr) return {};
  return input->GetControl(name);
}

float ValueOf(const InputControlRef& control) { return control ? control->value : 0.0f; }

void Write(MotionGraphVariableWriter* sink, const MotionGraphVariableHandle& variable, float value) {
  if (sink != nullptr) sink->SetFloat(variable, value);
}

}  // namespace

// acos covers only half a turn, so the sign of a picks the half: with b = 0 and m = 1, a = 1 gives
// 0.25 and a = -1 gives 0.75. m must be the pair's own length, or b / m can leave acos's range.
float StickTurnAngle(float a, float b, float m) {
  if (m == 0.0f) return 0.0f;
  const float t = std::acos(b / m);
  return a < 0.0f ? (kTwoPi - t) * kInverseTwoPi : t * kInverseTwoPi;
}

AxisDriver::AxisDriver(MotionGraphVariableWriter* sink, IInputManager* input, const AxisDriverDescriptor& descriptor)
    : sink_(sink), variable_(VariableOf(sink, descriptor.variable)), input_(ControlOf(input, descriptor.input)) {}

float AxisDriver::Update(float dt, bool reset) {
  const float v = reset ? 0.0f : ValueOf(input_);
  Write(sink_, variable_, v);
  if (!holding_) {
    // Only the returned value is held; the graph already got v above. The release frame counts
    // towards the hold: at dt 0.25 four updates return the old value and the fifth returns v, even
    // if the input came back meanwhile.
    holding_ = !reset && last_ > 0.0f && v == 0.0f;
    if (!holding_) {
      last_ = v;
      return v;
    }
  }
  holdTime_ += dt;
  if (holdTime_ <= kHoldSeconds) return last_;
  holding_ = false;
  holdTime_ = 0.0f;
  last_ = v;
  return v;
}

SmoothedAxisDriver::SmoothedAxisDriver(MotionGraphVariableWriter* sink, IInputManager* input,
                                       const AxisDriverDescriptor& descriptor)
    : sink_(sink), variable_(VariableOf(sink, descriptor.variable)), input_(ControlOf(input, descriptor.input)) {}

float SmoothedAxisDriver::Update(bool reset) {
  float b = (ValueOf(input_) + 1.0f) * 0.5f;
  b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
  float result = b;
  if (reset) {
    // Refilling the window drops older samples, so the next average starts from the current input.
    history_.Fill(b);
  } else {
    result = history_.Push(b);
  }
  Write(sink_, variable_, result);
  return result;
}

StickDriver::StickDriver(MotionGraphVariableWriter* sink, IInputManager* input, const StickDriverDescriptor& descriptor)
    : sink_(sink),
      magnitude_(VariableOf(sink, descriptor.magnitude)),
      angle_(VariableOf(sink, descriptor.angle)),
      input1_(ControlOf(input, descriptor.input1)),
      input2_(ControlOf(input, descriptor.input2)) {}

void StickDriver::Update() {
  const StickPairFilter::Pair p = filter_.Push(ValueOf(input2_), ValueOf(input1_));
  const float m = std::sqrt(p.x * p.x + p.y * p.y);
  Write(sink_, magnitude_, m < 1.0f ? m : 1.0f);
  // The angle needs the uncut m, since two full inputs give about 1.41.
  Write(sink_, angle_, StickTurnAngle(p.x, p.y, m));
}

FourWayStickDriver::FourWayStickDriver(MotionGraphVariableWriter* sink, IInputManager* input,
                                       const FourWayStickDriverDescriptor& descriptor)
    : sink_(sink),
      magnitude_(VariableOf(sink, descriptor.magnitude)),
      angle_(VariableOf(sink, descriptor.angle)),
      inputs_{ControlOf(input, descriptor.inputA), ControlOf(input, descriptor.inputB),
              ControlOf(input, descriptor.inputC), ControlOf(input, descriptor.inputD)} {}

float FourWayStickDriver::Update(bool reset) {
  float x = ValueOf(inputs_[1]) - ValueOf(inputs_[0]);
  float y = ValueOf(inputs_[2]) - ValueOf(inputs_[3]);
  const float r = std::sqrt(x * x + y * y);
  if (r > 0.0f) {
    x /= r;
    y /= r;
  }
  // The filter is fed during a reset too, which zeroes only the outputs. A steady 0.2 on one input
  // enters as 1, so the magnitude climbs 0.3, 0.6, 0.9 from rest.
  const StickPairFilter::Pair p = filter_.Push(x, y);
  const float g = std::sqrt(p.x * p.x + p.y * p.y);
  Write(sink_, magnitude_, reset ? 0.0f : (g < 1.0f ? g : 1.0f));
  Write(sink_, angle_, reset ? 0.0f : StickTurnAngle(p.x, p.y, g));
  return reset ? 0.0f : g;
}
