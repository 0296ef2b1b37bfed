/*
 * Runs ThreatAssessmentLogic on facts the tests set by hand. A Unit plays both parts: callers use
 * it as an assessment, and its logic calls back into the same object as the view that supplies
 * modules, members, link and location. Tests change those fields directly and call FramePass to
 * move time on, because a score is kept for the frame and the allies for five seconds. The object
 * world serves to make handles that stand for ships.
 */
#include "game/ai_groups/threat_assessment_logic.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/objects/object_fixture.h"

namespace threat_assessment_logic_test {

// One ship: its assessment answers through its logic over its own view.
class Unit final : public IThreatAssessment, public ThreatView {
 public:
  // The four limits run from high to low; CompareWith sets this unit's score minus the other's
  // against them.
  explicit Unit(uint32_t base) : base_(base), logic_({{0, 0}, 40.0f, 10.0f, -10.0f, -40.0f}) {}

  float Assess(bool individual) override { return logic_.Assess(*this, individual); }
  float ThreatScore() override { return logic_.ThreatScore(*this); }
  int32_t CompareWith(const GameObjectHandle& object) override {
    return logic_.CompareWith(*this, AssessmentOf(object));
  }
  uint32_t BaseRating() const override { return base_; }
  void SetSide(int32_t side) override { logic_.SetSide(side); }
  int32_t GetSide() const override { return logic_.GetSide(); }
  uint32_t StandingRating(int32_t, int32_t, int32_t, int32_t) override { return 0; }

  uint32_t BaseValue() const override { return base_; }
  std::vector<ThreatModuleFacts> Modules() const override { return modules; }
  IThreatAssessment* LinkedAssessment() const override { return linked; }
  std::vector<IThreatAssessment*> MemberAssessments() const override { return members; }
  std::vector<GameObjectHandle> LocationShips() const override {
    std::vector<GameObjectHandle> out;
    for (const auto& [handle, unit] : location) out.push_back(handle);
    return out;
  }
  // A handle not listed in location gives null, which CompareWith hands to the logic; that is the
  // path to class 1.
  IThreatAssessment* AssessmentOf(const GameObjectHandle& object) const override {
    for (const auto& [handle, unit] : location) {
      if (handle == object) return unit;
    }
    return nullptr;
  }

  ThreatAssessmentLogic& Logic() { return logic_; }
  std::vector<ThreatModuleFacts> modules;
  IThreatAssessment* linked = nullptr;
  std::vector<IThreatAssessment*> members;
  // The units are borrowed, not owned: the tests keep them on the stack.
  std::vector<std::pair<GameObjectHandle, Unit*>> location;

 private:
  uint32_t base_;
  ThreatAssessmentLogic logic_;
};

class ThreatAssessmentLogicTest : public object_test::ObjectWorld {
 protected:
  GameObjectHandle Ship() { return Create(Prototype("Ship", {})); }
};

TEST_F(ThreatAssessmentLogicTest, TheScoreIsComputedOnceAFrameAndAgainAfterThePass) {
  Unit unit(10);
  ThreatModuleFacts gun;
  gun.fitted = true;
  // Size 2 and class 2 count as 1 each, so this fixed gun of kind 1 adds 2 to the base: 10 + 2 =
  // 12.
  gun.size = gun.moduleClass = 2;
  gun.kindCode = 1;
  unit.modules = {gun};
  EXPECT_FLOAT_EQ(unit.ThreatScore(), 12.0f);
  unit.modules.push_back(gun);
  EXPECT_FLOAT_EQ(unit.ThreatScore(), 12.0f);  // kept for the frame
  EXPECT_EQ(unit.Logic().Computations(), 1u);
  unit.Logic().FramePass(0.016f);
  EXPECT_FLOAT_EQ(unit.ThreatScore(), 14.0f);
  EXPECT_EQ(unit.Logic().Computations(), 2u);
}

TEST_F(ThreatAssessmentLogicTest, TheGroupAndTheSideAddUpAndTheSideIsGatheredEveryFiveSeconds) {
  Unit self(10), member(5), ally(7), stranger(100), late(1000);
  self.members = {&member};
  const GameObjectHandle allyShip = Ship(), strangerShip = Ship(), lateShip = Ship();
  self.location = {{allyShip, &ally}, {strangerShip, &stranger}};
  EXPECT_FLOAT_EQ(self.Assess(false), 15.0f);  // side 0 gathers no allies
  self.Logic().FramePass(5.1f);
  self.SetSide(2);
  ally.SetSide(2);
  stranger.SetSide(3);
  // The 5 s have already run out here, so the missing ally is due to the flag and not to the
  // timer.
  EXPECT_FLOAT_EQ(self.Assess(true), 15.0f);  // an individual assessment never gathers
  EXPECT_FLOAT_EQ(self.Assess(false), 22.0f);
  // Only ally shares side 2, so the sum is 10 + 5 + 7 = 22 and the stranger's 100 stays out.
  ASSERT_EQ(self.Logic().Allies().size(), 1u);
  // A new ship of the side counts only once the 5 s have run out.
  late.SetSide(2);
  self.location.push_back({lateShip, &late});
  self.Logic().FramePass(4.0f);
  EXPECT_FLOAT_EQ(self.Assess(false), 22.0f);
  // 4.0 + 1.5 = 5.5 s have passed since the last gathering, so late's 1000 joins the 22.
  self.Logic().FramePass(1.5f);
  EXPECT_FLOAT_EQ(self.Assess(false), 1022.0f);
}

TEST_F(ThreatAssessmentLogicTest, ALinkedGroupAnswersAndALinkBackEndsAtTheFirstAssessment) {
  Unit a(10), b(20);
  a.linked = &b;
  EXPECT_FLOAT_EQ(a.Assess(false), 20.0f);  // b's assessment
  EXPECT_FLOAT_EQ(a.Assess(true), 10.0f);   // individual: its own
  b.linked = &a;                            // a cycle
  EXPECT_FLOAT_EQ(a.Assess(false), 10.0f);  // b follows back to a, which answers for itself
  // Starting from b also shows that the calls above left nothing marked: if a still counted as
  // being assessed, or b did, this would not run round the cycle afresh and end at b's own 20.
  EXPECT_FLOAT_EQ(b.Assess(false), 20.0f);
}

TEST_F(ThreatAssessmentLogicTest, TheComparisonClassesTheDifferenceAndWithoutAnAssessmentIsOne) {
  Unit self(50), weak(5), strong(100);
  const GameObjectHandle weakShip = Ship(), strongShip = Ship(), bare = Ship();
  self.location = {{weakShip, &weak}, {strongShip, &strong}};
  EXPECT_EQ(self.CompareWith(weakShip), 2);     // 45 > 40
  EXPECT_EQ(self.CompareWith(strongShip), 32);  // -50
  EXPECT_EQ(self.CompareWith(bare), 1);
}

}  // namespace threat_assessment_logic_test
