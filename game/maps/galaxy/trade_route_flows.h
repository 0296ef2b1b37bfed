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
// order). The flows lie in one array, grouped by origin in ascending star
// id; an origin's flows keep their table order, the order in which the
// route walk first met them.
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
#include <span>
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

struct RouteFlow {
  RouteFlowKey key;
  float sum = 0.0f;
};

class TradeRouteFlows {
 public:
  static constexpr uint32_t kMaxFlowsPerOrigin = 4;

  // An origin's flows: flows_[first, first + count).
  struct Origin {
    uint64_t id = 0;
    uint32_t first = 0;
    uint32_t count = 0;
  };

  // A filter changed: the next rebuild runs.
  void MarkChanged() { rebuildNeeded_ = true; }
  // Rebuilds when the cache's generation differs from the one last seen or
  // a filter changed; true when it did.
  bool Rebuild(const ITradeRouteCache& cache, const TradeRouteFilters& filters);

  // The origins in ascending id.
  const std::vector<Origin>& Origins() const { return origins_; }
  // The flows of an origin in table order; empty when it has none.
  std::span<const RouteFlow> FlowsOf(uint64_t origin) const;
  // One flow's sum, -1 when there is no such flow.
  float SumOf(const RouteFlowKey& key) const;
  bool IsEmpty() const { return origins_.empty(); }

 private:
  // An origin with more flows (routes) than this finds them by hash, not
  // by a scan.
  static constexpr uint32_t kScannedFlows = 16;
  static constexpr uint32_t kScannedRoutes = 16;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // A shown route of the walk.
  struct Route {
    uint64_t from;
    uint64_t to;
    uint32_t commodity;  // symbol handle
    int32_t category;
    float amount;
    uint32_t origin;  // index into originIds_
  };
  // A slot of an open-addressed index over one of the scratch lists: taken
  // when its stamp is the rebuild's epoch (so a rebuild clears nothing),
  // with the entry's hash and its place in the list.
  struct Slot {
    uint32_t stamp;
    uint32_t hash;
    uint32_t value;
  };
  // A slot of the origins' index, the origin's id in it.
  struct OriginSlot {
    uint64_t id;
    uint32_t stamp;
    uint32_t value;
  };
  // At least `capacity` slots (a power of two, 64 or more); new ones free.
  static void ResizeSlots(std::vector<Slot>& slots, size_t capacity);
  // A new epoch: every slot is free.
  void NextEpoch();
  // The origin's index in originIds_, added when it is new.
  uint32_t OriginIndex(uint64_t id);
  // The origin's index in originIds_, kNone when it has no shown route.
  uint32_t FindOrigin(uint64_t id) const;
  // The amount of the shown route from the route's destination to its
  // origin in its commodity, 0 when there is none.
  float ReverseAmount(const Route& route);
  // Keeps the largest flows of one origin in table order (of equal sums at
  // the smallest kept, the first); answers how many are left.
  static uint32_t KeepLargest(RouteFlow* flows, uint32_t count);

  std::vector<RouteFlow> flows_;
  std::vector<Origin> origins_;
  // Scratch of a rebuild: the shown routes, the origins as met, their
  // ascending order and places, the routes grouped by origin, the indexes.
  std::vector<Route> routes_;
  std::vector<uint64_t> originIds_;
  std::vector<uint32_t> originOrder_;
  std::vector<uint32_t> originBegin_;  // by origin as met: its group's start
  std::vector<uint32_t> originStart_;  // and its end
  std::vector<uint64_t> originMasks_;  // and its destinations' bits
  std::vector<Route> grouped_;
  bool routesIndexed_ = false;
  std::vector<Slot> routeSlots_;
  std::vector<Slot> flowSlots_;
  std::vector<OriginSlot> originSlots_;
  uint32_t epoch_ = 0;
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
