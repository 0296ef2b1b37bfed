/*
 * Anchors an object's location in two steps: attaching marks the location as the anchor, and the
 * readiness phase then copies a container's current place into it. Each missing piece makes the
 * phase report a wait and be asked again. Once the copy is made, placed_ makes later calls return
 * true without touching the location again.
 */
#include "game/gameflow/standin_for_anchor.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"

void StandInForAnchor::OnAttached() {
  if (auto* control = LookupInterface<ILocationControl>()) control->MakeFORAnchor();
}

bool StandInForAnchor::ReadinessPhase1(ReadinessReporter& reporter) {
  if (placed_) return true;
  if (!container_.ref.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->ResolveInHierarchy(container_.ref);
  }
  ILocationContainer* container = container_.Get();
  if (container == nullptr) return AppendInterfaceWait(reporter, *this, container_);
  const BodyFrameLocation current = container->GetCurrentLocation();
  if (!current.IsSet()) return reporter.AddReasonText("Waiting for the location container to name a place");
  auto* control = LookupInterface<ILocationControl>();
  if (control == nullptr) return AppendInterfaceWait<ILocationControl>(reporter, *this, ServiceRef());
  control->SetLocationFrom(GameObjectHandle(), current);
  placed_ = true;
  return true;
}
