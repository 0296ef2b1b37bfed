// Pilot input drivers: small objects that move the pilot's body in the
// cockpit with the player's controls. Each reads named input controls once a
// frame, smooths them and writes float variables of the ship's motion graph,
// so the hands follow the stick and the throttle.
//
//   AxisDriver          the variable follows the input; Update's result
//                       keeps a released positive input for one second
//   SmoothedAxisDriver  the input mapped from -1..1 to 0..1 and averaged
//                       over the last ten frames
//   StickDriver         two inputs turned into a magnitude (at most 1) and
//                       an angle (one turn = 1.0, from input 1's positive
//                       direction towards input 2's), over a seven-frame
//                       filter
//   FourWayStickDriver  the same from four one-sided inputs (B - A across,
//                       C - D along), the deflection made unit length
//                       before the filter
//
// The owner (a cockpit motion-graph component) builds the drivers from its
// resource data and calls Update every frame. Names are resolved once at
// construction: a variable the graph does not hold gives an invalid handle
// (its writes do nothing), an input the input manager cannot give reads 0.
// A null input manager reads every input as 0.
//
// Game thread, like the motion graph's write interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/motiongraph/motion_graph_variable_store.h"
#include "src/core/input/input_control_ref.h"

class IInputManager;

// A fixed window of weighted samples, newest first; starts full of zeros.
template <size_t N>
class WeightedSamples {
 public:
  explicit WeightedSamples(const float (&weights)[N]) : weights_(weights) {}
  void Fill(float value) {
    for (float& s : samples_) s = value;
  }
  // Inserts the newest sample, drops the oldest and gives the weighted sum.
  float Push(float value) {
    for (size_t i = N - 1; i > 0; --i) samples_[i] = samples_[i - 1];
    samples_[0] = value;
    float sum = 0.0f;
    for (size_t i = 0; i < N; ++i) sum += weights_[i] * samples_[i];
    return sum;
  }

 private:
  const float (&weights_)[N];
  float samples_[N] = {};
};

// The stick drivers' filter: pairs weighted 0.3, 0.3, 0.3, 0.05, 0.025,
// 0.0125, 0.0125 from the newest.
class StickPairFilter {
 public:
  static constexpr size_t kWindow = 7;
  static const float kWeights[kWindow];
  struct Pair {
    float x;
    float y;
  };
  Pair Push(float x, float y) { return {x_.Push(x), y_.Push(y)}; }

 private:
  WeightedSamples<kWindow> x_{kWeights};
  WeightedSamples<kWindow> y_{kWeights};
};

// The angle of a deflection (a across, b along, magnitude m) in turns:
// 0 for no deflection, acos(b / m) / 2pi on the non-negative side of a,
// (2pi - acos(b / m)) / 2pi on the other.
float StickTurnAngle(float a, float b, float m);

struct AxisDriverDescriptor {
  const char* variable = nullptr;
  const char* input = nullptr;
};

class AxisDriver {
 public:
  static constexpr float kHoldSeconds = 1.0f;
  AxisDriver(MotionGraphVariableWriter* sink, IInputManager* input, const AxisDriverDescriptor& descriptor);
  float Update(float dt, bool reset);

 private:
  float last_ = 0.0f;
  bool holding_ = false;
  float holdTime_ = 0.0f;
  MotionGraphVariableWriter* sink_;
  MotionGraphVariableHandle variable_;
  InputControlRef input_;
};

class SmoothedAxisDriver {
 public:
  static constexpr size_t kWindow = 10;
  static const float kWeights[kWindow];
  SmoothedAxisDriver(MotionGraphVariableWriter* sink, IInputManager* input, const AxisDriverDescriptor& descriptor);
  float Update(bool reset);

 private:
  MotionGraphVariableWriter* sink_;
  MotionGraphVariableHandle variable_;
  InputControlRef input_;
  WeightedSamples<kWindow> history_{kWeights};
};

struct StickDriverDescriptor {
  const char* input1 = nullptr;
  const char* input2 = nullptr;
  const char* magnitude = nullptr;
  const char* angle = nullptr;
};

class StickDriver {
 public:
  StickDriver(MotionGraphVariableWriter* sink, IInputManager* input, const StickDriverDescriptor& descriptor);
  void Update();

 private:
  MotionGraphVariableWriter* sink_;
  MotionGraphVariableHandle magnitude_;
  MotionGraphVariableHandle angle_;
  InputControlRef input1_;
  InputControlRef input2_;
  StickPairFilter filter_;
};

struct FourWayStickDriverDescriptor {
  const char* inputA = nullptr;
  const char* inputB = nullptr;
  const char* inputC = nullptr;
  const char* inputD = nullptr;
  const char* magnitude = nullptr;
  const char* angle = nullptr;
};

class FourWayStickDriver {
 public:
  FourWayStickDriver(MotionGraphVariableWriter* sink, IInputManager* input,
                     const FourWayStickDriverDescriptor& descriptor);
  // The filtered magnitude before the cut to 1 (0 with reset).
  float Update(bool reset);

 private:
  MotionGraphVariableWriter* sink_;
  MotionGraphVariableHandle magnitude_;
  MotionGraphVariableHandle angle_;
  InputControlRef inputs_[4];
  StickPairFilter filter_;
};
