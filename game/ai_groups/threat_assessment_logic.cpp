/*
 * Sums threat scores over a ship, its group members and its allies, computing each ship's own
 * score at most once between frame passes.
 */
#include "game/ai_groups/threat_assessment_logic.h"

float ThreatAssessmentLogic::ThreatScore(const ThreatView& view) {
  // A negative score means not yet computed.
  if (score_ >= 0.0f) return score_;
  const std::vector<ThreatModuleFacts> modules = view.Modules();
  score_ = ThreatScoreOf(view.BaseValue(), modules.data(), static_cast<uint32_t>(modules.size()));
  ++computations_;
  return score_;
}

float ThreatAssessmentLogic::Assess(const ThreatView& view, bool individual) {
  if (!individual && !following_) {
    if (IThreatAssessment* linked = view.LinkedAssessment()) {
      // The flag stops endless recursion when links form a loop: if A links to B and B back to A,
      // the second call on A sums its own side instead.
      following_ = true;
      const float linkedSum = linked->Assess(false);
      following_ = false;
      return linkedSum;
    }
  }
  float sum = ThreatScore(view);
  for (IThreatAssessment* member : view.MemberAssessments()) sum += member->ThreatScore();
  if (individual) return sum;
  // The ally list is rebuilt only when the countdown runs out, but scores are fetched on each
  // call.
  if (allyCountdown_ < 0.0f) {
    allies_.clear();
    if (side_ != 0) {
      for (const GameObjectHandle& ship : view.LocationShips()) {
        IThreatAssessment* other = view.AssessmentOf(ship);
        if (other != nullptr && other->GetSide() == side_) allies_.push_back(ship);
      }
    }
    allyCountdown_ = kAllyInterval;
  }
  for (const GameObjectHandle& ally : allies_) {
    // An ally may have been destroyed since the list was built.
    if (IThreatAssessment* other = view.AssessmentOf(ally)) sum += other->ThreatScore();
  }
  return sum;
}

int32_t ThreatAssessmentLogic::CompareWith(const ThreatView& view, IThreatAssessment* other) {
  if (other == nullptr) return 1;
  return ThreatCompareClass(Assess(view, false) - other->Assess(false), limits_);
}

void ThreatAssessmentLogic::FramePass(float dt) {
  score_ = -1.0f;
  second_ = -1.0f;
  allyCountdown_ -= dt;
}
