// The developer locations and the scenes that wait for them.
//
// DebugSceneActivity: the base of the developer scene activities (the
// asset viewer's inspection and sand box, the cinematic environment): the
// owner's spawner, camera stacks, location manager and generic parameters,
// looked up when it is made. Ready to start once
// location slot 0 is ready (else the location manager's reasons). The main
// view transform is the "MainView" stack's top camera while the object of
// slot 0 is live, the identity otherwise.
//
// DebugSceneEnvironment (AssetViewerActivity_SandBox,
// CinematicActivity_Environment): while started, at each frame end, its
// first scene light takes the main view's Z row as direction and its
// translation as position, its second light the position with its changed
// flag set (when the light-follows-camera flag is set). Stop kills the
// objects of its spawned list (not forced) and lets both lights go.
//
// AssetViewerActivity_LoadEnvironment: record word 1 the location
// prototype, word 2 the star system's name. Start loads the prototype into
// slot 2 at the system (identity orientation, zero position), hands the
// place to the slot's location container and starts the slot; once slot 2
// is ready, slot 2 becomes the current location. It blocks until then.
// A prototype name outside its data leaves it not ready with the reason, and
// so does a galaxy whose system names are not loaded yet.
//
// dbgCinematicActivity_SetStartingLocation: copies the location in the
// generic parameter "dbgCinematicActivity_StartLocation" when it is made
// (not ready, with the reason, while there was none); ready to start once
// the commander object is live. Start gives the player character that
// start, centres the galaxy map on the start's star and switches to slot 2
// once it is ready, blocking until then.
//
// The cinematic debug module registers CinematicActivity_Environment (1),
// dbgCinematicActivity_SetLocation (20) and
// dbgCinematicActivity_SetStartingLocation (20) by class key, rows not made
// yet skipped.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/scene_effects.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

struct BodyFrameLocation;
class GenericParamTable;
class ICameraStackService;
class ICommanderDataService;
class IGalacticRegion;
class IGalaxyMapService;
class IKilnstar;
class ILocationManager;
class IPrototypeSpawner;

class DebugSceneActivity : public Activity {
 public:
  static constexpr const char* kMainViewStack = "MainView";

  DebugSceneActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // The "MainView" top camera's world transform while slot 0's object is
  // live; the identity otherwise.
  oMatrix44 GetMainViewTransform() const;

 protected:
  GameObjectHandle LocationObject(uint32_t slot) const;

  IPrototypeSpawner* spawner_;
  ICameraStackService* cameras_;
  ILocationManager* locations_;
  GenericParamTable* params_;
};

class DebugSceneEnvironment : public DebugSceneActivity {
 public:
  using DebugSceneActivity::DebugSceneActivity;
  ~DebugSceneEnvironment() override;
  void Start() override;
  void Stop() override;

  // The frame-end pass: the lights follow the main view.
  bool FollowCamera();
  // Kills the spawned objects (not forced) and empties the list.
  void ClearSpawned();

  std::vector<GameObjectHandle>& Spawned() { return spawned_; }
  SceneLightRef& Light(uint32_t index) { return lights_[index & 1u]; }
  void SetLightFollowsCamera(bool follows) { lightFollowsCamera_ = follows; }

 protected:
  virtual const UpdatePassInvoker& FollowPass() const = 0;
  // Leaves the frame-end list (the final classes' destructors call it, while
  // their pass is still theirs).
  void LeaveFollowList();

  SubscriberSlot followSlot_;
  bool subscribed_ = false;

 private:
  std::vector<GameObjectHandle> spawned_;
  SceneLightRef lights_[2];
  bool lightFollowsCamera_ = true;
};

class AssetViewerActivity_SandBox final : public DebugSceneEnvironment {
 public:
  static constexpr const char* kClassName = "AssetViewerActivity_SandBox";
  static constexpr uint32_t kClassKey = 0x3C0787D2u;
  using DebugSceneEnvironment::DebugSceneEnvironment;
  ~AssetViewerActivity_SandBox() override { LeaveFollowList(); }
  const char* TypeName() const override { return kClassName; }
  bool Frame(float) { return FollowCamera(); }

 private:
  const UpdatePassInvoker& FollowPass() const override { return kFollowPass; }
  static const UpdatePass<AssetViewerActivity_SandBox, &AssetViewerActivity_SandBox::followSlot_, float,
                          &AssetViewerActivity_SandBox::Frame>
      kFollowPass;
};

class CinematicActivity_Environment final : public DebugSceneEnvironment {
 public:
  static constexpr const char* kClassName = "CinematicActivity_Environment";
  static constexpr uint32_t kClassKey = 0xF17E4633u;
  using DebugSceneEnvironment::DebugSceneEnvironment;
  ~CinematicActivity_Environment() override { LeaveFollowList(); }
  const char* TypeName() const override { return kClassName; }
  bool Frame(float) { return FollowCamera(); }

 private:
  const UpdatePassInvoker& FollowPass() const override { return kFollowPass; }
  static const UpdatePass<CinematicActivity_Environment, &CinematicActivity_Environment::followSlot_, float,
                          &CinematicActivity_Environment::Frame>
      kFollowPass;
};

class AssetViewerActivity_LoadEnvironment final : public Activity {
 public:
  static constexpr const char* kClassName = "AssetViewerActivity_LoadEnvironment";
  static constexpr uint32_t kClassKey = 0x1BE19678u;
  static constexpr uint32_t kDeveloperSlot = 2;

  AssetViewerActivity_LoadEnvironment(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AssetViewerActivity_LoadEnvironment() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override { return !loaded_; }
  float GetFloat() const override { return 1000.0f; }
  void Stop() override;

  // The frame-update pass: switches once slot 2 is ready.
  bool CheckReady(float dt);
  bool Loaded() const { return loaded_; }

 private:
  IGalacticRegion* regions_;
  ILocationManager* locations_;
  const char* prototype_;
  const char* system_;
  SubscriberSlot readySlot_;
  bool loaded_ = false;

  static const UpdatePass<AssetViewerActivity_LoadEnvironment, &AssetViewerActivity_LoadEnvironment::readySlot_, float,
                          &AssetViewerActivity_LoadEnvironment::CheckReady>
      kReadyPass;
};

class dbgCinematicActivity_SetStartingLocation final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgCinematicActivity_SetStartingLocation";
  static constexpr uint32_t kClassKey = 0xAEC3743Cu;
  static constexpr const char* kStartParameter = "dbgCinematicActivity_StartLocation";

  dbgCinematicActivity_SetStartingLocation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~dbgCinematicActivity_SetStartingLocation() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override { return !done_; }
  float GetFloat() const override { return 1000.0f; }
  void Stop() override;

  bool CheckReady(float dt);
  bool Done() const { return done_; }
  bool HasStart() const { return hasStart_; }
  const StartingLocationRecord& StartLocation() const { return start_; }

 private:
  ICommanderDataService* commanders_;
  IKilnstar* systems_;
  IGalaxyMapService* map_;
  GenericParamTable* params_;
  ILocationManager* locations_;
  StartingLocationRecord start_;
  bool hasStart_ = false;
  SubscriberSlot readySlot_;
  bool done_ = false;

  static const UpdatePass<dbgCinematicActivity_SetStartingLocation,
                          &dbgCinematicActivity_SetStartingLocation::readySlot_, float,
                          &dbgCinematicActivity_SetStartingLocation::CheckReady>
      kReadyPass;
};

// Hands the place to the location container above a slot's object.
void PlaceDeveloperSlot(ILocationManager& locations, uint32_t slot, const BodyFrameLocation& place);

// The cinematic debug module's activity types, in registration order.
struct CinematicDebugType {
  const char* typeName;
  uint32_t classKey;
  uint32_t poolElements;
  bool built;
};
inline constexpr CinematicDebugType kCinematicDebugTypes[] = {
    {"CinematicActivity_Environment", 0xF17E4633u, 1, true},
    {"dbgCinematicActivity_SetLocation", 0x0DE32110u, 20, true},
    {"dbgCinematicActivity_SetStartingLocation", 0xAEC3743Cu, 20, true},
};

void RegisterCinematicDebugTypes();
void UnregisterCinematicDebugTypes();
bool AreCinematicDebugTypesRegistered();
