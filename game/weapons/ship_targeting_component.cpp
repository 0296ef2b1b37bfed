/*
 * Chooses and keeps the target of the local player's ship and tracks how well each contact has
 * been identified. Each frame SelectionStep rebuilds the contact list from the sensors, updates
 * the highlighted candidate, drops a target that is lost, lists the target ship's subsystems,
 * applies the pilot's requests and last adds sight time. target_ may be a ship or one of its
 * modules, while targetShip_ is the ship behind it, and SetTarget is what keeps the two in step.
 * Identification entries are created by Classify, raised by ReportIdentificationLevel and
 * announced to the contact, whose own component stores the notice.
 */
#include "game/weapons/ship_targeting_component.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/weapon_control.h"

namespace {

// True outside a received call, or when the call came from the machine.
bool CalledBy(const oNet2::MachineHandle& machine) {
  // The reader exists only while a received call is being handled, so a direct local call passes
  // without a sender check.
  const ReplicationReader* call = CurrentCallReader();
  return call == nullptr || call->SenderHandle() == machine;
}

bool IsShip(const GameObjectHandle& object) { return object.GetInterfacePlain<ISpaceShip>() != nullptr; }

// Gone: the object no longer takes part (destroyed, shut down or never
// made live).
bool IsGone(const GameObjectHandle& object) { return !object.IsLive(); }

// The object's world position: its location's, else its rig's once placed.
bool WorldPositionOf(const GameObjectHandle& object, oVector4* position) {
  if (LocationPositionOf(object, position)) return true;
  // A rig's transform is used only once ReportState() is true; before that the object has no
  // position here.
  if (const IKinematicRig* rig = object.GetInterfacePlain<IKinematicRig>(); rig != nullptr && rig->ReportState()) {
    *position = rig->GetWorldTransform().translation;
    return true;
  }
  return false;
}

bool FirstControlFlag(const GameObjectHandle& object) {
  const IShipControl* control = object.GetInterfacePlain<IShipControl>();
  return control != nullptr && control->flagsA[0];
}

// The pilot's targeting requests as the control block holds them.
enum Request : uint32_t {
  // These values index control.targetRequests in HandleRequests, so their numbers must stay in
  // line with that array. Priority is set apart from them, by kRequestOrder.
  kSelectAhead = 0,
  kNearestHostile = 1,
  kNextTarget = 2,
  kPreviousTarget = 3,
  kSubsystemAhead = 4,
  kNextSubsystem = 5,
  kPreviousSubsystem = 6,
  kNextHostile = 7,
  kPreviousHostile = 8,
};
// The order in which they are looked at: the first present one is taken.
constexpr Request kRequestOrder[] = {kNearestHostile,    kSelectAhead,    kNextTarget,
                                     kPreviousTarget,    kSubsystemAhead, kNextSubsystem,
                                     kPreviousSubsystem, kNextHostile,    kPreviousHostile};

const UpdatePass<ShipTargetingComponent, &ShipTargetingComponent::slot_, float, &ShipTargetingComponent::FrameUpdate>
    kSelectionPass;

// Shared by all ships; the atomic exchange lets only the first component with an unusable block
// write the log line.
std::atomic<bool> gNoSightReported{false};

}  // namespace

ShipTargetingComponent::ShipTargetingComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(ship_.ref);
  owner->Resolve(moduleList_.ref);
  owner->Resolve(fireGroups_.ref);
  owner->Resolve(control_.ref);
  owner->Resolve(location_.ref);
  owner->Resolve(sensors_.ref);
  owner->Resolve(messages_.ref);
}

// Accepts the block as a whole or not at all: five floats, so 20 bytes from kSettingsOffset, each
// finite and not negative. On failure *out is untouched. Zero is a legal value.
bool ShipTargetingComponent::ReadSightSettings(const void* data, uint32_t bytes, SightSettings* out) {
  constexpr uint32_t kValues = 5;
  if (data == nullptr || bytes < kSettingsOffset + kValues * 4) return false;
  float values[kValues];
  // Copied rather than read through a float pointer, which makes the block's alignment irrelevant.
  std::memcpy(values, static_cast<const uint8_t*>(data) + kSettingsOffset, sizeof values);
  for (const float value : values) {
    if (!std::isfinite(value) || value < 0.0f) return false;
  }
  SightSettings settings;
  // The first three values are the times for the levels, followed by the prune period and the cone
  // angle.
  std::copy(values, values + 3, settings.levelTimes);
  settings.prunePeriod = values[3];
  settings.coneDegrees = values[4];
  *out = settings;
  return true;
}

void ShipTargetingComponent::OnAttached() {
  // Settings already read are kept when the component is attached again.
  if (hasSight_) return;
  hasSight_ = ReadSightSettings(Data(), DataBytes(), &sight_);
  // A component with no data at all stays silent; only a block that is present but unusable is
  // worth a line.
  if (!hasSight_ && DataBytes() > 0 && !gNoSightReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes holds no sight times; contacts are not identified by sight",
                    kClassName, DataBytes());
  }
}

void ShipTargetingComponent::OnActivated() {
  // Without sight settings the pass is not subscribed at all, so target selection stops along with
  // identification by sight.
  if (hasSight_ && !subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kSelectionPass) != nullptr;
}

void ShipTargetingComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kSelectionPass);
  subscribed_ = false;
}

bool ShipTargetingComponent::FrameUpdate(float dt) {
  const IShipControl* control = control_.Get();
  oMatrix44 view = oMatrix44::Identity();
  if (const ILocation* location = location_.Get()) location->GetTransform(&view);
  SelectionStep(control != nullptr && control->IsPilotedByLocalPlayer(), view, dt);
  return false;
}

// Order matters throughout this step. The target is checked before its subsystems are listed, the
// requests index that list, and sight time goes to whatever target the requests leave behind. On a
// ship the local player does not pilot, nothing is done.
void ShipTargetingComponent::SelectionStep(bool localPlayer, const oMatrix44& view, float dt) {
  if (!localPlayer || !hasSight_) return;
  // A bad time step becomes 0: selection still works, the prune timer stands still and SightStep
  // adds nothing.
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  Prune(dt);
  // A member used as scratch space, so its memory is reused from frame to frame.
  std::vector<TargetContact>& contacts = contacts_;
  CollectContacts(&contacts);
  IShipControl* control = control_.Get();
  bool listMode = false;
  if (const ISpaceShip* ship = ship_.Get()) {
    const GameObjectHandle cockpit = ship->GetCockpitObject();
    const auto* panels = cockpit.IsLive() ? cockpit.GetInterfacePlain<ICockpitPanelProvider>() : nullptr;
    listMode = panels != nullptr && panels->IsTargetListMode();
  }
  if (listMode) {
    if (control != nullptr) {
      // The contact highlight goes first; a subsystem highlight set in the same frame keeps its
      // flag and waits for the next one. An id that matches no contact leaves nothing highlighted.
      if (control->contactHighlight.flag) {
        pending_ = GameObjectHandle();
        for (const TargetContact& c : contacts) {
          if (c.id == control->contactHighlight.id) pending_ = c.handle;
        }
        control->contactHighlight.flag = false;
      } else if (control->subTargetHighlight.flag) {
        // subsystems_ still holds the previous frame's list at this point, so the index is checked
        // against its present size and ignored when too large.
        if (control->subTargetHighlight.index < subsystems_.size()) {
          pending_ = subsystems_[control->subTargetHighlight.index];
        }
        control->subTargetHighlight.flag = false;
      }
    }
    // In list mode the highlight lasts across frames, so its object may have gone since it was
    // picked.
    if (pending_.IsSet() && IsGone(pending_)) pending_ = GameObjectHandle();
  } else {
    // The ship already targeted is left out, so the highlight points at a different contact.
    const uint64_t exclude = targetShip_.IsSet() ? targetShip_.GetId() : 0;
    const int32_t ahead = TargetSelection::PickAhead(contacts, view.translation, view.rows[2], exclude);
    pending_ = ahead >= 0 ? contacts[ahead].handle : GameObjectHandle();
  }
  // What is gone, off the radar or too faint is no longer the target.
  if (target_.IsSet() && IsGone(target_)) SetTarget(targetShip_);
  if (targetShip_.IsSet()) {
    bool lost = IsGone(targetShip_);
    // Without sensors the contact list is empty and proves nothing, so only a ship that is gone
    // counts as lost.
    if (!lost && sensors_.Get() != nullptr) {
      const auto it = std::find_if(contacts.begin(), contacts.end(),
                                   [&](const TargetContact& c) { return c.handle == targetShip_; });
      // Written as a negated comparison so that a signal that is not a number is lost too. A
      // signal of 1.0 keeps the target and 0.9 drops it.
      lost = it == contacts.end() || !(it->signal >= 1.0f);
    }
    if (lost) SetTarget(GameObjectHandle());
  }
  ListSubsystems();
  if (control != nullptr) {
    if (listMode) {
      TakeListPicks(*control, contacts);
    } else {
      // A pick left over from the list is discarded here, or it would take effect when list mode
      // returns.
      control->contactSelect.flag = false;
      HandleRequests(*control, contacts, view);
    }
  }
  SightStep(view, dt);
  // The scratch lists keep their room, not their handles.
  contacts.clear();
}

void ShipTargetingComponent::Prune(float dt) {
  pruneTimer_ -= dt;
  // The timer restarts from the full period: with a period of 2 s and frames of 0.5 s, the next
  // prune comes on the fourth frame. A period of 0 prunes every frame.
  if (pruneTimer_ > 0.0f) return;
  pruneTimer_ = sight_.prunePeriod;
  // The test reads the handle stored by Keep, so each new entry needs a Keep call with its
  // contact.
  identification_.Prune([](uint64_t, const IdentificationMap::Entry& entry) { return IsGone(entry.contact); });
  identifiedBy_.erase(std::remove_if(identifiedBy_.begin(), identifiedBy_.end(), IsGone), identifiedBy_.end());
}

void ShipTargetingComponent::CollectContacts(std::vector<TargetContact>* contacts) const {
  contacts->clear();
  const ISensorContacts* sensors = sensors_.Get();
  const RadarContactMap* map = sensors != nullptr ? sensors->GetContactMap() : nullptr;
  if (map == nullptr) return;
  // Works from the radar's map each frame and skips unset keys. A contact whose object is gone is
  // still listed, but with signal 0, which makes SelectionStep drop it as a target.
  for (const RadarContactMap::Node* node = map->First(); node != nullptr; node = map->Next(node)) {
    const GameObjectHandle& handle = node->key;
    if (!handle.IsSet()) continue;
    TargetContact c;
    c.handle = handle;
    c.id = handle.GetId();
    c.signal = node->value.signal;
    c.standing = node->value.relation;
    if (handle.IsLive()) {
      c.hasLocation = WorldPositionOf(handle, &c.position);
      if (const IKinematicRig* rig = handle.GetInterfacePlain<IKinematicRig>()) {
        oVector4 sphere;
        // Only a finite, positive radius replaces the contact's default one.
        if (rig->GetModelBoundingSphere(&sphere) && std::isfinite(sphere.w()) && sphere.w() > 0.0f) {
          c.rigRadius = sphere.w();
        }
      }
      if (const IShipControl* control = handle.GetInterfacePlain<IShipControl>()) {
        c.hasControl = true;
        c.deployed = control->hardpointsDeployed;
      }
      if (auto* threat = handle.GetInterfacePlain<IThreatAssessment>()) c.threat = threat->ThreatScore();
    } else {
      // A contact whose object is gone is never picked.
      c.hasLocation = false;
      c.signal = 0.0f;
    }
    // A peer's position that is not finite never comes near the axis.
    if (!std::isfinite(c.position.x()) || !std::isfinite(c.position.y()) || !std::isfinite(c.position.z())) {
      c.hasLocation = false;
      c.signal = 0.0f;
    }
    // A value that is not a number would break any ordering by threat.
    if (!std::isfinite(c.threat)) c.threat = 0.0f;
    contacts->push_back(c);
  }
}

// The list stays empty unless the target ship is live, has a control block and has that block's
// first flag clear. Only modules whose switch flag is set are listed, in slot order, and EndSlot
// itself is not visited.
void ShipTargetingComponent::ListSubsystems() {
  subsystems_.clear();
  if (!targetShip_.IsLive() || targetShip_.GetInterfacePlain<IShipControl>() == nullptr ||
      FirstControlFlag(targetShip_)) {
    return;
  }
  const IModuleProvider* rack = targetShip_.GetInterfacePlain<IModuleProvider>();
  if (rack == nullptr) return;
  for (uint32_t slot = rack->FirstSlot(); slot < rack->EndSlot(); ++slot) {
    const GameObjectHandle module = rack->ModuleInSlot(slot);
    if (!module.IsGoingLiveOrLater()) continue;
    const IModule* face = module.GetInterfacePlain<IModule>();
    if (face != nullptr && face->GetSwitchFlag()) subsystems_.push_back(module);
  }
}

void ShipTargetingComponent::TakeListPicks(IShipControl& control, const std::vector<TargetContact>& contacts) {
  if (control.contactSelect.flag) {
    for (const TargetContact& c : contacts) {
      // The list may show a contact whose object has since gone, so a matching id alone is not
      // enough.
      if (c.id == control.contactSelect.id && c.handle.IsLive()) {
        SetTarget(c.handle);
        // The listed modules belong to the previous ship; the next frame lists those of the new
        // one.
        subsystems_.clear();
        break;
      }
    }
    control.contactSelect.flag = false;
  } else if (control.subTargetSelect.flag) {
    // The index refers to the list made earlier in this same step, and one beyond its end is
    // ignored. The flag is cleared either way, so a bad pick is not repeated.
    if (control.subTargetSelect.index < subsystems_.size()) SetTarget(subsystems_[control.subTargetSelect.index]);
    control.subTargetSelect.flag = false;
  }
}

void ShipTargetingComponent::HandleRequests(IShipControl& control, const std::vector<TargetContact>& contacts,
                                            const oMatrix44& view) {
  // The subsystem of the target ship nearest the forward axis.
  GameObjectHandle subsystemAhead;
  {
    std::vector<TargetContact>& modules = modules_;
    for (const GameObjectHandle& module : subsystems_) {
      TargetContact c;
      c.handle = module;
      // All modules get the same signal, so signal strength cannot set one apart from another.
      c.signal = 1.0f;
      if (WorldPositionOf(module, &c.position)) modules.push_back(c);
    }
    const int32_t ahead = TargetSelection::PickAhead(modules, view.translation, view.rows[2], 0);
    if (ahead >= 0) subsystemAhead = modules[ahead].handle;
    // modules_ has to be empty again on leaving, because the loop above appends without clearing
    // first.
    modules.clear();
  }
  // In this mode the highlight moves from contacts to subsystems, and a select-ahead request below
  // then takes the subsystem. With no module ahead the highlight is empty.
  if (control.subtargetMode) pending_ = subsystemAhead;

  const bool* requests = control.targetRequests;
  int32_t request = -1;
  // One request is served per call. If kSelectAhead and kNearestHostile are both set,
  // kNearestHostile is taken, since it stands first in the order.
  for (const Request r : kRequestOrder) {
    if (requests[r]) {
      request = r;
      break;
    }
  }
  if (request < 0) return;
  // Subsystem requests need a target ship identified to level 3. Asking for the level may itself
  // classify the ship for the first time.
  const bool known = targetShip_.IsSet() && GetIdentificationLevel(targetShip_) == 3;
  switch (request) {
    case kNearestHostile: {
      // Distances are measured from the ship's location, with the view's origin as the fallback.
      oVector4 own = view.translation;
      if (const ILocation* location = location_.Get()) {
        oMatrix44 transform = oMatrix44::Identity();
        location->GetTransform(&transform);
        own = transform.translation;
      }
      GameObjectHandle chosen;
      if (const ISensorContacts* sensors = sensors_.Get()) {
        oVector4 position = oVector4::Zero();
        oVector4 velocity = oVector4::Zero();
        GameObjectHandle hostile;
        if (sensors->FindNearestHostile(&position, &velocity, &hostile, false)) chosen = hostile;
      }
      // The contact list is searched only when the sensors name no hostile of their own.
      if (!chosen.IsSet()) {
        const int32_t index = TargetSelection::NearestHostile(contacts, {}, own);
        if (index >= 0) chosen = contacts[index].handle;
      }
      if (chosen.IsSet()) {
        SetTarget(chosen);
        subsystems_.clear();
      } else if (IShipMessages* messages = messages_.Get()) {
        messages->Broadcast(0, oStringA("$INFO_no_hostiles_in_range;"));
      }
      break;
    }
    case kSelectAhead:
      // pending_ is passed on even when empty, so selecting with nothing highlighted drops the
      // current target.
      SetTarget(pending_);
      subsystems_.clear();
      pending_ = GameObjectHandle();
      break;
    case kNextTarget:
    case kPreviousTarget:
    case kNextHostile:
    case kPreviousHostile: {
      const bool next = request == kNextTarget || request == kNextHostile;
      const bool hostile = request == kNextHostile || request == kPreviousHostile;
      const uint64_t current = targetShip_.IsSet() ? targetShip_.GetId() : 0;
      const int32_t index = TargetSelection::Cycle(contacts, current, next, hostile);
      // A negative index means there is nothing to move to, and the current target stays.
      if (index >= 0) SetTarget(contacts[index].handle);
      break;
    }
    case kSubsystemAhead:
      if (known) SetTarget(subsystemAhead);
      break;
    case kNextSubsystem:
    case kPreviousSubsystem: {
      if (!known || subsystems_.empty()) break;
      std::vector<uint64_t> ids;
      ids.reserve(subsystems_.size());
      // Filled in the order of subsystems_, so the index that comes back is good for both lists.
      for (const GameObjectHandle& module : subsystems_) ids.push_back(module.GetId());
      const int32_t index =
          TargetSelection::CycleSubsystem(ids, target_.IsSet() ? target_.GetId() : 0, request == kNextSubsystem);
      if (index >= 0) SetTarget(subsystems_[index]);
      break;
    }
    default:
      break;
  }
}

void ShipTargetingComponent::SightStep(const oMatrix44& view, float dt) {
  // The negated test also stops a time step that is not a number. Targets that are not ships
  // gather no sight time.
  if (!(dt > 0.0f) || !targetShip_.IsLive() || !IsShip(targetShip_)) return;
  const ILocation* location = targetShip_.GetInterfacePlain<ILocation>();
  if (location == nullptr) return;
  oMatrix44 target = oMatrix44::Identity();
  location->GetTransform(&target);
  // Leaving the cone only stops the adding; the time gathered so far is not reset here.
  if (!TargetSelection::InSightCone(view.translation, view.rows[2], target.translation, sight_.coneDegrees)) return;
  // A contact first seen here starts from its classification.
  Classify(targetShip_);
  const int32_t level = identification_.AddSightTime(targetShip_.GetId(), dt, sight_.levelTimes);
  // Only a positive result is a level to report; otherwise the added time is simply kept.
  if (level > 0) ReportIdentificationLevel(targetShip_, level);
}

void ShipTargetingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITargeting>(registry, this, clearing);
  RegisterInterface<IShipTargeting>(registry, this, clearing);
}

// On false, *out is left as it was.
bool ShipTargetingComponent::GetTarget(GameObjectHandle* out) const {
  if (!target_.IsSet()) return false;
  *out = target_;
  return true;
}

bool ShipTargetingComponent::GetSelectedTarget(GameObjectHandle* out) const { return GetTarget(out); }

void ShipTargetingComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&target_));
  dispatcher.AddVariable(MakeReplicatedVariable(&targetShip_));
  // The notice is routed to the authority. The sender check in the handler keeps one machine from
  // announcing an identification on behalf of a ship it does not control.
  identifiedByCall_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint32_t>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint32_t&)>(
          [this](const GameObjectHandle& ship, const uint32_t& value) {
            // A notice counts only from the identifying ship's own machine.
            if (CalledBy(ship.GetAuthorityMachine())) TakeIdentifiedBy(ship, value);
          }));
}

// Walks the ship's module list and does not look at the switch flag, unlike ListSubsystems. An
// index into this list therefore must not be used with subsystems_.
void ShipTargetingComponent::GetSubTargetModules(std::vector<GameObjectHandle>* out) const {
  out->clear();
  const IShipModuleList* list = targetShip_.IsLive() ? targetShip_.GetInterface<IShipModuleList>() : nullptr;
  if (list == nullptr) return;
  const int32_t count = list->Count();
  for (int32_t i = 0; i < count; ++i) {
    const GameObjectHandle module = list->GetObject(i);
    if (module.IsLive()) out->push_back(module);
  }
}

void ShipTargetingComponent::SetTarget(const GameObjectHandle& target) {
  // An unchanged target ends here, so nothing is marked for the peers when the same choice is made
  // again.
  if (target == target_) return;
  target_ = target;
  targetShip_ = target;
  // For a module on a ship, target_ is the module and targetShip_ its parent. Only the direct
  // parent is tried; if that is no live ship, both handles name the object itself.
  if (target.IsLive() && !IsShip(target)) {
    const GameObjectHandle parent = GameObject::ParentHandleOf(target);
    if (parent.IsLive() && IsShip(parent)) targetShip_ = parent;
  }
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    // These must be the same addresses that RegisterVariables registered.
    dispatcher->MarkChanged(&target_);
    dispatcher->MarkChanged(&targetShip_);
  }
}

void ShipTargetingComponent::Classify(const GameObjectHandle& contact) {
  const uint64_t id = contact.GetId();
  // Classification happens once per contact; an existing entry is never reset by it. A contact
  // that is not live gets no entry, so the getters below report 0 for it.
  if (!contact.IsLive() || identification_.Contains(id)) return;
  TargetSelection::ContactFacts facts;
  facts.isShip = IsShip(contact);
  facts.controlFirstFlag = FirstControlFlag(contact);
  if (const ISensorContacts* sensors = sensors_.Get()) {
    const RadarContactMap* map = sensors->GetContactMap();
    // Neither sensors nor a map is required; without them the radar facts keep their defaults.
    if (const RadarContactMap::Node* node = map != nullptr ? map->Find(contact) : nullptr) {
      facts.radarKnows = true;
      facts.signalStrength = node->value.signal;
    }
  }
  const IUnitController* unit = contact.GetInterfacePlain<IUnitController>();
  facts.police = unit != nullptr && unit->IsPolice();
  const int32_t level = TargetSelection::ClassifyContact(facts);
  if (level < 0) {
    // A negative level stands for something that is not a ship. The entry is still stored, so the
    // facts are not gathered again at each query.
    identification_.MarkNotShip(id);
    identification_.Keep(id, contact);
  } else {
    ReportIdentificationLevel(contact, level);
  }
}

float ShipTargetingComponent::GetSightTime(const GameObjectHandle& contact) {
  Classify(contact);
  const IdentificationMap::Entry* entry = identification_.Find(contact.GetId());
  return entry != nullptr ? entry->sightTime : 0.0f;
}

// Not a plain read: the first query classifies the contact, which may add an entry and send that
// contact a notice.
int32_t ShipTargetingComponent::GetIdentificationLevel(const GameObjectHandle& contact) {
  Classify(contact);
  const IdentificationMap::Entry* entry = identification_.Find(contact.GetId());
  return entry != nullptr ? entry->level : 0;
}

float ShipTargetingComponent::GetScanProgress(const GameObjectHandle& contact) {
  Classify(contact);
  const IdentificationMap::Entry* entry = identification_.Find(contact.GetId());
  if (entry == nullptr) return 0.0f;
  // Progress is measured against the third level time, or against 0 when no sight settings were
  // read.
  return TargetSelection::ScanProgress(entry->level, entry->sightTime, hasSight_ ? sight_.levelTimes[2] : 0.0f);
}

void ShipTargetingComponent::ReportIdentificationLevel(const GameObjectHandle& contact, int32_t level) {
  if (!contact.IsSet()) return;
  const bool notify = identification_.Report(contact.GetId(), level);
  // Done before the early return, because pruning needs the handle whether or not a notice
  // follows.
  identification_.Keep(contact.GetId(), contact);
  if (!notify) return;
  // Runs on the contact's own targeting component and names this ship as the one that identified
  // it.
  if (auto* targeting = contact.GetInterfacePlain<ITargeting>()) targeting->NotifyIdentifiedBy(GetOwnerHandle(), 1);
}

void ShipTargetingComponent::NotifyIdentifiedBy(const GameObjectHandle& ship, uint32_t value) {
  // With no handler registered the notice is taken directly; otherwise the call's result tells
  // whether this machine must take it as well.
  const bool here = identifiedByCall_ == nullptr || identifiedByCall_->Call(ship, value);
  if (here) TakeIdentifiedBy(ship, value);
}

void ShipTargetingComponent::TakeIdentifiedBy(const GameObjectHandle& ship, uint32_t value) {
  // Only the low byte counts: 1 is stored, while 0x100 has a low byte of 0 and is ignored. A ship
  // already listed is not added twice, and a zero value does not remove it.
  if ((value & 0xFFu) == 0 || !ship.IsSet() || IsIdentifiedBy(ship)) return;
  identifiedBy_.push_back(ship);
}

bool ShipTargetingComponent::IsIdentifiedBy(const GameObjectHandle& ship) const {
  return std::find(identifiedBy_.begin(), identifiedBy_.end(), ship) != identifiedBy_.end();
}

// Builds one aim point for the current fire group from the view, the target ship's position and
// the group's largest weapon angle. It fails without a live target ship, a module list, fire
// groups or a weapon with a positive angle.
bool ShipTargetingComponent::GetFireGroupAimPoint(oVector4* viewPosition, oVector4* aimPoint) const {
  if (!targetShip_.IsLive()) return false;
  oMatrix44 view = oMatrix44::Identity();
  if (const ISpaceShip* ship = ship_.Get()) {
    const GameObjectHandle cockpit = ship->GetCockpitObject();
    const IKinematicRig* rig = cockpit.IsLive() ? cockpit.GetInterfacePlain<IKinematicRig>() : nullptr;
    if (const KinematicOutput* node = rig != nullptr ? rig->GetNodeBinding(ship->GetCockpitCameraNode()) : nullptr) {
      view = KinematicOutputFrame(*node);
    }
  }
  const IShipModuleList* list = moduleList_.Get();
  const IFireGroups* groups = fireGroups_.Get();
  if (list == nullptr || groups == nullptr) return false;
  const int32_t group = groups->GetCurrentGroup();
  float angle = 0.0f;
  bool any = false;
  for (int32_t i = 0; i < list->Count(); ++i) {
    // The same index names the module in the list and in the fire group, so the two must count
    // modules alike.
    if (!groups->ContainsModule(group, i)) continue;
    const IHardpoint* hardpoint = list->GetHardpoint(i);
    IWeaponControl* weapon = hardpoint != nullptr ? hardpoint->GetWeapon() : nullptr;
    const float value = weapon != nullptr ? weapon->Aim().frameVector.x() : 0.0f;
    // Zero, negative and not-a-number values fail this test. Weapons giving 0, 0.01 and 0.03 yield
    // an angle of 0.03.
    if (value > 0.0f) {
      angle = any ? std::max(angle, value) : value;
      any = true;
    }
  }
  if (!any) return false;
  const ILocation* location = targetShip_.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 target;
  location->GetTransform(&target);
  // *viewPosition is written only after this succeeds, so callers should use neither output when
  // the result is false.
  if (!TargetSelection::FireGroupAimPoint(view, target.translation, angle, aimPoint)) return false;
  *viewPosition = view.translation;
  return true;
}
