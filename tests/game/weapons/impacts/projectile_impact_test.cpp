/*
 * Checks what a projectile does from muzzle to end: flight, what it strikes or passes, damage
 * falloff, ricochet, effects, blast and unusable data. The fixture builds shots from a block of
 * weapon words and puts targets with recording receivers on the line of fire, which runs along +Z
 * from the origin. Most tests hand contacts straight to ProcessContacts, which isolates the
 * decision from the physics; others drive Frame so that the shot's own probes find the target. A
 * derived fixture also steps the world, for blast spheres that must find a ship by themselves. In
 * the lifecycle checks, 3 is a live shot and 4 a finished one.
 */
#include "game/weapons/impacts/projectile_impact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/physics_surfaces_database.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "game/interfaces/combat_statistics.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/surface_names.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/ptr32.h"
#include "tests/game/weapons/impacts/impact_test_world.h"

namespace projectile_impact_test {

using impact_test::RecordingAudio;
using impact_test::RecordingReceiver;
using impact_test::TestBodyOwner;

// Stands in for the effect system. Each named effect is logged as name/category and also kept by
// shared reference, so a test can look at its flags and frame after the shot is done. HasEffect
// knows one name at a time, the one a test puts in known.
class RecordingEffects final : public IParticleEffects {
 public:
  bool CreateEffect(uint32_t, const float*) override { return false; }
  SceneParticleEffectRef CreateNamedEffect(const char* name, const char* category, const oMatrix44& frame) override {
    names.push_back(std::string(name) + "/" + category);
    effects.push_back(std::make_shared<SceneParticleEffect>(nullptr, nullptr, frame));
    return effects.back();
  }
  bool HasEffect(const char* name) const override { return known == name; }
  std::vector<std::string> names;
  std::vector<SceneParticleEffectRef> effects;
  std::string known;
};

class Statistics final : public ICombatStatistics {
 public:
  void ReportShot(const oStringA& name) override { shots.push_back(name.Text()); }
  void ReportHit(const oStringA& name) override { hits.push_back(name.Text()); }
  std::vector<std::string> shots;
  std::vector<std::string> hits;
};

// Exists to be found: a body whose owner returns one of these for ISpaceShip counts as a ship for
// the blast.
class AnyShip final : public ISpaceShip {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
};

// The draws of a ricochet: always the lower bound.
float LowerBound(float min, float) { return min; }

// A struck body in the world with its owner.
struct Target {
  oPhysics::BodyKind1 body{oMatrix44::Identity()};
  TestBodyOwner owner;
  RecordingReceiver receiver;
  AnyShip ship;
};

// Holds the world, the hubs, the weapon words and the recorders that a shot refers to while it
// lives. SetUp gives a plain shot of 100 damage without a blast; tests change single words before
// they call Fire.
class ProjectileImpacts : public impact_test::ImpactWorld {
 protected:
  void SetUp() override {
    ImpactWorld::SetUp();
    oPhysics::World::Params params;
    params.serial = true;
    world_ = std::make_unique<oPhysics::World>(params);
    services_.hubs = &hubs_;
    services_.world = world_.get();
    services_.effects = &effects_;
    services_.surfaces = &surfaces_;
    services_.mainViewPosition = hubs_.MainViewPosition();
    hubs_.SetWorld(world_.get());
    words_.assign(108, 0u);
    SetFloat(0, 1000.0f);  // range
    SetFloat(1, 500.0f);   // falloff start
    // Speed is not stored but follows from two words: a range of 1000 m over a lifetime of 2 s
    // gives 500 m/s, the figure the flight and ricochet tests count on.
    SetFloat(2, 2.0f);     // lifetime
    for (uint32_t i = 6; i <= 17; ++i) SetFloat(i, 1.0f);
    SetFloat(43, 1.0f);
    SetFloat(44, 1.0f);
    SetFloat(kVisualWord21, 0.25f);
    weapon_.damage.amounts[0] = 100.0f;
    firer_ = Make(*otherShip_);
  }
  // Targets go first, so the frames that follow cannot strike them. The leftover shots are then
  // run down while the world still exists, since the hubs point to it, and the effect name is
  // freed after them because a weapon word refers to it.
  void TearDown() override {
    for (Target* t : targets_) {
      oPhysics::Body* b = &t->body;
      world_->RemoveBodies(&b, 1);
    }
    // Impacts left over are finished and run down.
    ReadinessReporter quiet;
    for (int i = 0; i < 40 && !hubs_.ReadinessPhase4(quiet); ++i) Frame(0.016f);
    world_.reset();
    if (text_ != nullptr) ResourceArena::Get()->Free(text_);
    ImpactWorld::TearDown();
  }
  // The visual words begin at word 50, so this is word 71. The ricochet test sees its 0.25 s as
  // the time a shot has left after bouncing.
  static constexpr uint32_t kVisualWord21 = 50 + 21;
  void SetFloat(uint32_t word, float value) { std::memcpy(&words_[word], &value, sizeof value); }
  // The word is 32 bits wide and holds an offset, not a pointer, so the text has to live in the
  // resource arena. The buffer cuts names after 63 characters. Call it at most once a test, before
  // Fire: TearDown frees just the one pointer kept in text_.
  void SetEffectName(const char* name) {
    text_ = static_cast<char*>(ResourceArena::Get()->Allocate(64));
    std::snprintf(text_, 64, "%s", name);
    words_[42] = Ptr32<char>(text_).Offset();
  }
  // Puts a sphere on the line of fire with its centre at z, so its near face is at z - radius. The
  // world is not stepped here; a test that relies on probes has to call Advance itself. The
  // pointer stays valid until the fixture is destroyed, even after the body has left the world.
  Target* AddTarget(float z, uint32_t surface, float radius = 1.0f) {
    auto target = std::make_unique<Target>();
    oMatrix44 at = oMatrix44::Identity();
    at.translation = oVector4(0.0f, 0.0f, z, 1.0f);
    target->body.transform = at;
    auto* sphere = new oPhysics::SphereShape(radius);
    sphere->material = surface;
    target->body.SetShape(sphere, oMatrix44::Identity());
    sphere->Release();
    target->owner.receiver = &target->receiver;
    PhysicsBodies::SetOwner(&target->body, &target->owner);
    oPhysics::Body* b = &target->body;
    world_->AddBodies(&b, 1);
    // Two lists with different jobs: targets_ names the bodies TearDown must still take out of the
    // world, owned_ keeps the objects alive. A test that removes a body itself therefore pops
    // targets_ and leaves owned_ alone.
    targets_.push_back(target.get());
    owned_.push_back(std::move(target));
    return targets_.back();
  }
  ImpactDescription Description(uint32_t flags) const {
    ImpactDescription d;
    d.flags = flags;
    d.weaponItemName = oStringA("StandInCannon");
    d.handles[0] = firer_;
    d.handles[1] = pilot_;
    d.services = services_;
    return d;
  }
  // Set words, names and surfaces before calling, as the shot is built from them here. The fixed
  // draw makes the direction of a ricochet exact instead of random.
  ProjectileImpact* Fire(uint32_t flags) {
    ProjectileImpact* p = ProjectileImpact::Pool().Create(Description(flags), weapon_, WeaponWords(words_.data(), 108),
                                                          nullptr, &audio_, nullptr);
    p->Subscribe(ImpactObject::kVisualDriver);
    p->SetRandom(&LowerBound);
    return p;
  }
  // Builds a contact by hand, with the normal facing a shot that flies along +Z. The position is
  // taken from z alone and need not lie on the target's shape. A null target gives a contact
  // without body or shape.
  static ImpactContact ContactOn(Target* t, float z) {
    ImpactContact c;
    c.position = oVector4(0.0f, 0.0f, z, 1.0f);
    c.normal = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    c.body = t != nullptr ? &t->body : nullptr;
    c.shape = t != nullptr ? t->body.GetShape() : nullptr;
    return c;
  }
  // Plays one frame of the hubs in their order: probes are queued after the game step has moved
  // the shots, and their results are handed out after that. The physics world itself is not
  // advanced.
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
  RecordingEffects effects_;
  RecordingAudio audio_;
  oPhysics::PhysicsSurfacesDatabase surfaces_;
  ImpactWeapon weapon_;
  std::vector<uint32_t> words_;
  std::vector<Target*> targets_;
  std::vector<std::unique_ptr<Target>> owned_;
  GameObjectHandle firer_;
  GameObjectHandle pilot_;
  char* text_ = nullptr;
};

// The three contacts arrive in one call, in order along the path. The first surface is passed
// without a dose; the hull at 9 m takes the full 100, being well short of the falloff start at 500
// m; the contact at 11 m on the same hull must not add a second dose.
TEST_F(ProjectileImpacts, AGreebleIsPassedThroughAndTheHullBehindItTakesOneDose) {
  Target* greeble = AddTarget(5.0f, SurfaceIds::Make(6, 3));
  Target* hull = AddTarget(10.0f, SurfaceIds::Make(0, 0));
  ProjectileImpact* p = Fire(1);
  const ImpactContact contacts[] = {ContactOn(greeble, 4.0f), ContactOn(hull, 9.0f), ContactOn(hull, 11.0f)};
  p->ProcessContacts(contacts, 3);
  EXPECT_TRUE(greeble->receiver.doses.empty());
  ASSERT_EQ(hull->receiver.doses.size(), 1u);
  EXPECT_FLOAT_EQ(hull->receiver.doses[0].damage.amounts[0], 100.0f);
  EXPECT_EQ(hull->receiver.doses[0].item, "StandInCannon");
  EXPECT_TRUE(p->Stopped());
  EXPECT_EQ(p->lifecycleState, 4u);
  EXPECT_EQ(audio_.posted, std::vector<std::string>{"ShipMetal_o_Impact"});
}

// Each row changes one condition of a contact at 9 m. The rows show that damage and stopping are
// separate: without authority the shot still stops and sounds but deals nothing, while the firer's
// own hull neither stops it nor makes a sound. A missing surface changes the sound, not the dose.
TEST_F(ProjectileImpacts, ContactStepsDecideWhatIsStruck) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool ownShip;
    bool staticGeometry;
    uint32_t surface;
    size_t doses;
    bool stopped;
    const char* sound;
  };
  const Case cases[] = {
      {"an enemy hull", 1, false, false, SurfaceIds::Make(0, 0), 1, true, "ShipMetal_o_Impact"},
      {"the firing ship's own hull", 1, true, false, SurfaceIds::Make(0, 0), 0, false, ""},
      {"a hull without a surface", 1, false, false, SurfaceIds::kNone, 1, true, "InvalidSurfaceGroup_o_Impact"},
      {"without authority", 0, false, false, SurfaceIds::Make(0, 1), 0, true, "ShipShield_o_Impact"},
      {"static rock", 1, false, true, SurfaceIds::Make(2, 0), 0, true, "AstroidRock_o_Impact"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio_.posted.clear();
    Target* t = AddTarget(10.0f, c.surface);
    // A hull counts as the firer's own through the object its owner names, which here is the same
    // handle the shot carries as its firer.
    if (c.ownShip) t->owner.object = firer_;
    // A body without an owner is treated as static geometry. The target's receiver still exists
    // but can no longer be reached through the body, so its dose count stays zero.
    if (c.staticGeometry) PhysicsBodies::SetOwner(&t->body, nullptr);
    ProjectileImpact* p = Fire(c.flags);
    const ImpactContact contact = ContactOn(t, 9.0f);
    p->ProcessContacts(&contact, 1);
    EXPECT_EQ(t->receiver.doses.size(), c.doses);
    EXPECT_EQ(p->Stopped(), c.stopped);
    EXPECT_EQ(p->lifecycleState, c.stopped ? 4u : 3u);
    EXPECT_EQ(audio_.posted, c.sound[0] != '\0' ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
    if (c.staticGeometry) {
      EXPECT_FLOAT_EQ(p->CurrentFrame().translation.Lane(2), 9.0f);
    }
    oPhysics::Body* b = &t->body;
    world_->RemoveBodies(&b, 1);
    // Taken off the list because the body is already out of the world and TearDown would remove it
    // again. It also leaves the spot free for the next row's target.
    targets_.pop_back();
  }
}

// The share falls in a straight line from 1 at 500 m to 0 at 1000 m: at 750 m it is (1000 - 750) /
// (1000 - 500) = 0.5, so 50 of 100. At full range the dose is zero but is still delivered, which
// is why every row expects one.
TEST_F(ProjectileImpacts, DirectDamageFallsOffBetweenTheFalloffStartAndTheRange) {
  struct Case {
    float distance;
    float share;
  };
  const Case cases[] = {{250.0f, 1.0f}, {500.0f, 1.0f}, {750.0f, 0.5f}, {1000.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // The centre lies 1 m behind the contact and the default radius is 1 m, so the contact sits on
    // the sphere's near face.
    Target* t = AddTarget(c.distance + 1.0f, SurfaceIds::Make(0, 0));
    ProjectileImpact* p = Fire(1);
    const ImpactContact contact = ContactOn(t, c.distance);
    p->ProcessContacts(&contact, 1);
    ASSERT_EQ(t->receiver.doses.size(), 1u);
    EXPECT_NEAR(t->receiver.doses[0].damage.amounts[0], 100.0f * c.share, 1e-3f);
    oPhysics::Body* b = &t->body;
    world_->RemoveBodies(&b, 1);
    targets_.pop_back();
  }
}

TEST_F(ProjectileImpacts, AHeadOnRicochetMirrorsAtATenthOfTheSpeedAndStrikesNothingMore) {
  // This entry is what lets the rock turn the shot. With no entry for the surface, the static rock
  // row of the contact test ends its shot at the same contact.
  ASSERT_TRUE(surfaces_.Add(SurfaceIds::Make(2, 0), "Rock", 1.0f, 0));
  for (bool staticRock : {false, true}) {
    SCOPED_TRACE(staticRock ? "static rock" : "an owned rock");
    Target* rock = AddTarget(10.0f, SurfaceIds::Make(2, 0));
    if (staticRock) PhysicsBodies::SetOwner(&rock->body, nullptr);
    Target* behind = AddTarget(5.0f, SurfaceIds::Make(0, 0));
    ProjectileImpact* p = Fire(1);
    const float speed = 500.0f;  // range 1000 over 2 s
    ASSERT_FLOAT_EQ(p->Velocity().Lane(2), speed);
    const ImpactContact contact = ContactOn(rock, 9.0f);
    p->ProcessContacts(&contact, 1);
    ASSERT_TRUE(p->Ricocheted());
    // After a ricochet the shot is stopped yet still alive: it flies on to be seen, but strikes
    // nothing more.
    EXPECT_EQ(p->lifecycleState, 3u);
    EXPECT_TRUE(p->Stopped());
    // Straight back along the way it came, at a tenth of its speed (the
    // turn draws are their lower bounds: a full turn about the axis, no
    // tilt).
    const oVector4 v = p->Velocity();
    EXPECT_NEAR(v.Lane(2), -speed * 0.1f, 1e-2f);
    EXPECT_NEAR(v.x(), 0.0f, 1e-3f);
    EXPECT_NEAR(v.Lane(1), 0.0f, 1e-3f);
    // The elapsed time jumps forward to 1.75 s, so of the 2 s lifetime just 0.25 s is left for the
    // flight back.
    EXPECT_FLOAT_EQ(p->Visual().elapsed, 2.0f - 0.25f);
    EXPECT_FLOAT_EQ(p->CurrentFrame().translation.Lane(2), 9.0f);
    // The second target lies on the way back. A contact on it must be ignored although the shot
    // has authority and the surface is an ordinary hull.
    const ImpactContact later = ContactOn(behind, 6.0f);
    p->ProcessContacts(&later, 1);
    EXPECT_TRUE(behind->receiver.doses.empty());
  }
}

// Sixteen frames of 0.125 s make up the 2 s lifetime, and 16 x 62.5 m the 1000 m range. The state
// is checked before each frame after the first, so the shot may end neither a frame early nor a
// frame late.
TEST_F(ProjectileImpacts, TheShotFliesItsRangeInItsLifetimeAndProbesEachFramesTravel) {
  ProjectileImpact* p = Fire(1);
  // 500 m/s along +Z; frame 1 moves it 62.5 m in 0.125 s.
  Frame(0.125f);
  EXPECT_FLOAT_EQ(p->CurrentFrame().translation.Lane(2), 62.5f);
  EXPECT_EQ(p->ProbeMask(), 2u);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(p->lifecycleState, 3u);
    Frame(0.125f);
  }
  EXPECT_EQ(p->lifecycleState, 4u);
  EXPECT_NEAR(p->CurrentFrame().translation.Lane(2), 1000.0f, 1e-2f);
}

// Here nothing is handed to the shot. At 50 m a frame, the third frame's travel from 100 to 150 m
// crosses the near face at 120 - 5 = 115 m, and the strike must be placed there and not at the
// frame's end.
TEST_F(ProjectileImpacts, AProbeThroughTheWorldFindsTheHullOnItsWay) {
  Target* hull = AddTarget(120.0f, SurfaceIds::Make(0, 0), 5.0f);
  world_->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  ProjectileImpact* p = Fire(1);
  for (int i = 0; i < 10 && hull->receiver.doses.empty(); ++i) Frame(0.1f);
  ASSERT_EQ(hull->receiver.doses.size(), 1u);
  EXPECT_TRUE(p->Stopped());
  // Struck on the near side of the sphere.
  EXPECT_NEAR(p->Helper().frame.translation.Lane(2), 115.0f, 1e-2f);
}

// The name is built from the weapon's effect name, an underscore and the surface's name in the
// database. A strike on the local player's ship asks for the same name with _Player added; if the
// effect system does not know it, nothing spawns, not even the plain variant.
TEST_F(ProjectileImpacts, TheImpactEffectJoinsTheSurfaceSuffixAndThePlayerVariantNeedsAKnownName) {
  SetEffectName("CannonHit");
  ASSERT_TRUE(surfaces_.Add(SurfaceIds::Make(0, 1), "Shield", 0.0f, 0));
  Target* enemy = AddTarget(10.0f, SurfaceIds::Make(0, 1));
  ProjectileImpact* p = Fire(1);
  ImpactContact contact = ContactOn(enemy, 9.0f);
  p->ProcessContacts(&contact, 1);
  EXPECT_EQ(effects_.names, std::vector<std::string>{"CannonHit_Shield/ImpactHelper"});
  ASSERT_EQ(effects_.effects.size(), 1u);
  EXPECT_EQ(effects_.effects[0]->Flags(), 8u | 3u | 128u);
  EXPECT_EQ(effects_.effects[0]->Active(), 1u);
  EXPECT_FLOAT_EQ(effects_.effects[0]->Transform().translation.Lane(2), 9.0f);

  // The local player's own ship struck: only a known player variant spawns.
  effects_.names.clear();
  Target* mine = AddTarget(20.0f, SurfaceIds::Make(0, 1));
  // This flag alone turns the strike into one on the local player's ship; surface and shot are the
  // same as before.
  mine->receiver.local = true;
  ProjectileImpact* q = Fire(1);
  contact = ContactOn(mine, 19.0f);
  q->ProcessContacts(&contact, 1);
  EXPECT_TRUE(effects_.names.empty());
  effects_.known = "CannonHit_Shield_Player";
  Target* mine2 = AddTarget(30.0f, SurfaceIds::Make(0, 1));
  mine2->receiver.local = true;
  ProjectileImpact* r = Fire(1);
  contact = ContactOn(mine2, 29.0f);
  r->ProcessContacts(&contact, 1);
  EXPECT_EQ(effects_.names, std::vector<std::string>{"CannonHit_Shield_Player/ImpactHelper"});
}

TEST_F(ProjectileImpacts, AnExplosiveShotOnRockDamagesTheShipsInItsBlastOnly) {
  // Word 3 makes the shot explosive; the radius in word 4 then gives it a blast sphere of 20 m.
  words_[3] = 1;
  SetFloat(4, 20.0f);  // blast radius
  SetFloat(5, 1.0f);
  Target* near = AddTarget(15.0f, SurfaceIds::Make(0, 0), 2.0f);
  // Given a ship object of its own, so that it cannot be taken for the firing ship.
  near->owner.object = Make(*otherShip_);
  Target* far = AddTarget(200.0f, SurfaceIds::Make(0, 0), 2.0f);
  Target* rock = AddTarget(-30.0f, SurfaceIds::Make(2, 0));
  PhysicsBodies::SetOwner(&rock->body, nullptr);
  // Ships answer ISpaceShip through their owner.
  struct ShipOwner final : PhysicsBodyOwner {
    // Adds ISpaceShip to what the target's usual owner answers and passes every other id on, so
    // doses still reach the same receiver.
    void* LookupBodyInterface(InterfaceId id) const override {
      if (id == InterfaceIdFor<ISpaceShip>()) return ship;
      return inner->LookupBodyInterface(id);
    }
    oStringA OwnerName() const override { return oStringA("ship"); }
    TestBodyOwner* inner;
    ISpaceShip* ship;
  };
  ShipOwner nearOwner{};
  nearOwner.inner = &near->owner;
  nearOwner.ship = &near->ship;
  ShipOwner farOwner{};
  farOwner.inner = &far->owner;
  farOwner.ship = &far->ship;
  // Replaces the owners set by AddTarget, which do not know about the ships.
  PhysicsBodies::SetOwner(&near->body, &nearOwner);
  PhysicsBodies::SetOwner(&far->body, &farOwner);
  ProjectileImpact* p = Fire(1);
  hubs_.RunFrameStart(0.0f);  // makes the blast bodies
  ASSERT_TRUE(p->Armed());
  // The blast sphere's contact set, as the world's narrow phase reports it.
  oPhysics::UpdateSensorOverlap(p->BlastBody(), &near->body, true);
  // The contact is at the origin although the rock's body stands at -30, so the blast is centred
  // on z = 0. The near ship's closest point is then 15 - 2 = 13 m away, inside the 20 m radius.
  const ImpactContact contact = ContactOn(rock, 0.0f);
  p->ProcessContacts(&contact, 1);
  ASSERT_EQ(near->receiver.doses.size(), 1u);
  EXPECT_TRUE(far->receiver.doses.empty());
  // Struck at the point of the ship nearest the blast's centre, pushed away.
  EXPECT_NEAR(near->receiver.doses[0].point.Lane(2), 13.0f, 1e-3f);
  EXPECT_NEAR(near->receiver.doses[0].normal.Lane(2), -1.0f, 1e-3f);
  EXPECT_EQ(p->lifecycleState, 4u);
}

}  // namespace projectile_impact_test

namespace projectile_impact_test {

// The blast sphere works as a proximity trigger: an overlap with another ship is enough to set it
// off, while an overlap with the firer's own ship leaves the shot flying and deals nothing.
TEST_F(ProjectileImpacts, TheBlastSphereDetonatesOnAnotherShipButNotOnTheFiringShip) {
  words_[3] = 1;
  SetFloat(4, 20.0f);
  SetFloat(5, 1.0f);
  struct ShipOwner final : PhysicsBodyOwner {
    void* LookupBodyInterface(InterfaceId id) const override {
      if (id == InterfaceIdFor<ISpaceShip>()) return const_cast<AnyShip*>(&ship);
      return inner->LookupBodyInterface(id);
    }
    oStringA OwnerName() const override { return oStringA("ship"); }
    TestBodyOwner* inner = nullptr;
    AnyShip ship;
  };
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "the firing ship" : "another ship");
    Target* ship = AddTarget(10.0f, SurfaceIds::Make(0, 0), 2.0f);
    ship->owner.object = own ? firer_ : Make(*otherShip_);
    ShipOwner owner;
    owner.inner = &ship->owner;
    PhysicsBodies::SetOwner(&ship->body, &owner);
    ProjectileImpact* p = Fire(1);
    // A frame start of zero length creates the blast body without moving the shot from the muzzle.
    hubs_.RunFrameStart(0.0f);
    ASSERT_TRUE(p->Armed());
    oPhysics::UpdateSensorOverlap(p->BlastBody(), &ship->body, true);
    // Passing no contacts proves that the overlap alone decides; the shot has struck nothing.
    p->ProcessContacts(nullptr, 0);
    EXPECT_EQ(p->lifecycleState, own ? 3u : 4u);
    EXPECT_EQ(ship->receiver.doses.size(), own ? 0u : 1u);
    // A detonated shot may have given up its blast body already. One that still flies keeps it, so
    // the overlap entered by hand is taken out again before the next pass.
    if (p->BlastBody() != nullptr) oPhysics::UpdateSensorOverlap(p->BlastBody(), &ship->body, false);
    // The wrapping owner lives only for this pass, so the body gets its lasting owner back before
    // the wrapper goes out of scope.
    PhysicsBodies::SetOwner(&ship->body, &ship->owner);
  }
}

}  // namespace projectile_impact_test

namespace projectile_impact_test {

// Shots in a world that steps: its collision phase runs on the job
// system's queues.
class SteppedProjectileImpacts : public ProjectileImpacts {
 protected:
  // The job system has to run before the world's shared state is initialised, and
  // TearDownTestSuite undoes the two in reverse. Both happen once for the whole suite, not for
  // each test.
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
};

// An explosive shot passing beside a ship whose body is at rest (asleep)
// detonates on it: its blast sphere, moved along with the shot, is tested
// against that body in the world's steps. An unmarked sensor never is, and
// the shot flies past.
TEST_F(SteppedProjectileImpacts, AnExplosiveShotPassingAShipAtRestDetonatesOnIt) {
  words_[3] = 1;
  SetFloat(4, 20.0f);  // blast radius
  SetFloat(5, 1.0f);
  // The muzzle's surroundings: the spheres' first step pairs them with it.
  Target* muzzle = AddTarget(0.0f, SurfaceIds::Make(0, 0), 3.0f);
  // Without an owner the muzzle offers no ISpaceShip, so the blast sphere may overlap it from the
  // start without going off.
  PhysicsBodies::SetOwner(&muzzle->body, nullptr);
  // The ship 12 m beside the line of fire, 150 m out: the shot's probe
  // passes it, its blast sphere reaches it.
  RecordingReceiver receiver;
  TestBodyOwner inner;
  inner.receiver = &receiver;
  struct ShipOwner final : PhysicsBodyOwner {
    void* LookupBodyInterface(InterfaceId id) const override {
      if (id == InterfaceIdFor<ISpaceShip>()) return const_cast<AnyShip*>(&ship);
      return inner->LookupBodyInterface(id);
    }
    oStringA OwnerName() const override { return oStringA("ship"); }
    TestBodyOwner* inner = nullptr;
    AnyShip ship;
  } owner;
  inner.object = Make(*otherShip_);
  owner.inner = &inner;
  // Full edge lengths, not half: centred at x = 12, the box has its near side at 12 - 4 = 8 m,
  // which is where the dose is expected. That is beyond a probe along x = 0 but inside the 20 m
  // blast radius.
  const oVector4 size(8.0f, 8.0f, 8.0f, 0.0f);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromBox(&mass, 60000.0f, oMatrix44::Identity(), size);
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(12.0f, 0.0f, 150.0f, 1.0f);
  // A rigid body with mass, unlike the fixture's other targets, because the test needs one that
  // can be put to sleep.
  oPhysics::RigidBody hull(at, mass);
  auto* box = new oPhysics::BoxShape(size);
  hull.SetShape(box, oMatrix44::Identity());
  box->Release();
  PhysicsBodies::SetOwner(&hull, &owner);
  oPhysics::Body* body = &hull;
  world_->AddBodies(&body, 1);
  // Done after the body has joined the world, so that it is asleep when the first step runs.
  hull.SetAwake(false);

  const float dt = 1.0f / 60.0f;
  ProjectileImpact* p = Fire(1);
  // Sixty frames are 1 s, half the shot's lifetime, and carry it up to 500 m, far past the ship at
  // 150 m. A shot that has ended within the loop therefore detonated and did not simply run out.
  for (int i = 0; i < 60 && p->lifecycleState == 3u; ++i) {
    Frame(dt);
    // The shot moves first, then the world tests its blast sphere at the new place; the shot can
    // act on an overlap in the following frame.
    world_->Advance(dt, dt, 1);
  }
  EXPECT_EQ(p->lifecycleState, 4u);
  EXPECT_EQ(receiver.doses.size(), 1u);
  if (!receiver.doses.empty()) {
    EXPECT_NEAR(receiver.doses[0].point.x(), 8.0f, 1e-3f) << "the hull's near side";
  }
  // The hull is a local and not in targets_, so TearDown would not remove it. It must leave the
  // world before it goes out of scope.
  world_->RemoveBodies(&body, 1);
}

// Range over lifetime gives no usable speed here: 1000 / 0 and infinity / 2 are not finite, and a
// negative lifetime would send the shot backwards. In each case the velocity must be exactly zero
// and the position must stay finite.
TEST_F(ProjectileImpacts, DataWithoutAFiniteSpeedEndsTheShotAtItsFirstPass) {
  struct Case {
    const char* name;
    float range;
    float lifetime;
  };
  const Case cases[] = {{"no lifetime", 1000.0f, 0.0f},
                        {"a negative lifetime", 1000.0f, -1.0f},
                        {"a range that is not finite", std::numeric_limits<float>::infinity(), 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFloat(0, c.range);
    SetFloat(2, c.lifetime);
    ProjectileImpact* p = Fire(1);
    EXPECT_EQ(Length3f(p->Velocity()), 0.0f);
    Frame(0.1f);
    EXPECT_TRUE(std::isfinite(p->CurrentFrame().translation.Lane(2)));
    // Just the rows with no positive lifetime must have ended after 0.1 s. The row with the
    // infinite range has a lifetime of 2 s, so its state is left unchecked.
    if (c.lifetime <= 0.0f) {
      EXPECT_EQ(p->lifecycleState, 4u);
    }
  }
}

}  // namespace projectile_impact_test
