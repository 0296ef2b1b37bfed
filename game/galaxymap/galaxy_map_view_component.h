// GalaxyMapViewComponent: the centre of the 3D galaxy map, on the map's
// object. It holds the map's shared state (the systems under the pointer,
// hovered, selected and where the player is, the view focus and its cell,
// the camera matrix of the frame, the searched route and the system view)
// and answers the map's other components through GalaxyMapView.
//
// Each frame while the map is open it takes the camera matrix of the view
// "GalaxyMapView", runs the hover step, hands the interface's display state
// to the renderer, advances the searched route and takes the renderer's
// octree again after the focus moved. Opening the map focuses the view on
// its level-0 cell, registers the view with the interface, rebuilds the sky
// queue's layers, uses the map's render view, tells the launcher and the
// map's sound and joins the frame pass; closing undoes it and releases every
// selection. A map opened straight onto a system view has no galaxy sound.
//
// The map's sound hears two values of the view (IGalaxyMapSoundInputs): the
// view's UI flag, and the searched route's progress (0 to 1 in the first
// lane) while its search runs.
//
// The description record (GalaxyMapViewData): the default system's name,
// the step value, the system view's settings resource name and the
// renderer flag. A record shorter than that, or a name outside the arena,
// reads as empty.
//
// Game thread. Services the view finds missing are skipped where they are
// called; a pending request is resolved where it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/postfx/effect_state.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/sectors/system_request.h"
#include "game/galaxymap/map_route_state.h"
#include "game/galaxymap/map_selection.h"
#include "game/galaxymap/map_surveys.h"
#include "game/interfaces/audio_galaxy_map.h"
#include "game/interfaces/galaxy_map_view.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class GalaxyOctree;
class TrackedObject;

struct GalaxyMapViewData {
  Ptr32<const char> defaultSystem;
  float step;
  Ptr32<const char> settingsName;
  uint32_t rendererFlag;
};
static_assert(sizeof(GalaxyMapViewData) == 16, "the view's description record is four words");

class GalaxyMapViewComponent final : public ComponentBase, public GalaxyMapView, public IGalaxyMapSoundInputs {
 public:
  static constexpr const char* kClassName = "GalaxyMapView";
  static constexpr uint32_t kClassKey = 0xB9B564A9u;
  static constexpr const char* kViewName = "GalaxyMapView";
  static constexpr const char* kDefaultSettingsName = "GalaxyMap";
  // Level 0, cell x 4998, y 4098, z 2410.
  static constexpr uint64_t kDefaultFocusCell = 0x000004E1A0044B50ull;
  static constexpr float kLevel0CellLY = 10.0f;
  static constexpr float kMinStep = 1.0f;
  static constexpr float kMaxStep = 25.0f;
  static constexpr float kStepChange = 0.1f;
  // The view distance shrinks to 0.4 of the zoom distance in dense regions
  // while a pad flies the camera.
  static constexpr float kDenseRegion = 0.7f;
  static constexpr float kPadBlend = 0.99f;
  static constexpr float kDenseZoomShare = 0.4f;
  // The settings record goes on the blending stack's layer 3.
  static constexpr uint32_t kSettingsLayer = 3;
  static constexpr size_t kMaxNameBytes = 256;

  GalaxyMapViewComponent(GameObject* owner, const void* data);
  ~GalaxyMapViewComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<GalaxyMapView>(registry, this, clearing);
    RegisterInterface<IGalaxyMapSoundInputs>(registry, this, clearing);
  }
  // Creates the searched route with its path finder, then takes the
  // starting systems (the ship's system or the default one, the ship's
  // destination) and the player's character.
  void OnAttached() override;
  // The map opens and closes.
  void OnActivated() override;
  void OnDeactivated() override;
  // The system view's settings record loaded and pushed, and popped again.
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  // The shutdown step: an economy survey still running is closed and reset.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // The frame pass (never leaves it).
  bool Update(float dt);

  // GalaxyMapView.
  void GetMapCamera(oMatrix44* out) const override { *out = camera_; }
  void SetPointerPosition(int32_t x, int32_t y) override;
  void SelectCentredSystem() override;
  void PointerPressed() override;
  void PointerReleased() override;
  bool IsPointerHeld() const override { return selection_ != nullptr && selection_->IsPointerHeld(); }
  const SystemRequestRef* GetLocationSystem() const override;
  const SystemRequestRef* GetHoveredSystem() const override;
  const SystemRequestRef* GetSelectedSystem() const override;
  const SystemRequestRef* GetCentredSystem() const override;
  IPlottedRoute* GetPlayerRouteInterface() const override;
  void MakeHoveredTheLocation() override;
  void GoHome() override;
  void ClearSelection() override;
  bool GetJumpOrigin(oVector4* position, float* range) const override;
  bool IsSystemViewOpen() const override { return systemViewOpen_; }
  void ToggleSwitchA() override { switchA_ = !switchA_; }
  void ToggleSwitchB() override { switchB_ = !switchB_; }
  void ToggleRendererSwitchA() override;
  void ToggleRendererSwitchB() override;
  void ToggleRendererSwitchC() override;
  bool GetRendererSwitchD() const override { return rendererSwitchD_; }
  void MarkForRenewal() override {
    focusMoved_ = true;
    renewal_ = true;
  }
  void IncreaseStep() override;
  void DecreaseStep() override;
  void OpenSystemView(const SystemRequestRef& system, uint32_t mode) override;
  void CloseSystemView() override;
  bool WasSystemViewClosed() const override { return closedNotice_; }
  void ClearSystemViewClosed() override { closedNotice_ = false; }
  void SetSystemViewHidden(bool hidden) override { systemViewOpen_ = !hidden; }
  void SetDirectSystemMode() override { directSystemModeB_ = true; }
  uint32_t GetRendererValue() const override;
  int32_t GetViewSettingsMode() const override { return settingsMode_; }
  void SelectSystem(const SystemRequestRef& system, bool commit) override;
  void PlotRouteTo(SystemAddress destination) override;
  bool GetUiFlag() const override { return uiFlag_; }
  void SetUiFlag(bool on) override { uiFlag_ = on; }
  void GetViewName(oSymbol* out) const override;
  void SetEyePosition(const oVector4& position) override { eye_ = position; }
  void SetFocusPosition(const oVector4& position, bool flag) override;
  void EnterDirectSystemMode() override;
  void SetSettingsResourceName(const oStringA& name) override { settingsName_ = name; }
  void GetHoveredStarSystem(StarSystemRef* out) const override;
  void GetSelectedStarSystem(StarSystemRef* out) const override;
  bool IsDirectSystemMode() const override { return directSystemModeB_; }
  // The map opens straight onto a system: the galaxy map's sound is closed.
  void NotifyAudio() override;

  // IGalaxyMapSoundInputs.
  bool GetSoundFlag() const override { return uiFlag_; }
  bool GetSoundValue(oVector4* value) const override;

  // The search utility (a developer survey): the pairs are searched one
  // after another on the path finder (every kind below 32 and the kinds of
  // 0x4FFF, `secondParameter` as the jump range, routes up to
  // `maxPathLength`), each ending in a found or not-found record; once all
  // are done the records are written to `folder` + "GalaxyPathTextOutput.log"
  // and the survey ends.
  using SystemPair = std::pair<SystemRequestRef, SystemRequestRef>;
  static constexpr const char* kPathSurveyFile = "GalaxyPathTextOutput.log";
  static constexpr uint32_t kSurveyKindsLow = 0xFFFFFFFFu;
  static constexpr uint32_t kSurveyKindsHigh = 0x4FFFu;
  void StartPathSurvey(std::vector<SystemPair> pairs, float maxPathLength, float secondParameter,
                       const oStringA& folder);
  bool IsPathSurveyRunning() const { return surveyTrigger_; }
  // The economy survey of the listed systems into the file at `path`, one
  // step a frame; false (nothing started) when the file cannot be made.
  bool StartEconomySurvey(std::vector<SystemRequestRef> systems, const oStringA& path);
  bool IsEconomySurveyRunning() const { return economyTrigger_; }
  // The ink blot: the stars of the whole galaxy, or of the sphere given,
  // collected a walk step a frame and then split into islands of stars
  // within `radius` of each other (at most `islandLimit` stars each; with
  // `dataOnly` only stars whose metadata record holds a population), written
  // to the file at `path`. False (nothing started) when the file cannot be
  // made or no galaxy is reachable; disabling the view ends it unwritten.
  struct InkBlotRegion {
    oVector4 centre = oVector4::Zero();
    float radius = 0.0f;
  };
  bool StartInkBlot(const oStringA& path, float radius, uint32_t islandLimit, bool dataOnly,
                    const InkBlotRegion* region = nullptr);
  bool IsInkBlotRunning() const { return inkTrigger_ != 0; }
  const std::vector<PathSurveyRecord>& PathSurveyResults() const { return surveyResults_; }

  // The focus on a level-0 cell; unless forced, nothing when it is the
  // current one.
  void SetFocusCell(SystemAddress cell, bool force);

  // What the view keeps, for its neighbours' tests and the map tool.
  SystemAddress FocusCell() const { return focusCell_; }
  oVector4 FocusPosition() const { return focus_; }
  oVector4 FocusOffset() const { return focusOffset_; }
  float Step() const { return step_; }
  const oStringA& SettingsResourceName() const { return settingsName_; }
  const HighDynamicRange::EffectState* SettingsRecord() const { return settingsRecord_.get(); }
  GalaxyOctree* Octree() const { return octree_; }
  bool OctreeRequested() const { return octreeRequest_; }
  bool ViewChanged() const { return viewChanged_; }
  void ClearViewChanged() { viewChanged_ = false; }
  bool FocusMoved() const { return focusMoved_; }
  bool FocusRenewal() const { return focusRenewal_; }
  bool InPass() const;
  GalaxyMapSelection* Selection() { return selection_.get(); }
  // The pointer as the map's input last gave it, in pixels.
  void GetPointerPosition(int32_t* x, int32_t* y) const {
    *x = pointerX_;
    *y = pointerY_;
  }
  GalaxyMapRouteState* RouteState() { return route_.get(); }
  const GameObjectHandle& PlayerCharacter() const { return character_; }
  bool SwitchA() const { return switchA_; }
  bool SwitchB() const { return switchB_; }

 private:
  static constexpr size_t kInkFilterBytes = sizeof(SphereSystemFilter) > sizeof(CellRangeFilter)
                                                ? sizeof(SphereSystemFilter)
                                                : sizeof(CellRangeFilter);
  // The ink blot's frame step (collection, then the islands written), and
  // its end: file closed, trigger cleared, lists, walk and filter released.
  void RunInkBlot();
  void EndInkBlot();
  const GalaxyMapViewData* Record() const;
  const char* RecordText(Ptr32<const char> slot) const;
  GalaxyMapSelection::Links SelectionLinks() const;
  GalaxyMapRouteState::Links RouteLinks() const;
  // The pointer's and the centre's pick of the hover step.
  bool PointerPick(SystemRequestRef* out) const;
  bool CentrePick(SystemRequestRef* out) const;
  // The render view's camera matrix from the camera service.
  void TakeCameraMatrix(oMatrix44* out) const;
  // The sky queue's first layer at `position` (level 0), then its second
  // layer at the focus for levels 0 to 2 (forced).
  void RebuildSkyLayers(const oVector4& position, bool firstForced) const;
  // The settings record pushed or removed on the blending stack.
  HighDynamicRange::EffectBlendingStack* SettingsStack() const;
  uint32_t SettingsViewId() const { return directSystemModeA_ ? 2u : 0u; }
  // Step 6's search utility: the results written once every pair is done,
  // else the next pair started when asked for.
  void RunSearchUtility();

  SubscriberSlot slot_;
  static const UpdatePass<GalaxyMapViewComponent, &GalaxyMapViewComponent::slot_, float,
                          &GalaxyMapViewComponent::Update>
      kPass;

  std::unique_ptr<GalaxyMapRouteState> route_;
  std::unique_ptr<GalaxyMapSelection> selection_;
  GameObjectHandle character_;
  TrackedObject* queueHolder_ = nullptr;
  int32_t pointerX_ = 0;
  int32_t pointerY_ = 0;

  bool uiFlag_ = false;
  oMatrix44 camera_ = oMatrix44::Identity();
  oMatrix44 savedCamera_ = oMatrix44::Identity();
  bool lastDisplayFlag_ = false;
  bool rendererSwitchC_ = false;
  bool rendererSwitchB_ = false;
  oVector4 eye_ = oVector4::Zero();
  oVector4 focusOffset_ = oVector4::Zero();
  SystemAddress focusCell_{kDefaultFocusCell};
  bool rendererSwitchA_ = false;
  bool rendererSwitchD_ = true;
  oVector4 focus_ = oVector4::Zero();
  bool octreeRequest_ = false;
  GalaxyOctree* octree_ = nullptr;
  bool renewal_ = true;
  bool deferredOctree_ = false;
  bool focusMoved_ = false;
  bool switchA_ = true;
  bool switchB_ = true;
  bool viewChanged_ = false;
  bool lastUiState_ = true;
  float step_ = kMinStep;
  bool focusRenewal_ = true;
  bool systemViewOpen_ = false;
  std::unique_ptr<HighDynamicRange::EffectState> settingsRecord_;
  HighDynamicRange::EffectBlendingStack* pushedOn_ = nullptr;
  bool closedNotice_ = false;
  bool directSystemModeA_ = false;
  oStringA settingsName_{kDefaultSettingsName};
  int32_t settingsMode_ = 0;
  bool directSystemModeB_ = false;

  std::vector<PathSurveyRecord> surveyResults_;
  bool surveyTrigger_ = false;
  std::vector<SystemPair> surveyPairs_;
  float surveySecond_ = 0.0f;
  float surveyMaxLength_ = 0.0f;
  bool surveyNextPair_ = false;
  oStringA surveyFolder_;
  EconomySurvey economy_;
  SurveyFile economyFile_;
  bool economyTrigger_ = false;
  InkBlotSurvey inkBlot_;
  SurveyFile inkFile_;
  int32_t inkTrigger_ = 0;
  // The walk and the filter it is bound to (built in the storage).
  std::unique_ptr<GalaxySystemIterator> inkWalk_;
  SystemFilter* inkFilter_ = nullptr;
  alignas(16) unsigned char inkFilterStorage_[kInkFilterBytes];
};
