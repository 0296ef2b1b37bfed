// The audio service, its objects and the callback registry over the sound
// engine stand-in, rendering by hand into memory: start-up and readiness,
// objects kept alive while they play, callbacks delivered on the frame,
// the listener, and the rules of the fed RTPCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/pool_registry.h"
#include "engine/audio/sound_engine.h"
#include "tests/game/audio/audio_fixture.h"

namespace {

using namespace audio_test;

TEST_F(AudioServiceTest, StartsTheKitWithItsPoolsVoicesAndPlugins) {
  Start();
  ASSERT_NE(omWiseSoundEngine::PoolRegistry(), nullptr);
  // The id that slot 2 of the registry gives is kept, because the start settings must carry the
  // same id; a start that made the pool but did not pass it on would fail at that comparison.
  const int32_t preparePool = omWiseSoundEngine::PoolRegistry()->GetPoolId(2);
  EXPECT_NE(omWiseSoundEngine::PoolRegistry()->GetPoolId(1), -1);
  EXPECT_NE(preparePool, -1);
  EXPECT_EQ(omWiseSoundEngine::Settings()->init.preparePoolId, preparePool);
  EXPECT_EQ(omWiseSoundEngine::Settings()->init.maxVoices, 64u);
  const std::vector<std::string> lines = ssnd::log::Lines();
  auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has(Line("SetMaxNumVoicesLimit", {64})));
  EXPECT_TRUE(has(Line("RegisterCodec", {0, 4})));
  EXPECT_EQ(ssnd::log::CountOf("RegisterPlugin "), 20u);
  std::vector<std::string> plugins;
  for (const std::string& line : lines) {
    // With position 0, rfind tests for a prefix. The trailing space keeps out a call whose name
    // merely begins with the same word.
    if (line.rfind("RegisterPlugin ", 0) == 0) plugins.push_back(line);
  }
  // The size must be asserted before indexing: front(), back() and element 14 would be undefined
  // behaviour on a shorter vector.
  ASSERT_EQ(plugins.size(), 20u);
  // Registration order is checked at four places: the first, second, fifteenth and last call. A
  // plugin inserted or moved ahead of these shows up here even when the total stays 20.
  EXPECT_EQ(plugins.front(), Line("RegisterPlugin", {3, 0, 127}));
  EXPECT_EQ(plugins[1], Line("RegisterPlugin", {3, 256, 110}));
  EXPECT_EQ(plugins[14], Line("RegisterPlugin", {3, 256, 103}));
  EXPECT_EQ(plugins.back(), Line("RegisterPlugin", {2, 0, 200}));

  // A second service nests its start; the kit stops with the last one.
  {
    // The inner block ends this service's life through its destructor, so the count goes from 1 to
    // 2 and back to 1 without an explicit stop.
    AudioService second(nullptr, nullptr);
    second.OnAttached();
    EXPECT_TRUE(second.EngineStarted());
    EXPECT_EQ(omWiseSoundEngine::StartCount(), 2);
  }
  EXPECT_EQ(omWiseSoundEngine::StartCount(), 1);
  // Destroying the fixture's own service takes the count from 1 to 0, and at that point the engine
  // itself must be down.
  service_.reset();
  EXPECT_EQ(omWiseSoundEngine::StartCount(), 0);
  EXPECT_FALSE(ssnd::engine::IsInitialised());
}

// The fixture's Start() is not called here, so a start count of 0 shows that the refused service
// started nothing. The size has to be set before OnAttached(), where the description is judged.
TEST_F(AudioServiceTest, AShortDescriptionIsRefusedAndStartsNothing) {
  AudioServiceDescription description;
  AudioService service(nullptr, &description);
  service.SetDataBytes(40);
  service.OnAttached();
  EXPECT_FALSE(service.EngineStarted());
  EXPECT_EQ(omWiseSoundEngine::StartCount(), 0);
}

// The same service goes through the rows of the table, so the rows build on each other. What the
// last row registers and binds is not there for the earlier ones, and the rows can't be reordered
// freely.
TEST_F(AudioServiceTest, ReadinessWaitsForResourcesAndConditionsAndDropsEarlyRequests) {
  Start(/*withConditions=*/false);
  // Dropped, not queued: asked for before the service is ready.
  service_->SetState("pov", "in");
  service_->SetGlobalRtpc("speed", 3.0f);

  struct Case {
    bool resourcesReady;
    bool conditions;
    const char* waitsFor;  // null: ready
  };
  const Case cases[] = {
      {false, false, "IResourceService"},
      {true, false, "IAudioConditionManager"},
      {true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waitsFor ? c.waitsFor : "ready");
    resources_.ready = c.resourcesReady;
    if (c.conditions) {
      services_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
      // The services are bound again after the registration, so that the service looks up the
      // condition manager that was absent at its first binding.
      service_->BindServices(services_);
    }
    ReadinessReporter reporter(true);
    const bool ready = service_->ReadinessPhase2(reporter);
    // The phase's result and IsReady() must agree on each row: false, false, then true. When the
    // answer is false, the reporter's text has to name the interface being waited for.
    EXPECT_EQ(ready, c.waitsFor == nullptr);
    EXPECT_EQ(service_->IsReady(), ready);
    if (c.waitsFor) {
      EXPECT_NE(std::string(reporter.Text().Text()).find(c.waitsFor), std::string::npos) << reporter.Text().Text();
    }
  }
  // The service is ready by now, so a count of 0 shows that the early requests were not replayed
  // on becoming ready. The same two calls made again below reach the kit once each.
  EXPECT_EQ(ssnd::log::CountOf("SetState "), 0u);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("speed")})), 0u);
  service_->SetState("pov", "in");
  service_->SetGlobalRtpc("speed", 3.0f);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetState", {H("pov"), H("in")})), 1u);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("speed"), ssnd::kGlobalObject, 0})), 1u);
  EXPECT_EQ(ssnd::engine::GetState(H("pov")), H("in"));
}

TEST_F(AudioServiceTest, StartPostsTheEnvironmentOnTheGlobalObjectAndPausesAndGameEventsPostPlainEvents) {
  StartAndActivate();
  AudioObject* global = service_->GetGlobalAudioObject();
  ASSERT_NE(global, nullptr);
  // The id is copied out because the later checks still match on it after the global object has
  // gone.
  const uint64_t id = global->EngineId();
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("environment_play"), id})), 1u);
  EXPECT_EQ(conditions_.asked, std::vector<std::string>{"AtGalaxyMap"});
  // Pauses are not merged or counted: two pauses in a row post two events, and one resume posts a
  // single one.
  service_->PauseAudio();
  service_->PauseAudio();
  service_->ResumeAudio();
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Pause_b"), id})), 2u);
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Pause_e"), id})), 1u);
  // Game code below the audio library posts on the global object by name.
  IGlobalSoundEvents* sounds = service_.get();
  sounds->PostGlobalEvent("supercruise_manual_exit");
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("supercruise_manual_exit"), id})), 1u);
  // This gives back the reference that GetGlobalAudioObject() handed out. If it were kept, the
  // object would outlive the service's own release in OnDeactivated().
  global->Release();

  // Stop drops the condition and the global object and stops everything.
  service_->OnDeactivated();
  EXPECT_EQ(conditions_.condition->References(), 1) << "only the fake's own";
  EXPECT_EQ(service_->GetGlobalAudioObject(), nullptr);
  service_->PauseAudio();
  // The count is still 2 from before the stop, so a pause without a global object is ignored and
  // does not crash or post elsewhere.
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Pause_b"), id})), 2u);
  sounds->PostGlobalEvent("supercruise_manual_exit");
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("supercruise_manual_exit"), id})), 1u) << "no global object";
}

TEST_F(AudioServiceTest, AReleasedObjectLivesWhilePlayingAndIsFedEveryFrame) {
  StartAndActivate();
  AudioObject* object = service_->CreateAudioObject("Engine", AudioObject::kFeedDistance);
  const uint64_t id = object->EngineId();
  ASSERT_NE(id, AudioObject::kNoEngineId);
  // The object is placed 10 ahead of a listener at the origin, which gives the distance fed in the
  // first frame.
  object->SetPositionVectors(oVector4(0.0f, 0.0f, 10.0f));
  ASSERT_NE(object->PostEvent("beep_play"), 0u);
  // The test's reference goes while the beep still plays, so the object moves from the live set to
  // the waiting set. The pointer must not be used from here on; the checks below go by the saved
  // id.
  object->Release();
  EXPECT_EQ(service_->LiveObjectCount(), 1u) << "the global object";
  EXPECT_EQ(service_->WaitingObjectCount(), 1u);

  // Frame 1: still playing, so it is updated (distance fed); its block ends
  // the beep. Frame 2: nothing plays on it any more: deleted.
  Frame();
  EXPECT_EQ(service_->WaitingObjectCount(), 1u);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("distance_to_listener"), id})), 2u)
      << "0 at registration, then 10";
  Frame();
  EXPECT_EQ(service_->WaitingObjectCount(), 0u);
  EXPECT_EQ(ssnd::log::CountOf(Line("UnregisterGameObj", {id})), 1u);
  Frame();
  // The beep's callback record has to be gone too, not just the object: an ended event may not
  // leave a released record in the registry.
  EXPECT_EQ(registry_->ReleasedCount(), 0u);
}

// Code below the audio subsystem makes an attached object through the
// interface and sets its parameters there: the same object and kit calls
// as the concrete forms.
TEST_F(AudioServiceTest, TheInterfaceFormsMakeAttachedObjectsAndSetTheirParameters) {
  StartAndActivate();
  IAudioObject* object =
      service_->CreateAttachedAudioObjectInterface("Spin", GameObjectHandle(), oStringA(), AudioObject::kStopOnRelease);
  ASSERT_NE(object, nullptr);
  // The interface pointer is cast to the concrete class to read the engine id. This relies on the
  // service making an AudioObject behind the interface.
  const uint64_t id = static_cast<AudioObject*>(object)->EngineId();
  ASSERT_NE(id, AudioObject::kNoEngineId);
  object->SetRtpc("spin_level", 0.25f);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("spin_level"), id})), 1u);
  object->Release();
  // No event was posted, so nothing holds the object back after its release. Two frames are
  // allowed for it to be unregistered, and the count of 1 also rules out a second unregistration.
  Frame();
  Frame();
  EXPECT_EQ(ssnd::log::CountOf(Line("UnregisterGameObj", {id})), 1u);
}

TEST_F(AudioServiceTest, ShutdownWaitsForEveryObjectAndThenLetsResourcesGo) {
  StartAndActivate();
  // The test keeps its reference across the deactivation on purpose. That one object is what the
  // shutdown phase then has to wait for.
  AudioObject* held = service_->CreateAudioObject("Held", 0);
  ASSERT_NE(held->PostEvent("loop_play"), 0u);
  EXPECT_FALSE(service_->LetsResourcesGo());
  service_->OnDeactivated();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(service_->ReadinessPhase4(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for container 'm_audioObject' with 1 element.");
  // Stopped objects have their ids released: the last release deletes it.
  held->Release();
  // No frame runs between the release and this check, so the object must be deleted within
  // Release() itself and not be parked until the next update.
  EXPECT_EQ(service_->WaitingObjectCount(), 0u);
  ReadinessReporter again(true);
  EXPECT_TRUE(service_->ReadinessPhase4(again)) << again.Text().Text();
  EXPECT_TRUE(service_->IsShutDown());
  // Resources may go only once shutdown has finished. The same question was answered with false
  // while the service was active.
  EXPECT_TRUE(service_->LetsResourcesGo());
}

TEST_F(AudioServiceTest, ListenerFollowsTheCameraWithVelocityFromItsDisplacement) {
  StartAndActivate();
  struct Case {
    float dt;
    bool atGalaxyMap;
    float z;         // camera position along z
    float velocity;  // expected z velocity
  };
  // Each velocity is measured from the previous row's position, so the order matters: (5 - 0) /
  // 0.5 = 10, then (6 - 5) / 0.5 = 2. In the last row the camera moves by 3, but a dt of 0 must
  // give 0 and not a division by zero.
  const Case cases[] = {
      {0.5f, false, 5.0f, 10.0f},  // no ship: the camera's displacement per second
      {0.5f, true, 6.0f, 2.0f},
      {0.0f, false, 9.0f, 0.0f},  // dt 0: zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    conditions_.condition->holds = c.atGalaxyMap;
    cameras_.camera = oMatrix44::Identity();
    // Row 0 is read as the side, row 2 as the forward direction and row 3 as the position. The
    // axes are turned a quarter from identity, so a listener that ignored the camera's orientation
    // would fail the checks on forward x and side z.
    cameras_.camera.Row(0) = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    cameras_.camera.Row(2) = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    cameras_.camera.Row(3) = oVector4(0.0f, 0.0f, c.z, 1.0f);
    service_->SetListenerUsesPlayerOrientation(true);  // no player: the camera's orientation
    Frame(c.dt);
    EXPECT_EQ(service_->GetListenerPosition().z(), c.z);
    EXPECT_FLOAT_EQ(service_->GetListenerVelocity().z(), c.velocity);
    EXPECT_EQ(service_->GetListenerForward().x(), 1.0f);
    EXPECT_EQ(service_->GetListenerSide().z(), -1.0f);
  }
}

TEST_F(AudioServiceTest, WithoutAViewTheListenerStaysAtIdentity) {
  service_->BindServices(services_);  // no rendering, no cameras
  services_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
  // The second binding adds the condition manager; rendering and cameras stay unregistered, and
  // readiness must still be reached.
  service_->BindServices(services_);
  service_->OnAttached();
  ReadinessReporter reporter(true);
  EXPECT_TRUE(service_->ReadinessPhase2(reporter)) << "headless: no wait for the rendering service";
  service_->OnActivated();
  Frame(0.5f);
  EXPECT_EQ(service_->GetListenerPosition().z(), 0.0f);
  EXPECT_EQ(service_->GetListenerForward().z(), 1.0f);
  // Identity is the listener's start value and is not sent: the kit must see no listener position
  // at all, not even one at the origin.
  EXPECT_EQ(ssnd::log::CountOf("SetListenerPosition"), 0u);
}

TEST_F(AudioServiceTest, CallbacksArriveOnTheFrameAndLateEndsAfterRelease) {
  StartAndActivate();
  Callbacks calls;
  AudioObject* object = service_->CreateAudioObject("Voice", 0);
  ASSERT_NE(object->PostEvent("beep_play", ssnd::kMarker, Callbacks::Record, &calls), 0u);
  EXPECT_EQ(object->PlayingIdCount(), 1u);
  object->Release();       // released while it plays
  // Two steps are needed. The service's update renders the block, in which the kit reports marker
  // and end; these are only noted in the record. The registry's update then runs the callback.
  service_->Update(0.0f);  // the block: marker, then the end
  EXPECT_TRUE(calls.types.empty()) << "never from the kit's call";
  registry_->Update(0.0f);
  EXPECT_EQ(calls.types, std::vector<uint32_t>{ssnd::kEndOfEvent}) << "the end is delivered first and once";
  Frame();
  Frame();
  EXPECT_EQ(calls.types.size(), 1u);
  EXPECT_EQ(service_->WaitingObjectCount(), 0u);
  EXPECT_EQ(registry_->LiveCount(), 1u) << "the environment's record";
  EXPECT_EQ(registry_->ReleasedCount(), 0u);

  // Pending bits while the event still plays.
  Callbacks looped;
  AudioObject* loop = service_->CreateAudioObject("Loop", 0);
  const uint32_t playing = loop->PostEvent("loop_play", 0, Callbacks::Record, &looped);
  ASSERT_NE(playing, 0u);
  ssnd::CallbackInfo info;
  // A record is made by hand and passed as the cookie, so the test can play the kit's part and
  // raise chosen callback types. The looping event has its own record, which stays silent because
  // the loop does not end.
  AudioEventCallbackRecord* record = registry_->CreateRecord(Callbacks::Record, &looped);
  info.cookie = record;
  AudioEventCallbackRegistry::OnEngineCallback(ssnd::kMarker, &info);
  AudioEventCallbackRegistry::OnEngineCallback(ssnd::kMusicSyncExit, &info);
  registry_->Update(0.0f);
  // Both types were raised before one update, so they arrive as a single call with the bits
  // joined, not as two calls.
  EXPECT_EQ(looped.types, std::vector<uint32_t>{ssnd::kMarker | ssnd::kMusicSyncExit});
  registry_->Update(0.0f);
  EXPECT_EQ(looped.types.size(), 1u) << "bits are taken once";
  // The hand-made record belongs to the test, which must release it itself; no playing event would
  // ever end it.
  record->Release();
  loop->Release();
}

TEST_F(AudioServiceTest, ACallbackMayPostAndReleaseWhileTheRegistryDelivers) {
  StartAndActivate();
  // At the end of its event the callback posts follow-ups (new records
  // join the set) and releases the object it played on (its record leaves).
  struct Chain {
    AudioService* service = nullptr;
    AudioObject* own = nullptr;
    AudioObject* next = nullptr;
    int calls = 0;
    static void OnEnd(uint32_t, void** cookie) {
      // The callback gets a pointer to the cookie, not the cookie itself, hence the extra
      // dereference.
      auto* self = static_cast<Chain*>(*cookie);
      ++self->calls;
      // Posting 64 events from inside the delivery makes the record set grow a lot while the
      // registry is working through it. A registry that kept iterators into a growing container
      // would break here.
      for (int i = 0; i < 64; ++i) self->next->PostEvent("loop_play");
      self->own->Release();
      self->own = nullptr;
    }
  };
  // The vector gets its full size at once. Each element's address is handed out as a cookie, so
  // growing it later would leave those pointers dangling.
  std::vector<Chain> chains(4);
  AudioObject* next = service_->CreateAudioObject("Next", 0);
  for (Chain& chain : chains) {
    chain.service = service_.get();
    chain.next = next;
    chain.own = service_->CreateAudioObject("Own", 0);
    ASSERT_NE(chain.own->PostEvent("beep_play", 0, Chain::OnEnd, &chain), 0u);
  }
  service_->Update(0.0f);  // every beep ends
  registry_->Update(0.0f);
  for (const Chain& chain : chains) {
    EXPECT_EQ(chain.calls, 1);
    EXPECT_EQ(chain.own, nullptr);
  }
  // Four callbacks with 64 posts each give 256 playing ids; a callback that was skipped or run
  // twice would change the number.
  EXPECT_EQ(next->PlayingIdCount(), 256u);
  EXPECT_EQ(service_->LiveObjectCount(), 2u) << "the global object and Next";
  next->Release();
}

TEST_F(AudioServiceTest, RefusedPostsAndStoppedObjectsLeaveNoRecordsBehind) {
  StartAndActivate();
  AudioObject* object = service_->CreateAudioObject("Object", 0);
  // The count is taken after the object is made, so the comparison below sees just what the null
  // post does.
  const size_t live = registry_->LiveCount();
  EXPECT_EQ(object->PostEvent(nullptr), 0u);
  EXPECT_EQ(registry_->LiveCount(), live) << "a null name makes no record";
  // Unlike a null name, an unknown name does make a record, because the kit is the one to refuse
  // it. The record then waits as released until the registry's next update removes it.
  EXPECT_EQ(object->PostEvent("no_such_event"), 0u);
  EXPECT_EQ(registry_->ReleasedCount(), 1u);
  registry_->Update(0.0f);
  EXPECT_EQ(registry_->ReleasedCount(), 0u) << "the kit never calls back for a refused post";

  // Stopping clears the playing ids in the next frame, before any end.
  ASSERT_NE(object->PostEvent("loop_play"), 0u);
  // StopAll() leaves the id in place, and the next service update clears it. Releasing the object
  // after that update deletes it at once, with nothing left to wait for.
  object->StopAll();
  EXPECT_EQ(object->PlayingIdCount(), 1u);
  service_->Update(0.0f);
  EXPECT_EQ(object->PlayingIdCount(), 0u);
  object->Release();
  EXPECT_EQ(service_->WaitingObjectCount(), 0u);

  // Cancelled ids never call back either: their records go.
  AudioObject* cancelled = service_->CreateAudioObject("Cancelled", 0);
  ASSERT_NE(cancelled->PostEvent("loop_play"), 0u);
  cancelled->ReleasePlayingIds();
  registry_->Update(0.0f);
  EXPECT_EQ(registry_->ReleasedCount(), 0u);
  cancelled->Release();
}

TEST_F(AudioServiceTest, AnObjectTheKitRefusedMakesNoKitCalls) {
  // The kit is down: registration fails.
  AudioObject* object =
      new AudioObject(nullptr, registry_.get(), "Lost", AudioObject::kAlwaysActive | AudioObject::kFeedFocus);
  // The test takes its own reference to the new object, and the matching Release() further down
  // gives it up.
  object->AddRef();
  EXPECT_EQ(object->EngineId(), AudioObject::kNoEngineId);
  // The log is cleared after construction, so what the failed registration may have written is not
  // counted against the calls below.
  ssnd::log::Clear();
  object->SetRtpc("speed", 1.0f);
  object->SetSwitch("gear", "up");
  object->Update(0.1f, AudioListenerState());
  EXPECT_FALSE(object->SetAttenuationScale(2.0f));
  EXPECT_EQ(object->PostEvent("beep_play"), 0u);
  EXPECT_TRUE(ssnd::log::Lines().empty()) << "-1 would address every object";
  object->Release();
  registry_->Update(0.0f);
  EXPECT_EQ(registry_->ReleasedCount(), 0u);
}

TEST(AudioObjectRulesTest, FocusFollowsTheDirectionFromTheListener) {
  struct Case {
    const char* name;
    oVector4 position;
    float focus;
  };
  // Directions at a right angle give 0.5, whether to the side or above. At the listener there is
  // no direction, and the focus is 1. The distance limit is inclusive: 5000 keeps the focus of 1,
  // 5000.5 drops it to 0.
  const Case cases[] = {
      {"ahead", oVector4(0.0f, 0.0f, 10.0f, 1.0f), 1.0f},
      {"behind", oVector4(0.0f, 0.0f, -10.0f, 1.0f), 0.0f},
      {"side", oVector4(10.0f, 0.0f, 0.0f, 1.0f), 0.5f},
      {"above", oVector4(0.0f, 3.0f, 0.0f, 1.0f), 0.5f},
      {"at the listener", oVector4(0.0f, 0.0f, 0.0f, 1.0f), 1.0f},
      {"ahead past 5000", oVector4(0.0f, 0.0f, 5000.5f, 1.0f), 0.0f},
      {"ahead at 5000", oVector4(0.0f, 0.0f, 5000.0f, 1.0f), 1.0f},
  };
  const AudioListenerState listener;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(AudioObject::Focus(c.position, listener), c.focus);
  }
}

TEST(AudioObjectRulesTest, DopplerRisesLimitedFallsAtOnceAndIsClamped) {
  struct Case {
    float last, target, dt, next;
  };
  // A rise is limited to 10000 per second: in 1/60 s that is 166.6667, and the second step adds
  // the same amount again. A fall from 5000 to -5000 is taken whole. From 10 to 12 in one second
  // is within the limit, so the target is reached exactly.
  const Case steps[] = {
      {0.0f, 5000.0f, 1.0f / 60.0f, 166.6667f},
      {166.6667f, 5000.0f, 1.0f / 60.0f, 333.3333f},
      {5000.0f, -5000.0f, 1.0f / 60.0f, -5000.0f},
      {10.0f, 12.0f, 1.0f, 12.0f},
  };
  for (const Case& c : steps) {
    SCOPED_TRACE(c.target);
    EXPECT_NEAR(AudioObject::DopplerStep(c.last, c.target, c.dt), c.next, 1e-3);
  }
  AudioListenerState listener;
  // The listener moves at 30 along z. The object 100 behind it moves at 40 the same way and so
  // closes in at 40 - 30 = 10. With a speed of 1e6 the result stops at 5000.
  listener.velocity = oVector4(0.0f, 0.0f, 30.0f, 0.0f);
  EXPECT_EQ(AudioObject::DopplerSpeed(listener.position, oVector4(0.0f, 0.0f, 0.0f, 0.0f), listener), 0.0f)
      << "at the listener: divisor 2, no line";
  // Approaching at 10 along the line.
  EXPECT_FLOAT_EQ(
      AudioObject::DopplerSpeed(oVector4(0.0f, 0.0f, -100.0f, 1.0f), oVector4(0.0f, 0.0f, 40.0f, 0.0f), listener),
      10.0f);
  EXPECT_EQ(AudioObject::DopplerSpeed(oVector4(0.0f, 0.0f, -1.0f, 1.0f), oVector4(0.0f, 0.0f, 1e6f, 0.0f), listener),
            5000.0f);
}

}  // namespace
