#include "engine/objects/interface_wait.h"

bool interface_wait_detail::AppendResolved(ReadinessReporter& reporter, const ComponentBase& waiter, InterfaceId id,
                                           const char* name, const ServiceRef& ref) {
  if (!reporter.IsCollecting()) return false;
  if (ref.IsResolved() && ref.pointer != nullptr && waiter.GetGameObject() != nullptr) {
    GameObject* offering = GameObject::FindUpwardsWithInterface(waiter.GetGameObject(), id, ref.pointer);
    if (offering == nullptr) offering = waiter.GetGameObject()->GetRoot();
    return reporter.AddReason(Reason::InterfaceOnObject(name, offering->Name().Text()));
  }
  return reporter.AddReason(Reason::InterfaceNotBound(name));
}

oStringA interface_wait_detail::ForHandle(const GameObjectHandle& handle, InterfaceId id, const char* name) {
  if (handle.IsGoingLiveOrLater() && handle.QueryInterface(id) != nullptr) {
    return Reason::InterfaceOnObject(name, handle.GetName().Text());
  }
  return Reason::InterfaceNotBound(name);
}

bool ReadinessReporter::AppendInterfaceWait(const ComponentBase& waiter, int32_t interfaceId, const ServiceRef& ref) {
  return interface_wait_detail::AppendResolved(*this, waiter, interfaceId, InterfaceNames::NameOf(interfaceId), ref);
}
