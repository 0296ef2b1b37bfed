/*
 * Passes requests from activity data to camera interfaces found through the activity's owner. Both
 * Start methods look their interface up afresh and return quietly when something they need is
 * absent, so neither keeps a pointer between calls.
 */
#include "game/cameras/camera_set_activities.h"

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "game/cameras/camera_stack_service.h"
#include "game/interfaces/camera_control.h"

void TriggerModuleCameraPositionerSwap::Start() {
  const char* name = DataText(Param(0));
  auto* table = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
  if (name == nullptr || table == nullptr) return;
  const GameObjectHandle* object = table->GetOrInsertHandle(name);
  if (object == nullptr || !object->IsGoingLiveOrLater()) return;
  if (auto* control = object->GetInterface<CameraControl>()) control->RequestSwap();
}

bool SetCameraTargetObject::IsReadyToStart(ReadinessReporter& reporter) {
  const auto* source = Owner() != nullptr ? Owner()->LookupInterface<ICameraTargetSource>() : nullptr;
  // A missing source and one that is not ready give different reasons; the second also names the
  // object, or gives an empty name when there is none.
  if (source == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ICameraTargetSource::kInterfaceName));
  if (source->IsReady()) return true;
  GameObject* object = Owner()->GetGameObject();
  return reporter.AddReason(
      Reason::InterfaceOnObject(ICameraTargetSource::kInterfaceName, object != nullptr ? object->Name().Text() : ""));
}

void SetCameraTargetObject::Start() {
  auto* source = Owner() != nullptr ? Owner()->LookupInterface<ICameraTargetSource>() : nullptr;
  const uint32_t mode = Param(0);
  // The mode is unsigned, so a negative value in the data reads as a large number and is refused
  // as well.
  if (source == nullptr || mode > 1) return;
  source->SetTargetSlot(mode, Param(1));
}
