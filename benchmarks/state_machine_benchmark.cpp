// 10,000 running code state machines, each in a state with one timer
// activity that blocks until its time is up and then lets the machine move
// to the other state: one frame steps every machine once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Times one frame of 10,000 state machines that share one built definition and one owner. The
// definition's two states name each other as successor, so the machines alternate between them for
// as long as the benchmark runs. Each state holds one Timer, which reads its duration when started
// and holds the machine back until that has run out.
class Timer final : public Activity {
 public:
  Timer(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  void Start() override { left_ = ParamFloat(0); }
  // The countdown moves on each call, not with the frame's time: from 1.0 in steps of 0.016, the
  // 62nd call leaves about 0.008 and the 63rd stops blocking.
  bool IsBlocking() const override {
    const_cast<Timer*>(this)->left_ -= 0.016f;
    return left_ > 0.0f;
  }

 private:
  float left_ = 0.0f;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId) const override { return nullptr; }
};

void BM_TenThousandMachinesOneFrame(benchmark::State& state) {
  ResourceArena::Start(64);
  {
    ActivityType<Timer> type("Timer", 1024);
    StateMachineBuilder builder;
    const float seconds = 1.0f;
    uint32_t param;
    static_assert(sizeof(param) == sizeof(seconds));
    // Parameters are passed as 32-bit words, so the float's bits are copied unchanged for
    // ParamFloat to read.
    __builtin_memcpy(&param, &seconds, sizeof(param));
    builder.AddState("Ping", "Pong");
    builder.AddActivity(ClassKeyOf("Timer"), &param, 1);
    builder.AddState("Pong", "Ping");
    builder.AddActivity(ClassKeyOf("Timer"), &param, 1);
    uint32_t bytes = 0;
    StateMachineDefinition* definition = builder.Build(&bytes, nullptr);
    Owner owner;
    std::vector<std::unique_ptr<CodeStateMachine>> machines;
    for (int i = 0; i < 10000; ++i) {
      machines.push_back(std::make_unique<CodeStateMachine>(&owner, "Bench"));
      machines.back()->SetDefinition(definition, bytes);
      machines.back()->Start("Ping");
      machines.back()->Update(0.016f);
    }
    for (auto _ : state) {
      for (const std::unique_ptr<CodeStateMachine>& machine : machines) machine->Update(0.016f);
    }
    // The machines were given the definition's pointer, so they go before it is freed.
    machines.clear();
    StateMachineBuilder::FreeDefinition(definition);
  }
  ResourceArena::Stop();
}
BENCHMARK(BM_TenThousandMachinesOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
