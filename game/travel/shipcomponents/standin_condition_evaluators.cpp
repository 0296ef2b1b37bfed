/*
 * Turns a raw block into an evaluator and works out its value as a constant, by input flag or by
 * clock.
 */
#include "game/travel/shipcomponents/standin_condition_evaluators.h"

#include <cstring>

float StandInConditionEvaluator::Value(float dt, bool input) {
  switch (kind_) {
    case kConstant:
      return a_;
    case kInput:
      return input ? a_ : b_;
    default:
      // The step counts before the test: with a = 1, b = 2 and the clock at 0.75, a dt of 0.25
      // already gives c.
      clock_ += dt;
      return clock_ >= a_ && clock_ < b_ ? c_ : 0.0f;
  }
}

std::unique_ptr<IConditionEvaluator> StandInConditionEvaluators::Make(const uint8_t* block, uint32_t bytes) {
  if (block == nullptr || bytes < kBlockBytes) return nullptr;
  uint32_t kind;
  float figures[3];
  std::memcpy(&kind, block, 4);
  std::memcpy(figures, block + 4, sizeof figures);
  if (kind > StandInConditionEvaluator::kWindow) return nullptr;
  return std::make_unique<StandInConditionEvaluator>(kind, figures[0], figures[1], figures[2]);
}
