// The lock-on sound on a real ship with real weapon objects: the unlocked
// lead among the selected fire group's weapons pulses its progress, a
// weapon outside the group never leads, a full but unlocked progress is not
// pulsed, a lock begins and then switches the sequence, a lost target stops
// everything, and reports count only while a listener is set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/lock_on_audio.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_audio_state.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

class ReadyEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return false; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char*) const override { return {}; }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
};

// Group 0 is selected and holds the hardpoints 0 and 1.
class SelectedGroup final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return true; }
  bool ContainsModule(int32_t group, int32_t index) const override { return group == 0 && (index == 0 || index == 1); }
};

class RecordingReporter final : public ICockpitReporterListener {
 public:
  void BeginSequence(const GameObjectHandle& object, bool force) override {
    calls.push_back("begin " + Name(object) + (force ? " forced" : ""));
  }
  void SwitchObject(const GameObjectHandle& object) override { calls.push_back("switch " + Name(object)); }
  void EndSequence() override { calls.push_back("end"); }
  void Pulse() override { calls.push_back("pulse"); }
  void StopAll() override { calls.push_back("stop"); }
  void ForgetObject(const GameObjectHandle& object) override { calls.push_back("forget " + Name(object)); }
  void SetProgress(float value, bool full, bool empty) override {
    calls.push_back("progress " + std::to_string(value) + (full ? " full" : "") + (empty ? " empty" : ""));
  }
  std::string Name(const GameObjectHandle& object) const {
    for (size_t i = 0; i < weapons.size(); ++i) {
      if (weapons[i] == object) return "w" + std::to_string(i);
    }
    return "?";
  }
  std::vector<GameObjectHandle> weapons;
  std::vector<std::string> calls;
};

struct LockFakes {
  ReadyEmitters emitters;
  SelectedGroup groups;
  int32_t nextSlot = 0;
};
LockFakes* gLock = nullptr;

class LockShipServices final : public ComponentBase {
 public:
  LockShipServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioEmitterManager>(registry, &gLock->emitters, clearing);
    RegisterInterface<IFireGroups>(registry, &gLock->groups, clearing);
  }
};

// A weapon ready to lock on, in the hardpoint slot given at its making.
class LockWeapon final : public ComponentBase, public IWeaponState, public IModule {
 public:
  LockWeapon(GameObject* owner, const void* data) : ComponentBase(owner, data), slot_(gLock->nextSlot) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IWeaponState>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
  }
  bool IsInMode(int32_t) const override { return false; }
  int32_t GetState() const override { return LockOnAudioComponent::kLockingState; }
  ItemHandle GetItem() const override { return ItemHandle(); }
  int32_t GetSlotIndex() const override { return slot_; }

 private:
  int32_t slot_;
};

class LockOnAudioTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gLock = &fakes_;
    RegisterAudioModule();
  }
  void TearDown() override {
    listener_.weapons.clear();
    target_.Release();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gLock = nullptr;
  }
  GameObjectHandle Live(const char* name, const char* component) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component));
    }
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  LockOnAudioComponent* Make(std::vector<int32_t> slots) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("LockShipServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(LockOnAudioComponent::kClassName));
    GameObject* ship = GameObject::FromHandle(Create(*prototypes_.back()));
    if (ship == nullptr) return nullptr;
    ship->GoLive();
    PassUntil([ship] { return ship->IsActive(); });
    for (int32_t slot : slots) {
      fakes_.nextSlot = slot;
      listener_.weapons.push_back(Live("Weapon", "LockWeapon"));
    }
    target_ = Live("Target", nullptr);
    auto* lock = static_cast<LockOnAudioComponent*>(
        static_cast<ILockOnAudio*>(ship->LookupInterface(InterfaceIdFor<ILockOnAudio>())));
    lock->SetListener(&listener_);
    return lock;
  }
  void Report(LockOnAudioComponent* lock, size_t weapon, float progress, bool locked = false) {
    LockOnReport report;
    report.locked = locked;
    report.progress = progress;
    report.target = target_;
    lock->ReportLock(listener_.weapons[weapon], report);
  }
  std::vector<std::string> Frame() {
    listener_.calls.clear();
    float dt = 0.1f;
    gFrameUpdateHub.Run(&dt);
    return listener_.calls;
  }

  LockFakes fakes_;
  ComponentType<LockShipServices> shipType_{"LockShipServices", 2};
  ComponentType<LockWeapon> weaponType_{"LockWeapon", 4};
  RecordingReporter listener_;
  GameObjectHandle target_;
};

using LockCalls = std::vector<std::string>;

TEST_F(LockOnAudioTest, TheUnlockedLeadOfTheSelectedGroupPulsesItsProgress) {
  LockOnAudioComponent* lock = Make({0, 1, 5});
  ASSERT_NE(lock, nullptr);
  Report(lock, 0, 0.3f);
  Report(lock, 1, 0.6f);
  Report(lock, 2, 0.9f);  // hardpoint 5 is not in the selected group
  EXPECT_EQ(Frame(), (LockCalls{"end", "forget w1", "pulse", "progress 0.600000"}));
  EXPECT_EQ(lock->BestWeapon(), listener_.weapons[1]);
}

TEST_F(LockOnAudioTest, AFullButUnlockedProgressIsNotPulsed) {
  LockOnAudioComponent* lock = Make({0});
  ASSERT_NE(lock, nullptr);
  Report(lock, 0, 1.0f);
  EXPECT_EQ(Frame(), (LockCalls{"end", "forget w0"}));
}

TEST_F(LockOnAudioTest, ALockBeginsTheSequenceThenSwitchesItAndALostTargetStopsEverything) {
  LockOnAudioComponent* lock = Make({0});
  ASSERT_NE(lock, nullptr);
  Report(lock, 0, 0.5f);
  Frame();
  Report(lock, 0, 1.0f, true);
  EXPECT_EQ(Frame(), (LockCalls{"begin w0", "progress 1.000000 full"}));
  EXPECT_EQ(lock->AnnouncedCount(), 1u);
  EXPECT_EQ(Frame(), (LockCalls{"switch w0", "progress 1.000000 full"}));

  LockOnReport lost;
  lost.progress = 0.4f;
  lock->ReportLock(listener_.weapons[0], lost);
  EXPECT_EQ(Frame(), (LockCalls{"end", "forget w0", "stop", "progress 0.400000 empty"}));
  EXPECT_EQ(lock->AnnouncedCount(), 0u);
}

TEST_F(LockOnAudioTest, ReportsCountOnlyWhileAListenerIsSetAndNoValidWeaponStopsAll) {
  LockOnAudioComponent* lock = Make({5});
  ASSERT_NE(lock, nullptr);
  lock->ClearListener();
  Report(lock, 0, 0.5f);
  EXPECT_EQ(lock->ReportCount(), 0u);
  lock->SetListener(&listener_);
  Report(lock, 0, 0.5f);
  EXPECT_EQ(lock->ReportCount(), 1u);
  EXPECT_EQ(Frame(), (LockCalls{"stop"})) << "the only weapon is outside the selected group";
  lock->RemoveLock(listener_.weapons[0]);
  EXPECT_EQ(lock->ReportCount(), 0u);
  EXPECT_TRUE(Frame().empty());
}

}  // namespace
