// ITradeRouteDisplay: the galaxy map trade view's filters as the map's
// interface and view reach them: the commodity categories and commodities
// with their shown flags, the shown fraction, and whether routes are shown
// at all. TradeRouteDisplayComponent implements it. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/maps/galaxy/trade_route_flows.h"

class ITradeRouteDisplay {
 public:
  static constexpr const char* kInterfaceName = "ITradeRouteDisplay";
  // The player map option that shows routes.
  static constexpr uint32_t kRoutesShownOption = 2;

  virtual const std::vector<TradeCategory>* GetCategories() const = 0;
  virtual const std::vector<TradeCommodity>* GetCommodities() const = 0;
  // x: the fraction of the commodities shown; y, z, w 0.
  virtual void GetEnabledFraction(float out[4]) const = 0;
  virtual bool IsRoutesShown() const = 0;
  virtual void SetRoutesShown(bool shown) = 0;
  // Stored, written to the player's options and the flows rebuilt at the
  // next render pass; an index out of range changes nothing.
  virtual void SetCategoryEnabled(uint32_t index, bool enabled) = 0;
  virtual void SetCommodityEnabled(uint32_t index, bool enabled) = 0;

 protected:
  ~ITradeRouteDisplay() = default;
};
