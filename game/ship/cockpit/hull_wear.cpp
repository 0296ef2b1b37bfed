/*
 * Keeps hull wear as fixed-point integers and converts to and from the callers' floats. Setters
 * divide by the capacity, while added wear and the kinds' fraction are also multiplied by the
 * scale; the readers undo the same factors. Scale and capacity start at 0, and until SetScale
 * gives a positive capacity the setters store 0 or change nothing. The shader values change only
 * when UpdateShaderValues is called after the kinds have moved.
 */
#include "game/ship/cockpit/hull_wear.h"

#include <algorithm>
#include <cmath>

#include "src/core/serialisation/random.h"

namespace {

constexpr float kFullFloat = 4294966784.0f;

// Compares with the room left instead of adding first, so the 32-bit sum cannot wrap.
uint32_t Saturate(uint32_t value, uint64_t add) {
  return add > HullWear::kFull - std::min(value, HullWear::kFull) ? HullWear::kFull
                                                                  : static_cast<uint32_t>(value + add);
}

}  // namespace

// The order matches the kinds' indices and the values array in UpdateShaderValues.
HullWear::HullWear() {
  shader_[0].name = "pDirtLevelScale";
  shader_[1].name = "pFadeLevelScale";
  shader_[2].name = "pLayerMaskCutoff";
}

// With capacity 200, a value of 50 becomes a quarter of FULL, 1073741696. An infinite value gives
// 0, not FULL.
uint32_t HullWear::FromCapacity(float value) const {
  if (!(capacity_ > 0.0f) || !std::isfinite(value)) return 0;
  const float v = std::clamp(value, 0.0f, capacity_);
  const double fixed = static_cast<double>(v) / static_cast<double>(capacity_) * kFull;
  return fixed >= kFull ? kFull : static_cast<uint32_t>(fixed);
}

void HullWear::AddWear(float amount, int32_t kind) {
  if (!(amount > 0.0f) || !(capacity_ > 0.0f)) return;
  // Scale 100, capacity 200 and amount 0.1 add 5% of FULL, which the fraction readers return as
  // 0.1. Less than one fixed-point step is dropped.
  const double v = static_cast<double>(scale_) * amount * kFull / capacity_;
  if (!(v >= 1.0)) return;
  const uint64_t add = v >= kFull ? kFull : static_cast<uint64_t>(v);
  if (kind < 0 || kind >= static_cast<int32_t>(kKinds)) return;
  kinds_[kind] = Saturate(Kind(static_cast<uint32_t>(kind)), add);
  total_ = Saturate(total_, add);
}

// Scales the kinds by one factor so their proportions stay. With scale and capacity equal, kinds
// in ratio 1:2:3 and fraction 0.6 end at 0.1, 0.2 and 0.3 of FULL. A kind capped at FULL leaves
// the sum below the request.
void HullWear::SetWearKindsTotal(float fraction) {
  if (!(fraction >= 0.0f) || !(capacity_ > 0.0f)) return;
  const uint64_t sum = static_cast<uint64_t>(Kind(0)) + Kind(1) + Kind(2);
  if (sum == 0) {
    RandomiseWearKinds(fraction);
    return;
  }
  const float m = static_cast<float>(static_cast<double>(scale_) * fraction * kFull / capacity_ / sum);
  for (uint32_t& kind : kinds_) {
    const float product = m * static_cast<float>(std::min(kind, kFull));
    kind = product < kFullFloat ? static_cast<uint32_t>(product) : static_cast<uint32_t>(kFullFloat);
  }
}

void HullWear::SetWear(float total, float dirt, float fade, float layer) {
  total_ = FromCapacity(total);
  kinds_[0] = FromCapacity(dirt);
  kinds_[1] = FromCapacity(fade);
  kinds_[2] = FromCapacity(layer);
}

void HullWear::SetWearTotal(float value) { total_ = FromCapacity(value); }

void HullWear::RandomiseWearKinds(float fraction) {
  // At least 1 each keeps the sum above 0, so the call below rescales and does not come back here.
  for (uint32_t& kind : kinds_) kind = std::clamp<uint32_t>(RandomBetween(1, kFull), 1, kFull);
  SetWearKindsTotal(fraction);
}

void HullWear::ClearWearKinds() { kinds_[0] = kinds_[1] = kinds_[2] = 0; }

float HullWear::WearKindsFraction() const {
  if (!(capacity_ > 0.0f) || !(scale_ != 0.0f)) return 0.0f;
  const double sum = static_cast<double>(Kind(0)) + Kind(1) + Kind(2);
  return static_cast<float>(sum * capacity_ / kFull / scale_);
}

float HullWear::GetWearKindsFraction() const { return std::clamp(WearKindsFraction(), 0.0f, 1.0f); }

float HullWear::GetWearKind(int32_t kind) const {
  if (kind < 0 || kind >= static_cast<int32_t>(kKinds)) return 0.0f;
  return static_cast<float>(static_cast<double>(Kind(static_cast<uint32_t>(kind))) * capacity_ / kFull);
}

float HullWear::GetWearTotalFraction() const {
  if (!(scale_ != 0.0f)) return 0.0f;
  const double fraction = static_cast<double>(total_) * capacity_ / kFull / scale_;
  return std::clamp(static_cast<float>(fraction), 0.0f, 1.0f);
}

void HullWear::UpdateShaderValues() {
  const float dirt = std::clamp(GetWearKind(0), 0.0f, 1.0f);
  const float fade = std::clamp(GetWearKind(1), 0.0f, 1.0f);
  const float layer = std::clamp(GetWearKind(2), 0.0f, 1.0f);
  // Kinds reading 0.5 give 0.9, 0.5 and 0.5; more layer wear lowers the cutoff.
  const float values[3] = {dirt * 1.2f + 0.3f, fade, 0.95f - layer * 0.9f};
  for (uint32_t i = 0; i < 3; ++i) {
    if (shader_[i].value == values[i]) continue;
    shader_[i].value = values[i];
    ++shader_[i].changes;
  }
}
