// The request results: a final answer carries no specs even after an
// update answer to the same request, and a query result whose specs were
// taken stays consumed and empty.
#include <gtest/gtest.h>

#include <vector>

#include "game/interfaces/mission_requests.h"

namespace mission_request_results_test {
namespace {

// One object carrying two inner specs, so the size of 1 expected in the tests counts objects,
// while the inner pair comes along with its object.
std::vector<MissionObjectSpecs> OneObjectSpecs() {
  MissionObjectSpecs specs;
  specs.objectName = "station:1";
  specs.specs.resize(2);
  return {specs};
}

TEST(MissionRequestResultTest, AFinalAnswerHasNoSpecsEvenAfterAnUpdateAnswer) {
  MissionUpdateResult result;
  std::vector<MissionObjectSpecs> sent = OneObjectSpecs();
  MissionProgressEffects effects;
  effects.cargoChange = -3;
  result.SetUpdateAnswer(sent, effects);
  EXPECT_FALSE(result.final);
  EXPECT_EQ(result.objectSpecs.size(), 1u);

  // Only creditChange is set here, so cargoChange keeps its default. Had the final answer merged
  // into the earlier effects, the -3 would survive and the 0 check below would fail.
  MissionProgressEffects last;
  last.creditChange = 500;
  std::vector<MissionReplyEntry> replies(2);
  result.SetFinalAnswer(last, replies);
  EXPECT_TRUE(result.final);
  EXPECT_TRUE(result.objectSpecs.empty());
  EXPECT_EQ(result.effects.creditChange, 500);
  EXPECT_EQ(result.effects.cargoChange, 0) << "the effects are the final answer's";
  EXPECT_EQ(result.replyTexts.size(), 2u);
  EXPECT_EQ(result.state, MissionUpdateResult::kAnswered);
}

TEST(MissionRequestResultTest, AConsumedQueryResultStaysConsumedAndEmpty) {
  MissionObjectQueryResult result;
  std::vector<MissionSpecsForObject> answer(2);
  // The id sits in the second element, so reading taken[1] shows that both the content and the
  // order survive the take.
  answer[1].missionId = 12;
  result.SetAnswer(answer);
  ASSERT_EQ(result.state, MissionObjectQueryResult::kAnswered);
  const std::vector<MissionSpecsForObject> taken = result.TakeSpecs();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].missionId, 12u);
  EXPECT_EQ(result.state, MissionObjectQueryResult::kConsumed);
  EXPECT_TRUE(result.missionSpecs.empty());
  // A second take is allowed and yields an empty vector; it does not bring back the two specs
  // already handed out.
  EXPECT_TRUE(result.TakeSpecs().empty());
}

TEST(MissionRequestResultTest, ARefusedAcceptKeepsTheSpecsAsSent) {
  MissionAcceptResult result;
  std::vector<MissionObjectSpecs> sent = OneObjectSpecs();
  // A refusal still stores the object specs passed in, unlike a final update answer, which drops
  // them.
  result.SetAnswer(false, oStringA("no room"), 0, sent, 0);
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.text, oStringA("no room"));
  ASSERT_EQ(result.objectSpecs.size(), 1u);
  EXPECT_EQ(result.objectSpecs[0].objectName, oStringA("station:1"));
}

}  // namespace
}  // namespace mission_request_results_test
