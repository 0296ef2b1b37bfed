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
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/readiness_reporter.h"
#include "game/travel/hyperspace/hyperspace_activity_types.h"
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

// The block, with its padding, is the data the activity was loaded in.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<ICodeStateMachine>() ? const_cast<Machine*>(&machine) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return data; }
  Machine machine;
  ActivityDataSpan data;
};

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
  HyperspaceActivityTypes travelTypes;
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
  owner.data = ActivityDataSpan{reinterpret_cast<const uint8_t*>(world.memory), kMaxWords * 4 + kPadBytes};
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
