// The hardpoint audio component on a real mount object: which channel each
// report raises and with what, the engaged flag gated by activation, the
// frame update that starts and stops the mount's audio activity as its
// emitters sound or fall silent, and the driven-sound list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/cockpit_audio_component.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/audio/ship_audio_component.h"
#include "game/interfaces/lock_on_audio.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/channel_probe.h"

namespace {

using audio_test::Probe;

// Drives the hardpoint audio component on a live game object and checks what comes out as ordered
// lists of strings. The fixture points a global at a fake emitter manager, builds a mount from
// that fake and the component under test, and hangs a probe on each channel. The probes and the
// logging activity write into the same list, so an expected list also fixes the order between the
// two. Direct calls on the component raise channels at once, while Frame runs the end-of-frame hub
// that moves the activity. The lock tone test uses a recorder of its own, registered in the
// world's global registry.
class MountEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return false; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char*) const override { return {}; }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return silent; }
  bool silent = false;
};

// An activity that writes what is done to it into the shared log.
class LoggingActivity final : public IHardpointAudioActivity {
 public:
  explicit LoggingActivity(std::vector<std::string>* log) : log_(log) {}
  void Start() override {
    log_->push_back("start");
    started_ = true;
  }
  void Stop() override {
    log_->push_back("stop");
    started_ = false;
  }
  // Answers from the last Start or Stop, so the caller can tell a running activity from an idle
  // one.
  bool IsStarted() const override { return started_; }

 private:
  // Not owned: it points at the fixture's list, which outlives an activity made inside a test
  // body.
  std::vector<std::string>* log_;
  bool started_ = false;
};

// Components are created by class name and get only an owner and a data pointer, so the fake
// reaches MountServices through this global. It has to be set before a mount is created.
MountEmitters* gMountEmitters = nullptr;

class MountServices final : public ComponentBase {
 public:
  MountServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioEmitterManager>(registry, gMountEmitters, clearing);
  }
};

class HardpointAudioTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gMountEmitters = &emitters_;
    RegisterAudioModule();
  }
  // The order matters: the probes are attached to the mount, so they go before the world does. The
  // module is unregistered and the global cleared only after the world has been torn down.
  void TearDown() override {
    probes_.clear();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gMountEmitters = nullptr;
  }
  // Returns null when the object can't be created, so a test must assert on the result first.
  // Otherwise it waits until the mount reports itself active before looking the component up.
  HardpointAudioComponent* Make() {
    prototype_ = std::make_unique<ObjectPrototype>("Hardpoint");
    EXPECT_TRUE(prototype_->AddComponent("MountServices"));
    EXPECT_TRUE(prototype_->AddComponent(HardpointAudioComponent::kClassName));
    mount_ = GameObject::FromHandle(Create(*prototype_));
    if (mount_ == nullptr) return nullptr;
    mount_->GoLive();
    PassUntil([this] { return mount_->IsActive(); });
    EXPECT_TRUE(mount_->IsActive());
    // The lookup yields an untyped pointer to the interface, so it is cast to that interface first
    // and only then down to the component. Casting straight to the component could give a wrong
    // address if the interface is not its first base.
    return static_cast<HardpointAudioComponent*>(
        static_cast<IHardpointAudio*>(mount_->LookupInterface(InterfaceIdFor<IHardpointAudio>())));
  }
  // Every channel logs "<channel>" or "<channel>:<value>" when raised.
  void LogAllChannels() {
    for (uint32_t c = 0; c < HardpointAudioComponent::kChannelCount; ++c) {
      const std::string tag = std::to_string(c);
      // A probe must have the payload type of its channel: float for 5, 9, 13 and 14, bool for 10,
      // an object handle for 2, and a bare signal for the rest. A new channel with a payload needs
      // a branch here.
      if (c == 5 || c == 9 || c == 13 || c == 14) {
        auto probe = std::make_unique<Probe<float>>();
        probe->hook = [this, tag](float v) { log_.push_back(tag + ":" + std::to_string(v)); };
        ASSERT_TRUE(probe->Attach(mount_, &HardpointAudioComponent::ChannelId, c));
        // Probes of different types share one list as untyped pointers, so each brings a deleter
        // that casts back to its real type.
        probes_.push_back(
            std::shared_ptr<void>(probe.release(), [](void* p) { delete static_cast<Probe<float>*>(p); }));
      } else if (c == 10) {
        auto probe = std::make_unique<Probe<bool>>();
        probe->hook = [this, tag](bool v) { log_.push_back(tag + (v ? ":true" : ":false")); };
        ASSERT_TRUE(probe->Attach(mount_, &HardpointAudioComponent::ChannelId, c));
        probes_.push_back(std::shared_ptr<void>(probe.release(), [](void* p) { delete static_cast<Probe<bool>*>(p); }));
      } else if (c == 2) {
        ASSERT_TRUE(objects_.Attach(mount_, &HardpointAudioComponent::ChannelId, c));
        objects_.hook = [this, tag](const GameObjectHandle&) { log_.push_back(tag); };
      } else {
        auto probe = std::make_unique<Probe<AudioChannelSignal>>();
        probe->hook = [this, tag](AudioChannelSignal) { log_.push_back(tag); };
        ASSERT_TRUE(probe->Attach(mount_, &HardpointAudioComponent::ChannelId, c));
        probes_.push_back(
            std::shared_ptr<void>(probe.release(), [](void* p) { delete static_cast<Probe<AudioChannelSignal>*>(p); }));
      }
    }
  }
  // Takes the frame time in seconds and runs the hub's subscribers before it returns, so the log
  // can be read on the next line.
  static void Frame(float dt) { gFrameEndHub.Run(&dt); }

  MountEmitters emitters_;
  ComponentType<MountServices> servicesType_{"MountServices", 1};
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObject* mount_ = nullptr;
  std::vector<std::string> log_;
  Probe<GameObjectHandle> objects_;
  std::vector<std::shared_ptr<void>> probes_;
};

TEST_F(HardpointAudioTest, TheChannelsTakeConsecutiveIdsOfTheirOwn) {
  HardpointAudioComponent* hardpoint = Make();
  ASSERT_NE(hardpoint, nullptr);
  EXPECT_TRUE(hardpoint->InUpdateList());
  EXPECT_EQ(mount_->LookupInterface(InterfaceIdFor<IDrivenAudioRegistry>()),
            static_cast<IDrivenAudioRegistry*>(hardpoint));
  EXPECT_TRUE(HardpointAudioComponent::ChannelIds::Consecutive());
  for (uint32_t i = 0; i < HardpointAudioComponent::kChannelCount; ++i) {
    SCOPED_TRACE(i);
    // A channel is found through the same lookup as an interface, by its id, and the lookup must
    // give that channel's own marker.
    EXPECT_EQ(mount_->LookupInterface(HardpointAudioComponent::ChannelId(i)), hardpoint->Channel(i).Marker());
    // Ids share one lookup space across components, so an overlap with the ship's or the cockpit's
    // channels would make an id ambiguous.
    for (uint32_t j = 0; j < ShipAudioComponent::kChannelCount; ++j) {
      EXPECT_NE(HardpointAudioComponent::ChannelId(i), ShipAudioComponent::ChannelId(j));
    }
    for (uint32_t j = 0; j < CockpitAudioComponent::kChannelCount; ++j) {
      EXPECT_NE(HardpointAudioComponent::ChannelId(i), CockpitAudioComponent::ChannelId(j));
    }
  }
}

TEST_F(HardpointAudioTest, EachReportRaisesItsChannel) {
  HardpointAudioComponent* hardpoint = Make();
  ASSERT_NE(hardpoint, nullptr);
  LogAllChannels();
  struct Case {
    const char* what;
    void (*report)(IHardpointAudio&);
    std::vector<std::string> raised;
  };
  // The rows run in order on one component and depend on the state left by the rows before.
  // Engaging raises nothing until activation and again nothing after deactivation, whereas
  // Deactivate reports 1 and 10:false even when the mount was never active. The level goes out as
  // given: -3 is not clamped on this channel.
  const Case cases[] = {
      {"engaged before activation", [](IHardpointAudio& h) { h.SetEngaged(true); }, {}},
      {"deactivation while inactive", [](IHardpointAudio& h) { h.Deactivate(); }, {"1", "10:false"}},
      {"activation", [](IHardpointAudio& h) { h.Activate(); }, {"0"}},
      {"engaged while active", [](IHardpointAudio& h) { h.SetEngaged(true); }, {"10:true"}},
      {"disengaged while active", [](IHardpointAudio& h) { h.SetEngaged(false); }, {"10:false"}},
      {"object", [](IHardpointAudio& h) { h.PostObject(GameObjectHandle()); }, {"2"}},
      {"complete", [](IHardpointAudio& h) { h.NotifyComplete(); }, {"11"}},
      {"lost", [](IHardpointAudio& h) { h.NotifyLost(); }, {"12"}},
      {"progress", [](IHardpointAudio& h) { h.ReportProgress(0.25f); }, {"13:0.250000"}},
      {"level", [](IHardpointAudio& h) { h.SetLevel(-3.0f); }, {"14:-3.000000"}},
      {"deactivation", [](IHardpointAudio& h) { h.Deactivate(); }, {"1", "10:false"}},
      {"engaged after deactivation", [](IHardpointAudio& h) { h.SetEngaged(true); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per row, so that a row sees only what its own report raised.
    log_.clear();
    c.report(*hardpoint);
    EXPECT_EQ(log_, c.raised);
  }
}

TEST_F(HardpointAudioTest, TheFrameRunsTheActivityWhileTheEmittersSound) {
  HardpointAudioComponent* hardpoint = Make();
  ASSERT_NE(hardpoint, nullptr);
  LogAllChannels();
  Frame(0.5f);
  EXPECT_TRUE(log_.empty()) << "no activity: nothing raised";

  LoggingActivity activity(&log_);
  hardpoint->SetActivity(&activity);
  Frame(0.5f);
  // On the frame that starts the activity, the start comes before the channels, and channels 5 and
  // 9 carry the frame time. The next frame repeats the channels without a second start.
  EXPECT_EQ(log_, (std::vector<std::string>{"start", "3", "4", "5:0.500000", "6", "7", "8", "9:0.500000"}));
  log_.clear();
  Frame(0.25f);
  EXPECT_EQ(log_, (std::vector<std::string>{"3", "4", "5:0.250000", "6", "7", "8", "9:0.250000"}));

  emitters_.silent = true;
  log_.clear();
  Frame(0.25f);
  Frame(0.25f);
  EXPECT_EQ(log_, (std::vector<std::string>{"stop"})) << "stopped once, nothing raised while silent";

  emitters_.silent = false;
  log_.clear();
  Frame(0.1f);
  EXPECT_EQ(log_, (std::vector<std::string>{"start", "3", "4", "5:0.100000", "6", "7", "8", "9:0.100000"}));

  LoggingActivity other(&log_);
  hardpoint->SetActivity(&other);
  // Takes no argument, so it drops the second activity just stored. It also leaves the mount
  // without a pointer to these local objects, which are gone before TearDown runs.
  hardpoint->ClearActivity();
  EXPECT_EQ(hardpoint->Activity(), nullptr) << "cleared whichever was stored";
  log_.clear();
  Frame(0.1f);
  EXPECT_TRUE(log_.empty());
}

// Records what the mount hands the ship's lock-on sound.
class MountLockOnLog final : public ILockOnAudio {
 public:
  void ReportLock(const GameObjectHandle& weapon, const LockOnReport& report) override {
    log.push_back("report " + std::string(weapon.IsSet() ? "mount" : "none") + (report.locked ? " locked " : " ") +
                  std::to_string(report.progress) + (report.target.IsSet() ? " target" : " no target"));
  }
  void SetListener(ICockpitReporterListener*) override {}
  void ClearListener() override {}
  void ClearLock(const GameObjectHandle& weapon) override { log.push_back(weapon.IsSet() ? "clear" : "clear none"); }
  void RemoveLock(const GameObjectHandle& weapon) override { log.push_back(weapon.IsSet() ? "remove" : "remove none"); }
  std::vector<std::string> log;
};

TEST_F(HardpointAudioTest, TheLockToneReachesTheShipsLockOnSoundAsTheMountsReports) {
  HardpointAudioComponent* hardpoint = Make();
  ASSERT_NE(hardpoint, nullptr);
  // Without a lock-on sound in the parents the tone goes nowhere.
  hardpoint->StartLockTone(mount_->Handle());
  // There is nobody to receive these calls yet; the point is that they return normally and don't
  // keep the later lookup from succeeding.
  hardpoint->UpdateLockTone(mount_->Handle(), true, 1.0f);
  // Once the ship answers, the mount finds it.
  MountLockOnLog lockOn;
  global_.Register(InterfaceIdFor<ILockOnAudio>(), static_cast<ILockOnAudio*>(&lockOn));
  const GameObjectHandle self = mount_->Handle();
  hardpoint->StartLockTone(self);
  hardpoint->UpdateLockTone(self, false, 0.25f);
  // The handle passed in is the target, and the weapon in the report is the mount itself. An empty
  // target therefore still logs "report mount", with "no target" at the end.
  hardpoint->UpdateLockTone(GameObjectHandle(), true, 1.0f);
  hardpoint->StopLockTone(self);
  EXPECT_EQ(lockOn.log, (std::vector<std::string>{"clear", "report mount 0.250000 target",
                                                  "report mount locked 1.000000 no target", "remove"}));
  // The recorder is a local, so its registration is removed before it goes out of scope.
  global_.Register(InterfaceIdFor<ILockOnAudio>(), nullptr);
}

}  // namespace
