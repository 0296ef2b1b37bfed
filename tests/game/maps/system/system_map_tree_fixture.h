// A small system built in the test: bodies with fake render objects, a
// host that answers survey records (every level unless set), player ships,
// missions and resource lists, and records the models and connectors the
// tree makes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_value.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/audio/system_map_audio.h"
#include "game/maps/system/system_map_connectors.h"
#include "game/maps/system/system_map_nodes.h"
#include "src/core/text/symbol.h"

namespace system_map_test {
using namespace system_map;  // NOLINT: the fixture serves the system map's tests

struct FakeBodyObject final : ISystemMapBodyObject {
  float radius = 0.0f;
  bool ready = true;
  int afterLayout = 0;
  int shown = 0;
  // The transform starts as the identity, so this flag tells a body that was placed at the
  // identity from one that was never placed.
  bool placed = false;
  bool visible = false;
  oMatrix44 transform = oMatrix44::Identity();

  float Radius() const override { return radius; }
  bool IsReady() override { return ready; }
  void AfterLayout() override { ++afterLayout; }
  void OnShow() override { ++shown; }
  void SetTransform(const oMatrix44& t) override {
    transform = t;
    placed = true;
  }
  void SetVisible(bool v) override { visible = v; }
};

struct FakeModel final : IMapModel {
  MapModelKind kind;
  float radius = 0.0f;  // its node's, when it was made
  // What HasInstance answers; a test clears it to play a model that has no instance.
  bool instance = true;
  oMatrix44 own = oMatrix44::Identity();
  explicit FakeModel(MapModelKind k) : kind(k) {}
  bool HasInstance() const override { return instance; }
  void SetOwnTransform(const oMatrix44& t) override { own = t; }
};

struct FakeAudio final : IAudioSystemMap {
  // One string for each selection, in the order they came; PlayA to PlayD leave no entry.
  std::vector<std::string> calls;
  bool IsReady() const override { return true; }
  void PlayA() override {}
  void PlayB() override {}
  void PlayC() override {}
  void PlayD() override {}
  // The five codes follow the key in a fixed order: key 7 with class 1, codeA 2, atmosphere 3,
  // codeB 4 and volcanism 5 is logged as "body 7 1,2,3,4,5".
  void SelectBody(int32_t key, const PlanetAudioKey& k) override {
    calls.push_back("body " + std::to_string(key) + " " + std::to_string(k.classCode) + "," + std::to_string(k.codeA) +
                    "," + std::to_string(k.atmosphere) + "," + std::to_string(k.codeB) + "," +
                    std::to_string(k.volcanism));
  }
  void SelectRing(int32_t key, uint32_t ringClass) override {
    calls.push_back("ring " + std::to_string(key) + " " + std::to_string(ringClass));
  }
  void SelectStation(int32_t key) override { calls.push_back("station " + std::to_string(key)); }
  void SelectStar(int32_t key) override { calls.push_back("star " + std::to_string(key)); }
};

// The host of a small system built in the test: bodies own their render
// objects by pointer; survey records default to every level.
class FakeHost final : public ISystemMapNodeHost {
 public:
  // Keyed by the body's address. Map entries don't move when others are added, so a pointer from
  // FindBody holds until its entry is erased, as Reset does.
  std::map<const SystemBody*, FakeBodyObject> objects;
  std::map<const SystemBody*, SurveyLevels> surveys;
  // Borrowed pointers: the unique_ptr that CreateModel returns owns the model, so an entry is good
  // only while whoever took the model keeps it.
  std::vector<FakeModel*> models;
  MapLineSources lines;
  std::vector<PlayerShipRecord> ships;
  uint64_t activeShip = 0;
  // When false, PlayerShips answers false and leaves both of its outputs as they were.
  bool livePlayer = true;
  std::vector<uint64_t> missions;
  std::map<std::string, std::vector<oStringA>> lists;
  FakeAudio audio;
  SystemMapFacts facts;

  ISystemMapBodyObject* FindBody(const SystemBody& body) override {
    auto it = objects.find(&body);
    return it == objects.end() ? nullptr : &it->second;
  }
  SurveyLevels SurveyRecord(const SystemBody& body) override {
    auto it = surveys.find(&body);
    return it == surveys.end() ? SurveyLevels::All() : it->second;
  }
  std::unique_ptr<IMapModel> CreateModel(MapModelKind kind, const SystemMapNode& node) override {
    // The map's scene sizes the model by its node, which is whole by now.
    auto model = std::make_unique<FakeModel>(kind);
    model->radius = node.Radius(false);
    models.push_back(model.get());
    return model;
  }
  void AddConnector(std::unique_ptr<MapConnector> connector) override { lines.Add(std::move(connector)); }
  bool PlayerShips(std::vector<PlayerShipRecord>& records, uint64_t& active) override {
    if (!livePlayer) return false;
    records = ships;
    active = activeShip;
    return true;
  }
  // Every place gets the same missions, whatever its name.
  std::vector<uint64_t> MissionsAt(const oStringA& name) override {
    (void)name;
    return missions;
  }
  // A name that was never filled in answers an empty list, because the lookup adds an empty entry
  // for it.
  std::vector<oStringA> ResourceList(const char* name) override { return lists[name]; }
  // A camera looking down on the plane: one unit is 1000 pixels, from
  // (100, 100); nothing lies behind it.
  bool ProjectToScreen(const oVector4& p, float& x, float& y) override {
    // The plane is x and z, and the height y plays no part: a point at x 0.5 and z 0.2 lands on
    // pixel (600, 300).
    x = 100.0f + 1000.0f * p.x();
    y = 100.0f + 1000.0f * p.z();
    return true;
  }
  IAudioSystemMap* Audio() override { return &audio; }
  const SystemMapFacts& Facts() override { return facts; }
  SystemMapServerView ServerView() override { return {}; }
};

class SystemMapNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
    StartClassTables();
  }
  void TearDown() override {
    // The tree and the bodies go first, while the class tables, the value pool and the symbol
    // table are still up; those then stop in the reverse of the order in which SetUp started them.
    Reset();
    StopClassTables();
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // Drops the tree, the bodies (children first) and what the host holds.
  void Reset() {
    // The nodes point at bodies, so the tree goes before them.
    root_.reset();
    // A body takes its parent when it is made, so bodies_ lists each parent before its children
    // and the backward walk deletes the children first.
    for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it) delete *it;
    bodies_.clear();
    host_.objects.clear();
    host_.surveys.clear();
    host_.models.clear();
    host_.lines = MapLineSources();
    host_.ships.clear();
    host_.activeShip = 0;
    host_.livePlayer = true;
    host_.missions.clear();
    host_.lists.clear();
    // The host's facts and the bounds in min_ and max_ are not put back, so a test that changes
    // the facts and then calls this midway keeps its changes.
    host_.audio.calls.clear();
  }

  // Bodies with a render object of the given radius (negative: none).
  StarBody* Star(SystemBody* parent, float radius) {
    auto* star = new StarBody(nullptr, parent, nullptr);
    bodies_.push_back(star);
    // A radius of zero still makes a render object; only a negative one leaves FindBody answering
    // null for this star.
    if (radius >= 0.0f) host_.objects[star].radius = radius;
    return star;
  }
  PlanetBody* Planet(SystemBody* parent, float radius, const char* name = "P") {
    auto* planet = new PlanetBody(nullptr, parent, nullptr);
    planet->name = name;
    bodies_.push_back(planet);
    if (radius >= 0.0f) host_.objects[planet].radius = radius;
    return planet;
  }
  // Gets no render object, so FindBody answers null for it unless the test adds one to
  // host_.objects. The same goes for rings and stations.
  PairCentreBody* Pair(SystemBody* parent) {
    auto* pair = new PairCentreBody(SystemBody::kUnassignedId, parent, nullptr);
    bodies_.push_back(pair);
    return pair;
  }
  RingBody* Ring(SystemBody* parent, uint32_t kind) {
    auto* ring = new RingBody(kind, nullptr, parent, nullptr, 1.0, 2.0, 0.1);
    bodies_.push_back(ring);
    return ring;
  }
  StationBody* Station(SystemBody* parent, const char* type) {
    auto* station = new StationBody(nullptr, parent, nullptr);
    station->typeName = type;
    // Every station has this id and the name below, so a test with two of them must tell them
    // apart by body pointer or set its own values.
    station->stationId = 77;
    station->name = "Dock";
    bodies_.push_back(station);
    return station;
  }

  // Keeps the tree in root_ and its laid-out bounds in min_ and max_. A second call replaces the
  // tree, after which nodes returned earlier are gone.
  SystemMapNode& Build(SystemBody* primary) {
    root_ = SystemMapNode::CreateRoot(primary, host_);
    EXPECT_NE(root_, nullptr);
    LayOutTree(*root_, min_, max_);
    return *root_;
  }
  // Needs a tree from Build. The walk doesn't stop at a match, so if several nodes share a body
  // the last one visited is returned; a body without a node gives null.
  SystemMapNode* NodeOf(const SystemBody* body) {
    SystemMapNode* found = nullptr;
    root_->Walk([&](SystemMapNode& node) {
      if (node.Body() == body) found = &node;
    });
    return found;
  }

  // Declared before root_, so it is destroyed after the tree that was built with a reference to
  // it.
  FakeHost host_;
  std::vector<SystemBody*> bodies_;
  std::unique_ptr<SystemMapNode> root_;
  float min_[2] = {};
  float max_[2] = {};
};

}  // namespace system_map_test
