// libFuzzer target for a capital ship's wake as a late joiner receives it:
// the input's words are read as the wake's four replicated values (the
// start time's seconds and nanoseconds, the arriving flag, the spawn
// transform), the first byte choosing where reading starts, and a further
// word as the joiner's clock. Reading must stay inside the words and each
// value must write and read back the same; the late joiner's elapsed time
// must be finite, and what it shows must follow the timeline: a departure
// always names its state and is never solid, an arrival is solid only once
// settled, and effects are on only during a departure's exit.
//
//   cmake --build build-fuzz --target big_ship_wake_fuzzer
//   build-fuzz/fuzz/big_ship_wake_fuzzer -max_total_time=30 -max_len=512 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/replication/server_admin_records.h"
#include "fuzz/skip_stream.h"
#include "game/interfaces/replicated_values.h"
#include "game/ship/cockpit/big_ship_wake_rules.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameBits(const DoubleTransform& a, const DoubleTransform& b) {
  return a.frameKey == b.frameKey && std::memcmp(&a.matrix.rows[3], &b.matrix.rows[3], 3 * sizeof(double)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const uint8_t start = provider.ConsumeIntegral<uint8_t>();
  const int64_t nowSeconds = provider.ConsumeIntegral<int64_t>();
  const float arrivalTime = provider.ConsumeFloatingPoint<float>();
  const bool enabled = provider.ConsumeBool();
  std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint32_t> words((rest.size() + 3) / 4 + 1, 0u);
  if (!rest.empty()) std::memcpy(words.data(), rest.data(), rest.size());
  const uint32_t bits = static_cast<uint32_t>(rest.size() * 8);

  int64_t seconds = 0;
  int32_t nanoseconds = 0;
  bool arriving = true;
  DoubleTransform spawn;
  ReplRef<ReplicatedVariable> variables[] = {MakeReplicatedVariable(&seconds), MakeReplicatedVariable(&nanoseconds),
                                             MakeReplicatedVariable(&arriving), MakeReplicatedVariable(&spawn)};
  SkipStream in(words.data(), bits);
  in.Skip(start % 32u);
  for (auto& variable : variables) variable->Read(in);
  Check(in.Position() <= bits);

  // Each value travels back as it came.
  std::vector<uint32_t> again(32, 0u);
  oBitStream out(again.data(), 32 * 32);
  for (auto& variable : variables) variable->Write(out);
  int64_t seconds2 = 0;
  int32_t nanoseconds2 = 0;
  bool arriving2 = true;
  DoubleTransform spawn2;
  oBitStream reread(again.data(), out.Position());
  MakeReplicatedVariable(&seconds2)->Read(reread);
  MakeReplicatedVariable(&nanoseconds2)->Read(reread);
  MakeReplicatedVariable(&arriving2)->Read(reread);
  MakeReplicatedVariable(&spawn2)->Read(reread);
  Check(seconds2 == seconds && nanoseconds2 == nanoseconds && arriving2 == arriving);
  Check(SameBits(spawn, spawn2));
  (void)IsFiniteTransformD(spawn);

  oTime startTime;
  startTime.seconds = seconds;
  startTime.nanoseconds = nanoseconds;
  oTime now;
  now.seconds = nowSeconds;
  const float elapsed = big_ship_wake::JoinElapsed(now, startTime);
  Check(std::isfinite(elapsed));

  big_ship_wake::Timeline timeline;
  timeline.arrivalTime = arrivalTime;
  timeline.arriving = arriving;
  timeline.elapsed = elapsed;
  const big_ship_wake::LateJoin join = big_ship_wake::LateJoinAt(timeline, enabled);
  if (!arriving) {
    Check(join.state != nullptr && !join.inPhysics && !join.settled);
    Check(join.effectsOn == (elapsed >= 10.0f && elapsed < 30.0f));
  } else {
    Check(!join.effectsOn);
    Check(join.inPhysics == join.settled);
    if (!enabled) Check(join.state == nullptr);
  }
  const float progress = big_ship_wake::Progress(timeline);
  Check(progress >= 0.0f && progress <= 1.0f);
  const float f = big_ship_wake::ShockwaveFraction(elapsed, arrivalTime);
  Check(f >= 0.0f && f <= 1.0f && std::isfinite(big_ship_wake::ShockwaveInterval(f)));
  return 0;
}
