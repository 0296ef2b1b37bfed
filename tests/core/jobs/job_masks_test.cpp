/*
 * Checks that a thread is recognised as RunLoop or render thread by its job bit alone, tested
 * against global masks. Each question is asked on a fresh thread that first sets its own bit; the
 * masks are process-wide, so the test that changes them must put them back.
 */
#include "src/core/jobs/job_masks.h"

#include <gtest/gtest.h>

#include <thread>

#include "src/core/platform/thread_context.h"

namespace {

struct ThreadAnswers {
  bool runLoop;
  bool render;
};

// The join comes before the return, so both answers are written by the time they are copied out.
ThreadAnswers AskOnThreadWithBit(int32_t bit) {
  ThreadAnswers answers{};
  std::thread([&] {
    ThreadContext::Current().jobThreadBit = bit;
    answers = {IsRunLoopThread(), IsRenderThread()};
  }).join();
  return answers;
}

TEST(JobMaskTest, MasksStartEmpty) {
  EXPECT_EQ(gRunLoopThreadMask.load(), 0u);
  EXPECT_EQ(gRenderThreadMask.load(), 0u);
  EXPECT_EQ(gWorkerThreadsMask.load(), 0u);
  const ThreadAnswers answers = AskOnThreadWithBit(0);
  EXPECT_FALSE(answers.runLoop);
  EXPECT_FALSE(answers.render);
}

TEST(JobMaskTest, ThreadsAreKnownByTheirJobBit) {
  struct Case {
    uint32_t renderMask;
    int32_t bit;
    bool runLoop;
    bool render;
  };
  const Case cases[] = {
      {1u << 7, 0, true, false},    // with a display: RunLoop thread
      {1u << 7, 7, false, true},    // the "Render" thread
      {1u << 7, 3, false, false},   // a worker
      {1u << 7, -1, false, false},  // not a job thread
      {1u, 0, true, true},          // headless: the render bit is the RunLoop's
  };
  for (const Case& c : cases) {
    gRunLoopThreadMask = 1u;
    gRenderThreadMask = c.renderMask;
    gWorkerThreadsMask = 0x7Eu;
    const ThreadAnswers answers = AskOnThreadWithBit(c.bit);
    EXPECT_EQ(answers.runLoop, c.runLoop) << "bit " << c.bit;
    EXPECT_EQ(answers.render, c.render) << "bit " << c.bit;
  }
  // MasksStartEmpty expects zeros, so leftovers would fail it if it ran later in this process.
  gRunLoopThreadMask = 0;
  gRenderThreadMask = 0;
  gWorkerThreadsMask = 0;
}

}  // namespace
