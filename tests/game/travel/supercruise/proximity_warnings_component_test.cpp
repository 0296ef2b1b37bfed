// The proximity warnings and the nearby body list on a live ship of a small
// world (a star of radius 1000 m and a station at the system's centre): the
// four named flags by the seconds ahead and the gap to the surface, the
// obstruction point, the flags kept on a ship another pilot flies, and the
// list rebuilt each frame.
#include "game/travel/supercruise/proximity_warnings_component.h"
#include "game/travel/supercruise/nearby_body_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace {

// The ship: its place and velocity, its pilot, its top speed and its named
// flags.
class PilotedShip final : public ComponentBase, public ILocation, public IShipControl, public ISupercruise {
 public:
  PilotedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Each interface is registered under its own id, and the conversion of this picks the matching
  // base subobject. The parameter table is a member, so the flags written by the warnings
  // component land where the test can read them.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  BodyFrameLocation GetLocation() const override { return place; }
  bool IsFlownByLocalPlayer() const override { return local; }
  // Constant, so supercruise is never the reason for a flag staying off in these tests.
  bool IsSupercruising() const override { return true; }
  float GetTopSpeed() const override { return topSpeed; }

  BodyFrameLocation place;
  oVector4 velocity = oVector4::Zero();
  bool local = true;
  float topSpeed = 0.0f;
  GenericParamTable params;
};

class ProximityWarningsComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Taken before anything that needs names is built, and paired with the release at the end of
    // TearDown.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the flags' names
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star->radius = 1000.0f;
    star->name = "Sol";
    // The station gets no name, which the nearby list test relies on.
    station_ = body_factory::MakeStation(nullptr, star, system_.get());
    // Linking comes before the address is read. The check below insists on a non-zero address,
    // since Fly places the ship by it.
    system_->Link();
    ASSERT_NE(station_->Address().Value(), 0u);
    kilnstar_.system = system_.get();
    // The components find the system through this global interface, so a test can take the system
    // away by clearing its pointer.
    global_.Register(InterfaceIdFor<IKilnstar>(), &kilnstar_);

    const uint8_t data = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("PilotedShip", &data, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SupercruiseProximityWarnings::kClassKey, &data, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(NearbyBodyList::kClassKey, &data, 1));
    handle_ = Create(*prototypes_.back());
    GameObject::FromHandle(handle_)->GoLive();
    // Going live is not relied on to finish within the call, so passes run until the handle
    // reports it. The interfaces are queried only after that.
    PassUntil([&] { return handle_.IsLive(); });
    // The query is cast back to ILocation, the type it was registered as, before the downcast.
    // With several bases, casting straight to the ship could give a wrong address.
    ship_ = static_cast<PilotedShip*>(
        static_cast<ILocation*>(GameObject::FromHandle(handle_)->QueryInterface(InterfaceIdFor<ILocation>())));
    warnings_ = static_cast<IProximityWarnings*>(
        GameObject::FromHandle(handle_)->QueryInterface(InterfaceIdFor<IProximityWarnings>()));
    ASSERT_NE(warnings_, nullptr);
    nearby_ =
        static_cast<INearbyBodies*>(GameObject::FromHandle(handle_)->QueryInterface(InterfaceIdFor<INearbyBodies>()));
    ASSERT_NE(nearby_, nullptr);
  }
  void TearDown() override {
    // The handle is dropped before the world goes down, and the symbol table is released last,
    // after the objects that use its names.
    handle_ = GameObjectHandle();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The ship on the x axis (the station sits at the star's centre).
  void Fly(double x, float vx, float topSpeed) {
    ship_->place = BodyFrameLocation();
    // Positions are relative to the station. It shares the star's centre, so x is also the
    // distance from that centre and x - 1000 is the gap to the surface.
    ship_->place.bodyAddress = station_->Address().Value();
    ship_->place.position[0] = x;
    ship_->place.position[1] = ship_->place.position[2] = ship_->place.position[3] = 0.0;
    ship_->velocity = oVector4(vx, 0.0f, 0.0f, 0.0f);
    ship_->topSpeed = topSpeed;
    float dt = 0.016f;
    // Runs one whole frame, so the flags and the list are up to date when Fly returns.
    gFrameUpdateHub.Run(&dt);
  }
  // Reads the flags by name from the ship's table, in the order of kWarningFlagNames, which the
  // expected vectors must follow.
  std::vector<bool> Flags() {
    std::vector<bool> flags;
    for (const char* name : supercruise::kWarningFlagNames) {
      const bool* flag = ship_->params.GetOrInsertBool(name);
      EXPECT_NE(flag, nullptr) << name;
      // The expectation above does not stop the test, so a null is read as false instead of being
      // dereferenced.
      flags.push_back(flag != nullptr && *flag);
    }
    return flags;
  }

  // The component types are members, so they exist before SetUp adds components by name or key.
  ComponentType<PilotedShip> shipType_{"PilotedShip", 2};
  ComponentType<SupercruiseProximityWarnings> warningsType_{SupercruiseProximityWarnings::kClassName, 2,
                                                            FixedPool::kUnlimitedBlocks,
                                                            SupercruiseProximityWarnings::kClassKey};
  std::unique_ptr<StarSystem> system_;
  StationBody* station_ = nullptr;
  travel_test::RecordingKilnstar kilnstar_;
  GameObjectHandle handle_;
  PilotedShip* ship_ = nullptr;
  IProximityWarnings* warnings_ = nullptr;
  INearbyBodies* nearby_ = nullptr;
  ComponentType<NearbyBodyList> nearbyType_{NearbyBodyList::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                            NearbyBodyList::kClassKey};
};

TEST_F(ProximityWarningsComponentTest, TheFlagsFollowTheSecondsAheadAndTheGapToTheSurface) {
  // Approaching, the gap over the closing speed decides: 1100 m at 100 m/s is 11 s and warns, 290
  // m is 2.9 s and warns as close instead. Leaving, the gap is weighed against the top speed: with
  // 100, a gap of 50 is danger, 150 is close proximity and 250 is nothing. At rest on the surface
  // the gap is 0 and still no flag is set.
  const struct {
    const char* name;
    double x;
    float vx, topSpeed;
    std::vector<bool> flags;  // obstruction, close obstruction, close proximity, danger
  } cases[] = {
      {"30 s ahead", 1000.0 + 30.0 * 100.0, -100.0f, 0.0f, {false, false, false, false}},
      {"11 s ahead", 1000.0 + 11.0 * 100.0, -100.0f, 0.0f, {true, false, false, false}},
      {"2.9 s ahead", 1000.0 + 2.9 * 100.0, -100.0f, 0.0f, {false, true, false, false}},
      {"leaving, 50 m out, top speed 100", 1050.0, 100.0f, 100.0f, {false, false, false, true}},
      {"leaving, 150 m out", 1150.0, 100.0f, 100.0f, {false, false, true, false}},
      {"leaving, 250 m out", 1250.0, 100.0f, 100.0f, {false, false, false, false}},
      {"at rest on the surface", 1000.0, 0.0f, 100.0f, {false, false, false, false}},
  };
  // One ship flies all the rows in order, so each row also checks that the flag raised by the row
  // before is cleared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fly(c.x, c.vx, c.topSpeed);
    EXPECT_EQ(Flags(), c.flags);
  }
  // The ship is at x = 1500 heading inward, 5 s out, and its path meets the sphere of radius 1000
  // at x = 1000.
  Fly(1000.0 + 5.0 * 100.0, -100.0f, 0.0f);
  EXPECT_NEAR(warnings_->GetObstructionPoint().x, 1000.0, 1e-6) << "where the path meets the star";
}

TEST_F(ProximityWarningsComponentTest, AnotherPilotsShipKeepsTheLastFlags) {
  Fly(1000.0 + 2.0 * 100.0, -100.0f, 0.0f);
  ASSERT_EQ(Flags(), (std::vector<bool>{false, true, false, false}));
  // With another pilot the frame leaves the flags as they were. At 1.0e9 m, about 1.0e7 s out, a
  // fresh evaluation would have cleared them, as the last step shows once the ship is local again.
  ship_->local = false;
  Fly(1.0e9, -100.0f, 0.0f);
  EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false, false}));
  ship_->local = true;
  Fly(1.0e9, -100.0f, 0.0f);
  EXPECT_EQ(Flags(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ProximityWarningsComponentTest, TheNearbyListIsRebuiltEveryFrameNearestFirst) {
  Fly(0.0, 0.0f, 0.0f);
  // Fly sets only x, so the offset is written directly and a second frame is run: 3 and 4 give a
  // distance of 5.
  ship_->place.position[0] = 3.0;
  ship_->place.position[1] = 4.0;
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  // Two frames have run by now. A list that was added to instead of rebuilt would hold four
  // entries.
  ASSERT_EQ(nearby_->GetCount(), 2u);
  ASSERT_EQ(nearby_->End() - nearby_->Begin(), 2);
  // Both at the centre: equal distances keep body-table order.
  EXPECT_STREQ(nearby_->Begin()[0].name.Text(), "Sol");
  EXPECT_EQ(nearby_->Begin()[0].valueKind, 0);
  EXPECT_STREQ(nearby_->Begin()[1].name.Text(), "Unknown") << "the station has no name";
  // Exact in floating point, since the root of 9 + 16 is a whole number.
  EXPECT_EQ(nearby_->Begin()[1].distance, 5.0f);

  // A frame without the ship's system empties the list.
  kilnstar_.system = nullptr;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(nearby_->GetCount(), 0u);
}

}  // namespace
