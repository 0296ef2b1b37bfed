// libFuzzer target for the game flow's activities over any parameter
// block: the input picks a class and gives the block's words; a word with
// its top bit set becomes a reference into the block itself (a text, a
// record or a state), any other word stays as it is. The activity is made
// on an owner that offers only a state machine, asked whether it may start,
// started, run for a few frames, stopped and destroyed; whatever the block
// holds, nothing reads outside what it may and nothing crashes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/readiness_reporter.h"
#include "game/flowdialogs/flow_dialog_types.h"
#include "game/gameflow/game_flow_activities.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char*) override { return true; }
  bool GoToState(const StateRecord*) override { return true; }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<ICodeStateMachine>() ? const_cast<Machine*>(&machine) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  Machine machine;
};

// Every class of the flow's activities and dialogs.
const uint32_t kKeys[] = {
    0x011645DFu,
    0x89497541u,
    0xA5B145D6u,
    0xEA08EFBBu,
    0xABE90980u,
    0x71898E1Fu,
    0xD94386D6u,
    0x1C264BD0u,
    0xC4FA7931u,
    0x5C4A2A54u,
    0x1A2BBEA8u,
    0x5FE55F92u,
    0x4DB206F5u,
    0xEBEDF01Cu,
    0xAF7C79DDu,
    0x35925AA0u,
    0xF1950677u,
    0xA5F579BCu,
    0x4A0B9897u,
    0x944EEC0Fu,
    0xEE88941Cu,
    0xE158541Bu,
    0xE2B57B6Eu,
    0xF34979A6u,
    0x726F5589u,
    0x68DB8814u,
    0x273FE671u,
    0x46EC8CE9u,
    0x8FDC03C4u,
    ClassKeyOf("StandInFrontEnd"),
    ClassKeyOf("StandInLocationStep"),
};

constexpr uint32_t kMaxWords = 64;
// Zeros after the block, so that a text that runs to its end stops there.
constexpr uint32_t kPadBytes = 256;

// The process set-up, the arena and the symbol table (the handler tables
// intern their names), before the activity types.
struct Setup {
  Setup() {
    FrameworkEarlySetUp();
    started = ResourceArena::Start(16) == ResourceArena::StartResult::kStarted && oSymbolTable::Acquire() != nullptr;
  }
  bool started = false;
};

struct World {
  World() {
    if (setup.started) {
      memory = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(kMaxWords * 4 + kPadBytes, 16));
    }
  }
  Setup setup;
  GameFlowActivityTypes flowTypes;
  FlowDialogActivityTypes dialogTypes;
  uint32_t* memory = nullptr;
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
  World& world = TheWorld();
  if (world.memory == nullptr) std::abort();
  FuzzedDataProvider input(data, size);
  const uint32_t key = kKeys[input.ConsumeIntegralInRange<size_t>(0, sizeof kKeys / sizeof kKeys[0] - 1)];
  ActivityFactory* factory = FindActivityFactory(key);
  if (factory == nullptr) std::abort();
  const uint32_t words = input.ConsumeIntegralInRange<uint32_t>(0, kMaxWords);
  std::memset(world.memory, 0, kMaxWords * 4 + kPadBytes);
  world.memory[0] = key;
  const uint32_t blockOffset = Ptr32<const uint32_t>(world.memory).Offset();
  for (uint32_t i = 1; i < words; ++i) {
    const uint32_t word = input.ConsumeIntegral<uint32_t>();
    world.memory[i] = (word & 0x80000000u) != 0 ? blockOffset + (word & 0xFFu) % (kMaxWords * 4) : word;
  }
  // The bytes left are the block's text.
  const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
  if (words < kMaxWords) {
    const size_t room = (kMaxWords - words) * 4;
    std::memcpy(world.memory + words, rest.data(), rest.size() < room ? rest.size() : room);
  }

  Owner owner;
  Activity* activity = factory->Create(&owner, world.memory, words);
  if (activity == nullptr) return 0;
  ReadinessReporter reporter(true);
  if (activity->IsReadyToStart(reporter)) activity->StartAll();
  float dt = 1.0f / 60.0f;
  for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
  (void)activity->IsBlocking();
  (void)activity->GetFloat();
  activity->StopAll();
  for (int frame = 0; frame < 3 && !activity->IsReadyToDestroy(reporter); ++frame) gFrameUpdateHub.Run(&dt);
  activity->Destroy();
  return 0;
}
