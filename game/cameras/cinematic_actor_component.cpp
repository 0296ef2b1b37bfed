/*
 * Connects an object's animation instance to the controller that shows cinematic clips on it. The
 * second readiness phase begins the controller once an instance exists, and later Play calls go
 * through the shared restart rule. The data record supplies the blend node name and the actor id,
 * and both have fallbacks when it is absent.
 */
#include "game/cameras/cinematic_actor_component.h"

#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "game/cameras/camera_stack_service.h"
#include "game/interfaces/anim_manager_provider.h"

void PlayCinematicClip(CinematicActorController& controller, const void* clip, float normalisedTime, float weight,
                       const oMatrix44& baseTransform, bool keepClip) {
  const auto* animation = static_cast<const omAnimation*>(clip);
  // A new clip asked for at 0.5 is played at 0 and then at 0.5; the current clip, or any clip with
  // keepClip, gets only the second call.
  if (!keepClip && animation != controller.CurrentClip()) controller.Play(animation, 0.0f, weight, baseTransform);
  controller.Play(animation, normalisedTime, weight, baseTransform);
}

const CinematicActorData* CinematicActorComponent::Record() const {
  // A size of 0 is let through, while a nonzero size must cover the record: 12 bytes give null, 16
  // are accepted.
  if (Data() == nullptr || (DataBytes() != 0 && DataBytes() < sizeof(CinematicActorData))) return nullptr;
  return static_cast<const CinematicActorData*>(Data());
}

bool CinematicActorComponent::ReadinessPhase2(ReadinessReporter& /*reporter*/) {
  // Keeps the controller from being begun twice when the phase is asked again.
  if (begun_) return true;
  const auto* provider = LookupInterface<IAnimManagerProvider>();
  omAnimInstance* instance = provider != nullptr ? provider->GetAnimInstance() : nullptr;
  if (instance == nullptr) return false;
  const CinematicActorData* record = Record();
  controller_.Begin(instance, record != nullptr ? CameraDataText(record->animationName) : nullptr, false);
  begun_ = true;
  return true;
}

void CinematicActorComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISequenceActor>(registry, this, clearing);
  RegisterInterface<ICinematicActor>(registry, this, clearing);
}

bool CinematicActorComponent::IsReady() { return GetOwnerHandle().IsLive(); }

void CinematicActorComponent::Play(const void* clip, float normalisedTime, float weight, const oMatrix44& baseTransform,
                                   bool keepClip) {
  PlayCinematicClip(controller_, clip, normalisedTime, weight, baseTransform, keepClip);
}

uint32_t CinematicActorComponent::GetActorId() const {
  const CinematicActorData* record = Record();
  // Without a record the actor reports id 0.
  return record != nullptr ? record->actorId : 0;
}
