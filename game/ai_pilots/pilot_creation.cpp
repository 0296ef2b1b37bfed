/*
 * Makes the pilot object of a ship, from a spawn description given directly or read out of a
 * set-up record. Apply checks the record, copies its fields into a PilotSpawnInfo whose
 * customisers point into the resource arena, and hands that to CreatePilotForShip. There the pilot
 * is created, attached to the ship and given its role, rolls and group leader; the customisers run
 * after that, so they can override those settings, and GoLive comes last. A missing spawner or a
 * failed creation ends the work with a log line, while other absent services or interfaces just
 * skip their step.
 */
#include "game/ai_pilots/pilot_creation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/setup_handler.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/serialisation/random.h"

namespace {

// Searches the hierarchy finder, not the context's own registry. A null context, a missing finder
// and an unknown service all come back as null, so callers need one test.
template <class I>
I* InHierarchy(ServiceResolver* context) {
  if (context == nullptr) return nullptr;
  const ServiceFinder* finder = context->HierarchyFinder();
  return finder != nullptr ? static_cast<I*>(finder->FindNewest(InterfaceIdOf<I>())) : nullptr;
}

// Asks the context's own registry alone: a supercruise service that can be reached just through
// the hierarchy does not count.
bool OffersSupercruise(ServiceResolver* context) {
  if (context == nullptr) return false;
  const ServiceFinder* own = context->OwnRegistry();
  return own != nullptr && own->FindNewest(InterfaceIdOf<ISupercruise>()) != nullptr;
}

// base + a draw in [0, spread), no more than 1.
float Rolled(float base, float spread) { return std::min(1.0f, RandomFloatRange(0.0f, spread) + base); }

}  // namespace

void CreatePilotForShip(ServiceResolver* context, const GameObjectHandle& ship, const PilotSpawnInfo& info) {
  IPrototypeSpawner* spawner = InHierarchy<IPrototypeSpawner>(context);
  const IMainGameFlow* flow = InHierarchy<IMainGameFlow>(context);
  if (spawner == nullptr) {
    ObjectLogFormat(0, "CreatePilotForShip: no prototype spawner for %s", ship.GetDebugName().Text());
    return;
  }
  IShipControl* control = ship.GetInterfacePlain<IShipControl>();
  // A ship without IShipControl counts as computer-flown; a player's ship is one whose control has
  // owned cleared.
  const bool player = control != nullptr && !control->owned;
  // The check for an existing pilot is made once a computer-flown ship is going live or later;
  // before that stage a pilot is made without asking the unit controller.
  if (!player && ship.IsGoingLiveOrLater()) {
    const IUnitController* unit = ship.GetInterface<IUnitController>();
    if (unit != nullptr && unit->GetPilot() != nullptr) return;
  }
  // Without a game flow, or with its stored flag clear, the pilot is created as local only.
  const bool localOnly = !(flow != nullptr && flow->GetStoredFlag());
  const GameObjectHandle pilot = spawner->CreateObject(player ? "PlayerPilot" : "AIPilot", localOnly, ship);
  if (!pilot.IsSet()) {
    ObjectLogFormat(0, "CreatePilotForShip: no pilot made for %s", ship.GetDebugName().Text());
    return;
  }
  pilot.SetParent(ship);
  if (ISessionMap* sessions = InHierarchy<ISessionMap>(context)) sessions->AddObjectToAll(pilot);
  if (control != nullptr) control->shipOwner = pilot;

  if (IAIPilot* ai = pilot.GetInterfacePlain<IAIPilot>()) {
    ai->SetShip(ship);
    const char* role = info.role != nullptr ? info.role : "";
    // With supercruise on offer the role is mapped to a cruise state; otherwise the role text
    // itself is the state's name, even when empty.
    if (OffersSupercruise(context)) {
      ai->SetDefaultState("Cruise", true);
      ai->SetDefaultState(CruiseStateForRole(role), true);
    } else {
      ai->SetDefaultState(role, true);
    }
    ai->SetRole(role);
    // A base of 0.6 with a spread of 0.3 gives 0.6 up to just under 0.9; a base of 0.9 with the
    // same spread is cut off at 1. There is no lower limit.
    ai->SetSkill(Rolled(info.skillBase, info.skillSpread));
    ai->SetTemperament(Rolled(info.temperamentBase, info.temperamentSpread));
    if (GenericParamTable* table = ship.GetInterfacePlain<GenericParamTable>()) {
      // The ship's table gets the value read back from the pilot, not the roll itself.
      if (float* skill = table->GetOrInsertFloat("AIPilot:Skill")) *skill = ai->GetSkill();
    }
  }
  if (IGroupController* group = pilot.GetInterfacePlain<IGroupController>()) group->SetLeader(ship);
  for (uint32_t i = 0; info.customisers != nullptr && i < info.customiserCount; ++i) {
    const PilotCustomiser& customiser = info.customisers[i];
    // The key takes the first four bytes, so a shorter record cannot name its handler and is
    // passed over. An unknown key is logged below and the remaining customisers still run.
    if (customiser.record == nullptr || customiser.bytes < sizeof(uint32_t)) continue;
    uint32_t key = 0;
    std::memcpy(&key, customiser.record, sizeof(key));
    ISetupHandler* handler = FindSetupHandler(key);
    if (handler == nullptr) {
      ObjectLogFormat(0, "CreatePilotForShip: no customisation handler %08x", key);
      continue;
    }
    handler->Apply(context, pilot, customiser.record, customiser.bytes);
  }
  if (GameObject* object = GameObject::FromHandle(pilot)) object->GoLive();
}

// True means that the record was well formed and was passed on; it does not tell whether a pilot
// was made. The fields are copied out with memcpy, so the record needs no alignment.
bool PilotCreationHandler::Apply(ServiceResolver* context, const GameObjectHandle& ship, const void* record,
                                 uint32_t bytes) {
  if (record == nullptr || bytes < kRecordBytes) return false;
  const auto* base = static_cast<const uint8_t*>(record);
  const auto word = [base](uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, base + offset, sizeof(value));
    return value;
  };
  const auto real = [base](uint32_t offset) {
    float value;
    std::memcpy(&value, base + offset, sizeof(value));
    return value;
  };
  PilotSpawnInfo info;
  const char* role = RecordText(Ptr32<const char>::FromOffset(word(4)));
  info.role = role != nullptr ? role : "";
  info.skillBase = real(8);
  info.skillSpread = real(12);
  info.temperamentBase = real(16);
  info.temperamentSpread = real(20);

  // The customisers: an array of record slots that must lie inside the
  // arena, each record running at most to the arena's end.
  std::vector<PilotCustomiser> customisers;
  const uint32_t arrayOffset = word(24);
  const uint32_t count = word(28);
  if (count != 0) {
    const uint64_t limit = resource_arena_detail::gLimit.load(std::memory_order_relaxed);
    const auto* slots = Ptr32<const uint32_t>::FromOffset(arrayOffset).Get();
    // The end is worked out in 64 bits: in 32 bits a count of 0x40000000 times 4 would wrap to 0
    // and pass.
    if (slots == nullptr || arrayOffset + uint64_t{count} * sizeof(uint32_t) > limit) {
      ObjectLogFormat(0, "PilotCreationHandler: %u customisers run out of the data; refused", count);
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset;
      std::memcpy(&offset, slots + i, sizeof(offset));
      const void* at = Ptr32<const uint8_t>::FromOffset(offset).Get();
      if (at == nullptr) continue;
      const uint64_t left = limit - offset;
      // A record's own length is not known, so the handler is told how many bytes remain to the
      // arena's end, cut to 32 bits. Null slots were dropped, so customiserCount can be less than
      // the record's count.
      customisers.push_back({at, static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX))});
    }
  }
  // Taken after the last push_back, since growth would move the storage. The info borrows it, and
  // the vector outlives the call below.
  info.customisers = customisers.data();
  info.customiserCount = static_cast<uint32_t>(customisers.size());
  CreatePilotForShip(context, ship, info);
  return true;
}
