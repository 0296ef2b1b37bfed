// Settlement shares and station economies: ChooseEconomy scores the 22
// economies for a site's four body categories, with a bonus for the
// system's primary economy, and gives the site's population; ShareSettlement
// gives every station already in the body tree an equal part of the
// system's settlement count and chooses its economies.
//
// Used by the job that drives a generation state (the bonus persists over
// the calls of one placement step). A null record or an empty station list
// leaves everything as it was; a zero total weight gives population 0.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

class PlanetData;
class StationData;
struct SiteRecord;
struct SystemMetaData;

// Economy codes the choice treats apart.
inline constexpr uint32_t kEconomyUnknown = 0;
inline constexpr uint32_t kEconomyNone = 1;

struct EconomyChoice {
  uint64_t population = 0;
  uint32_t economy = kEconomyNone;
  uint32_t secondaryEconomy = kEconomyNone;
  uint8_t share = 0;  // percent
};

// The score of `economy` (0..21) for a body category (0..3); 0 outside.
int32_t EconomyScore(uint32_t category, uint32_t economy);

// The site's population (its share weight over totalWeight of `total`,
// adjusted by g and h when referenceWeight is exactly its share weight) and
// its economies: the metadata's primary wins ties; the bonus halves (down to
// 1) each time the primary wins.
EconomyChoice ChooseEconomy(const SystemMetaData& metadata, const SiteRecord& site, WideFloat* bonus,
                            const WideFloat& referenceWeight, const WideFloat& totalWeight, uint64_t total, uint8_t g,
                            uint8_t h);

// Whether an authored planet counts as settled ground (category 1 weight
// 25): authored, and its record's settlement flag clear.
bool AuthoredPlanetIsSettled(const PlanetData& planet);

// Gives each station count / (3 x stations) people (added to *settlementTotal)
// and, for a station that orbits a body, economies from that body's
// scores; a chosen Unknown or None becomes the primary economy at 100 %.
void ShareSettlement(const SystemMetaData* metadata, StationData* const* stations, uint32_t count,
                     uint64_t* settlementTotal);
