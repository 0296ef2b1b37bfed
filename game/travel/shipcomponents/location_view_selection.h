// The view selection over a ship's location records: the record nearest the
// view axis within 0.975 (about 12.8 degrees) becomes current; a child seen
// too close to its parent (separation below 0.1 x the parent's distance)
// merges into it with its subtree (the first child of a grouping record is
// always walked); and the in-view list holds the five best-aligned visible
// records above 0.8 (about 36.9 degrees), the selected location taking the
// fifth place and the current one the fourth when they are not among them.
//
// Kind filter: kinds 7 and 8 pass; 1, 2, 5, 6 and 9 pass when the pilot knows
// the body; others fail.
//
// Positions are in the ship's space (a callback gives a record's); pure
// otherwise. Game thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "galaxy/systems/frame_maths.h"
#include "game/interfaces/system_locations.h"

namespace location_view {

inline constexpr float kCurrentAlignment = 0.975f;
inline constexpr float kInViewAlignment = 0.8f;
inline constexpr double kChildSeparation = 0.1;
inline constexpr size_t kInViewCount = 5;

// Inline: the view walk asks it of every record it keeps.
inline bool PassesKindFilter(int32_t kind, bool pilotKnowsBody) {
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

struct ViewRecordState {
  bool visible = false;
  bool pinned = false;
};

struct ViewInputs {
  // A record's position in the ship's space.
  std::function<oVector3d(const LocationRecord&)> position;
  // Whether the record passes the kind filter for this pilot.
  std::function<bool(const LocationRecord&)> passes;
  // The record's frame type is 3 (then its body's radius is its
  // separation), and that radius.
  std::function<bool(const LocationRecord&, double* radius)> usesRadius;
  // A grouping record (frame type 0 with children).
  std::function<bool(const LocationRecord&)> grouping;
  oVector3d viewAxis{0.0, 0.0, 1.0};
};

struct ViewResult {
  int32_t currentId = -1;
  float bestAlignment = kCurrentAlignment;
  std::vector<const LocationRecord*> visible;
};

// Walks the tree from the root: visibility and the current location.
ViewResult WalkViewTree(const LocationRecord& root, const ViewInputs& inputs);

// The same walk with the four calls of any callable type (called as
// ViewInputs' are; none may be empty) into *out, whose room is kept. A
// frame's walk with its own lambdas calls them directly.
template <class Position, class Passes, class UsesRadius, class Grouping>
struct ViewCalls {
  Position position;
  Passes passes;
  UsesRadius usesRadius;
  Grouping grouping;
  oVector3d viewAxis{0.0, 0.0, 1.0};
};
template <class Position, class Passes, class UsesRadius, class Grouping>
ViewCalls(Position, Passes, UsesRadius, Grouping, oVector3d) -> ViewCalls<Position, Passes, UsesRadius, Grouping>;

template <class Calls>
void WalkViewTreeInto(const LocationRecord& root, const Calls& calls, ViewResult* out);

namespace walk_detail {

// Whether Length(v) < limit. The squares decide unless they lie too close
// together for the rounding of either side; then the square root does.
inline bool CloserThan(const oVector3d& v, double limit) {
  const double squared = v.x * v.x + v.y * v.y + v.z * v.z;
  const double limitSquared = limit * limit;
  if (limit > 0.0 && std::isfinite(squared) && std::isfinite(limitSquared) && limitSquared > 1e-290) {
    if (squared < limitSquared * (1.0 - 1e-9)) return true;
    if (squared > limitSquared * (1.0 + 1e-9)) return false;
  }
  return std::sqrt(squared) < limit;
}

// The alignment of d (of that length) with the axis; -1 for no direction.
inline float Alignment(const oVector3d& d, double length, const oVector3d& axis) {
  if (!(length > 0.0) || !std::isfinite(length)) return -1.0f;
  return static_cast<float>((d.x * axis.x + d.y * axis.y + d.z * axis.z) / length);
}

template <class Calls>
void Walk(const LocationRecord& record, const oVector3d* parent, double limit, bool force, const Calls& in,
          ViewResult* out) {
  // A record whose radius is its separation merges without its position
  // being asked for.
  double radius = 0.0;
  const bool byRadius = parent != nullptr && !force && in.usesRadius(record, &radius);
  if (byRadius && radius < limit) return;
  const oVector3d d = in.position(record);
  if (parent != nullptr && !force && !byRadius &&
      CloserThan(oVector3d{d.x - parent->x, d.y - parent->y, d.z - parent->z}, limit)) {
    return;
  }
  const bool grouping = in.grouping(record);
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

}  // namespace walk_detail

template <class Calls>
void WalkViewTreeInto(const LocationRecord& root, const Calls& calls, ViewResult* out) {
  out->currentId = -1;
  out->bestAlignment = kCurrentAlignment;
  out->visible.clear();
  walk_detail::Walk(root, nullptr, 0.0, false, calls, out);
}

struct ViewCandidate {
  uint32_t id;
  float alignment;
};
// The in-view list from the visible, unpinned records' alignments.
std::vector<uint32_t> BuildInViewList(std::vector<ViewCandidate> candidates, int32_t selectedId, int32_t currentId);

}  // namespace location_view
