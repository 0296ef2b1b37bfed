// DataStreamBinder: the streams an activity that plays an animation
// publishes into its graph's data-stream hub: its definition's streams, then
// an extra list, each following its curve over the animation node's phase.
// Registered when bound, fed once a frame from the owner's weight, released
// when the owner stops (or the binder goes).
//
// Main game thread, in the apply pass. Output allocates nothing.
#pragma once

#include <cstdint>

#include "engine/animation/anim_node.h"
#include "engine/motiongraph/activity_param.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "src/core/containers/array.h"

class LeafNode;

class DataStreamBinder {
 public:
  DataStreamBinder() = default;
  ~DataStreamBinder() { Release(); }
  DataStreamBinder(const DataStreamBinder&) = delete;
  DataStreamBinder& operator=(const DataStreamBinder&) = delete;

  // Nothing without a node or without an animation bound to it. Otherwise
  // every stream of definition, then of extra (either may be null), is
  // registered under (type, bone id, name with the priority in place of
  // "#PRIORITY#") and contributes its curve at the current phase with
  // weight 0. A binder bound before lets its streams go first.
  void Bind(const AnimListenerLink& node, DataStreamHub* hub, int priority, const DataStreamDefList* definition,
            const DataStreamDefList* extra);
  // Contributes every stream's value with weight; a phase that went back
  // against the playing direction is a wrap, which passes each stream's
  // cycle delta (negated when playing backwards). True when it wrapped.
  bool Output(float weight);
  // The stream's curve at the node's phase; its last point's y minus its
  // first's. 0 for an index past the streams.
  float StreamValue(uint32_t index) const;
  float StreamCycleDelta(uint32_t index) const;
  // Releases the handles (the owner stops).
  void Release();

  uint32_t StreamCount() const { return handles_.Count(); }
  const DataStreamHandle& Handle(uint32_t index) const { return handles_[index]; }

 private:
  // The bound leaf, null when its node went or lost its animation.
  LeafNode* Leaf() const;
  float Phase() const;
  float Rate() const;
  void BindList(const DataStreamDefList* list, int priority);

  AnimListenerLink link_;
  DataStreamHub* hub_ = nullptr;
  float lastPhase_ = 0.0f;
  const DataStreamDefList* definition_ = nullptr;
  const DataStreamDefList* extra_ = nullptr;
  oArray<DataStreamHandle> handles_;
  oArray<MotionGraphCurve*> curves_;
};
