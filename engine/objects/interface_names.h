// InterfaceNames: the one table that maps interface ids to the names that
// wait texts show ("IGalaxy") and back. An interface type declares its name
// as `static constexpr const char* kInterfaceName`; InterfaceIdFor<I>() takes
// its id and enters the pair on first use.
//
// Any thread may register and look up (the table has its own lock). Unknown
// ids answer "<unknown interface>", unknown names -1.
#pragma once

#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"

namespace InterfaceNames {
void Register(InterfaceId id, const char* name);
const char* NameOf(InterfaceId id);
InterfaceId IdOf(const char* name);
}  // namespace InterfaceNames

template <class I>
InterfaceId InterfaceIdFor() {
  static const InterfaceId id = [] {
    const InterfaceId value = InterfaceIdOf<I>();
    InterfaceNames::Register(value, I::kInterfaceName);
    return value;
  }();
  return id;
}

// A typed service reference: the id and the name come from I, so a reason
// can name the interface after the reference is resolved.
template <class I>
struct InterfaceRef {
  ServiceRef ref{InterfaceIdFor<I>()};
  I* Get() const { return ref.IsResolved() ? ref.Get<I>() : nullptr; }
  static const char* Name() { return I::kInterfaceName; }
};
