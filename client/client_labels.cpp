#include "client/client_labels.h"

#include <algorithm>
#include <vector>

#include "client/client_renderer.h"
#include "engine/graphics/galaxy_background_renderer.h"
#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_node.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/objects/game_object.h"
#include "engine/objects/root_object_provider.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "game/graphics/background_node_component.h"
#include "game/graphics/graphics_manager_component.h"
#include "game/graphics/label_mesh_components.h"
#include "game/graphics/text_mesh_service_component.h"
#include "src/core/app/framework_application.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/service_registry.h"

SubscriberHub gLabelViewHub;

namespace {

// The root object of the registered root provider (null without one).
const GameObject* RootObject() {
  ServiceRegistry* registry = GetGlobalServiceRegistry();
  const auto* provider =
      registry != nullptr
          ? static_cast<const IRootObjectProvider*>(registry->FindNewest(InterfaceIdFor<IRootObjectProvider>()))
          : nullptr;
  return provider != nullptr ? GameObject::FromHandle(provider->GetRootObject()) : nullptr;
}

// The text-mesh node of the root's text mesh service (null without one).
TextMeshNode* RootTextMeshNode() {
  const GameObject* root = RootObject();
  auto* builder = root != nullptr ? root->ProvideInterface<ITextMeshBuilder>() : nullptr;
  const auto* service = dynamic_cast<TextMeshServiceComponent*>(builder);
  return service != nullptr ? service->Node() : nullptr;
}

// The eye (0 or 1) whose view draws `scene` as its main scene, or -1 for
// every other scene (user interface, far layer, shadows, captures, a third
// view). Scene bits are handed out as scenes are made, so the second eye's
// scenes have no fixed bits: the eyes are found through the graphics
// manager's views.
int EyeOf(const FragmentScene* scene) {
  const GameObject* root = RootObject();
  const auto* graphics = root != nullptr
                             ? dynamic_cast<const GraphicsManagerComponent*>(root->ProvideInterface<IGraphicsManager>())
                             : nullptr;
  if (graphics == nullptr || scene == nullptr) return -1;
  for (uint32_t eye = 0; eye < 2; ++eye) {
    const SceneViewChain& view = graphics->View(eye);
    if (view.scene == scene) return static_cast<int>(eye);
  }
  return -1;
}

// The root's backdrop node (null without one).
BackgroundNodeComponent* RootBackdrop() {
  const GameObject* root = RootObject();
  auto* receiver = root != nullptr ? root->ProvideInterface<IBackgroundSettingsReceiver>() : nullptr;
  return dynamic_cast<BackgroundNodeComponent*>(receiver);
}

uint32_t GlyphsOf(const TextMeshDrawable* drawable) {
  switch (drawable->kind()) {
    case TextMeshDrawable::kSingle:
      return static_cast<const SingleTextMesh*>(drawable)->triangleCount / 2;
    case TextMeshDrawable::kQuadBatch:
      return static_cast<const TextMeshBatch*>(drawable)->TriangleCount() / 2;
    case TextMeshDrawable::kInstancedBatch:
      return static_cast<const TextMeshBatch*>(drawable)->GlyphCount();
  }
  return 0;
}

}  // namespace

// The backdrop's views: the main scenes of the two eyes (never a far
// layer, nor a main scene while the galaxy map draws into it), each with its
// eye's bit. The backdrop lies behind the scene: the user-interface scenes
// draw after tone mapping, over the scene's picture, and a backdrop there
// would cover it. The map shows the galaxy itself: the flight's backdrop
// under it would light the whole of the map's picture.
class SceneBackdropFilter final : public BackgroundViewFilter {
 public:
  bool Accepts(const FragmentScene* view) const override {
    return view != nullptr && (view->flags & (FragmentScene::kFarLayer | FragmentScene::kGalaxyMap)) == 0 &&
           EyeOf(view) >= 0;
  }
  uint32_t ViewBit(const FragmentScene* view) const override {
    const int eye = EyeOf(view);
    return eye >= 0 ? static_cast<uint32_t>(eye) : 32;
  }
};

struct ClientLabels::State {
  SubscriberSlot slot;
  bool subscribed = false;
  TextMeshNode* node = nullptr;  // this frame's
  SceneBackdropFilter backdropFilter;
  // Whether the root's backdrop reached one of this frame's views.
  bool backdropHanded = false;
  // The icon batches handed to this frame's scenes (each once).
  std::vector<const InstancedQuadItem*> icons;
  int64_t lastLine = 0;
  // The scenes' jobs run in parallel; the labels' meshes, their counts and
  // the node's record are shared by every view: one scene at a time.
  oLockable lock;

  // The scene hub's pass: the label meshes' submission for the scene of
  // an eye, whose fragment mask is its eye's bit (1 the first eye, 2 the
  // second); other scenes show no labels.
  bool SubmitLabels(const FragmentScene& scene) {
    if ((scene.flags & FragmentScene::kFarLayer) != 0) return false;
    const int eye = EyeOf(&scene);
    oScopedLock<oLockable> guard(lock);
    SubmitBackdrop(const_cast<FragmentScene*>(&scene));
    if (eye < 0) return false;
    const uint32_t eyeMask = 1u << eye;
    node = RootTextMeshNode();
    FragmentScene* scenes[1] = {const_cast<FragmentScene*>(&scene)};
    const uint32_t masks[1] = {eyeMask};
    RenderContext* context = scene.manager != nullptr ? scene.manager->renderThreadContext : nullptr;
    // The render thread's context draws every scene's views: it gets a
    // record for each scene (once), which that scene's views order and
    // draw, so a view draws only the labels handed to its own scene.
    if (node != nullptr && context != nullptr) node->CreateContextRecord(context, &scene);
    const TextMeshView view{eyeMask, context, &scene};
    LabelViewList list;
    list.node = node;
    list.textViews = &view;
    list.textViewCount = node != nullptr && context != nullptr ? 1 : 0;
    list.scenes = scenes;
    list.sceneMasks = masks;
    list.sceneCount = 1;
    list.submittedIcons = &icons;
    const void* argument = &list;
    gLabelViewHub.Run(&argument);
    return false;
  }

  // The backdrop nodes' per-view hub for the scene (the root's node takes
  // the scene filter); whether the root's settings reached the scene's
  // record of the renderer.
  void SubmitBackdrop(FragmentScene* scene) {
    BackgroundNodeComponent* backdrop = RootBackdrop();
    if (backdrop == nullptr) return;
    backdrop->SetViewFilter(&backdropFilter);
    FragmentScene* argument = scene;
    BackgroundNodeComponent::ViewHub().Run(&argument);
    GalaxyBackgroundRenderer* renderer = backdrop->Renderer();
    const GalaxyBackgroundView* record = renderer != nullptr ? renderer->ViewRecord(scene) : nullptr;
    if (record != nullptr && record->present != 0 && backdropFilter.Accepts(scene)) backdropHanded = true;
  }
};

namespace {

const UpdatePass<ClientLabels::State, &ClientLabels::State::slot, const FragmentScene&,
                 &ClientLabels::State::SubmitLabels>
    kLabelsPass;

}  // namespace

ClientLabels::ClientLabels() : state_(new State()) {}

ClientLabels::~ClientLabels() {
  Stop();
  delete state_;
  // The hubs are globals: their lists (engine heap) go with the labels,
  // before the heap does.
  gLabelViewHub.ReleaseLists();
  BackgroundNodeComponent::ViewHub().ReleaseLists();
  BackgroundNodeComponent::BodiesHub().ReleaseLists();
}

void ClientLabels::Start() {
  State& s = *state_;
  if (s.subscribed) return;
  s.subscribed = SubscriberSlot::SubscribeHub(s.slot, gRenderSceneHub, kLabelsPass) != nullptr;
}

void ClientLabels::Frame() {
  State& s = *state_;
  // The sky bodies follow the frame (the nodes copy them into the renderer
  // the next frame draws with).
  float seconds = 0.0f;
  BackgroundNodeComponent::BodiesHub().Run(&seconds);
  const uint32_t backdrops = s.backdropHanded ? 1 : 0;
  s.backdropHanded = false;
  const auto iconBatches = static_cast<uint32_t>(s.icons.size());
  s.icons.clear();
  TextMeshNode* node = s.node;
  s.node = nullptr;
  if (node == nullptr || node != RootTextMeshNode()) return;  // gone since the scenes ran
  // A mesh drawn in several views is handed over once for each: counted once.
  std::vector<const TextMeshDrawable*> seen;
  uint32_t glyphs = 0;
  for (TextMeshNode::ContextRecord* record = node->Records(); record != nullptr; record = record->next) {
    for (const oArray<TextMeshDrawable*>& list : record->submitted) {
      for (const TextMeshDrawable* drawable : list) {
        if (std::find(seen.begin(), seen.end(), drawable) != seen.end()) continue;
        seen.push_back(drawable);
        glyphs += GlyphsOf(drawable);
      }
    }
  }
  const auto meshes = static_cast<uint32_t>(seen.size());
  node->ResetFrame();
  const int64_t now = GetPerformanceCounter();
  if (s.lastLine != 0 && TicksToSeconds(now - s.lastLine) < 1.0) return;
  s.lastLine = now;
  FrameworkApplication::LogLine(oStringA::FromFormat("Labels: text meshes %u (%u glyphs), icon batches %u, backdrop %u",
                                                     meshes, glyphs, iconBatches, backdrops));
}

void ClientLabels::Stop() {
  State& s = *state_;
  if (BackgroundNodeComponent* backdrop = RootBackdrop()) backdrop->SetViewFilter(nullptr);
  if (s.subscribed) SubscriberSlot::UnsubscribeHub(s.slot, gRenderSceneHub, kLabelsPass);
  s.subscribed = false;
  s.node = nullptr;
}
