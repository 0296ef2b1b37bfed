/*
 * Exercises the service that hands out counted LocationParticle handles and gives them effect
 * instances in its passes. A new handle waits in a pending list until ReleasePass or CommitPending
 * makes it live; ApplyPass then creates its instance and brings it up to date with the handle.
 * Most tests run the passes through the fixture's Frame and check the lists, the handle and the
 * instance afterwards. CreateHandle returns a handle with one holder, which the test has to give
 * back before the service can destroy it.
 */
#include "game/particles/location_particle_service.h"

#include <atomic>
#include <set>
#include <thread>

#include "engine/objects/readiness_reporter.h"
#include "tests/game/particles/location_particles_fixture.h"

namespace {

using LocationParticleServiceTest = LocationParticlesFixture;

TEST_F(LocationParticleServiceTest, HandlesAreMadeOnlyOnTheRunLoopAndRenderThreads) {
  const int lists[] = {0, 1, -1};
  for (const int list : lists) {
    SCOPED_TRACE(list);
    // The service's classifier reads this thread-local, so one test thread can play both permitted
    // threads and, with -1, one that is neither.
    gLocationTestThreadList = list;
    LocationParticle* h = service_->CreateHandle("Loop", "test");
    gLocationTestThreadList = 0;
    if (list < 0) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Holders(), 1);
    h->ReleaseHolder();
  }
  EXPECT_EQ(service_->GetHandleLists()->PendingCount(), 2u);
  // Both handles have lost their holders by now, yet the pass that commits them does not destroy
  // them as well.
  service_->ReleasePass();
  EXPECT_EQ(LiveCount(), 2u);
}

TEST_F(LocationParticleServiceTest, AnUnloadedEffectNeverGetsAnInstanceAndIsDestroyed) {
  EXPECT_FALSE(service_->IsEffectAvailable("Missing"));
  EXPECT_TRUE(service_->IsEffectAvailable("Loop"));
  LocationParticle* h = service_->CreateHandle("Missing", "");
  h->ReleaseHolder();
  Frame();  // committed; the one creation attempt fails
  // Frame runs ReleasePass before ApplyPass, so the attempt fails after this frame's chance to
  // destroy the handle. It stays listed until the next frame, and the cleared wantsInstance
  // prevents another attempt.
  EXPECT_EQ(LiveCount(), 1u);
  EXPECT_FALSE(h->wantsInstance);
  Frame();
  EXPECT_EQ(service_->GetHandleLists()->Count(), 0u);
}

TEST_F(LocationParticleServiceTest, ALoopingEffectIsDestroyedOnlyOnceItFinishesAfterItsStop) {
  LocationParticle* h = service_->CreateHandle("Loop", "");
  h->SetEmitting(true);
  Frame();
  Frame();
  ASSERT_NE(h->instance, nullptr);
  EXPECT_EQ(h->instancesCreated, 1);
  EXPECT_GT(h->instance->CountParticles(false), 0u);
  h->ReleaseHolder();
  // 20 frames of 0.1 s are 2 s, four times a particle's 0.5 s life, so an effect that had stopped
  // emitting would be gone by now.
  for (int k = 0; k < 20; ++k) Frame();
  ASSERT_EQ(LiveCount(), 1u);  // still emitting: never finished
  h->SetEmitting(false);
  int frames = 0;
  // The limit of 200 frames turns a handle that never finishes into a failed check instead of an
  // endless loop.
  while (LiveCount() != 0 && frames < 200) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(LiveCount(), 0u);
  EXPECT_GT(frames, 1);  // the particles played out first
}

TEST_F(LocationParticleServiceTest, RestartByNameIgnoresLetterCaseAndMakesANewInstance) {
  LocationParticle* h = service_->CreateHandle("Loop", "");
  LocationParticle* other = service_->CreateHandle("Burst", "");
  h->SetEmitting(true);
  Frame();
  ParticleEffectInstance* first = h->instance;
  ASSERT_NE(first, nullptr);
  service_->RestartPass("LOOP");
  // The first frame cleared this flag, and a further instance needs it raised again, so false
  // shows that "LOOP" did not match "Burst".
  EXPECT_FALSE(other->wantsInstance);
  Frame();  // releases the instance
  EXPECT_TRUE(manager_->IsReleased(first) || h->instance == nullptr);
  Frame();  // creates the next, which gets the whole state
  ASSERT_NE(h->instance, nullptr);
  EXPECT_EQ(h->instancesCreated, 2);
  // Nobody asked for emission again after the restart; the new instance runs because the handle
  // sends it the earlier request.
  EXPECT_EQ(h->instance->stopped, 0);
  h->ReleaseHolder();
  other->ReleaseHolder();
}

TEST_F(LocationParticleServiceTest, TransferMovesHandlesOnlyToAnotherService) {
  LocationParticleService second(&LocationTestThreadList);
  second.SetParticleManager(manager_);
  LocationParticle* h = service_->CreateHandle("Loop", "");
  service_->TransferHandle(h, service_.get());
  service_->TransferHandle(nullptr, &second);
  // No pass has run yet, so Count includes handles that are still pending, and the transfer below
  // does not need a frame first.
  EXPECT_EQ(service_->GetHandleLists()->Count(), 1u);
  service_->TransferHandle(h, &second);
  EXPECT_EQ(service_->GetHandleLists()->Count(), 0u);
  EXPECT_EQ(second.GetHandleLists()->Count(), 1u);
  // A handle the service does not list is not handed on.
  service_->TransferHandle(h, &second);
  EXPECT_EQ(second.GetHandleLists()->Count(), 1u);
  h->ReleaseHolder();
}

TEST_F(LocationParticleServiceTest, SpaceModeOneEffectsGoOnlyToViewsThatTakeThem) {
  LocationParticle* h = service_->CreateHandle("Loop", "");
  h->SetEmitting(true);
  Frame();
  ASSERT_NE(h->instance, nullptr);
  h->instance->flags |= ParticleInstanceFlags::kScreenSpace;
  struct Case {
    ParticleViewTarget view;
    size_t submitted;
  };
  // A view takes the effect if bit 0 of its last field is set and it has no record marked
  // inactive. The third field counts only when the second is true, which is why the last row
  // submits although its third field is false.
  const Case cases[] = {
      {{nullptr, false, true, 0}, 0},  // no bit 0
      {{nullptr, true, false, 1}, 0},  // a record marked inactive
      {{nullptr, true, true, 1}, 1},
      {{nullptr, false, false, 1}, 1},  // no record: active
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.submitted);
    // Each row needs empty pass lists, or the entry submitted by the third row would be counted
    // again in the fourth.
    manager_->passListsReset = 0;
    manager_->ResetPassLists();
    manager_->passListsReset = 0;
    service_->SubmitPass(&c.view, 1);
    EXPECT_EQ(manager_->outsidePasses.size(), c.submitted);
  }
  service_->enabled = false;
  manager_->passListsReset = 0;
  manager_->ResetPassLists();
  // This view meets the rule above, with bit 0 set and no record, so the empty list can only come
  // from the disabled service.
  const ParticleViewTarget taking{nullptr, false, true, 1};
  service_->SubmitPass(&taking, 1);
  EXPECT_TRUE(manager_->outsidePasses.empty());
  h->ReleaseHolder();
}

TEST_F(LocationParticleServiceTest, OriginShiftsMoveHandlesWithoutDirtyBits) {
  LocationParticle* h = service_->CreateHandle("Loop", "");
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(1, 0, 0, 1);
  h->SetTransform(at);
  // Clears the bits raised by SetTransform, so that any bit seen after the shift would have come
  // from the shift.
  Frame();
  ASSERT_EQ(h->PendingBits(), 0u);
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(10, 20, 30, 1);
  service_->FrameShiftPass(shift);
  EXPECT_EQ(h->PendingBits(), 0u);
  EXPECT_FLOAT_EQ(h->transform.translation.Lane(0), 11.0f);
  EXPECT_FLOAT_EQ(h->transform.translation.Lane(2), 30.0f);
  // No apply has run since the shift, so the pass itself moved the instance: y goes from 0 to 20,
  // as the handle's x went from 1 to 11.
  EXPECT_FLOAT_EQ(h->instance->position[1], 20.0f);
  h->ReleaseHolder();
}

TEST_F(LocationParticleServiceTest, ReadinessDestroysUnheldHandlesAndCountsTheHeldOnes) {
  LocationParticle* held = service_->CreateHandle("Loop", "");
  LocationParticle* loose = service_->CreateHandle("Loop", "");
  held->SetEmitting(true);
  loose->SetEmitting(true);
  Frame();
  loose->ReleaseHolder();  // still playing: readiness ends it anyway
  ReadinessReporter reporter(true);
  // Asking has an effect: the call destroys the handles without holders, so `loose` must not be
  // used from here on.
  EXPECT_FALSE(service_->IsReadyToRelease(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "1 location particle(s) are not ready to release");
  held->ReleaseHolder();
  ReadinessReporter second(true);
  EXPECT_TRUE(service_->IsReadyToRelease(second));
  EXPECT_EQ(service_->GetHandleLists()->Count(), 0u);
}

TEST_F(LocationParticleServiceTest, PendingListsTakeAppendsWhileThePassesDrainThem) {
  // Two threads create handles while the passes commit; every handle ends
  // up live exactly once.
  constexpr int kPerThread = 2000;
  std::atomic<int> running{2};
  std::vector<LocationParticle*> made[2];
  auto maker = [&](int list) {
    // Set inside each thread because the variable is thread-local. The makers thus append to
    // different pending lists while the main thread drains both.
    gLocationTestThreadList = list;
    for (int k = 0; k < kPerThread; ++k) made[list].push_back(service_->CreateHandle("Missing", ""));
    running.fetch_sub(1);
  };
  std::thread a(maker, 0);
  std::thread b(maker, 1);
  while (running.load() != 0) service_->GetHandleLists()->CommitPending();
  a.join();
  b.join();
  // A maker can append between the loop's last drain and its own countdown; this commit picks up
  // what was left.
  service_->GetHandleLists()->CommitPending();
  // The set drops duplicates: 4000 distinct handles mean that none was lost, and a live list of
  // the same size that none was listed twice.
  std::set<LocationParticle*> live(service_->GetHandleLists()->live.begin(), service_->GetHandleLists()->live.end());
  EXPECT_EQ(live.size(), static_cast<size_t>(2 * kPerThread));
  EXPECT_EQ(service_->GetHandleLists()->live.size(), live.size());
  for (auto& list : made) {
    for (LocationParticle* h : list) h->ReleaseHolder();
  }
}

TEST_F(LocationParticleServiceTest, OptionalPartsFollowTheEnabledTags) {
  ParticleEffectSource source = Simple(10);
  source.emitters.push_back(source.emitters[0]);
  // The text before the "!" is what the tags are matched with; "Core" has none and keeps spawning
  // in every case.
  source.emitters[0].name = "Wing!Left";
  source.emitters[1].name = "Core";
  Load(source, "Parts");
  LocationParticle* h = service_->CreateHandle("Parts", "");
  Frame();
  ParticleEffectInstance* i = h->instance;
  ASSERT_NE(i, nullptr);
  struct Case {
    std::vector<oStringA> tags;
    uint8_t wing;
  };
  // With no tags set, optional parts stay on. Otherwise one tag has to match in its first four
  // letters, whatever their case: "wingtip" turns "Wing" on and "Tail" does not.
  const Case cases[] = {
      {{}, 1},
      {{oStringA("WING")}, 1},
      {{oStringA("Tail")}, 0},
      {{oStringA("Tail"), oStringA("wingtip")}, 1},  // the first four letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags.size());
    service_->SetPartTags(c.tags);
    // No frame runs in between, so SetPartTags must reach existing instances directly.
    EXPECT_EQ(i->emitters[0].spawning, c.wing);
    EXPECT_EQ(i->emitters[1].spawning, 1);
  }
  h->ReleaseHolder();
}

}  // namespace

TEST_F(LocationParticleServiceTest, ANewManagerRemakesTheInstancesAndOneThatWentLeavesThemSafeToRelease) {
  LocationParticle* h = service_->CreateHandle("Loop", "");
  h->SetEmitting(true);
  Frame();
  ParticleEffectInstance* first = h->instance;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->manager, manager_);

  // The pipeline is rebuilt: the old instance goes back to its manager and
  // the next apply makes one on the new manager.
  auto* rebuilt = new ParticleManager;
  // The swap has to happen while the old manager still exists, because the instance is given back
  // to it within this call and not in a later pass.
  service_->SetParticleManager(rebuilt);
  EXPECT_EQ(h->instance, nullptr);
  EXPECT_TRUE(manager_->IsReleased(first));
  service_->ApplyPass();
  ASSERT_NE(h->instance, nullptr);
  EXPECT_EQ(h->instance->manager, rebuilt);
  EXPECT_EQ(h->instancesCreated, 2);

  // The rebuilt pipeline is dropped before the service hears of it: the
  // instance it made forgets it, so releasing it later touches nothing gone.
  ParticleEffectInstance* orphan = h->instance;
  delete rebuilt;
  EXPECT_EQ(orphan->manager, nullptr);
  service_->SetParticleManager(manager_);
  EXPECT_EQ(h->instance, nullptr);
  Frame();
  ASSERT_NE(h->instance, nullptr);
  EXPECT_EQ(h->instance->manager, manager_);
  // One instance for each manager set: the fixture's, the rebuilt one, and the fixture's again.
  EXPECT_EQ(h->instancesCreated, 3);
  h->ReleaseHolder();
}
