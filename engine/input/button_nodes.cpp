// The button and press nodes: values into buttons and back, press counts,
// key repeat, "or", latches and chords. Pressed this frame means presses >
// 0; went down means down now and not in the previous frame.
#include <algorithm>
#include <cmath>

#include "engine/input/input_node.h"

namespace {

#define INPUT_NODE_CLASS(Name)                                                   \
  class Name final : public InputNode {                                          \
   public:                                                                       \
    static constexpr const char* kTypeName = #Name;                              \
    Name(IActivityOwner* owner, const uint32_t* block, uint32_t words)           \
        : InputNode(owner, block, words, &NodePassOf<Name>(), OrderOf(block)) {} \
    const char* TypeName() const override { return kTypeName; }

INPUT_NODE_CLASS(ButtonFromValue)
bool OnStart() override {
  const auto& d = Definition<ButtonFromValueDef>();
  a_ = Acquire(d.outputA);
  b_ = AcquireOptional(d.outputB);
  in_ = Acquire(d.input);
  return true;
}
bool Pass(float dt) {
  const auto& d = Definition<ButtonFromValueDef>();
  const float v = in_->value, t = d.threshold;
  bool a, b;
  if (d.bothDirections != 0) {
    a = b = v >= t || v <= -t;
  } else {
    a = v >= t;
    b = v <= -t;
  }
  Set(a_, a, lastA_, dt);
  if (b_ != nullptr) Set(b_, b, lastB_, dt);
  lastA_ = a;
  lastB_ = b;
  return false;
}

private:
static void Set(InputControl* out, bool set, bool before, float dt) {
  if (!set) return;
  out->WriteValue(1.0f);
  out->down = 1;
  if (!before) out->presses += 1;
  out->heldTime = std::max(out->heldTime, dt);
}
InputControl* a_ = nullptr;
InputControl* b_ = nullptr;
InputControl* in_ = nullptr;
bool lastA_ = false;
bool lastB_ = false;
};

INPUT_NODE_CLASS(ValueFromButton)
bool OnStart() override {
  out_ = Acquire(Definition<ValueFromButtonDef>().output);
  in_ = Acquire(Definition<ValueFromButtonDef>().input);
  return true;
}
bool Pass(float dt) {
  const auto& d = Definition<ValueFromButtonDef>();
  const float step = d.rampTime > 0.0f ? dt / d.rampTime : 1.0f;
  if (in_->down != 0 || in_->presses > 0) {
    level_ += step;
  } else if (d.rampDown != 0) {
    level_ -= step;
  } else {
    level_ = 0.0f;
  }
  level_ = std::clamp(level_, 0.0f, 1.0f);
  out_->WriteValue(level_);
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
float level_ = 0.0f;
}
;

INPUT_NODE_CLASS(PressFromChange)
bool OnStart() override {
  out_ = Acquire(Definition<PressFromChangeDef>().output);
  in_ = Acquire(Definition<PressFromChangeDef>().input);
  return true;
}
bool Pass(float) {
  const auto& d = Definition<PressFromChangeDef>();
  const bool wentDown = in_->down != 0 && in_->prevDown == 0;
  const bool wentUp = in_->down == 0 && in_->prevDown != 0;
  const float change = in_->value - in_->prevValue;
  uint32_t pulses = 0;
  if ((d.onPress != 0 && wentDown) || (d.onRelease != 0 && wentUp)) ++pulses;
  if ((d.onRise != 0 && change > d.threshold) || (d.onFall != 0 && change < -d.threshold)) ++pulses;
  if (pulses != 0) {
    out_->WriteValue(1.0f);
    out_->down = 1;
    out_->presses += static_cast<int32_t>(pulses);
  }
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
}
;

INPUT_NODE_CLASS(ValueFromPressCount)
bool OnStart() override {
  out_ = Acquire(Definition<ValueFromPressCountDef>().output);
  in_ = Acquire(Definition<ValueFromPressCountDef>().input);
  return true;
}
bool Pass(float) {
  const int32_t n = in_->presses;
  out_->WriteValue(static_cast<float>(n));
  if (n != 0) out_->down = 1;
  if (n != 0 && in_->prevPresses == 0) out_->presses += 1;
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
}
;

INPUT_NODE_CLASS(InputChord)
bool OnStart() override {
  const auto& d = Definition<InputChordDef>();
  out_ = Acquire(d.output);
  in_ = Acquire(d.input);
  down_.clear();
  up_.clear();
  const NameSlot* downNames = d.mustDown.Get();
  const NameSlot* upNames = d.mustUp.Get();
  for (uint32_t i = 0; i < d.mustDownCount && downNames != nullptr; ++i) down_.push_back(Acquire(downNames[i]));
  for (uint32_t i = 0; i < d.mustUpCount && upNames != nullptr; ++i) up_.push_back(Acquire(upNames[i]));
  return true;
}
void OnStop() override {
  down_.clear();
  up_.clear();
}
bool Pass(float dt) {
  const bool ok = std::all_of(down_.begin(), down_.end(), [](const InputControl* c) { return c->down != 0; }) &&
                  std::all_of(up_.begin(), up_.end(), [](const InputControl* c) { return c->down == 0; });
  if (ok) {
    out_->WriteValue(in_->value);
    if (in_->down != 0) {
      out_->down = 1;
      out_->heldTime = std::max(out_->heldTime, dt);
      out_->presses += in_->presses;
    }
  } else {
    out_->heldTime = std::max(out_->heldTime, dt);
  }
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
std::vector<InputControl*> down_;
std::vector<InputControl*> up_;
}
;

INPUT_NODE_CLASS(InputKeyRepeat)
static constexpr float kRepeat = 0.05f;
static constexpr float kFirstRepeat = 0.3f;
bool OnStart() override {
  out_ = Acquire(Definition<InputKeyRepeatDef>().output);
  in_ = Acquire(Definition<InputKeyRepeatDef>().input);
  return true;
}
bool Pass(float) {
  int32_t n = 0;
  if (in_->down != 0) {
    float t = in_->heldTime + accumulator_;
    n = in_->prevDown == 0 ? 1 : 0;
    while (t > kRepeat) {
      t -= kRepeat;
      ++n;
    }
    accumulator_ = t;
  } else {
    accumulator_ = -kFirstRepeat;
  }
  out_->presses += n;
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* in_ = nullptr;
float accumulator_ = -kFirstRepeat;
}
;

INPUT_NODE_CLASS(InputLogicalOr)
bool OnStart() override {
  out_ = Acquire(Definition<InputLogicalOrDef>().output);
  a_ = Acquire(Definition<InputLogicalOrDef>().a);
  b_ = Acquire(Definition<InputLogicalOrDef>().b);
  return true;
}
bool Pass(float dt) {
  if (a_->down != 0 || b_->down != 0) out_->down = 1;
  out_->heldTime = std::max(out_->heldTime, dt);
  out_->presses += a_->presses + b_->presses;
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* a_ = nullptr;
InputControl* b_ = nullptr;
}
;

INPUT_NODE_CLASS(Switch)
bool OnStart() override {
  out_ = Acquire(Definition<SwitchDef>().output);
  on_ = Acquire(Definition<SwitchDef>().on);
  off_ = Acquire(Definition<SwitchDef>().off);
  return true;
}
bool Pass(float) {
  if (on_->presses > 0) {
    state_ = true;
    out_->presses += on_->presses;
  }
  if (off_->presses > 0) state_ = false;  // off wins in the same frame
  out_->WriteValue(state_ ? 1.0f : 0.0f);
  if (state_) out_->down = 1;
  return false;
}

private:
InputControl* out_ = nullptr;
InputControl* on_ = nullptr;
InputControl* off_ = nullptr;
bool state_ = false;
}
;

#undef INPUT_NODE_CLASS

}  // namespace

void AddButtonNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types) {
  types.push_back(std::make_unique<InputNodeType<ButtonFromValue>>(20));
  types.push_back(std::make_unique<InputNodeType<ValueFromButton>>(20));
  types.push_back(std::make_unique<InputNodeType<PressFromChange>>(20));
  types.push_back(std::make_unique<InputNodeType<ValueFromPressCount>>(20));
  types.push_back(std::make_unique<InputNodeType<InputChord>>(32));
  types.push_back(std::make_unique<InputNodeType<InputKeyRepeat>>(20));
  types.push_back(std::make_unique<InputNodeType<InputLogicalOr>>(20));
  types.push_back(std::make_unique<InputNodeType<Switch>>(20));
}
