#include "engine/graphics/renderer_roster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint32_t> g_deleted;

// A renderer that answers a scripted initialise result until told it is ready.
class ScriptedRenderer final : public RosterRenderer {
 public:
  explicit ScriptedRenderer(uint32_t position) : position_(position) {}
  ~ScriptedRenderer() override { g_deleted.push_back(position_); }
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

ScriptedRenderer* g_made[RendererRoster::kPositions + 1] = {};

template <uint32_t Position>
RosterRenderer* MakeScripted(const RosterContext&) {
  g_made[Position] = new ScriptedRenderer(Position);
  return g_made[Position];
}

class RendererRosterTest : public ::testing::Test {
 protected:
  void TearDown() override {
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
  for (uint32_t attempt = 1; attempt <= 31; ++attempt) {
    SCOPED_TRACE(attempt);
    const RendererRoster::PollResult poll = roster.Poll();
    EXPECT_EQ(poll.result, RosterRenderer::kTryLater);
    EXPECT_EQ(poll.position, 5u);
    EXPECT_STREQ(poll.reason, attempt <= 29 ? "Failed to init renderers. Will retry." : "Failed to init renderers");
  }
  EXPECT_EQ(g_made[8]->calls, 0u);  // the poll stops at the first waiting renderer
  EXPECT_FALSE(g_made[8]->acceptsEffects);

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
  EXPECT_EQ(roster.Poll().reason, nullptr);
  EXPECT_EQ(g_made[3]->calls, 2u);
}

TEST_F(RendererRosterTest, ReleaseDeletesInReverseRosterOrder) {
  RendererRoster::SetFactory(2, &MakeScripted<2>);
  RendererRoster::SetFactory(14, &MakeScripted<14>);
  RendererRoster::SetFactory(21, &MakeScripted<21>);
  {
    RendererRoster roster;
    roster.Create(RosterContext());
  }
  EXPECT_EQ(g_deleted, (std::vector<uint32_t>{21, 14, 2}));
}

}  // namespace
