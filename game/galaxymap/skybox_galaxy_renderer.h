// SkyboxGalaxyRenderer: the component that draws the galaxy as the sky
// seen from inside it. It owns the galaxy's orientation, the parameter
// blocks of the "SkyboxStars" and "SkyboxLocalStars" fragments, the star
// appearance their layers read, the three local-star records, and the
// black-hole and local-star values it uploads once a frame as global
// shader parameters (the black-hole records themselves are the map's
// IBlackHoleList). Reached as ISkyboxGalaxy by the skybox layers; as
// ISkyUpdate by the location flow, which has it copy another object's sky.
//
// The description holds the twelve star-appearance settings (f32 each);
// a shorter one leaves the missing values 0.
//
// Start check 1 waits for the rendering service, the player's ship (when
// the object has a player manager), the item database and the
// "SkyboxStars_BG" item's data, then creates the two blocks once (each
// with its fragment's parameters: the set of its effect name, which the
// layer items of its kind take as their parameter source) and copies the
// settings into the star appearance (every pass). Enabling takes
// the orientation from the orientation transform, else the skybox map's
// basis, and joins the frame pass and the view pass. The frame pass
// follows the orientation transform and the player's ship (with the star
// system service, the system the ship is in becomes the sky's system, and
// the skybox map is centred on the ship's galactic position once a system),
// uploads the frame's values, marks the skybox octants each view shows and
// places the black holes seen from the player's ship into the list for the
// next frame. The view pass takes the frame's render views and runs the
// star pass over them, which fills and submits each view's two point layers
// (octant groups drawn once, then only shown or hidden), picks the
// three local stars and gathers the black holes, from the system or else
// from the skybox map. Shutdown check 2 releases the layers, the
// fragments' parameters (detached first, for the variants that hold them
// longer), the blocks and the records.
//
// Threads: the game thread (checks, hooks, the frame and view passes).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/model/system_address.h"
#include "game/galaxymap/map_parameter_blocks.h"
#include "game/galaxymap/map_shader_parameters.h"
#include "game/galaxymap/skybox_galaxy_globals.h"
#include "game/galaxymap/skybox_galaxy_rules.h"
#include "game/galaxymap/skybox_star_layers.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/sky_update.h"
#include "src/core/app/subscriber_hub.h"

class FragmentScene;
class FrameViewList;
class FrustumPlanes;
class IBlackHoleList;
class IGraphicsManager;
class IKilnstar;
class IKilnstarSkyboxMap;
class IPhysicalTransform;
class IPlayerManager;
class IPlayerService;
class IRenderingService;
class ItemFragmentRenderer;
class ShipSkySystem;
class StarSystem;
struct BodyReference;

class ISkyboxGalaxy {
 public:
  static constexpr const char* kInterfaceName = "ISkyboxGalaxy";
  // Sets both redraw flags.
  virtual void MarkDirty() = 0;
  // Value 12 of the star appearance.
  virtual float AppearanceTwelfth() const = 0;
  // The two values every per-view skybox layer is given.
  virtual void SetLayerValue1(float v) = 0;
  virtual void SetLayerValue2(float v) = 0;
  virtual float LayerValue1() const = 0;
  virtual float LayerValue2() const = 0;
  // (0, 0, 0, 0) past index 2, (-1, -1, -1, -1) for an inactive record.
  virtual oVector4 BlackHoleDirectionAndSize(uint32_t index) const = 0;
  virtual oVector4 LocalStarDirectionAndSize(uint32_t index) const = 0;
  virtual float BlackHolePower() const = 0;
  virtual float BlackHoleRadiusFactor() const = 0;
  virtual uint32_t BlackHoleCount() const = 0;
  virtual float LocalStarInfoX() const = 0;
  virtual uint32_t LocalStarCount() const = 0;
  virtual void SizeTermAngleFactor(float* out) const = 0;
  // What a synchronisation copies.
  virtual const std::vector<skybox_galaxy::LocalStarRecord>& LocalStars() const = 0;
  virtual const oMatrix33& Orientation() const = 0;
  virtual const skybox_layers::SkyboxStarLayers& StarLayers() const = 0;
  // The brightness and lit fraction of a body seen from a viewer position:
  // 1 and 1 (false) without the current system or the player's ship.
  virtual bool LitBodyBrightness(const oVector4& viewer, uint64_t body, double* brightness, float* litFraction) = 0;

 protected:
  ~ISkyboxGalaxy() = default;
};

class SkyboxGalaxyRenderer final : public ComponentBase, public ISkyboxGalaxy, public ISkyUpdate {
 public:
  static constexpr const char* kClassName = "SkyboxGalaxyRenderer";
  static constexpr uint32_t kClassKey = 0xF4C17D7Au;
  static constexpr const char* kItemName = "SkyboxStars_BG";
  static constexpr const char* kStarsEffect = "SkyboxStars";
  static constexpr const char* kLocalStarsEffect = "SkyboxLocalStars";
  static constexpr uint32_t kSettings = 12;
  static constexpr double kLightYearMetres = 9.4605284e15;
  static constexpr double kMagnitudeFactor = 1.08574;
  static constexpr double kParsecFactor = 0.094;

  // The services it uses; those left null are looked up on the owner.
  struct Services {
    IRenderingService* rendering = nullptr;
    IItemDatabase* items = nullptr;
    IKilnstarSkyboxMap* skyboxMap = nullptr;
    IBlackHoleList* blackHoles = nullptr;
    IPlayerManager* players = nullptr;
    // Where the frame pass finds the player's ship without a player
    // manager (the start check does not wait for it).
    IPlayerService* playerService = nullptr;
    // The orientation transform: its rotation rows turn the sky into the
    // galaxy frame.
    IPhysicalTransform* orientation = nullptr;
    // The star system service: with it the sky follows the system the
    // player's ship is in (unless a system is set from outside).
    IKilnstar* kilnstar = nullptr;
    // The view-list hub the view pass joins.
    SubscriberHub* viewHub = nullptr;
    // Gives the lighting environment the layer items are drawn with (the
    // item renderer leaves out an item without one).
    IGraphicsManager* graphics = nullptr;
  };

  SkyboxGalaxyRenderer(GameObject* owner, const void* data);
  ~SkyboxGalaxyRenderer() override;

  void UseServices(const Services& services) { services_ = services; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISkyboxGalaxy>(registry, this, clearing);
    RegisterInterface<ISkyUpdate>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ISkyboxGalaxy.
  void MarkDirty() override { redraw_[0] = redraw_[1] = true; }
  float AppearanceTwelfth() const override { return appearance_.Twelfth(); }
  void SetLayerValue1(float v) override { layerValues_[0] = v; }
  void SetLayerValue2(float v) override { layerValues_[1] = v; }
  float LayerValue1() const override { return layerValues_[0]; }
  float LayerValue2() const override { return layerValues_[1]; }
  oVector4 BlackHoleDirectionAndSize(uint32_t index) const override;
  oVector4 LocalStarDirectionAndSize(uint32_t index) const override {
    return skybox_galaxy::LocalStarDirectionAndSize(localStars_, index);
  }
  float BlackHolePower() const override { return frame_.blackHolePower; }
  float BlackHoleRadiusFactor() const override { return frame_.blackHoleRadiusFactor; }
  uint32_t BlackHoleCount() const override;
  float LocalStarInfoX() const override { return frame_.localStarInfoX; }
  uint32_t LocalStarCount() const override { return frame_.localStarCount; }
  void SizeTermAngleFactor(float* out) const override { *out = sizeTermAngleFactor_; }
  const std::vector<skybox_galaxy::LocalStarRecord>& LocalStars() const override { return localStars_; }
  const oMatrix33& Orientation() const override { return frame_.orientation; }
  const skybox_layers::SkyboxStarLayers& StarLayers() const override { return layers_; }
  bool LitBodyBrightness(const oVector4& viewer, uint64_t body, double* brightness, float* litFraction) override;

  // ISkyUpdate: the linked object's layer values, local stars and
  // orientation, when it offers ISkyboxGalaxy.
  void SynchroniseFrom(const GameObjectHandle& linked) override;

  // The frame pass: the orientation, the global parameters, the octants
  // the frame's views show, then, while the system is ready and the
  // player's ship live, the black holes (true leaves the pass).
  bool Update(float frameTime);
  // The star pass over the frame's views; false (stays in its list).
  bool SkyboxStarPass(const std::vector<skybox_layers::SkyView>& views);
  // The view pass (the view-list hub, while enabled) over the frame's
  // view list (a FrameViewList; null: none): its views become the frame's
  // views, which the next frame pass marks the octants of, and the star
  // pass runs over them. False (stays).
  bool RunViews(const void* viewList);
  // The sky's views of a list: one a scene (its first entry), keyed by the
  // scene across frames, enabled by the scene's flag bit 0, with the
  // entry's camera position and culling planes; the main entry is the
  // "MainView". A far layer is not enabled for the sky; a scene the galaxy
  // map draws into takes no skybox stars.
  void TakeViews(const FrameViewList& list);
  const std::vector<skybox_layers::SkyView>& TakenViews() const { return frameViews_; }
  bool InViewPass() const;
  // The frame's render views (read by the frame pass; null: none).
  void SetFrameViews(const std::vector<skybox_layers::SkyView>* views) { views_ = views; }
  // Where the ship sees the current system's bodies (null: nowhere).
  void SetSkyBodies(skybox_galaxy::IShipRelativeBodies* bodies) { bodies_ = bodies; }
  // The current star system; a different one starts its black holes
  // afresh (state 0, none held).
  void SetSkySystem(skybox_layers::ISkySystem* system);
  skybox_layers::ISkySystem* SkySystem() const { return system_; }
  // The system of the player's ship, once the star system service is
  // there (null before).
  ShipSkySystem* ShipSystem() const { return shipSky_.get(); }
  const std::vector<uint64_t>& StarList() const { return starList_; }
  // Light years in the galaxy: the system's place plus the ship's place in
  // the system's frame. False while the system does not hold the ship's
  // body (not generated yet) or the place is not finite.
  static bool ShipGalacticPosition(const StarSystem& system, const BodyReference& ship, oVector4* out);
  // The stars the lit fraction walks, by body address.
  void SetStarList(std::vector<uint64_t> stars) { starList_ = std::move(stars); }
  skybox_layers::SkyboxStarLayers& Layers() { return layers_; }
  // The three black-hole records the skybox layers fill from the system.
  BlackHoleRecord* BlackHoleRecords() { return blackHoles_; }
  void SetRedrawState(uint32_t state) { redrawState_ = state; }
  uint32_t RedrawState() const { return redrawState_; }
  uint32_t SystemBlackHoles() const { return blackHoleCount_; }

  // Read access for the skybox layers and the tests.
  const skybox_galaxy::StarAppearance& Appearance() const { return appearance_; }
  const std::array<float, kSettings>& SettingsCopy() const { return settings_; }
  StarParameterBlock* StarsBlock() const { return blocks_[0]; }
  StarParameterBlock* LocalStarsBlock() const { return blocks_[1]; }
  // The parameters the layers of a kind draw with (their block's cells);
  // null before start check 1 made the blocks and after shutdown.
  MapFragmentParameters* LayerParameters(skybox_layers::SkyboxStarLayers::Kind kind) const {
    return fragments_[kind == skybox_layers::SkyboxStarLayers::kStars ? 0 : 1];
  }
  MapParameterRegistry& Parameters() { return parameters_; }
  bool RedrawFlag(uint32_t i) const { return redraw_[i < 2 ? i : 1]; }
  void ClearRedrawFlags() { redraw_[0] = redraw_[1] = false; }
  float StarBrightness() const { return starBrightness_; }
  double BlackHoleMinimumSize() const { return blackHoleMinimumSize_; }
  float DistanceFactor() const { return distanceFactor_; }
  bool InFramePass() const;
  uint32_t Uploads() const { return uploads_; }

 private:
  void LookUp();
  void LeaveViewPass();
  void BindGlobals();
  bool SystemReady() const;
  void RestartBlackHoles();
  // The ship's place told to the ship's system, which becomes the sky's
  // system, bodies and star list.
  void FollowShip();
  // The skybox map centred on the ship's galactic position, once for each
  // system the ship is in and as soon as the system places the ship (each
  // centring restarts the map's gathering).
  void CentreSkyOnShip(const BodyReference& ship);
  bool ShipLive() const;
  // The local player's ship: the player manager's, else the player
  // service's (empty without either).
  GameObjectHandle PlayerShip() const;
  void TakeOrientation(bool tellSkyboxMap);
  void MarkVisibleOctants(const std::vector<skybox_layers::SkyView>& views);
  void DrawSkyboxStars(const skybox_layers::SkyView& view);
  void DrawSkyboxLocalStars(const skybox_layers::SkyView& view);
  void AddSystemBlackHole(const skybox_layers::SkyBody& body, const oVector4& position, double distance);
  void FillBlackHolesFromSkyboxMap();
  void EndBlackHoleSearch();
  StarSpriteItem* MakeLayerItem(skybox_layers::SkyboxStarLayers::Kind kind, uint32_t groups);
  // A layer item handed to its view: unlit, it takes the graphics
  // service's first lighting environment once there is one.
  void SubmitLayer(StarSpriteItem& item, FragmentScene* scene) const;

  Services services_;
  bool lookedUp_ = false;
  std::array<float, kSettings> settings_{};
  skybox_galaxy::StarAppearance appearance_;
  skybox_galaxy::SkyFrame frame_;
  skybox_galaxy::SkyGlobals globals_;
  std::vector<skybox_galaxy::LocalStarRecord> localStars_;
  BlackHoleRecord blackHoles_[skybox_galaxy::kSkyRecords];
  skybox_galaxy::IShipRelativeBodies* bodies_ = nullptr;
  skybox_layers::ISkySystem* system_ = nullptr;
  const std::vector<skybox_layers::SkyView>* views_ = nullptr;
  std::vector<skybox_layers::SkyView> frameViews_;
  std::vector<FrustumPlanes> frustums_;
  std::map<const FragmentScene*, uint32_t> viewKeys_;
  std::unique_ptr<ShipSkySystem> shipSky_;
  SystemAddress centredOn_;
  SubscriberHub* viewHub_ = nullptr;
  std::vector<uint64_t> starList_;
  skybox_layers::SkyboxStarLayers layers_;
  std::unique_ptr<ItemFragmentRenderer> itemRenderer_;
  uint32_t blackHoleCount_ = 0;
  bool enabled_ = false;
  MapParameterRegistry parameters_;
  StarParameterBlock* blocks_[2] = {nullptr, nullptr};
  MapFragmentParameters* fragments_[2] = {nullptr, nullptr};
  // The layers, then the fragments' parameters and the blocks.
  void ReleaseFragments();
  ItemHandle item_;
  ItemDataRef itemData_;
  bool redraw_[2] = {true, true};
  float layerValues_[2] = {1.0f, 1.0f};
  float starBrightness_ = 1000.0f;
  float sizeTermAngleFactor_ = 4.0f;
  double blackHoleMinimumSize_;
  float distanceFactor_ = 0.5f;
  uint32_t redrawState_ = 0;
  uint32_t uploads_ = 0;

  SubscriberSlot frameSlot_;
  SubscriberSlot viewSlot_;
  static const UpdatePass<SkyboxGalaxyRenderer, &SkyboxGalaxyRenderer::frameSlot_, float, &SkyboxGalaxyRenderer::Update>
      kFramePass;
  static const UpdatePass<SkyboxGalaxyRenderer, &SkyboxGalaxyRenderer::viewSlot_, const void*,
                          &SkyboxGalaxyRenderer::RunViews>
      kViewPass;
};
