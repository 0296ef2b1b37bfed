// The station maker of a location: the stations near it (or all of them)
// made once under their own ids, named and placed; a station record in use
// left alone with a log line; the long-wait report's timing, texts and
// telemetry, and its ends.
#include "game/gameflow/location_object_creator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/mining.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

bool gStationsHeld = false;

// One entry for each PlaceInFrameDouble call. placedBody comes with that call, while placementBody
// is what Place had stored by then; it would be 0 if Place had not come first.
struct CreatorPlaced {
  std::string name;
  GameObjectHandle frameObject;
  uint64_t placedBody = 0;
  uint64_t placementBody = 0;
};
std::vector<CreatorPlaced> gPlaced;

// A station: takes its name and placements, and holds its first readiness
// phase (with a reason) while the stations are held.
class CreatorStation final : public ComponentBase,
                             public IShipControl,
                             public IWorldTransform,
                             public IStationPlacement {
 public:
  static constexpr const char* kClassName = "LocationTestStation";
  CreatorStation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IWorldTransform>(registry, this, clearing);
    RegisterInterface<IStationPlacement>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override {
    if (!gStationsHeld) return true;
    // These four letters turn up again, in hexadecimal, in the telemetry text.
    reporter.AddReasonText("Dock");
    return false;
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  void PlaceInFrame(const oMatrix44d&, const oMatrix44&) override {}
  void SetVelocity(const oVector4&) override {}
  void SetFromBody(const oVector4&, const oVector4&, const oMatrix44&, float, int32_t) override {}
  void PlaceInFrameDouble(const GameObjectHandle& frame, const BodyFrameLocation& location) override {
    // Takes the name as it is at this moment, so the test also shows that the station was named
    // before it was placed.
    gPlaced.push_back({shipName.Text(), frame, location.bodyAddress, placementBody});
  }
  // Keeps just the body address; the other arguments play no part in the tests.
  void Place(uint64_t bodyAddress, uint32_t, const oMatrix44d&) override { placementBody = bodyAddress; }
  uint64_t placementBody = 0;
};

// The location's anchor: where the location is.
class CreatorFrame final : public ComponentBase, public IBodyFrameObject {
 public:
  static constexpr const char* kClassName = "LocationTestFrame";
  CreatorFrame(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IBodyFrameObject>(registry, this, clearing);
  }
  // A fixed address with only bit 55 set. The distance functions of these tests ignore the second
  // body they are given, so this value does not decide which stations are in range.
  BodyFrameLocation GetFrameLocation() const override { return location_test::PlaceAt(uint64_t{1} << 55, 0, 0, 0); }
  SystemBodyRef GetBody() const override { return SystemBodyRef(); }
};

class CreatorSessions final : public ComponentBase, public ISessionMap {
 public:
  static constexpr const char* kClassName = "LocationTestSessions";
  CreatorSessions(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISessionMap>(registry, this, clearing);
  }
  // Keeps the handles in the order they come, repeats included, so a station added twice would
  // show.
  void AddObjectToAll(const GameObjectHandle& object) override { added.push_back(object); }
  std::vector<GameObjectHandle> added;
};

struct CreatorTelemetry final : oWeb::ITelemetry {
  void PostEventCode(uint32_t, const oStringA&) override {}
  void PostEvent(const oStringA& name, const oStringA& data) override {
    // Joins name and data with a space, so a single string comparison covers both. Events posted
    // by code are not kept.
    events.push_back(std::string(name.Text()) + " " + data.Text());
  }
  std::vector<std::string> events;
};

struct CreatorFlow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  bool HasDisconnect() const override { return disconnected; }
  // Switched on by a test to act out a disconnect.
  bool disconnected = false;
};

// Observes the object log for as long as it lives. The destructor takes the observer off again,
// because the log holds a plain pointer to this object.
struct CreatorLines {
  CreatorLines() { SetObjectLogObserver(&CreatorLines::Observe, this); }
  ~CreatorLines() { SetObjectLogObserver(nullptr, nullptr); }
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<CreatorLines*>(user)->lines.push_back(line.Text());
  }
  std::vector<std::string> Matching(const std::string& start) const {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      // Compares only the first characters, as many as the wanted start has; a line shorter than
      // that does not match.
      if (line.compare(0, start.size(), start) == 0) found.push_back(line);
    }
    return found;
  }
  std::vector<std::string> lines;
};

// Passed to the component as raw bytes. With the explicit padding the flag is at offset 0 and the
// distance at offset 4, 8 bytes in all, and no byte is left unset.
struct CreatorParams {
  uint8_t spawnAll = 0;
  uint8_t pad[3] = {};
  float spawnDistance = 0.0f;
};

class LocationObjectCreatorTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    gStationsHeld = false;
    gPlaced.clear();
    Prototype("Near", {CreatorStation::kClassName});
    Prototype("Far", {CreatorStation::kClassName});
    Prototype("Spare", {CreatorStation::kClassName});
    Prototype("Part", {});
    Prototype("Sessions", {CreatorSessions::kClassName});
    // The telemetry and the game flow are registered before a creator is made, so they are there
    // from its first frame.
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));

    // A star with three stations: "Near" 1 km away, "Far" 80 km away and
    // one whose first name is empty (its second is "Spare"), 2 km away.
    SystemBody* star = body_factory::MakeStar(nullptr, nullptr, &system_);
    const struct {
      const char* name;
      const char* first;
      const char* second;
      uint64_t id;
      double distance;
    } stations[] = {{"Alpha Port", "Near", "", 0x1111000022220001ull, 1000.0},
                    {"Beta Port", "Far", "Far", 0x1111000022220002ull, 80000.0},
                    {"Gamma Port", "", "Spare", 0x1111000022220003ull, 2000.0}};
    for (const auto& s : stations) {
      StationBody* body = body_factory::MakeStation(nullptr, star, &system_);
      body->name = s.name;
      body->SetFirstText(s.first);
      body->SetSecondText(s.second);
      body->stationId = s.id;
      // The distance is kept beside the body because the function below, and not the body, answers
      // how far away it is.
      bodies_.push_back({body, s.distance});
    }
    system_.SetGenerated(2);
    system_.Link();
    kilnstar_.system = &system_;
    kilnstar_.distance = [this](const BodyReference& a, const BodyReference&) {
      for (const auto& b : bodies_) {
        // The address is asked for at each call instead of being stored, so it is right whatever
        // system_.Link() did to it.
        if (b.body->Address().Value() == a.address) return b.distance;
      }
      // An unknown body counts as far beyond the distances used in the tests.
      return 1e12;
    };
  }
  void TearDown() override {
    kilnstar_.system = nullptr;
    // The function captures this fixture, so it is removed before the base teardown.
    kilnstar_.distance = nullptr;
    // Tests that kill the owner set creator_ to null, which keeps this from reading a component
    // that is gone.
    if (creator_ != nullptr) {
      for (const auto& entry : creator_->Stations()) Keep(entry.station);
    }
    LocationWorld::TearDown();
  }

  LocationObjectCreator* MakeCreator(bool spawnAll, float distance) {
    CreatorParams data;
    data.spawnAll = spawnAll ? 1 : 0;
    data.spawnDistance = distance;
    // Numbers the prototypes "Here1", "Here2" and so on, so a test that makes several creators
    // gives each its own prototype and data.
    const std::string name = "Here" + std::to_string(++owners_);
    auto& here = Prototype(name, {CreatorFrame::kClassName});
    // The creator is added by class key with its parameter block, as the plain Prototype list
    // takes names without data.
    EXPECT_TRUE(here.AddComponentByKey(LocationObjectCreator::kClassKey, &data, sizeof(data)));
    owner_ = Make(name, true);
    creator_ = ComponentOf<LocationObjectCreator>(owner_);
    if (creator_ != nullptr) GameObject::FromHandle(owner_)->GoLive();
    PassesUntil([&] { return owner_.IsLive(); });
    return creator_;
  }
  // A step of 0 still lets the creator scan but adds nothing to its waiting time; a step of 1
  // makes that time count whole seconds.
  void Frame(float dt = 0.016f) {
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  // Gives the object names, which come from the prototypes ("Near"), not the station names ("Alpha
  // Port"). Each listed handle must still lead to an object.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const auto& entry : creator_->Stations())
      names.push_back(GameObject::FromHandle(entry.station)->Name().Text());
    return names;
  }

  ComponentType<LocationObjectCreator> creatorType_{LocationObjectCreator::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                    LocationObjectCreator::kClassKey};
  ComponentType<CreatorStation> stationType_{CreatorStation::kClassName, 8};
  ComponentType<CreatorFrame> frameType_{CreatorFrame::kClassName, 4};
  ComponentType<CreatorSessions> sessionsType_{CreatorSessions::kClassName, 2};
  StarSystem system_{nullptr, SystemRequestRef(), 0};
  struct Placement {
    StationBody* body;
    double distance;
  };
  std::vector<Placement> bodies_;
  CreatorTelemetry telemetry_;
  CreatorFlow flow_;
  GameObjectHandle owner_;
  int owners_ = 0;
  LocationObjectCreator* creator_ = nullptr;
};

TEST_F(LocationObjectCreatorTest, MakesEachStationInRangeOnceUnderItsIdNamedAndPlaced) {
  // At 1500 only "Near" at 1000 is close enough. At 100000 all three are, but "Gamma Port" has no
  // first name, which leaves two. With spawnAll the distance of 0 is ignored and the second names
  // count, so "Alpha Port" drops out and "Gamma Port" comes in as "Spare".
  const struct {
    bool spawnAll;
    float distance;
    std::vector<std::string> made;
  } cases[] = {
      {false, 1500.0f, {"Near"}},           // the empty first name makes nothing, "Far" is out of range
      {false, 100000.0f, {"Far", "Near"}},  // the nameless one is tried every scan and never listed
      {true, 0.0f, {"Far", "Spare"}},       // every station, by its second name ("Alpha Port" has none)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.made.size());
    gPlaced.clear();
    ASSERT_NE(MakeCreator(c.spawnAll, c.distance), nullptr);
    // More than one frame, so that a station made again by a later scan would show in gPlaced.
    for (int i = 0; i < 3; ++i) Frame();
    std::vector<std::string> listed = Listed();
    // Sorted because the order of the list is not what is tested here.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.made);
    ASSERT_EQ(gPlaced.size(), c.made.size()) << "each station is made once";
    for (const auto& entry : creator_->Stations()) {
      const StationBody* body = nullptr;
      // Runs through all bodies and keeps the one whose address matches the entry; null means the
      // entry belongs to no known body.
      for (const auto& b : bodies_) body = b.body->Address().Value() == entry.Address() ? b.body : body;
      ASSERT_NE(body, nullptr);
      // The object's id is the body's station id, such as 0x1111000022220001 for "Near".
      EXPECT_EQ(entry.station.GetId(), body->stationId);
      EXPECT_EQ(entry.station.GetState(), NetObjectRecord::kLive);
      const CreatorPlaced* placed = nullptr;
      for (const CreatorPlaced& p : gPlaced) placed = p.placedBody == entry.Address() ? &p : placed;
      ASSERT_NE(placed, nullptr);
      EXPECT_EQ(placed->name, body->name.Text());
      EXPECT_EQ(placed->frameObject, owner_);
      EXPECT_EQ(placed->placementBody, entry.Address()) << "placed by its body first";
    }
    EXPECT_TRUE(creator_->AllLive());

    // A station that dies leaves the list and is made again.
    const GameObjectHandle first = creator_->Stations()[0].station;
    first.KillObject(0);
    // The first loop waits for the count to fall and the second for it to come back, for instance
    // 1, 0, 1. Each stops as soon as it has seen its change or after five frames.
    for (int i = 0; i < 5 && creator_->Stations().Count() == c.made.size(); ++i) Frame();
    for (int i = 0; i < 5 && creator_->Stations().Count() < c.made.size(); ++i) Frame();
    EXPECT_EQ(creator_->Stations().Count(), c.made.size());

    // The next case makes stations under the same ids, so the old ones must be gone; a record
    // still in use would be left alone and nothing made.
    for (const auto& entry : creator_->Stations()) entry.station.KillObject(0);
    owner_.KillObject(0);
    PassesUntil([&] { return !owner_.IsSet() || owner_.GetState() <= NetObjectRecord::kNoObject; });
    for (int i = 0; i < 5; ++i) Frame();
    // The component went with its owner, and TearDown must not read it.
    creator_ = nullptr;
  }
}

TEST_F(LocationObjectCreatorTest, ARecordInUseIsLoggedAndLeftAlone) {
  CreatorLines log;
  // Takes the id of "Near" for an unrelated object before the creator makes its first scan.
  const GameObjectHandle taken =
      factory_->CreateObjectWithId("Part", ObjectId(bodies_[0].body->stationId), GameObjectHandle());
  ASSERT_TRUE(taken.IsSet());
  Keep(taken);
  ASSERT_NE(MakeCreator(false, 1500.0f), nullptr);
  Frame();
  EXPECT_TRUE(creator_->Stations().IsEmpty());
  const auto lines = log.Matching("Space station is in an unexpected state");
  // Stops the test here if nothing was logged, as the next line reads the first entry.
  ASSERT_FALSE(lines.empty());
  // The number in brackets is the state the record was found in.
  EXPECT_EQ(lines[0], "Space station is in an unexpected state (2)");
  EXPECT_TRUE(gPlaced.empty());
}

TEST_F(LocationObjectCreatorTest, TheLongWaitIsReportedPastTheThresholdThenEveryThreeSeconds) {
  const struct {
    float threshold;  // 0: the default
    std::vector<int> reports;
    std::vector<int> telemetry;
  } cases[] = {
      {0.0f, {31, 33, 36, 39}, {31, 33, 36, 39}},  // whole seconds land on each 3 s mark
      {10.0f, {11, 13, 16, 19}, {16, 19}},         // no telemetry before 15 s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    // A new log for each case, so that lines from the case before are not counted.
    CreatorLines log;
    telemetry_.events.clear();
    gStationsHeld = true;
    ASSERT_NE(MakeCreator(false, 1500.0f), nullptr);
    if (c.threshold > 0.0f) creator_->SetWaitThreshold(c.threshold);
    // Makes the station without adding waiting time, so the one-second frames below count from
    // exactly 0.
    Frame(0.0f);
    ASSERT_EQ(creator_->Stations().Count(), 1u);
    const GameObjectHandle station = creator_->Stations()[0].station;
    // A child of the station with its go-live flag off. It appears in the telemetry but is not
    // counted among the listed objects in the log line.
    const GameObjectHandle part = Make("Part", false, station);
    part.SetGoLiveFlag(false);
    EXPECT_TRUE(creator_->Waiting());
    EXPECT_FALSE(creator_->AllLive());

    std::vector<int> reports, posted;
    // Notes each second in which the number of lines or events grew. Reports start once the
    // threshold is passed, not when it is reached, and then come at 3 s steps from it: with 10
    // that is 11, then 13, 16 and 19. The telemetry skips 11 and 13, which are below 15 s, and
    // starts at 16.
    for (int second = 1; second <= c.reports.back(); ++second) {
      const size_t lines = log.Matching("Took over").size();
      const size_t events = telemetry_.events.size();
      Frame(1.0f);
      if (log.Matching("Took over").size() > lines) reports.push_back(second);
      if (telemetry_.events.size() > events) posted.push_back(second);
    }
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(posted, c.telemetry);

    // The log text names the threshold and not the time waited, so it is the same in each report;
    // std::to_string writes it as "30.000000".
    const float threshold = c.threshold > 0.0f ? c.threshold : 30.0f;
    const std::string expected = std::string("Took over ") + std::to_string(threshold) +
                                 " seconds waiting for\n[ 1 ] Shared Objects that still are not live\n " +
                                 station.GetName().Text() + "\nCarrying on bravely in the hope that nothing breaks";
    EXPECT_EQ(log.Matching("Took over").back(), expected);
    ASSERT_FALSE(telemetry_.events.empty());
    // "Dock" in hexadecimal; the child has no reason text to show.
    char time[32];
    // The telemetry, unlike the log line, carries the time waited: "time=39.00" in the default
    // case and "time=19.00" in the other.
    std::snprintf(time, sizeof time, "time=%.2f", static_cast<double>(c.reports.back()));
    // The station's fields start with its name and the child's with both names, "Near_Part". The
    // child shows 0 where the station shows 1, as its go-live flag was turned off above.
    EXPECT_EQ(telemetry_.events.back(), std::string("EnterLocCreateLocObjectsDelay ") + time +
                                            "&Nearstate=5&NearGLWR=1&Neardelays=" + "446F636B" +
                                            "&Near_PartState=2&Near_PartGLWR=0");

    // Released first so that the flag does not hold the stations of the next case before that case
    // sets it.
    gStationsHeld = false;
    for (const auto& entry : creator_->Stations()) entry.station.KillObject(0);
    owner_.KillObject(0);
    PassesUntil([&] { return owner_.GetState() <= NetObjectRecord::kNoObject; });
    for (int i = 0; i < 5; ++i) Frame(0.0f);
    creator_ = nullptr;
  }
}

TEST_F(LocationObjectCreatorTest, TheWaitEndsQuietlyWhenAllAreLiveOrOnADisconnect) {
  CreatorLines log;
  gStationsHeld = true;
  ASSERT_NE(MakeCreator(false, 1500.0f), nullptr);
  Frame(0.0f);
  ASSERT_TRUE(creator_->Waiting());
  gStationsHeld = false;
  // Adds up to exactly 30 s, the default threshold, which is not yet past it.
  for (int second = 1; second <= 30; ++second) Frame(1.0f);
  EXPECT_TRUE(creator_->AllLive());
  EXPECT_TRUE(creator_->Waiting()) << "the wait stays until its first check past the threshold";
  // The 31st second brings the first check. All stations are live by then, so the wait ends with
  // no log line and no event.
  Frame(1.0f);
  EXPECT_FALSE(creator_->Waiting());
  EXPECT_TRUE(log.Matching("Took over").empty());
  EXPECT_TRUE(telemetry_.events.empty());

  // A new station starts a new wait; a disconnect drops the list.
  gStationsHeld = true;
  // Puts each station at 10, so "Far" comes into range beside "Near"; "Gamma Port" still has no
  // first name and stays out.
  kilnstar_.distance = [](const BodyReference&, const BodyReference&) { return 10.0; };
  Frame(0.0f);
  ASSERT_TRUE(creator_->Waiting());
  // The new wait starts from zero and does not carry on from the 31 s of the first.
  EXPECT_EQ(creator_->WaitedTime(), 0.0f);
  // Collected and kept before the disconnect empties the list, since TearDown finds only stations
  // that are still in it.
  oArray<GameObjectHandle> made;
  creator_->CollectHandles(&made);
  for (const GameObjectHandle& handle : made) Keep(handle);
  flow_.disconnected = true;
  // One frame is enough for the creator to see the disconnect; it drops the wait and the list
  // though a station is still held.
  Frame(1.0f);
  EXPECT_FALSE(creator_->Waiting());
  EXPECT_TRUE(creator_->Stations().IsEmpty());
  EXPECT_TRUE(log.Matching("Took over").empty());
}

TEST_F(LocationObjectCreatorTest, TheSessionMapGetsEveryListedStationAndEachNewOne) {
  ASSERT_NE(MakeCreator(false, 1500.0f), nullptr);
  Frame();
  ASSERT_EQ(creator_->Stations().Count(), 1u);
  const GameObjectHandle sessions = Make("Sessions", true);
  GameObject::FromHandle(sessions)->GoLive();
  creator_->SetSessionMap(sessions);
  auto* map = ComponentOf<CreatorSessions>(sessions);
  ASSERT_NE(map, nullptr);
  // No frame has run since SetSessionMap, so the station already listed was passed on by that
  // call.
  ASSERT_EQ(map->added.size(), 1u);
  EXPECT_EQ(map->added[0], creator_->Stations()[0].station);

  kilnstar_.distance = [](const BodyReference&, const BodyReference&) { return 10.0; };
  Frame();
  ASSERT_EQ(creator_->Stations().Count(), 2u);
  // Two in all: the second scan adds just the new station and does not hand over the first one
  // again.
  ASSERT_EQ(map->added.size(), 2u);
  EXPECT_EQ(map->added[1], creator_->Stations()[1].station);
  oArray<GameObjectHandle> handles;
  creator_->CollectHandles(&handles);
  ASSERT_EQ(handles.Count(), 2u);
  // CollectHandles follows the order of the list, so the new station comes last.
  EXPECT_EQ(handles[1], creator_->Stations()[1].station);
}

}  // namespace
