/*
 * Drives impacts through the weapon hubs frame by frame and checks the order of their duties,
 * their release, shutdown and origin shifts. The fixture makes an impact in its pool and
 * subscribes it to a few slots; each frame then runs the hubs, which move lifecycleState and
 * visualState on. The impact's duties write to a log and a counter held by the fixture, since the
 * impact itself can't be read once it is released. Origin shifts arrive through a hub of their own
 * that a frame doesn't run. The readiness table works without impacts and fills the hubs with bare
 * slots.
 */
#include "game/weapons/impacts/impact_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/weapons/impacts/impact_pool.h"
#include "game/weapons/impacts/weapon_system_hubs.h"

namespace impact_object_test {

// An impact that records its duties and ends its run after `runFrames`
// passes of slot 8 (never, when negative).
class RecordingImpact final : public ImpactObject {
 public:
  // Static because the constructor passes the keys to the base class before this object's own
  // members exist. The local static gives all recording impacts the same keys object.
  static ImpactClassKeys& Keys() {
    static ImpactClassKeys keys;
    return keys;
  }
  RecordingImpact(const ImpactServices& services, ImpactPool<RecordingImpact>* pool, int runFrames,
                  std::vector<std::string>* log, int* destroyed)
      : ImpactObject(services, Keys()), pool_(pool), runFrames_(runFrames), log_(log), destroyed_(destroyed) {}

  ~RecordingImpact() override { ++*destroyed_; }

  oMatrix44 frame = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();

 protected:
  void Release() override { pool_->Free(this); }
  void OnVisualStart() override { log_->push_back("visual start"); }
  void OnVisualStop() override { log_->push_back("visual stop"); }
  void OnStartStep() override { log_->push_back("start step"); }
  void OnEndStep() override { log_->push_back("end step"); }
  bool OnWork(uint32_t slot, const void*) override {
    // The count is tested before it is lowered, so the end comes on the pass that finds 0. With
    // runFrames 2 the passes leave 1, 0 and -1, and the third sets state 4; with 0 the first pass
    // does. At -1 the first check fails, so later passes leave lifecycleState alone and a negative
    // start never ends the run.
    if (slot == kWorkB && runFrames_ >= 0 && --runFrames_ < 0) lifecycleState = 4;
    return false;
  }
  void OnOriginShift(const oMatrix44& shift) override {
    frame = ShiftFrame(frame, shift);
    velocity = ShiftDirection(velocity, shift);
  }

 private:
  ImpactPool<RecordingImpact>* pool_;
  int runFrames_;
  std::vector<std::string>* log_;
  int* destroyed_;
};

class ImpactDrivers : public testing::Test {
 protected:
  void SetUp() override {
    services_.hubs = &hubs_;
    services_.originShiftHub = &originShift_;
    // Probe hubs run only with a world; these tests need none of its bodies.
  }
  // Only three slots are subscribed by hand. The others are joined while frames run: after four
  // frames the last test finds the impact listed in kProbe and kContacts too.
  RecordingImpact* Make(int runFrames) {
    RecordingImpact* impact = pool_.Create(services_, &pool_, runFrames, &log_, &destroyed_);
    impact->Subscribe(ImpactObject::kLifecycleDriver);
    impact->Subscribe(ImpactObject::kFinishRequest);
    impact->Subscribe(ImpactObject::kVisualDriver);
    return impact;
  }
  // One frame in fixed order. The state strings the tests expect are sampled after a whole frame,
  // so moving a hub here changes which frame shows which state.
  void Frame() {
    const float dt = 0.016f;
    hubs_.RunFrameStart(dt);
    hubs_.RunGameStep(dt);
    hubs_.RunProbeQueue(dt);
    hubs_.RunProbeResults(dt);
    hubs_.RunFrameEnd(dt);
    hubs_.RunViewList(nullptr);
  }
  std::string States(const RecordingImpact* impact) const {
    return std::to_string(impact->lifecycleState) + "/" + std::to_string(impact->visualState);
  }

  WeaponSystemHubs hubs_;
  SubscriberHub originShift_;
  ImpactServices services_;
  ImpactPool<RecordingImpact> pool_;
  std::vector<std::string> log_;
  int destroyed_ = 0;
};

TEST_F(ImpactDrivers, AnImpactRunsThroughBothDriversInOrderAndIsDestroyedOnce) {
  RecordingImpact* impact = Make(2);
  // lifecycle/visual after each frame.
  const std::vector<std::string> expected = {"1/0", "3/1", "3/3", "4/3", "4/6", "6/6"};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    Frame();
    EXPECT_EQ(States(impact), expected[i]);
  }
  EXPECT_EQ(destroyed_, 0);
  // The sixth frame leaves 6/6 with the impact still allocated, and the seventh releases it. From
  // here on `impact` dangles, so only the fixture's counter, log and pool are read.
  Frame();
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(pool_.LiveCount(), 0u);
  EXPECT_EQ(log_, (std::vector<std::string>{"start step", "visual start", "visual stop", "end step"}));
  // Every slot has left: the cells of members that left before a hub ran are
  // dropped at its next run, and nothing is left to run.
  const float dt = 0.0f;
  for (uint32_t h = 0; h < WeaponSystemHubs::kHubCount; ++h) {
    hubs_.GetHub(h).Run(&dt);
    EXPECT_EQ(hubs_.MemberCount(h), 0u) << h;
  }
  // The origin shift hub is not one of hubs_, so the loop above doesn't reach it and it needs its
  // own run to drop left cells.
  const oMatrix44 noShift = oMatrix44::Identity();
  originShift_.Run(&noShift);
  EXPECT_EQ(WeaponSystemHubs::MemberCount(originShift_), 0u);
  Frame();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(ImpactDrivers, AVisualThatNeverStartedRunsDownBeforeTheEndStep) {
  // Constructed in state 3 like a projectile, and done at its first pass.
  RecordingImpact* impact = pool_.Create(services_, &pool_, 0, &log_, &destroyed_);
  impact->Subscribe(ImpactObject::kLifecycleDriver);
  impact->Subscribe(ImpactObject::kOriginShift);
  // Setting state 3 by hand skips the start step, which is why the log has no "start step" and
  // kWorkB is subscribed here directly. The end step still runs.
  impact->lifecycleState = 3;
  impact->Subscribe(ImpactObject::kWorkB);
  impact->Subscribe(ImpactObject::kVisualDriver);
  std::vector<std::string> states;
  for (int i = 0; i < 12 && destroyed_ == 0; ++i) {
    Frame();
    // The frame just run may have released the impact, so its states are read only while the
    // counter is still 0.
    if (destroyed_ == 0) states.push_back(States(impact));
  }
  ASSERT_EQ(destroyed_, 1);
  // Slot 8 ends the run in the first frame; the visual start queued by the
  // visual driver is taken back and the visual goes 4, 5, 6.
  EXPECT_EQ(states.front(), "4/1");
  EXPECT_EQ(std::find(log_.begin(), log_.end(), "visual start"), log_.end());
  EXPECT_EQ(log_, (std::vector<std::string>{"visual stop", "end step"}));
}

TEST_F(ImpactDrivers, ShutdownFinishesRunningImpactsAndPhase4WaitsForThem) {
  Make(-1);
  Make(-1);
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_EQ(destroyed_, 0);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(hubs_.ReadinessPhase4(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for 2 members of phase WeaponActivationChangeMT");
  bool ready = false;
  // A run count of -1 never ends by itself, and the four frames above left both impacts alive.
  // What this loop adds to plain frames is the phase 4 call, so asking for readiness is what has
  // to bring them to their end. Readiness is polled before each frame, and the bound of 20 turns
  // an impact that never finishes into a failed check instead of a hang.
  for (int i = 0; i < 20 && !ready; ++i) {
    ReadinessReporter quiet;
    ready = hubs_.ReadinessPhase4(quiet);
    if (!ready) Frame();
  }
  EXPECT_TRUE(ready);
  EXPECT_EQ(destroyed_, 2);
}

// A member that stays in its list whatever the list runs.
class ParkedPass final : public UpdatePassInvoker {
 public:
  // Committing turns pending adds into live members. No member is called, so none gets a chance to
  // leave.
  void Invoke(ComponentUpdateSystem& list, const void*) const override { list.CommitPendingAdds(); }
};

TEST(WeaponSystemReadiness, PhasesNameTheFirstNonEmptyNamedHub) {
  struct Case {
    int phase;
    uint32_t first;
    uint32_t second;
    const char* text;
  };
  // `first` members go to the shutdown hub and `second` to the activation change hub. The text
  // counts one hub only: with 1 and 2 it reports 1, not 3, and the second hub is named only when
  // the first is empty. An empty text also stands for "ready".
  const Case cases[] = {
      {3, 1, 2, "Waiting for 1 members of phase WeaponShutdownRT"},
      {3, 0, 2, "Waiting for 2 members of phase WeaponActivationChangeRT"},
      {3, 0, 0, ""},
      {4, 3, 1, "Waiting for 3 members of phase WeaponShutdownMT"},
      {4, 0, 1, "Waiting for 1 members of phase WeaponActivationChangeMT"},
      {4, 0, 0, ""},
  };
  const ParkedPass parked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WeaponSystemHubs hubs;
    const uint32_t firstHub = c.phase == 3 ? WeaponSystemHubs::kShutdownRT : WeaponSystemHubs::kShutdownMT;
    const uint32_t secondHub =
        c.phase == 3 ? WeaponSystemHubs::kActivationChangeRT : WeaponSystemHubs::kActivationChangeMT;
    // Sized once and never grown, so each slot keeps its address while it is subscribed.
    std::vector<SubscriberSlot> slots(c.first + c.second);
    for (uint32_t i = 0; i < slots.size(); ++i) {
      SubscriberSlot::Subscribe(slots[i], hubs.GetHub(i < c.first ? firstHub : secondHub), parked);
    }
    ReadinessReporter reporter(true);
    const bool ready = c.phase == 3 ? hubs.ReadinessPhase3(reporter) : hubs.ReadinessPhase4(reporter);
    EXPECT_EQ(ready, c.text[0] == '\0');
    EXPECT_EQ(std::string(reporter.Text().Text()), c.text);
    // Each slot leaves the hub it joined, chosen by the same index test, before the slots and then
    // the hubs are destroyed at the end of the pass.
    for (uint32_t i = 0; i < slots.size(); ++i) {
      SubscriberSlot::Unsubscribe(slots[i], hubs.GetHub(i < c.first ? firstHub : secondHub), parked);
    }
  }
}

TEST_F(ImpactDrivers, OriginShiftMovesPositionsAndTurnsDirections) {
  RecordingImpact* impact = Make(-1);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(impact->lifecycleState, 3u);
  impact->frame.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  impact->velocity = oVector4(0.0f, 5.0f, 0.0f, 0.0f);
  // A quarter turn about Z and a move of (100, 0, 0).
  oMatrix44 shift = oMatrix44::Identity();
  // Vectors are rows, so X turns into Y and Y into -X. The point (10, 0, 0) turns to (0, 10, 0)
  // and then moves to (100, 10, 0); moving first would give (0, 110, 0). The velocity (0, 5, 0)
  // turns to (-5, 0, 0) and takes no move.
  shift.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  shift.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  shift.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  originShift_.Run(&shift);
  EXPECT_FLOAT_EQ(impact->frame.translation.x(), 100.0f);
  EXPECT_FLOAT_EQ(impact->frame.translation.Lane(1), 10.0f);
  EXPECT_FLOAT_EQ(impact->velocity.x(), -5.0f);
  EXPECT_FLOAT_EQ(impact->velocity.Lane(1), 0.0f);
  EXPECT_FLOAT_EQ(impact->frame.rows[0].Lane(1), 1.0f);
}

TEST_F(ImpactDrivers, WithoutAWorldTheProbeHubsNeverRun) {
  RecordingImpact* impact = Make(-1);
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_TRUE(impact->IsListed(ImpactObject::kProbe));
  ASSERT_TRUE(impact->IsListed(ImpactObject::kContacts));
  // Listed, but hubs 13 and 14 never ran: their lists never committed.
  const ComponentUpdateSystem* probes = hubs_.GetHub(WeaponSystemHubs::kProbeQueueHub).FirstList();
  ASSERT_NE(probes, nullptr);
  // A new member waits as pending until its list runs. One pending and none live after four frames
  // therefore shows that the hub was skipped, although Frame calls RunProbeQueue each time.
  EXPECT_EQ(probes->LiveCount(), 0u);
  EXPECT_EQ(probes->PendingCount(), 1u);
}

}  // namespace impact_object_test
