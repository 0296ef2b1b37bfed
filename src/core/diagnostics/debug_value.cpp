#include "src/core/diagnostics/debug_value.h"

#include "src/core/serialisation/type_id.h"

const InterfaceId gDebugValueInterfaceId = InterfaceIdOf<DebugValue>();

void DebugValue::InterfaceName(oStringA* out) { *out = oStringA(kInterfaceName); }

void DebugValue::InterfaceIdOfValues(InterfaceId* out) { *out = gDebugValueInterfaceId; }
