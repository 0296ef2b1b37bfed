#include "tools/galaxydump/evolution_dump.h"
#include "tools/galaxydump/dump_text.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "tools/galaxydump/system_dump.h"

namespace {

using dump_text::Quantile;
using dump_text::Raw;

void Composition(std::string* out, const MassTypeComposition& c) {
  for (int k = 0; k < eMassTypes_Count; ++k) Raw(out, MassTypeName(k), c.mass[k]);
}

void Indent(std::string* out, uint32_t depth) { out->append(size_t(depth) * 2, ' '); }

void DumpNode(std::string* out, const GenNode* node, uint32_t depth, const char* role);

void DumpPrimary(std::string* out, const PrimaryNode* p, uint32_t depth) {
  const AccretionDisc& d = p->disc;
  if (d.active != 0) {
    Indent(out, depth + 1);
    char text[96];
    std::snprintf(text, sizeof text, "disc state %d rings %u", d.state, d.ringCount);
    *out += text;
    Raw(out, "elapsed", d.elapsed);
    Raw(out, "inner", d.innerRadius);
    Raw(out, "outer", d.outerRadius);
    Composition(out, d.TotalComposition());
    *out += "\n";
  }
  for (uint32_t i = 0; i < p->satellites.count; ++i) DumpNode(out, p->satellites[i], depth + 1, "satellite");
}

void DumpNode(std::string* out, const GenNode* node, uint32_t depth, const char* role) {
  if (node == nullptr) return;
  Indent(out, depth);
  *out += role;
  switch (node->kind) {
    case kNodeBody: {
      const BodyNode* body = static_cast<const BodyNode*>(node);
      char text[32];
      std::snprintf(text, sizeof text, " body %u", body->data->kind);
      *out += text;
      Composition(out, body->data->composition);
      Raw(out, "spin", body->data->spinRate);
      Raw(out, "tilt", body->data->tilt);
      *out += "\n";
      DumpPrimary(out, body, depth);
      break;
    }
    case kNodeBinary: {
      const BinaryNode* pair = static_cast<const BinaryNode*>(node);
      *out += " binary";
      Raw(out, "a", pair->pairOrbit.semiMajorAxis);
      Raw(out, "e", pair->pairOrbit.eccentricity);
      *out += "\n";
      DumpNode(out, pair->first, depth + 1, "first");
      DumpNode(out, pair->second, depth + 1, "second");
      DumpPrimary(out, pair, depth);
      break;
    }
    case kNodeOrbit: {
      const OrbitNode* orbit = static_cast<const OrbitNode*>(node);
      const OrbitElements& e = orbit->elements;
      *out += " orbit";
      Raw(out, "a", e.semiMajorAxis);
      Raw(out, "e", e.eccentricity);
      Raw(out, "phase", e.phaseAngle);
      Raw(out, "mean", e.meanAnomaly);
      Raw(out, "inc", e.inclination);
      Raw(out, "node", e.nodeAngle);
      *out += "\n";
      DumpNode(out, orbit->payload, depth + 1, "payload");
      DumpNode(out, orbit->leadingTrojan, depth + 1, "leading");
      DumpNode(out, orbit->trailingTrojan, depth + 1, "trailing");
      break;
    }
    default: {
      const DiscNode* disc = static_cast<const DiscNode*>(node);
      *out += disc->isBelt != 0 ? " belt" : " ring";
      Raw(out, "inner", disc->innerRadius);
      Raw(out, "outer", disc->outerRadius);
      Raw(out, "thickness", disc->thickness);
      Composition(out, disc->composition);
      *out += " clusters=" + std::to_string(disc->clusterCount);
      *out += "\n";
      break;
    }
  }
}

}  // namespace

namespace {

std::string DumpTree(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                     float budgetSeconds, bool settled) {
  SystemGenerator gen(world.Services(), world.Request(address), nullptr, kGenerationFull, keyLow, keyHigh);
  gen.stopAfterEvolution = !settled;
  char line[256];
  bool prepared = false;
  for (int call = 0; call < 100000 && !prepared && !gen.Abandoned(); ++call) prepared = gen.Prepare();
  if (!prepared) {
    std::snprintf(line, sizeof line, "system %" PRIu64 ": not prepared\n", address.Value());
    return line;
  }
  const float budget = budgetSeconds < 0 ? 1e30f : budgetSeconds;
  uint64_t calls = 0;
  bool done = false;
  while (!done && !gen.Abandoned()) {
    done = gen.Evolve(budget);
    ++calls;
  }
  std::snprintf(line, sizeof line,
                "system %" PRIu64 " %s time=%d:%d steps gas=%" PRIu64 " growth=%" PRIu64 " late=%" PRIu64
                " draws %" PRIu64 " minstd %" PRIu64 "%s\n",
                address.Value(), settled ? "settled" : "evolved", gen.simulatedTime.mantissa,
                gen.simulatedTime.exponent, gen.discSteps[0], gen.discSteps[1], gen.discSteps[2], gen.twisterDraws,
                gen.minstdSteps, gen.Abandoned() ? " abandoned" : "");
  std::string out = line;
  Raw(&out, "age", gen.systemAge);
  out += "\n";
  DumpNode(&out, gen.root, 0, "root");
  return out;
}

}  // namespace

std::string DumpEvolvedSystem(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                              float budgetSeconds) {
  return DumpTree(world, address, keyLow, keyHigh, budgetSeconds, false);
}

std::string DumpSettledSystem(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                              float budgetSeconds) {
  return DumpTree(world, address, keyLow, keyHigh, budgetSeconds, true);
}

namespace {

struct EvolutionTiming {
  double seconds = 0;  // the Evolve calls only
  uint64_t steps[3] = {0, 0, 0};
  double stateSeconds[3] = {0, 0, 0};
  bool prepared = false;
};

// One system's evolution; budget 0 shares each call's time among the disc
// steps that call took, by state.
EvolutionTiming TimeEvolution(GenerationWorld& world, SystemAddress address, bool stepwise) {
  EvolutionTiming timing;
  uint32_t keyLow, keyHigh;
  GenerationWorld::DefaultKey(address, &keyLow, &keyHigh);
  SystemGenerator gen(world.Services(), world.Request(address), nullptr, kGenerationFull, keyLow, keyHigh);
  gen.stopAfterEvolution = true;
  for (int call = 0; call < 100000 && !timing.prepared && !gen.Abandoned(); ++call) timing.prepared = gen.Prepare();
  if (!timing.prepared) return timing;
  bool done = false;
  while (!done && !gen.Abandoned()) {
    uint64_t before[3] = {gen.discSteps[0], gen.discSteps[1], gen.discSteps[2]};
    const auto start = std::chrono::steady_clock::now();
    done = gen.Evolve(stepwise ? 0.0f : 1e30f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timing.seconds += seconds;
    uint64_t taken = 0;
    for (int s = 0; s < 3; ++s) taken += gen.discSteps[s] - before[s];
    for (int s = 0; s < 3 && taken != 0; ++s) {
      timing.stateSeconds[s] +=
          seconds * static_cast<double>(gen.discSteps[s] - before[s]) / static_cast<double>(taken);
    }
  }
  for (int s = 0; s < 3; ++s) timing.steps[s] = gen.discSteps[s];
  return timing;
}

}  // namespace

std::string BenchEvolution(GenerationWorld& world, const std::vector<uint64_t>& addresses) {
  for (int pass = 0; pass < 2; ++pass) {
    for (uint64_t a : addresses) TimeEvolution(world, SystemAddress(a), false);
  }
  std::vector<double> times, stepCounts;
  uint64_t unprepared = 0, steps[3] = {0, 0, 0};
  for (uint64_t a : addresses) {
    const EvolutionTiming t = TimeEvolution(world, SystemAddress(a), false);
    if (!t.prepared) {
      ++unprepared;
      continue;
    }
    times.push_back(t.seconds);
    stepCounts.push_back(static_cast<double>(t.steps[0] + t.steps[1] + t.steps[2]));
  }
  double stateSeconds[3] = {0, 0, 0};
  for (uint64_t a : addresses) {
    const EvolutionTiming t = TimeEvolution(world, SystemAddress(a), true);
    for (int s = 0; s < 3; ++s) {
      stateSeconds[s] += t.stateSeconds[s];
      steps[s] += t.steps[s];
    }
  }
  double total = 0;
  for (double t : times) total += t;
  double meanSteps = 0;
  for (double c : stepCounts) meanSteps += c;
  if (!stepCounts.empty()) meanSteps /= static_cast<double>(stepCounts.size());
  char text[640];
  std::snprintf(text, sizeof text,
                "bench evolution systems %zu (not prepared %" PRIu64
                ") median %.1f us p99 %.1f us mean %.1f us\n"
                "disc steps per system median %.0f p99 %.0f mean %.1f\n"
                "us per disc step gas %.2f (%" PRIu64 " steps) growth %.2f (%" PRIu64 ") late %.2f (%" PRIu64 ")\n",
                times.size(), unprepared, Quantile(times, 50) * 1e6, Quantile(times, 99) * 1e6,
                times.empty() ? 0.0 : total / static_cast<double>(times.size()) * 1e6, Quantile(stepCounts, 50),
                Quantile(stepCounts, 99), meanSteps, steps[0] ? stateSeconds[0] / steps[0] * 1e6 : 0.0, steps[0],
                steps[1] ? stateSeconds[1] / steps[1] * 1e6 : 0.0, steps[1],
                steps[2] ? stateSeconds[2] / steps[2] * 1e6 : 0.0, steps[2]);
  return text;
}
