// libFuzzer target for the travel activities' records: the input picks one
// of the jump's, the location flow's, the tunnel scenery's or the story
// fragment's activities and gives its parameter block's words; a word with
// its top bit set becomes a reference into the block itself (a text, a
// record such as the tunnel's entry table, or a state), any other word
// stays as it is. The activity is made on an owner that offers only a state
// machine and names the block as its data, asked whether it may start,
// started, run for a few frames, stopped and destroyed; whatever the block
// holds (a raw word may name any arena offset), nothing reads outside the
// data and nothing crashes.
#include <iterator>

#include "fuzz/activity_block_fuzz.h"
#include "game/travel/hyperspace/hyperspace_activity_types.h"

namespace {

// Every class of the travel activities.
const uint32_t kKeys[] = {
    CancelTransitionActivity::kFactoryKey,
    ClearLocationActivity::kFactoryKey,
    DelayLocationStartActivity::kFactoryKey,
    DoHyperspaceActivity::kFactoryKey,
    GotoLocationActivity::kFactoryKey,
    ManageHyperspaceEffects::kFactoryKey,
    PrepareLocationActivity::kFactoryKey,
    StartLocationStartupActivity::kFactoryKey,
    WaitForLocationReadyActivity::kFactoryKey,
    WaitForLocationState::kFactoryKey,
    SpawnInterdictionFragmentIfInterdicted::kFactoryKey,
};

struct World {
  activity_block_fuzz::Setup setup;  // before the activity types
  HyperspaceActivityTypes travelTypes;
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
