#include "game/gameflow/authority_handoff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "engine/replication/traffic_stats.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow/location.h"
#include "game/gameflow/location_directory.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_services.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<AuthorityHandoff, &AuthorityHandoff::mainSlot_, float, &AuthorityHandoff::MainUpdate> kHandoffPass;
const UpdatePass<SessionMachineList, &SessionMachineList::updateSlot_, float, &SessionMachineList::Update>
    kMachineListPass;

}  // namespace

AuthorityHandoff::AuthorityHandoff(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AuthorityHandoff::~AuthorityHandoff() { OnDeactivated(); }

void AuthorityHandoff::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAuthorityHandoff>(registry, this, clearing);
  RegisterInterface<IAuthorityScore>(registry, this, clearing);
}

void AuthorityHandoff::OnAttached() {
  if (Data() != nullptr && DataBytes() >= sizeof(AuthorityHandoffParameters)) {
    std::memcpy(&params_, Data(), sizeof(params_));
  }
  if (!std::isfinite(params_.silenceTolerance))
    params_.silenceTolerance = AuthorityHandoffParameters().silenceTolerance;
  if (!std::isfinite(params_.scoreScale)) params_.scoreScale = AuthorityHandoffParameters().scoreScale;
  localAuthority_ = GetOwnerHandle().HasLocalAuthority();
  ResetTimer(false);
}

void AuthorityHandoff::OnActivated() {
  if (IsUnownedShip() || subscribed_) return;
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(mainSlot_, kHandoffPass) != nullptr;
}

void AuthorityHandoff::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(mainSlot_, kHandoffPass);
  subscribed_ = false;
}

void AuthorityHandoff::OnAuthorityGained() {
  localAuthority_ = true;
  ResetTimer(true);
}

void AuthorityHandoff::OnAuthorityLost() { localAuthority_ = false; }

void AuthorityHandoff::ResetTimer(bool counting) {
  handoffTimer_ = RandomFloatRange(15.0f, 30.0f);
  if (counting) {
    handoffTimer_ += 30.0f;
    ++handoffCount_;
  }
  handoffTimer_ += 5.0f * static_cast<float>(handoffCount_);
}

bool AuthorityHandoff::IsUnownedShip() const {
  const auto* control = static_cast<const IShipControl*>(GetOwner()->LookupInterface(InterfaceIdFor<IShipControl>()));
  return control != nullptr && !control->IsOwned();
}

bool AuthorityHandoff::Placement(float* factor, float* minimum, oVector3d* position) const {
  *factor = 1.0f;
  *minimum = 0.0f;
  if (const auto* rig = LookupInterface<IKinematicRigRange>()) {
    *factor = rig->GetRangeFactor().x();
    *minimum = rig->GetRangeMinimum().x();
  }
  const auto* location = static_cast<const ILocation*>(GetOwner()->LookupInterface(InterfaceIdFor<ILocation>()));
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *position = oVector3d{transform.translation.x(), transform.translation.y(), transform.translation.z()};
  return std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z);
}

void AuthorityHandoff::HandTo(const oNet2::MachineHandle& machine) const {
  const GameObjectHandle handle = GetOwnerHandle();
  // A claim starts over when asked again, so one that is under way is left
  // to finish: asked every frame, it never would.
  if (handle.IsClaimRunning()) return;
  if (handle.CanHandOffTo(machine)) handle.ClaimAuthority(machine);
}

float AuthorityHandoff::HoldTime() const {
  const GameObjectHandle handle = GetOwnerHandle();
  if (handle.HasZeroHighWord() || IsUnownedShip()) return 0.0f;
  return params_.silenceTolerance + 5.0f;
}

float AuthorityHandoff::ScoreMachine(const oNet2::MachineHandle& machine) const {
  if (!localAuthority_) return 0.0f;
  float factor = 1.0f;
  float minimum = 0.0f;
  oVector3d position;
  const bool placed = Placement(&factor, &minimum, &position);
  const auto* directory = LookupInterface<ILocationDirectory>();
  if (!placed || LookupInterface<IKinematicRigRange>() == nullptr || directory == nullptr) return 1.0f;
  const std::vector<Location*>& locations = directory->LocationsOfMachine(machine);
  if (locations.empty()) return 1.0f;
  if (const auto* combat = LookupInterface<IShipCombat>()) {
    if (combat->GetTrackedObject().GetAuthorityMachine() == machine) return 1.0f;
  }
  if (LookupInterface<ISupercruise>() != nullptr) return 1.0f;
  float best = 0.0f;
  for (const Location* location : locations) {
    const oVector3d at = location->GetPosition();
    const double dx = at.x - position.x;
    const double dy = at.y - position.y;
    const double dz = at.z - position.z;
    const double d = std::max(1.0, std::sqrt(dx * dx + dy * dy + dz * dz));
    const double reach =
        std::max(static_cast<double>(factor) * location->GetRadius().x(), static_cast<double>(minimum));
    best = std::max(best, static_cast<float>(reach / d));
    const GameObjectHandle player = location->GetPlayer();
    if (player.IsLive()) {
      if (const auto* character = player.GetInterfacePlain<IPlayerCharacter>()) {
        const GameObjectHandle ship = character->GetCurrentShip();
        if (ship.IsLive() && ship == GetOwnerHandle()) return 1.0f;
      }
    }
  }
  return std::clamp(params_.scoreScale * best, 0.0f, 1.0f);
}

bool AuthorityHandoff::MainUpdate(float dt) {
  const GameObjectHandle handle = GetOwnerHandle();
  auto* directory = LookupInterface<ILocationDirectory>();
  if (GetOwner()->Parent() != nullptr || directory == nullptr || directory->LocationCount() == 0 ||
      !handle.IsGoingLiveOrLater()) {
    return false;
  }
  oNetObjectContext* context = GetOwner()->GetContext();
  if (context == nullptr) return false;
  const oNet2::MachineHandle local = context->LocalMachine();
  oNet2::Transport* transport = context->GetTransport();
  const bool unowned = IsUnownedShip();

  if (!localAuthority_) {
    if (unowned) return false;
    // A silent authority: the longer the datagram layer is busy, the longer
    // the wait.
    const float use = transport != nullptr ? transport->GetUploadUse() : 0.0f;
    const oNet2::MachineHandle authority = handle.GetAuthorityMachine();
    if (authority && authority.GetTimeSinceReceive() > std::exp(3.0f * use) * params_.silenceTolerance) HandTo(local);
    return false;
  }
  if (pinned || LookupInterface<ISupercruise>() != nullptr) return false;

  float factor = 1.0f;
  float minimum = 0.0f;
  oVector3d position;
  if (!Placement(&factor, &minimum, &position)) return false;
  const oNet2::MachineHandle chosen = directory->ChooseMachineAt(factor, minimum, handle, position, false);
  if (!chosen) {
    handle.KillObject(kKillReason);
    return false;
  }
  if (chosen != local) {
    HandTo(chosen);
    return false;
  }
  if (unowned || directory->LocationCount() <= 1) return false;
  handoffTimer_ -= dt;
  if (handoffTimer_ >= 0.0f) return false;
  ResetTimer(false);
  const uint64_t total = transport != nullptr ? transport->SentTotals().AverageLast(kTrafficSamples, 0) : 0;
  const NetObjectRecord* record = handle.Record();
  const TrafficStats* traffic = record != nullptr ? record->GetTrafficStatistics() : nullptr;
  const uint64_t own = traffic != nullptr ? traffic->written.AverageLast(kTrafficSamples, 0) : 0;
  if (total == 0 || own * 100 / total > kLoadShare) return false;
  const oNet2::MachineHandle lighter = directory->ChooseLeastLoadedMachine(factor, minimum, handle, position, false);
  if (lighter && lighter != local) HandTo(lighter);
  return false;
}

SessionMachineList::~SessionMachineList() { OnDeactivated(); }

void SessionMachineList::OnActivated() {
  const auto* control = static_cast<const IShipControl*>(GetOwner()->LookupInterface(InterfaceIdFor<IShipControl>()));
  if (control == nullptr || control->IsOwned() || subscribed_) return;
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kMachineListPass) != nullptr;
}

void SessionMachineList::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kMachineListPass);
  subscribed_ = false;
}

bool SessionMachineList::Update(float) {
  const GameObjectHandle handle = GetOwnerHandle();
  if (!handle.HasLocalAuthority()) return false;
  machines_.Clear();
  silences_.Clear();
  for (auto it = handle.BeginLinked(); it != handle.EndLinked(); ++it) {
    if (*it == nullptr) continue;
    for (const oNet2::MachineHandle& machine : (*it)->GetMembers()) machines_.Append(machine);
  }
  for (const oNet2::MachineHandle& machine : machines_) {
    silences_.Append(std::make_pair(machine, machine.GetTimeSinceReceive()));
  }
  return false;
}
