// libFuzzer target for the "ParticleEffectRuleSet" reader: the input is
// laid out in the resource arena as a rule set (words with the top bit set
// become slots into the input itself); the reader checks every slot and
// count, the rules it keeps load into a rule map and their curves are
// looked up at a few distances, without reading outside the arena or
// crashing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/particles/particle_distance_rules.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint32_t kWords = 256;

struct World {
  World() {
    FrameworkEarlySetUp();
    if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted || oSymbolTable::Acquire() == nullptr) {
      std::abort();
    }
    block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(kWords * 4 + 64, 16));
  }
  uint32_t* block = nullptr;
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
  uint32_t* block = TheWorld().block;
  std::memset(block, 0, kWords * 4 + 64);
  FuzzedDataProvider input(data, size);
  const uint32_t base = Ptr32<const uint32_t>(block).Offset();
  const uint32_t words = input.ConsumeIntegralInRange<uint32_t>(0, kWords);
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t word = input.ConsumeIntegral<uint32_t>();
    block[i] = (word & 0x80000000u) != 0 ? base + (word & 0x3FFu) % (kWords * 4) : word;
  }
  std::vector<ParticleRuleData> rules;
  oStringA reason;
  if (!ReadParticleEffectRuleSet(reinterpret_cast<const ParticleRuleSetRecord*>(block), size_t{words} * 4, "Fuzz",
                                 &rules, &reason)) {
    return 0;
  }
  ParticleEffectRuleMap map;
  map.Load(rules);
  for (const ParticleRuleData& r : rules) {
    for (const float d : {-1.0f, 0.0f, 5.0f, 1e30f}) {
      (void)ParticleDistanceCurve(r.points.data(), static_cast<uint32_t>(r.points.size()), d);
    }
  }
  return 0;
}
