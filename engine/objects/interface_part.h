// InterfacePart<I>: the start every component interface sub-object shares:
// its interface id, a validity query that answers true, and the deleting
// destructor of the component it belongs to. A component holds one per
// interface it offers and registers it in hook 9. Game thread.
#pragma once

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"

template <class I>
class InterfacePart : public I {
 public:
  explicit InterfacePart(ComponentBase* component) : component_(component) {}

  InterfaceId GetInterfaceId() const { return InterfaceIdFor<I>(); }
  bool IsValid() const { return true; }
  // Destroys the whole component (the sub-object with it).
  void DestroyFromInterface() { component_->Destroy(); }
  ComponentBase* Component() const { return component_; }

 private:
  ComponentBase* component_;
};
