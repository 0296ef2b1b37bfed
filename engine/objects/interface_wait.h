// Interface waits: the reason a readiness phase gives while a service it
// needs is not there. A reference resolved to an implementation names the
// object that offers it (found upwards from the waiting component's object;
// the root when the implementation is global): "Waiting for interface %s on
// game object %s"; otherwise "Waiting for interface %s that isn't bound".
// One template serves every interface (the fixed-name appenders). Every form
// answers false. Through a handle (WaitTextHandle) the object is named by
// the handle's description once it is going live and offers the interface.
// Game thread.
#pragma once

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/game_object_handle.h"

namespace interface_wait_detail {
bool AppendResolved(ReadinessReporter& reporter, const ComponentBase& waiter, InterfaceId id, const char* name,
                    const ServiceRef& ref);
oStringA ForHandle(const GameObjectHandle& handle, InterfaceId id, const char* name);
}  // namespace interface_wait_detail

template <class I>
bool AppendInterfaceWait(ReadinessReporter& reporter, const ComponentBase& waiter, const InterfaceRef<I>& ref) {
  return interface_wait_detail::AppendResolved(reporter, waiter, InterfaceIdFor<I>(), I::kInterfaceName, ref.ref);
}

template <class I>
bool AppendInterfaceWait(ReadinessReporter& reporter, const ComponentBase& waiter, const ServiceRef& ref) {
  return interface_wait_detail::AppendResolved(reporter, waiter, InterfaceIdFor<I>(), I::kInterfaceName, ref);
}

// The wait text of the object behind a handle.
template <class I>
oStringA WaitTextHandle(const GameObjectHandle& handle) {
  return interface_wait_detail::ForHandle(handle, InterfaceIdFor<I>(), I::kInterfaceName);
}

template <class I>
bool AppendInterfaceWait(ReadinessReporter& reporter, const GameObjectHandle& handle) {
  if (!reporter.IsCollecting()) return false;
  return reporter.AddReason(WaitTextHandle<I>(handle));
}
