#include "game/audio/cockpit_activities.h"

#include "engine/activities/activity_owner.h"
#include "game/audio/audio_condition.h"

AudioHeadlookTarget::AudioHeadlookTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      data_(owner != nullptr ? owner->LookupInterface<IAudioConditionData>() : nullptr) {}

void AudioHeadlookTarget::Start() {
  if (data_ != nullptr) data_->SetCurrentHeadlookTarget(static_cast<int32_t>(Param(1)));
}

void AudioHeadlookTarget::Stop() {
  if (data_ != nullptr) data_->SetCurrentHeadlookTarget(0);
}
