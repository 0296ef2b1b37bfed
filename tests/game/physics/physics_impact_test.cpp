// The impact component on game objects with recording ship fakes: reports
// handed to OnContact directly (no world), the records and their listeners,
// the four impacts with their amounts, the shield, the pass-through
// surfaces, the limpet mode and the surface names, also from a writer-made
// surfaces resource.
#include "game/physics/physics_impact_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/physics_surfaces_database.h"
#include "engine/replication/net_object_record.h"
#include "game/physics/physics_game_module.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/physics/ship_fakes.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/pack_writer.h"

namespace {

using physics_test::FakeShip;
using physics_test::FakeShipData;

// Writes each callback as a line of text, so a test can check order and body in one comparison.
// ContactEnd is given no record, which is why its entry is a bare "end" and the body ids of ended
// contacts go to a list of their own.
class ListenerLog final : public IContactListener {
 public:
  void ContactBegin(const GameObjectHandle&, const ContactRecord& r) override {
    events.push_back("begin " + std::to_string(r.otherBodyId));
  }
  void ContactPersist(const GameObjectHandle&, const ContactRecord& r) override {
    events.push_back("persist " + std::to_string(r.otherBodyId));
  }
  void ContactEnd(const GameObjectHandle&) override { events.push_back("end"); }
  // Keeps which body's contact ended, then hears the end as the others do.
  void ContactEndOf(const ContactRecord& r) override {
    ended.push_back(r.otherBodyId);
    // Passing the call on to the base is what brings the "end" into events. Without it the
    // persistence test would find the id in ended but never see an end frame.
    IContactListener::ContactEndOf(r);
  }
  std::vector<std::string> events;
  std::vector<uint64_t> ended;
};

// Fixture for tests that call OnContact by hand. No physics world finds the contacts, so objects
// left over from earlier table rows may stand at the same place without disturbing later ones.
class Impacts : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    PhysicsGameModule::StartUp();
  }
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    // The kill takes effect during later passes, so the fixture keeps passing until the system
    // counts no objects. Only then may the object world go, and the module stops last, so it still
    // runs while components are being destroyed.
    PassUntil([&] { return system_->ObjectCount() == 0; });
    objects_.clear();
    ObjectWorld::TearDown();
    PhysicsGameModule::ShutDown();
  }

  // A live object with the fake and, unless left out, an impact component.
  GameObjectHandle Make(const FakeShipData& data, bool impact = true, float timeout = 0.1f) {
    // The fixture owns the prototype, so it stays valid after this function returns.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(oStringA(FakeShip::kClassName), &data, sizeof(data)));
    // Without the component the object is only a partner: it has a body to touch but keeps no
    // contact records itself.
    if (impact) {
      const ImpactSettings settings{timeout};
      EXPECT_TRUE(
          prototypes_.back()->AddComponentByKey(PhysicsImpactComponent::kClassKey, &settings, sizeof(settings)));
    }
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a handle.
    EXPECT_TRUE(handle.IsLive());
    objects_.push_back(handle);
    return handle;
  }
  static PhysicsImpactComponent* ImpactOf(const GameObjectHandle& h) {
    // The cast is unchecked. It holds only for objects made with the impact component, so a
    // partner made with impact set to false must not be passed here.
    return static_cast<PhysicsImpactComponent*>(h.GetInterfacePlain<ICollisionHandler>());
  }
  // One contact between two fakes' bodies at the midpoint, side A = a.
  static oPhysics::Contact ContactBetween(FakeShip* a, FakeShip* b) {
    oPhysics::Contact c{};
    const oVector4 pa = a->body->transform.translation;
    const oVector4 pb = b->body->transform.translation;
    // The normal points from b to a. With a at x 0 and b at x 1 it is (-1, 0, 0) and the point
    // lies at x 0.5. The two bodies must stand apart, since equal positions leave no direction to
    // normalise.
    const oVector4 n = Normalise3(pa - pb);
    // The contact refers to the bodies and shapes by pointer, so both fakes have to outlive it.
    oPhysics::InitContact(&c, (pa + pb) * oVector4::Splat(0.5f), n, 0.01f, 0, a->body.get(), b->body.get(),
                          a->body->GetShape(), b->body->GetShape(), a->body->transform, b->body->transform);
    return c;
  }

  ComponentType<FakeShip> fakeType_{FakeShip::kClassName, 8};
  // Everything listed here is killed in TearDown. A test that creates an object without Make has
  // to add it itself, or the wait for an object count of zero would not end as planned.
  std::vector<GameObjectHandle> objects_;
};

// Runs one ship pair per row and checks both the record and the dose. The equal-mass row gives
// 7.5e-5 * 2 * 100 / 2 = 0.0075, of which this ship takes half, 0.00375. The zero row and the -1
// and 1 row both have a mass sum of 0, and the NaN row covers a value for which a plain "m <= 0"
// check is false.
TEST_F(Impacts, ShipsShareTheCollisionEnergyAndBadMassesMakeNoDamage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float ma, mb;
    bool damage;
    float expected;  // this ship's amount
  } cases[] = {
      // Equal masses m = 2 closing at 10 m/s: E = 7.5e-5 m s^2 / 2, each half.
      {2.0f, 2.0f, true, 7.5e-5f * 2.0f * 100.0f / 2.0f / 2.0f},
      {0.0f, 0.0f, false, 0.0f},
      {-1.0f, 1.0f, false, 0.0f},
      {nan, 2.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ma);
    // Speeds of 5 at x 0 and -5 at x 1 make the ships approach each other at 10. Each row makes a
    // fresh pair, so the hull's call list starts empty.
    GameObjectHandle self = Make({FakeShipData::kShip, c.ma, 1.0f, FakeShipData::kNoShield, 0.0f, 5.0f});
    GameObjectHandle other = Make({FakeShipData::kShip, c.mb, 1.0f, FakeShipData::kNoShield, 1.0f, -5.0f});
    FakeShip* a = FakeShip::Of(self);
    FakeShip* b = FakeShip::Of(other);
    // Reported with the other ship on side A: the record turns it round.
    oPhysics::Contact contact = ContactBetween(b, a);
    uint8_t ignore = 0;
    // False and an untouched ignore byte together mean that the pair collides normally.
    EXPECT_FALSE(ImpactOf(self)->OnContact(b->body.get(), &contact, 1, &ignore));
    EXPECT_EQ(ignore, 0);
    // The record is checked in every row, so a bad mass stops only the damage and not the
    // bookkeeping of the contact.
    const ContactRecord* record = ImpactOf(self)->FindRecord(b->body->Id());
    ASSERT_NE(record, nullptr);
    // The contact came in with b on side A. A stored record has its own ship there, whichever way
    // the report was ordered.
    EXPECT_EQ(record->contact.bodyA, a->body.get());
    // The closing speed is positive, 5 - (-5) = 10, although the sides were swapped.
    EXPECT_NEAR(record->normalSpeed, 10.0f, 1e-4f);
    EXPECT_NEAR(record->worldPoint.x(), 0.5f, 1e-4f);
    if (c.damage) {
      // ASSERT, since the lines below index the first call.
      ASSERT_EQ(a->hull.calls.size(), 1u);
      EXPECT_NEAR(a->hull.calls[0].amount, c.expected, 1e-7f);
      EXPECT_EQ(a->hull.calls[0].mode, DamageInfo::kModePassThrough);
      // The hit point in the receiving body's frame.
      EXPECT_NEAR(a->hull.calls[0].point.x(), 0.5f, 1e-4f);
    } else {
      EXPECT_TRUE(a->hull.calls.empty());
    }
  }
}

// Follows two contacts through replay, persistence and timeout. Both partners lack the impact
// component, so all events come from the one component under test.
TEST_F(Impacts, ListenersHearReplaysPersistenceAndTheEndAfterTheTimeout) {
  GameObjectHandle self = Make({FakeShipData::kShip, 1.0f, 1.0f, FakeShipData::kNoShield, 0.0f, 0.0f});
  GameObjectHandle o1 = Make({FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, 1.0f, 0.0f}, false);
  GameObjectHandle o2 = Make({FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, -1.0f, 0.0f}, false);
  FakeShip* a = FakeShip::Of(self);
  FakeShip* b1 = FakeShip::Of(o1);
  FakeShip* b2 = FakeShip::Of(o2);
  PhysicsImpactComponent* impact = ImpactOf(self);
  uint8_t ignore = 0;
  oPhysics::Contact c1 = ContactBetween(a, b1);
  oPhysics::Contact c2 = ContactBetween(a, b2);
  // Both contacts are reported before a listener exists; only a replay can tell a newcomer about
  // them at once.
  impact->OnContact(b1->body.get(), &c1, 1, &ignore);
  impact->OnContact(b2->body.get(), &c2, 1, &ignore);

  // Two live contacts: a listener added with replay hears both at once.
  ListenerLog replayed;
  impact->AddContactListener(&replayed, true);
  EXPECT_EQ(replayed.events.size(), 2u);
  ListenerLog late;
  impact->AddContactListener(&late, false);
  EXPECT_TRUE(late.events.empty());
  // Listeners are registered by address and live on this test's stack, while the component lives
  // until TearDown. Each one therefore has to be removed before the test ends.
  impact->RemoveContactListener(&replayed);
  impact->RemoveContactListener(nullptr);

  // The first body reports every frame and never ends; the second stops
  // and ends on the first frame in which its age exceeds 0.1 s.
  const float dt = 0.04f;
  int endFrame = -1;
  for (int frame = 0; frame < 8; ++frame) {
    // The report comes before Age in each frame, which keeps the first body's contact young and
    // its record alive over all eight frames.
    impact->OnContact(b1->body.get(), &c1, 1, &ignore);
    // Marks where this frame's ageing starts in the log, so the loop below looks only at events
    // that Age itself produced.
    const size_t before = late.events.size();
    impact->Age(dt);
    for (size_t i = before; i < late.events.size(); ++i) {
      // Only the first end sets the frame; a later one cannot overwrite it.
      if (late.events[i] == "end" && endFrame < 0) endFrame = frame;
    }
  }
  EXPECT_EQ(endFrame, 3);  // ages at the checks: 0, 0.04, 0.08, 0.12
  EXPECT_NE(impact->FindRecord(b1->body->Id()), nullptr);
  EXPECT_EQ(impact->FindRecord(b2->body->Id()), nullptr);
  // Comparing the whole list also proves that the end came once, and for no other body.
  EXPECT_EQ(late.ended, std::vector<uint64_t>{b2->body->Id()});
  // This listener was added after the first reports and without replay, yet it still hears a
  // begin. Begins are thus not sent from within a contact's first report.
  EXPECT_EQ(late.events[0], "begin " + std::to_string(b1->body->Id()));
  EXPECT_EQ(late.events[2], "persist " + std::to_string(b1->body->Id()));
  impact->RemoveContactListener(&late);
}

// Builds two bodies one after the other in the same storage. A lookup by address would take the
// second for the first; a lookup by id has to give two records with different serials.
TEST_F(Impacts, RecordsFollowTheBodyIdNotItsAddress) {
  GameObjectHandle self = Make({FakeShipData::kShip, 1.0f, 1.0f, FakeShipData::kNoShield, 0.0f, 0.0f});
  FakeShip* a = FakeShip::Of(self);
  PhysicsImpactComponent* impact = ImpactOf(self);
  auto* sphere = new oPhysics::SphereShape(0.5f);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 0.5f);
  // Raw, suitably aligned bytes let placement new put both bodies at exactly the same address,
  // which the heap would not guarantee.
  alignas(oPhysics::RigidBody) unsigned char storage[sizeof(oPhysics::RigidBody)];
  uint32_t serials[2];
  uint64_t ids[2];
  for (int i = 0; i < 2; ++i) {
    auto* other = new (storage) oPhysics::RigidBody(physics_test::At(1.0f, 0.0f, 0.0f), mass);
    other->SetShape(sphere, oMatrix44::Identity());
    oPhysics::Contact c{};
    // Filled by hand because this body belongs to no fake. The values follow the same rule as
    // ContactBetween: midpoint x 0.5 and a normal from the other body towards the ship.
    oPhysics::InitContact(&c, oVector4(0.5f, 0, 0, 1), oVector4(-1, 0, 0, 0), 0.01f, 0, a->body.get(), other,
                          a->body->GetShape(), sphere, a->body->transform, other->transform);
    uint8_t ignore = 0;
    impact->OnContact(other, &c, 1, &ignore);
    ids[i] = other->Id();
    // Id and serial are copied out now, as the body is gone after this turn.
    serials[i] = impact->FindRecord(ids[i])->serial;
    // Placement new has no matching delete, so the destructor is called directly, and the storage
    // is then free for the next body.
    other->~RigidBody();
  }
  sphere->Release();
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(serials[0], serials[1]);
  // Age is not called here, so the first record is still present although its body has been
  // destroyed.
  EXPECT_EQ(impact->RecordCount(), 2u);
}

// True from OnContact disables the pair. That needs every contact of the report to be on a
// pass-through surface: with word 0x00030006 on both it is true, and one plain shape among them
// makes it false.
TEST_F(Impacts, PassThroughSurfacesDisableThePair) {
  GameObjectHandle self = Make({FakeShipData::kShip, 1.0f, 1.0f, FakeShipData::kNoShield, 0.0f, 0.0f});
  GameObjectHandle other = Make({FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, 1.0f, 0.0f}, false);
  FakeShip* a = FakeShip::Of(self);
  FakeShip* b = FakeShip::Of(other);
  const struct {
    uint32_t otherMaterial;
    bool secondContactPlain;  // a second contact on a plain shape
    bool disabled;
  } cases[] = {
      {(3u << 16) | 6u, false, true},  {0xE0000000u | (3u << 16) | 6u, false, true},  // bits 29-31 are not part of it
      {(3u << 16) | 5u, false, false}, {(1u << 16) | 6u, false, false},  // sub-class 1 counts on meshes only
      {(3u << 16) | 6u, true, false},                                    // not every contact
  };
  // A second shape whose material is left as constructed, used for the row with mixed contacts.
  auto* plain = new oPhysics::SphereShape(0.5f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.otherMaterial);
    // The word is changed on the same body for each row, so a record from earlier rows already
    // exists. The answer must come from the contacts of the current call: row three expects false
    // right after row two gave true.
    b->body->GetShape()->material = c.otherMaterial;
    // Both contacts start on the other body's own shape and so share its material; the next line
    // moves the second one to the plain shape.
    oPhysics::Contact contacts[2] = {ContactBetween(a, b), ContactBetween(a, b)};
    if (c.secondContactPlain) contacts[1].shapeB = plain;
    uint8_t ignore = 0;
    EXPECT_EQ(ImpactOf(self)->OnContact(b->body.get(), contacts, 2, &ignore), c.disabled);
  }
  // Gives up the reference the test has held since creating the shape.
  plain->Release();
}

// The same collision is run with the shield up and down. Exactly one of shield and hull takes the
// dose, and the record's material for this ship is the shield's word only while the shield is up.
TEST_F(Impacts, TheShieldTakesTheDamageWhileItIsUp) {
  // A static setting and not one of a single shield, so it is made before the ships exist.
  IShield::SetMaterialWord(0x00420007u);
  for (const uint32_t shield : {FakeShipData::kShieldUp, FakeShipData::kShieldDown}) {
    SCOPED_TRACE(shield);
    GameObjectHandle self = Make({FakeShipData::kShip, 2.0f, 1.0f, shield, 0.0f, 5.0f});
    GameObjectHandle other = Make({FakeShipData::kShip, 2.0f, 1.0f, FakeShipData::kNoShield, 1.0f, -5.0f});
    FakeShip* a = FakeShip::Of(self);
    FakeShip* b = FakeShip::Of(other);
    oPhysics::Contact contact = ContactBetween(a, b);
    uint8_t ignore = 0;
    ImpactOf(self)->OnContact(b->body.get(), &contact, 1, &ignore);
    const bool up = shield == FakeShipData::kShieldUp;
    EXPECT_EQ(a->shieldReceiver.calls.size(), up ? 1u : 0u);
    EXPECT_EQ(a->hull.calls.size(), up ? 0u : 1u);
    // Compares two truth values: the material must match while the shield is up and must differ
    // while it is down.
    EXPECT_EQ(ImpactOf(self)->FindRecord(b->body->Id())->materialThis == 0x00420007u, up);
  }
}

// Material and category choose the kind of impact together. The first two rows share material 3
// and differ in category; the first and third share category 0x20 and differ in material. The
// amounts are 7.5e-5 * 2 * 9 = 0.00135, the fixed 0.1, and 7.5e-5 * 4 * 2.25 = 0.000675.
TEST_F(Impacts, EnvironmentObjectAndGenericImpacts) {
  const struct {
    uint32_t otherMaterial;
    uint32_t otherCategory;
    bool ignored;
    int receiver;  // 0 this hull, 1 the other's hull
    float amount;
    float pointX;  // the hit point (world x 0.5) in the receiver's frame
  } cases[] = {
      // Environment: 7.5e-5 m |v|^2 with this ship's mass 2 and speed 3, to
      // the other object (at x 1).
      {3u, 0x20u, true, 1, 7.5e-5f * 2.0f * 9.0f, -0.5f},
      // A fixed object: 0.1 to this ship, placed in its location (x 10).
      {3u, 0x10u, true, 0, 0.1f, -9.5f},
      // Anything else: 7.5e-5 m s^2 with the item's mass 4 and the other
      // body's speed 1.5 along the normal; this body's frame (x 0).
      {5u, 0x20u, false, 0, 7.5e-5f * 4.0f * 1.5f * 1.5f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.otherCategory);
    // Mass 2 and item mass 4 differ on purpose of the check, as do body x 0 and location x 10, so
    // using the wrong one shows up in the amount or the point.
    GameObjectHandle self = Make({FakeShipData::kShip, 2.0f, 4.0f, FakeShipData::kNoShield, 0.0f, 3.0f, 10.0f});
    GameObjectHandle other = Make({FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, 1.0f, -1.5f}, false);
    FakeShip* a = FakeShip::Of(self);
    FakeShip* b = FakeShip::Of(other);
    b->body->GetShape()->material = c.otherMaterial;
    oPhysics::CollisionFilter filter;
    filter.category = c.otherCategory;
    b->body->SetCollisionFilter(filter);
    // Taken before the contact, since creating the object may already have left marks. Only the
    // difference counts.
    const uint32_t dirtyBefore = other.GetObject()->DirtyMarks();
    oPhysics::Contact contact = ContactBetween(a, b);
    uint8_t ignore = 0;
    // The return value stays false even in rows that set the ignore byte; the two answers are
    // independent of each other.
    EXPECT_FALSE(ImpactOf(self)->OnContact(b->body.get(), &contact, 1, &ignore));
    EXPECT_EQ(ignore != 0, c.ignored);
    physics_test::RecordingReceiver& r = c.receiver == 0 ? a->hull : b->hull;
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_NEAR(r.calls[0].amount, c.amount, 1e-6f);
    // World x 0.5 becomes 0.5 - 1 = -0.5 for the other body, 0.5 - 10 = -9.5 for the ship's
    // location and 0.5 - 0 = 0.5 for the ship's body.
    EXPECT_NEAR(r.calls[0].point.x(), c.pointX, 1e-4f);
    // A dose to the other object marks it dirty once; a dose to this ship leaves the other's marks
    // alone.
    EXPECT_EQ(other.GetObject()->DirtyMarks() - dirtyBefore, c.receiver == 1 ? 1u : 0u);
  }
}

TEST_F(Impacts, ALimpetOnlyTellsItsDroneAndSurfaceNamesComeFromTheTable) {
  GameObjectHandle drone = Make({FakeShipData::kLimpet, 1.0f, 1.0f, FakeShipData::kNoShield, 0.0f, 0.0f});
  GameObjectHandle other = Make({FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, 1.0f, 0.0f}, false);
  FakeShip* d = FakeShip::Of(drone);
  FakeShip* b = FakeShip::Of(other);
  EXPECT_EQ(ImpactOf(drone)->GetMode(), PhysicsImpactComponent::kModeLimpet);
  oPhysics::Contact contact = ContactBetween(d, b);
  uint8_t ignore = 0;
  EXPECT_FALSE(ImpactOf(drone)->OnContact(b->body.get(), &contact, 1, &ignore));
  // One call with the value 0, and below no record: in this mode the contact goes to the drone and
  // is not kept.
  EXPECT_EQ(d->limpetCalls, std::vector<uint32_t>{0u});
  EXPECT_EQ(ImpactOf(drone)->RecordCount(), 0u);

  GameObjectHandle self = Make({FakeShipData::kShip, 1.0f, 1.0f, FakeShipData::kNoShield, 0.0f, 0.0f});
  FakeShip* a = FakeShip::Of(self);
  PhysicsImpactComponent* impact = ImpactOf(self);
  EXPECT_EQ(impact->GetMode(), PhysicsImpactComponent::kModeShip);
  // The table lives on the stack, while the component using it survives until TearDown. The
  // pointer is therefore cleared at the end of the test.
  oPhysics::PhysicsSurfacesDatabase table;
  ASSERT_TRUE(table.Add((2u << 16) | 9u, "Rock", 0.5f, 0));
  impact->SetSurfaceDatabase(&table);
  // An override of -1 means none. 0xA0020009 still finds "Rock", as the top three bits do not
  // count. The third row's word is not in the table, and the last row's is, but the override of 4
  // hides its name.
  const struct {
    uint32_t material;
    int32_t override;
    const char* name;
  } cases[] = {
      {(2u << 16) | 9u, -1, "Rock"},
      {0xA0000000u | (2u << 16) | 9u, -1, "Rock"},
      {(2u << 16) | 8u, -1, ""},
      {(2u << 16) | 9u, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    b->body->GetShape()->material = c.material;
    impact->SetSurfaceOverride(c.override);
    oPhysics::Contact ab = ContactBetween(a, b);
    impact->OnContact(b->body.get(), &ab, 1, &ignore);
    // The name is replaced on each report: the unknown word after two "Rock" rows has to give an
    // empty name and not the previous one.
    EXPECT_STREQ(impact->LastSurfaceName().Text(), c.name);
  }
  impact->SetSurfaceDatabase(nullptr);
}

// Zero is a valid timeout and is kept; only negative values and NaN become 0.1. Exact comparison
// is right here, because accepted values pass through unchanged.
TEST(ImpactSettings, BadTimeoutsFallBackToTheDefault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct { float given, used; } cases[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {-1.0f, 0.1f}, {nan, 0.1f}};
  for (const auto& c : cases) {
    const ImpactSettings data{c.given};
    EXPECT_EQ(ImpactSettings::Checked(&data).contactTimeout, c.used);
  }
  EXPECT_EQ(ImpactSettings::Checked(nullptr).contactTimeout, 0.1f);
  const ImpactSettings record{0.5f};
  EXPECT_EQ(ImpactSettings::FromBlock(&record, sizeof(record)).contactTimeout, 0.5f);
  EXPECT_EQ(ImpactSettings::FromBlock(&record, 2).contactTimeout, 0.1f);  // too short for the record
  EXPECT_EQ(ImpactSettings::FromBlock(&record, 0).contactTimeout, 0.1f);
}

}  // namespace

// End to end with the resource layer: a writer-made "PhysicsSurfacesDatabase"
// mounted in an overlay, bound by name as the start-up reader binds it and
// handed to the physics module; contacts with a body whose material word
// the table names give that name (bits 29-31 aside), others the empty name.

namespace {

class WriterMadeSurfaces : public Impacts {
 protected:
  void SetUp() override {
    Impacts::SetUp();
    // The resource system brings its own arena: the fixture's goes first.
    ResourceArena::Stop();
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs. That is why the node
    // and the overlay start as null and are checked there.
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
  }
  void TearDown() override {
    // The objects go first, so no component is left that could look up a name once the overlay
    // holding the table is unmounted.
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; });
    objects_.clear();
    prototypes_.clear();
    if (overlay_ != nullptr) UnmountOverlay(node_, 0, &overlay_);
    // Lets the manager work off the unmount before the node is released and the system shuts down.
    ResourceManager::Get()->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);  // the fixture stops it
    // The base repeats the kill loop on an empty list, and its wait finishes at once because the
    // object count is already zero.
    Impacts::TearDown();
  }

  // One item: a header {count, records}, the 16-byte records and their names.
  void Mount(const std::vector<std::pair<uint32_t, const char*>>& surfaces) {
    using oPhysics::PhysicsSurfacesDatabase;
    // Key, type name and version all come from the database class's own constants, so the written
    // item matches the type the loader asks for.
    const uint32_t key = ResourceTypeInfo::TypeKey(PhysicsSurfacesDatabase::kGroup, PhysicsSurfacesDatabase::kTypeName,
                                                   PhysicsSurfacesDatabase::kTag, PhysicsSurfacesDatabase::kVersion);
    PackWriter w;
    const uint32_t t = w.AddType(std::string(PhysicsSurfacesDatabase::kGroup) + ":" +
                                     PhysicsSurfacesDatabase::kTypeName + ":" + PhysicsSurfacesDatabase::kTag,
                                 key, PhysicsSurfacesDatabase::kVersion);
    w.AddItem(PhysicsSurfacesDatabase::kTypeName, t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock header, records, names;
    header.bytes.assign(8, 0);
    const uint32_t count = static_cast<uint32_t>(surfaces.size());
    std::memcpy(header.bytes.data(), &count, 4);
    // Bytes 4 to 7 of the header are a pointer to the records; the count fills bytes 0 to 3.
    header.pointerSlots = {4};
    // Each record has the material word at 0, the name pointer at 4 and the chance at 8. The
    // remaining four bytes stay zero.
    records.bytes.assign(16 * surfaces.size(), 0);
    names.alignment = 1;
    // Reads as block 0, offset 4 points to block 1, offset 0, meaning that the header points to
    // the first record.
    main.locals.push_back({0, 4, 1, 0});
    for (size_t i = 0; i < surfaces.size(); ++i) {
      uint8_t* r = records.bytes.data() + 16 * i;
      const float chance = 1.0f;
      std::memcpy(r, &surfaces[i].first, 4);
      std::memcpy(r + 8, &chance, 4);
      records.pointerSlots.push_back(static_cast<uint32_t>(16 * i + 4));
      // Must run before the name is appended, because the current size of the names block is the
      // offset where this name will start. "Asteroid_Rock" takes 13 characters and a zero, so the
      // second record's pointer at 16 + 4 = 20 refers to name offset 14.
      main.locals.push_back({1, static_cast<uint32_t>(16 * i + 4), 2, static_cast<uint32_t>(names.bytes.size())});
      names.bytes.insert(names.bytes.end(), surfaces[i].second, surfaces[i].second + std::strlen(surfaces[i].second));
      names.bytes.push_back(0);
    }
    // This order gives the block numbers 0, 1 and 2 used in the locals above. The blocks are
    // copied here, so they have to be complete by now.
    main.blocks = {header, records, names};
    main.blockDefs.push_back({0, 0, 0});
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/surfaces"));
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/surfaces").c_str()));
    overlay_ = MountOverlay(node_, 0, base.Text());
    ASSERT_NE(overlay_, nullptr);
    // Mounting alone does not finish the load; the queue has to be processed before the load state
    // is checked.
    ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  }

  test_support::TempFolder temp_{"game_physics_surfaces_"};
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(WriterMadeSurfaces, ContactsAreNamedFromTheLoadedTable) {
  // An ASSERT inside Mount only returns from Mount. This wrapper stops the test too, so it does
  // not go on without a table.
  ASSERT_NO_FATAL_FAILURE(Mount({{0x00030002u, "Asteroid_Rock"}, {0x00010004u, "Hull_Metal"}}));
  {
    ResourceManager::Get()->PlainLock();
    ResourceRef ref(oStringA("PhysicsSurfacesDatabase:psurfdata"), node_);
    oStringA error;
    // EXPECT, so that a failure still reaches the unlock below; an ASSERT would leave the test
    // with the lock held.
    EXPECT_TRUE(PhysicsGameModule::LoadSurfaces(reinterpret_cast<const void*>(ref.DataAddress()), &error))
        << error.Text();
    ResourceManager::Get()->PlainUnlock();
  }
  // Made after the table was loaded. The test never calls SetSurfaceDatabase, so the component
  // gets its names through the module.
  GameObjectHandle self = Make({FakeShipData::kShip, 1.0f, 1.0f, FakeShipData::kNoShield, 0.0f, 0.0f});
  GameObjectHandle other = Make({FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, 1.0f, 0.0f}, false);
  FakeShip* a = FakeShip::Of(self);
  FakeShip* b = FakeShip::Of(other);
  PhysicsImpactComponent* impact = ImpactOf(self);
  // 0x20030002 differs from the first word only in bit 29 and keeps its name. 0x00010005 is not in
  // the table and has to clear the name left by the row before it.
  const struct {
    uint32_t material;
    const char* name;
  } cases[] = {
      {0x00030002u, "Asteroid_Rock"},
      {0x20030002u, "Asteroid_Rock"},
      {0x00010004u, "Hull_Metal"},
      {0x00010005u, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    b->body->GetShape()->material = c.material;
    oPhysics::Contact contact = ContactBetween(a, b);
    uint8_t ignore = 0;
    impact->OnContact(b->body.get(), &contact, 1, &ignore);
    EXPECT_STREQ(impact->LastSurfaceName().Text(), c.name);
  }
}

}  // namespace

namespace {

// A collision's dose goes only to receivers this machine owns: another
// machine's object (a shared one whose authority is elsewhere) takes its
// own collisions there.
TEST_F(Impacts, OnlyLocallyOwnedReceiversTakeACollisionsDose) {
  oNet2::Transport transport{NetworkConfig{}};
  transport.SetBindAddress(0x7F000001u);
  ASSERT_TRUE(transport.Start());
  // Provides a second machine to name as the owner. Nothing has to answer at that address, as only
  // the ownership is compared.
  const oNet2::MachineHandle elsewhere = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40101));
  for (const bool owned : {true, false}) {
    SCOPED_TRACE(owned);
    GameObjectHandle self = Make({FakeShipData::kShip, 2.0f, 4.0f, FakeShipData::kNoShield, 0.0f, 3.0f, 10.0f});
    // The other object, shared so that its authority can lie elsewhere.
    const FakeShipData plain{FakeShipData::kPlain, 1.0f, 1.0f, FakeShipData::kNoShield, 1.0f, -1.5f};
    // Not built with Make, which offers no way to choose a shared object. The handle is added to
    // objects_ below so that TearDown still kills it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Plain"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(oStringA(FakeShip::kClassName), &plain, sizeof(plain)));
    GameObjectHandle other = factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle());
    GameObject::FromHandle(other)->GoLive();
    PassUntil([&] { return other.IsLive(); });
    objects_.push_back(other);
    if (!owned) other.Record()->SetAuthorityMachine(elsewhere);
    // Checks the precondition itself, so a wrong dose count further down cannot come from the
    // setup.
    ASSERT_EQ(other.HasLocalAuthority(), owned);
    FakeShip* a = FakeShip::Of(self);
    FakeShip* b = FakeShip::Of(other);
    b->body->GetShape()->material = 3u;
    oPhysics::CollisionFilter filter;
    filter.category = 0x20u;  // the environment: the dose goes to the other object
    b->body->SetCollisionFilter(filter);
    oPhysics::Contact contact = ContactBetween(a, b);
    uint8_t ignore = 0;
    ImpactOf(self)->OnContact(b->body.get(), &contact, 1, &ignore);
    // Material 3 with category 0x20 sends the dose to the other object, so its ownership decides:
    // one call when it is local, none when it is not.
    EXPECT_EQ(b->hull.calls.size(), owned ? 1u : 0u);
    // Authority returns to this machine before TearDown kills the object and before the transport,
    // a local of this test, is destroyed.
    if (!owned) other.Record()->SetAuthorityMachine(context_->LocalMachine());
  }
}

}  // namespace
