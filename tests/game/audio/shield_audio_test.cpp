// The shield bank's sound on a real ship object, its entries on the emitter
// of the cockpit linked to the player's ship: the loops' progress in
// percent (a total of 0 or below gives 0), the firing loop taking over from
// the charge loop, the transition cues, and a ship that is not the
// player's, where nothing plays.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/shield_audio.h"
#include "game/interfaces/ship_control.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// Drives a shield audio component through its listener interface and checks the events and
// parameters it leaves on a fake emitter. The emitter manager is registered on a cockpit object
// and not on the ship, so the component has to follow the linked object handle to reach it. The
// fixture therefore makes the cockpit first, stores its handle, and then brings the ship to life.
// Whether the ship is the player's is settled before that, and on another ship the component stays
// without entries.
class CockpitEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  // Gives the emitter for the name in the description, "Shield", and an empty pointer for others
  // or for null.
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && std::strcmp(name, "Shield") == 0 ? shield : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  CountedPtr<AudioEmitter> shield{new AudioEmitter(nullptr, nullptr)};
};

class ShieldShipControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

// Supplies the link from the player's ship to the cockpit; the handle is empty until Make has
// created the cockpit.
class LinkedCockpit final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  GameObjectHandle GetPlayerShipLinkedObject() const override { return cockpit; }
  GameObjectHandle cockpit;
};

struct ShieldFakes {
  CockpitEmitters emitters;
  ShieldShipControl control;
  LinkedCockpit conditions;
};
// The way from the components, which are built with just an owner and data, to the fixture's
// fakes. SetUp sets it before any object is made.
ShieldFakes* gShield = nullptr;

class CockpitEmitterServices final : public ComponentBase {
 public:
  CockpitEmitterServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioEmitterManager>(registry, &gShield->emitters, clearing);
  }
};

// Registers the ship control and the conditions on the ship, but no emitter manager, so the test
// fails if the component looks for its emitter there.
class ShieldShipServices final : public ComponentBase {
 public:
  ShieldShipServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, &gShield->control, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &gShield->conditions, clearing);
  }
};

class ShieldAudioTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gShield = &fakes_;
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>();
  }
  // The cockpit handle and the data block are released while the world still stands. The global
  // outlasts the world's end, because the service components read it whenever they register or
  // clear their interfaces.
  void TearDown() override {
    fakes_.conditions.cockpit.Release();
    data_.reset();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gShield = nullptr;
  }
  // Turns the arena offset of a text into the 32-bit pointer that the description's fields hold,
  // unlike the scanner's blocks, which carry the offset itself.
  Ptr32<const char> Name(const char* text) {
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(data_->Text(text))));
  }
  GameObject* Live(ObjectPrototype& prototype) {
    GameObject* object = GameObject::FromHandle(Create(prototype));
    if (object == nullptr) return nullptr;
    object->GoLive();
    PassUntil([object] { return object->IsActive(); });
    return object;
  }
  // Sets the player flag and makes the cockpit before the ship, because the component needs both
  // answers when it sets itself up. Gives nullptr if an object cannot be made; a component that
  // cannot be added is reported as a test failure.
  ShieldAudioComponent* Make(bool self) {
    fakes_.control.self = self;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Cockpit"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("CockpitEmitterServices"));
    GameObject* cockpit = Live(*prototypes_.back());
    if (cockpit == nullptr) return nullptr;
    fakes_.conditions.cockpit = cockpit->Handle();
    ShieldAudioDesc desc;
    desc.emitter = Name("Shield");
    desc.loop1 = Name("cell_charge");
    desc.loop1Rtpc = Name("cell_charge_progress");
    desc.loop2 = Name("cell_fire");
    desc.loop2Rtpc = Name("cell_fire_progress");
    desc.transitionUp = Name("cell_done");
    desc.transitionDown = Name("cell_failed");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ShieldShipServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(ShieldAudioComponent::kClassName, &desc, sizeof(desc)));
    GameObject* ship = Live(*prototypes_.back());
    if (ship == nullptr) return nullptr;
    // Goes through the interface type first, so that the untyped lookup result is adjusted to the
    // component's address.
    return static_cast<ShieldAudioComponent*>(
        static_cast<IShieldBankListener*>(ship->LookupInterface(InterfaceIdFor<IShieldBankListener>())));
  }
  // Searches the ids 0 to 15 by name and gives nullptr if the event does not exist, which the
  // tests for silence and the flags depend on.
  const AudioEmitterEvent* Event(const char* name) const {
    for (uint32_t id = 0; id < 16; ++id) {
      const AudioEmitterEvent* e = fakes_.emitters.shield->FindEvent(id);
      if (e != nullptr && std::strcmp(e->eventName.Text(), name) == 0) return e;
    }
    return nullptr;
  }
  // Asked to start and not asked to stop since.
  bool Playing(const char* name) const {
    const AudioEmitterEvent* e = Event(name);
    return e != nullptr && (e->state == AudioEmitterEvent::kStartRequested || e->state == AudioEmitterEvent::kPlaying);
  }
  // NaN stands for a parameter that does not exist, so a check for 0 fails instead of passing by
  // accident.
  float Rtpc(const char* name) const {
    for (uint32_t id = 0; id < 16; ++id) {
      const AudioEmitterRtpc* r = fakes_.emitters.shield->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), name) == 0) return r->value;
    }
    return std::numeric_limits<float>::quiet_NaN();
  }

  ShieldFakes fakes_;
  ComponentType<CockpitEmitterServices> cockpitType_{"CockpitEmitterServices", 2};
  ComponentType<ShieldShipServices> shipType_{"ShieldShipServices", 2};
  std::unique_ptr<ArenaDataBlock> data_;
};

// The progress is sent without a loop having been started, so the parameters must follow it on
// their own.
TEST_F(ShieldAudioTest, TheLoopsCarryTheProgressInPercentAndATotalOfZeroOrBelowGivesZero) {
  ShieldAudioComponent* shield = Make(true);
  ASSERT_NE(shield, nullptr);
  ASSERT_TRUE(shield->IsSetUp());
  EXPECT_EQ(Event("cell_charge")->flags, 22u);
  EXPECT_EQ(Event("cell_done")->flags, 18u);
  struct Case {
    float left, total, percent;
  };
  // The first value is what is left, so 5 of 20 gives (20 - 5) / 20 = 75 percent and 0 of 4 gives
  // 100. For a total of -2 the same sum would give 150, and a total of 0 would divide by zero;
  // both must give 0. They come after the 100, so a value left standing would be noticed.
  const Case cases[] = {{5.0f, 20.0f, 75.0f}, {0.0f, 4.0f, 100.0f}, {1.0f, -2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
  IShieldBankListener& bank = *shield;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    bank.ChargeProgress(c.left, c.total);
    bank.FiringProgress(c.left, c.total);
    EXPECT_FLOAT_EQ(Rtpc("cell_charge_progress"), c.percent);
    EXPECT_FLOAT_EQ(Rtpc("cell_fire_progress"), c.percent);
  }
}

// Follows one full course: charge, firing, and an end with either outcome.
TEST_F(ShieldAudioTest, TheFiringLoopTakesOverFromTheChargeAndTheEndPlaysItsOutcome) {
  ShieldAudioComponent* shield = Make(true);
  ASSERT_NE(shield, nullptr);
  IShieldBankListener& bank = *shield;
  bank.ChargeStarted(1);
  // Half the charge is done, so the parameter is at 50 and the 0 expected after the firing starts
  // is a reset, not an untouched value.
  bank.ChargeProgress(1.0f, 2.0f);
  EXPECT_TRUE(Playing("cell_charge"));
  bank.FiringStarted(1);
  EXPECT_FALSE(Playing("cell_charge")) << "the firing stops the charge loop";
  EXPECT_EQ(Rtpc("cell_charge_progress"), 0.0f);
  EXPECT_TRUE(Playing("cell_fire"));
  // Brings the firing progress to 75 percent, so that the 0 after the end is again a visible
  // change.
  bank.FiringProgress(1.0f, 4.0f);
  bank.Ended(true);
  EXPECT_FALSE(Playing("cell_fire"));
  EXPECT_EQ(Rtpc("cell_fire_progress"), 0.0f);
  EXPECT_TRUE(Playing("cell_done"));
  EXPECT_FALSE(Playing("cell_failed"));
  // A second end without a new firing still plays its cue. The earlier cue is not checked again:
  // no frame is played out in this fixture, so its start request would still be standing.
  bank.Ended(false);
  EXPECT_TRUE(Playing("cell_failed"));
}

// The cockpit and its emitter are there as before, and the whole course of calls must pass without
// creating an event or a parameter on it.
TEST_F(ShieldAudioTest, OnAShipThatIsNotThePlayersNothingPlays) {
  ShieldAudioComponent* shield = Make(false);
  ASSERT_NE(shield, nullptr);
  EXPECT_FALSE(shield->IsSetUp());
  IShieldBankListener& bank = *shield;
  bank.ChargeStarted(1);
  bank.ChargeProgress(1.0f, 2.0f);
  bank.FiringStarted(1);
  bank.Ended(true);
  EXPECT_EQ(fakes_.emitters.shield->FindEvent(0), nullptr);
  EXPECT_EQ(fakes_.emitters.shield->FindRtpc(0), nullptr);
}

}  // namespace
