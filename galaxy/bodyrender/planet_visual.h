// PlanetVisual: a planet's drawable state, built by its in-flight render
// object (layer flag 0) or by a map layer (layer flag 1, scale 1.5, the
// layer's view name). It owns the planet's scene container and the
// atmosphere record the body renderer draws: a record is described from
// the planet's radius and its surface description (outer radius
// R (1 + 50 x 0.00168266), inner 0.998 R, cloud shell R (1 + c x
// 0.00417995)), made and registered with the renderer, and handed to each
// view that draws bodies with the container's nodes placed in the
// visual's frame.
//
// The visual owns the planet's texture builder once one is given: it is the
// builder's material owner, so the render state of the planet's surface
// material goes into the atmosphere record (also into one made later) and
// is taken out again before the builder's binding goes. The teardown
// releases the builder before the record leaves the renderer.
//
// Once a frame (UpdateView) the visual first hands the camera of its view
// to its scene container, which fits the sphere mesh's resolution to the
// planet's size on screen; then it sizes its textures for the view:
// the camera of its view name, the view's field of view and height in
// pixels give the pixel size (height x angular size, rounded up) and the
// viewpoint in the body frame (direction, altitude in radii, through the
// squash scale); the builder's size is capped at the pipeline's texture
// limit, its material kept current and, for a size above 0, its update run.
// Without a camera nothing is sized.
//
// The visual's render node as the location's lighting sees it: a render
// item the owner has the lighting bind each frame; each submission hands
// it to the record as the item of every pass kind (its lighting
// environment and render layer).
//
// Also here: the planet's texture seed (the override, else a hash of the
// body address, then the class codes 20-22), and its surface description
// through the mapping rules.
//
// Threads: the scene's event lists; one pass touches a visual at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_item.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "galaxy/bodyrender/body_texture_builder.h"
#include "galaxy/bodyrender/render_services.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IGraphicsManager;
class IPlanetMapping;
class PlanetBody;

// The 64-to-32-bit integer hash of a body address (shifts logical on 64
// bits, the low 32 bits kept).
uint32_t BodyAddressHash(uint64_t address);
// The override seed when the look record sets one, else the address hash;
// class code 20 then gives 1, 21 gives 123461235 and 22 gives 0.
uint32_t PlanetTextureSeed(uint64_t address, const PlanetRenderValues& look, int32_t classCode);
// Bits 55-63 of the body address (0-511).
inline uint32_t BodyIndexOf(uint64_t address) { return static_cast<uint32_t>(address >> 55); }

// The planet's surface description: the override's atmosphere thickness
// (when its group is filled) first goes into the physical record; planet
// classes 8-18 take thickness profile 2 and cloud profile 0, a surface
// generator whose kind code is 21 thickness 2 and clouds 2, any other the
// rules' choices; then the surface defaults and the thickness override
// (in flight), or the override before the defaults (a layer). False when a
// rule gave nothing.
bool MakePlanetDescription(const IPlanetMapping& mapping, const PlanetBody& planet, bool layer,
                           PlanetSurfaceDescription* out);

// What a planet visual is made from.
struct PlanetVisualSetup {
  uint32_t bodyIndex = 0;
  PlanetSurfaceDescription description;
  oStringA bodyName;
  double radius[4] = {};  // the radius block: the radius first
  uint32_t seed = 0;
  uint8_t layerFlag = 0;
  // The squash scale of the planet's look.
  oVector4 squashScale = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
};

// What the per-frame view step reads: the named views (the camera of the
// visual's view), that view's vertical field of view (radians), its size
// in pixels and aspect, the graphics manager that fits a camera's field of
// view to the screen (null: taken as it is), and the pipeline's texture
// size limit. None of it is owned.
struct PlanetViewInputs {
  static constexpr uint32_t kDefaultTextureLimit = 1024;
  const IViewService* views = nullptr;
  const IGraphicsManager* graphics = nullptr;
  float fieldOfView = 1.5707964f;
  float viewWidth = 0.0f;
  float viewHeight = 0.0f;
  float aspectRatio = 1.3333334f;
  uint32_t textureLimit = kDefaultTextureLimit;
};

// The named views and the primary main view's size (width, height and
// aspect of the graphics manager; none without one), the field of view
// and texture limit left at their defaults.
PlanetViewInputs BodyViewInputs(const IViewService* views, const IGraphicsManager* graphics);

// The camera a body's scene container culls and measures with, from the
// camera record of a view: the record's field of view fitted to the screen
// by the graphics manager (kept as it is without one, or when the fit is
// not a positive angle), the record's near and far distances, the aspect,
// the depth mode (1: infinite perspective) and the record's frame made
// orthonormal; every dirty bit set. The body passes draw bodies at any
// distance, so the camera's far plane culls nothing here.
void MakeBodyContainerCamera(const ViewCameraRecord& view, const PlanetViewInputs& inputs, RenderCamera* out);

// One frame's container camera of a planet or star: the camera of the view
// named (none: the container is left as it was and false comes back), made
// as above, and the container culled and its levels chosen by it. Clears
// the name's changed flag once the view is found.
bool UpdateBodyContainerCamera(BodySceneContainer* container, const PlanetViewInputs& inputs, const oStringA& viewName,
                               bool* nameChanged, RenderCamera* camera);

class PlanetVisual final : public IBodyMaterialOwner {
 public:
  static constexpr float kAtmosphereHeight = 50.0f * 0.00168266f;
  static constexpr float kAtmosphereInner = 0.998f;
  static constexpr float kCloudHeight = 0.00417995f;
  static constexpr float kLayerScale = 1.5f;

  // The renderer is not owned; the container is.
  PlanetVisual(const PlanetVisualSetup& setup, std::unique_ptr<BodySceneContainer> container, IBodyRenderer* renderer);
  ~PlanetVisual();
  PlanetVisual(const PlanetVisual&) = delete;
  PlanetVisual& operator=(const PlanetVisual&) = delete;

  // Takes the builder (owned from here on; one only) and becomes its
  // material owner.
  void AdoptTextureBuilder(std::unique_ptr<BodyTextureBuilder> builder);
  // Tears the builder down (its state leaves the record) and drops it.
  void ReleaseTextureBuilder();
  // The owner's update pass over the builder: its completion step, then the
  // material kept current. Nothing without a builder.
  void StepTextures();
  // The surface material's render state (null: none) into the record.
  void TakeRenderItem(const MaterialRenderState* state) override;
  BodyTextureBuilder* TextureBuilder() const { return builder_.get(); }
  // The item the location's lighting binds (its environment is referenced
  // until the item is given another or none).
  RenderItem* LightingItem() { return &lightingItem_; }

  void SetViewInputs(const PlanetViewInputs& inputs) { inputs_ = inputs; }
  const PlanetViewInputs& ViewInputs() const { return inputs_; }
  // The builder's pixel size (lane 0) and viewpoint in the body frame for
  // the camera of the visual's view; false without a camera.
  bool TextureView(oVector4* pixelSize, oVector4* viewValue) const;
  // At the build: the size limit set and the builder's update run with the
  // view's size (nothing without a builder or a camera).
  void UpdateTextureLod();
  // The per-frame view step: the container's camera update, then the size
  // limit, the builder's material kept current, and its update for a pixel
  // size above 0.
  void UpdateView(float frameTime);
  // The container's per-frame update for the camera of the visual's view
  // (the layer's name once set): the container culls its nodes, picks the
  // sphere resolution of the finest one and rebuilds the mesh when it
  // changed. False, changing nothing, without a container, the named views
  // or such a view. A resolved view clears the name's changed mark.
  bool UpdateContainerCamera(BodySceneContainer* container, float frameTime);
  // The camera of the last container update.
  const RenderCamera& ContainerCamera() const { return containerCamera_; }
  const MaterialRenderState* SurfaceMaterial() const { return surfaceMaterial_; }

  // Describes the atmosphere record, has the renderer make it (disabled
  // when the visual is) and registers it. A second call makes nothing.
  void SetUpAtmosphereRecord();
  // Nothing without a record or in a view that does not draw bodies;
  // otherwise the container's nodes are placed in the frame, the record
  // takes the container's mesh and the draw-state words and goes to the
  // renderer for the view.
  void SubmitToView(const BodyRenderView& view);
  // The view's fade into the record (also for views that draw no bodies).
  void SetFade(float fade);
  // The layer's view name in place of "MainView"; marks it set and changed.
  void SetViewName(const oStringA& name);
  void SetOverrideColour(const oVector4& colour);
  void ClearOverrideColour() { colourOverride_ = false; }
  // Shows or hides the visual and its record.
  void SetEnabled(bool on);

  float Radius() const { return static_cast<float>(setup_.radius[0]); }
  const PlanetVisualSetup& Setup() const { return setup_; }
  BodySceneContainer* Container() const { return container_.get(); }
  AtmosphereInstance* AtmosphereRecord() const { return atmosphere_; }
  const oStringA& ViewName() const { return viewName_; }
  bool ViewNameSet() const { return viewNameSet_; }
  bool NameChanged() const { return nameChanged_; }
  bool ColourOverride() const { return colourOverride_; }
  const oVector4& OverrideColour() const { return overrideColour_; }

  // Rows 0-2 the axes, row 3 the position.
  oMatrix44 frame = oMatrix44::Identity();
  float scale = 1.0f;
  bool enabled = true;
  uint32_t drawState[7] = {};

 private:
  PlanetVisualSetup setup_;
  std::unique_ptr<BodySceneContainer> container_;
  IBodyRenderer* renderer_;
  AtmosphereInstance* atmosphere_ = nullptr;
  std::unique_ptr<BodyTextureBuilder> builder_;
  const MaterialRenderState* surfaceMaterial_ = nullptr;
  PlanetViewInputs inputs_;
  RenderCamera containerCamera_;
  class LitNode final : public RenderItem {
   public:
    LitNode() : RenderItem(nullptr) {}
    void BeginDraw(RenderContext*) override {}
    void Draw(RenderContext*) override {}
  };
  LitNode lightingItem_;
  oStringA viewName_{"MainView"};
  bool viewNameSet_ = false;
  bool nameChanged_ = true;
  bool colourOverride_ = false;
  oVector4 overrideColour_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
};
