/*
 * Links overlapping bodies into trees through raw parent, child and root pointers, then uses those
 * trees and per-frame stamps to decide what is drawn and when. OrderFarToNear must run before
 * DrawGroups with the same frame stamp, because it writes the stamps that tell DrawGroups which
 * roots were submitted. Distant rings take a separate path: a list without duplicate key pairs,
 * sorted nearest first.
 */
#include "galaxy/bodyrender/body_overlap_groups.h"

#include <algorithm>
#include <cmath>

namespace {

// Touching spheres count: radii 2 and 3 with centres 5 apart overlap.
bool Overlap(const BodyGroupNode* a, const BodyGroupNode* b) {
  return Length3f(a->centre - b->centre) <= a->radius + b->radius;
}

void SetRootBelow(BodyGroupNode* node, BodyGroupNode* root) {
  node->root = root;
  for (BodyGroupNode* child : node->children) SetRootBelow(child, root);
}

// Leaves the root pointers as they were, so callers must set them again.
void Detach(BodyGroupNode* node) {
  if (node->parent == nullptr) return;
  auto& siblings = node->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
  node->parent = nullptr;
}

void AttachBelow(BodyGroupNode* child, BodyGroupNode* parent) {
  child->parent = parent;
  parent->children.push_back(child);
}

// Stamps start at 0, so a frame stamp of 0 would make a fresh node look drawn already.
void DrawBelow(BodyGroupNode* node, uint32_t pass, uint32_t frameStamp,
               const std::function<void(BodyGroupNode*, uint32_t)>& draw) {
  if (node->drawnStamp[pass] == frameStamp) return;  // drawn in this pass already
  node->drawnStamp[pass] = frameStamp;
  draw(node, pass);
  for (BodyGroupNode* child : node->children) DrawBelow(child, pass, frameStamp, draw);
}

}  // namespace

float BodyGroupNode::DistanceToSurface(oVector4 camera) const {
  const float d = Length3f(camera - position) - radius;
  return d > 0.0f ? d : 0.0f;
}

// The walk starts at the parent of other, so a node is not its own ancestor.
bool BodyGroupNode::IsAncestorOf(const BodyGroupNode* other) const {
  for (const BodyGroupNode* n = other != nullptr ? other->parent : nullptr; n != nullptr; n = n->parent) {
    if (n == this) return true;
  }
  return false;
}

void BodyOverlapGroups::JoinOverlapGroup(BodyGroupNode* q) {
  if (q == nullptr || std::find(registered_.begin(), registered_.end(), q) != registered_.end()) return;
  bool joined = false;
  for (BodyGroupNode* p : registered_) {
    if (!Overlap(p, q)) continue;
    if (!joined) {
      joined = true;
      q->root = p->root;
      AttachBelow(q, p);
      continue;
    }
    // Here p sits inside a tree, so q goes on top of that tree. With A above B and q overlapping
    // both, q first hangs below A; at B it is detached and A is hung below it, giving q, A, B from
    // the top.
    if (p->parent != nullptr) {
      Detach(q);
      BodyGroupNode* top = p;
      while (top->parent != nullptr) top = top->parent;
      if (top != q && !q->IsAncestorOf(top) && !top->IsAncestorOf(q)) AttachBelow(top, q);
      SetRootBelow(q, q);
    } else if (!q->IsAncestorOf(p) && !p->IsAncestorOf(q)) {
      // A root that already holds q above it stays where it is.
      AttachBelow(p, q);
      SetRootBelow(p, q->root);
    }
  }
  // Added after the loop, so q is not tested against itself and the vector stays unchanged during
  // the iteration.
  registered_.push_back(q);
}

void BodyOverlapGroups::Remove(BodyGroupNode* node) {
  auto it = std::find(registered_.begin(), registered_.end(), node);
  if (it == registered_.end()) return;
  registered_.erase(it);
  // Read before Detach, which clears it.
  BodyGroupNode* parent = node->parent;
  Detach(node);
  std::vector<BodyGroupNode*> children;
  children.swap(node->children);
  for (BodyGroupNode* child : children) {
    child->parent = nullptr;
    if (parent != nullptr) {
      AttachBelow(child, parent);
      SetRootBelow(child, parent->root);
    } else {
      SetRootBelow(child, child);
    }
  }
  node->root = node;
}

std::vector<BodyGroupNode*> OrderFarToNear(const std::vector<BodyGroupNode*>& submitted, oVector4 camera,
                                           uint32_t frameStamp) {
  std::vector<std::pair<float, BodyGroupNode*>> entries;
  entries.reserve(submitted.size());
  for (BodyGroupNode* node : submitted) {
    node->frameStamp = frameStamp;
    entries.push_back({node->DistanceToSurface(camera), node});
  }
  // Bodies around the camera all have distance 0, and the stable sort keeps them in submission
  // order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<BodyGroupNode*> ordered;
  ordered.reserve(entries.size());
  for (const auto& e : entries) ordered.push_back(e.second);
  return ordered;
}

void DrawGroups(const std::vector<BodyGroupNode*>& ordered, uint32_t frameStamp,
                const std::function<void(BodyGroupNode*, uint32_t pass)>& draw) {
  for (BodyGroupNode* node : ordered) {
    // The root draws this node in its own turn. If the root was not submitted, the node starts a
    // draw here, and drawnStamp stops a second one through another ancestor.
    if (node->parent != nullptr && node->root->frameStamp == frameStamp) continue;
    for (uint32_t pass = 0; pass < 4; ++pass) DrawBelow(node, pass, frameStamp, draw);
  }
}

bool SubmitDistantRing(std::vector<DistantRingRequest>* list, const DistantRingRequest& request) {
  for (const DistantRingRequest& r : *list) {
    if (r.keys[0] == request.keys[0] && r.keys[1] == request.keys[1]) return false;
  }
  list->push_back(request);
  return true;
}

void NearestFirstOrder(oVector4 point, std::vector<DistantRingRequest>* list) {
  const size_t n = list->size();
  std::vector<float> distance(n);
  for (size_t i = 0; i < n; ++i) distance[i] = LengthSquared3((*list)[i].centre - point).x();
  std::vector<DistantRingRequest> ordered;
  ordered.reserve(n);
  for (size_t moved = 0; moved < n; ++moved) {
    size_t best = n;
    for (size_t i = 0; i < n; ++i) {
      // Squared distances are not negative, so -1 can mark entries already taken. Distances 9, 4,
      // 4 come out as indices 1, 2, 0, since the strict comparison keeps the earlier of two
      // equals.
      if (distance[i] < 0.0f) continue;
      if (best == n || distance[i] < distance[best]) best = i;
    }
    ordered.push_back((*list)[best]);
    distance[best] = -1.0f;
  }
  list->swap(ordered);
}
