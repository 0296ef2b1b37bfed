#include "game/galaxymap/density_volume_cache.h"

#include <algorithm>
#include <set>

#include "game/galaxymap/density_volume_layout.h"

namespace density_volumes {

VolumeEntry& VolumeEntries::Lookup(const std::string& name) {
  auto found = entries_.find(name);
  if (found == entries_.end()) {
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

void VolumeEntries::ResetEntry(VolumeEntry& entry) {
  if (entry.stream != 0) streams_.Release(entry.stream);
  entry = VolumeEntry();
}

bool VolumeEntries::Load(const std::string& name, VolumeCache& cache, uint32_t slotIndex, ReadinessReporter* report) {
  if (slotIndex >= cache.slots.size()) return false;
  VolumeSlot& slot = cache.slots[slotIndex];
  VolumeEntry* entry = &Lookup(name);  // std::map keeps it in place while others are added
  if (!entry->loading) {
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
    if (toLoad.size() >= cache.slots.size()) break;
    if (!seen.insert(name).second) continue;
    VolumeEntry& entry = Lookup(name);
    const uint32_t slot = static_cast<uint32_t>(entry.slot);
    if (entry.loaded) {
      if (slot < cache.slots.size()) cache.slots[slot].stale = false;
    } else if (entry.loading) {
      if (slot < cache.slots.size()) cache.slots[slot].stale = false;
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

namespace {

float Distance2(oVector4 a, oVector4 b) {
  const float x = a.x() - b.x(), y = a.y() - b.y(), z = a.z() - b.z();
  return x * x + y * y + z * z;
}

}  // namespace

bool VolumePreparation::Prepare(const Collect& collect, const PrepareView& view, VolumeEntries& entries, VolumeCache& a,
                                VolumeCache& b, const std::function<void()>& resetSlots, ReadinessReporter* report) {
  if (nodes_.empty()) {
    if (collect) collect(&nodes_);
    if (nodes_.empty()) return true;
    if (resetSlots) resetSlots();
    entries.Reset();
    std::stable_sort(nodes_.begin(), nodes_.end(), [&](const NamedDensityNode& l, const NamedDensityNode& r) {
      return Distance2(l.centre, view.camera) < Distance2(r.centre, view.camera);
    });
    for (const NamedDensityNode& node : nodes_) {
      const float d2 = Distance2(node.centre, view.camera);
      for (const std::string* name : {&node.high, &node.low}) {
        if (!name->empty()) entries.UpdatePriority(*name, d2);
      }
    }
    nearest2_ = Distance2(nodes_.front().centre, view.camera);
    std::vector<DensityNode> plain;
    plain.reserve(nodes_.size());
    for (const NamedDensityNode& node : nodes_) plain.push_back({node.centre, node.radius});
    chosen_ = ChooseNode(plain, view.camera, view.fovDegrees, view.pixels);
    planeSide_ = PlaneSplit(plain, view.camera.y());
  }
  std::vector<std::string> high, low;
  if (chosen_ < nodes_.size() && !nodes_[chosen_].high.empty()) high.push_back(nodes_[chosen_].high);
  // The nodes before the chosen one, then from it on: the sorted order.
  for (const NamedDensityNode& node : nodes_) {
    if (!node.low.empty()) low.push_back(node.low);
  }
  const bool residentA = entries.Gather(a, high, report);
  const bool residentB = entries.Gather(b, low, report);
  return residentA && residentB;
}

}  // namespace density_volumes
