// The final stage of a full system: the survey of the finished body tree
// (orbit zones, body scores, the qualifying planets and the first sites),
// the copy of its totals into the star system, the blend of qualifying
// planets towards their Earth-like targets, and the distribution steps.
#include "galaxy/stargen/final_stage.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generator/resonance_factors.h"
#include "galaxy/generatordata/authored_blend.h"
#include "galaxy/generatordata/planet_colours_interface.h"
#include "galaxy/generatordata/surface_equilibrium.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/uniform_draws.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/planet_completion.h"
#include "galaxy/stargen/settlement.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "src/core/platform/engine_assert.h"

namespace {

using W = WideFloat;

W SurveyMax(const W& a, const W& b) { return W::Less(a, b) ? b : a; }
W SurveyMin(const W& a, const W& b) { return W::Less(b, a) ? b : a; }

// Hands the state's random source to the Earth-similarity rating, so its draws belong to the
// state's one sequence.
class SurveyDraws final : public UniformDraws {
 public:
  explicit SurveyDraws(SystemGenerator& state) : state_(state) {}
  W Between(const W& lo, const W& hi) override { return state_.RandomBetween(lo, hi); }

 private:
  SystemGenerator& state_;
};

// The blend's surface factors are the greenhouse model's: the temperature
// factor and the gas total of the amounts being blended (which the blend
// divides the molar mass sum by, giving the mean molecular mass), with the
// surface pressure the model gives.
thread_local const MaterialAmounts* tBlendMaterials = nullptr;
thread_local W tBlendPressure;

// The blend's callback has no context argument, so the amounts and the pressure travel through the
// thread-local variables that BlendAndComplete sets around the call.
void GreenhouseSurfaceFactors(const W& relativeGravity, const W& relativeRadius, W* f1, W* f2) {
  ENGINE_ASSERT(tBlendMaterials != nullptr);
  GreenhouseFactor(tBlendMaterials, relativeGravity, relativeRadius, f1, f2, &tBlendPressure, WideFloatOne);
}

// The mantissa has 24 fractional bits: 134217728 / 2^24 is 8, times 10^2.
constexpr W kHotLimit{134217728, 2};  // 800 K

}  // namespace

// Slots 0 to 2 are listed as an entry when the value in slot 0 is above zero; slots 3 to 6 go into
// the four sums in either case. Call it once per node, as it also counts them.
void AddScore(SurveyTotals* totals, const BodyScore& score) {
  if (W::Greater(score.values[0], WideFloatZero)) {
    totals->scoreEntries.push_back(ScoreEntry{score.values[0], score.values[1], score.values[2]});
  }
  for (int i = 0; i < 4; ++i) totals->sums[i] = W::Add(totals->sums[i], score.values[3 + i]);
  ++totals->nodeCount;
}

WideFloat ResonanceInsideFactor() { return ResonanceFactors(2, 1).innerRatio; }
WideFloat ResonanceOutsideFactor() { return ResonanceFactors(2, 1).outerRatio; }

const SystemMetaData* SystemGenerator::FindMetaData() const {
  if (!request || services.metaData == nullptr) return nullptr;
  return services.metaData->FindMetaData(request.GetAddress().Value());
}

// The order matters. The survey fills the zones, sites, stations and qualifying planets that later
// steps read. Its totals are copied before the blend, so they describe the planets as surveyed.
void SystemGenerator::FinalStage() {
  const SystemMetaData* record = FindMetaData();
  std::vector<PlanetData*> qualifying;
  SurveyTotals totals;
  totals.Clear();
  if (root != nullptr) SurveyBodyTree(totals, &qualifying, root, nullptr);
  if (system != nullptr) {
    SurveyTotals& copy = system->MutableSurvey();
    copy.scoreEntries = totals.scoreEntries;
    // The survey writes no named entries: this empties the system's list.
    copy.namedEntries = totals.namedEntries;
    for (int i = 0; i < 4; ++i) copy.sums[i] = totals.sums[i];
    copy.nodeCount = totals.nodeCount;
  }
  if (record != nullptr && !record->shares.empty()) {
    // Shares pair with qualifying planets by position, in survey order, and surplus entries on
    // either side are ignored. 65535 stands for 1 and 32768 for about 0.5; a share of 0 leaves its
    // planet as it is.
    const size_t n = std::min(record->shares.size(), qualifying.size());
    for (size_t i = 0; i < n; ++i) {
      const W f = W::Divide(W::FromInt(record->shares[i], 0), W::FromInt(65535, 0));
      if (W::Greater(f, WideFloatZero)) BlendAndComplete(qualifying[i], f);
    }
  }
  ShareSettlement(record);
  FillSiteList(record);
  DistributePopulation(record);
  AssignJurisdiction(record);
}

// Blends the atmosphere in place by the fraction f, then recomputes what depends on it. False is
// the full result. True means that CompleteBody ended early: the atmosphere is blended, but the
// derived values and last word are not copied.
bool SystemGenerator::BlendAndComplete(PlanetData* body, const WideFloat& f) {
  ENGINE_ASSERT(body != nullptr);
  BodyAtmosphere& atmosphere = body->classRecord.atmosphere;
  W density, radius;
  body->GetDensityAndRadius(&density, &radius);
  // Points at the live amounts, so the callback reads what they hold when it is called. Both
  // variables must be set before the blend starts.
  tBlendMaterials = atmosphere.materials;
  tBlendPressure = atmosphere.surfacePressure;
  BlendAuthoredComposition(&atmosphere, body->Mass(), radius, body->description.targets, f, GreenhouseSurfaceFactors);
  atmosphere.surfacePressure = tBlendPressure;
  tBlendMaterials = nullptr;
  // The geology and the blended atmosphere are kept; class, figures and
  // colours follow from them.
  const GeologyState geology = body->classRecord.geology;
  const BodyAtmosphere blended = atmosphere;
  PlanetCompletion done;
  if (CompleteBody(*this, *body, &done, &geology, &blended)) return true;
  body->classRecord = done.classRecord;
  for (int i = 0; i < 8; ++i) body->derivedValues[i] = done.derived[i];
  body->lastWord = done.authored;
  return false;
}

// --- The survey ----------------------------------------------------------------------

void SystemGenerator::SurveyBodyTree(SurveyTotals& totals, std::vector<PlanetData*>* qualifying, GenNode* node,
                                     bool* parentBlocked) {
  // Visits a node's satellites before the node itself, and a pair's satellites before its members;
  // qualifying planets are numbered in that order. `blocked` is this node's flag and is handed to
  // its satellites. parentBlocked is the flag of the primary being orbited, passed unchanged
  // through orbits and pairs so that a station further down can close that primary's zone; it is
  // null at the root.
  ENGINE_ASSERT(node != nullptr);
  bool blocked = false;
  W inner, outer;
  W limit;
  const bool primary = node->kind == kNodeBody || node->kind == kNodeBinary;
  if (primary) {
    PrimaryNode* p = static_cast<PrimaryNode*>(node);
    const W ownMass = node->GetMass(false);
    // The radius at which a circular orbit is 30 km/s.
    const W fast = W::Divide(W::Multiply(GravitationalConstant, ownMass), W::FromInt(9, 8));
    // In metres: the zone starts at least 1000 km above the inner limit and no nearer than the 30
    // km/s orbit, about 1.5 x 10^11 for one solar mass.
    inner = SurveyMax(W::Add(p->GetInnerSatelliteLimit(), W::FromInt(1, 6)), fast);
    // The root has no parent to give a Hill radius and takes 1.49 x 10^14 m, just under 1000
    // astronomical units.
    limit = node->parent != nullptr ? node->parent->GetHillRadius(ownMass, node) : W::FromInt(149, 12);
    outer = SurveyMin(W::Multiply(WideFloatLiterals::k4, inner), limit);
    if (W::Less(inner, outer) && W::Greater(inner, WideFloatZero)) {
      const W tIn = node->EquilibriumTemperature(inner, WideFloatZero, WideFloatOne);
      const W tOut = node->EquilibriumTemperature(outer, WideFloatZero, WideFloatOne);
      W heating;
      node->AddAncestorHeating(WideFloatZero, WideFloatZero, WideFloatOne, &heating, nullptr);
      // Equilibrium temperature falls outwards, so an outer edge at the limit or above leaves no
      // usable part of the zone.
      if (W::GreaterOrEqual(W::Add(heating, tOut), kHotLimit)) {
        inner = WideFloatZero;
        outer = WideFloatZero;
      } else if (W::Greater(W::Add(heating, tIn), kHotLimit)) {
        inner = W::Multiply(outer, W::Sqrt(W::Divide(W::Add(heating, tOut), kHotLimit)));
        outer = SurveyMin(W::Multiply(WideFloatLiterals::k4, inner), limit);
      }
    }
    const W outside = ResonanceOutsideFactor();
    const W inside = ResonanceInsideFactor();
    for (uint32_t i = 0; i < p->satellites.count; ++i) {
      SatelliteNode* s = p->satellites[i];
      SurveyBodyTree(totals, qualifying, s, &blocked);
      // Taken anew for each satellite because the zone moves. In a zone of 1 to 4 the middle is
      // 2.5: a satellite at 2 pushes the start to about 3.2 and the end to four times that, up to
      // the limit; one at 3 pulls the end in to about 1.9. A raised start sets the end afresh, so
      // the order of the list matters.
      const W middle = W::Divide(W::Add(inner, outer), WideFloatLiterals::k2);
      if (W::Less(s->GetRadius(), middle)) {
        inner = SurveyMax(inner, W::Multiply(s->GetOuterEdge(), outside));
        outer = SurveyMin(W::Multiply(WideFloatLiterals::k4, inner), limit);
      } else {
        outer = SurveyMin(outer, W::Multiply(s->GetInnerEdge(), inside));
      }
    }
    // A zone emptied by the heat is 0 to 0, which the decimal comparison
    // does not order (two zeros compare false): it is empty all the same.
    if (!W::Less(inner, outer)) blocked = true;
  } else {
    blocked = true;
  }

  BodyScore score{};
  switch (node->kind) {
    case kNodeBody: {
      BodyNode* body = static_cast<BodyNode*>(node);
      if (!blocked) zones.push_back(OrbitZone{node, inner, outer});
      ScoreBody(score, qualifying, body->data, parentBlocked);
      const W& value = score.values[0];
      const W& firstWeight = score.values[5];
      const W& secondWeight = score.values[4];
      if (!blocked && (W::Greater(firstWeight, WideFloatZero) || W::Greater(secondWeight, WideFloatZero) ||
                       W::Greater(value, WideFloatZero))) {
        SiteRecord site;
        site.body = body->data;
        site.innerRadius = inner;
        site.outerRadius = outer;
        site.categoryWeights[0] = firstWeight;
        site.categoryWeights[3] = secondWeight;
        site.shareWeight = score.values[6];
        // ScoreBody has just counted a qualifying planet, so the counter less one is its
        // zero-based number: the third gets 2.
        if (W::Greater(value, WideFloatZero)) site.qualifyingIndex = static_cast<int32_t>(qualifyingCounter) - 1;
        sites.push_back(site);
      }
      break;
    }
    case kNodeBinary: {
      BinaryNode* pair = static_cast<BinaryNode*>(node);
      // The members get the flag of the primary that the pair orbits, not the pair's own.
      if (pair->first != nullptr) SurveyBodyTree(totals, qualifying, pair->first, parentBlocked);
      if (pair->second != nullptr) SurveyBodyTree(totals, qualifying, pair->second, parentBlocked);
      break;
    }
    case kNodeOrbit: {
      OrbitNode* orbit = static_cast<OrbitNode*>(node);
      for (GenNode* member : {orbit->payload, orbit->leadingTrojan, orbit->trailingTrojan}) {
        if (member != nullptr) SurveyBodyTree(totals, qualifying, member, parentBlocked);
      }
      break;
    }
    case kNodeDisc: {
      const uint32_t t = static_cast<DiscNode*>(node)->classBlock[0];
      if (t == 1 || t == 2) {
        score.values[4] = W::Add(score.values[4], WideFloatOne);
      } else if (t == 3) {
        score.values[4] = W::Add(score.values[4], WideFloatLiterals::k5);
      }
      break;
    }
    default:
      break;
  }
  node->score = score;
  AddScore(&totals, score);
}

// Fills the score slots and registers the body on the way: stations in the station list,
// qualifying planets in the caller's list and the counter. A second call for the same body would
// register it twice. Slot 3 is not written.
void SystemGenerator::ScoreBody(BodyScore& score, std::vector<PlanetData*>* qualifying, BodyData* body,
                                bool* parentBlocked) {
  ENGINE_ASSERT(body != nullptr);
  W& value = score.values[0];
  W& grade = score.values[1];
  W& capacity = score.values[2];
  W& secondWeight = score.values[4];
  W& firstWeight = score.values[5];
  W& thirdWeight = score.values[6];
  switch (body->kind) {
    case kBodyDataStar: {
      // The low six bits decide: 25 to 39 add 15, 40 to 43 add 25, and other codes add nothing.
      const uint32_t code = static_cast<StarBodyData*>(body)->star.Kind() & 63u;
      if (code >= 25 && code <= 39) {
        firstWeight = W::Add(firstWeight, W::FromInt(15, 0));
      } else if (code >= 40 && code <= 43) {
        firstWeight = W::Add(firstWeight, W::FromInt(25, 0));
      }
      break;
    }
    case kBodyDataStation: {
      StationData* station = static_cast<StationData*>(body);
      stations.push_back(station);
      station->listed = 1;
      // A station's parent zone is not used.
      if (parentBlocked != nullptr) *parentBlocked = true;
      break;
    }
    case kBodyDataPlanet: {
      PlanetData* planet = static_cast<PlanetData*>(body);
      SurveyDraws draws(*this);
      W density, radius;
      planet->GetDensityAndRadius(&density, &radius);
      BodyAtmosphere& atmosphere = planet->classRecord.atmosphere;
      // Must come first: the value, the flags and the water target used by SettlementCapacity are
      // read from the description passed here.
      const bool qualifies = RateEarthSimilarity(draws, atmosphere, planet->classRecord.geology, planet->IsAuthored(),
                                                 planet->composition, radius, planet->description);
      value = planet->description.value;
      // Bit 0 outranks bit 1: both set give 1, bit 1 alone gives 0.75, and neither leaves 0.
      if ((planet->description.flags & 1u) != 0) {
        grade = WideFloatOne;
      } else if ((planet->description.flags & 2u) != 0) {
        grade = WideFloatLiterals::k0p75;
      }
      // Settles an undecided atmosphere after the rating: Earth-like gives 0, otherwise a value
      // above zero gives 1, and with neither it stays undecided.
      if (atmosphere.state == BodyAtmosphere::kStateUndecided) {
        if (atmosphere.earthlike != 0) {
          atmosphere.state = 0;
        } else if (W::Greater(value, WideFloatZero)) {
          atmosphere.state = 1;
        }
      }
      if (qualifies) {
        // Counter and list grow together here, which is what lets a site's qualifying index refer
        // to a place in the list.
        ++qualifyingCounter;
        capacity = W::Add(capacity, SettlementCapacity(planet, true));
        if (qualifying != nullptr) qualifying->push_back(planet);
      }
      switch (planet->classRecord.planetClass) {
        case 0:
        case 1:
          firstWeight = W::Add(firstWeight, W::FromInt(25, 0));
          break;
        case 2:
          firstWeight = W::Add(firstWeight, W::FromInt(35, 0));
          break;
        case 3:
        case 4:
          secondWeight =
              W::Add(secondWeight, planet->classRecord.planetClass == 3 ? W::FromInt(10, 0) : WideFloatLiterals::k5);
          if (!qualifies) thirdWeight = W::Add(thirdWeight, density);
          break;
        case 12:
          secondWeight = W::Add(secondWeight, WideFloatOne);
          break;
        case 13:
          secondWeight = W::Add(secondWeight, WideFloatLiterals::k5);
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}

WideFloat SystemGenerator::SettlementCapacity(PlanetData* body, bool enabled) {
  if (!enabled || body == nullptr) return WideFloatZero;
  W density, radius;
  body->GetDensityAndRadius(&density, &radius);
  const W r = W::Divide(radius, EarthRadius);
  const W s = W::Multiply(r, r);
  const W water = body->description.targets[eMaterials_Water].surface;
  const W q = W::Divide(W::Divide(W::Multiply(water, EarthAtmosphereMass), EarthOceanMass), s);
  const W fall = W::Pow(EulerE, W::Multiply(W::Ln(W::FromRatio<0>(3, 10)), q));
  const W capacity = W::Divide(W::Multiply(W::Multiply(W::FromInt(5, 9), s), fall), W::FromRatio<0>(3, 10));
  const SystemMetaData* record = FindMetaData();
  if (record != nullptr && record->population != 0 && services.planetColours != nullptr) {
    const float squared = static_cast<float>(std::ldexp(static_cast<double>(s.mantissa), -24) *
                                             std::pow(10.0, static_cast<double>(s.exponent)));
    float lights[4];
    services.planetColours->SettlementLights(static_cast<uint64_t>(capacity.ToInt64()), squared, lights);
  }
  return capacity;
}

// --- Distribution --------------------------------------------------------------------

void SystemGenerator::ShareSettlement(const SystemMetaData* record) {
  ::ShareSettlement(record, stations.data(), static_cast<uint32_t>(stations.size()), &settlementTotal);
}

// Tops up the sites from the open zones until there is one per station entry, taking zones in
// turn: 5 entries, 2 sites and 2 zones add sites in zones 0, 1 and 0. The test for empty zones
// also protects zones[0] and the modulo below.
void SystemGenerator::FillSiteList(const SystemMetaData* record) {
  if (record == nullptr || record->population == 0 || zones.empty()) return;
  // The wanted number of sites is the number of the record's station
  // entries. Full counts are compared: the list may already hold more.
  const size_t wanted = record->stations.size();
  if (sites.size() >= wanted) return;
  // Fixed before the loop because sites grows inside it; the test above keeps the unsigned
  // difference from wrapping.
  const size_t n = wanted - sites.size();
  size_t c = 0;
  for (size_t k = 0; k < n; ++k) {
    const OrbitZone& zone = zones[c];
    if (!W::Less(zone.innerRadius, zone.outerRadius)) return;
    SiteRecord site;
    const GenNode* node = zone.node;
    site.body = node != nullptr && node->kind == kNodeBody ? static_cast<const BodyNode*>(node)->data : nullptr;
    site.categoryWeights[0] = WideFloatZero;
    // A mantissa of 2^24 is the number 1, so the added site has weight in category 3 and none in
    // category 0.
    site.categoryWeights[3] = W{16777216, 0};
    site.shareWeight = W::FromUInt32(10000, 0);
    site.innerRadius = zone.innerRadius;
    site.outerRadius = zone.outerRadius;
    sites.push_back(site);
    c = (c + 1) % zones.size();
  }
}
