// The schematic's quad renderers: the aspect-kept texture rectangles of
// panel items and the icons' cell, the panel sets of the objects the
// renderer sees, and the draws on the recording device: one per pass of
// the quad's schematic, nothing for a schematic another view shows.
#include "game/radar/schematic_quad_renderers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "tests/engine/renderer/view_fixture.h"

namespace schematic_quad_renderers_test {
namespace {

// A schematic shown in one scene, whose effect draws `passes` passes in
// the layers of `flags`, recording the passes applied.
class FakeSchematic final : public SchematicQuadEffect {
 public:
  FakeSchematic(const FragmentScene* shownIn, uint32_t flags, uint32_t passes)
      : shownIn_(shownIn), flags_(flags), passes_(passes) {}
  // Compares addresses, so two scenes with the same camera and pipeline still count as different
  // views.
  bool IsShownIn(const FragmentScene* scene) const override { return scene == shownIn_; }
  uint32_t RenderFlags() const override { return flags_; }
  void Prepare() override { ++prepared; }
  uint32_t PassCount() const override { return passes_; }
  // Accepts each pass it is given, so the draws on the recorder can be compared with the passes
  // listed here. The order is kept too, which shows whether a quad finishes its passes before the
  // next one begins.
  bool ApplyPass(uint32_t pass) override {
    applied.push_back(pass);
    return true;
  }
  std::vector<uint32_t> applied;
  int prepared = 0;

 private:
  // Borrowed from the fixture, which keeps its scenes until its teardown.
  const FragmentScene* shownIn_;
  uint32_t flags_;
  uint32_t passes_;
};

// u and v ranges of a quad before the division by 16.
struct Range {
  float u0, u1, v0, v1;
};
// Takes the least and greatest coordinate over the four corners, so the result does not depend on
// the corner order. A flipped quad gives the same range, which is why the test checks the upright
// direction on its own.
Range RangeOf(const SchematicQuadVertex q[4]) {
  Range r{q[0].texcoord[0], q[0].texcoord[0], q[0].texcoord[1], q[0].texcoord[1]};
  for (int i = 1; i < 4; ++i) {
    r.u0 = std::min(r.u0, q[i].texcoord[0]);
    r.u1 = std::max(r.u1, q[i].texcoord[0]);
    r.v0 = std::min(r.v0, q[i].texcoord[1]);
    r.v1 = std::max(r.v1, q[i].texcoord[1]);
  }
  return Range{r.u0 * 16, r.u1 * 16, r.v0 * 16, r.v1 * 16};
}

TEST(SchematicQuadsTest, PanelsKeepTheirAspectAndIconsTakeTheFirstCell) {
  struct Case {
    float width, height;
    Range range;
  };
  // The rows agree with one rule: the longer side takes 0 to 1, and the other axis reaches from
  // 0.5 by the ratio of the shorter side to the longer. 400 x 100 gives 100 / 400 = 0.25, so v
  // runs from 0.25 to 0.75. 200 x 100 gives 0.5, the full range. The square gives 1 and counts as
  // h >= w, so it is u that runs from -0.5 to 1.5.
  const Case cases[] = {
      {200, 100, {0, 1, 0, 1}},
      {100, 100, {-0.5f, 1.5f, 0, 1}},
      {50, 100, {0, 1, 0, 1}},  // h >= w: u from 0.5 - 0.5 to 0.5 + 0.5
      {400, 100, {0, 1, 0.25f, 0.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    SchematicItem item;
    item.centre[0] = 10.0f;
    item.width = c.width;
    item.height = c.height;
    SchematicQuadVertex quad[4];
    SchematicPanelQuad(item, quad);
    const Range r = RangeOf(quad);
    EXPECT_FLOAT_EQ(r.u0, c.range.u0);
    EXPECT_FLOAT_EQ(r.u1, c.range.u1);
    EXPECT_FLOAT_EQ(r.v0, c.range.v0);
    EXPECT_FLOAT_EQ(r.v1, c.range.v1);
    // Corners 0 and 3 lie diagonally opposite, so their differences are the whole width and
    // height. Their positive sign also fixes corner 0 as the one with the smaller x and y.
    EXPECT_FLOAT_EQ(quad[3].position[0] - quad[0].position[0], c.width);
    EXPECT_FLOAT_EQ(quad[3].position[1] - quad[0].position[1], c.height);
    // The half width cancels out: for a width of 200 the ends are -90 and 110, which add up to
    // twice the centre's 10.
    EXPECT_FLOAT_EQ(quad[0].position[0] + quad[3].position[0], 20.0f) << "around the centre";
    // Upright: the top row takes v's start.
    EXPECT_LT(quad[2].texcoord[1], quad[0].texcoord[1]);
  }
  SchematicItem icon;
  icon.scale = 2.0f;
  SchematicQuadVertex quad[4];
  SchematicIconQuad(icon, quad);
  const Range r = RangeOf(quad);
  // RangeOf has multiplied by 16, so dividing again gives the coordinate as stored in the vertex:
  // 0.0625 / 16 = 0.00390625.
  EXPECT_FLOAT_EQ(r.u1 / 16, 0.0625f / 16);
  EXPECT_FLOAT_EQ(r.v1 / 16, 0.0625f / 16);
  EXPECT_FLOAT_EQ(r.u0, 0.0f);
  // The size follows from the scale: a half side of 0.035 times the scale 2, taken on both sides
  // of the centre, is 0.14.
  EXPECT_FLOAT_EQ(quad[3].position[0] - quad[0].position[0], 2 * 0.035f * 2.0f);
}

// Two scenes share one manager, pipeline and camera, so they differ just in identity. A schematic
// shown in the first is then absent from the second for no other reason.
class SchematicQuadRenderersTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    kind = Kind(4, 2);
    for (auto& scene : scenes) scene = std::make_unique<FragmentScene>(manager.get(), pipeline, &camera);
  }
  void Teardown() override {
    // The scenes were made with the base's manager, so they are released before the base's
    // teardown runs.
    for (auto& scene : scenes) scene.reset();
    ViewTest::Teardown();
  }
  // Counts from the mark to now, so a mark used twice gives a running total. Take a new mark to
  // count from zero.
  uint64_t Draws(uint64_t mark) const { return recorder.Texts(mark, {sd3d::Call::DrawIndexed}).size(); }

  PassKind* kind = nullptr;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scenes[2];
};

TEST_F(SchematicQuadRenderersTest, ItemsDrawOncePerPassInTheViewsThatShowTheirSchematic) {
  SchematicItemRenderer renderer(manager.get());
  ASSERT_TRUE(renderer.Initialise());
  RenderContext* drawContext = manager->GetRenderContext(true);
  FakeSchematic shown(scenes[0].get(), layers[1]->mask, 3);
  FakeSchematic elsewhere(scenes[1].get(), layers[0]->mask, 1);
  SchematicItem panel;
  panel.width = panel.height = 1.0f;
  panel.schematic = &shown;
  // The copy takes the schematic pointer along, so panel and icon both belong to `shown`, and
  // `other` alone belongs to `elsewhere`.
  SchematicItem icon = panel;
  SchematicItem other = panel;
  other.schematic = &elsewhere;
  renderer.AddPanel(panel);
  renderer.AddIconB(icon);
  renderer.AddIconA(other);
  // The mask holds the layers of the schematics shown in the given scene: the layer of `elsewhere`
  // is missing here, and that of `shown` is missing for the second scene.
  EXPECT_EQ(renderer.PrepareItems(scenes[0].get(), kind), layers[1]->mask);
  EXPECT_EQ(renderer.PrepareItems(scenes[1].get(), kind), layers[0]->mask);

  const uint64_t mark = recorder.Mark();
  renderer.DrawLayer(scenes[0].get(), kind, layers[1].get(), 0, drawContext);
  EXPECT_EQ(Draws(mark), 6u) << "two quads of three passes";
  // The first quad runs through its three passes before the second starts, though both share one
  // schematic.
  EXPECT_EQ(shown.applied, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
  EXPECT_TRUE(elsewhere.applied.empty()) << "its schematic is not shown in this view";
  EXPECT_EQ(drawContext->quadDrawValues[0].Lane(2), 1.0f) << "white";

  renderer.SetEnabled(false);
  const uint64_t off = recorder.Mark();
  renderer.DrawLayer(scenes[0].get(), kind, layers[1].get(), 0, drawContext);
  EXPECT_EQ(Draws(off), 0u);
  // Starting a new submission drops the quads added before it, so they have to be added again to
  // be drawn.
  renderer.BeginSubmission();
  EXPECT_TRUE(renderer.Items(SchematicItemRenderer::kPanels).empty());
  EXPECT_EQ(renderer.PrepareItems(scenes[0].get(), kind), 0u);
}

TEST_F(SchematicQuadRenderersTest, PanelsAreKeptPerSeenObjectAndDrawnWithTheirCorners) {
  SchematicPanelRenderer renderer(manager.get());
  ASSERT_TRUE(renderer.Initialise());
  RenderContext* drawContext = manager->GetRenderContext(true);
  // The second value is the object's mask of renderers, with the bit of this renderer's slot set:
  // slot 3, for example, would give 8. A mask of 0 makes AddObject refuse the object.
  SchematicRenderObject seen{1, 1u << renderer.slot, true, true, scenes[0].get()};
  SchematicRenderObject unseen = seen;
  unseen.rendererMask = 0;
  EXPECT_TRUE(renderer.AddObject(&seen));
  EXPECT_FALSE(renderer.AddObject(&unseen));

  FakeSchematic schematic(scenes[0].get(), layers[1]->mask, 2);
  SchematicPanel panel;
  panel.owner = &schematic;
  for (int i = 0; i < 4; ++i) {
    panel.corners[i][0] = static_cast<float>(i);
    panel.texcoords[i][0] = 16.0f;
  }
  renderer.SubmitPanel(&seen, panel);
  // An object that was refused has no set, so its panel is dropped and no set is created for it.
  renderer.SubmitPanel(&unseen, panel);
  ASSERT_EQ(renderer.FindSet(&seen)->panels.size(), 1u);
  EXPECT_EQ(renderer.FindSet(&unseen), nullptr);
  EXPECT_EQ(renderer.PrepareItems(scenes[0].get(), kind), layers[1]->mask);
  EXPECT_EQ(renderer.PrepareItems(scenes[1].get(), kind), 0u);

  const uint64_t mark = recorder.Mark();
  renderer.DrawLayer(scenes[1].get(), kind, layers[1].get(), 0, drawContext);
  EXPECT_EQ(Draws(mark), 0u) << "another view";
  // Uses the same mark as the draw in the other view. The total of 2 holds because that draw added
  // nothing.
  renderer.DrawLayer(scenes[0].get(), kind, layers[1].get(), 0, drawContext);
  EXPECT_EQ(Draws(mark), 2u) << "one draw per pass";
  // One call in total over both PrepareItems and both DrawLayer calls, not one per pass.
  EXPECT_EQ(schematic.prepared, 1);
  // Empties the object's panels but keeps its set, so the object need not be added again.
  // RemoveObject is what drops the set.
  renderer.BeginSubmission();
  EXPECT_TRUE(renderer.FindSet(&seen)->panels.empty());
  renderer.RemoveObject(&seen);
  EXPECT_EQ(renderer.FindSet(&seen), nullptr);
}

}  // namespace
}  // namespace schematic_quad_renderers_test
