/*
 * Drives a RendererRoster through creation, polling and release, with scripted renderers at chosen
 * positions and, in the last test, the real particle renderer. Factories have to be set before
 * Create, which calls them to fill the positions. The scripted factories leave their renderers in
 * g_made, so a test can change an answer between two polls, and the destructors log into
 * g_deleted. The factory table and both globals outlive a roster, so the fixture resets them after
 * each test.
 */
#include "engine/graphics/renderer_roster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/particle_roster_renderer.h"
#include "engine/particles/particle_manager.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/jobs/job_system.h"
#include "src/core/platform/thread.h"

namespace {

std::vector<uint32_t> g_deleted;

// A renderer that answers a scripted initialise result until told it is ready.
class ScriptedRenderer final : public RosterRenderer {
 public:
  explicit ScriptedRenderer(uint32_t position) : position_(position) {}
  ~ScriptedRenderer() override { g_deleted.push_back(position_); }
  // Initialise does not touch ready, so the status stays 0 after a kGoOn answer until the test
  // sets the flag itself.
  uint32_t Status() const override { return ready ? 1 : 0; }
  uint32_t Initialise() override {
    ++calls;
    return answer;
  }
  void SetAcceptsEffects(bool on) override { acceptsEffects = on; }

  uint32_t answer = RosterRenderer::kGoOn;
  bool ready = false;
  bool acceptsEffects = false;
  uint32_t calls = 0;

 private:
  uint32_t position_;
};

// Indexed by position, which counts from 1, hence the extra entry; entry 0 stays null. The
// pointers own nothing: the roster deletes the renderers, so an entry must not be used once its
// roster is gone.
ScriptedRenderer* g_made[RendererRoster::kPositions + 1] = {};

// A factory receives only the context, so the position is fixed by the template argument and each
// position has its own plain function.
template <uint32_t Position>
RosterRenderer* MakeScripted(const RosterContext&) {
  g_made[Position] = new ScriptedRenderer(Position);
  return g_made[Position];
}

class RendererRosterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A null factory gives the position back to the placeholder, which the first test counts on.
    for (uint32_t p = 1; p <= RendererRoster::kPositions; ++p) RendererRoster::SetFactory(p, nullptr);
    for (ScriptedRenderer*& m : g_made) m = nullptr;
    g_deleted.clear();
  }
};

TEST_F(RendererRosterTest, PositionsWithoutAnOwnerGetReadyPlaceholders) {
  EXPECT_FALSE(RendererRoster::SetFactory(0, &MakeScripted<1>));
  EXPECT_FALSE(RendererRoster::SetFactory(22, &MakeScripted<1>));
  RendererRoster roster;
  roster.Create(RosterContext());
  for (uint32_t p = 1; p <= RendererRoster::kPositions; ++p) {
    SCOPED_TRACE(p);
    ASSERT_NE(roster.At(p), nullptr);
    EXPECT_TRUE(roster.IsPlaceholder(p));
    EXPECT_EQ(roster.At(p)->Status(), 1u);
  }
  EXPECT_EQ(roster.At(0), nullptr);
  EXPECT_EQ(roster.At(22), nullptr);
  const RendererRoster::PollResult poll = roster.Poll();
  // A null reason means no renderer held the poll up. Position 0 can stand for none because real
  // positions start at 1. The successful poll counts as an attempt too.
  EXPECT_EQ(poll.reason, nullptr);
  EXPECT_EQ(poll.position, 0u);
  EXPECT_EQ(roster.Attempts(), 1u);
}

TEST_F(RendererRosterTest, ARendererThatKeepsAskingToRetryIsReportedAsFailedFromTheThirtiethAttempt) {
  RendererRoster::SetFactory(5, &MakeScripted<5>);
  RendererRoster::SetFactory(8, &MakeScripted<8>);
  RendererRoster roster;
  roster.Create(RosterContext());
  ASSERT_NE(g_made[5], nullptr);
  EXPECT_FALSE(roster.IsPlaceholder(5));
  g_made[5]->answer = RosterRenderer::kTryLater;
  // Runs past the limit on both sides: attempt 29 is the last to promise a retry, 30 the first
  // without it, and 31 shows that the text stays.
  for (uint32_t attempt = 1; attempt <= 31; ++attempt) {
    SCOPED_TRACE(attempt);
    const RendererRoster::PollResult poll = roster.Poll();
    EXPECT_EQ(poll.result, RosterRenderer::kTryLater);
    EXPECT_EQ(poll.position, 5u);
    EXPECT_STREQ(poll.reason, attempt <= 29 ? "Failed to init renderers. Will retry." : "Failed to init renderers");
  }
  EXPECT_EQ(g_made[8]->calls, 0u);  // the poll stops at the first waiting renderer
  EXPECT_FALSE(g_made[8]->acceptsEffects);

  // Running out of attempts is not final: the next poll still asks position 5, gets kGoOn and
  // moves on to position 8.
  g_made[5]->answer = RosterRenderer::kGoOn;
  const RendererRoster::PollResult poll = roster.Poll();
  EXPECT_EQ(poll.reason, nullptr);
  EXPECT_EQ(g_made[8]->calls, 1u);
  EXPECT_TRUE(g_made[8]->acceptsEffects);
}

TEST_F(RendererRosterTest, AFailedRendererIsReportedAtOnceAndAskedAgain) {
  RendererRoster::SetFactory(3, &MakeScripted<3>);
  RendererRoster roster;
  roster.Create(RosterContext());
  g_made[3]->answer = RosterRenderer::kFailed;
  EXPECT_STREQ(roster.Poll().reason, "Failed to init renderers");
  EXPECT_STREQ(roster.Poll().reason, "Failed to init renderers");
  EXPECT_EQ(g_made[3]->calls, 2u);
  g_made[3]->ready = true;  // a ready renderer is not initialised again
  // The answer is still kFailed here; the poll gets through only because Status now returns 1.
  EXPECT_EQ(roster.Poll().reason, nullptr);
  EXPECT_EQ(g_made[3]->calls, 2u);
}

TEST_F(RendererRosterTest, ReleaseDeletesInReverseRosterOrder) {
  RendererRoster::SetFactory(2, &MakeScripted<2>);
  RendererRoster::SetFactory(14, &MakeScripted<14>);
  RendererRoster::SetFactory(21, &MakeScripted<21>);
  {
    // The end of the block destroys the roster, which deletes its renderers without an explicit
    // Release.
    RendererRoster roster;
    roster.Create(RosterContext());
  }
  EXPECT_EQ(g_deleted, (std::vector<uint32_t>{21, 14, 2}));
}

class RosterQuietHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// Position 8's particle renderer: a particle manager that draws with the
// render manager it is given, ready once initialised, given the effects
// queue and each frame's fence.
TEST_F(RendererRosterTest, ThePositionEightFactoryMakesAParticleRendererOfTheRenderManager) {
  ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
  // Declared before the manager, which keeps its address, and the manager before the roster, so
  // destruction runs from user to used.
  RosterQuietHost host;
  auto manager = std::make_unique<oFragmentRenderManager>(&host, nullptr, nullptr, "Win32\\EffectsBinary\\Effects.arc",
                                                          7, 24, 0x8000);
  EXPECT_EQ(ParticleRosterRenderer::Make(RosterContext()), nullptr) << "no render manager, no particle renderer";
  ASSERT_TRUE(RendererRoster::SetFactory(RendererRoster::kParticles, &ParticleRosterRenderer::Make));
  RosterContext context;
  context.manager = manager.get();
  RendererRoster roster;
  roster.Create(context);
  EXPECT_FALSE(roster.IsPlaceholder(RendererRoster::kParticles));
  // The cast is unchecked; it holds because Make is the factory set for this position.
  auto* entry = static_cast<ParticleRosterRenderer*>(roster.At(RendererRoster::kParticles));
  ParticleManager* particles = entry->Particles();
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(entry->Renderer(), static_cast<FragmentRenderer*>(particles));
  EXPECT_EQ(particles->manager, manager.get());
  ASSERT_GE(particles->slot, 0) << "registered in the render manager's renderer table";
  // Copied out because the slot is looked up again after the release, when particles no longer
  // exists. The check above comes first, as a negative slot would turn into a huge index.
  const uint32_t slot = static_cast<uint32_t>(particles->slot);
  EXPECT_EQ(manager->Renderer(slot), static_cast<FragmentRenderer*>(particles));
  EXPECT_EQ(entry->Status(), 0u);
  EXPECT_FALSE(entry->AcceptsEffects());
  // The placeholders have no renderer behind them.
  EXPECT_EQ(roster.At(7)->Renderer(), nullptr);
  EXPECT_EQ(roster.At(7)->Particles(), nullptr);

  EXPECT_EQ(roster.Poll().reason, nullptr);
  EXPECT_EQ(entry->Status(), 1u);
  EXPECT_TRUE(entry->AcceptsEffects());

  ASSERT_TRUE(JobSystem::Acquire(2));
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("RosterTestEffects", 4096, kJobMaskAllJobThreads, 1);
  ASSERT_NE(queue, nullptr);
  entry->SetEffectsQueue(queue);
  EXPECT_EQ(particles->GetJobQueue(), queue);
  entry->TakeEffectsBatch(nullptr, 0);
  EXPECT_EQ(particles->GetJobQueue(), nullptr) << "without a queue the effects run inline";
  entry->TakeEffectsBatch(queue, 7);
  EXPECT_EQ(particles->GetJobQueue(), queue);
  EXPECT_EQ(particles->AdvanceFence(), 7u);
  // Fence 7 is a bare number with no job behind it, so it is zeroed before the release.
  particles->SetAdvanceFence(0);
  // The roster goes before the queue its particle manager points at, and the queue before the job
  // system that made it.
  roster.Release();
  EXPECT_EQ(manager->Renderer(slot), nullptr) << "the particle renderer leaves the render manager with the roster";
  DestroyJobQueue(queue, kJobWaitHelp);
  JobSystem::Release();
}

}  // namespace
