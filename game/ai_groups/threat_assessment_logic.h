// The threat assessment of one AI ship, apart from the component that
// reaches the ship, its group and its location (ThreatView): the ship's
// own score kept for the frame (the per-frame pass forgets it), the sum
// over its group's members and, unless individual, the ships on its side
// (gathered again at most every 5 s), or the assessment of the group it is
// linked to; and the class of the difference against another unit.
//
// Assessments reach other ships' assessments, which may reach back: the
// group's members are summed by their own scores, and a linked group is
// followed at most once per call (an assessment asked again while it
// follows its link answers for its own ship), so no call runs without end.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_groups/threat_scoring.h"
#include "game/interfaces/threat_assessment.h"

class ThreatView {
 public:
  // The ship data's base value (0 without), and the rack's modules.
  virtual uint32_t BaseValue() const = 0;
  virtual std::vector<ThreatModuleFacts> Modules() const = 0;
  // The assessment of the ship flown by the pilot of the group object the
  // sensor contacts link this ship to; null when any step is missing.
  virtual IThreatAssessment* LinkedAssessment() const = 0;
  // The live, alive members of the pilot's group other than this ship.
  virtual std::vector<IThreatAssessment*> MemberAssessments() const = 0;
  // The live ships of the location other than this ship, by handle.
  virtual std::vector<GameObjectHandle> LocationShips() const = 0;
  // The assessment of a live, alive object; null otherwise.
  virtual IThreatAssessment* AssessmentOf(const GameObjectHandle& object) const = 0;

 protected:
  ~ThreatView() = default;
};

class ThreatAssessmentLogic {
 public:
  static constexpr float kAllyInterval = 5.0f;

  explicit ThreatAssessmentLogic(const ThreatAssessmentData& limits) : limits_(limits) {}

  float ThreatScore(const ThreatView& view);
  float Assess(const ThreatView& view, bool individual);
  // 1 without the other's assessment.
  int32_t CompareWith(const ThreatView& view, IThreatAssessment* other);
  // The per-frame pass: the kept values are forgotten, the ally countdown
  // runs.
  void FramePass(float dt);

  void SetSide(int32_t side) { side_ = side; }
  int32_t GetSide() const { return side_; }
  const std::vector<GameObjectHandle>& Allies() const { return allies_; }
  uint32_t Computations() const { return computations_; }

 private:
  ThreatAssessmentData limits_;
  float score_ = -1.0f;
  float second_ = -1.0f;
  int32_t side_ = 0;
  std::vector<GameObjectHandle> allies_;
  float allyCountdown_ = -1.0f;
  bool following_ = false;
  uint32_t computations_ = 0;
};
