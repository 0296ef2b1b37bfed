#include "game/travel/shipcomponents/location_view_selection.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/frame_maths.h"

namespace location_view {

namespace {

// Whether Length(v) < limit. The squares decide unless they lie too close
// together for the rounding of either side; then the square root does.
bool CloserThan(const oVector3d& v, double limit) {
  const double squared = v.x * v.x + v.y * v.y + v.z * v.z;
  const double limitSquared = limit * limit;
  if (limit > 0.0 && std::isfinite(squared) && std::isfinite(limitSquared) && limitSquared > 1e-290) {
    if (squared < limitSquared * (1.0 - 1e-9)) return true;
    if (squared > limitSquared * (1.0 + 1e-9)) return false;
  }
  return std::sqrt(squared) < limit;
}

// The alignment of d (of that length) with the axis; -1 for no direction.
float Alignment(const oVector3d& d, double length, const oVector3d& axis) {
  if (!(length > 0.0) || !std::isfinite(length)) return -1.0f;
  return static_cast<float>((d.x * axis.x + d.y * axis.y + d.z * axis.z) / length);
}

void Walk(const LocationRecord& record, const oVector3d* parent, double limit, bool force, const ViewInputs& in,
          ViewResult* out) {
  // A record whose radius is its separation merges without its position
  // being asked for.
  double radius = 0.0;
  const bool byRadius = parent != nullptr && !force && in.usesRadius && in.usesRadius(record, &radius);
  if (byRadius && radius < limit) return;
  const oVector3d d = in.position(record);
  if (parent != nullptr && !force && !byRadius &&
      CloserThan(oVector3d{d.x - parent->x, d.y - parent->y, d.z - parent->z}, limit)) {
    return;
  }
  const bool grouping = in.grouping && in.grouping(record);
  // The record's distance: its alignment and its children's limit.
  const double length = frame_maths::Length(d);
  if (!grouping) out->visible.push_back(&record);
  if (!grouping && in.passes(record)) {
    const float alignment = Alignment(d, length, in.viewAxis);
    if (alignment > out->bestAlignment) {
      out->bestAlignment = alignment;
      out->currentId = static_cast<int32_t>(record.id);
    }
  }
  const double childLimit = kChildSeparation * length;
  bool first = true;
  for (const LocationRecord* child : record.children) {
    if (child == nullptr || child->kind == 7) continue;
    Walk(*child, &d, childLimit, grouping && first, in, out);
    first = false;
  }
}

}  // namespace

bool PassesKindFilter(int32_t kind, bool pilotKnowsBody) {
  switch (kind) {
    case 7:
    case 8:
      return true;
    case 1:
    case 2:
    case 5:
    case 6:
    case 9:
      return pilotKnowsBody;
    default:
      return false;
  }
}

ViewResult WalkViewTree(const LocationRecord& root, const ViewInputs& inputs) {
  ViewResult result;
  Walk(root, nullptr, 0.0, false, inputs, &result);
  return result;
}

std::vector<uint32_t> BuildInViewList(std::vector<ViewCandidate> candidates, int32_t selectedId, int32_t currentId) {
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [](const ViewCandidate& c) { return !(c.alignment > kInViewAlignment); }),
                   candidates.end());
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ViewCandidate& a, const ViewCandidate& b) { return a.alignment > b.alignment; });
  std::vector<uint32_t> list;
  for (const ViewCandidate& c : candidates) {
    if (list.size() == kInViewCount) break;
    list.push_back(c.id);
  }
  const auto place = [&list](int32_t id, size_t slotWhenFull) {
    if (id < 0) return;
    if (std::find(list.begin(), list.end(), static_cast<uint32_t>(id)) != list.end()) return;
    if (list.size() == kInViewCount) {
      list[slotWhenFull] = static_cast<uint32_t>(id);
    } else {
      list.push_back(static_cast<uint32_t>(id));
    }
  };
  place(selectedId, 4);
  place(currentId, 3);
  return list;
}

}  // namespace location_view
