// What the galaxy map's trade view shows of the trade routes the player
// bought: the commodity filters, the flows between stars and their
// animated ribbons.
//
// TradeRouteFilters holds the configured categories and commodities with
// their shown flags, read from and written through to the player's options
// (sections "categories" and "commodities", keyed by name, shown unless
// stored otherwise).
//
// TradeRouteFlows sums, per origin star, the routes whose commodity and
// category are shown and which carry more than their reverse route, into
// one flow per {origin, destination, category}; it rebuilds only when the
// cache's generation or a filter changed, and keeps the four largest flows
// of an origin (of equal sums at the smallest kept, the first in table
// order).
//
// TradeRouteParticles keeps one ribbon particle per flow of the stars near
// the map's focus: its width (sum x 1.2 + 0.3), an alpha that fades in by
// averaging with the star's fade, a random offset and phase drawn from a
// xorshift generator seeded by the flow's key, and the destination once a
// star within 20 light years is found.
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/text/symbol.h"

class IPlayerOptions;
class ITradeRouteCache;

struct TradeRouteCategoryConfig {
  const char* name;
  int32_t atlasCell;
};

struct TradeRouteCommodityConfig {
  const char* name;
  int32_t category;
};

struct TradeCategory {
  const TradeRouteCategoryConfig* config = nullptr;
  bool enabled = true;
  std::vector<uint32_t> commodities;
};

struct TradeCommodity {
  const TradeRouteCommodityConfig* config = nullptr;
  bool enabled = true;
};

class TradeRouteFilters {
 public:
  static constexpr const char* kCategorySection = "categories";
  static constexpr const char* kCommoditySection = "commodities";

  // The entries of the configuration, their flags from the options (shown
  // without them). A commodity naming no configured category belongs to
  // none and is never shown.
  void Configure(const TradeRouteCategoryConfig* categories, uint32_t categoryCount,
                 const TradeRouteCommodityConfig* commodities, uint32_t commodityCount, const IPlayerOptions* options);
  // Store the flag and write it to the options (saved); false for an index
  // out of range.
  bool SetCategoryEnabled(uint32_t index, bool enabled, IPlayerOptions* options);
  bool SetCommodityEnabled(uint32_t index, bool enabled, IPlayerOptions* options);

  const std::vector<TradeCategory>& Categories() const { return categories_; }
  const std::vector<TradeCommodity>& Commodities() const { return commodities_; }
  // The commodity's index, -1 when it is not configured.
  int32_t CommodityOf(const oSymbol& name) const;
  // The commodity and its category are both shown.
  bool IsShown(uint32_t commodity) const;
  // The category of a shown commodity (-1 for none).
  int32_t CategoryOf(uint32_t commodity) const;
  // The fraction of the commodities shown (0 without commodities).
  float EnabledFraction() const;

 private:
  std::vector<TradeCategory> categories_;
  std::vector<TradeCommodity> commodities_;
  oHashMap<uint32_t, uint32_t> commodityIndex_;  // symbol handle -> index
  std::vector<oSymbol> names_;                   // holds the interned names
};

struct RouteFlowKey {
  uint64_t origin = 0;
  uint64_t destination = 0;
  int32_t category = 0;

  bool operator==(const RouteFlowKey& other) const {
    return origin == other.origin && destination == other.destination && category == other.category;
  }
};

// The flow key's five 32-bit words: origin low, origin high, destination
// low, destination high, category.
void RouteFlowKeyWords(const RouteFlowKey& key, uint32_t words[5]);

struct RouteFlowKeyTraits {
  static uint32_t Hash(const RouteFlowKey& key);
  static bool Equal(const RouteFlowKey& a, const RouteFlowKey& b) { return a == b; }
};

using RouteFlowSums = oHashMap<RouteFlowKey, float, RouteFlowKeyTraits>;

class TradeRouteFlows {
 public:
  static constexpr uint32_t kMaxFlowsPerOrigin = 4;

  // A filter changed: the next rebuild runs.
  void MarkChanged() { rebuildNeeded_ = true; }
  // Rebuilds when the cache's generation differs from the one last seen or
  // a filter changed; true when it did.
  bool Rebuild(const ITradeRouteCache& cache, const TradeRouteFilters& filters);
  // Keeps the `limit` largest flows of every origin.
  void Prune(uint32_t limit);

  const std::map<uint64_t, RouteFlowSums>& Flows() const { return flows_; }
  bool IsEmpty() const { return flows_.empty(); }

 private:
  std::map<uint64_t, RouteFlowSums> flows_;
  // Scratch of a rebuild: the origins' entries of flows_ by hash, and the
  // keys a prune drops.
  oHashMap<uint64_t, RouteFlowSums*> origins_;
  std::vector<RouteFlowKey> dropped_;
  uint32_t seenGeneration_ = 0;
  bool rebuildNeeded_ = true;
};

struct RouteParticle {
  RouteFlowKey key;
  float origin[3] = {0.0f, 0.0f, 0.0f};
  float destination[3] = {0.0f, 0.0f, 0.0f};
  float offset[3] = {0.0f, 0.0f, 0.0f};  // each in [-1, 1)
  int32_t cell = 0;
  float width = 0.0f;
  float alpha = 0.0f;
  float phase = 0.0f;  // in [0, 1)
  bool alive = false;
  bool awaitingDestination = true;
};

// The one-at-a-time hash of the key's five words; 1 instead of 0.
uint32_t RouteParticleSeed(const RouteFlowKey& key);
// One xorshift step (13, 17, 5) of the state; answers the new state.
uint32_t RouteXorshift(uint32_t& state);
// A particle's offset and phase drawn from its key's generator.
void DrawRouteParticle(RouteParticle& particle);

class TradeRouteParticles {
 public:
  static constexpr float kFadeDistance = 3.0f;
  static constexpr float kDestinationRange = 20.0f;
  static constexpr uint32_t kMinMarkers = 2;
  static constexpr uint32_t kMaxMarkers = 8;

  struct Star {
    uint64_t id;
    float position[3];
  };
  // Finds a star within kDestinationRange light years of `origin` and
  // writes its position; false when there is none such.
  using DestinationLookup = std::function<bool(uint64_t star, const float origin[3], float out[3])>;

  // One render pass's update: `stars` are those within radius + 3 of the
  // focus (the octree walk's result).
  void Update(const TradeRouteFlows& flows, const TradeRouteFilters& filters, const std::vector<Star>& stars,
              const float focus[3], float radius, const DestinationLookup& destinations);
  // The markers of a particle with a known destination:
  // ceil(distance / segment length) + base, within 2..8.
  static uint32_t MarkerCount(const RouteParticle& particle, float segmentLength, int32_t baseCount);

  const oHashMap<RouteFlowKey, RouteParticle, RouteFlowKeyTraits>& Particles() const { return particles_; }
  const RouteParticle* Find(const RouteFlowKey& key) const;

 private:
  oHashMap<RouteFlowKey, RouteParticle, RouteFlowKeyTraits> particles_;
};
