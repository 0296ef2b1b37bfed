// AtlasAllocator: packs rectangles into the view atlas's shared render
// target (2048 x 2048 texels) with a guillotine packer. The target is a
// tree of AtlasNodes in units of the whole target (the root is 0, 0, 1, 1):
// a request goes into the first free leaf, in tree order, that holds it,
// and a leaf larger than the request is split across its larger spare
// side first. Releasing a request frees its leaf and merges free sibling
// leaves back into their parent, up the tree.
//
// A request keeps its size in texels; placed, it holds the normalised
// rectangle x0, y0, x1, y1 of its leaf. A request that finds no room stays
// unplaced and is tried again by the next Pack. Requests belong to their
// producers: the allocator only points at them, from Pack until Release.
//
// Threads: the render thread that owns the atlas.
#pragma once

#include <cstdint>

#include "src/core/containers/tree_map.h"
#include "src/core/maths/vector.h"

struct AtlasRequest {
  uint32_t width = 0;
  uint32_t height = 0;
  bool placed = false;
  // The placed rectangle: the leaf's x and y and x + width, y + height.
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  // The camera of the picture: the quad the eye looks through (a corner C0
  // and the corners C1 and C2 next to it), the target point, the up
  // vector and the eye point.
  oVector4 corners[3] = {oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 0.0f, 1.0f),
                         oVector4(0.0f, 0.0f, 0.0f, 1.0f)};
  oVector4 target = oVector4(0.0f, 0.0f, 1.0f, 1.0f);
  oVector4 up = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  oVector4 eye = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

struct AtlasNode {
  AtlasNode* parent = nullptr;
  // Both null for a leaf.
  AtlasNode* first = nullptr;
  AtlasNode* second = nullptr;
  // The request placed in the leaf; null when free.
  AtlasRequest* request = nullptr;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  bool IsLeaf() const { return first == nullptr; }
};

class AtlasAllocator {
 public:
  static constexpr uint32_t kTargetSize = 2048;
  // How far a request may exceed a leaf and still fit it exactly.
  static constexpr float kFitTolerance = 1e-5f;

  explicit AtlasAllocator(uint32_t targetWidth = kTargetSize, uint32_t targetHeight = kTargetSize);
  ~AtlasAllocator();
  AtlasAllocator(const AtlasAllocator&) = delete;
  AtlasAllocator& operator=(const AtlasAllocator&) = delete;

  // Places each request not placed yet; true when every one is placed.
  bool Pack(AtlasRequest* const* requests, uint32_t count);
  // Frees the leaves of the placed requests among these (others are left
  // alone) and merges free siblings.
  void Release(AtlasRequest* const* requests, uint32_t count);

  const AtlasNode& Root() const { return *root_; }
  // The leaf holding a request; null when it is not placed here.
  const AtlasNode* NodeOf(const AtlasRequest* request) const;
  uint32_t PlacedCount() const { return requestToNode_.Count(); }

 private:
  AtlasNode* Insert(AtlasNode* node, float width, float height, AtlasRequest* request);
  void Place(AtlasNode* leaf, AtlasRequest* request);

  uint32_t targetWidth_;
  uint32_t targetHeight_;
  AtlasNode* root_;
  oTreeMap<const AtlasRequest*, AtlasNode*> requestToNode_;
  oTreeMap<const AtlasNode*, AtlasRequest*> nodeToRequest_;
};
