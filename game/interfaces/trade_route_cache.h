// ITradeRouteCache: the trade routes the web API reported per star system,
// kept on the player character: directed routes between two stars, each
// for one commodity, with a relative amount in [0, 1]. The galaxy map's
// route display draws them; the map, the station screens and the game flow
// ask for data, its price and how long it stays valid. The maps library's
// TradeRouteCacheComponent implements it. Game thread.
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/symbol.h"

// One directed route: from-star, to-star (system addresses) and the
// commodity, whose interned name the key holds for as long as it lives.
struct TradeRouteKey {
  uint64_t from = 0;
  uint64_t to = 0;
  oSymbol commodity;

  bool operator==(const TradeRouteKey& other) const {
    return from == other.from && to == other.to && commodity == other.commodity;
  }
};

// The key's hash: the commodity symbol through the 32-bit integer mix, each
// star id through the 64-to-32-bit mix, combined and mixed once more.
inline uint32_t HashTradeRouteKey(const TradeRouteKey& key) {
  const uint32_t symbolHash = HashUInt32(key.commodity.Handle());
  const uint32_t toHash = HashUInt64(key.to);
  const uint32_t fromHash = HashUInt64(key.from);
  const uint32_t combined = symbolHash ^ (toHash * 104729u) ^ (fromHash * 40507u) ^ (symbolHash >> 12);
  return HashUInt64(combined);
}

struct TradeRouteKeyTraits {
  static uint32_t Hash(const TradeRouteKey& key) { return HashTradeRouteKey(key); }
  static bool Equal(const TradeRouteKey& a, const TradeRouteKey& b) { return a == b; }
};

struct TradeRouteEntry {
  TradeRouteKey key;
  float amount = 0.0f;     // in [0, 1]
  uint64_t timestamp = 0;  // server seconds of the reply it came from
};

using TradeRouteMap = oHashMap<TradeRouteKey, TradeRouteEntry, TradeRouteKeyTraits>;
using TradeRouteStarSet = oHashSet<uint64_t>;

// Walks every route entry in table order; the end iterator has no node.
class TradeRouteIterator {
 public:
  TradeRouteIterator() = default;
  TradeRouteIterator(const TradeRouteMap* map, const TradeRouteMap::Node* node) : map_(map), node_(node) {}

  const TradeRouteEntry& operator*() const { return node_->value; }
  const TradeRouteEntry* operator->() const { return &node_->value; }
  TradeRouteIterator& operator++() {
    node_ = map_->Next(node_);
    return *this;
  }
  bool operator==(const TradeRouteIterator& other) const { return node_ == other.node_; }
  bool operator!=(const TradeRouteIterator& other) const { return node_ != other.node_; }

 private:
  const TradeRouteMap* map_ = nullptr;
  const TradeRouteMap::Node* node_ = nullptr;
};

class ITradeRouteCache {
 public:
  static constexpr const char* kInterfaceName = "ITradeRouteCache";
  // What data about another system than the ship's own costs.
  static constexpr int64_t kTradeDataCost = 100;

  // Queues the system unless its data is younger than the renew age.
  virtual void RequestTradeRoutes(SystemAddress system) = 0;
  virtual bool HasTradeRoutes(SystemAddress system) const = 0;
  virtual bool IsKnownOrPending(SystemAddress system) const = 0;
  // 0 for the system the player's current ship is in (or when that cannot
  // be found), else kTradeDataCost.
  virtual int64_t GetTradeDataCost(SystemAddress system) const = 0;
  // Seconds until the system's data expires (the expiry age for a system
  // only queued, 0 for one unknown or expired).
  virtual uint64_t GetRemainingValidity(SystemAddress system) const = 0;
  // Every star of the system's routes but the system itself; null when the
  // system has no data.
  virtual const TradeRouteStarSet* GetRouteStars(SystemAddress system) const = 0;
  // The amount of the directed route, 0 when there is none.
  virtual float GetRouteAmount(uint64_t from, uint64_t to, const oSymbol& commodity) const = 0;
  // Deletes the commander's cache folder with everything in it; the data
  // in memory stays. False when there is no folder or a deletion failed.
  virtual bool DeleteCache() = 0;
  // Grows with every document loaded and every system evicted.
  virtual uint32_t GetGeneration() const = 0;
  virtual TradeRouteIterator BeginRoutes() const = 0;
  virtual TradeRouteIterator EndRoutes() const = 0;

 protected:
  ~ITradeRouteCache() = default;
};
