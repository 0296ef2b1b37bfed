/*
 * Fires mining beams into a small physics world and checks when a rock gives up a unit, where the
 * unit goes and when the beam ends. The fixture joins a world, the weapon hubs and two owned
 * rocks, and Fire hands each beam the fixture's one accumulator, so progress is kept outside the
 * beam. Fire already casts once; later casts come from Frame, which runs the hub phases in order.
 * Results are read from recorders: the rock counts yields, the hold keeps the items added and the
 * audio keeps posted names. The accumulator is also tested alone, without a world.
 */
#include "game/weapons/impacts/mining_beam_impact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/surface_names.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "tests/game/weapons/impacts/impact_test_world.h"

namespace mining_beam_impact_test {

using impact_test::RecordingAudio;
using impact_test::RecordingReceiver;
using impact_test::TestBodyOwner;

// A ship's hold that records the units added to it.
class RecordingHold final : public ComponentBase, public ICargoContainer {
 public:
  static constexpr const char* kClassName = "MiningTestHold";
  RecordingHold(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoContainer>(registry, static_cast<ICargoContainer*>(this), clearing);
  }
  // Apart from AddUnits and GetContents the interface is stubbed: queries answer zero, false or an
  // empty handle, and commands do nothing. The answers do not model one consistent hold (no free
  // slots, yet not full), so a test should not draw conclusions about capacity from them.
  int32_t CountMatching(const CargoPredicate&) const override { return {}; }
  int32_t CountItem(const ItemHandle&) const override { return {}; }
  bool HasUnit(uint64_t) const override { return {}; }
  uint32_t GetFreeSlots(const ItemHandle&, const CargoReservation&) const override { return {}; }
  int32_t GetAverageValue(const CargoPredicate&) const override { return {}; }
  // Records one entry a call, whatever the count, and reports the whole count as accepted, so the
  // caller sees a hold that had room. The size of added is therefore the number of deliveries, not
  // of units.
  uint32_t AddUnits(const ItemHandle& item, uint32_t count, int32_t, bool, CargoReservation&) override {
    added.push_back(item);
    return count;
  }
  bool AddEntry(const CargoEntry&, CargoReservation&) override { return {}; }
  uint32_t RemoveUnits(const CargoPredicate&, uint32_t) override { return {}; }
  bool RemoveUnit(uint64_t) override { return {}; }
  uint32_t AddMissionUnits(const ItemHandle&, uint32_t, int32_t, bool, uint64_t, CargoReservation&) override {
    return {};
  }
  bool InsertEntry(const CargoEntry&, CargoReservation&) override { return {}; }
  uint32_t RemoveUnitsWhere(const CargoPredicate&, uint32_t) override { return {}; }
  bool RemoveUnitById(uint64_t) override { return {}; }
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>&) override {}
  int32_t GetUsedSlots() const override { return {}; }
  float GetCapacityValue() const override { return {}; }
  float GetCargoMass() const override { return {}; }
  bool IsFull() const override { return {}; }
  int32_t GetCapacity() const override { return {}; }
  bool EjectUnit(uint64_t, uint8_t) override { return {}; }
  void EjectAll() override {}
  void SpillCargo() override {}
  const oArray<CargoEntry>& GetContents() const override { return contents; }
  void CollectUnits(const CargoPredicate&, oArray<CargoEntry>&, bool) const override {}
  float GetFillFraction() const override { return {}; }
  bool IsCargoHatchOperational() const override { return {}; }
  bool TestEjectModule() const override { return {}; }
  GameObjectHandle GetEjectModule() const override { return {}; }
  ICargoHatch* GetEjectModuleInterface() const override { return {}; }
  void SetEjectModule(const GameObjectHandle&) override {}
  void SyncWithInventoryText(const oStringA&, bool, bool) override {}
  void SyncWithInventory(const oArray<CommodityLine>&, bool, bool) override {}
  void AddListener(ICargoListener*) override {}
  void RemoveListener(ICargoListener*) override {}
  void AttachRack(const GameObjectHandle&) override {}
  void DetachRack(const GameObjectHandle&) override {}
  void SetInitialFill(float, float, float, float) override {}
  bool HasFreeSlot() const override { return {}; }
  int32_t Reserve() override { return {}; }
  void ReleaseReservation(int32_t) override {}
  std::vector<ItemHandle> added;
  oArray<CargoEntry> contents;
};

// Counts its yields and is not used up by them, so a test can read from yielded how often a unit
// fell due. Its commodity is a default handle, which names no particular item.
class Rock final : public IMineable {
 public:
  void YieldUnit() override { ++yielded; }
  ItemHandle GetCommodity() const override { return ItemHandle(); }
  int yielded = 0;
};

// A body owner that also answers IMineable.
class RockOwner final : public PhysicsBodyOwner {
 public:
  // The lookup is const, but yields and doses must be written to the objects it hands out, hence
  // the casts; the fixture's owners are not const, so writing through them is allowed. Any other
  // interface id gets null.
  void* LookupBodyInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IMineable>()) return const_cast<Rock*>(&rock);
    if (id == InterfaceIdFor<IImpactReceiver>()) return const_cast<RecordingReceiver*>(&receiver);
    return nullptr;
  }
  oStringA OwnerName() const override { return oStringA("rock"); }
  Rock rock;
  RecordingReceiver receiver;
};

// Owns what a beam points at while it runs: the world, the hubs, the weapon words and the
// accumulator. They must stay in place until TearDown has run the beams down.
class MiningBeams : public impact_test::ImpactWorld {
 protected:
  void SetUp() override {
    ImpactWorld::SetUp();
    oPhysics::World::Params params;
    params.serial = true;
    world_ = std::make_unique<oPhysics::World>(params);
    services_.hubs = &hubs_;
    services_.world = world_.get();
    hubs_.SetWorld(world_.get());
    words_.assign(72, 0u);
    SetFloat(0, 100.0f);  // range
    SetFloat(1, 2.0f);    // two seconds a unit
    holdShip_ = std::make_unique<ObjectPrototype>("HoldShip");
    const uint8_t local = 1;
    ASSERT_TRUE(holdShip_->AddComponent(impact_test::TestShip::kClassName, &local, sizeof local));
    // Added second on purpose: Hold() finds this component by its index, 1, after the ship at
    // index 0.
    ASSERT_TRUE(holdShip_->AddComponent(RecordingHold::kClassName));
    ship_ = Make(*holdShip_);
    for (int i = 0; i < 2; ++i) {
      auto* sphere = new oPhysics::SphereShape(5.0f);
      sphere->material = SurfaceIds::Make(2, 0);
      rocks_[i].SetShape(sphere, oMatrix44::Identity());
      // The body has the shape by now, so only the creator's own reference is dropped here.
      sphere->Release();
      PhysicsBodies::SetOwner(&rocks_[i], &owners_[i]);
    }
    // The first rock lies on the beam's line: centre at 50 m, radius 5, so its near face is at 45
    // m, well inside the 100 m range. The second stands 500 m to the side, out of the beam's
    // reach.
    rocks_[0].transform.translation = oVector4(0.0f, 0.0f, 50.0f, 1.0f);
    rocks_[1].transform.translation = oVector4(500.0f, 0.0f, 50.0f, 1.0f);
    oPhysics::Body* bodies[] = {&rocks_[0], &rocks_[1]};
    world_->AddBodies(bodies, 2);
    // The world is stepped with the rocks in it before any beam exists, because Fire casts into it
    // at once.
    world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  }
  // The rocks leave first, then up to 60 frames let the hubs finish the beams still alive. The
  // world has to outlast those frames, since the hubs and the beams' services hold plain pointers
  // to it.
  void TearDown() override {
    oPhysics::Body* bodies[] = {&rocks_[0], &rocks_[1]};
    world_->RemoveBodies(bodies, 2);
    ReadinessReporter quiet;
    for (int i = 0; i < 60 && !hubs_.ReadinessPhase4(quiet); ++i) Frame(0.5f);
    world_.reset();
    holdShip_.reset();
    ImpactWorld::TearDown();
  }
  // Copies the float's bits into the word unchanged; an assignment would convert 2.0f to the
  // integer 2 instead.
  void SetFloat(uint32_t word, float value) { std::memcpy(&words_[word], &value, sizeof value); }
  // Creates a beam that has made its first cast by the time this returns, with dt as the time that
  // cast counts for. A test must therefore set its words before calling, and sees progress before
  // the first Frame.
  MiningBeamImpact* Fire(float duration, float dt) {
    ImpactDescription d;
    d.flags = 1;
    d.handles[0] = ship_;
    d.services = services_;
    MiningBeamImpact* beam =
        MiningBeamImpact::Pool().Create(d, WeaponWords(words_.data(), 72), &accumulator_, duration, dt, &audio_);
    beam->Subscribe(ImpactObject::kVisualDriver);
    return beam;
  }
  void Frame(float dt) {
    hubs_.RunFrameStart(dt);
    hubs_.RunGameStep(dt);
    hubs_.RunProbeQueue(dt);
    hubs_.RunProbeResults(dt);
    hubs_.RunFrameEnd(dt);
  }
  // Depends on the order of components in SetUp; the dynamic_cast gives null if something else
  // sits at index 1.
  RecordingHold* Hold() const { return dynamic_cast<RecordingHold*>(GameObject::FromHandle(ship_)->Components()[1]); }

  std::unique_ptr<oPhysics::World> world_;
  WeaponSystemHubs hubs_;
  ImpactServices services_;
  RecordingAudio audio_;
  std::vector<uint32_t> words_;
  oPhysics::BodyKind1 rocks_[2] = {oPhysics::BodyKind1(oMatrix44::Identity()),
                                   oPhysics::BodyKind1(oMatrix44::Identity())};
  RockOwner owners_[2];
  MiningAccumulator accumulator_;
  std::unique_ptr<ObjectPrototype> holdShip_;
  ComponentType<RecordingHold> holdType_{RecordingHold::kClassName, 4};
  GameObjectHandle ship_;
};

// Follows the count through a whole unit. At two seconds a unit each half-second cast adds 0.5 / 2
// = 0.25: construction gives 0.25, and the casts of frames two, three and four bring it to 0.5,
// 0.75 and 1.0.
TEST_F(MiningBeams, TheFourthHalfSecondOnOneRockYieldsOneUnitIntoTheHold) {
  // The construction cast is the first half second.
  MiningBeamImpact* beam = Fire(10.0f, 0.5f);
  EXPECT_NEAR(accumulator_.Progress(), 0.25f, 1e-6f);
  // The beam's casts start once it runs (its third frame).
  int frames = 0;
  // The limit of 12 frames turns a beam that mines nothing into a failed assertion instead of an
  // endless loop.
  while (owners_[0].rock.yielded == 0 && frames < 12) {
    Frame(0.5f);
    ++frames;
  }
  ASSERT_EQ(owners_[0].rock.yielded, 1);
  // The cast at construction, then one each frame from the second on: the
  // fourth cast yields.
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(Hold()->added.size(), 1u);
  // A yield clears the target, so the next unit starts from nothing, even on the same rock.
  EXPECT_EQ(accumulator_.Target(), nullptr);
  // The rock's owner answers IImpactReceiver too, so a dose dealt by the beam would show up here.
  EXPECT_TRUE(owners_[0].receiver.doses.empty());
  EXPECT_TRUE(beam->Visual().hitting);
  // Only surface events: a mining beam never sounds damage kinds.
  for (const std::string& name : audio_.posted) EXPECT_EQ(name.rfind("AstroidRock_", 0), 0u) << name;
}

// Progress belongs to one target. 0.75 on a is dropped when b comes, leaving b at 0.5 and not
// 1.25; another 0.5 completes b's unit. A null target clears the count and adds nothing, however
// large its share. The empty ship handle shows that a yield does not need a hold.
TEST(MiningAccumulatorTest, AnotherTargetRestartsTheCount) {
  Rock a;
  Rock b;
  MiningAccumulator accumulator;
  const GameObjectHandle noShip;
  accumulator.Add(&a, 0.75f, noShip);
  accumulator.Add(&b, 0.5f, noShip);
  EXPECT_EQ(accumulator.Target(), &b);
  EXPECT_FLOAT_EQ(accumulator.Progress(), 0.5f);
  accumulator.Add(&b, 0.5f, noShip);
  EXPECT_EQ(a.yielded, 0);
  EXPECT_EQ(b.yielded, 1);
  EXPECT_EQ(accumulator.Target(), nullptr);
  accumulator.Add(nullptr, 5.0f, noShip);
  EXPECT_EQ(accumulator.Progress(), 0.0f);
}

// Two seconds at 0.5 s a frame need about four frames; the limit of 12 leaves room for the beam's
// start and end. State 4 is the finished state.
TEST_F(MiningBeams, TheBeamEndsAfterItsDurationWhileStillOnARock) {
  MiningBeamImpact* beam = Fire(2.0f, 0.5f);
  for (int i = 0; i < 12 && beam->lifecycleState < 4; ++i) Frame(0.5f);
  EXPECT_EQ(beam->lifecycleState, 4u);
  EXPECT_GE(beam->Visual().elapsed, 2.0f);
}

// Dividing by these times would give an infinite or a negative share, so progress must stay at
// exactly zero. Six frames make 3 s, less than the beam's 10 s, so the lack of yield comes from
// the time per unit and not from a beam that ended.
TEST_F(MiningBeams, ATimePerUnitThatIsNotPositiveMinesNothing) {
  for (float time : {0.0f, -1.0f}) {
    SCOPED_TRACE(time);
    SetFloat(1, time);
    Fire(10.0f, 0.5f);
    for (int i = 0; i < 6; ++i) Frame(0.5f);
    EXPECT_EQ(owners_[0].rock.yielded, 0);
    EXPECT_EQ(accumulator_.Progress(), 0.0f);
  }
}

}  // namespace mining_beam_impact_test
