// The light cones component on the recording device: readiness (the item
// wait, the base meshes and their out-of-memory texts, headless), the
// "LightCones" feature as its setting, submission per view and the
// instanced draws, and the shutdown wait for held cones.
#include "game/lighting/light_cones_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/startup_resources/rendering_service.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/game/lighting/recording_pipeline.h"

namespace light_cones_component_test {
namespace {

// Reference counting does nothing because the fixture holds the unit by value; a handle that lets
// go must not delete it. The loaded flag lets a test keep the component waiting for its item data.
class ConeUnit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  bool loaded = true;
  oStringA path = oStringA("Win32/Items/LightCones/Data");
};

// A database with one entry. Lookups by name go through the key, so both ways of asking meet in
// FindItemByKey. Entries() stays empty even so, and code that lists the items would not find this
// one.
class ConeItems final : public IItemDatabase {
 public:
  ConeItems() {
    entry.name = oStringA(LightCones::kItemName);
    entry.key = ItemKeyOfName(LightCones::kItemName);
    // The entry points to the unit beside it, so the database must stay where it was built.
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    return key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  ConeUnit unit;
  // Mutable because the lookups are const but have to hand out a handle to an entry that can be
  // changed.
  mutable ItemEntry entry;
};

// The device and the manager stay null until the fixture's SetUp fills them in. Both are borrowed.
class ConeRendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device; }
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  o3dDevice* device = nullptr;
  oFragmentRenderManager* manager = nullptr;
};

class ConeGraphics final : public graphics_test::NullGraphicsManager {
 public:
  RenderFeatureSet* GetRenderFeatureSet() const override { return features; }
  RenderFeatureSet* features = nullptr;
};

// The fixture owns the services and the tests own the component. The local component is therefore
// destroyed at the end of the test body, while the device, the manager and the services are still
// there.
class LightConesComponentTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    rendering.device = device;
    rendering.manager = manager.get();
  }
  void TearDown() override {
    // Scenes were made with the manager's pointer, so they are dropped before the base class takes
    // its renderer apart.
    scenes.clear();
    MaterialTest::TearDown();
  }
  // Nothing is built yet: the component gets its services here and makes its meshes in the first
  // readiness phase. Null stands for a service that does not exist, and a missing rendering
  // service is what makes the component headless.
  std::unique_ptr<LightCones> Make(bool withDevice = true, bool withItems = true,
                                   IGraphicsManager* graphics = nullptr) {
    auto cones = std::make_unique<LightCones>(nullptr, nullptr);
    LightCones::Services services;
    services.items = withItems ? &items : nullptr;
    services.rendering = withDevice ? &rendering : nullptr;
    services.graphics = graphics;
    services.pipeline = &pipeline;
    cones->UseServices(services);
    return cones;
  }
  static bool Ready(LightCones& cones, std::string* text = nullptr) {
    // A new reporter for every check, so the text holds what this one check is waiting for and
    // nothing left from an earlier one.
    ReadinessReporter reporter(true);
    const bool ready = cones.ReadinessPhase1(reporter);
    if (text != nullptr) *text = reporter.Text().Text();
    return ready;
  }
  FragmentScene* Scene() {
    // Scenes are held by pointer, so the addresses already handed out stay valid when the vector
    // grows. A new scene has received no items, which lets the tests count submissions from 0.
    scenes.push_back(std::make_unique<FragmentScene>(manager.get(), nullptr, &camera));
    return scenes.back().get();
  }
  static uint32_t Submitted(const LightCones& cones, FragmentScene* scene) {
    // The slot belongs to the component's own item renderer, which is what makes the cast to its
    // node type right. That renderer must exist, so this cannot be called before readiness or
    // after the items are gone. A scene that has received nothing may have no node, and that
    // counts as 0.
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(cones.ItemRenderer()->slot));
    return node != nullptr ? node->items.Count() : 0u;
  }

  ConeItems items;
  ConeRendering rendering;
  RenderCamera camera;
  lighting_test::RecordingPipeline pipeline;
  std::vector<std::unique_ptr<FragmentScene>> scenes;
};

// The rows follow the order in which readiness gets stuck: the database, the item's data, the
// quads, then the closed cone. A row passes when the report begins with the text of the first
// obstacle.
TEST_F(LightConesComponentTest, ReadinessWaitsForTheItemThenBuildsEachKindsMeshOrSaysWhichFailed) {
  struct Case {
    const char* what;
    bool withItems;
    bool loaded;
    uint64_t budgetAbove;  // video memory left for the meshes (0: no limit)
    const char* firstText;
  };
  const Case cases[] = {
      {"no item database", false, true, 0, "Waiting for interface IItemDatabase"},
      {"item data still loading", true, false, 0, "Waiting for ItemData LightCones"},
      {"no memory for the simple quad", true, true, 1, LightCones::kSimpleOutOfMemory},
      {"room for the quads but not the cone", true, true, 1024, LightCones::kVolumeOutOfMemory},
      {"everything at hand", true, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    items.unit.loaded = c.loaded;
    std::unique_ptr<LightCones> cones = Make(true, c.withItems);
    // The limit is set above what is already in use, so it measures the room left for the meshes
    // alone. A quad has 6 vertices of four floats, 96 bytes, which does not fit in 1 byte but does
    // in 1024. The cone's 432 vertices would exceed 1024 bytes even at 4 bytes each.
    if (c.budgetAbove != 0) recorder.SetVideoMemoryBudget(recorder.VideoMemoryInUse() + c.budgetAbove);
    std::string text;
    const bool ready = Ready(*cones, &text);
    EXPECT_EQ(ready, c.firstText[0] == '\0');
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // and the report may go on after the expected text.
    EXPECT_EQ(text.rfind(c.firstText, 0), 0u) << text;
    if (c.budgetAbove != 0) {
      // Lifts the limit and asks the same component again. A failed allocation must not be
      // remembered, and what the failed check did build must not get in the way.
      recorder.SetVideoMemoryBudget(0);
      EXPECT_TRUE(Ready(*cones, &text)) << "retried at the next check: " << text;
    }
  }
}

// Six vertices are the two triangles of a quad; 432 are the 144 triangles of the closed cone,
// three vertices each. The second-material kinds use the same shapes as the first.
TEST_F(LightConesComponentTest, TheFourItemsHoldTheQuadOrTheClosedConeAnd76ByteInstances) {
  std::unique_ptr<LightCones> cones = Make();
  ASSERT_TRUE(Ready(*cones));
  struct Case {
    LightConeSet::Item kind;
    uint32_t vertices;
  };
  const Case cases[] = {{LightConeSet::kSimple, 6},
                        {LightConeSet::kSimpleSecond, 6},
                        {LightConeSet::kVolume, 432},
                        {LightConeSet::kVolumeSecond, 432}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const LightConeRenderItem* item = cones->Item(c.kind);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Built());
    EXPECT_EQ(item->VertexCount(), c.vertices);
    EXPECT_EQ(item->Geometry()->Count(), c.vertices);
    EXPECT_EQ(item->InstanceDeclaration()->Stride(), 76u);
  }
  // The quad's vertices as written: {u, v | x, y}.
  const auto* quad = static_cast<const float*>(cones->Item(LightConeSet::kSimple)->Geometry()->Lock(0, 6, 0));
  ASSERT_NE(quad, nullptr);
  const std::vector<LightConeVertex> expected = SimpleLightConeVertices();
  for (int v = 0; v < 6; ++v) {
    // Vertices lie packed as four floats, so component k of vertex v is at 4 * v + k: the third
    // float of vertex 2 is number 10.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(quad[4 * v + k], expected[v].v[k]) << v << ", " << k;
  }
  // Comes after the last read, since the pointer from Lock is not to be used once the buffer is
  // unlocked.
  o3dStreamBuffer::Unlock(cones->Item(LightConeSet::kSimple)->Geometry(), 0);
}

// Without a rendering service there are no render items to build, yet cones can still be added and
// sorted. Game code can therefore hold cones in the same way with or without a screen.
TEST_F(LightConesComponentTest, HeadlessItIsReadyWithoutItemsAndKeepsItsCones) {
  std::unique_ptr<LightCones> cones = Make(false);
  ASSERT_TRUE(Ready(*cones));
  EXPECT_EQ(cones->Item(LightConeSet::kSimple), nullptr);
  // The handle is what keeps the cone. If the result were dropped, the cone would have no holder
  // left by the time of the update.
  LightConeHandle cone = cones->AddLightCone(nullptr);
  cones->Update(0.1f);
  EXPECT_EQ(cones->Set().Instances(LightConeSet::kSimple).size(), 1u);
}

TEST_F(LightConesComponentTest, TheFeatureLevelIsAppliedWhenItListensAndOnEachChange) {
  RenderFeatureSet features(nullptr);
  LightConesLevel off;
  LightConesLevel volume;
  volume.enabled = true;
  volume.volumetric = true;
  // Level 0 is off and level 1 switches on both the cones and their volume form. Level 0 is chosen
  // before the component exists, so its effect can come only from reading the current level and
  // not from a change.
  features.lightCones.MutableLevels() = {off, volume};
  features.lightCones.SetLevel(0);
  ConeGraphics graphics;
  graphics.features = &features;
  std::unique_ptr<LightCones> cones = Make(true, true, &graphics);
  // Construction and UseServices do not look at the setting. The component starts to listen during
  // readiness, which is why the same check gives 0 after it.
  EXPECT_EQ(cones->Set().Enabled(), 1) << "enabled at construction";
  ASSERT_TRUE(Ready(*cones));
  EXPECT_EQ(cones->Set().Enabled(), 0) << "the current level at once";
  EXPECT_EQ(cones->Set().VolumeEnabled(), 0);
  // The listener is called within SetLevel: the new state is there with no update in between.
  features.lightCones.SetLevel(1);
  EXPECT_EQ(cones->Set().Enabled(), 1);
  EXPECT_EQ(cones->Set().VolumeEnabled(), 1);
  // The feature set is declared before the component and outlives it, so a listener left behind
  // would be called on a destroyed object at the next change.
  cones.reset();
  EXPECT_TRUE(features.lightCones.targets.empty()) << "destruction leaves the listeners";
}

// The counts are of render items, not cones. With volume cones off the first cone falls back to
// the simple item and the second uses the second simple one, which makes 2. With them on the first
// moves to the volume item, and the total is again 2. Flags 0x9 are bits 0 and 3: rendered, but
// excluded from cones.
TEST_F(LightConesComponentTest, ViewsGetTheItemsWithConesAndEachDrawsItsConesInOneInstancedDraw) {
  std::unique_ptr<LightCones> cones = Make();
  ASSERT_TRUE(Ready(*cones));
  LightConeHandle shaft = cones->AddLightCone(nullptr);
  shaft->volumetric = 1;
  LightConeHandle second = cones->AddLightCone(nullptr);
  second->secondMaterial = 1;
  struct Case {
    const char* what;
    uint8_t volumeOn;
    uint32_t viewFlags;
    uint32_t submitted;
  };
  const Case cases[] = {
      {"volume cones off: both simple items", 0, 0x1, 2},
      {"volume cones on: the volume and the second simple item", 1, 0x1, 2},
      {"a view excluded from light cones", 1, 0x9, 0},
      {"a view without its render flag", 1, 0x0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cones->SetVolumeEnabled(c.volumeOn);
    // The update sorts the cones into the item kinds according to the switch set just before.
    // Submitting without it would go by the sorting of the previous row.
    cones->Update(0.1f);
    FragmentScene* scene = Scene();
    cones->SubmitToView(scene, c.viewFlags);
    EXPECT_EQ(Submitted(*cones, scene), c.submitted);
  }
  // Volume cones on: the volume item draws its one cone as 144 triangles.
  const LightConeRenderItem* volume = cones->Item(LightConeSet::kVolume);
  // Relies on the last row of the table having left volume cones on. With a final row that turns
  // them off, this item would have no instances.
  ASSERT_EQ(volume->InstanceCount(), 1u);
  RenderContext drawing(manager.get(), device, true, 0);
  // Remembers the place in the recording, so that the calls read back are the ones made by the
  // drawing below and not those of the set-up.
  const uint64_t mark = recorder.Mark();
  // The component hands its items out as const, but drawing changes them, as LastDrawn shows.
  auto* drawn = const_cast<LightConeRenderItem*>(volume);
  drawn->BeginDraw(&drawing);
  drawn->Draw(&drawing);
  drawn->EndDraw(&drawing);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawInstanced});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].rfind("DrawInstanced(432, 1, ", 0), 0u) << draws[0];
  EXPECT_EQ(drawn->LastDrawn(), 1u);
}

// The view-list hub hands each registered view to the cones with its
// scene's flags; a view excluded from cones (bit 3) or without the render
// flag (bit 0) gets nothing, and after shutdown the hub runs without them.
TEST_F(LightConesComponentTest, TheViewListHubSubmitsToEachViewByItsScenesFlags) {
  // Declared before the component, so it is still alive if a failed assertion ends the test early
  // and the component is destroyed while joined.
  SubscriberHub viewHub;
  auto cones = std::make_unique<LightCones>(nullptr, nullptr);
  LightCones::Services services;
  services.items = &items;
  services.rendering = &rendering;
  // Make() has no parameter for the hub, which is why the services are filled in by hand here. No
  // pipeline and no graphics manager are given, and readiness must do without them.
  services.viewHub = &viewHub;
  cones->UseServices(services);
  ASSERT_TRUE(Ready(*cones));
  EXPECT_TRUE(cones->JoinedViews());
  LightConeHandle cone = cones->AddLightCone(nullptr);
  cones->Update(0.1f);
  struct Case {
    const char* what;
    uint32_t sceneFlags;
    uint32_t submitted;
  };
  const Case cases[] = {
      {"render flag", 0x1, 1},
      {"render flag with other bits", 0x4003, 1},
      {"excluded from light cones", 0x9, 0},
      {"no render flag", 0x2, 0},
  };
  FrameViewList list;
  std::vector<FragmentScene*> views;
  for (const Case& c : cases) {
    FragmentScene* scene = Scene();
    // The flags are set on the scene and not passed along, since this is where the component has
    // to read them when it is reached through the hub. 0x4003 shows that bits other than 0 and 3
    // make no difference.
    scene->flags = c.sceneFlags;
    ViewRegistration registration;
    registration.scene = scene;
    ASSERT_TRUE(list.Append(registration));
    views.push_back(scene);
  }
  // There are two levels here: the hub passes on the address of this variable, and the variable
  // holds the address of the list. The frame without a list below therefore still passes a valid
  // address, with a null inside.
  const void* argument = &list;
  viewHub.Run(&argument);
  for (size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(Submitted(*cones, views[i]), cases[i].submitted);
  }
  // A frame without a list submits nothing and does not fail.
  const void* none = nullptr;
  viewHub.Run(&none);
  // The last handle has to go first, or the shutdown phase would keep waiting for the cone and the
  // component would not be finished.
  cone.Reset();
  ReadinessReporter reporter(true);
  ASSERT_TRUE(cones->ReadinessPhase3(reporter)) << reporter.Text().Text();
  EXPECT_FALSE(cones->JoinedViews());
  // Gone from the hub: the next frame takes its entry out, the frames after
  // it run nothing and the hub goes idle.
  viewHub.Run(&argument);
  EXPECT_FALSE(viewHub.Run(&argument));
  EXPECT_FALSE(viewHub.Run(&argument));
  EXPECT_TRUE(viewHub.IsIdle());
}

// The device closes before the location's objects go (the run's end): the
// pipeline tells the component, which lets its items and meshes go at
// once, and never calls the pipeline again.
TEST_F(LightConesComponentTest, ThePipelineClosingLetsTheItemsGoBeforeTheComponentDoes) {
  std::unique_ptr<LightCones> cones = Make();
  ASSERT_TRUE(Ready(*cones));
  // Readiness has registered the component with the pipeline once, which is how the pipeline can
  // reach it when it closes.
  ASSERT_EQ(pipeline.holders.size(), 1u);
  ASSERT_NE(cones->ItemRenderer(), nullptr);
  pipeline.Close();
  // The items are gone as soon as the pipeline closes, with no readiness phase or update in
  // between. The shutdown phase that follows finds them gone already and must still succeed.
  EXPECT_EQ(cones->ItemRenderer(), nullptr);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(cones->ReadinessPhase3(reporter)) << reporter.Text().Text();
  // Destroyed before the counter is read, so that calls made by the destructor are counted as
  // well.
  cones.reset();
  EXPECT_EQ(pipeline.callsAfterClose, 0);
}

TEST_F(LightConesComponentTest, ShutdownWaitsForHeldConesThenLetsTheItemsGo) {
  std::unique_ptr<LightCones> cones = Make();
  ASSERT_TRUE(Ready(*cones));
  LightConeHandle kept = cones->AddLightCone(nullptr);
  LightConeHandle dropped = cones->AddLightCone(nullptr);
  // One of the two cones loses its handle before the shutdown begins. The report must speak of 1
  // element, so a released cone is not waited for.
  dropped.Reset();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(cones->ReadinessPhase3(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for container 'm_lightCones' with 1 element.");
  // While a cone is held the items stay as well; they go in the check that succeeds and not in the
  // first attempt.
  EXPECT_NE(cones->Item(LightConeSet::kSimple), nullptr);
  kept.Reset();
  // Text would add up in a reporter used twice, so the second check gets its own.
  ReadinessReporter second(true);
  EXPECT_TRUE(cones->ReadinessPhase3(second)) << second.Text().Text();
  EXPECT_EQ(cones->Item(LightConeSet::kSimple), nullptr);
}

}  // namespace
}  // namespace light_cones_component_test
