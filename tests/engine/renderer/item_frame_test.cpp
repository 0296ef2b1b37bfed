// A whole frame of items: a writer-made material pack, items with lighting
// environments in an item renderer, two render views splitting one pass
// kind into the back buffer, and screenshots of what was presented.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/object_lighting.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/screenshot.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/core/file/file_test_support.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/material_writer.h"

namespace {

using material_test::Raw;

// Where the item effect's pixel program keeps its first constant, the
// ambient colour (noted by the items before they draw).
uint32_t gAmbientConstant = 0;

// The item effect's pixel program: the ambient colour, opaque.
bool AmbientPixel(const sd3d::KernelInputs& inputs, const float (*)[4], float (*out)[4]) {
  // Constants writes the buffer's byte count here, and size stays 0 if it writes nothing, so the
  // length test below then fails.
  uint32_t size = 0;
  // A global constant: the shared buffer, at its register-file offset.
  const uint8_t* bytes = inputs.Constants(1, &size);
  // A missing buffer, or one that ends before the colour's 16 bytes, leaves this zero. The quad
  // then comes out opaque black and the image comparison fails, with no read past the end.
  float ambient[4] = {};
  if (bytes != nullptr && size >= gAmbientConstant + 16) std::memcpy(ambient, bytes + gAmbientConstant, 16);

  // Alpha is set to 1 whatever the fourth float holds, because the environments supply just three
  // floats and the reference image uses 0xFF for alpha.
  for (int c = 0; c < 3; ++c) out[0][c] = ambient[c];
  out[0][3] = 1.0f;
  return true;
}

// Logs each call before forwarding it to the base class. It writes to the same vector as the
// items, so the log shows how binds and pass applications interleave with draws.
class CountingRenderer : public ItemFragmentRenderer {
 public:
  CountingRenderer(oFragmentRenderManager* owner, o3dDevice* drawing, std::vector<std::string>* out)
      : ItemFragmentRenderer(owner, drawing), log(out) {}
  void BindLighting(PassLightingSlot* lighting, RenderContext* context) override {
    log->push_back("bind lighting");
    ItemFragmentRenderer::BindLighting(lighting, context);
  }
  bool ApplyPass(uint32_t pass) override {
    log->push_back("apply " + std::to_string(pass));
    return ItemFragmentRenderer::ApplyPass(pass);
  }
  std::vector<std::string>* log;
};

// A rectangle of the back buffer in pixels (top left origin).
struct PixelRect {
  // x1 and y1 are exclusive: {0, 100, 100, 200} covers columns 0 to 99 and rows 100 to 199, so p1,
  // p2 and p3 touch without overlapping.
  uint32_t x0, y0, x1, y1;
};

// An item without geometry of its own: it logs the ambient colour it finds bound, then draws one
// flat quad over its rectangle. The renderer, quad drawer and log are borrowed and must outlive
// it.
class PanelItem : public RenderItem {
 public:
  PanelItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material, std::string itemName, PixelRect r,
            QuadRenderer* drawer, std::vector<std::string>* out, uint32_t width, uint32_t height)
      : RenderItem(owner, material, nullptr, nullptr),
        name(std::move(itemName)),
        rect(r),
        quads(drawer),
        log(out),
        w(width),
        h(height) {}
  void BeginDraw(RenderContext* context) override {
    // The object's lighting reached the pixel stage's register file.
    // The pixel program's first constant is the ambient colour.
    const o3dxEffect* effect = materialInstance->Variant(renderer->preparedPassKindSlot)->instance;
    // The offset is taken from the variant prepared for the current pass kind. The pixel kernel
    // has no access to the item, so it gets the same offset through the global.
    const uint32_t first = effect->Definition()->Techniques()[0].variants[0]->stage[1].firstConstantByte;
    gAmbientConstant = first;
    float registers[3];
    std::memcpy(registers, context->DeviceContext()->Constants(1) + first, 12);
    log->push_back(name + " ambient " + std::to_string(registers[0]) + " " + std::to_string(registers[1]) + " " +
                   std::to_string(registers[2]));
  }
  void Draw(RenderContext*) override {
    log->push_back(name + " draw");

    // Pixels map to clip space, where x runs from -1 to 1 and y points up. In an 800 pixel high
    // buffer, rows 100 to 200 become y1 = 1 - 200/800 = 0.75 and y0 = 1 - 400/800 = 0.5, which is
    // why y0 is computed from rect.y1.
    const float x0 = -1.0f + 2.0f * static_cast<float>(rect.x0) / static_cast<float>(w);
    const float x1 = -1.0f + 2.0f * static_cast<float>(rect.x1) / static_cast<float>(w);
    const float y0 = 1.0f - 2.0f * static_cast<float>(rect.y1) / static_cast<float>(h);
    const float y1 = 1.0f - 2.0f * static_cast<float>(rect.y0) / static_cast<float>(h);
    quads->DrawQuad(oVector4(x0, y0, 0, 0), oVector4(x1, y1, 0, 0), oVector4(0, 0, 0, 0), oVector4(1, 1, 0, 0));
  }
  std::string name;
  PixelRect rect;
  QuadRenderer* quads;
  std::vector<std::string>* log;
  uint32_t w, h;
};

// Holds what one frame needs. The test body has to fill it in order: main before any environment,
// and the renderer, width and height before any item, because Environment and Item read those
// members.
class ItemFrameTest : public material_test::MaterialTest {
 protected:
  // A failed assertion returns from SetUp at once, so TearDown can meet a null node_ and checks
  // for it.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    MaterialTest::SetUp();
    sd3d::RegisterPixelKernel("item_ambient", AmbientPixel);
    node_ = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node_, nullptr);
  }
  // Users go before what they use: items point at the renderer, environments hold slots linked
  // into main, and the layers and views were built on main. The base fixture goes last because
  // manager belongs to it.
  void TearDown() override {
    items.clear();
    for (LightingEnvironment* e : environments) e->Release();
    environments.clear();
    second.reset();
    first.reset();
    renderer.reset();
    mainLayers.clear();
    main.reset();
    if (node_ != nullptr) node_->Release();
    node_ = nullptr;
    ResourceSystem::ResolvePendingRefs();
    // The kernel table is keyed by name and not tied to this fixture, so the entry is cleared to
    // keep later tests from running this kernel.
    sd3d::RegisterPixelKernel("item_ambient", nullptr);
    MaterialTest::TearDown();
  }
  std::string Base(const std::string& name) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + name).c_str()));
    return normalised.Text();
  }
  // Returns an environment whose slot for main carries the given ambient colour. The fixture keeps
  // the creating reference and drops it in TearDown; callers must not release it.
  LightingEnvironment* Environment(const float* ambient) {
    auto* e = new LightingEnvironment(manager.get());
    // CreatePassSlot hands the caller a reference of its own. It is dropped here, and the
    // environment's table entry keeps the slot alive.
    e->CreatePassSlot(main.get())->Release();
    e->frame.parameters[LightingFrame::kAmbientColour] = ambient;
    environments.push_back(e);
    return e;
  }
  // Creates an item that the fixture owns and returns a borrowed pointer. The material name must
  // come from a pack already mounted on node_.
  PanelItem* Item(const char* material, const char* name, LightingEnvironment* environment, PixelRect rect,
                  float z = 0.0f) {
    FragmentMaterialHandle handle = FragmentMaterialHandle::FromName(material, node_, true);
    items.push_back(
        std::make_unique<PanelItem>(renderer.get(), handle, name, rect, manager->quads, &log, width, height));
    PanelItem* item = items.back().get();
    // The depth-sorted layer orders by this: far at 40 is drawn before near at 10. The panels keep
    // 0 because their layer isn't depth sorted.
    item->z = z;
    item->radius = 0.5f;
    item->SetLightingEnvironment(environment);
    return item;
  }
  std::string Bytes(const std::string& relative) const {
    return file_test::ReadPlatformFile(temp_.Path() + "/" + relative);
  }

  test_support::TempFolder temp_{"engine_item_frame_"};
  // An owned reference, released by hand in TearDown after the items and their material handles
  // are gone.
  ResourceOverlayNode* node_ = nullptr;
  std::unique_ptr<PassKind> main;
  std::vector<std::unique_ptr<RenderLayer>> mainLayers;
  std::unique_ptr<CountingRenderer> renderer;
  std::unique_ptr<RenderView> first;
  std::unique_ptr<RenderView> second;
  std::vector<std::unique_ptr<PanelItem>> items;
  std::vector<LightingEnvironment*> environments;
  std::vector<std::string> log;
  // Back buffer size, zero until the test reads it. Items copy it when constructed, so it has to
  // be set before the first Item call.
  uint32_t width = 0, height = 0;
};

// Checks the frame twice: by the log, for the order of binds, passes and draws, and by pixels,
// against a reference image filled on the CPU.
TEST_F(ItemFrameTest, TwoViewsDrawSortedItemsWithTheirLightingIntoTheBackBuffer) {
  // The pass kind the two views share: layer 0 depth sorted, 1 and 2 not.
  static const char* const kNames[] = {"HDR"};
  main = std::make_unique<PassKind>(manager.get(), "Main", 3, 3, 1, kNames, 1);
  for (uint32_t l = 0; l < 3; ++l) mainLayers.push_back(std::make_unique<RenderLayer>(main.get(), "", l, 0, l == 0));

  // The materials come from a written pack.
  auto panel = [](const char* name, int32_t layer, std::initializer_list<float> tint) {
    MaterialWriterDesc d;
    d.name = name;
    d.effect = "StandInPanel";
    // The layer number decides which view draws the item: glass is 0, panel 1, late 2. The tints
    // differ but never reach the image, since the pixel kernel outputs nothing but the ambient
    // colour.
    d.valueParams = {{"c_tint", 3, Raw<float>(tint)}, {"pRenderLayer", 5, Raw<int32_t>({layer})}};
    return d;
  };
  PackWriterOutput pack;
  std::string error;
  ASSERT_TRUE(WriteMaterialPack(
      {panel("glass", 0, {0.5f, 0.5f, 0.5f, 1}), panel("panel", 1, {1, 1, 1, 1}), panel("late", 2, {1, 1, 0, 1})}, pack,
      &error))
      << error;
  ASSERT_TRUE(pack.WriteFiles(temp_.Path() + "/materials"));
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("materials").c_str());
  // The overlay's load is worked off here, so its state can be checked only afterwards.
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();

  o3dSurface* backBuffer = device->GetBackBufferSurface();
  width = backBuffer->Width();
  height = backBuffer->Height();
  RenderPipeline* pipeline = manager->Pipelines()[0];
  first = std::make_unique<RenderView>(pipeline, main.get());
  // The second view takes the first one's scene, so submitting an item once to that scene makes it
  // available to both.
  second = std::make_unique<RenderView>(pipeline, first->scene, main.get());
  // The arguments are first layer and count: (0, 2) gives layers 0 and 1, (2, 1) gives layer 2.
  // The ranges don't overlap, so no item is drawn twice.
  first->SetLayerRange(0, 2);
  second->SetLayerRange(2, 1);
  for (RenderView* v : {first.get(), second.get()}) v->SetTargetSize(width, height, backBuffer->Format(), 0);
  // The clear colour is the one the reference image starts from. The second view gets no clear
  // values, as it has to add to what the first drew.
  first->SetClearValues(0x1, 0xFF204060u, 1.0f, 0, false);
  first->targetsReadByUsers = 0;
  pipeline->Link(first.get(), 1, second.get(), 1);
  pipeline->SetRoot(second.get(), backBuffer);
  RenderCamera camera;
  camera.transform = oMatrix44::Identity();
  first->SetCamera(&camera);

  renderer = std::make_unique<CountingRenderer>(manager.get(), device, &log);
  ASSERT_TRUE(renderer->Initialise());
  static const float kRed[3] = {1, 0, 0};
  static const float kBlue[3] = {0, 0, 1};
  LightingEnvironment* red = Environment(kRed);
  LightingEnvironment* blue = Environment(kBlue);
  // g1 and g2 share columns 100 to 199 and rows 250 to 299. Their draw order decides the colour
  // there, so the pixels prove the depth sort as well as the log does.
  const PixelRect p1{0, 100, 100, 200}, p2{100, 100, 200, 200}, p3{200, 100, 300, 200}, g1{0, 200, 200, 300},
      g2{100, 250, 300, 400}, l1{400, 400, 500, 500};
  // Submitted as p1, l1, near, p2, far, p3 but expected as far, near, p1, p2, p3, l1, so a
  // renderer that merely kept the submission order would fail.
  std::vector<PanelItem*> submitted = {Item("panel", "p1", red, p1),        Item("late", "l1", red, l1),
                                       Item("glass", "near", blue, g1, 10), Item("panel", "p2", red, p2),
                                       Item("glass", "far", red, g2, 40),   Item("panel", "p3", blue, p3)};
  manager->SubmitScenes(false);
  // The mask has one bit per pass kind slot. Main sits in slot 3, so the items go in with 8 and
  // take part in no other pass kind.
  for (PanelItem* item : submitted) renderer->Submit(first->scene, item, 1u << main->slot);
  manager->RenderFrame(true);

  // Glass in the depth-sorted layer back to front, then the panels by
  // lighting slot, then the second view's layer. Lighting is bound when the
  // slot changes; pass 0 is applied once per slot or variant change.
  auto drawn = [](const std::string& n, const char* ambient) {
    return std::vector<std::string>{n + " ambient " + ambient, n + " draw"};
  };
  // std::to_string prints floats with six decimals, so the expected text has to as well.
  const char* redText = "1.000000 0.000000 0.000000";
  const char* blueText = "0.000000 0.000000 1.000000";
  std::vector<std::string> expected;
  auto add = [&](const std::vector<std::string>& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  // Lighting runs red, blue, red, red, blue, red through the six draws. That makes five binds: p2
  // follows p1 in the same slot and needs none, while l1 binds red again because p3 left blue
  // bound.
  add({"bind lighting", "apply 0"});
  add(drawn("far", redText));
  add({"bind lighting", "apply 0"});
  add(drawn("near", blueText));
  add({"bind lighting", "apply 0"});
  add(drawn("p1", redText));
  add(drawn("p2", redText));
  add({"bind lighting", "apply 0"});
  add(drawn("p3", blueText));
  add({"bind lighting", "apply 0"});
  add(drawn("l1", redText));
  EXPECT_EQ(log, expected);

  // What was presented, as the views drew it.
  device->PresentFrame();
  o3dSurface* copy = device->CreateSurface(backBuffer->Format(), 0, width, height, kO3dUsageRenderTarget);
  ASSERT_NE(copy, nullptr);
  o3dDeviceContext::Current()->CopySurface(backBuffer, nullptr, copy, nullptr);
  o3dSurface* reference = device->CreateSurface(backBuffer->Format(), 0, width, height, kO3dUsageRenderTarget);
  ASSERT_NE(reference, nullptr);
  {
    const o3dLockedRect lock = reference->Lock(nullptr, 2);
    ASSERT_NE(lock.bits, nullptr);
    auto fill = [&](const PixelRect& r, uint32_t bgra) {
      for (uint32_t y = r.y0; y < r.y1; ++y) {
        // Rows are stepped by the pitch in bytes, which can be larger than width times 4. The
        // product is taken in size_t so that it can't overflow 32 bits.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lock.bits) + size_t{y} * lock.pitch);
        for (uint32_t x = r.x0; x < r.x1; ++x) row[x] = bgra;
      }
    };
    // Later fills overwrite earlier ones, so the background comes first and far before near, just
    // as in the frame.
    fill({0, 0, width, height}, 0xFF204060u);
    fill(g2, 0xFFFF0000u);  // far: drawn first
    fill(g1, 0xFF0000FFu);  // near: drawn over it
    fill(p1, 0xFFFF0000u);
    fill(p2, 0xFFFF0000u);
    fill(p3, 0xFF0000FFu);
    fill(l1, 0xFFFF0000u);
    reference->Unlock();
  }
  for (uint32_t kind : {Screenshot::kBmp, Screenshot::kTga}) {
    const std::string ext = kind == Screenshot::kBmp ? ".bmp" : ".tga";
    Screenshot::WriteImage(copy, oStringA(Base("shot").c_str()), kind, true);
    Screenshot::WriteImage(reference, oStringA(Base("expected").c_str()), kind, true);
    const std::string shot = Bytes("shot" + ext);
    // WriteImage adds the extension itself, hence the bare names above. The size test demands at
    // least three bytes a pixel; without it two missing or empty files would compare equal.
    ASSERT_GT(shot.size(), size_t{width} * height * 3) << ext;
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole image files.
    EXPECT_TRUE(shot == Bytes("expected" + ext)) << ext;
  }
  copy->Release();
  reference->Release();
  manager->EndFrame();
  // The overlay is unmounted and the queue run while node_ is still held, since TearDown releases
  // that node.
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

}  // namespace
