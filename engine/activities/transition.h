// Transitions between states: a TransitionFactory, found in the
// "transition" registry by the transition record's key, makes a Transition
// whose Advance(dt) answers the progress in [0, 1] (1: done). The machine
// writes the progress into the float of every activity of the entering and
// the leaving state each frame.
//
// LinearTransition (key ClassKeyOf("LinearTransition")) is built in: it
// takes N frames, N being the block's first word (0 or no block: one
// step). Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity_owner.h"
#include "src/core/app/factory_registry.h"

// The "transition" registry.
extern FactoryRegistryCell gTransitionFactoryRegistry;

class Transition {
 public:
  virtual ~Transition() = default;
  virtual float Advance(float dt) = 0;
};

class TransitionFactory {
 public:
  virtual ~TransitionFactory() = default;
  // Null when none can be made.
  virtual Transition* Create(IActivityOwner* owner, const uint32_t* block, uint32_t words) = 0;
  virtual void Destroy(Transition* transition) = 0;
  virtual const char* ClassName() const = 0;
};

// The factory registered under key in "transition", or null.
TransitionFactory* FindTransitionFactory(uint32_t key);

class LinearTransition final : public Transition {
 public:
  static constexpr uint32_t kKey = ClassKeyOf("LinearTransition");
  explicit LinearTransition(uint32_t frames) : frames_(frames == 0 ? 1 : frames) {}
  float Advance(float dt) override;

 private:
  uint32_t frames_;
  uint32_t done_ = 0;
};
