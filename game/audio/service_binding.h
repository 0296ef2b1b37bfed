// Binding a component's service reference through a finder: what the
// owner's lookup left unbound (tools and tests give the finder).
#pragma once

#include "src/core/serialisation/service_registry.h"

inline void BindUnresolvedRef(const ServiceFinder& finder, ServiceRef& ref) {
  if (ref.IsResolved()) return;
  if (void* found = finder.FindNewest(ref.id)) {
    ref.pointer = found;
    ref.id = ServiceRef::kResolved;
  }
}
