#include "game/weapons/impacts/weapon_system_hubs.h"

#include "engine/objects/readiness_reporter.h"
#include "engine/physics/batched_ray_cast_probe.h"

const char* WeaponSystemHubs::HubName(uint32_t index) {
  switch (index) {
    case kShutdownRT:
      return "WeaponShutdownRT";
    case kShutdownMT:
      return "WeaponShutdownMT";
    case kActivationChangeRT:
      return "WeaponActivationChangeRT";
    case kActivationChangeMT:
      return "WeaponActivationChangeMT";
    default:
      return nullptr;
  }
}

uint32_t WeaponSystemHubs::MemberCount(const SubscriberHub& hub) {
  uint32_t count = 0;
  for (const ComponentUpdateSystem* list = hub.FirstList(); list != nullptr; list = list->NextInHub()) {
    // Cells emptied by a removal stay until the list's next compaction.
    const uint32_t cells = list->LiveCount();
    for (uint32_t i = 0; i < cells; ++i) count += list->LiveEntry(i) != nullptr ? 1u : 0u;
    count += list->PendingCount();
  }
  return count;
}

void WeaponSystemHubs::RunHub(uint32_t index, const void* argument) {
  SubscriberHub& hub = hubs_[index];
  if (!hub.IsIdle()) hub.Run(argument);
}

void WeaponSystemHubs::RunViewList(const WeaponViewList* views) {
  RunHub(kViewListHub, views);
  if (views == nullptr || views->entries == nullptr) return;
  for (uint32_t i = 0; i < views->count; ++i) {
    const WeaponViewEntry& entry = views->entries[i];
    if ((entry.bits & 1u) == 0) continue;
    if (entry.record != nullptr && entry.record[0] == 0) continue;
    RunHub(kViewHub, &entry);
  }
}

void WeaponSystemHubs::RunFrameStart(float dt) {
  oVector4 position;
  if (mainView_ != nullptr && mainView_->FindView("MainView", &position)) mainViewPosition_ = position;
  RunHub(kBodiesHub, &dt);
}

void WeaponSystemHubs::RunGameStep(float dt) {
  RunHub(kStartHub, nullptr);
  RunHub(kActivationChangeMT, nullptr);
  RunHub(kSpareHub, &dt);
  RunHub(kRunningHub, &dt);
  RunHub(kShutdownMT, &dt);
}

void WeaponSystemHubs::RunProbeQueue(float dt) {
  if (world_ == nullptr) return;
  RunHub(kProbeQueueHub, &dt);
  oPhysics::BatchedRayCastProbe::Dispatch(world_);
  probeFence_ = oPhysics::BatchedRayCastProbe::GetFence();
}

void WeaponSystemHubs::RunProbeResults(float dt) {
  if (world_ == nullptr) return;
  oPhysics::BatchedRayCastProbe::WaitFence(probeFence_);
  RunHub(kProbeResultHub, &dt);
}

void WeaponSystemHubs::RunFrameEnd(float dt) {
  if (beamRenderer_ != nullptr) beamRenderer_->Advance(dt);
  RunHub(kVisualStartHub, nullptr);
  RunHub(kActivationChangeRT, &dt);
  RunHub(kVisualFrameHub, &dt);
  RunHub(kShutdownRT, &dt);
}

bool WeaponSystemHubs::TestEmpty(uint32_t first, uint32_t second, ReadinessReporter& reporter) const {
  for (uint32_t index : {first, second}) {
    const uint32_t count = MemberCount(index);
    if (count != 0) return reporter.AddReason(Reason::PhaseMembers(count, HubName(index)));
  }
  return true;
}

bool WeaponSystemHubs::ReadinessPhase3(ReadinessReporter& reporter) {
  const float dt = 0.0f;
  hubs_[kActivationChangeRT].Run(&dt);
  hubs_[kShutdownRT].Run(&dt);
  return TestEmpty(kShutdownRT, kActivationChangeRT, reporter);
}

bool WeaponSystemHubs::ReadinessPhase4(ReadinessReporter& reporter) {
  const float dt = 0.0f;
  hubs_[kFinishHub].Run(nullptr);
  hubs_[kActivationChangeMT].Run(nullptr);
  hubs_[kShutdownMT].Run(&dt);
  return TestEmpty(kShutdownMT, kActivationChangeMT, reporter);
}
