// The planet editor: PlanetEditor, a developer activity owning one
// PlanetEditorScene, the test bed of the generated planet textures. The
// scene generates a sphere's height, diffuse, emissive and normal textures
// (and, with a cloud document, the cloud textures) from the noise
// generators of its library, hands them to a PlanetTextureParams with the
// view, fills the shell record of the atmosphere and cloud shells, and on
// request replaces the planet by a full-screen preview generated at 2048.
//
// States: 0 waiting for the graphics manager's pipeline, 1 running, 2 a
// rebuild from the current camera, 3 shutting down, 4 a preview requested,
// 5 the preview shown, 6 shut down (the activity may then go). The update
// pass moves between them once a frame; Stop asks for 3, and the scene is
// destroyable only once a later frame has run the teardown. With the
// owner's input manager, a press of "PlanetEditorRebuild" asks for a
// rebuild while running or previewing, and one of "PlanetEditorPreview"
// for a preview while running.
//
// The planet is drawn by the body renderer: BuildPlanet makes the render
// object "PlanetEditorObject" (a sphere of the project's radius), its render
// node over the editor's lighting and its motion object, and a material
// binding of one material named after the surface material with the
// texture parameters as its source; BuildShell makes the shell record (the
// body renderer's atmosphere record: the surface, cloud and sky draws) and
// registers it. Each frame the camera of the "MainView" view updates the
// object and places the planet in front of it, the texture parameters'
// moved values are pushed to the binding and its render state handed to
// the record; in every body view submission while running, the record
// takes the object's identifier and the motion object's placed block and
// goes to the renderer for that view.
//
// The textures, the preview and the generators' targets are device
// objects: the scene joins the render pipeline's device object holders and
// lets them all go when the pipeline tears down (the activity may outlive
// it at shutdown); nothing is generated after that.
//
// The thread that runs the frame update (the device thread of the tools'
// generation); the preview is drawn by the caller of DrawPreview.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/graphics/screen_draw.h"
#include "galaxy/bodytextures/noise_effects.h"
#include "game/devtools/planet_editor_documents.h"
#include "game/devtools/planet_editor_render.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/maths/matrix.h"

class AtmosphereInstance;
class IBodyRenderer;
class IGraphicsManager;
class IInputManager;
class IRenderNodeFactory;
class IViewService;
class MaterialBinding;
class PlanetMaterialSource;
class SubscriberHub;
class ICameraStackService;
class LightParamObject;
class IRenderingService;
class LightingEnvironment;
class PlanetTextureParams;
class QuadRenderer;
class RenderContext;
class o3dTexture;

// The atmosphere and cloud shells' record: placement, radii, switches,
// the cloud textures (not held: the scene holds them), the cloud lighting
// basis and the scattering values.
struct PlanetEditorShell {
  oMatrix44 transform = oMatrix44::Identity();
  float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float planetRadius = 0.0f;
  float atmosphereOuterRadius = 0.0f;
  float atmosphereInnerRadius = 0.0f;
  float cloudRadius = 0.0f;
  bool atmosphere = false;
  bool clouds = false;
  float cloudSpecularPower = 0.0f;
  o3dTexture* cloudDiffuse = nullptr;
  o3dTexture* cloudNormal = nullptr;
  // The cloud lighting basis: right, up and the view direction.
  float cloudBasis[3][4] = {};
  float mie = 0.0f, rayleigh = 0.0f, sunPower = 0.0f, l = 0.0f, gravity = 0.0f;
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  LightingEnvironment* lighting = nullptr;
  float current[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The vectors one generation of a sphere's textures is run with.
struct PlanetGenerationVectors {
  float texelScale[4];
  float patch[4];
  float normalStrength;
};

class PlanetEditorScene final : public IDeviceObjectHolder, public IScreenDrawer {
 public:
  enum State : uint32_t {
    kWaiting = 0,
    kRunning = 1,
    kRebuildRequested = 2,
    kShuttingDown = 3,
    kPreviewRequested = 4,
    kPreviewDone = 5,
    kShutDown = 6,
  };
  static constexpr uint32_t kTextureSize = 1024;
  static constexpr float kPreviewSize = 2048.0f;
  static constexpr const char* kObjectName = "PlanetEditorObject";
  static constexpr const char* kViewName = "MainView";
  static constexpr const char* kRebuildControl = "PlanetEditorRebuild";
  static constexpr const char* kPreviewControl = "PlanetEditorPreview";
  static constexpr const char* kPresetNames[3] = {"Earth", "Mars", "Moon"};
  static constexpr const char* kBrightnessParameters[4] = {"gPlanetBrightnessSurfaceScale",
                                                           "gPlanetBrightnessAtmosphereScale",
                                                           "gPlanetBrightnessCloudsScale", "gStarLuminance"};
  // The fixed camera position the default documents are first seen from:
  // the running planet's origin is -(its radius) times it, in front of a
  // camera at the origin looking along +z.
  static constexpr float kDefaultCameraPosition[3] = {0.0f, 0.0f, -3.0f};
  // The object's camera step.
  static constexpr float kCameraStep = 0.016f;

  // The services come from the owner's interfaces (each may be missing).
  explicit PlanetEditorScene(IActivityOwner* owner);
  virtual ~PlanetEditorScene();
  PlanetEditorScene(const PlanetEditorScene&) = delete;
  PlanetEditorScene& operator=(const PlanetEditorScene&) = delete;

  // The update pass, once a frame (never leaves its list).
  bool Update(float dt);
  // The render pass, for each body view (a BodyRenderView) drawn.
  bool SubmitToView(const void* view);
  // The preview pass: in state 5 the preview texture over the target,
  // keeping its aspect.
  void DrawPreview(QuadRenderer& quads, uint32_t targetWidth, uint32_t targetHeight) const;
  // The same through a graphics manager: its quad renderer over its
  // primary "MainView" target (nothing without either).
  void DrawPreview(IGraphicsManager* graphics) const;
  // The client's screen draw: the preview over the back buffer, while the
  // scene lives.
  void DrawOnScreen(const ScreenDrawTarget& target) override;

  State GetState() const { return state_; }
  void SetState(State state) { state_ = state; }

  // The pipeline's teardown: every texture and generator target goes and
  // the scene generates nothing more.
  void ReleaseDeviceObjects() override;
  bool DeviceObjectsReleased() const { return deviceObjectsReleased_; }

  // The generated textures' side and the preview's (1024 and 2048 unless
  // a tool asks for smaller ones).
  void SetGenerationSizes(uint32_t textureSize, uint32_t previewSize) {
    width_ = height_ = textureSize;
    previewSize_ = previewSize;
  }
  // The generation's pass device; by default the graphics manager's.
  void SetPassDevice(const NoisePassDevice& device) {
    device_ = device;
    ownDevice_ = true;
  }

  // (direction from the planet centre to the camera in planet space,
  // altitude): the altitude is distance / unit - 1 (unit: the planet's
  // radius for the "MainView" camera, 1 for the default position), never
  // below 0, and 0 when it is not finite (a radius of 0). The direction is
  // (0, 0, 1) when not finite.
  static void ViewVectorOf(const float camera[3], const oMatrix44& placement, float unit, float out[4]);
  // The texel scale, patch vector and normal strength of a generation at
  // the view vector's altitude.
  static PlanetGenerationVectors GenerationVectors(const float view[4], uint32_t size, float heightScale);
  // The preview quad's corners over a target of that aspect.
  static void PreviewCorners(uint32_t textureWidth, uint32_t textureHeight, uint32_t targetWidth, uint32_t targetHeight,
                             oVector4* cornerMin, oVector4* cornerMax);
  // Right = normalise(v x (0, 1, 0)), up = normalise(v x right), then v;
  // each (0, 0, 1) when not finite.
  static void CameraBasis(const float view[4], float basis[3][4]);

  // Inspection.
  const PlanetEditorParams& Params() const { return params_; }
  // The parameters the next build reads (for the tools that drive the
  // steps).
  PlanetEditorParams& EditParams() { return params_; }
  NoiseGeneratorLibrary& Library() { return library_; }
  const float* ViewVector() const { return view_; }
  const float* LightDirection() const { return lightDirection_; }
  const float* LightColour() const { return lightColour_; }
  bool LightingSetUp() const { return lightingSetUp_; }
  LightingEnvironment* Lighting() const { return lighting_; }
  LightParamObject* Light() const { return light_.get(); }
  PlanetTextureParams* TextureParams() const { return textureParams_; }
  PlanetEditorRenderObject* RenderObject() const { return object_.get(); }
  PlanetEditorRenderNode* RenderNode() const { return node_.get(); }
  PlanetEditorMotion* Motion() const { return motion_.get(); }
  MaterialBinding* Binding() const { return binding_; }
  PlanetMaterialSource* MaterialSource() const { return materialSource_.get(); }
  // The cloud and atmosphere material bindings the shell record hands the
  // body renderer in place of its own (null: none named or not enabled).
  MaterialBinding* CloudMaterial() const { return cloudMaterial_; }
  MaterialBinding* AtmosphereMaterial() const { return atmosphereMaterial_; }
  AtmosphereInstance* ShellRecord() const { return shellRecord_; }
  const oMatrix44& Placement() const { return placement_; }
  const PlanetEditorShell& Shell() const { return shell_; }
  bool PlanetBuilt() const { return planetBuilt_; }
  o3dTexture* SurfaceHeight() const { return surfaceHeight_; }
  o3dTexture* SurfaceNormal() const { return surfaceNormal_; }
  o3dTexture* SurfaceDiffuse() const { return surfaceDiffuse_; }
  o3dTexture* SurfaceEmissive() const { return surfaceEmissive_; }
  o3dTexture* CloudHeight() const { return cloudHeight_; }
  o3dTexture* CloudNormal() const { return cloudNormal_; }
  o3dTexture* CloudDiffuse() const { return cloudDiffuse_; }
  o3dTexture* Preview() const { return preview_; }
  float LastNormalStrength() const { return lastNormalStrength_; }
  const ItemHandle& Preset(uint32_t index) const { return presets_[index % 3]; }
  uint32_t PlanetsBuilt() const { return planetsBuilt_; }

  // The steps the update runs (public for the tools that drive them).
  void RequestPresets();
  void SetUpLighting();
  void LoadDefaultDocuments();
  void SetViewFromCamera();
  void SetDefaultView();
  void BuildPlanet();
  void BuildClouds();
  void BuildAtmosphere();
  void BuildShell();
  void UpdateFrame();
  void SyncCamera();
  void ReleasePlanet();
  void BuildPreview();

 private:
  NoisePassDevice PassDevice() const;
  o3dTexture* DefaultTexture() const;
  // Runs one generation of `generator` at the current view; the targets
  // it gives are referenced into the outputs that are not null, and the
  // normal texture rendered from the height with `normalScale` (0: the
  // scale of the altitude rule).
  bool Generate(const oStringA& generatorName, uint32_t size, o3dTexture** height, o3dTexture** diffuse,
                o3dTexture** emissive, o3dTexture** normal, float normalScale);
  void ReleasePresets();
  void TearDownLighting();
  // The states the two developer controls ask for.
  void ReadControls();
  // Step 1 and 4 of the build: the render object, node and motion; the
  // material binding over the texture parameters.
  void MakeRenderObjects();
  void MakeBinding();
  // A binding of the one material `name` (null without a name or a
  // factory), rebuilt and synchronised.
  MaterialBinding* MakeNamedBinding(const oStringA& name);
  // The texture parameters' moved values pushed, the render state handed
  // to the shell record.
  void RefreshBinding();
  const RenderContext* BindingContext() const;

  IGraphicsManager* graphics_ = nullptr;
  // The graphics service the editor's lighting environment is registered with.
  IRenderingService* rendering_ = nullptr;
  IItemDatabase* items_ = nullptr;
  ICameraStackService* cameras_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;
  IBodyRenderer* bodies_ = nullptr;
  IRenderNodeFactory* nodeFactory_ = nullptr;
  IViewService* views_ = nullptr;
  SubscriberHub* viewHub_ = nullptr;
  bool holderAdded_ = false;
  bool deviceObjectsReleased_ = false;
  InputControlRef rebuildControl_;
  InputControlRef previewControl_;
  NoisePassDevice device_;
  bool ownDevice_ = false;
  State state_ = kWaiting;

  NoiseGeneratorLibrary library_;
  PlanetEditorParams params_;
  oMatrix44 placement_ = oMatrix44::Identity();
  float position_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t width_ = kTextureSize;
  uint32_t height_ = kTextureSize;
  uint32_t previewSize_ = static_cast<uint32_t>(kPreviewSize);
  float view_[4] = {0.0f, 0.0f, 1.0f, 0.0f};

  PlanetTextureParams* textureParams_ = nullptr;
  std::unique_ptr<PlanetEditorRenderObject> object_;
  std::unique_ptr<PlanetEditorRenderNode> node_;
  std::unique_ptr<PlanetEditorMotion> motion_;
  MaterialBinding* binding_ = nullptr;
  std::unique_ptr<PlanetMaterialSource> materialSource_;
  MaterialBinding* cloudMaterial_ = nullptr;
  MaterialBinding* atmosphereMaterial_ = nullptr;
  AtmosphereInstance* shellRecord_ = nullptr;
  o3dTexture* surfaceHeight_ = nullptr;
  o3dTexture* surfaceNormal_ = nullptr;
  o3dTexture* surfaceDiffuse_ = nullptr;
  o3dTexture* surfaceEmissive_ = nullptr;
  o3dTexture* cloudHeight_ = nullptr;
  o3dTexture* cloudNormal_ = nullptr;
  o3dTexture* cloudDiffuse_ = nullptr;
  o3dTexture* preview_ = nullptr;
  PlanetEditorShell shell_;
  bool planetBuilt_ = false;
  uint32_t planetsBuilt_ = 0;
  float lastNormalStrength_ = 0.0f;

  LightingEnvironment* lighting_ = nullptr;
  std::unique_ptr<LightParamObject> light_;
  float lightDirection_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lightColour_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lightSecond_[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  bool lightingSetUp_ = false;

  ItemHandle presets_[3];
  ItemDataRef presetData_[3];

  SubscriberSlot updateSlot_;
  static const UpdatePass<PlanetEditorScene, &PlanetEditorScene::updateSlot_, float, &PlanetEditorScene::Update>
      kUpdatePass;
  SubscriberSlot renderSlot_;
  static const UpdatePass<PlanetEditorScene, &PlanetEditorScene::renderSlot_, const void*,
                          &PlanetEditorScene::SubmitToView>
      kRenderPass;
};

class PlanetEditor final : public Activity {
 public:
  static constexpr const char* kClassName = "PlanetEditor";
  static constexpr uint32_t kClassKey = 0xA5F45070u;

  PlanetEditor(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PlanetEditor() override;

  const char* TypeName() const override { return kClassName; }
  // Nothing to wait for and nothing to start: the scene's passes run from
  // its construction.
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  PlanetEditorScene* Scene() const { return scene_.get(); }

 private:
  std::unique_ptr<PlanetEditorScene> scene_;
};
