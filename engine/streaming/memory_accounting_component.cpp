/*
 * Ties the life of an accounting scope to a component: construction publishes the scope and joins
 * the scope pass, each pass advances the ring once, and destruction undoes both steps.
 */
#include "engine/streaming/memory_accounting_component.h"

#include "engine/objects/interface_names.h"

MemoryAccountingComponent::MemoryAccountingComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  MemoryAccountingScope::SetCurrent(&scope_);
  JoinStreamingList(slot_, kStreamingListScopes, PassKey());
}

// Leaves the pass before the scope goes away. The current pointer is cleared only while it still
// names this scope, so a component that published its own later keeps it.
MemoryAccountingComponent::~MemoryAccountingComponent() {
  LeaveStreamingList(slot_, PassKey());
  MemoryAccountingScope::ClearCurrentIf(&scope_);
}

const UpdatePassInvoker& MemoryAccountingComponent::PassKey() {
  static const UpdatePass<MemoryAccountingComponent, &MemoryAccountingComponent::slot_, const StreamingPassArgument&,
                          &MemoryAccountingComponent::ScopePass>
      key;
  return key;
}

int32_t MemoryAccountingComponent::GetInterfaceId() const { return InterfaceIdFor<IMemoryAccounting>(); }

void MemoryAccountingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMemoryAccounting>(registry, this, clearing);
}

bool MemoryAccountingComponent::ScopePass(const StreamingPassArgument& argument) {
  (void)argument;
  scope_.AdvanceRing();
  return false;
}
