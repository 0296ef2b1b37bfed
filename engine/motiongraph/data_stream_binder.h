// DataStreamBinder: the streams an activity that plays an animation
// publishes into its graph's data-stream hub: the animation's own float
// tracks, then its definition's streams, then an extra list. A track follows
// the animation's keys at the node's position; a defined stream follows its
// curve over the node's phase. Registered when bound, fed once a frame from
// the owner's weight, released when the owner stops (or the binder goes).
//
// The animation's float tracks are its float channels, then its plain
// curves (not the event curves). A float channel is published under its
// first name, with its second name as the type when that differs from the
// first (the data tools store the first name again when there is no
// second), and as bone id the name of the skeleton bone its float map's
// first byte gives as an animation bone slot (255 or a slot outside the
// skeleton: no bone). A curve is published under its name alone.
//
// Main game thread, in the apply pass. Output allocates nothing.
#pragma once

#include <cstdint>

#include "engine/animation/anim_node.h"
#include "engine/animation/anim_sampler.h"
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
  // the animation's tracks are registered under their names, then every
  // stream of definition, then of extra (either may be null), under (type,
  // bone id, name with the priority in place of "#PRIORITY#"); each
  // contributes its value now with weight 0. A binder bound before lets its
  // streams go first.
  void Bind(const AnimListenerLink& node, DataStreamHub* hub, int priority, const DataStreamDefList* definition,
            const DataStreamDefList* extra);
  // Contributes every stream's value with weight; a phase that went back
  // against the playing direction is a wrap, which passes each stream's
  // cycle delta (negated when playing backwards). True when it wrapped.
  bool Output(float weight);
  // A track: its keys at the node's position; the value at its last key
  // minus the value at its first. A defined stream: its curve at the node's
  // phase; its last point's y minus its first's. 0 for an index past the
  // streams (or a track once the node plays another animation).
  float StreamValue(uint32_t index) const;
  float StreamCycleDelta(uint32_t index) const;
  // Releases the handles (the owner stops).
  void Release();

  uint32_t StreamCount() const { return handles_.Count(); }
  // The leading streams that are the animation's own: its float channels,
  // then its curves.
  uint32_t TrackCount() const { return floatTracks_ + curveTracks_; }
  const DataStreamHandle& Handle(uint32_t index) const { return handles_[index]; }

 private:
  // The bound leaf, null when its node went or lost its animation.
  LeafNode* Leaf() const;
  float Phase() const;
  float Rate() const;
  void BindTracks(const LeafNode& leaf);
  void BindList(const DataStreamDefList* list, int priority);
  // Track index (float channels first, then curves) at a position; the
  // current position is the node's (the samplers hold the key blocks of a
  // quantised animation while bound).
  float TrackAt(uint32_t track, const omAnimSampler& sampler) const;
  void Publish(const oSymbol& type, const oSymbol& bone, const oSymbol& name, float value);

  AnimListenerLink link_;
  DataStreamHub* hub_ = nullptr;
  float lastPhase_ = 0.0f;
  const DataStreamDefList* definition_ = nullptr;
  const DataStreamDefList* extra_ = nullptr;
  oArray<DataStreamHandle> handles_;
  oArray<MotionGraphCurve*> curves_;   // null for the animation's tracks
  const omAnimation* anim_ = nullptr;  // the animation the tracks were read from
  uint32_t floatTracks_ = 0;
  uint32_t curveTracks_ = 0;
  // At the node's position (moved when read), the first and the last frame.
  mutable omAnimSampler now_;
  omAnimSampler first_;
  omAnimSampler last_;
};
