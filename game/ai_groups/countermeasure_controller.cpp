/*
 * Links the ship's components to CountermeasurePlan, which decides and calls back through the
 * CountermeasureShip methods answered here. OnAttached looks up the interfaces and builds the plan
 * from the data block, OnActivated starts it and joins the update hub, and Update passes it the
 * frame time. Without an accepted block there is no plan, and activation and updates do nothing.
 * The by-index utility calls and the contact calls rely on their count method being asked first.
 */
#include "game/ai_groups/countermeasure_controller.h"

#include <cmath>
#include <cstring>

#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_fire_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/unit_controller.h"

const UpdatePass<CountermeasureController, &CountermeasureController::slot_, float, &CountermeasureController::Update>
    CountermeasureController::kPass;

CountermeasureController::CountermeasureController(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Leaves the list here as well as in OnDeactivated, so the pass keeps no slot of a destroyed
// component.
CountermeasureController::~CountermeasureController() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CountermeasureController::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICountermeasureController>(registry, this, clearing);
}

void CountermeasureController::OnAttached() {
  utilities_ = LookupInterface<IAIUtilityModules>();
  drive_ = LookupInterface<IFrameShiftDrive>();
  contacts_ = LookupInterface<ISensorContacts>();
  control_ = LookupInterface<IShipControl>();
  location_ = LookupInterface<ILocation>();
  damage_ = LookupInterface<IDamageStatus>();
  targeting_ = LookupInterface<ITargeting>();
  unit_ = LookupInterface<IUnitController>();
  heat_ = LookupInterface<ShipHeatState>();
  // Cleared before the checks, so a refused block can't leave a plan from an earlier attachment in
  // place.
  plan_.reset();
  const char* reason = nullptr;
  CountermeasureData data = {};
  if (Data() == nullptr || DataBytes() < sizeof(CountermeasureData)) {
    reason = "the block is shorter than its 80 bytes";
  } else {
    std::memcpy(&data, Data(), sizeof(data));
    // The 18 floats from threatInterval on, 72 of the 80 bytes, are tested; a single NaN or
    // infinity refuses the whole block.
    const float* values = data.threatInterval;
    for (int i = 0; i < 18; ++i) {
      if (!std::isfinite(values[i])) reason = "a value is not finite";
    }
  }
  if (reason != nullptr) {
    ObjectLogFormat(0, "CountermeasureController '%s': %s", Name().Text(), reason);
    return;
  }
  plan_.emplace(data);
}

void CountermeasureController::OnActivated() {
  if (!plan_ || control_ == nullptr || !control_->IsOwned()) return;
  const IAIPilot* pilot = unit_ != nullptr ? unit_->GetPilot() : nullptr;
  // The plan is activated before the slot joins the hub, so no update reaches it unprepared.
  // Without a pilot the skill is 0.
  plan_->Activate(*this, pilot != nullptr ? pilot->GetSkill() : 0.0f);
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  subscribed_ = true;
}

void CountermeasureController::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
}

bool CountermeasureController::Update(float dt) {
  if (plan_) plan_->Update(*this, dt);
  return false;
}

bool CountermeasureController::FrameShiftActive() const {
  return drive_ != nullptr && (drive_->GetState() != 0 || drive_->IsJumping());
}

uint32_t CountermeasureController::UtilityCount() const { return utilities_ != nullptr ? utilities_->Count() : 0; }
// This and the other calls by index use utilities_ without a null check: an index is valid only
// below UtilityCount, which is 0 without the interface.
bool CountermeasureController::UtilityHasControl(uint32_t i) const { return utilities_->HasControl(i); }
uint32_t CountermeasureController::UtilityTypeBits(uint32_t i) const { return utilities_->TypeBits(i); }
bool CountermeasureController::UtilityActive(uint32_t i) const { return utilities_->IsActive(i); }
bool CountermeasureController::UtilityReady(uint32_t i) const { return utilities_->IsReady(i); }
int32_t CountermeasureController::UtilityState(uint32_t i) const { return utilities_->State(i); }
float CountermeasureController::UtilityStatus(uint32_t i) const { return utilities_->Status(i); }
void CountermeasureController::ArmUtility(uint32_t i) { utilities_->Arm(i); }
void CountermeasureController::SwitchUtility(uint32_t i, bool on) { utilities_->Switch(i, on); }
void CountermeasureController::FireUtility(uint32_t i) { utilities_->Fire(i); }

int32_t CountermeasureController::FindDamageModule() const {
  return utilities_ != nullptr ? utilities_->FindDamageModule() : -1;
}
// The damage module calls have no null check either; they may follow only a FindDamageModule
// result other than -1.
bool CountermeasureController::DamageModuleEngaged() const { return utilities_->DamageModuleEngaged(); }
void CountermeasureController::SwitchDamageModule(bool on) { utilities_->SwitchDamageModule(on); }
bool CountermeasureController::ShipAllowsDamageModule() const { return utilities_->ShipAllowsDamageModule(); }

// Health 0.3 gives a level of 0.7; a ship without a damage status reads as undamaged.
float CountermeasureController::DamageLevel() const { return damage_ != nullptr ? 1.0f - damage_->GetHealth() : 0.0f; }

bool CountermeasureController::TargetShowsDeployedMounts() const {
  const GameObjectHandle target = targeting_ != nullptr ? targeting_->GetTarget() : GameObjectHandle();
  // Liveness is tested before any interface is fetched from the target.
  if (!target.IsGoingLiveOrLater()) return false;
  const IShipControl* theirs = target.GetInterface<IShipControl>();
  if (theirs == nullptr || !theirs->hardpointsDeployed) return false;
  const IAIWeaponModules* weapons = target.GetInterface<IAIWeaponModules>();
  if (weapons == nullptr) return false;
  for (uint32_t i = 0; i < weapons->Count(); ++i) {
    const int32_t kind = weapons->Facts(i).mountKind;
    // One mount of kind 1 to 3 is enough, but only while the target's hardpoint switch is on, as
    // tested above.
    if (kind >= 1 && kind <= 3) return true;
  }
  return false;
}

bool CountermeasureController::ThreatReported() const { return contacts_ != nullptr && contacts_->IsMissileIncoming(); }

bool CountermeasureController::HostileFlag() const {
  const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetShipContactMap() : nullptr;
  if (map == nullptr) return false;
  for (auto* n = map->First(); n != nullptr; n = map->Next(n)) {
    if (IsHostileRelation(n->value.relation)) return true;
  }
  return false;
}

bool CountermeasureController::HardpointsDeployed() const {
  return control_ != nullptr && control_->hardpointsDeployed;
}

// Writes the very switch that controllers on other ships read in TargetShowsDeployedMounts and
// Contact. Without a control block it does nothing, and HardpointsDeployed reads false.
void CountermeasureController::DeployHardpoints(bool deployed) {
  if (control_ != nullptr) control_->hardpointsDeployed = deployed;
}

// Without a heat state the ship reads as cold.
float CountermeasureController::HeatRatio() const { return heat_ != nullptr ? heat_->GetHeatLevel() : 0.0f; }

uint32_t CountermeasureController::ContactCount() const {
  // Rebuilds the list that Contact indexes, so it has to be called before Contact in each check.
  // The handles are copied out of the map, which gives them stable indexes; ships that aren't live
  // are still counted here and turned away by Contact.
  contactList_.clear();
  const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetShipContactMap() : nullptr;
  if (map != nullptr) {
    for (auto* n = map->First(); n != nullptr; n = map->Next(n)) contactList_.push_back(n->key);
  }
  return static_cast<uint32_t>(contactList_.size());
}

// The three outputs are written only when the answer is true; on false they keep what the caller
// had in them, so the caller must test the result first.
bool CountermeasureController::Contact(uint32_t index, bool* flownByPerson, bool* deployed, float* distance) const {
  if (index >= contactList_.size()) return false;
  const GameObjectHandle& ship = contactList_[index];
  // A listed ship may no longer be live, so a false answer means skip this index, not the end of
  // the list.
  if (!ship.IsFullyLive()) return false;
  const IShipControl* theirs = ship.GetInterface<IShipControl>();
  ILocation* place = ship.GetInterface<ILocation>();
  if (theirs == nullptr || place == nullptr || location_ == nullptr) return false;
  *flownByPerson = !theirs->IsOwned();
  *deployed = theirs->hardpointsDeployed;
  // Row 3 of a transform holds the position, so the distance runs between the two ships' origins,
  // with no allowance for hull size.
  oMatrix44 own, other;
  location_->GetTransform(&own);
  place->GetTransform(&other);
  *distance = Length3f(other.Row(3) - own.Row(3));
  return true;
}
