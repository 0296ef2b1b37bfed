// GenericParamsComponent: makes a GenericParamTable available to its object
// and the objects below it (hook 9 registers the table under the table's
// interface). Its data is one byte, the replicate flag (no data: clear);
// with the flag set hook 10 registers the table with the object's message
// dispatcher as a replicated variable of kind "GenericParamsBase".
//
// Game thread, as every component.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/generic_param_table.h"

struct GenericParamsComponentData {
  uint8_t replicate;
  uint8_t reserved[3];
};
static_assert(sizeof(GenericParamsComponentData) == 4);

class GenericParamsComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "GenericParamsComponent";

  GenericParamsComponent(GameObject* owner, const void* data);

  GenericParamTable& Table() { return table_; }
  bool Replicates() const { return replicate_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;

 private:
  GenericParamTable table_;
  bool replicate_ = false;
};
