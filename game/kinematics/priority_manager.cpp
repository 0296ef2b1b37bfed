/*
 * Rates registered locations against the camera once a frame and hands each result to its record's
 * callback. While the component is active, the frame pass runs Update, which fetches the camera
 * position and gives it to UpdateFrom; that refreshes each live record's position and velocity,
 * then stores the priority LocationPriority computes. Records belong to records_ and are handed
 * out as raw pointers until RemoveLocation destroys them. The debug page reads the same records
 * and the last camera, so it shows the values of the latest update and computes none itself.
 */
#include "game/kinematics/priority_manager.h"

#include <strings.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "src/core/diagnostics/debug_panel.h"

// Named as a friend in the header, because the slot and the entry method that the pass type takes
// as template arguments are private.
struct PriorityManagerPassAccess {
  using Pass = UpdatePass<PriorityManager, &PriorityManager::slot_, const float&, &PriorityManager::UpdatePassEntry>;
};

namespace {

const PriorityManagerPassAccess::Pass kPriorityPass;

float Clamp01(float v) { return std::max(0.0f, std::min(1.0f, v)); }
// An input of 0 gives infinity here, and EstimateRsqrt turns infinity into 0, so a camera exactly
// on a location yields distance 0 without a special case.
float EstimateReciprocal(float v) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v))); }
float EstimateRsqrt(float v) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v))); }

// Name order ignoring case; the descending flag reverses it.
int CompareRecords(const PriorityLocationRecord* a, const PriorityLocationRecord* b, uint32_t mode,
                   const oStringA& nameA, const oStringA& nameB) {
  // The higher priority sorts first: 0.8 against 0.3 gives -1. The descending flag therefore puts
  // the lowest priority at the top in mode 1. Equal priorities fall through to the name.
  if (mode == 1 && a->priority != b->priority) return a->priority > b->priority ? -1 : 1;
  return strcasecmp(nameA.Text(), nameB.Text());
}

}  // namespace

float LocationPriority(const float p[4], float radius, float weight, const PriorityParameters& q) {
  const float dx = p[0] - q.camera[0], dy = p[1] - q.camera[1], dz = p[2] - q.camera[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  // The square root of d2, taken as the reciprocal root of its reciprocal.
  const float distance = EstimateRsqrt(EstimateReciprocal(d2));
  // A camera inside the radius counts as being on the surface, so s never goes negative.
  const float s = std::max(0.0f, distance - radius);
  // Falls linearly from 1 at the surface to 0 at the range and beyond. With the default
  // parameters, weight 1, radius 10 and s = 4000, f1 is 0.5, f2 is about 10 * 20 / 4000 = 0.05,
  // and the priority is about 0.025.
  const float f1 = Clamp01((q.range - s) / q.range);
  float f2 = 1.0f;
  if (s > 1.0f) f2 = Clamp01(std::max(radius, q.minimumRadius) * q.sizeFactor * EstimateReciprocal(s));
  return Clamp01(weight * f1 * f2);
}

PriorityManager::~PriorityManager() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPriorityPass); }

// Each record has its own allocation, so the returned pointer stays valid when the vector grows or
// other records are erased.
PriorityLocationRecord* PriorityManager::AddLocation(const GameObjectHandle& object) {
  auto record = std::make_unique<PriorityLocationRecord>();
  record->object = object;
  records_.push_back(std::move(record));
  return records_.back().get();
}

// Clears the caller's pointer even when no record matches it. Erasing destroys the record, so
// other copies of the pointer dangle afterwards.
void PriorityManager::RemoveLocation(PriorityLocationRecord** record) {
  if (record == nullptr || *record == nullptr) return;
  auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == *record; });
  if (it != records_.end()) records_.erase(it);
  *record = nullptr;
}

void PriorityManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPriorityManager>(registry, this, clearing);
}

void PriorityManager::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPriorityPass); }

void PriorityManager::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPriorityPass); }

// While records remain, it reports their count as the reason for waiting.
bool PriorityManager::ReadinessPhase4(ReadinessReporter& reporter) {
  if (records_.empty()) return true;
  return Reason::WaitingForContainer(reporter, LocationCount(), "m_priorities");
}

bool PriorityManager::Update(float) {
  IViewService* views = LookupInterface<IViewService>();
  if (views == nullptr) return false;
  oMatrix44 camera;
  if (!views->GetViewTransform("MainView", &camera)) return false;
  float position[4];
  std::memcpy(position, &camera.translation, sizeof position);
  UpdateFrom(position);
  return true;
}

void PriorityManager::UpdateFrom(const float camera[4]) {
  std::memcpy(parameters_.camera, camera, sizeof parameters_.camera);
  for (const auto& owned : records_) {
    PriorityLocationRecord& r = *owned;
    // A skipped record keeps its last priority and gets no callback this frame.
    if (!r.object.IsGoingLiveOrLater()) continue;
    const ObjectId id = r.object.GetId();
    // The interface is looked up when the id differs from the cached one, not every frame. A null
    // result is cached too, so an object without the interface is not asked again under the same
    // id.
    if (id != r.cachedId) {
      r.location = r.object.GetInterface<IPriorityLocation>();
      r.cachedId = id;
    }
    if (r.location != nullptr) {
      const oVector4 p = r.location->GetPriorityPosition();
      const oVector4 v = r.location->GetPriorityVelocity();
      std::memcpy(r.position, &p, sizeof r.position);
      std::memcpy(r.velocity, &v, sizeof r.velocity);
    }
    // Also runs for a record without the interface, which is rated at the position it already
    // holds.
    r.priority = LocationPriority(r.position, r.radius, r.weight, parameters_);
    if (r.callback != nullptr) r.callback(r.target, &r);
  }
}

const char* PriorityManager::TabName(uint32_t tab) {
  return tab == 0 ? "Priorities" : tab == 1 ? "Locations" : "Unexpected";
}

oStringA PriorityManager::NameOf(const PriorityLocationRecord& record) {
  return record.object.IsGoingLiveOrLater() ? record.object.GetDebugName() : oStringA("Unknown");
}

bool PriorityManager::Pass(const PriorityLocationRecord& record) const {
  // The flags combine, each able to drop the record: with bits 0 and 1 both set, just priorities
  // equal to the threshold get through.
  if ((filterFlags & 1u) != 0 && record.priority < threshold) return false;
  if ((filterFlags & 2u) != 0 && record.priority > threshold) return false;
  // One matching filter is enough, compared in lower case on both sides. With this flag set and no
  // filters in the list, nothing passes.
  if ((filterFlags & 16u) != 0) {
    const oStringA name = NameOf(record);
    bool found = false;
    for (const oStringA& filter : nameFilters) {
      std::string lowerName(name.Text()), lowerFilter(filter.Text());
      for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : lowerFilter) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lowerName.find(lowerFilter) != std::string::npos) found = true;
    }
    if (!found) return false;
  }
  return true;
}

void PriorityManager::PrintTab(uint32_t tab, DebugPanel* panel) const {
  if (tab != 0 || panel == nullptr) return;
  struct Row {
    const PriorityLocationRecord* record;
    oStringA name;
  };
  // Names are fetched once per row, so the sort compares stored strings instead of asking the
  // objects each time.
  std::vector<Row> rows;
  for (const auto& r : records_) {
    if (Pass(*r)) rows.push_back({r.get(), NameOf(*r)});
  }
  // A stable order by priority (mode 1) then name, both reversed when
  // descending.
  std::stable_sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) {
    // Testing the sign in either direction leaves equal rows unordered, as the sort requires, and
    // they keep their order in records_.
    const int c = CompareRecords(a.record, b.record, sortMode, a.name, b.name);
    return descending ? c > 0 : c < 0;
  });
  DebugPanel::Printf(panel, 0, "Camera Position: %6.0f, %6.0f, %6.0f", parameters_.camera[0], parameters_.camera[1],
                     parameters_.camera[2]);
  DebugPanel::Printf(panel, 0, "%-54s %-6s %-8s %-21s", "Name", "Priority", "Radius", "Position");
  for (const Row& row : rows) {
    const PriorityLocationRecord& r = *row.record;
    const bool live = r.object.IsGoingLiveOrLater();
    const bool has = live && r.object.GetInterface<IPriorityLocation>() != nullptr;
    DebugPanel::Printf(panel, 0, "%-54s %1.4f %5.1f %6.0f,%6.0f,%6.0f, %-18s %s", row.name.Text(), r.priority, r.radius,
                       r.position[0], r.position[1], r.position[2], has ? "IPriorityLocation" : "",
                       r.label != nullptr ? r.label : "");
  }
}
