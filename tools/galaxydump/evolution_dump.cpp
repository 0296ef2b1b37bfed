#include "tools/galaxydump/evolution_dump.h"

#include <cinttypes>
#include <cstdio>

#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "tools/galaxydump/system_dump.h"

namespace {

void Raw(std::string* out, const char* name, const WideFloat& v) {
  char text[64];
  std::snprintf(text, sizeof text, " %s=%d:%d", name, v.mantissa, v.exponent);
  *out += text;
}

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
      *out += " belt";
      Raw(out, "inner", disc->innerRadius);
      Raw(out, "outer", disc->outerRadius);
      Composition(out, disc->composition);
      *out += "\n";
      break;
    }
  }
}

}  // namespace

std::string DumpEvolvedSystem(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                              float budgetSeconds) {
  SystemGenerator gen(world.Services(), world.Request(address), nullptr, kGenerationFull, keyLow, keyHigh);
  gen.stopAfterEvolution = true;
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
                "system %" PRIu64 " evolved time=%d:%d steps gas=%" PRIu64 " growth=%" PRIu64 " late=%" PRIu64
                " draws %" PRIu64 " minstd %" PRIu64 "%s\n",
                address.Value(), gen.simulatedTime.mantissa, gen.simulatedTime.exponent, gen.discSteps[0],
                gen.discSteps[1], gen.discSteps[2], gen.twisterDraws, gen.minstdSteps,
                gen.Abandoned() ? " abandoned" : "");
  std::string out = line;
  Raw(&out, "age", gen.systemAge);
  out += "\n";
  DumpNode(&out, gen.root, 0, "root");
  return out;
}
