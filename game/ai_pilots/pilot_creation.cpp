#include "game/ai_pilots/pilot_creation.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/setup_handler.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/serialisation/random.h"

namespace {

template <class I>
I* InHierarchy(ServiceResolver* context) {
  if (context == nullptr) return nullptr;
  const ServiceFinder* finder = context->HierarchyFinder();
  return finder != nullptr ? static_cast<I*>(finder->FindNewest(InterfaceIdOf<I>())) : nullptr;
}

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
  const bool player = control != nullptr && !control->owned;
  if (!player && ship.IsGoingLiveOrLater()) {
    const IUnitController* unit = ship.GetInterface<IUnitController>();
    if (unit != nullptr && unit->GetPilot() != nullptr) return;
  }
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
    if (OffersSupercruise(context)) {
      ai->SetDefaultState("Cruise", true);
      ai->SetDefaultState(CruiseStateForRole(role), true);
    } else {
      ai->SetDefaultState(role, true);
    }
    ai->SetRole(role);
    ai->SetSkill(Rolled(info.skillBase, info.skillSpread));
    ai->SetTemperament(Rolled(info.temperamentBase, info.temperamentSpread));
    if (GenericParamTable* table = ship.GetInterfacePlain<GenericParamTable>()) {
      if (float* skill = table->GetOrInsertFloat("AIPilot:Skill")) *skill = ai->GetSkill();
    }
  }
  if (IGroupController* group = pilot.GetInterfacePlain<IGroupController>()) group->SetLeader(ship);
  for (uint32_t i = 0; info.customisers != nullptr && i < info.customiserCount; ++i) {
    const PilotCustomiser& customiser = info.customisers[i];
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
