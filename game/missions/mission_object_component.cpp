/*
 * Builds the name by which the mission server knows an object, registers the object and drives one
 * record per mission. OnAttached gathers the name parts, joins the registry and subscribes the
 * frame pass; specs then arrive through SetMissionSpecs or AddMission, and OnActivated starts the
 * records held by that time. Ending a mission moves its record from missions_ to retired_, where
 * the frame pass deletes it once it is ready. specsReceived_ ends the wait for the first specs,
 * and shutDown_ keeps AddMissionElements from adding to records that have been shut down.
 */
#include "game/missions/mission_object_component.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/space_ship.h"
#include "src/core/text/symbol.h"

namespace mission_object_passes {

// Subscribing and unsubscribing must both name this same pass object. It takes slot_ and
// UpdateMissionObject as template arguments, which is why both are public members.
const UpdatePass<MissionObjectComponent, &MissionObjectComponent::slot_, float,
                 &MissionObjectComponent::UpdateMissionObject>
    kObjectPass;

}  // namespace mission_object_passes

namespace {

std::string MissionNameDecimal(uint64_t value) {
  // The largest 64-bit value has 20 digits, so 24 bytes hold any value with its terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

}  // namespace

oStringA BuildMissionObjectName(const MissionObjectNameParts& parts) {
  std::string name;
  switch (parts.objectKind) {
    case MissionObjectComponent::kStation:
      name = "station:" + MissionNameDecimal(parts.objectId);
      break;
    case MissionObjectComponent::kCapitalShip: {
      // Keeps the low 32 bits of the location: 4294967298 is written as 2. A capital ship with
      // pilot P1, no ship item and no location becomes "capitalship:P1:0:4294967295".
      const uint32_t location = parts.hasLocation ? static_cast<uint32_t>(parts.locationId) : 0xFFFFFFFFu;
      name = std::string("capitalship:") + parts.pilotName.Text() + ":" + (parts.hasShipItem ? "1" : "0") + ":" +
             MissionNameDecimal(location);
      break;
    }
    case MissionObjectComponent::kShip:
      // Leaves the name empty, which OnAttached takes to mean that the object joins no mission.
      if (!parts.localPlayer && !parts.hasMissionTag) break;
      if (parts.localPlayer) name = "localplayer_";
      // Appends, so that a "localplayer_" prefix survives. Pilot P1 with item Scout at location 7
      // and the single tag mission gives "ship:P1:Scout:7:mission".
      name += std::string("ship:") + parts.pilotName.Text() + ":" + parts.shipItemName.Text() + ":" +
              MissionNameDecimal(parts.hasLocation ? parts.locationId : 0);
      for (const oStringA& tag : parts.tags) name += std::string(":") + tag.Text();
      break;
    default:
      break;
  }
  return oStringA(name.c_str());
}

MissionObjectComponent::MissionObjectComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(registry_.ref);
    owner->Resolve(ship_.ref);
    owner->Resolve(control_.ref);
    owner->Resolve(tags_.ref);
    owner->ResolveInHierarchy(location_.ref);
  }
  // May be null; the code that waits for specs tests for that and then does not wait.
  flow_ = LookupInterface<IMainGameFlow>();
}

MissionObjectComponent::~MissionObjectComponent() {
  // The pass goes first so that no frame update can reach a half-destroyed object. The records and
  // registrations are released next, while the object is still known to its registry.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_object_passes::kObjectPass);
  missions_.clear();
  retired_.clear();
  if (registeredWith_ != nullptr) registeredWith_->UnregisterMissionObject(this);
}

void MissionObjectComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMissionObject>(registry, this, clearing);
}

MissionObjectNameParts MissionObjectComponent::GatherNameParts() const {
  MissionObjectNameParts parts;
  parts.objectKind = data_.objectKind;
  parts.objectId = GetOwnerHandle().GetId();
  if (const IShipControl* control = control_.Get()) {
    // Without a ship control the pilot name stays empty and the ship does not count as the local
    // player's.
    parts.pilotName = control->GetPilotName();
    parts.localPlayer = control->IsFlownByLocalPlayer();
  }
  if (const ISpaceShip* ship = ship_.Get()) {
    const ItemHandle item = ship->GetShipItem();
    parts.hasShipItem = !item.IsEmpty();
    if (parts.hasShipItem) parts.shipItemName = item.GetName();
  }
  const ILocationContainer* location = location_.Get();
  // The start hook runs before the owner's place below its parent is
  // complete: until then the reference is looked up directly.
  if (location == nullptr) location = LookupInterface<ILocationContainer>();
  if (location != nullptr) {
    const BodyFrameLocation current = location->GetCurrentLocation();
    // A body address of 0 counts as no location. The name then shows 4294967295 for a capital ship
    // but 0 for a ship.
    parts.hasLocation = current.bodyAddress != 0;
    parts.locationId = current.bodyAddress;
  }
  if (const ITagList* tags = tags_.Get()) {
    parts.hasMissionTag = tags->HasTag(oSymbol(oStringA("mission")));
    std::vector<oSymbol> all;
    tags->GetTags(all);
    // A tag without text is kept as an empty string, so it still adds its colon to the name.
    for (const oSymbol& tag : all) parts.tags.emplace_back(tag.Text() != nullptr ? tag.Text() : "");
  }
  return parts;
}

IMissionRegistry* MissionObjectComponent::Registry() const {
  if (IMissionRegistry* registry = registry_.Get()) return registry;
  // Before the owner's place below its parent is complete, the reference is
  // still waiting: the registry is looked up where it will resolve.
  GameObject* owner = GetOwner();
  const ServiceFinder* parents = owner != nullptr ? owner->ParentsFinder() : nullptr;
  return parents != nullptr ? static_cast<IMissionRegistry*>(parents->FindNewest(InterfaceIdFor<IMissionRegistry>()))
                            : nullptr;
}

void MissionObjectComponent::OnAttached() {
  const void* data = Data();
  // Data that is missing or shorter than two bytes leaves the kind at 0, a ship.
  if (data != nullptr && DataBytes() >= sizeof data_.objectKind) {
    std::memcpy(&data_.objectKind, data, sizeof data_.objectKind);
  }
  // Set before registering, because GetName hands out name_ and the registry may ask for it from
  // then on.
  name_ = BuildMissionObjectName(GatherNameParts());
  if (!name_.IsEmpty()) {
    if (registeredWith_ != nullptr) {
      registeredWith_->UnregisterMissionObject(this);
      registeredWith_ = nullptr;
    }
    if (IMissionRegistry* registry = Registry()) {
      registry->RegisterMissionObject(this);
      // Remembered so that the object later leaves the very registry it joined, without a new
      // lookup that could give a different answer.
      registeredWith_ = registry;
    }
  } else {
    // An object without a name takes part in no mission.
    specsReceived_ = true;
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, mission_object_passes::kObjectPass);
}

void MissionObjectComponent::OnActivated() {
  for (MissionEntry& entry : missions_) entry.record->Start();
}

void MissionObjectComponent::ShutdownRecords() {
  for (MissionEntry& entry : missions_) entry.record->Shutdown();
  // From here on IsActive answers false and AddMissionElements does nothing.
  shutDown_ = true;
}

void MissionObjectComponent::OnDeactivated() {
  ShutdownRecords();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_object_passes::kObjectPass);
}

bool MissionObjectComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Nameless objects had specsReceived_ set in OnAttached, so they are not held back here.
  if (!specsReceived_ && flow_ != nullptr && flow_->IsOnline()) {
    return reporter.AppendFormat(
        "Has not yet received initial mission progression element specs, so I can't start constructing the "
        "elements. This is element %p",
        static_cast<const void*>(static_cast<IMissionObject*>(this)));
  }
  bool ready = true;
  for (MissionEntry& entry : missions_) {
    for (const MissionProgressionRecord::ElementSlot& slot : entry.record->Pending()) {
      // Does not stop at the first element that is not ready, so each one gets to report its
      // reason.
      if (!slot.element->IsReadyToActivate(reporter)) ready = false;
    }
  }
  return ready;
}

bool MissionObjectComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_object_passes::kObjectPass);
  // Covers an owner that gets here without OnDeactivated. The records must be shut down first,
  // since IsReadyToDelete looks only at their finished elements.
  if (!shutDown_) ShutdownRecords();
  bool ready = true;
  for (MissionEntry& entry : missions_) {
    if (!entry.record->IsReadyToDelete(reporter)) ready = false;
  }
  for (const std::unique_ptr<MissionProgressionRecord>& record : retired_) {
    if (!record->IsReadyToDelete(reporter)) ready = false;
  }
  return ready;
}

void MissionObjectComponent::SetMissionSpecs(std::vector<MissionSpecSet>& sets) {
  // Set even when the list is empty: an answer with no missions also ends the wait.
  specsReceived_ = true;
  missions_.reserve(missions_.size() + sets.size());
  // The registration is moved out of each set, so the caller's sets no longer hold it afterwards.
  for (MissionSpecSet& set : sets) AddMission(set.missionId, set.specs, std::move(set.registration));
}

void MissionObjectComponent::AddMission(uint64_t missionId, const std::vector<ListedItemRecord>& specs,
                                        MissionListenerRegistration registration) {
  MissionEntry entry;
  // Dereferences the owner, so a mission can only be added to a component that has one. The
  // constructor creates the elements but leaves them pending until the record starts.
  entry.record = std::make_unique<MissionProgressionRecord>(*GetOwner(), missionId, specs);
  entry.registration = std::move(registration);
  missions_.push_back(std::move(entry));
  // An owner that is live already starts the record now; otherwise it
  // starts with the others when the owner goes live.
  if (GetOwnerHandle().IsShutdownRT()) missions_.back().record->Start();
}

// The pointer is good only until missions_ grows or shrinks.
MissionObjectComponent::MissionEntry* MissionObjectComponent::FindEntry(uint64_t missionId) {
  for (MissionEntry& entry : missions_) {
    if (entry.record->MissionId() == missionId) return &entry;
  }
  return nullptr;
}

// Unlike the entry from FindEntry, the record lives on the heap, so this pointer survives changes
// to missions_ and ends with the record itself.
MissionProgressionRecord* MissionObjectComponent::FindRecord(uint64_t missionId) const {
  for (const MissionEntry& entry : missions_) {
    if (entry.record->MissionId() == missionId) return entry.record.get();
  }
  return nullptr;
}

void MissionObjectComponent::AddMissionElements(uint64_t missionId, const std::vector<ListedItemRecord>& specs) {
  // Elements added after the shutdown would be activated in a record that is no longer updated.
  if (shutDown_) return;
  if (MissionEntry* entry = FindEntry(missionId)) entry->record->AddElements(specs);
}

void MissionObjectComponent::ApplyMissionSpecs(uint64_t missionId, const std::vector<ListedItemRecord>& specs) {
  // The list is taken as complete: elements missing from it are retired, and ids new to it are not
  // created. AddMissionElements is the call that adds.
  if (MissionEntry* entry = FindEntry(missionId)) entry->record->ApplySpecs(specs);
}

void MissionObjectComponent::EndMission(uint64_t missionId) {
  MissionEntry* entry = FindEntry(missionId);
  if (entry == nullptr) return;
  entry->record->End();
  // Leaves a null record in the entry, so the entry must go before anything walks missions_ again.
  // The order is not kept: ending 1 in 1, 2, 3 leaves 3, 2.
  retired_.push_back(std::move(entry->record));
  // Swap with the last; the entry that goes releases its registration.
  if (entry != &missions_.back()) std::swap(*entry, missions_.back());
  missions_.pop_back();
}

bool MissionObjectComponent::UpdateMissionObject(float dt) {
  if (!specsReceived_ && flow_ != nullptr && flow_->IsOnline()) {
    // Only frames spent online count. With dt at 0.5 the 30 seconds reach exactly 0 on the 60th
    // frame, and the 61st is the first to report.
    specWaitLeft_ -= dt;
    if (specWaitLeft_ < 0.0f) {
      flow_->ReportDisconnect(oStringA((std::string("MissionInitialRequest-") + name_.Text()).c_str()), 7);
    }
  }
  // IsReadyToDelete needs a reporter, but nobody reads the reasons here.
  ReadinessReporter quiet;
  std::vector<std::unique_ptr<MissionProgressionRecord>> kept;
  for (std::unique_ptr<MissionProgressionRecord>& record : retired_) {
    if (!record->IsReadyToDelete(quiet)) kept.push_back(std::move(record));
  }
  // Records not moved to kept are destroyed by this assignment.
  retired_ = std::move(kept);
  return false;
}
