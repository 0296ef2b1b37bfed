// IFactionNames: what readers of server documents need of the faction
// service: the key of a major faction by name and the name of a key. A key
// is two 32-bit words; {-1, -1} names no faction. Registered by the faction
// service on its owner. Read-only: any thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

struct FactionKey {
  uint32_t low = 0xFFFFFFFFu;
  uint32_t high = 0xFFFFFFFFu;

  static FactionKey None() { return FactionKey{}; }
  static FactionKey FromId(uint64_t id) {
    return FactionKey{static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32)};
  }
  uint64_t Id() const { return (static_cast<uint64_t>(high) << 32) | low; }
  bool IsNone() const { return low == 0xFFFFFFFFu && high == 0xFFFFFFFFu; }
  bool operator==(const FactionKey& other) const { return low == other.low && high == other.high; }
};

class IFactionNames {
 public:
  static constexpr const char* kInterfaceName = "IFactionNames";
  // The name used for the key of no faction.
  static constexpr const char* kNoFactionName = "$faction_none;";

  // {-1, -1} for a name no faction has.
  virtual FactionKey KeyOfName(const oStringA& name) const = 0;
  // kNoFactionName for {-1, -1}; "" for any other key no faction has.
  virtual oStringA NameOfKey(FactionKey key) const = 0;

 protected:
  ~IFactionNames() = default;
};
