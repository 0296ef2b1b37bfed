// The authored stand-in "Sol": its stored records read and checked, and the
// whole system generated from them at levels 1 and 2 (make-ready steps with
// an unlimited budget), in ms per system on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "galaxy/stargen/authored_reader.h"
#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/authored_system_writer.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

constexpr uint64_t kSol = 10477373803ull;

void BM_AuthoredRead(benchmark::State& state) {
  BlockBuilder block;
  const uint32_t root = standin::WriteAuthoredSystem(standin::StandInSol(), &block);
  const std::vector<uint8_t> bytes = standin::SlottedBytes(block);
  // The image is new in each pass, so no read starts from an earlier one's records.
  for (auto _ : state) {
    AuthoredSystemImage image;
    oStringA error;
    benchmark::DoNotOptimize(image.Read(AuthoredBlockOver(bytes.data(), bytes.size(), root), &error));
  }
}
BENCHMARK(BM_AuthoredRead)->Unit(benchmark::kMicrosecond);

void BM_AuthoredSol(benchmark::State& state) {
  if (ResourceArena::Start(512) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no resource arena");
    return;
  }
  {
    standin::StandInWorld world;
    GenerationWorld generation;
    std::string error;
    if (!world.Build(STANDIN_GALAXY_SOURCE, {}, &error) ||
        !generation.Start(world, STANDIN_GENERATOR_DATA_ROOT, &error)) {
      state.SkipWithError(error.c_str());
    } else {
      BlockBuilder block;
      const uint32_t root = standin::WriteAuthoredSystem(standin::StandInSol(), &block);
      const std::vector<uint8_t> bytes = standin::SlottedBytes(block);
      AuthoredSystemImage image;
      oStringA readError;
      if (!image.Read(AuthoredBlockOver(bytes.data(), bytes.size(), root), &readError)) {
        state.SkipWithError(readError.Text());
      } else {
        generation.SetAuthoredSystem("Sol", image.System());
        const uint32_t level = static_cast<uint32_t>(state.range(0));
        generation.Time(SystemAddress(kSol), level);  // warms the cells
        for (auto _ : state) {
          const double seconds = generation.Time(SystemAddress(kSol), level);
          if (seconds < 0) state.SkipWithError("Sol did not become ready");
          state.SetIterationTime(seconds);
        }
        // The image is declared after the generation and so is destroyed before it; the system is
        // taken back here while the image still exists.
        generation.SetAuthoredSystem("Sol", nullptr);
      }
    }
  }
  ResourceArena::Stop();
}
// With manual time the result is what Time returned, passed on through SetIterationTime. The
// arguments 1 and 2 arrive as the level in state.range(0).
BENCHMARK(BM_AuthoredSol)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
