/*
 * Fires beams and pulses along +Z at a sphere in a physics world and checks the damage doses,
 * sounds, visuals, decals, mining hits and feedback that follow. Fire() creates an impact from the
 * fixture's weapon, record words and services, so a test changes those first; the first cast is
 * made during creation, and its results can be read at once. Later casts come from Frame(), which
 * runs the hub phases in their order. Between frames a test moves the hull, the ship or the aim
 * and then reads what the recording classes collected.
 */
#include "game/weapons/impacts/beam_impact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/mining_target.h"
#include "game/interfaces/surface_names.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "tests/game/weapons/impacts/impact_test_world.h"

namespace beam_impact_test {

using impact_test::RecordingAudio;
using impact_test::RecordingReceiver;
using impact_test::TestBodyOwner;

// A hardpoint whose damage scale its data's first float gives.
class ScaledHardpoint final : public ComponentBase, public IHardpoint {
 public:
  static constexpr const char* kClassName = "BeamTestHardpoint";
  ScaledHardpoint(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The data is a raw byte block, so the float is copied out rather than read through a cast
    // pointer. Without data the scale stays 1, which leaves damage unchanged.
    if (data != nullptr) std::memcpy(&scale_, data, sizeof scale_);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpoint>(registry, static_cast<IHardpoint*>(this), clearing);
  }
  float GetScale() const override { return scale_; }
  void RecordDamageDealt(const GameObjectHandle& object) override { damaged.push_back(object); }
  std::vector<GameObjectHandle> damaged;

 private:
  float scale_ = 1.0f;
};

// A ship with a physics body at the origin.
class BodyShip final : public ComponentBase, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "BeamTestBodyShip";
  BodyShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 1.0f);
    body = std::make_unique<oPhysics::RigidBody>(oMatrix44::Identity(), mass);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, static_cast<IShipPhysics*>(this), clearing);
  }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // The component keeps ownership; the caller gets a borrowed pointer. Tests move the ship by
  // writing this body's transform.
  oPhysics::RigidBody* GetActiveBody() const override { return body.get(); }
  std::unique_ptr<oPhysics::RigidBody> body;
};

// The firing ship's chunk spawner: records the mining hits it is handed.
class MiningShip final : public ComponentBase, public IChunkSpawner {
 public:
  static constexpr const char* kClassName = "BeamTestMiningShip";
  MiningShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IChunkSpawner>(registry, static_cast<IChunkSpawner*>(this), clearing);
  }
  // Positions, time and hardpoint are copies of what one call passed. The body is a bare pointer,
  // kept to compare identity with the mined target.
  struct Hit {
    oVector4 position;
    oVector4 direction;
    const IInterfaceLookup* body;
    float time;
    GameObjectHandle hardpoint;
  };
  void ReportHit(const oVector4& position, const oVector4& direction, const IInterfaceLookup* body, float miningTime,
                 const ItemHandle&, const GameObjectHandle* hardpoint) override {
    // The hardpoint comes as a pointer that may be null; it is stored as a handle, empty for null,
    // so the record does not depend on the caller's variable.
    hits.push_back({position, direction, body, miningTime, hardpoint != nullptr ? *hardpoint : GameObjectHandle()});
  }
  std::vector<Hit> hits;
};

// A gimballed weapon as the beam reads it: only its aim block.
class AimedWeapon final : public IWeaponControl {
 public:
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return nullptr; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return nullptr; }
  uint32_t FiringPointCount() const override { return 1; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  void SetEnabledByte(bool) override {}
  void FireShot() override {}
  void SetTarget(const GameObjectHandle&) override {}
  void SetAimResult(bool, float) override {}
  void SetFireState(int32_t) override {}
  int32_t GetFireState() const override { return 0; }
  bool IsReady() const override { return true; }
  bool FireStateQuery() const override { return false; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  // Reporting the gimbal mode is what marks this weapon as one that aims; the other answers are
  // inert.
  int32_t GetWeaponMode() const override { return kWeaponGimbal; }
  bool TestWeaponFlags() const override { return false; }
  void UseRound() override {}
  void SetInfiniteAmmo() override {}
  void NextFiringPoint() override {}
  void SetFiring(bool) override {}
  bool GetFiring() const override { return false; }
  bool GetWasFiring() const override { return false; }
  void SetShotInterval(float) override {}
  float ShotInterval() const override { return 0.0f; }
  AimBlock& Aim() override { return aim; }
  AimBlock aim;
};

// A hardpoint whose weapon aims.
class AimedHardpoint final : public ComponentBase, public IHardpoint {
 public:
  static constexpr const char* kClassName = "BeamTestAimedHardpoint";
  AimedHardpoint(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpoint>(registry, static_cast<IHardpoint*>(this), clearing);
  }
  // The getter is const but must hand out a control that can be changed. The cast is valid because
  // the component itself is not created as a const object.
  IWeaponControl* GetWeapon() const override { return const_cast<AimedWeapon*>(&weapon); }
  AimedWeapon weapon;
};

// The render side's beam renderer: what it was handed, in order.
class DrawnBeams final : public IBeamRenderer {
 public:
  // The values are copied at the moment of the call, because the visual goes on changing with the
  // beam. The pointer tells which visual it was.
  struct Call {
    char kind;  // 's'tart, 'u'pdate, 'e'nd
    const ImpactBeamVisual* visual;
    float elapsed;
    float endZ;
    bool hitting;
  };
  void Advance(float) override {}
  void Start(ImpactBeamVisual& v) override {
    calls.push_back({'s', &v, v.elapsed, v.endFrame.translation.Lane(2), v.hitting});
  }
  void Update(ImpactBeamVisual& v) override {
    calls.push_back({'u', &v, v.elapsed, v.endFrame.translation.Lane(2), v.hitting});
  }
  void Stop(ImpactBeamVisual& v) override {
    calls.push_back({'e', &v, v.elapsed, v.endFrame.translation.Lane(2), v.hitting});
  }
  // Joins the kinds in call order, so a start followed by two updates reads "suu" and a test can
  // compare the whole sequence at once.
  std::string Kinds() const {
    std::string k;
    for (const Call& c : calls) k += c.kind;
    return k;
  }
  std::vector<Call> calls;
};

// Holds one sphere of radius 5 as the target, the weapon data that Fire() uses and the recorders.
// By default its near side is 600 m ahead on +Z, there is no firing point, and the firer is a
// plain ship.
class BeamImpacts : public impact_test::ImpactWorld {
 protected:
  void SetUp() override {
    ImpactWorld::SetUp();
    oPhysics::World::Params params;
    params.serial = true;
    world_ = std::make_unique<oPhysics::World>(params);
    // Fire() copies services_ into each description, so a service must be set before the beam that
    // needs it is fired.
    services_.hubs = &hubs_;
    services_.world = world_.get();
    services_.mainViewPosition = hubs_.MainViewPosition();
    hubs_.SetWorld(world_.get());
    words_.assign(110, 0u);
    // These two words give the falloff: full damage up to 500 m, then a straight line down to
    // nothing at 1000 m. At 600 m the factor is (1000 - 600) / (1000 - 500) = 0.8.
    SetFloat(0, 1000.0f);  // range
    SetFloat(1, 500.0f);   // falloff start
    for (uint32_t i = 65; i <= 76; ++i) SetFloat(i, 1.0f);
    weapon_.damage.amounts[1] = 40.0f;  // thermal
    weapon_.weaponType = 2;
    firer_ = Make(*otherShip_);
    const float half = 0.5f;
    halfHardpoint_ = std::make_unique<ObjectPrototype>("HalfHardpoint");
    // The four bytes of the float are the component's data, which the ScaledHardpoint constructor
    // reads back as its scale of 0.5.
    ASSERT_TRUE(halfHardpoint_->AddComponent(ScaledHardpoint::kClassName, &half, sizeof half));
    auto* sphere = new oPhysics::SphereShape(5.0f);
    sphere->material = SurfaceIds::Make(0, 1);
    hull_.SetShape(sphere, oMatrix44::Identity());
    // Gives up the reference from new. The hull holds its own from SetShape() and keeps the shape
    // in use.
    sphere->Release();
    owner_.receiver = &receiver_;
    // Links the body to its owner, through which a hit on the hull reaches the receiver, the
    // feedback and the mining target that the tests set.
    PhysicsBodies::SetOwner(&hull_, &owner_);
    // The hull is not in the world yet, so this call sets its place without a step. The Advance()
    // after AddBodies() then takes it in before the first cast.
    PlaceHull(600.0f);
    oPhysics::Body* b = &hull_;
    world_->AddBodies(&b, 1);
    world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  }
  void TearDown() override {
    oPhysics::Body* b = &hull_;
    // The hull is taken out of the world first, as both are the fixture's and the world is
    // destroyed below while the hull still exists.
    world_->RemoveBodies(&b, 1);
    // The list holds bare pointers. A test that destroys its beam itself empties the list first,
    // so that Stop() is not called on a beam that is gone.
    for (BeamImpact* beam : beams_) beam->Stop();
    ReadinessReporter quiet;
    // Stopping does not end a beam at once, so frames run until the hubs report that they are
    // done, 40 at most. The world goes after this, since the beams and hubs hold pointers to it.
    for (int i = 0; i < 40 && !hubs_.ReadinessPhase4(quiet); ++i) Frame(0.016f);
    world_.reset();
    halfHardpoint_.reset();
    ImpactWorld::TearDown();
  }
  // The hull's near side at `distance` along +Z.
  void PlaceHull(float distance) {
    // The transform is the sphere's centre, so its radius of 5 is added: a near side at 600 puts
    // the centre at 605.
    hull_.transform.translation = oVector4(0.0f, 0.0f, distance + 5.0f, 1.0f);
    // The transform was written directly, so the body has to be told. A hull already in the world
    // also needs a step before casts find it in the new place.
    hull_.NotifyChanged();
    if (hull_.GetWorld() != nullptr) world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  }
  // The record is an array of raw 32-bit words, so the float's bits are copied in. A plain
  // assignment would convert 1000.0f to the integer 1000, which reads back as a different float.
  void SetFloat(uint32_t word, float value) { std::memcpy(&words_[word], &value, sizeof value); }
  // Makes one impact that starts at the origin with identity axes, so it looks along +Z, and lists
  // it for TearDown(). Creation already casts over dt and deals the first dose. Without a ship the
  // default firer is used; without a hardpoint the damage is not scaled.
  BeamImpact* Fire(bool continuous, float dt, const GameObjectHandle& hardpoint = GameObjectHandle(),
                   const GameObjectHandle& ship = GameObjectHandle()) {
    weapon_.continuous = continuous;
    ImpactDescription d;
    d.flags = 1;
    d.weaponItemName = oStringA("StandInBeam");
    d.handles[0] = ship.IsSet() ? ship : firer_;
    d.handles[2] = hardpoint;
    d.firingPoint = firingPoint_;
    d.services = services_;
    // The beam keeps pointing into words_ instead of holding a copy, as the visual's record shows,
    // so the vector must not be resized while a beam is alive.
    BeamImpact* beam = BeamImpact::Pool().Create(d, weapon_, WeaponWords(words_.data(), 110), 10.0f,
                                                 oMatrix33::Identity(), dt, !continuous, &audio_);
    beam->Subscribe(ImpactObject::kVisualDriver);
    beams_.push_back(beam);
    return beam;
  }
  // Runs the phases one after the other with the same dt. The probe queue comes before the probe
  // results, so a cast asked for in a frame can be answered within that frame.
  void Frame(float dt) {
    hubs_.RunFrameStart(dt);
    hubs_.RunGameStep(dt);
    hubs_.RunProbeQueue(dt);
    hubs_.RunProbeResults(dt);
    hubs_.RunFrameEnd(dt);
  }

  std::unique_ptr<oPhysics::World> world_;
  WeaponSystemHubs hubs_;
  ImpactServices services_;
  RecordingAudio audio_;
  ImpactWeapon weapon_;
  std::vector<uint32_t> words_;
  oPhysics::BodyKind1 hull_{oMatrix44::Identity()};
  TestBodyOwner owner_;
  RecordingReceiver receiver_;
  GameObjectHandle firer_;
  std::unique_ptr<ObjectPrototype> halfHardpoint_;
  ComponentType<ScaledHardpoint> hardpointType_{ScaledHardpoint::kClassName, 4};
  ComponentType<BodyShip> bodyShipType_{BodyShip::kClassName, 4};
  ComponentType<MiningShip> miningShipType_{MiningShip::kClassName, 2};
  ComponentType<AimedHardpoint> aimedHardpointType_{AimedHardpoint::kClassName, 2};
  std::vector<BeamImpact*> beams_;
  // While this is null a beam takes its place from the ship's body. Fire() copies the pointer, so
  // a test sets it before firing.
  const KinematicOutput* firingPoint_ = nullptr;
  // A rig's firing point for firingPoint_: a beam reads it until it is
  // gone, after the test's own body.
  oMatrix44 firingPart_ = oMatrix44::Identity();
  KinematicOutput firingNode_;
};

TEST_F(BeamImpacts, TheVisualGoesToTheBeamRendererFromStartToStopEndingAtTheHitOrTheRange) {
  DrawnBeams drawn;
  hubs_.SetBeamRenderer(&drawn);
  BeamImpact* beam = Fire(true, 0.1f);
  // Runs until two updates follow each other, and gives up after 20 frames so that a beam that is
  // never drawn fails the checks instead of hanging.
  for (int i = 0; i < 20 && drawn.Kinds().find("uu") == std::string::npos; ++i) Frame(0.1f);
  ASSERT_FALSE(drawn.calls.empty());
  EXPECT_EQ(drawn.calls[0].kind, 's');
  const ImpactBeamVisual& visual = beam->Visual();
  // The renderer gets the beam's own visual and not a copy, so the fields it sees keep changing
  // between calls.
  EXPECT_EQ(drawn.calls[0].visual, &visual);
  EXPECT_EQ(visual.record.Data(), words_.data()) << "the beam record, its visual block 8 bytes in";
  EXPECT_STREQ(visual.itemName, "StandInBeam");
  EXPECT_FLOAT_EQ(visual.duration, 10.0f);
  // Each frame's update after the frame's age; the end on the hull's near
  // side while it is struck.
  ASSERT_EQ(drawn.Kinds(), "suu");
  EXPECT_NEAR(drawn.calls[2].elapsed - drawn.calls[1].elapsed, 0.1f, 1e-5f);
  EXPECT_FLOAT_EQ(drawn.calls[2].elapsed, visual.elapsed);
  EXPECT_TRUE(drawn.calls[2].hitting);
  EXPECT_NEAR(drawn.calls[2].endZ, 600.0f, 1e-2f);
  // Nothing in the beam: it ends at its range.
  hull_.transform.translation = oVector4(500.0f, 0.0f, 0.0f, 1.0f);
  // At 500 m to the side, a sphere of radius 5 is far off the beam's axis.
  hull_.NotifyChanged();
  world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_FALSE(drawn.calls.back().hitting);
  EXPECT_NEAR(drawn.calls.back().endZ, 1000.0f, 1e-2f);
  // Stopped and ended: handed back once.
  beam->Stop();
  // A continuous beam ends when it is both stopped and out of time. Setting the time to 0 spares
  // the test the 10 s the beam was fired with.
  beam->SetRemainingTime(0.0f);
  ReadinessReporter quiet;
  for (int i = 0; i < 40 && !hubs_.ReadinessPhase4(quiet); ++i) Frame(0.016f);
  // Counted over the whole record, so a second stop of the same visual would be seen wherever it
  // fell.
  EXPECT_EQ(
      std::count_if(drawn.calls.begin(), drawn.calls.end(), [](const DrawnBeams::Call& c) { return c.kind == 'e'; }),
      1);
  EXPECT_EQ(drawn.calls.back().kind, 'e');
  // The beam has ended, so TearDown() must not call Stop() through the old pointer.
  beams_.clear();
}

// A teardown destroys an impact whose beam is still drawn: the renderer is
// told to stop that visual, so it keeps none of freed memory.
TEST_F(BeamImpacts, AnImpactDestroyedWhileItsBeamIsDrawnStopsItsVisual) {
  DrawnBeams drawn;
  hubs_.SetBeamRenderer(&drawn);
  BeamImpact* beam = Fire(true, 0.1f);
  for (int i = 0; i < 20 && drawn.Kinds().find('u') == std::string::npos; ++i) Frame(0.1f);
  ASSERT_EQ(drawn.Kinds().substr(0, 2), "su");
  // After Destroy() this address is only compared with the recorded one, never read through.
  const ImpactBeamVisual* visual = &beam->Visual();
  beams_.clear();
  // Neither Stop() nor a frame comes before the checks, so the renderer's end call must come from
  // the destruction itself.
  beam->Destroy();
  ASSERT_FALSE(drawn.calls.empty());
  EXPECT_EQ(drawn.calls.back().kind, 'e');
  EXPECT_EQ(drawn.calls.back().visual, visual);
  EXPECT_EQ(
      std::count_if(drawn.calls.begin(), drawn.calls.end(), [](const DrawnBeams::Call& c) { return c.kind == 'e'; }),
      1);
}

TEST_F(BeamImpacts, APulseCastsOnceAndDealsOneUnscaledDose) {
  // The step of 0.25 s must not scale a pulse: the dose is 40 x 0.8 = 32, where a per-second
  // amount would give 8.
  BeamImpact* pulse = Fire(false, 0.25f);
  ASSERT_EQ(receiver_.doses.size(), 1u);
  EXPECT_FALSE(receiver_.doses[0].continuous);
  // At 600 m of a 1000 m range with falloff from 500 m: 0.8 of 40.
  EXPECT_NEAR(receiver_.doses[0].damage.amounts[1], 32.0f, 1e-3f);
  EXPECT_EQ(receiver_.doses[0].item, "StandInBeam");
  // A pulse counts as stopped right after its cast, which is why the five frames below add no
  // second dose.
  EXPECT_TRUE(pulse->IsStopped());
  for (int i = 0; i < 5; ++i) Frame(0.25f);
  EXPECT_EQ(receiver_.doses.size(), 1u);
}

TEST_F(BeamImpacts, AContinuousBeamDealsDamagePerSecondWithRangeFalloff) {
  struct Case {
    float distance;
    float perSecond;
  };
  // dt 0.5 s halves the per-second amount.
  const Case cases[] = {{100.0f, 40.0f}, {500.0f, 40.0f}, {750.0f, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    PlaceHull(c.distance);
    // The receiver is shared by the cases, so the doses of the previous beam are dropped before
    // the next one fires.
    receiver_.doses.clear();
    BeamImpact* beam = Fire(true, 0.5f);
    ASSERT_EQ(receiver_.doses.size(), 1u);
    EXPECT_TRUE(receiver_.doses[0].continuous);
    EXPECT_NEAR(receiver_.doses[0].damage.amounts[1], c.perSecond * 0.5f, 1e-3f);
    beam->Stop();
  }
}

TEST_F(BeamImpacts, AtItsRangeABeamDealsNothing) {
  // The falloff still starts at 500, so it now runs over 200 m. The hull at 690 m takes a small
  // dose from the first cast: 40 x 10 / 200 x 0.5 = 1.
  SetFloat(0, 700.0f);
  PlaceHull(690.0f);
  BeamImpact* beam = Fire(true, 0.5f);
  ImpactContact contact;
  contact.position = oVector4(0.0f, 0.0f, 700.0f, 1.0f);
  contact.normal = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  contact.body = &hull_;
  contact.shape = hull_.GetShape();
  // Drops the dose dealt at 690 m, so the one checked below comes from the contact made by hand at
  // exactly 700 m.
  receiver_.doses.clear();
  beam->ProcessContacts(&contact, 1, 0.5f, true, false);
  // The factor there is (700 - 700) / 200 = 0. The receiver is still called, with an amount of
  // exactly 0, so zero damage does not suppress the dose.
  ASSERT_EQ(receiver_.doses.size(), 1u);
  EXPECT_EQ(receiver_.doses[0].damage.amounts[1], 0.0f);
  beam->Stop();
}

TEST_F(BeamImpacts, AHalfScaleHardpointDealsHalfAndDrawsTheReducedBeam) {
  const GameObjectHandle hardpoint = Make(*halfHardpoint_);
  // 100 m is short of the falloff start, so the hardpoint's scale is the one factor at work: 40 x
  // 0.5 = 20.
  PlaceHull(100.0f);
  BeamImpact* pulse = Fire(false, 0.25f, hardpoint);
  ASSERT_EQ(receiver_.doses.size(), 1u);
  EXPECT_NEAR(receiver_.doses[0].damage.amounts[1], 20.0f, 1e-3f);
  // The dose is reported to the hardpoint that fired it.
  EXPECT_EQ(static_cast<ScaledHardpoint*>(hardpoint.GetInterfacePlain<IHardpoint>())->damaged.size(), 1u);
  // The reduced flag may be set after creation, when the visual first runs, so a few frames are
  // allowed for it.
  for (int i = 0; i < 3 && !pulse->Visual().reduced; ++i) Frame(0.016f);
  EXPECT_TRUE(pulse->Visual().reduced);
}

TEST_F(BeamImpacts, ABeamThatStopsHittingEndsItsSoundAndItsHittingFlag) {
  receiver_.local = true;  // the struck shield is the local player's
  BeamImpact* beam = Fire(true, 0.1f);
  // The cast made during creation has already struck the hull, so the flag and the starting sound
  // are there before a frame has run.
  EXPECT_TRUE(beam->Visual().hitting);
  EXPECT_EQ(audio_.posted.front(), "ShipShield_bs_Impact");
  // Frames run the probe; the hull is still there.
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  // The starting sound belongs to the change from missing to hitting: three more frames of contact
  // add doses but no second start.
  EXPECT_EQ(std::count(audio_.posted.begin(), audio_.posted.end(), "ShipShield_bs_Impact"), 1);
  EXPECT_GE(receiver_.doses.size(), 2u);
  // The hull moves out of the beam.
  hull_.transform.translation = oVector4(500.0f, 0.0f, 0.0f, 1.0f);
  hull_.NotifyChanged();
  world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  Frame(0.1f);
  EXPECT_FALSE(beam->Visual().hitting);
  // The same holds for the ending sound, posted once when the contact is lost.
  EXPECT_EQ(std::count(audio_.posted.begin(), audio_.posted.end(), "ShipShield_es_Impact"), 1);
}

TEST_F(BeamImpacts, APulseEndsWhenItsDurationHasRunAContinuousBeamOnlyOnceStopped) {
  BeamImpact* pulse = Fire(false, 0.0f);
  // Replaces the 10 s given by Fire(), so that three frames of 0.1 s use up the time. The loop
  // allows ten, which leaves room for the steps around starting and ending.
  pulse->SetRemainingTime(0.3f);
  for (int i = 0; i < 10 && pulse->lifecycleState < 4; ++i) Frame(0.1f);
  EXPECT_EQ(pulse->lifecycleState, 4u);
  EXPECT_LE(pulse->RemainingTime(), 0.0f);

  // The emitter holds its beam's time run out every frame while the
  // trigger is held: the beam keeps casting and dealing its doses.
  BeamImpact* beam = Fire(true, 0.0f);
  receiver_.doses.clear();
  for (int i = 0; i < 10; ++i) {
    // Written before each frame, so the beam meets that frame with no time left and has to go on
    // because it was not stopped.
    beam->SetRemainingTime(0.0f);
    Frame(0.1f);
  }
  EXPECT_LT(beam->lifecycleState, 4u);
  EXPECT_FALSE(beam->IsStopped());
  // Ten frames should give about a dose each; asking for nine leaves one frame for the beam to
  // start running.
  EXPECT_GE(receiver_.doses.size(), 9u);
  // Let go: stopped, it ends.
  beam->Stop();
  // The time is already 0, so Stop() was the one condition missing and the beam ends within a few
  // frames.
  for (int i = 0; i < 3 && beam->lifecycleState < 4; ++i) Frame(0.1f);
  EXPECT_EQ(beam->lifecycleState, 4u);
}

}  // namespace beam_impact_test

namespace beam_impact_test {

TEST_F(BeamImpacts, WithoutAFiringPointTheBeamFollowsTheShipsBody) {
  ObjectPrototype prototype("BodyShip");
  ASSERT_TRUE(prototype.AddComponent(BodyShip::kClassName));
  const GameObjectHandle ship = Make(prototype);
  // The prototype was given a single component, so it stands at index 0; the checked cast yields
  // null if that were to change.
  auto* component = dynamic_cast<BodyShip*>(GameObject::FromHandle(ship)->Components()[0]);
  ASSERT_NE(component, nullptr);
  // The ship's body is 10 m behind the muzzle.
  component->body->transform.translation = oVector4(0.0f, 0.0f, -10.0f, 1.0f);
  // The beam is created at the origin while the body is at z = -10, so the muzzle lies 10 m ahead
  // of the body in the body's own frame. That offset is what the beam carries along.
  BeamImpact* beam = Fire(true, 0.1f, GameObjectHandle(), ship);
  EXPECT_FLOAT_EQ(beam->BeamFrame().translation.Lane(2), 0.0f);
  // The ship turns a quarter about Y (its Z now along +X) and moves.
  oMatrix44& body = component->body->transform;
  // Only the X and Z axes change; Y keeps its direction, so the rows stay perpendicular unit
  // vectors.
  body.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  body.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  body.translation = oVector4(50.0f, 0.0f, 0.0f, 1.0f);
  // The muzzle follows once the beam runs (its start step, then every frame).
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  ASSERT_EQ(beam->lifecycleState, 3u);
  // The body's place plus 10 m along its turned Z axis: 50 + 10 x 1 = 60 on X and 0 on Z. The
  // beam's own Z axis turns to +X with it.
  EXPECT_NEAR(beam->BeamFrame().translation.x(), 60.0f, 1e-4f);
  EXPECT_NEAR(beam->BeamFrame().translation.Lane(2), 0.0f, 1e-4f);
  EXPECT_NEAR(beam->BeamFrame().rows[2].x(), 1.0f, 1e-5f);
  beam->Stop();
}

}  // namespace beam_impact_test

namespace beam_impact_test {

// A struck object's feedback: single hits, and continuous feedbacks that
// finish after `feedsUntilFinished` feeds.
class RecordingFeedback final : public IHitFeedback {
 public:
  // Counts its feeds and reports itself finished once the limit is reached: with a limit of 3 it
  // is finished right after the third feed. It does not refuse further ones, so a feed after the
  // end would show as a count of 4.
  class Continuous final : public ContinuousHitFeedback {
   public:
    Continuous(GameObjectHandle source, int limit) : source_(std::move(source)), limit_(limit) {}
    GameObjectHandle GetSource() const override { return source_; }
    bool IsFinished() const override { return feeds >= limit_; }
    void Feed(oVector4, oVector4) override { ++feeds; }
    int feeds = 0;

   private:
    GameObjectHandle source_;
    int limit_;
  };
  void OnHit(oVector4, oVector4) override { ++hits; }
  ContinuousHitFeedbackRef GetContinuousFeedback() override {
    // Each request makes a new object, and the list shares its ownership. The test can thus read
    // the count after the beam has let its feedback go.
    made.push_back(std::make_shared<Continuous>(source, feedsUntilFinished));
    return made.back();
  }
  GameObjectHandle source;
  int feedsUntilFinished = 100;
  int hits = 0;
  std::vector<std::shared_ptr<Continuous>> made;
};

TEST_F(BeamImpacts, APulseHitsOnceAndAContinuousBeamFeedsOneFeedbackUntilItFinishes) {
  const GameObjectHandle enemy = Make(*otherShip_);
  RecordingFeedback feedback;
  feedback.source = enemy;
  feedback.feedsUntilFinished = 3;
  owner_.feedback = &feedback;
  owner_.object = enemy;
  // A pulse reports through OnHit() and never asks for a continuous feedback; the beam below does
  // the opposite, so the hit count stays at 1 to the end.
  Fire(false, 0.1f);
  EXPECT_EQ(feedback.hits, 1);
  EXPECT_TRUE(feedback.made.empty());

  BeamImpact* beam = Fire(true, 0.1f);
  ASSERT_EQ(feedback.made.size(), 1u);
  // Eight frames on top of the first cast are more than one feedback of three feeds can take, so
  // the beam has to ask for another.
  for (int i = 0; i < 8; ++i) Frame(0.1f);
  // Each feedback is fed until it finishes, then let go for a fresh one;
  // none is fed after it finished.
  ASSERT_GE(feedback.made.size(), 2u);
  EXPECT_EQ(feedback.made[0]->feeds, 3);
  for (const auto& made : feedback.made) EXPECT_LE(made->feeds, 3);
  beam->Stop();
  // Stopping lets the current feedback go at once, finished or not, without waiting for a frame.
  EXPECT_EQ(beam->FeedbackHolder(), nullptr);
  EXPECT_EQ(feedback.hits, 1);
  // The feedback is a local of this test, while owner_ lives on through the frames that TearDown()
  // runs, so the pointer is cleared here.
  owner_.feedback = nullptr;
}

}  // namespace beam_impact_test

namespace beam_impact_test {

// A rock to mine: it carries decals in its own frame and may be depleted.
class Rock final : public IMiningTarget, public DamageDecalOwner {
 public:
  void* LookupInterface(InterfaceId) const override { return nullptr; }
  DamageDecalOwner* GetDecalOwner() override { return this; }
  int32_t GetState() const override { return state; }
  void GetDecalTransform(oMatrix44* out) const override { *out = transform; }
  uint32_t DecalKind() const override { return 0; }
  int32_t state = 0;
  oMatrix44 transform = oMatrix44::Identity();
};

// Keeps each single decal with its owner, in the coordinates it was given. Trails are not
// recorded, and asking for one yields null.
class RecordingDecals final : public IDamageDecals {
 public:
  struct Decal {
    oVector4 position;
    oVector4 first;
    oVector4 second;
    DamageDecalOwner* owner;
  };
  void RemoveOwner(const DamageDecalOwner*) override {}
  void AddSingleDamageDecal(const oVector4& position, const oVector4& first, const oVector4& second,
                            DamageDecalOwner* owner) override {
    decals.push_back({position, first, second, owner});
  }
  DecalTrailHandle* CreateDecalTrail(DamageDecalOwner*, int32_t*) override { return nullptr; }
  std::vector<Decal> decals;
};

TEST_F(BeamImpacts, AMiningBeamMarksWhatItMinesAndHandsHitsOnALiveTargetToTheShipsSpawner) {
  ObjectPrototype prototype("MiningShip");
  ASSERT_TRUE(prototype.AddComponent(MiningShip::kClassName));
  const GameObjectHandle ship = Make(prototype);
  const GameObjectHandle hardpoint = Make(*halfHardpoint_);
  auto* spawner = static_cast<MiningShip*>(ship.GetInterfacePlain<IChunkSpawner>());
  ASSERT_NE(spawner, nullptr);
  RecordingDecals decals;
  // Must be set before Fire() copies the services; a beam fired earlier would not know these
  // decals.
  services_.decals = &decals;
  Rock rock;
  // The rock's frame: a quarter turn about Y (its Z along world +X), at the
  // hull's centre 605 m ahead.
  rock.transform.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  rock.transform.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  rock.transform.translation = oVector4(0.0f, 0.0f, 605.0f, 1.0f);
  PlaceHull(600.0f);
  struct Case {
    const char* name;
    uint32_t weaponType;
    bool continuous;
    bool target;
    int32_t state;
    size_t decals;
    size_t hits;
  };
  // A hit needs weapon type 8 and a target that is not depleted; a decal needs type 8, a target
  // and a continuous beam, whatever the target's state. Each case after the first changes one of
  // these conditions.
  const Case cases[] = {
      {"a continuous mining beam on a rock", 8, true, true, 0, 1, 1},
      {"on a depleted rock: marked, nothing mined", 8, true, true, IMiningTarget::kDepleted, 1, 0},
      {"a mining pulse: mined, no decal", 8, false, true, 0, 0, 1},
      {"a weapon that does not mine", 2, true, true, 0, 0, 0},
      {"a body that is no mining target", 8, true, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decals.decals.clear();
    spawner->hits.clear();
    receiver_.doses.clear();
    rock.state = c.state;
    owner_.miningTarget = c.target ? &rock : nullptr;
    weapon_.weaponType = c.weaponType;
    BeamImpact* beam = Fire(c.continuous, 0.25f, hardpoint, ship);
    ASSERT_EQ(decals.decals.size(), c.decals);
    ASSERT_EQ(spawner->hits.size(), c.hits);
    // The beam goes on to damage what it strikes.
    EXPECT_EQ(receiver_.doses.size(), 1u);
    if (c.decals != 0) {
      const RecordingDecals::Decal& d = decals.decals[0];
      EXPECT_EQ(d.owner, static_cast<DamageDecalOwner*>(&rock));
      // The contact 5 m before the rock's centre lies on the rock's +X; the
      // contact frame's Z (the normal, world -Z) is the rock's +X too.
      EXPECT_NEAR(d.position.x(), 5.0f, 1e-3f);
      EXPECT_NEAR(d.position.Lane(1), 0.0f, 1e-3f);
      EXPECT_NEAR(d.position.Lane(2), 0.0f, 1e-3f);
      // The world normal -Z becomes +X in the rock's frame, because the rock's X axis points along
      // world -Z. The first direction only has to be perpendicular to it.
      EXPECT_NEAR(d.second.x(), 1.0f, 1e-5f);
      EXPECT_NEAR(Dot3f(d.first, d.second), 0.0f, 1e-5f);
    }
    if (c.hits != 0) {
      const MiningShip::Hit& h = spawner->hits[0];
      // The spawner gets world coordinates, unlike the decal: the near side at 600 m and the
      // normal pointing back at the firer.
      EXPECT_NEAR(h.position.Lane(2), 600.0f, 1e-3f);
      EXPECT_NEAR(h.direction.Lane(2), -1.0f, 1e-5f);
      EXPECT_EQ(h.body, static_cast<const IInterfaceLookup*>(&rock));
      // The mining time is the step of the pass that made the contact: 0.25 s for the cast at
      // creation, then 0.1 s for each frame, as checked further down.
      EXPECT_FLOAT_EQ(h.time, 0.25f);
      EXPECT_EQ(h.hardpoint, hardpoint);
    }
    if (c.continuous) {
      // Each contact pass of the running beam (one dose each) is one more
      // hit and one more mark.
      for (int i = 0; i < 4; ++i) Frame(0.1f);
      // Each pass leaves one dose, the first cast included, so the dose count serves as the pass
      // count. The expected hits and decals per pass are 0 or 1, so the products also cover the
      // cases that expect none.
      const size_t passes = receiver_.doses.size();
      ASSERT_GT(passes, 1u);
      EXPECT_EQ(spawner->hits.size(), c.hits * passes);
      EXPECT_EQ(decals.decals.size(), c.decals * passes);
      if (c.hits != 0) {
        EXPECT_FLOAT_EQ(spawner->hits.back().time, 0.1f);
      }
    }
    // Stopped before the next case so that no beam keeps mining; the lists are cleared again at
    // the top of the loop.
    beam->Stop();
  }
  // The rock and the decals are locals, while owner_ and services_ belong to the fixture and are
  // still there in TearDown().
  owner_.miningTarget = nullptr;
  services_.decals = nullptr;
}

}  // namespace beam_impact_test

namespace beam_impact_test {

TEST_F(BeamImpacts, AnAimingWeaponTurnsTheBeamOntoItsAimOnceItHasOne) {
  ObjectPrototype prototype("AimedHardpoint");
  ASSERT_TRUE(prototype.AddComponent(AimedHardpoint::kClassName));
  const GameObjectHandle hardpoint = Make(prototype);
  auto* aimed = static_cast<AimedHardpoint*>(hardpoint.GetInterfacePlain<IHardpoint>());
  ASSERT_NE(aimed, nullptr);
  // The firing point sits 10 m up, facing +Z; the hull is 600 m ahead.
  firingNode_.local.translation = oVector4(0.0f, 10.0f, 0.0f, 1.0f);
  // The part's transform is the identity, so the node's local place, 10 m up, is also its place in
  // the world.
  firingNode_.partWorld = &firingPart_;
  firingPoint_ = &firingNode_;
  // PlaceHull() would put the hull at height 0, and a sphere of radius 5 there misses a beam 10 m
  // up, so the place is written by hand.
  hull_.transform.translation = oVector4(0.0f, 10.0f, 605.0f, 1.0f);
  hull_.NotifyChanged();
  world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  BeamImpact* beam = Fire(true, 0.1f, hardpoint);
  // No aim yet (not a number): along the firing point, onto the hull.
  EXPECT_NEAR(beam->BeamFrame().rows[2].Lane(2), 1.0f, 1e-6f);
  // An unset aim must be passed over: if it entered the frame, the beam's axes would not be
  // numbers and the cast could not strike the hull.
  EXPECT_EQ(receiver_.doses.size(), 1u);
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  ASSERT_EQ(beam->lifecycleState, 3u);
  EXPECT_NEAR(beam->BeamFrame().rows[2].Lane(2), 1.0f, 1e-6f);
  // The aim swings to +X: the beam follows, keeping its up axis, and leaves
  // the hull.
  aimed->weapon.aim.worldAim = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  Frame(0.1f);
  // The count is taken after one frame with the new aim, since that frame may still deal with a
  // contact from the old direction. The next one must add nothing.
  const size_t doses = receiver_.doses.size();
  Frame(0.1f);
  const oMatrix44& frame = beam->BeamFrame();
  // The aim was given with length 2, yet the axis comes out with length 1, so the direction is
  // normalised before it is used.
  EXPECT_NEAR(frame.rows[2].x(), 1.0f, 1e-6f);
  EXPECT_NEAR(frame.rows[1].Lane(1), 1.0f, 1e-6f);
  // With up kept at +Y and forward now +X, the remaining axis is up x forward = -Z, so the frame
  // keeps its handedness.
  EXPECT_NEAR(frame.rows[0].Lane(2), -1.0f, 1e-6f);
  // The aim turns the beam about the firing point; its origin does not move.
  EXPECT_NEAR(frame.translation.Lane(1), 10.0f, 1e-6f);
  EXPECT_FALSE(beam->Visual().hitting);
  EXPECT_EQ(receiver_.doses.size(), doses);
  beam->Stop();
}

}  // namespace beam_impact_test
