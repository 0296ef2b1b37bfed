// StarVisual: a star's drawable state, built by its in-flight render object
// (layer flag 0, with a corona) or by a map layer (layer flag 1, the
// layer's radius, view name and transform, brightness 0.7, no corona). It
// owns the star's scene container, keeps the star's appearance record and
// the colours taken from it, the surface and glow texture slots, and its
// corona: a flare record of the location's lighting filled from the
// appearance (size, glow colour, the tint's grey-corrected colour,
// intensity and shape).
//
// Also here: the fraction of a star's disc that the stars and planets in
// front of it leave uncovered, seen from a point.
//
// Threads: the scene's event lists; one pass touches a visual at a time.
// The live count is atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/render_camera.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "galaxy/bodyrender/body_texture_builder.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_appearance_record.h"
#include "galaxy/bodyrender/star_arcs.h"
#include "galaxy/bodyrender/star_render_record.h"
#include "galaxy/bodyrender/star_surface_textures.h"
#include "galaxy/bodyrender/star_texture_generation.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class ComponentBase;
class MaterialBindingProvider;
class MaterialInstance;
class RenderContext;
class ResourceObject;
class SystemBody;
class oFragmentRenderManager;
struct RingMaterialBinding;

// Where a star's materials come from: the render manager's shared material
// instances, the resource context the names are looked up in, the material
// system's bindings and the context a binding is rebuilt on. What lacks
// its service is not made.
struct StarMaterialServices {
  oFragmentRenderManager* manager = nullptr;
  ResourceObject* resources = nullptr;
  MaterialBindingProvider* bindings = nullptr;
  const RenderContext* context = nullptr;
};

// The words of the appearance record the star visual reads.
namespace star_words {
constexpr uint32_t kColour = 8;  // 4 floats
constexpr uint32_t kFrameMapping = 20;
constexpr uint32_t kSurfaceMaterials = 57;  // 2 names
constexpr uint32_t kParameterSets = 59;     // 3 names
constexpr uint32_t kFlareIntensity = 63;
// The star's own lens flare: fade-in start and end, fade-out angle and
// width; the largest channel of its colour.
constexpr uint32_t kFlareFadeIn = 80;   // 2 floats
constexpr uint32_t kFlareFadeOut = 82;  // 2 floats
constexpr uint32_t kFlareColourLimit = 95;
constexpr uint32_t kGlowScale = 64;     // 3 floats
constexpr uint32_t kSecondColour = 74;  // 3 floats
constexpr uint32_t kHotspotWidth = 92;
constexpr uint32_t kHotspotValue = 93;
constexpr uint32_t kHotspotIntensity = 94;
constexpr uint32_t kVisibilityMargin = 106;
// The arcs' trails.
constexpr uint32_t kTrailColour = 35;  // 3 floats: the star colour
constexpr uint32_t kTrailWidthFactor = 103;
constexpr uint32_t kTrailWidthScale = 104;
constexpr uint32_t kArcLifeRate = 107;
constexpr uint32_t kTrailMargin = 108;
constexpr uint32_t kTrailEndWidth = 120;
constexpr uint32_t kTrailMiddleWidth = 121;
constexpr uint32_t kInnerTrail = 123;         // 3 floats
constexpr uint32_t kTrailScalars = 131;       // 7 floats
constexpr uint32_t kTrailCoefficients = 138;  // 4 floats
// The flares spawned at the arcs' feet.
constexpr uint32_t kMaximumFlares = 142;    // byte 0
constexpr uint32_t kSpawnInterval = 143;    // 2 floats
constexpr uint32_t kSpawnValue = 145;       // 2 floats
constexpr uint32_t kSpawnScale = 147;       // 2 floats
constexpr uint32_t kFlareModels = 149;      // 4 byte indices
constexpr uint32_t kFlareModelFlags = 150;  // bytes: count, coloured, star colour
constexpr uint32_t kFlareColourScale = 151;
constexpr uint32_t kFlareColour = 152;  // 3 floats
constexpr uint32_t kFlareShape = 155;   // 7 floats
}  // namespace star_words

// What a star visual is made from.
struct StarVisualSetup {
  oStringA bodyName;
  double radius[4] = {};  // the radius block (the layer's in a map view)
  // The star's data block: the star radius and 0.002 of it.
  double starRadius = 0.0;
  double secondBlock = 0.0;
  uint32_t seed = 0;
  // Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
  uint32_t colourWord = 0xFFFFFFFFu;
  uint8_t layerFlag = 0;
};

// A feature of the star's surface: whether it shows, and its place in
// units of the star radius in the star's frame.
struct StarHotspot {
  bool active = false;
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
};

class StarVisual {
 public:
  static constexpr const char* kHotspotFlareName = "LensFlare_Star_Hotspots";
  static constexpr float kHotspotFlareRange = 1000.0f;
  static constexpr float kCoronaScale = 0.25f;
  static constexpr float kLayerBrightness = 0.7f;
  static constexpr double kAstronomicalUnit = 1.4959786e11;

  // The container is owned.
  StarVisual(const StarAppearanceRecord& appearance, const StarVisualSetup& setup,
             std::unique_ptr<BodySceneContainer> container);
  ~StarVisual();
  StarVisual(const StarVisual&) = delete;
  StarVisual& operator=(const StarVisual&) = delete;

  // The star visuals alive.
  static int LiveCount();

  // The star's two surface materials (the appearance's first two names:
  // the surface and its hotspots) as the render manager's shared
  // instances, and its three parameter sets (corona, glare, edge) as
  // material bindings; each gives the star record the effect of the pass
  // kind it draws in. A name that finds no material leaves its draw
  // without an effect. Made once; a second call changes nothing.
  void SetUpMaterials(const StarMaterialServices& services);
  // The instances and bindings given back (also when the visual goes); the
  // record's effects are cleared.
  void ReleaseMaterials();
  MaterialInstance* SurfaceMaterial(uint32_t i) const { return i < 2 ? surfaceMaterials_[i] : nullptr; }
  const RingMaterialBinding* ParameterSet(uint32_t i) const;

  // Glow colour = the appearance colour times (glow scale, 1); the second
  // colour the appearance's second colour with alpha 1, the third its
  // r, g, b.
  void UpdateColours();
  // Takes a flare record at scale 0.25 from the lighting (holding it in
  // place of the one held before) and fills it. Nothing without lighting;
  // a lighting without flares leaves the visual without a corona.
  void AcquireCoronaRecord(ILocationLighting* lighting);
  // The appearance colour scaled by the tint's grey: with m the mean of
  // the tint's red, green and blue, g = m + 0.3 (red - m); alpha kept.
  static oVector4 CoronaTint(const oVector4& colour, const oVector4& tint);

  // Nothing in a view that does not draw bodies; otherwise the container's
  // nodes are placed in the frame, the star record is brought up to date
  // for the view and, when the body renderer has a star binder, submitted
  // to the view with it.
  void SubmitToView(const BodyRenderView& view);
  // The body renderer the star record goes to (null: it is not drawn).
  void SetBodyRenderer(IBodyRenderer* renderer) { renderer_ = renderer; }
  // The star record from the frame, the radius and the appearance, seen
  // from the view's camera: place and frame, angular size (its lane 0 the
  // projected size), the lens flare's glare fade and the shaded values
  // (see the .cpp for which appearance word feeds which value).
  void UpdateStarRecord(const BodyRenderView& view);
  StarRenderRecord& StarRecord() { return record_; }
  // The lens flare's glare fade for an angular size a (a fraction of the
  // field of view): clamp(0.5 - 0.5 (a - 0.05) / 0.2, 0, 1).
  static float GlareFade(float angularSize);
  void SetFade(float value) { fade = value; }
  void SetViewName(const oStringA& name);
  void SetOverrideColour(const oVector4& colour);
  void ClearOverrideColour() { colourOverride_ = false; }
  // One flare of "LensFlare_Star_Hotspots" for each active hotspot, in the
  // second colour with the appearance's hotspot value; the pending flag is
  // cleared. Nothing without the flare service.
  void CreateHotspotFlares(ILensFlares* flares);
  // Each active hotspot, in order, places the next flare: at the frame's
  // position plus the frame's axes applied to the hotspot's place times
  // the radius, facing out from the centre ((0, 0, 1) when that is not a
  // number), with the override width when it is set, else the
  // appearance's, and the appearance's intensity.
  void PlaceHotspotFlares(ILensFlares* flares);
  const std::vector<HotspotFlareRef*>& HotspotFlares() const { return hotspotFlares_; }

  // The star-visual service the textures go to, under the star's body id.
  void SetStarService(IStarTextureGeneration* service, uint32_t key);
  // The slots keep the first texture each is offered; once both are held
  // they go to the star-visual service as the star's flow map (surface as
  // the flow, glow as the weight), once.
  void SetSurfaceTexture(o3dTexture* texture);
  void SetGlowTexture(o3dTexture* texture);
  // Takes the star's flow map back from the service (when it was given).
  void WithdrawFromStarService();
  bool InStarService() const { return inStarService_; }

  // The enable byte of the corona record (when there is one).
  void SetFlareEnabled(bool on);

  // The views the per-frame update finds its view name's camera in (the
  // viewer; without one the scene's origin).
  void SetViewService(IViewService* views) { views_ = views; }
  // The services of the arcs: the lens flares (hotspot flares), the trail
  // system (the arcs' trails) and the flare models spawned at arc feet.
  void SetLensFlares(ILensFlares* flares) { lensFlares_ = flares; }
  void SetStarTrails(IStarTrails* trails) { trails_ = trails; }
  void SetFlareModelFactory(IFlareModelFactory* factory) { flareFactory_ = factory; }
  // The light list the arcs' trails are registered with (null: none).
  void SetTrailLights(IStarTrailLights* lights) { trailLights_ = lights; }
  // What the container's camera and the texture sizes are measured with.
  void SetViewInputs(const PlanetViewInputs& inputs) { inputs_ = inputs; }
  const PlanetViewInputs& ViewInputs() const { return inputs_; }
  // The owning game object changed: every service is looked up again in
  // the new owner's chain. The star's own lens flare is let go (marked for
  // release) and taken again next frame; the spawned flares move to the
  // new flare-model factory when both factories are there, else they are
  // destroyed; the hotspot flares are given back; the arcs and their
  // trails go when the body renderer changed; when the light list changed
  // every trail leaves the old one and joins the new one.
  void RebindServices(ComponentBase* owner);
  // Takes the star's texture builder (owned from here on; one only).
  void AdoptTextureBuilder(std::unique_ptr<BodyTextureBuilder> builder);
  BodyTextureBuilder* TextureBuilder() const { return builder_.get(); }
  // The per-frame update: the container's camera, the spawned flares, the
  // texture sizes for the view (with a builder: the size limit, the
  // material kept current and, for a projected size above 0 pixels, the
  // builder's update with the view sphere), then the star glow.
  void Update(float frameTime);
  // The container's per-frame update for the camera of the visual's view
  // (see PlanetVisual::UpdateContainerCamera): false, changing nothing,
  // without a container, the named views or such a view.
  bool UpdateContainerCamera(BodySceneContainer* container, float frameTime);
  const RenderCamera& ContainerCamera() const { return containerCamera_; }
  // The star's own lens flare (null until the lens flares give one).
  StarLensFlareRecord* FlareRecord() const { return flareRecord_; }
  // The lens flare's intensity at angular size a with the visible share g:
  // above the fade-out angle v = g (1 - (a - angle) / width), cubed while
  // positive and kept as it is otherwise; else g t^2 with t the place of a
  // between the fade-in start and end (0 at or below the start).
  static float FlareIntensity(float angularSize, float visible, const StarAppearanceRecord& appearance);
  // The spawned flares follow the frame and fade (never below 0.85); a
  // dead one is dropped. Then, when the clock has reached the due time,
  // the class has flare models and room for another flare, the features
  // are ready and there is an arc, a flare is spawned at a random foot of
  // a random arc and the spawn is re-armed.
  void UpdateArcFlares(float frameTime);
  // The next spawn's clock, due time, value, scale and model slot.
  void RearmFlareSpawn();
  // Every hotspot flare given back; they are made again next frame.
  void ClearHotspotFlares();
  // Every arc's trail taken from the trail system, the arcs dropped and
  // the trail effect destroyed.
  void ClearArcs();
  // A new random set of arcs between the anchors (see the .cpp), and the
  // arc node's size, colour and one vertex per distinct foot.
  void BuildArcs();
  const std::vector<StarArc>& Arcs() const { return arcs_; }
  const std::vector<StarTrailHandle*>& TrailHandles() const { return trailHandles_; }
  StarTrailEffectRef* TrailEffect() const { return starTrail_; }
  const std::vector<SpawnedStarFlare>& SpawnedFlares() const { return spawned_; }
  // While the features are ready: the arcs built again when asked (the
  // hotspot flares given back and the anchors unmarked first), the hotspot
  // flares made when pending, then the arcs' trails (the "StarTrail"
  // effect made once and its values written from the appearance; each
  // arc's life run down, its trail made the first time, its values
  // written). Then, with P the star's place from the viewer: the corona record (when held)
  // takes its fade from the star record's angular size between the corona
  // fade bounds, |P| in astronomical units, the direction -P / |P| ((0, 0,
  // -1) when P / |P| is not a number), the visible fraction, the star's
  // place and the glow colour; the star's own lens flare (taken from the
  // lens flares when none is held: the glow colour, range 2 r, second
  // value 1, flag 0x80) takes the glow colour scaled to the corona's
  // intensity (its largest channel at most word 95), the star's place and
  // its intensity; the hotspot flares are placed; then the star is offered to the star-visual
  // service (when there is one) with its place, its overall brightness,
  // its frame and its billboard's up vector.
  void UpdateStarGlow(float frameTime);
  // clamp((a - low) / (high - low), 0, 1).
  static float CoronaFade(float angularSize, float low, float high);

  const StarAppearanceRecord& Appearance() const { return appearance_; }
  const StarVisualSetup& Setup() const { return setup_; }
  float Radius() const { return static_cast<float>(setup_.radius[0]); }
  BodySceneContainer* Container() const { return container_.get(); }
  StarFlareRecord* CoronaRecord() const { return corona_; }
  const StarTextureSlots& Textures() const { return textures_; }
  const oStringA& ViewName() const { return viewName_; }
  bool ViewNameSet() const { return viewNameSet_; }
  bool NameChanged() const { return nameChanged_; }
  bool ColourOverride() const { return colourOverride_; }
  const oVector4& OverrideColour() const { return overrideColour_; }

  // Rows 0-2 the axes, row 3 the position.
  oMatrix44 frame = oMatrix44::Identity();
  float fade = 1.0f;
  oVector4 glowColour = oVector4(72.0f, 59.0f, 39.0f, 1.0f);
  int32_t flareSize = 30;
  // The star body's colour word, each channel / 255.
  oVector4 tint;
  oVector4 secondColour = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 thirdColour = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  // Made (1, 1, 1, 1) in a map view.
  oVector4 fourthColour = oVector4(1.0f, 1.0f, 1.0f, 0.0f);
  // The hotspot flares' width in place of the appearance's.
  uint16_t hotspotWidthOverride = 1;
  float hotspotWidth = 1.5707964f;
  float brightness = 1.0f;
  // The further star values the star's drawing reads, as constructed.
  float distanceBands[2][2] = {{60000000.0f, 6000000000.0f}, {60000000.0f, 6000000000.0f}};
  float surfaceValues[4] = {0.045f, 0.35f, 0.26f, 0.07f};
  float farDistance = 5.0e10f;
  float detailValues[3] = {0.0025f, 0.85f, 1.0f};
  int32_t detailCounts[2] = {18, 18};
  uint32_t drawState[7] = {};
  // Lane 0: the share of the star's disc not eclipsed, seen from the main
  // view (the render object's update stores it).
  oVector4 visibleFraction = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  std::vector<StarHotspot> hotspots;
  bool hotspotFlaresPending = true;
  // The surface's feature points (hotspots and anchors) exist; the arcs
  // are to be built again this frame.
  uint8_t featuresReady = 0;
  uint8_t rebuildFlag = 0;
  std::vector<StarArcAnchor> arcAnchors;
  StarArcSettings arcSettings;
  StarArcNode arcNode;
  float spawnClock = 0.0f;
  float spawnDue = 0.0f;
  uint32_t spawnIndex = 0;
  oVector4 spawnValue = oVector4::Zero();
  oVector4 spawnScale = oVector4::Zero();

 private:
  void HandOverTextures();
  void UpdateTextureSizes();
  void UpdateLensFlare(const oVector4& position);
  void ReleaseFlareRecord();
  void UpdateArcTrails(float frameTime);
  void DropSpawnedFlares();
  // The flare's frame for a foot direction in the star's current frame.
  oMatrix44 FlareTransform(const oVector4& direction) const;

  std::vector<HotspotFlareRef*> hotspotFlares_;
  MaterialInstance* surfaceMaterials_[2] = {};
  std::vector<RingMaterialBinding> parameterSets_;
  MaterialBindingProvider* bindings_ = nullptr;
  bool materialsSetUp_ = false;
  StarAppearanceRecord appearance_;
  StarVisualSetup setup_;
  std::unique_ptr<BodySceneContainer> container_;
  StarFlareRecord* corona_ = nullptr;
  StarTextureSlots textures_;
  IStarTextureGeneration* starService_ = nullptr;
  IBodyRenderer* renderer_ = nullptr;
  IViewService* views_ = nullptr;
  ILensFlares* lensFlares_ = nullptr;
  IStarTrails* trails_ = nullptr;
  IFlareModelFactory* flareFactory_ = nullptr;
  IStarTrailLights* trailLights_ = nullptr;
  PlanetViewInputs inputs_;
  RenderCamera containerCamera_;
  std::unique_ptr<BodyTextureBuilder> builder_;
  StarLensFlareRecord* flareRecord_ = nullptr;
  std::vector<StarArc> arcs_;
  std::vector<StarTrailHandle*> trailHandles_;
  StarTrailEffectRef* starTrail_ = nullptr;
  std::vector<SpawnedStarFlare> spawned_;
  StarRenderRecord record_;
  uint32_t starKey_ = 0;
  bool inStarService_ = false;
  oStringA viewName_{"MainView"};
  bool viewNameSet_ = false;
  bool nameChanged_ = true;
  bool colourOverride_ = false;
  oVector4 overrideColour_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
};

// The effect of the first pass kind a material instance draws in, with the
// passes its technique has and that pass kind's slot; none (no instance,
// or no variant with an effect): no effect and any pass kind.
void TakeMaterialEffect(const MaterialInstance* instance, StarPassInstance* into);

// The uncovered share of a disc of angular radius a that a disc of angular
// radius b leaves, their centres s apart: 1 apart, 0 when b covers it,
// 1 - (b / a)^2 when b lies inside, else the lens of the two discs taken
// off; clamped to [0, 1].
double UncoveredDiscFraction(double a, double b, double s);
// The fraction of the star's disc seen from the viewer that the system's
// stars and planets in front of it leave uncovered (their depth along the
// view direction between 0 and the star's distance): the product over the
// body tree from the primary body. The star's angular radius is at least
// 0.05.
double StarVisibleFraction(const SystemBody& star, const oVector3d& viewer);
