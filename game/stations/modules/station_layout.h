// The layout of a modular station, apart from the objects that carry it:
// which module items make the station and where each hangs. A root (start)
// module, a chain of middle modules on each other's "!Front" up to the
// target count, an end module, and on every module its fittings
// ("!AttachPoint<i>", from the attach-point pool by the record's tags) and
// the modules its connections ask for ("!AttachRear<n>" for a middle or
// start module, "!AttachFront<n>" for an end module), recursively.
//
// Picks draw from one MT19937 generator: without a filter the n-th entry of
// the pool (n = next mod the pool's size, in the pool's map order), with a
// filter the n-th of the entries that pass. The filter fails a hull module
// larger than its size limit, passes when it has no tags, else passes a
// module that carries one of its tags exactly when its tag mode is 0.
//
// Where no pick is possible (an empty pool, no module passes) the link is
// left out without a draw; a connection that wants neither side is
// skipped; a target of 0 builds as 1 does (root and end); the layout stops
// at kMaxDepth levels and kMaxModules modules (the placements beyond are
// left out and counted). Pure apart from the generator; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"

struct StationModuleFilter {
  int32_t sizeLimit = 0;
  std::vector<std::string> tags;
  int32_t tagMode = 0;  // 0: keep modules with a tag; else drop them
};

struct StationModuleConnection {
  bool wantsRear = false;
  bool wantsFront = false;
  uint32_t nodeIndex = 0;
  StationModuleFilter filter;
};

struct StationModuleInfo {
  std::string name;
  bool hasFront = false;
  bool hasRear = false;
  bool attachPoint = false;
  std::vector<std::string> tags;
  std::vector<StationModuleConnection> connections;
  std::vector<StationModuleFilter> attachPoints;  // size limit 0
  int32_t size = 0;
};

bool PassesFilter(const StationModuleInfo& module, const StationModuleFilter& filter);

// The process-wide seed of the next layout: 1 until a layout is built,
// then what that build stored (next mod 10000). Game thread.
uint32_t StationLayoutSeed();
void SetStationLayoutSeed(uint32_t seed);

struct StationPlacement {
  int32_t parent = -1;  // index of the parent placement; -1 for the root
  uint32_t module = 0;  // index into the planner's modules
  std::string node;     // empty for the root
  uint32_t depth = 0;
};

class StationLayoutPlanner {
 public:
  static constexpr uint32_t kMaxDepth = 16;
  static constexpr uint32_t kMaxModules = 256;

  // Sorts the modules into the start, middle, end and attach-point pools
  // (modules of one name share one entry, the first).
  explicit StationLayoutPlanner(const std::vector<StationModuleInfo>& modules);

  // minimum + (next mod (maximum - minimum)) when they differ, else the
  // minimum; a maximum below the minimum gives the minimum.
  static uint32_t TargetCount(MersenneTwister& random, uint32_t minimum, uint32_t maximum);

  // The placements in the order the objects are made (parents first).
  std::vector<StationPlacement> Build(MersenneTwister& random, uint32_t target);
  // Placements the depth and module limits left out in the last build.
  uint32_t LeftOut() const { return leftOut_; }
  uint32_t HullModules() const { return hullModules_; }

  enum Pool { kStart = 0, kMiddle = 1, kEnd = 2, kAttach = 3 };
  uint32_t PoolSize(Pool pool) const { return pools_[pool].Count(); }

 private:
  struct NameTraits {
    static uint32_t Hash(const oStringA& name) { return HashString(name.Text()); }
    static bool Equal(const oStringA& a, const oStringA& b) { return a == b; }
  };
  using PoolMap = oHashMap<oStringA, uint32_t, NameTraits>;

  // The module index picked, or -1 when no pick is possible.
  int32_t Pick(MersenneTwister& random, Pool pool, const StationModuleFilter* filter) const;
  // The new placement's index, or -1 when a limit left it out.
  int32_t Add(std::vector<StationPlacement>& out, int32_t parent, int32_t module, const std::string& node);
  void PlaceAttachPoints(MersenneTwister& random, std::vector<StationPlacement>& out, int32_t placement);

  const std::vector<StationModuleInfo>& modules_;
  PoolMap pools_[4];
  uint32_t leftOut_ = 0;
  uint32_t hullModules_ = 0;
};
