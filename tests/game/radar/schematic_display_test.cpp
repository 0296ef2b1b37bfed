// The schematic display's fit: the element's camera is cropped so that
// its objects' box fills the picture, the fitted world corners lie on the
// objects' mean depth, objects without a box are skipped, and an empty
// list or a rectangle of a pixel or less keeps the camera. The element's
// view draws the overlays its displays drew on it as quads on its fitted
// corners, once per pass of their materials.
#include "game/radar/schematic_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_pipeline.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/engine/renderer/view_fixture.h"

namespace schematic_display_test {
namespace {

// Bounds in clip space after the divide by w, where the picture spans -1 to 1 on both axes.
struct Extent {
  float minX, maxX, minY, maxY;
};

// The box corners of the object through a camera, divided by w.
Extent Through(RenderCamera& camera, const SchematicFitObject& object) {
  // View and projection must be brought up to date before the combined matrix is read, as a fit
  // leaves the camera marked dirty.
  camera.UpdateView();
  camera.UpdateProjection();
  const oMatrix44 vp = camera.GetViewProjection();
  // The bounds start inside out, so the first corner replaces all four values.
  Extent e{1e9f, -1e9f, 1e9f, -1e9f};
  // The bits of k choose min or max for x, y and z: k = 5 is (max x, min y, max z). Together the
  // eight values reach every corner once.
  for (int k = 0; k < 8; ++k) {
    const oVector4 local((k & 1) ? object.boxMax.Lane(0) : object.boxMin.Lane(0),
                         (k & 2) ? object.boxMax.Lane(1) : object.boxMin.Lane(1),
                         (k & 4) ? object.boxMax.Lane(2) : object.boxMin.Lane(2), 1.0f);
    // Object space goes to world space and then to clip space. The divide below needs a w that is
    // not zero, which holds for the boxes here because they lie ahead of the camera.
    const oVector4 clip = vp.TransformVector4(object.world.TransformPoint(local));
    const float x = clip.Lane(0) / clip.Lane(3), y = clip.Lane(1) / clip.Lane(3);
    e = {std::fmin(e.minX, x), std::fmax(e.maxX, x), std::fmin(e.minY, y), std::fmax(e.maxY, y)};
  }
  return e;
}

class SchematicFitTest : public testing::Test {
 protected:
  void SetUp() override {
    // A box 2 m wide, 1 m high, 20 m ahead and off to the side.
    box.world.translation = oVector4(3.0f, 1.0f, 20.0f, 1.0f);
    // The box is centred on its object, so in the world it covers x 2 to 4, y 0.5 to 1.5 and z 19
    // to 21.
    box.boxMin = oVector4(-1.0f, -0.5f, -1.0f, 1.0f);
    box.boxMax = oVector4(1.0f, 0.5f, 1.0f, 1.0f);
    noBox.hasBox = false;
    // This position is far off to the other side: if the object were counted as a point, the
    // fitted rectangle would widen visibly and the x checks would fail.
    noBox.world.translation = oVector4(-50.0f, 0.0f, 5.0f, 1.0f);
  }
  SchematicFitObject box;
  SchematicFitObject noBox;
  RenderCamera camera;
};

TEST_F(SchematicFitTest, TheFittedCameraMakesTheObjectsFillThePicture) {
  // This constructor takes just the number of elements and no pipeline, which is enough to test
  // the fit on its own.
  SchematicDisplay display(4);
  EXPECT_EQ(display.ElementCount(), 4u);
  EXPECT_EQ(display.Brightness(), 1.0f);
  EXPECT_FALSE(display.Element(0)->active);
  EXPECT_EQ(display.Element(0)->targetWidth, 1280u);
  display.SetState(0, true);
  EXPECT_TRUE(display.Element(0)->sceneEnabled);
  // A box-less object first in the list is skipped.
  display.SetObjects(0, {&noBox, &box});
  display.Fit(camera);

  SchematicElement* e = display.Element(0);
  EXPECT_EQ(e->camera.projectionKind, RenderCamera::kCustom);
  // The mask is compared with itself, so all of its bits must be set and not just one. The check
  // comes before Through updates the camera.
  EXPECT_EQ(e->camera.dirty & SchematicDisplay::kFitDirty, SchematicDisplay::kFitDirty);
  const Extent fitted = Through(e->camera, box);
  // The box is wider than the picture's aspect: it spans x exactly, and
  // lies inside in y, centred.
  EXPECT_NEAR(fitted.minX, -1.0f, 1e-3f);
  EXPECT_NEAR(fitted.maxX, 1.0f, 1e-3f);
  // Only x can be checked against the exact edges. The rectangle was heightened to reach the
  // picture's aspect, so the box leaves equal bands above and below it, and the two y bounds
  // cancel out.
  EXPECT_GT(fitted.minY, -1.0f);
  EXPECT_LT(fitted.maxY, 1.0f);
  EXPECT_NEAR(fitted.minY + fitted.maxY, 0.0f, 1e-3f);

  // The fitted corners project back onto the widened rectangle's corners.
  const Extent original = Through(camera, box);
  // Through has just updated the unfitted camera, so its matrix is current. The corners are
  // compared in x alone, because their y belongs to the widened rectangle and not to the box.
  const oMatrix44 vp = camera.GetViewProjection();
  const oVector4 c0 = vp.TransformVector4(e->corners[0]);
  const oVector4 c3 = vp.TransformVector4(e->corners[3]);
  EXPECT_NEAR(c0.Lane(0) / c0.Lane(3), original.minX, 1e-3f);
  EXPECT_NEAR(c3.Lane(0) / c3.Lane(3), original.maxX, 1e-3f);
  // The corners run bottom left, top left, bottom right, top right, with v = 0 at the top. Corners
  // 0 and 3 are therefore opposite each other, which is why the two projected above cover both x
  // edges.
  const float texcoords[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e->texcoords[i][0], texcoords[i][0]) << i;
    EXPECT_EQ(e->texcoords[i][1], texcoords[i][1]) << i;
  }
  EXPECT_GT(e->corners[1].Lane(1), e->corners[0].Lane(1)) << "corner 1 is the top";
}

TEST_F(SchematicFitTest, EmptyListsBoxlessObjectsAndTinyRectanglesKeepTheCamera) {
  struct Case {
    const char* what;
    std::vector<const SchematicFitObject*> objects;
    uint32_t fitWidth;
    bool cornersMove, cameraMoves;
  };
  // Corners and camera are judged separately, since a rectangle that is too small still moves the
  // corners although the camera keeps its projection.
  const Case cases[] = {
      {"no objects", {}, 1280, false, false},
      {"no object with a box", {&noBox}, 1280, false, false},
      {"one pixel wide", {&box}, 1, true, false},
      {"a real fit", {&box}, 1280, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchematicDisplay display(1);
    display.SetFitSize(c.fitWidth, c.fitWidth);
    display.SetObjects(0, c.objects);
    SchematicElement* e = display.Element(0);
    // Seven is a marker that a fit would overwrite. It shows whether Fit wrote the corners at all,
    // whatever values it chose.
    e->corners[0] = oVector4(7, 7, 7, 7);
    display.Fit(camera);
    EXPECT_EQ(e->corners[0].Lane(0) != 7.0f, c.cornersMove);
    // A new element's camera is not of the custom kind, so finding that kind after Fit means that
    // the crop was applied.
    EXPECT_EQ(e->camera.projectionKind == RenderCamera::kCustom, c.cameraMoves);
  }
  // An override with a NaN position is not taken.
  SchematicDisplay display(1);
  display.SetObjects(0, {&box});
  oMatrix44 broken = oMatrix44::Identity();
  broken.translation = oVector4(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1);
  display.SetOverride(0, true, broken);
  display.Fit(camera);
  // A NaN translation would carry through the box's corners into the fitted ones, so a finite
  // corner shows that the object's own world matrix was used.
  EXPECT_TRUE(std::isfinite(display.Element(0)->corners[0].Lane(0)));
  // The set has one element, so index 3 is outside it: the lookup gives null and the setter below
  // must return without touching anything.
  EXPECT_EQ(display.Element(3), nullptr);
  display.SetState(3, true);  // ignored
}

// A display of a few layers, some without an instance.
class Layers final : public ISchematicElementDisplay {
 public:
  explicit Layers(std::vector<ModelInstance*> instances) : instances_(std::move(instances)) {}
  uint32_t SchematicLayerCount() const override { return static_cast<uint32_t>(instances_.size()); }
  // The index is not checked here, so a caller has to stay below SchematicLayerCount. A null entry
  // is a valid answer and means a layer without an instance.
  ModelInstance* SchematicLayerInstance(uint32_t layer) const override { return instances_[layer]; }

 private:
  std::vector<ModelInstance*> instances_;
};

TEST(SchematicElementDisplays, AnElementListsItsDisplaysLayersInOrderAndKeepsItsState) {
  SchematicDisplay display(2);
  // These are made-up addresses that serve as identities. They may be compared but must never be
  // dereferenced, so nothing on this path may look inside an instance.
  auto* a = reinterpret_cast<ModelInstance*>(0x10);
  auto* b = reinterpret_cast<ModelInstance*>(0x20);
  Layers first({a}), second({nullptr, b, nullptr});
  display.AddElementDisplay(1, &first);
  display.AddElementDisplay(1, &second);
  display.AddElementDisplay(1, &first);  // once only
  display.AddElementDisplay(5, &first);  // outside the set
  // The list starts with six stale entries, more than the four expected, so collecting has to
  // replace the contents and not append to or overwrite part of them.
  std::vector<ModelInstance*> list = {b, b, b, b, b, b};
  display.CollectElementInstances(1, &list);
  // Layers without an instance keep their place as null, so a position in the list still tells
  // which layer it stands for.
  EXPECT_EQ(list, (std::vector<ModelInstance*>{a, nullptr, b, nullptr}));
  // Element 0 has no displays, and the list still holds the four entries from element 1. It must
  // come back empty.
  display.CollectElementInstances(0, &list);
  EXPECT_TRUE(list.empty());
  // One removal is enough although the display was added twice, as the second add had no effect.
  // The other display's three layers then move to the front.
  display.RemoveElementDisplay(1, &first);
  display.CollectElementInstances(1, &list);
  EXPECT_EQ(list, (std::vector<ModelInstance*>{nullptr, b, nullptr}));
  // States per element; 0 outside the set.
  display.SetElementState(1, 1);
  display.SetElementState(9, 1);
  EXPECT_EQ(display.ElementState(1), 1);
  EXPECT_EQ(display.ElementState(0), 0);
  EXPECT_EQ(display.ElementState(9), 0);
}

// The elements as render views of a pipeline: a view whose layers a
// recording renderer logs, drawn into a root view that takes them as inputs.
class SchematicViewTest : public view_test::ViewTest {
 protected:
  // The display goes first because its views are inputs of the root, then the root, then the
  // renderer they log through. The base fixture takes down the pipeline side after that.
  void Teardown() override {
    display.reset();
    root.reset();
    renderer.reset();
    ViewTest::Teardown();
  }
  // The first texel of the element's first target.
  std::vector<float> FirstTexel(uint32_t index) const {
    SchematicElementView* view = display->View(index);
    o3dSurface* surface = view != nullptr ? view->targets[0].renderSurface : nullptr;
    if (surface == nullptr || surface->Gpu() == nullptr || surface->Gpu()->resource == nullptr) return {};
    // Four floats are copied, so the target must have a 32-bit float format with four channels. A
    // narrower format would be read as the wrong values.
    std::vector<float> texel(4);
    std::memcpy(texel.data(), surface->Gpu()->resource->SubresourceBytes(0), 4 * sizeof(float));
    return texel;
  }
  // The count covers everything logged since the log was last cleared, which may be several
  // frames.
  size_t ViewsBegun() const { return static_cast<size_t>(std::count(host.log.begin(), host.log.end(), "begin-view")); }

  std::unique_ptr<view_test::LoggingRenderer> renderer;
  std::unique_ptr<RenderView> root;
  std::unique_ptr<SchematicDisplay> display;
};

TEST_F(SchematicViewTest, AnActiveElementDrawsItsFittedViewIntoItsOwnTargetClearedFarAway) {
  renderer = std::make_unique<view_test::LoggingRenderer>(manager.get(), &host.log);
  PassKind* kind = Kind(2, 1);
  root = std::make_unique<RenderView>(pipeline, kind);
  root->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
  // The null entry is deliberate: the list of layer nodes may have gaps, and the display has to
  // pass over them when it connects its views.
  RenderNode* layerNodes[] = {root.get(), nullptr};
  display = std::make_unique<SchematicDisplay>(pipeline, kind, layerNodes, 2, 4, 0x40000u);
  pipeline->SetRoot(root.get(), nullptr);
  ASSERT_EQ(display->ElementCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    SchematicElementView* view = display->View(i);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->active, 0) << "made inactive";
    ASSERT_NE(display->ElementScene(i), nullptr);
    EXPECT_EQ(display->ElementScene(i)->enabled, 0) << "with its scene off";
    // Both bits have to be present: 0x40000 as handed to the constructor, and 0x2 as well.
    EXPECT_EQ(display->ElementScene(i)->flags & 0x40002u, 0x40002u);
    EXPECT_TRUE(pipeline->HasNodeInput(view, root.get())) << "an input of the layer node";
  }
  EXPECT_EQ(display->View(4), nullptr);
  EXPECT_EQ(display->ElementScene(4), nullptr);

  // The float format lets the clear value of 1e10 be stored and read back unchanged by FirstTexel.
  // An 8-bit format could not hold it.
  display->SetTargetSize(64, 32, o3dFormat_R32G32B32A32f_In32, 0);
  EXPECT_EQ(display->Element(2)->viewportWidth, 64u);
  EXPECT_EQ(display->Element(2)->targetWidth, 1280u) << "the fit size is not the view's size";
  // Only the root's view begins while every element is off.
  Frame();
  EXPECT_EQ(ViewsBegun(), 1u);

  // Element 2 on, framing a box: its view draws with the fitted camera.
  SchematicFitObject box;
  box.world.translation = oVector4(3.0f, 1.0f, 20.0f, 1.0f);
  box.boxMin = oVector4(-1.0f, -0.5f, -1.0f, 1.0f);
  box.boxMax = oVector4(1.0f, 0.5f, 1.0f, 1.0f);
  // One call has to switch the view and its scene together, as the two checks below confirm.
  // Element 2 is used so that a mix-up with index 0 would show.
  display->SetState(2, true);
  EXPECT_EQ(display->View(2)->active, 1);
  EXPECT_EQ(display->ElementScene(2)->enabled, 1);
  // The objects are set before Fit, since an element without any would keep its camera and the
  // custom projection checked below would be missing.
  display->SetObjects(2, {&box});
  RenderCamera camera;
  display->Fit(camera);
  // This is the camera the scene draws with, so the fit must reach it and not just the element's
  // own copy of the settings.
  const RenderCamera* drawn = display->ElementScene(2)->mainCamera;
  EXPECT_EQ(drawn->projectionKind, RenderCamera::kCustom);
  // Comparing the first lane of three rows is a sample that covers the x part of the crop.
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(drawn->customProjection.rows[r].Lane(0), display->Element(2)->camera.customProjection.rows[r].Lane(0));
  }
  // The earlier frame's entry is dropped, so the next count is this frame alone: the root's view
  // plus element 2's.
  host.log.clear();
  Frame();
  EXPECT_EQ(ViewsBegun(), 2u);
  // Nothing is drawn over the target, so its first texel still holds the clear colour. Exact
  // comparison is fine because the same 32-bit floats are stored and read.
  const std::vector<float> far = {1e10f, 1e10f, 1e10f, 1.0f};
  EXPECT_EQ(FirstTexel(2), far) << "cleared to (1e10, 1e10, 1e10, 1)";
  EXPECT_NE(display->OutputTexture(2), nullptr);
  EXPECT_EQ(display->OutputTexture(2), display->View(2)->targets[0].texture);
}

// A direct binding's one material, by handle.
class OneMaterial final : public MaterialParameterSource {
 public:
  explicit OneMaterial(FragmentMaterialHandle handle) : handle_(std::move(handle)) {}
  // The binding receives a pointer to the member and not a handle of its own here, so this source
  // must outlive the binding it was added to.
  bool GetMaterialRefs(MaterialBinding*, const void*, const FragmentMaterialHandle** refs) override {
    *refs = &handle_;
    return true;
  }

 private:
  FragmentMaterialHandle handle_;
};

// What a display draws on its element: an overlay of its binding.
class OverlayDrawer {
 public:
  OverlayDrawer(MaterialBinding* binding, uint32_t id) : binding_(binding) { data_.id = id; }
  // The pass hands its argument over untyped, so the cast relies on RunOverlayDraw passing a
  // SchematicOverlayView. The view is counted even if it has no draw target, so the count tells
  // how often the display ran this drawer.
  bool Draw(const void* argument) {
    const auto& view = *static_cast<const SchematicOverlayView*>(argument);
    ++views;
    if (view.draw != nullptr)
      view.draw->DrawOverlay(binding_, data_, oMatrix44::Identity(), true, oMatrix44::Identity(), nullptr);
    return false;
  }
  SubscriberSlot slot;
  int views = 0;

 private:
  MaterialBinding* binding_;
  SchematicElementRenderData data_;
};
// The pass ties the slot member to the Draw method. Subscribing and unsubscribing both have to use
// this same pass.
const UpdatePass<OverlayDrawer, &OverlayDrawer::slot, const void*, &OverlayDrawer::Draw> kOverlayPass;

class SchematicOverlayQuadTest : public SchematicViewTest {
 protected:
  void SetUp() override {
    // The arena is started before the base set-up and the renderer after it, because the renderer
    // needs the manager that the base creates.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    SchematicViewTest::SetUp();
    RendererStartup(manager.get());
  }
  // The order follows who refers to whom: the binding points into the source, the source holds a
  // handle to the material, and the material's record is unloaded before its memory goes. Display
  // and root leave while the renderer still runs. The base then resets them again, which does
  // nothing on empty pointers.
  void Teardown() override {
    if (binding != nullptr) provider.ReleaseBinding(&binding);
    source.reset();
    if (material != nullptr) FragmentMaterial::Unload(material->record);
    material.reset();
    display.reset();
    root.reset();
    RendererShutdown();
    SchematicViewTest::Teardown();
  }
  // This is GoogleTest's hook and differs from Teardown above only in the case of one letter. It
  // stops the arena last, mirroring SetUp, which starts it first.
  void TearDown() override {
    SchematicViewTest::TearDown();
    hub.ReleaseLists();
    ResourceArena::Stop();
  }
  // Overlay quads are plain indexed draws, so counting that one call since the mark is enough.
  uint64_t Draws(uint64_t mark) const { return recorder.Texts(mark, {sd3d::Call::DrawIndexed}).size(); }

  MaterialBindingProvider provider;
  MaterialBinding* binding = nullptr;
  std::unique_ptr<OneMaterial> source;
  std::unique_ptr<material_test::BuiltMaterial> material;
  SubscriberHub hub;
};

TEST_F(SchematicOverlayQuadTest, AnElementsViewDrawsTheOverlaysOfItsLastDrawOncePerMaterialPass) {
  static const char* const kTechniques[] = {"HDR"};
  // The new kind takes the next free number, which is the manager's current count. The material's
  // effect is matched to it by the technique name HDR.
  kinds.push_back(std::make_unique<PassKind>(manager.get(), "Lit", manager->passKindCount, 1, 1, kTechniques, 1));
  PassKind* kind = kinds.back().get();
  layers.push_back(std::make_unique<RenderLayer>(kind, "plain", 0, 1, false));
  root = std::make_unique<RenderView>(pipeline, kind);
  root->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
  RenderNode* layerNodes[] = {root.get()};
  display = std::make_unique<SchematicDisplay>(pipeline, kind, layerNodes, 1, 4, 0x40000u);
  pipeline->SetRoot(root.get(), nullptr);
  display->SetTargetSize(16, 16, o3dFormat_R32G32B32A32f_In32, 0);
  Frame();  // numbers the layers a material's passes are read from

  material_test::MaterialDescription d;
  d.effect = "StandInHull";
  material = material_test::Lay(d);
  std::string error;
  // Check has to accept the record before Fixup rewrites it in place, so a bad description stops
  // the test here with a readable error.
  ASSERT_TRUE(FragmentMaterial::Check(material->record, material->blocks, material->names.data(),
                                      material->names.size(), &error))
      << error;
  FragmentMaterial::Fixup(material->record, material->names.data());
  source = std::make_unique<OneMaterial>(FragmentMaterialHandle(material->record));
  binding = provider.CreateBinding(true, 0, 0);
  ASSERT_NE(binding, nullptr);
  // Count and source must be in place before Rebuild, which asks the source for its material and
  // builds the render state read below.
  binding->SetMaterialCount(1, nullptr);
  binding->AddSource(source.get());
  binding->Rebuild(manager->GetRenderContext(true));
  ASSERT_NE(binding->RenderState(), nullptr);
  const MaterialInstance* instance = binding->RenderState()->Entry(0);
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(instance->Variant(kind->slot), nullptr);
  const uint32_t passes = instance->Variant(kind->slot)->passCount;
  // With zero passes the expected count would be zero in every row, and the test would prove
  // nothing.
  ASSERT_GT(passes, 0u);

  // The id matches the element drawn on below, element 2.
  OverlayDrawer drawer(binding, 2);
  SubscriberSlot::Subscribe(drawer.slot, hub, kOverlayPass);
  SchematicFitObject box;
  box.world.translation = oVector4(3.0f, 1.0f, 20.0f, 1.0f);
  box.boxMin = oVector4(-1.0f, -0.5f, -1.0f, 1.0f);
  box.boxMax = oVector4(1.0f, 0.5f, 1.0f, 1.0f);
  display->SetObjects(2, {&box});
  display->Fit(RenderCamera());
  const struct {
    const char* what;
    bool on;
    bool draws;
    uint64_t quads;
  } frames[] = {
      {"an element that is off draws nothing", false, true, 0},
      {"on: one quad a pass", true, true, 1},
      {"a draw without overlays clears the last draw's", true, false, 0},
  };
  // The rows build on each other and cannot be reordered: the last one unsubscribes the drawer for
  // good, and it needs the second row's overlay to be there so that clearing it shows.
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    display->SetState(2, f.on);
    if (f.draws) {
      display->RunOverlayDraw(2, &hub, nullptr);
    } else {
      SubscriberSlot::Unsubscribe(drawer.slot, hub, kOverlayPass);
      // The draw still runs with nobody subscribed. That run is what empties the element's list;
      // without it the old quad would be drawn again.
      display->RunOverlayDraw(2, &hub, nullptr);
    }
    // The mark is set after the overlay run, so just the frame's own draw calls are counted. A
    // material with two passes would give 1 * 2 = 2 draws in the second row.
    const uint64_t mark = recorder.Mark();
    Frame();
    EXPECT_EQ(Draws(mark), f.quads * passes);
  }
  // The first two rows each reached the drawer, so an element that is off still collects overlays,
  // and only its view withholds them.
  EXPECT_EQ(drawer.views, 2);
  // A display leaving the element takes the last draw's overlays with it
  // (they may be of its bindings).
  Layers leaving({});
  // This display has no layers and drew nothing itself, yet its removal must still empty the list.
  display->AddElementDisplay(2, &leaving);
  SubscriberSlot::Subscribe(drawer.slot, hub, kOverlayPass);
  display->RunOverlayDraw(2, &hub, nullptr);
  // The list has to be filled first, or finding it empty after the removal would mean nothing.
  ASSERT_EQ(display->Element(2)->overlays.size(), 1u);
  display->RemoveElementDisplay(2, &leaving);
  EXPECT_TRUE(display->Element(2)->overlays.empty());
  // The drawer is a local object that ends with this test, so its slot must leave the hub before
  // the hub releases its lists.
  SubscriberSlot::Unsubscribe(drawer.slot, hub, kOverlayPass);
  // Outside a run the display keeps nothing.
  display->DrawOverlay(binding, SchematicElementRenderData(), oMatrix44::Identity(), false, oMatrix44::Identity(),
                       nullptr);
  EXPECT_TRUE(display->Element(2)->overlays.empty());
}

}  // namespace
}  // namespace schematic_display_test
