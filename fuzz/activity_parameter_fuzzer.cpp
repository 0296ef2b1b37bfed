// libFuzzer target for the game flow's activities over any parameter
// block (activity_block_fuzz.h says how the input becomes the block and the
// activity's life): whatever the block holds, nothing reads outside what it
// may and nothing crashes.
#include <iterator>

#include "fuzz/activity_block_fuzz.h"
#include "game/flowdialogs/flow_dialog_types.h"
#include "game/gameflow/game_flow_activities.h"

namespace {

// Every class of the flow's activities and dialogs.
const uint32_t kKeys[] = {
    0x011645DFu, 0x89497541u, 0xA5B145D6u, 0xEA08EFBBu, 0xABE90980u, 0x71898E1Fu, 0xD94386D6u, 0x1C264BD0u, 0xC4FA7931u,
    0x5C4A2A54u, 0x1A2BBEA8u, 0x5FE55F92u, 0x4DB206F5u, 0xEBEDF01Cu, 0xAF7C79DDu, 0x35925AA0u, 0xF1950677u, 0xA5F579BCu,
    0x4A0B9897u, 0x944EEC0Fu, 0xEE88941Cu, 0xE158541Bu, 0xE2B57B6Eu, 0xF34979A6u, 0x726F5589u, 0x68DB8814u, 0x273FE671u,
    0x46EC8CE9u, 0x8FDC03C4u, 0xAFDCD07Bu, 0x8F61A6B6u, 0x87A939E3u, 0x8A94F473u, 0x4AC154C3u, 0xA105A5F8u,
};

struct World {
  activity_block_fuzz::Setup setup;  // before the activity types
  GameFlowActivityTypes flowTypes;
  FlowDialogActivityTypes dialogTypes;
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
