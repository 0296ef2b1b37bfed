/*
 * Drives the cockpit's focus from held controls, head direction and ship status, through
 * activities that run inside a state machine. Their constructors look up interfaces on the owner
 * and read numbered parameters, and the frame passes then either ask the state machine for a new
 * state or write flags into CockpitPanel records. Panels are found by name through ICockpitUI on
 * each use, while control groups, cursor requests and the shown state are held until the activity
 * lets go of them. Stopping therefore has to undo what starting and updating acquired.
 */
#include "game/cockpit/cockpit_focus_activities.h"

#include <cstring>

#include "engine/activities/code_state_machine.h"
#include "engine/input/control_bindings.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/replication/net_object_record.h"
#include "engine/ui/ui_interface_ref.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/cockpit_focus.h"
#include "game/interfaces/cockpit_panel.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/fuel_scoop.h"
#include "game/interfaces/game_window.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/supercruise.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/symbol.h"
#include "src/core/window/cursor.h"
#include "src/core/window/window_system.h"

namespace {

template <class I>
I* FindFace(const IActivityOwner* owner) {
  // Null for an absent owner or interface alike, which is why the activities test their members
  // before use.
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// An empty reference counts as not held, so callers that care about release must also test that
// the control is bound.
bool ControlHeld(const InputControlRef& control) { return control && control->down != 0; }

// The named controls carry no blocked flag of their own: a binding that a
// stronger one blocks is never applied to its control (the binding
// arbiter), so a held control is never blocked.
bool ControlPressed(const InputControlRef& control) { return ControlHeld(control); }

const StateRecord* StateAtSlot(uint32_t slot) { return Ptr32<StateRecord>::FromOffset(slot).Get(); }

// The application's main window: its focus is the input devices'.
class MainGameWindow final : public IGameWindow {
 public:
  oWindow* GetWindow() const override {
    if (!WindowSystem::IsInitialised()) return nullptr;
    return WindowSystem::FindWindow(WindowSystem::GetMainWindowHandle());
  }
  bool HasFocus() const override {
    const InputDeviceManager* devices = InputDeviceManager::Get();
    return devices != nullptr && devices->HasFocus();
  }
  int32_t GetWindowMode() const override {
    const oWindow* window = GetWindow();
    // Reports mode 0 when there is no window, before the window system is up for instance.
    return window != nullptr ? window->Desc().mode : 0;
  }
};

// These texts double as the error flag: badData_ points at one of them, or is null when the data
// is sound.
const char kBadFocusEntries[] = "Cockpit focus entries do not lie in the activity's data";
const char kBadFocusControl[] = "Cockpit control name does not lie in the activity's data";
const char kBadFocusPairs[] = "Cockpit state pairs do not lie in the activity's data";

// A name slot is sound when it is 0 (no name) or a text in the data.
bool FocusNameSound(const Activity& activity, uint32_t slot) { return slot == 0 || activity.DataText(slot) != nullptr; }

// The control of a name slot (empty without a name).
InputControlRef BindNamed(IInputManager* input, const Activity& activity, uint32_t slot) {
  const char* name = slot != 0 ? activity.DataText(slot) : nullptr;
  return input != nullptr && name != nullptr ? input->GetControl(name) : InputControlRef();
}

}  // namespace

namespace cockpit_focus {

// Hides the panel and drops its focus; -1 means no focus. Only shown[0] is touched. A null panel
// is accepted, since a lookup by name may find none.
void Clear(CockpitPanel* request) {
  if (request == nullptr) return;
  request->shown[0] = false;
  request->focusIndex = -1;
}

// Drops the focus but leaves the panel showing, for panels whose visibility is decided elsewhere.
void Release(CockpitPanel* request) {
  if (request != nullptr) request->focusIndex = -1;
}

// Does not return null: an owner without a window of its own gets the shared main window object,
// which holds no state. Callers use the result unchecked.
const IGameWindow* Display(const IActivityOwner* owner) {
  static const MainGameWindow main;
  const IGameWindow* own = FindFace<IGameWindow>(owner);
  return own != nullptr ? own : &main;
}

}  // namespace cockpit_focus

// --- CockpitFocusInputActivity ------------------------------------------------------

const UpdatePassInvoker& CockpitFocusInputActivity::PassKey() {
  // One static key per class, so subscribing and unsubscribing name the same pass.
  static const UpdatePass<CockpitFocusInputActivity, &CockpitFocusInputActivity::slot_, float,
                          &CockpitFocusInputActivity::Update>
      key;
  return key;
}

CockpitFocusInputActivity::CockpitFocusInputActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      machine_(FindFace<ICodeStateMachine>(owner)),
      cockpit_(FindFace<ICockpitUI>(owner)),
      location_(FindFace<ILocation>(owner)),
      control_(FindFace<IShipControl>(owner)),
      flight_(FindFace<IShipDocking>(owner)),
      options_(FindFace<IControlBindings>(owner)),
      suspension_(FindFace<IInputSuspension>(owner)) {
  // Parameter 0 controls what Request returns, 1 and 2 are the entry table and its count, 3 to 5
  // are control names and 6 to 9 are target states. The count is read first because DataTable
  // needs it to check the table's extent.
  entryCount_ = Param(2);
  entries_ = DataTable<Entry>(Param(1), entryCount_);
  // A count of 0 without a table is valid; a count without a table that resolves is not.
  if (entryCount_ != 0 && entries_ == nullptr) badData_ = kBadFocusEntries;
  for (uint32_t n : {3u, 4u, 5u}) {
    if (!FocusNameSound(*this, Param(n))) badData_ = kBadFocusControl;
  }
  for (uint32_t i = 0; entries_ != nullptr && i < entryCount_; ++i) {
    if (!FocusNameSound(*this, entries_[i].control)) badData_ = kBadFocusControl;
  }
  // With the entries dropped and no control bound, Update has nothing to act on, and
  // IsReadyToStart keeps the activity from starting.
  if (badData_ != nullptr) {
    entries_ = nullptr;
    entryCount_ = 0;
    return;
  }
  IInputManager* input = FindFace<IInputManager>(owner);
  entryControls_.reserve(entryCount_);
  for (uint32_t i = 0; i < entryCount_; ++i) {
    // An entry without a name has the empty name's control.
    const char* name = entries_[i].control != 0 ? DataText(entries_[i].control) : "";
    // Pushes an empty reference when there is no input manager, so that index i means the same
    // entry in both arrays.
    entryControls_.push_back(input != nullptr ? input->GetControl(name) : InputControlRef());
  }
  a_ = BindNamed(input, *this, Param(3));
  // Parameter 4 goes to c_ and 5 to b_. The order matters, because the focus lock in Update holds
  // back b_ but not c_.
  c_ = BindNamed(input, *this, Param(4));
  b_ = BindNamed(input, *this, Param(5));
}

CockpitFocusInputActivity::~CockpitFocusInputActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool CockpitFocusInputActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (badData_ == nullptr) return true;
  reporter.AddReasonText(badData_);
  return false;
}

void CockpitFocusInputActivity::OnEnterBegins() { SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey()); }

void CockpitFocusInputActivity::OnLeaveEnds() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

// Tells whether an entry whose control fired must wait. An absent location holds back an entry
// that checks it, while an absent docking, control or preflight interface lets the entry through.
bool CockpitFocusInputActivity::HeldBack(const Entry& entry) const {
  if (entry.checkLocation != 0) {
    if (location_ == nullptr || location_->GetLocationKind() != 0) return true;
    if (flight_ != nullptr && flight_->IsFlightStateBusy()) return true;
  }
  if (entry.checkPreFlight != 0 && control_ != nullptr) {
    const GameObjectHandle& pilot = control_->pilot;
    // The pilot object is asked for its interface only once it has come as far as awaiting its
    // go-live.
    if (pilot.IsSet() && pilot.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive) {
      const IPreflightCheck* check = pilot.GetInterfacePlain<IPreflightCheck>();
      if (check != nullptr && check->IsCheckRunning()) return true;
    }
  }
  return entry.requireShipReady != 0 && flight_ != nullptr && !flight_->IsFlightStateReady();
}

bool CockpitFocusInputActivity::Request(const StateRecord* state) {
  if (machine_ != nullptr) machine_->SetTargetState(state);
  // Update hands this value to the frame hub, where the other passes return false to stay
  // subscribed.
  return Param(0) == 1;
}

bool CockpitFocusInputActivity::Update(float dt) {
  if (suspension_ != nullptr && suspension_->IsInputSuspended()) return false;
  // The first entry that fires decides the frame. If it is held back, later entries and the a_, b_
  // and c_ controls are not tried: with entries 0 and 1 both down and 0 held back, nothing is
  // requested.
  for (uint32_t i = 0; i < entryCount_; ++i) {
    const Entry& entry = entries_[i];
    // Tests the level, not the edge: a release entry fires on any frame in which its control is
    // up.
    const bool fires =
        entry.triggerOnRelease != 0 ? !ControlHeld(entryControls_[i]) : ControlPressed(entryControls_[i]);
    if (!fires) continue;
    if (HeldBack(entry)) return false;
    return Request(StateAtSlot(entry.state));
  }
  if (!a_ && !b_ && !c_) return false;
  if (timer_ > 0.0f) timer_ -= dt;
  const bool pressA = ControlPressed(a_);
  // Without the test for a bound control, an unbound a_ would count as released on each frame.
  const bool releasedA = a_ && !ControlHeld(a_);
  const bool locked = cockpit_ != nullptr && cockpit_->IsFocusLocked();
  // The focus lock silences b_ alone; c_ works even while locked.
  const bool pressBC = (!locked && ControlHeld(b_)) || ControlHeld(c_);
  const StateRecord* x = ParamState(6);
  const StateRecord* y = ParamState(7);
  const StateRecord* z = ParamState(8);
  const StateRecord* w = ParamState(9);
  // The text of the option chooses between the two schemes below. Without control bindings the
  // hold scheme applies.
  const bool toggle = options_ != nullptr && options_->GetTextByKind(kFocusModeOption) == oStringA(kToggleMode);
  if (toggle) {
    // In toggle mode b_ or c_ goes before a_. For a_, a running timer leads to x and an expired
    // one to y: at timer 0.2 with a step of 0.05 a press gives x, at timer 0.03 it gives y. A null
    // x falls through to y.
    if (y != nullptr && pressBC) return Request(y);
    if (timer_ > 0.0f && x != nullptr && pressA) return Request(x);
    if (y != nullptr && pressA) return Request(y);
    return false;
  }
  // In hold mode a_ down asks for z before b_ or c_ can ask for y, and a_ up asks for w. A null
  // state is passed over and the next test is tried.
  if (z != nullptr && pressA) return Request(z);
  if (y != nullptr && pressBC) return Request(y);
  if (w != nullptr && releasedA) return Request(w);
  return false;
}

// --- CockpitFocusPanelActivity ------------------------------------------------------

const UpdatePassInvoker& CockpitFocusPanelActivity::PassKey() {
  static const UpdatePass<CockpitFocusPanelActivity, &CockpitFocusPanelActivity::slot_, float,
                          &CockpitFocusPanelActivity::Update>
      key;
  return key;
}

CockpitFocusPanelActivity::CockpitFocusPanelActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      ui_(FindFace<IUserInterface>(owner)),
      input_(FindFace<IInputManager>(owner)),
      options_(FindFace<IControlBindings>(owner)),
      suspension_(FindFace<IInputSuspension>(owner)),
      status_(FindFace<IShipStatus>(owner)),
      headlook_(FindFace<HeadlookState>(owner)),
      cockpit_(FindFace<ICockpitUI>(owner)) {}

CockpitFocusPanelActivity::~CockpitFocusPanelActivity() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Gives back the cursor request and control group if the activity is destroyed while they are
  // held.
  SetUiMouse(false);
}

// Reads five parameters in a row. The zones start at 0, 6 and 12, and the sixth of each group (5,
// 11 and 17) is the focus index that Update writes; 18 is the travel limit shared by the zones.
CockpitFocusPanelActivity::FocusZone CockpitFocusPanelActivity::Zone(uint32_t firstParam) const {
  FocusZone zone;
  zone.pitchMin = ParamFloat(firstParam);
  zone.pitchMax = ParamFloat(firstParam + 1);
  zone.yawMin = ParamFloat(firstParam + 2);
  zone.yawMax = ParamFloat(firstParam + 3);
  zone.mode = static_cast<int32_t>(Param(firstParam + 4));
  return zone;
}

bool CockpitFocusPanelActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // Without a user interface there is no screen to prepare, so nothing is waited for.
  if (ui_ == nullptr) return true;
  oStringA reason;
  if (ui_->PrepareScreen(&reason)) return true;
  reporter.AddReason(reason);
  return false;
}

void CockpitFocusPanelActivity::Start() {
  static const char* const kNames[kPanelCount] = {"ExternalDataPanel", "InternalDataPanel", "ServicesPanel",
                                                  "CommsPanel"};
  // The names have to be set before FindRequests, which looks the panels up by them.
  for (uint32_t i = 0; i < kPanelCount; ++i) names_[i] = oSymbol(oStringA(kNames[i]));
  CockpitPanel* requests[kPanelCount];
  FindRequests(requests);
  if (const auto* spots = FindFace<ICockpitHotspots>(Owner())) {
    for (uint32_t i = 0; i < ICockpitHotspots::kHotspotCount; ++i) hotspots_[i] = spots->GetHotspot(i);
  }
  if (input_ != nullptr) headlookControl_ = input_->GetControl(kHeadlookControl);
  // Latches a zone whose panel already has focus at the start. While latched the panel is kept
  // clear, so it takes a look away and back to open it again. Zones of other modes do not latch.
  const auto latched = [](const FocusZone& zone, const CockpitPanel* request) {
    return zone.mode == 0 && request != nullptr && request->focusIndex >= 0;
  };
  externalLatched_ = latched(Zone(0), requests[kExternal]);
  internalLatched_ = latched(Zone(6), requests[kInternal]);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

// Looks the panels up anew on each call and holds no pointer between frames. Without a cockpit all
// entries are null, which Clear, Release and the focus helper accept.
void CockpitFocusPanelActivity::FindRequests(CockpitPanel* out[kPanelCount]) const {
  for (uint32_t i = 0; i < kPanelCount; ++i) out[i] = cockpit_ != nullptr ? cockpit_->FindPanel(names_[i]) : nullptr;
}

void CockpitFocusPanelActivity::Stop() {
  CockpitPanel* requests[kPanelCount];
  FindRequests(requests);
  headlookControl_.Reset();
  // The external and internal panels are hidden; services and comms lose only their focus and go
  // on showing.
  cockpit_focus::Clear(requests[kExternal]);
  cockpit_focus::Clear(requests[kInternal]);
  cockpit_focus::Release(requests[kServices]);
  cockpit_focus::Release(requests[kComms]);
  if (status_ != nullptr) status_->SetServicesFocus(false);
  // The reference and its flag are reset together. A flag left true would make the next run's
  // Update see no change and never request the group.
  interfaceSet_.Reset();
  interfaceOn_ = false;
  SetUiMouse(false);
  for (auto& spot : hotspots_) spot.reset();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

bool CockpitFocusPanelActivity::HeadInZone(const FocusZone& zone, const CockpitPanel* request) const {
  // Mode 2 is always in the zone and modes other than 0 and 2 never are. Only mode 0 looks at the
  // head, with the limits included.
  if (zone.mode == 2) return true;
  if (zone.mode != 0 || headlook_ == nullptr) return false;
  const float yaw = headlook_->lastYaw;
  const float pitch = headlook_->lastPitch;
  if (yaw < zone.yawMin || yaw > zone.yawMax || pitch < zone.pitchMin || pitch > zone.pitchMax) return false;
  // A held focus survives the travel.
  return headlook_->angularTravel <= ParamFloat(18) || (request != nullptr && request->focusIndex >= 0);
}

void CockpitFocusPanelActivity::SetUiMouse(bool on) {
  uiMouseOn_ = on;
  if (on) {
    if (input_ != nullptr) uiMouseSet_ = input_->RequestGroupEnabled(kUiMouseSet, 0);
    // Releases the earlier holder before asking again, so requests and releases stay paired.
    if (uiMouseHolder_ != nullptr) uiMouseHolder_->ReleaseMouseCursor();
    // Remembers who was asked for the cursor, so that the release goes to the same object.
    uiMouseHolder_ = ui_;
    if (uiMouseHolder_ != nullptr) uiMouseHolder_->RequestMouseCursor();
    return;
  }
  uiMouseSet_.Reset();
  if (uiMouseHolder_ != nullptr) uiMouseHolder_->ReleaseMouseCursor();
  uiMouseHolder_ = nullptr;
}

bool CockpitFocusPanelActivity::Update(float) {
  // Both early returns leave panels, control groups and cursor exactly as the last full update set
  // them.
  if (cockpit_ != nullptr && cockpit_->GetDisplayMode() == kSuspendedMode) return false;
  if (suspension_ != nullptr && suspension_->IsInputSuspended()) return false;
  CockpitPanel* requests[kPanelCount];
  FindRequests(requests);
  const FocusZone external = Zone(0), internal = Zone(6), comms = Zone(12);
  bool internalHit, externalHit, commsHit;
  // The hotspots are used only when all three exist and the first is tracking; otherwise the head
  // angles decide. Both ways treat the modes alike: 0 is measured, 2 is always hit, others never.
  if (hotspots_[0] && hotspots_[1] && hotspots_[2] && hotspots_[0]->tracking) {
    const auto hit = [this](const FocusZone& zone, uint32_t spot) {
      return zone.mode == 0 ? hotspots_[spot]->hit : zone.mode == 2;
    };
    externalHit = hit(external, 0);
    internalHit = hit(internal, 1);
    commsHit = hit(comms, 2);
  } else {
    externalHit = HeadInZone(external, requests[kExternal]);
    internalHit = HeadInZone(internal, requests[kInternal]);
    commsHit = HeadInZone(comms, requests[kComms]);
  }
  // Has to come before the services test: suppressed services turn a comms hit off, and that can
  // make services the candidate.
  commsHit = commsHit && !(status_ != nullptr && status_->IsServicesSuppressed());
  bool servicesCandidate = false, servicesSuppressed = false;
  // Services take the focus only when none of the three zones is hit and the status says they are
  // available.
  if (!internalHit && !externalHit && !commsHit && status_ != nullptr &&
      status_->GetStatusState() == IShipStatus::kServicesAvailable) {
    servicesCandidate = true;
    servicesSuppressed = status_->IsServicesSuppressed();
  }
  // A latch can only fall here. If the panel was focused at the start and the zone stays hit, it
  // remains latched; the first frame without a hit frees it, and the next hit gives focus.
  externalLatched_ = externalLatched_ && externalHit;
  internalLatched_ = internalLatched_ && internalHit;

  const auto focus = [](CockpitPanel* request, int32_t value) {
    if (request == nullptr) return;
    request->shown[0] = true;
    request->focusIndex = value;
  };
  // A latched zone takes the clearing branch even though it is hit.
  if (!internalLatched_ && internalHit) {
    focus(requests[kInternal], static_cast<int32_t>(Param(11)));
  } else {
    cockpit_focus::Clear(requests[kInternal]);
  }
  if (!externalLatched_ && externalHit) {
    focus(requests[kExternal], static_cast<int32_t>(Param(5)));
  } else {
    cockpit_focus::Clear(requests[kExternal]);
  }
  if (commsHit) {
    focus(requests[kComms], static_cast<int32_t>(Param(17)));
  } else {
    cockpit_focus::Release(requests[kComms]);
  }
  // Tested first because a suppressed state also sets servicesCandidate. Here the panel loses its
  // focus and the ship status is told that services have it instead.
  if (servicesSuppressed) {
    cockpit_focus::Release(requests[kServices]);
    if (status_ != nullptr) status_->SetServicesFocus(true);
  } else if (servicesCandidate) {
    focus(requests[kServices], 0);
    if (status_ != nullptr) status_->SetServicesFocus(false);
  } else {
    cockpit_focus::Release(requests[kServices]);
    if (status_ != nullptr) status_->SetServicesFocus(false);
  }

  const bool windowFocus = cockpit_focus::Display(Owner())->HasFocus();
  // A comms hit alone does not switch the interface controls on, and neither does a hit while the
  // window lacks focus.
  const bool interfaceOn = windowFocus && (externalHit || internalHit || servicesCandidate);
  // The group is requested on the change only; the held reference keeps it enabled in between.
  if (interfaceOn != interfaceOn_) {
    interfaceOn_ = interfaceOn;
    if (interfaceOn && input_ != nullptr) {
      interfaceSet_ = input_->RequestGroupEnabled(kInterfaceSet, 0);
    } else {
      interfaceSet_.Reset();
    }
  }
  const bool headlookHeld =
      options_ != nullptr && options_->GetBoolByKind(kHeadlookOption) && ControlHeld(headlookControl_);
  // The mouse is for suppressed services only, and a held headlook control takes it away when that
  // option is on.
  const bool mouseOn = windowFocus && servicesSuppressed && !headlookHeld;
  if (mouseOn != uiMouseOn_) SetUiMouse(mouseOn);
  return false;
}

// --- CockpitHeadlookActivity --------------------------------------------------------

const UpdatePassInvoker& CockpitHeadlookActivity::PassKey() {
  static const UpdatePass<CockpitHeadlookActivity, &CockpitHeadlookActivity::slot_, float,
                          &CockpitHeadlookActivity::Update>
      key;
  return key;
}

CockpitHeadlookActivity::CockpitHeadlookActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), input_(FindFace<IInputManager>(owner)) {}

CockpitHeadlookActivity::~CockpitHeadlookActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void CockpitHeadlookActivity::Start() {
  if (input_ != nullptr) {
    active_ = input_->GetControl("HeadLookActive");
    preventToggle_ = input_->GetControl("PreventHeadlookToggle");
  }
  // Runs one update by hand so that a control already held takes effect at once. The controls must
  // be fetched before it.
  Update(0.0f);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void CockpitHeadlookActivity::Stop() {
  cameraSet_.Reset();
  processingSet_.Reset();
  // Cleared along with the references, so that a restart sees a change and requests the groups
  // again.
  cameraOn_ = processingOn_ = false;
  active_.Reset();
  preventToggle_.Reset();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

bool CockpitHeadlookActivity::Update(float) {
  const bool looking = ControlHeld(active_);
  // Only the low byte of parameter 0 counts: 0x01 allows the camera, 0x100 does not. The camera
  // group also needs window focus, while the processing group follows the control alone.
  const bool camera = (Param(0) & 0xFFu) != 0 && cockpit_focus::Display(Owner())->HasFocus() && looking;
  // Acts on changes only. The flag follows the wish even without an input manager, so it can be
  // true while no group is held.
  const auto follow = [this](ControlGroupRequestRef& set, bool& held, const char* name, bool on) {
    if (on == held) return;
    held = on;
    if (on && input_ != nullptr) {
      set = input_->RequestGroupEnabled(name, 0);
    } else {
      set.Reset();
    }
  };
  follow(processingSet_, processingOn_, kProcessingSet, looking);
  follow(cameraSet_, cameraOn_, kCameraSet, camera);
  return false;
}

// --- CockpitShowPanelActivity -------------------------------------------------------

const UpdatePassInvoker& CockpitShowPanelActivity::PassKey() {
  static const UpdatePass<CockpitShowPanelActivity, &CockpitShowPanelActivity::slot_, float,
                          &CockpitShowPanelActivity::Update>
      key;
  return key;
}

CockpitShowPanelActivity::CockpitShowPanelActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      status_(FindFace<IShipStatus>(owner)),
      modules_(FindFace<IModuleProvider>(owner)),
      supercruise_(FindFace<ISupercruise>(owner)),
      cockpit_(FindFace<ICockpitUI>(owner)) {}

CockpitShowPanelActivity::~CockpitShowPanelActivity() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Balances BeginShow when the activity is destroyed without a Stop; after Stop showing_ is false
  // and EndShow is not called twice.
  if (showing_ && cockpit_ != nullptr) cockpit_->EndShow();
}

void CockpitShowPanelActivity::Start() {
  // Positions matter: UpdateScoopGauge reads index 1, and Update reads 0 and 2.
  names_[0] = oSymbol(oStringA("ServicesPanel"));
  names_[1] = oSymbol(oStringA("FuelScoopGauge"));
  names_[2] = oSymbol(oStringA("Interdiction"));
  if (cockpit_ != nullptr) cockpit_->BeginShow();
  showing_ = true;
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void CockpitShowPanelActivity::Stop() {
  if (showing_ && cockpit_ != nullptr) cockpit_->EndShow();
  showing_ = false;
  // Goes through Request, so panels that no longer exist are passed over.
  for (const oSymbol& name : names_) cockpit_focus::Clear(Request(name));
  if (status_ != nullptr) status_->SetPanelsVisible(false);
  scoop_ = GameObjectHandle();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

CockpitPanel* CockpitShowPanelActivity::Request(const oSymbol& name) const {
  return cockpit_ != nullptr ? cockpit_->FindPanel(name) : nullptr;
}

void CockpitShowPanelActivity::UpdateScoopGauge() {
  CockpitPanel* gauge = Request(names_[1]);
  // The scoop found earlier is reused while it lives, which saves the scan over the modules. A
  // scoop that is live but inactive clears the gauge.
  if (scoop_.IsLive()) {
    const IFuelScoop* scoop = scoop_.GetInterfacePlain<IFuelScoop>();
    if (scoop != nullptr && scoop->IsActive()) {
      if (gauge != nullptr) gauge->shown[0] = true;
    } else {
      cockpit_focus::Clear(gauge);
    }
    return;
  }
  // Drops a dead handle before searching, so that an unsuccessful search leaves no stale one.
  scoop_ = GameObjectHandle();
  if (modules_ != nullptr) {
    const int32_t last = modules_->GetLastModuleIndex();
    // The last index is included, and a last index below the first means no modules.
    for (int32_t i = modules_->GetFirstModuleIndex(); i <= last; ++i) {
      GameObjectHandle module = modules_->GetModuleHandle(i);
      if (module.IsLive() && module.GetInterfacePlain<IFuelScoop>() != nullptr) {
        // The first live module with a scoop is taken. The gauge is left alone this frame and is
        // set from the scoop's activity on the next.
        scoop_ = module;
        return;
      }
    }
  }
  if (gauge != nullptr && (gauge->shown[0] || gauge->shown[1])) cockpit_focus::Clear(gauge);
}

bool CockpitShowPanelActivity::Update(float) {
  CockpitPanel* services = Request(names_[0]);
  CockpitPanel* interdiction = Request(names_[2]);
  // Repeated on each frame, while Stop sets it to false once.
  if (status_ != nullptr) status_->SetPanelsVisible(true);
  if (status_ != nullptr && status_->GetStatusState() == IShipStatus::kServicesAvailable) {
    if (services != nullptr) services->shown[0] = true;
  } else {
    cockpit_focus::Clear(services);
  }
  UpdateScoopGauge();
  // Needs both conditions: an interdiction flag outside supercruise does not show the panel.
  if (supercruise_ != nullptr && supercruise_->IsSupercruising() && supercruise_->IsInterdicted()) {
    if (interdiction != nullptr) interdiction->shown[0] = true;
  } else {
    cockpit_focus::Clear(interdiction);
  }
  return false;
}

// --- CockpitStateMotivator ----------------------------------------------------------

const UpdatePassInvoker& CockpitStateMotivator::PassKey() {
  static const UpdatePass<CockpitStateMotivator, &CockpitStateMotivator::slot_, float, &CockpitStateMotivator::Update>
      key;
  return key;
}

CockpitStateMotivator::CockpitStateMotivator(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      flow_(FindFace<IMainGameFlow>(owner)),
      cockpit_(FindFace<ICockpitUI>(owner)),
      machine_(FindFace<ICodeStateMachine>(owner)) {
  // Parameter 0 is the pair table, 1 its count and 2 the state for a paused game.
  pairCount_ = Param(1);
  pairs_ = DataTable<Pair>(Param(0), pairCount_);
  badData_ = pairCount_ != 0 && pairs_ == nullptr;
  // A count of 0 keeps the loop in Update away from the null table.
  if (badData_) pairCount_ = 0;
}

CockpitStateMotivator::~CockpitStateMotivator() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool CockpitStateMotivator::IsReadyToStart(ReadinessReporter& reporter) {
  if (!badData_) return true;
  reporter.AddReasonText(kBadFocusPairs);
  return false;
}

void CockpitStateMotivator::Start() { SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey()); }

void CockpitStateMotivator::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

// Asks for the state that matches the cockpit's display mode, repeating the request on each frame
// for as long as the mode lasts.
bool CockpitStateMotivator::Update(float) {
  if (machine_ == nullptr) return false;
  if (cockpit_ != nullptr) {
    const int32_t mode = cockpit_->GetDisplayMode();
    for (uint32_t i = 0; i < pairCount_; ++i) {
      // The loop does not stop at a match: if pairs 0 and 2 both name the current mode, pair 2
      // makes the last request.
      if (pairs_[i].mode == mode) machine_->SetTargetState(StateAtSlot(pairs_[i].state));
    }
  }
  const StateRecord* fallback = ParamState(2);
  // Comes after the pairs so that a paused game has the final word. It works without a cockpit
  // too.
  if (fallback != nullptr && flow_ != nullptr && flow_->IsPaused()) machine_->SetTargetState(fallback);
  return false;
}

// --- CockpitActivateStationServicesActivity ------------------------------------------

CockpitActivateStationServicesActivity::CockpitActivateStationServicesActivity(IActivityOwner* owner,
                                                                               const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), status_(FindFace<IShipStatus>(owner)) {}

void CockpitActivateStationServicesActivity::Start() {
  // Acts once at the start and needs no frame pass.
  if (status_ != nullptr) status_->ActivateStationServices(0);
}

// --- TrapMouse ----------------------------------------------------------------------

const UpdatePassInvoker& TrapMouse::PassKey() {
  static const UpdatePass<TrapMouse, &TrapMouse::slot_, float, &TrapMouse::Update> key;
  return key;
}

TrapMouse::TrapMouse(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), input_(FindFace<IInputManager>(owner)) {}

TrapMouse::~TrapMouse() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool TrapMouse::IsReadyToStart(ReadinessReporter& reporter) {
  // Parameter 2 is the control name, and 0 is allowed: the trap then depends on the window mode
  // alone.
  if (FocusNameSound(*this, Param(2))) return true;
  reporter.AddReasonText(kBadFocusControl);
  return false;
}

void TrapMouse::Start() {
  trap_ = BindNamed(input_, *this, Param(2));
  // Parameter 1 picks the list in the frame hub. The slot is moved there before it is subscribed.
  SubscriberSlot::MoveToList(slot_, gFrameUpdateHub, PassKey(), static_cast<int32_t>(Param(1)));
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void TrapMouse::Stop() {
  trap_.Reset();
  // Null window and rectangle stand for no clipping, so the cursor is free once the activity
  // stops.
  ClipCursorToRect(nullptr, nullptr);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

bool TrapMouse::Update(float) {
  WindowSystem* windows = WindowSystem::Get();
  if (windows == nullptr) return false;
  const IGameWindow* display = cockpit_focus::Display(Owner());
  const uint32_t flags = Param(0);
  const bool fullWindow = display->GetWindowMode() == IGameWindow::kFullWindow;
  // Either the held control or a full window with the matching flag asks for the trap.
  if (ControlHeld(trap_) || (fullWindow && (flags & kTrapInFullWindow) != 0)) {
    // Leaves the clip as it is while the game lacks focus, neither setting nor lifting it.
    if (!display->HasFocus() || !WindowSystem::HasActiveWindow()) return false;
    oWindow* window = display->GetWindow();
    if (window == nullptr) return false;
    // The clip is applied again on each frame the trap holds, so it follows the window and the
    // flag chooses between its centre and its whole area.
    if ((flags & kTrapToCentre) != 0) {
      windows->ClipCursorToCentre(window);
    } else {
      ClipCursorToRect(window, nullptr);
    }
    return false;
  }
  // Reached only when no trap is asked for, so letting go of the control frees the cursor on the
  // next update.
  ClipCursorToRect(nullptr, nullptr);
  return false;
}
