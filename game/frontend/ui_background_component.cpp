/*
 * Scrolls two texture-like offsets over time and hands a value made from them to listeners.
 * Velocities and the stored value are set between updates, and Update uses whatever was set last.
 * New listeners wait in a pending list until an update with a render object takes them in, which
 * keeps the active list from growing while it is being notified.
 */
#include "game/frontend/ui_background_component.h"

#include <algorithm>
#include <cmath>

float UiBackgroundComponent::FractionalPart(float x) {
  constexpr float kWhole = 8388608.0f;  // 2^23: every float this large is whole
  // Written as a negated comparison so that NaN, which fails every comparison, also ends up here.
  if (!(std::fabs(x) < kWhole)) return 0.0f;
  // Rounding down makes backward scrolling wrap as well: -0.25 gives 0.75, and 1.25 gives 0.25.
  return x - std::floor(x);
}

void UiBackgroundComponent::SetVelocities(const float first[2], const float second[2]) {
  for (int i = 0; i < 2; ++i) {
    // A lane with a bad velocity stands still; letting NaN through would throw its offset back to
    // 0 on every update.
    firstVelocity_[i] = std::isfinite(first[i]) ? first[i] : 0.0f;
    secondVelocity_[i] = std::isfinite(second[i]) ? second[i] : 0.0f;
  }
}

void UiBackgroundComponent::AddListener(IUiBackgroundListener* listener) {
  if (listener == nullptr) return;
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  if (std::find(pending_.begin(), pending_.end(), listener) != pending_.end()) return;
  pending_.push_back(listener);
}

void UiBackgroundComponent::RemoveListener(IUiBackgroundListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  pending_.erase(std::remove(pending_.begin(), pending_.end(), listener), pending_.end());
}

bool UiBackgroundComponent::Update(float seconds) {
  const float dt = std::isfinite(seconds) ? seconds : 0.0f;
  for (int i = 0; i < 2; ++i) {
    first_[i] = FractionalPart(first_[i] + dt * firstVelocity_[i]);
    second_[i] = FractionalPart(second_[i] + dt * secondVelocity_[i]);
  }
  // The offsets have moved by now, but pending listeners stay pending until there is a render
  // object.
  if (renderObject_ == nullptr) return false;
  if (renderObject_->HasCurrentMaterial()) renderObject_->SetMaterialValue(storedValue_);
  const float stateA = renderObject_->StateA();
  const float stateB = renderObject_->StateB();
  // Merged before the empty test, so a first listener is heard in this very update. One added from
  // inside a callback goes to the pending list and waits for the next.
  listeners_.insert(listeners_.end(), pending_.begin(), pending_.end());
  pending_.clear();
  if (listeners_.empty()) return false;
  const float value = renderObject_->Evaluate(stateA, stateB, storedValue_, first_, second_);
  // A listener may remove itself while it hears the value.
  const std::vector<IUiBackgroundListener*> heard = listeners_;
  for (IUiBackgroundListener* listener : heard) {
    // Looked up again in the live list because an earlier listener may have removed this one,
    // whose pointer may no longer be valid.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
      listener->OnBackgroundValue(value);
  }
  return false;
}
