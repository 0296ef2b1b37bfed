// GalaxyMapLabelsComponent (class name "GalaxyMapLabels"): the galaxy map
// object's component that draws the names of stars, regions and the
// coordinate grid as flat textured quads in the 3D map. One movie,
// "GalaxyMapLabels", lays the texts out into its stage's cells and renders
// into a texture; each label is a small model whose material samples one
// cell of it. The map renderer decides each frame what is named and calls
// IGalaxyMapLabels; the component fills the movie's cells
// ("SetStarNames", "SetRegionNames", "SetGridLabels") and places, orients,
// scales, shows and hides the quads.
//
// The configuration record (the component's data) holds the three label
// layouts (map_labels::ReadLayouts); a record that does not hold them keeps
// the component not ready with the reader's message.
//
// While the map view runs in direct system mode nothing is opened, made
// or changed.
//
// Game thread: the hooks, the interface (the renderer's passes), the frame
// update and the render pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/map_labels.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"

class FragmentScene;
class FrameViewList;
class GalaxyMapView;
class ICameraStackService;
class IGalaxyMapCamera;
class IGalaxyMapUI;
class IGraphicsManager;
class IRenderingService;
class IUserInterface;
class MaterialParameterSource;
class ModelInstance;
class MovieLabelTexture;
class ScreenMovieBinding;
class UIMovieProxy;
class UVScaleOffsetBinding;

class GalaxyMapLabelsComponent final : public ComponentBase, public IGalaxyMapLabels {
 public:
  static constexpr const char* kClassName = "GalaxyMapLabels";
  static constexpr const char* kMovie = "GalaxyMapLabels";
  // The labels' material, and the binding the movie's texture is known by.
  static constexpr const char* kLabelMaterial = "MovieLabel";
  static constexpr const char* kResourcesItem = "GalaxyMapResources";
  static constexpr const char* kViewName = "GalaxyMapView";
  // The models of the kinds, by map_labels::Kind.
  static constexpr const char* kModelNames[3] = {"RegionLabel", "GridLabel", "StarLabel"};

  // One 3D label: the cell it samples, its model instance (null when none
  // could be made) and its placement.
  struct MapLabel {
    MapLabel(int32_t kind, const float cell[4]);
    ~MapLabel();
    MapLabel(const MapLabel&) = delete;
    MapLabel& operator=(const MapLabel&) = delete;

    std::unique_ptr<UVScaleOffsetBinding> cell;
    ModelInstance* instance = nullptr;
    bool visible = false;
    bool billboard = true;
    int32_t kind = 0;
    oMatrix44 transform = oMatrix44::Identity();
    // The scale the last frame update gave it.
    float scale = 1.0f;
  };

  // The services it uses; those left null are looked up on the owner.
  struct Services {
    IUserInterface* ui = nullptr;
    IItemDatabase* items = nullptr;
    IRenderingService* rendering = nullptr;
    IGraphicsManager* graphics = nullptr;
    ICameraStackService* cameras = nullptr;
    IGalaxyMapUI* mapUi = nullptr;
    IGalaxyMapCamera* camera = nullptr;
    GalaxyMapView* view = nullptr;
    SubscriberHub* viewHub = nullptr;
  };

  GalaxyMapLabelsComponent(GameObject* owner, const void* data);
  ~GalaxyMapLabelsComponent() override;

  void UseServices(const Services& services) { services_ = services; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGalaxyMapLabels>(registry, this, clearing);
  }
  // Reads the layouts and takes the "GalaxyMapResources" item.
  void OnAttached() override;
  // The movie, then the item's data (ready at once in direct system mode).
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Queries the view's mode.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  // Opens the movie.
  void OnActivated() override;
  // Makes the labels (stars, regions, grid) and joins the frame update and
  // the render pass.
  void OnSecondaryOn() override;
  // Closes the movie.
  void OnDeactivated() override;
  // Leaves the passes and releases every label.
  void OnSecondaryOff() override;

  // IGalaxyMapLabels.
  void SetStarNames(const std::vector<StarName>& stars) override;
  void SetRegionNames(const std::vector<RegionName>& regions) override;
  void SetGridLabels(const UIValueRef& texts, const std::vector<oMatrix44>& transforms) override;
  void SetGridLabelPositions(const UIValueRef& texts, const std::vector<oVector4>& positions) override;

  // The frame update: labels facing the camera turned, every instance
  // placed and scaled. Always false.
  bool Update(float dt);
  // The render pass: every visible label's instance to the map's view of
  // the frame's list (LabelScene). Always false.
  bool Render(const void* viewList);
  // The scene the labels are drawn in: the list's main entry's, the view the
  // map is drawn from. The frame's other views (the user interface's scene,
  // the far layer, the schematic displays) take no labels. Null without a
  // main entry.
  static FragmentScene* LabelScene(const FrameViewList& views);

  // Read access for the tests.
  const std::vector<std::unique_ptr<MapLabel>>& Labels() const { return labels_; }
  size_t StarEnd() const { return starEnd_; }
  size_t RegionEnd() const { return regionEnd_; }
  const std::vector<map_labels::StarLabelRecord>& StarRecords() const { return starRecords_; }
  const map_labels::LabelLayout& Layout(uint32_t which) const { return layouts_[which % map_labels::kLayoutCount]; }
  const std::string& ConfigError() const { return configError_; }
  bool IsMovieOpen() const { return open_; }
  bool InPasses() const;
  // The source every label's model takes the label movie's texture from
  // (null before the movie is first opened).
  MaterialParameterSource* TextureSource() const;

 private:
  void LookUp();
  bool DirectMode() const;
  // The label movie's binding, made once (its movie marked texture-only).
  void MakeBinding();
  UIMovieProxy* Proxy() const;
  void MakeLabels(const map_labels::LabelLayout& layout, int32_t kind);
  bool HasStoredShip(const SystemRequestRef& star) const;
  bool HasMission(const SystemRequestRef& star) const;
  // The grid labels' texts and placements: transforms (whole rows, flat)
  // or positions (billboards).
  void PlaceGridLabels(const UIValueRef& texts, const std::vector<oMatrix44>* transforms,
                       const std::vector<oVector4>* positions);

  Services services_;
  map_labels::LabelLayout layouts_[map_labels::kLayoutCount];
  bool configRead_ = false;
  std::string configError_;
  ItemHandle item_;
  ItemDataRef itemData_;
  std::unique_ptr<ScreenMovieBinding> binding_;
  std::unique_ptr<MovieLabelTexture> texture_;
  bool open_ = false;
  std::vector<std::unique_ptr<MapLabel>> labels_;
  size_t starEnd_ = 0;
  size_t regionEnd_ = 0;
  std::vector<map_labels::StarLabelRecord> starRecords_;
  SubscriberHub* viewHub_ = nullptr;

  SubscriberSlot updateSlot_;
  SubscriberSlot renderSlot_;
  static const UpdatePass<GalaxyMapLabelsComponent, &GalaxyMapLabelsComponent::updateSlot_, float,
                          &GalaxyMapLabelsComponent::Update>
      kUpdatePass;
  static const UpdatePass<GalaxyMapLabelsComponent, &GalaxyMapLabelsComponent::renderSlot_, const void*,
                          &GalaxyMapLabelsComponent::Render>
      kRenderPass;
};
