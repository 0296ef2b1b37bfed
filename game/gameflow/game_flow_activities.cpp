/*
 * Implements two waiting activities, a component that keeps two lookups, and the object that holds
 * the module's type registrations. Both waits follow one path: Start sets the wait up, IsBlocking
 * only reads state, and Stop undoes what Start did. The root wait asks a handle at each poll,
 * while the timed wait depends on the frame-update hub calling Update to move its clock.
 * Registration and its undoing hang on member lifetime, so the declaration order in the class sets
 * the order of both.
 */
#include "game/gameflow/game_flow_activities.h"

#include "engine/objects/generic_param_table.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_services_components.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/ship_destroyed.h"
#include "src/core/app/framework_application.h"

// --- WaitForRootGameObjectToGoLive ---------------------------------------------

WaitForRootGameObjectToGoLive::WaitForRootGameObjectToGoLive(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : Activity(owner, block, words),
      application_(owner != nullptr ? owner->LookupInterface<IRootObjectProvider>() : nullptr) {}

// The provider was looked up once, in the constructor, and each Start asks it afresh for the root.
// Without a provider the handle stays unset, IsBlocking answers false and the flow carries on.
void WaitForRootGameObjectToGoLive::Start() {
  if (application_ == nullptr) {
    // A function static is shared by every instance, so the line is logged once per process and
    // not once per activity. The flag has no lock and relies on Start running on the game thread.
    static bool logged = false;
    if (!logged) {
      logged = true;
      ObjectLogWrite(0, oStringA("WaitForRootGameObjectToGoLive: no application interface; not waiting"));
    }
    return;
  }
  root_ = application_->GetRootObject();
}

// There are three cases: no handle held does not block, a held handle whose object is not live
// blocks, and a live object ends the wait. Nothing is remembered between polls; the handle is
// asked anew each time.
bool WaitForRootGameObjectToGoLive::IsBlocking() const { return root_.IsSet() && !root_.IsLive(); }

// Letting the handle go also ends the blocking, since IsBlocking needs a handle that is set.
void WaitForRootGameObjectToGoLive::Stop() { root_.Reset(); }

// --- WaitSomeRealTime --------------------------------------------------------------

const UpdatePass<WaitSomeRealTime, &WaitSomeRealTime::slot_, float, &WaitSomeRealTime::Update> WaitSomeRealTime::kPass;

// Construction does not join the timer pass. The elapsed time stays 0 until Start subscribes the
// slot and the hub delivers a first frame.
WaitSomeRealTime::WaitSomeRealTime(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

// The slot is a member, so the hub must drop it before the activity's memory goes back to the
// pool. This covers an activity destroyed without Stop; after a Stop it is a second unsubscribe,
// so the call has to accept a slot that has already left.
WaitSomeRealTime::~WaitSomeRealTime() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// From here the hub calls Update with each frame's time until Update returns true or the slot is
// unsubscribed.
void WaitSomeRealTime::Start() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

// The strict comparison is the counterpart of the >= in Update, so both agree on the frame the
// wait ends. With a duration of 2.0 and frames of 0.5, the fourth frame brings the elapsed time to
// 2.0: this answers false and Update answers true. A duration of 0 or less does not block even
// before the first frame. ParamFloat counts from 0, so index 0 is the header's parameter 1.
bool WaitSomeRealTime::IsBlocking() const { return ParamFloat(0) > elapsed_; }

float WaitSomeRealTime::GetFloat() const {
  const float left = ParamFloat(0) - elapsed_;
  // The last frame usually overshoots, which would make the rest negative. For a duration of 5.0,
  // 1.5 elapsed gives 3.5 left, and 5.2 elapsed gives 0 instead of -0.2.
  return left > 0.0f ? left : 0.0f;
}

// This matters when the flow stops the wait early. Once the time has run out, the pass has already
// left the hub through Update's return value.
void WaitSomeRealTime::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

// The whole frame time is added, without cutting it at the duration, so Elapsed can end above the
// parameter. The duration is read again on each frame and not stored at Start.
bool WaitSomeRealTime::Update(float seconds) {
  elapsed_ += seconds;
  return elapsed_ >= ParamFloat(0);
}

// --- InertFlowComponent ---------------------------------------------------------------

InertFlowComponent::InertFlowComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The lookups are made here and not in the constructor, so both pointers are null until the
// component is attached. The pointers are borrowed: nothing here releases them.
void InertFlowComponent::OnAttached() {
  // This lookup goes by id and hands back an untyped pointer. The cast is right only because the
  // id and the target name the same interface, so change both together.
  application_ = static_cast<IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()));
  parameters_ = LookupInterface<GenericParamTable>();
}

// --- Registrations -------------------------------------------------------------------

GameFlowActivityTypes::GameFlowActivityTypes()
    : accessServerResource_("AccessServerResourceActivity", AccessServerResourceActivity::kPoolBlock,
                            FixedPool::kUnlimitedBlocks, AccessServerResourceActivity::kFactoryKey),
      changeLanguage_("ChangeLanguageActivity", ChangeLanguageActivity::kPoolBlock, FixedPool::kUnlimitedBlocks,
                      ChangeLanguageActivity::kFactoryKey),
      checkForDisconnect_("CheckForDisconnect", CheckForDisconnect::kPoolBlock, FixedPool::kUnlimitedBlocks,
                          CheckForDisconnect::kFactoryKey),
      checkInGameExitConditions_("CheckInGameExitConditions", CheckInGameExitConditions::kPoolBlock,
                                 FixedPool::kUnlimitedBlocks, CheckInGameExitConditions::kFactoryKey),
      clearDisconnectRequests_("ClearDisconnectRequests", ClearDisconnectRequests::kPoolBlock,
                               FixedPool::kUnlimitedBlocks, ClearDisconnectRequests::kFactoryKey),
      choosePlayerCharacter_("ChoosePlayerCharacter", ChoosePlayerCharacter::kPoolBlock, FixedPool::kUnlimitedBlocks,
                             ChoosePlayerCharacter::kFactoryKey),
      clearGame_("ClearGame", ClearGame::kPoolBlock, FixedPool::kUnlimitedBlocks, ClearGame::kFactoryKey),
      connectToServer_("ConnectToServerActivity", ConnectToServerActivity::kPoolBlock, FixedPool::kUnlimitedBlocks,
                       ConnectToServerActivity::kFactoryKey),
      controlFlightInputScheme_("ControlFlightInputScheme", ControlFlightInputScheme::kPoolBlock,
                                FixedPool::kUnlimitedBlocks, ControlFlightInputScheme::kFactoryKey),
      enterLocation_("EnterLocation", EnterLocation::kPoolBlock, FixedPool::kUnlimitedBlocks,
                     EnterLocation::kFactoryKey),
      injectSingleStep_("InjectSingleStep", InjectSingleStep::kPoolBlock, FixedPool::kUnlimitedBlocks,
                        InjectSingleStep::kFactoryKey),
      loadGame_("LoadGame", LoadGame::kPoolBlock, FixedPool::kUnlimitedBlocks, LoadGame::kFactoryKey),
      loadSystemWithKey_("LoadSystemWithKey", LoadSystemWithKey::kPoolBlock, FixedPool::kUnlimitedBlocks,
                         LoadSystemWithKey::kFactoryKey),
      pauseGame_("PauseGame", PauseGame::kPoolBlock, FixedPool::kUnlimitedBlocks, PauseGame::kFactoryKey),
      playMovie_("PlayMovie", PlayMovie::kPoolBlock, FixedPool::kUnlimitedBlocks, PlayMovie::kFactoryKey),
      prepareForExit_("PrepareForExit", PrepareForExit::kPoolBlock, FixedPool::kUnlimitedBlocks,
                      PrepareForExit::kFactoryKey),
      quitApplication_("QuitApplication", QuitApplication::kPoolBlock, FixedPool::kUnlimitedBlocks,
                       QuitApplication::kFactoryKey),
      renderFeatureEnable_("RenderFeatureEnable", RenderFeatureEnable::kPoolBlock, FixedPool::kUnlimitedBlocks,
                           RenderFeatureEnable::kFactoryKey),
      requireLogin_("RequireLogin", RequireLogin::kPoolBlock, FixedPool::kUnlimitedBlocks, RequireLogin::kFactoryKey),
      saveGame_("SaveGame", SaveGame::kPoolBlock, FixedPool::kUnlimitedBlocks, SaveGame::kFactoryKey),
      setLocationCameraState_("SetLocationCameraState", SetLocationCameraState::kPoolBlock, FixedPool::kUnlimitedBlocks,
                              SetLocationCameraState::kFactoryKey),
      setStartingLocation_("SetStartingLocation", SetStartingLocation::kPoolBlock, FixedPool::kUnlimitedBlocks,
                           SetStartingLocation::kFactoryKey),
      setStartingLocationRandomness_("SetStartingLocationRandomness", SetStartingLocationRandomness::kPoolBlock,
                                     FixedPool::kUnlimitedBlocks, SetStartingLocationRandomness::kFactoryKey),
      setStartingShip_("SetStartingShip", SetStartingShip::kPoolBlock, FixedPool::kUnlimitedBlocks,
                       SetStartingShip::kFactoryKey),
      showBanner_("ShowBanner", ShowBanner::kPoolBlock, FixedPool::kUnlimitedBlocks, ShowBanner::kFactoryKey),
      waitForRoot_("WaitForRootGameObjectToGoLive", WaitForRootGameObjectToGoLive::kPoolBlock,
                   FixedPool::kUnlimitedBlocks, WaitForRootGameObjectToGoLive::kFactoryKey),
      waitSomeGameTime_("WaitSomeGameTime", WaitSomeGameTime::kPoolBlock, FixedPool::kUnlimitedBlocks,
                        WaitSomeGameTime::kFactoryKey),
      waitSomeRealTime_("WaitSomeRealTime", WaitSomeRealTime::kPoolBlock, FixedPool::kUnlimitedBlocks,
                        WaitSomeRealTime::kFactoryKey),
      clearInGameData_("ClearInGameData", ClearInGameData::kPoolBlock, FixedPool::kUnlimitedBlocks,
                       ClearInGameData::kFactoryKey),
      setOnlineFromLogin_("SetOnlineFromLogin", SetOnlineFromLogin::kPoolBlock),
      waitForSessionStart_("WaitForSessionStart", WaitForSessionStart::kPoolBlock),
      initStandAloneScenario_(InitStandAloneScenario::kClassName, InitStandAloneScenario::kPoolBlock,
                              FixedPool::kUnlimitedBlocks, InitStandAloneScenario::kFactoryKey),
      quitShortcut_(QuitShortcutComponent::kClassName, 1, FixedPool::kUnlimitedBlocks,
                    QuitShortcutComponent::kFactoryKey),
      inert_(InertFlowComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, InertFlowComponent::kFactoryKey),
      gameTelemetry_(GameTelemetryReporter::kClassName, 1, FixedPool::kUnlimitedBlocks,
                     GameTelemetryReporter::kFactoryKey),
      talkChannels_("TalkChannelsComponent", 1, FixedPool::kUnlimitedBlocks, TalkChannelsComponent::kFactoryKey),
      comms_("CommsComponent", 1, FixedPool::kUnlimitedBlocks, CommsComponent::kFactoryKey),
      locationCamera_(LocationCameraComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                      LocationCameraComponent::kFactoryKey),
      mainGameFlow_(MainGameFlow::kClassName, 1),
      serverAdminRegister_("ServerAdminRegister", 1, FixedPool::kUnlimitedBlocks, ServerAdminRegister::kFactoryKey),
      serverAdmin_(ServerAdmin::kInterfaceName, 4),
      talkChannel_("TalkChannelComponent", 1, FixedPool::kUnlimitedBlocks, TalkChannelComponent::kFactoryKey),
      islandMigration_("IslandMigrationComponent", 20, FixedPool::kUnlimitedBlocks,
                       IslandMigrationComponent::kFactoryKey),
      scenarioManager_(StandAloneScenarioManager::kClassName, StandAloneScenarioManager::kPoolBlock,
                       FixedPool::kUnlimitedBlocks, StandAloneScenarioManager::kFactoryKey) {}

// A destructor's body runs before its members are destroyed. The hubs therefore give up their
// lists first, and only then do the registrations go, from scenarioManager_ back to
// accessServerResource_. A class added to this module that joins another global hub needs that hub
// released here as well.
GameFlowActivityTypes::~GameFlowActivityTypes() {
  oWeb::gForcedLogoutHub.ReleaseLists();
  gShipDestroyedHub.ReleaseLists();
  // GameTelemetryReporter joins this hub and the next one in OnActivated.
  gLocationEnteredHub.ReleaseLists();
  gLocationExitHub.ReleaseLists();
}

// One failed registration makes the whole answer false, and the result does not tell which one it
// was. Nothing ties this chain to the member list: a registration added to the class has to be
// added here too, or its failure goes unnoticed.
bool GameFlowActivityTypes::AllRegistered() const {
  return accessServerResource_.IsRegistered() && changeLanguage_.IsRegistered() && checkForDisconnect_.IsRegistered() &&
         checkInGameExitConditions_.IsRegistered() && clearDisconnectRequests_.IsRegistered() &&
         choosePlayerCharacter_.IsRegistered() && clearGame_.IsRegistered() && connectToServer_.IsRegistered() &&
         controlFlightInputScheme_.IsRegistered() && enterLocation_.IsRegistered() &&
         injectSingleStep_.IsRegistered() && loadGame_.IsRegistered() && loadSystemWithKey_.IsRegistered() &&
         pauseGame_.IsRegistered() && playMovie_.IsRegistered() && prepareForExit_.IsRegistered() &&
         quitApplication_.IsRegistered() && renderFeatureEnable_.IsRegistered() && requireLogin_.IsRegistered() &&
         saveGame_.IsRegistered() && setLocationCameraState_.IsRegistered() && setStartingLocation_.IsRegistered() &&
         setStartingLocationRandomness_.IsRegistered() && setStartingShip_.IsRegistered() &&
         showBanner_.IsRegistered() && waitForRoot_.IsRegistered() && waitSomeGameTime_.IsRegistered() &&
         waitSomeRealTime_.IsRegistered() && clearInGameData_.IsRegistered() && setOnlineFromLogin_.IsRegistered() &&
         waitForSessionStart_.IsRegistered() && quitShortcut_.IsRegistered() && inert_.IsRegistered() &&
         gameTelemetry_.IsRegistered() && talkChannels_.IsRegistered() && comms_.IsRegistered() &&
         locationCamera_.IsRegistered() && mainGameFlow_.IsRegistered() && serverAdminRegister_.IsRegistered() &&
         serverAdmin_.IsRegistered() && talkChannel_.IsRegistered() && islandMigration_.IsRegistered() &&
         initStandAloneScenario_.IsRegistered() && scenarioManager_.IsRegistered();
}
