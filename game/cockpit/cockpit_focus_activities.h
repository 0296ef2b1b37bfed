// The cockpit's interaction layer for the local player: seven activities
// that decide which cockpit panel has the focus (from where the pilot looks
// or from the focus keys), which panels show, which extra binding sets of
// the control scheme run (interface, UI mouse, camera), which state the
// cockpit's state machine moves to and whether the cursor is confined to
// the game window. They hold no panel content: the panels are the
// cockpit's (ICockpitUI), reached by name each time they are used (a panel
// may come and go while an activity runs). A panel's request is its shared
// state: active = shown[0], value = focusIndex (-1: none); clearing a
// request lowers both, releasing it sets the value to -1 only.
//
//   CockpitFocusInputActivity  the focus keys and the entry table's
//                              controls request states of the cockpit's
//                              machine (hold and toggle modes)
//   CockpitFocusPanelActivity  the panel looked at (by the head angles or
//                              the cockpit's hotspots) takes the focus; it
//                              holds "Bindings_InterfaceModal" while a panel
//                              is focused and "UIMouse" (with the UI's
//                              cursor) while the services have the input
//   CockpitHeadlookActivity    "Processing_Camera" and "Bindings_Camera"
//                              follow "HeadLookActive"
//   CockpitShowPanelActivity   the services panel, the fuel scoop gauge and
//                              the interdiction panel show when they apply
//   CockpitStateMotivator      the cockpit's display mode picks a state
//   CockpitActivateStationServicesActivity  opens the station services
//   TrapMouse                  confines the cursor while its control is
//                              held or in the full-window mode
//
// Each takes back in its Stop every binding set, request and confinement it
// took. Instance data is read at the offsets of its record; a table or a
// name that does not lie in the activity's data refuses to start with a
// readiness reason. References are looked up on the owner (its object,
// then its ancestors); an absent one never blocks the focus keys and never
// shows a panel. The window and its focus come from the owner's IGameWindow,
// else from the application's main window (headless there is none: no
// focus, no confinement).
//
// Pools of 20 under their class keys; all but the station services
// activity run in a frame-update list of their own. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/input/control_groups.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/symbol.h"

class CockpitPanel;
class HeadlookState;
class ICockpitUI;
class ICodeStateMachine;
class IControlBindings;
class IGameWindow;
class IInputManager;
class IInputSuspension;
class ILocation;
class IMainGameFlow;
class IModuleProvider;
class IShipControl;
class IShipDocking;
class IShipStatus;
class ISupercruise;
class IUserInterface;
struct CockpitHotspot;
struct StateRecord;

namespace cockpit_focus {

void Clear(CockpitPanel* request);
void Release(CockpitPanel* request);
// The owner's window face, else the application's main window.
const IGameWindow* Display(const IActivityOwner* owner);

}  // namespace cockpit_focus

class CockpitFocusInputActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitFocusInputActivity";
  static constexpr uint32_t kClassKey = 0x281ea86fu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kToggleWindow = 2.0f;
  static constexpr uint32_t kFocusModeOption = 20;
  static constexpr const char* kToggleMode = "Bindings_FocusModeToggle";

  // An entry of the table (12 bytes): the control's name, four flags and
  // the state it requests.
  struct Entry {
    uint32_t control;
    uint8_t triggerOnRelease;
    uint8_t checkLocation;
    uint8_t checkPreFlight;
    uint8_t requireShipReady;
    uint32_t state;
  };
  static_assert(sizeof(Entry) == 12);

  CockpitFocusInputActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitFocusInputActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override { timer_ = kToggleWindow; }
  void OnEnterBegins() override;
  void OnLeaveEnds() override;

  // True when the activity finishes (a state was requested and the data
  // asks to finish).
  bool Update(float dt);

  float Timer() const { return timer_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKey();
  // The entry's checks hold its request back this frame.
  bool HeldBack(const Entry& entry) const;
  bool Request(const StateRecord* state);

  SubscriberSlot slot_;
  ICodeStateMachine* machine_;
  ICockpitUI* cockpit_;
  ILocation* location_;
  IShipControl* control_;
  IShipDocking* flight_;
  IControlBindings* options_;
  IInputSuspension* suspension_;
  const Entry* entries_ = nullptr;
  uint32_t entryCount_ = 0;
  const char* badData_ = nullptr;
  std::vector<InputControlRef> entryControls_;
  InputControlRef a_, c_, b_;
  float timer_ = 0.0f;
};

class CockpitFocusPanelActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitFocusPanelActivity";
  static constexpr uint32_t kClassKey = 0xe816286fu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kSuspendedMode = 3;
  static constexpr uint32_t kHeadlookOption = 8;
  static constexpr const char* kInterfaceSet = "Bindings_InterfaceModal";
  static constexpr const char* kUiMouseSet = "UIMouse";
  static constexpr const char* kHeadlookControl = "HeadLookProcessing";

  // The zone record (20 bytes): mode 0 tests the head angles, 2 is always
  // in the zone, any other never.
  struct FocusZone {
    float pitchMin, pitchMax, yawMin, yawMax;
    int32_t mode;
  };
  static_assert(sizeof(FocusZone) == 20);
  enum Panel : uint32_t { kExternal, kInternal, kServices, kComms, kPanelCount };

  CockpitFocusPanelActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitFocusPanelActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  bool ExternalLatched() const { return externalLatched_; }
  bool InternalLatched() const { return internalLatched_; }
  bool HoldsInterfaceSet() const { return interfaceOn_; }
  bool HoldsUiMouse() const { return uiMouseOn_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKey();
  FocusZone Zone(uint32_t firstParam) const;
  bool HeadInZone(const FocusZone& zone, const CockpitPanel* request) const;
  void SetUiMouse(bool on);
  // The panels' requests now (a panel may come and go while this runs).
  void FindRequests(CockpitPanel* out[kPanelCount]) const;

  SubscriberSlot slot_;
  IUserInterface* ui_;
  IInputManager* input_;
  IControlBindings* options_;
  IInputSuspension* suspension_;
  IShipStatus* status_;
  HeadlookState* headlook_;
  ICockpitUI* cockpit_;
  IUserInterface* uiMouseHolder_ = nullptr;
  ControlGroupRequestRef interfaceSet_;
  ControlGroupRequestRef uiMouseSet_;
  bool interfaceOn_ = false;
  bool uiMouseOn_ = false;
  std::shared_ptr<const CockpitHotspot> hotspots_[3];
  InputControlRef headlookControl_;
  bool externalLatched_ = false;
  bool internalLatched_ = false;
  oSymbol names_[kPanelCount];
};

class CockpitHeadlookActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitHeadlookActivity";
  static constexpr uint32_t kClassKey = 0xb42e7106u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kCameraSet = "Bindings_Camera";
  static constexpr const char* kProcessingSet = "Processing_Camera";

  CockpitHeadlookActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitHeadlookActivity() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  bool HoldsCameraSet() const { return cameraOn_; }
  bool HoldsProcessingSet() const { return processingOn_; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IInputManager* input_;
  ControlGroupRequestRef cameraSet_;
  ControlGroupRequestRef processingSet_;
  bool cameraOn_ = false;
  bool processingOn_ = false;
  InputControlRef active_;
  InputControlRef preventToggle_;
};

class CockpitShowPanelActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitShowPanelActivity";
  static constexpr uint32_t kClassKey = 0x19318a70u;
  static constexpr uint32_t kPoolElements = 20;

  CockpitShowPanelActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitShowPanelActivity() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  const GameObjectHandle& ScoopModule() const { return scoop_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void UpdateScoopGauge();
  CockpitPanel* Request(const oSymbol& name) const;

  SubscriberSlot slot_;
  IShipStatus* status_;
  IModuleProvider* modules_;
  ISupercruise* supercruise_;
  ICockpitUI* cockpit_;
  // ServicesPanel, FuelScoopGauge, Interdiction.
  oSymbol names_[3];
  GameObjectHandle scoop_;
  bool showing_ = false;
};

class CockpitStateMotivator final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitStateMotivator";
  static constexpr uint32_t kClassKey = 0x7166a618u;
  static constexpr uint32_t kPoolElements = 20;

  // A pair of the table (8 bytes): the display mode and its state.
  struct Pair {
    int32_t mode;
    uint32_t state;
  };
  static_assert(sizeof(Pair) == 8);

  CockpitStateMotivator(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitStateMotivator() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IMainGameFlow* flow_;
  ICockpitUI* cockpit_;
  ICodeStateMachine* machine_;
  const Pair* pairs_ = nullptr;
  uint32_t pairCount_ = 0;
  bool badData_ = false;
};

class CockpitActivateStationServicesActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitActivateStationServicesActivity";
  static constexpr uint32_t kClassKey = 0xc0170cf6u;
  static constexpr uint32_t kPoolElements = 20;

  CockpitActivateStationServicesActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IShipStatus* status_;
};

class TrapMouse final : public Activity {
 public:
  static constexpr const char* kClassName = "TrapMouse";
  static constexpr uint32_t kClassKey = 0x27d6a4c5u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kTrapInFullWindow = 1u;
  static constexpr uint32_t kTrapToCentre = 2u;

  TrapMouse(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~TrapMouse() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IInputManager* input_;
  InputControlRef trap_;
};
