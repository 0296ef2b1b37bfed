#include "engine/objects/generic_params_component.h"

#include "engine/objects/message_dispatcher.h"

GenericParamsComponent::GenericParamsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  const auto* record = static_cast<const GenericParamsComponentData*>(data);
  replicate_ = record != nullptr && record->replicate != 0;
}

void GenericParamsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<GenericParamTable>(registry, &table_, clearing);
}

void GenericParamsComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  if (replicate_) dispatcher.AddVariable(&table_);
}
