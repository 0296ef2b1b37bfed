/*
 * Checks a fixed table of job types that can be reached by index or by exact name, and how a
 * function bound to one of them runs through the JobDescriptor interface. Both lookups give the
 * same shared object, so a binding made in one test stays visible until it is removed.
 */
#include "src/core/jobs/static_job_types.h"

#include <gtest/gtest.h>

namespace {

TEST(StaticJobTypeTest, NamedJobTypesAreBuiltInOrderWithValueZero) {
  const char* const names[kStaticJobTypeCount] = {
      "o3dAsyncSwap",
      "oFileZlib",
      "oFragmentCallbackJobHandler",
      "oFragmentPipelineThreadPreRenderJob",
      "oFragmentPipelineThreadRenderJob",
      "BatchedProbe",
      "MotionGraph::DecisionJob",
      "omParticleAdvanceJob",
      "omParticleCollisionJob",
      "omParticleFreeBlocksJob",
      "omParticlePostAdvanceJob",
      "omParticleRenderJob",
      "omModel2UpdateBoneBuffers",
      "Model2SimUpdate",
      "Model2Skinning",
      "OracleJob",
  };
  for (uint32_t i = 0; i < kStaticJobTypeCount; ++i) {
    StaticJobType* type = StaticJobTypeAt(i);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->Name(), names[i]);
    EXPECT_EQ(type->Value(), 0u);
    EXPECT_EQ(FindStaticJobType(names[i]), type);
  }
  // One past the last index, a name in the wrong case and a null name all give null, so a caller
  // must check the result before using it.
  EXPECT_EQ(StaticJobTypeAt(kStaticJobTypeCount), nullptr);
  EXPECT_EQ(FindStaticJobType("oraclejob"), nullptr);
  EXPECT_EQ(FindStaticJobType(nullptr), nullptr);
  EXPECT_EQ(&gFileZlibJob, FindStaticJobType("oFileZlib"));
}

int gStaticJobTypeTestRuns = 0;
void StaticJobTypeTestRun(void* payload) { gStaticJobTypeTestRuns += *static_cast<int*>(payload); }

TEST(StaticJobTypeTest, AJobTypeRunsWhatItsOwnerBinds) {
  StaticJobType* type = FindStaticJobType("OracleJob");
  ASSERT_NE(type, nullptr);
  ASSERT_FALSE(type->IsBound());
  gStaticJobTypeTestRuns = 0;
  int payload = 5;
  JobDescriptor* descriptor = type;
  descriptor->Run(&payload);  // nothing bound yet: nothing runs
  EXPECT_EQ(gStaticJobTypeTestRuns, 0);
  type->Bind(&StaticJobTypeTestRun);
  EXPECT_TRUE(type->IsBound());
  descriptor->Run(&payload);
  descriptor->Run(&payload);
  EXPECT_EQ(gStaticJobTypeTestRuns, 10);
  // Without this, a repeat of the test in the same process would stop at the IsBound check near
  // its top.
  type->Bind(nullptr);
  EXPECT_FALSE(type->IsBound());
}

}  // namespace
