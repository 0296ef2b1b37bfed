/*
 * Builds a small lit render set-up on top of the model viewer's scene and lends it to a combat
 * world as services. Open creates the pass, layers, view and fallback material and installs a
 * submission callback; ProvideTo hands out pointers into the same Parts object; Frame draws once
 * and counts the indexed draws from the recorder's log. Open has to succeed before the other two
 * are used. Parts undoes the set-up in its destructor, also after an Open that stopped halfway.
 */
#include "tools/combatsim/bubble_view.h"

#include <cstring>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/interface_names.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/startup_resources/rendering_service.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/resource/resource_manager.h"
#include "tools/combatsim/combat_world.h"
#include "tools/modelview/model_view.h"

// The material every bubble slot falls back to (the stand-in set carries no
// material items): the stand-in hull effect, drawn in the lit pass, no
// parameters. Its record lies in the resource arena, as a loaded one would.
class BubbleFallbackMaterial {
 public:
  // Allocates a zeroed record in the arena, checks it against the name table and only then fixes
  // it up. record_ is set last, so after a failure Record() stays null and Release does nothing.
  bool Make(std::string* error) {
    void* memory = ResourceArena::Get() != nullptr ? ResourceArena::Get()->Allocate(sizeof(FragmentMaterial)) : nullptr;
    if (memory == nullptr) {
      *error = "no resource arena";
      return false;
    }
    std::memset(memory, 0, sizeof(FragmentMaterial));
    auto* record = static_cast<FragmentMaterial*>(memory);
    // Two names in one block, split by the embedded zero. sizeof counts all 17 bytes with both
    // terminators, where strlen would stop at 11.
    static const char kNames[] = "StandInHull\0Main";
    if (!FragmentMaterial::Check(record, RecordBlock(ResourceArena::Get()->OffsetOf(record)), kNames, sizeof kNames,
                                 error)) {
      return false;
    }
    FragmentMaterial::Fixup(record, kNames);
    record_ = record;
    return true;
  }
  void Release() {
    if (record_ != nullptr) FragmentMaterial::Unload(record_);
    record_ = nullptr;
  }
  FragmentMaterial* Record() const { return record_; }

 private:
  // The record's own block: nothing else is loaded with it.
  class RecordBlock final : public FragmentMaterial::Blocks {
   public:
    explicit RecordBlock(uint32_t offset) : offset_(offset) {}
    // Bytes left in the block from the given offset, 0 outside it. For a block at 1000 of 200
    // bytes, 1050 gives 150, while 999 and 1200 give 0. The first test keeps the unsigned
    // subtraction from wrapping for offsets below the block.
    uint64_t BytesFrom(uint32_t offset) const override {
      return offset >= offset_ && offset - offset_ < sizeof(FragmentMaterial)
                 ? offset_ + sizeof(FragmentMaterial) - offset
                 : 0;
    }
    bool IsTextureImport(uint32_t) const override { return false; }

   private:
    uint32_t offset_;
  };
  FragmentMaterial* record_ = nullptr;
};

// The world's rendering service: the scene's model renderer.
class BubbleRendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  // Null until Open has set the scene, although IsReady answers true from the start.
  omModel2Renderer* GetModelManager() const override { return scene != nullptr ? scene->Models() : nullptr; }
  oFragmentRenderManager* GetRenderManager() const override { return scene != nullptr ? scene->Manager() : nullptr; }
  ModelViewScene* scene = nullptr;
};

// The scene is declared first, so it is destroyed last, after the destructor body and the other
// members that were built on it.
struct BubbleView::Parts {
  ModelViewScene scene;
  // The lit pass the fallback material draws in, its two layers (depth
  // sorted for layered slots, plain) and the view behind the ship.
  bool renderer = false;
  BubbleFallbackMaterial fallback;
  std::unique_ptr<PassKind> lit;
  std::unique_ptr<RenderLayer> sorted, plain;
  std::unique_ptr<RenderView> view;
  BubbleRendering rendering;
  MaterialBindingProvider provider;
  SubscriberHub viewHub;
  // Teardown runs from users to used. The submission callback goes first because it refers to this
  // object; the default material and pipeline root are cleared before the material and view behind
  // them are released; the view and layers go before the pass they were built with. The checks
  // cover an Open that failed early.
  ~Parts() {
    scene.SetSubmission(nullptr);
    MaterialBinding::RunRebuildList(nullptr);
    if (oFragmentRenderManager* m = scene.Manager()) {
      m->SetDefaultMaterial(0, FragmentMaterialHandle());
      if (!m->Pipelines().IsEmpty() && view != nullptr) m->Pipelines()[0]->SetRoot(nullptr, nullptr);
    }
    view.reset();
    plain.reset();
    sorted.reset();
    lit.reset();
    fallback.Release();
    if (renderer) RendererShutdown();
    viewHub.ReleaseLists();
  }
};

BubbleView::BubbleView() : parts_(std::make_unique<Parts>()) {}

// Defined here because unique_ptr needs the complete Parts type to delete it.
BubbleView::~BubbleView() = default;

bool BubbleView::Open(const std::string& modelPack, const std::string& effects, std::string* error) {
  Parts& p = *parts_;
  ModelViewOptions options;
  options.overlay = modelPack;
  options.effects = effects;
  options.width = 320;
  options.height = 180;
  if (!p.scene.Open(options, error)) return false;
  // The scene loaded its pack from the pack's folder; the world's overlays
  // and items are named by their whole paths.
  if (ResourceManager* manager = ResourceManager::Get()) manager->rootFolder = oStringA();
  p.rendering.scene = &p.scene;
  oFragmentRenderManager* manager = p.scene.Manager();
  RendererStartup(manager);
  // Tells the destructor that RendererStartup ran and needs its matching shutdown.
  p.renderer = true;
  static const char* const kTechniques[] = {"HDR"};
  // The current pass kind count is passed in, so the new pass takes the next free index.
  p.lit = std::make_unique<PassKind>(manager, "Lit", manager->passKindCount, 2, 1, kTechniques, 1);
  p.sorted = std::make_unique<RenderLayer>(p.lit.get(), "sorted", 0, 1, true);
  p.plain = std::make_unique<RenderLayer>(p.lit.get(), "plain", 1, 1, false);
  RenderPipeline* pipeline = manager->Pipelines()[0];
  p.view = std::make_unique<RenderView>(pipeline, p.lit.get());
  p.view->SetTargetSize(options.width, options.height, o3dFormat_B8G8R8A8un_In32, 0);
  // Covers both layers, the sorted one at 0 and the plain one at 1.
  p.view->SetLayerRange(0, 2);
  pipeline->SetRoot(p.view.get(), nullptr);
  // Behind the ship and above it, looking along z.
  if (p.view->scene->mainCamera != nullptr) {
    p.view->scene->mainCamera->transform.translation = oVector4(0.0f, 20.0f, -200.0f, 1.0f);
  }
  std::string why;
  if (!p.fallback.Make(&why)) {
    *error = "the stand-in material could not be made: " + why;
    return false;
  }
  manager->SetDefaultMaterial(0, FragmentMaterialHandle(p.fallback.Record()));
  // The first frame numbers the layers the materials are drawn in.
  p.scene.Frame();
  // Capturing p by reference works because Parts lives on the heap at a fixed address and its
  // destructor removes this callback. Nothing is submitted while the scene has no model view.
  p.scene.SetSubmission([&p](FragmentScene* scene) {
    omModel2Renderer* models = p.scene.Models();
    Model2ViewContext* view = models != nullptr ? models->View(scene) : nullptr;
    if (view == nullptr) return;
    const ModelRenderView submitted{view, &scene->cullingVolume, nullptr};
    // Subscribers receive the address of a pointer to this stack object, so both are valid only
    // while Run lasts.
    const void* argument = &submitted;
    p.viewHub.Run(&argument);
  });
  return true;
}

void BubbleView::ProvideTo(CombatWorld& world) {
  Parts& p = *parts_;
  // The world gets plain pointers to members of Parts, with the rendering service passed as its
  // interface type to match the id it is registered under.
  world.ProvideService(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&p.rendering));
  world.ProvideService(InterfaceIdFor<MaterialBindingProvider>(), &p.provider);
  world.ProvideService(InterfaceIdFor<ModelViewSubmissionHub>(), &p.viewHub);
}

BubbleView::Drawn BubbleView::Frame() {
  Parts& p = *parts_;
  Drawn drawn;
  if (oFragmentRenderManager* manager = p.scene.Manager()) {
    // Pending material bindings are rebuilt before the scene draws, so this frame already uses
    // them.
    MaterialBinding::RunRebuildList(manager->GetRenderContext(true));
  }
  // Marking the log first limits the count to this frame's calls. An instanced draw counts once
  // however many instances it has: three plain draws and one of ten instances give 4.
  const uint64_t mark = p.scene.Recorder().Mark();
  p.scene.Frame();
  for (const sd3d::LogEntry& e : p.scene.Recorder().Entries(mark)) {
    if (e.call == sd3d::Call::DrawIndexed || e.call == sd3d::Call::DrawIndexedInstanced) ++drawn.draws;
  }
  return drawn;
}
