/*
 * Turns a level into a speed factor through a fixed table, and pairs each input action acquired on
 * activation with a release on deactivation or destruction.
 */
#include "galaxy/service/time_lapse_component.h"

namespace {
// Level 0 stops time; 2592000 is 30 days of 86400 seconds and 31536000 is 365 days, so the last
// level runs ten such years per second.
constexpr float kFactors[TimeLapseComponent::kLevelCount] = {0.0f,     1.0f,       60.0f,       300.0f,      3600.0f,
                                                             86400.0f, 2592000.0f, 31536000.0f, 315360000.0f};
}  // namespace

TimeLapseComponent::TimeLapseComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

TimeLapseComponent::~TimeLapseComponent() { ReleaseActions(); }

float TimeLapseComponent::FactorOfLevel(int32_t level) {
  if (level < 0) level = 0;
  if (level >= static_cast<int32_t>(kLevelCount)) level = static_cast<int32_t>(kLevelCount) - 1;
  return kFactors[level];
}

void TimeLapseComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITimeLapse>(registry, static_cast<ITimeLapse*>(this), clearing);
}

void TimeLapseComponent::OnActivated() {
  input_ = LookupInterface<ITimeLapseInput>();
  if (input_ == nullptr) return;
  greater_ = input_->GetAction("KN_TimeLapse_Greater");
  lesser_ = input_->GetAction("KN_TimeLapse_Lesser");
}

void TimeLapseComponent::OnDeactivated() { ReleaseActions(); }

// Runs from both deactivation and the destructor; clearing the pointers makes a second call do
// nothing.
void TimeLapseComponent::ReleaseActions() {
  if (input_ != nullptr) {
    if (greater_ != nullptr) input_->ReleaseAction(greater_);
    if (lesser_ != nullptr) input_->ReleaseAction(lesser_);
  }
  greater_ = nullptr;
  lesser_ = nullptr;
  input_ = nullptr;
}
