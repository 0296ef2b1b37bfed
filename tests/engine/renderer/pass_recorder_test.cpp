/*
 * Checks when passes handed to oFragmentPipelineThreadManager run, and when the command lists in
 * its slots are played. Begin opens a round with a number of slots, the Submit calls fill it, and
 * Wait finishes it on the owner's thread. Without a job system a pass runs inside its Submit call;
 * with one it waits for Wait. OrderPass writes its id into a vector shared by the passes of a
 * test, so the vector's contents are the order of execution. The job system is global, so the
 * tests depend on it being absent or acquire and release it themselves.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_command_list.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/platform/thread.h"

namespace {

// A pass that records the order its work ran in.
class OrderPass : public FragmentRenderer {
 public:
  // The vector belongs to the test and must outlive the pass.
  OrderPass(std::vector<int>* order, int id) : FragmentRenderer(nullptr), order_(order), id_(id) {}
  void BeginSubmission() override {}
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  // The returned mask is what the recorder stores in layerMask, so a test that finds 0x5 there
  // knows that this ran and that its result was kept.
  uint32_t PrepareItems(FragmentScene*, PassKind*) override {
    order_->push_back(id_);
    return 0x5u;
  }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override {}
  void DrawLayer(FragmentScene*, PassKind*, RenderLayer*, uint32_t jobIndex, RenderContext*) override {
    // Draws are told apart from prepares by the factor of 1000: pass 2 drawn with job index 7 logs
    // 2007, while its prepare logs 2.
    order_->push_back(id_ * 1000 + static_cast<int>(jobIndex));
  }
  bool DrawOnWorkers() override { return false; }

 private:
  // There is no lock on the vector, so passes that share it must not run on several threads at
  // once.
  std::vector<int>* order_;
  int id_;
};

// Eight words of 8 bytes each make 64.
TEST(PassRecorderTest, JobRecordsAreEightWords) { EXPECT_EQ(sizeof(oFragmentPipelineThreadManager::JobRecord), 64u); }

TEST(PassRecorderTest, WithoutAJobSystemPassesRunAtOnceInOrder) {
  // A job system left over from another test would queue the passes, and the checks made before
  // Wait would then fail.
  ASSERT_EQ(JobSystem::Instance(), nullptr);
  oFragmentPipelineThreadManager recorder(nullptr, nullptr, nullptr);
  EXPECT_EQ(recorder.RenderThreadQueue(), nullptr);
  std::vector<int> order;
  OrderPass a(&order, 1), b(&order, 2);
  recorder.Begin(3);
  recorder.SubmitPreRender(nullptr, nullptr, &a);
  // Checked before Wait, which shows that the pass ran inside the Submit call.
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(a.layerMask, 0x5u);
  // The 7 reaches DrawLayer as its job index. SubmitRender does not prepare the pass: the 2 in the
  // expected order comes from the later SubmitPreRender.
  recorder.SubmitRender(nullptr, nullptr, nullptr, &b, 7);
  recorder.SubmitPreRender(nullptr, nullptr, &b);
  EXPECT_EQ(order, (std::vector<int>{1, 2007, 2}));
  recorder.Wait();
  EXPECT_EQ(recorder.NextToPlay(), 0u);  // recordings on the immediate context leave no list
  EXPECT_EQ(recorder.SubmissionCount(), 0u);
}

// Lists are played in slot order up to the first empty slot, and a Wait from a thread other than
// the owner leaves them alone.
TEST(PassRecorderTest, PlaybackRunsOnTheOwnerOnlyAndStopsAtAnEmptySlot) {
  ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
  oFragmentPipelineThreadManager recorder(nullptr, nullptr, nullptr);
  std::vector<int> order;
  OrderPass pass(&order, 1);
  // fillFirst says whether slot 0 gets a list; slot 1 is filled in each case. played is the value
  // NextToPlay should reach.
  struct Case {
    const char* name;
    bool fillFirst;
    bool fromOtherThread;
    uint32_t played;
  };
  const Case cases[] = {
      {"owner plays both", true, false, 2},
      {"another thread plays nothing", true, true, 0},
      {"an empty first slot blocks the second", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the play position at 0 again, so the 2 reached by the first case does not carry over
    // into the second.
    recorder.Begin(2);
    recorder.SubmitPreRender(nullptr, nullptr, &pass);
    recorder.SubmitPreRender(nullptr, nullptr, &pass);
    if (c.fillFirst) {
      // The passes ran at once and left no lists, so the test places lists by hand. The recorder
      // takes over the reference that Create returns.
      ASSERT_TRUE(recorder.PlaceList(0, o3dCommandList::Create()));
    }
    ASSERT_TRUE(recorder.PlaceList(1, o3dCommandList::Create()));
    if (c.fromOtherThread) {
      // Joined before the check below, so NextToPlay is read after the other thread has finished
      // with the recorder.
      std::thread other([&] { recorder.Wait(); });
      other.join();
    } else {
      recorder.Wait();
    }
    EXPECT_EQ(recorder.NextToPlay(), c.played);
  }
  // Lists left in slots are released by the next Begin and the destructor.
}

TEST(PassRecorderTest, JobsRunOnTheOwnerInSubmissionOrderAndExtraPassesRunAtOnce) {
  // Acquired before the recorder is made, and released after the inner block has destroyed it, so
  // the recorder does not outlive the job system it queues into.
  ASSERT_TRUE(JobSystem::Acquire(2));
  {
    oFragmentPipelineThreadManager recorder(nullptr, nullptr, nullptr);
    ASSERT_NE(recorder.RenderThreadQueue(), nullptr);
    std::vector<int> order;
    // Held by pointer so that each pass keeps its address: the recorder uses the passes again at
    // Wait, long after they were submitted.
    std::vector<std::unique_ptr<OrderPass>> passes;
    for (int i = 0; i < 130; ++i) passes.push_back(std::make_unique<OrderPass>(&order, i + 1));
    const uint32_t lines = o3dLogLineCount();
    recorder.Begin(128);
    // Submits two passes more than Begin was told to expect.
    for (int i = 0; i < 130; ++i) recorder.SubmitPreRender(nullptr, nullptr, passes[i].get());
    // The 129th and 130th ran on the caller at once; the others wait for Wait.
    EXPECT_EQ(order, (std::vector<int>{129, 130}));
    // The two passes beyond the limit together add one log line, not one each.
    EXPECT_EQ(o3dLogLineCount(), lines + 1);
    recorder.Wait();
    ASSERT_EQ(order.size(), 130u);
    // The two extra passes already hold places 0 and 1, so queued pass i is found at 2 + i.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(order[2 + i], i + 1);
    for (const auto& p : passes) EXPECT_EQ(p->layerMask, 0x5u);
  }
  JobSystem::Release();
}

}  // namespace
