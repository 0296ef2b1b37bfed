// What moves a launched effect, and what it drives:
//   EffectTransformDriver   the transform an effect follows (row-vector
//                           4x4, translation in the fourth row), advanced
//                           once a frame: StaticTransformDriver (fixed),
//                           ThrownTransformDriver (spins about an axis and
//                           flies on with a velocity), SharedTransformDriver
//                           (a SharedTransform its launcher writes),
//                           ObjectTransformDriver (the placed transform of
//                           the object a component container belongs to);
//   EffectTargetLink        the render-side effect the transform is pushed
//                           into, with its colour, scales and finished
//                           state; EmptyTargetLink stands for an effect
//                           launched without target.
//
// Threads: the game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/physical_transform.h"
#include "src/core/maths/matrix.h"

class EffectTransformDriver {
 public:
  virtual ~EffectTransformDriver() = default;
  virtual const oMatrix44* GetTransform() const = 0;
  virtual void Advance(float dt) = 0;
};

class StaticTransformDriver final : public EffectTransformDriver {
 public:
  explicit StaticTransformDriver(const oMatrix44& m) : matrix_(m) {}
  const oMatrix44* GetTransform() const override { return &matrix_; }
  void Advance(float) override {}

 private:
  oMatrix44 matrix_;
};

class ThrownTransformDriver final : public EffectTransformDriver {
 public:
  // spinSpeed in radians per second about axis (normalised here; an axis
  // of no length or not a number gives no spin).
  ThrownTransformDriver(const oMatrix44& m, const oVector4& velocity, const oVector4& axis, float spinSpeed);
  const oMatrix44* GetTransform() const override { return &matrix_; }
  // Turns the rotation rows by dt x spin speed about the axis and moves the
  // translation by dt x velocity.
  void Advance(float dt) override;
  bool Spins() const { return spins_; }

 private:
  oMatrix44 matrix_;
  oVector4 velocity_;
  oVector4 axis_;
  float spinSpeed_;
  bool spins_ = false;
};

// A transform shared between a launcher, which writes it each frame, and
// the effect that follows it. Counted; deleted at the last release.
class SharedTransform {
 public:
  explicit SharedTransform(const oMatrix44& m) : matrix(m) {}
  virtual ~SharedTransform() = default;
  void AddRef() { ++uses_; }
  void Release() {
    if (--uses_ <= 0) delete this;
  }
  int32_t Uses() const { return uses_; }
  oMatrix44 matrix;

 private:
  int32_t uses_ = 0;
};

class SharedTransformDriver final : public EffectTransformDriver {
 public:
  explicit SharedTransformDriver(SharedTransform* shared) : shared_(shared) { shared_->AddRef(); }
  ~SharedTransformDriver() override { shared_->Release(); }
  const oMatrix44* GetTransform() const override { return &shared_->matrix; }
  void Advance(float) override {}

 private:
  SharedTransform* shared_;
};

// The transform of an object part that other code places (a component
// container's object): read through at every use; the identity while the
// object has none.
class ObjectTransformDriver final : public EffectTransformDriver {
 public:
  explicit ObjectTransformDriver(const IPhysicalTransform* transform) : transform_(transform) {}
  const oMatrix44* GetTransform() const override {
    const oMatrix44* m = transform_ != nullptr ? transform_->GetTransform() : nullptr;
    return m != nullptr ? m : &identity_;
  }
  void Advance(float) override {}

 private:
  const IPhysicalTransform* transform_;
  oMatrix44 identity_ = oMatrix44::Identity();
};

class EffectTargetLink {
 public:
  virtual ~EffectTargetLink() = default;
  // Packed 8-bit RGBA.
  virtual uint32_t Colour() const = 0;
  virtual oVector4 ScaleA() const = 0;
  virtual oVector4 ScaleB() const = 0;
  virtual void SetTransform(const oMatrix44& m) = 0;
  virtual bool IsFinished() const = 0;
  virtual void Stop() = 0;
};

class EmptyTargetLink final : public EffectTargetLink {
 public:
  uint32_t Colour() const override { return 0xFFFFFFFFu; }
  oVector4 ScaleA() const override { return oVector4(1.0f, 1.0f, 1.0f, 1.0f); }
  oVector4 ScaleB() const override { return oVector4(1.0f, 1.0f, 1.0f, 1.0f); }
  void SetTransform(const oMatrix44&) override {}
  bool IsFinished() const override { return stopped_; }
  void Stop() override { stopped_ = true; }

 private:
  bool stopped_ = false;
};
