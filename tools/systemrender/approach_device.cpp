#include "tools/systemrender/approach_device.h"

#include <bit>
#include <cstdio>
#include <vector>

#include "engine/graphics/pass_groups.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/shader_globals.h"
#include "galaxy/bodyrender/celestial_body_fragment_renderer.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/galaxydump/dump_text.h"
#include "tools/viewkit/recording_display.h"

namespace systemrender {

// The manager's host: the bodies are submitted before the frame, so the
// scene callback has nothing to add.
class ApproachDeviceHost final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

namespace {

using dump_text::Append;

// The draw's kind and first argument, "DrawIndexed(600" -> "DrawIndexed 600".
std::string ShortDraw(const std::string& text) {
  const size_t open = text.find('(');
  if (open == std::string::npos) return text;
  const size_t end = text.find_first_of(",)", open);
  return text.substr(0, open) + " " + text.substr(open + 1, end == std::string::npos ? end : end - open - 1);
}

}  // namespace

struct ApproachDevice::State {
  // The effect archive is read through the file system, and the effect
  // library names its effects through the global symbol table.
  bool files = oFileSystem::StartUp(true);
  bool symbols = oSymbolTable::Acquire() != nullptr;
  RecordingDisplay display;
  ApproachDeviceHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  // The pipeline's pass groups; the bodies draw in the main group's first
  // pass, whose technique suffixes the body materials' effects answer.
  PipelinePassGroups groups;
  std::unique_ptr<RenderView> view;
  std::unique_ptr<CelestialBodyRenderer> bodies;
  std::unique_ptr<CelestialBodyFragmentRenderer> fragments;
  bool rendererStarted = false;

  ~State() {
    fragments.reset();
    bodies.reset();
    view.reset();
    groups.Release();
    if (rendererStarted) RendererShutdown();
    manager.reset();
    display.Close();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
  }
  // Lane 0 of a global parameter as a float (-1 when the globals lack it).
  float Global(const char* name) const {
    o3dxEffect* globals = manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
    const o3dxEffectParam* p = globals != nullptr ? globals->FindParameter(name, true) : nullptr;
    return p != nullptr ? std::bit_cast<float>(globals->ReadInt(p->handle)) : -1.0f;
  }
};

ApproachDevice::ApproachDevice() = default;
ApproachDevice::~ApproachDevice() { Close(); }

bool ApproachDevice::Open(uint32_t width, uint32_t height, const std::string& effectsArchive, std::string* error) {
  Close();
  auto s = std::make_unique<State>();
  if (!s->display.Open(width, height)) {
    *error = "the recording device for the approach cannot be opened";
    return false;
  }
  oStringA archive;
  NormalisePath(archive, oStringA(effectsArchive.c_str()));
  s->manager = std::make_unique<oFragmentRenderManager>(&s->host, s->display.device, s->display.effects, archive.Text(),
                                                        7, 24, 0x8000);
  // The renderer's start-up, as the client runs it once its manager is
  // made: the material resources load from here on and build their pass
  // effects on this manager.
  RendererStartup(s->manager.get());
  s->rendererStarted = true;
  if (s->manager->shaderGlobals == nullptr || s->manager->shaderGlobals->globalEffect == nullptr ||
      s->manager->Pipelines().Count() == 0) {
    *error = "the effect archive " + effectsArchive + " gives the renderer no shader globals";
    return false;
  }
  if (!s->groups.CreatePassGroups(s->manager.get()) || s->groups.MainGroup() == nullptr) {
    *error = "the pipeline's pass groups cannot be made on the recording device";
    return false;
  }
  RenderPipeline* pipeline = s->manager->Pipelines()[0];
  s->view = std::make_unique<RenderView>(pipeline, s->groups.MainGroup());
  s->view->SetTargetSize(width, height, o3dFormat_B8G8R8A8un_In32, 0);
  s->view->SetLayerRange(CelestialBodyFragmentRenderer::kBodyLayer, 1);
  pipeline->SetRoot(s->view.get(), nullptr);
  s->bodies = std::make_unique<CelestialBodyRenderer>();
  s->fragments = std::make_unique<CelestialBodyFragmentRenderer>(s->manager.get(), s->bodies.get());
  state_ = std::move(s);
  return true;
}

bool ApproachDevice::Attach(ResourceObject* materials, std::string* error) {
  if (state_ == nullptr) return false;
  state_->bodies->SetMaterialSystem(nullptr, materials);
  if (!state_->fragments->Initialise()) {
    *error = "the body renderer's star binder could not be made on the recording device";
    return false;
  }
  return true;
}

oFragmentRenderManager* ApproachDevice::Manager() const { return state_ != nullptr ? state_->manager.get() : nullptr; }

void ApproachDevice::Close() { state_.reset(); }

bool ApproachDevice::IsOpen() const { return state_ != nullptr; }

IBodyRenderer* ApproachDevice::Bodies() const { return state_ != nullptr ? state_->bodies.get() : nullptr; }

const void* ApproachDevice::View() const { return state_ != nullptr ? state_->view->scene : nullptr; }

void ApproachDevice::DrawBody(const RenderCamera& camera, const std::function<void()>& submit, std::string* out) {
  if (state_ == nullptr) return;
  State& s = *state_;
  FragmentScene* scene = s.view->scene;
  if (scene->mainCamera != nullptr) scene->mainCamera->CopyFrom(camera);
  s.bodies->ResetFrame();
  submit();
  const uint32_t passes = s.bodies->PassMask(scene, camera.transform.translation);
  const CelestialBodyRenderer::ViewRecord* record = s.bodies->FindViewRecord(scene);
  Append(out, "; submitted %zu nodes, %zu atmosphere records", record != nullptr ? record->nodes.size() : size_t{0},
         record != nullptr ? record->records.size() : size_t{0});
  // What a frame without this body's draws would leave is not read back.
  for (const char* name : {"gStellarBodyGlobalAlpha", "gStellarBodyBillboardAlpha"}) {
    o3dxEffect* globals = s.manager->shaderGlobals->globalEffect;
    if (const o3dxEffectParam* p = globals->FindParameter(name, true)) globals->SetFloat(p, -1.0f);
  }
  const uint64_t mark = s.display.recorder.Mark();
  s.manager->SubmitScenes(false);
  s.manager->RenderFrame(true);
  const std::vector<std::string> draws = s.display.recorder.Texts(
      mark, {sd3d::Call::Draw, sd3d::Call::DrawIndexed, sd3d::Call::DrawInstanced, sd3d::Call::DrawIndexedInstanced});
  Append(out, ", passes 0x%x, device:", passes);

  bool billboard = false;
  for (const std::string& d : draws) {
    const std::string shown = ShortDraw(d);
    billboard = billboard || shown == "DrawIndexed 6";
    Append(out, " %s;", shown.c_str());
  }
  if (draws.empty()) out->append(" nothing;");
  const float sphereAlpha = s.Global("gStellarBodyGlobalAlpha");
  const float billboardAlpha = s.Global("gStellarBodyBillboardAlpha");
  if (sphereAlpha >= 0.0f) {
    Append(out, " sphere alpha %.4f", static_cast<double>(sphereAlpha));
  } else {
    out->append(" sphere alpha unset");
  }
  if (billboard && billboardAlpha >= 0.0f) {
    Append(out, ", billboard alpha %.4f", static_cast<double>(billboardAlpha));
  } else {
    out->append(", no billboard");
  }
}

}  // namespace systemrender
