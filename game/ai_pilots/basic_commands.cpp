/*
 * Starts and ends the two commands, both of which reach their ship through the activity owner.
 */
#include "game/ai_pilots/basic_commands.h"

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/drive_properties.h"

bool ReportUnboundInterface(ReadinessReporter& reporter, const char* name) {
  reporter.AppendFormat("Waiting for interface %s that isn't bound", name);
  return false;
}

// The list id is read from the second word, so a null or one-word record gives list id 0 instead
// of a read past its end.
JumpOut::JumpOut(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words, static_cast<int32_t>(block != nullptr && words > 1 ? block[1] : 0)) {}

bool JumpOut::Update(float) {
  if (Block() == nullptr) return false;
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  if (object != nullptr) object->Handle().KillObject(0);
  // Finishes even when there was no owner or object to remove.
  return true;
}

CruiseToTarget::CruiseToTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words) {
  if (owner == nullptr) return;
  drive_ = owner->LookupInterface<IDriveProperties>();
  control_ = owner->LookupInterface<IShipControl>();
}

// The drive is tested before the control block, so with both unbound the report names
// IDriveProperties alone.
bool CruiseToTarget::IsReadyToStart(ReadinessReporter& reporter) {
  if (drive_ == nullptr) return ReportUnboundInterface(reporter, "IDriveProperties");
  if (control_ == nullptr) return ReportUnboundInterface(reporter, "IShipControl");
  return true;
}
