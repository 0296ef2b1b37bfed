// Binding a component's service reference through a finder: what the
// owner's lookup left unbound (tools and tests give the finder); and an
// activity's owner seen as a finder.
#pragma once

#include "engine/activities/activity_owner.h"
#include "src/core/serialisation/service_registry.h"

inline void BindUnresolvedRef(const ServiceFinder& finder, ServiceRef& ref) {
  if (ref.IsResolved()) return;
  if (void* found = finder.FindNewest(ref.id)) {
    ref.pointer = found;
    ref.id = ServiceRef::kResolved;
  }
}

class ActivityOwnerFinder final : public ServiceFinder {
 public:
  explicit ActivityOwnerFinder(const IActivityOwner* owner) : owner_(owner) {}
  void* FindNewest(InterfaceId id) const override { return owner_ != nullptr ? owner_->LookupInterface(id) : nullptr; }

 private:
  const IActivityOwner* owner_;
};
