// The text mesh service: it waits for the graphics manager, initialises
// the builder from its data, makes the node over the shared buffers and
// offers the builder; deactivation takes the node and the GPU objects.
#include "game/graphics/text_mesh_service_component.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/text_mesh_item.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/lighting_environment.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace text_mesh_service_component_test {
namespace {

class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  oFragmentRenderManager* GetFragmentRenderManager() const override { return manager; }
  LightingEnvironment* GetLightingEnvironment(uint32_t which) const override { return which == 0 ? lighting : nullptr; }
  oFragmentRenderManager* manager = nullptr;
  LightingEnvironment* lighting = nullptr;
};

class TextMeshServiceTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    effects = o3dxEffectSystem::Create(device, 65536);
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
    lighting = new LightingEnvironment(manager.get());
  }
  void TearDown() override {
    lighting->Release();
    manager.reset();
    if (effects != nullptr) effects->Release();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  NoScenes host;
  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<oFragmentRenderManager> manager;
  LightingEnvironment* lighting = nullptr;
};

TEST_F(TextMeshServiceTest, ItBuildsFromItsDataOnceTheRenderManagerIsThereAndReleasesOnDeactivation) {
  static const StringTriple fonts[] = {{"StandInFont", "StandInFont", "StandInGlyphs"}};
  static const KerningPair pairs[] = {{"AV", -0.25f, -0.25f}};
  static const KerningDescription kerning{0.0f, pairs, 1, nullptr, 0};
  const TextMeshServiceData data{fonts, 1, 1024, &kerning};
  TextMeshServiceComponent component(nullptr, &data);
  Graphics graphics;

  ReadinessReporter reporter(true);
  EXPECT_FALSE(component.ReadinessPhase1(reporter)) << "no graphics manager on the object";
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IGraphicsManager that isn't bound");
  EXPECT_FALSE(component.Initialise(&graphics)) << "no fragment render manager yet";
  EXPECT_EQ(component.Node(), nullptr);

  graphics.manager = manager.get();
  graphics.lighting = lighting;
  ASSERT_TRUE(component.Initialise(&graphics));
  ASSERT_NE(component.Node(), nullptr);
  EXPECT_EQ(component.Builder().GlyphCapacity(), 1024u);
  EXPECT_EQ(component.Builder().GlyphIndexBuffer()->Count(), 1024u * 6);
  EXPECT_EQ(component.Node()->GlyphIndices(), component.Builder().GlyphIndexBuffer()) << "the shared buffer";
  EXPECT_EQ(component.Node()->Lighting(), lighting);
  EXPECT_EQ(lighting->refCount, 2) << "the node holds lighting environment 0";
  EXPECT_FLOAT_EQ(component.Builder().KerningTable().Kerning('a', 'v', 0), -0.25f);

  // The builder as a service.
  ITextMeshBuilder& service = component;
  TextMeshItem item;
  item.font = "StandInFont";
  item.text = "STAND-IN";
  item.size = 1.0f;
  uint32_t slot = 0;
  TextMeshResult* result = service.Rebuild(&item, 1, &slot);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(slot, TextMeshSlot::Make(TextMeshDrawable::kSingle, 0, 0));
  EXPECT_EQ(static_cast<const SingleTextMesh*>(result->List(0)[0])->triangleCount, 16u);
  result->Release();

  component.OnDeactivated();
  EXPECT_EQ(component.Node(), nullptr);
  EXPECT_EQ(component.Builder().GlyphIndexBuffer(), nullptr);
  EXPECT_EQ(lighting->refCount, 1);
}

}  // namespace
}  // namespace text_mesh_service_component_test
