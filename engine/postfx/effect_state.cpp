/*
 * Turns raw record bytes into checked EffectState values and folds the pushed states into one
 * result per view group. Loading fills and checks a local copy before it writes any output. Push
 * and Remove edit lists of borrowed pointers, Blend reads through those pointers layer by layer,
 * and the Apply methods hand out what the last Blend stored. A changed state or list therefore
 * reaches the views only after another Blend and Apply.
 */
#include "engine/postfx/effect_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace HighDynamicRange {

namespace {

constexpr float kMaxFloat = 3.4028235e38f;
// An operator or grading index cannot be interpolated, so it is taken over whole once the weight
// reaches this threshold; a weight of 0.0005 leaves it alone.
constexpr float kReplaceThreshold = 0.001f;

float ClampPositive(float x) { return std::min(std::max(x, 0.0f), kMaxFloat); }

// A state whose flag is off arrives with x at 0, which leaves q's values as they were. With
// exposure 1 in q, 3 in r and x at 0.25, mode 0 gives 1.5 and mode 1 gives 1.75. Adding clamps
// gamma alone, so exposure and filmic values may go negative.
void BlendParameters(EffectState& q, const EffectState& r, float x) {
  if (x >= kReplaceThreshold) q.toneMapOperator = r.toneMapOperator;
  if (r.blendMode == 0) {
    q.exposure = q.exposure * (1.0f - x) + r.exposure * x;
    q.gamma = q.gamma * (1.0f - x) + r.gamma * x;
    for (int i = 0; i < 7; ++i) q.filmic[i] = q.filmic[i] * (1.0f - x) + r.filmic[i] * x;
  } else if (r.blendMode == 1) {
    q.exposure = q.exposure + r.exposure * x;
    q.gamma = ClampPositive(q.gamma + r.gamma * x);
    for (int i = 0; i < 7; ++i) q.filmic[i] = q.filmic[i] + r.filmic[i] * x;
  }
}

}  // namespace

bool CopyEffectStateRecord(const uint8_t* bytes, EffectState* state) {
  static_assert(sizeof(EffectState) == kEffectStateBytes);
  if (bytes == nullptr) return false;
  EffectState read;
  // Copied rather than cast, because the bytes need not be aligned for the struct.
  std::memcpy(&read, bytes, sizeof(read));
  const float* floats[] = {&read.exposure, &read.gamma, &read.gradingAmount, &read.weight};
  for (const float* f : floats) {
    if (!std::isfinite(*f)) return false;
  }
  for (int i = 0; i < 7; ++i) {
    if (!std::isfinite(read.filmic[i])) return false;
  }
  for (int i = 0; i < 8; ++i) {
    if (!std::isfinite(read.blockA[i]) || !std::isfinite(read.blockB[i])) return false;
  }
  *state = read;
  return true;
}

bool ReadEffectState(const uint8_t* bytes, size_t size, EffectState* state, std::string* name) {
  if (bytes == nullptr || size < sizeof(EffectState)) return false;
  EffectState read;
  if (!CopyEffectStateRecord(bytes, &read)) return false;
  std::string text = "Unknown";
  if (read.name != 0) {
    // The offset must be below size, or the subtraction in the search would wrap. With 140 bytes
    // and offset 132, the terminator must lie in the last 8.
    if (read.name >= size) return false;
    const void* end = std::memchr(bytes + read.name, 0, size - read.name);
    if (end == nullptr) return false;
    text.assign(reinterpret_cast<const char*>(bytes + read.name));
  }
  *state = read;
  *name = std::move(text);
  return true;
}

EffectBlendingStack::EffectBlendingStack() : entries_(2) {
  entries_[0].viewIds = {0, 1};
  entries_[1].viewIds = {2};
}

void EffectBlendingStack::Push(uint32_t layer, const EffectState* state, uint32_t viewId) {
  if (layer >= kLayers || state == nullptr) return;
  for (Entry& e : entries_) {
    // Duplicates are kept, so a state pushed twice is blended twice, in push order.
    if (std::find(e.viewIds.begin(), e.viewIds.end(), viewId) != e.viewIds.end()) e.layers[layer].push_back(state);
  }
}

void EffectBlendingStack::Remove(uint32_t layer, const EffectState* state, uint32_t viewId) {
  if (layer >= kLayers) return;
  for (Entry& e : entries_) {
    if (std::find(e.viewIds.begin(), e.viewIds.end(), viewId) == e.viewIds.end()) continue;
    auto it = std::find(e.layers[layer].begin(), e.layers[layer].end(), state);
    // Only the first match goes, so each push needs its own removal.
    if (it != e.layers[layer].end()) e.layers[layer].erase(it);
  }
}

EffectState EffectBlendingStack::BlendLayer(uint32_t layer, const std::vector<const EffectState*>& states,
                                            const EffectState& src) {
  // The base layer takes its first state whole, whatever its weight, flags or mode.
  if (layer == 0) return states.empty() ? src : *states.front();
  EffectState q = src;
  for (const EffectState* r : states) {
    if (r->blendMode != 0 && r->blendMode != 1) continue;
    const float w = r->weight;
    BlendParameters(q, *r, r->groupFlags[1] != 0 ? w : 0.0f);
    const float e = r->groupFlags[2] != 0 ? w : 0.0f;
    if (e >= kReplaceThreshold) q.gradingIndex = r->gradingIndex;
    q.gradingAmount = r->blendMode == 0 ? (1.0f - e) * q.gradingAmount + e * r->gradingAmount
                                        : ClampPositive(q.gradingAmount + e * r->gradingAmount);
    const float f = r->groupFlags[3] != 0 ? w : 0.0f;
    for (int i = 0; i < 8; ++i) {
      if (r->blendMode == 0) {
        q.blockA[i] = q.blockA[i] * (1.0f - f) + r->blockA[i] * f;
        q.blockB[i] = q.blockB[i] * (1.0f - f) + r->blockB[i] * f;
      } else {
        q.blockA[i] = ClampPositive(q.blockA[i] + r->blockA[i] * f);
        q.blockB[i] = ClampPositive(q.blockB[i] + r->blockB[i] * f);
      }
    }
  }
  return q;
}

void EffectBlendingStack::Blend() {
  for (Entry& e : entries_) {
    EffectState current;
    // Each layer's output is the next one's source, so higher layers have the last word; the first
    // source is a default state.
    for (uint32_t layer = 0; layer < kLayers; ++layer) current = BlendLayer(layer, e.layers[layer], current);
    e.blended = current;
  }
}

void EffectBlendingStack::ApplyToViews(EffectStateView* const* views, uint32_t count) const {
  for (const Entry& e : entries_) {
    for (const uint32_t id : e.viewIds) {
      if (id < count && views[id] != nullptr) views[id]->ApplyBlendedState(e.blended);
    }
  }
}

void EffectBlendingStack::ApplyToneMap(ToneMapParams* params, uint32_t viewId) const {
  for (const Entry& e : entries_) {
    if (std::find(e.viewIds.begin(), e.viewIds.end(), viewId) == e.viewIds.end()) continue;
    params->SetExposure(e.blended.exposure);
    params->SetFilmicParams(e.blended.Filmic());
  }
}

}  // namespace HighDynamicRange
