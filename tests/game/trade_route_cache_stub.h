// Trade route data for tests: the directed amounts of `routes` (walked in
// table order), no systems known or queued, nothing priced; fakes override
// what their test looks at.
#pragma once

#include <cstdint>

#include "game/interfaces/trade_route_cache.h"

class TradeRouteCacheStub : public ITradeRouteCache {
 public:
  virtual ~TradeRouteCacheStub() = default;
  void RequestTradeRoutes(SystemAddress) override {}
  bool HasTradeRoutes(SystemAddress system) const override { return GetRouteStars(system) != nullptr; }
  bool IsKnownOrPending(SystemAddress system) const override { return HasTradeRoutes(system); }
  int64_t GetTradeDataCost(SystemAddress) const override { return 0; }
  uint64_t GetRemainingValidity(SystemAddress) const override { return 0; }
  const TradeRouteStarSet* GetRouteStars(SystemAddress) const override { return nullptr; }
  float GetRouteAmount(uint64_t from, uint64_t to, const oSymbol& commodity) const override {
    const auto* node = routes.Find(TradeRouteKey{from, to, commodity});
    return node != nullptr ? node->value.amount : 0.0f;
  }
  bool DeleteCache() override { return false; }
  uint32_t GetGeneration() const override { return generation; }
  TradeRouteIterator BeginRoutes() const override { return TradeRouteIterator(&routes, routes.First()); }
  TradeRouteIterator EndRoutes() const override { return TradeRouteIterator(&routes, nullptr); }

  TradeRouteMap routes;
  uint32_t generation = 0;
};
