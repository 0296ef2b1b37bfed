#include "game/maps/system/system_map_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/maps/system/system_map_connectors.h"
#include "system_map_tree_fixture.h"

namespace system_map_test {
namespace {

TEST_F(SystemMapNodesTest, PlanetsRunAlongARowRightOfTheStar) {
  StarBody* star = Star(nullptr, 0.3f);
  PlanetBody* p1 = Planet(star, 0.1f);
  PlanetBody* p2 = Planet(star, 0.05f);
  SystemMapNode& root = Build(star);

  EXPECT_FLOAT_EQ(root.Column(), 0.0f);
  EXPECT_FLOAT_EQ(root.Row(), -0.5f);
  EXPECT_FALSE(root.Horizontal());
  const SystemMapNode* n1 = NodeOf(p1);
  const SystemMapNode* n2 = NodeOf(p2);
  EXPECT_FLOAT_EQ(n1->Column(), 0.6f);
  EXPECT_FLOAT_EQ(n2->Column(), 0.95f);
  EXPECT_FLOAT_EQ(n1->Row(), -0.5f);
  EXPECT_FLOAT_EQ(n2->Row(), -0.5f);
  EXPECT_TRUE(n1->Horizontal());

  // Positions relative to the root in the horizontal plane; the bounds
  // cover each node's scaled radius.
  EXPECT_FLOAT_EQ(n2->Position().x(), 0.95f);
  EXPECT_FLOAT_EQ(n2->Position().z(), 0.0f);
  EXPECT_FLOAT_EQ(max_[0], 1.0f);
  EXPECT_FLOAT_EQ(min_[0], -0.3f);
  EXPECT_FLOAT_EQ(max_[1], 0.3f);
  EXPECT_FLOAT_EQ(min_[1], -0.3f);

  // Every render object is placed at its node, tilted and shown, once laid
  // out.
  for (const SystemBody* body : {static_cast<const SystemBody*>(star), static_cast<const SystemBody*>(p2)}) {
    const FakeBodyObject& object = host_.objects[body];
    EXPECT_TRUE(object.placed && object.visible);
    EXPECT_EQ(object.afterLayout, 1);
  }
  const oMatrix44& placed = host_.objects[p2].transform;
  EXPECT_FLOAT_EQ(placed.translation.x(), 0.95f);
  // The Y axis tilted 20 degrees about X keeps its length and leaves the
  // vertical by 20 degrees.
  EXPECT_NEAR(placed.rows[1].y(), std::cos(0.34906584f), 1e-6);
  EXPECT_NEAR(std::hypot(std::hypot(placed.rows[0].x(), placed.rows[0].y()), placed.rows[0].z()), 1.0, 1e-6);
}

TEST_F(SystemMapNodesTest, MoonsWidenAPlanetsBlockOnlyWhenTheyReachFurther) {
  struct Case {
    float moon;
    float nextColumn;
    float moonRow;
  };
  for (const Case& c : {Case{0.05f, 0.95f, -0.85f}, Case{0.15f, 1.0f, -0.95f}}) {
    SCOPED_TRACE(c.moon);
    Reset();
    StarBody* star = Star(nullptr, 0.3f);
    PlanetBody* p1 = Planet(star, 0.1f);
    PlanetBody* moon = Planet(p1, c.moon);
    PlanetBody* p2 = Planet(star, 0.05f);
    Build(star);
    EXPECT_FLOAT_EQ(NodeOf(moon)->Column(), 0.6f);
    EXPECT_FLOAT_EQ(NodeOf(moon)->Row(), c.moonRow);
    EXPECT_FALSE(NodeOf(moon)->Horizontal());
    EXPECT_FLOAT_EQ(NodeOf(p2)->Column(), c.nextColumn);
  }
}

TEST_F(SystemMapNodesTest, AGroupReservesItsOwnPointBetweenItsMembers) {
  struct Case {
    float hanging;  // radius of a planet hanging from the group (0: none)
    float groupRow;
    float secondRow;
  };
  for (const Case& c : {Case{0.0f, -0.85f, -1.1f}, Case{0.1f, -0.9f, -1.2f}}) {
    SCOPED_TRACE(c.hanging);
    Reset();
    PairCentreBody* pair = Pair(nullptr);
    StarBody* a = Star(pair, 0.3f);
    StarBody* b = Star(pair, 0.2f);
    if (c.hanging > 0.0f) Planet(pair, c.hanging);
    SystemMapNode& root = Build(pair);
    EXPECT_FLOAT_EQ(NodeOf(a)->Row(), -0.5f);
    EXPECT_FLOAT_EQ(root.Row(), c.groupRow);
    EXPECT_FLOAT_EQ(NodeOf(b)->Row(), c.secondRow);
    EXPECT_EQ(root.GroupDepth(), 1u);
    EXPECT_EQ(root.EndNode(false), NodeOf(a));
    EXPECT_EQ(root.EndNode(true), NodeOf(b));
    EXPECT_FLOAT_EQ(root.Radius(false), 0.3f);
  }
}

TEST_F(SystemMapNodesTest, TheTreeTakesTheBodiesTheMapShows) {
  StarBody* star = Star(nullptr, 0.3f);
  PlanetBody* ringed = Planet(star, 0.1f);
  RingBody* ring = Ring(ringed, kBodyRing);
  host_.objects[ring].radius = 0.2f;
  RingBody* belt = Ring(star, kBodyBelt);
  PlanetBody* unrendered = Planet(star, -1.0f);
  bodies_.push_back(new Kind5Body(nullptr, star, nullptr));
  SystemMapNode& root = Build(star);

  ASSERT_EQ(root.Children().size(), 2u);  // the ringed planet and the belt
  EXPECT_EQ(NodeOf(unrendered), nullptr);
  EXPECT_EQ(root.RingBodies(), std::vector<SystemBody*>{belt});
  const auto* planet = static_cast<const SystemMapBodyNode*>(NodeOf(ringed));
  EXPECT_EQ(planet->RingBodies(), std::vector<SystemBody*>{ring});
  ASSERT_EQ(planet->RingRenderObjects().size(), 1u);
  EXPECT_FLOAT_EQ(planet->Radius(false), 0.1f);
  EXPECT_FLOAT_EQ(planet->Radius(true), 0.2f);  // doubled along a row with rings
  EXPECT_TRUE(host_.objects[ring].visible);
  const SystemMapNode* beltNode = NodeOf(belt);
  EXPECT_FLOAT_EQ(beltNode->DisplayScale(), 0.5f);
  EXPECT_EQ(beltNode->HeaderType(), 4);
  ASSERT_EQ(host_.models.size(), 1u);
  EXPECT_EQ(host_.models[0]->kind, MapModelKind::kAsteroidMiniature);
  EXPECT_FLOAT_EQ(host_.models[0]->radius, 0.6f) << "made by the belt node itself";

  // A primary of another kind has no tree.
  EXPECT_EQ(SystemMapNode::CreateRoot(ringed, host_), nullptr);
}

TEST_F(SystemMapNodesTest, SurveyLevelsDecideWhatAPlanetShows) {
  struct Case {
    SurveyLevels record;
    bool known;
    bool ready;
    bool ownModelShown;
    bool unknownModel;
    const char* name;
  };
  const Case cases[] = {
      {SurveyLevels::All(), true, true, true, false, "Tarn"},
      {SurveyLevels::Levels(1), true, true, true, false, kNotScannedName},
      {SurveyLevels::Levels(2), true, true, false, true, "Tarn"},
      {SurveyLevels::Levels(0), false, true, false, false, kNotScannedName},
      {SurveyLevels::None(), false, false, false, false, kNotScannedName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.mask + 10 * c.record.present);
    Reset();
    StarBody* star = Star(nullptr, 0.3f);
    PlanetBody* planet = Planet(star, 0.1f, "Tarn");
    RingBody* ring = Ring(planet, kBodyRing);
    host_.objects[ring].radius = 0.1f;
    host_.surveys[planet] = c.record;
    Build(star);
    SystemMapNode* node = NodeOf(planet);
    node->PrepareShow();
    EXPECT_EQ(node->IsKnown(), c.known);
    EXPECT_EQ(node->IsReady(), c.ready);
    EXPECT_EQ(host_.objects[planet].visible, c.ownModelShown);
    EXPECT_EQ(host_.objects[ring].visible, c.ownModelShown);
    EXPECT_EQ(static_cast<const SystemMapPlanetNode*>(node)->UnknownPlanetModel() != nullptr, c.unknownModel);
    EXPECT_STREQ(node->GetName().Text(), c.name);
    // An unsurveyed body attaches at its own centre.
    const float x = node->AttachmentPoint(true, true).x();
    EXPECT_FLOAT_EQ(x, node->Position().x() + (c.known ? 0.1f : 0.0f));
  }
}

TEST_F(SystemMapNodesTest, AStationGathersTheShipsAndMissionsItShowsAsIcons) {
  StarBody* star = Star(nullptr, 0.3f);
  StationBody* station = Station(star, "Spoke");
  host_.activeShip = 1;
  host_.ships = {
      {1, 77, oStringA("Crane")}, {2, 77, oStringA("Heron")}, {3, 12, oStringA("Egret")}, {4, 77, oStringA("Vireo")}};
  host_.missions = {900};
  host_.lists["Facilities"] = {oStringA("dock")};
  host_.lists["Prohibited"] = {oStringA("Slaves"), oStringA("Arms")};
  Build(star);
  const auto* node = static_cast<const SystemMapStationNode*>(NodeOf(station));

  ASSERT_EQ(node->Lists().storedShips.size(), 2u);
  EXPECT_STREQ(node->Lists().storedShips[0].Text(), "Heron");
  EXPECT_STREQ(node->Lists().storedShips[1].Text(), "Vireo");
  EXPECT_EQ(node->Missions(), std::vector<uint64_t>{900});
  EXPECT_EQ(node->Lists().facilityExclusions.size(), 1u);
  EXPECT_EQ(node->Lists().prohibitedExclusions.size(), 2u);

  ASSERT_EQ(host_.models.size(), 3u);  // the miniature, then the two icons
  EXPECT_EQ(host_.models[0]->kind, MapModelKind::kStationMiniature);
  EXPECT_FLOAT_EQ(host_.models[0]->radius, 0.075f) << "made by the station node itself";
  EXPECT_EQ(host_.models[1]->kind, MapModelKind::kStoredShipIcon);
  EXPECT_EQ(host_.models[2]->kind, MapModelKind::kMissionIcon);
  const float sx = node->Position().x();
  const float sz = node->Position().z();
  EXPECT_NEAR(host_.models[1]->own.translation.x(), sx - 0.055f, 1e-6);
  EXPECT_NEAR(host_.models[2]->own.translation.x(), sx + 0.055f, 1e-6);
  EXPECT_NEAR(host_.models[1]->own.translation.z(), sz + 0.075f + 0.055f, 1e-6);
  EXPECT_NEAR(host_.models[2]->own.translation.z(), host_.models[1]->own.translation.z(), 1e-6);

  // Only ships, or no live player: one icon or none.
  Reset();
  star = Star(nullptr, 0.3f);
  Station(star, "Spoke");
  host_.livePlayer = false;
  Build(star);
  EXPECT_EQ(host_.models.size(), 1u);
}

TEST_F(SystemMapNodesTest, StationHeaderTypes) {
  StarBody* star = Star(nullptr, 0.3f);
  const std::pair<const char*, int32_t> cases[] = {{"Outpost", 7}, {"OUTPOST", 7},  {"outpost", 7},
                                                   {"Spoke", 6},   {"Outposts", 6}, {"", 6}};
  std::vector<StationBody*> stations;
  for (const auto& c : cases) stations.push_back(Station(star, c.first));
  Build(star);
  for (size_t i = 0; i < stations.size(); ++i) EXPECT_EQ(NodeOf(stations[i])->HeaderType(), cases[i].second) << i;
  EXPECT_EQ(root_->HeaderType(), 2);
}

TEST_F(SystemMapNodesTest, PicksInTheWorldAndOnTheScreen) {
  StarBody* star = Star(nullptr, 0.3f);
  PlanetBody* p1 = Planet(star, 0.1f);
  PlanetBody* hidden = Planet(star, 0.1f);
  host_.surveys[hidden] = SurveyLevels::None();
  RingBody* belt = Ring(star, kBodyBelt);
  SystemMapNode& root = Build(star);
  const oVector4 atP1 = NodeOf(p1)->Position();
  const oVector4 atHidden = NodeOf(hidden)->Position();
  const oVector4 atBelt = NodeOf(belt)->Position();

  struct Case {
    oVector4 point;
    const SystemMapNode* expected;
  };
  const Case world[] = {
      {atP1 + oVector4(0.09f, 0.0f, 0.0f), NodeOf(p1)},
      {atP1 + oVector4(0.11f, 0.0f, 0.0f), nullptr},
      {atHidden, nullptr},                                   // not surveyed
      {atBelt + oVector4(0.29f, 0.0f, 0.0f), NodeOf(belt)},  // within 0.6 x 0.5
      {atBelt + oVector4(0.31f, 0.0f, 0.0f), nullptr},
      {oVector4(0.0f, 0.0f, 0.29f), &root},
  };
  for (const Case& c : world) EXPECT_EQ(root.Pick(c.point), c.expected) << c.point.x() << "," << c.point.z();

  // On the screen the pick radius is the nearer projected attachment point.
  const float px = 100.0f + 1000.0f * atP1.x();
  EXPECT_EQ(root.ScreenPick(px + 99.0f, 100.0f), NodeOf(p1));
  EXPECT_EQ(root.ScreenPick(px + 101.0f, 100.0f), nullptr);
  EXPECT_EQ(root.ScreenPick(100.0f, 100.0f + 299.0f), &root);
}

TEST_F(SystemMapNodesTest, ConnectorsLinkTheVisibleChildren) {
  StarBody* star = Star(nullptr, 0.3f);
  PlanetBody* p1 = Planet(star, 0.1f);
  PlanetBody* p2 = Planet(star, 0.1f);
  PlanetBody* p3 = Planet(star, 0.05f);
  host_.surveys[p2] = SurveyLevels::None();
  SystemMapNode& root = Build(star);
  EXPECT_TRUE(root.BuildConnectors());

  std::vector<MapSegment> segments;
  host_.lines.UpdateEnds();
  host_.lines.Segments(segments);
  // Star to P1 (no cross at a star), P1 to P3 with a cross at P1; P2 is
  // skipped.
  ASSERT_EQ(host_.lines.Count(), 3u);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_FLOAT_EQ(segments[0].a.x(), 0.3f);
  EXPECT_FLOAT_EQ(segments[0].b.x(), NodeOf(p1)->Position().x() - 0.1f);
  EXPECT_FLOAT_EQ(segments[1].a.x(), NodeOf(p1)->Position().x() + 0.1f);
  EXPECT_FLOAT_EQ(segments[1].b.x(), NodeOf(p3)->Position().x() - 0.05f);
  const float cx = NodeOf(p1)->Position().x();
  EXPECT_FLOAT_EQ(segments[2].a.x(), cx - kCrossHalfSize);
  EXPECT_FLOAT_EQ(segments[2].a.z(), -kCrossHalfSize);
  EXPECT_FLOAT_EQ(segments[3].a.z(), kCrossHalfSize);
  EXPECT_FLOAT_EQ(segments[3].b.z(), -kCrossHalfSize);
  EXPECT_FLOAT_EQ(host_.lines.At(0).colour[3], 0.5f);

  // No visible child: no connectors.
  Reset();
  star = Star(nullptr, 0.3f);
  host_.surveys[Planet(star, 0.1f)] = SurveyLevels::None();
  EXPECT_FALSE(Build(star).BuildConnectors());
  EXPECT_EQ(host_.lines.Count(), 0u);
}

TEST_F(SystemMapNodesTest, AnElbowJoinsAKnownPairBesideIt) {
  struct Case {
    bool secondKnown;
    size_t connectors;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.secondKnown);
    Reset();
    PairCentreBody* pair = Pair(nullptr);
    StarBody* a = Star(pair, 0.3f);
    PlanetBody* b = Planet(pair, 0.2f);
    if (!c.secondKnown) host_.surveys[b] = SurveyLevels::None();
    SystemMapNode& root = Build(pair);
    EXPECT_EQ(root.IsKnown(), c.secondKnown);
    EXPECT_EQ(root.BuildConnectors(), c.secondKnown);
    ASSERT_EQ(host_.lines.Count(), c.connectors);
    if (c.connectors == 0) continue;
    std::vector<MapSegment> segments;
    host_.lines.UpdateEnds();
    host_.lines.Segments(segments);
    ASSERT_EQ(segments.size(), 3u);
    // The pair lies down a column: the elbow runs 0.3 (the larger radius)
    // to the left of it, from A's centre line to B's.
    EXPECT_FLOAT_EQ(segments[1].a.x(), -0.3f);
    EXPECT_FLOAT_EQ(segments[1].b.x(), -0.3f);
    EXPECT_FLOAT_EQ(segments[1].a.z(), NodeOf(a)->Position().z());
    EXPECT_FLOAT_EQ(segments[1].b.z(), NodeOf(b)->Position().z());
    EXPECT_FLOAT_EQ(segments[2].b.x(), -0.2f);  // moved out of B by its radius
  }
}

TEST_F(SystemMapNodesTest, ShowingTheMapPreparesLinksAndShowsEveryNode) {
  StarBody* star = Star(nullptr, 0.3f);
  PlanetBody* unknown = Planet(star, 0.1f);
  host_.surveys[unknown] = SurveyLevels::Levels(2);  // level 1 only
  PlanetBody* moon = Planet(unknown, 0.05f);
  SystemMapNode& root = Build(star);
  ShowTree(root, host_.lines);

  // The unknown planet's model stands in for its own; every body is shown
  // once; a child links its own children first: planet to moon (with a
  // cross at the planet), then star to planet, ends from the laid-out
  // nodes.
  EXPECT_FALSE(host_.objects[unknown].visible);
  EXPECT_NE(static_cast<const SystemMapPlanetNode*>(NodeOf(unknown))->UnknownPlanetModel(), nullptr);
  for (const SystemBody* body : {static_cast<const SystemBody*>(star), static_cast<const SystemBody*>(unknown),
                                 static_cast<const SystemBody*>(moon)}) {
    EXPECT_EQ(host_.objects[body].shown, 1);
  }
  ASSERT_EQ(host_.lines.Count(), 3u);
  std::vector<MapSegment> segments;
  host_.lines.Segments(segments);
  ASSERT_EQ(segments.size(), 4u);
  // Down the column from the planet to its moon.
  EXPECT_FLOAT_EQ(segments[0].a.z(), NodeOf(unknown)->Position().z() - 0.1f);
  EXPECT_FLOAT_EQ(segments[0].b.z(), NodeOf(moon)->Position().z() + 0.05f);
  EXPECT_FLOAT_EQ(segments[3].a.x(), 0.3f);
  EXPECT_FLOAT_EQ(segments[3].b.x(), NodeOf(unknown)->Position().x() - 0.1f);
}

TEST_F(SystemMapNodesTest, ReadinessNeedsEveryRecordObjectAndMiniature) {
  StarBody* star = Star(nullptr, 0.3f);
  PlanetBody* planet = Planet(star, 0.1f);
  RingBody* belt = Ring(star, kBodyBelt);
  SystemMapNode& root = Build(star);
  EXPECT_TRUE(IsTreeReady(root));
  host_.objects[planet].ready = false;
  EXPECT_FALSE(IsTreeReady(root));
  host_.objects[planet].ready = true;
  host_.models[0]->instance = false;
  EXPECT_FALSE(IsTreeReady(root));
  EXPECT_FALSE(NodeOf(belt)->IsReady());
  host_.models[0]->instance = true;
  host_.surveys[star] = SurveyLevels::None();
  EXPECT_FALSE(IsTreeReady(root));

  root.Walk([](SystemMapNode& node) { node.OnShow(); });
  EXPECT_EQ(host_.objects[planet].shown, 1);
}

TEST_F(SystemMapNodesTest, SelectionSoundsAndTheKeyLight) {
  StarBody* star = Star(nullptr, 0.3f);
  star->tintColour = 0xFFFF0000u;
  StarBody* second = Star(star, 0.2f);
  second->tintColour = 0xFF0000FFu;
  StarBody* dark = Star(star, -1.0f);
  dark->tintColour = 0xFFFFFFFFu;
  PlanetBody* planet = Planet(star, 0.1f);
  planet->classRecord.planetClass = 9;
  planet->classRecord.atmosphereClass = 3;
  planet->classRecord.atmosphereThickness = 2;
  planet->classRecord.volcanismClass = 5;
  planet->classRecord.volcanismStrength = 1;
  Build(star);

  float rgba[4] = {};
  ASSERT_TRUE(KeyLightColour({star, second, dark, planet}, host_, rgba));
  EXPECT_FLOAT_EQ(rgba[0], 22.5f);
  EXPECT_FLOAT_EQ(rgba[1], 0.0f);
  EXPECT_FLOAT_EQ(rgba[2], 22.5f);
  EXPECT_FLOAT_EQ(rgba[3], 1.0f);
  EXPECT_FALSE(KeyLightColour({planet}, host_, rgba));

  NodeOf(planet)->PlaySelectSound();
  root_->PlaySelectSound();
  EXPECT_EQ(host_.audio.calls, (std::vector<std::string>{"body 0 9,3,2,5,1", "star 0"}));
  EXPECT_EQ(SelectionSoundIndex(0x8100000000000123ull), 258);
}

}  // namespace
}  // namespace system_map_test
