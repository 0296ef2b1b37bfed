#include "game/ai_pilots/scan_behaviours.h"

#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/incoming_scans.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"

// +4 law response, +24 other response, +44/+48 delay, +52 hardpoints time,
// +56 deploy mode.

AIScanReaction::AIScanReaction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      scans_(OwnerService<IIncomingScans>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      docking_(OwnerService<IShipDocking>(owner)) {}

void AIScanReaction::Start() {
  const float minimum = ParamFloat(10);
  const float maximum = ParamFloat(11);
  const float skill = pilot_ != nullptr ? pilot_->GetSkill() : 0.0f;
  delay_ = minimum + skill * (maximum - minimum);
  timeLeft_ = delay_;
  JoinList();
}

IGroupController* AIScanReaction::HardpointsGroup() const {
  IGroupController* scanner = contacts_ != nullptr ? contacts_->GetSelectedTargetGroup() : nullptr;
  return scanner != nullptr ? scanner : group_;
}

bool AIScanReaction::Update(float dt) {
  if (deployed_) {
    hardpointsLeft_ -= dt;
    if (hardpointsLeft_ < 0.0f) {
      deployed_ = false;
      if (control_ != nullptr) control_->hardpointsDeployed = false;
      if (IGroupController* group = HardpointsGroup()) group->SetHardpointsDeployed(false);
    }
  }
  if (scans_ == nullptr || !scans_->IsBeingScanned()) {
    timeLeft_ = delay_;
    return false;
  }
  timeLeft_ -= dt;
  if (!(timeLeft_ < 0.0f)) return false;
  const bool deployMode = (Param(13) & 0xFFu) != 0;
  if (!deployMode) {
    if (docking_ != nullptr && docking_->IsInsideStationZone()) return false;
    const PilotResponse* response = RecordResponse(*this, scans_->IsScannedByLawEnforcement() ? 4 : 24);
    if (pilot_ != nullptr && response != nullptr) pilot_->Respond(*response);
    return true;
  }
  if (deployed_) return false;
  if (control_ != nullptr) control_->hardpointsDeployed = true;
  deployed_ = true;
  hardpointsLeft_ = ParamFloat(12);
  if (IGroupController* group = HardpointsGroup()) group->SetHardpointsDeployed(true);
  return false;
}
