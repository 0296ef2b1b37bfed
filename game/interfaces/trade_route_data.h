// ITradeRouteData: the trade routes the commander knows, on the player's
// character (declared minimal here for the galaxy map's trade data to
// extend): the systems linked with a system by known routes, the amount of
// a commodity (by name) carried from one system to another, and a linked
// system's name. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class ITradeRouteData {
 public:
  static constexpr const char* kInterfaceName = "ITradeRouteData";

  // The systems linked with the system, in the data's order.
  virtual std::vector<uint64_t> GetLinkedSystems(uint64_t systemAddress) const = 0;
  virtual int32_t GetTradeAmount(uint64_t from, uint64_t to, const oStringA& commodity) const = 0;
  virtual oStringA GetSystemName(uint64_t systemAddress) const = 0;

 protected:
  ~ITradeRouteData() = default;
};
