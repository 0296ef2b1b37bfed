// SchematicInfoComponent (class key 0xC3627F77): offers ISchematicInfo on
// its object from its data record, whose third and fourth words name (as
// arena slots of C strings) the label and the model item that the
// cockpit's schematic displays show for the object. A null, empty or
// unreadable name, or a record too short to hold it, answers the empty
// string. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/schematic_info.h"

class SchematicInfoComponent final : public ComponentBase, public ISchematicInfo {
 public:
  static constexpr const char* kClassName = "SchematicInfoComponent";
  static constexpr uint32_t kClassKey = 0xC3627F77u;
  static constexpr uint32_t kPoolCapacity = 20;
  static constexpr uint32_t kLabelWord = 2;
  static constexpr uint32_t kItemNameWord = 3;

  SchematicInfoComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISchematicInfo>(registry, this, clearing);
  }

  oStringA GetLabel() const override { return Text(kLabelWord); }
  oStringA GetItemName() const override { return Text(kItemNameWord); }

 private:
  oStringA Text(uint32_t word) const;
};
