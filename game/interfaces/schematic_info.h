// ISchematicInfo: what an object asks the cockpit's schematic displays to
// show for it instead of its rig's model (declared minimal for the
// schematic module to extend): a label and the name of a model item.
// Game thread.
#pragma once

#include "src/core/text/string.h"

class ISchematicInfo {
 public:
  static constexpr const char* kInterfaceName = "ISchematicInfo";

  // A text shown with the model; empty for none.
  virtual oStringA GetLabel() const = 0;
  // The model item's name; empty to keep the rig's model.
  virtual oStringA GetItemName() const = 0;

 protected:
  ~ISchematicInfo() = default;
};
