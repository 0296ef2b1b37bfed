// FactionLookup: what the station tables need of the faction service: a
// faction's 64-bit identifier by name. The factions subsystem implements it;
// tests hand in a small table. Called on the thread that builds the tables.
#pragma once

#include <cstdint>

class FactionLookup {
 public:
  static constexpr const char* kInterfaceName = "IFactionLookup";
  static constexpr uint64_t kInvalid = ~uint64_t{0};    // -1
  static constexpr uint64_t kUnset = ~uint64_t{0} - 1;  // -2
  static bool IsValid(uint64_t id) { return id != kInvalid && id != kUnset; }

  virtual ~FactionLookup() = default;
  virtual bool IsReady() const = 0;
  // The identifier of the faction with this name, or kInvalid.
  virtual uint64_t FactionId(const char* name) const = 0;
};
