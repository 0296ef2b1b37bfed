/*
 * Generates one system from its address and key, completes its planets and prints the values they
 * end up with. DumpCompletedSystem drives the generator through Prepare and Evolve; CompleteNode
 * then walks the node tree, and DumpPlanet completes and prints each planet on the way. The walk
 * is more than a printout: each completion is handed the same generator, so the visiting order
 * belongs to the result and must not change.
 */
#include "tools/galaxydump/completion_dump.h"
#include "tools/galaxydump/dump_text.h"

#include <cinttypes>
#include <cstdio>

#include "galaxy/generatordata/body_descriptions.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "tools/galaxydump/system_dump.h"

namespace {

using dump_text::Raw;

// The buffer cuts what does not fit: a value takes up to 20 characters, which leaves 41 for the
// name.
void Number(std::string* out, const char* name, long long v) {
  char text[64];
  std::snprintf(text, sizeof text, " %s=%lld", name, v);
  *out += text;
}

void Text(std::string* out, const char* name, const oStringA& text) {
  *out += "    ";
  *out += name;
  *out += " \"";
  *out += text.Text();
  *out += "\"\n";
}

// Nine significant digits are enough to give a float back exactly, so dumps can be compared as
// text without losing small differences.
void Vector(std::string* out, const char* name, const RenderVector& v) {
  char text[160];
  std::snprintf(text, sizeof text, " %s=%.9g,%.9g,%.9g,%.9g", name, v.x, v.y, v.z, v.w);
  *out += text;
}

// Prints the first count values, with 17 digits, enough to give a double back exactly; commas go
// before each value but the first.
void Slot(std::string* out, const char* name, const RenderSlot& s, int count) {
  char text[96];
  std::snprintf(text, sizeof text, " %s=", name);
  *out += text;
  for (int k = 0; k < count; ++k) {
    std::snprintf(text, sizeof text, k == 0 ? "%.17g" : ",%.17g", s.value[k]);
    *out += text;
  }
}

}  // namespace

// The three flags are printed first, then only the blocks whose flag is set, so unfilled values
// don't reach the dump. A planet with both giant and surface set gets both blocks.
void AppendRenderValues(std::string* out, const PlanetRenderValues& v) {
  *out += "  render";
  Number(out, "giant", v.giantFilled);
  Number(out, "surface", v.surfaceFilled);
  Number(out, "atmosphere", v.atmosphereFilled);
  if (v.giantFilled != 0) {
    const GiantRenderBlock& g = v.giantBlock;
    *out += "\n";
    for (int band = 0; band < 7; ++band) {
      char text[64];
      std::snprintf(text, sizeof text, "    band %d t=%.9g", band, g.BandTemperature(band));
      *out += text;
      Slot(out, "colour", g.BandColour(band), 4);
      *out += "\n";
    }
    *out += "    params";
    for (int k = 0; k < 10; ++k) {
      char text[48];
      std::snprintf(text, sizeof text, " %.17g", g.Param(k));
      *out += text;
    }
    *out += "\n   ";
    Slot(out, "mean", g.meanColour, 4);
    Slot(out, "chroma", g.baseChroma, 4);
  }
  // The atmosphere's colour, class and thickness are printed under the surface flag; the
  // atmosphere flag itself opens no block.
  if (v.surfaceFilled != 0) {
    *out += "\n   ";
    Vector(out, "surfaceTone", v.surfaceTone);
    Vector(out, "surfaceTone2", v.surfaceTone2);
    Vector(out, "classTone", v.classTone);
    Vector(out, "ocean", v.oceanLevel);
    Vector(out, "melt", v.meltLevel);
    Vector(out, "liquid", v.liquidLevel);
    *out += "\n   ";
    Vector(out, "atmosphereColour", v.atmosphereColour);
    Number(out, "atmosphereClass", v.atmosphereClass);
    Number(out, "thickness", v.atmosphereThickness);
    Number(out, "topMaterial", v.topSurfaceMaterial);
  }
  *out += "\n";
}

namespace {

void DumpPlanet(std::string* out, SystemGenerator& gen, PlanetData& planet, uint32_t index) {
  char text[96];
  std::snprintf(text, sizeof text, "planet %u", index);
  *out += text;
  // Printed before Complete and again after it as "evolved", so the dump shows what completion did
  // to the spin.
  Raw(out, "spin", planet.spinRate);
  // True means the planet was given up: its line ends here, and none of the values below, which
  // rely on a finished completion, are printed.
  if (planet.Complete(gen)) {
    *out += " given up\n";
    return;
  }
  Raw(out, "evolved", planet.spinRate);
  *out += "\n";
  const PlanetClassRecord& r = planet.classRecord;
  *out += "  class";
  Number(out, "planet", r.planetClass);
  Number(out, "thickness", r.atmosphereThickness);
  Number(out, "atmosphere", r.atmosphereClass);
  Number(out, "volcanism", r.volcanismStrength);
  Number(out, "volcanismClass", r.volcanismClass);
  Number(out, "locked", r.tidallyLocked);
  Raw(out, "gas", r.gasFraction);
  Raw(out, "ice", r.iceFraction);
  Raw(out, "rock", r.rockFraction);
  Raw(out, "metal", r.metalFraction);
  *out += "\n  derived";
  for (double v : planet.derivedValues) {
    std::snprintf(text, sizeof text, " %.17g", v);
    *out += text;
  }
  Number(out, "authored", planet.lastWord);
  *out += "\n";
  const GeologyState& g = r.geology;
  *out += "  geology";
  Number(out, "solid", g.hasSolidSurface);
  Raw(out, "heat", g.internalHeatIndex);
  Raw(out, "totalHeat", g.totalHeatIndex);
  Raw(out, "moment", g.magneticMoment);
  Raw(out, "magnetosphere", g.magnetosphereRadius);
  Raw(out, "internalT", g.internalTemperature);
  *out += "\n";
  for (uint32_t m = 0; m < MaterialStateArray::kCount; ++m) {
    const MaterialState& s = g.materials.entries[m];
    std::snprintf(text, sizeof text, "    material %u phase=%d major=%u", m, s.phase, s.isMajor);
    *out += text;
    Raw(out, "activity", s.activity);
    Raw(out, "vaporisation", s.vaporisation);
    Raw(out, "primary", s.primaryAmount);
    Raw(out, "secondary", s.secondaryAmount);
    *out += "\n";
  }
  const BodyAtmosphere& a = r.atmosphere;
  *out += "  atmosphere";
  Raw(out, "equilibriumT", a.equilibriumTemperature);
  Raw(out, "surfaceT", a.surfaceTemperature);
  Raw(out, "pressure", a.surfacePressure);
  Raw(out, "scaleHeight", a.scaleHeight);
  Number(out, "liquid", a.liquidFlags);
  Raw(out, "ocean", a.oceanMeasure);
  Number(out, "state", a.state);
  Number(out, "earthlike", a.earthlike);
  *out += "\n";
  for (uint32_t m = 0; m < 13; ++m) {
    const MaterialAmounts& amounts = a.materials[m];
    std::snprintf(text, sizeof text, "    amount %u", m);
    *out += text;
    Raw(out, "gas", amounts.gas);
    Raw(out, "surface", amounts.surface);
    Raw(out, "total", amounts.total);
    *out += "\n";
  }
  AppendRenderValues(out, planet.render);
  // The descriptions are worked out from the class record, so they stand next to the raw values
  // that led to them.
  Text(out, "type", DescribePlanetType(r));
  Text(out, "atmosphere", DescribeAtmosphere(r));
  Text(out, "volcanism", DescribeVolcanism(r));
  Text(out, "description", DescribePlanet(r));
}

// Planets in the order the final pruning pass reaches them: a body before
// its satellites, the members of a pair before the pair's satellites, an
// orbit's payload before its leading and trailing companions.
void CompleteNode(std::string* out, SystemGenerator& gen, GenNode* node, uint32_t* index) {
  // Empty places in the tree are legal here, which lets the callers below pass companions and pair
  // members on without testing them.
  if (node == nullptr) return;
  switch (node->kind) {
    case kNodeBody: {
      BodyNode* body = static_cast<BodyNode*>(node);
      // Only planets take a number. It is used up before the dump, so a planet that is given up
      // still counts; a body of another kind prints nothing, but its satellites are visited all
      // the same.
      if (body->data->kind == kBodyDataPlanet) DumpPlanet(out, gen, *static_cast<PlanetData*>(body->data), (*index)++);
      for (uint32_t i = 0; i < body->satellites.count; ++i) CompleteNode(out, gen, body->satellites[i], index);
      break;
    }
    case kNodeBinary: {
      BinaryNode* pair = static_cast<BinaryNode*>(node);
      CompleteNode(out, gen, pair->first, index);
      CompleteNode(out, gen, pair->second, index);
      for (uint32_t i = 0; i < pair->satellites.count; ++i) CompleteNode(out, gen, pair->satellites[i], index);
      break;
    }
    case kNodeOrbit: {
      OrbitNode* orbit = static_cast<OrbitNode*>(node);
      CompleteNode(out, gen, orbit->payload, index);
      CompleteNode(out, gen, orbit->leadingTrojan, index);
      CompleteNode(out, gen, orbit->trailingTrojan, index);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Answers a summary line followed by the planets' text, or a single "not prepared" line when
// generation does not get that far.
std::string DumpCompletedSystem(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                                float budgetSeconds) {
  SystemGenerator gen(world.Services(), world.Request(address), nullptr, kGenerationFull, keyLow, keyHigh);
  char line[256];
  bool prepared = false;
  // Prepare works in steps and is called until it answers true; the cap of 100000 calls ends a
  // preparation that would not finish.
  for (int call = 0; call < 100000 && !prepared && !gen.Abandoned(); ++call) prepared = gen.Prepare();
  if (!prepared) {
    std::snprintf(line, sizeof line, "system %" PRIu64 ": not prepared\n", address.Value());
    return line;
  }
  // A negative budget means practically no limit; zero is passed on as it is.
  const float budget = budgetSeconds < 0 ? 1e30f : budgetSeconds;
  // The loop below has no cap on calls: it ends when Evolve answers true or the generator abandons
  // the system.
  bool done = false;
  while (!done && !gen.Abandoned()) done = gen.Evolve(budget);
  std::string out;
  uint32_t index = 0;
  // An abandoned system is not walked, so its summary shows planets=0.
  if (!gen.Abandoned()) CompleteNode(&out, gen, gen.root, &index);
  // Formatted after the walk, because completing planets settles the count and may move the draw
  // counters, but placed ahead of their text in the result.
  std::snprintf(line, sizeof line, "system %" PRIu64 " completed planets=%u draws %" PRIu64 " minstd %" PRIu64 "%s\n",
                address.Value(), index, gen.twisterDraws, gen.minstdSteps, gen.Abandoned() ? " abandoned" : "");
  return line + out;
}
