// The lens flare renderer component on the recording device: its readiness
// (the item wait, the GPU objects and their out-of-memory reason, headless
// without a device), the quad it draws, the "LensFlares" pass over flat
// views and stereo pairs, the instanced draw, the feature target, the
// quality rebind, the material listeners on its binding and the shutdown
// wait for its records.
#include "game/lighting/lens_flares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/render_feature_set.h"
#include "engine/modelparts/material_binding.h"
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

namespace lens_flares_component_test {
namespace {

// The unit is a member of the item database below, so the reference calls do nothing: a count that
// reached zero must not delete it. `loaded` is the switch the readiness test flips.
class FlareUnit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  bool loaded = true;
  oStringA path = oStringA("Win32/Items/LensFlare/Data");
};

// A database with one item. Its entry points at its own `unit` member, so an object of this class
// must not be copied or moved.
class FlareItems final : public IItemDatabase {
 public:
  FlareItems() {
    entry.name = oStringA(LensFlares::kItemName);
    // Uses the same function as `FindItem`, so lookups by name and by key both meet this entry;
    // anything else gives an empty handle.
    entry.key = ItemKeyOfName(LensFlares::kItemName);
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
  FlareUnit unit;
  // Mutable because the finders are const but build their handle from a non-const entry pointer.
  mutable ItemEntry entry;
};

class FlareRendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device; }
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  o3dDevice* device = nullptr;
  oFragmentRenderManager* manager = nullptr;
};

using FlarePipeline = lighting_test::RecordingPipeline;

class FlareStereo final : public IStereoDisplayService {
 public:
  bool IsActive() const override { return active; }
  // The two eyes get different values so that swapped eyes show up. The view items are expected to
  // hold the reciprocals, 0.5 for eye 1 and 0.25 for eye 2.
  float EyeScale(uint32_t eye) const override { return eye == 1 ? 2.0f : 4.0f; }
  bool active = false;
};

class FlareGraphics final : public graphics_test::NullGraphicsManager {
 public:
  RenderFeatureSet* GetRenderFeatureSet() const override { return features; }
  RenderFeatureSet* features = nullptr;
};

// Effect 1 is loaded: three screen-sized elements in one arena block.
class OneEffect final : public ILensFlareEffectSource {
 public:
  // Allocates from the arena, so the fixture makes it after the base SetUp and resets it before
  // the base TearDown. Its three elements are the source of every instance count of 3 below.
  OneEffect() {
    block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(16 + 3 * sizeof(LensFlareElement), 16));
    std::memset(block, 0, 16 + 3 * sizeof(LensFlareElement));
    effect = reinterpret_cast<LensFlareEffect*>(block);
    auto* elements = reinterpret_cast<LensFlareElement*>(block + 16);
    effect->elements = elements;
    effect->elementCount = 3;
    for (int i = 0; i < 3; ++i) {
      elements[i].kind = 1;
      elements[i].width = elements[i].height = elements[i].brightness = 1.0f;
      elements[i].enabled = 1;
    }
  }
  ~OneEffect() { ResourceArena::Get()->Free(block); }
  uint32_t Resolve(const char* name) override { return std::string(name) == "StandInFlare" ? 1 : 0; }
  const LensFlareEffect* Loaded(uint32_t reference) const override { return reference == 1 ? effect : nullptr; }
  void Release(uint32_t) override {}
  uint8_t* block;
  LensFlareEffect* effect;
};

class LensFlaresComponentTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    effects = std::make_unique<OneEffect>();
    // The device and the manager exist only after the base SetUp, so the service is filled here
    // and not where it is declared.
    rendering.device = device;
    rendering.manager = manager.get();
    data.distanceExponent = 0.0f;  // no distance attenuation: every element is bright
    data.intensityThreshold = 0.0f;
  }
  void TearDown() override {
    // The scenes were made with the base's manager, so they go before the base takes it down.
    scenes.clear();
    effects.reset();
    MaterialTest::TearDown();
  }
  // Returns a component that has its services but has not been checked for readiness, so a test
  // can still change something first. Without a device there is no rendering service at all, which
  // is the headless case.
  std::unique_ptr<LensFlares> Make(bool withDevice = true, bool withItems = true) {
    auto flares = std::make_unique<LensFlares>(nullptr, &data);
    flares->SetDataBytes(sizeof(data));
    flares->SetEffectSource(effects.get());
    LensFlares::Services services;
    services.items = withItems ? &items : nullptr;
    services.rendering = withDevice ? &rendering : nullptr;
    services.pipeline = &pipeline;
    services.stereo = &stereo;
    flares->UseServices(services);
    return flares;
  }
  // Runs a single check with a new reporter, so the text holds the reasons of this check and none
  // from an earlier one.
  static bool Ready(LensFlares& flares, std::string* text = nullptr) {
    ReadinessReporter reporter(true);
    const bool ready = flares.ReadinessPhase1(reporter);
    if (text != nullptr) *text = reporter.Text().Text();
    return ready;
  }
  // The fixture owns the scene until TearDown. The vector holds pointers, so adding more scenes
  // does not move those handed out before.
  FragmentScene* Scene(RenderCamera* camera) {
    scenes.push_back(std::make_unique<FragmentScene>(manager.get(), nullptr, camera));
    return scenes.back().get();
  }
  // The flare lies at depth 10 and is shifted sideways by `x`. The use that comes with its
  // creation is not released, so the record stays in the component's list.
  static LensFlareRecord* AddFlare(LensFlares& flares, float x) {
    const float position[3] = {x, 0.0f, 10.0f};
    const float white[3] = {1.0f, 1.0f, 1.0f};
    LensFlareRecord* record = flares.CreateFlare(position, white, "StandInFlare");
    record->minimumDistance = 1.0f;
    return record;
  }
  // A scene with no node for this renderer had nothing submitted and counts as 0. The item
  // renderer must exist, so this is not for a headless component.
  static uint32_t Submitted(LensFlares& flares, FragmentScene* scene) {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(flares.Gpu().itemRenderer->slot));
    return node != nullptr ? node->items.Count() : 0u;
  }

  LensFlaresData data{};
  FlareItems items;
  FlareRendering rendering;
  FlarePipeline pipeline;
  FlareStereo stereo;
  std::unique_ptr<OneEffect> effects;
  RenderCamera cameraA, cameraB;
  std::vector<std::unique_ptr<FragmentScene>> scenes;
};

TEST_F(LensFlaresComponentTest, ReadinessWaitsForTheItemThenTheGpuObjectsAndRegistersThePass) {
  struct Case {
    const char* what;
    bool withItems;
    bool loaded;
    bool noVideoMemory;
    const char* firstText;  // the start of the first check's reason ("" when ready)
  };
  const Case cases[] = {
      {"no item database", false, true, false, "Waiting for interface IItemDatabase"},
      {"item data still loading", true, false, false, "Waiting for ItemData LensFlare"},
      {"no video memory for the quad", true, true, true, LensFlares::kOutOfGpuMemory},
      {"everything at hand", true, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    items.unit.loaded = c.loaded;
    std::unique_ptr<LensFlares> flares = Make(true, c.withItems);
    // One byte above what is in use now is too little for the quad, so the check fails after the
    // item wait is over.
    if (c.noVideoMemory) recorder.SetVideoMemoryBudget(recorder.VideoMemoryInUse() + 1);
    std::string text;
    const bool ready = Ready(*flares, &text);
    EXPECT_EQ(ready, c.firstText[0] == '\0');
    // `rfind` with position 0 tests for a prefix. The empty text of the last row matches anything,
    // so for that row the check on `ready` above carries the weight.
    EXPECT_EQ(text.rfind(c.firstText, 0), 0u) << text;
    EXPECT_EQ(flares->IsInitialised(), ready);
    EXPECT_EQ(pipeline.passes.count(LensFlares::kPassName), ready ? 1u : 0u);
    if (c.noVideoMemory) {
      // The next check goes on where the last one failed.
      recorder.SetVideoMemoryBudget(0);
      // With the limit gone, the same component completes on its second check, and its pass is
      // registered once, not twice.
      EXPECT_TRUE(Ready(*flares, &text)) << text;
      EXPECT_TRUE(flares->Gpu().Complete());
      EXPECT_EQ(pipeline.passes.count(LensFlares::kPassName), 1u);
    }
    // Destroyed inside the loop so that the check below sees the pass taken away again.
    flares.reset();
    EXPECT_EQ(pipeline.passes.count(LensFlares::kPassName), 0u) << "the pass goes with the component";
  }
}

// A vertex is four half floats of 2 bytes each, which gives the stride of 8. The six vertices form
// two triangles that share an edge, so vertex 3 repeats 2 and vertex 5 repeats 0.
TEST_F(LensFlaresComponentTest, TheQuadHoldsSixHalfFloatVerticesAndInstancesAre124Bytes) {
  std::unique_ptr<LensFlares> flares = Make();
  ASSERT_TRUE(Ready(*flares));
  const LensFlareGpu& gpu = flares->Gpu();
  ASSERT_NE(gpu.quad, nullptr);
  EXPECT_EQ(gpu.quad->Count(), 6u);
  EXPECT_EQ(gpu.quadDeclaration->Stride(), 8u);
  EXPECT_EQ(gpu.instanceDeclaration->Stride(), 124u);
  const auto* halves = static_cast<const uint16_t*>(gpu.quad->Lock(0, 6, 0));
  ASSERT_NE(halves, nullptr);
  // {u, v, x, y}: 0 is 0x0000, 1 is 0x3C00, -1 is 0xBC00.
  const uint16_t expected[6][4] = {{0x0000, 0x3C00, 0xBC00, 0xBC00}, {0x0000, 0x0000, 0xBC00, 0x3C00},
                                   {0x3C00, 0x0000, 0x3C00, 0x3C00}, {0x3C00, 0x0000, 0x3C00, 0x3C00},
                                   {0x3C00, 0x3C00, 0x3C00, 0xBC00}, {0x0000, 0x3C00, 0xBC00, 0xBC00}};
  for (int v = 0; v < 6; ++v) {
    // Four halves per vertex: the x of vertex 2 is at index 4 x 2 + 2 = 10.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(halves[4 * v + k], expected[v][k]) << v << ", " << k;
  }
  // Ends the lock taken above; `halves` must not be read after this.
  o3dStreamBuffer::Unlock(gpu.quad, 0);
}

TEST_F(LensFlaresComponentTest, HeadlessItIsReadyWithoutGpuObjectsAndDrawsNothing) {
  std::unique_ptr<LensFlares> flares = Make(false);
  ASSERT_TRUE(Ready(*flares));
  EXPECT_TRUE(flares->IsInitialised());
  EXPECT_EQ(flares->Gpu().itemRenderer, nullptr);
  AddFlare(*flares, 1.0f)->flags |= kLensFlareDiscard;
  FragmentScene* scene = Scene(&cameraA);
  // The fields are the scene, its camera, whether the view shows flares, the index of its stereo
  // pair or -1 for a flat view, and the eye, which is 0 when there is no pair.
  const PipelinePassView view{scene, &cameraA, true, -1, 0};
  flares->RenderPass(&view, 1);
  EXPECT_EQ(flares->ItemCount(), 0u);
}

TEST_F(LensFlaresComponentTest, AFlatViewGetsOneItemWithAnInstancePerElementDrawnInOneInstancedDraw) {
  std::unique_ptr<LensFlares> flares = Make();
  ASSERT_TRUE(Ready(*flares));
  AddFlare(*flares, 1.0f);
  AddFlare(*flares, -1.0f)->flags |= kLensFlareHidden;
  FragmentScene* shown = Scene(&cameraA);
  FragmentScene* noFlares = Scene(&cameraB);
  const PipelinePassView views[] = {{shown, &cameraA, true, -1, 0}, {noFlares, &cameraB, false, -1, 0}};
  flares->RenderPass(views, 2);
  // The instance lists are filled by the build that `RenderPass` starts, so they are to be read
  // only after this wait.
  flares->WaitForBuild();
  EXPECT_EQ(flares->FrameFlares().size(), 1u) << "the hidden flare is not gathered";
  EXPECT_EQ(flares->ItemCount(), 1u) << "a view without the flare flag gets no item";
  LensFlareViewItem* item = flares->ItemOf(shown);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->list.instances.size(), 3u);
  EXPECT_EQ(item->sizeScale, 1.0f);
  EXPECT_EQ(item->mapProperty, 1.0f);
  EXPECT_EQ(Submitted(*flares, shown), 1u);
  EXPECT_LT(item->list.instances[0].axis[0], 0.0f) << "the axis points from the source towards the centre";

  // The map-property byte cleared sends 0.0 on the next frame.
  flares->SetMapProperty(0);
  // The second pass uses the same item again, so the pointer fetched above shows the new value.
  flares->RenderPass(views, 1);
  EXPECT_EQ(item->mapProperty, 0.0f);

  RenderContext drawing(manager.get(), device, true, 0);
  // Everything recorded before the mark is left out, so the count below covers this item's draw
  // alone.
  const uint64_t mark = recorder.Mark();
  item->BeginDraw(&drawing);
  item->Draw(&drawing);
  item->EndDraw(&drawing);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawInstanced});
  ASSERT_EQ(draws.size(), 1u);
  // The quad's six vertices are repeated once per element. One call covers the whole list, however
  // many flares fed it.
  EXPECT_EQ(draws[0].rfind("DrawInstanced(6, 3, ", 0), 0u) << draws[0] << ": six vertices, three instances";
  EXPECT_EQ(item->LastDrawn(), 3u);
}

TEST_F(LensFlaresComponentTest, EachSwitchStopsTheWholePassButKeepsTheRecords) {
  struct Case {
    const char* what;
    uint8_t enabled, toggle;
    bool option;
    bool drawn;
  };
  const Case cases[] = {
      {"all on", 1, 1, true, true},
      {"interface byte off", 0, 1, true, false},
      {"toggle byte off", 1, 0, true, false},
      {"graphics option off", 1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LensFlares> flares = Make();
    ASSERT_TRUE(Ready(*flares));
    AddFlare(*flares, 1.0f);
    flares->SetEnabled(c.enabled);
    flares->SetToggleEnabled(c.toggle);
    // The component has two `SetEnabled` switches. The cast picks the one of the feature target,
    // which is the graphics option; a call on the component itself sets the interface byte, as two
    // lines above.
    static_cast<ILensFlareTarget*>(flares.get())->SetEnabled(c.option);
    FragmentScene* scene = Scene(&cameraA);
    const PipelinePassView view{scene, &cameraA, true, -1, 0};
    flares->RenderPass(&view, 1);
    flares->WaitForBuild();
    EXPECT_EQ(flares->ItemCount(), c.drawn ? 1u : 0u);
    // The switches act on the pass and not on the records, so the flare can be drawn again without
    // being created anew.
    EXPECT_EQ(flares->State().Records().Flares().size(), 1u);
  }
}

TEST_F(LensFlaresComponentTest, AStereoPairIsBuiltOnceWithEyeTwoSecondAndTheDisplaysScales) {
  struct Case {
    const char* what;
    bool active;
    uint8_t mapByte;
    float scales[2];  // eye 1, eye 2
    float map;
  };
  // An active display sets the map value to 0 even though the byte is 1 in that row. Without it
  // the byte decides, and both scales are 1.
  const Case cases[] = {
      {"stereo display active", true, 1, {0.5f, 0.25f}, 0.0f},
      {"inactive, map byte set", false, 1, {1.0f, 1.0f}, 1.0f},
      {"inactive, map byte clear", false, 0, {1.0f, 1.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stereo.active = c.active;
    std::unique_ptr<LensFlares> flares = Make();
    ASSERT_TRUE(Ready(*flares));
    flares->SetMapProperty(c.mapByte);
    AddFlare(*flares, 1.0f);
    // Eye 2's view comes first in the frame; the flare lies behind its
    // camera, so only a build from eye 1's camera sees it.
    cameraA.transform.translation = oVector4(0, 0, 20, 1);
    // The translation is written straight into the field, so the camera has to be told that what
    // it derives from its transform is out of date.
    cameraA.dirty = RenderCamera::kDirtyAll;
    FragmentScene* right = Scene(&cameraA);
    FragmentScene* left = Scene(&cameraB);
    // Both views carry pair index 0, which joins them; the eye number and not the order in the
    // array says which camera is used.
    const PipelinePassView views[] = {{right, &cameraA, true, 0, 2}, {left, &cameraB, true, 0, 1}};
    flares->RenderPass(views, 2);
    flares->WaitForBuild();
    LensFlareViewItem* eye1 = flares->ItemOf(left);
    LensFlareViewItem* eye2 = flares->ItemOf(right);
    ASSERT_TRUE(eye1 != nullptr && eye2 != nullptr);
    EXPECT_EQ(eye1->list.instances.size(), 3u) << "built from eye 1's camera";
    EXPECT_EQ(eye2->list.instances.size(), 3u) << "both outputs hold the same build";
    EXPECT_EQ(eye1->sizeScale, c.scales[0]);
    EXPECT_EQ(eye2->sizeScale, c.scales[1]);
    EXPECT_EQ(eye1->mapProperty, c.map);
    EXPECT_EQ(eye2->mapProperty, c.map);
    EXPECT_EQ(Submitted(*flares, left), 1u);
    EXPECT_EQ(Submitted(*flares, right), 1u);
    cameraA.transform.translation = oVector4(0, 0, 0, 1);
    cameraA.dirty = RenderCamera::kDirtyAll;
  }
}

TEST_F(LensFlaresComponentTest, TheFeatureSetsLevelReachesTheComponentWhenItRegistersAndOnEachChange) {
  // Declared before the component so that it outlives it: the component takes itself off the
  // target list when it is destroyed, as the last check shows.
  RenderFeatureSet features(nullptr);
  LensFlaresLevel low;
  low.enabled = false;
  low.qualityIndex = 0;
  low.importanceThreshold = 0;
  LensFlaresLevel high;
  high.enabled = true;
  high.qualityIndex = 7;
  high.importanceThreshold = 2;
  features.lensFlares.MutableLevels() = {low, high};
  // Set before any target exists, so the component can learn of this level only by being given it
  // when it registers.
  features.lensFlares.SetLevel(0);
  FlareGraphics graphics;
  graphics.features = &features;
  // Built by hand because `Make` passes no graphics service. There is also no pipeline here, and
  // readiness still succeeds.
  auto flares = std::make_unique<LensFlares>(nullptr, &data);
  flares->SetDataBytes(sizeof(data));
  LensFlares::Services services;
  services.items = &items;
  services.rendering = &rendering;
  services.graphics = &graphics;
  flares->UseServices(services);
  ASSERT_TRUE(Ready(*flares));
  EXPECT_FALSE(flares->GraphicsOption()) << "the current level at registration";
  features.lensFlares.SetLevel(1);
  EXPECT_TRUE(flares->GraphicsOption());
  EXPECT_EQ(flares->State().Quality(), 2u) << "the quality is at most 2";
  EXPECT_EQ(flares->State().ElementLevel(), 2);
  flares.reset();
  EXPECT_TRUE(features.lensFlares.targets.empty());
}

TEST_F(LensFlaresComponentTest, ANewQualityMakesEveryViewsItemAgainAtTheNextDraw) {
  std::unique_ptr<LensFlares> flares = Make();
  ASSERT_TRUE(Ready(*flares));
  AddFlare(*flares, 1.0f);
  FragmentScene* scene = Scene(&cameraA);
  const PipelinePassView view{scene, &cameraA, true, -1, 0};
  flares->RenderPass(&view, 1);
  ASSERT_EQ(flares->ItemCount(), 1u);
  flares->Update(0.1f);
  EXPECT_EQ(flares->ItemCount(), 1u) << "no change, the item stays";
  // The change waits until `Update`, which drops all view items; the next pass makes them again.
  // An item pointer has to be fetched anew after this.
  flares->SetQuality(1);
  flares->Update(0.1f);
  EXPECT_EQ(flares->ItemCount(), 0u);
  flares->RenderPass(&view, 1);
  EXPECT_EQ(flares->ItemCount(), 1u);
}

// A parameter source of the flare materials: one float for every material.
class FlareListener final : public MaterialParameterSource {
 public:
  void OnAttached(MaterialBinding* binding) override { attached.push_back(binding); }
  void OnDetached(MaterialBinding* binding) override { detached.push_back(binding); }
  // Called at each rebuild of the binding, so the count tells how often that happened. The
  // parameter is handed over by address, so the listener has to outlive the binding.
  void Contribute(MaterialParamBindings& parameters) override {
    ++contributed;
    parameters.Default().AddScalarParamB(&glow);
  }
  std::vector<MaterialBinding*> attached;
  std::vector<MaterialBinding*> detached;
  int contributed = 0;
  FloatParamValue glow{"pFlareGlow"};
};

// Counts duplicates, since the same source may be attached more than once, and gives 0 when there
// is no binding.
size_t Attachments(const LensFlares& flares, const MaterialParameterSource* source) {
  const MaterialBinding* binding = flares.Gpu().binding.get();
  if (binding == nullptr) return 0;
  return static_cast<size_t>(std::count(binding->Sources().begin(), binding->Sources().end(), source));
}

TEST_F(LensFlaresComponentTest, AMaterialListenerJoinsTheBindingAndTheItemsTakeTheRebuiltQualityMaterial) {
  struct Case {
    const char* what;
    bool withDevice;
    bool addBeforeReadiness;
  };
  const Case cases[] = {
      {"added before the binding is made", true, true},
      {"added to a live binding with an item", true, false},
      {"headless: kept, no binding to join", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the component, because the binding tells its sources when it lets them go
    // and the component is destroyed first.
    FlareListener listener;
    std::unique_ptr<LensFlares> flares = Make(c.withDevice);
    flares->SetQuality(1);
    if (c.addBeforeReadiness) flares->AddMaterialListener(&listener);
    ASSERT_TRUE(Ready(*flares));
    FragmentScene* scene = Scene(&cameraA);
    const PipelinePassView view{scene, &cameraA, true, -1, 0};
    AddFlare(*flares, 1.0f);
    // Applies the quality set above before the pass, so the item is made for level 1 and a later
    // change of its material comes from the listener alone.
    flares->Update(0.1f);
    flares->RenderPass(&view, 1);
    LensFlareViewItem* item = flares->ItemOf(scene);
    // An item left without its material: only the rebind gives it back.
    if (item != nullptr && !c.addBeforeReadiness) item->SetMaterial(nullptr);
    if (!c.addBeforeReadiness) flares->AddMaterialListener(&listener);
    EXPECT_TRUE(flares->State().HasMaterialListener(&listener));
    // Without a device the listener is remembered in the state but is told nothing, and the checks
    // on the binding below do not apply.
    if (!c.withDevice) {
      EXPECT_EQ(flares->Gpu().binding, nullptr);
      EXPECT_TRUE(listener.attached.empty());
      continue;
    }
    ASSERT_NE(flares->Gpu().binding, nullptr);
    const MaterialBinding* binding = flares->Gpu().binding.get();
    EXPECT_EQ(binding->Sources().front(), &flares->Gpu().materialRefs) << "the references' own source comes first";
    EXPECT_EQ(Attachments(*flares, &listener), 1u);
    EXPECT_EQ(listener.attached, std::vector<MaterialBinding*>{flares->Gpu().binding.get()});
    EXPECT_GE(listener.contributed, 1) << "the binding was rebuilt with the listener";
    EXPECT_FALSE(binding->IsQueued()) << "rebuilt at once, not left for the frame";
    ASSERT_NE(item, nullptr);
    // A rebuild can replace the material instance, so the item has to follow it. In the live case
    // its material was cleared above, and just the rebind can have set it.
    MaterialInstance* quality = flares->Gpu().QualityMaterial(1);
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(item->materialInstance, quality) << "the item holds the quality level's rebuilt material";
    flares.reset();
    EXPECT_EQ(listener.detached.size(), 1u) << "the binding lets its sources go with the renderer";
  }
}

// Adding the same listener twice attaches it twice, so with the component's own source the binding
// holds three. A single removal takes both off, tells the listener once and rebuilds without it.
TEST_F(LensFlaresComponentTest, RemovingAMaterialListenerTakesOffEveryAttachmentAndIgnoresStrangers) {
  FlareListener listener, stranger;
  std::unique_ptr<LensFlares> flares = Make();
  ASSERT_TRUE(Ready(*flares));
  FragmentScene* scene = Scene(&cameraA);
  const PipelinePassView view{scene, &cameraA, true, -1, 0};
  AddFlare(*flares, 1.0f);
  flares->RenderPass(&view, 1);
  LensFlareViewItem* item = flares->ItemOf(scene);
  ASSERT_NE(item, nullptr);
  flares->AddMaterialListener(&listener);
  flares->AddMaterialListener(&listener);
  flares->AddMaterialListener(nullptr);
  EXPECT_EQ(Attachments(*flares, &listener), 2u);
  EXPECT_EQ(flares->Gpu().binding->Sources().size(), 3u) << "a null listener is not attached";

  flares->RemoveMaterialListener(&stranger);
  EXPECT_TRUE(stranger.detached.empty()) << "a listener never added is not told";
  EXPECT_EQ(Attachments(*flares, &listener), 2u);

  const int before = listener.contributed;
  item->SetMaterial(nullptr);  // only the rebind gives it back
  flares->RemoveMaterialListener(&listener);
  EXPECT_EQ(Attachments(*flares, &listener), 0u);
  EXPECT_FALSE(flares->State().HasMaterialListener(&listener));
  EXPECT_EQ(listener.detached.size(), 1u) << "told once";
  EXPECT_EQ(listener.contributed, before) << "the rebuild no longer asks it";
  ASSERT_NE(flares->Gpu().QualityMaterial(0), nullptr);
  // No quality was set in this test, so the item belongs to level 0.
  EXPECT_EQ(item->materialInstance, flares->Gpu().QualityMaterial(0));

  flares->RemoveMaterialListener(&listener);
  EXPECT_EQ(listener.detached.size(), 1u) << "a second removal is ignored";
}

TEST_F(LensFlaresComponentTest, AListenerRejoinsTheBindingMadeAfterTheGpuObjectsWentAndIsSyncedEachFrame) {
  FlareListener listener;
  std::unique_ptr<LensFlares> flares = Make();
  flares->AddMaterialListener(&listener);
  ASSERT_TRUE(Ready(*flares));
  {
    // Phase 3 lets the GPU objects go but not the list of listeners, which is why the next phase 1
    // can attach the listener to a new binding.
    ReadinessReporter reporter(true);
    ASSERT_TRUE(flares->ReadinessPhase3(reporter)) << reporter.Text().Text();
  }
  EXPECT_EQ(flares->Gpu().binding, nullptr);
  EXPECT_EQ(listener.detached.size(), 1u);
  ASSERT_TRUE(Ready(*flares));
  ASSERT_NE(flares->Gpu().binding, nullptr);
  EXPECT_EQ(Attachments(*flares, &listener), 1u);
  EXPECT_EQ(listener.attached.size(), 2u);
  EXPECT_EQ(listener.attached.back(), flares->Gpu().binding.get());

  // The frame pushes a changed value; nothing is left for a later sync.
  MaterialParamBindings& parameters = flares->Gpu().binding->Parameters();
  // Clears whatever the rebuild left pending, so the counts below speak for the changes made here.
  parameters.SyncAll();
  listener.glow.Set(2.5f);
  flares->Update(0.1f);
  EXPECT_EQ(parameters.SyncAll(), 0u);
  // The counterpart to the check above: without an `Update` in between the change is still pending
  // and is counted as 1, so the 0 before came from the frame's own sync.
  listener.glow.Set(3.0f);
  EXPECT_EQ(parameters.SyncAll(), 1u) << "a change is pushed once";
}

TEST_F(LensFlaresComponentTest, ABindingMarkedDirtyIsRebuiltByTheFrameAndTheItemsFollowIt) {
  FlareListener listener;
  std::unique_ptr<LensFlares> flares = Make();
  flares->AddMaterialListener(&listener);
  ASSERT_TRUE(Ready(*flares));
  FragmentScene* scene = Scene(&cameraA);
  const PipelinePassView view{scene, &cameraA, true, -1, 0};
  AddFlare(*flares, 1.0f);
  flares->RenderPass(&view, 1);
  LensFlareViewItem* item = flares->ItemOf(scene);
  ASSERT_NE(item, nullptr);
  // A null material serves as a marker: if it is still null after an `Update`, no rebind took
  // place.
  item->SetMaterial(nullptr);
  const int before = listener.contributed;
  flares->Update(0.1f);
  EXPECT_EQ(listener.contributed, before) << "a clean binding is not rebuilt";
  EXPECT_EQ(item->materialInstance, nullptr);
  // As a reloaded material marks it.
  flares->Gpu().binding->MarkDirty();
  flares->Update(0.1f);
  // One rebuild for one mark: the same frame rebuilds the binding, takes it off the queue and
  // hands the new material to the items.
  EXPECT_EQ(listener.contributed, before + 1);
  EXPECT_FALSE(flares->Gpu().binding->IsQueued());
  EXPECT_EQ(item->materialInstance, flares->Gpu().QualityMaterial(0));
  // Needed beside the comparison above, which would also hold if both sides were null.
  EXPECT_NE(item->materialInstance, nullptr);
}

TEST_F(LensFlaresComponentTest, ShutdownWaitsForHeldRecordsThenLetsTheGpuObjectsGo) {
  std::unique_ptr<LensFlares> flares = Make();
  ASSERT_TRUE(Ready(*flares));
  LensFlareRef holder;
  const LensFlareSettings settings{};
  const float origin[3] = {0.0f, 0.0f, 10.0f};
  ASSERT_TRUE(holder.Acquire(settings, origin, flares.get()));
  ReadinessReporter reporter(true);
  // While a record is held, phase 3 refuses and takes nothing down, so the pass stays registered
  // and the component can go on drawing.
  EXPECT_FALSE(flares->ReadinessPhase3(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for container 'm_flares' with 1 element.");
  EXPECT_EQ(pipeline.passes.count(LensFlares::kPassName), 1u);
  // Marks the record and drops its last use. The next phase 3 check deletes it and then goes on to
  // the GPU objects within the same call.
  holder.ReleaseMarked();
  ReadinessReporter second(true);
  EXPECT_TRUE(flares->ReadinessPhase3(second)) << second.Text().Text();
  EXPECT_EQ(pipeline.passes.count(LensFlares::kPassName), 0u);
  EXPECT_EQ(flares->Gpu().quad, nullptr);
  EXPECT_FALSE(flares->IsInitialised());
}

// The device closes before the location's objects go (the run's end): the
// pipeline tells the component, which lets its GPU objects, its pass and
// its feature target go at once, and never calls the pipeline again.
TEST_F(LensFlaresComponentTest, ThePipelineClosingLetsTheGpuObjectsGoBeforeTheComponentDoes) {
  std::unique_ptr<LensFlares> flares = Make();
  ASSERT_TRUE(Ready(*flares));
  // The component has entered itself with the pipeline as a holder, and that entry is how `Close`
  // reaches it.
  ASSERT_EQ(pipeline.holders.size(), 1u);
  ASSERT_NE(flares->Gpu().quad, nullptr);
  pipeline.Close();
  EXPECT_EQ(flares->Gpu().quad, nullptr);
  EXPECT_FALSE(flares->IsInitialised());
  EXPECT_EQ(pipeline.passes.count(LensFlares::kPassName), 0u);
  ReadinessReporter reporter(true);
  // Nothing is left to let go, and the check has to succeed all the same, since shutdown still
  // runs this phase after the pipeline has closed.
  EXPECT_TRUE(flares->ReadinessPhase3(reporter)) << reporter.Text().Text();
  // Destroyed before the count is read, because the destructor is where a late call to take the
  // pass off would come from.
  flares.reset();
  EXPECT_EQ(pipeline.callsAfterClose, 0);
}

}  // namespace
}  // namespace lens_flares_component_test
