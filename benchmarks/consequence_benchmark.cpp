// One game event offered to 1,000 listening consequences in ten named
// groups: the offers and the table's trigger (ten sequences start), against
// the budget of 1 % of a 16.7 ms frame. The started sequences are taken
// down outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/genericparams/generic_param_activities.h"
#include "game/genericparams/generic_params_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// Creates 1,000 Consequence activities from parameter blocks laid out by hand in a resource arena,
// starts them, then times one ConsequenceEventLists::Dispatch per iteration. Setup has a fixed
// order of symbol table, arena and module registration, because the factory lookup, the blocks and
// the names rest on them, and teardown runs it backwards. BareOwner answers null to both of its
// lookups, so the activities run without a game object.
class BareOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId) const override { return nullptr; }
};

void BM_EventToThousandConsequences(benchmark::State& state) {
  oSymbolTable::Acquire();
  ResourceArena::Start(16);
  {
    GenericParamsModule module;
    module.Register();
    ResourceArena* arena = ResourceArena::Get();
    ActivityFactory* factory = FindActivityFactory(ClassKeyOf("Consequence"));
    BareOwner owner;
    std::vector<Consequence*> consequences;
    const float weight = 1.0f;
    for (int i = 0; i < 1000; ++i) {
      char group[8];
      std::snprintf(group, sizeof(group), "G%d", i % 10);
      // The block refers to its group name by arena offset, so the text has to live in the arena.
      // With i % 10 the names run from G0 to G9, each shared by 100 consequences.
      char* text = static_cast<char*>(arena->Allocate(8, 4));
      std::memcpy(text, group, sizeof(group));
      auto* block = static_cast<uint32_t*>(arena->Allocate(9 * 4, 4));
      block[0] = ClassKeyOf("Consequence");
      // The same 7 is given to event.kind below.
      block[1] = 7;
      std::memcpy(&block[2], &weight, 4);
      block[3] = arena->OffsetOf(text);
      for (int w = 4; w < 9; ++w) block[w] = 0;
      auto* consequence = static_cast<Consequence*>(factory->Create(&owner, block, 9));
      consequence->StartAll();
      consequences.push_back(consequence);
    }
    ConsequenceEvent event;
    event.kind = 7;
    for (auto _ : state) {
      ConsequenceEventLists::Dispatch(event);
      state.PauseTiming();
      for (Consequence* c : consequences) {
        // Consequences left idle by the dispatch are skipped.
        if (c->RunningCount() != 0) c->Update(0.0f);
      }
      state.ResumeTiming();
    }
    // Everything made by the factory is destroyed before its module is unregistered, and the inner
    // scope ends the module before the arena stops.
    for (Consequence* c : consequences) {
      c->StopAll();
      c->Destroy();
    }
    module.Unregister();
  }
  ResourceArena::Stop();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_EventToThousandConsequences)->Unit(benchmark::kMicrosecond);

}  // namespace
