// The counted start-up and shutdown of the sound engine kit: what is up
// after a start, what a failing step leaves (nothing), and the render call.
#include <gtest/gtest.h>

#include "engine/audio/bank_loader.h"
#include "engine/audio/pool_registry.h"
#include "engine/audio/sound_engine.h"
#include "platform/sound/ssnd_log.h"

namespace {

class SoundEngineStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log and the armed faults are shared by the whole process, so what an earlier test left
    // there is cleared first.
    ssnd::log::Clear();
    ssnd::log::ClearFaults();
  }
  // Starts are counted, so it takes one shutdown for each start still open, also when a test
  // stopped early at a failed assertion.
  void TearDown() override {
    while (omWiseSoundEngine::StartCount() > 0) omWiseSoundEngine::ShutDown();
    ssnd::log::ClearFaults();
  }
  // With manual rendering audio is produced by calls to RenderAudio, which keeps the number of
  // blocks predictable.
  static omWiseSoundEngineSettings Manual() {
    omWiseSoundEngineSettings settings;
    settings.init.manualRender = true;
    return settings;
  }
};

TEST_F(SoundEngineStartUp, SettingsStartWithTheProgramsValues) {
  omWiseSoundEngineSettings settings;
  EXPECT_EQ(settings.maxPoolCount, 32u);
  EXPECT_EQ(settings.ioThreadPriority, 1);
  EXPECT_EQ(settings.ioThreadAffinity, 0u);
  EXPECT_EQ(settings.ioThreadStackSize, 32768u);
  EXPECT_EQ(settings.stateFlags, 1u);
  EXPECT_NE(settings.init.assertHook, nullptr);
  EXPECT_EQ(settings.poolRegistry, nullptr);
  EXPECT_EQ(settings.fileIo, nullptr);
}

TEST_F(SoundEngineStartUp, AStartBringsEveryPartUpInOrderAndTheLastShutdownStopsIt) {
  omWiseSoundEngine::StartUp(nullptr);  // the defaults
  const omWiseSoundEngineSettings* s = omWiseSoundEngine::Settings();
  ASSERT_NE(s, nullptr);
  // Each part that comes up adds its own bit to the 1 that the settings start with.
  EXPECT_EQ(s->stateFlags, 1u | kSoundStreamingUp | kSoundEngineUp | kSoundMusicUp);
  EXPECT_NE(omWiseSoundEngine::BankLoader(), nullptr);
  EXPECT_NE(omWiseSoundEngine::PoolRegistry(), nullptr);
  EXPECT_EQ(omWiseSoundEngine::PoolRegistry()->Limit(), 32u);
  EXPECT_TRUE(ssnd::engine::IsInitialised());
  EXPECT_EQ(ssnd::log::CountOf("stream.CreateDevice 2 32768 32768"), 1u);  // deferred, granularity, stack
  const auto order = ssnd::log::Lines();
  // Gives the position of the first log line with this prefix, or the length of the log if there
  // is none. A step that is missing from the left side of a comparison below therefore fails it.
  auto at = [&](const char* prefix) {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i].rfind(prefix, 0) == 0) return i;
    }
    return order.size();
  };
  EXPECT_LT(at("memory.Init"), at("stream.CreateStreamManager"));
  EXPECT_LT(at("stream.CreateDevice"), at("engine.Init"));
  EXPECT_LT(at("engine.Init"), at("music.Init"));

  omWiseSoundEngine::StartUp(nullptr);  // only counts
  EXPECT_EQ(omWiseSoundEngine::StartCount(), 2);
  EXPECT_EQ(ssnd::log::CountOf("engine.Init"), 1u);
  // Two starts were counted, so the first shutdown only lowers the count and the engine stays up.
  omWiseSoundEngine::ShutDown();
  EXPECT_TRUE(ssnd::engine::IsInitialised());
  // The mark separates the final shutdown from what was logged before, so the list below can be
  // compared exactly. It runs in the reverse of the start order, from music back to memory.
  ssnd::log::Mark("last");
  omWiseSoundEngine::ShutDown();
  EXPECT_FALSE(ssnd::engine::IsInitialised());
  EXPECT_FALSE(ssnd::memory::IsInitialised());
  EXPECT_FALSE(ssnd::stream::HasStreamManager());
  EXPECT_EQ(omWiseSoundEngine::Settings(), nullptr);
  EXPECT_EQ(omWiseSoundEngine::BankLoader(), nullptr);
  EXPECT_EQ(ssnd::log::LinesSince("last"),
            (std::vector<std::string>{"music.Term", "engine.Term", "stream.DestroyDevice 0",
                                      "stream.DestroyStreamManager", "memory.Term"}));
}

TEST_F(SoundEngineStartUp, AFailingStepLeavesNothingRunning) {
  // The three faults hit a start at successively later steps, so each row has more to undo than
  // the one before. State bits of 1 mean that no part is marked as up.
  struct Case {
    const char* fault;
    uint32_t flags;  // state bits left
  } cases[] = {{"CreateStreamManager", 1}, {"Init", 1}, {"MusicInit", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The fault is armed for the next call only, so it has to be set again on each pass.
    ssnd::log::FailNext(c.fault);
    omWiseSoundEngineSettings settings = Manual();
    omWiseSoundEngine::StartUp(&settings);
    // A failed start has to be paired with a shutdown just like a good one. Until then the
    // settings stay readable, though the registry is already gone.
    EXPECT_EQ(omWiseSoundEngine::StartCount(), 1);  // counted all the same
    ASSERT_NE(omWiseSoundEngine::Settings(), nullptr);
    EXPECT_EQ(omWiseSoundEngine::Settings()->stateFlags, c.flags);
    EXPECT_FALSE(ssnd::engine::IsInitialised());
    EXPECT_FALSE(ssnd::memory::IsInitialised());
    EXPECT_FALSE(ssnd::stream::HasStreamManager());
    EXPECT_EQ(omWiseSoundEngine::PoolRegistry(), nullptr);
    // The render call does nothing now.
    const int64_t renders = ssnd::log::Counter("RenderAudio");
    omWiseSoundEngine::RenderAudio();
    // Compared with the value read just before, so the check does not depend on what the counter
    // held.
    EXPECT_EQ(ssnd::log::Counter("RenderAudio"), renders);
    omWiseSoundEngine::ShutDown();
    EXPECT_EQ(omWiseSoundEngine::StartCount(), 0);
  }
}

TEST_F(SoundEngineStartUp, RenderingRunsOnlyWhileTheSoundEngineIsUp) {
  omWiseSoundEngine::RenderAudio();  // before start-up
  EXPECT_EQ(ssnd::log::Counter("RenderAudio"), 0);
  omWiseSoundEngineSettings settings = Manual();
  omWiseSoundEngine::StartUp(&settings);
  omWiseSoundEngine::RenderAudio();
  omWiseSoundEngine::RenderAudio();
  EXPECT_EQ(ssnd::log::Counter("RenderAudio"), 2);
  // Two calls give exactly two blocks, so nothing else rendered in between.
  EXPECT_EQ(ssnd::engine::BlocksRendered(), 2u);
}

TEST_F(SoundEngineStartUp, TheServicesRegistryIsTheOneInForce) {
  omWiseSoundEngineSettings settings = Manual();
  auto* registry = new omWisePoolRegistry;
  settings.poolRegistry = registry;
  // The caller may bring memory up early to create pools before the engine starts. StartUp then
  // takes this registry over instead of making one.
  ASSERT_TRUE(omWiseSoundEngine::InitMemory(&settings, registry));
  omWisePoolSpec spec;
  spec.poolSize = 1 << 20;
  spec.index = 1;
  ASSERT_TRUE(registry->CreatePool(spec, nullptr));
  // A second call succeeds without replacing anything, and its null registry does not displace the
  // first.
  EXPECT_TRUE(omWiseSoundEngine::InitMemory(&settings, nullptr));  // one in force already
  omWiseSoundEngine::StartUp(&settings);
  EXPECT_EQ(omWiseSoundEngine::PoolRegistry(), registry);
  // The pool made before the start is still there after it.
  EXPECT_NE(registry->GetPoolId(1), -1);
  omWiseSoundEngine::ShutDown();  // deletes it and its pools
  // From here on the local registry pointer is dangling and must not be used.
  EXPECT_EQ(omWiseSoundEngine::PoolRegistry(), nullptr);
  EXPECT_FALSE(ssnd::memory::IsInitialised());
}

}  // namespace
