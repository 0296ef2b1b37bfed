// MainGameFlow: the root object's component that runs the game's flow, a
// data-defined state machine whose states start and stop the game-flow
// activities, and offers the rest of the game IMainGameFlow: the current
// state, state requests, quitting, pausing, disconnect reports and the
// small amount of flow data kept between states (starting location and
// ship, matchmaking, texts handed between activities).
//
// Data: {Ptr32 state machine definition name, Ptr32 initial state, Ptr32
// text A, Ptr32 text B}; each may be null. The machine is named after its
// definition in log lines ("State machine '<name>' entering '<state>'").
//
// Readiness phase 2 starts the machine (no definition: "MainGameFlow
// doesn't have a state machine"); phase 4 holds shutdown until it stopped.
// It also reacts to a forced logout (quits), to the id provider losing its
// machine while online (a disconnect "IDProvider", type 1) and holds the
// "Screenshot" and "Debug" controls while active.
//
// Game thread.
#pragma once

#include <cstdint>
#include "engine/activities/code_state_machine.h"
#include "engine/objects/component_base.h"
#include "engine/replication/id_provider.h"
#include "galaxy/systems/game_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class GenericParamTable;
class IApplication;

struct MainGameFlowData {
  Ptr32<char> stateMachine;
  Ptr32<char> initialState;
  Ptr32<char> textA;
  Ptr32<char> textB;
};
static_assert(sizeof(MainGameFlowData) == 16);

// The flow's pure rules, apart from the component.
namespace GameFlowRules {
// The state names in which the player is in the game (exact, case-sensitive).
bool IsInGameStateName(const char* name);
// The server connection's reason codes as the flow's disconnect types:
// 1, 2 and 4 give 1, 5 gives 4, every other code 0.
int32_t DisconnectTypeForReason(int32_t code);
// "Disconnect: <reason> (<type>)" and "reason=<reason>&type=<type>".
oStringA DisconnectLogLine(const oStringA& reason, int32_t type);
oStringA DisconnectTelemetry(const oStringA& reason, int32_t type);
// The match-making mode as the flow reports it: a public mode (2) reads as
// solo (0) while the commander's progress is below 100; progress < 0 means
// none is known.
uint32_t EffectiveMatchMakingMode(int32_t parameter, int32_t progress);
}  // namespace GameFlowRules

class MainGameFlow final : public ComponentBase, public IMainGameFlow, private IIdProviderFailureListener {
 public:
  static constexpr const char* kClassName = "MainGameFlow";
  static constexpr uint32_t kForcedLogoutEvent = 2943977226u;
  static constexpr uint32_t kQuitEvent = 809936271u;
  static constexpr uint32_t kDisconnectEvent = 301697511u;

  MainGameFlow(GameObject* owner, const void* data);
  ~MainGameFlow() override;

  // IMainGameFlow.
  // The start position is always moved clear of the bodies.
  bool KeepsStartPosition() const override { return false; }
  void SetApplication(void* application) override { applicationObject_ = application; }
  bool EvaluateCondition(uint32_t kind, const char* text) override;
  bool EvaluateExitCondition(uint32_t kind, const char* text) override;
  // A menu item is shown by the exit conditions (kinds 2 and 3) and
  // selectable by the full condition test.
  bool IsMenuItemVisible(uint32_t kind, const char* name) override { return EvaluateExitCondition(kind, name); }
  bool IsMenuItemSelectable(uint32_t kind, const char* name) override { return EvaluateCondition(kind, name); }
  void RequestState(const char* name) override;
  const char* GetCurrentStateName() const override;
  bool CanStartSession() const override;
  bool IsCommanderDataReady() const override;
  void SetOnline(bool online) override { online_ = online; }
  bool IsOnline() const override { return online_; }
  void RequestQuit() override;
  void ClearApplicationFlag() override;
  bool IsQuitting() const override;
  void SetPaused(bool paused) override;
  bool IsPaused() const override { return paused_; }
  bool IsInGameState() const override { return GameFlowRules::IsInGameStateName(GetCurrentStateName()); }
  void SetTextA(const oStringA& text) override { textA_ = text; }
  oStringA GetTextA() const override { return textA_; }
  oStringA GetTextB() const override { return textB_; }
  oStringA GetTextC() const override { return textC_; }
  void SetTextB(const oStringA& text) override {
    textB_ = text;
    textC_ = oStringA();
  }
  int32_t GetStartingShipFirst() const override { return shipFirst_; }
  int32_t GetStartingShipSecond() const override { return shipSecond_; }
  void SetStartingShip(int32_t first, int32_t second) override {
    shipFirst_ = first;
    shipSecond_ = second;
  }
  void SetStartingSelection(const oStringA& textB, const oStringA& textC, bool flagB, bool flagA, int32_t first,
                            int32_t second) override;
  bool HasStartingLocation() const override { return hasStartingLocation_; }
  void ClearStartingLocation() override { hasStartingLocation_ = false; }
  void SetStartingLocation(const StartingLocation& record) override {
    hasStartingLocation_ = true;
    startingLocation_ = record;
  }
  void SetStartingLocationRandomness(const float randomness[4]) override;
  StartingLocation GetStartingLocation() const override { return startingLocation_; }
  bool GetFlagC() const override { return flagC_; }
  void GetStartingLocationRandomness(float out[4]) const override;
  bool GetFlagA() const override { return flagA_; }
  void SetFlagA(bool flag) override { flagA_ = flag; }
  bool GetFlagB() const override { return flagB_; }
  void SetFlagB(bool flag) override { flagB_ = flag; }
  uint32_t GetMatchMakingMode() const override;
  uint32_t GetMatchMakingGroup() const override {
    return selectionIndex_ >= 0 ? static_cast<uint32_t>(selectionIndex_) : 0u;
  }
  void SetMatchMakingMode(int32_t mode) override;
  // The chosen private group is the selection location entry sends.
  void SetMatchMakingGroup(uint32_t group) override { selectionIndex_ = static_cast<int32_t>(group); }
  int32_t GetSelectionIndex() const override { return selectionIndex_; }
  void SetSelectionIndex(int32_t index) override { selectionIndex_ = index; }
  void ReportDisconnect(const oStringA& reason, int32_t type) override;
  void ClearDisconnect() override {
    disconnectReason_ = oStringA();
    disconnectType_ = 0;
  }
  bool HasDisconnect() const override { return !disconnectReason_.IsEmpty(); }
  oStringA GetDisconnectReason() const override { return disconnectReason_; }
  int32_t GetDisconnectType() const override { return disconnectType_; }
  void SetDisconnectType(int32_t type) override { disconnectType_ = type; }
  void InjectSingleStep() override;

  // The location and ship code's form of ReportDisconnect.
  void ReportDisconnectText(const char* reason, int32_t type) { ReportDisconnect(oStringA(reason), type); }

  // The forced-logout pass: sets "ForcedLogout", posts its event, quits.
  bool OnForcedLogout(void* connection);
  // One step of the machine a frame.
  bool Update(float dt);

  CodeStateMachine& Machine() { return machine_; }
  const CodeStateMachine& Machine() const { return machine_; }
  // The name of the machine's definition (what its log lines name).
  const oStringA& MachineName() const { return machineName_; }
  const oStringA& InitialState() const { return initialState_; }

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  SubscriberSlot frameSlot_;
  SubscriberSlot logoutSlot_;
  static const UpdatePass<MainGameFlow, &MainGameFlow::frameSlot_, float, &MainGameFlow::Update> kFramePass;
  static const UpdatePass<MainGameFlow, &MainGameFlow::logoutSlot_, void*, &MainGameFlow::OnForcedLogout> kLogoutPass;

 private:
  static const char* Field(const void* data, uint32_t index);
  void IdProviderFailed() override;
  IDProvider* FindIdProvider() const;
  GenericParamTable* GameParameters() const;
  void PostEvent(uint32_t code, const oStringA& data) const;

  ComponentActivityOwner activityOwner_{this};
  oStringA machineName_;
  oStringA initialState_;
  CodeStateMachine machine_;
  IApplication* application_ = nullptr;
  void* applicationObject_ = nullptr;
  bool online_ = false;
  bool paused_ = false;
  StartingLocation startingLocation_;
  float randomness_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool hasStartingLocation_ = false;
  bool flagC_ = false;
  bool flagA_ = false;
  oStringA textA_, textB_, textC_;
  bool flagB_ = true;
  int32_t selectionIndex_ = -1;
  int32_t shipFirst_ = 0;
  int32_t shipSecond_ = 0;
  InputControlRef screenshotControl_;
  InputControlRef debugControl_;
  oStringA disconnectReason_;
  int32_t disconnectType_ = 0;
  bool frameSubscribed_ = false;
  bool logoutSubscribed_ = false;
  bool definitionMissingLogged_ = false;
  IDProvider* listenedProvider_ = nullptr;
};
