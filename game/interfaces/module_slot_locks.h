// IModuleSlotLocks: the slots of a ship's module rack that the station's
// outfitting may not change. A slot closed to fitting keeps its module as
// the server has it (nothing is bought into it, swapped or sold from it);
// a fixed module may not be sold. A rack without this interface has
// neither. Game thread.
#pragma once

#include <cstdint>

class IModuleSlotLocks {
 public:
  static constexpr const char* kInterfaceName = "IModuleSlotLocks";

  virtual bool IsClosedToFitting(uint32_t slot) const = 0;
  virtual bool IsModuleFixed(uint32_t slot) const = 0;

 protected:
  ~IModuleSlotLocks() = default;
};
