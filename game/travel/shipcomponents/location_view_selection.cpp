#include "game/travel/shipcomponents/location_view_selection.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/frame_maths.h"

namespace location_view {

ViewResult WalkViewTree(const LocationRecord& root, const ViewInputs& inputs) {
  ViewResult result;
  const ViewCalls calls{[&inputs](const LocationRecord& record) { return inputs.position(record); },
                        [&inputs](const LocationRecord& record) { return inputs.passes(record); },
                        [&inputs](const LocationRecord& record, double* radius) {
                          return inputs.usesRadius && inputs.usesRadius(record, radius);
                        },
                        [&inputs](const LocationRecord& record) { return inputs.grouping && inputs.grouping(record); },
                        inputs.viewAxis};
  WalkViewTreeInto(root, calls, &result);
  return result;
}

std::vector<uint32_t> BuildInViewList(std::vector<ViewCandidate> candidates, int32_t selectedId, int32_t currentId) {
  // The best kInViewCount of the candidates above the in-view alignment,
  // best first and, among equal alignments, in the candidates' order (the
  // head of a stable sort), kept in one pass: a candidate goes in after
  // every kept one at least as well aligned, and one that would land past
  // the end is not kept.
  ViewCandidate best[kInViewCount];
  size_t kept = 0;
  for (const ViewCandidate& c : candidates) {
    if (!(c.alignment > kInViewAlignment)) continue;
    size_t at = kept;
    while (at > 0 && c.alignment > best[at - 1].alignment) --at;
    if (at == kInViewCount) continue;
    if (kept < kInViewCount) ++kept;
    for (size_t k = kept - 1; k > at; --k) best[k] = best[k - 1];
    best[at] = c;
  }
  std::vector<uint32_t> list;
  list.reserve(kInViewCount);
  for (size_t k = 0; k < kept; ++k) list.push_back(best[k].id);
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
