// The root object's trail and decal services as game-object components:
//
//   TrailRendererComponent ("TrailRenderer", key 0x95D0B03C) offers
//     ITrailRenderer: cloud trails in four rows, drawn by the trail
//     fragment renderer of the pipeline's roster position 9, and
//     IStarTrails: the trails of the stars' surface arcs, registered with
//     the same fragment renderer and handed over in row 0;
//   PolyTrailRendererComponent ("PolyTrailRenderer") offers
//     IPolyTrailService: the live and fading poly trails, drawn by the poly
//     trail fragment renderer of roster position 9 (the fading ones handed
//     to the scenes of the frame's views, the live ones by their owners);
//   DamageDecalsComponent ("DamageDecals", key 0xCFDA04EC) offers
//     IDamageDecals: single decals and decal trails of the owners below it,
//     its four kinds read from its construction data, its ring and trail
//     group pools sized by the "DamageDecals" quality level.
//
// Each runs its frame pass on the frame-update hub once attached. The trail
// renderer also hands its trails to the scenes of the frame's views (the
// view-list hub), gives them the position of the "MainView" camera each
// frame and moves them with the shifts of the frame of reference (the
// object shift hub, then the shift-processing hub, where it finds them);
// it takes the roster's trail fragment renderer and follows the
// "Trails" setting as soon as the pipeline has them (its first
// initialisation phase, or a later frame); until then it makes no trail.
// It looks them up again every frame: when they go with the device or a
// rebuild, its cloud trails go too and it waits for the next pipeline.
// The decal component's kinds come from its data (8-byte header, four
// 32-byte kind records); refused data leaves it drawing nothing. Its first
// initialisation phase waits for the data of the item "Decals", in which
// it resolves each kind's four materials; a database that does not know
// the item (or no database) leaves the kinds without materials, said once.
//
// Shut-down (first shut-down phase): the trail renderer waits while an
// owner still holds an active trail, the poly trails while a live trail is
// held, the decals while an owner still has decals or an orphaned trail
// handle is held; each then drops what is left.
//
// Threads: the game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/render_pass_services.h"
#include "engine/objects/component_base.h"
#include "engine/objects/random_service.h"
#include "game/effects/cloud_trail.h"
#include "game/effects/damage_decals_component.h"
#include "game/effects/poly_trail.h"
#include "game/effects/star_trail_system.h"
#include "game/effects/trail_renderer.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"

class DamageDecalRenderer;
class DecalBatchRenderer;
class RenderFeatureSet;
class SubscriberHub;
class oFragmentRenderManager;
class TrailsRosterRenderer;
struct oMatrix44;

class TrailRendererComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "TrailRenderer";
  static constexpr uint32_t kClassKey = 0x95D0B03Cu;
  static constexpr uint32_t kPoolElements = 1;
  // The trail fragment renderer's place in the pipeline's roster.
  static constexpr uint32_t kRosterPosition = 9;

  TrailRendererComponent(GameObject* owner, const void* data);
  ~TrailRendererComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  TrailRenderer& Trails() const { return *trails_; }
  StarTrailSystem& StarTrails() const { return *starTrails_; }
  // The frame: the camera of the view "MainView" to the trails.
  bool Frame(float dt);
  // The frame's views (a FrameViewList, or null): every trail to the trail
  // scene of each view's scene, once per scene.
  bool Views(const void* viewList);
  // A shift of the frame of reference: kept, then applied to every trail.
  bool Shift(const oMatrix44& shift);
  bool ApplyShift(const oMatrix44& shift);

 private:
  // Takes the roster's trail fragment renderer and the "Trails" setting
  // once the pipeline has them.
  void Bind();
  void Leave();

  CloudTrailKit kit_;
  std::unique_ptr<TrailRenderer> trails_;
  // Goes before the trail renderer it hands its trails to.
  std::unique_ptr<StarTrailSystem> starTrails_;
  TrailsRosterRenderer* boundRoster_ = nullptr;
  TrailFragmentRenderer* boundFragments_ = nullptr;
  RenderFeatureSet* boundFeatures_ = nullptr;
  SubscriberHub* hub_;
  SubscriberHub* viewHub_ = nullptr;
  SubscriberHub* shiftHub_ = nullptr;
  SubscriberHub* applyHub_ = nullptr;
  SubscriberSlot slot_;
  SubscriberSlot viewSlot_;
  SubscriberSlot shiftSlot_;
  SubscriberSlot applySlot_;
  bool subscribed_ = false;

  static const UpdatePass<TrailRendererComponent, &TrailRendererComponent::slot_, float, &TrailRendererComponent::Frame>
      kPass;
  static const UpdatePass<TrailRendererComponent, &TrailRendererComponent::viewSlot_, const void*,
                          &TrailRendererComponent::Views>
      kViewPass;
  static const UpdatePass<TrailRendererComponent, &TrailRendererComponent::shiftSlot_, const oMatrix44&,
                          &TrailRendererComponent::Shift>
      kShiftPass;
  static const UpdatePass<TrailRendererComponent, &TrailRendererComponent::applySlot_, const oMatrix44&,
                          &TrailRendererComponent::ApplyShift>
      kApplyPass;
};

class PolyTrailRendererComponent final : public ComponentBase, public IPolyTrailRandom {
 public:
  static constexpr const char* kClassName = "PolyTrailRenderer";
  static constexpr uint32_t kPoolElements = 1;

  PolyTrailRendererComponent(GameObject* owner, const void* data);
  ~PolyTrailRendererComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  PolyTrailRenderer& Trails() { return trails_; }
  float Uniform(float low, float high) override;
  bool Frame(float dt);
  // The frame's views (a FrameViewList, or null): the fading trails to the
  // poly trail scene of each view's scene, once per scene.
  bool Views(const void* viewList);
  bool Shift(const oMatrix44& shift);

 private:
  // Takes the roster's poly trail fragment renderer once the pipeline has
  // it; forgets it when it goes.
  void Bind();
  void Leave();

  RandomService* random_;
  RandomService ownRandom_;
  PolyTrailRenderer trails_;
  TrailsRosterRenderer* boundRoster_ = nullptr;
  SubscriberHub* hub_;
  SubscriberHub* viewHub_ = nullptr;
  SubscriberHub* shiftHub_ = nullptr;
  SubscriberSlot slot_;
  SubscriberSlot viewSlot_;
  SubscriberSlot shiftSlot_;
  bool subscribed_ = false;

  static const UpdatePass<PolyTrailRendererComponent, &PolyTrailRendererComponent::slot_, float,
                          &PolyTrailRendererComponent::Frame>
      kPass;
  static const UpdatePass<PolyTrailRendererComponent, &PolyTrailRendererComponent::viewSlot_, const void*,
                          &PolyTrailRendererComponent::Views>
      kViewPass;
  static const UpdatePass<PolyTrailRendererComponent, &PolyTrailRendererComponent::shiftSlot_, const oMatrix44&,
                          &PolyTrailRendererComponent::Shift>
      kShiftPass;
};

class DamageDecalsComponent final : public ComponentBase, public IDecalRandom, public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "DamageDecals";
  static constexpr uint32_t kClassKey = 0xCFDA04ECu;
  static constexpr uint32_t kPoolElements = 1;
  // The item whose data holds the kinds' materials.
  static constexpr const char* kItemName = "Decals";

  DamageDecalsComponent(GameObject* owner, const void* data);
  ~DamageDecalsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the kinds from the construction data, looks up the item database
  // and the render manager, and joins the frame.
  void OnAttached() override;
  // The services otherwise looked up through the owner (tests).
  void UseServices(IItemDatabase* items, oFragmentRenderManager* manager, IRenderPipelineService* pipeline = nullptr);
  // The pipeline lets its objects go: the materials go with them.
  void ReleaseDeviceObjects() override;
  // Waits for the "Decals" item's data, resolves the kinds' materials in
  // it, then sizes the pools to the "DamageDecals" level.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Waits while owners hold marks or orphaned trail handles are held, then
  // lets the pools, materials and item data go.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  DamageDecalsService& Decals() { return decals_; }
  // The decal renderer made on the render manager with the materials (null
  // before, without a device or a free renderer entry, and once the device
  // objects went), and the batches drawn through it.
  DamageDecalRenderer* Renderer() const { return renderer_.get(); }
  DecalBatchRenderer* Batches() const { return batches_.get(); }
  float Uniform(float low, float high) override;
  uint32_t Below(uint32_t bound) override;
  // The quality check (the pools and the enabled flag follow the current
  // "DamageDecals" level; without the setting they stay as they are), the
  // "MainView" camera for choosing whose marks go, then the frame.
  bool Frame(float dt);
  // The render submission (a FrameViewList, or null): the marks into the
  // decal set of each view's scene that draws trails, once per scene.
  bool Views(const void* viewList);

  // The layer number the decals' batches are begun with (the stand-in
  // materials' "Alpha").
  static constexpr uint32_t kLayer = 10;

 private:
  void ApplyQuality();
  void MakeRenderer();
  void DropRenderer();
  // False while the item's data is on its way (the wait reported).
  bool ResolveMaterials(ReadinessReporter& reporter);

  IItemDatabase* items_ = nullptr;
  oFragmentRenderManager* manager_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;
  bool holderAdded_ = false;
  bool servicesGiven_ = false;
  ItemHandle item_;
  ItemDataRef itemData_;
  bool resolved_ = false;
  RandomService* random_;
  RandomService ownRandom_;
  DamageDecalsService decals_;
  std::unique_ptr<DamageDecalRenderer> renderer_;
  std::unique_ptr<DecalBatchRenderer> batches_;
  bool rendererSaid_ = false;
  SubscriberHub* hub_;
  SubscriberHub* viewHub_ = nullptr;
  SubscriberSlot slot_;
  SubscriberSlot viewSlot_;
  bool subscribed_ = false;

  static const UpdatePass<DamageDecalsComponent, &DamageDecalsComponent::slot_, float, &DamageDecalsComponent::Frame>
      kPass;
  static const UpdatePass<DamageDecalsComponent, &DamageDecalsComponent::viewSlot_, const void*,
                          &DamageDecalsComponent::Views>
      kViewPass;
};
