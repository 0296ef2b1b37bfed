// What the fuzz targets that run activities over any parameter block share:
// the input picks a class from the target's list and gives the block's
// words; a word with its top bit set becomes a reference into the block
// itself (a text, a record or a state), any other word stays as it is, and
// the bytes left are the block's text. The activity is made on an owner that
// offers a state machine (and what the target adds) and names the block (with its padding) as the
// data it was loaded in, asked whether it may start, started, run for a few
// frames, stopped and destroyed.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/readiness_reporter.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace activity_block_fuzz {

constexpr uint32_t kMaxWords = 64;
// Zeros after the block, so that a text that runs to its end stops there.
constexpr uint32_t kPadBytes = 256;
constexpr uint32_t kBlockBytes = kMaxWords * 4 + kPadBytes;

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
    if (id == InterfaceIdFor<ICodeStateMachine>()) return const_cast<Machine*>(&machine);
    return more != nullptr ? more->LookupInterface(id) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return data; }
  Machine machine;
  ActivityDataSpan data;
  // What else the target's activities find on their owner (null: nothing).
  const IActivityOwner* more = nullptr;
};

// The process set-up, the arena and the symbol table (the handler tables
// intern their names): a target's world holds it before its activity types.
struct Setup {
  Setup() {
    FrameworkEarlySetUp();
    started = ResourceArena::Start(16) == ResourceArena::StartResult::kStarted && oSymbolTable::Acquire() != nullptr;
    if (started) block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(kBlockBytes, 16));
  }
  bool started = false;
  uint32_t* block = nullptr;
};

// One input: the block filled from it, one activity of a class from `keys`
// through its whole life.
// `more` answers the interfaces the owner offers besides the machine.
inline int RunOne(const uint8_t* data, size_t size, const uint32_t* keys, size_t keyCount, uint32_t* memory,
                  const IActivityOwner* more = nullptr) {
  if (memory == nullptr || keyCount == 0) std::abort();
  FuzzedDataProvider input(data, size);
  const uint32_t key = keys[input.ConsumeIntegralInRange<size_t>(0, keyCount - 1)];
  ActivityFactory* factory = FindActivityFactory(key);
  if (factory == nullptr) std::abort();
  const uint32_t words = input.ConsumeIntegralInRange<uint32_t>(0, kMaxWords);
  std::memset(memory, 0, kBlockBytes);
  memory[0] = key;
  const uint32_t blockOffset = Ptr32<const uint32_t>(memory).Offset();
  for (uint32_t i = 1; i < words; ++i) {
    const uint32_t word = input.ConsumeIntegral<uint32_t>();
    memory[i] = (word & 0x80000000u) != 0 ? blockOffset + (word & 0xFFu) % (kMaxWords * 4) : word;
  }
  const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
  if (words < kMaxWords) {
    const size_t room = (kMaxWords - words) * 4;
    std::memcpy(memory + words, rest.data(), rest.size() < room ? rest.size() : room);
  }

  Owner owner;
  owner.more = more;
  owner.data = ActivityDataSpan{reinterpret_cast<const uint8_t*>(memory), kBlockBytes};
  Activity* activity = factory->Create(&owner, memory, words);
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

}  // namespace activity_block_fuzz
