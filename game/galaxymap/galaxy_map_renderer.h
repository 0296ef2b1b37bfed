// GalaxyMapRenderer: the component of the galaxy map's object that owns
// what the map draws besides the per-view star field: the parameter blocks
// of the map's fourteen effect fragments, the two nebula volume sets, the
// offscreen target of the galaxy background, the octree of loaded cells
// around the focus, the map's appearance values and the table of named
// external galaxies. The map's view and interface components reach it as
// IGalaxyMapRenderer; the lighting's environment capture as
// IEnvironmentMapSource; the map's user interface reads its route line
// styles as IGalaxyMapRouteStyle.
//
// The description is the map's settings record (GalaxyMapResourcesRecord):
// effect names, fade values, star adjustments, dark-nebula templates and
// display settings. A description that does not hold the record keeps the
// renderer not ready, with the reader's message as the reason.
//
// Start check 1 waits for the rendering service and the skybox map, then
// takes the "GalaxyMapResources" package and, with the galaxy's services
// bound, waits until its octree has a queue for its sector jobs
// ("GalaxyOctree isn't ready"); start check 2 waits for the
// package's data, takes the marker lists' models of its scope
// (MapMarkerModels), creates the offscreen target, the volume sets of the
// "GalaxyMap" graphics entry, the fragments' blocks (with the cells the
// frame pass keeps constant already set) and, with a renderer manager, the
// global set of render objects (MapResourceSets), each batch with its
// fragment's parameters as its parameter source (kBindingWords), and puts
// the scene (IMapScene, when bound) into its map mode. Enabling hands the
// skybox map queue the entry's Milky Way budget. Shutdown check 2 releases
// every GPU object and the camera fades, and takes the scene out of the map
// mode. While enabled its frame pass (Update) fades the highlights of the
// view's hovered and selected stars, captures the galaxy background when
// asked, hands the scene its glow values, sets the fragments' cells (the
// alpha fades, the blend and layer cells of the layers that differ, and the
// star fragments' internal glow as the cross-fade between the two star
// adjustments), places the marker models and the density overlay around
// the map camera, moves the adjustment mode after the map's realistic-view
// option (for the next frame's cells), adds the frame time to the total and
// hands the map's labels the grid's coordinate labels
// while the grid is shown (hides them otherwise). While enabled its
// view-submission pass (the owner's view-list hub) draws the frame's main
// view; each drawn view is drawn here in its steps' order (DrawView): its fade, grid, star field, name
// labels, the Milky Way's sets and the massive stars (into their point
// batches), and its labels handed to the map's labels; its batches and then
// the renderer's fixed nodes (the point batches, the volume entries' box
// items) go to the view's scene.
//
// Threads: the checks and hooks on the game thread; the interfaces from the
// map components' passes; no lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/renderer/frustum_planes.h"
#include "game/galaxymap/dark_nebula_draw.h"
#include "game/galaxymap/density_volume_cache.h"
#include "game/galaxymap/density_volume_streams.h"
#include "game/galaxymap/galaxy_map_resources.h"
#include "game/galaxymap/map_frame_update.h"
#include "game/galaxymap/map_marker_models.h"
#include "game/galaxymap/map_name_labels.h"
#include "game/galaxymap/map_parameter_blocks.h"
#include "game/galaxymap/map_renderer_setup.h"
#include "game/galaxymap/map_scene_submission.h"
#include "game/galaxymap/map_shader_parameters.h"
#include "game/galaxymap/map_view_fade.h"
#include "game/galaxymap/milky_way_draw.h"
#include "game/galaxymap/nebula_volumes.h"
#include "game/galaxymap/star_field_draw.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_route_style.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"

class BillboardListItem;
class BoxItem;
class FragmentScene;
class FrustumPlanes;
class GalaxyMapFocus;
class GalaxyMapTweakSets;
class GalaxyMapView;
class IMapScene;
class omInstancedModelBatch;
class omModelLods;
class ItemFragmentRenderer;
class MapRenderItem;
class RenderCamera;
class MapResourceSets;
class ModelInstance;
class ResourceObject;
class IGalacticRegion;
class IGalaxyMapCamera;
class IGalaxyMapLabels;
class IGalaxyMapRoute;
class IGalaxyMapUI;
class IGalaxySectors;
class IGraphicsManager;
class IJobQueueProvider;
class IKilnstarSkyboxMap;
class IRenderingService;
class IMassiveStarQueue;
class ISkyboxMapQueue;
class SystemAccess;
class o3dDevice;
class o3dTexture;
struct GalaxyMapLevel;
struct OctreeBodyEntry;

class GalaxyMapRenderer final : public ComponentBase,
                                public IGalaxyMapRenderer,
                                public IEnvironmentMapSource,
                                public IGalaxyMapRouteStyle {
 public:
  static constexpr const char* kClassName = "GalaxyMapRenderer";
  static constexpr uint32_t kClassKey = 0x163D17E6u;
  static constexpr const char* kResourcesItem = "GalaxyMapResources";
  static constexpr const char* kTechnique = "EnvmapSample_NonFilteredCubemap_GalaxyRenderManager";
  static constexpr const char* kOffscreenTargetName = "SimpleBoxRenderer Offscreen RT 0";
  static constexpr uint16_t kOffscreenTargetFlags = 0x42;
  static constexpr uint32_t kVolumeFormat = 74;  // B8G8R8A8 unsigned normalised
  static constexpr uint32_t kFragmentCount = 14;
  // The settings words of the fragments in creation order; the last is the
  // line effect's "_nodepth" variant.
  static constexpr uint32_t kFragmentWords[kFragmentCount] = {15, 11, 2, 12, 13, 14, 10, 8, 4, 6, 7, 5, 24, 24};
  static constexpr float kSameFocus = 1.1920929e-7f;
  static constexpr float kInitialZoom = 4.0f;
  // The player options that show the grid and the outline sets.
  static constexpr int32_t kShowGridOption = 4;
  static constexpr int32_t kConstellationsOption = 3;
  static constexpr int32_t kNavigationMarkersOption = 5;
  static constexpr int32_t kNebulaNamesOption = 8;
  // While a Milky Way layer's request is pending, the frame pass waits for
  // the jobs listed longer ago than this (milliseconds).
  static constexpr uint64_t kLayerQueryAge = 5000;

  // The appearance values the renderer starts with (the drawing passes
  // read them).
  struct Appearance {
    float starFactor = 1.0f;
    float kind41Factor = 0.3f;
    float sizeRampS0 = 2.8735f, sizeRampS1 = 15.0f, sizeRampG1 = 1.935f;
    float sizeRampT0 = 15.0f, sizeRampT1 = 150.0f, sizeRampG2 = 2.0f;
    float nearLimit = 0.0f;  // squared light years
    float bodyColourMix = 0.11f;
    float loadedSystemWeightScale = 0.2f;
    float bodyOffsetMin = 0.0f, bodyOffsetMax = 0.0f, bodyOffsetGain = 0.0f;
    float milkyWayAlphaLevel0 = 10.0f, milkyWaySizeLevel0 = 31.0f;
    float milkyWayAlphaA = 1.0f;
    float milkyWayMinBrightnessA = 0.0f, milkyWayMaxBrightnessA = 0.046f;
    float milkyWayAlphaB = 0.5f;
    float milkyWayAlphaLevelsB[3] = {2.659f, 9.826f, 4.848f};
    float milkyWaySizeLevelsB[3] = {103.566f, 13.726f, 16.692f};
    float pointSizeFactor = 32.0f;
    float layerBlendFactor = 100.0f;
    float outerRadius = 200.0f;
    uint16_t massiveStarPercentage = 100;
    float massiveStarSize = 2.0f;
    float nebulaOffsetScale = 0.7082f;
    float nebulaSpriteSizeScale = 0.5877f;
    float boxRendererSizeFactor = 1.06f;
    float gridLabelOpacity = 1.0f;
  };

  // A star-adjustment set: the internal-glow values of the star effects
  // without ("MapModeNoVis") or with ("MapModeWithVis") a visualisation.
  struct StarAdjustment {
    const char* name;
    float glow[3];
    float factor;
  };

  // An effect fragment: its settings word, effect name, block and the
  // parameters the render items made with it take (the set of its effect
  // name in the renderer's registry).
  struct Fragment {
    uint32_t word = 0;
    oStringA effectName;
    StarParameterBlock* block = nullptr;
    MapFragmentParameters* parameters = nullptr;
  };
  // The parameter source of each binding number of the render objects
  // (MapResourceSets): the settings word of its fragment, with the line
  // effect's "_nodepth" fragment as binding 7; 0 for none.
  static constexpr uint32_t kBindingWords[15] = {0, 4, 5, 6, 7, 8, 24, 24, 10, 12, 11, 2, 13, 14, 15};
  static constexpr uint32_t kNoDepthBinding = 7;

  // The GPU side of a volume slot: its 3D texture, the volume it holds
  // (its name and transfer function, once placed) and the blocks of the two
  // sides of the galactic plane (A: the camera's side).
  struct VolumeGpu {
    o3dTexture* texture = nullptr;
    o3dTexture* transfer = nullptr;  // counted
    std::string held;                // the volume's name; empty while none
    VolumeParameterBlock* blocks[2] = {nullptr, nullptr};
    // Each side's fragment is its own: its block bound into a registry of
    // its own, whose set is the side's box item's parameter source, so an
    // entry's box draws with that entry's volume alone.
    std::unique_ptr<MapParameterRegistry> registries[2];
    MapFragmentParameters* parameters[2] = {nullptr, nullptr};
    // The box item of each side, over the side's volume effect (made with
    // the item renderer; none while the effect has no name).
    BoxItem* boxes[2] = {nullptr, nullptr};
  };

  // The services it uses; those left null are looked up on the owner.
  struct Services {
    IRenderingService* rendering = nullptr;
    IKilnstarSkyboxMap* skyboxMap = nullptr;
    IItemDatabase* items = nullptr;
    IGraphicsManager* graphics = nullptr;
    ISkyboxMapQueue* queue = nullptr;
    IGalaxySectors* sectors = nullptr;
    SystemAccess* access = nullptr;
    IJobQueueProvider* queues = nullptr;
    IGalaxyMapUI* mapUi = nullptr;
    IGalaxyMapLabels* labels = nullptr;
    IGalaxyMapCamera* camera = nullptr;
    IMassiveStarQueue* massiveStars = nullptr;
    GalaxyMapView* view = nullptr;
    const IGalaxyMapRoute* route = nullptr;
    IMapScene* scene = nullptr;
    omInstancedModelBatch* markerBatch = nullptr;
    const IGalacticRegion* regions = nullptr;
    // The nebulae's volume names (the system metadata's); without them no
    // volume nebula is drawn.
    const INebulaNames* nebulaNames = nullptr;
    // The "GalaxyMap" graphics entry in place of the graphics manager's
    // current one (a run without a graphics manager).
    const GalaxyMapLevel* mapLevel = nullptr;
    // The loaded texture of a resource name, null while it is not loaded;
    // when empty, the package's texture resources.
    std::function<o3dTexture*(const std::string& name)> volumeTextures;
  };

  // What the frame update places and fades by: the marker scale, the
  // longest highlight fade (seconds), the glow fall-off suppression, the
  // density overlay switch and the value of the glow pass handed to the
  // scene's final pass.
  struct FrameSettings {
    float markerScale = 1.0f;
    float highlightFadeLimit = 1.0f;
    bool glowSuppression = false;
    bool densityOverlay = false;
    float glowPass = 1.0f;
  };
  static constexpr const char* kBackgroundTarget = "GalaxyBackground";
  static constexpr uint32_t kBackgroundCaptureFlags = 256;
  static constexpr const char* kGlowFalloffParameter = "gGlowCamFalloffEnable";

  GalaxyMapRenderer(GameObject* owner, const void* data);
  ~GalaxyMapRenderer() override;

  void UseServices(const Services& services) { services_ = services; }
  // Reads the settings record from the description.
  void OnAttached() override { ReadSettings(); }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGalaxyMapRenderer>(registry, this, clearing);
    RegisterInterface<IEnvironmentMapSource>(registry, this, clearing);
    RegisterInterface<IGalaxyMapRouteStyle>(registry, this, clearing);
  }
  // The map resources: services, then the package.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // The package's data, the offscreen target, the volume sets, the blocks.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Releases every GPU object and block.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  // Hands the skybox map queue the Milky Way budget and scales the Milky
  // Way factors of level 0 by the graphics entry.
  void OnActivated() override;
  // Resets the octree and leaves the frame pass.
  void OnDeactivated() override;

  // The frame pass (never leaves it), in order: the frame time; the
  // highlight fades of the view's hovered and selected stars; the wait for
  // old Milky Way jobs; the background capture (on the second frame on
  // which it is wanted and ready: no layer request pending, every octree
  // node generated and the density volumes resident; waiting for the
  // oldest Milky Way job while not ready); a pending background update
  // closes the view's system view; the scene's glow fall-off parameter; the
  // fragments' cells; the map camera's orientation; the marker models; the
  // density overlay at the focus system's cell; the adjustment mode; the
  // grid labels; the glow pass value to the scene's final pass.
  bool Update(float frameTime);
  // Sets the fragments' cells for this frame (changed values only).
  void UpdateParameterBlocks();
  // The grid's coordinate labels around the camera's focus to the map's
  // labels (placed flat) while the map's interface shows the grid; while it
  // does not, or without a camera transform or room for the texts, the
  // grid labels are hidden (no texts, no positions). Nothing without the
  // labels.
  void UpdateGridLabels();
  // A view's name labels: the catalogue's named stars within the display
  // settings' region distances ("RegionRenderDistanceMin" to
  // "RegionRenderDistanceMax") of the camera, or named in capitals, that
  // the view's planes contain; nothing while the name labels are off or
  // without the system access.
  void CollectLabels(const FrustumPlanes& view, oVector4 camera, name_labels::LabelList* labels) const;
  // Hands a view's label list (with the nebula pass's names) to the map's
  // labels as their region names and frees it.
  void HandLabels(name_labels::LabelList* labels) { name_labels::HandLabels(services_.labels, labels); }
  // A view to draw: its culling planes, its camera (rows right, up,
  // forward, the eye), the focus and the camera's distance to it, the
  // star field's view of the rest of the map's state (its camera, focus
  // and distance are these), the view's answers for its stars
  // (they read the view's fade the drawing builds first), the view's pass
  // bit, whether stars are shown, the map's blend value, the view's map
  // pass record (null: a plain view) and the view the marker models are
  // drawn for.
  struct ViewDrawInput {
    FrustumPlanes planes;
    oMatrix44 camera = oMatrix44::Identity();
    oVector4 focus = oVector4::Zero();
    float cameraDistance = 0.0f;
    star_field::StarFieldView stars;
    star_field::IStarFieldQueries* queries = nullptr;
    bool passBit = false;
    bool starsShown = true;
    float blend = 0.0f;
    const map_scene::ViewPassRecord* record = nullptr;
    const void* markerView = nullptr;
    // The lens the nebula pass sizes its nearest nebula by: the field of
    // view (radians) and the viewport's height in pixels; 0 for none.
    float fieldOfView = 0.0f;
    float viewportHeight = 0.0f;
  };
  // A line of an outline set as a view draws it, with the set's alpha.
  struct OutlineSegment {
    oVector4 start, end;
    float alpha;
    oVector4 colour;  // the line's own
  };
  // A marker of a marked system as a view draws it.
  using SystemMarker = map_scene::SystemMarkerBillboard;
  // What a view's drawing made: its fade, its star field, its grid, its
  // sky objects, its dark nebulae's sprites, its outline sets' lines and its
  // system markers.
  struct ViewDrawing {
    MapViewFade fade;
    star_field::StarFieldBatches stars;
    std::vector<map_scene::GridSegment> grid;
    std::vector<map_scene::SkyObjectBillboard> skyObjects;
    std::vector<SpriteBatchInstance> darkNebulae;
    std::vector<OutlineSegment> outlines;
    std::vector<SystemMarker> systemMarkers;
    std::vector<map_scene::LineSegment> route;
  };
  // The marked systems the views mark: a list (first marker style) and a
  // set (second style), replaced whole; and the marker widths of faint and
  // of other stars (each clamped to [0, 3] when drawn).
  void SetMarkedSystems(std::vector<SystemRequestRef> list, std::vector<SystemRequestRef> set) {
    markedList_ = std::move(list);
    markedSet_ = std::move(set);
  }
  void SetSystemMarkerWidths(float faint, float other) {
    markerWidthFaint_ = faint;
    markerWidthOther_ = other;
  }
  // The view's drawing steps in their order: the view's fade (around the
  // focus, the outer radius, the blend); the grid while the map's
  // interface shows it (none otherwise, and none without an interface);
  // the star field over the octree (its label candidates to the map's
  // labels); its marker lists to the marker batch (for the marker models
  // that exist); the view's name labels; the skybox map's sky objects named
  // in the external-galaxy table (their rotations cached in the view's
  // slot); the volume entries' box items emptied; while stars are shown
  // the Milky Way's sets A and B, the massive stars and the nebula pass
  // (NebulaHost: the octree's nebulae the view's planes reach; a volume
  // nebula whose volume is placed gives a box to its entry's box item of
  // its side of the plane, its name label, and the near limit; the dark
  // nebulae each a cloud of sprites); then the labels are handed to the
  // map's labels as their region names; while the interface shows the
  // outline sets ("Constellations"), every ready set of the skybox map whose
  // alpha (its facing times the camera's nearness to the map origin) is
  // above 0.1 gives its lines with that alpha; last every resolved system of
  // the marked-system list, then of the set, gives a marker at its star's
  // place (the map frame's origin cell as the reference), as wide as its
  // star is faint or not; and the route plotter's segments of the frame
  // become lines in the route line styles of their kinds, the search links
  // faded by the view's fade (none while the map's view is in direct
  // system mode). The star field needs the octree and the view's answers.
  void DrawView(const ViewDrawInput& view, ViewDrawing* out);
  // The star field's values: the frame time and the appearance's.
  star_field::StarFieldValues StarValues() const;
  // The view-submission pass (the frame's view list, a FrameViewList; it
  // never leaves the pass): the list's main view is the view that shows
  // the map, a plain view with every permission (its flags the enable bit
  // alone, so a renderer in pass-only mode draws nothing). With the render
  // objects its batch record (keyed by its scene's bit) is made on its
  // first use and emptied; the view is drawn (SubmitView); its sky objects
  // go to the sky objects' batch, its sprites to the star batches (the
  // schematic pair in the schematic view) and the black-hole batch, its
  // system markers to theirs, its grid, outline lines and stalks to the
  // lines batch without depth test, then its route lines (to the batch
  // with depth test when the view's pass bit is set); the record's batches
  // are handed to the view's scene in the view's order, then the fixed
  // nodes (SubmitNodes). Nothing in a frame without a list or a main view.
  bool UpdateViews(const void* viewList);
  // While the region display is on (off at construction) every view's
  // submission first rebuilds the region list from the galaxy's regions
  // (map_scene::BuildRegionList; emptied without the regions); while it is
  // off the list keeps what it holds.
  void SetRegionDisplay(bool on) { regionDisplay_ = on; }
  bool RegionDisplay() const { return regionDisplay_; }
  const std::vector<map_scene::RegionEntry>& RegionList() const { return regionList_; }
  // Draws one view from its camera (the transform's rows right, up,
  // forward, the eye; its culling planes), after the region list's
  // rebuild while the region display is on: the focus and the distance to it
  // are the map camera's (the renderer's focus and the eye's distance to
  // it without a camera); the star field takes the map's interface's style,
  // schematic view, popup, navigation-marker option and jump range, and the
  // view's selected and hovered systems; each star's alpha becomes its
  // entry's weight. The drawing stays until the next view is drawn.
  void SubmitView(const RenderCamera& camera);
  const ViewDrawing& LastViewDrawing() const { return viewDrawing_; }
  // The colour of the grid's lines in the view's line batch (the settings
  // record holds no line style).
  static inline const oVector4 kGridLineColour{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t ViewsDrawn() const { return viewsDrawn_; }
  // Whether the view-submission pass is joined (from enabling, with the
  // owner's view-list hub, until disabling).
  bool InViewPass() const { return viewHub_ != nullptr; }
  // The grid's base line width.
  static constexpr float kGridLineWidth = 1.0f;
  // The route line styles of segment kinds 0 to 3 (search link within
  // fuel, beyond fuel, plotted route within fuel, beyond fuel). The
  // settings record holds none, so the renderer draws with these. The
  // style of the search links within fuel gives the laden route colour.
  static constexpr int32_t kLadenRouteKind = RouteSegment::kSearchWithinFuel;
  static inline const map_scene::RouteLineStyles kDefaultRouteLineStyles = {
      {oVector4(0.35f, 0.65f, 1.0f, 0.6f), 1.0f},
      {oVector4(1.0f, 0.35f, 0.25f, 0.6f), 1.0f},
      {oVector4(1.0f, 0.6f, 0.1f, 1.0f), 2.0f},
      {oVector4(1.0f, 0.15f, 0.1f, 1.0f), 2.0f},
  };
  // The octree's nebulae of every class the view's planes reach, in the
  // walk's order (a cell whose box grown by half its edge lies outside is
  // skipped, a nebula whose box lies outside is left out): place, size
  // field, class, address as identity, catalogue id as key, name; none
  // without the octree.
  void CollectNebulae(const FrustumPlanes& planes, std::vector<nebula_volumes::Nebula>* out) const;
  // A body entry as a nebula (false for a star of another class).
  static bool NebulaOf(const OctreeBodyEntry& entry, nebula_volumes::Nebula* out);
  // The volume nebulae. A loaded volume is placed in an entry of its set
  // (high-resolution volumes in set A, low-resolution ones in B): the
  // entry's 3D texture holds it (its loader writes the texels), `transfer`
  // is its transfer function (counted; the entry lets the one it held go)
  // and the volume-name map ties the name to the entry. False for an entry
  // the set does not have.
  bool HoldVolume(nebula_volumes::VolumeSet set, uint32_t index, const std::string& name, o3dTexture* transfer);
  // Streams the named volumes into the set's slots (as far as they reach)
  // and places each one built; true when all of them are placed.
  bool LoadVolumes(nebula_volumes::VolumeSet set, const std::vector<std::string>& names);
  // LoadVolumes, then true when every name holds a placed volume with its
  // 3D texture in that set.
  bool MakeVolumesReady(nebula_volumes::VolumeSet set, const std::vector<std::string>& names);
  // The early-frame work, first in the frame pass: view mode 2 goes back to
  // 0; in background mode or view mode 3 the nebula list is prepared.
  bool EarlyFrameUpdate(float time);
  // The prepared nebula list and its volumes (the density volumes the
  // background needs). While the list is empty it is taken from the loaded
  // region once every octree node is generated (before that nothing is
  // resident: false): every class 0 to 3 nebula, sorted nearest the last
  // drawn view's eye first (the nebula sort: volume priorities and the near
  // limit), the one covering the most of that view's pixels and the count
  // on the camera's side of the plane; the caches' boxes and superseded
  // entries are reset first. Then set A is made to hold that nebula's
  // high-resolution volume and set B the low-resolution ones of the list,
  // nearest first; true when all are resident. The list stays until the
  // octree's region is rebuilt, the map is disabled or its GPU objects go.
  bool PrepareNebulaList();
  // The prepared list the nebula pass draws in view mode 1: the nebulae
  // nearest first, the one covering the most pixels and the count on the
  // camera's side of the galactic plane.
  void SetPreparedNebulae(std::vector<nebula_volumes::Nebula> list, size_t mostPixels, size_t planeSide);
  const density_volumes::VolumePreparation& PreparedNebulae() const { return preparation_; }
  // A volume name's smallest squared camera distance the nebula sort has
  // seen (FLT_MAX for a name it has not): the order its loads go in.
  float VolumePriority(const std::string& name) const;
  // The nebula batch the dark nebulae go to: with depth test when set
  // (clear at construction; no operation of the map sets it).
  void SetNebulaDepth(bool on) { nebulaDepth_ = on; }
  bool NebulaDepth() const { return nebulaDepth_; }
  const dark_nebulae::NebulaCache& NebulaOrientations() const { return nebulaCache_; }
  // The dark nebulae the last view drew.
  const std::vector<dark_nebulae::DarkNebula>& DarkNebulaList() const { return darkNebulaList_; }
  // A view's Milky Way layer set (A or B) from the skybox map queue's level
  // records: once a record holds new data, the set's points are made again
  // from every record of the set with the renderer's layer values and its
  // count of drawn points starts again; otherwise the points and the count
  // stay as they were. True when remade. Nothing without the queue or
  // before its records exist.
  // The points go to the set's point batch too (its list of the view's
  // pass bit emptied first, the other list kept).
  bool DrawMilkyWayLayers(milky_way::LayerSet set, bool passBit = false);
  const std::vector<milky_way::LayerPoint>& MilkyWayPoints(milky_way::LayerSet set) const {
    return layerPoints_[set == milky_way::LayerSet::kA ? 0 : 1];
  }
  uint32_t MilkyWayPointsDrawn(milky_way::LayerSet set) const {
    return layerPointsDrawn_[set == milky_way::LayerSet::kA ? 0 : 1];
  }
  // The massive stars' points: with the view's pass bit clear nothing is
  // redrawn while the massive-star percentage is 0 or the list has not
  // changed; otherwise the changed flag is cleared and every record of the
  // loaded list is drawn when the next number of an MT19937 seeded with
  // 19860808 is below the percentage modulo 100 (the same stars each time,
  // a larger share a superset). True when redrawn; nothing without the
  // massive-star queue. A redraw empties both lists of the massive stars'
  // point batch and puts the points in the list of the view's pass bit.
  bool DrawMassiveStars(bool passBit);
  // The point batches (massive stars, the Milky Way's sets A and B): lists
  // of point records over the sprite layer effect of the settings record,
  // made in start check 2 with the item renderer; null without a name for
  // that effect or before then.
  enum PointBatch : uint32_t { kMassiveStarBatch, kMilkyWayBatchA, kMilkyWayBatchB, kPointBatches };
  BillboardListItem* PointBatchOf(uint32_t which) const {
    return which < kPointBatches ? pointBatches_[which] : nullptr;
  }
  // The renderer's fixed nodes: the three point batches and both sides'
  // box items of every entry of the volume sets, set A first (nothing else
  // of the set is built here).
  map_scene::NodeSet Nodes() const;
  // What decides which nodes a view takes: the view mode, the map's
  // interface's "NavigationMarkers" option, whether the view's selected
  // system resolves, the extra and last switches (no depth flag, route
  // origin, route states or marked star here).
  map_scene::NodeConditions NodeConditions() const;
  // SubmitNodes: the fixed nodes with something to draw to a view's scene
  // in their order; the last call's nodes are kept.
  void SubmitNodes(FragmentScene* scene);
  const std::vector<MapRenderItem*>& LastSubmittedNodes() const { return submittedNodes_; }
  // The nebula boxes the volume entries' box items hold for the next draw.
  uint32_t NebulaBoxes() const;
  const std::vector<milky_way::LayerPoint>& MassiveStarPoints() const { return massivePoints_; }
  uint32_t MassiveStarsDrawn() const { return massiveStarsDrawn_; }
  static constexpr uint32_t kMassiveStarSeed = 19860808;
  static constexpr float kMassiveStarReach = 200000.0f;
  // The layer values the drawing uses: the appearance's Milky Way values
  // (level 0 of set A as the enable hook scaled them).
  milky_way::LayerDrawValues LayerValues() const;
  void SetNameLabels(bool on) { nameLabels_ = on; }
  bool NameLabels() const { return nameLabels_; }
  // The cross-fade between the star adjustments: state 0 without a
  // visualisation, 2 with one, 1 and 3 fading in and out at `progress`.
  void SetStarAdjustmentMode(uint32_t state, float progress) {
    adjustmentState_ = state;
    adjustmentProgress_ = progress;
  }
  uint32_t StarAdjustmentMode() const { return adjustmentState_; }
  float StarAdjustmentProgress() const { return adjustmentProgress_; }
  // The frame pass's part after the cells: while the map's interface shows
  // the schematic view (the realistic-view option clear) modes 0 and 3 go
  // to 2, while it does not modes 1 and 2 go to 0 (no interface: the mode
  // stays); then the frame time joins the total and the progress is 0.
  void UpdateAdjustmentMode(float frameTime);
  // The sum of the frame pass's frame times.
  float TotalTime() const { return totalTime_; }
  // With any request of the skybox map queue's layers pending, waits for
  // the queue's jobs listed more than kLayerQueryAge ago; true when one was
  // pending.
  bool FinishOldLayerQueries();

  void SetFrameSettings(const FrameSettings& settings) { frame_ = settings; }
  const FrameSettings& GetFrameSettings() const { return frame_; }
  void SetDensityOverlay(bool on) { frame_.densityOverlay = on; }
  void SetGlowSuppression(bool on) { frame_.glowSuppression = on; }
  // Asks for the background capture; `viewFlag` goes to both flags of the
  // captured view.
  void SetCaptureRequest(bool viewFlag) {
    capture_.request = true;
    captureViewFlag_ = viewFlag;
  }
  bool IsCaptureRequested() const { return capture_.request; }
  // 0 idle, 2 an update pending, 3 a capture wanted.
  void SetBackgroundState(int32_t state) { capture_.state = state; }
  int32_t BackgroundState() const { return capture_.state; }
  bool IsBackgroundValid() const { return backgroundValid_; }
  float BackgroundBrightness() const { return backgroundBrightness_; }
  // The scene is in its map mode (switched on once the effects exist, off
  // by the background capture and at shutdown).
  bool IsSceneInMapMode() const { return sceneMapMode_; }
  const map_frame::HighlightFades& Highlights() const { return highlights_; }
  oQuaternion CameraOrientation() const { return cameraOrientation_; }
  void SetGalaxyOrientation(const oQuaternion& q) { galaxyOrientation_ = q; }
  // Whether the density volumes the background needs are resident (the
  // prepared nebula list's, PrepareNebulaList).
  bool PrepareDensityVolumes() { return PrepareNebulaList(); }

  // IGalaxyMapRouteStyle: the colours of the styles the route's lines are
  // drawn in (DrawView).
  oVector4 RouteColour(int32_t kind) const override;
  oVector4 LadenRouteColour() const override { return RouteColour(kLadenRouteKind); }

  // IGalaxyMapRenderer.
  GalaxyOctree* Octree() override { return octree_.get(); }
  void SetBaseRadius(float r0) override;
  float BaseRadius() const override { return baseRadius_; }
  void SetFocusCell(SystemAddress cell) override;
  SystemAddress FocusCell() const override { return focusCell_; }
  void SetFocusPosition(const oVector4& position) override;
  void SetFocusCellAndPosition(SystemAddress cell, const oVector4& position) override;
  oVector4 FocusPosition() const override { return focusPosition_; }
  oVector4 SystemRenderRadius() const override;
  oVector4 DarkSystemRenderRadius() const override;
  oVector4 BaseRadiusVector() const override { return oVector4(baseRadius_, 0.0f, 0.0f, 0.0f); }
  void MarkRouteSegment(const oVector4& p, const oVector4& q) override;
  void MarkSystemCell(const oVector4& position) override;
  void ClearMarkedCells() override { markedCells_.clear(); }
  const std::unordered_set<uint64_t>& MarkedCells() const override { return markedCells_; }
  void SetSwitch(Switch which, bool on) override {
    if (which < kSwitchCount) switches_[which] = on;
  }
  bool GetSwitch(Switch which) const override { return which < kSwitchCount && switches_[which]; }
  uint32_t SettingsWord(uint32_t word) const override;
  void SetMassiveStarPercentage(uint16_t percent) override { appearance_.massiveStarPercentage = percent; }
  uint16_t MassiveStarPercentage() const override { return appearance_.massiveStarPercentage; }
  void SetSubmissionMode(uint8_t mode) override { submissionMode_ = mode; }
  uint8_t SubmissionMode() const override { return submissionMode_; }
  float BodyColourMix() const override { return appearance_.bodyColourMix; }
  void BeginBackgroundMode(uint8_t value) override {
    backgroundMode_ = true;
    backgroundValue_ = value;
  }
  bool IsBackgroundMode() const override { return backgroundMode_; }
  o3dTexture* EnvironmentCube() const override { return cube_; }
  void StoreZoom(float zoom, bool clearDirty) override;
  bool IsDirty() const override { return dirty_; }

  // IEnvironmentMapSource.
  void SetTargetCube(o3dTexture* cube) override;
  void SetViewMode(uint32_t mode) override { viewMode_ = mode; }
  void GetTransform(oMatrix44& out) const override { out = oMatrix44::Identity(); }
  bool IsCaptureWanted() const override { return switches_[kEnvironmentCapture]; }
  const char* TechniqueName() const override { return kTechnique; }

  // The tunable appearance sets (made with the settings record; the three
  // camera fades are let go at shutdown).
  const GalaxyMapTweakSets* TweakSets() const { return tweaks_.get(); }
  // Read access for the drawing passes and the tests.
  const GalaxyMapResourcesRecord& Settings() const { return settings_; }
  bool SettingsRead() const { return settingsError_.empty(); }
  const Appearance& Looks() const { return appearance_; }
  const StarAdjustment& Adjustment(uint32_t set) const { return adjustments_[set < 2 ? set : 1]; }
  const std::vector<map_renderer::DarkNebulaTemplate>& DarkNebulaTemplates() const { return templates_; }
  // The galaxy's index, -1 for other names and before start check 1 passed.
  int32_t ExternalGalaxyIndex(const char* name) const;
  uint32_t ViewMode() const { return viewMode_; }
  uint8_t BackgroundValue() const { return backgroundValue_; }
  float Zoom() const { return zoom_; }
  bool ResourcesAcquired() const { return resourcesAcquired_; }
  bool EffectsCreated() const { return effectsCreated_; }
  o3dTexture* OffscreenTarget() const { return offscreenTarget_; }
  const std::vector<Fragment>& Fragments() const { return fragments_; }
  // The model of marker list 0 (plane markers), 1 (listed stars' plane
  // markers) or 2 (jump-range marks); null before start check 2 found it.
  const omModelLods* MarkerModel(uint32_t list) const { return list < 3 ? markerModels_[list] : nullptr; }
  // The fragment of a settings word (the "_nodepth" variant when asked);
  // null before the fragments exist.
  const Fragment* FragmentOf(uint32_t word, bool noDepth = false) const;
  // The fragment a binding number of the render objects takes its
  // parameters from; null for binding 0 and numbers past 14.
  const Fragment* FragmentOfBinding(uint32_t binding) const;
  MapParameterRegistry& Parameters() { return parameters_; }
  const density_volumes::VolumeCache& VolumeCacheA() const { return cacheA_; }
  const density_volumes::VolumeCache& VolumeCacheB() const { return cacheB_; }
  const std::vector<VolumeGpu>& VolumesA() const { return gpuA_; }
  const std::vector<VolumeGpu>& VolumesB() const { return gpuB_; }
  uint32_t OctreeRebuilds() const;
  // The render objects of the settings' names (null without a renderer
  // manager, before start check 2 has made them).
  MapResourceSets* ResourceSets() const { return sets_.get(); }
  float FrameTime() const { return frameTime_; }
  bool InFramePass() const;

 private:
  void ReadSettings();
  void LookUp();
  bool MakeOctree();
  bool CreateOffscreenTarget(o3dDevice* device);
  void BuildVolumeSets(o3dDevice* device, const GalaxyMapLevel* level);
  void BuildVolumeSet(o3dDevice* device, density_volumes::VolumeCache& cache, std::vector<VolumeGpu>& gpu,
                      uint32_t count, uint32_t edge);
  void CreateFragments();
  // The point batches and the volume entries' box items still missing;
  // false while a named material has not loaded.
  bool MakeNodes(o3dDevice* device, ResourceObject* scope);
  void ReleaseNodes();
  const GalaxyMapLevel* CurrentLevel() const;
  void ReleaseGpuObjects();
  IMapScene* LookupScene();
  void UpdateHighlights(float frameTime);
  void UpdateBackground(bool layerQueryPending);
  void UpdateMarkers(const oMatrix44& camera);
  void UpdateDensityOverlay(const oMatrix44& camera);
  // The instance of a model of the package at scale 1.0; false while its
  // data are not loaded.
  bool MakeModel(ResourceObject* scope, const char* name, ModelInstance** out);
  // Takes the marker lists' models from the package's scope.
  void LoadMarkerModels();

  Services services_;
  bool settingsRead_ = false;
  GalaxyMapResourcesRecord settings_;
  std::string settingsError_;
  Appearance appearance_;
  std::unique_ptr<GalaxyMapTweakSets> tweaks_;
  StarAdjustment adjustments_[2] = {{"MapModeNoVis", {0, 0, 0}, 1.3f}, {"MapModeWithVis", {0, 0, 0}, 1.3f}};
  std::vector<map_renderer::DarkNebulaTemplate> templates_;
  bool externalGalaxies_ = false;

  ItemHandle item_;
  ItemDataRef itemData_;
  bool resourcesAcquired_ = false;
  bool effectsCreated_ = false;

  std::unique_ptr<GalaxyOctree> octree_;
  std::unique_ptr<GalaxyMapFocus> focus_;
  float baseRadius_ = 0.0f;
  float zoom_ = kInitialZoom;
  SystemAddress focusCell_;
  oVector4 focusPosition_ = oVector4::Zero();
  std::unordered_set<uint64_t> markedCells_;

  bool switches_[kSwitchCount] = {false, true, false, false, false, false, false, false};
  uint8_t submissionMode_ = 0;
  bool backgroundMode_ = false;
  uint8_t backgroundValue_ = 0;
  bool dirty_ = false;
  uint32_t viewMode_ = 0;
  o3dTexture* cube_ = nullptr;

  o3dTexture* offscreenTarget_ = nullptr;
  MapParameterRegistry parameters_;
  std::vector<Fragment> fragments_;
  density_volumes::VolumeCache cacheA_, cacheB_;
  std::vector<VolumeGpu> gpuA_, gpuB_;
  // The volumes' streaming state (made with the first request) over the
  // package's texture resources.
  std::unique_ptr<density_volumes::DensityVolumeStreams> volumeStreams_;
  std::unique_ptr<density_volumes::VolumeEntries> volumeEntries_;
  std::unique_ptr<ItemFragmentRenderer> itemRenderer_;
  std::unique_ptr<MapResourceSets> sets_;
  bool nameLabels_ = true;
  // The marker lists' models of the package, taken in start check 2.
  MapMarkerModels markers_;
  const omModelLods* markerModels_[3] = {nullptr, nullptr, nullptr};
  map_renderer::SkyObjectOrientations skyOrientations_;
  bool regionDisplay_ = false;
  std::vector<RegionListing> regionListing_;
  std::vector<map_scene::RegionEntry> regionList_;
  dark_nebulae::NebulaCache nebulaCache_;
  dark_nebulae::LevelValues nebulaLevels_;
  std::vector<dark_nebulae::DarkNebula> darkNebulaList_;
  bool nebulaDepth_ = false;
  // The nebula pass's side of the renderer, for one view (the cpp's).
  class NebulaHost;
  struct VolumeName {
    nebula_volumes::VolumeSet set;
    uint32_t index;
  };
  std::unordered_map<std::string, VolumeName> volumeNames_;
  // The prepared list, taken from the octree's region of rebuild
  // `preparedRebuild_`.
  density_volumes::VolumePreparation preparation_;
  uint32_t preparedRebuild_ = 0;
  // The eye and lens of the last drawn view (the prepared list's).
  density_volumes::PrepareView lastLens_;
  class SortHost;
  const nebula_volumes::NameRecord* NameRecordOf(const nebula_volumes::Nebula& nebula) const;
  void NoteVolumeDistance(const std::string& name, float distance2);
  density_volumes::VolumeEntries& VolumeStreams();
  std::vector<nebula_volumes::NebulaLabel> nebulaLabels_;
  // Empties every entry's box items before a view's nebula pass.
  void ClearNebulaBoxes();
  // The dark nebulae the pass found, drawn into the view's sprites.
  void DrawDarkNebulaSprites(const ViewDrawInput& view, ViewDrawing* out);
  // The sky objects' colour entries by external-galaxy index: the settings
  // record holds no table of them, so every entry is 0.
  uint16_t skyColours_[6] = {};
  // The layers' colour index pairs: the settings record holds no table of
  // them, so every entry is the pair 0, 0.
  milky_way::LayerColourTable layerColours_{};
  std::vector<milky_way::LayerPoint> layerPoints_[2];
  uint32_t layerPointsDrawn_[2] = {0, 0};
  std::vector<milky_way::LayerPoint> massivePoints_;
  BillboardListItem* pointBatches_[kPointBatches] = {};
  std::vector<MapRenderItem*> submittedNodes_;
  uint32_t massiveStarsDrawn_ = 0;
  uint32_t adjustmentState_ = 0;
  float adjustmentProgress_ = 0.0f;
  float frameTime_ = 0.0f;
  float totalTime_ = 0.0f;
  FrameSettings frame_;
  map_frame::HighlightFades highlights_;
  map_frame::BackgroundCapture capture_;
  bool captureViewFlag_ = false;
  bool backgroundValid_ = false;
  float backgroundBrightness_ = 0.0f;
  bool sceneMapMode_ = false;
  oQuaternion cameraOrientation_ = oQuaternion::Identity();
  oQuaternion galaxyOrientation_ = oQuaternion::Identity();

  // A drawn view's answers for its stars: the map's interface's style, the
  // view's fade; the galaxy's services keep no exclusion or inclusion lists
  // and the view no route filter, so nothing is excluded, included or on a
  // route, and every label weighs 1.
  class ViewAnswers final : public star_field::IStarFieldQueries {
   public:
    ViewAnswers(const GalaxyMapRenderer& owner, const MapViewFade& fade) : owner_(owner), fade_(fade) {}
    star_field::StarStyle Style(const SystemRequestRef& request, const SectorStar&, bool selected,
                                bool pointed) override;
    bool IsExcluded(SystemAddress) override { return false; }
    bool IsIncluded(SystemAddress) override { return false; }
    float FadeFactor(oVector4 p) override { return fade_.FadeFactor(p); }
    bool InMarkerRegion(oVector4 p) override { return fade_.InMarkerRegion(p); }
    bool HasRouteFilter() override { return false; }
    bool OnRoute(SystemAddress) override { return false; }
    float LabelWeight(float) override { return 1.0f; }

   private:
    const GalaxyMapRenderer& owner_;
    const MapViewFade& fade_;
  };
  void JoinViewPass();
  void LeaveViewPass();

  void DrawSystemMarkers(oVector4 eye, oVector4 focus, std::vector<SystemMarker>* out) const;
  // The key of a view's batch record: its scene's bit (32 without a scene).
  static uint32_t ViewKey(const FragmentScene* scene);
  // The view's batch record, made on its first use and lit; null without
  // the render objects or when the flags do not let the view be drawn.
  MapRenderItem* const* ViewBatches(uint32_t key, uint32_t flags, bool passOnly);
  // The drawing's sprites and lines into the record's batches.
  void FillViewBatches(MapRenderItem* const* batches, bool second);
  std::vector<map_scene::LineSegment> viewLines_;

  std::vector<SystemRequestRef> markedList_, markedSet_;
  float markerWidthFaint_ = 1.0f, markerWidthOther_ = 1.0f;
  ViewDrawing viewDrawing_;
  ViewAnswers viewAnswers_{*this, viewDrawing_.fade};
  uint32_t viewsDrawn_ = 0;
  SubscriberHub* viewHub_ = nullptr;
  SubscriberSlot viewSlot_;
  static const UpdatePass<GalaxyMapRenderer, &GalaxyMapRenderer::viewSlot_, const void*,
                          &GalaxyMapRenderer::UpdateViews>
      kViewPass;

  SubscriberSlot frameSlot_;
  static const UpdatePass<GalaxyMapRenderer, &GalaxyMapRenderer::frameSlot_, float, &GalaxyMapRenderer::Update>
      kFramePass;
};
