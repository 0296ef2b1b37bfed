// libFuzzer target for the arguments of a hit sent to a ship's authority:
// the input's words are read as a dose and the hit's further arguments (the
// side effects, three vectors, the part name, the item key), the first byte
// choosing where reading starts; the rest of the input gives an armour
// record and the wear that the hull damage model applies. Reading must stay
// inside the words and give finite side effects; a dose the authority would
// take keeps finite, non-negative amounts through the armour of a record
// with finite, non-negative words; the worn-hull damage of a finite amount
// never divides by zero.
//
//   cmake --build build-fuzz --target apply_hit_fuzzer
//   build-fuzz/fuzz/apply_hit_fuzzer -max_total_time=30 -max_len=1024 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/skip_stream.h"
#include "game/interfaces/peer_dose.h"
#include "game/ship/cockpit/defence_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const uint8_t start = provider.ConsumeIntegral<uint8_t>();
  ArmourRecord armour = ArmourRecord::EmptyStack();
  for (uint32_t i = 9; i <= 22; ++i) {
    const float word = provider.ConsumeFloatingPointInRange<float>(0.0f, 1000.0f);
    armour.words[i] = word;
  }
  const float wear = provider.ConsumeProbability<float>();
  const float factor = provider.ConsumeProbability<float>();
  std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint32_t> words((rest.size() + 3) / 4 + 1, 0u);
  if (!rest.empty()) std::memcpy(words.data(), rest.data(), rest.size());
  const uint32_t bits = static_cast<uint32_t>(rest.size() * 8);

  SkipStream in(words.data(), bits);
  in.Skip(start % 32u);
  DamageInfo hit;
  const DoseFault fault = hit.Read(in);
  ApplyHitArguments arguments;
  RemoteArgument<ApplyHitArguments>::Read(in, arguments);
  Check(in.Position() <= bits);
  for (const float value : arguments.effects.values) Check(std::isfinite(value));
  if (fault != DoseFault::kNone) return 0;

  for (const float amount : hit.amounts) Check(std::isfinite(amount) && amount >= 0.0f);
  DefenceSystem::ApplyArmourTo(hit, armour);
  for (const float amount : hit.amounts) Check(!(amount < 0.0f));
  const float total = hit.Total();
  if (std::isfinite(total) && total < 1e30f) {
    Check(std::isfinite(DefenceSystem::WornDamage(total, wear, factor)));
  }
  return 0;
}
