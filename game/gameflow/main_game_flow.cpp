/*
 * Runs the game's top-level flow by stepping a state machine, and answers other code from its own
 * members and from services. The constructor only copies names from the data; ReadinessPhase2
 * finds the definition, starts the machine and steps it until it is up, then hands the stepping to
 * the frame update. ReadinessPhase4 takes the stepping back and goes on until the machine is
 * quiescent. RequestQuit and a forced logout go through the state "QuitApplication" instead of
 * ending the application directly. Apart from the cached application, services are looked up when
 * needed and may be missing, in which case a default answer is given.
 */
#include "game/gameflow/main_game_flow.h"

#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/root_object_provider.h"
#include "engine/objects/wildcard_match.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "engine/webservices/web_services_components.h"
#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/commander_data_service.h"
#include "src/core/app/framework_application.h"

namespace GameFlowRules {

// Null reads as not in the game, so IsInGameState can pass on the null that GetCurrentStateName
// gives when there is no current state.
bool IsInGameStateName(const char* name) {
  if (name == nullptr) return false;
  static const char* const kNames[] = {"InGame",
                                       "EmergencyFuel_Empty",
                                       "EmergencyFuel_Beacon",
                                       "Pause",
                                       "Confirm Restart Scenario",
                                       "Confirm Quit Game",
                                       "Confirm Quit To Main Menu",
                                       "Help",
                                       "Pause Options",
                                       "Pause Graphic Options",
                                       "Pause Audio Options",
                                       "Pause Control Binding Options",
                                       "PauseOculusWarning",
                                       "PauseOculusDirectModeMessage",
                                       "Friends Management Screen",
                                       "Report Player In Game"};
  for (const char* known : kNames) {
    if (std::strcmp(known, name) == 0) return true;
  }
  return false;
}

int32_t DisconnectTypeForReason(int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 4:
      return 1;
    case 5:
      return 4;
    default:
      return 0;
  }
}

oStringA DisconnectLogLine(const oStringA& reason, int32_t type) {
  return oStringA("Disconnect: ") + reason + oStringA::FromFormat(" (%d)", type);
}

oStringA DisconnectTelemetry(const oStringA& reason, int32_t type) {
  return oStringA("reason=") + reason + oStringA::FromFormat("&type=%d", type);
}

uint32_t EffectiveMatchMakingMode(int32_t parameter, int32_t progress) {
  // Mode 2 with progress 40 gives 0, while progress 100 leaves it at 2. Unknown progress (-1) does
  // not hold the mode back either. A negative parameter becomes 0 on the next line.
  if (parameter == 2 && progress >= 0 && progress < 100) return 0;
  return parameter >= 0 ? static_cast<uint32_t>(parameter) : 0u;
}

}  // namespace GameFlowRules

namespace {

const char* FlowTextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

const UpdatePass<MainGameFlow, &MainGameFlow::frameSlot_, float, &MainGameFlow::Update> MainGameFlow::kFramePass;
const UpdatePass<MainGameFlow, &MainGameFlow::logoutSlot_, void*, &MainGameFlow::OnForcedLogout>
    MainGameFlow::kLogoutPass;

// Static because the constructor calls it while the members are still being initialised. The index
// must be 0 to 3, in the order of the fields in MainGameFlowData; null data and null pointers both
// give empty text, so the strings can be built from the result directly.
const char* MainGameFlow::Field(const void* data, uint32_t index) {
  const auto* params = static_cast<const MainGameFlowData*>(data);
  if (params == nullptr) return "";
  const Ptr32<char>* fields[] = {&params->stateMachine, &params->initialState, &params->textA, &params->textB};
  return FlowTextOrEmpty(fields[index]->Get());
}

// The machine is known by its definition's name in the log.
MainGameFlow::MainGameFlow(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      machineName_(Field(data, 0)),
      initialState_(Field(data, 1)),
      machine_(&activityOwner_, machineName_.IsEmpty() ? kClassName : machineName_.Text()),
      textA_(Field(data, 2)),
      textB_(Field(data, 3)) {
  application_ = static_cast<IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()));
}

// Covers destruction without a prior deactivation or phase 4: each flag or pointer those steps
// cleared makes its line here do nothing. The callbacks are detached before the machine stops, so
// none of them can reach a half-destroyed component.
MainGameFlow::~MainGameFlow() {
  if (frameSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  if (logoutSubscribed_) SubscriberSlot::UnsubscribeHub(logoutSlot_, oWeb::gForcedLogoutHub, kLogoutPass);
  if (listenedProvider_ != nullptr) listenedProvider_->SetFailureListener(nullptr);
  machine_.Stop();
}

GenericParamTable* MainGameFlow::GameParameters() const { return LookupInterface<GenericParamTable>(); }

void MainGameFlow::PostEvent(uint32_t code, const oStringA& data) const {
  if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) telemetry->PostEventCode(code, data);
}

IDProvider* MainGameFlow::FindIdProvider() const {
  const auto* root = LookupInterface<IRootObjectProvider>();
  oNetObjectContext* context = root != nullptr ? root->GetNetContext() : nullptr;
  return context != nullptr ? &context->GetIdProvider() : nullptr;
}

// Kinds outside 1 to 4, including 0, count as met, so an item without a condition passes.
bool MainGameFlow::EvaluateCondition(uint32_t kind, const char* text) {
  switch (kind) {
    case 1:
      return IsCommanderDataReady();
    case 2:
      return !IsOnline();
    case 3: {
      // A flag the application does not know reads as false, and so does any flag when there is no
      // application.
      std::atomic<bool>* flag = application_ != nullptr ? application_->GetFlag(FlowTextOrEmpty(text)) : nullptr;
      return flag != nullptr && flag->load(std::memory_order_relaxed);
    }
    case 4: {
      const auto* commanders = LookupInterface<ICommanderDataService>();
      return commanders != nullptr && commanders->HasCurrentRecord();
    }
    default:
      return true;
  }
}

// Kinds 1 and 4 pass here although EvaluateCondition tests them. A menu item of kind 1 is
// therefore visible before the commander data is ready but becomes selectable only afterwards.
bool MainGameFlow::EvaluateExitCondition(uint32_t kind, const char* text) {
  if (kind == 2) return !IsOnline();
  if (kind == 3) {
    std::atomic<bool>* flag = application_ != nullptr ? application_->GetFlag(FlowTextOrEmpty(text)) : nullptr;
    return flag != nullptr && flag->load(std::memory_order_relaxed);
  }
  return true;
}

void MainGameFlow::RequestState(const char* name) {
  if (name != nullptr) machine_.GoToStateByName(name);
}

const char* MainGameFlow::GetCurrentStateName() const {
  if (machine_.GetCurrentState() == nullptr) return nullptr;
  return machine_.GetCurrentStateName();
}

// A session needs both an id provider that can allocate and a server admin that is already
// registered; a missing service on either side means no.
bool MainGameFlow::CanStartSession() const {
  const IDProvider* provider = FindIdProvider();
  const auto* admins = LookupInterface<ServerAdminRegister>();
  return provider != nullptr && provider->CanAllocate() && admins != nullptr && admins->GetServerAdmin() != nullptr;
}

bool MainGameFlow::IsCommanderDataReady() const {
  const auto* commanders = LookupInterface<ICommanderDataService>();
  return commanders != nullptr && commanders->IsDataReady();
}

// The event is posted before the state change is requested, so it goes out even if the machine
// cannot enter the state.
void MainGameFlow::RequestQuit() {
  PostEvent(kQuitEvent, oStringA());
  RequestState("QuitApplication");
}

// Asks the application itself to quit, without the state machine that RequestQuit goes through.
void MainGameFlow::ClearApplicationFlag() {
  if (application_ != nullptr) application_->RequestQuit();
}

bool MainGameFlow::IsQuitting() const {
  const char* name = GetCurrentStateName();
  return name != nullptr && ObjectNames::WildcardMatchNoCase("QuitApplication", name);
}

void MainGameFlow::SetPaused(bool paused) {
  paused_ = paused;
  // Online, only the flag changes and the clock runs on; the clock is paused or resumed only for
  // offline play.
  if (online_ || application_ == nullptr) return;
  if (paused) {
    application_->GetClock().Pause();
  } else {
    application_->GetClock().Resume();
  }
}

// Sets both texts together, whereas SetTextB empties text C. Text A and the starting location stay
// as they are.
void MainGameFlow::SetStartingSelection(const oStringA& textB, const oStringA& textC, bool flagB, bool flagA,
                                        int32_t first, int32_t second) {
  textB_ = textB;
  textC_ = textC;
  flagB_ = flagB;
  flagA_ = flagA;
  shipFirst_ = first;
  shipSecond_ = second;
}

void MainGameFlow::SetStartingLocationRandomness(const float randomness[4]) {
  for (int i = 0; i < 4; ++i) randomness_[i] = randomness[i];
}

void MainGameFlow::GetStartingLocationRandomness(float out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = randomness_[i];
}

uint32_t MainGameFlow::GetMatchMakingMode() const {
  int32_t mode = 2;
  if (GenericParamTable* table = GameParameters()) {
    // Get tests for the parameter first, so that merely asking for the mode does not insert it
    // into the table. While it is absent the mode counts as 2.
    const ParamValueRef value = table->Get("MatchMakingMode");
    if (value) mode = *table->GetOrInsertInt("MatchMakingMode", 2);
  }
  // Stays -1 without a commander service, a live commander object or its progress interface, and
  // the stored mode is then reported without the progress rule.
  int32_t progress = -1;
  if (const auto* commanders = LookupInterface<ICommanderDataService>()) {
    const GameObjectHandle player = commanders->GetCommanderObject();
    if (player.IsLive()) {
      if (const auto* value = player.GetInterface<ICommanderProgress>()) progress = value->GetProgress();
    }
  }
  return GameFlowRules::EffectiveMatchMakingMode(mode, progress);
}

void MainGameFlow::SetMatchMakingMode(int32_t mode) {
  if (GenericParamTable* table = GameParameters()) {
    // The write after the lookup makes the new mode stick whether or not the parameter was there
    // before.
    if (int32_t* value = table->GetOrInsertInt("MatchMakingMode", mode)) *value = mode;
  }
}

// Only the latest report is kept. HasDisconnect goes by the reason alone, so a report with an
// empty reason is logged and posted but does not count as a disconnect afterwards.
void MainGameFlow::ReportDisconnect(const oStringA& reason, int32_t type) {
  disconnectReason_ = reason;
  disconnectType_ = type;
  PostEvent(kDisconnectEvent, GameFlowRules::DisconnectTelemetry(reason, type));
  ObjectLogWrite(0, GameFlowRules::DisconnectLogLine(reason, type));
}

void MainGameFlow::InjectSingleStep() {
  if (application_ != nullptr) application_->GetClock().SetSingleStepTime(0.03f);
}

void MainGameFlow::IdProviderFailed() {
  // Offline the loss is ignored and leaves no disconnect behind.
  if (online_) ReportDisconnect(oStringA("IDProvider"), 1);
}

// The parameter is set before the quit is requested, so it is already in place when the state
// changes. Returning false keeps the pass on the hub until deactivation or destruction removes it.
bool MainGameFlow::OnForcedLogout(void*) {
  if (GenericParamTable* table = GameParameters()) {
    if (bool* flag = table->GetOrInsertBool("ForcedLogout", true)) *flag = true;
  }
  PostEvent(kForcedLogoutEvent, oStringA());
  RequestQuit();
  return false;
}

bool MainGameFlow::Update(float dt) {
  // A machine with status 0 has not been started or has stopped, and is not stepped. The pass
  // stays listed all the same; ReadinessPhase4 or the destructor takes it off.
  if (machine_.Status() != 0) machine_.Update(dt);
  return false;
}

void MainGameFlow::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<IMainGameFlow>(), clearing ? nullptr : static_cast<IMainGameFlow*>(this));
}

void MainGameFlow::OnActivated() {
  if (!logoutSubscribed_) {
    logoutSubscribed_ = SubscriberSlot::SubscribeHub(logoutSlot_, oWeb::gForcedLogoutHub, kLogoutPass) != nullptr;
  }
  if (IDProvider* provider = FindIdProvider()) {
    provider->SetFailureListener(this);
    // Remembered so that the listener is later cleared on this same provider; a new lookup at that
    // point might find none.
    listenedProvider_ = provider;
  }
  if (auto* input = LookupInterface<IInputManager>()) {
    screenshotControl_ = input->GetControl("Screenshot");
    debugControl_ = input->GetControl("Debug");
  }
}

void MainGameFlow::OnDeactivated() {
  if (logoutSubscribed_) SubscriberSlot::UnsubscribeHub(logoutSlot_, oWeb::gForcedLogoutHub, kLogoutPass);
  logoutSubscribed_ = false;
  if (listenedProvider_ != nullptr) listenedProvider_->SetFailureListener(nullptr);
  listenedProvider_ = nullptr;
  // Empty references let go of the controls taken in OnActivated.
  screenshotControl_ = InputControlRef();
  debugControl_ = InputControlRef();
  machine_.Stop();
}

// Meant to be asked again until it returns true, so each call picks up where the last one stopped.
// Finding the definition and starting are skipped once the machine runs; after that a call only
// steps it and reports what it waits for.
bool MainGameFlow::ReadinessPhase2(ReadinessReporter& reporter) {
  if (machineName_.IsEmpty()) {
    reporter.AppendFormat("%s", "MainGameFlow doesn't have a state machine");
    return false;
  }
  if (machine_.Status() == 0) {
    // A definition that was accepted is kept, so a failed start does not fetch it again on the
    // next call.
    if (machine_.Definition() == nullptr) {
      const auto* source = LookupInterface<IStateMachineDefinitionSource>();
      uint32_t bytes = 0;
      const StateMachineDefinition* definition =
          source != nullptr ? source->FindDefinition(machineName_.Text(), nullptr, &bytes) : nullptr;
      // Not found and found but refused by the machine are treated alike: both wait and try again.
      if (definition == nullptr || !machine_.SetDefinition(definition, bytes)) {
        // The log line is written once, since this point can be reached on every call; the
        // reporter gets its text each time.
        if (!definitionMissingLogged_) {
          definitionMissingLogged_ = true;
          ObjectLogFormat(0, "MainGameFlow: no state machine '%s'", machineName_.Text());
        }
        reporter.AppendFormat("MainGameFlow: waiting for the state machine '%s'", machineName_.Text());
        return false;
      }
    }
    if (!machine_.Start(initialState_.Text())) {
      reporter.AppendFormat("MainGameFlow: no state '%s' in '%s'", initialState_.Text(), machineName_.Text());
      return false;
    }
  }
  // The frame pass is not subscribed yet, so this call moves the machine on, with a step of zero
  // length.
  machine_.Update(0.0f);
  if (machine_.Status() == 2) {
    // Joining only now means the machine is not stepped both here and by the frame update while it
    // starts up.
    if (!frameSubscribed_) frameSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass) != nullptr;
    return true;
  }
  machine_.AppendWaitReason(reporter);
  return false;
}

bool MainGameFlow::ReadinessPhase4(ReadinessReporter& reporter) {
  // The frame pass leaves first, so that from here on the machine is stepped only by these calls.
  if (frameSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  frameSubscribed_ = false;
  if (machine_.Status() == 0 || machine_.IsQuiescent()) return true;
  machine_.Update(0.0f);
  // Tested again because the step just made may have been the last one needed, which saves another
  // round of waiting.
  if (machine_.IsQuiescent()) return true;
  machine_.AppendWaitReason(reporter);
  return false;
}
