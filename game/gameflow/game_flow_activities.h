// Game-flow activities: the steps of the game's top-level flow that a
// state machine runs. Here: WaitForRootGameObjectToGoLive (factory key
// 0x011645DF, pool blocks of 1) and WaitSomeRealTime (0x89497541, blocks of
// 20), and ConnectToServerActivity; GameFlowActivityTypes registers them in the "activity" registry for
// as long as it lives.
//
// Game thread: the state machine creates, starts, polls and stops them; the
// frame-update hub runs WaitSomeRealTime's timer pass with the frame time.
// A service that cannot be found is never used: without the application's
// root provider WaitForRootGameObjectToGoLive does not block (and says so
// once).
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/replication/game_object_handle.h"
#include "game/gameflow/comms_component.h"
#include "game/gameflow/connect_to_server_activity.h"
#include "game/gameflow/enter_location.h"
#include "game/gameflow/flow_activities.h"
#include "game/gameflow/game_telemetry_reporter.h"
#include "game/gameflow/island_migration_component.h"
#include "game/gameflow/main_game_flow.h"
#include "game/gameflow/quit_shortcut.h"
#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_register.h"
#include "game/gameflow/standalone_scenario.h"
#include "game/gameflow/talk_channel.h"
#include "game/gameflow/talk_channels.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class IApplication;
class IRootObjectProvider;

class WaitForRootGameObjectToGoLive final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0x011645DFu;
  static constexpr uint32_t kPoolBlock = 1;

  WaitForRootGameObjectToGoLive(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return "WaitForRootGameObjectToGoLive"; }
  // Takes the root's handle.
  void Start() override;
  // A handle is held and its object is not live yet.
  bool IsBlocking() const override;
  // Lets the handle go.
  void Stop() override;

  const GameObjectHandle& Root() const { return root_; }

 private:
  IRootObjectProvider* application_;
  GameObjectHandle root_;
};

class WaitSomeRealTime final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0x89497541u;
  static constexpr uint32_t kPoolBlock = 20;

  WaitSomeRealTime(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~WaitSomeRealTime() override;
  const char* TypeName() const override { return "WaitSomeRealTime"; }
  // Joins the frame-update hub's timer pass.
  void Start() override;
  // Parameter 1 (seconds) is greater than the elapsed time.
  bool IsBlocking() const override;
  // The time left, never below 0.
  float GetFloat() const override;
  // Leaves the pass.
  void Stop() override;

  // The timer pass: adds the frame time; true (leave the pass) once the
  // elapsed time is at least parameter 1.
  bool Update(float seconds);
  float Elapsed() const { return elapsed_; }

  SubscriberSlot slot_;
  static const UpdatePass<WaitSomeRealTime, &WaitSomeRealTime::slot_, float, &WaitSomeRealTime::Update> kPass;

 private:
  float elapsed_ = 0.0f;
};

// A component of the flow's module that holds the application and the
// game parameters for the object's life and offers nothing: no interface,
// no readiness work, no pass.
class InertFlowComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "InertFlowComponent";
  static constexpr uint32_t kFactoryKey = 0xD8043589u;

  InertFlowComponent(GameObject* owner, const void* data);
  void OnAttached() override;

  IApplication* Application() const { return application_; }
  GenericParamTable* Parameters() const { return parameters_; }

 private:
  IApplication* application_ = nullptr;
  GenericParamTable* parameters_ = nullptr;
};

// The registrations of the game-flow module's classes built so far, made
// in the module's order (the activities, then the components) and given
// back in the reverse order. The station menus and the resurrection
// dialog are the dialogs' module's (FlowDialogActivityTypes).
class GameFlowActivityTypes {
 public:
  GameFlowActivityTypes();
  // Gives back the lists of the hubs the module's classes join (the
  // forced-logout, ship-destroyed and location hubs): the global hubs
  // outlive the heaps.
  ~GameFlowActivityTypes();
  bool AllRegistered() const;

 private:
  ActivityType<AccessServerResourceActivity> accessServerResource_;
  ActivityType<ChangeLanguageActivity> changeLanguage_;
  ActivityType<CheckForDisconnect> checkForDisconnect_;
  ActivityType<CheckInGameExitConditions> checkInGameExitConditions_;
  ActivityType<ClearDisconnectRequests> clearDisconnectRequests_;
  ActivityType<ChoosePlayerCharacter> choosePlayerCharacter_;
  ActivityType<ClearGame> clearGame_;
  ActivityType<ConnectToServerActivity> connectToServer_;
  ActivityType<ControlFlightInputScheme> controlFlightInputScheme_;
  ActivityType<EnterLocation> enterLocation_;
  ActivityType<InjectSingleStep> injectSingleStep_;
  ActivityType<LoadGame> loadGame_;
  ActivityType<LoadSystemWithKey> loadSystemWithKey_;
  ActivityType<PauseGame> pauseGame_;
  ActivityType<PlayMovie> playMovie_;
  ActivityType<PrepareForExit> prepareForExit_;
  ActivityType<QuitApplication> quitApplication_;
  ActivityType<RenderFeatureEnable> renderFeatureEnable_;
  ActivityType<RequireLogin> requireLogin_;
  ActivityType<SaveGame> saveGame_;
  ActivityType<SetLocationCameraState> setLocationCameraState_;
  ActivityType<SetStartingLocation> setStartingLocation_;
  ActivityType<SetStartingLocationRandomness> setStartingLocationRandomness_;
  ActivityType<SetStartingShip> setStartingShip_;
  ActivityType<ShowBanner> showBanner_;
  ActivityType<WaitForRootGameObjectToGoLive> waitForRoot_;
  ActivityType<WaitSomeGameTime> waitSomeGameTime_;
  ActivityType<WaitSomeRealTime> waitSomeRealTime_;
  ActivityType<ClearInGameData> clearInGameData_;
  ActivityType<SetOnlineFromLogin> setOnlineFromLogin_;
  ActivityType<WaitForSessionStart> waitForSessionStart_;
  ActivityType<InitStandAloneScenario> initStandAloneScenario_;
  ComponentType<QuitShortcutComponent> quitShortcut_;
  ComponentType<InertFlowComponent> inert_;
  ComponentType<GameTelemetryReporter> gameTelemetry_;
  ComponentType<TalkChannelsComponent> talkChannels_;
  ComponentType<CommsComponent> comms_;
  ComponentType<LocationCameraComponent> locationCamera_;
  ComponentType<MainGameFlow> mainGameFlow_;
  ComponentType<ServerAdminRegister> serverAdminRegister_;
  ComponentType<ServerAdmin> serverAdmin_;
  ComponentType<TalkChannelComponent> talkChannel_;
  ComponentType<IslandMigrationComponent> islandMigration_;
  ComponentType<StandAloneScenarioManager> scenarioManager_;
};
