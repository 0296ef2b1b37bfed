// ICargoCanister: the interface of a cargo canister's game object (a
// stand-in declaration until the items subsystem builds canisters). Its
// presence on an object is what other components test today.
#pragma once

#include <cstdint>

class ICargoCanister {
 public:
  static constexpr const char* kInterfaceName = "ICargoCanister";

  // The commodity the canister carries (0: none).
  virtual uint32_t GetCommodity() const = 0;

 protected:
  ~ICargoCanister() = default;
};
