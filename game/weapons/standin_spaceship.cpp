/*
 * Answers for a ship with a single item looked up by name. OnAttached reads the name,
 * ReadinessPhase1 turns it into item_, and AddHullMass enters that item's mass. Deactivation
 * resets the mass ticket but keeps item_, so a later activation enters the mass again without
 * another lookup.
 */
#include "game/weapons/standin_spaceship.h"

#include <cstring>

#include "engine/objects/interface_wait.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/item_database.h"
#include "game/items/ship_item_record.h"
#include "src/core/memory/resource_arena.h"

std::atomic<bool> StandInSpaceship::gNoNameReported{false};

namespace {

// The text at an arena slot when it ends inside the arena; null otherwise.
const char* ArenaText(uint32_t offset) {
  ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr ? arena->TextAt(offset) : nullptr;
}

}  // namespace

StandInSpaceship::StandInSpaceship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void StandInSpaceship::OnAttached() {
  if (Data() != nullptr && DataBytes() >= 4) {
    uint32_t slot;
    // Copying the word out puts no alignment demand on the settings data.
    std::memcpy(&slot, Data(), sizeof slot);
    if (const char* name = ArenaText(slot)) itemName_ = oStringA(name);
  }
  // The exchange comes last, so only a missing name sets the flag, and one report serves all
  // instances.
  if (itemName_.Length() == 0 && !gNoNameReported.exchange(true)) {
    ObjectLogFormat(1, "%s: the settings name no ship item; the ship waits for one", kClassName);
  }
}

StandInSpaceship::~StandInSpaceship() = default;

void StandInSpaceship::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISpaceShip>(registry, this, clearing);
  RegisterInterface<IPowerPlant>(registry, this, clearing);
}

int32_t StandInSpaceship::GetChannelId(const char* name) const {
  return name != nullptr && std::strcmp(name, kEnginesChannel) == 0 ? 0 : -1;
}

bool StandInSpaceship::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!item_.IsEmpty()) return true;
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  if (items == nullptr) {
    return AppendInterfaceWait<IItemDatabase>(reporter, *this, ServiceRef(InterfaceIdFor<IItemDatabase>()));
  }
  // An empty name skips the lookup and gives an empty handle, so phase 1 goes on waiting.
  const ItemHandle item = itemName_.Length() != 0 ? items->FindItem(itemName_.Text()) : ItemHandle();
  if (item.IsEmpty()) return reporter.AppendFormat("Waiting for item %s", itemName_.Text());
  item_ = item;
  AddHullMass();
  return true;
}

void StandInSpaceship::OnActivated() { AddHullMass(); }

void StandInSpaceship::OnDeactivated() { hullMass_.Reset(); }

void StandInSpaceship::AddHullMass() {
  // Both readiness and activation call this; an entry already held keeps the mass from counting
  // twice. Without a registry or a mass nothing is stored, and the next activation tries again.
  if (item_.IsEmpty() || hullMass_.Entry() != nullptr) return;
  float mass = 0.0f;
  IShipMass* registry = LookupInterface<IShipMass>();
  if (registry != nullptr && ShipItemRecord::ReadMass(item_, &mass)) {
    hullMass_ = registry->AddMassEntry(mass, kHullMassCategory);
  }
}
