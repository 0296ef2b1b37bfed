// libFuzzer target for the "VisibleRouteDatabase" data: a database that
// reads is written again and reads back to the same definitions; a refused
// one appends nothing and says why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/galaxymap/visible_route_database.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<VisibleRouteDefinition> routes(1);
  std::string error;
  if (!visible_routes::ReadDatabase(data, size, routes, &error)) {
    if (routes.size() != 1 || error.empty()) std::abort();
    return 0;
  }
  routes.erase(routes.begin());
  const std::vector<uint8_t> again = visible_routes::WriteDatabase(routes);
  std::vector<VisibleRouteDefinition> reread;
  if (!visible_routes::ReadDatabase(again.data(), again.size(), reread, &error)) std::abort();
  if (reread.size() != routes.size()) std::abort();
  for (size_t i = 0; i < routes.size(); ++i) {
    if (reread[i].routeId != routes[i].routeId || reread[i].direct != routes[i].direct ||
        reread[i].names != routes[i].names) {
      std::abort();
    }
  }
  return 0;
}
