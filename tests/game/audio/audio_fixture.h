// Fixture of the audio service's tests: the sound engine stand-in rendering
// by hand into memory, a small bank, and fakes of the services the audio
// service binds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_object.h"
#include "game/audio/audio_service.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/resource_service.h"
#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_engine.h"
#include "platform/sound/ssnd_log.h"

namespace audio_test {

// Banks, engine calls and the log all carry names as hashes, so tests must compare hashes and
// never the text.
inline uint32_t H(const char* name) { return ssnd::HashName(name); }

// Builds the call name followed by decimal arguments, each after one space: "PostEvent" with 5 and
// 9 gives "PostEvent 5 9". Order and spacing have to match the engine's log, or a count is
// silently 0.
inline std::string Line(const char* call, std::initializer_list<uint64_t> args) {
  std::string line = call;
  for (uint64_t a : args) line += " " + std::to_string(a);
  return line;
}

// Events: "beep_play" (480 frames, a marker at frame 100), "loop_play" (a
// looping tone), "environment_play" (the loop), "Pause_b" and "Pause_e"
// (nothing to play).
inline std::vector<uint8_t> TestBank() {
  ssnd::BankContent c;
  c.id = H("AudioServiceTest");
  ssnd::BankSound beep;
  beep.id = H("beep");
  beep.frames = 480;
  ssnd::BankSound loop = beep;
  loop.id = H("loop");
  loop.flags = ssnd::kSoundLoop;
  c.sounds = {beep, loop};
  c.samples.assign(480, 1000);
  c.markers.push_back({beep.id, 100, 7});
  c.actions = {{ssnd::kActionPlay, beep.id, 0}, {ssnd::kActionPlay, loop.id, 0}};
  // The second number is the index of the first action and the third the number of actions.
  // `loop_play` and `environment_play` share action 1. The two pause events have a count of 0, so
  // they exist and can be posted but play nothing.
  c.events = {{H("beep_play"), 0, 1},
              {H("loop_play"), 1, 1},
              {H("environment_play"), 1, 1},
              {H("Pause_b"), 0, 0},
              {H("Pause_e"), 0, 0}};
  return ssnd::WriteBank(c);
}

// Answers every name with one condition the test switches.
class FakeConditions final : public IAudioConditionManager {
 public:
  class Switched final : public AudioCondition {
   public:
    bool Evaluate() override { return holds; }
    bool holds = false;
  };
  // The fake holds its own reference for its whole life. `GetCondition` adds another for the
  // caller on every call, so the caller's release cannot free the condition that tests still
  // switch through `holds`.
  FakeConditions() { condition->AddRef(); }
  ~FakeConditions() { condition->Release(); }
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char* name) override {
    asked.push_back(name);
    condition->AddRef();
    return condition;
  }
  Switched* condition = new Switched;
  std::vector<std::string> asked;
};

class FakeResources final : public IResourceService {
 public:
  bool IsReady() const override { return ready; }
  bool ready = true;
};

class FakeRendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  uint32_t GetCurrentViewIndex() const override { return 3; }
};

class FakeCameras final : public CameraService {
 public:
  bool GetViewWorldMatrix(uint32_t view, oMatrix44* out) const override {
    // Only view 3 exists, the index `FakeRendering` reports. A service that asks for any other
    // view gets false, with `out` untouched, and never sees the test's camera.
    if (view != 3) return false;
    *out = camera;
    return true;
  }
  oMatrix44 camera = oMatrix44::Identity();
};

// The cookie passed at posting must be a `Callbacks`, which has to outlive the post. Its types are
// kept in order of arrival, one element per callback.
struct Callbacks {
  std::vector<uint32_t> types;
  static void Record(uint32_t types, void** cookie) { static_cast<Callbacks*>(*cookie)->types.push_back(types); }
};

class AudioServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The output setting is static, so it is made before the service exists and put back to the
    // default in `TearDown`. Manual rendering means that sound advances only when a test runs a
    // frame, which keeps results repeatable.
    AudioEngineOutput output;
    output.output = "memory";
    output.manualRender = true;
    AudioService::SetEngineOutput(output);
    // The log and the injected faults are shared by the whole process; without clearing them one
    // test would count the calls of another.
    ssnd::log::Clear();
    ssnd::log::ClearFaults();
    registry_ = std::make_unique<AudioEventCallbackRegistry>(nullptr, nullptr);
    services_.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), registry_.get());
    services_.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources_));
    service_ = std::make_unique<AudioService>(nullptr, nullptr);
    bank_ = TestBank();
  }
  void TearDown() override {
    // The service is bound to the registry by pointer, so it goes first.
    service_.reset();
    registry_.reset();
    AudioService::SetEngineOutput(AudioEngineOutput());
  }

  // Binds every fake, starts the kit and loads the test bank.
  void Start(bool withConditions = true) {
    if (withConditions) {
      services_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
    }
    services_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
    services_.Register(InterfaceIdFor<CameraService>(), static_cast<CameraService*>(&cameras_));
    // Binding looks up what has been registered so far, so the fakes come first. The engine must
    // then have started before a bank can be loaded into it.
    service_->BindServices(services_);
    service_->OnAttached();
    ASSERT_TRUE(service_->EngineStarted());
    ssnd::BankId bank = 0;
    ASSERT_EQ(ssnd::engine::LoadBank(bank_.data(), static_cast<uint32_t>(bank_.size()), &bank), ssnd::kSuccess);
  }
  void StartAndActivate() {
    Start();
    ReadinessReporter reporter(true);
    ASSERT_TRUE(service_->ReadinessPhase2(reporter)) << reporter.Text().Text();
    service_->OnActivated();
  }
  // One frame: the service (listener, objects, one block mixed), then the
  // registry's callbacks.
  void Frame(float dt = 1.0f / 60.0f) {
    // The mix can raise events, and the registry delivers them. In this order a callback arrives
    // in the frame that caused it; the other way round it would be one frame late.
    service_->Update(dt);
    registry_->Update(dt);
  }

  // Members are destroyed in reverse order, so the fakes and `services_`, declared first, outlive
  // the registry and the service that point to them.
  FakeConditions conditions_;
  FakeResources resources_;
  FakeRendering rendering_;
  FakeCameras cameras_;
  ServiceRegistry services_;
  std::unique_ptr<AudioEventCallbackRegistry> registry_;
  std::unique_ptr<AudioService> service_;
  std::vector<uint8_t> bank_;
};

}  // namespace audio_test
