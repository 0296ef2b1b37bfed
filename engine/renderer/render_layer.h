// RenderLayer: one layer of a pass kind. Renderers append fragments to the
// calling thread's list of the layer; the manager merges the 32 per-thread
// lists when it draws the layer. Layer names are the pipeline's business:
// the manager uses indices only.
//
// Threads: made and destroyed on the RunLoop thread; each thread appends
// only to its own list.
#pragma once

#include <cstdint>

#include "engine/renderer/fragment.h"

class PassKind;

class RenderLayer {
 public:
  static constexpr uint32_t kThreadLists = 32;
  static constexpr uint32_t kZBiased = 8;

  // Registers at `index` of the pass kind's layer table (refused with a
  // report when the index is outside it or taken).
  RenderLayer(PassKind* passKind, const char* name, uint32_t index, uint32_t layerValue, bool depthSorted);
  virtual ~RenderLayer();
  RenderLayer(const RenderLayer&) = delete;
  RenderLayer& operator=(const RenderLayer&) = delete;

  void ResetLists();
  void Append(uint32_t thread, Fragment* fragment) {
    *threadTails[thread] = fragment;
    fragment->next = nullptr;
    threadTails[thread] = &fragment->next;
  }
  // Joins the per-thread lists in thread order into mergedHead; resets them.
  void Merge();
  bool IsRegistered() const { return registered_; }

  uint32_t layerValue;
  NumberedLink variants;  // sentinel of the layer's material variants
  PassKind* passKind;
  uint32_t index;
  uint32_t mask;
  int32_t ordinal = -1;
  uint8_t depthSorted;
  Fragment* mergedHead = nullptr;
  Fragment* mergedTail = nullptr;
  Fragment* threadHeads[kThreadLists] = {};
  Fragment** threadTails[kThreadLists] = {};

 private:
  bool registered_ = false;
};
