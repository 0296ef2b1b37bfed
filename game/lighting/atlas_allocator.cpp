/*
 * Places rectangles in a binary tree of leaves and takes them out again. Pack scales texel sizes
 * to fractions of the target and calls Insert, which splits leaves until one fits and hands it to
 * Place; Release reverses this and collapses empty pairs. A request's placed flag, its leaf's
 * pointer and the two maps describe one placement and must change together.
 */
#include "game/lighting/atlas_allocator.h"

#include <cmath>
#include <vector>

AtlasAllocator::AtlasAllocator(uint32_t targetWidth, uint32_t targetHeight)
    : targetWidth_(targetWidth), targetHeight_(targetHeight), root_(new AtlasNode) {
  root_->width = 1.0f;
  root_->height = 1.0f;
}

AtlasAllocator::~AtlasAllocator() {
  std::vector<AtlasNode*> pending{root_};
  while (!pending.empty()) {
    AtlasNode* node = pending.back();
    pending.pop_back();
    // Children are queued before their parent is deleted, as the links are lost with it.
    if (node->first != nullptr) pending.push_back(node->first);
    if (node->second != nullptr) pending.push_back(node->second);
    delete node;
  }
}

bool AtlasAllocator::Pack(AtlasRequest* const* requests, uint32_t count) {
  bool all = true;
  for (uint32_t i = 0; i < count; ++i) {
    AtlasRequest* request = requests[i];
    if (request == nullptr || requestToNode_.Find(request) != nullptr) continue;
    // 512 texels of a 2048 texel target become 0.25.
    const float width = static_cast<float>(request->width) / static_cast<float>(targetWidth_);
    const float height = static_cast<float>(request->height) / static_cast<float>(targetHeight_);
    // A failure does not end the loop, since a smaller request later in the list may still fit.
    if (Insert(root_, width, height, request) == nullptr) all = false;
  }
  return all;
}

AtlasNode* AtlasAllocator::Insert(AtlasNode* node, float width, float height, AtlasRequest* request) {
  while (true) {
    if (!node->IsLeaf()) {
      if (AtlasNode* placed = Insert(node->first, width, height, request)) return placed;
      node = node->second;
      continue;
    }
    if (node->request != nullptr) return nullptr;
    // Refused before any split, so a failed request leaves the tree unchanged.
    if (width > node->width + kFitTolerance || height > node->height + kFitTolerance) return nullptr;
    if (std::fabs(node->width - width) <= kFitTolerance && std::fabs(node->height - height) <= kFitTolerance) {
      Place(node, request);
      return node;
    }
    auto* first = new AtlasNode;
    auto* second = new AtlasNode;
    first->parent = second->parent = node;
    first->x = node->x;
    first->y = node->y;
    // A 0.25 by 0.5 request in the empty root has 0.75 spare width against 0.5 spare height, so
    // the cut falls at x 0.25. The next pass cuts that strip at y 0.5, and its first half fits
    // exactly.
    if (node->width - width > node->height - height) {
      first->width = width;
      first->height = node->height;
      second->x = node->x + width;
      second->y = node->y;
      second->width = node->width - width;
      second->height = node->height;
    } else {
      first->width = node->width;
      first->height = height;
      second->x = node->x;
      second->y = node->y + height;
      second->width = node->width;
      second->height = node->height - height;
    }
    node->first = first;
    node->second = second;
    node = first;
  }
}

void AtlasAllocator::Place(AtlasNode* leaf, AtlasRequest* request) {
  request->placed = true;
  request->x0 = leaf->x;
  request->y0 = leaf->y;
  request->x1 = leaf->x + leaf->width;
  request->y1 = leaf->y + leaf->height;
  leaf->request = request;
  requestToNode_.Insert(request, leaf);
  nodeToRequest_.Insert(leaf, request);
}

void AtlasAllocator::Release(AtlasRequest* const* requests, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    AtlasRequest* request = requests[i];
    if (request == nullptr || !request->placed) continue;
    auto* entry = requestToNode_.Find(request);
    // Erasing and merging below need the leaf, which only this map can supply.
    if (entry == nullptr) continue;  // placed by another atlas
    AtlasNode* leaf = entry->value;
    requestToNode_.Erase(entry);
    if (auto* back = nodeToRequest_.Find(leaf)) nodeToRequest_.Erase(back);
    leaf->request = nullptr;
    request->placed = false;
    for (AtlasNode* node = leaf->parent; node != nullptr; node = node->parent) {
      AtlasNode* a = node->first;
      AtlasNode* b = node->second;
      // Stops at the first pair that is split or occupied; ancestors above it then still have a
      // split child and cannot merge either.
      if (!a->IsLeaf() || !b->IsLeaf() || a->request != nullptr || b->request != nullptr) break;
      delete a;
      delete b;
      node->first = node->second = nullptr;
    }
  }
}

const AtlasNode* AtlasAllocator::NodeOf(const AtlasRequest* request) const {
  auto* entry = const_cast<oTreeMap<const AtlasRequest*, AtlasNode*>&>(requestToNode_).Find(request);
  return entry != nullptr ? entry->value : nullptr;
}
