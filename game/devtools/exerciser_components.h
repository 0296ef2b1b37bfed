// The server exerciser's two components.
//
// ExerciserReplicationTest (0x337AC929): exercises replicated variables,
// authority hand-over and remote methods. It replicates a running time
// (advanced only where the object has local authority, which then raises
// the object's replication urgency by 0.2 × dt) and a name (the text at
// byte 8 of its data, as an arena slot). Its text method (route 14) keeps
// the received text; its authority method (route 8, run on the authority)
// hands the object's authority to the machine that sent the call.
//
// BandwidthDisplay (0xBFD260F4): each press of "DisplayBandwidth" shows or
// hides a debug-shell status line with the send and receive rates of the
// transport behind the object's replication context ("Bandwidth: send=%4d
// recv=%4d B/s", the averages of the last two per-second samples), written
// only when the transport has taken a new sample.
//
// Game thread: both run in the frame-update hub while their object is live.
#pragma once

#include <cstdint>

#include "engine/net/machine_handle.h"
#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class IInputManager;
class StatusLineBoard;

class ExerciserReplicationTest final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ExerciserReplicationTest";
  static constexpr uint32_t kFactoryKey = 0x337AC929u;
  static constexpr uint32_t kTextRoute = 14;      // 8 + 4 + 2
  static constexpr uint32_t kAuthorityRoute = 8;  // runs on the authority
  static constexpr float kUrgencyPerSecond = 0.2f;
  static constexpr size_t kNameBound = 256;

  ExerciserReplicationTest(GameObject* owner, const void* data);
  ~ExerciserReplicationTest() override;

  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // The frame-update pass (false: stays in the list).
  bool Update(float dt);
  // The last received text through the text method, to one machine.
  void SendLastTextTo(const oNet2::MachineHandle& machine) const;
  // The text method's call (to its route's machines; kept here too when
  // the route runs locally).
  void SendText(const oStringA& text);
  // Asks the authority to hand the object over to this machine.
  void RequestAuthority() const;

  float LocalTime() const { return localTime_; }
  const float& ReplicatedTime() const { return replicatedTime_; }
  const oStringA& ReplicatedName() const { return replicatedName_; }
  const oStringA& LastReceivedText() const { return lastText_; }
  bool HasLocalAuthority() const { return authority_; }
  bool Subscribed() const { return subscribed_; }

  SubscriberSlot slot_;

 private:
  void OnText(const oStringA& text);
  void OnAuthorityRequest();
  void RecomputeAuthority();

  float localTime_ = 0.0f;
  float replicatedTime_ = 0.0f;
  oStringA replicatedName_;
  oStringA lastText_;
  bool authority_ = false;
  bool subscribed_ = false;
  TypedRemoteMethod<oStringA>* textMethod_ = nullptr;
  TypedRemoteMethod<>* authorityMethod_ = nullptr;
};

class BandwidthDisplay final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "BandwidthDisplay";
  static constexpr uint32_t kFactoryKey = 0xBFD260F4u;
  static constexpr const char* kControl = "DisplayBandwidth";

  BandwidthDisplay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~BandwidthDisplay() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  bool Shown() const { return shown_; }
  uint32_t Line() const { return line_; }
  bool Subscribed() const { return subscribed_; }

  SubscriberSlot slot_;

 private:
  void Leave();

  IInputManager* input_ = nullptr;
  StatusLineBoard* lines_ = nullptr;
  InputControlRef control_;
  bool shown_ = false;
  uint32_t line_ = 0;
  uint32_t lastSample_ = 0;
  bool subscribed_ = false;
};

void RegisterServerExerciserTypes();
void UnregisterServerExerciserTypes();
bool AreServerExerciserTypesRegistered();
