// A small world for impact tests: live ship objects (a control component
// that says whether the local player flies it), children below them, body
// owners that answer chosen interfaces, and recording receivers and sound
// objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/hit_feedback.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/mining_target.h"
#include "game/interfaces/mix_focus.h"
#include "game/interfaces/ship_audio.h"
#include "game/physics/physics_body_owner.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace impact_test {

// A ship's control, mix focus and ship audio: its data's first byte says
// whether the local player flies it; it records its pulses and attacker.
class TestShip final : public ComponentBase, public IShipControl, public IMixFocus, public IShipAudio {
 public:
  // The prototypes add the component by this name and shipType_ is declared with it, so both have
  // to use the same constant.
  static constexpr const char* kClassName = "ImpactTestShip";
  // The byte is read once, here. A ship without data counts as not flown by the local player.
  TestShip(GameObject* owner, const void* data)
      : ComponentBase(owner, data), local_(data != nullptr && *static_cast<const uint8_t*>(data) != 0) {}
  // With several bases each interface sits at its own address inside the object, so every pointer
  // is cast to the interface it is registered under. Passing `clearing` through lets one list
  // serve both kinds of call.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, static_cast<IShipControl*>(this), clearing);
    RegisterInterface<IMixFocus>(registry, static_cast<IMixFocus*>(this), clearing);
    RegisterInterface<IShipAudio>(registry, static_cast<IShipAudio*>(this), clearing);
  }
  bool IsFlownByLocalPlayer() const override { return local_; }
  // One letter per call, in call order: A, A, B gives "AAB".
  void StartPulseA() override { pulses.push_back('A'); }
  void StartPulseB() override { pulses.push_back('B'); }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  // Only the latest attacker is kept.
  void SetAttacker(const GameObjectHandle& ship) override { attacker = ship; }
  std::string pulses;
  GameObjectHandle attacker;

 private:
  bool local_;
};

// A struck object's own receiver: records every dose.
class RecordingReceiver final : public IImpactReceiver {
 public:
  // Holds doses of both kinds. A continuous one has no item or part and stores "" and 0 there, so
  // look at `continuous` before reading them.
  struct Dose {
    oVector4 point;
    oVector4 normal;
    oVector4 direction;
    DamageInfo damage;
    DamageAmounts effects;
    std::string item;
    uint32_t part;
    bool continuous;
  };
  // Local space is only a move, so the direction passes through unchanged. With an offset of (100,
  // 0, 0) the position (110, 0, 0) becomes (10, 0, 0).
  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
               oVector4* localDirection) const override {
    *localPosition = position - offset;
    *localDirection = direction;
  }
  void ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                   const DamageAmounts& effects, const oStringA& item, uint32_t part) override {
    // The braces fill Dose by position, so a change to the order of its fields must be repeated
    // here and in ApplyContinuousDamage. The item's text is copied into a std::string and stays
    // readable after the call.
    doses.push_back({point, normal, direction, damage, effects, item.Text(), part, false});
  }
  void ApplyContinuousDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                             const DamageAmounts& effects) override {
    doses.push_back({point, normal, direction, damage, effects, "", 0, true});
  }
  bool IsLocalPlayers() const override { return local; }
  bool local = false;
  oVector4 offset = oVector4::Zero();
  std::vector<Dose> doses;
};

class FixedLookup final : public IImpactReceiverLookup {
 public:
  // Gives the same match for every surface and notes each question, repeats included, so a test
  // can check both how often and for what it was asked.
  Match FindReceiver(uint32_t surfaceId) override {
    asked.push_back(surfaceId);
    return match;
  }
  Match match;
  std::vector<uint32_t> asked;
};

// Has nothing to call; its address alone makes a body owner answer for IDebrisSystem.
class DebrisMark final : public IDebrisSystem {};

// A body owner that answers the interfaces set on it; others through a
// game object when one is given.
class TestBodyOwner final : public PhysicsBodyOwner {
 public:
  // The five interfaces below are settled by their fields alone: a null field answers null even
  // when `object` could supply that interface. Other ids go to the game object, and an empty or
  // dead handle gives null. The result is a void pointer, so each field must have exactly the
  // interface's type for the caller's cast back to be valid.
  void* LookupBodyInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IImpactReceiver>()) return receiver;
    if (id == InterfaceIdFor<IImpactReceiverLookup>()) return lookup;
    if (id == InterfaceIdFor<IDebrisSystem>()) return debris;
    if (id == InterfaceIdFor<IHitFeedback>()) return feedback;
    if (id == InterfaceIdFor<IMiningTarget>()) return miningTarget;
    GameObject* found = GameObject::FromHandle(object);
    return found != nullptr ? found->LookupInterface(id) : nullptr;
  }
  oStringA OwnerName() const override { return oStringA("TestBodyOwner"); }
  // Borrowed pointers: the test owns what they point to and keeps it alive as long as the owner
  // may be asked.
  IImpactReceiver* receiver = nullptr;
  IImpactReceiverLookup* lookup = nullptr;
  IDebrisSystem* debris = nullptr;
  IHitFeedback* feedback = nullptr;
  IMiningTarget* miningTarget = nullptr;
  GameObjectHandle object;
};

// Sound objects that record what is posted on them, in one log.
class RecordingAudio final : public IAudioService {
 public:
  class Object final : public IAudioObject {
   public:
    explicit Object(RecordingAudio* audio) : audio_(audio) {}
    // Counts a release only when the last reference goes and deletes nothing, so a test can still
    // inspect the object afterwards. A further call takes the count to -1 and is not counted
    // again.
    void Release() override {
      if (--references == 0) ++audio_->released;
    }
    // All objects write to the service's single log, which keeps the order of events across
    // objects. The id is the log's size after the push, so ids start at 1 and are never reused.
    uint32_t PostEvent(const char* name) override {
      audio_->posted.push_back(name);
      return static_cast<uint32_t>(audio_->posted.size());
    }
    void SetPositionVectors(const oVector4& p) override { position = p; }
    void StopAll() override { ++audio_->stops; }
    // Starts at 1 for the reference handed to whoever created the object.
    int references = 1;
    oVector4 position = oVector4::Zero();

   private:
    RecordingAudio* audio_;
  };
  // Notes name and flags as one string, so "Hit" with flags 2 becomes "Hit/2". The service keeps
  // ownership, and the returned pointer is good until the service is destroyed. Each object has
  // its own allocation, so growing the vector doesn't move those handed out earlier.
  IAudioObject* CreateAudioObjectInterface(const char* name, uint32_t flags) override {
    created.push_back(std::string(name) + "/" + std::to_string(flags));
    objects.push_back(std::make_unique<Object>(this));
    return objects.back().get();
  }
  // The rest of the service is not used by the impacts: the concrete
  // objects belong to the audio subsystem.
  bool IsReady() const override { return true; }
  bool IsShutDown() const override { return false; }
  AudioObject* CreateAudioObject(const oStringA&, uint32_t) override { return nullptr; }
  AudioObject* CreateAudioObject(const char*, uint32_t) override { return nullptr; }
  AudioObject* CreateAttachedAudioObject(const oStringA&, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  AudioObject* CreateAttachedAudioObject(const char*, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  void DestroyAudioObject(AudioObject*) override {}
  AudioObject* GetGlobalAudioObject() override { return nullptr; }
  void SetState(const oSymbol&, const oSymbol&) override {}
  void SetState(const oStringA&, const oStringA&) override {}
  void SetState(const char*, const char*) override {}
  void SetGlobalRtpc(const oStringA&, float) override {}
  void SetGlobalRtpc(const char*, float) override {}
  void SetBusEffect(const oStringA&, uint32_t, const oStringA&) override {}
  void ClearBusEffect(const oStringA&, uint32_t) override {}
  void SetListenerUsesPlayerOrientation(bool) override {}
  oVector4 GetListenerPosition() const override { return oVector4::Zero(); }
  oVector4 GetListenerForward() const override { return oVector4::Zero(); }
  oVector4 GetListenerUp() const override { return oVector4::Zero(); }
  oVector4 GetListenerSide() const override { return oVector4::Zero(); }
  oVector4 GetListenerVelocity() const override { return oVector4::Zero(); }
  void PauseAudio() override {}
  void ResumeAudio() override {}
  std::vector<std::string> created;
  std::vector<std::string> posted;
  std::vector<std::unique_ptr<Object>> objects;
  int released = 0;
  int stops = 0;
};

// The object log's lines while it lives.
class LogLinesForImpacts {
 public:
  // The log is given this object's address, so the destructor must take it back before the object
  // goes. It sets null and doesn't restore an earlier observer, so two of these should not
  // overlap.
  LogLinesForImpacts() { SetObjectLogObserver(&LogLinesForImpacts::Observe, this); }
  ~LogLinesForImpacts() { SetObjectLogObserver(nullptr, nullptr); }
  // Counts lines, not occurrences: a line holding the text twice adds 1. An empty text matches
  // every line.
  size_t CountContaining(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos ? 1u : 0u;
    return n;
  }

 private:
  // Static so that it can serve as a plain callback; the instance comes back through `user`.
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLinesForImpacts*>(user)->lines_.push_back(line.Text());
  }
  std::vector<std::string> lines_;
};

class ImpactWorld : public ::testing::Test {
 protected:
  // Built from the bottom up: arena, symbol table, id source, object system, factory, prototypes.
  // TearDown takes the arena, the symbol table and the system down in the opposite order.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // blocks_ is declared before context_, so it is destroyed after the context that points to it.
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const uint8_t local = 1;
    const uint8_t other = 0;
    localShip_ = std::make_unique<ObjectPrototype>("LocalShip");
    otherShip_ = std::make_unique<ObjectPrototype>("OtherShip");
    // Plain gets no component, so its objects carry no TestShip and can stand for things that
    // aren't ships.
    plain_ = std::make_unique<ObjectPrototype>("Plain");
    ASSERT_TRUE(localShip_->AddComponent(TestShip::kClassName, &local, sizeof local));
    ASSERT_TRUE(otherShip_->AddComponent(TestShip::kClassName, &other, sizeof other));
  }
  // The passes after the kills let the system deal with them while the factory and prototypes
  // still exist. The handles are then dropped before the system, and the symbol table and arena go
  // last, after everything built on them.
  void TearDown() override {
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    objects_.clear();
    localShip_.reset();
    otherShip_.reset();
    plain_.reset();
    factory_.reset();
    system_.reset();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // A live object (passes run until it is, as a hang guard at most 20).
  GameObjectHandle Make(const ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    GameObjectHandle object = factory_->CreateFromPrototype(prototype, true, parent);
    GameObject::FromHandle(object)->GoLive();
    // A pass runs the whole system, so making an object also moves every earlier one on by up to
    // 20 passes.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    // An ASSERT can't be used in a function that returns a value, so a failure is recorded here
    // and the handle is returned anyway.
    EXPECT_TRUE(object.IsLive());
    // Kept for TearDown, which kills in this order; a parent made here comes before its children.
    objects_.push_back(object);
    return object;
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  oNetObjectContext context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  // Constructed with the fixture, so the type exists before SetUp adds the component by name.
  ComponentType<TestShip> shipType_{TestShip::kClassName, 8};
  std::unique_ptr<ObjectPrototype> localShip_;
  std::unique_ptr<ObjectPrototype> otherShip_;
  std::unique_ptr<ObjectPrototype> plain_;
  std::vector<GameObjectHandle> objects_;
};

}  // namespace impact_test
