/*
 * Formats the wait line that readiness reports while the request is pending.
 */
#include "game/maps/system/system_map_readiness.h"

namespace system_map {

oStringA WebRequestDelayReason(const char* path) {
  return oStringA::FromFormat("Delayed because the web request '%s' has not yet completed.", path);
}

}  // namespace system_map
