#include "game/ai_pilots/station_behaviours.h"

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/random_service.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/tactic_sets.h"

namespace station_behaviours_detail {

GameObjectHandle OwnObject(IActivityOwner* owner) {
  GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

}  // namespace station_behaviours_detail

// AIDocked: +4 minimum wait, +8 maximum wait, +12 launch responses, +16
// their count.

AIDocked::AIDocked(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      table_(OwnerService<GenericParamTable>(owner)),
      random_(OwnerService<RandomService>(owner)) {}

void AIDocked::Start() {
  const float minimum = ParamFloat(0);
  const float maximum = ParamFloat(1);
  wait_ = random_ != nullptr ? random_->FloatRange(minimum, maximum) : minimum;
  JoinList();
  if (table_ != nullptr) {
    if (bool* docked = table_->GetOrInsertBool("AIDocked:HasDocked", true)) *docked = true;
  }
}

bool AIDocked::Update(float dt) {
  if (wait_ > 0.0f) wait_ -= dt;
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  IShipDocking* docking = ship.IsLive() ? ship.GetInterface<IShipDocking>() : nullptr;
  // The pad held is the ship's docking permission; the held flag is the
  // launch request.
  const bool leaveNow = docking == nullptr || !docking->HasPadAssignment() || docking->GetHeldFlag() != 0;
  const GameObjectHandle station = docking != nullptr ? docking->GetStation() : GameObjectHandle();
  if (!leaveNow) {
    if (wait_ > 0.0f) return false;
    // The station object carries its docking module.
    const IStationDocking* module = station.IsLive() ? station.GetInterface<IStationDocking>() : nullptr;
    if (module == nullptr || module->IsCommanderNearPad()) return false;
  }
  if (tactics_ != nullptr) {
    tactics_->SetLaunchParameters(kLaunchWeight, station_behaviours_detail::OwnObject(Owner()), station, 0, false);
  }
  const uint32_t count = Param(3);
  const auto* responses = DataTable<PilotResponse>(Param(2), count);
  if (responses != nullptr && pilot_ != nullptr) {
    const int32_t drawn = random_ != nullptr ? random_->IntRange(0, static_cast<int32_t>(count)) : 0;
    pilot_->Respond(responses[static_cast<uint32_t>(drawn) < count ? drawn : 0]);
  }
  if (docking != nullptr) docking->SetHeldFlag(0);
  return true;
}
