// The flight control nodes: "MouseControl" turns mouse movement into a
// virtual stick for yaw, roll or pitch; "ThrottleControl" keeps the
// throttle from increments, a direct value, an absolute axis and a
// speed-matching command; "YawIntoRollControl" turns yaw into roll after a
// delay or near the roll limits. They read the player's options through
// IControlBindings (by kind, and by the names their definitions give) and
// the controlled object through IInputHost.
#include <algorithm>
#include <cmath>

#include "engine/input/control_scheme_settings.h"
#include "engine/input/input_node.h"

namespace {

// Single-precision epsilon. An input at or below it in magnitude counts as no input, so rounding
// noise cannot take the throttle from the axis or keep a hold going.
constexpr float kMoveEpsilon = 1.1920929e-7f;

bool Moves(float value) { return std::fabs(value) > kMoveEpsilon; }

// Zero stays zero, so a centred yaw gives no roll in the at-the-limit case of YawIntoRollControl.
float Sign(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

// The share of the span [start, end] that time has passed, in [0, 1]; an
// empty span is a step at its start.
float FadeIn(float time, float start, float end) {
  // Equal ends would divide by zero in the formula below, so they are handled first.
  if (!(end > start) && !(end < start)) return time >= start ? 1.0f : 0.0f;
  // A span whose end lies before its start runs backwards and acts as a fade-out: with start 2 and
  // end 1 the result is 1 up to time 1, 0.5 at time 1.5 and 0 from time 2 on.
  return std::clamp((time - start) / (end - start), 0.0f, 1.0f);
}

// --- MouseControl ---------------------------------------------------------------------

class MouseControl final : public InputNode {
 public:
  static constexpr const char* kTypeName = "MouseControl";
  MouseControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<MouseControl>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  // Only the relative-mode and reset controls are optional, and Pass checks just these two for
  // null. It uses the others directly, so it must not run before this method or after OnStop. The
  // stick position and the remembered mode and state are not reset here and carry over a stop and
  // restart.
  bool OnStart() override {
    const auto& d = Definition<MouseControlDef>();
    in_ = Acquire(d.input);
    relative_ = AcquireOptional(d.relativeMode);
    reset_ = AcquireOptional(d.reset);
    stick_ = Acquire(d.stickOutput);
    show_ = Acquire(d.showOutput);
    active_ = Acquire(d.activeOutput);
    pitch_ = Acquire(d.pitchOutput);
    roll_ = Acquire(d.rollOutput);
    yaw_ = Acquire(d.yawOutput);
    relativeOut_ = Acquire(d.relativeOutput);
    return true;
  }
  void OnStop() override {
    in_ = relative_ = reset_ = stick_ = show_ = active_ = pitch_ = roll_ = yaw_ = relativeOut_ = nullptr;
  }

  // Integrates mouse movement into s_, shapes a copy of it into a deflection, then sends one or
  // the other. Relative mode sends the raw s_ to its own output; otherwise the axis option picks
  // the single axis that gets the shaped deflection.
  bool Pass(float dt) {
    const auto& d = Definition<MouseControlDef>();
    const IControlBindings* options = Bindings();
    auto optionBool = [options](uint32_t kind) { return options != nullptr && options->GetBoolByKind(kind); };
    auto optionFloat = [options](uint32_t kind) { return options != nullptr ? options->GetFloatByKind(kind) : 0.0f; };
    const float v = in_->value;
    // 1-2: the mode and the rate.
    const bool relative = optionBool(SchemeKind::kMouseRelativeAllowed) && relative_ != nullptr && relative_->down != 0;
    // Inversion needs both the player's option and the definition's flag, and it affects the
    // relative rate only.
    const bool invert = optionBool(SchemeKind::kMouseRelativeInvertAllowed) && d.invertRelative != 0;
    float rate = optionFloat(SchemeKind::kMouseSensitivity);
    const bool decay = options != nullptr && options->GetBool(Text(d.decayOption));
    if (relative) {
      rate = optionFloat(SchemeKind::kMouseRelativeRate);
      if (invert) rate = -rate;
    } else if (decay) {
      // The decay rate counts halvings per unit of dt: with rate 2 and dt 0.5 the stick keeps half
      // its deflection. It is applied before the new movement, which therefore enters at full
      // strength. Relative mode skips it, so the stick stays where it was left.
      s_ *= std::pow(0.5f, optionFloat(SchemeKind::kMouseDecayRate) * dt);
    }
    // 3: the stick moves (a definition without units moves nothing).
    if (d.fullDeflection != 0.0f) s_ = std::clamp(s_ + rate * v / d.fullDeflection, -1.0f, 1.0f);
    // 4: the dead zone and the response.
    const float zone = optionFloat(SchemeKind::kMouseDeadzone);
    // The rest of the travel is stretched so that the output starts at 0 at the edge of the zone
    // and still reaches 1: with zone 0.2, a stick at 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. A zone of
    // 1 or more leaves q at 0 and avoids dividing by zero.
    float q = 0.0f;
    if (zone < 1.0f) {
      if (s_ > zone) q = (s_ - zone) / (1.0f - zone);
      if (s_ < -zone) q = (s_ + zone) / (1.0f - zone);
    }
    // The power works on the magnitude and the sign is put back, since a fractional exponent of a
    // negative number has no real result. Zero skips the power because pow(0, 0) is 1, which would
    // deflect a centred stick when the exponent reads as 0.
    const float deflection =
        q != 0.0f ? Sign(q) * std::pow(std::fabs(q), optionFloat(SchemeKind::kMouseResponseExponent)) : 0.0f;
    // 5: a change of mode or the reset control centres the stick.
    if (relative != lastRelative_ || (reset_ != nullptr && reset_->down != 0)) s_ = 0.0f;
    lastRelative_ = relative;
    // 6: the controlled object's control state.
    const IInputHost* host = Host();
    const int32_t state = host != nullptr && host->HasControlledObject() ? host->ControlledObjectControlState() : 0;
    // On leaving state 3 the movement already added in this pass is dropped, so that the stick
    // starts from the centre. Relative mode keeps its position.
    if (lastState_ == 3 && state != 3 && !relative) s_ = 0.0f;
    lastState_ = state;
    // 7: the outputs.
    bool shown = false;
    bool active = false;
    if (relative) {
      relativeOut_->WriteValue(s_);
      active = true;
    } else if (state == 3) {
      s_ = 0.0f;
    } else {
      // Without bindings the text is empty, which takes the centring branch below. A text that
      // matches none of the names writes no axis and shows no stick, but leaves s_ as it is.
      const oStringA& mode = options != nullptr ? options->GetText(Text(d.axisModeOption)) : oStringA();
      const bool showStick = optionBool(SchemeKind::kMouseShowStick);
      if (mode.IsEmpty()) {
        s_ = 0.0f;
        shown = showStick;
      } else if (mode.EqualsCString("Bindings_MouseYaw")) {
        yaw_->WriteValue(deflection);
        active = true;
        shown = showStick;
      } else if (mode.EqualsCString("Bindings_MouseRoll")) {
        roll_->WriteValue(-deflection);
        active = true;
        shown = showStick;
      } else if (mode.EqualsCString("Bindings_MousePitch")) {
        pitch_->WriteValue(deflection);
        active = true;
        shown = showStick;
      } else if (mode.EqualsCString("Bindings_MousePitchInverted")) {
        pitch_->WriteValue(-deflection);
        active = true;
        shown = showStick;
      }
    }
    // 8.
    stick_->WriteValue(s_);
    // Both flags are only ever raised here; this node never writes 0 to them.
    if (shown) show_->down = 1;
    if (active) active_->down = 1;
    return false;
  }

  float StickPosition() const { return s_; }

 private:
  InputControl* in_ = nullptr;
  InputControl* relative_ = nullptr;
  InputControl* reset_ = nullptr;
  InputControl* stick_ = nullptr;
  InputControl* show_ = nullptr;
  InputControl* active_ = nullptr;
  InputControl* pitch_ = nullptr;
  InputControl* roll_ = nullptr;
  InputControl* yaw_ = nullptr;
  InputControl* relativeOut_ = nullptr;
  // The stick position, kept within [-1, 1] and carried from pass to pass.
  float s_ = 0.0f;
  bool lastRelative_ = false;
  int32_t lastState_ = 0;
};

// --- ThrottleControl ------------------------------------------------------------------

class ThrottleControl final : public InputNode {
 public:
  static constexpr const char* kTypeName = "ThrottleControl";
  ThrottleControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<ThrottleControl>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  bool OnStart() override {
    const auto& d = Definition<ThrottleControlDef>();
    out_ = Acquire(d.output);
    push_ = Acquire(d.push);
    axis_ = Acquire(d.axis);
    axisEnable_ = Acquire(d.axisEnable);
    fullRange_ = Acquire(d.fullRange);
    reverse_ = Acquire(d.reverse);
    increment_ = Acquire(d.increment);
    direct_ = Acquire(d.directSet);
    zero_ = Acquire(d.zero);
    speedMatch_ = Acquire(d.speedMatch);
    noReverse_ = Acquire(d.noReverse);
    return true;
  }
  void OnStop() override {
    out_ = push_ = axis_ = axisEnable_ = fullRange_ = reverse_ = increment_ = direct_ = zero_ = speedMatch_ =
        noReverse_ = nullptr;
  }

  // The sources are applied in rising order of precedence: increment, direct value, zero, speed
  // match, then the absolute axis. The result stays in t_ for the next pass, while the push only
  // shifts what is written out.
  bool Pass(float dt) {
    const auto& d = Definition<ThrottleControlDef>();
    // 1: increments, held at zero after a crossing.
    const float a = increment_->value;
    // While holding, increments are swallowed. The hold ends when the increment stops, or after
    // holdAtZero if that is not negative; a negative value means that only letting go ends it. The
    // pass that ends the hold adds nothing yet.
    if (holding_) {
      holdTime_ += dt;
      if (!Moves(a) || (d.holdAtZero >= 0.0f && holdTime_ > d.holdAtZero)) holding_ = false;
    } else {
      const float before = t_;
      t_ += a;
      // Reaching or crossing zero stops there: from 0.1 an increment of -0.3 would give -0.2, the
      // product is negative, and the throttle is set to 0. Starting from exactly 0 does not
      // trigger it, so the throttle can leave zero again.
      if ((before != 0.0f && t_ == 0.0f) || before * t_ < 0.0f) {
        t_ = 0.0f;
        holding_ = true;
        holdTime_ = 0.0f;
      }
    }
    // 2: the other ways of setting it.
    if (Moves(a)) axisInControl_ = false;
    if (Moves(direct_->value)) {
      axisInControl_ = false;
      t_ = direct_->value;
    }
    // Tested after the direct value, so zero wins when both arrive in one pass.
    if (zero_->down != 0) {
      axisInControl_ = false;
      t_ = 0.0f;
    }
    // 3: speed match.
    const bool matchDown = speedMatch_->down != 0;
    // Works on the edges of the control: pressing it zeroes the throttle, and releasing it sets
    // the share of the maximum speed now flown, so 60 of 120 gives 0.5. Unknown speeds or a
    // maximum of 0 give 0. Nothing happens while the axis is in control.
    if (!axisInControl_) {
      if (matchDown && !matchWasDown_) t_ = 0.0f;
      if (!matchDown && matchWasDown_) {
        float forward = 0.0f, maximum = 0.0f;
        const IInputHost* host = Host();
        const bool known =
            host != nullptr && host->HasControlledObject() && host->ControlledObjectSpeeds(&forward, &maximum);
        t_ = known && maximum != 0.0f ? forward / maximum : 0.0f;
      }
    }
    // Updated even when the axis is in control, so that a press or release made then is not taken
    // for a new one later.
    matchWasDown_ = matchDown;
    // 4: the absolute axis.
    float x = axis_->value;
    // After another input has taken over, the axis must move more than axisTakeOver away from the
    // last value it steered with. A lever left at rest therefore does not overwrite the other
    // input on the next pass.
    if (axisEnable_->down == 0) {
      axisInControl_ = false;
    } else if (std::fabs(x - takeOverValue_) > d.axisTakeOver) {
      axisInControl_ = true;
    }
    if (axisInControl_) {
      takeOverValue_ = x;
      // Full range maps the whole travel of [-1, 1] to one direction: x = 0.5 becomes 0.75, or
      // -0.75 with reverse down. takeOverValue_ is stored before this, since it is compared with
      // the raw axis value.
      if (fullRange_->down != 0) x = (x + 1.0f) * (reverse_->down != 0 ? -0.5f : 0.5f);
      const float f = x > 0.0f ? 1.0f : -1.0f;
      const float zone = d.axisDeadZone;
      // The dead zone works on the magnitude and f restores the sign: x = -0.6 with zone 0.2 gives
      // -(0.6 - 0.2) / 0.8 = -0.5. Values inside the zone give 0.
      t_ = zone < 1.0f ? f * std::max((f * x - zone) / (1.0f - zone), 0.0f) : 0.0f;
    }
    // 5, 6: the range and the push.
    t_ = std::clamp(t_, noReverse_->down != 0 ? 0.0f : -1.0f, 1.0f);
    const float p = push_->value;
    // The push covers a share of the way left to the end it points at. From t_ = 0.5 a push of 0.5
    // gives 0.75, and a push of -0.5 gives 0.5 - 0.5 * 1.5 = -0.25. As t_ is not changed, the
    // throttle returns when the push ends.
    const float out = t_ + p * (p > 0.0f ? 1.0f - t_ : t_ + 1.0f);
    out_->WriteValue(std::clamp(out, -1.0f, 1.0f));
    return false;
  }

 private:
  InputControl* out_ = nullptr;
  InputControl* push_ = nullptr;
  InputControl* axis_ = nullptr;
  InputControl* axisEnable_ = nullptr;
  InputControl* fullRange_ = nullptr;
  InputControl* reverse_ = nullptr;
  InputControl* increment_ = nullptr;
  InputControl* direct_ = nullptr;
  InputControl* zero_ = nullptr;
  InputControl* speedMatch_ = nullptr;
  InputControl* noReverse_ = nullptr;
  float t_ = 0.0f;
  bool holding_ = false;
  float holdTime_ = 0.0f;
  float takeOverValue_ = 0.0f;
  bool axisInControl_ = false;
  bool matchWasDown_ = false;
};

// --- YawIntoRollControl ---------------------------------------------------------------

class YawIntoRollControl final : public InputNode {
 public:
  static constexpr const char* kTypeName = "YawIntoRollControl";
  YawIntoRollControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : InputNode(owner, block, words, &NodePassOf<YawIntoRollControl>(), OrderOf(block)) {}
  const char* TypeName() const override { return kTypeName; }

  bool OnStart() override {
    const auto& d = Definition<YawIntoRollControlDef>();
    yaw_ = Acquire(d.yaw);
    roll_ = Acquire(d.roll);
    landing_ = Acquire(d.landingMode);
    swap_ = Acquire(d.swap);
    limit_ = Acquire(d.rollLimit);
    return true;
  }
  void OnStop() override { yaw_ = roll_ = landing_ = swap_ = limit_ = nullptr; }

  // Rewrites the yaw and roll controls in place, so nodes that run later read the changed values.
  // A mode text that matches neither name passes both through unchanged.
  bool Pass(float dt) {
    const auto& d = Definition<YawIntoRollControlDef>();
    const IControlBindings* options = Bindings();
    oStringA mode;
    if (options != nullptr) {
      const oStringA& landing = options->GetTextByKind(SchemeKind::kYawToRollModeLanding);
      // The landing mode counts only while its control is down and its option has a text;
      // otherwise the general option applies.
      mode = landing_->down != 0 && !landing.IsEmpty() ? landing : options->GetTextByKind(SchemeKind::kYawToRollMode);
    }
    const float y = yaw_->value;
    const float r = roll_->value;
    const float l = limit_->value;
    lastAbsYaw_ = std::fabs(y);
    // The swap comes before the modes and bypasses them. It uses the copies y and r, because
    // writing yaw_ first would otherwise lose the old yaw.
    if (swap_->down != 0) {
      yaw_->value = -r;
      roll_->value = -y;
      return false;
    }
    float yaw = y;
    float roll = r;
    if (mode.EqualsCString("Bindings_YawIntoRollTime")) {
      // The timer measures how long yaw has stayed on one side of the threshold. A change of side
      // or a return to the middle restarts it, and in the middle both axes pass unchanged.
      const int32_t dir = y < -d.yawThreshold ? -1 : (y > d.yawThreshold ? 1 : 0);
      if (dir != lastDir_) {
        timer_ = 0.0f;
        lastDir_ = dir;
      } else {
        timer_ += dt;
      }
      if (dir != 0) {
        yaw = y * FadeIn(timer_, d.yawFadeInStart, d.yawFadeInEnd);
        // Yaw to one side is answered by roll of the opposite sign. This replaces the roll input
        // rather than adding to it.
        roll = -y * FadeIn(timer_, d.rollFadeInStart, d.rollFadeInEnd);
      }
    } else if (mode.EqualsCString("Bindings_YawIntoRollLowRoll")) {
      const float ay = std::fabs(y);
      // g is where yaw starts and h is where roll has faded out, both moving towards 1 as l rises.
      // With threshold 0.2 and l = 0.5, g = 1 - 0.8 * 0.5 = 0.6 and h = 0.75.
      const float g = 1.0f - (1.0f - d.lowRollThreshold) * (1.0f - l);
      const float h = 1.0f - (1.0f - l) * 0.5f;
      // Tells whether the divisor used for k below is nonzero; which one it is depends on the side
      // of l that the yaw lies on.
      const bool divides = l > ay ? l != 0.0f : l != h;
      if (g == 1.0f || !divides) {
        // At the limit: no yaw, full roll.
        yaw = 0.0f;
        roll = -Sign(y);
      } else {
        yaw = Sign(y) * std::clamp((ay - g) / (1.0f - g), 0.0f, 1.0f);
        // Roll climbs to full as the yaw nears l, then falls to none at h. With l = 0.5 and h =
        // 0.75, a yaw of 0.25 gives 0.5, one of 0.5 gives 1, and one of 0.8 gives -0.2, clamped to
        // 0.
        const float k = l > ay ? ay / l : (ay - h) / (l - h);
        roll = -Sign(y) * std::clamp(k, 0.0f, 1.0f);
      }
    }
    yaw_->value = yaw;
    roll_->WriteValue(roll);
    return false;
  }

 private:
  InputControl* yaw_ = nullptr;
  InputControl* roll_ = nullptr;
  InputControl* landing_ = nullptr;
  InputControl* swap_ = nullptr;
  InputControl* limit_ = nullptr;
  float timer_ = 0.0f;
  int32_t lastDir_ = 0;
  float lastAbsYaw_ = 0.0f;
};

}  // namespace

// Adds the node types to the caller's list, which owns them from then on.
void AddFlightNodeTypes(std::vector<std::unique_ptr<InputNodeTypeBase>>& types) {
  types.push_back(std::make_unique<InputNodeType<MouseControl>>(1));
  types.push_back(std::make_unique<InputNodeType<ThrottleControl>>(1));
  types.push_back(std::make_unique<InputNodeType<YawIntoRollControl>>(20));
}
