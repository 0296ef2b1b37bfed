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

#include <cstdint>
#include <functional>
#include <vector>

#include "game/interfaces/system_locations.h"

namespace location_view {

inline constexpr float kCurrentAlignment = 0.975f;
inline constexpr float kInViewAlignment = 0.8f;
inline constexpr double kChildSeparation = 0.1;
inline constexpr size_t kInViewCount = 5;

bool PassesKindFilter(int32_t kind, bool pilotKnowsBody);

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

struct ViewCandidate {
  uint32_t id;
  float alignment;
};
// The in-view list from the visible, unpinned records' alignments.
std::vector<uint32_t> BuildInViewList(std::vector<ViewCandidate> candidates, int32_t selectedId, int32_t currentId);

}  // namespace location_view
