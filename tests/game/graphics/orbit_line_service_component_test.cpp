// The orbit-line service: which graphics managers and materials make a
// renderer, and the lines of prepared renderers given their frame reaching
// the main view of the frame's views (and no other).
#include "game/graphics/orbit_line_service_component.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/graphics/frame_view_list.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/material_test_support.h"

namespace orbit_line_service_test {
namespace {

// Both pointers are borrowed. A copy of the fixture's filled-in object with one field set to null
// describes a graphics manager that lacks just that part.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  o3dDevice* GetRenderDevice() const override { return device; }
  FragmentRenderer* GetGenericRenderer() const override { return generic; }
  o3dDevice* device = nullptr;
  FragmentRenderer* generic = nullptr;
};

// Materials by (lower-case) name.
struct Materials final : ResourceObject {
  // The match is exact and case-sensitive, so "OrbitLines" meets the "orbitlines" entry only when
  // the name is lower-cased before it gets here. A null name has to be turned away earlier too,
  // because building the std::string key from null is undefined.
  ResourceEntry* Find(const char* name, uint32_t, uint32_t) override {
    auto it = entries.find(name);
    return it != entries.end() ? &it->second : nullptr;
  }
  std::map<std::string, ResourceEntry> entries;
};

class OrbitLineServiceTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    material_test::MaterialDescription plain;
    plain.effect = "StandInPlain";
    plain.values = {{"c_fixed", 0, material_test::Raw<float>({1})}};
    context = new Materials;
    context->entries["orbitlines"].dataWord = reinterpret_cast<uintptr_t>(Material(plain));
    renderer = std::make_unique<ItemFragmentRenderer>(manager.get(), device);
    // Attached before either test builds a scene, since Submitted looks for the renderer's node in
    // the scene by the renderer's slot.
    manager->AttachRendererToViews(renderer.get());
    graphics.device = device;
    graphics.generic = renderer.get();
  }
  // Takes things down in reverse: the renderer is detached while it still exists, and the base
  // goes last because the manager is needed for the detaching.
  void TearDown() override {
    manager->DetachRendererFromViews(renderer.get());
    renderer.reset();
    context->Release();
    MaterialTest::TearDown();
  }
  uint32_t Submitted(FragmentScene& scene) const {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(renderer->slot));
    // 99 marks a scene without a node for this renderer. It differs from both 0 and 1, so a
    // missing node fails every check instead of passing as "nothing submitted".
    return node != nullptr ? node->items.Count() : 99u;
  }
  Materials* context = nullptr;
  std::unique_ptr<ItemFragmentRenderer> renderer;
  Graphics graphics;
};

TEST_F(OrbitLineServiceTest, ARendererIsMadeOnlyWithADeviceAnItemRendererAndTheMaterial) {
  OrbitLineServiceComponent service(nullptr, nullptr);
  Graphics noDevice = graphics;
  noDevice.device = nullptr;
  Graphics noRenderer = graphics;
  noRenderer.generic = nullptr;
  struct Case {
    const char* what;
    IGraphicsManager* graphics;
    const char* material;
    bool made;
  };
  const Case cases[] = {
      {"no graphics manager", nullptr, "OrbitLines", false},
      {"no device (headless)", &noDevice, "OrbitLines", false},
      {"no item renderer", &noRenderer, "OrbitLines", false},
      {"a material that is not loaded", &graphics, "Missing", false},
      {"no material name", &graphics, nullptr, false},
      {"everything there", &graphics, "OrbitLines", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The returned unique_ptr is a temporary that dies at the end of this statement, so no
    // renderer outlives its case or the service.
    EXPECT_EQ(service.CreateWith(c.graphics, context, c.material) != nullptr, c.made);
  }
  EXPECT_EQ(service.CreateOrbitLineRenderer("OrbitLines"), nullptr) << "an object without a graphics manager";
}

TEST_F(OrbitLineServiceTest, PreparedRenderersGiveTheirFramesLinesToTheMainViewOnly) {
  OrbitLineServiceComponent service(nullptr, nullptr);
  std::unique_ptr<IOrbitLineRenderer> orbit = service.CreateWith(&graphics, context, "OrbitLines");
  ASSERT_NE(orbit, nullptr);
  RenderCamera camera;
  FragmentScene mainScene(manager.get(), nullptr, &camera);
  FragmentScene otherScene(manager.get(), nullptr, &camera);
  FrameViewList views;
  // The last flag marks the main view. The other view is added first, so submitting to whichever
  // view comes first would fail the counts below.
  ASSERT_TRUE(views.Add(&otherScene, &camera, nullptr, nullptr, true, false));
  ASSERT_TRUE(views.Add(&mainScene, &camera, nullptr, nullptr, true, true));

  orbit->Prepare();
  EXPECT_EQ(service.Renderers().Count(), 1u);
  orbit->BeginFrame();
  oMatrix44 ring = oMatrix44::Identity();
  orbit->AddEllipse(ring, oVector4(0.9f, 0.5f, 0.1f, 1.0f));
  orbit->Render();
  // One ellipse, drawn by one Render, is expected as one item in the main scene and none in the
  // other.
  service.SubmitViews(&views);
  EXPECT_EQ(Submitted(mainScene), 1u);
  EXPECT_EQ(Submitted(otherScene), 0u);

  FrameViewList noMain;
  ASSERT_TRUE(noMain.Add(&otherScene, &camera, nullptr, nullptr, true, false));
  // Renders again so that the service is offered a frame while the list has no view with the main
  // flag.
  orbit->Render();
  service.SubmitViews(&noMain);
  service.SubmitViews(nullptr);
  EXPECT_EQ(Submitted(otherScene), 0u) << "no main view, no list: nothing";

  // Destroyed while the service is still alive, as the count of 1 after Prepare must fall back to
  // 0.
  orbit.reset();
  EXPECT_EQ(service.Renderers().Count(), 0u) << "a renderer that goes leaves the service";
}

}  // namespace
}  // namespace orbit_line_service_test
