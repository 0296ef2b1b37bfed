// The asset viewer's inspection: one prototype at a time spawned into the
// location of slot 0, lit from the main view, stepped through every
// prototype in turn.
//
// Start loads the prototype named by the owner's text parameter
// "dbgAssetViewer_Prototype" and removes the parameter (it is used once).
// A load kills the inspected object (not forced), spawns the prototype
// local-only under slot 0's location object, places it at (0, 0, 100)
// unrotated, asks it to go live and starts its spin from 0 (the direction
// flag set). Each frame the spin (while enabled) moves the yaw by
// speed * dt, backwards while the direction flag is set. At each frame end
// the first frame in which the location object is live makes the
// inspection light (a point light of the location's light service, colour
// (30, 30, 30, 1)); while the light follows the camera it takes the main
// view's Z row as direction and its translation as position. While cycling
// is enabled a press of the cycle control loads the next prototype name of
// the resource group 0 (NextPrototypeName). With the owner's input manager
// Start enables cycling on the developer control "AssetViewerCycle" (unless
// a control was set already), and Stop lets that control go. Stop leaves
// the frame lists; the inspected object stays.
//
// dbgShipInspection: an activity with the defaults of every operation.
//
// The asset viewer module registers the inspection, the environment loader,
// the options screen and the sand box (1 each); the ship inspection module
// dbgShipInspection (20).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/devtools/debug_scene_activities.h"
#include "src/core/input/input_control_ref.h"

class IInputManager;
class IStellarResourceGroups;

// The name after `current` among `names` (compared ignoring case): the
// first not less than current that does not begin with it (a name shorter
// than current never does); the first name when none is left or the found
// one is empty. Empty when current is empty or there are no names.
oStringA NextPrototypeName(const std::vector<oStringA>& names, const oStringA& current);

class AssetViewerActivity_Inspection final : public DebugSceneActivity {
 public:
  static constexpr const char* kClassName = "AssetViewerActivity_Inspection";
  static constexpr uint32_t kClassKey = 0xDE33517Fu;
  static constexpr const char* kPrototypeParameter = "dbgAssetViewer_Prototype";
  static constexpr float kDefaultSpinSpeed = 5.0f;
  static constexpr const char* kCycleControl = "AssetViewerCycle";

  AssetViewerActivity_Inspection(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AssetViewerActivity_Inspection() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  void LoadPrototype(const oStringA& name);
  void LoadNextPrototype();
  // The frame passes.
  bool Update(float dt);
  bool UpdateLight(float dt);
  bool CheckCycle(float dt);

  void SetCycle(bool enabled, const InputControlRef& control) {
    cycleEnabled_ = enabled;
    cycleControl_ = control;
  }
  void SetSpin(bool enabled) { spinEnabled_ = enabled; }

  const GameObjectHandle& Inspected() const { return inspected_; }
  const oStringA& CurrentName() const { return currentName_; }
  const SceneLightRef& Light() const { return light_; }
  float Yaw() const { return spinAngles_[1]; }

 private:
  IStellarResourceGroups* groups_;
  IInputManager* input_;
  // The cycle control was fetched from the input manager at Start.
  bool cycleFromInput_ = false;
  GameObjectHandle inspected_;
  oStringA currentName_;
  SceneLightRef light_;
  bool lightFollowsCamera_ = true;
  bool cycleEnabled_ = false;
  bool spinEnabled_ = false;
  bool spinning_ = false;
  float spinAngles_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool spinBackwards_ = true;
  float spinSpeed_ = kDefaultSpinSpeed;
  InputControlRef cycleControl_;
  SubscriberSlot updateSlot_;
  SubscriberSlot cycleSlot_;
  SubscriberSlot lightSlot_;
  bool subscribed_ = false;

  static const UpdatePass<AssetViewerActivity_Inspection, &AssetViewerActivity_Inspection::updateSlot_, float,
                          &AssetViewerActivity_Inspection::Update>
      kUpdatePass;
  static const UpdatePass<AssetViewerActivity_Inspection, &AssetViewerActivity_Inspection::cycleSlot_, float,
                          &AssetViewerActivity_Inspection::CheckCycle>
      kCyclePass;
  static const UpdatePass<AssetViewerActivity_Inspection, &AssetViewerActivity_Inspection::lightSlot_, float,
                          &AssetViewerActivity_Inspection::UpdateLight>
      kLightPass;
};

class dbgShipInspection final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgShipInspection";
  static constexpr uint32_t kClassKey = 0xF2F8DF02u;
  using Activity::Activity;
  const char* TypeName() const override { return kClassName; }
};

struct AssetViewerType {
  const char* typeName;
  uint32_t classKey;
  uint32_t poolElements;
};
inline constexpr AssetViewerType kAssetViewerTypes[] = {
    {"AssetViewerActivity_Inspection", 0xDE33517Fu, 1},
    {"AssetViewerActivity_LoadEnvironment", 0x1BE19678u, 1},
    {"AssetViewerActivity_OptionsScreen", 0x666BB60Fu, 1},
    {"AssetViewerActivity_SandBox", 0x3C0787D2u, 1},
};
inline constexpr AssetViewerType kShipInspectionType = {"dbgShipInspection", 0xF2F8DF02u, 20};

void RegisterAssetViewerTypes();
void UnregisterAssetViewerTypes();
bool AreAssetViewerTypesRegistered();
void RegisterShipInspectionTypes();
void UnregisterShipInspectionTypes();
bool AreShipInspectionTypesRegistered();
