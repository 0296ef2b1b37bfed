/*
 * Fires a weapon's munition emitter and checks the shots, beams and launched munitions that come
 * out against records that recording components keep. The fixture writes an item pack, builds the
 * database from it, then brings a ship object live with a module object below it; the module
 * carries the recording weapon parts beside a real emitter. Shots and beams go up to the ship's
 * impact factory, which stores their requests and contexts, while heat, recoil and round calls go
 * to the parts, whose string log keeps their order. Launched munitions come from the prototype
 * source and stay tracked until they go live. Parts::database and Missile::hold are static because
 * the object factory builds the components, so the database must be set before a module is
 * created.
 */
#include "game/weapons/munition_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "src/core/diagnostics/report_channel.h"
#include "tests/game/weapons/weapon_items.h"

namespace munition_emitter_test {

using namespace weapon_items_test;
using namespace ModuleItemLayout;
using namespace WeaponLayout;

float AngleBetween(oVector4 a, oVector4 b) {
  // Dividing by both lengths lets callers pass directions such as (-1, 0, 100) without normalising
  // them.
  const float c = Dot3f(a, b) / (Length3f(a) * Length3f(b));
  // Rounding can carry the cosine of near-parallel vectors just past 1, where acos gives NaN, so
  // it is clamped. fmax also prefers -1 to a NaN, so a zero-length vector reads as a half turn and
  // fails the checks below instead of slipping through.
  return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c)));
}

// The expected tilts follow u^exponent * degrees: 0.5^1 * 10 is 5 degrees, 0.0872665 rad, and
// 0.5^2 * 10 is 2.5 degrees, 0.0436332 rad. With u = 0 a negative exponent would make the power
// infinite, and the tilt must still come out as 0.
TEST(MunitionSpreadTest, TheTiltGrowsWithTheSpreadAngleAndTheExponentDrawsShotsToTheCentre) {
  struct Case {
    float u, exponent, degrees, radians;
  } cases[] = {
      {0.5f, 1.0f, 10.0f, 0.0872665f},                              // uniform in [0, spread]
      {0.5f, 2.0f, 10.0f, 0.0436332f},                              // nearer the centre
      {0.5f, 1.0f, 0.0f, 0.0f},                                     // no spread
      {0.0f, 1.0f, 10.0f, 0.0f},       {0.0f, -1.0f, 10.0f, 0.0f},  // 0^-1: not a number of a tilt
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SpreadTilt(c.u, c.exponent, c.degrees), c.radians, 1e-6f) << c.u << " " << c.exponent;
  }
  // Whatever the turn about the axis, the forward axis leaves it by the tilt.
  for (float theta : {-3.0f, -1.0f, 0.0f, 0.7f, 3.1f}) {
    // Row 2 is the forward axis. The turns run from near minus half a turn to near plus half a
    // turn, and none of them may alter the 0.1 rad between forward and +z.
    const oMatrix33 m = SpreadRotation(theta, 0.1f);
    EXPECT_NEAR(AngleBetween(m.rows[2], oVector4(0.0f, 0.0f, 1.0f, 0.0f)), 0.1f, 1e-5f) << theta;
    // A unit side axis at right angles to forward shows that the matrix is still a rotation and
    // adds no scale or shear to a shot's direction.
    EXPECT_NEAR(Length3f(m.rows[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3f(m.rows[0], m.rows[2]), 0.0f, 1e-5f);
  }
}

TEST(MunitionSpreadTest, ShotsBesideTheAimNodeMeetTheAimLineAtTheTargetsRange) {
  // A firing point 1 m to the right of the aim node, target 100 m ahead.
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
  // The second argument is the aim node's position, the third the target's. From (1, 0, 0) to the
  // meeting point (0, 0, 100) the direction is (-1, 0, 100).
  ConvergeOnAimLine(&m, oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 100.0f, 1.0f));
  EXPECT_NEAR(AngleBetween(m.rows[2], oVector4(-1.0f, 0.0f, 100.0f, 0.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(m.translation.x(), 1.0f, 1e-6f);  // the origin stays
  // Turning forward alone would leave the side axis skewed, so this checks that the other axes
  // were squared up again.
  EXPECT_NEAR(Dot3f(m.rows[0], m.rows[2]), 0.0f, 1e-5f);
  // The target off the aim line: the range alone counts.
  oMatrix44 off = oMatrix44::Identity();
  off.translation = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
  // The target lies sqrt(60^2 + 80^2) = 100 m from the aim node, so the meeting point is (0, 0,
  // 100) on the aim line, not (60, 0, 80), and the expected direction is the same as above.
  ConvergeOnAimLine(&off, oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(60.0f, 0.0f, 80.0f, 1.0f));
  EXPECT_NEAR(AngleBetween(off.rows[2], oVector4(-1.0f, 0.0f, 100.0f, 0.0f)), 0.0f, 1e-4f);
  // A target at the aim node: the point is the origin itself, forward stays.
  oMatrix44 same = oMatrix44::Identity();
  // Range 0 puts the meeting point on the matrix's own origin, which leaves a zero vector with no
  // direction to normalise. Forward must keep its old value rather than turn into NaN.
  ConvergeOnAimLine(&same, oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_NEAR(same.rows[2].z(), 1.0f, 1e-6f);
}

// A beam object the impact factory hands out.
class Beam final : public IBeamObject {
 public:
  float RemainingTime() const override { return remaining; }
  void SetRemainingTime(float seconds) override { remaining = seconds; }
  oMatrix44 SourceTransform() const override { return source; }
  // Stopping only sets a flag. The ship goes on owning the beam, so a test can still read it after
  // the emitter has let it go.
  void Stop() override { stopped = true; }
  bool IsStopped() const override { return stopped; }
  // Starts at 1 so that a later reading of 0 proves the emitter wrote to the beam.
  float remaining = 1.0f;
  bool stopped = false;
  oMatrix44 source = oMatrix44::Identity();
};

class Effect final : public IEffectInstance {
 public:
  void SetTransform(const oMatrix44& transform) override { at = transform.translation; }
  void SetVisible(bool on) override { visible = on; }
  // Release marks the effect but does not delete it, since the ship holds the ownership and the
  // tests look at it afterwards.
  void Release() override { released = true; }
  oVector4 at = oVector4::Zero();
  bool visible = true;
  bool released = false;
};

// The ship: its impact factory and effects.
class Ship final : public ComponentBase, public IImpactFactory, public IEffectService {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IImpactFactory>(registry, this, clearing);
    RegisterInterface<IEffectService>(registry, this, clearing);
  }
  // One entry goes into both vectors per call, so shots[i] and contexts[i] describe the same shot.
  void CreateProjectileImpact(const ShotContext& context, const ShotRequest& shot) override {
    shots.push_back(shot);
    contexts.push_back(context);
  }
  IBeamObject* CreateBeamImpact(const ShotContext& context, const ShotRequest& shot) override {
    // A beam is recorded as a shot too. beams[i] therefore lines up with shots[i] only while no
    // projectile volley has been fired on the same ship.
    CreateProjectileImpact(context, shot);
    // Each beam is allocated on its own, so the raw pointers handed to the emitter stay valid when
    // the vector grows.
    beams.push_back(std::make_unique<Beam>());
    return beams.back().get();
  }
  bool CreateActiveEffect(const char*, const oMatrix44&, const oVector4&) override { return false; }
  IEffectInstance* CreateEffectInstance(const char* name, const oMatrix44&) override {
    effectNames.push_back(name);
    effects.push_back(std::make_unique<Effect>());
    return effects.back().get();
  }
  std::vector<ShotRequest> shots;
  std::vector<ShotContext> contexts;
  std::vector<std::unique_ptr<Beam>> beams;
  std::vector<std::string> effectNames;
  std::vector<std::unique_ptr<Effect>> effects;
};

// A ship: what its weapons' shots name as the firing ship.
class Hull final : public ComponentBase, public ISpaceShip {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  // The item is left empty because the tests only compare which object provides ISpaceShip.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
};

// The hardpoint's weapon, heat and magazine, noting the calls in order.
class Parts final : public ComponentBase,
                    public IModule,
                    public IModuleHeat,
                    public IAmmoConsumer,
                    public IWeaponControl,
                    public IMagazine {
 public:
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The lookups run during construction, through the static pointer, so Parts::database must be
    // set before the factory makes a module.
    item_ = database->FindItem("Gun");
    ammunition_ = database->FindItem("Slugs");
    // The point sits 5 ahead along z, so a position of z = 5 in a shot's context can be traced to
    // this node.
    point_.local.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHeat>(registry, this, clearing);
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    RegisterInterface<IWeaponControl>(registry, this, clearing);
    RegisterInterface<IMagazine>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // std::to_string writes six decimals, giving "heat 2.000000". The tests build their expected
  // strings with the same call so that the text matches exactly.
  void AddHeat(float heat) override { log.push_back("heat " + std::to_string(heat)); }
  ItemHandle GetAmmunition() const override { return ammunition_; }
  void SetAmmunition(const ItemHandle& item) override { ammunition_ = item; }
  // This and the ammunition data are null, so the volley count, spread and heat the tests see
  // cannot come through these two calls; the items from GetItem and GetAmmunition are what carry
  // them.
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return &point_; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return &point_; }
  uint32_t FiringPointCount() const override { return 1; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override { log.push_back("recoil"); }
  void SetEnabledByte(bool) override {}
  void FireShot() override { log.push_back("shot"); }
  void SetTarget(const GameObjectHandle&) override {}
  void SetAimResult(bool, float) override {}
  void SetFireState(int32_t state) override { log.push_back("state " + std::to_string(state)); }
  int32_t GetFireState() const override { return 0; }
  bool IsReady() const override { return true; }
  bool FireStateQuery() const override { return false; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  int32_t GetWeaponMode() const override { return 0; }
  bool TestWeaponFlags() const override { return false; }
  // The call is logged even when the magazine is empty, but the count stops at 0. With
  // countsRounds off the count never falls, which lets a test catch a launch that loops until the
  // magazine reads empty.
  void UseRound() override {
    log.push_back("round");
    if (rounds > 0 && countsRounds) --rounds;
  }
  void SetInfiniteAmmo() override {}
  void NextFiringPoint() override { log.push_back("next"); }
  // Not written to the log, so the exact log comparisons need no entry for it; tests read the flag
  // directly.
  void SetFiring(bool on) override { firing = on; }
  bool GetFiring() const override { return firing; }
  bool GetWasFiring() const override { return false; }
  void SetShotInterval(float) override {}
  float ShotInterval() const override { return 0.0f; }
  AimBlock& Aim() override { return aim_; }
  void AddEffect(const char* name) override { log.push_back(std::string("effect ") + name); }
  void NotifyListeners(const GameObjectHandle& munition) override { told.push_back(munition); }
  int32_t RoundsLoaded() const override { return rounds; }
  int32_t ClipSize() const override { return 3; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t value) override { rounds = value; }

  static IItemDatabase* database;
  // Calls from several interfaces share one log, so comparing it checks their order across
  // interfaces as well as their number.
  std::vector<std::string> log;
  std::vector<GameObjectHandle> told;
  bool firing = false;
  int32_t rounds = 3;
  bool countsRounds = true;

 private:
  ItemHandle item_;
  ItemHandle ammunition_;
  KinematicOutput point_;
  AimBlock aim_;
};
IItemDatabase* Parts::database = nullptr;

// A launched munition: what its launcher gave it; it waits to go live
// while `hold` is set.
class Missile final : public ComponentBase, public IMunitionLaunch {
 public:
  Missile(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMunitionLaunch>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override {
    // When not held, the phase passes at once and gives no reason. When held, the reporter's
    // answer becomes the result, and the object stays short of live until a later pass asks again.
    return !hold || reporter.AddReasonText("Held for the test");
  }
  void SetAmmunition(const ItemHandle& item) override { ammunition = item; }
  void SetOrientation(const oMatrix44&) override {}
  void SetLaunchNode(const KinematicOutput* node) override { launchNode = node; }
  void SetShooter(const GameObjectHandle& shipHandle, const GameObjectHandle&) override { ship = shipHandle; }
  void SetVelocity(oVector4) override {}
  void SetTarget(const GameObjectHandle& handle) override {
    target = handle;
    // Counting the calls tells a munition that was handed an empty target from one that was never
    // given a target.
    ++targetsGiven;
  }
  void SetLauncher(const GameObjectHandle& by) override { launcher = by; }
  void SetTransform(const oMatrix44& transform, oVector4) override {
    placedAt = transform.translation;
    // The count shows whether the emitter places a munition again although its firing point has
    // not moved.
    ++placements;
  }
  // Shared by all missiles, so one change holds or frees the ones already launched as well as
  // later ones.
  static bool hold;
  ItemHandle ammunition;
  const KinematicOutput* launchNode = nullptr;
  GameObjectHandle ship, launcher, target;
  int targetsGiven = 0;
  oVector4 placedAt = oVector4::Zero();
  int placements = 0;
};
bool Missile::hold = true;

class Prototypes final : public IPrototypeSource {
 public:
  // Gives null for another name, or while no prototype is set; a test uses the latter to make a
  // launch fail.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return prototype != nullptr && prototype->Name() == name ? prototype : nullptr;
  }
  const ObjectPrototype* prototype = nullptr;
};

class MunitionEmitterTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // The figures differ so that a wrong field shows up: a volley shot must carry 44, a single
    // shot 20, and a speed of 900 comes from the Gun. "Missile" in the Slugs record is the name of
    // the prototype that a launch asks for.
    const std::string pack =
        ItemWith("Gun", {{kWeaponRecord, WeaponRecord({{kShotsPerVolley, U32(3)},
                                                       {kShotValue, F32(900)},
                                                       {kHeatPerShot, F32(2)},
                                                       {kSpreadExponent, F32(1)},
                                                       {kSpreadAngle, F32(spreadDegrees_)},
                                                       {kMuzzleEffect, "<Text>Flash</Text>"}})}}) +
        ItemWith("Slugs",
                 {{kCategoryMask, "<U32>128</U32>"},
                  {kAmmunitionRecord, Record(kAmmoRecordBytes, {{kAmmoVolleyParameter, U32(44)},
                                                                {kAmmoHeatsinkResource, "<Text>Missile</Text>"},
                                                                {kAmmoSingleParameter, U32(20)}})}}) +
        // Missiles whose munition record gives the round: contact-fused
        // with a flight record (burn limit 6 at 1.5 a second), and duds
        // (contact word 2) without one.
        ItemWith("Seekers", {{kCategoryMask, "<U32>128</U32>"},
                             {kAmmunitionRecord,
                              Record(kAmmoRecordBytes, {{MunitionLayout::kRecordField, MunitionRecord(1, true)}})}}) +
        ItemWith("Duds", {{kCategoryMask, "<U32>128</U32>"},
                          {kAmmunitionRecord,
                           Record(kAmmoRecordBytes, {{MunitionLayout::kRecordField, MunitionRecord(2, false)}})}});
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
    ASSERT_NO_FATAL_FAILURE(Build());
    // Must come before the module is made below, since the Parts constructor looks its items up
    // through this pointer.
    Parts::database = database_.get();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    factory_->SetSource(&source_);
    // The emitter is never handed the factory, so the global registry is where it can find a
    // spawner. The cast selects the IPrototypeSpawner base, whose address may differ from that of
    // the factory object.
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    missile_ = std::make_unique<ObjectPrototype>("Missile");
    ASSERT_TRUE(missile_->AddComponent("Missile", "", 1));
    source_.prototype = missile_.get();
    Missile::hold = true;

    ship_ = Live("Ship", {"Ship"});
    // The module hangs below the ship and has no impact factory of its own, so the shots have to
    // find the ship's factory further up the tree.
    module_ = Live("Module", {"Parts", MunitionEmitter::kClassName}, ship_);
    ASSERT_TRUE(module_.IsLive());
    // This downcast is valid only because a Ship is what registered IImpactFactory on the object.
    // The two casts below rest on the same condition for Parts and the emitter.
    shipParts_ = static_cast<Ship*>(ship_.GetInterfacePlain<IImpactFactory>());
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
    emitter_ = static_cast<MunitionEmitter*>(module_.GetInterfacePlain<IMunitionEmitter>());
    ASSERT_NE(emitter_, nullptr);
  }
  void TearDown() override {
    objects_.clear();
    // The passes run while the prototypes, factory and system still exist, so pending object work
    // can finish. After that the factory goes before the system it was built on, and the system
    // before its context.
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ItemWorld::TearDown();
  }
  // A munition record: its contact word, 4 kinetic and 40 explosive
  // damage, and with `flight` a flight record burning 6 at 1.5 a second.
  static std::string MunitionRecord(uint32_t contact, bool flight) {
    std::map<uint32_t, std::string> fields = {
        {MunitionLayout::kContactFlag, U32(contact)},
        {MunitionLayout::kDamageParams, F32(4)},
        {MunitionLayout::kDamageParams + 8, F32(40)},
    };
    // Without a flight record the field is left out altogether, and the dummy timing query must
    // then fail. With one, the 6 at offset 12 is read back as the time and the 1.5 at offset 16 as
    // the rate.
    if (flight) {
      fields[MunitionLayout::kFlightRecord] =
          Record(MunitionFlightData::kBytes, {{0, F32(0.5f)}, {4, F32(20)}, {12, F32(6)}, {16, F32(1.5f)}});
    }
    return Record(MunitionLayout::kRecordBytes, fields);
  }
  GameObjectHandle Live(const char* name, std::vector<const char*> components,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    // The fixture owns the prototype, so it outlives this call and is dropped only after the
    // passes in TearDown.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be used
    // in a function that returns a handle.
    for (const char* cls : components) EXPECT_TRUE(prototypes_.back()->AddComponent(cls, "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    // Going live takes passes of the system, so up to 20 are run. The handle is returned even if
    // the object is still not live, and a caller that depends on it has to check.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }

  // Read once, when SetUp writes the Gun's record; changing it in a test body has no effect on the
  // emitter.
  float spreadDegrees_ = 10.0f;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  Prototypes source_;
  std::unique_ptr<ObjectPrototype> missile_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle ship_, module_;
  Ship* shipParts_ = nullptr;
  Parts* parts_ = nullptr;
  MunitionEmitter* emitter_ = nullptr;
  // The component types are members, so they are constructed before SetUp runs. Their names must
  // match the class names that are passed to Live and AddComponent.
  ComponentType<Ship> shipType_{"Ship", 2};
  ComponentType<Hull> hullType_{"Hull", 2};
  ComponentType<Parts> partsType_{"Parts", 2};
  ComponentType<Missile> missileType_{"Missile", 8};
  ComponentType<MunitionEmitter> emitterType_{MunitionEmitter::kClassName, 2};
};

TEST_F(MunitionEmitterTest, AVolleyFiresTheRecordsCountInsideTheSpreadThenRunsTheShotBookkeepingOnce) {
  emitter_->FireVolley();
  ASSERT_EQ(shipParts_->shots.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const ShotRequest& shot = shipParts_->shots[i];
    EXPECT_EQ(shot.item, database_->FindItem("Gun"));
    EXPECT_EQ(shot.parameter, 44u);
    EXPECT_FALSE(shot.pulse);
    // 0.17453292 rad is the Gun's 10 degree spread. The scatter is random, so only the limit can
    // be checked, with a little room for rounding.
    EXPECT_LE(AngleBetween(shot.direction.rows[2], oVector4(0.0f, 0.0f, 1.0f, 0.0f)), 0.17453292f + 1e-5f);
    EXPECT_NEAR(shipParts_->contexts[i].firingPoint.translation.z(), 5.0f, 1e-6f);
    // The Ship component registers no ISpaceShip, so this also covers a tree in which no object
    // offers that interface.
    EXPECT_EQ(shipParts_->contexts[i].ship, ship_);
    EXPECT_EQ(shipParts_->contexts[i].ammunition, database_->FindItem("Slugs"));
  }
  // Three shots still cost one heat entry of 2, one recoil, one muzzle effect and one round, in
  // this order. The magazine goes from 3 to 2.
  EXPECT_EQ(parts_->log,
            (std::vector<std::string>{"heat " + std::to_string(2.0f), "recoil", "effect Flash", "shot", "round"}));
  EXPECT_TRUE(parts_->firing);
  EXPECT_EQ(parts_->rounds, 2);
}

TEST_F(MunitionEmitterTest, EveryShotNamesItsHardpointAsItsSource) {
  // Impacts take the damage scale, trigger and impact mix from the source
  // and report the objects they strike to it.
  struct Case {
    const char* name;
    // Lambdas that capture nothing convert to plain function pointers, so each one takes the
    // emitter as an argument.
    void (*fire)(MunitionEmitter*);
  } cases[] = {
      {"volley", [](MunitionEmitter* e) { e->FireVolley(); }},
      {"pulse", [](MunitionEmitter* e) { e->FireSingle(0.2f); }},
      {"beam", [](MunitionEmitter* e) { e->StopBeam(e->StartBeam(1.0f)); }},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the contexts of an earlier way of firing cannot satisfy the
    // check for this one.
    shipParts_->contexts.clear();
    c.fire(emitter_);
    ASSERT_FALSE(shipParts_->contexts.empty()) << c.name;
    for (const ShotContext& context : shipParts_->contexts) {
      EXPECT_EQ(context.source, module_) << c.name;
      EXPECT_NE(context.source, context.ship) << c.name;
    }
  }
}

// A ship hangs below its location, which makes the impacts: the shots name
// the ship above the weapon as theirs, not the location at the top of the
// tree (under which every other ship hangs too).
TEST_F(MunitionEmitterTest, TheFiringShipIsTheShipAboveTheWeaponNotTheRootOfItsTree) {
  const GameObjectHandle location = Live("Location", {"Ship"});
  const GameObjectHandle ship = Live("Hull", {"Hull"}, location);
  const GameObjectHandle module = Live("Module", {"Parts", MunitionEmitter::kClassName}, ship);
  // Here the Ship component plays the location, the impact factory at the root, while the object
  // with the Hull is the one that offers ISpaceShip.
  auto* impacts = static_cast<Ship*>(location.GetInterfacePlain<IImpactFactory>());
  auto* emitter = static_cast<MunitionEmitter*>(module.GetInterfacePlain<IMunitionEmitter>());
  ASSERT_NE(emitter, nullptr);
  emitter->FireVolley();
  ASSERT_EQ(impacts->contexts.size(), 3u);
  for (const ShotContext& context : impacts->contexts) {
    EXPECT_EQ(context.ship, ship);
    EXPECT_EQ(context.source, module);
  }
}

TEST_F(MunitionEmitterTest, ExplicitSpreadAnglesReplaceTheScatter) {
  parts_->Aim().explicitSpread = true;
  // The angles are in the order SpreadRotation takes them: first the turn about the axis, then the
  // tilt, both in radians.
  parts_->Aim().spreadAngles[0] = 0.4f;
  parts_->Aim().spreadAngles[1] = 0.05f;
  emitter_->FireVolley();
  ASSERT_EQ(shipParts_->shots.size(), 3u);
  const oMatrix33 expected = SpreadRotation(0.4f, 0.05f);
  for (const ShotRequest& shot : shipParts_->shots) {
    EXPECT_NEAR(AngleBetween(shot.direction.rows[2], expected.rows[2]), 0.0f, 1e-4f);
    // Forward alone would not reveal a roll about the shot's own axis, so the side axis is
    // compared as well.
    EXPECT_NEAR(AngleBetween(shot.direction.rows[0], expected.rows[0]), 0.0f, 1e-4f);
  }
}

TEST_F(MunitionEmitterTest, APulseIsOneShotWhoseBeamEndsAtOnce) {
  emitter_->FireSingle(0.3f);
  ASSERT_EQ(shipParts_->shots.size(), 1u);
  const ShotRequest& shot = shipParts_->shots[0];
  EXPECT_TRUE(shot.pulse);
  EXPECT_EQ(shot.parameter, 20u);
  EXPECT_FLOAT_EQ(shot.speed, 900.0f);
  EXPECT_FLOAT_EQ(shot.duration, 0.3f);
  // The beam was made with 1 second left, so 0 shows that the emitter cut it short itself.
  EXPECT_FLOAT_EQ(shipParts_->beams[0]->remaining, 0.0f);
  // The order differs from a volley's: the effect and the round come before the heat, and there is
  // no recoil.
  EXPECT_EQ(parts_->log, (std::vector<std::string>{"effect Flash", "round", "heat " + std::to_string(2.0f), "shot"}));
  EXPECT_TRUE(parts_->firing);
  // A pulse is not tracked as a burning beam, so there is no id for it to be stopped by.
  EXPECT_EQ(emitter_->ActiveBeams(), 0u);
}

TEST_F(MunitionEmitterTest, BeamsHeatWhileTheyBurnFollowTheirSourceAndStopByTheirId) {
  EXPECT_EQ(emitter_->StartBeam(2.0f), 1);
  EXPECT_EQ(emitter_->StartBeam(2.0f), 2);
  EXPECT_FALSE(shipParts_->shots[0].pulse);
  EXPECT_EQ(shipParts_->effectNames, (std::vector<std::string>{"Flash", "Flash"}));
  // Dropping the entries made by starting the beams leaves only the heat of the update to compare.
  parts_->log.clear();

  // Moved after the start, so the effect can reach x = 3 only if it follows the beam's source and
  // does not keep its first position.
  shipParts_->beams[0]->source.translation = oVector4(3.0f, 0.0f, 0.0f, 1.0f);
  emitter_->Update(0.5f);
  emitter_->EffectUpdate();
  const std::string half = "heat " + std::to_string(1.0f);
  // The Gun's 2 is a rate for beams: 2 * 0.5 s = 1 for each of the two beams, logged separately.
  EXPECT_EQ(parts_->log, (std::vector<std::string>{half, half}));  // 2 per second each
  EXPECT_FLOAT_EQ(shipParts_->beams[0]->remaining, 0.0f);
  EXPECT_FLOAT_EQ(shipParts_->effects[0]->at.x(), 3.0f);
  EXPECT_TRUE(parts_->firing);

  emitter_->StopBeam(99);  // no such beam
  EXPECT_EQ(emitter_->ActiveBeams(), 2u);
  emitter_->StopBeam(1);
  EXPECT_TRUE(shipParts_->beams[0]->stopped);
  EXPECT_FALSE(shipParts_->effects[0]->visible);
  EXPECT_TRUE(shipParts_->effects[0]->released);
  EXPECT_FALSE(shipParts_->beams[1]->stopped);
  emitter_->StopBeam(1);  // once only
  emitter_->StopBeam(2);
  parts_->log.clear();
  // With both beams stopped an update adds no heat, and the firing flag, still set while they
  // burned, must now be cleared.
  emitter_->Update(0.5f);
  EXPECT_TRUE(parts_->log.empty());
  EXPECT_FALSE(parts_->firing);
  EXPECT_EQ(emitter_->StartBeam(1.0f), 3);  // ids are not reused
}

TEST_F(MunitionEmitterTest, LaunchingSpendsTheMagazineOneMunitionARoundAndHoldsThemAheadUntilLive) {
  // The log shows the loop: recoil and round for each of the three munitions, a step to the next
  // firing point between munitions but not after the last, and a single heat of 2 for the whole
  // launch.
  emitter_->LaunchMunitions();
  EXPECT_EQ(parts_->rounds, 0);
  EXPECT_EQ(parts_->log, (std::vector<std::string>{"recoil", "round", "next", "recoil", "round", "next", "recoil",
                                                   "round", "heat " + std::to_string(2.0f)}));
  EXPECT_TRUE(parts_->firing);
  ASSERT_EQ(emitter_->TrackedMunitions(), 3u);

  emitter_->Update(0.016f);
  // The firing point has not moved since the first update, so a second placement would be needless
  // work and would raise the count to 2.
  emitter_->Update(0.016f);  // not moved: placed once
  std::vector<Missile*> missiles;
  for (size_t i = 0; i < emitter_->TrackedMunitions(); ++i) {
    const GameObjectHandle munition = emitter_->TrackedMunition(i);
    // Kept with the other objects so that TearDown drops this handle too.
    objects_.push_back(munition);
    if (auto* launch = munition.GetInterfacePlain<IMunitionLaunch>()) missiles.push_back(static_cast<Missile*>(launch));
  }
  ASSERT_EQ(missiles.size(), 3u);
  for (Missile* missile : missiles) {
    EXPECT_EQ(missile->ammunition, database_->FindItem("Slugs"));
    EXPECT_EQ(missile->ship, ship_);
    EXPECT_EQ(missile->launcher, module_);
    EXPECT_EQ(missile->placements, 1);
    EXPECT_NEAR(missile->placedAt.z(), 5.0f + MunitionEmitter::kLaunchLead, 1e-5f);
  }
  Missile::hold = false;
  for (int i = 0; i < 20 && parts_->told.size() < 3; ++i) {
    // The pass lets the freed munition go live, and the update that follows notices it, tells the
    // weapon and stops tracking it.
    system_->RunPass(0.016f);
    emitter_->Update(0.016f);
  }
  EXPECT_EQ(parts_->told.size(), 3u);
  EXPECT_EQ(emitter_->TrackedMunitions(), 0u);
}

TEST_F(MunitionEmitterTest, ALaunchEndsWithTheRoundsLoadedAtItsStartOrAtTheFirstMunitionThatCannotBeMade) {
  const std::string heat = "heat " + std::to_string(2.0f);
  struct Case {
    const char* name;
    int32_t rounds;
    bool countsRounds;
    bool prototype;
    size_t launched;
    size_t warnings;
  } cases[] = {
      {"empty magazine", 0, true, true, 0, 0},
      {"rounds never counted", 2, false, true, 2, 0},
      {"no such munition", 3, true, false, 0, 1},
  };
  // An empty magazine launches nothing. When the count stays at 2 the launch must still end after
  // two, so the limit is the number read at the start. Without a prototype the first failure ends
  // the launch, giving one warning instead of three.
  for (const Case& c : cases) {
    Missile::hold = false;
    // Munitions left from the case before are let go live first, as they would otherwise be added
    // to this case's tracked count.
    for (int i = 0; i < 10 && emitter_->TrackedMunitions() > 0; ++i) {
      system_->RunPass(0.016f);
      emitter_->Update(0.016f);
    }
    parts_->log.clear();
    parts_->rounds = c.rounds;
    parts_->countsRounds = c.countsRounds;
    source_.prototype = c.prototype ? missile_.get() : nullptr;
    ReportChannel channel;
    ReportChannel* const before = GetReportChannel();
    InstallReportChannel(&channel);
    ReportCapture capture;
    ASSERT_TRUE(channel.SetCapture(&capture));
    emitter_->LaunchMunitions();
    size_t warnings = 0;
    for (uint32_t i = 0; i < capture.Count(); ++i) {
      // The comparison adds 1 for each message that contains the text, so other reports on the
      // channel do not affect the count.
      warnings += std::string(capture.At(i).text.Text()).find("could not launch munition Missile") != std::string::npos;
    }
    // The channel and capture are locals of this pass of the loop, so the earlier channel is put
    // back before they end, once the messages have been read.
    channel.SetCapture(nullptr);
    InstallReportChannel(before);
    EXPECT_EQ(emitter_->TrackedMunitions(), c.launched) << c.name;
    EXPECT_EQ(warnings, c.warnings) << c.name;
    // The heat is charged at the end of the launch even when not one munition was made.
    EXPECT_EQ(parts_->log.back(), heat) << c.name;
    if (c.launched == 0) {
      // A launch that makes nothing must not spend a round, including when it fails on the first
      // munition.
      EXPECT_EQ(parts_->rounds, c.rounds) << c.name;
    }
    for (size_t i = 0; i < emitter_->TrackedMunitions(); ++i) objects_.push_back(emitter_->TrackedMunition(i));
  }
}

// A munition only chases what the weapon is aimed at: the aim's target goes
// with it only while the aim is on target and that target is still live.
TEST_F(MunitionEmitterTest, ALaunchedMunitionTakesTheAimsTargetOnlyWhileOnTargetAndTheTargetIsLive) {
  enum class Aimed { kLive, kGone, kNone };
  struct Case {
    const char* name;
    bool onTarget;
    Aimed aimed;
    bool getsTarget;
  } cases[] = {
      {"on target, target live", true, Aimed::kLive, true},
      {"not on target", false, Aimed::kLive, false},
      {"target gone", true, Aimed::kGone, false},
      {"no target aimed at", true, Aimed::kNone, false},
  };
  for (const Case& c : cases) {
    GameObjectHandle target;
    if (c.aimed != Aimed::kNone) target = Live("Target", {"Hull"});
    if (c.aimed == Aimed::kGone) {
      target.KillObject(0);
      // Removal is given up to 8 passes. The handle stays set afterwards, which separates a target
      // that is gone from one that was never chosen.
      for (int i = 0; i < 8 && target.IsLive(); ++i) system_->RunPass(0.016f);
      ASSERT_FALSE(target.IsLive()) << c.name;
    }
    parts_->Aim().target = target;
    parts_->Aim().onTarget = c.onTarget;
    parts_->rounds = 2;
    emitter_->LaunchMunitions();
    ASSERT_EQ(emitter_->TrackedMunitions(), 2u) << c.name;
    for (size_t i = 0; i < emitter_->TrackedMunitions(); ++i) {
      const GameObjectHandle munition = emitter_->TrackedMunition(i);
      objects_.push_back(munition);
      auto* missile = static_cast<Missile*>(munition.GetInterfacePlain<IMunitionLaunch>());
      ASSERT_NE(missile, nullptr) << c.name;
      // The target is handed over exactly once in every case; when it must not be chased, what
      // arrives is an empty handle.
      EXPECT_EQ(missile->targetsGiven, 1) << c.name;
      if (c.getsTarget) {
        EXPECT_TRUE(missile->target.IsLive()) << c.name;
        EXPECT_EQ(missile->target, target) << c.name;
      } else {
        // Checks for an unset handle, not merely a dead one, so a munition cannot be left naming a
        // target that is gone.
        EXPECT_FALSE(missile->target.IsSet()) << c.name;
      }
    }
    // Let this case's munitions go live so the next case starts with none.
    Missile::hold = false;
    for (int i = 0; i < 20 && emitter_->TrackedMunitions() > 0; ++i) {
      system_->RunPass(0.016f);
      emitter_->Update(0.016f);
    }
    ASSERT_EQ(emitter_->TrackedMunitions(), 0u) << c.name;
    // Set again so that the munitions of the next case are held from their launch, as these were.
    Missile::hold = true;
  }
}

// What the launcher's faults read of it: its round (the ammunition's
// munition record, loaded or not) and the dummy's time and rate (that
// record's flight record).
TEST_F(MunitionEmitterTest, TheFaultsReadTheLoadedRoundAndTheDummysTimingFromTheAmmunition) {
  struct Case {
    const char* ammunition;
    int32_t loaded;
    bool round;
    uint32_t flags;
    bool timing;
  } cases[] = {
      {"Seekers", 3, true, 1, true},
      {"Seekers", 0, true, 1, true},  // what it launches, loaded or not
      {"Duds", 1, true, 2, false},    // no flight record, no timing
      {"Slugs", 3, false, 0, false},  // no munition record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ammunition) + " loaded " + std::to_string(c.loaded));
    parts_->SetAmmunition(database_->FindItem(c.ammunition));
    parts_->rounds = c.loaded;
    ILauncherFaults* faults = module_.GetInterfacePlain<ILauncherFaults>();
    // The emitter itself answers for the faults. The cast makes both sides the same interface
    // pointer, as the base may lie at another address than the object.
    ASSERT_EQ(faults, static_cast<ILauncherFaults*>(emitter_));
    ILauncherFaults::Round round;
    ASSERT_EQ(faults->GetCurrentRound(&round), c.round);
    if (c.round) {
      // The flags are the munition record's contact word unchanged: 1 for Seekers and 2 for Duds.
      EXPECT_EQ(round.flags, c.flags);
      EXPECT_FLOAT_EQ(round.damage.amounts[static_cast<uint32_t>(DamageKind::Kinetic)], 4.0f);
      EXPECT_FLOAT_EQ(round.damage.amounts[static_cast<uint32_t>(DamageKind::Explosive)], 40.0f);
    }
    // Starts at values the records do not contain, so a query that reports success without writing
    // its outputs is caught.
    float time = -1.0f, rate = -1.0f;
    ASSERT_EQ(faults->GetDummyTiming(&time, &rate), c.timing);
    if (c.timing) {
      EXPECT_FLOAT_EQ(time, 6.0f);
      EXPECT_FLOAT_EQ(rate, 1.5f);
    }
  }
}

TEST_F(MunitionEmitterTest, AResetSpendsTheRoundThatWentOffAndStartsTheFireCycleOver) {
  parts_->SetAmmunition(database_->FindItem("Seekers"));
  parts_->rounds = 2;
  emitter_->SetDetonation(true);
  emitter_->PassDummyValue(7);
  emitter_->ResetLauncher();
  // The spent round comes before the return to fire state 0, and the magazine falls from 2 to 1.
  EXPECT_EQ(parts_->log, (std::vector<std::string>{"round", "state 0"}));
  EXPECT_EQ(parts_->rounds, 1);
  // The detonation mark and the dummy value outlast the reset, so code that reads them afterwards
  // still sees what was set before it.
  EXPECT_TRUE(emitter_->Detonation());
  EXPECT_EQ(emitter_->DummyValue(), 7u);
}

}  // namespace munition_emitter_test
