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

namespace interface_wait_detail {
namespace {
enum class TestWord { kFirst, kSecond, kResolvedSecond };

bool AppendNamed(ReadinessReporter& reporter, const ComponentBase& waiter, const char* name, const ServiceRef& ref,
                 TestWord test, bool fromRoot) {
  if (!reporter.IsCollecting()) return false;
  bool passes = false;
  switch (test) {
    case TestWord::kFirst:
      passes = ref.id != 0;
      break;
    case TestWord::kSecond:
      passes = ref.pointer != nullptr;
      break;
    case TestWord::kResolvedSecond:
      passes = ref.IsResolved() && ref.pointer != nullptr;
      break;
  }
  GameObject* start = waiter.GetGameObject();
  if (start != nullptr && fromRoot) start = start->GetRoot();
  const InterfaceId id = InterfaceNames::IdOf(name);
  if (passes && start != nullptr && id != -1) {
    GameObject* offering = test == TestWord::kFirst ? GameObject::FindUpwardsWithInterface(start, id)
                                                    : GameObject::FindUpwardsWithInterface(start, id, ref.pointer);
    if (offering != nullptr) return reporter.AddReason(Reason::InterfaceOnObject(name, offering->Name().Text()));
  }
  return reporter.AddReason(Reason::InterfaceNotBound(name));
}
}  // namespace
}  // namespace interface_wait_detail

bool ReadinessReporter::AppendIKinematicRigWait4(const ComponentBase& waiter, const ServiceRef& ref) {
  return interface_wait_detail::AppendNamed(*this, waiter, "IKinematicRig", ref,
                                            interface_wait_detail::TestWord::kSecond, false);
}

bool ReadinessReporter::AppendIItemDatabaseWait(const ComponentBase& waiter, const ServiceRef& ref) {
  return interface_wait_detail::AppendNamed(*this, waiter, "IItemDatabase", ref,
                                            interface_wait_detail::TestWord::kFirst, true);
}

bool ReadinessReporter::AppendILocationManagerWait(const ComponentBase& waiter, const ServiceRef& ref) {
  return interface_wait_detail::AppendNamed(*this, waiter, "ILocationManager", ref,
                                            interface_wait_detail::TestWord::kFirst, true);
}

bool ReadinessReporter::AppendIForwardLightingBuilderWait(const ComponentBase& waiter, const ServiceRef& ref) {
  return interface_wait_detail::AppendNamed(*this, waiter, "IForwardLightingBuilder", ref,
                                            interface_wait_detail::TestWord::kSecond, false);
}

bool ReadinessReporter::AppendRenderingServiceRefWait(const ComponentBase& waiter, const ServiceRef& ref) {
  return interface_wait_detail::AppendNamed(*this, waiter, "IRenderingService", ref,
                                            interface_wait_detail::TestWord::kFirst, true);
}

bool ReadinessReporter::AppendRenderingInterfaceWait(const ComponentBase& waiter, const ServiceRef& ref) {
  return interface_wait_detail::AppendNamed(*this, waiter, "IRenderingService", ref,
                                            interface_wait_detail::TestWord::kResolvedSecond, false);
}
