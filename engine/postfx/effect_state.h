// Effect states and their blending: EffectState is the 132-byte record of
// an "effectstate" resource (tone-mapping operator, exposure, gamma, filmic
// curve, colour grading index and amount, two eight-value parameter
// blocks, group flags, weight, blend mode, name); EffectBlendingStack
// blends the states pushed on its five layers into one state per group of
// views (view ids 0 and 1, and view id 2).
//
// The record's name is a 32-bit offset from the start of the record's
// bytes to a NUL-terminated text within them (0: "Unknown").
//
// Threads: the game thread only; no locks. States are not owned by the
// stack: an owner removes its state before freeing it.
// Bad input: ReadEffectState refuses records shorter than 132 bytes, with a
// non-finite float, or with a name outside the bytes or not terminated in
// them; CopyEffectStateRecord refuses a non-finite float; pushing for a view id no entry serves and removing a state
// that was never pushed do nothing; layer indices above 4 are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/postfx/tone_mapping.h"

namespace HighDynamicRange {

struct EffectState {
  int32_t toneMapOperator = 7;
  float exposure = 1.0f;
  float gamma = 2.2f;
  // Shoulder strength, linear strength, linear angle, toe strength, toe
  // numerator, toe denominator, linear white.
  float filmic[7] = {0, 0, 0, 0, 0, 0, 0};
  int32_t gradingIndex = 0;
  float gradingAmount = 0.0f;
  float blockA[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float blockB[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Flag 1 blends the parameters (offsets 0-36), flag 2 the grading, flag 3
  // the blocks; flags 0 and 4 belong to the base state.
  uint8_t groupFlags[5] = {0, 0, 0, 0, 0};
  uint8_t reserved[3] = {0, 0, 0};
  float weight = 1.0f;
  int32_t blendMode = 0;  // 0 interpolate, 1 add
  uint32_t name = 0;

  // Flag indices 0 to 4; others change nothing.
  void SetGroupFlag(uint32_t flag, uint8_t value) {
    if (flag < 5) groupFlags[flag] = value;
  }
  FilmicToneMapParams Filmic() const {
    return {filmic[0], filmic[1], filmic[2], filmic[3], filmic[4], filmic[5], filmic[6]};
  }
};
static_assert(sizeof(EffectState) == 132, "the effect state record is 132 bytes");
static_assert(offsetof(EffectState, gradingIndex) == 40 && offsetof(EffectState, blockA) == 48 &&
              offsetof(EffectState, blockB) == 80 && offsetof(EffectState, groupFlags) == 112 &&
              offsetof(EffectState, weight) == 120 && offsetof(EffectState, name) == 128);

// The resource kind: group, tag and type name.
constexpr const char* kEffectStateGroup = "Project";
constexpr const char* kEffectStateTag = "effectstate";
constexpr const char* kEffectStateType = "Effectstate";

// Reads a record (little-endian) from `size` bytes; the name into `name`
// ("Unknown" without one). False, leaving both unchanged, on bad input.
bool ReadEffectState(const uint8_t* bytes, size_t size, EffectState* state, std::string* name);
// Copies one whole record (kEffectStateBytes) as it stands, for owners that
// keep a copy of a loaded resource's record: the name word is copied and
// not read. False, leaving `state` unchanged, for null bytes or a
// non-finite float.
constexpr size_t kEffectStateBytes = 132;
bool CopyEffectStateRecord(const uint8_t* bytes, EffectState* state);

// A view as the stack's application sees it (the graphics manager's view
// nodes): the blended state of the entry that serves its view id.
class EffectStateView {
 public:
  virtual ~EffectStateView() = default;
  virtual void ApplyBlendedState(const EffectState& blended) = 0;
};

class EffectBlendingStack {
 public:
  static constexpr uint32_t kLayers = 5;

  EffectBlendingStack();
  virtual ~EffectBlendingStack() = default;

  virtual void Push(uint32_t layer, const EffectState* state, uint32_t viewId);
  virtual void Remove(uint32_t layer, const EffectState* state, uint32_t viewId);
  void Blend();
  // Every entry's blended state into the views of its view ids
  // (views[view id]; null and missing views are skipped).
  void ApplyToViews(EffectStateView* const* views, uint32_t count) const;
  // The exposure and filmic curve of the blended state of every entry that
  // serves the view id.
  void ApplyToneMap(ToneMapParams* params, uint32_t viewId) const;

  uint32_t Entries() const { return static_cast<uint32_t>(entries_.size()); }
  const EffectState& Blended(uint32_t entry) const { return entries_[entry].blended; }
  const std::vector<uint32_t>& ViewIds(uint32_t entry) const { return entries_[entry].viewIds; }

  // One layer blended from `src` (the stack's step for each layer).
  static EffectState BlendLayer(uint32_t layer, const std::vector<const EffectState*>& states, const EffectState& src);

 private:
  struct Entry {
    std::vector<const EffectState*> layers[kLayers];
    EffectState blended;
    std::vector<uint32_t> viewIds;
  };
  std::vector<Entry> entries_;
};

}  // namespace HighDynamicRange
