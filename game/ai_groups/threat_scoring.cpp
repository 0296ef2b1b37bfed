/*
 * Scores a ship's modules into one threat number and sorts differences and ratings into steps by
 * fixed thresholds. The functions keep no state: ThreatAssessmentData and the module facts come in
 * from the caller, and the optional lines array is the one thing written besides the return value.
 */
#include "game/ai_groups/threat_scoring.h"

#include <algorithm>

namespace {

float ThreatPenalty(uint32_t k) {
  if (k <= 2) return 0.0f;
  if (k <= 4) return 1.0f;
  if (k <= 6) return 2.0f;
  if (k <= 8) return 3.0f;
  return 4.0f;
}

bool IsArmedKind(uint32_t kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 16 || kind == 32; }

}  // namespace

float ThreatScoreOf(uint32_t baseValue, const ThreatModuleFacts* modules, uint32_t count, oArray<oStringA>* lines) {
  const float base = static_cast<float>(baseValue);
  float total = base;
  if (lines != nullptr) lines->Append(oStringA::FromFormat("BaseThreatValue: %.2f", base));
  // The count moves only past modules that scored a type above 0, so the order of the rack
  // matters. Size 4, class 6, kind 1 on a fixed mount gives (2 + 3) x 1 - 0 = 5 as first armed
  // module, but 4 as third.
  uint32_t k = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const ThreatModuleFacts& m = modules[i];
    if (!m.fitted) continue;
    const float size = static_cast<float>(m.size) * 0.5f;
    const float cls = static_cast<float>(m.moduleClass) * 0.5f;
    const float type = m.threatFactor > 0.0f ? m.threatFactor : (IsArmedKind(m.kindCode) ? 1.0f : 0.0f);
    const float mount = m.movableMount ? 1.5f : 1.0f;
    if (!(type > 0.0f)) continue;
    const float penalty = ThreatPenalty(k);
    // The lower bound keeps the penalty from reducing the total: size 1, class 1 as ninth armed
    // module gives 1 - 4 = -3, held at 0, yet it still counts in k.
    const float term = std::clamp((size + cls) * (mount * type) - penalty, 0.0f, 100000.0f);
    total += term;
    k += 1;
    if (lines != nullptr) {
      lines->Append(oStringA::FromFormat("%s: Type (%.2f) * mount (%.2f) * (Size (%.2f) + class (%.2f)) - %.2f -> %.2f",
                                         m.name != nullptr ? m.name : "", type, mount, size, cls, penalty, term));
    }
  }
  if (lines != nullptr) lines->Append(oStringA::FromFormat("Total individual score: %.2f", total));
  return total;
}

int32_t ThreatCompareClass(float d, const ThreatAssessmentData& limits) {
  // The first limit exceeded wins, so the limits must descend for each class to be reachable. A
  // difference equal to a limit falls through to the next test.
  if (d > limits.compareLimit2) return 2;
  if (d > limits.compareLimit4) return 4;
  if (d > limits.compareLimit8) return 8;
  if (d > limits.compareLimit16) return 16;
  return 32;
}

uint32_t ThreatStandingRating(uint32_t r, float s) {
  // Ratings are unsigned, so the test comes before the subtraction: 3 - 6 would wrap to a huge
  // rating, whereas here 3 becomes 1 and 10 becomes 4.
  if (s > 80.0f) return r > 7 ? r - 6 : 1;
  if (s > 25.0f) return r > 4 ? r - 3 : 1;
  if (s <= -80.0f) return r + 6;
  if (s < -25.0f) return r + 3;
  return r;
}
