// IReputation: the local commander's standing with each faction as the
// server reports it (with the standing as it was some seconds ago) and the
// commander's five ranks with their limits. The commander subsystem's
// ReputationComponent implements it. Game thread.
#pragma once

#include <cstdint>

class IReputation {
 public:
  static constexpr const char* kInterfaceName = "IReputation";
  // Rank order: combat, trade, explore, and two faction ranks.
  static constexpr uint32_t kRanks = 5;
  static constexpr uint64_t kNoFaction = ~0ull;
  static constexpr uint64_t kNoFactionToo = ~0ull - 1;

  // The standing with the faction; a linked faction the commander follows
  // adds its own standing. 0 for a faction the server never named.
  virtual float GetStanding(uint64_t faction, uint64_t linkedFaction) const = 0;
  // The same as it was age seconds ago (the oldest snapshot newer than
  // that); false, with 0, when no snapshot is that new.
  virtual bool GetStandingAgo(float* out, uint64_t faction, uint64_t linkedFaction, uint64_t age) const = 0;
  // Asks the server again (for a commander character, once the last ask
  // has been answered).
  virtual void RequestReputation() = 0;
  virtual int32_t GetRank(uint32_t index) const = 0;
  virtual int32_t GetRankLimit(uint32_t index) const = 0;

 protected:
  ~IReputation() = default;
};
