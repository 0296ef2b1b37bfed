/*
 * Decides which density volumes hold the slots of a cache and drives their loading.
 * VolumePreparation turns its sorted nebulae into two lists of names for the gather callback;
 * VolumeEntries::Gather matches a list of names to slots, and Load takes an entry from requested
 * to built. Nothing here blocks: an unfinished load returns false, and a later Gather that still
 * wants the name polls it again.
 */
#include "game/galaxymap/density_volume_cache.h"

#include <algorithm>
#include <set>

#include "game/galaxymap/density_volume_layout.h"

namespace density_volumes {

VolumeEntry& VolumeEntries::Lookup(const std::string& name) {
  auto found = entries_.find(name);
  if (found == entries_.end()) {
    // Priority 0, not the default FLT_MAX: UpdatePriority takes the minimum, so a later squared
    // distance of 25 leaves it at 0.
    VolumeEntry zero;
    zero.priority = 0.0f;
    found = entries_.emplace(name, zero).first;
  }
  return found->second;
}

const VolumeEntry* VolumeEntries::Find(const std::string& name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second;
}

void VolumeEntries::UpdatePriority(const std::string& name, float d2) {
  const auto found = entries_.find(name);
  if (found == entries_.end()) {
    VolumeEntry entry;
    entry.priority = d2;
    entries_.emplace(name, entry);
    return;
  }
  found->second.priority = std::min(found->second.priority, d2);
}

// The entry stays in the map, so references to it hold. Its priority returns to FLT_MAX, and the
// next UpdatePriority sets it afresh.
void VolumeEntries::ResetEntry(VolumeEntry& entry) {
  if (entry.stream != 0) streams_.Release(entry.stream);
  entry = VolumeEntry();
}

// The first call claims the slot and requests the data; later calls poll until the volume can be
// built. A name already loaded would be requested again, so Gather calls this for the others only.
bool VolumeEntries::Load(const std::string& name, VolumeCache& cache, uint32_t slotIndex, ReadinessReporter* report) {
  if (slotIndex >= cache.slots.size()) return false;
  VolumeSlot& slot = cache.slots[slotIndex];
  VolumeEntry* entry = &Lookup(name);  // std::map keeps it in place while others are added
  if (!entry->loading) {
    // The slot's former name gives up its data at once if loaded. If still loading it is only
    // marked, and Reset releases it after arrival.
    if (!slot.name.empty() && slot.name != name) {
      VolumeEntry& previous = Lookup(slot.name);
      if (previous.loaded) {
        ResetEntry(previous);
      } else if (previous.loading) {
        previous.superseded = true;
      }
    }
    entry->stream = streams_.Request(name);
    entry->loading = true;
    entry->slot = static_cast<int32_t>(slotIndex);
    slot.name = name;
    // No longer stale, so the same Gather cannot give this slot to its next name.
    slot.stale = false;
  }
  if (streams_.IsLoaded(entry->stream)) {
    streams_.BuildVolume(cache, slotIndex, name);
    entry->loaded = true;
    entry->loading = false;
    return true;
  }
  if (report != nullptr) streams_.ReportWait(*report, entry->stream);
  return false;
}

bool VolumeEntries::Gather(VolumeCache& cache, const std::vector<std::string>& names, ReadinessReporter* report) {
  for (VolumeSlot& slot : cache.slots) slot.stale = true;
  bool resident = true;
  std::set<std::string> seen;
  std::vector<std::string> toLoad;
  for (const std::string& name : names) {
    // With four slots, the fourth name to load ends the walk. A resident name after it stays stale
    // and may lose its slot, so the order of names matters.
    if (toLoad.size() >= cache.slots.size()) break;
    if (!seen.insert(name).second) continue;
    VolumeEntry& entry = Lookup(name);
    const uint32_t slot = static_cast<uint32_t>(entry.slot);
    if (entry.loaded) {
      if (slot < cache.slots.size()) cache.slots[slot].stale = false;
    } else if (entry.loading) {
      if (slot < cache.slots.size()) cache.slots[slot].stale = false;
      // Load stands before && so that it runs even when an earlier name was not resident.
      resident = Load(name, cache, slot, report) && resident;
    } else {
      toLoad.push_back(name);
    }
  }
  for (const std::string& name : toLoad) {
    const auto stale =
        std::find_if(cache.slots.begin(), cache.slots.end(), [](const VolumeSlot& s) { return s.stale; });
    if (stale == cache.slots.end()) break;
    resident = Load(name, cache, static_cast<uint32_t>(stale - cache.slots.begin()), report) && resident;
  }
  return resident;
}

void VolumeEntries::Reset() {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.superseded && streams_.IsLoaded(it->second.stream)) ResetEntry(it->second);
  }
}

bool VolumePreparation::Prepare(const Collect& collect, const PrepareView& view, nebula_volumes::INebulaSortHost& host,
                                const std::function<void()>& reset, const Gather& gather) {
  if (list_.empty()) {
    if (collect) collect(&list_);
    if (list_.empty()) return true;
    if (reset) reset();
    // Sorting comes before the nodes are made, because chosen_ is an index into the sorted list.
    nebula_volumes::SortNebulaeByDistance(list_, view.camera, host);
    std::vector<DensityNode> nodes;
    nodes.reserve(list_.size());
    for (const Nebula& nebula : list_) {
      nodes.push_back({nebula.position, static_cast<float>(nebula.sizeField) * (1.0f / 32768.0f)});
    }
    chosen_ = ChooseNode(nodes, view.camera, view.fovDegrees, view.pixels);
    planeSide_ = PlaneSplit(nodes, view.camera.y());
  }
  std::vector<std::string> high, low;
  for (size_t i = 0; i < list_.size(); ++i) {
    const nebula_volumes::NameRecord* record = host.NameRecordOf(list_[i]);
    if (record == nullptr) continue;
    if (i == chosen_ && !record->highName.empty()) high.push_back(record->highName);
    // The nebulae before the chosen one, then from it on: the sorted order.
    if (!record->lowName.empty()) low.push_back(record->lowName);
  }
  // Both sets are gathered before the results are combined; joining the calls with && would hold
  // back set B while A is still loading.
  const bool residentA = gather(nebula_volumes::VolumeSet::kA, high);
  const bool residentB = gather(nebula_volumes::VolumeSet::kB, low);
  return residentA && residentB;
}

// A non-empty list makes the next Prepare skip collecting, sorting and choosing; an empty one is
// collected anew.
void VolumePreparation::Set(std::vector<Nebula> list, size_t chosen, size_t planeSide) {
  list_ = std::move(list);
  chosen_ = chosen;
  planeSide_ = planeSide;
}

}  // namespace density_volumes
