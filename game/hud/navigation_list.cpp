/*
 * Build flattens the destination map into sorted records and links them by child indices; Rows
 * then walks those links depth first to produce the panel's entries. Records hold indices into the
 * map, not copies, so both calls need the same unchanged map. Children are attached in record
 * order, which is how siblings stay nearest first.
 */
#include "game/hud/navigation_list.h"

#include <algorithm>
#include <utility>

#include "game/frontend/value_keys.h"

namespace {

using DistancePair = std::pair<uint32_t, float>;

// Nearest first; equal distances by destination id, so the list comes
// out the same every time.
void SortNearestFirst(std::vector<DistancePair>& pairs, const std::vector<NavigationDestinationView>& map) {
  std::sort(pairs.begin(), pairs.end(), [&map](const DistancePair& a, const DistancePair& b) {
    if (a.second != b.second) return a.second < b.second;
    return map[a.first].id < map[b.first].id;
  });
}

void AddNavigationRows(const std::vector<NavigationDestinationView>& map, const std::vector<NavigationRecord>& records,
                       uint32_t index, float fuel, float jumpRange, uint32_t depth, const NavigationListTexts& texts,
                       std::vector<UIData::LocationEntry>& out) {
  // A row at depth 10 is still written; one at depth 11 returns before its children are visited.
  if (depth > NavigationList::kMaxDepth) return;
  const NavigationRecord& record = records[index];
  const NavigationDestinationView& d = map[record.destination];
  UIData::LocationEntry entry;
  entry.id = d.id;
  entry.depth = depth;
  entry.type = d.known ? d.shownType : 0;
  entry.label = d.known ? d.label : oStringA();
  entry.distance = FormatDistanceKey(true, record.distance);
  entry.selectable = true;
  entry.current = record.current;
  entry.currentLocation = record.currentLocation;
  // The first reason that applies wins. Fuel and range are tested for kind 2 only, so a location
  // in the system can be barred only by a permit. With fuel 2, cost 3, distance 30 and range 20,
  // the row reports too little fuel, not too much mass. The entry stays selectable in each case.
  if (!d.permitted) {
    entry.disabledReason = texts.requirePermit;
  } else if (d.kind == 2 && d.fuelCost > fuel) {
    entry.disabledReason = texts.insufficientFuel;
  } else if (d.kind == 2 && record.distance > jumpRange) {
    entry.disabledReason = texts.tooMuchMass;
  }
  entry.onRoute = record.onRoute;
  out.push_back(std::move(entry));
  for (uint32_t child : record.children) AddNavigationRows(map, records, child, fuel, jumpRange, depth + 1, texts, out);
}

}  // namespace

std::vector<NavigationRecord> NavigationList::Build(const std::vector<NavigationDestinationView>& map, float maxRange,
                                                    uint64_t shipBody, uint64_t nextSystem, int32_t* matched) {
  std::vector<DistancePair> locations;
  std::vector<DistancePair> systems;
  for (uint32_t i = 0; i < map.size(); ++i) {
    const NavigationDestinationView& d = map[i];
    // Skipped destinations get no record, so places below them may find no row to hang under.
    if (d.kind == 0 || !d.known) continue;
    if (d.kind == 2) {
      if (d.distance <= maxRange) systems.emplace_back(i, d.distance);
    } else {
      locations.emplace_back(i, d.distance);
    }
  }
  SortNearestFirst(locations, map);
  SortNearestFirst(systems, map);
  // The cut comes after the sort, so the systems dropped are the farthest.
  if (systems.size() > kMaxSystems) systems.resize(kMaxSystems);

  std::vector<NavigationRecord> records;
  records.reserve(locations.size() + systems.size());
  bool atShip = false;
  for (const DistancePair& p : locations) {
    NavigationRecord r;
    r.destination = p.first;
    r.distance = p.second;
    // Several locations may share the ship's body address; atShip lets only the nearest be marked.
    if (!atShip && map[p.first].bodyAddress == shipBody) r.currentLocation = atShip = true;
    records.push_back(std::move(r));
  }
  for (const DistancePair& p : systems) {
    NavigationRecord r;
    r.destination = p.first;
    r.distance = p.second;
    records.push_back(std::move(r));
  }

  *matched = -1;
  // Linking waits until all records exist in final order, because both the children and *matched
  // are record indices.
  for (uint32_t i = 0; i < records.size(); ++i) {
    NavigationRecord& r = records[i];
    const NavigationDestinationView& d = map[r.destination];
    r.current = d.selected;
    if (r.current) *matched = static_cast<int32_t>(i);
    r.onRoute = d.systemAddress == nextSystem;
    // Systems and records without a valid parent index stay top-level rows.
    if (d.kind == 2 || d.parent < 0 || static_cast<size_t>(d.parent) >= map.size()) continue;
    // Up past the places of types 0 and 4 to the ancestor the row hangs
    // under; the walk is bounded by the map's size, so a looped parent
    // chain ends.
    uint32_t ancestor = static_cast<uint32_t>(d.parent);
    // For example, a parent of type 4 whose own parent has type 1 is passed over, and the row
    // hangs under the type 1 place. A type 0 or 4 place with no valid parent ends the walk and is
    // itself the ancestor.
    for (size_t steps = 0; steps < map.size(); ++steps) {
      const NavigationDestinationView& a = map[ancestor];
      if ((a.locationType != 0 && a.locationType != 4) || a.parent < 0 || static_cast<size_t>(a.parent) >= map.size()) {
        break;
      }
      ancestor = static_cast<uint32_t>(a.parent);
    }
    for (uint32_t j = 0; j < records.size(); ++j) {
      // The j != i test keeps a looped chain from making a record its own child. If the ancestor
      // has no record, child stays false and Rows lists the place at depth 0.
      if (records[j].destination == ancestor && j != i) {
        records[j].children.push_back(i);
        r.child = true;
        break;
      }
    }
  }
  return records;
}

std::vector<UIData::LocationEntry> NavigationList::Rows(const std::vector<NavigationDestinationView>& map,
                                                        const std::vector<NavigationRecord>& records, float fuel,
                                                        float jumpRange, const NavigationListTexts& texts) {
  std::vector<UIData::LocationEntry> out;
  out.reserve(records.size());
  for (uint32_t i = 0; i < records.size(); ++i) {
    // Children are written by the recursion under their parent; starting from them here as well
    // would list them twice.
    if (!records[i].child) AddNavigationRows(map, records, i, fuel, jumpRange, 0, texts, out);
  }
  return out;
}
