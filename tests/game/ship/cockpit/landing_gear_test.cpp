// The landing gear on live ships: the flag's changes reaching every part
// with one message, docking and supercruise forcing it, the gear-down
// factor, the collision shapes of extended parts in the ship's compound,
// a ship kept while parts remain, the state names and the activity that
// sets the gear module's state.
#include "game/cockpit/landing_gear_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/cockpit/set_landing_gear_state.h"

#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/items/ship_item_record.h"
#include "game/kinematics/kinematic_gear_part.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/cockpit/ship_module_registration.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/game/drive_properties_stub.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace landing_gear_test {
namespace {

// A ship item whose record ends with the gear-down factor.
class GearItem {
 public:
  // The factor's position is a byte offset, so dividing by 4 gives its word and adding 1 makes the
  // length include it. An offset of 8, for example, would be word 2 and need 3 words.
  static constexpr uint32_t kWords = ShipItemRecord::kGearDownFactor / 4 + 1;
  // Builds by hand the chain that a reader of the item follows: the definition refers to scope_,
  // whose Find returns its one entry, the entry's data word points at root_, and a word of root_
  // leads to the record with the factor.
  explicit GearItem(float factor) : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    // Both blocks come from the resource arena because root_ names the record by its arena offset,
    // which exists only for memory inside that arena.
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * kWords));
    // Zeroing comes before the writes, so whatever is not set below reads as 0 instead of leftover
    // arena contents.
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kWords);
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kGearDownFactor, &factor, 4);
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = kWords;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "GearTestShip";
    entry_.key = ItemKeyOfName("GearTestShip");
    entry_.definition = ResourceRef(oStringA("GearTestShip:item"), scope_);
  }
  ~GearItem() {
    // The definition refers to scope_, so it is cleared before the test gives up its own
    // reference. The blocks that the scope's entry points at are freed after that.
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  // A copy would free the same arena blocks and release the scope a second time.
  GearItem(const GearItem&) = delete;
  GearItem& operator=(const GearItem&) = delete;
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    // The same entry answers any lookup, so the name and numbers asked for do not have to match
    // anything.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

// The ship's body (a compound holding one hull box), place, docking and
// supercruise states, message log, drive and rig (whose only control is
// the gear input, while it has one).
class Hull final : public ComponentBase,
                   public IKinematicRig,
                   public IShipPhysics,
                   public ILocation,
                   public IShipDocking,
                   public ISupercruise,
                   public IShipMessages,
                   public ISpaceShip,
                   public DrivePropertiesStub {
 public:
  static constexpr const char* kClassName = "GearTestHull";
  // Components are built from an owner and a data pointer, which leaves no way to hand an item to
  // the constructor; a test sets this before it makes the ship. While it is null the ship reports
  // an empty item handle.
  static inline const GearItem* gItem = nullptr;
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(10.0f, 4.0f, 20.0f, 0.0f));
    body = new oPhysics::RigidBody(oMatrix44::Identity(), mass);
    compound = new oPhysics::CompoundShape(true);
    auto* box = new oPhysics::BoxShape(oVector4(10.0f, 4.0f, 20.0f, 0.0f));
    compound->AddChildDefaultFilter(box, oMatrix44::Identity());
    body->SetShape(compound, oMatrix44::Identity());
    // The compound and the body take references of their own, so the ones from `new` are dropped
    // here. From then on the body keeps the compound alive and the compound keeps the box; the
    // `compound` member is only a borrowed pointer, good while the body lives.
    box->Release();
    compound->Release();
  }
  ~Hull() override { delete body; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // The control can appear on a live ship when a test sets hasGearInput. The address of the field
  // itself is returned, so what a gear part writes through it can be read straight from gearInput.
  float* FindControl(const char* name, uint32_t) override {
    return hasGearInput && name != nullptr && std::strcmp(name, "GearDeploy") == 0 ? &gearInput : nullptr;
  }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return body; }
  void GetTransform(oMatrix44* out) const override { *out = place; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return dockingState; }
  bool IsSupercruising() const override { return cruising; }
  // Channel and text are joined into one string, so a single comparison of the list checks both,
  // along with the number and order of the messages.
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + ":" + message.Text());
  }
  ItemHandle GetShipItem() const override { return gItem != nullptr ? gItem->Handle() : ItemHandle(); }
  // The whole history is kept, so a test can look at the latest factor or show that no other value
  // was handed over in any frame.
  void SetGearFactor(double factor) override { factors.push_back(factor); }

  oPhysics::RigidBody* body = nullptr;
  oPhysics::CompoundShape* compound = nullptr;
  oMatrix44 place = oMatrix44::Identity();
  int32_t dockingState = 0;
  bool cruising = false;
  bool hasGearInput = false;
  // The start value lies outside the 0 to 1 that a gear part writes, so an untouched input cannot
  // be mistaken for a gear that is fully in.
  float gearInput = -1.0f;
  std::vector<std::string> posted;
  std::vector<double> factors;
};

// A gear part whose state the test sets; with or without a shape.
class Part final : public LandingGearPart {
 public:
  explicit Part(bool withShape, uint32_t count = 1) : count_(count) {
    // This reference belongs to the part and is given back in its destructor, whether or not the
    // shape is in a compound at that time.
    if (withShape) shape_ = new oPhysics::BoxShape(oVector4(1.0f, 1.0f, 1.0f, 0.0f));
  }
  ~Part() {
    if (shape_ != nullptr) shape_->Release();
  }
  int32_t GetGearState() const override { return state; }
  // The call is only recorded and `deployed` does not follow it, so the list shows how often the
  // component spoke and what it asked for.
  void SetDeployed(bool down) override { told.push_back(down); }
  bool IsDeployed() const override { return deployed; }
  bool IsDeploying() const override { return deploying; }
  oPhysics::Shape* GetCollisionShape() const override { return shape_; }
  // Category and mask are given different values so that mixing them up would show in the child's
  // filter. A count of 0 describes a shape that is not to be added.
  GearShapeDescription GetShapeDescription() const override { return GearShapeDescription{count_, 2u, 4u}; }
  oMatrix44 GetWorldTransform() const override { return world; }

  int32_t state = 0;
  bool deployed = false, deploying = false;
  std::vector<bool> told;
  oMatrix44 world = oMatrix44::Identity();

 private:
  oPhysics::Shape* shape_ = nullptr;
  uint32_t count_;
};

class LandingGear : public ship_test::ShipWorld {
 protected:
  // The world has to exist first. The cockpit module is started before any ship is made, because
  // MakeShip adds the gear components by their class names, and the hub is registered by then too.
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
  }
  // The world is torn down while the cockpit module is still up, the reverse of the order in
  // SetUp. Clearing the static item keeps one test's item from showing up in the next.
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    Hull::gItem = nullptr;
  }
  // A ship with the gear component and `parts` gear parts of its model
  // (with the settings given, else none).
  GameObjectHandle MakeShip(int parts, const KinematicGearSettings* settings = nullptr) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Hull::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(LandingGearComponent::kClassName)));
    for (int i = 0; i < parts; ++i) {
      EXPECT_TRUE(settings != nullptr
                      ? prototype.AddComponent(oStringA(KinematicGearPart::kClassName), settings, sizeof *settings)
                      : prototype.AddComponent(oStringA(KinematicGearPart::kClassName)));
    }
    GameObjectHandle ship = MakeLive(prototype);
    // These are plain pointers into the ship's components, so they may be used only as long as the
    // ship has not been destroyed.
    hull_ = ComponentOf<Hull>(ship);
    gear_ = ComponentOf<LandingGearComponent>(ship);
    control_ = ship.GetInterface<IShipControl>();
    return ship;
  }
  // Nothing moves between calls: each one is a single step of dt, first for the objects' own pass
  // and then for the hub.
  void Frame(float dt) {
    system_->RunPass(dt);
    hubA_.Run(&dt);
  }

  ComponentType<Hull> hullType_{Hull::kClassName, 4};
  SubscriberHub hubA_;
  Hull* hull_ = nullptr;
  LandingGearComponent* gear_ = nullptr;
  IShipControl* control_ = nullptr;
};

TEST_F(LandingGear, TheFlagDeploysAndRetractsEveryPartWithOneMessageAndTheFactorFollowsTheParts) {
  GearItem item(0.6f);
  Hull::gItem = &item;
  GameObjectHandle ship = MakeShip(2);
  // The test adds no part itself; the two parts of the model have signed up with the gear
  // component on their own.
  ASSERT_EQ(gear_->GearCount(), 2u);
  Frame(0.1f);
  // The flag starts off and the parts start retracted, so there is no change to announce and the
  // factor stays at 1.
  EXPECT_TRUE(hull_->posted.empty());
  EXPECT_EQ(hull_->factors.back(), 1.0);

  control_->landingGearDown = true;
  Frame(0.1f);
  EXPECT_EQ(hull_->posted, std::vector<std::string>{"0:$LandingGearDeployed;"});
  EXPECT_TRUE(gear_->AllGearsDeploying());
  EXPECT_FALSE(gear_->AllGearsDeployed());
  EXPECT_EQ(hull_->factors.back(), 1.0);  // not yet all down
  // Out over a second: then the record's factor.
  for (int i = 0; i < 12; ++i) Frame(0.1f);
  EXPECT_TRUE(gear_->AllGearsDeployed());
  EXPECT_FALSE(gear_->AllGearsDeploying());
  // The record holds a float, and 0.6f widened to double is not the double 0.6, so the comparison
  // is made in float.
  EXPECT_FLOAT_EQ(static_cast<float>(hull_->factors.back()), 0.6f);
  // Thirteen frames with the flag down and two parts still give one message: it belongs to the
  // change of the flag, not to a part or a frame.
  EXPECT_EQ(hull_->posted.size(), 1u);

  control_->landingGearDown = false;
  Frame(0.1f);
  EXPECT_EQ(hull_->posted.back(), "0:$LandingGearRetracted;");
  // The parts are still out in the frame they are told; once they move in,
  // 1.
  Frame(0.1f);
  EXPECT_FALSE(gear_->AllGearsDeployed());
  EXPECT_EQ(hull_->factors.back(), 1.0);
  EXPECT_EQ(hull_->posted.size(), 2u);
}

// The model's gear part: its box at its offset in ship axes, and how far
// out it is written to the rig's gear input every frame, while the rig
// has one (a rig without it is left alone).
TEST_F(LandingGear, TheModelsGearPartDrivesTheRigsGearInputAndSitsAtItsOffsetInShipAxes) {
  // The first three numbers are the size of the box, the last three its offset from the ship's
  // origin.
  const KinematicGearSettings settings{{2.0f, 3.0f, 4.0f}, {0.0f, -5.0f, 10.0f}};
  GameObjectHandle ship = MakeShip(1, &settings);
  auto* part = ComponentOf<KinematicGearPart>(ship);
  ASSERT_NE(part, nullptr);
  // A half turn about y and 100 m up: the offset turns with the ship.
  hull_->place.rows[0] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  hull_->place.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  hull_->place.translation = oVector4(0.0f, 100.0f, 0.0f, 1.0f);
  // The half turn flips x and z and leaves y alone. The offset (0, -5, 10) becomes (0, -5, -10),
  // and with the ship 100 up the part ends at y = 95 and z = -10; the flipped first row shows that
  // the box turns too.
  const oMatrix44 world = part->GetWorldTransform();
  EXPECT_FLOAT_EQ(world.translation.y(), 95.0f);
  EXPECT_FLOAT_EQ(world.translation.z(), -10.0f);
  EXPECT_FLOAT_EQ(world.rows[0].x(), -1.0f);

  Frame(0.1f);
  EXPECT_FLOAT_EQ(hull_->gearInput, -1.0f) << "no input yet: nothing written";
  hull_->hasGearInput = true;
  control_->landingGearDown = true;
  struct Step {
    int frames;
    bool down;
    float input;
    int32_t state;
  };
  // Out over a second, held out, then in over a second.
  const Step steps[] = {{5, true, 0.5f, KinematicGearPart::kOut},
                        {10, true, 1.0f, KinematicGearPart::kOut},
                        {3, false, 0.7f, KinematicGearPart::kOut},
                        {10, false, 0.0f, LandingGearPart::kRetracted}};
  // Each step goes on from where the last one ended, at a tenth per frame: five frames reach 0.5,
  // ten more stop at 1 instead of 1.5, three back give 0.7 and ten more stop at 0. The state reads
  // kOut for any extension above 0, so a part on its way in still counts as extended.
  for (const Step& step : steps) {
    control_->landingGearDown = step.down;
    for (int i = 0; i < step.frames; ++i) Frame(0.1f);
    EXPECT_NEAR(hull_->gearInput, step.input, 1e-4f) << step.frames << (step.down ? " down" : " up");
    EXPECT_NEAR(part->Progress(), step.input, 1e-4f);
    EXPECT_EQ(part->GetGearState(), step.state);
  }
  ASSERT_NE(part->GetCollisionShape(), nullptr);
  // The cast below does no check of its own, so the type has to be confirmed first.
  ASSERT_EQ(part->GetCollisionShape()->Type(), oPhysics::ShapeType::Box);
  EXPECT_FLOAT_EQ(static_cast<const oPhysics::BoxShape*>(part->GetCollisionShape())->size.y(), 3.0f);
}

TEST_F(LandingGear, DockingHoldsTheGearDownAndSupercruiseUp) {
  GameObjectHandle ship = MakeShip(0);
  // The ship has no parts of its own here, so this recording part hears what any part would be
  // told.
  Part part(false);
  gear_->AddGear(&part);
  // Docking sets the flag although the pilot retracted it.
  hull_->dockingState = 6;
  Frame(0.1f);
  EXPECT_TRUE(control_->landingGearDown);
  EXPECT_EQ(part.told, std::vector<bool>{true});
  control_->landingGearDown = false;
  Frame(0.1f);
  EXPECT_TRUE(control_->landingGearDown);
  // The flag was forced on twice, but the gear was already down the second time, so that was no
  // change and brought no second message.
  EXPECT_EQ(hull_->posted, std::vector<std::string>{"0:$LandingGearDeployed;"});
  // States 4 and 9 do not.
  for (int32_t state : {4, 9}) {
    hull_->dockingState = state;
    control_->landingGearDown = false;
    Frame(0.1f);
    EXPECT_FALSE(control_->landingGearDown) << state;
    control_->landingGearDown = false;
  }
  hull_->dockingState = 0;
  control_->landingGearDown = true;
  Frame(0.1f);
  // The gear is down again outside docking at this point. Emptying both logs leaves only what
  // supercruise causes.
  part.told.clear();
  hull_->posted.clear();
  // In supercruise the gear comes up once; a toggle on is undone at once.
  hull_->cruising = true;
  Frame(0.1f);
  EXPECT_FALSE(control_->landingGearDown);
  control_->landingGearDown = true;
  Frame(0.1f);
  EXPECT_FALSE(control_->landingGearDown);
  // The flag was turned off twice but the part was told once: the toggle in between is undone
  // before it counts as a change.
  EXPECT_EQ(part.told, std::vector<bool>{false});
  EXPECT_EQ(hull_->posted, std::vector<std::string>{"0:$LandingGearRetracted;"});
  // The part is a local variable while the ship lives on until TearDown, so it must leave the
  // component's list before it goes out of scope.
  gear_->RemoveGear(&part);
}

TEST_F(LandingGear, WithoutPartsOnly1IsHandedOn) {
  GearItem item(0.6f);
  Hull::gItem = &item;
  GameObjectHandle ship = MakeShip(0);
  control_->landingGearDown = true;
  // Two and a half seconds is longer than the one second that a gear part needs, so slow movement
  // cannot be why the factor stays at 1.
  for (int i = 0; i < 5; ++i) Frame(0.5f);
  // A plain check that no part is missing would be true for an empty list. It has to be false
  // here, or the item's 0.6 would be handed on for a ship that has no gear.
  EXPECT_FALSE(gear_->AllGearsDeployed());
  EXPECT_FALSE(gear_->AllGearsDeploying());
  for (double factor : hull_->factors) EXPECT_EQ(factor, 1.0);
}

TEST_F(LandingGear, AnExtendedPartsShapeJoinsTheCompoundOnceMovesWithItAndLeavesOnce) {
  GameObjectHandle ship = MakeShip(0);
  Part part(true);
  gear_->AddGear(&part);
  // The hull's own box is in the compound already, so the checks count from this number, which is
  // also the index that the part's child gets.
  const uint32_t hullOnly = hull_->compound->Children().Count();
  Frame(0.1f);
  EXPECT_EQ(hull_->compound->Children().Count(), hullOnly);  // retracted
  part.state = 2;
  part.world.translation = oVector4(1.0f, -3.0f, 2.0f, 1.0f);
  Frame(0.1f);
  ASSERT_EQ(hull_->compound->Children().Count(), hullOnly + 1);
  const oPhysics::CompoundChild& child = hull_->compound->Children()[hullOnly];
  // The body is still at the identity here, so the child's local place equals the part's place in
  // the world.
  EXPECT_FLOAT_EQ(child.local.translation.y(), -3.0f);
  EXPECT_EQ(child.filter.category, 2u);
  EXPECT_EQ(child.filter.mask, 4u);
  // The body moved and turned a half turn about y: the part is placed
  // relative to it.
  hull_->body->transform.rows[0] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  hull_->body->transform.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  hull_->body->transform.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  part.world.translation = oVector4(12.0f, -3.0f, 0.0f, 1.0f);
  Frame(0.1f);
  ASSERT_EQ(hull_->compound->Children().Count(), hullOnly + 1);
  // In the world the part sits 12 - 10 = 2 along x from the body. The body's x axis points the
  // other way after the half turn, so the local value is -2. The child count has not changed: the
  // existing child was moved, not added again.
  EXPECT_FLOAT_EQ(hull_->compound->Children()[hullOnly].local.translation.x(), -2.0f);
  part.state = 0;
  Frame(0.1f);
  EXPECT_EQ(hull_->compound->Children().Count(), hullOnly);
  // A second frame with the part retracted must find nothing left to take out; another removal
  // would cost the hull its own box.
  Frame(0.1f);
  EXPECT_EQ(hull_->compound->Children().Count(), hullOnly);
  gear_->RemoveGear(&part);
}

TEST_F(LandingGear, APartWithoutAShapeToAddIsTriedOnceAndNeverMoved) {
  GameObjectHandle ship = MakeShip(0);
  Part noShape(false);
  Part countZero(true, 0);
  Part out(true);
  // The first part has no shape and the second describes a count of 0, so neither can join. The
  // third is an ordinary part and shows that the two before it do not hold up the rest.
  for (Part* part : {&noShape, &countZero, &out}) {
    part->state = 2;
    gear_->AddGear(part);
  }
  const uint32_t hullOnly = hull_->compound->Children().Count();
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  EXPECT_EQ(hull_->compound->Children().Count(), hullOnly + 1);
  // This flag means that the attempt is over, not that a child exists: it is set for both parts
  // although neither put anything into the compound. That is what keeps them from being tried
  // again in each frame.
  EXPECT_TRUE(gear_->ShapeAdded(0));
  EXPECT_TRUE(gear_->ShapeAdded(1));
  // Removing a part takes its child shape with it; an unknown part is
  // ignored.
  Part stranger(true);
  gear_->RemoveGear(&stranger);
  EXPECT_EQ(gear_->GearCount(), 3u);
  gear_->RemoveGear(&out);
  EXPECT_EQ(hull_->compound->Children().Count(), hullOnly);
  // Both are marked as added but have no child, so their removal has to work without one.
  gear_->RemoveGear(&noShape);
  gear_->RemoveGear(&countZero);
  EXPECT_EQ(gear_->GearCount(), 0u);
}

TEST_F(LandingGear, TheShipIsKeptWhileGearPartsRemain) {
  // One part belongs to the model and goes with the ship; the one added below belongs to the test
  // and holds the ship back.
  GameObjectHandle ship = MakeShip(1);
  Part part(false);
  gear_->AddGear(&part);
  ship.KillObject(0);
  // The model's part leaves as the ship goes; the test's part does not.
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_NE(system_->ObjectCount(), 0u);
  // The gear component can still be asked after the kill only because the remaining part keeps the
  // ship from being destroyed.
  EXPECT_EQ(gear_->GearCount(), 1u);
  gear_->RemoveGear(&part);
  // With the list empty the ship may go, which takes further passes. After this the pointers set
  // by MakeShip must not be used again.
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

TEST(LandingGearState, NamesConvertIgnoringCaseAndAnythingElseIs2) {
  struct Case {
    const char* name;
    int32_t value;
  };
  const Case cases[] = {{"Up", 0}, {"up", 0}, {"Down", 1}, {"dOWN", 1}, {"Sideways", 2}, {"", 2}, {nullptr, 2}};
  // An unknown, an empty and a null name all give 2, so a caller cannot tell them apart by the
  // value. The failure message replaces null with a word, because a null character pointer must
  // not be streamed.
  for (const Case& c : cases) EXPECT_EQ(kLandingGearState.ValueOf(c.name), c.value) << (c.name ? c.name : "null");
  EXPECT_STREQ(kLandingGearState.DescriptionOf(1), "Landing gear is down");
}

// The ship's gear module as the activity reaches it.
class GearModule final : public IActivityOwner, public LandingGearControl {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The cast to LandingGearControl has to come before the conversion to void*. This class has two
  // bases, so that part need not start at the object's own address, and the caller turns the void*
  // straight back into the interface.
  void* LookupInterface(InterfaceId id) const override {
    return present && id == InterfaceIdFor<LandingGearControl>()
               ? static_cast<LandingGearControl*>(const_cast<GearModule*>(this))
               : nullptr;
  }
  using IActivityOwner::LookupInterface;
  void SetGearState(int32_t state) override { states.push_back(state); }
  bool present = true;
  std::vector<int32_t> states;
};

TEST(SetLandingGearStateActivity, StartSetsTheModulesStateFromItsDataAndDataWithoutOneDoesNotStart) {
  // The factory can be found only between this call and ShutDown, which the last check of the test
  // confirms.
  ShipModuleRegistration::StartUp();
  ActivityFactory* factory = FindActivityFactory(SetLandingGearState::kClassKey);
  ASSERT_NE(factory, nullptr);
  struct Case {
    const char* what;
    uint32_t words;
    uint32_t state;
    bool present;
    bool ready;
    std::vector<int32_t> states;
  };
  const Case cases[] = {
      {"down", 2, 1, true, true, {1}},
      {"up", 2, 0, true, true, {0}},
      {"a name no table knows passes as 2", 2, 2, true, true, {2}},
      {"no module: nothing", 2, 1, false, true, {}},
      {"no state in the data", 1, 1, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GearModule module;
    module.present = c.present;
    // Word 0 is the class key and word 1 the state. For the row with one word the array still
    // holds a state, but the activity is told that the data ends before it.
    const uint32_t block[2] = {SetLandingGearState::kClassKey, c.state};
    Activity* made = factory->Create(&module, block, c.words);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->TypeName(), "SetLandingGearState");
    ReadinessReporter reporter(true);
    // A missing module does not hold the start back, it only leaves nothing to set; missing data
    // does.
    EXPECT_EQ(made->IsReadyToStart(reporter), c.ready);
    if (!c.ready) {
      EXPECT_NE(std::strstr(reporter.Text().Text(), "no gear state"), nullptr);
    }
    // This runs for the row that is not ready as well, to show that the activity sets no state
    // even if it is started all the same.
    made->StartAll();
    made->StopAll();
    EXPECT_EQ(module.states, c.states);
    ReadinessReporter quiet;
    // The state is set once at the start, so no work is left over that a later frame would have to
    // finish first.
    EXPECT_TRUE(made->IsReadyToDestroy(quiet));
    // The factory made the activity, so it is handed back there instead of being deleted here.
    factory->Destroy(made);
  }
  ShipModuleRegistration::ShutDown();
  EXPECT_EQ(FindActivityFactory(SetLandingGearState::kClassKey), nullptr);
}

}  // namespace
}  // namespace landing_gear_test
