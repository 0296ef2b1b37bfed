/*
 * Sends the owner's code state machine to another state, or holds game flow back, depending on
 * what the HMD and the graphics configuration report. The two trigger activities subscribe a
 * per-frame pass in Start and drop it in Stop; while the condition holds, Update repeats the
 * request every frame. The waiting activity has no pass and answers IsBlocking from the interfaces
 * it looked up when constructed.
 */
#include "engine/input/hmd/oculus_activities.h"

#include "engine/activities/code_state_machine.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/objects/interface_names.h"

namespace {

const UpdatePass<OculusTriggersNewTargetState, &OculusTriggersNewTargetState::slot_, float,
                 &OculusTriggersNewTargetState::Update>
    kTriggerPass;
const UpdatePass<OculusAndStereoTriggerNewTargetState, &OculusAndStereoTriggerNewTargetState::slot_, float,
                 &OculusAndStereoTriggerNewTargetState::Update>
    kStereoTriggerPass;

// Null when the activity has no owner or the lookup finds nothing, so callers test the result
// before use.
template <class I>
I* OwnerInterface(const Activity& activity) {
  IActivityOwner* owner = activity.Owner();
  return owner != nullptr ? static_cast<I*>(owner->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

void RequestTarget(const Activity& activity) {
  if (auto* machine = OwnerInterface<ICodeStateMachine>(activity)) {
    machine->SetTargetState(activity.ParamState(0));  // a state of another machine is refused
  }
}

}  // namespace

// A requirement above 2 holds for neither state, so such a byte keeps its trigger from firing.
bool OculusRequirementHolds(uint32_t requirement, bool on) {
  return requirement == 0 || (requirement == 1 && on) || (requirement == 2 && !on);
}

void OculusTriggersNewTargetState::Start() {
  // The flag records whether the subscription succeeded: a repeated Start does not subscribe
  // twice, and Stop only unsubscribes what is really subscribed.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kTriggerPass) != nullptr;
}

void OculusTriggersNewTargetState::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTriggerPass);
  subscribed_ = false;
}

bool OculusTriggersNewTargetState::Update(float /*dt*/) {
  const IOculus* oculus = OwnerInterface<IOculus>(*this);
  if (oculus != nullptr && oculus->HasHmd()) RequestTarget(*this);
  // False keeps the pass subscribed, so the request is made again next frame.
  return false;
}

OculusAndStereoTriggerNewTargetState::OculusAndStereoTriggerNewTargetState(IActivityOwner* owner, const uint32_t* block,
                                                                           uint32_t words)
    : Activity(owner, block, words), graphics_(OwnerInterface<IGraphicsConfig>(*this)) {}

void OculusAndStereoTriggerNewTargetState::Start() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kStereoTriggerPass) != nullptr;
}

void OculusAndStereoTriggerNewTargetState::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kStereoTriggerPass);
  subscribed_ = false;
}

bool OculusAndStereoTriggerNewTargetState::Update(float /*dt*/) {
  // A missing graphics configuration counts as both states off, so a requirement of 2 still holds
  // then.
  const bool hmd = graphics_ != nullptr && graphics_->IsHmdRendering();
  const bool stereo = graphics_ != nullptr && graphics_->IsStereoOn();
  // Byte 8 and byte 9 of the block: the low two bytes of parameter 1.
  const uint32_t requirements = Param(1);
  // For example 0x0201 asks for HMD rendering on (low byte 1) and stereo off (next byte 2).
  if (OculusRequirementHolds(requirements & 0xFF, hmd) && OculusRequirementHolds((requirements >> 8) & 0xFF, stereo)) {
    RequestTarget(*this);
  }
  return false;
}

WaitUntilOculusReady::WaitUntilOculusReady(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      oculus_(OwnerInterface<IOculus>(*this)),
      graphics_(OwnerInterface<IGraphicsConfig>(*this)) {}

bool WaitUntilOculusReady::IsBlocking() const {
  if (oculus_ != nullptr && !oculus_->IsInitialised()) return true;
  // Without the graphics configuration there is no stereoscopic mode to
  // wait for: not blocking.
  const int32_t mode = graphics_ != nullptr ? graphics_->GetStereoscopicMode() : 0;
  if (mode != 3 && mode != 4) return false;
  // No null test is needed for graphics_: mode is 3 or 4 here, and without a configuration it
  // would be 0.
  return oculus_ != nullptr && oculus_->HasHmd() && !graphics_->IsHmdRendering();
}
