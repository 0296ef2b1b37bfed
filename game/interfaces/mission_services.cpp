/*
 * Ties a listener's place in the registry to one active registration, so that moves and repeated
 * releases remove it once.
 */
#include "game/interfaces/mission_services.h"

MissionListenerRegistration::MissionListenerRegistration(IMissionRegistry* registry, IMissionObject* object,
                                                         uint64_t missionId)
    : registry_(registry), object_(object), missionId_(missionId), active_(registry != nullptr) {}

MissionListenerRegistration::MissionListenerRegistration(MissionListenerRegistration&& other) noexcept
    : registry_(other.registry_), object_(other.object_), missionId_(other.missionId_), active_(other.active_) {
  other.active_ = false;
}

MissionListenerRegistration& MissionListenerRegistration::operator=(MissionListenerRegistration&& other) noexcept {
  if (this == &other) return *this;
  // The old place is given up first, while the fields that identify it are still there.
  Release();
  registry_ = other.registry_;
  object_ = other.object_;
  missionId_ = other.missionId_;
  active_ = other.active_;
  other.active_ = false;
  return *this;
}

void MissionListenerRegistration::Release() {
  if (!active_) return;
  // Cleared before the call, so a Release reached again during the removal does nothing.
  active_ = false;
  registry_->RemoveMissionListener(object_, missionId_);
}
