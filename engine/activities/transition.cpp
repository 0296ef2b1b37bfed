#include "engine/activities/transition.h"

#include <new>

constinit FactoryRegistryCell gTransitionFactoryRegistry{"transition", nullptr, {}};

float LinearTransition::Advance(float) {
  if (done_ < frames_) ++done_;
  return done_ >= frames_ ? 1.0f : static_cast<float>(done_) / static_cast<float>(frames_);
}

namespace {

class LinearTransitionFactory final : public TransitionFactory {
 public:
  LinearTransitionFactory() : registration_(gTransitionFactoryRegistry, LinearTransition::kKey, this) {}
  Transition* Create(IActivityOwner*, const uint32_t* block, uint32_t words) override {
    return new (std::nothrow) LinearTransition(block != nullptr && words > 0 ? block[0] : 0);
  }
  void Destroy(Transition* transition) override { delete transition; }
  const char* ClassName() const override { return "LinearTransition"; }

 private:
  FactoryRegistration registration_;
};

}  // namespace

TransitionFactory* FindTransitionFactory(uint32_t key) {
  // The built-in kinds register on the first look-up (after start-up, so
  // the registry's memory comes from the running heap) and stay.
  static LinearTransitionFactory* const linear = new (std::nothrow) LinearTransitionFactory();
  (void)linear;
  return static_cast<TransitionFactory*>(FactoryRegistry::Find(gTransitionFactoryRegistry, key));
}
