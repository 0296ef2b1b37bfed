// ActivityParam: a number an activity reads from its definition: a
// constant, a graph variable mapped through a curve, or a random draw over
// the curve's x range ("#RANDOM#") that the curve shapes. Also the stored
// form of the data streams an activity publishes, and the stream name an
// activity of one priority registers.
//
// Bound on the main game thread when the owner starts or re-reads its
// definition; Value allocates nothing and may be read wherever the store
// may be read.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_curve.h"
#include "engine/motiongraph/motion_graph_data.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "src/core/text/string.h"

struct MotionGraphDecisionFrame;

// {name of a graph variable or "#RANDOM#"; curve}.
struct ActivityParamSourceData {
  Ptr32<const char> name;
  MotionGraphCurveData curve;
};
static_assert(sizeof(ActivityParamSourceData) == 12);

struct ActivityParamData {
  float constant;
  uint32_t hasSource;  // 0: the parameter is the constant
  Ptr32<const ActivityParamSourceData> source;
};
static_assert(sizeof(ActivityParamData) == 12);

// A stream an activity publishes: its names and the curve its value follows
// over the animation's phase (0..1).
struct DataStreamDefData {
  Ptr32<const char> name;  // "#PRIORITY#" stands for the activity's priority
  Ptr32<const char> type;
  Ptr32<const char> boneId;
  uint32_t pointCount;
  Ptr32<const MotionGraphPackedPoint> points;
};
static_assert(sizeof(DataStreamDefData) == 20);

// {u32 count; pointer to count stream definitions}.
struct DataStreamDefList {
  uint32_t count;
  Ptr32<const DataStreamDefData> records;
};
static_assert(sizeof(DataStreamDefList) == 8);

class ActivityParam {
 public:
  // Binds record (null: unbound). The context's store resolves the variable
  // name; its random value (advanced once) makes the draw of "#RANDOM#".
  void Bind(const ActivityParamData* record, MotionGraphDecisionFrame& context);
  // The drawn value; else the variable's value through the curve; else the
  // constant (also for a state variable, an unknown name or a source curve
  // without points). 0 when unbound.
  float Value(const MotionGraphVariableReader* store) const;
  // A new draw for "#RANDOM#"; nothing for the other kinds.
  void Reroll(MotionGraphDecisionFrame& context);
  // Unbound: the owner binds again on next use.
  void Reset();

  bool IsBound() const { return record_ != nullptr; }
  bool IsRandom() const { return random_; }
  const MotionGraphVariableHandle& Variable() const { return variable_; }
  const MotionGraphCurve& Curve() const { return curve_; }

 private:
  const ActivityParamData* record_ = nullptr;
  MotionGraphCurve curve_;
  MotionGraphVariableHandle variable_;
  float drawn_ = 0.0f;
  bool random_ = false;
};

// name with every "#PRIORITY#" replaced by the priority in decimal.
oStringA DataStreamName(const char* name, int priority);
