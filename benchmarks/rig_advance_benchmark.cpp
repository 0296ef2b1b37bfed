// Rig advance: 200 rigs of 20 parts, each part hung on an output of the root
// and moved by three drivers (an input rotation, a spin and an
// oscillation), against a plain loop that composes the same matrices and
// turns and moves them the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/kinematics/bone_drivers.h"
#include "game/kinematics/kinematic_rig_model.h"
#include "game/kinematics/krig_resource.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/rigwriter/rig_writer.h"

namespace rig_advance_benchmark {

// Times a frame step of many small rigs in two ways. RigBench compiles the generated source,
// places the block in the resource arena and builds all the models from that one block, and the
// first benchmark then calls Advance on each. The second keeps its own flat array of parts and
// repeats the arithmetic by hand with the same constants. Both report parts per second, so the gap
// between them is the cost of the rig machinery.
constexpr int kRigs = 200;
constexpr int kParts = 20;

// The rig source: a root with 19 outputs, a part on each.
std::string RigSource() {
  // The same three drivers go on the root and on every part. The plain loop repeats their numbers
  // (30, 0.5 and 20) and their order, so a change here needs the same change there.
  std::string drivers =
      "<Driver type=\"InputRotate\" input=\"Deploy\" axis=\"Right\" a=\"0\" b=\"90\"/>"
      "<Driver type=\"Spin\" axis=\"Up\" a=\"30\"/>"
      "<Driver type=\"Oscillate\" axis=\"Forward\" a=\"0\" b=\"0.5\" speed=\"20\"/>";
  std::string source = "<Rigs><KRig name=\"Bench\"><Node name=\"Root\">";
  for (int i = 1; i < kParts; ++i) source += "<Output name=\"M" + std::to_string(i) + "\"/>";
  source += drivers;
  for (int i = 1; i < kParts; ++i) {
    source += "<Node name=\"P" + std::to_string(i) + "\" attachOutput=\"M" + std::to_string(i) +
              "\" attachPart=\"Root\">" + drivers + "</Node>";
  }
  return source + "</Node></KRig></Rigs>";
}

struct RigBench {
  // Any failing step returns early with `ready` still false. The object counts as constructed all
  // the same, so the destructor runs and undoes what was started.
  RigBench() {
    oSymbolTable::Acquire();
    ResourceArena::Start(64);
    std::vector<RigBlock> blocks;
    std::string error;
    if (!CompileRigBlocks(RigSource(), &blocks, &error) || blocks.empty()) return;
    block = PlaceRigBlock(blocks[0]);
    const uint32_t size = static_cast<uint32_t>(blocks[0].bytes.size());
    if (block == 0 || !CheckKRig(block, block, size, &error)) return;
    const auto* root = static_cast<const KRigRoot*>(ResourceArena::Get()->PointerAt(block));
    for (int i = 0; i < kRigs; ++i) {
      rigs.push_back(std::make_unique<KinematicRigModel>(root, KinematicRigModel::kRendersModels));
      if (!rigs.back()->Build()) return;
      // Gives each rig a slightly different input, from 0.5 for the first to 0.699 for the last.
      // The plain loop fills `inputs` with the same values.
      if (float* deploy = rigs.back()->GetInput("Deploy", false)) *deploy = 0.5f + 0.001f * static_cast<float>(i);
    }
    ready = true;
  }
  ~RigBench() {
    // The rigs were built on a root that lies inside the block, so they go before the block is
    // freed, and the block goes before the arena stops.
    rigs.clear();
    if (block != 0) FreeRigBlock(block);
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  uint32_t block = 0;
  std::vector<std::unique_ptr<KinematicRigModel>> rigs;
  bool ready = false;
};

void BM_AdvanceTwoHundredRigs(benchmark::State& state) {
  RigBench bench;
  if (!bench.ready) {
    state.SkipWithError("the rig did not build");
    return;
  }
  for (auto _ : state) {
    for (const auto& rig : bench.rigs) rig->Advance(1.0f / 60.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRigs * kParts);
}
BENCHMARK(BM_AdvanceTwoHundredRigs);

// The same work written out: each part's attach matrix composed with its
// parent's world matrix, turned by the input, spun and moved.
void BM_PlainLoopComposingTheSameMatrices(benchmark::State& state) {
  struct Part {
    oMatrix44 local = oMatrix44::Identity();
    int parent = -1;
    float spin = 0.0f;
    float phase = 0.0f;
    bool rising = true;
    oMatrix44 world = oMatrix44::Identity();
  };
  std::vector<Part> parts(static_cast<size_t>(kRigs) * kParts);
  std::vector<float> inputs(kRigs);
  for (int r = 0; r < kRigs; ++r) {
    inputs[r] = 0.5f + 0.001f * static_cast<float>(r);
    for (int p = 1; p < kParts; ++p) {
      // Parts lie rig by rig, with the root in slot 0: part 3 of rig 2 is at 2 * 20 + 3 = 43 and
      // its parent at 40.
      Part& part = parts[static_cast<size_t>(r) * kParts + p];
      part.parent = r * kParts;
      part.local.translation = oVector4(static_cast<float>(p), 0.0f, 0.0f, 1.0f);
    }
  }
  // Per step of 1/60 s, the spin advances by about 0.052 radians (a full turn in 120 steps) and
  // the phase by about 0.011 (0 to 1 in 90 steps).
  const float dt = 1.0f / 60.0f, spinRate = 30.0f * 6.2831853f / 60.0f, rate = 2.0f * 20.0f / 60.0f;
  for (auto _ : state) {
    for (int r = 0; r < kRigs; ++r) {
      for (int p = 0; p < kParts; ++p) {
        Part& part = parts[static_cast<size_t>(r) * kParts + p];
        // The root comes first in each rig, so its children read the world matrix of this step and
        // not of the last one.
        oMatrix44 pose = part.parent < 0 ? oMatrix44::Identity() : RowProduct(part.local, parts[part.parent].world);
        kinematic_axis::Rotate(kinematic_axis::kRight, inputs[r], pose);
        part.spin += dt * spinRate;
        // One subtraction is enough, because a step is far smaller than a full turn.
        if (part.spin >= 6.2831853f) part.spin -= 6.2831853f;
        kinematic_axis::Rotate(kinematic_axis::kUp, part.spin, pose);
        // The move and the turning tests use the phase from before this step. The phase is not
        // clamped, so it overshoots an end by about one step before it comes back.
        const float start = part.phase;
        kinematic_axis::Translate(kinematic_axis::kForward, start * 0.5f, pose);
        part.phase += part.rising ? dt * rate : -dt * rate;
        if (part.rising && start >= 1.0f) part.rising = false;
        if (!part.rising && start <= 0.0f) part.rising = true;
        part.world = pose;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRigs * kParts);
}
BENCHMARK(BM_PlainLoopComposingTheSameMatrices);

}  // namespace rig_advance_benchmark
