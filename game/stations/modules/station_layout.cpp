/*
 * Plans a modular station as a flat list of placements that refer to their parents by index. The
 * constructor sorts the modules into pools, and Build then walks the hull from root to end,
 * drawing from those pools and decorating each hull module depth first before the next one is
 * hung. One generator feeds every draw, so the same modules, seed and target give the same
 * station, and any added, dropped or reordered draw changes everything after it.
 */
#include "game/stations/modules/station_layout.h"

#include <algorithm>

namespace {

bool CarriesTag(const StationModuleInfo& module, const std::vector<std::string>& tags) {
  for (const std::string& tag : module.tags) {
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return true;
  }
  return false;
}

uint32_t gLayoutSeed = 1;

}  // namespace

uint32_t StationLayoutSeed() { return gLayoutSeed; }
void SetStationLayoutSeed(uint32_t seed) { gLayoutSeed = seed; }

bool PassesFilter(const StationModuleInfo& module, const StationModuleFilter& filter) {
  // Modules for attach points are exempt from the size limit, which is why PlaceAttachPoints can
  // set that limit to 0.
  if (!module.attachPoint && filter.sizeLimit < module.size) return false;
  if (filter.tags.empty()) return true;
  // With tag mode 0 a module sharing one tag passes and one sharing none fails; with any other
  // mode the two results swap.
  return CarriesTag(module, filter.tags) ? filter.tagMode == 0 : filter.tagMode != 0;
}

// The planner keeps a reference to the vector, and the pools hold indexes into it, so it must
// outlive the planner and stay unchanged.
StationLayoutPlanner::StationLayoutPlanner(const std::vector<StationModuleInfo>& modules) : modules_(modules) {
  for (uint32_t i = 0; i < modules.size(); ++i) {
    const StationModuleInfo& module = modules[i];
    Pool pool;
    if (module.attachPoint) {
      pool = kAttach;
    } else if (module.hasFront && !module.hasRear) {
      pool = kStart;
    } else if (module.hasFront && module.hasRear) {
      pool = kMiddle;
    } else if (module.hasRear) {
      pool = kEnd;
    } else {
      // A module with neither end joins no pool, so it can never be picked.
      continue;
    }
    pools_[pool].Insert(oStringA(module.name.c_str()), i);
  }
}

uint32_t StationLayoutPlanner::TargetCount(MersenneTwister& random, uint32_t minimum, uint32_t maximum) {
  if (maximum <= minimum) return minimum;
  // The maximum itself is not reached: 3 and 6 give 3, 4 or 5.
  return minimum + random.Next() % (maximum - minimum);
}

int32_t StationLayoutPlanner::Pick(MersenneTwister& random, Pool pool, const StationModuleFilter* filter) const {
  const PoolMap& map = pools_[pool];
  if (filter == nullptr) {
    if (map.Count() == 0) return -1;
    uint32_t n = random.Next() % map.Count();
    const PoolMap::Node* node = map.First();
    while (n-- > 0) node = map.Next(node);
    return static_cast<int32_t>(node->value);
  }
  std::vector<uint32_t> passing;
  for (const PoolMap::Node* node = map.First(); node != nullptr; node = map.Next(node)) {
    if (PassesFilter(modules_[node->value], *filter)) passing.push_back(node->value);
  }
  // Returning before the draw leaves the generator untouched when nothing passes.
  if (passing.empty()) return -1;
  return static_cast<int32_t>(passing[random.Next() % passing.size()]);
}

int32_t StationLayoutPlanner::Add(std::vector<StationPlacement>& out, int32_t parent, int32_t module,
                                  const std::string& node) {
  if (module < 0) return -1;
  const uint32_t depth = parent < 0 ? 0 : out[parent].depth + 1;
  // Only a module refused by a limit is counted; a failed pick has already returned above. Depths
  // run from 0 to 15.
  if (depth >= kMaxDepth || out.size() >= kMaxModules) {
    ++leftOut_;
    return -1;
  }
  out.push_back({parent, static_cast<uint32_t>(module), node, depth});
  return static_cast<int32_t>(out.size() - 1);
}

void StationLayoutPlanner::PlaceAttachPoints(MersenneTwister& random, std::vector<StationPlacement>& out,
                                             int32_t placement) {
  if (placement < 0) return;
  // This refers to the module table and not to the placements, so it stays valid while the
  // recursion grows the list.
  const StationModuleInfo& module = modules_[out[placement].module];
  if (module.attachPoint) return;
  for (uint32_t i = 0; i < module.attachPoints.size(); ++i) {
    StationModuleFilter filter = module.attachPoints[i];
    filter.sizeLimit = 0;
    // The pick is made before Add checks the limits, so a refused placement has still used its
    // draw.
    Add(out, placement, Pick(random, kAttach, &filter), "!AttachPoint" + std::to_string(i));
  }
  for (const StationModuleConnection& connection : module.connections) {
    const std::string index = std::to_string(connection.nodeIndex);
    int32_t child = -1;
    if (connection.wantsRear && connection.wantsFront) {
      child = Add(out, placement, Pick(random, kMiddle, &connection.filter), "!AttachRear" + index);
    } else if (connection.wantsRear) {
      child = Add(out, placement, Pick(random, kEnd, &connection.filter), "!AttachFront" + index);
    } else if (connection.wantsFront) {
      child = Add(out, placement, Pick(random, kStart, &connection.filter), "!AttachRear" + index);
    } else {
      continue;
    }
    // The recursion ends because Add answers -1 at the depth limit, and a negative placement
    // returns at once.
    PlaceAttachPoints(random, out, child);
  }
}

std::vector<StationPlacement> StationLayoutPlanner::Build(MersenneTwister& random, uint32_t target) {
  std::vector<StationPlacement> out;
  leftOut_ = 0;
  hullModules_ = 0;
  if (target == 0) target = 1;
  int32_t previous = Add(out, -1, Pick(random, kStart, nullptr), std::string());
  if (previous < 0) return out;
  hullModules_ = 1;
  PlaceAttachPoints(random, out, previous);
  // One place is kept for the end module: a target of 5 gives the root, three middles and the end.
  // The target is at least 1 here, so the subtraction cannot wrap.
  while (hullModules_ < target - 1) {
    const int32_t next = Add(out, previous, Pick(random, kMiddle, nullptr), "!Front");
    if (next < 0) break;
    PlaceAttachPoints(random, out, next);
    ++hullModules_;
    previous = next;
  }
  const int32_t end = Add(out, previous, Pick(random, kEnd, nullptr), "!Front");
  if (end >= 0) {
    PlaceAttachPoints(random, out, end);
    ++hullModules_;
  }
  return out;
}
