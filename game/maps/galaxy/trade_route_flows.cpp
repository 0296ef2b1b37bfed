#include "game/maps/galaxy/trade_route_flows.h"

#include <algorithm>
#include <cmath>

#include "game/interfaces/player_options.h"
#include "game/interfaces/trade_route_cache.h"

namespace {

// The largest value below 1 a float holds.
constexpr float kBelowOne = 0.99999994f;

float UnitOf(uint32_t x) { return std::min(static_cast<float>(x) / 4294967296.0f, kBelowOne); }

}  // namespace

// --- Filters ------------------------------------------------------------------

void TradeRouteFilters::Configure(const TradeRouteCategoryConfig* categories, uint32_t categoryCount,
                                  const TradeRouteCommodityConfig* commodities, uint32_t commodityCount,
                                  const IPlayerOptions* options) {
  categories_.clear();
  commodities_.clear();
  commodityIndex_.ClearNodes();
  names_.clear();
  const oStringA categorySection(kCategorySection);
  const oStringA commoditySection(kCommoditySection);
  for (uint32_t i = 0; i < categoryCount; ++i) {
    TradeCategory category;
    category.config = &categories[i];
    const oStringA name(categories[i].name != nullptr ? categories[i].name : "");
    category.enabled = options == nullptr || options->GetVisibilityFlag(categorySection, name, true);
    categories_.push_back(std::move(category));
  }
  for (uint32_t i = 0; i < commodityCount; ++i) {
    TradeCommodity commodity;
    commodity.config = &commodities[i];
    const oStringA name(commodities[i].name != nullptr ? commodities[i].name : "");
    commodity.enabled = options == nullptr || options->GetVisibilityFlag(commoditySection, name, true);
    const int32_t category = commodities[i].category;
    if (category >= 0 && static_cast<uint32_t>(category) < categories_.size()) {
      categories_[static_cast<size_t>(category)].commodities.push_back(i);
    }
    names_.emplace_back(name);
    if (auto* node = commodityIndex_.FindOrInsert(names_.back().Handle())) node->value = i;
    commodities_.push_back(commodity);
  }
}

bool TradeRouteFilters::SetCategoryEnabled(uint32_t index, bool enabled, IPlayerOptions* options) {
  if (index >= categories_.size()) return false;
  TradeCategory& category = categories_[index];
  category.enabled = enabled;
  if (options != nullptr) {
    options->SetVisibilityFlag(oStringA(kCategorySection), oStringA(category.config->name), enabled, true);
  }
  return true;
}

bool TradeRouteFilters::SetCommodityEnabled(uint32_t index, bool enabled, IPlayerOptions* options) {
  if (index >= commodities_.size()) return false;
  TradeCommodity& commodity = commodities_[index];
  commodity.enabled = enabled;
  if (options != nullptr) {
    options->SetVisibilityFlag(oStringA(kCommoditySection), oStringA(commodity.config->name), enabled, true);
  }
  return true;
}

int32_t TradeRouteFilters::CommodityOf(const oSymbol& name) const {
  if (name.IsEmpty() || !name.IsValid()) return -1;
  const auto* node = commodityIndex_.Find(name.Handle());
  return node != nullptr ? static_cast<int32_t>(node->value) : -1;
}

int32_t TradeRouteFilters::CategoryOf(uint32_t commodity) const {
  if (commodity >= commodities_.size()) return -1;
  const int32_t category = commodities_[commodity].config->category;
  return category >= 0 && static_cast<uint32_t>(category) < categories_.size() ? category : -1;
}

bool TradeRouteFilters::IsShown(uint32_t commodity) const {
  const int32_t category = CategoryOf(commodity);
  return category >= 0 && commodities_[commodity].enabled && categories_[static_cast<size_t>(category)].enabled;
}

float TradeRouteFilters::EnabledFraction() const {
  if (commodities_.empty()) return 0.0f;
  uint32_t shown = 0;
  for (uint32_t i = 0; i < commodities_.size(); ++i) shown += IsShown(i) ? 1u : 0u;
  return static_cast<float>(shown) / static_cast<float>(commodities_.size());
}

// --- Flows ---------------------------------------------------------------------

void RouteFlowKeyWords(const RouteFlowKey& key, uint32_t words[5]) {
  words[0] = static_cast<uint32_t>(key.origin);
  words[1] = static_cast<uint32_t>(key.origin >> 32);
  words[2] = static_cast<uint32_t>(key.destination);
  words[3] = static_cast<uint32_t>(key.destination >> 32);
  words[4] = static_cast<uint32_t>(key.category);
}

uint32_t RouteFlowKeyTraits::Hash(const RouteFlowKey& key) {
  return HashUInt64(HashUInt64(key.origin) ^ (static_cast<uint64_t>(HashUInt64(key.destination)) << 32) ^
                    HashUInt32(static_cast<uint32_t>(key.category)));
}

bool TradeRouteFlows::Rebuild(const ITradeRouteCache& cache, const TradeRouteFilters& filters) {
  const uint32_t generation = cache.GetGeneration();
  if (generation != seenGeneration_) rebuildNeeded_ = true;
  if (!rebuildNeeded_) return false;
  seenGeneration_ = generation;
  rebuildNeeded_ = false;
  flows_.clear();
  // The origins' sums by hash while they are summed: a table walk per route
  // instead of a tree descent (the tree keeps its nodes where they are).
  origins_.ClearNodes();
  // The few commodities of the routes, by symbol handle, as they were met
  // (a symbol held by a route stays valid through the walk).
  struct Known {
    uint32_t handle;
    int32_t commodity;
  };
  Known known[32];
  uint32_t knownCount = 0;
  for (TradeRouteIterator it = cache.BeginRoutes(); it != cache.EndRoutes(); ++it) {
    const TradeRouteEntry& route = *it;
    int32_t commodity = -1;
    const uint32_t handle = route.key.commodity.Handle();
    uint32_t k = 0;
    while (k < knownCount && known[k].handle != handle) ++k;
    if (k < knownCount) {
      commodity = known[k].commodity;
    } else {
      commodity = filters.CommodityOf(route.key.commodity);
      if (handle != 0 && knownCount < 32) known[knownCount++] = Known{handle, commodity};
    }
    if (commodity < 0 || !filters.IsShown(static_cast<uint32_t>(commodity))) continue;
    const float reverse = cache.GetRouteAmount(route.key.to, route.key.from, route.key.commodity);
    if (!(route.amount - reverse > 0.0f)) continue;
    const RouteFlowKey key{route.key.from, route.key.to, filters.CategoryOf(static_cast<uint32_t>(commodity))};
    auto* origin = origins_.FindOrInsert(route.key.from);
    if (origin == nullptr) continue;
    if (origin->value == nullptr) origin->value = &flows_[route.key.from];
    if (auto* node = origin->value->FindOrInsert(key)) node->value += route.amount;
  }
  origins_.ClearNodes();
  Prune(kMaxFlowsPerOrigin);
  return true;
}

void TradeRouteFlows::Prune(uint32_t limit) {
  if (limit == 0) return;
  std::vector<float> largest;
  for (auto& [origin, sums] : flows_) {
    if (sums.Count() <= limit) continue;
    largest.assign(limit, 0.0f);  // descending
    for (auto* node = sums.First(); node != nullptr; node = sums.Next(node)) {
      if (!(node->value > largest.back())) continue;
      uint32_t i = limit - 1;
      while (i > 0 && node->value > largest[i - 1]) {
        largest[i] = largest[i - 1];
        --i;
      }
      largest[i] = node->value;
    }
    const float threshold = largest.back();
    dropped_.clear();
    uint32_t kept = 0;
    for (auto* node = sums.First(); node != nullptr; node = sums.Next(node)) {
      if (node->value < threshold) {
        dropped_.push_back(node->key);
      } else if (node->value == threshold && kept >= limit) {
        dropped_.push_back(node->key);
      } else {
        ++kept;
      }
    }
    for (const RouteFlowKey& key : dropped_) sums.Erase(key);
  }
}

// --- Particles -----------------------------------------------------------------

uint32_t RouteParticleSeed(const RouteFlowKey& key) {
  uint32_t words[5];
  RouteFlowKeyWords(key, words);
  uint32_t h = 0;
  for (uint32_t word : words) {
    h = (h + word) * 1025u;
    h ^= h >> 6;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h != 0 ? h : 1u;
}

uint32_t RouteXorshift(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void DrawRouteParticle(RouteParticle& particle) {
  uint32_t state = RouteParticleSeed(particle.key);
  float values[3];
  for (float& value : values) value = UnitOf(RouteXorshift(state) - 1u);
  particle.offset[0] = 2.0f * values[2] - 1.0f;
  particle.offset[1] = 2.0f * values[1] - 1.0f;
  particle.offset[2] = 2.0f * values[0] - 1.0f;
  particle.phase = UnitOf(RouteXorshift(state));
}

const RouteParticle* TradeRouteParticles::Find(const RouteFlowKey& key) const {
  const auto* node = particles_.Find(key);
  return node != nullptr ? &node->value : nullptr;
}

uint32_t TradeRouteParticles::MarkerCount(const RouteParticle& particle, float segmentLength, int32_t baseCount) {
  const float dx = particle.destination[0] - particle.origin[0];
  const float dy = particle.destination[1] - particle.origin[1];
  const float dz = particle.destination[2] - particle.origin[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A length of 0 or less (or NaN) leaves only the base count.
  const double segments = segmentLength > 0.0f ? std::ceil(distance / segmentLength) : 0.0;
  const double count = (std::isfinite(segments) ? segments : 0.0) + baseCount;
  return static_cast<uint32_t>(std::clamp(count, static_cast<double>(kMinMarkers), static_cast<double>(kMaxMarkers)));
}

void TradeRouteParticles::Update(const TradeRouteFlows& flows, const TradeRouteFilters& filters,
                                 const std::vector<Star>& stars, const float focus[3], float radius,
                                 const DestinationLookup& destinations) {
  if (flows.IsEmpty()) {
    particles_.ClearNodes();
    return;
  }
  for (auto* node = particles_.First(); node != nullptr; node = particles_.Next(node)) node->value.alive = false;
  for (const Star& star : stars) {
    const auto origin = flows.Flows().find(star.id);
    if (origin == flows.Flows().end()) continue;
    const float dx = star.position[0] - focus[0];
    const float dy = star.position[1] - focus[1];
    const float dz = star.position[2] - focus[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float fade = distance > radius ? std::max(0.0f, 1.0f - (distance - radius) / kFadeDistance) : 1.0f;
    const RouteFlowSums& sums = origin->second;
    for (auto* flow = sums.First(); flow != nullptr; flow = sums.Next(flow)) {
      const float width = flow->value * 1.2f + 0.3f;
      auto* node = particles_.Find(flow->key);
      if (node != nullptr) {
        RouteParticle& particle = node->value;
        particle.alive = true;
        particle.width = width;
        particle.alpha = (fade + particle.alpha) * 0.5f;
        continue;
      }
      node = particles_.FindOrInsert(flow->key);
      if (node == nullptr) continue;
      RouteParticle& particle = node->value;
      particle.key = flow->key;
      for (int i = 0; i < 3; ++i) particle.origin[i] = star.position[i];
      particle.width = width;
      const int32_t category = flow->key.category;
      particle.cell = category >= 0 && static_cast<uint32_t>(category) < filters.Categories().size()
                          ? filters.Categories()[static_cast<size_t>(category)].config->atlasCell
                          : 0;
      particle.alive = true;
      particle.awaitingDestination = true;
      particle.alpha = 0.0f;
      DrawRouteParticle(particle);
    }
  }
  std::vector<RouteFlowKey> gone;
  for (auto* node = particles_.First(); node != nullptr; node = particles_.Next(node)) {
    RouteParticle& particle = node->value;
    if (!particle.alive) {
      gone.push_back(node->key);
      continue;
    }
    if (particle.awaitingDestination && destinations &&
        destinations(particle.key.destination, particle.origin, particle.destination)) {
      particle.awaitingDestination = false;
    }
  }
  for (const RouteFlowKey& key : gone) particles_.Erase(key);
}
