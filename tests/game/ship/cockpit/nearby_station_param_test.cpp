// The nearby-station parameter over live station objects: the nearest
// station's handle in the named parameter (the first of two at the same
// distance, a station without a location passed over), no follow without
// the flag, and the follow copying the station's transform each frame
// until the station goes.
#include "game/ship/cockpit/nearby_station_param.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/location_interface.h"
#include "game/gameflow/space_location_registry.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/arena_data_block.h"

namespace nearby_station_param_test {
namespace {

// A live component whose only state is a position, so that a test can place and move a station at
// will.
class Station final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "NearbyParamTestStation";
  Station(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // No rotation; the position goes into the fourth row, which is where Place reads it back.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->Row(3) = at;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // Public so that a test can move the station while it is live; the next GetTransform call sees
  // the change.
  oVector4 at = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

// The owner's place and what its location control was told.
class Place final : public ILocation, public ILocationControl {
 public:
  // The owner stands at the origin, so a station's distance is simply the size of its x.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->Row(3) = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  // Keeps one text per call: the x position, the frame time and the smoothing flag. std::to_string
  // writes six decimals, so x = 40 becomes "40.000000".
  void SetTransformAndSmooth(const oMatrix44& transform, float frameTime, bool smoothing) override {
    placed.push_back(std::to_string(transform.Row(3).x()) + " " + std::to_string(frameTime) + " " +
                     (smoothing ? "1" : "0"));
  }
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }
  std::vector<std::string> placed;
};

// Only the station list has content; ships and tracked objects are answered as empty, and the
// calls that add or remove do nothing.
class Registry final : public ISpaceLocationRegistry {
 public:
  void AddShip(GameObject*) override {}
  void RemoveShip(GameObject*) override {}
  SpaceObjectEntry* const* ShipsBegin() const override { return nullptr; }
  SpaceObjectEntry* const* ShipsEnd() const override { return nullptr; }
  void AddStation(GameObject*) override {}
  void RemoveStation(GameObject*) override {}
  // Begin and End point straight into the vector, so a call to List makes an earlier pair
  // unusable. With nothing listed the two are equal and the range is empty.
  SpaceObjectEntry* const* StationsBegin() const override { return listed.data(); }
  SpaceObjectEntry* const* StationsEnd() const override { return listed.data() + listed.size(); }
  void QueueJob(JobDescriptor*) override {}
  void AddTrackedObject(const GameObjectHandle&) override {}
  void RemoveTrackedObject(const GameObjectHandle&) override {}
  const GameObjectHandle* TrackedBegin() const override { return nullptr; }
  const GameObjectHandle* TrackedEnd() const override { return nullptr; }
  uint32_t TrackedCount() const override { return 0; }
  bool IsNearestOtherShip(const GameObjectHandle&) const override { return false; }
  bool IsAmongNearestShips(const GameObjectHandle&) const override { return false; }
  int32_t CountShips(uint32_t, uint32_t) const override { return 0; }
  // A station entry; without a location when `located` is false.
  void List(const GameObjectHandle& station, bool located = true) {
    // The location pointer is taken once, here, and is not refreshed, so the entry must be dropped
    // before its station is killed.
    entries.push_back(std::make_unique<SpaceObjectEntry>(
        SpaceObjectEntry{nullptr, station, located ? station.GetInterface<ILocation>() : nullptr, nullptr, nullptr}));
    listed.push_back(entries.back().get());
  }
  // Owns the entries. Each has its own allocation, so the pointers in listed stay good when this
  // vector grows.
  std::vector<std::unique_ptr<SpaceObjectEntry>> entries;
  std::vector<SpaceObjectEntry*> listed;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Stands in for the activity's surroundings. Setting a member to null makes that interface look
  // absent, which is how a test takes the registry away.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ISpaceLocationRegistry>()) return registry;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    // Place has two bases at different addresses, and the caller gets a void pointer. Each must be
    // cast to the base asked for first; returning place itself would give the wrong address for
    // the second one.
    if (id == InterfaceIdFor<ILocation>()) return static_cast<ILocation*>(place);
    if (id == InterfaceIdFor<ILocationControl>()) return static_cast<ILocationControl*>(place);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  Registry* registry = nullptr;
  GenericParamTable* params = nullptr;
  Place* place = nullptr;
  ActivityDataSpan span;
};

// Ties the doubles together: the activity is made from a block of words, finds the registry,
// parameters and place through owner_, and leaves its results in params_ and place_.
class NearbyStationTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the parameters' names
    data_ = std::make_unique<ArenaDataBlock>();
    // The owner only points at the fixture's members, which outlive the activities that the tests
    // create and destroy.
    owner_.registry = &registry_;
    owner_.params = &params_;
    owner_.place = &place_;
    owner_.span = data_->Span();
  }
  void TearDown() override {
    // The entries hold handles and raw location pointers into the stations, so they go before the
    // world that keeps those alive.
    registry_.entries.clear();
    registry_.listed.clear();
    const GenericParamTable empty;
    params_.Assign(empty);  // the names go before the symbol table does
    oSymbolTable::ReleaseGlobal();
    data_.reset();
    ShipCockpitModule::ShutDown();
    ShipWorld::TearDown();
  }
  GameObjectHandle MakeStation(float x) {
    ObjectPrototype& prototype = NewPrototype(Station::kClassName);
    EXPECT_TRUE(prototype.AddComponent(oStringA(Station::kClassName)));
    const GameObjectHandle station = MakeLive(prototype);
    // The cast down is valid because the prototype has Station as its only component, so no other
    // class can have supplied the location.
    static_cast<Station*>(station.GetInterface<ILocation>())->at = oVector4(x, 0.0f, 0.0f, 1.0f);
    return station;
  }
  // The activity's data is three words: the class key, the parameter's name and the follow flag.
  // The caller has to stop and destroy the result.
  Activity* Make(uint32_t follow) {
    ActivityFactory* factory = FindActivityFactory(SetGenericParamFromNearbyStation::kClassKey);
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    const uint32_t* block = data_->Words({SetGenericParamFromNearbyStation::kClassKey, data_->Text("Station"), follow});
    return factory->Create(&owner_, block, 3);
  }
  // Looking the parameter up may insert it, so a parameter never chosen is told by an unset handle
  // and not by a missing one.
  GameObjectHandle Chosen() {
    const GameObjectHandle* chosen = params_.GetOrInsertHandle("Station");
    return chosen != nullptr ? *chosen : GameObjectHandle();
  }

  ComponentType<Station> stationType_{Station::kClassName, 8};
  std::unique_ptr<ArenaDataBlock> data_;
  Registry registry_;
  GenericParamTable params_;
  Place place_;
  Owner owner_;
};

// The distances are 500, 200 and 200, with an entry at 1 that has no location. That entry would
// win if it were counted. The farthest is listed first, so taking the head of the list fails as
// well.
TEST_F(NearbyStationTest, TheNearestStationGoesIntoTheParameterTheFirstOfEqualOnes) {
  const GameObjectHandle far = MakeStation(500.0f);
  const GameObjectHandle unplaced = MakeStation(1.0f);
  // A negative x shows that distance counts and not the coordinate. It ties with the next station
  // and must win by being listed earlier.
  const GameObjectHandle first = MakeStation(-200.0f);
  const GameObjectHandle second = MakeStation(200.0f);
  registry_.List(far);
  registry_.List(unplaced, false);  // no location: passed over
  registry_.List(first);
  registry_.List(second);
  Activity* activity = Make(0);
  ASSERT_NE(activity, nullptr);
  EXPECT_STREQ(activity->TypeName(), "SetGenericParamFromNearbyStation");
  activity->StartAll();
  EXPECT_EQ(Chosen(), first);
  auto* chooser = static_cast<SetGenericParamFromNearbyStation*>(activity);
  EXPECT_FALSE(chooser->Following()) << "no follow without the flag";
  float dt = 1.0f / 60.0f;
  // Runs the frame subscribers by hand; a follow started by mistake would leave a line in placed.
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(place_.placed.empty());
  activity->StopAll();
  activity->Destroy();
}

TEST_F(NearbyStationTest, FollowKeepsTheOwnerAtTheStationUntilItGoes) {
  const GameObjectHandle station = MakeStation(40.0f);
  registry_.List(station);
  Activity* activity = Make(1);
  ASSERT_NE(activity, nullptr);
  activity->StartAll();
  auto* chooser = static_cast<SetGenericParamFromNearbyStation*>(activity);
  EXPECT_TRUE(chooser->Following());
  // False means that the follow goes on.
  EXPECT_FALSE(chooser->FollowStation(0.1f));
  static_cast<Station*>(station.GetInterface<ILocation>())->at = oVector4(41.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(chooser->FollowStation(0.1f));
  // The second entry shows that the transform is read anew on each call. The frame time handed to
  // the location control is -1 and not the 0.1 passed in, with smoothing on.
  EXPECT_EQ(place_.placed, (std::vector<std::string>{"40.000000 -1.000000 1", "41.000000 -1.000000 1"}));

  // Emptied before the kill because the entry points into the station. The follow must then notice
  // the loss from the station itself, not from the list.
  registry_.entries.clear();
  registry_.listed.clear();
  // KillObject is called on a copy because the handle here is const.
  GameObjectHandle(station).KillObject(0);
  // The kill takes effect over later passes, so this waits for the state to drop, within a bound
  // of 50.
  PassUntil([&] { return station.GetState() < NetObjectRecord::kAwaitingReadyToGoLive; }, 50);
  EXPECT_TRUE(chooser->FollowStation(0.1f)) << "the station is gone";
  // The call that reported the loss must not have placed the owner again.
  EXPECT_EQ(place_.placed.size(), 2u);
  activity->StopAll();
  activity->Destroy();
}

// Without the registry or a place nothing is chosen.
TEST_F(NearbyStationTest, NothingIsChosenWithoutTheRegistry) {
  // The station is listed and the place is still there, so the missing registry is the only thing
  // that can prevent a choice.
  registry_.List(MakeStation(10.0f));
  owner_.registry = nullptr;
  Activity* activity = Make(1);
  ASSERT_NE(activity, nullptr);
  activity->StartAll();
  EXPECT_FALSE(Chosen().IsSet());
  EXPECT_FALSE(static_cast<SetGenericParamFromNearbyStation*>(activity)->Following());
  activity->StopAll();
  activity->Destroy();
}

}  // namespace
}  // namespace nearby_station_param_test
