// The value nodes: one named control computed from others (constants,
// copies, inversions, sums and products, curves, dead zones, selection,
// smoothing and accumulation). They hold no watchers.
#include <algorithm>
#include <cmath>
#include <deque>

#include "engine/input/input_node.h"

namespace {

float Sign(float v) { return v > 0.0f ? 1.0f : -1.0f; }

// A node type whose pass is `bool Pass(float)`, with the usual constructor.
#define INPUT_NODE_CLASS(Name)                                                   \
  class Name final : public InputNode {                                          \
   public:                                                                       \
    static constexpr const char* kTypeName = #Name;                              \
    Name(IActivityOwner* owner, const uint32_t* block, uint32_t words)           \
        : InputNode(owner, block, words, &NodePassOf<Name>(), OrderOf(block)) {} \
    const char* TypeName() const override { return kTypeName; }

INPUT_NODE_CLASS(ConstantValue)
bool OnStart() override {
  out_ = Acquire(Definition<ConstantValueDef>().output);
  return true;
}
bool Pass(float) {
  const auto& d = Definition<ConstantValueDef>();
  out_->WriteValue(d.value);
  if (d.down != 0) out_->down = 1;
  return false;
}

private:
InputControl* out_ = nullptr;
};

// Exists, and does nothing.
class DummyValue final : public InputNode {
 public:
  static constexpr const char* kTypeName = "DummyValue";
  DummyValue(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, nullptr, OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }
};

INPUT_NODE_CLASS(CopyValue)
bool OnStart() override {
  out_ = Acquire(Definition<CopyValueDef>().output);
  in_ = Acquire(Definition<CopyValueDef>().input);
  return true;
}
bool Pass(float) {
  if (Definition<CopyValueDef>().overwrite != 0) {
    out_->value = in_->value;
    out_->down = in_->down;
  } else {
    out_->WriteValue(in_->value);
    if (in_->down != 0) out_->down = 1;
  }
  out_->presses += in_->presses;
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
}
;

INPUT_NODE_CLASS(InvertValue)
bool OnStart() override {
  out_ = Acquire(Definition<InvertValueDef>().output);
  in_ = Acquire(Definition<InvertValueDef>().input);
  return true;
}
bool Pass(float) {
  out_->WriteValue(-in_->value);
  if (in_->down == 0) out_->down = 1;
  if (in_->prevDown != 0 && in_->down == 0) out_->presses += 1;
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
}
;

INPUT_NODE_CLASS(ScaleValue)
bool OnStart() override {
  out_ = Acquire(Definition<ScaleValueDef>().output);
  in_ = Acquire(Definition<ScaleValueDef>().input);
  return true;
}
bool Pass(float dt) {
  const auto& d = Definition<ScaleValueDef>();
  float v = (in_->value + d.offset) * d.scale;
  if (d.timesDt != 0) v *= dt;
  if (d.clamp != 0) v = std::clamp(v, -1.0f, 1.0f);
  out_->WriteValue(v);
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
}
;

INPUT_NODE_CLASS(MultiplyValues)
bool OnStart() override {
  out_ = Acquire(Definition<MultiplyValuesDef>().output);
  a_ = Acquire(Definition<MultiplyValuesDef>().a);
  b_ = Acquire(Definition<MultiplyValuesDef>().b);
  return true;
}
bool Pass(float) {
  out_->WriteValue(a_->value * b_->value);
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* a_ = nullptr;
InputControl* b_ = nullptr;
}
;

INPUT_NODE_CLASS(TwoInputAxis)
bool OnStart() override {
  out_ = Acquire(Definition<TwoInputAxisDef>().output);
  positive_ = Acquire(Definition<TwoInputAxisDef>().positive);
  negative_ = Acquire(Definition<TwoInputAxisDef>().negative);
  return true;
}
bool Pass(float) {
  const auto& d = Definition<TwoInputAxisDef>();
  const float p = d.invertPositive != 0 ? -positive_->value : positive_->value;
  const float n = d.invertNegative != 0 ? -negative_->value : negative_->value;
  out_->WriteValue(p - n);
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* positive_ = nullptr;
InputControl* negative_ = nullptr;
}
;

INPUT_NODE_CLASS(CurveValue)
bool OnStart() override {
  out_ = Acquire(Definition<CurveValueDef>().output);
  in_ = Acquire(Definition<CurveValueDef>().input);
  return true;
}
bool Pass(float) {
  const auto& d = Definition<CurveValueDef>();
  if (d.kind != 0) return false;  // only the power curve is defined
  const float x = in_->value;
  const float y = std::pow(std::fabs(x), d.exponent);
  out_->WriteValue(x < 0.0f ? -y : y);
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
}
;

INPUT_NODE_CLASS(DeadZone)
bool OnStart() override {
  const auto& d = Definition<DeadZoneDef>();
  out_ = Acquire(d.output);
  in_ = Acquire(d.input);
  zone_ = d.fromControl != 0 ? Acquire(d.zoneControl) : nullptr;
  return true;
}
bool Pass(float) {
  const auto& d = Definition<DeadZoneDef>();
  const float zone = zone_ != nullptr ? zone_->value : d.zone;
  const float x = in_->value;
  if (std::fabs(x) < zone) return false;
  if (d.rescale == 0) {
    out_->WriteValue(x);
  } else if (zone >= 1.0f) {
    out_->WriteValue(0.0f);  // nothing is left above a zone of 1 or more
  } else {
    out_->WriteValue(Sign(x) * (std::fabs(x) - zone) / (1.0f - zone));
  }
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
InputControl* zone_ = nullptr;
}
;

INPUT_NODE_CLASS(SelectValue)
bool OnStart() override {
  const auto& d = Definition<SelectValueDef>();
  out_ = Acquire(d.output);
  selector_ = Acquire(d.selector);
  notSelected_ = Acquire(d.notSelected);
  selected_ = Acquire(d.selected);
  return true;
}
bool Pass(float) {
  const InputControl* source = selector_->down != 0 ? selected_ : notSelected_;
  out_->WriteValue(source->value);
  if (source->down != 0) out_->down = 1;
  out_->presses += source->presses;
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* selector_ = nullptr;
InputControl* notSelected_ = nullptr;
InputControl* selected_ = nullptr;
}
;

INPUT_NODE_CLASS(PreviousValue)
bool OnStart() override {
  out_ = Acquire(Definition<PreviousValueDef>().output);
  return true;
}
bool Pass(float) {
  out_->value = out_->prevValue;
  out_->down = out_->prevDown;
  return false;
}

private:
InputControl* out_ = nullptr;
}
;

INPUT_NODE_CLASS(ValueSmoother)
static constexpr size_t kMaxSamples = 4096;
bool OnStart() override {
  out_ = Acquire(Definition<ValueSmootherDef>().output);
  in_ = Acquire(Definition<ValueSmootherDef>().input);
  return true;
}
bool Pass(float dt) {
  const auto& d = Definition<ValueSmootherDef>();
  // A time of 0 or less has nothing to smooth over: the input passes.
  if (!(d.time > 0.0f) && (d.mode == 0 || d.mode == 1)) {
    out_->WriteValue(in_->value);
    return false;
  }
  if (d.mode == 1) {
    const float step = dt / d.time;
    current_ += std::clamp(in_->value - current_, -step, step);
    out_->WriteValue(current_);
  } else if (d.mode == 0) {
    while (!samples_.empty() && samples_.front().age > d.time - dt) samples_.pop_front();
    // A long window keeps its newest samples only.
    if (samples_.size() >= kMaxSamples) samples_.pop_front();
    samples_.push_back({in_->value, 0.0f});
    double sum = 0.0;
    for (Sample& sample : samples_) {
      sample.age += dt;
      sum += sample.value;
    }
    out_->WriteValue(static_cast<float>(sum / static_cast<double>(samples_.size())));
  }
  return false;
}
size_t SampleCount() const { return samples_.size(); }

private:
struct Sample {
  float value;
  float age;
};
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
float current_ = 0.0f;
std::deque<Sample> samples_;
}
;

INPUT_NODE_CLASS(AccumulateDeltas)
bool OnStart() override {
  const auto& d = Definition<AccumulateDeltasDef>();
  in_ = Acquire(d.input);
  out_ = Acquire(d.output);
  reset_ = AcquireOptional(d.reset);
  return true;
}
bool Pass(float dt) {
  const auto& d = Definition<AccumulateDeltasDef>();
  acc_ = (1.0f - d.decay * dt) * acc_ + d.gain * in_->value;
  if (d.unbounded == 0) acc_ = std::clamp(acc_, -1.0f, 1.0f);
  if (reset_ != nullptr && reset_->down != 0) acc_ = 0.0f;
  out_->WriteValue(std::clamp(acc_, -1.0f, 1.0f));
  return false;
}

private:
InputControl* in_ = nullptr;
InputControl* out_ = nullptr;
InputControl* reset_ = nullptr;
float acc_ = 0.0f;
}
;

INPUT_NODE_CLASS(AccumulateValueAndHoldAtZero)
bool OnStart() override {
  const auto& d = Definition<AccumulateValueAndHoldAtZeroDef>();
  out_ = Acquire(d.output);
  in_ = Acquire(d.input);
  base_ = AcquireOptional(d.base);
  timer_ = d.holdTime;
  holding_ = false;
  return true;
}
bool Pass(float dt) {
  const auto& d = Definition<AccumulateValueAndHoldAtZeroDef>();
  if (timer_ > 0.0f) timer_ -= dt;
  const float step = (d.ratePerSecond * dt + d.ratePerFrame) * in_->value;
  const float base = base_ != nullptr ? base_->prevValue : acc_;
  float next = base + step;
  if (holding_ && std::fabs(in_->value) <= 0.0001f) holding_ = false;
  if (base * next < 0.0f) {
    if (d.mode == 1) {
      holding_ = true;
    } else {
      timer_ = d.holdTime;
    }
  }
  if (timer_ > 0.0f || holding_) next = 0.0f;
  acc_ = std::clamp(next, -1.0f, 1.0f);
  out_->WriteValue(acc_);
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
InputControl* base_ = nullptr;
float acc_ = 0.0f;
float timer_ = 0.0f;
bool holding_ = false;
}
;

INPUT_NODE_CLASS(ChangeValueConditional)
bool OnStart() override {
  const auto& d = Definition<ChangeValueConditionalDef>();
  default_ = AcquireOptional(d.defaultInput);
  out_ = Acquire(d.output);
  const ConditionEntry* entries = d.entries.Get();
  entries_.clear();
  for (uint32_t i = 0; i < d.entryCount && entries != nullptr; ++i) entries_.push_back(Acquire(entries[i].control));
  return true;
}
void OnStop() override { entries_.clear(); }
bool Pass(float) {
  const auto& d = Definition<ChangeValueConditionalDef>();
  const ConditionEntry* entries = d.entries.Get();
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Only kind 0 (pressed this frame) is defined.
    if (entries[i].kind == 0 && entries_[i]->presses > 0) {
      out_->WriteValue(entries[i].value);
      return false;
    }
  }
  if (default_ != nullptr) out_->WriteValue(default_->value);
  return false;
}

private:
InputControl* default_ = nullptr;
InputControl* out_ = nullptr;
std::vector<InputControl*> entries_;
}
;

#undef INPUT_NODE_CLASS

}  // namespace

void AddValueNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types) {
  types.push_back(std::make_unique<InputNodeType<ConstantValue>>(20));
  types.push_back(std::make_unique<InputNodeType<DummyValue>>(20));
  types.push_back(std::make_unique<InputNodeType<CopyValue>>(20));
  types.push_back(std::make_unique<InputNodeType<InvertValue>>(20));
  types.push_back(std::make_unique<InputNodeType<ScaleValue>>(20));
  types.push_back(std::make_unique<InputNodeType<MultiplyValues>>(20));
  types.push_back(std::make_unique<InputNodeType<TwoInputAxis>>(20));
  types.push_back(std::make_unique<InputNodeType<CurveValue>>(20));
  types.push_back(std::make_unique<InputNodeType<DeadZone>>(20));
  types.push_back(std::make_unique<InputNodeType<SelectValue>>(20));
  types.push_back(std::make_unique<InputNodeType<PreviousValue>>(20));
  types.push_back(std::make_unique<InputNodeType<ValueSmoother>>(20));
  types.push_back(std::make_unique<InputNodeType<AccumulateDeltas>>(20));
  types.push_back(std::make_unique<InputNodeType<AccumulateValueAndHoldAtZero>>(20));
  types.push_back(std::make_unique<InputNodeType<ChangeValueConditional>>(20));
}
