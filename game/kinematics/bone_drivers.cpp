#include "game/kinematics/bone_drivers.h"

#include <algorithm>
#include <cmath>

#include "game/kinematics/kinematic_rig_model.h"
#include "src/core/maths/scalar_functions.h"

namespace {

constexpr float kTiny = 1.1920929e-7f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kFullTurn = 6.28318530717959f;

bool Tiny(float x) { return std::fabs(x) < kTiny; }

uint32_t AxisRow(uint32_t axis) { return axis == kinematic_axis::kUp ? 1 : axis == kinematic_axis::kRight ? 0 : 2; }

float* Input(KinematicRigModel& model, const KRigDriverDef& d, float minimum, float maximum) {
  const char* name = d.InputName().Get();
  return name != nullptr ? model.Inputs().FindOrCreateInput(name, true, minimum, maximum) : nullptr;
}

// The callback of a driver type bound to one axis, chosen once.
template <class D, template <uint32_t> class Step>
KinematicBoneCallback Bind(D* driver, uint32_t axis) {
  KinematicBoneCallback cb;
  cb.state = driver;
  switch (axis) {
    case kinematic_axis::kUp:
      cb.call = &Step<kinematic_axis::kUp>::Run;
      break;
    case kinematic_axis::kRight:
      cb.call = &Step<kinematic_axis::kRight>::Run;
      break;
    default:
      cb.call = &Step<kinematic_axis::kForward>::Run;
      break;
  }
  return cb;
}

class LookAtDriver final : public KinematicBoneDriver {
 public:
  LookAtDriver(KinematicRigModel& model, const KRigDriverDef& d) : KinematicBoneDriver(model, d) {
    if (const KRigAttachRef* ref = d.Target().Get()) target_ = model.FindOutput(model.JoinName(*ref));
  }
  template <uint32_t A>
  struct Step {
    static void Run(void* state, float, oMatrix44& pose) {
      const KinematicOutput* target = static_cast<LookAtDriver*>(state)->target_;
      if (target == nullptr || target->partWorld == nullptr) return;
      const oVector4 position = target->partWorld->TransformPoint(target->local.translation);
      const oVector4 direction = position - pose.translation;
      if (!(Length3f(direction) > 0.0f)) return;
      const oVector4 unit = Normalise3(direction);
      if (A == kinematic_axis::kUp) {
        pose.SetBasisFromY(unit);
      } else if (A == kinematic_axis::kRight) {
        pose.SetBasisFromX(unit);
      } else {
        pose.SetBasisFromZ(unit);
      }
    }
  };
  KinematicBoneCallback GetCallback() override { return Bind<LookAtDriver, Step>(this, definition_->Axis()); }

 private:
  const KinematicOutput* target_ = nullptr;
};

class SpinDriver final : public KinematicBoneDriver {
 public:
  SpinDriver(KinematicRigModel& model, const KRigDriverDef& d)
      : KinematicBoneDriver(model, d), rate_(d.A() * kFullTurn / 60.0f), input_(Input(model, d, -1.0f, 1.0f)) {}
  template <uint32_t A>
  struct Step {
    static void Run(void* state, float dt, oMatrix44& pose) {
      auto* self = static_cast<SpinDriver*>(state);
      float factor = 1.0f;
      if (self->input_ != nullptr) {
        factor = *self->input_;
        if (Tiny(factor)) return;
      }
      self->angle_ += dt * self->rate_ * factor;
      if (self->angle_ >= kFullTurn) self->angle_ -= kFullTurn;
      kinematic_axis::Rotate(A, self->angle_, pose);
    }
  };
  KinematicBoneCallback GetCallback() override { return Bind<SpinDriver, Step>(this, definition_->Axis()); }
  float Angle() const { return angle_; }

 private:
  float angle_ = 0.0f;
  float rate_;
  float* input_;
};

class InputRotateDriver final : public KinematicBoneDriver {
 public:
  InputRotateDriver(KinematicRigModel& model, const KRigDriverDef& d) : KinematicBoneDriver(model, d) {
    const float a = d.A() * kDegrees, b = d.B() * kDegrees;
    sign_ = b < a ? -1.0f : 1.0f;
    input_ = Input(model, d, a * sign_, b * sign_);
  }
  template <uint32_t A>
  struct Step {
    static void Run(void* state, float, oMatrix44& pose) {
      auto* self = static_cast<InputRotateDriver*>(state);
      if (self->input_ == nullptr) return;
      const float x = *self->input_;
      if (!Tiny(x)) kinematic_axis::Rotate(A, x * self->sign_, pose);
    }
  };
  KinematicBoneCallback GetCallback() override { return Bind<InputRotateDriver, Step>(this, definition_->Axis()); }

 private:
  float sign_;
  float* input_;
};

class RangeRotateDriver final : public KinematicBoneDriver {
 public:
  RangeRotateDriver(KinematicRigModel& model, const KRigDriverDef& d)
      : KinematicBoneDriver(model, d),
        positive_(d.B() * kDegrees),
        negative_(-d.A() * kDegrees),
        input_(Input(model, d, -1.0f, 1.0f)) {}
  template <uint32_t A>
  struct Step {
    static void Run(void* state, float, oMatrix44& pose) {
      auto* self = static_cast<RangeRotateDriver*>(state);
      if (self->input_ == nullptr) return;
      const float x = *self->input_;
      if (!Tiny(x)) kinematic_axis::Rotate(A, x * (x >= 0.0f ? self->positive_ : self->negative_), pose);
    }
  };
  KinematicBoneCallback GetCallback() override { return Bind<RangeRotateDriver, Step>(this, definition_->Axis()); }

 private:
  float positive_;
  float negative_;
  float* input_;
};

class InputTranslateDriver final : public KinematicBoneDriver {
 public:
  InputTranslateDriver(KinematicRigModel& model, const KRigDriverDef& d) : KinematicBoneDriver(model, d) {
    sign_ = d.B() < d.A() ? -1.0f : 1.0f;
    input_ = Input(model, d, d.A() * sign_, d.B() * sign_);
  }
  template <uint32_t A>
  struct Step {
    static void Run(void* state, float, oMatrix44& pose) {
      auto* self = static_cast<InputTranslateDriver*>(state);
      if (self->input_ == nullptr) return;
      const float x = *self->input_;
      if (!Tiny(x)) kinematic_axis::Translate(A, x * self->sign_, pose);
    }
  };
  KinematicBoneCallback GetCallback() override { return Bind<InputTranslateDriver, Step>(this, definition_->Axis()); }

 private:
  float sign_;
  float* input_;
};

class RangeTranslateDriver final : public KinematicBoneDriver {
 public:
  RangeTranslateDriver(KinematicRigModel& model, const KRigDriverDef& d)
      : KinematicBoneDriver(model, d), positive_(d.B()), negative_(d.A()), input_(Input(model, d, -1.0f, 1.0f)) {}
  template <uint32_t A>
  struct Step {
    static void Run(void* state, float, oMatrix44& pose) {
      auto* self = static_cast<RangeTranslateDriver*>(state);
      if (self->input_ == nullptr) return;
      const float x = *self->input_;
      if (!Tiny(x)) kinematic_axis::Translate(A, std::fabs(x) * (x >= 0.0f ? self->positive_ : self->negative_), pose);
    }
  };
  KinematicBoneCallback GetCallback() override { return Bind<RangeTranslateDriver, Step>(this, definition_->Axis()); }

 private:
  float positive_;
  float negative_;
  float* input_;
};

class OscillateDriver final : public KinematicBoneDriver {
 public:
  OscillateDriver(KinematicRigModel& model, const KRigDriverDef& d) : KinematicBoneDriver(model, d) {
    low_ = std::min(d.A(), d.B());
    high_ = std::max(d.A(), d.B());
    rising_ = d.Speed() >= 0.0f;
    if (low_ != high_) {
      rate_ = 2.0f * std::fabs(d.Speed()) / 60.0f;
      phase_ = std::clamp(std::fabs(low_) / (high_ - low_), 0.0f, 1.0f);
    }
  }
  template <uint32_t A>
  struct Step {
    static void Run(void* state, float dt, oMatrix44& pose) {
      auto* self = static_cast<OscillateDriver*>(state);
      const float start = self->phase_;
      kinematic_axis::Translate(A, self->low_ + start * (self->high_ - self->low_), pose);
      self->phase_ += self->rising_ ? dt * self->rate_ : -dt * self->rate_;
      if (self->rising_ && start >= 1.0f) self->rising_ = false;
      if (!self->rising_ && start <= 0.0f) self->rising_ = true;
    }
  };
  KinematicBoneCallback GetCallback() override { return Bind<OscillateDriver, Step>(this, definition_->Axis()); }

 private:
  bool rising_ = true;
  float phase_ = 0.0f;
  float low_ = 0.0f;
  float high_ = 0.0f;
  float rate_ = 0.0f;
};

}  // namespace

void kinematic_axis::Rotate(uint32_t axis, float angle, oMatrix44& pose) {
  oVector4 c;
  const float s = SinCosScalar(oVector4::FromScalar(angle), &c).x();
  const oVector4 sv = oVector4::Splat(s), cv = oVector4::Splat(c.x());
  const oVector4 r0 = pose.rows[0], r1 = pose.rows[1], r2 = pose.rows[2];
  if (axis == kUp) {
    pose.rows[0] = cv * r0 - sv * r2;
    pose.rows[2] = sv * r0 + cv * r2;
  } else if (axis == kRight) {
    pose.rows[1] = cv * r1 + sv * r2;
    pose.rows[2] = cv * r2 - sv * r1;
  } else {
    pose.rows[0] = cv * r0 + sv * r1;
    pose.rows[1] = cv * r1 - sv * r0;
  }
}

void kinematic_axis::Translate(uint32_t axis, float t, oMatrix44& pose) {
  pose.translation = pose.translation + oVector4::Splat(t) * pose.rows[AxisRow(axis)];
}

std::unique_ptr<KinematicBoneDriver> KinematicBoneDriver::Create(KinematicRigModel& model,
                                                                 const KRigDriverDef& definition) {
  switch (definition.key) {
    case krig_driver::kLookAt:
      return std::make_unique<LookAtDriver>(model, definition);
    case krig_driver::kSpin:
      return std::make_unique<SpinDriver>(model, definition);
    case krig_driver::kInputRotate:
      return std::make_unique<InputRotateDriver>(model, definition);
    case krig_driver::kRangeRotate:
      return std::make_unique<RangeRotateDriver>(model, definition);
    case krig_driver::kOscillate:
      return std::make_unique<OscillateDriver>(model, definition);
    case krig_driver::kInputTranslate:
      return std::make_unique<InputTranslateDriver>(model, definition);
    case krig_driver::kRangeTranslate:
      return std::make_unique<RangeTranslateDriver>(model, definition);
    default:
      return nullptr;
  }
}
