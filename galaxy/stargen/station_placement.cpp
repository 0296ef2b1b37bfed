// The population step and the jurisdictions of the final stage: the
// system's authored stations are placed on the best of the surveyed sites
// (scored by the system's economies and the bodies' authored shares), then
// every site gets a jurisdiction record with a uniquely named station record
// and, when it has a station type, a station body on a new orbit drawn from
// the site's orbit zone.
#include <cinttypes>
#include <cstring>
#include <new>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/sorts.h"
#include "galaxy/generatordata/station_names_interface.h"
#include "galaxy/generatordata/station_placement_helpers.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/station_quant_table_interface.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/final_stage.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/settlement.h"
#include "galaxy/stargen/station_orbit.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/engine_assert.h"

namespace {

using W = WideFloat;

const W kPlacementThreeQuarters = WideFloatLiterals::k0p75;

// The 32 bytes of an authored station entry as a station information block.
void EntryBlock(const SystemStationEntry& e, uint8_t out[32]) {
  // Bytes 28 to 31 are not written below, so this clear is what gives them a value.
  std::memset(out, 0, 32);
  std::memcpy(out + 0, &e.index, 4);
  std::memcpy(out + 4, &e.value, 4);
  std::memcpy(out + 8, &e.id, 8);
  std::memcpy(out + 16, &e.value16, 8);
  out[24] = e.byte24;
  out[25] = e.primaryEconomy;
  out[26] = e.secondaryEconomy;
  out[27] = e.byte27;
}

uint64_t PlacementAddress(const SystemRequestRef& request) { return request ? request.GetAddress().Value() : 0; }

}  // namespace

void SystemGenerator::DistributePopulation(const SystemMetaData* record) {
  // Weights each site, walks the sites from heaviest to lightest, and gives each one it keeps the
  // next authored station. On return, sites holds only the kept ones, in that order.
  if (sites.empty()) return;
  if (record == nullptr || record->population == 0 || record->primaryEconomy == 0 || record->primaryEconomy == 1) {
    // With the list emptied, AssignJurisdiction returns at once, so such a system gets no
    // jurisdictions from its sites.
    sites.clear();
    return;
  }
  W w[4];
  EconomyWeights(record->primaryEconomy, record->secondaryEconomy, w);
  const bool agriculture = record->primaryEconomy == 3 || record->secondaryEconomy == 3;
  W sum, largest;
  for (SiteRecord& site : sites) {
    W* t = site.categoryWeights;
    // The economy weights are not in category order: categories 0, 1, 2 and 3 take w[3], w[1],
    // w[0] and w[2].
    t[0] = W::Multiply(t[0], w[3]);
    t[3] = W::Multiply(t[3], w[2]);
    if (site.qualifyingIndex != -1) {
      const uint32_t slot = static_cast<uint32_t>(site.qualifyingIndex);
      W u;
      // Shares are 16-bit fractions, 65535 being 1. A slot without a share counts as 1 with
      // economy 3 present and as 0 otherwise, which ends as t[1] = 25 or t[2] = 10.
      if (!record->shares.empty() && slot < record->shares.size()) {
        u = W::Divide(W::FromInt(record->shares[slot], 0), W::FromInt(65535, 0));
      } else {
        u = agriculture ? WideFloatOne : WideFloatZero;
      }
      if (W::Less(u, kPlacementThreeQuarters)) {
        t[2] = WideFloatLiterals::k10;
        t[1] = WideFloatZero;
      } else {
        // Above three quarters the weight moves from category 2 to category 1. A share of 0.9
        // gives h = 0.6, so t[2] = 4 and t[1] = 15; a share of 1 gives 0 and 25.
        const W h =
            W::Divide(W::Subtract(u, kPlacementThreeQuarters), W::Subtract(WideFloatOne, kPlacementThreeQuarters));
        t[2] = W::Multiply(WideFloatLiterals::k10, W::Subtract(WideFloatOne, h));
        t[1] = W::Multiply(W::FromInt(25, 0), h);
      }
    }
    t[2] = W::Multiply(t[2], w[0]);
    t[1] = W::Multiply(t[1], w[1]);
    site.shareWeight = W::Add(W::Add(W::Add(t[0], t[3]), t[2]), t[1]);
    sum = W::Add(sum, site.shareWeight);
    if (W::Greater(site.shareWeight, largest)) largest = site.shareWeight;
  }

  const uint64_t remaining = record->population - settlementTotal;
  const bool levelFlag = AllegianceLevelTest(*record, services.factionLookup);
  const StationCountLimits limits = StationCountsFor(remaining);
  // This is 2^(1 + target / 2), so a target of 4 gives 8.
  W bonus = W::Pow(WideFloatLiterals::k2,
                   W::Add(WideFloatOne, W::Divide(W::FromUInt32(limits.target, 0), WideFloatLiterals::k2)));
  // Entries already in stations count towards both the target and the apart limit before the first
  // site is tried.
  uint32_t apartCount = static_cast<uint32_t>(stations.size());
  uint32_t placed = apartCount;
  uint32_t otherCount = 0;
  uint64_t seed = PlacementAddress(request);
  W previous;

  // The heaviest sites must come first: the loop below stops at the first zero weight and at the
  // target, so whatever sorts last is what gets dropped.
  GeneratorSort(sites.data(), sites.data() + sites.size(),
                [](const SiteRecord& a, const SiteRecord& b) { return W::Greater(a.shareWeight, b.shareWeight); });
  // When no site has any weight, the first is raised to 4, one for each category. Otherwise the
  // zero-weight test below would end the walk before a single site was tried.
  if (sum.IsZero() && largest.IsZero()) {
    SiteRecord& first = sites.front();
    if (W::Less(first.shareWeight, WideFloatLiterals::k4)) first.shareWeight = WideFloatLiterals::k4;
    for (W& t : first.categoryWeights) {
      if (W::Less(t, WideFloatOne)) t = WideFloatOne;
    }
    sum = WideFloatLiterals::k4;
  }

  std::vector<SiteRecord> kept;
  kept.reserve(sites.size());
  size_t entry = 0;
  const bool restrictedAllowed = record->placementLevel < 60;
  for (SiteRecord& site : sites) {
    if (placed >= limits.target) break;
    if (site.shareWeight.IsZero()) break;
    bool apartBlocked = apartCount >= limits.apartLimit;
    bool otherBlocked = otherCount >= limits.otherLimit;
    // Until levelLimit is reached, only the kind counted apart may be picked, even past its own
    // limit. With levelLimit 1 and apartLimit 0, the first pick still has apartBlocked false.
    if (apartCount < limits.levelLimit) {
      otherBlocked = true;
      apartBlocked = false;
    }
    // Both counts only grow, so once both kinds are blocked no later site could get a station.
    if (apartBlocked && otherBlocked) break;
    // The bonus is handed over by address and previous holds the last weight that passed the
    // economy test, so each choice can depend on the sites before it. Changing the order of the
    // walk can change the results.
    const EconomyChoice choice = ChooseEconomy(*record, site, &bonus, previous, sum, remaining,
                                               static_cast<uint8_t>(placed), static_cast<uint8_t>(limits.target));
    if (choice.economy <= 1 && choice.secondaryEconomy <= 1) continue;
    // Set before the pick, so a site that finds no entry below still becomes the previous one.
    previous = site.shareWeight;

    IStationQuantTable::List found;
    const IStationQuantTable* table = services.stationQuant;
    if (table != nullptr) {
      table->FactionEntriesFor(record->faction, record->government, choice.economy, 0, levelFlag, &found);
      // The entries for the government alone are a fallback, asked for only when the faction has
      // none.
      if (found.empty()) table->EntriesFor(record->government, choice.economy, 0, levelFlag, &found);
    }
    int64_t picked = -1;
    if (!found.empty()) {
      // The pick gets a copy because it takes the list by address. The second try starts again
      // from the full list, this time with a population of 0.
      IStationQuantTable::List trial = found;
      picked = PickStationEntry(&trial, choice.population, seed, apartBlocked, otherBlocked, restrictedAllowed);
      if (picked < 0) {
        trial = found;
        picked = PickStationEntry(&trial, 0, seed, apartBlocked, otherBlocked, restrictedAllowed);
      }
    }
    if (picked < 0) continue;
    // The table cannot be null here, since picked is only set when it filled the found list.
    const StationQuantEntry* chosen = table->EntryById(static_cast<uint32_t>(picked));
    if (chosen != nullptr && chosen->kind == kStationKindCountedApart) {
      ++apartCount;
    } else {
      ++otherCount;
    }
    ++placed;
    // Each station placed takes the next number after the system's address, giving distinct seed
    // ids. A failed pick leaves the seed as it was for the next site.
    const uint64_t siteSeed = seed++;
    // The k-th site kept takes the k-th authored station. When the authored stations run out, the
    // walk ends and the current site is not kept.
    if (entry >= record->stations.size()) break;
    const SystemStationEntry& e = record->stations[entry++];
    site.factionId = record->faction;
    site.stationId = e.id;
    site.stationIndex = e.index;
    site.stationValue = e.value;
    site.stationValue64 = e.value16;
    site.stationBytes[0] = e.byte24;
    site.stationBytes[1] = e.primaryEconomy;
    site.stationBytes[2] = e.secondaryEconomy;
    site.stationBytes[3] = e.byte27;
    site.government = record->government;
    site.economy = choice.economy;
    site.secondaryEconomy = choice.secondaryEconomy;
    site.population = choice.population;
    site.seedId = siteSeed;
    site.stationType = static_cast<int16_t>(picked);
    kept.push_back(site);
  }
  sites.swap(kept);
}

namespace {

// The orbit of a new station: the three angle draws of a new orbit, then
// the node appended to the host's satellites. Null (logged) when no storage
// can be had; the generation goes on without the station.
OrbitNode* StationOrbit(SystemGenerator& gen, PrimaryNode* host, const W& radius) {
  // Each angle is drawn in its own statement to fix the order of the random draws; as constructor
  // arguments they could be evaluated in any order.
  const W n = gen.RandomBetween(NegativePi, Pi);
  const W m = gen.RandomBetween(WideFloatZero, TwoPi);
  const W p = gen.RandomBetween(WideFloatZero, TwoPi);
  OrbitNode* orbit = generator_pools::Make<OrbitNode>(OrbitElements(radius, WideFloatZero, p, m, WideFloatZero, n));
  if (orbit == nullptr) return nullptr;
  if (!host->AppendSatellite(orbit)) {
    // The host did not take the node, so it is still owned here.
    delete orbit;
    return nullptr;
  }
  return orbit;
}

}  // namespace

void SystemGenerator::AssignJurisdiction(const SystemMetaData* record) {
  // Each site with a body adds one jurisdiction, which owns the station record through its holder.
  // The station body built afterwards points at that same record.
  if (sites.empty()) return;
  jurisdictions.reserve(jurisdictions.size() + sites.size());
  // Shared by all the sites of this call, so each new name is checked against those already given.
  oHashSet<oStringA> used;
  const oStringA systemName = system != nullptr ? system->Name() : oStringA();
  const size_t authoredCount = record != nullptr ? record->stations.size() : 0;
  uint32_t i = 0;
  for (const SiteRecord& site : sites) {
    if (site.body == nullptr) continue;
    std::unique_ptr<StationRecordHolder> holder(new (std::nothrow) StationRecordHolder);
    if (holder == nullptr) {
      GeneratorLog("SystemGenerator %" PRIu64 ": no storage for a station record; the remaining sites get none",
                   PlacementAddress(request));
      return;
    }
    AuthoredStationRecord& station = holder->station;
    station.influenceRadius = 1000000.0f;
    station.size = 1000.0f;
    station.rotation[0] = 0.8f;
    station.rotation[1] = 0.0f;
    station.rotation[2] = 0.0f;
    JurisdictionRecord jurisdiction;
    jurisdiction.jurisdictionName = oStringA("Jurisdiction");
    jurisdiction.jurisdictionName.AppendCString(systemName.Text());
    const bool authoredSite = i < authoredCount;
    bool gaveUp = false;
    oStringA name;
    const IStationNames* names = services.stationNames;
    if (authoredSite) {
      const SystemStationEntry& block = record->stations[i];
      if (names != nullptr) {
        name = names->UniqueName(block.id, site.economy, site.secondaryEconomy, site.factionId, site.population, false,
                                 used, &gaveUp);
      }
      station.id = block.id;
      EntryBlock(block, station.information);
    } else {
      // The faction service answers identifiers by name only: the record's
      // faction text stays empty.
      if (names != nullptr) {
        name = names->UniqueName(site.seedId, site.economy, site.secondaryEconomy, site.factionId, site.population,
                                 false, used, &gaveUp);
      }
      station.id = site.seedId;
      const StationInformation blank;
      std::memcpy(station.information, &blank, sizeof blank);
    }
    used.FindOrInsert(name);
    jurisdiction.stationName = name;
    holder->name = name;
    // The text comes from the holder's copy because the local name ends with this iteration while
    // the record lives on.
    station.name = holder->name.Text();
    // The -1 test must come before the cast, which would turn it into identifier 4294967295.
    const StationQuantEntry* type = site.stationType != -1 && services.stationQuant != nullptr
                                        ? services.stationQuant->EntryById(static_cast<uint32_t>(site.stationType))
                                        : nullptr;
    if (type != nullptr) {
      holder->typeTexts[0] = type->name;
      holder->typeWords[0] = type->id;
      holder->typeWords[1] = type->kind;
    }
    station.texts[0] = holder->typeTexts[0].Text();
    station.texts[1] = holder->typeTexts[1].Text();
    // Moving the holder into the list does not move the record it points to. This pointer
    // therefore stays good for the station body, even when the list grows.
    StationRecordHolder* kept = holder.get();
    jurisdiction.holder = std::move(holder);
    jurisdictions.push_back(std::move(jurisdiction));

    if (site.stationType != -1) {
      PrimaryNode* host = site.body->owner;
      // Without a host the jurisdiction stays and only the body is left out. The index is advanced
      // by hand because the continue skips the increment at the end.
      if (host == nullptr) {
        ++i;
        continue;
      }
      StationData* data = generator_pools::Make<StationData>(&kept->station);
      BodyNode* node = data != nullptr ? generator_pools::Make<BodyNode>(*this, data) : nullptr;
      if (node == nullptr) {
        // No node has taken the data yet, so it is freed here; deleting null does nothing. Once
        // the node exists, the later failure path deletes the node alone.
        delete data;
        GeneratorLog("SystemGenerator %" PRIu64 ": no storage for a station body; the remaining sites get none",
                     PlacementAddress(request));
        return;
      }
      data->slot = static_cast<uint16_t>(site.stationType);
      data->population = site.population;
      // The radius depends only on the site's seed id and zone and uses none of the generator's
      // random numbers; the three angles do come from the generator.
      const W radius = StationOrbitRadius(site.seedId, site.innerRadius, site.outerRadius);
      OrbitNode* orbit = StationOrbit(*this, host, radius);
      if (orbit == nullptr) {
        delete node;
        GeneratorLog("SystemGenerator %" PRIu64 ": no storage for a station orbit; the remaining sites get none",
                     PlacementAddress(request));
        return;
      }
      // The link is set both ways: the orbit leads to the station body and the body back to its
      // orbit.
      orbit->payload = node;
      node->parent = orbit;
    }
    ++i;
  }
}
