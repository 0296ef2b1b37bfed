/*
 * Decides which economies a site gets and how many people live there. ChooseEconomy weighs the
 * system's two economies against the site's category weights through a score table.
 * ShareSettlement builds such a site for each station from the body it orbits, runs the choice and
 * stores the result in the station. The metadata is only read; what changes are the stations, the
 * caller's running total and the bonus passed by pointer.
 */
#include "galaxy/stargen/settlement.h"

#include "galaxy/generator/sorts.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/site_record.h"
#include "src/core/platform/engine_assert.h"

namespace {

// Non-zero entries of the economy score table by category.
struct ScoreEntry {
  uint8_t economy;
  int16_t score;
};
// The rows are sparse: an economy that is not listed scores 0 in Find. EconomyScore(0, 20) gives
// 100 and EconomyScore(0, 3) gives 0.
constexpr ScoreEntry kCategory0[] = {{5, 1}, {8, 1}, {14, 1}, {15, 5}, {20, 100}};
constexpr ScoreEntry kCategory1[] = {{3, 100}, {5, 1},  {8, 1},  {9, 2},  {10, 2}, {11, 2}, {13, 1},
                                     {14, 5},  {15, 5}, {16, 1}, {17, 1}, {19, 1}, {20, 5}, {21, 1}};
constexpr ScoreEntry kCategory2[] = {{4, 1}, {6, 1}, {12, 100}, {13, 1}, {15, 5}, {20, 1}};
constexpr ScoreEntry kCategory3[] = {{2, 5},  {4, 3},  {6, 3},  {7, 4},  {8, 1}, {9, 1},
                                     {10, 1}, {11, 1}, {13, 1}, {15, 1}, {18, 1}};

template <size_t N>
int32_t Find(const ScoreEntry (&row)[N], uint32_t economy) {
  for (const ScoreEntry& e : row) {
    if (e.economy == economy) return e.score;
  }
  return 0;
}

}  // namespace

int32_t EconomyScore(uint32_t category, uint32_t economy) {
  switch (category) {
    case 0:
      return Find(kCategory0, economy);
    case 1:
      return Find(kCategory1, economy);
    case 2:
      return Find(kCategory2, economy);
    case 3:
      return Find(kCategory3, economy);
    default:
      return 0;
  }
}

EconomyChoice ChooseEconomy(const SystemMetaData& metadata, const SiteRecord& site, WideFloat* bonus,
                            const WideFloat& referenceWeight, const WideFloat& totalWeight, uint64_t total, uint8_t g,
                            uint8_t h) {
  ENGINE_ASSERT(bonus != nullptr);
  EconomyChoice choice;
  // The test keeps a zero total weight out of the division; the population then stays 0.
  if (WideFloat::Greater(totalWeight, WideFloatZero)) {
    choice.population = static_cast<uint64_t>(
        WideFloat::Multiply(WideFloat::Divide(site.shareWeight, totalWeight), WideFloat::FromUInt64(total, 0))
            .ToInt64());
  }
  // Mantissa and exponent are compared field by field, so just the identical weight matches, not
  // one that is merely close.
  if (referenceWeight.mantissa == site.shareWeight.mantissa && referenceWeight.exponent == site.shareWeight.exponent) {
    WideFloat p = WideFloat::FromUInt64(choice.population, 0);
    // With g = 4 and h = 2 the population is divided by 4. With g = 1 and h = 4 it is multiplied
    // by 1 - 3/16, so 1600 becomes about 1300.
    if (h < g) {
      p = WideFloat::Divide(p, WideFloat::FromInt(g, 0));
    } else {
      // 1 - 3g / (4h).
      const WideFloat cut = WideFloat::Divide(WideFloat::FromInt(3 * g, 0), WideFloat::FromInt(4 * h, 0));
      p = WideFloat::Multiply(p, WideFloat::Subtract(WideFloatOne, cut));
    }
    choice.population = static_cast<uint64_t>(p.ToInt64());
  }

  // Each weight carries its category through the sort, since the score lookup below still needs
  // it.
  CategoryWeight ranked[4];
  for (int32_t c = 0; c < 4; ++c) ranked[c] = {c, site.categoryWeights[c]};
  SortCategoryWeights(ranked, ranked + 4);

  const uint32_t primary = metadata.primaryEconomy;
  const uint32_t secondary = metadata.secondaryEconomy;
  WideFloat sp;
  WideFloat sq;
  for (int32_t r = 0; r < 4; ++r) {
    const uint32_t category = static_cast<uint32_t>(ranked[r].category);
    // The place after the sort scales the term by 1, 1/2, 1/3 or 1/4. A score of 100 with weight
    // 25 adds 2500 in the first place and 1250 in the second.
    const WideFloat rank = WideFloat::FromRatio<0>(1, r + 1);
    sp = WideFloat::Add(
        sp, WideFloat::Multiply(
                WideFloat::Multiply(WideFloat::FromInt(EconomyScore(category, primary), 0), ranked[r].weight), rank));
    sq = WideFloat::Add(
        sq, WideFloat::Multiply(
                WideFloat::Multiply(WideFloat::FromInt(EconomyScore(category, secondary), 0), ranked[r].weight), rank));
  }
  // The bonus favours the primary economy alone and is applied once, to the finished sum.
  sp = WideFloat::Multiply(sp, *bonus);
  // Neither economy scored. Leaving here avoids dividing by a zero sum below; the population is
  // kept and the bonus is not used up.
  if (sp.mantissa == 0 && sp.exponent == 0 && sq.mantissa == 0 && sq.exponent == 0) {
    choice.economy = kEconomyNone;
    choice.secondaryEconomy = kEconomyNone;
    choice.share = 0;
    return choice;
  }
  const WideFloat nineTenths = WideFloat::FromRatio<0>(9, 10);
  const WideFloat sum = WideFloat::Add(sp, sq);
  const bool primaryWins = WideFloat::GreaterOrEqual(sp, sq);
  // The winner's part of both scores. Scores of 300 and 100 give 0.75, stored as about 75 percent;
  // 950 and 50 give 0.95, which passes nine tenths and makes the winner the sole economy at 100.
  const WideFloat f = WideFloat::Divide(primaryWins ? sp : sq, sum);
  choice.economy = primaryWins ? primary : secondary;
  if (WideFloat::Greater(f, nineTenths)) {
    choice.secondaryEconomy = kEconomyNone;
    choice.share = 100;
  } else {
    choice.secondaryEconomy = primaryWins ? secondary : primary;
    choice.share = static_cast<uint8_t>(WideFloat::Multiply(WideFloat::FromInt(100, 0), f).ToInt());
  }
  // A bonus of 4 goes to 2 and then to 1 over two wins; a bonus of 1 or less is left alone.
  if (primaryWins && WideFloat::Greater(*bonus, WideFloatOne)) {
    const WideFloat half = WideFloat::Divide(*bonus, WideFloat::FromInt(2, 0));
    *bonus = WideFloat::Greater(half, WideFloatOne) ? half : WideFloatOne;
  }
  return choice;
}

bool AuthoredPlanetIsSettled(const PlanetData& planet) {
  // Settled ground unless its record's settlement flag is set.
  return planet.authored != nullptr && planet.authored->settlementFlag == 0;
}

void ShareSettlement(const SystemMetaData* metadata, StationData* const* stations, uint32_t count,
                     uint64_t* settlementTotal) {
  ENGINE_ASSERT(settlementTotal != nullptr);
  if (metadata == nullptr || count == 0) return;
  // The stations together get a third of the population, and the division drops the remainder:
  // 10000 people and 3 stations give 10000 / 9 = 1111 each. The product is taken in 64 bits so
  // that a large count cannot wrap.
  const uint64_t share = metadata->population / (3 * uint64_t{count});
  for (uint32_t i = 0; i < count; ++i) {
    StationData* station = stations[i];
    station->population = share;
    *settlementTotal += share;
    const BodyNode* node = station->owner;
    const GenNode* orbit = node != nullptr ? node->parent : nullptr;
    // The kinds are checked before the cast to BodyNode. A station that fails here keeps its
    // people but gets no economies.
    if (orbit == nullptr || orbit->kind != kNodeOrbit || orbit->parent == nullptr || orbit->parent->kind != kNodeBody) {
      continue;
    }
    const BodyNode* primary = static_cast<const BodyNode*>(orbit->parent);
    SiteRecord site;
    site.categoryWeights[0] = primary->score.values[5];
    const BodyData* data = primary->data;
    const bool settled = data != nullptr && data->kind == kBodyDataPlanet &&
                         AuthoredPlanetIsSettled(*static_cast<const PlanetData*>(data));
    site.categoryWeights[1] = settled ? WideFloat::FromInt(25, 0) : WideFloatZero;
    // A zero score is replaced by one half, so this category still has a say.
    site.categoryWeights[3] =
        primary->score.values[4].IsZero() ? WideFloat::FromRatio<0>(1, 2) : primary->score.values[4];
    // Set anew for each station, so one station's win does not weaken the bonus of the next.
    WideFloat bonus = WideFloat::FromInt(4, 0);
    // Only the economies are wanted: a total of 0 makes the population 0, and h = 1 keeps the
    // divisor 4h from being zero.
    EconomyChoice choice = ChooseEconomy(*metadata, site, &bonus, WideFloatOne, WideFloatOne, 0, 0, 1);
    // The result is None when neither economy scores for this body.
    if (choice.economy == kEconomyUnknown || choice.economy == kEconomyNone) {
      choice.economy = metadata->primaryEconomy;
      choice.share = 100;
    }
    station->information.economy = static_cast<uint8_t>(choice.economy);
    station->information.secondaryEconomy = static_cast<uint8_t>(choice.secondaryEconomy);
    station->information.economyShare = choice.share;
  }
}
