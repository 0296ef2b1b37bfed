// TextMeshSetEntry and TextMeshBounds: one entry of a label component's
// text mesh set (the result of one rebuild, the views it is drawn in, the
// labels' anchors with their slot words, the largest label radius) and the
// bounding sphere of its labels. Each label's sphere is centred on the
// middle of its layout rectangle carried by its anchor's transform and its
// parent's, with half the rectangle's diagonal as radius; the entry's
// sphere holds the box around all of them, its centre given in the first
// anchor's frame.
//
// Threads: the RunLoop thread (the label component's update). Bad input:
// a slot word outside the result and a label whose layout is not a number
// add nothing to the box; an entry with nothing in its box gets the zero
// sphere.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class FragmentScene;
class ITextMeshBuilder;
class RenderContext;
class TextMeshNode;
class TextMeshResult;
struct TextMeshItem;

// Where a label hangs: its own transform and its parent's.
class TextMeshAnchor {
 public:
  virtual oMatrix44 OwnTransform() const = 0;
  virtual oMatrix44 ParentTransform() const = 0;

 protected:
  ~TextMeshAnchor() = default;
};

struct TextMeshLabelPair {
  const TextMeshAnchor* anchor;
  uint32_t slot;
};

struct TextMeshSetEntry {
  TextMeshSetEntry() = default;
  ~TextMeshSetEntry();
  TextMeshSetEntry(const TextMeshSetEntry&) = delete;
  TextMeshSetEntry& operator=(const TextMeshSetEntry&) = delete;
  TextMeshSetEntry(TextMeshSetEntry&& other) noexcept;
  TextMeshSetEntry& operator=(TextMeshSetEntry&& other) noexcept;

  TextMeshResult* result = nullptr;  // counted
  uint32_t viewMask = 0;
  oArray<TextMeshLabelPair> pairs;
  float radius = 0.0f;
  // Centre (x, y, z) and radius (w).
  oVector4 sphere = oVector4::Zero();
};

namespace TextMeshBounds {

// The entry's sphere, stored and answered.
oVector4 Update(TextMeshSetEntry* entry);
// Rebuilds the entry's meshes from `count` labels with their anchors and
// radii: the new result replaces the old, the pairs are those of the
// labels that got a mesh, the radius is the largest given, then Update.
// True when the rebuild gave a result.
bool Assign(TextMeshSetEntry* entry, ITextMeshBuilder* builder, const TextMeshItem* labels,
            const TextMeshAnchor* const* anchors, const float* radii, uint32_t count);

}  // namespace TextMeshBounds

// One model of a model list: its world transform and its scale.
struct ModelListEntry {
  oMatrix44 transform;
  float scale;
};

// The bounding sphere of a model list whose models share the extents (low,
// high): each model's sphere is centred on its transform of scale x the
// extents' midpoint, with half the length of scale x (high - low) as
// radius; the answer holds the box around them (centre, radius in w).
// False, and the zero sphere, when nothing was added.
bool ModelListBounds(const ModelListEntry* entries, uint32_t count, oVector4 low, oVector4 high, oVector4* sphere);

// One view of the frame as the label sets submit to it: its fragment mask,
// its render context and the scene it draws (null: the context's own
// record).
struct TextMeshView {
  uint32_t fragmentMask;
  RenderContext* context;
  const FragmentScene* scene = nullptr;
};

namespace TextMeshSetList {

// For each entry in order and each view in order whose fragment mask
// shares a bit with the entry's view mask, the entry's result goes to the
// node's submissions for that view's context (an entry without a result,
// or with mask 0, submits nothing).
void SubmitToViews(const TextMeshSetEntry* entries, uint32_t entryCount, TextMeshNode* node, const TextMeshView* views,
                   uint32_t viewCount);

}  // namespace TextMeshSetList
