// DebugValue: the three slot bodies that every implementer of the
// debug-value interface "IDEBUGVALUE" shares: its name, its interface id
// (taken from the interface family at start-up) and the answer that hands
// back the object itself with a value.
//
// Any thread once start-up has run.
#pragma once

#include <cstdint>

#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string.h"

class DebugValue {
 public:
  static constexpr const char* kInterfaceName = "IDEBUGVALUE";

  // A new counted string "IDEBUGVALUE".
  static void InterfaceName(oStringA* out);
  static void InterfaceIdOfValues(InterfaceId* out);
  // Writes the object and the value to the two outputs.
  void GetSelf(uint64_t value, void** outObject, uint64_t* outValue) {
    *outObject = this;
    *outValue = value;
  }

 protected:
  ~DebugValue() = default;
};

// The interface id of "IDEBUGVALUE", set at start-up.
extern const InterfaceId gDebugValueInterfaceId;
