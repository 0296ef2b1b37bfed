/*
 * Checks how a body renderer orders, groups and filters what is submitted to it, by giving its
 * nodes a binder that writes down the calls it receives. A typical test creates a view record,
 * submits nodes, rings or atmosphere records under that view's key, calls Render and compares what
 * was recorded with the expected order. Records come before submissions, because a node sent to a
 * view without one is dropped. The camera sits at the origin and bodies lie along the x axis, so
 * distances can be read straight from the numbers.
 */
#include "galaxy/bodyrender/celestial_body_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodyrender/atmosphere_ring_instances.h"

namespace {

// Records every draw as "name:pass" and every ring by its first key.
class RecordingBinder final : public BodyNodeBinder {
 public:
  uint32_t PassMask(const BodyGroupNode&) const override { return mask; }
  bool HasBodyParameters() const override { return parameters; }
  void WriteBodyParameters(const oVector4& position, const oVector4& up, float radius, float miniature) override {
    written.push_back({position, up, radius, miniature});
  }
  struct Written {
    oVector4 position, up;
    float radius, miniature;
  };
  std::vector<Written> written;
  void Draw(BodyGroupNode& node, uint32_t pass) override {
    // at() throws for a node missing from the map, so a node has to be named before it is
    // rendered.
    draws.push_back(names->at(&node) + ":" + std::to_string(pass));
  }
  void DrawDistantRing(const DistantRingRequest& request) override { rings.push_back(request.keys[0]); }
  // With this default a render filter of 0x1 shares a bit and draws, while a filter of 0x2 gives
  // 0x1 & 0x2 = 0 and draws nothing.
  uint32_t mask = 0x1;
  bool parameters = true;
  const std::map<const BodyGroupNode*, std::string>* names = nullptr;
  std::vector<std::string> draws;
  std::vector<uint32_t> rings;
};

class CelestialBodyRendererTest : public ::testing::Test {
 protected:
  // A node of radius 10 whose surface lies `distance` from the origin.
  BodyGroupNode* Node(const std::string& name, float distance) {
    // Nodes are held through unique_ptr so that their addresses stay the same when the vector
    // grows; the name map and the submissions refer to nodes by address.
    nodes_.push_back(std::make_unique<BodyGroupNode>());
    BodyGroupNode* node = nodes_.back().get();
    node->position = oVector4(distance + 10.0f, 0.0f, 0.0f, 1.0f);
    node->centre = node->position;
    node->radius = 10.0f;
    node->binder = &binder_;
    names_[node] = name;
    return node;
  }
  void SetUp() override { binder_.names = &names_; }
  std::vector<std::string> Draws(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    // The four passes of one body stay together: {far, near} gives far:0 to far:3, then near:0 to
    // near:3.
    for (const std::string& n : names)
      for (int pass = 0; pass < 4; ++pass) out.push_back(n + ":" + std::to_string(pass));
    return out;
  }

  const oVector4 camera_ = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  // The addresses serve as the keys of two different views; the values play no part.
  const int viewA_ = 0, viewB_ = 0;
  CelestialBodyRenderer renderer_;
  RecordingBinder binder_;
  std::map<const BodyGroupNode*, std::string> names_;
  std::vector<std::unique_ptr<BodyGroupNode>> nodes_;
};

TEST_F(CelestialBodyRendererTest, BodiesAreDrawnFarToNearInFourPassesWhenTheirBinderDrawsInTheFilter) {
  renderer_.CreateViewRecord(&viewA_);
  BodyGroupNode* near = Node("near", 50.0f);
  BodyGroupNode* far = Node("far", 100.0f);
  // The near node goes in first, so the far-first result below has to come from sorting and not
  // from submission order.
  renderer_.SubmitNode(&viewA_, near);
  renderer_.SubmitNode(&viewA_, far);
  renderer_.SubmitNode(&viewA_, near);  // held once
  renderer_.SubmitNode(&viewB_, far);   // a view without a record: dropped
  EXPECT_EQ(renderer_.FindViewRecord(&viewA_)->nodes.size(), 2u);
  EXPECT_EQ(renderer_.PassMask(&viewA_, camera_), 0x1u);

  // Set on one node alone to show that parameters are written per node: record 0 is far's first
  // draw, and record 4 is near's first, after far's four passes.
  far->miniature = 1;
  renderer_.Render(&viewA_, 0x1, camera_, nullptr, nullptr);
  EXPECT_EQ(binder_.draws, Draws({"far", "near"}));
  EXPECT_EQ(near->visible, 1);
  // Each draw first writes the node's parameters, its billboard up turned
  // square to the line of sight (here the x axis).
  ASSERT_EQ(binder_.written.size(), 8u);
  EXPECT_EQ(binder_.written[0].position.x(), 110.0f);
  EXPECT_EQ(binder_.written[0].radius, 10.0f);
  EXPECT_EQ(binder_.written[0].miniature, 1.0f);
  EXPECT_EQ(binder_.written[4].miniature, 0.0f);
  EXPECT_NEAR(binder_.written[0].up.x(), 0.0f, 1e-6f);
  EXPECT_NEAR(std::sqrt(binder_.written[0].up.y() * binder_.written[0].up.y() +
                        binder_.written[0].up.z() * binder_.written[0].up.z()),
              1.0f, 1e-6f);

  // The nodes are not submitted again and the frame is not reset between cases, so the cases
  // differ just in the filter and the parameters flag.
  const struct {
    const char* what;
    uint32_t filter;
    bool parameters;
  } nothing[] = {{"a filter the binder does not draw in", 0x2, true}, {"a binder without its parameters", 0x1, false}};
  for (const auto& c : nothing) {
    SCOPED_TRACE(c.what);
    binder_.draws.clear();
    binder_.parameters = c.parameters;
    renderer_.Render(&viewA_, c.filter, camera_, nullptr, nullptr);
    EXPECT_TRUE(binder_.draws.empty());
  }
}

TEST_F(CelestialBodyRendererTest, AGroupIsDrawnOnceThroughItsRootAndANodeInTwoViewsInBoth) {
  renderer_.CreateViewRecord(&viewA_);
  renderer_.CreateViewRecord(&viewB_);
  // Two overlapping nodes: the second joins the first's group.
  BodyGroupNode* root = Node("root", 50.0f);
  // root spans x = 50 to 70 and member 60 to 80, so they overlap by 10. root joins first and
  // starts the group, which makes it the parent.
  BodyGroupNode* member = Node("member", 60.0f);
  renderer_.JoinOverlapGroup(root);
  renderer_.JoinOverlapGroup(member);
  ASSERT_EQ(member->parent, root);
  // The member lies farther, so it is first in the order, but the root is
  // submitted: it is drawn only below the root.
  renderer_.SubmitNode(&viewA_, member);
  renderer_.SubmitNode(&viewA_, root);
  renderer_.Render(&viewA_, 0x1, camera_, nullptr, nullptr);
  // The group finishes one pass for both nodes before the next begins, so Draws, which goes body
  // by body, cannot build this expectation.
  EXPECT_EQ(binder_.draws, (std::vector<std::string>{"root:0", "member:0", "root:1", "member:1", "root:2", "member:2",
                                                     "root:3", "member:3"}));
  // View B of the same frame has the member alone: it draws itself there.
  binder_.draws.clear();
  // No frame reset lies between the two renders, so having been drawn under root in view A must
  // not count as done for view B.
  renderer_.SubmitNode(&viewB_, member);
  renderer_.Render(&viewB_, 0x1, camera_, nullptr, nullptr);
  EXPECT_EQ(binder_.draws, Draws({"member"}));
}

TEST_F(CelestialBodyRendererTest, DistantRingsAreHeldOnceDrawnNearestFirstAndNotWithAnExclusion) {
  renderer_.CreateViewRecord(&viewA_);
  renderer_.SetRingBinder(&binder_);
  auto ring = [](uint32_t key, float x, const void* exclusion) {
    DistantRingRequest r;
    r.keys[0] = key;
    r.keys[1] = 7;
    r.centre = oVector4(x, 0.0f, 0.0f, 1.0f);
    r.radius = 1.0f;
    r.exclusion = exclusion;
    return r;
  };
  const int excluder = 0;
  EXPECT_TRUE(renderer_.SubmitDistantRing(&viewA_, ring(1, 300.0f, nullptr)));
  EXPECT_TRUE(renderer_.SubmitDistantRing(&viewA_, ring(2, 100.0f, nullptr)));
  // Refused because keys 1 and 7 are already held, although the centre differs. Had it replaced
  // the first, ring 1 at 5 would be drawn before ring 2 at 100.
  EXPECT_FALSE(renderer_.SubmitDistantRing(&viewA_, ring(1, 5.0f, nullptr)));
  // A ring with an exclusion is still accepted into the list. It is left out when drawing, so
  // nothing appears between the rings at 100 and 300.
  EXPECT_TRUE(renderer_.SubmitDistantRing(&viewA_, ring(3, 200.0f, &excluder)));
  EXPECT_FALSE(renderer_.FindViewRecord(&viewA_)->ringsOrdered);
  renderer_.PassMask(&viewA_, camera_);
  EXPECT_TRUE(renderer_.FindViewRecord(&viewA_)->ringsOrdered);
  renderer_.Render(&viewA_, 0x1, camera_, nullptr, nullptr);
  EXPECT_EQ(binder_.rings, (std::vector<uint32_t>{2, 1}));

  // The frame's reset empties the lists; the records stay.
  const uint32_t stamp = renderer_.FrameStamp();
  renderer_.ResetFrame();
  EXPECT_EQ(renderer_.FrameStamp(), stamp + 1);
  EXPECT_TRUE(renderer_.FindViewRecord(&viewA_)->rings.empty());
  // Key 1 was refused as a duplicate before the reset and is accepted now, so duplicates count
  // within one frame.
  EXPECT_TRUE(renderer_.SubmitDistantRing(&viewA_, ring(1, 300.0f, nullptr)));
}

TEST_F(CelestialBodyRendererTest, TheEffectLevelIsDirtyUntilTheFirstRenderAndAgainWhenSet) {
  EXPECT_EQ(renderer_.PlanetEffectLevel(), 2);
  EXPECT_TRUE(renderer_.EffectLevelDirty());
  renderer_.Render(&viewA_, 0x1, camera_, nullptr, nullptr);  // no view record: still applied
  EXPECT_FALSE(renderer_.EffectLevelDirty());
  renderer_.SetPlanetEffectLevel(1);
  EXPECT_TRUE(renderer_.EffectLevelDirty());
}

TEST_F(CelestialBodyRendererTest, AtmosphereRecordsAreRegisteredSubmittedPerViewAndWithdrawn) {
  renderer_.CreateViewRecord(&viewA_);
  AtmosphereDescription description;
  description.radius = 6.0e6f;
  // The caller owns the created record. The renderer is handed plain pointers, so the record is
  // removed from it before the unique_ptr goes out of scope.
  std::unique_ptr<AtmosphereInstance> record(renderer_.CreateAtmosphereInstance(description));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->radius, 6.0e6f);
  renderer_.RegisterBodyItem(record.get());
  renderer_.RegisterBodyItem(record.get());
  EXPECT_EQ(renderer_.BodyItems().size(), 1u);
  BodyRenderView view;
  view.view = &viewA_;
  renderer_.SubmitToView(view, record.get());
  renderer_.SubmitToView(view, record.get());
  EXPECT_EQ(renderer_.FindViewRecord(&viewA_)->records.size(), 1u);
  renderer_.RemoveBodyItem(record.get());
  EXPECT_TRUE(renderer_.BodyItems().empty());
  EXPECT_TRUE(renderer_.FindViewRecord(&viewA_)->records.empty());
}

// A planet's record is its node: submitted for a view it is sorted and
// drawn with the other bodies by the binder it carries, and once removed it
// is in no view's list and no group.
TEST_F(CelestialBodyRendererTest, APlanetsRecordIsDrawnAsItsNodeFarToNearAndLeavesEveryListWhenRemoved) {
  renderer_.CreateViewRecord(&viewA_);
  AtmosphereDescription description;
  description.radius = 10.0f;
  description.position[0] = 60.0f;  // its surface 50 from the camera
  std::unique_ptr<AtmosphereInstance> planet(renderer_.CreateAtmosphereInstance(description));
  ASSERT_NE(planet, nullptr);
  EXPECT_EQ(planet->centre.x(), 60.0f);
  planet->binder = &binder_;
  // This node was not made by Node(), so its binder and name are filled in by hand; Draw needs
  // both.
  names_[planet.get()] = "planet";
  renderer_.RegisterBodyItem(planet.get());
  BodyRenderView view;
  view.view = &viewA_;
  renderer_.SubmitToView(view, planet.get());
  renderer_.SubmitNode(&viewA_, Node("star", 100.0f));
  renderer_.Render(&viewA_, 0x1, camera_, nullptr, nullptr);
  EXPECT_EQ(binder_.draws, Draws({"star", "planet"}));
  renderer_.JoinOverlapGroup(planet.get());
  renderer_.SubmitToView(view, planet.get());
  renderer_.RemoveBodyItem(planet.get());
  EXPECT_TRUE(renderer_.FindViewRecord(&viewA_)->records.empty());
  for (const BodyGroupNode* node : renderer_.FindViewRecord(&viewA_)->nodes) EXPECT_NE(node, planet.get());
  // The star never joined a group, so an empty registry means the planet's own entry is gone.
  EXPECT_TRUE(renderer_.Groups().Registered().empty());
}

}  // namespace
