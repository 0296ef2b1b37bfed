// Condition evaluators: small state objects of the space location
// administration that answer a value each frame (0: the condition does not
// hold) and that a condition parameter component makes from the blocks of
// its condition resource through the evaluator service.
//
// IConditionEvaluator: Value(dt, input) asks the condition for this frame
// (the input is the caller's one flag, for the conditions that read it);
// Advance(dt) only moves its state on (an inactive condition of a list);
// Tick(dt) is the per-frame tick of the conditions in a ticked list.
//
// IConditionEvaluators: makes an evaluator from a block of `bytes` bytes;
// null for a block it does not know or that is too short. Game thread.
#pragma once

#include <cstdint>
#include <memory>

class IConditionEvaluator {
 public:
  virtual ~IConditionEvaluator() = default;
  virtual float Value(float dt, bool input) = 0;
  virtual void Advance(float dt) = 0;
  virtual void Tick(float dt) = 0;
};

class IConditionEvaluators {
 public:
  static constexpr const char* kInterfaceName = "IConditionEvaluators";
  virtual std::unique_ptr<IConditionEvaluator> Make(const uint8_t* block, uint32_t bytes) = 0;

 protected:
  ~IConditionEvaluators() = default;
};
