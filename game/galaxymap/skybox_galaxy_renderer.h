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
// Start check 1 waits for the rendering service, the item database and the
// "SkyboxStars_BG" item's data, then creates the two blocks once and
// copies the settings into the star appearance (every pass). Enabling takes
// the skybox map's basis as the orientation and joins the frame pass,
// which uploads the frame's values and places the black holes seen from
// the player's ship into the list for the next frame;
// shutdown check 2 releases the blocks and the records.
//
// Threads: the game thread (checks, hooks, the frame pass).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/galaxymap/map_parameter_blocks.h"
#include "game/galaxymap/skybox_galaxy_globals.h"
#include "game/galaxymap/skybox_galaxy_rules.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/sky_update.h"
#include "src/core/app/subscriber_hub.h"

class IBlackHoleList;
class IKilnstarSkyboxMap;
class IRenderingService;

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

  // ISkyUpdate: the linked object's layer values, local stars and
  // orientation, when it offers ISkyboxGalaxy.
  void SynchroniseFrom(const GameObjectHandle& linked) override;

  // The frame pass: the global parameters, then, while the sky's bodies
  // can be placed from the player's ship, the black holes (true leaves the
  // pass).
  bool Update(float frameTime);
  // Where the ship sees the current system's bodies: set by the skybox
  // layers while the system is ready and the player's ship is live, null
  // otherwise.
  void SetSkyBodies(skybox_galaxy::IShipRelativeBodies* bodies) { bodies_ = bodies; }
  // The three black-hole records the skybox layers fill from the system.
  BlackHoleRecord* BlackHoleRecords() { return blackHoles_; }
  void SetRedrawState(uint32_t state) { redrawState_ = state; }

  // Read access for the skybox layers and the tests.
  const skybox_galaxy::StarAppearance& Appearance() const { return appearance_; }
  const std::array<float, kSettings>& SettingsCopy() const { return settings_; }
  StarParameterBlock* StarsBlock() const { return blocks_[0]; }
  StarParameterBlock* LocalStarsBlock() const { return blocks_[1]; }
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
  void BindGlobals();

  Services services_;
  bool lookedUp_ = false;
  std::array<float, kSettings> settings_{};
  skybox_galaxy::StarAppearance appearance_;
  skybox_galaxy::SkyFrame frame_;
  skybox_galaxy::SkyGlobals globals_;
  std::vector<skybox_galaxy::LocalStarRecord> localStars_;
  BlackHoleRecord blackHoles_[skybox_galaxy::kSkyRecords];
  skybox_galaxy::IShipRelativeBodies* bodies_ = nullptr;
  MapParameterRegistry parameters_;
  StarParameterBlock* blocks_[2] = {nullptr, nullptr};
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
  static const UpdatePass<SkyboxGalaxyRenderer, &SkyboxGalaxyRenderer::frameSlot_, float, &SkyboxGalaxyRenderer::Update>
      kFramePass;
};
