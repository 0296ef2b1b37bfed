/*
 * Times the generation of star systems stage by stage and formats the result as text. BenchStages
 * runs each address through TimeStages, which drives a SystemGenerator by hand through
 * preparation, evolution, settling, completion, final stage and emission, reading the clock around
 * each. The stages hand their state on in the generator and its body tree, so they must run in
 * that order. LongestCall measures something else: it lets GenerateStaged do the whole work under
 * a budget and keeps the slowest call. Times are held in seconds and turned into microseconds only
 * when printed.
 */
#include "tools/galaxydump/stage_bench.h"
#include "tools/galaxydump/dump_text.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "galaxy/stargen/evolution_outcome.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "tools/galaxydump/system_dump.h"

namespace {

using dump_text::Quantile;

using Clock = std::chrono::steady_clock;

// kStages is the number of stages and sizes the arrays below. A new stage goes before it, with its
// name at the same place in kStageNames.
enum Stage { kPrepare, kEvolution, kSettling, kCompletion, kFinal, kEmission, kStages };
const char* const kStageNames[kStages] = {"stage 0", "evolution", "settling", "completion", "final stage", "emission"};

// One system's measurement. generated stays false unless emission was reached, and BenchStages
// then drops the whole record, so a partly filled one never enters the figures.
struct StageTiming {
  bool generated = false;
  double seconds[kStages] = {};
  uint64_t discSteps = 0;
  uint64_t twisterDraws = 0;
  uint64_t minstdSteps = 0;
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The stages of GenerateStaged, one after the other, each timed.
StageTiming TimeStages(GenerationWorld& world, SystemAddress address) {
  StageTiming t;
  uint32_t keyLow, keyHigh;
  GenerationWorld::DefaultKey(address, &keyLow, &keyHigh);
  SystemRequestRef request = world.Request(address);
  StarSystem system(world.Services(), request, 0);
  SystemGenerator gen(world.Services(), request, &system, kGenerationFull, keyLow, keyHigh);
  // The later stages are called one by one below, so the generator itself is told to stop after
  // the evolution.
  gen.stopAfterEvolution = true;
  auto start = Clock::now();
  bool prepared = false;
  // Preparation may take several calls. The cap keeps a system that never gets prepared from
  // hanging the bench; it then returns with generated still false.
  for (int call = 0; call < 100000 && !prepared && !gen.Abandoned(); ++call) prepared = gen.Prepare();
  t.seconds[kPrepare] = Since(start);
  if (!prepared || gen.root == nullptr) return t;
  start = Clock::now();
  // A budget of 1e30 seconds is unlimited in practice, so the time measured is the evolution's own
  // work.
  bool done = false;
  while (!done && !gen.Abandoned()) done = gen.Evolve(1e30f);
  t.seconds[kEvolution] = Since(start);
  if (gen.Abandoned() || gen.root == nullptr) return t;
  start = Clock::now();
  // The outcome is drawn after the evolution and before Settle, which reads it. Its cost counts as
  // settling, as does that of BuildSatellites.
  const EvolutionOutcome outcome = gen.DrawEvolutionOutcome();
  gen.root->Settle(gen, &outcome);
  if (!gen.Abandoned()) gen.root->BuildSatellites(gen);
  t.seconds[kSettling] = Since(start);
  if (gen.Abandoned()) return t;
  start = Clock::now();
  if (gen.authored != nullptr) gen.root->CheckAuthored(gen);
  GenNode* replacement = nullptr;
  // A true result ends the measurement with nothing generated. Otherwise Finalise may hand back
  // another node to take the root's place.
  if (gen.root->Finalise(gen, &replacement)) return t;
  if (replacement != nullptr) {
    // The generator's root pointer is replaced right after the old root is deleted, and the new
    // root's parent is cleared because it now heads the tree.
    delete gen.root;
    gen.root = replacement;
    gen.root->parent = nullptr;
  }
  t.seconds[kCompletion] = Since(start);
  start = Clock::now();
  gen.FinalStage();
  t.seconds[kFinal] = Since(start);
  start = Clock::now();
  EmitCounters counters;
  gen.root->Emit(gen, nullptr, &system, system.DisplayName(), &counters, 0);
  t.seconds[kEmission] = Since(start);
  t.generated = true;
  t.discSteps = gen.discSteps[0] + gen.discSteps[1] + gen.discSteps[2];
  t.twisterDraws = gen.twisterDraws;
  t.minstdSteps = gen.minstdSteps;
  system.Reset();
  return t;
}

// The longest single GenerateStaged call of a system generated with the
// budget per call.
double LongestCall(GenerationWorld& world, SystemAddress address, float budgetSeconds) {
  uint32_t keyLow, keyHigh;
  GenerationWorld::DefaultKey(address, &keyLow, &keyHigh);
  SystemRequestRef request = world.Request(address);
  StarSystem system(world.Services(), request, 0);
  SystemGenerator gen(world.Services(), request, &system, kGenerationFull, keyLow, keyHigh);
  double longest = 0.0;
  // The finishing call is timed too, since the maximum is taken before the loop ends.
  for (int call = 0; call < 1000000; ++call) {
    const auto start = Clock::now();
    const bool done = gen.GenerateStaged(budgetSeconds);
    longest = std::max(longest, Since(start));
    if (done) break;
  }
  system.Reset();
  return longest;
}

double Mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

}  // namespace

// Two untimed passes come first, then one pass for the stage times and one for the longest calls.
// The stage figures cover only systems that were generated, while the longest calls cover every
// address, so the two can rest on different counts.
std::string BenchStages(GenerationWorld& world, const std::vector<uint64_t>& addresses, float budgetSeconds) {
  for (int pass = 0; pass < 2; ++pass) {
    for (uint64_t a : addresses) TimeStages(world, SystemAddress(a));
  }
  std::vector<double> totals, stages[kStages], steps, draws, minstd, longest;
  for (uint64_t a : addresses) {
    const StageTiming t = TimeStages(world, SystemAddress(a));
    if (!t.generated) continue;
    double total = 0.0;
    for (int s = 0; s < kStages; ++s) {
      stages[s].push_back(t.seconds[s]);
      total += t.seconds[s];
    }
    totals.push_back(total);
    steps.push_back(static_cast<double>(t.discSteps));
    draws.push_back(static_cast<double>(t.twisterDraws));
    minstd.push_back(static_cast<double>(t.minstdSteps));
  }
  for (uint64_t a : addresses) longest.push_back(LongestCall(world, SystemAddress(a), budgetSeconds));
  std::string out;
  char line[256];
  // Prints both counts: with 1000 addresses of which 990 were generated, the line reads "990 of
  // 1000".
  std::snprintf(line, sizeof line, "bench stages level 2 systems %zu of %zu: median %.1f us p99 %.1f us mean %.1f us\n",
                totals.size(), addresses.size(), Quantile(totals, 50) * 1e6, Quantile(totals, 99) * 1e6,
                Mean(totals) * 1e6);
  out += line;
  for (int s = 0; s < kStages; ++s) {
    std::snprintf(line, sizeof line, "  %-12s median %.1f us p99 %.1f us mean %.1f us\n", kStageNames[s],
                  Quantile(stages[s], 50) * 1e6, Quantile(stages[s], 99) * 1e6, Mean(stages[s]) * 1e6);
    out += line;
  }
  std::snprintf(line, sizeof line,
                "  disc steps per system median %.0f p99 %.0f mean %.1f; twister draws median %.0f mean %.1f; "
                "minstd steps mean %.1f\n",
                Quantile(steps, 50), Quantile(steps, 99), Mean(steps), Quantile(draws, 50), Mean(draws), Mean(minstd));
  out += line;
  std::snprintf(line, sizeof line,
                "  longest GenerateStaged call with a %.0f ms budget: max %.1f us p99 %.1f us median %.1f us\n",
                budgetSeconds * 1e3, Quantile(longest, 100) * 1e6, Quantile(longest, 99) * 1e6,
                Quantile(longest, 50) * 1e6);
  out += line;
  return out;
}
