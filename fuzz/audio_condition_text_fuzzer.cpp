// libFuzzer target for condition texts: any bytes, up to the first NUL, as
// the text of a condition asked of a real condition context, then asked
// again (the cache shares it), evaluated before and after a notification
// pass with the player's state changing, and released. Whatever the text
// names or holds, a condition comes back and nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/objects/random_service.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition_context.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

struct World {
  World() {
    FrameworkEarlySetUp();
    if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
    context.OnAttached();
    ReadinessReporter reporter(true);
    if (!context.ReadinessPhase2(reporter)) std::abort();
    context.UseRandomSource(&random);
  }
  RandomService random{11};
  AudioConditionContext context{nullptr, nullptr};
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
  AudioConditionContext& context = TheWorld().context;
  const std::string text(reinterpret_cast<const char*>(data), size);
  AudioCondition* first = context.GetCondition(text.c_str());
  AudioCondition* second = context.GetCondition(text.c_str());
  if (first == nullptr || first != second) std::abort();
  (void)first->Evaluate();
  context.SetTransitionState(static_cast<int32_t>(size % 4));
  context.SetAtMenu(static_cast<int32_t>(size % 6), (size & 1) != 0);
  context.RecordPlayerKilledShip(GameObjectHandle());
  context.Update(1.0f / 60.0f);
  (void)first->Evaluate();
  first->Release();
  second->Release();
  return 0;
}
