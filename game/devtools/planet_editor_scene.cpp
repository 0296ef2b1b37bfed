/*
 * Runs the planet editor's scene as a state machine stepped by the frame update. Once the pipeline
 * is ready, it sets up lighting, loads the default documents and builds a planet: textures
 * generated for view_, materials, a sphere, and a shell record for the body renderer. While
 * running, each update refreshes that record and the view hub's callback submits it. The two
 * controls switch to a rebuild or to a flat texture preview, both of which release the planet
 * first. Stopping only requests the teardown, which a later update carries out.
 */
#include "game/devtools/planet_editor_scene.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/modelparts/material_binding.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/shader_globals.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/planet_material_source.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/bodytextures/astro_texture_job.h"
#include "galaxy/bodytextures/noise_graph_texture_generator.h"
#include "galaxy/bodytextures/planet_texture_params.h"
#include "game/interfaces/camera_stack.h"
#include "src/core/o3d/deferred_ref.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/resource/resource_startup.h"

namespace {

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// v / |v|, or (0, 0, 1) when that is not finite.
void NormaliseOrForward(const float v[3], float out[4]) {
  // A zero vector gives 0 / 0, which is NaN, and so takes the fallback below without a test of its
  // own. Only the first three lanes of out are written; a caller that needs the fourth sets it
  // itself.
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float n[3] = {v[0] / length, v[1] / length, v[2] / length};
  if (Finite3(n)) {
    out[0] = n[0], out[1] = n[1], out[2] = n[2];
  } else {
    out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f;
  }
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void Take(o3dTexture** holder, o3dTexture* texture) {
  // The holder ends up with a reference of its own, apart from any the texture's maker keeps, and
  // must be released through DeferredRef. A null texture leaves the holder empty.
  DeferredRef::Release(*holder);
  if (texture != nullptr) texture->AddRef();
  *holder = texture;
}

}  // namespace

// Each pass ties a slot member to the method it calls. The destructor unsubscribes with the same
// pass and slot that the constructor subscribed with, so the two must be changed together.
const UpdatePass<PlanetEditorScene, &PlanetEditorScene::updateSlot_, float, &PlanetEditorScene::Update>
    PlanetEditorScene::kUpdatePass;
const UpdatePass<PlanetEditorScene, &PlanetEditorScene::renderSlot_, const void*, &PlanetEditorScene::SubmitToView>
    PlanetEditorScene::kRenderPass;

PlanetEditorScene::PlanetEditorScene(IActivityOwner* owner) {
  // Every service may be absent: without an owner the pointers are not looked up here, and the
  // methods below test a service before they use it.
  if (owner != nullptr) {
    graphics_ = owner->LookupInterface<IGraphicsManager>();
    rendering_ = owner->LookupInterface<IRenderingService>();
    items_ = owner->LookupInterface<IItemDatabase>();
    cameras_ = owner->LookupInterface<ICameraStackService>();
    pipeline_ = owner->LookupInterface<IRenderPipelineService>();
    bodies_ = owner->LookupInterface<IBodyRenderer>();
    nodeFactory_ = owner->LookupInterface<IRenderNodeFactory>();
    views_ = owner->LookupInterface<IViewService>();
    viewHub_ = static_cast<SubscriberHub*>(owner->LookupInterface(InterfaceIdFor<RenderViewSubmissionHub>()));
    if (IInputManager* input = owner->LookupInterface<IInputManager>()) {
      rebuildControl_ = input->GetControl(kRebuildControl);
      previewControl_ = input->GetControl(kPreviewControl);
    }
  }
  if (pipeline_ != nullptr) {
    pipeline_->AddDeviceObjectHolder(this);
    // Remembers that the pipeline lists this scene. ReleaseDeviceObjects clears it, so the
    // destructor does not remove a holder that the pipeline has already dropped.
    holderAdded_ = true;
  }
  // The callbacks are subscribed last, when the services they use have been looked up.
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  screen_draw::Add(this);
}

PlanetEditorScene::~PlanetEditorScene() {
  // Drawing and both callbacks are cut off first, so none of them can arrive while the planet and
  // the lighting are being released. After a regular shutdown most of this work is already done,
  // and the calls find null members.
  screen_draw::Remove(this);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  ReleasePresets();
  ReleasePlanet();
  DeferredRef::Release(preview_);
  TearDownLighting();
}

void PlanetEditorScene::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  // Generate, MakeRenderObjects, the binding makers and BuildShell test this flag, so a rebuild
  // requested after this point makes no new device objects. It is not cleared again here.
  deviceObjectsReleased_ = true;
  ReleasePlanet();
  DeferredRef::Release(preview_);
  // The library lets go of its GPU resources while graphics_ is still set; the service pointers
  // are dropped only after that.
  library_.ReleaseGpuResources();
  graphics_ = nullptr;
  rendering_ = nullptr;  // it dropped its registered environments with its pipeline
  pipeline_ = nullptr;
  ownDevice_ = false;
}

// --- The pure rules ----------------------------------------------------------------

void PlanetEditorScene::ViewVectorOf(const float camera[3], const oMatrix44& placement, float unit, float out[4]) {
  // Gives the direction from the planet to the camera in out[0..2] and the altitude, in units
  // above the surface, in out[3]. With an identity placement at the origin and unit 1, a camera at
  // (0, 0, 3) gives (0, 0, 1) and altitude 3 / 1 - 1 = 2.
  const oVector4& origin = placement.Row(3);
  const float offset[3] = {camera[0] - origin.x(), camera[1] - origin.y(), camera[2] - origin.z()};
  // Into the planet's frame: the offset against each of its rows.
  float local[3];
  for (int i = 0; i < 3; ++i) {
    const oVector4& row = placement.Row(i);
    // The dot products turn the offset into the planet's frame only if the three rows are of unit
    // length and at right angles; scaled rows would change the altitude too.
    local[i] = offset[0] * row.x() + offset[1] * row.y() + offset[2] * row.z();
  }
  const float d = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
  NormaliseOrForward(local, out);
  const float altitude = d / unit - 1.0f;
  // A camera below the surface counts as altitude 0. At the centre d is 0, so -1 is clamped to 0
  // and the direction falls back to (0, 0, 1). A unit of 0 gives a value that is not finite, which
  // also becomes 0.
  out[3] = std::isfinite(altitude) ? std::max(altitude, 0.0f) : 0.0f;
}

PlanetGenerationVectors PlanetEditorScene::GenerationVectors(const float view[4], uint32_t size, float heightScale) {
  const float m = view[3];
  // With the radius as 1, sqrt(m * (2 + m)) is the distance from the camera to the horizon,
  // because (1 + m)^2 - 1 = m * (2 + m); o is twice that. For m = 2 it is 2 * sqrt(8), about 5.66,
  // and a size of 1024 then gives a texel scale of 512 / 5.66 * 3, about 271.5.
  const float o = 2.0f * std::sqrt(m * (2.0f + m));
  PlanetGenerationVectors v{};
  v.texelScale[0] = 0.5f * static_cast<float>(size) / o * (1.0f + m);
  v.patch[0] = o;
  v.patch[1] = v.patch[2] = v.patch[3] = 2.0f;
  // The strength grows with altitude from 1 at m = 0.1 and below to 10 at m = 2.1 and above, times
  // heightScale. For m = 2 the clamped part is 0.95, so the factor is 0.95 * 9 + 1 = 9.55.
  v.normalStrength = (std::clamp((m - 0.1f) * 0.5f, 0.0f, 1.0f) * 9.0f + 1.0f) * heightScale;
  return v;
}

void PlanetEditorScene::PreviewCorners(uint32_t textureWidth, uint32_t textureHeight, uint32_t targetWidth,
                                       uint32_t targetHeight, oVector4* cornerMin, oVector4* cornerMax) {
  // The corners are symmetric about the centre, and 1 reaches the target's edge. A zero width on
  // either side would divide by zero below, so the quad then stays full size.
  float x = 1.0f, y = 1.0f;
  if (textureWidth != 0 && targetWidth != 0) {
    // Both ratios are height over width. A square texture on a 1920 x 1080 target has f = 1 and d
    // = 0.5625, so x = 1 - 0.4375 = 0.5625 and y stays 1: the picture is 1080 pixels wide and
    // high.
    const float d = static_cast<float>(targetHeight) / static_cast<float>(targetWidth);
    const float f = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
    if (f < d) {
      y = 1.0f - (d - f);
    } else {
      x = 1.0f - (f - d);
    }
  }
  *cornerMin = oVector4(-x, -y, 0.0f, 0.0f);
  *cornerMax = oVector4(x, y, 0.0f, 0.0f);
}

void PlanetEditorScene::CameraBasis(const float view[4], float basis[3][4]) {
  const float up[3] = {0.0f, 1.0f, 0.0f};
  float right[3], second[3];
  // For a view along (0, 0, 1) the rows become (-1, 0, 0), (0, -1, 0) and (0, 0, 1). A view
  // straight along up makes this product zero; the fallback (0, 0, 1) then stands in for the first
  // row, and it is still at right angles to the view, so the basis holds.
  Cross(view, up, right);
  NormaliseOrForward(right, basis[0]);
  Cross(view, basis[0], second);
  NormaliseOrForward(second, basis[1]);
  NormaliseOrForward(view, basis[2]);
  basis[0][3] = basis[1][3] = basis[2][3] = 0.0f;
}

// --- The update ----------------------------------------------------------------------

void PlanetEditorScene::ReadControls() {
  // Presses count only in the states tested below, so a key cannot override a shutdown, and one
  // pressed while waiting has no effect. With both pressed while running, the rebuild wins. After
  // a preview only the rebuild control leads back to the planet.
  const bool rebuild = rebuildControl_ && rebuildControl_->presses > 0;
  const bool preview = previewControl_ && previewControl_->presses > 0;
  if (rebuild && (state_ == kRunning || state_ == kPreviewDone)) {
    state_ = kRebuildRequested;
  } else if (preview && state_ == kRunning) {
    state_ = kPreviewRequested;
  }
}

bool PlanetEditorScene::Update(float) {
  ReadControls();
  switch (state_) {
    case kWaiting:
      // Stays in this state until the pipeline is ready. lightingSetUp_ is set even when no
      // lighting environment could be made, so the setup runs once.
      if (graphics_ != nullptr && graphics_->IsPipelineReady() && !lightingSetUp_) {
        RequestPresets();
        SetUpLighting();
        LoadDefaultDocuments();
        state_ = kRunning;
      }
      break;
    case kRunning:
      UpdateFrame();
      break;
    case kRebuildRequested:
      // The order matters. The old planet goes first, the view is read next because the textures
      // are generated for it, and the shell comes last because it reads the cloud textures, the
      // motion and the materials that the other steps made.
      ReleasePlanet();
      SetViewFromCamera();
      BuildPlanet();
      BuildClouds();
      BuildAtmosphere();
      BuildShell();
      state_ = kRunning;
      break;
    case kShuttingDown:
      rebuildControl_.Reset();
      previewControl_.Reset();
      // The planet is released before the lighting, because its render node and shell refer to the
      // lighting environment.
      ReleasePresets();
      ReleasePlanet();
      TearDownLighting();
      state_ = kShutDown;
      break;
    case kPreviewRequested:
      // The planet is gone from here on, so only the preview texture is left to draw until a
      // rebuild is requested. The state moves on even if no texture was generated.
      ReleasePlanet();
      SetViewFromCamera();
      BuildPreview();
      state_ = kPreviewDone;
      break;
    case kPreviewDone:
    case kShutDown:
      break;
  }
  return false;
}

void PlanetEditorScene::RequestPresets() {
  if (items_ == nullptr) return;
  for (uint32_t i = 0; i < 3; ++i) {
    presets_[i] = items_->FindItem(kPresetNames[i]);
    presetData_[i] = presets_[i].GetDataRef();
  }
}

void PlanetEditorScene::ReleasePresets() {
  for (uint32_t i = 0; i < 3; ++i) {
    // The data reference is dropped before the item it was taken from.
    presetData_[i] = ItemDataRef();
    presets_[i].Reset();
  }
}

void PlanetEditorScene::SetUpLighting() {
  lightDirection_[0] = 1.0f, lightDirection_[1] = 0.0f, lightDirection_[2] = 18.110741f, lightDirection_[3] = 1.0f;
  lightColour_[0] = 20.94899f, lightColour_[1] = 20.27322f, lightColour_[2] = 18.110741f, lightColour_[3] = 1.0f;
  oFragmentRenderManager* manager = graphics_ != nullptr ? graphics_->GetFragmentRenderManager() : nullptr;
  // The environment needs the fragment render manager. Without one, or if the allocation fails,
  // lighting_ stays null and is passed on as such to the node and the shell; the light parameters
  // below are still made.
  if (manager != nullptr && lighting_ == nullptr) {
    lighting_ = new (std::nothrow) LightingEnvironment(manager);
    if (lighting_ != nullptr && rendering_ != nullptr) rendering_->RegisterLightingEnvironment(lighting_);
  }
  light_ = std::make_unique<LightParamObject>();
  light_->direction = oVector4(lightDirection_[0], lightDirection_[1], lightDirection_[2], lightDirection_[3]);
  light_->colour = oVector4(lightColour_[0], lightColour_[1], lightColour_[2], lightColour_[3]);
  o3dxEffect* globals =
      manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
  if (globals != nullptr) {
    for (const char* name : kBrightnessParameters) {
      effect_values::WriteFloat(globals, globals->FindParameter(name, true), 1.0f);
    }
  }
  lightingSetUp_ = true;
}

void PlanetEditorScene::TearDownLighting() {
  light_.reset();
  lightDirection_[0] = lightDirection_[1] = lightDirection_[2] = lightDirection_[3] = 0.0f;
  if (lighting_ != nullptr) {
    // The service is told before the scene gives up its reference, so it does not go on listing an
    // environment that may be gone. After a device release rendering_ is null, and only the
    // reference is dropped.
    if (rendering_ != nullptr) rendering_->UnregisterLightingEnvironment(lighting_);
    lighting_->Release();
  }
  lighting_ = nullptr;
  shell_.lighting = nullptr;
}

void PlanetEditorScene::LoadDefaultDocuments() {
  namespace docs = planet_editor_documents;
  // The noise graphs are stored under the names that Generate later looks up, so they must be
  // loaded before the first build. The view is set before it too, as the generated textures depend
  // on it.
  library_.Load(oStringA(docs::kDefaultSurfaceNoise), docs::kSurfaceNoiseDocument, graphics_, params_);
  library_.Load(oStringA(docs::kDefaultCloudsNoise), docs::kCloudsNoiseDocument, graphics_, params_);
  PlanetEditorParams::Read(docs::kSurfaceDocument, "", "", docs::kProjectDocument, &params_);
  SetDefaultView();
  BuildPlanet();
  BuildClouds();
  BuildAtmosphere();
  BuildShell();
}

void PlanetEditorScene::SetViewFromCamera() {
  const ICameraStack* stack = cameras_ != nullptr ? cameras_->FindStack(kViewName) : nullptr;
  const oMatrix44* camera = stack != nullptr ? stack->TopCameraTransform() : nullptr;
  // Without a camera on the stack view_ keeps its last value, so a rebuild repeats the earlier
  // view.
  if (camera != nullptr) {
    const oVector4& p = camera->Row(3);
    const float position[3] = {p.x(), p.y(), p.z()};
    ViewVectorOf(position, placement_, params_.radius, view_);
  }
}

// The default position is counted in planet radii (SyncCamera multiplies it by the shape's size),
// so the unit here is 1 and not params_.radius.
void PlanetEditorScene::SetDefaultView() { ViewVectorOf(kDefaultCameraPosition, placement_, 1.0f, view_); }

// --- Building --------------------------------------------------------------------------

NoisePassDevice PlanetEditorScene::PassDevice() const {
  // Unless the scene was given a device of its own, one is made from graphics_ on every call, so
  // no copy outlives the graphics manager's pointer.
  return ownDevice_ ? device_ : NoisePassDevice::From(graphics_);
}

o3dTexture* PlanetEditorScene::DefaultTexture() const { return PassDevice().defaultTexture; }

bool PlanetEditorScene::Generate(const oStringA& generatorName, uint32_t size, o3dTexture** height,
                                 o3dTexture** diffuse, o3dTexture** emissive, o3dTexture** normal, float normalScale) {
  NoiseGraphTextureGenerator* generator = library_.Find(generatorName);
  // False means that no generator has this name or that the device objects are gone; the caller's
  // holders are then untouched. True does not promise a texture in each holder, so callers test
  // them for null.
  if (generator == nullptr || deviceObjectsReleased_) return false;
  const NoisePassDevice device = PassDevice();
  if (ownDevice_) generator->SetPassDevice(device);
  BodyTextureParams params;
  for (int i = 0; i < 4; ++i) params.entries[1][i] = position_[i];
  AstroTextureJob job(generator, params, graphics_, nullptr, nullptr, false);
  job.SetTargetSize(size, size);
  job.SetBodyVector(view_);
  const PlanetGenerationVectors v = GenerationVectors(view_, size, params_.heightScale);
  job.SetSizeVector(v.texelScale);
  job.Generate(v.patch);
  // The job is local to this call, so each texture the caller wants gets a reference of its own
  // before the job ends. A null holder means that output is not wanted.
  if (height != nullptr) Take(height, job.GetHeightTarget());
  if (diffuse != nullptr) Take(diffuse, job.GetColourTarget());
  if (emissive != nullptr) Take(emissive, job.GetEmissiveTarget());
  if (normal != nullptr) {
    DeferredRef::Release(*normal);
    // A scale of 0 selects the strength derived from the altitude. The surface always asks for
    // that; the clouds pass their own parameter, and get the derived strength too if it is 0.
    const float strength = normalScale != 0.0f ? normalScale : v.normalStrength;
    lastNormalStrength_ = strength;
    o3dTexture* source = job.GetHeightTarget();
    if (source != nullptr) {
      *normal = NoisePass::NormalMapToNewTexture(view_, device, source, strength, size, size);
    }
  }
  return true;
}

void PlanetEditorScene::BuildPlanet() {
  // Set even when no generator is found: such a planet is still drawn, with the default textures
  // filling in.
  planetBuilt_ = true;
  ++planetsBuilt_;
  MakeRenderObjects();
  if (Generate(params_.surfaceNoise, width_, &surfaceHeight_, &surfaceDiffuse_, &surfaceEmissive_, &surfaceNormal_,
               0.0f)) {
    ObjectLogFormat(2, "PlanetEditor: planet built from \"%s\" (%u x %u, altitude %.3f)", params_.surfaceNoise.Text(),
                    width_, height_, static_cast<double>(view_[3]));
  } else {
    ObjectLogFormat(2, "PlanetEditor: no noise generator \"%s\"; the planet has the default textures",
                    params_.surfaceNoise.Text());
  }
  if (textureParams_ != nullptr) textureParams_->Release();
  textureParams_ = new PlanetTextureParams();
  o3dTexture* fallback = DefaultTexture();
  // Each slot falls back on its own, so a generator that gives only some of the textures still has
  // those used.
  textureParams_->SetHeightTexture(surfaceHeight_ != nullptr ? surfaceHeight_ : fallback);
  textureParams_->SetNormalTexture(surfaceNormal_ != nullptr ? surfaceNormal_ : fallback);
  textureParams_->SetDiffuseTexture(surfaceDiffuse_ != nullptr ? surfaceDiffuse_ : fallback);
  textureParams_->SetEmissiveTexture(surfaceEmissive_ != nullptr ? surfaceEmissive_ : fallback);
  textureParams_->SetView(view_);
  // Comes after the textures are set, because the material source made there reads them from
  // textureParams_.
  MakeBinding();
}

void PlanetEditorScene::MakeRenderObjects() {
  if (deviceObjectsReleased_) return;
  object_ = std::make_unique<PlanetEditorRenderObject>(kObjectName, params_.radius);
  if (!object_->IsUsable()) {
    ObjectLogFormat(1, "PlanetEditor: no sphere of radius %f; the planet is not drawn",
                    static_cast<double>(params_.radius));
    // With no object there is no motion or node either, and BuildShell stops before it makes a
    // record, so nothing is submitted to a view.
    object_.reset();
    return;
  }
  node_ = std::make_unique<PlanetEditorRenderNode>(lighting_);
  // The motion becomes a node of the object's container, so the object has to outlive it;
  // ReleasePlanet resets them in that order.
  motion_ = std::make_unique<PlanetEditorMotion>(object_->Container());
  motion_->SetPlacement(placement_);
  // Placed at once, because BuildShell copies the motion's transform before the first frame
  // update.
  motion_->Update();
}

const RenderContext* PlanetEditorScene::BindingContext() const {
  oFragmentRenderManager* manager = graphics_ != nullptr ? graphics_->GetFragmentRenderManager() : nullptr;
  return manager != nullptr ? manager->GetRenderContext(true) : nullptr;
}

void PlanetEditorScene::MakeBinding() {
  if (nodeFactory_ == nullptr || textureParams_ == nullptr || deviceObjectsReleased_) return;
  binding_ = nodeFactory_->CreateMaterialBinding();
  if (binding_ == nullptr) return;
  binding_->SetMaterialCount(1, GetCoreResourceNode());
  binding_->SetMaterialName(0, params_.surfaceMaterial.Text() != nullptr ? params_.surfaceMaterial.Text() : "");
  // The binding is given a plain pointer to the source, which the scene owns, so the source must
  // stay alive until the binding is released.
  materialSource_ = std::make_unique<PlanetMaterialSource>(textureParams_);
  binding_->AddSource(materialSource_.get());
  RefreshBinding();
}

MaterialBinding* PlanetEditorScene::MakeNamedBinding(const oStringA& name) {
  // A null result is a normal case: RefreshBinding skips it and the shell record gets a null
  // material state. A binding that is returned belongs to the scene and goes back through the node
  // factory in ReleasePlanet.
  if (nodeFactory_ == nullptr || deviceObjectsReleased_ || name.Text() == nullptr || name.Text()[0] == '\0')
    return nullptr;
  MaterialBinding* binding = nodeFactory_->CreateMaterialBinding();
  if (binding == nullptr) return nullptr;
  binding->SetMaterialCount(1, GetCoreResourceNode());
  binding->SetMaterialName(0, name.Text());
  binding->RebuildIfQueued(BindingContext());
  binding->Parameters().SyncAll();
  return binding;
}

void PlanetEditorScene::RefreshBinding() {
  if (binding_ != nullptr) {
    // The parameters' new values into the binding's records first: the
    // sync pushes what moved.
    if (materialSource_ != nullptr) materialSource_->Refresh();
    binding_->RebuildIfQueued(BindingContext());
    binding_->Parameters().SyncAll();
  }
  for (MaterialBinding* shell : {cloudMaterial_, atmosphereMaterial_}) {
    if (shell == nullptr) continue;
    shell->RebuildIfQueued(BindingContext());
    shell->Parameters().SyncAll();
  }
  if (shellRecord_ == nullptr) return;
  // The states are read again on every call, so the record never keeps one from before a rebuild.
  // Early in a build there is no record yet, which is why BuildShell calls this again at its end.
  shellRecord_->surfaceMaterial = binding_ != nullptr ? binding_->RenderState() : nullptr;
  shellRecord_->cloudMaterial = cloudMaterial_ != nullptr ? cloudMaterial_->RenderState() : nullptr;
  shellRecord_->skyMaterial = atmosphereMaterial_ != nullptr ? atmosphereMaterial_->RenderState() : nullptr;
}

void PlanetEditorScene::BuildClouds() {
  if (!params_.cloudsEnabled) return;
  cloudMaterial_ = MakeNamedBinding(params_.cloudMaterialName);
  // The result is not needed: if the named generator is not found, the cloud textures stay unset
  // and BuildShell uses the default one. Emissive output is not requested.
  Generate(params_.cloudNoise, width_, &cloudHeight_, &cloudDiffuse_, nullptr, &cloudNormal_, params_.cloudNormalScale);
}

void PlanetEditorScene::BuildAtmosphere() {
  // The atmosphere has no textures of its own: its material is named by
  // the parameters and its values go to the shell each frame.
  if (params_.atmosphereEnabled) atmosphereMaterial_ = MakeNamedBinding(params_.atmosphereMaterial);
}

void PlanetEditorScene::BuildShell() {
  const float r = params_.radius;
  // Starts from the defaults, so no value of an earlier shell remains when the atmosphere or the
  // clouds are switched off.
  shell_ = PlanetEditorShell();
  shell_.transform = motion_ != nullptr ? motion_->Transform() : placement_;
  for (int i = 0; i < 4; ++i) shell_.position[i] = position_[i];
  shell_.planetRadius = r;
  shell_.atmosphere = params_.atmosphereEnabled;
  shell_.clouds = params_.cloudsEnabled;
  if (shell_.atmosphere) {
    // The outer shell lies about 8.4% above the surface and the inner one 0.2% below it. A radius
    // of 100 gives about 108.41 and 99.8.
    shell_.atmosphereOuterRadius = r * 50.0f * 0.00168266f + r;
    shell_.atmosphereInnerRadius = r * 0.998f;
  }
  o3dTexture* fallback = DefaultTexture();
  if (shell_.clouds) {
    // The cloud height is a fraction of the radius: 0.01 on a radius of 100 puts the clouds at
    // 101.
    shell_.cloudRadius = (params_.cloudHeight + 1.0f) * r;
    shell_.cloudSpecularPower = params_.cloudSpecularPower;
    shell_.cloudDiffuse = cloudDiffuse_ != nullptr ? cloudDiffuse_ : fallback;
    shell_.cloudNormal = cloudNormal_ != nullptr ? cloudNormal_ : fallback;
    CameraBasis(view_, shell_.cloudBasis);
  } else {
    shell_.cloudDiffuse = fallback;
    shell_.cloudNormal = fallback;
  }
  shell_.lighting = lighting_;

  // The body renderer's record of the same shells, drawn while running.
  if (bodies_ == nullptr || object_ == nullptr || deviceObjectsReleased_) return;
  AtmosphereDescription d;
  d.id = object_->Id();
  d.planetScale = shell_.atmosphere ? shell_.atmosphereOuterRadius : r;
  d.innerRadius = shell_.atmosphereInnerRadius;
  d.outerRadius = shell_.atmosphereOuterRadius;
  d.cloudRadius = shell_.cloudRadius;
  d.cloudSpecularPower = shell_.cloudSpecularPower;
  d.cloudDiffuse = shell_.cloudDiffuse;
  d.cloudNormal = shell_.cloudNormal;
  d.cloudHeight = shell_.clouds && cloudHeight_ != nullptr ? cloudHeight_ : fallback;
  for (int i = 0; i < 4; ++i) d.position[i] = shell_.transform.Row(3).Lane(i);
  d.hasAtmosphere = shell_.atmosphere ? 1 : 0;
  d.hasClouds = shell_.clouds ? 1 : 0;
  d.radius = r;
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; i < 4; ++i) d.frame[row][i] = shell_.transform.Row(row).Lane(i);
  }
  // The scene owns the record it gets here; ReleasePlanet takes it out of the body renderer and
  // deletes it.
  shellRecord_ = bodies_->CreateAtmosphereInstance(d);
  if (shellRecord_ == nullptr) return;
  // The record's radius is that of the outermost sphere, so the atmosphere is included when there
  // is one.
  shellRecord_->radius = shell_.atmosphere ? shell_.atmosphereOuterRadius : r;
  shellRecord_->mesh = object_->Mesh();
  bodies_->RegisterBodyItem(shellRecord_);
  RefreshBinding();
}

void PlanetEditorScene::SyncCamera() {
  ViewCameraRecord view;
  if (object_ != nullptr && views_ != nullptr && views_->GetViewCamera(kViewName, &view)) {
    const PlanetViewInputs inputs = BodyViewInputs(views_, graphics_);
    RenderCamera camera;
    MakeBodyContainerCamera(view, inputs, &camera);
    // This culls with the placement from the previous update or from the build, as the motion is
    // moved only further down.
    object_->Update(camera, kCameraStep, oVector4(inputs.viewWidth, inputs.viewHeight, 0.0f, 0.0f));
    if (node_ != nullptr) {
      // The back copy is filled completely before the swap, so FrontData never shows a
      // half-written frame.
      PlanetEditorFrameData& data = node_->BackData();
      data.cameraTransform = camera.transform;
      data.fieldOfView = camera.fieldOfView;
      data.projectionKind = static_cast<uint32_t>(camera.projectionKind);
      node_->SwapData();
    }
  }
  if (motion_ == nullptr) return;
  // Where a camera at the origin sees it as the default position sees the
  // planet: the origin at -k times that position, k the shape's size.
  const float k = object_ != nullptr ? object_->ShapeSize().x() : 0.0f;
  // Only the origin changes; the orientation rows stay. A camera at the world origin is then k *
  // |P| from the centre, P being the default position, and dividing by a radius of k gives the
  // altitude |P| - 1 whatever the planet's size.
  placement_.translation =
      oVector4(-k * kDefaultCameraPosition[0], -k * kDefaultCameraPosition[1], -k * kDefaultCameraPosition[2], 1.0f);
  motion_->SetPlacement(placement_);
  motion_->Update();  // nothing while held
}

void PlanetEditorScene::UpdateFrame() {
  if (!planetBuilt_) return;
  // (The light parameter object keeps no second vector to copy into.)
  SyncCamera();
  if (shell_.clouds) CameraBasis(view_, shell_.cloudBasis);
  // These values are copied every frame, so an edit to them shows without a rebuild. The shell
  // radii are computed only in BuildShell and do need one.
  if (shell_.atmosphere) {
    shell_.mie = params_.mie;
    shell_.rayleigh = params_.rayleigh;
    shell_.sunPower = params_.sunPower;
    shell_.l = params_.l;
    shell_.gravity = params_.gravity;
    shell_.colour[0] = params_.colour[0];
    shell_.colour[1] = params_.colour[1];
    shell_.colour[2] = params_.colour[2];
    shell_.colour[3] = 1.0f;
  }
  shell_.lighting = lighting_;
  // Read after SyncCamera, which has just moved the motion. A held motion keeps its earlier
  // transform, and the shell stays there with it.
  shell_.transform = motion_ != nullptr ? motion_->Transform() : placement_;
  const oVector4 current = motion_ != nullptr ? motion_->Current() : placement_.translation;
  for (int i = 0; i < 4; ++i) shell_.current[i] = current.Lane(i);
  RefreshBinding();

  if (shellRecord_ == nullptr) return;
  AtmosphereInstance& record = *shellRecord_;
  if (shell_.clouds) {
    for (int i = 0; i < 3; ++i) record.cloudRotation[i] = oVector4::Load(shell_.cloudBasis[i]);
    record.cloudCamera = oVector4(view_[0], view_[1], view_[2], view_[3]);
  }
  if (shell_.atmosphere) {
    // Scale_L, E, K_R, K_M, G_M, then the colour.
    const float values[8] = {shell_.l,       shell_.sunPower,  shell_.rayleigh,  shell_.mie,
                             shell_.gravity, shell_.colour[0], shell_.colour[1], shell_.colour[2]};
    record.SetScattering(values);
  }
  record.frame = shell_.transform;
  record.position = record.centre = oVector4(current.x(), current.y(), current.z(), 1.0f);
  const float d[3] = {lightDirection_[0], lightDirection_[1], lightDirection_[2]};
  float unit[4];
  // The record gets a unit direction whatever the length of the light vector. Only three lanes of
  // unit are filled, so w is written as 0 below.
  NormaliseOrForward(d, unit);
  record.hasPrimaryLight = light_ != nullptr ? 1 : 0;
  record.lightDirection = oVector4(unit[0], unit[1], unit[2], 0.0f);
}

bool PlanetEditorScene::SubmitToView(const void* argument) {
  // Nothing is submitted outside the running state, so a frame that waits for a rebuild or a
  // preview skips the planet.
  if (argument == nullptr || state_ != kRunning || !planetBuilt_ || shellRecord_ == nullptr || motion_ == nullptr ||
      object_ == nullptr || bodies_ == nullptr)
    return false;
  // The hub passes an untyped pointer; the cast holds only while this pass is subscribed to a hub
  // that sends a BodyRenderView.
  const auto& view = *static_cast<const BodyRenderView*>(argument);
  if (!view.DrawsBodies()) return false;
  uint32_t block[7];
  // Done for each view, because the placed record depends on that view's instance parameters. The
  // seven words overwrite those of the view before, so they must be copied just ahead of the
  // submission.
  motion_->RenderBlock(view.instanceParameters, block);
  shellRecord_->id = object_->Id();
  for (int i = 0; i < 7; ++i) shellRecord_->drawState[i] = block[i];
  shellRecord_->mesh = object_->Mesh();
  // All the record's items point at the one node, so each gets the same lighting. The pointers are
  // plain ones, and ReleasePlanet deletes the record before it resets the node.
  for (const RenderItem*& item : shellRecord_->items) item = node_.get();
  bodies_->SubmitToView(view, shellRecord_);
  return false;
}

void PlanetEditorScene::ReleasePlanet() {
  // The record goes first, since it points at the material states, the mesh and the render node
  // released below. It is removed from the body renderer before it is deleted, so the renderer is
  // not left with a dangling entry.
  if (shellRecord_ != nullptr) {
    if (bodies_ != nullptr) bodies_->RemoveBodyItem(shellRecord_);
    delete shellRecord_;
    shellRecord_ = nullptr;
  }
  for (MaterialBinding** b : {&binding_, &cloudMaterial_, &atmosphereMaterial_}) {
    if (*b != nullptr && nodeFactory_ != nullptr) nodeFactory_->ReleaseMaterialBinding(b);
    *b = nullptr;
  }
  // Its records are counted by the binding's sets: after the binding.
  materialSource_.reset();
  // The motion is a node in the object's container and has to go before it.
  motion_.reset();
  node_.reset();
  object_.reset();
  if (textureParams_ != nullptr) textureParams_->Release();
  textureParams_ = nullptr;
  for (o3dTexture** t : {&surfaceHeight_, &surfaceNormal_, &surfaceDiffuse_, &surfaceEmissive_, &cloudHeight_,
                         &cloudNormal_, &cloudDiffuse_}) {
    DeferredRef::Release(*t);
  }
  // The shell holds plain pointers to the textures just released, so it is reset with them.
  shell_ = PlanetEditorShell();
  planetBuilt_ = false;
}

void PlanetEditorScene::BuildPreview() {
  const uint32_t size = previewSize_;
  o3dTexture* height = nullptr;
  o3dTexture* diffuse = nullptr;
  if (Generate(params_.surfaceNoise, size, &height, &diffuse, nullptr, nullptr, 0.0f)) {
    // The colour is preferred, and the height is shown only if there is none. preview_ takes its
    // own reference, so the two local ones are released below in either case. If nothing was
    // generated, an earlier preview stays.
    Take(&preview_, diffuse != nullptr ? diffuse : height);
    ObjectLogFormat(2, "PlanetEditor: preview generated (%u x %u)", size, size);
  }
  DeferredRef::Release(height);
  DeferredRef::Release(diffuse);
}

void PlanetEditorScene::DrawPreview(QuadRenderer& quads, uint32_t targetWidth, uint32_t targetHeight) const {
  if (state_ != kPreviewDone || preview_ == nullptr) return;
  oVector4 cornerMin, cornerMax;
  PreviewCorners(preview_->Width(), preview_->Height(), targetWidth, targetHeight, &cornerMin, &cornerMax);
  const oVector4 uvA(0.0f, 0.0f, 0.0f, 0.0f);
  const oVector4 uvB(1.0f, 1.0f, 0.0f, 0.0f);
  // A single-channel float texture, as when the height stands in for the colour, is drawn with the
  // bounds -1 and 1 instead of as plain colour.
  if (preview_->Format() == o3dFormat_R32f_In32) {
    quads.BlitBounded(cornerMin, cornerMax, uvA, uvB, preview_, oVector4(-1.0f, 1.0f, 0.0f, 0.0f));
  } else {
    quads.BlitDefaultUV(cornerMin, cornerMax, uvA, uvB, preview_);
  }
}

void PlanetEditorScene::DrawOnScreen(const ScreenDrawTarget& target) {
  DrawPreview(*target.quads, target.width, target.height);
}

void PlanetEditorScene::DrawPreview(IGraphicsManager* graphics) const {
  // Takes the quads and the target size from the graphics manager's main view, and draws nothing
  // if either manager or the quad renderer is absent.
  oFragmentRenderManager* manager = graphics != nullptr ? graphics->GetFragmentRenderManager() : nullptr;
  if (manager == nullptr || manager->quads == nullptr) return;
  DrawPreview(*manager->quads, graphics->GetPrimaryMainViewWidth(), graphics->GetPrimaryMainViewHeight());
}

// --- PlanetEditor ------------------------------------------------------------------------

PlanetEditor::PlanetEditor(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), scene_(std::make_unique<PlanetEditorScene>(owner)) {}

PlanetEditor::~PlanetEditor() = default;

// Only asks for the teardown. The scene's next update does the work, so frame updates must keep
// running after this call.
void PlanetEditor::Stop() { scene_->SetState(PlanetEditorScene::kShuttingDown); }

bool PlanetEditor::IsReadyToDestroy(ReadinessReporter& reporter) {
  // The scene reaches this state only after its update has released the planet and the lighting.
  // Until then the reporter is given the reason for the wait and its answer is returned.
  if (scene_->GetState() == PlanetEditorScene::kShutDown) return true;
  return reporter.AddReasonText("PlanetEditor: waiting for the scene's teardown");
}
