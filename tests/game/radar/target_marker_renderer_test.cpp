// The target marker renderer on the recording device: registered markers
// get a shape in every view record (old and new), unregistering drops them
// and their queue entries, hidden objects queue nothing, and a queued
// marker draws its lit prisms and then its outline.
#include "game/radar/target_marker_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "tests/engine/renderer/view_fixture.h"

namespace target_marker_renderer_test {
namespace {

using o3dx_test::Param;

// Both effects share this shape: one technique, SolidPass, with a single variant whose vertex
// stage uses the view projection matrix and whose pixel stage uses the luminance scale.
o3dx_test::EffectDescription MarkerEffect(const char* name) {
  o3dx_test::EffectDescription e;
  e.name = name;
  e.source = std::string("standin/") + name + ".fx";
  e.params.push_back(Param("c_viewProjectionMatrix", 8, 4, 4));
  e.params.push_back(Param("c_cameraPosition", 8, 1, 4));
  e.params.push_back(Param("c_globalLuminanceScale", 8, 1, 1));
  o3dx_test::TechniqueDescription t;
  t.name = "SolidPass";
  t.variants.push_back(o3dx_test::Variant(o3dx_test::Stage(std::string(name) + "_vs", {{"c_viewProjectionMatrix"}}),
                                          o3dx_test::Stage(std::string(name) + "_ps", {{"c_globalLuminanceScale"}})));
  e.techniques.push_back(t);
  return e;
}

class TargetMarkerRendererTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    kind = Kind(4, 2);
    o3dxEffect* lit = LoadOne(MarkerEffect("Target3DEffect"));
    o3dxEffect* flat = LoadOne(MarkerEffect("Target2DEffect"));
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(flat, nullptr);
    // The camera stands 1000 above the origin; the distance expected in the drawing test follows
    // from this height.
    camera.transform.translation = oVector4(0, 1000, 0, 1);
    for (auto& scene : scenes) scene = std::make_unique<FragmentScene>(manager.get(), pipeline, &camera);
    // The renderer is tied to layers[1], so PrepareItems answers that layer's mask and drawing
    // layers[0] gives nothing.
    renderer = std::make_unique<TargetMarkerRenderer>(manager.get(), layers[1].get(), lit, flat);
    // The slot is used as a shift count below, so a negative one has to stop the set-up here.
    ASSERT_GE(renderer->slot, 0);
    for (int i = 0; i < 2; ++i) {
      objects[i].rendererMask = 1u << renderer->slot;
      // Each object belongs to its own scene, so a request for objects[0] lands in the view record
      // of scenes[0] and one for objects[1] in that of scenes[1].
      objects[i].scene = scenes[i].get();
    }
  }
  // This overrides a hook of ViewTest, spelled with a small d, not googletest's TearDown. The
  // markers leave the renderer while it still exists, then the renderer goes before the scenes its
  // view records belong to. Unregister must also accept a marker that is not registered: the
  // drawing test never registers markers[1].
  void Teardown() override {
    markers[0].Unregister();
    markers[1].Unregister();
    renderer.reset();
    for (auto& scene : scenes) scene.reset();
    ViewTest::Teardown();
  }

  PassKind* kind = nullptr;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scenes[2];
  std::unique_ptr<TargetMarkerRenderer> renderer;
  SchematicRenderObject objects[2];
  TargetMarker markers[2];
};

TEST_F(TargetMarkerRendererTest, ViewRecordsHoldAShapeForEveryRegisteredMarker) {
  EXPECT_EQ(markers[0].unregistered, 1);
  markers[0].Register(renderer.get());
  EXPECT_EQ(markers[0].unregistered, 0);
  renderer->RequestDraw(&objects[0], &markers[0]);
  // This pointer is used to the end of the test, so the record must keep its address while another
  // marker and a second view record are added.
  TargetMarkerViewRecord* first = renderer->FindViewRecord(scenes[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->shapes.size(), 1u);
  EXPECT_EQ(first->queue.size(), 1u);

  markers[1].Register(renderer.get());
  EXPECT_EQ(first->shapes.size(), 2u) << "an existing view record gets the new marker";
  renderer->RequestDraw(&objects[1], &markers[1]);
  TargetMarkerViewRecord* second = renderer->FindViewRecord(scenes[1].get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->shapes.size(), 2u) << "a new view record gets every registered marker";

  markers[0].Unregister();
  EXPECT_EQ(markers[0].unregistered, 1);
  EXPECT_EQ(first->shapes.size(), 1u);
  EXPECT_TRUE(first->queue.empty()) << "its queued draw goes with it";
  EXPECT_EQ(renderer->Markers().size(), 1u);

  // Hidden objects and foreign markers queue nothing.
  SchematicRenderObject hidden = objects[0];
  hidden.schematicEnabled = false;
  renderer->RequestDraw(&hidden, &markers[1]);
  // This marker was never registered, and the object passed with it is a visible one.
  TargetMarker stranger;
  renderer->RequestDraw(&objects[0], &stranger);
  EXPECT_TRUE(first->queue.empty());
  // The request for markers[1] made above is still in the second record's queue; beginning a
  // submission empties it.
  renderer->BeginSubmission();
  EXPECT_TRUE(second->queue.empty());
}

TEST_F(TargetMarkerRendererTest, AQueuedMarkerDrawsItsPrismsThenItsOutline) {
  ASSERT_TRUE(renderer->Initialise());
  RenderContext* renderContext = manager->GetRenderContext(true);
  ASSERT_NE(renderContext, nullptr);
  markers[0].Register(renderer.get());
  EXPECT_EQ(renderer->PrepareItems(scenes[0].get(), kind), 0u) << "nothing queued";
  renderer->RequestDraw(&objects[0], &markers[0]);
  EXPECT_EQ(renderer->PrepareItems(scenes[0].get(), kind), layers[1]->mask);
  const TargetMarkerShape* shape = renderer->FindViewRecord(scenes[0].get())->shapes.at(&markers[0]).get();
  // The first prism's anchor lies 1 off the origin along both X and Z, so the distance is the root
  // of 1000² + 1² + 1².
  EXPECT_NEAR(shape->distance[0], std::sqrt(1000.0f * 1000.0f + 2.0f), 1e-2f) << "shaped from the view's camera";
  // Seen from above the prisms face the camera: fully lit, no outline.
  EXPECT_NEAR(shape->litColour[0], 10.0f, 1e-3f);
  EXPECT_NEAR(shape->outlineColour[0], 0.0f, 1e-3f);

  const uint64_t mark = recorder.Mark();
  // Neither call may draw: nothing was queued for scenes[1], and layers[0] is not the renderer's
  // layer.
  renderer->DrawLayer(scenes[1].get(), kind, layers[1].get(), 0, renderContext);
  renderer->DrawLayer(scenes[0].get(), kind, layers[0].get(), 0, renderContext);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexed}).empty()) << "another view, another layer";
  renderer->DrawLayer(scenes[0].get(), kind, layers[1].get(), 0, renderContext);
  // The earlier mark still serves, since the two calls before recorded no draw.
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawIndexed});
  ASSERT_EQ(draws.size(), 2u);
  // The text is cut at the first comma to compare the index count alone: three prisms of 24
  // indices make 72 in one draw, and the outline's two triangles make 6.
  EXPECT_EQ(draws[0].substr(0, draws[0].find(',')), "DrawIndexed(72") << draws[0];
  EXPECT_EQ(draws[1].substr(0, draws[1].find(',')), "DrawIndexed(6") << draws[1];
}

}  // namespace
}  // namespace target_marker_renderer_test
