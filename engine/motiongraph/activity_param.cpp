/*
 * Resolves an activity's number from a constant, a graph variable or a random draw. Bind picks the
 * kind and keeps the record pointer, so the record must outlive the binding. Value then reads
 * without changing anything, and a random parameter keeps its number until Reroll or the next
 * Bind.
 */
#include "engine/motiongraph/activity_param.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/script_decision_function.h"
#include "src/core/serialisation/random.h"

namespace {

const char kRandomSource[] = "#RANDOM#";
const char kPriorityMark[] = "#PRIORITY#";

}  // namespace

void ActivityParam::Bind(const ActivityParamData* record, MotionGraphDecisionFrame& context) {
  // Everything is cleared first, so each early return below leaves a parameter that reads as its
  // constant, or 0 for a null record.
  record_ = record;
  curve_.Points().Clear();
  variable_ = MotionGraphVariableHandle();
  random_ = false;
  drawn_ = 0.0f;
  if (record_ == nullptr || record_->hasSource == 0) return;
  const ActivityParamSourceData* source = record_->source.Get();
  if (source == nullptr) return;
  curve_.FromPacked(&source->curve);
  const char* name = source->name.Get();
  if (name != nullptr && std::strcmp(name, kRandomSource) == 0) {
    random_ = true;
    Reroll(context);
  } else if (name != nullptr && context.store != nullptr) {
    variable_ = context.store->Find(name);
  }
}

void ActivityParam::Reroll(MotionGraphDecisionFrame& context) {
  if (!random_) return;
  const oArray<MotionGraphCurvePoint>& points = curve_.Points();
  if (points.Count() == 0) return;
  uint32_t local = RandomUInt32();
  // A reference, so the draw advances the context's own state for whoever draws next. The local
  // seed serves only when the context has none.
  uint32_t& state = context.random != nullptr ? *context.random : local;
  if (state == 0) state = 1;
  const float r = MotionGraphUnitDraw(state);
  const float first = points[0].x;
  const float last = points[points.Count() - 1].x;
  // With points from x 2 to x 6 and r = 0.25, the curve is evaluated at x 3.
  drawn_ = curve_.Evaluate(first + (last - first) * r);
}

float ActivityParam::Value(const MotionGraphVariableReader* store) const {
  if (record_ == nullptr) return 0.0f;
  // Tested before random_, since Reroll draws nothing from an empty curve.
  if (curve_.Points().Count() == 0) return record_->constant;
  if (random_) return drawn_;
  if (!variable_.IsValid() || store == nullptr) return record_->constant;
  float x;
  switch (variable_.type) {
    case kMotionGraphBool:
      x = store->GetBool(variable_) ? 1.0f : 0.0f;
      break;
    case kMotionGraphFloat:
      x = store->GetFloat(variable_);
      break;
    case kMotionGraphEvent:
      x = store->IsFired(variable_) ? 1.0f : 0.0f;
      break;
    case kMotionGraphInteger:
      x = static_cast<float>(store->GetInt(variable_));
      break;
    default:
      return record_->constant;  // a state has no number
  }
  return curve_.Evaluate(x);
}

void ActivityParam::Reset() {
  record_ = nullptr;
  curve_.Points().Clear();
  variable_ = MotionGraphVariableHandle();
  random_ = false;
  drawn_ = 0.0f;
}

oStringA DataStreamName(const char* name, int priority) {
  std::string text = name != nullptr ? name : "";
  char number[16];
  std::snprintf(number, sizeof number, "%d", priority);
  const size_t mark = sizeof kPriorityMark - 1;
  // The search resumes behind the inserted digits; "Step#PRIORITY#" with priority 3 becomes
  // "Step3".
  for (size_t at = text.find(kPriorityMark); at != std::string::npos;
       at = text.find(kPriorityMark, at + std::strlen(number))) {
    text.replace(at, mark, number);
  }
  return oStringA(text.c_str());
}
