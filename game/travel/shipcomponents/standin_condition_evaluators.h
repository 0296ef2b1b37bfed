// StandInConditionEvaluators: stand-in condition evaluators for the
// condition parameter component until the space location administration
// brings its own. A block is 16 bytes: u32 kind, then three f32 a, b, c.
//   kind 0, constant: the value a;
//   kind 1, input: a while the caller's input flag is set, else b;
//   kind 2, window: c while its clock (seconds, moved by every Value and
//           Advance) lies in [a, b), else 0.
// Tick counts the ticks. Another kind, or a block shorter than 16 bytes,
// makes nothing. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/interfaces/condition_evaluators.h"

class StandInConditionEvaluator final : public IConditionEvaluator {
 public:
  enum Kind : uint32_t { kConstant = 0, kInput = 1, kWindow = 2 };
  StandInConditionEvaluator(uint32_t kind, float a, float b, float c) : kind_(kind), a_(a), b_(b), c_(c) {}
  float Value(float dt, bool input) override;
  void Advance(float dt) override { clock_ += dt; }
  void Tick(float dt) override {
    (void)dt;
    ++ticks_;
  }
  float Clock() const { return clock_; }
  uint32_t Ticks() const { return ticks_; }

 private:
  uint32_t kind_;
  float a_, b_, c_;
  float clock_ = 0.0f;
  uint32_t ticks_ = 0;
};

class StandInConditionEvaluators final : public IConditionEvaluators {
 public:
  static constexpr uint32_t kBlockBytes = 16;
  std::unique_ptr<IConditionEvaluator> Make(const uint8_t* block, uint32_t bytes) override;
};
