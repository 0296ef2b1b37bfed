// IModuleIdentity: what a ship module says of itself to other game code:
// its module name. Game thread.
#pragma once

#include "src/core/text/string.h"

class IModuleIdentity {
 public:
  static constexpr const char* kInterfaceName = "IModuleIdentity";

  virtual oStringA GetModuleName() const = 0;

 protected:
  ~IModuleIdentity() = default;
};
