// libFuzzer target for the developer tools' activities over any parameter
// block (activity_block_fuzz.h says how the input becomes the block and the
// activity's life): the galaxy analyzer's jobs, grid and region table, the
// debug-environment flag's byte, the star-system test's seed and the map
// activities (whose maps are missing), the server exerciser's record (no
// client is made) and the ship injection. Whatever the block holds, nothing
// reads outside it and nothing crashes.
#include <iterator>

#include "engine/devtools/debug_environment.h"
#include "fuzz/activity_block_fuzz.h"
#include "game/devtools/debug_ship_injection.h"
#include "game/devtools/developer_tool_activities.h"
#include "game/devtools/exerciser_components.h"
#include "game/devtools/galaxy_analyzer.h"
#include "game/devtools/map_activities.h"
#include "game/devtools/server_exerciser.h"
#include "game/devtools/test_star_system_construct.h"

namespace {

const uint32_t kKeys[] = {GalaxyAnalyzer::kClassKey,          DebugEnvironmentActivity::kClassKey,
                          TestStarSystemConstruct::kClassKey, ActivateGalaxyMap::kClassKey,
                          ActivateSystemMap::kClassKey,       TestPlanetMapConstruct::kClassKey,
                          ServerExerciser::kClassKey,         DebugShipInjection::kClassKey};

struct World {
  World() {
    RegisterDeveloperToolActivities();
    DebugEnvironmentModule::StartUp();
    RegisterServerExerciserTypes();
    RegisterDebugShipInjection();
  }
  activity_block_fuzz::Setup setup;  // before the activity types
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), TheWorld().setup.block);
}
