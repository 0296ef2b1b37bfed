#include "client/client_models.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/client_renderer.h"
#include "engine/graphics/renderer_roster.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model2_draw.h"
#include "engine/models/model2_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/models/model_set_records.h"
#include "engine/renderer/effect_library.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "game/kinematics/cell_rock_renderers.h"
#include "game/radar/schematic_display.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

namespace {

constexpr const char* kPack = "StandInModels";
// The part after the colon picks the resource kind: the hull is an mdl2 resource, while
// FindRockModel asks for mdl.
constexpr const char* kHull = "StandInHull:mdl2";
constexpr const char* kEffect = "Materials/StandInModel.fx";

// The model renderer the roster made (null before the pipeline build and
// after its release).
omModel2Renderer* gModelRenderer = nullptr;
// The instanced model renderer the roster made (the same lifetime).
omInstancedModelRenderer* gInstancedRenderer = nullptr;
// Declared ahead because the wrapper below calls them, while their bodies need the complete State
// and gState.
void DropStandIn();
void TellRockRenderers(omInstancedModelRenderer* renderer);

// A model renderer in the roster: ready once its resources exist.
class ModelRosterRenderer final : public RosterRenderer {
 public:
  // Takes ownership of the renderer. The flag must match its real class, since the static casts
  // here and in ModelRenderer rely on it.
  ModelRosterRenderer(FragmentRenderer* renderer, bool model2) : renderer_(renderer), model2_(model2) {
    if (model2_) {
      gModelRenderer = static_cast<omModel2Renderer*>(renderer);
    } else {
      gInstancedRenderer = static_cast<omInstancedModelRenderer*>(renderer);
      TellRockRenderers(gInstancedRenderer);
    }
  }
  ~ModelRosterRenderer() override {
    if (model2_) {
      DropStandIn();  // its instance goes before the renderer
      // Only the wrapper whose renderer is still the published one clears the pointer; if a newer
      // one was made meanwhile, the rock renderers keep it.
      gModelRenderer = nullptr;
    } else if (gInstancedRenderer == renderer_.get()) {
      gInstancedRenderer = nullptr;
      TellRockRenderers(nullptr);
    }
  }
  uint32_t Status() const override { return ready_ ? 1 : 0; }
  omModel2Renderer* ModelRenderer() const override {
    return model2_ ? static_cast<omModel2Renderer*>(renderer_.get()) : nullptr;
  }
  // A failure leaves ready_ false, so Status stays 0.
  uint32_t Initialise() override {
    ready_ = renderer_->Initialise();
    return ready_ ? kGoOn : kFailed;
  }

 private:
  std::unique_ptr<FragmentRenderer> renderer_;
  bool model2_;
  bool ready_ = false;
};

RosterRenderer* MakeModelRenderer(const RosterContext& context) {
  oFragmentRenderManager* m = context.manager;
  if (m == nullptr || m->Device() == nullptr || m->Queue() == nullptr) return nullptr;
  return new ModelRosterRenderer(new omModel2Renderer(m->Device(), m->Queue(), m), true);
}

// Unlike the factory above, this one needs no job queue, so a manager without a queue still gets
// the instanced renderer.
RosterRenderer* MakeInstancedRenderer(const RosterContext& context) {
  oFragmentRenderManager* m = context.manager;
  if (m == nullptr || m->Device() == nullptr) return nullptr;
  return new ModelRosterRenderer(new omInstancedModelRenderer(m->Device(), "omInstancedModel_Dynamic", m), false);
}

}  // namespace

SubscriberHub gModelViewHub;

struct ClientModels::State {
  // Doubles as the mark of a completed start: while it is null, Frame and FindRockModel do
  // nothing, and while it is set, Start returns at once.
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  std::unique_ptr<ResourceRef> hullRef;
  // The rock items' models asked for so far, by item name.
  std::map<std::string, std::unique_ptr<ResourceRef>> rockRefs;
  // The cells' rock renderers, over the instanced model renderer, each
  // view a scene of the renderer.
  CellRockRenderers rockRenderers{nullptr};
  EffectLibrary* library = nullptr;
  std::unique_ptr<omModel2Instance> instance;
  // The renderer the instance was built on. Submit compares it with the current one and skips an
  // instance that belongs to another.
  omModel2Renderer* instanceRenderer = nullptr;
  // The instance points to block, block's table to material, and material to elements of this
  // vector. None of them may move, nor the vector be resized, while an instance is placed.
  std::vector<Model2MaterialPass> passes;
  Model2Material material;
  Model2MaterialBlock block;
  SubscriberSlot slot;
  SubscriberSlot modelsSlot;
  bool subscribed = false;
  bool modelsSubscribed = false;
  // Shared by both failure messages in Frame, so whichever comes first is the only one logged.
  bool missingSaid = false;
  int64_t lastLine = 0;

  // The scene hub's pass: the instance into the scene's view record (not
  // into a far layer, which draws only what lies behind the ship).
  bool Submit(const FragmentScene& scene) {
    if (instance == nullptr || gModelRenderer != instanceRenderer) return false;
    if ((scene.flags & (FragmentScene::kFarLayer | FragmentScene::kGalaxyMap)) != 0) return false;
    if (Model2ViewContext* view = gModelRenderer->View(const_cast<FragmentScene*>(&scene))) instance->Submit(view, 0);
    return false;
  }
  // The scene hub's second pass: every model owner's submission for the
  // scene's view (not for a far layer), culled by the scene's volume, with
  // the view's object set when it has one.
  bool SubmitModels(const FragmentScene& scene) {
    if (gModelRenderer == nullptr || (scene.flags & (FragmentScene::kFarLayer | FragmentScene::kGalaxyMap)) != 0) {
      return false;
    }
    Model2ViewContext* view = gModelRenderer->View(const_cast<FragmentScene*>(&scene));
    if (view == nullptr) return false;
    // A schematic element's view carries its element's object set.
    const ModelRenderView models{view, &scene.cullingVolume, SchematicElementScene::ObjectsOf(&scene)};
    // The hub is given the address of this pointer, not of the view itself. Both are locals, so a
    // subscriber must not keep them after Run returns.
    const void* argument = &models;
    gModelViewHub.Run(&argument);
    return false;
  }
  void Drop();
};

namespace {

// Each pass ties one slot to one method; the same constant serves to subscribe and to unsubscribe.
const UpdatePass<ClientModels::State, &ClientModels::State::slot, const FragmentScene&, &ClientModels::State::Submit>
    kScenePass;
const UpdatePass<ClientModels::State, &ClientModels::State::modelsSlot, const FragmentScene&,
                 &ClientModels::State::SubmitModels>
    kModelsPass;
ClientModels::State* gState = nullptr;

// Does nothing before Start, which reads gInstancedRenderer itself, so a renderer made earlier is
// not missed.
void TellRockRenderers(omInstancedModelRenderer* renderer) {
  if (gState != nullptr) gState->rockRenderers.SetRenderer(renderer);
}

void DropStandIn() {
  if (gState != nullptr) gState->Drop();
}

}  // namespace

// Unsubscribes first, so that no later scene pass reaches an instance being destroyed. Called by
// Stop and by the renderer's wrapper; in the second case the node and hullRef stay, so Frame can
// place the hull again on a new renderer.
void ClientModels::State::Drop() {
  if (subscribed) SubscriberSlot::UnsubscribeHub(slot, gRenderSceneHub, kScenePass);
  subscribed = false;
  instance.reset();
  instanceRenderer = nullptr;
  // The effects belong to the renderer's effect system: a pipeline built
  // again loads them again.
  if (library != nullptr) library->Release();
  library = nullptr;
}

void ClientModels::RegisterRenderers() {
  RendererRoster::SetFactory(1, &MakeModelRenderer);
  RendererRoster::SetFactory(2, &MakeInstancedRenderer);
}

ClientModels::ClientModels() : state_(new State()) {}

// Stop must come before the delete: the scene hub's subscriptions and gState refer into the state.
ClientModels::~ClientModels() {
  Stop();
  delete state_;
  // The hub is a global: its lists (engine heap) go with the models, before
  // the heap does.
  gModelViewHub.ReleaseLists();
}

void ClientModels::Start(o3dDevice* device) {
  State& s = *state_;
  if (device == nullptr || s.node != nullptr || ResourceManager::Get() == nullptr) return;
  gState = &s;
  s.rockRenderers.DrawIntoScenes(true);
  s.rockRenderers.SetRenderer(gInstancedRenderer);
  // Subscribed before the node is made, so the model owners' submissions run even when no overlay
  // node can be had.
  s.modelsSubscribed = SubscriberSlot::SubscribeHub(s.modelsSlot, gRenderSceneHub, kModelsPass) != nullptr;
  s.node = ResourceSystem::NewOverlayNode(1);
  if (s.node == nullptr) return;
  s.overlay = MountOverlay(s.node, 0, kPack);
  // Only makes the reference; Frame polls its data address until the hull is there.
  s.hullRef = std::make_unique<ResourceRef>(oStringA(kHull), s.node);
}

void ClientModels::Frame() {
  State& s = *state_;
  // Until an instance exists this waits for the renderer; afterwards it returns here each frame,
  // with at most the log line below.
  if (s.node == nullptr || s.instance != nullptr || gModelRenderer == nullptr || !gModelRenderer->Updated()) {
    if (s.instance != nullptr && gModelRenderer != nullptr) {
      const int64_t now = GetPerformanceCounter();
      // The first line comes at once, as lastLine is 0. After a line at 10.0 s, a frame at 10.9 s
      // is silent and one at 11.0 s logs again.
      if (s.lastLine == 0 || TicksToSeconds(now - s.lastLine) >= 1.0) {
        s.lastLine = now;
        FrameworkApplication::LogLine(oStringA::FromFormat("Models: %u instances, %u skinning jobs this frame",
                                                           gModelRenderer->InstanceCount(),
                                                           gModelRenderer->Skinning().SkinningJobsPosted()));
      }
    }
    return;
  }
  const auto* hull = reinterpret_cast<const omModel2Model*>(s.hullRef->DataAddress());
  oFragmentRenderManager* manager = gModelRenderer->manager;
  if (hull == nullptr || manager == nullptr) {
    // With a mounted overlay in load state 1, a hull without data is not reported; the next frame
    // simply looks again.
    if (!s.missingSaid && (s.overlay == nullptr || s.overlay->GetLoadState() != 1)) {
      s.missingSaid = true;
      FrameworkApplication::LogLine(oStringA("Models: no \"StandInHull\" in \"StandInModels\"; nothing is placed"));
    }
    return;
  }
  // Kept when the effect is not found, so the archive is loaded once and not on each retry.
  if (s.library == nullptr) {
    s.library = new EffectLibrary(manager->effectSystem);
    s.library->Load(o3dxEffectSystem::kArchivePath);
  }
  o3dxEffect* effect = s.library->Find(kEffect);
  if (effect == nullptr) {
    if (!s.missingSaid) {
      s.missingSaid = true;
      FrameworkApplication::LogLine(oStringA("Models: no effect \"") + kEffect + "\"; nothing is placed");
    }
    return;
  }
  // Every slot draws in the default layer of every pass kind.
  s.passes.assign(Model2Material::kPasses, Model2MaterialPass());
  for (uint32_t k = 0; k < manager->passKindCapacity && k < Model2Material::kPasses; ++k) {
    PassKind* kind = manager->PassKindAt(k);
    // With a layerCapacity of 2 only the default layers 0 and 1 pass; -1 or 2 skips the kind,
    // which then gets no pass here.
    if (kind == nullptr || kind->defaultLayer < 0 || static_cast<uint32_t>(kind->defaultLayer) >= kind->layerCapacity) {
      continue;
    }
    RenderLayer* layer = kind->layers[kind->defaultLayer];
    if (layer == nullptr || layer->ordinal < 0) continue;
    Model2MaterialPass& pass = s.passes[k];
    // The layer's ordinal serves as both group and technique pass: ordinal 5 gives 5 for each, so
    // the effect's passes are picked by layer ordinal.
    pass.group = static_cast<uint32_t>(layer->ordinal);
    pass.techniquePass = pass.group;
    pass.effect = effect;
    s.material.passes[k] = &pass;
  }
  // All slots share the one material: a hull with 3 slots gets three pointers to it.
  s.block.table.assign(hull->materialSlotCount, &s.material);
  s.instance = std::make_unique<omModel2Instance>(gModelRenderer, hull, nullptr, 0);
  s.instance->materials = &s.block;
  s.instanceRenderer = gModelRenderer;
  // Subscribed last, once the materials and instanceRenderer are set, so a scene pass never meets
  // a half-prepared instance.
  s.subscribed = SubscriberSlot::SubscribeHub(s.slot, gRenderSceneHub, kScenePass) != nullptr;
  FrameworkApplication::LogLine(oStringA::FromFormat(
      "Models: \"StandInHull\" placed (%u streams, %u simulation pieces)", hull->streamCount, hull->simPieceCount));
}

// Each step is guarded, so a call without Start, or a second call, has nothing to undo. The
// instance goes before hullRef, whose data it was built on, and the references go before the node
// they were made with.
void ClientModels::Stop() {
  State& s = *state_;
  s.Drop();
  s.rockRenderers.SetRenderer(nullptr);  // no longer told when the renderer goes
  if (s.modelsSubscribed) SubscriberSlot::UnsubscribeHub(s.modelsSlot, gRenderSceneHub, kModelsPass);
  s.modelsSubscribed = false;
  s.hullRef.reset();
  s.rockRefs.clear();
  if (s.node != nullptr) {
    if (s.overlay != nullptr) UnmountOverlay(s.node, 0, &s.overlay);
    s.node->Release();
    s.node = nullptr;
  }
  // Leaves the pointer alone when another ClientModels has started since.
  if (gState == &s) gState = nullptr;
}

IRockRendererFactory* ClientModels::RockRenderers() { return &state_->rockRenderers; }

bool ClientModels::Placed() const { return state_->instance != nullptr; }

bool ClientModels::FindRockModel(const char* itemName, RingRockModelFound* out) const {
  State& s = *state_;
  if (s.node == nullptr || itemName == nullptr || out == nullptr) return false;
  // The first request for a name inserts an empty entry, which the next line fills: "Rock" becomes
  // "Rock:mdl". The entry stays even when no data is found, so later calls poll the same
  // reference.
  std::unique_ptr<ResourceRef>& ref = s.rockRefs[itemName];
  if (ref == nullptr) ref = std::make_unique<ResourceRef>(oStringA((std::string(itemName) + ":mdl").c_str()), s.node);
  const auto* record = reinterpret_cast<const ModelRecord*>(ref->DataAddress());
  if (record == nullptr) return false;
  *out = RingRockModelFound();
  // Points into the resource's data, which rockRefs holds; callers must not use it after Stop
  // clears the map.
  out->record = record;
  return true;
}
