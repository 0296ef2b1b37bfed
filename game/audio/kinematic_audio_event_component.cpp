/*
 * Registers the component and its three audio channels with a service registry, or withdraws them.
 */
#include "game/audio/kinematic_audio_event_component.h"

namespace {

const bool gKinematicChannelIdsTaken = KinematicAudioEventComponent::ChannelIds::Consecutive();

}  // namespace

KinematicAudioEventComponent::KinematicAudioEventComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  (void)gKinematicChannelIdsTaken;
  for (uint32_t i = 0; i < kChannelCount; ++i) channels_[i].SetId(ChannelId(i));
}

void KinematicAudioEventComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKinematicAudioEvents>(registry, this, clearing);
  // Clearing walks the same ids and registers null, so the registry keeps no marker into channels_
  // after the component goes.
  for (uint32_t i = 0; i < kChannelCount; ++i) {
    registry.Register(ChannelId(i), clearing ? nullptr : channels_[i].Marker());
  }
}
