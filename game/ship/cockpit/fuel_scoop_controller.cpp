/*
 * Runs a per-frame pass that derives a scoop rate from the star's distance, the ship's speed and
 * its heading, tops up the tank and times the delayed web report. Attaching reads the scoop's
 * record, and activating subscribes the pass and takes the tank's quantity as the baseline of the
 * first reported change. The pass looks its interfaces up afresh each frame, so a missing one
 * costs only the part that needs it. The sync timer links scooping to reporting: negative is idle,
 * zero or more is counting.
 */
#include "game/ship/cockpit/fuel_scoop_controller.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/star_proximity.h"
#include "game/interfaces/supercruise.h"
#include "game/ship/cockpit/fuel_scoop_rules.h"

const UpdatePass<FuelScoopController, &FuelScoopController::slot_, float, &FuelScoopController::UpdateScoop>
    FuelScoopController::kPass;

FuelScoopController::FuelScoopController(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // Filled in here so that the slot has its hub reference before OnActivated subscribes with it.
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void FuelScoopController::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFuelScoop>(registry, this, clearing);
}

void FuelScoopController::OnAttached() {
  // Reset first, so a missing provider, slot or item leaves no values from an earlier attach.
  scoopItem_ = ItemHandle();
  hasRecord_ = false;
  record_ = ScoopRecordValues();
  if (const IModuleProvider* provider = LookupInterface<IModuleProvider>()) {
    const int32_t slot = provider->SlotIndexByName(kScoopSlot);
    if (slot >= 0) provider->ItemInSlot(static_cast<uint32_t>(slot), &scoopItem_);
  }
  if (!scoopItem_.IsEmpty()) hasRecord_ = ModuleItemRecord(scoopItem_).ScoopValues(&record_);
  // Back to defaults after a failed read, because GetFuelRate multiplies by the record's rate
  // without asking hasRecord_.
  if (!hasRecord_) record_ = ScoopRecordValues();
}

void FuelScoopController::OnActivated() {
  // The flag keeps a repeated activation from subscribing twice.
  if (subscribed_ || LookupInterface<ISupercruise>() == nullptr) return;
  subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPass) != nullptr;
  lastSentFuel_ = TankQuantity();
}

void FuelScoopController::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
}

IFuelTank* FuelScoopController::Tank() const {
  const IFuelManager* manager = LookupInterface<IFuelManager>();
  if (manager == nullptr) return nullptr;
  const GameObjectHandle tank = manager->GetFuelTank();
  // An object that is not yet going live counts as no tank; TankQuantity then reads 0.
  return tank.IsGoingLiveOrLater() ? tank.GetInterface<IFuelTank>() : nullptr;
}

float FuelScoopController::TankQuantity() const {
  // The level is a fraction of the capacity: 0.25 of 32 is a quantity of 8.
  const IFuelTank* tank = Tank();
  return tank != nullptr ? tank->GetLevel() * tank->GetCapacity() : 0.0f;
}

float FuelScoopController::AngleToStar() const {
  const ILocation* location = LookupInterface<ILocation>();
  const IStarProximity* star = LookupInterface<IStarProximity>();
  // 180 means facing straight away from the star, the answer whenever the angle cannot be known.
  if (location == nullptr || star == nullptr) return 180.0f;
  oMatrix44 transform;
  location->GetTransform(&transform);
  const oVector4 forward = transform.rows[2];
  const oVector3d direction = star->GetStarDirection();
  const double dot = forward.x() * direction.x + forward.Lane(1) * direction.y + forward.Lane(2) * direction.z;
  // Checked before the clamp, since NaN would pass both comparisons. The clamp itself catches
  // rounding such as 1.0000001, for which acos has no result.
  if (!std::isfinite(dot)) return 180.0f;
  return static_cast<float>(std::acos(dot < -1.0 ? -1.0 : (dot > 1.0 ? 1.0 : dot)) * 57.29577951308232);
}

// Computes the change from lastSentFuel_, so the caller must update that field only afterwards:
// last 10 and now 14 sends 14 and 4.
void FuelScoopController::SendFuelSet(uint64_t commanderId, float quantity) {
  const WebRequestParams::WebApiQuery texts =
      WebRequestParams::FuelSet(WebRequestParams::CommanderPrefix(commanderId), quantity, quantity - lastSentFuel_);
  oWeb::WebApiConnection* connection = WebRequestContext(this).GetConnection();
  {
    // The inner scope destroys the request before the reference to its connection is released.
    oWeb::WebApiRequestBase request(connection, oWeb::kHttpPut, kFuelSetPath);
    oArray<uint8_t> body;
    body.CopyBytes(reinterpret_cast<const uint8_t*>(texts.query.Text()), static_cast<uint32_t>(texts.query.Length()));
    lastSend_ = request.Send(oStringA(), body, false, true);
  }
  if (connection != nullptr) connection->Release();
}

bool FuelScoopController::UpdateScoop(float dt) {
  scooping_ = false;
  const IStarProximity* star = LookupInterface<IStarProximity>();
  const int32_t kind = star != nullptr ? star->GetStarKind() : IStarProximity::kNoStarKind;
  const IModuleProvider* provider = LookupInterface<IModuleProvider>();
  const GameObjectHandle module = provider != nullptr ? provider->ModuleInSlotByName(kScoopSlot) : GameObjectHandle();
  const IModulePower* power = module.IsGoingLiveOrLater() ? module.GetInterface<IModulePower>() : nullptr;
  // star is used below without a null check, which relies on kNoStarKind lying outside this range.
  if (kind >= 0 && kind <= fuel_scoop::kLastScoopableKind) {
    if (power == nullptr || !power->IsEnabled()) {
      scoopRate_ = 0.0f;
    } else if (const float d = star->GetSurfaceDistanceRatio(); hasRecord_ && d < record_.outerDistance) {
      // Set before the rate is known, so a full tank or a rate of 0 still counts as scooping. Each
      // such frame restarts the timer, so the delay runs from the last one.
      scooping_ = true;
      syncTimer_ = 0.0f;
      const IDriveProperties* drive = LookupInterface<IDriveProperties>();
      const float speed = drive != nullptr ? drive->GetSignedSpeedProportion() : 0.0f;
      scoopRate_ = fuel_scoop::ScoopRate(record_, d, speed, AngleToStar());
      // Factor times units per second times seconds: 0.5 * 0.8 * 0.02 adds 0.008.
      const float amount = scoopRate_ * record_.rate * dt;
      if (amount > 0.0f) {
        if (IFuelTank* tank = Tank()) {
          const fuel_scoop::TankFill fill = fuel_scoop::FillTank(tank->GetLevel(), tank->GetCapacity(), amount);
          if (fill.fill) tank->SetLevel(fill.level, fill.rate);
        }
      }
    }
  }
  if (syncTimer_ >= 0.0f) {
    syncTimer_ += dt;
    if (syncTimer_ > fuel_scoop::kSyncDelay) {
      const IPlayerService* players = LookupInterface<IPlayerService>();
      const GameObjectHandle pilot = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
      const IPlayerCharacter* character = pilot.IsFullyLive() ? pilot.GetInterface<IPlayerCharacter>() : nullptr;
      if (character != nullptr && character->HasCommanderId()) {
        const float quantity = TankQuantity();
        SendFuelSet(character->GetCommanderId(), quantity);
        // Moves on as soon as the request is handed over, whatever becomes of it.
        lastSentFuel_ = quantity;
      }
      // Goes idle even when no report was sent; the next scooping frame starts a new count.
      syncTimer_ = -1.0f;
    }
  }
  if (auto* audio = LookupInterface<IShipAudio>()) audio->SetFuelScoopState(scooping_, scoopRate_);
  return false;
}
