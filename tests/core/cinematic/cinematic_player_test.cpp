// Playing writer-made cinematics: frames of one variant, variant lookup,
// actor resolution, load states, suspension and the manager's end.
#include <gtest/gtest.h>

#include <algorithm>

#include "cinematic_loaded.h"
#include "src/core/cinematic/cinematic_observer.h"
#include "src/core/resource/resource_system.h"

namespace cinematic_test {
namespace {

using Events = std::vector<std::string>;

// "Ship": A [0, 1], B [1, 2], C [2.5, 3].
Desc ShipScript() { return {{{"Intro", {{"Ship", {{{0.0f, "A", 1.0f}, {1.0f, "B", 1.0f}, {2.5f, "C", 0.5f}}}}}}}}; }

using Loaded = cinematic_test::Loaded;

TEST_F(Loaded, FramesFireKeysAtTheirStartAndKeepTheActiveKeysAction) {
  Mount("ship", {{"intro", ShipScript()}});
  auto manager = NewManager();
  RecordingActor ship("Ship");
  manager->RegisterActor("Ship", &ship);
  CinematicHolderRef holder;
  manager->CreateAndPlay(&holder, "intro", nullptr, kCinematicDefault);
  ASSERT_TRUE(holder);
  // Playing as soon as the call succeeded, before anything loaded.
  EXPECT_TRUE(manager->IsPlaying(holder, kCinematicAny));
  EXPECT_EQ(manager->Status(holder), 2);
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kWanted);

  enum Action { kNone, kPause, kResume, kSetTime, kSkip };
  struct Frame {
    const char* what;
    Action before;
    float value;  // SetTime's seconds
    float dt;
    Events events;
    float time;
    int32_t status;
  } frames[] = {
      {"load and start: A fires and begins",
       kNone,
       0,
       0.5f,
       {"activate Ship", "trigger A", "begin A", "update A 0.5"},
       0.5f,
       2},
      {"B starts at the new time: fires next frame; A still wins at 1", kNone, 0, 0.5f, {"update A 1"}, 1.0f, 2},
      {"B starts at the previous time: fires now",
       kNone,
       0,
       0.25f,
       {"trigger B", "end A", "begin B", "update B 0.25"},
       1.25f,
       2},
      {"paused: same local time, nothing fires", kPause, 0, 0.5f, {"update B 0.25"}, 1.25f, 3},
      {"set time skips C's start without firing",
       kSetTime,
       2.75f,
       0.125f,
       {"end B", "begin C", "update C 0.375"},
       2.875f,
       2},
      {"skip: one final update at the track's end", kSkip, 0, 0.25f, {"update C 0.5 final"}, 3.0f, 2},
      {"stops at the next update and unloads", kNone, 0, 0.25f, {"end C", "deactivate Ship"}, 0.0f, 1},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    if (f.before == kPause) manager->Pause(holder);
    if (f.before == kSetTime) {
      manager->Resume(holder);
      manager->SetTime(holder, f.value);
    }
    if (f.before == kSkip) manager->SkipToEnd(holder);
    manager->Update(f.dt);
    EXPECT_EQ(TakeEvents(), f.events);
    EXPECT_EQ(manager->Time(holder), f.time);
    EXPECT_EQ(manager->Status(holder), f.status);
  }
  EXPECT_EQ(ship.tracks, 0);
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kUnloaded);
  manager->ReleaseHolder(&holder);
  EXPECT_FALSE(holder);
  EXPECT_EQ(TakeEvents(), Events{});
}

TEST_F(Loaded, VariantsAreFoundByConstantOrByNameIgnoringCase) {
  const Desc desc{
      {{"Intro", {{"Ship", {{{0.0f, "A", 1.0f}}}}}}, {"Default", {{"Ship", {{{0.0f, "B", 4.0f}}}}}}, {nullptr, {}}}};
  Mount("variants", {{"pick", desc}});
  auto manager = NewManager();
  manager->RegisterNullActor("Ship");
  CinematicHolderRef holder;
  manager->Create(&holder, "PICK");  // names ignore case
  ASSERT_TRUE(holder);
  struct Case {
    const char* play;
    bool played;
    const char* current;
    bool playingDefault;
    float duration;
  } cases[] = {
      {kCinematicDefault, true, "Intro", false, 1.0f},  // the constant: the first variant
      {kCinematicAny, true, "Intro", false, 1.0f},
      {"default", true, "Default", true, 4.0f},  // the text: the variant of that name
      {"", true, "", false, 0.0f},               // a null name reads as ""
      {"Outro", false, "", false, 0.0f},         // missing: the running one was stopped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.play);
    EXPECT_EQ(manager->Play(holder, nullptr, c.play), c.played);
    oStringA current;
    manager->VariantName(&current, holder);
    EXPECT_STREQ(current.Text(), c.current);
    EXPECT_EQ(manager->IsPlaying(holder, kCinematicDefault), c.playingDefault);
    EXPECT_EQ(manager->IsPlaying(holder, kCinematicAny), c.played);
    EXPECT_EQ(manager->RemainingTime(holder), c.duration);
    // Not started yet: progress of a length is 0; of no length 1 while playing.
    EXPECT_EQ(manager->Progress(holder), c.played && c.duration == 0.0f ? 1.0f : 0.0f);
  }
  EXPECT_EQ(holder.Player()->UseCount(), 0);
}

TEST_F(Loaded, ActorNamesDifferingInCaseResolveOnceUnderTheFirstForm) {
  const Desc desc{{{"One", {{"Pilot", {{{0.0f, "A", 1.0f}}}}, {"Nobody", {{{0.0f, "B", 1.0f}}}}}},
                   {"Two", {{"PILOT", {{{0.0f, "A", 1.0f}}}}}}}};
  Mount("case", {{"case", desc}});
  auto manager = NewManager();
  RecordingActor pilot("Pilot");
  auto* resolver = new CountingResolver();
  resolver->actors = {{"Pilot", &pilot}, {"PILOT", &pilot}};
  manager->AddResolver(resolver);
  CinematicHolderRef holder;
  manager->CreateAndPlay(&holder, "case", nullptr, "two");
  manager->Update(0.0f);
  // Asked once per distinct name ignoring case: the named table first, then ours.
  EXPECT_EQ(resolver->asked, (std::vector<std::string>{"Pilot", "Nobody"}));
  // The actors hold only "Pilot": the items of "Two" get no track and the
  // variant finishes at its first update.
  EXPECT_EQ(holder.Player()->TrackCount(), 0u);
  EXPECT_FALSE(manager->IsPlaying(holder, kCinematicAny));
  EXPECT_EQ(resolver->released, 1);
  EXPECT_EQ(TakeEvents(), (Events{"activate Pilot", "deactivate Pilot"}));
}

TEST_F(Loaded, RegisteringANameAgainReplacesItsActorAndUnregisteringDropsIt) {
  Mount("ship", {{"intro", ShipScript()}});
  auto manager = NewManager();
  RecordingActor first("First");
  RecordingActor second("Second");
  manager->RegisterActor("Ship", &first);
  manager->RegisterActor("Ship", &second);
  CinematicHolderRef holder;
  manager->CreateAndPlay(&holder, "intro", nullptr, kCinematicDefault);
  manager->Update(0.5f);
  EXPECT_EQ(second.tracks, 1);
  EXPECT_EQ(first.tracks, 0);
  manager->ReleaseHolder(&holder);
  manager->UnregisterActor("Ship");
  manager->CreateAndPlay(&holder, "intro", nullptr, kCinematicDefault);
  manager->Update(0.5f);
  // No actor: no track, and the variant finished at once.
  EXPECT_FALSE(manager->IsPlaying(holder, kCinematicAny));
  EXPECT_EQ(TakeEvents(),
            (Events{"activate Second", "trigger A", "begin A", "update A 0.5", "end A", "deactivate Second"}));
}

class CountingObserver final : public CinematicObserver {
 public:
  void OnCinematicUpdate(const CinematicHolderRef& holder, int32_t status, const oStringA& variant,
                         float time) override {
    seen.push_back(std::to_string(holder.Get()->RefCount()) + " " + std::to_string(status) + " " + variant.Text() +
                   " " + std::to_string(time));
  }
  std::vector<std::string> seen;
};

TEST_F(Loaded, ObserversHearEveryHolderOnceAFramePerEntry) {
  Mount("ship", {{"intro", ShipScript()}});
  auto manager = NewManager();
  manager->RegisterNullActor("Ship");
  CountingObserver observer;
  manager->AddObserver(&observer);
  manager->AddObserver(&observer);
  CinematicHolderRef holder;
  manager->CreateAndPlay(&holder, "intro", nullptr, kCinematicDefault);
  manager->Update(0.5f);
  // The manager's temporary reference is counted while observers run.
  EXPECT_EQ(observer.seen, (std::vector<std::string>(2, "2 2 Intro 0.500000")));
  manager->Suspend();
  manager->Update(0.5f);
  EXPECT_EQ(observer.seen.size(), 4u);  // suspended: still told, now stopped
  EXPECT_EQ(observer.seen.back(), "2 1  0.000000");
  EXPECT_EQ(manager->RemoveObserver(&observer), 2);
  EXPECT_EQ(manager->RemoveObserver(&observer), 0);
  manager->Update(0.5f);
  EXPECT_EQ(observer.seen.size(), 4u);
}

TEST_F(Loaded, LoadStatesWaitForDependenciesPendingAndUnreadyActors) {
  FakeDependencies source;
  Desc desc = ShipScript();
  desc.dependencies = {7, 0xFFFFFFFFu, 9};
  Mount("deps", {{"deps", desc}});
  auto manager = NewManager(&source);
  RecordingActor ship("Ship");
  ship.pending = true;
  ship.ready = false;
  manager->RegisterActor("Ship", &ship);
  CinematicHolderRef holder;
  manager->Create(&holder, "deps");
  CinematicLoadHandle* handle = nullptr;
  manager->AcquireLoadHandle(&handle, holder);
  ASSERT_NE(handle, nullptr);
  CinematicPlayer* player = holder.Player();
  EXPECT_EQ(player->LoadState(), CinematicPlayer::kWanted);

  struct Step {
    const char* what;
    bool loaded, pending, ready;
    int32_t state;
    Events events;
  } steps[] = {
      {"dependencies not loaded", false, true, false, CinematicPlayer::kWaitingForDependencies, {}},
      {"loaded; actor pending", true, true, false, CinematicPlayer::kActorsResolved, {}},
      {"not pending: activated, not ready", true, false, false, CinematicPlayer::kActorsStarted, {"activate Ship"}},
      {"ready", true, false, true, CinematicPlayer::kLoaded, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    source.loaded = s.loaded;
    ship.pending = s.pending;
    ship.ready = s.ready;
    manager->Update(0.1f);
    EXPECT_EQ(player->LoadState(), s.state);
    EXPECT_EQ(TakeEvents(), s.events);
    EXPECT_EQ(manager->IsLoaded(holder), s.state == CinematicPlayer::kLoaded);
  }
  // -1 was not kept: only 7 and 9 were asked about, every frame.
  EXPECT_EQ(source.requested, (std::vector<int32_t>{7, -1, 9}));
  EXPECT_EQ(source.asked, (std::vector<int32_t>{7, 9, 7, 9}));
  EXPECT_FALSE(manager->IsPlaying(holder, kCinematicAny));

  manager->ReleaseLoadHandle(&handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(player->LoadState(), CinematicPlayer::kUnloaded);
  EXPECT_EQ(TakeEvents(), Events{"deactivate Ship"});
  EXPECT_EQ(source.released, (std::vector<int32_t>{9, 7}));  // last first
}

TEST_F(Loaded, DependenciesWithoutASourceAreNotWaitedFor) {
  Desc desc = ShipScript();
  desc.dependencies = {7};
  Mount("deps", {{"deps", desc}});
  auto manager = NewManager(nullptr);
  manager->RegisterNullActor("Ship");
  CinematicHolderRef holder;
  manager->CreateAndPlay(&holder, "deps", nullptr, kCinematicDefault);
  manager->Update(0.5f);
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kLoaded);
  EXPECT_EQ(manager->Time(holder), 0.5f);
}

TEST_F(Loaded, SuspendAndDisableStopVariantsAndSuspendUnloadsUntilUnsuspended) {
  Mount("ship", {{"intro", ShipScript()}});
  auto manager = NewManager();
  RecordingActor ship("Ship");
  manager->RegisterActor("Ship", &ship);
  CinematicHolderRef holder;
  manager->Create(&holder, "intro");
  CinematicLoadHandle* handle = nullptr;
  manager->AcquireLoadHandle(&handle, holder);
  manager->Play(holder, nullptr, kCinematicDefault);
  manager->Update(0.5f);
  EXPECT_EQ(TakeEvents(), (Events{"activate Ship", "trigger A", "begin A", "update A 0.5"}));

  manager->Suspend();
  EXPECT_TRUE(manager->IsSuspended());
  EXPECT_EQ(TakeEvents(), (Events{"end A", "deactivate Ship"}));
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kUnloaded);
  EXPECT_EQ(holder.Player()->UseCount(), 1);  // the handle's use stays
  manager->Update(0.5f);
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kUnloaded);
  manager->Unsuspend();
  manager->Update(0.5f);
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kLoaded);
  EXPECT_EQ(TakeEvents(), Events{"activate Ship"});

  manager->Play(holder, nullptr, kCinematicDefault);
  manager->Update(0.5f);
  TakeEvents();
  manager->SetEnabled(false);
  EXPECT_FALSE(manager->IsPlaying(holder, kCinematicAny));
  EXPECT_EQ(TakeEvents(), Events{"end A"});
  EXPECT_EQ(ship.tracks, 0);
  manager->ReleaseLoadHandle(&handle);
  EXPECT_EQ(TakeEvents(), Events{"deactivate Ship"});
}

TEST_F(Loaded, HolderOutlivingItsManagerIsDetachedAndReleasesSafely) {
  Mount("ship", {{"intro", ShipScript()}});
  auto manager = NewManager();
  RecordingActor ship("Ship");
  bool resolverGone = false;
  auto* resolver = new CountingResolver(&resolverGone);
  resolver->actors = {{"Ship", &ship}};
  manager->AddResolver(resolver);
  CinematicHolderRef holder;
  manager->CreateAndPlay(&holder, "intro", nullptr, kCinematicDefault);
  manager->Update(0.5f);
  TakeEvents();
  manager.reset();
  // Stopped and unloaded while the resolvers still lived.
  EXPECT_TRUE(resolverGone);
  EXPECT_EQ(TakeEvents(), (Events{"end A", "deactivate Ship"}));
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kDetached);
  EXPECT_FALSE(holder.Player()->Play(nullptr, "Nothing"));
  holder.Reset();
  EXPECT_EQ(TakeEvents(), Events{});
}

TEST_F(Loaded, NamesWithoutAValidDescriptionGiveNullHolders) {
  const LaidOut good = LayOut(ShipScript());
  LaidOut countTooBig = good;
  const uint32_t huge = 1000;
  std::memcpy(&countTooBig.bytes[12], &huge, 4);  // variant count beyond the block
  MountBlocks("bad", {{"count", countTooBig}, {"good", good}}, node_, 1);
  auto manager = NewManager();
  for (const char* name : {"count", "missing"}) {
    SCOPED_TRACE(name);
    CinematicHolderRef holder;
    manager->CreateAndPlay(&holder, name, nullptr, kCinematicDefault);
    EXPECT_FALSE(holder);
  }
  CinematicHolderRef holder;
  manager->Create(&holder, "good");
  EXPECT_TRUE(holder);
}

// An end-to-end run: two variants found through a scope of the caller's,
// played with recording actors and actions, unloaded mid-play, loaded again.
TEST_F(Loaded, UnloadMidPlayStopsThePlayerAndARemountLoadsAgain) {
  const Desc desc{
      {{"Approach", {{"Ship", {{{0.0f, "A", 2.0f}}, {{0.5f, "B", 1.0f}}}}, {"Camera", {{{0.0f, "c", 3.0f}}}}}},
       {"Leave", {{"Ship", {{{0.0f, "B", 1.0f}}}}}}}};
  ResourceOverlayNode* callerScope = ResourceSystem::NewOverlayNode(1);
  Mount("scene", {{"scene", desc}}, callerScope, 0);
  auto manager = NewManager();
  RecordingActor ship("Ship");
  RecordingActor camera("Camera");
  manager->RegisterActor("Ship", &ship);
  CinematicHolderRef holder;
  manager->Create(&holder, "scene");
  EXPECT_FALSE(holder);  // not in the manager's scope
  manager->CreateInScope(&holder, "scene", callerScope);
  ASSERT_TRUE(holder);
  manager->BindActor(holder, "Camera", &camera);
  CinematicLoadHandle* handle = nullptr;
  manager->AcquireLoadHandle(&handle, holder);
  CinematicParameters parameters;
  parameters.FindOrInsert(oStringA("speed"));
  ASSERT_TRUE(manager->Play(holder, &parameters, "approach"));
  parameters.ClearReleasingKeys();  // the player keeps its own copy
  manager->Update(1.0f);
  EXPECT_EQ(gBeginParameters, 1);
  EXPECT_EQ(holder.Player()->TrackCount(), 3u);
  EXPECT_EQ(ship.tracks, 2);
  EXPECT_EQ(manager->RemainingTime(holder), 2.0f);
  EXPECT_EQ(manager->Progress(holder), 1.0f / 3.0f);
  TakeEvents();

  Unmount(callerScope, 0);
  EXPECT_FALSE(manager->IsPlaying(holder, kCinematicAny));
  EXPECT_EQ(holder.Player()->Description(), nullptr);
  EXPECT_EQ(ship.tracks + camera.tracks, 0);
  Events events = TakeEvents();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (Events{"deactivate Camera", "deactivate Ship", "end A", "end B", "end c"}));  // "c" made by "C"
  // The handle keeps it wanted; with nothing bound it waits.
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kWanted);
  manager->Update(0.1f);
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kWanted);

  Mount("scene", {{"scene", desc}}, callerScope, 0);
  ASSERT_NE(holder.Player()->Description(), nullptr);
  manager->Update(0.1f);
  EXPECT_EQ(holder.Player()->LoadState(), CinematicPlayer::kLoaded);
  EXPECT_TRUE(manager->Play(holder, nullptr, "Leave"));
  manager->ReleaseLoadHandle(&handle);
  holder.Reset();
  Unmount(callerScope, 0);
  callerScope->Release();
}

}  // namespace
}  // namespace cinematic_test
