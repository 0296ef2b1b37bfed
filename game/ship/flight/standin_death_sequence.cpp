/*
 * Adds up frame time on the authority machine while the owner is in dying mode, and kills the
 * owner once the sum reaches the delay. OnAttached must run first, because it supplies both the
 * delay and the mode that Update reads; activation and deactivation only start and stop the frame
 * updates.
 */
#include "game/ship/flight/standin_death_sequence.h"

#include <cmath>
#include <cstring>

#include "game/interfaces/operation_mode.h"

const UpdatePass<StandInDeathSequence, &StandInDeathSequence::slot_, float, &StandInDeathSequence::Update>
    StandInDeathSequence::kPass;

StandInDeathSequence::StandInDeathSequence(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInDeathSequence::~StandInDeathSequence() {
  // Covers destruction without a deactivation before it; OnDeactivated clears the flag, so the
  // pass is not removed twice.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void StandInDeathSequence::OnAttached() {
  float delay = 0.0f;
  if (Data() != nullptr && DataBytes() >= sizeof delay) std::memcpy(&delay, Data(), sizeof delay);
  delay_ = std::isfinite(delay) && delay > 0.0f ? delay : 0.0f;
  mode_ = LookupInterface<IOperationMode>();
}

void StandInDeathSequence::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void StandInDeathSequence::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

bool StandInDeathSequence::Update(float dt) {
  if (killed_ || mode_ == nullptr || mode_->GetMode() != kDyingMode) return false;
  const GameObjectHandle self = GetOwnerHandle();
  if (!self.HasLocalAuthority()) return false;
  // A NaN added here would make the comparison below false and kill at once. With a delay of 2 and
  // steps of 0.5, the fourth dying frame kills.
  if (std::isfinite(dt) && dt > 0.0f) dying_ += dt;
  if (dying_ < delay_) return false;
  // Set before the kill, so an Update reached during or after it stops at the first test.
  killed_ = true;
  self.KillObject(0);
  return false;
}
