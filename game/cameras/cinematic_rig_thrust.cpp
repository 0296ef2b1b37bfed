/*
 * Keeps a table of thrust levels by attachment and module index and pushes it to the ships when
 * Apply runs. Add and Remove choose modules through the same walk, so both match a thruster name
 * in the same way. The table holds indices, not objects: ships and modules are looked up again on
 * each Apply, and levels of an attachment that cannot be reached stay recorded.
 */
#include "game/cameras/cinematic_rig_thrust.h"

#include "engine/objects/interface_names.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/skeleton_pose.h"

GameObjectHandle CinematicRigThrust::Attached(const oStringA& attachment) const {
  if (pose_.FindPoint(attachment.Text()) == ISkeletonPose::kNoPoint) return GameObjectHandle();
  const auto found = attachments_.find(attachment);
  if (found == attachments_.end() || !found->second.IsGoingLiveOrLater()) return GameObjectHandle();
  return found->second;
}

template <class Visit>
void CinematicRigThrust::EachThrusterModule(const GameObjectHandle& ship, const oStringA& thruster, Visit visit) const {
  const auto* modules = ship.GetInterface<IModuleProvider>();
  if (modules == nullptr) return;
  const int32_t last = modules->GetLastModuleIndex();
  // The last index is inclusive, and a negative first index ends the walk at once.
  for (int32_t i = modules->GetFirstModuleIndex(); i >= 0 && i <= last; ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    const auto* described = module.GetInterface<IModule>();
    if (described == nullptr) continue;
    const uint32_t kind = described->GetModuleKind();
    if ((kind == IModule::kThrusterKind || kind == IModule::kManoeuvreKind) &&
        described->CarriesThruster(thruster.Text())) {
      visit(static_cast<uint32_t>(i));
    }
  }
}

void CinematicRigThrust::Add(const oStringA& attachment, const oStringA& thruster, float level) {
  const GameObjectHandle ship = Attached(attachment);
  if (!ship.IsSet()) return;
  // emplace keeps an existing level: with module 4 at 0.5, adding 0.8 leaves 0.5. The attachment
  // gets an entry only when a module matches.
  EachThrusterModule(ship, thruster, [&](uint32_t index) { thrust_[attachment].emplace(index, level); });
}

void CinematicRigThrust::Remove(const oStringA& attachment, const oStringA& thruster) {
  const GameObjectHandle ship = Attached(attachment);
  const auto recorded = thrust_.find(attachment);
  // Without a reachable ship the modules cannot be matched by name, so the levels stay until
  // Forget or a later Remove.
  if (!ship.IsSet() || recorded == thrust_.end()) return;
  EachThrusterModule(ship, thruster, [&](uint32_t index) { recorded->second.erase(index); });
}

void CinematicRigThrust::Apply() const {
  for (const auto& [attachment, levels] : thrust_) {
    const GameObjectHandle ship = Attached(attachment);
    const auto* modules = ship.IsSet() ? ship.GetInterface<IModuleProvider>() : nullptr;
    if (modules == nullptr) continue;
    for (const auto& [index, level] : levels) {
      const GameObjectHandle module = modules->GetModuleHandle(static_cast<int32_t>(index));
      if (auto* thruster = module.GetInterface<ThrusterInterface>()) thruster->SetScriptedThrust(level);
    }
  }
}
