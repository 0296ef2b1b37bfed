/*
 * Runs one ship's docking as a state machine, from finding a bay and asking for a pad through
 * landing, hangar moves and launch until the station is forgotten again. Update drives it: it
 * samples the station atmosphere and, with local authority, steps the current state, while the
 * request callbacks only store a reply that a later step reads. The replicated members carry the
 * result to other copies, which adopt it in OnVariablesReceived. A second pass switches the
 * lighting and exchanges atmosphereState_ with Update. The readiness phases at the end obtain a
 * pad for a ship that starts in the hangar.
 */
#include "game/ship/flight/ship_docking_component.h"

#include <cmath>
#include <cstring>

#include <cinttypes>
#include <limits>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/objects/weighted_event_table.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/docking_offences.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/game_session_notice.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/landing_gear.h"
#include "game/interfaces/late_global_hub.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/lighting_location.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/parent_link.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/station.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/text_chat.h"
#include "game/interfaces/traffic_monitor.h"

// These flags are shared by all ships, and exchange(true) returns false to the first caller alone,
// so each kind of report is logged once per process however many ships run into it.
std::atomic<bool> ShipDockingComponent::gShortSettingsReported{false};
std::atomic<bool> ShipDockingComponent::gDeadStationReported{false};
std::atomic<bool> ShipDockingComponent::gBadStateReported{false};

// Each pass has its own slot and hub, so the lighting pass can be subscribed and dropped without
// touching the main update.
const UpdatePass<ShipDockingComponent, &ShipDockingComponent::slot_, float, &ShipDockingComponent::Update>
    ShipDockingComponent::kPass;
const UpdatePass<ShipDockingComponent, &ShipDockingComponent::atmosphereSlot_, float,
                 &ShipDockingComponent::UpdateStationAtmosphere>
    ShipDockingComponent::kAtmospherePass;

namespace {

// The stealth mode does nothing at all; touchdown selects the combat mode.
constexpr int32_t kStealthMode = 4;
constexpr int32_t kTouchdownMode = 2;
// The audio's global parameter of the station atmosphere around the ship.
constexpr const char* kAtmosphereParameter = "atmosphere";
// Pad commands, as the pads' hangar states.
constexpr uint8_t kPadRest = 0;
// GetHangarStatus is compared with this same value in ReadinessPhase2, so the number serves both
// as a command and as a reported status.
constexpr uint8_t kPadLower = 1;
constexpr uint8_t kPadRaise = 2;
// The control block's hangar request byte.
constexpr uint8_t kHangarLaunch = 2;
// The request bytes are numbered differently from the pad commands: raising is 3 here but 2 for a
// pad, and lowering is 4 here but 1 for a pad. StepDockedStates translates between them; the byte
// must not be handed to a pad directly.
constexpr uint8_t kHangarRaise = 3;
constexpr uint8_t kHangarLower = 4;
// Launch leaves the mode of travel.
constexpr int32_t kLaunchMode = 0;
// Shortest time between repeated commands to a pad that has not followed yet, counted down in
// padTimer_.
constexpr float kPadCommandInterval = 5.0f;
constexpr float kLaunchTime = 300.0f;
constexpr float kDepartureTime = 10.0f;
// Telemetry of the local player's docking and launch.
constexpr uint32_t kDockedEventCode = 706174791u;
constexpr uint32_t kLaunchedEventCode = 462747818u;

// Clears the fourth lane, so lengths and differences built from the result depend on x, y and z
// alone.
oVector4 Row3(const oVector4& v) { return oVector4(v.Lane(0), v.Lane(1), v.Lane(2), 0.0f); }

// The inverse of a rigid frame: rows transposed, position rotated back.
oMatrix44 RigidInverse(const oMatrix44& m) {
  // Holds only for a rotation with a translation: a transposed matrix is the inverse only while
  // its rows are orthonormal, so a scaled frame must not be passed in.
  oMatrix44 r;
  static_cast<oMatrix33&>(r) = m.Transposed();
  const oVector4 p = m.translation;
  // Each lane is minus the position's projection on one axis of the frame. With an unrotated frame
  // at (3, 0, 0) this gives (-3, 0, 0), so multiplying the frame by its inverse lands back on the
  // origin.
  r.translation = oVector4(-Dot3f(p, Row3(m.rows[0])), -Dot3f(p, Row3(m.rows[1])), -Dot3f(p, Row3(m.rows[2])), 1.0f);
  return r;
}

}  // namespace

// Sets the raw and the smoothed value together, so a ship that starts docked has the full value at
// once instead of fading up to it.
void DockingAtmosphereTracker::Init(bool docked) {
  const float value = docked ? 1.0f : 0.0f;
  sample = oVector4(value, value, value, value);
  smoothed = sample;
}

// The raw density is either 0 or 1: 1 when the ship's position lies inside the interior of the
// station's nearest bay, 0 otherwise, which includes a station without a docking interface or
// without a bay.
void DockingAtmosphereTracker::Sample(const GameObjectHandle& station, const oMatrix44& ship) {
  float density = 0.0f;
  if (const IStationDocking* docking = station.GetInterface<IStationDocking>()) {
    const IDockingBay* bay = docking->FindNearestBay(ship).GetInterface<IDockingBay>();
    if (bay != nullptr && bay->IsInsideInterior(ship.translation)) density = 1.0f;
  }
  sample = oVector4(density, density, density, density);
  // Closes a tenth of the remaining gap per call, not per unit of time. Going from 0 towards 1 the
  // value runs 0.1, 0.19, 0.271, so the speed of the fade depends on how often Sample is called.
  smoothed = smoothed + (sample - smoothed) * 0.1f;
}

// Only names and resolves the two hubs through the owner's parents; the slots are subscribed
// later, in OnActivated and OnSecondaryOn. Without an owner the hubs stay unresolved.
ShipDockingComponent::ShipDockingComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  atmosphereSlot_.hub = ServiceRef(InterfaceIdFor<LateGlobalHub>());
  if (owner != nullptr) {
    owner->ResolveInParents(slot_.hub);
    owner->ResolveInParents(atmosphereSlot_.hub);
  }
}

void ShipDockingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipDocking>(registry, this, clearing);
}

// Members are registered by address, and GatherChangesAsAuthority marks the same six addresses as
// changed. The two lists have to be kept in step when a replicated member is added or removed.
void ShipDockingComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&station_));
  dispatcher.AddVariable(MakeReplicatedVariable(&replicatedState_));
  dispatcher.AddVariable(MakeReplicatedVariable(&bay_));
  dispatcher.AddVariable(MakeReplicatedVariable(&padNumber_));
  dispatcher.AddVariable(&replicatedTimeLeft_);
  dispatcher.AddVariable(MakeReplicatedVariable(&inAtmosphere_));
  // Receives on the authority what SetRemoteByte sends from another copy. The handler captures
  // this component, so it writes straight into the member.
  remoteByteMethod_ = dispatcher.AddRemoteHandler<uint8_t>(
      1, kRouteAuthority, std::function<void(const uint8_t&)>([this](const uint8_t& v) { remoteByte_ = v; }));
}

void ShipDockingComponent::GatherChangesAsAuthority() {
  // The update works on state_ and dockingTimeLeft_; their replicated twins are refreshed only
  // here, so the values sent are those of the moment of gathering. All six members are marked on
  // each call, whether they changed or not.
  replicatedState_ = state_;
  replicatedTimeLeft_ = dockingTimeLeft_;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    for (void* member : {static_cast<void*>(&station_), static_cast<void*>(&replicatedState_),
                         static_cast<void*>(&bay_), static_cast<void*>(&padNumber_),
                         static_cast<void*>(&replicatedTimeLeft_), static_cast<void*>(&inAtmosphere_)}) {
      dispatcher->MarkChanged(member);
    }
  }
}

void ShipDockingComponent::OnVariablesReceived() {
  bayCopy_ = bay_;
  // The received number is checked against the ends of the enumeration before it becomes state_,
  // because the range tests and the switch rely on a known state. A value outside leaves the
  // current state standing and is logged once.
  if (replicatedState_ >= DockingState_Idle && replicatedState_ <= DockingState_Departing) {
    state_ = replicatedState_;
  } else if (!gBadStateReported.exchange(true)) {
    ObjectLogFormat(1, "%s: received docking state %d is none of 0-10; ignored", kClassName,
                    static_cast<int>(replicatedState_));
  }
  // A NaN or infinite time becomes -1, the same value ForgetStation uses when no countdown is
  // running.
  dockingTimeLeft_ = std::isfinite(replicatedTimeLeft_) ? replicatedTimeLeft_ : -1.0f;
  // The tracker is reset only when the authority disagrees about being inside or outside. While
  // both agree, the local smoothing goes on undisturbed.
  if (inAtmosphere_ != (atmosphere_.Density() > 0.0f)) atmosphere_.Init(inAtmosphere_);
}

// A reply that came in later would still write reply_ and padNumber_ on a copy that no longer
// steps the docking, so the callback is cut here.
void ShipDockingComponent::OnAuthorityLost() { ReleaseRequest(); }

void ShipDockingComponent::OnAttached() {
  // A longer block is accepted and its tail ignored. A missing or shorter one is not copied at
  // all, so settings_ never holds a partly read mixture.
  const bool fits = Data() != nullptr && DataBytes() >= sizeof(DockingSettings);
  if (fits) {
    std::memcpy(&settings_, Data(), sizeof settings_);
  } else if (!gShortSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than %u; the ship cannot dock", kClassName,
                    DataBytes(), static_cast<unsigned>(sizeof(DockingSettings)));
  }
  // A bay that is already known before attaching is carried into bayCopy_, because GetPad and
  // GetDockingBay read the copy and not bay_.
  if (bay_.IsSet()) bayCopy_ = bay_;
  // Depends on the order of the enumerators: a state inserted between these two would count as
  // docked here and in the same range test in GetDockingMode.
  const bool docked = state_ >= DockingState_Docked && state_ <= DockingState_InHangar;
  IShipControl* control = Control();
  // A ship made docked has its cargo hatch open.
  if (control != nullptr) control->cargoBayDoorsOpen = docked;
  // A ship that starts docked counts as already reminded about its landing gear.
  landingGearWarned_ = docked;
  atmosphere_.Init(docked);
  if (docked) {
    // State 1 asks the atmosphere pass to take over the station's lighting on its next run.
    atmosphereState_ = 1;
    inAtmosphere_ = true;
  }
  if (control != nullptr && control->IsFlownByLocalPlayer()) PublishAtmosphere();
}

void ShipDockingComponent::OnActivated() {
  dockingNode_ = nullptr;
  if (settings_.dockingNode != 0) {
    if (const IKinematicRig* rig = LookupInterface<IKinematicRig>()) {
      dockingNode_ = rig->GetNodeBinding(settings_.dockingNode);
      // A binding without a part world is dropped, and GetReferenceTransform then falls back to
      // the ship's own transform, just as for a ship with no docking node configured.
      if (dockingNode_ != nullptr && dockingNode_->partWorld == nullptr) dockingNode_ = nullptr;
    }
  }
  oMatrix44 reference;
  GetReferenceTransform(&reference);
  // Stores the ship's frame as seen from its docking reference, which GetDockedTransform later
  // multiplies back in. Without a docking node the reference is the ship itself and the product is
  // the identity.
  nodeOffset_ = RowProduct(ShipTransform(), RigidInverse(reference));
  if (IsLanded() && GetOwnerHandle().HasLocalAuthority()) {
    if (IOperationMode* mode = LookupInterface<IOperationMode>()) mode->SelectMode(kTouchdownMode);
  }
  welcomeRequest_ = false;
  idleRequest_ = false;
  stationLightA_ = false;
  stationLightB_ = false;
  // Subscribed last, so the first Update already finds the docking node and its offset in place.
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void ShipDockingComponent::OnDeactivated() {
  // Leaves the hub first, so no further update can send a new request after the current one is
  // released below.
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  ReleaseRequest();
  const IShipControl* control = Control();
  if (control == nullptr || !control->IsFlownByLocalPlayer()) return;
  // The player's ship is gone: no station atmosphere around the player.
  if (IAudioConditionData* conditions = LookupInterface<IAudioConditionData>()) {
    conditions->SetAtmosphereRtpcValue(oVector4::Zero());
  }
}

void ShipDockingComponent::OnSecondaryOn() { SubscriberSlot::SubscribeLocal(atmosphereSlot_, kAtmospherePass); }

void ShipDockingComponent::OnSecondaryOff() { SubscriberSlot::UnsubscribeLocal(atmosphereSlot_, kAtmospherePass); }

bool ShipDockingComponent::UpdateStationAtmosphere(float) {
  // The state runs 0 outside, 1 entered, 2 station lighting applied, 3 left, then 0 again. Update
  // writes 1 and 3 as requests, and this pass answers them with 2 and 0; in states 0 and 2 there
  // is nothing to do.
  const int32_t state = atmosphereState_.load();
  if (state != 1 && state != 3) return false;
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (state == 1) {
    const ILightingLocation* lighting =
        station_.IsGoingLiveOrLater() ? station_.GetInterface<ILightingLocation>() : nullptr;
    // If the rig or the station's lighting is missing, nothing is applied, yet the state still
    // advances below, so the switch is tried once per entry and not on every run.
    if (rig != nullptr && lighting != nullptr) rig->SetLightingEnvironment(lighting->GetLightingLocation());
    // The main update may have seen the ship leave meanwhile: that stays.
    int32_t entered = 1;
    atmosphereState_.compare_exchange_strong(entered, 2);
    return false;
  }
  const ILightingLocation* own = LookupInterface<ILightingLocation>();
  if (rig != nullptr && own != nullptr) rig->SetLightingEnvironment(own->GetLightingLocation());
  int32_t left = 3;
  // The same guard for leaving: if the main update has set the state back to 1 in the meantime,
  // the exchange fails, the 1 survives and the next run applies the station's lighting.
  atmosphereState_.compare_exchange_strong(left, 0);
  return false;
}

IShipControl* ShipDockingComponent::Control() const { return LookupInterface<IShipControl>(); }
ILocation* ShipDockingComponent::Location() const { return LookupInterface<ILocation>(); }

oMatrix44 ShipDockingComponent::ShipTransform() const {
  // Without a location the identity is returned, so callers measure from the world origin instead
  // of having to handle a failure.
  oMatrix44 m = oMatrix44::Identity();
  if (const ILocation* location = Location()) location->GetTransform(&m);
  return m;
}

void ShipDockingComponent::Say(const GameObjectHandle& from, const oStringA& text) const {
  if (ITextChat* chat = LookupInterface<ITextChat>())
    chat->Deliver(from, kStationMessageKind, text, GameObjectHandle());
}

void ShipDockingComponent::ShowMessage(int32_t kind, const oStringA& text) const {
  if (ICockpitMessages* messages = LookupInterface<ICockpitMessages>()) messages->ShowMessage(kind, text);
}

void ShipDockingComponent::PlayDeniedCue() const {
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->ReportDockingDenied(0);
}

// --- Queries -----------------------------------------------------------------

bool ShipDockingComponent::HasPadAssignment() const {
  // An assignment needs all three parts. ForgetStation clears them together, while a pad number
  // alone can be left without a live bay.
  return station_.IsFullyLive() && bay_.IsFullyLive() && padNumber_ != LaunchBayRequest::kNoPad;
}

// Looks the pad up on each call from bayCopy_ and padNumber_. It is null whenever the bay has no
// ILaunchBay interface, for example after ForgetStation, so callers test the result before use.
ILaunchPad* ShipDockingComponent::GetPad() const {
  const ILaunchBay* bay = bayCopy_.GetInterface<ILaunchBay>();
  return bay != nullptr ? bay->GetPad(padNumber_) : nullptr;
}

IDockingBay* ShipDockingComponent::GetDockingBay() const { return bayCopy_.GetInterface<IDockingBay>(); }

int32_t ShipDockingComponent::GetPadState() const {
  const ILaunchPad* pad = GetPad();
  // Without a pad the answer is 3, a number that none of the pad commands 0 to 2 uses.
  return pad != nullptr ? pad->GetHangarStatus() : 3;
}

uint64_t ShipDockingComponent::GetStationId() const { return station_.IsFullyLive() ? station_.GetId() : 0u; }

// Tests only the bay of the ship's own docking, so it is false for a ship flying inside a station
// it has no docking with. IsInsideAnyStation searches for the nearest bay instead.
bool ShipDockingComponent::IsInsideStation() const {
  if (!station_.IsSet()) return false;
  const IDockingBay* bay = bay_.GetInterface<IDockingBay>();
  return bay != nullptr && bay->IsInsideInterior(ShipTransform().translation);
}

bool ShipDockingComponent::IsInsideAnyStation() const {
  GameObjectHandle station;
  GameObjectHandle bayHandle;
  FindNearestStation(&station, &bayHandle);
  if (!bayHandle.IsSet()) return false;
  // Ships in the hangar count as inside without a position test, provided the search found a bay
  // at all.
  if (state_ == DockingState_SpawnedDocked || state_ == DockingState_InHangar) return true;
  const IDockingBay* bay = bayHandle.GetInterface<IDockingBay>();
  return bay != nullptr && bay->IsInsideInterior(ShipTransform().translation);
}

bool ShipDockingComponent::FindNearestStation(GameObjectHandle* station, GameObjectHandle* bay) const {
  const oMatrix44 ship = ShipTransform();
  // The search distance is the starting best, so a bay at or beyond it is never chosen. The
  // comparison below is strict, so of two bays at equal distance the first in the list wins.
  float best = docking_rules::kSearchDistance;
  GameObjectHandle bestStation;
  GameObjectHandle bestBay;
  if (const ISpaceLocationAdmin* admin = LookupInterface<ISpaceLocationAdmin>()) {
    std::vector<GameObjectHandle> installations;
    admin->GetInstallations(installations);
    for (const GameObjectHandle& handle : installations) {
      const IStationDocking* docking = handle.GetInterface<IStationDocking>();
      // Installations that do not accept docking are skipped before measuring, so the result can
      // be a farther station that does accept it.
      if (docking == nullptr || !docking->AcceptsDocking()) continue;
      const GameObjectHandle candidate = docking->FindNearestBay(ship);
      const IDockingBay* dockingBay = candidate.GetInterface<IDockingBay>();
      if (dockingBay == nullptr) continue;
      const float d = dockingBay->GetDistanceTo(ship).x();
      if (d < best) {
        best = d;
        bestStation = handle;
        bestBay = candidate;
      }
    }
  }
  // Either output pointer may be null. Outputs that are given are overwritten even when nothing
  // was found, so a caller's earlier station does not linger in its handle.
  if (station != nullptr) *station = bestStation;
  if (bay != nullptr) *bay = bestBay;
  return bestStation.IsSet();
}

void ShipDockingComponent::GetReferenceTransform(oMatrix44* out) const {
  *out = dockingNode_ != nullptr ? KinematicOutputFrame(*dockingNode_) : ShipTransform();
}

void ShipDockingComponent::GetPadPosition(float out[3]) const {
  // This is the position CheckLanding last measured. Update zeroes it at the start of a pass, so
  // zeros can also mean that no pad is being measured.
  out[0] = padSpace_.Lane(0);
  out[1] = padSpace_.Lane(1);
  out[2] = padSpace_.Lane(2);
}

bool ShipDockingComponent::GetApproachTarget(oVector4* position, bool* isPad) const {
  *isPad = false;
  // There is a target only during the approach: first the bay's entrance, then the pad once the
  // ship is in the station atmosphere. isPad tells the caller which of the two it got.
  if (state_ != DockingState_Approaching || !bay_.IsFullyLive()) return false;
  const ILaunchBay* controller = bayCopy_.GetInterface<ILaunchBay>();
  const IDockingBay* bay = bayCopy_.GetInterface<IDockingBay>();
  // A bay without an entrance has nothing to fly through first, so its pad is the target from the
  // start, even from outside.
  if (inAtmosphere_ || (controller != nullptr && !controller->HasEntrance())) {
    const ILaunchPad* pad = controller != nullptr ? controller->GetPad(padNumber_) : nullptr;
    if (pad == nullptr || (bay != nullptr && bay->IsPadWithheld())) return false;
    *position = pad->GetLandingPointWorld().translation;
    *isPad = true;
    return true;
  }
  if (bay == nullptr) return false;
  const GameObjectHandle marker = bay->GetEntranceMarker(ShipTransform());
  const IKinematicRig* rig = marker.GetInterface<IKinematicRig>();
  *position = rig != nullptr ? rig->GetWorldTransform().translation : oVector4::Zero();
  return true;
}

bool ShipDockingComponent::SetRemoteByte(uint8_t value) {
  // The local value follows only a call that was sent, so a failed call leaves remoteByte_ as it
  // was and the caller learns of it from the result.
  const bool sent = remoteByteMethod_ != nullptr && remoteByteMethod_->Call(value);
  if (sent) remoteByte_ = value;
  return sent;
}

// --- Replies -----------------------------------------------------------------

void ShipDockingComponent::OnGranted(const LaunchBayRequest& request) {
  // Only records the answer. The state moves on in StepAwaitingReply, or in ReadinessPhase2 for a
  // ship that is being spawned docked, and both read padNumber_ through GetPad.
  reply_ = DockingReply_Granted;
  padNumber_ = request.GetGrantedPad();
  ObjectLogFormat(1, "Dock Permission Received on pad %d", static_cast<int>(padNumber_));
  if (IDockingComputer* approach = LookupInterface<IDockingComputer>()) approach->OnDockingGranted(station_);
  // GetDockingMode reports mode 2 near the pad only when this flag is set.
  grantNotice_ = true;
}

void ShipDockingComponent::OnRefused(const LaunchBayRequest& request) {
  (void)request;
  reply_ = DockingReply_Denied;
}

void ShipDockingComponent::OnFailed(const LaunchBayRequest& request) {
  (void)request;
  reply_ = DockingReply_TimedOut;
  ObjectLogFormat(1, "Request for docking permission timed out");
}

// --- The update --------------------------------------------------------------

bool ShipDockingComponent::Update(float dt) {
  const IOperationMode* mode = LookupInterface<IOperationMode>();
  if (mode != nullptr && mode->GetMode() == kStealthMode) return false;
  // The landing figures are cleared on each pass and refilled by CheckLanding only while a pad is
  // measured, so figures from an earlier approach do not stay visible.
  landingSpeed_ = 0.0f;
  descentRatio_ = 0.0f;
  padSpace_ = oVector4::Zero();
  nearPad_ = false;
  IShipControl* control = Control();
  // Ships with an AI pilot skip the regular search. Their atmosphere is sampled only while they
  // approach or launch, against the station they are docking with.
  if (control == nullptr || !control->aiPiloted) {
    scanTimer_ -= dt;
    if (scanTimer_ < 0.0f) {
      // The search walks all installations, so it runs about once per unit of scanTimer_, while
      // the density below is sampled on each pass from the station found last.
      FindNearestStation(&nearestStation_, nullptr);
      scanTimer_ = 1.0f;
    }
    if (nearestStation_.IsGoingLiveOrLater()) SampleAtmosphere(nearestStation_);
  }
  if (atmosphere_.Density() > 0.0f) {
    // State 2 is left alone: writing 1 again would make the atmosphere pass set the station's
    // lighting over and over.
    if (atmosphereState_.load() != 2) atmosphereState_ = 1;
  } else if (atmosphereState_.load() != 0) {
    atmosphereState_ = 3;
  }
  inAtmosphere_ = atmosphere_.Density() > 0.0f;
  if (control != nullptr && control->IsFlownByLocalPlayer()) PublishAtmosphere();
  if (GetOwnerHandle().HasLocalAuthority()) {
    // From the request on the docking is with station_ (Requesting looks
    // for a station afresh).
    if (state_ >= DockingState_AwaitingReply && station_.IsSet() && !station_.IsFullyLive()) ResetForDeadStation();
    // At most one state step runs per update, so a state entered here is first handled on the next
    // pass. The default branch covers everything from settling on the pad to departing.
    switch (state_) {
      case DockingState_Idle:
        if (control != nullptr && (control->dockingRequest || autoRequest_)) state_ = DockingState_Requesting;
        break;
      case DockingState_Requesting:
        StepRequesting();
        break;
      case DockingState_AwaitingReply:
        StepAwaitingReply();
        break;
      case DockingState_Approaching:
        StepApproaching(dt);
        break;
      default:
        StepDockedStates(dt);
        break;
    }
    if (control != nullptr && control->IsFlownByLocalPlayer()) PresentStation();
    RemindPadOwnership(dt);
  }
  if (control != nullptr) {
    // Both requests are cleared whether or not a state used them, so a key press counts for one
    // update and cannot trigger something much later.
    control->dockingRequest = false;
    control->dockingCancel = false;
  }
  return false;
}

void ShipDockingComponent::ResetForDeadStation() {
  // The station went away under the ship: nothing would ever answer or
  // release the pad, so the docking ends here.
  if (!gDeadStationReported.exchange(true)) {
    ObjectLogFormat(1, "Ship %s: docking station is no longer live; docking state cleared",
                    GetOwnerHandle().GetDebugName().Text());
  }
  ForgetStation();
}

void ShipDockingComponent::ForgetStation() {
  // Clears the handles, reply, countdown and pad number together, so no later step sees half a
  // docking. It does not free the pad: afterwards GetPad finds nothing, so a caller that wants the
  // pad released has to do that first, as ClearDockingState does.
  station_ = GameObjectHandle();
  bay_ = GameObjectHandle();
  bayCopy_ = GameObjectHandle();
  state_ = DockingState_Idle;
  reply_ = DockingReply_None;
  // Dropping the request here keeps a late grant from writing a pad number into a docking that has
  // ended.
  ReleaseRequest();
  dockingTimeLeft_ = -1.0f;
  padNumber_ = LaunchBayRequest::kNoPad;
}

// Checks the nearest station in order: live, not hostile, no offences, close enough. Each failure
// returns to idle, and station_ and bay_ are written only after all checks have passed.
void ShipDockingComponent::StepRequesting() {
  GameObjectHandle station;
  GameObjectHandle bay;
  FindNearestStation(&station, &bay);
  if (!station.IsFullyLive()) {
    state_ = DockingState_Idle;
    return;
  }
  const GameObjectHandle self = GetOwnerHandle();
  if (const IFactionRelations* allegiance = station.GetInterface<IFactionRelations>()) {
    if (allegiance->IsHostileTowards(self)) {
      Say(station, "$DockingFailed_Hostile;");
      PlayDeniedCue();
      state_ = DockingState_Idle;
      return;
    }
  }
  if (const IDockingOffences* offences = LookupInterface<IDockingOffences>()) {
    if (offences->HasOffences()) {
      float times[3];
      for (int32_t kind = 0; kind < 3; ++kind) times[kind] = offences->GetOffenceTime(kind);
      Say(station, docking_rules::OffenceRefusal(times));
      PlayDeniedCue();
      state_ = DockingState_Idle;
      return;
    }
  }
  if (const ILocation* stationLocation = station.GetInterface<ILocation>()) {
    oMatrix44 s = oMatrix44::Identity();
    stationLocation->GetTransform(&s);
    float radius = 0.0f;
    oVector4 sphere;
    if (const IKinematicRig* rig = station.GetInterface<IKinematicRig>()) {
      if (rig->GetModelBoundingSphere(&sphere)) radius = sphere.Lane(3);
    }
    // Measures to the surface of the station's bounding sphere, not to its centre: a centre 9000
    // away with a radius of 2000 counts as 7000. Without a rig or a sphere the radius is 0 and the
    // centre counts. Inside the sphere the value is negative and passes.
    const float d = Length3f(Row3(s.translation) - Row3(ShipTransform().translation)) - radius;
    if (d > settings_.maxRequestDistance) {
      Say(station, docking_rules::DistanceRefusal(settings_.maxRequestDistance));
      PlayDeniedCue();
      state_ = DockingState_Idle;
      return;
    }
  }
  // The station is stored before SendRequest, which builds the request from station_.
  station_ = station;
  bay_ = bay;
  bayCopy_ = bay;
  state_ = DockingState_AwaitingReply;
  SendRequest();

  const IShipControl* control = Control();
  // What follows is only a greeting for the local player, chosen by standing. The request is
  // already under way, so leaving early here changes nothing about the docking.
  if (control == nullptr || !control->IsFlownByLocalPlayer()) return;
  const IFactionRelations* standing = control->pilot.GetInterface<IFactionRelations>();
  const IFactionRelations* allegiance = station.GetInterface<IFactionRelations>();
  if (standing == nullptr || allegiance == nullptr) return;
  // A station without a faction stands at the default relation.
  const float relation = allegiance->HasFaction() ? standing->GetStandingTowards(station) : 0.0f;
  if (const char* chatter = docking_rules::ChatterFor(relation)) Say(station, chatter);
}

void ShipDockingComponent::SendRequest() {
  // The reply goes back to pending and the old request is released before a new one is made, so an
  // answer to the earlier request cannot be taken for an answer to this one.
  reply_ = DockingReply_Pending;
  ReleaseRequest();
  if (ILaunchBayClient* client = LookupInterface<ILaunchBayClient>()) {
    request_ = client->CreateDockingRequest(static_cast<IDockingRequestCallback*>(this), station_);
  }
}

void ShipDockingComponent::ReleaseRequest() {
  // The request refers back to this component as its callback, so that link is cut before the
  // pointer is let go. With no request held the call does nothing, so it may be repeated freely.
  if (request_ != nullptr) request_->DropCallback();
  request_.reset();
}

void ShipDockingComponent::StepAwaitingReply() {
  const IShipControl* control = Control();
  if (control != nullptr && control->dockingCancel) {
    state_ = DockingState_Idle;
    Say(station_, "$STATION_docking_cancelled;");
    return;
  }
  switch (reply_) {
    case DockingReply_Granted: {
      ILaunchPad* pad = GetPad();
      // A grant whose pad cannot be looked up is not used. The state returns to requesting, which
      // searches for a station and asks again.
      if (pad == nullptr) {
        state_ = DockingState_Requesting;
        return;
      }
      // The grant alone is not enough: the ship waits until the pad itself names it as owner. If
      // the pad names nobody, RemindPadOwnership puts this ship in after a while.
      if (!(pad->GetOwner() == GetOwnerHandle())) return;
      state_ = DockingState_Approaching;
      // The docking countdown starts at the confirmed grant, so time spent waiting for the reply
      // does not count against the pilot.
      dockingTimeLeft_ = docking_rules::kDockingTime;
      Say(station_, "$STATION_docking_granted;");
      ShowMessage(0, docking_rules::AllocatedPadText(padNumber_));
      if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->ReportDockingGranted(0);
      pad->RequestHangarState(kPadRest);
      return;
    }
    case DockingReply_Denied:
      state_ = DockingState_Idle;
      Say(station_, "$STATION_docking_denied;");
      PlayDeniedCue();
      return;
    case DockingReply_TimedOut:
      state_ = DockingState_Idle;
      Say(station_, "$STATION_docking_timedout;");
      return;
    default:
      return;
  }
}

void ShipDockingComponent::StepApproaching(float dt) {
  const IShipControl* control = Control();
  if (control != nullptr && control->dockingCancel) {
    Say(station_, "$STATION_docking_cancelled;");
    ClearDockingState();
    return;
  }
  // While the bay is not fully live the countdown stands still too, since it is reduced further
  // down. Cancelling still works because it is tested first.
  if (!bay_.IsFullyLive()) return;
  // Samples the station being docked with, which need not be the nearest one Update measured.
  // inAtmosphere_ was set earlier in this pass, so this sample shows in it from the next update
  // on.
  SampleAtmosphere(station_);
  dockingTimeLeft_ -= dt;
  if (dockingTimeLeft_ < 0.0f) {
    Say(station_, "$STATION_docking_timeexpired;");
    ClearDockingState();
    return;
  }
  const ILaunchBay* controller = bayCopy_.GetInterface<ILaunchBay>();
  // With an entrance, the pad is not examined until the ship has come inside; a bay without one is
  // measured from any position.
  if (!inAtmosphere_ && controller != nullptr && controller->HasEntrance()) return;
  bool near = false;
  const bool accepted = CheckLanding(&near);
  const LandingGearSet* gear = LookupInterface<LandingGearSet>();
  // A ship without a gear set has nothing to lower.
  const bool gearDown = gear == nullptr || gear->AllGearsDeployed();
  if (near) {
    // The reminder is given once per visit to the pad volume. Leaving the volume clears the flag,
    // so a second attempt with the gear still up is reminded again.
    if (!gearDown && !landingGearWarned_) {
      landingGearWarned_ = true;
      if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->ReportLandingGearReminder();
      ShowMessage(1, oStringA("$DOCKING_deploy_landing_gear;"));
    }
  } else {
    landingGearWarned_ = false;
  }
  if (accepted && gearDown) TouchDown();
}

bool ShipDockingComponent::CheckLanding(bool* near) {
  *near = false;
  nearPad_ = false;
  // The two results are independent: near says the ship's box overlaps the pad volume, the return
  // value says position, alignment and speeds pass the landing test. Without a pad both are false.
  const ILaunchPad* pad = GetPad();
  if (pad == nullptr) return false;
  const oMatrix44 s = ShipTransform();
  oAabb bounds{oVector4::Zero(), oVector4::Zero()};
  if (const IKinematicRig* rig = LookupInterface<IKinematicRig>()) rig->GetRootBodyBounds(&bounds);
  // Splits the bounds into a centre and half sizes in the ship's own frame. A minimum of (-2, -1,
  // -6) and a maximum of (2, 3, 4) give the centre (0, 1, -1) and the half sizes (2, 2, 5).
  const oVector4 c = (bounds.min + bounds.max) * 0.5f;
  const oVector4 e = Row3((bounds.max - bounds.min) * 0.5f);
  oMatrix44 box = s;
  // The box keeps the ship's orientation but is moved to the centre of the bounds, so the half
  // sizes reach equally far on both sides.
  box.translation = s.TransformPoint(Row3(c));
  const oMatrix44 frame = pad->GetLandingPointWorld();
  oMatrix44 reference;
  GetReferenceTransform(&reference);

  docking_rules::LandingLimits limits;
  limits.tolerance = settings_.padTolerance;
  const IShipControl* control = Control();
  const IDockingComputer* approach = LookupInterface<IDockingComputer>();
  // An AI pilot or an engaged docking computer changes only the position tolerance; the speed and
  // alignment limits stay the same for everyone.
  if ((control != nullptr && control->aiPiloted) || (approach != nullptr && approach->IsEngaged())) {
    limits.tolerance *= docking_rules::kAssistedToleranceFactor;
  }
  limits.maxTransverseSpeed = settings_.maxTransverseSpeed;
  limits.maxDescentSpeed = settings_.maxDescentSpeed;
  limits.minForwardAlignment = settings_.minForwardAlignment;
  oVector4 velocity = oVector4::Zero();
  if (const IShipPhysics* physics = LookupInterface<IShipPhysics>()) physics->GetLinearVelocity(&velocity);
  // The pad's own motion: the bay's rail where it has one, else the
  // controller's turn.
  oVector4 padVelocity = oVector4::Zero();
  if (const IDockingBay* bay = bayCopy_.GetInterface<IDockingBay>()) {
    padVelocity = bay->GetVelocityAt(frame.translation);
  } else if (const ILaunchBay* controller = bayCopy_.GetInterface<ILaunchBay>()) {
    padVelocity = controller->RotationVelocityAt(frame.translation);
  }
  // The speed limits apply to motion relative to the pad: a ship moving at 12 beside a pad moving
  // at 10 in the same direction counts as 2. Without the subtraction, a ship resting over a
  // turning pad would seem to be moving.
  const oVector4 relative = velocity - padVelocity;
  const docking_rules::LandingFigures figures = docking_rules::TestLanding(frame, reference, relative, limits);

  *near = pad->OverlapsPadVolume(e, box);
  nearPad_ = *near;
  landingSpeed_ = figures.landingSpeed;
  descentRatio_ = figures.descentRatio;
  padSpace_ = IsDocked() ? oVector4::Zero() : figures.padSpace;
  return figures.accepted;
}

void ShipDockingComponent::TouchDown() {
  state_ = DockingState_Settling;
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->ReportDocked();
  if (IOperationMode* mode = LookupInterface<IOperationMode>()) mode->SelectMode(kTouchdownMode);
  // A hangar request left from before the landing is discarded, so the docked state does not act
  // on it as a fresh command.
  if (IShipControl* control = Control()) control->servicesRequest = 0;
  oMatrix44 reference;
  GetReferenceTransform(&reference);
  if (const ILaunchPad* pad = GetPad()) {
    // Keeps the docking reference relative to the pad instead of the world, so GetDockedTransform
    // can carry the ship along when the pad moves. The settling then works on this same matrix.
    padRelative_ = RowProduct(reference, RigidInverse(pad->GetLandingPointWorld()));
  }
  // An empty list tells the settling state to build its keys from the padRelative_ just measured;
  // keys from an earlier landing would start from the wrong place.
  settleKeys_.clear();
  const IShipControl* control = Control();
  if (control != nullptr && control->IsFlownByLocalPlayer()) {
    // Starts a save for the local player, and the settling state holds until PollStationSave lets
    // it go on.
    BeginStationSave();
    PostTelemetry(kDockedEventCode);
    RaiseGameEvent(8);
  }
  if (IDockingComputer* approach = LookupInterface<IDockingComputer>()) approach->OnDocked();
  autoRequest_ = false;
}

void ShipDockingComponent::ClearDockingState() {
  ObjectLogFormat(1, "Ship %s clearing docking state", GetOwnerHandle().GetDebugName().Text());
  // Without a live station and a set bay nothing is cleared beyond the log line. A station lost
  // under the ship is handled by ResetForDeadStation, which calls ForgetStation directly.
  if (!station_.IsFullyLive() || !bay_.IsSet()) return;
  if (padNumber_ != LaunchBayRequest::kNoPad) {
    // The pad is freed before ForgetStation, because that wipes the bay and pad number GetPad
    // needs to find it.
    if (ILaunchPad* pad = GetPad()) pad->ClearOwner();
  }
  ForgetStation();
  RaiseGameEvent(9);
}

bool ShipDockingComponent::RequestDockingAt(const GameObjectHandle& station) {
  // Goes straight to awaiting a reply from the given station, whatever the current state, and does
  // not make the hostility, offence and distance checks of StepRequesting.
  if (!station.IsFullyLive() || !station.IsGoingLiveOrLater()) return false;
  station_ = station;
  const IStationDocking* docking = station.GetInterface<IStationDocking>();
  if (docking == nullptr) return false;
  bay_ = docking->FindNearestBay(ShipTransform());
  bayCopy_ = bay_;
  state_ = DockingState_AwaitingReply;
  SendRequest();
  return true;
}

void ShipDockingComponent::RemindPadOwnership(float dt) {
  if (request_ == nullptr || padNumber_ == LaunchBayRequest::kNoPad) return;
  ILaunchPad* pad = GetPad();
  // A pad with an owner is left alone, even if the owner is another ship; only a pad that names
  // nobody is claimed.
  if (pad == nullptr || pad->GetOwner().IsSet()) return;
  // The timer grows only in updates that find the pad unowned, and the claim is made once it
  // passes 1. Resetting it afterwards spaces out further reminders.
  ownershipTimer_ += dt;
  if (ownershipTimer_ <= 1.0f) return;
  ObjectLogFormat(1, "We (%s) own pad %d but it's state disagrees, remind it", GetOwnerHandle().GetDebugName().Text(),
                  static_cast<int>(padNumber_));
  pad->SetOwner(GetOwnerHandle());
  ownershipTimer_ = 0.0f;
}

void ShipDockingComponent::PublishAtmosphere() const {
  if (IAudioService* audio = LookupInterface<IAudioService>()) {
    // The tracker fills all four lanes with the same value, so the x lane alone serves as the
    // scalar.
    audio->SetGlobalRtpc(kAtmosphereParameter, atmosphere_.smoothed.x());
  }
  if (IAudioConditionData* conditions = LookupInterface<IAudioConditionData>()) {
    conditions->SetAtmosphereRtpcValue(atmosphere_.smoothed);
  }
}

void ShipDockingComponent::SampleAtmosphere(const GameObjectHandle& station) {
  atmosphere_.Sample(station, ShipTransform());
}

SubscriberHub& ShipDockingComponent::GameEventHub(int32_t kind) {
  // One set of hubs serves all ships, created on first use.
  static SubscriberHub hubs[4];
  // Kinds 8 to 11 map to hubs 0 to 3, so 9 gives (9 - 8) & 3 = 1. The mask keeps any other number
  // within the array: 12 wraps to hub 0.
  return hubs[(kind - 8) & 3];
}

void ShipDockingComponent::RaiseGameEvent(int32_t kind) const {
  // Touchdown raises 8, a cleared docking 9, a launch 10 and coming up from the hangar 11. Other
  // numbers are ignored here, before the wrapping in GameEventHub could send them to a wrong hub.
  if (kind < 8 || kind > 11) return;
  WeightedEventTable table;
  // The hub's argument is the table's pointer: the listeners' passes take
  // a WeightedEventTable*.
  WeightedEventTable* argument = &table;
  SubscriberHub& hub = GameEventHub(kind);
  if (!hub.IsIdle()) hub.Run(&argument);
  // Triggered after the hub has run, so the listeners have had the table in hand first. The table
  // lives only for this call, and a listener must not keep the pointer.
  table.Trigger();
}

// --- Touchdown to departure --------------------------------------------------

void ShipDockingComponent::StepDockedStates(float dt) {
  IShipControl* control = Control();
  uint8_t dummy = 0;
  // Without a control block the reference points at a local zero, so the states below can read and
  // clear the byte without testing for null, and no command matches.
  uint8_t& hangar = control != nullptr ? control->servicesRequest : dummy;
  const bool localPlayer = control != nullptr && control->IsFlownByLocalPlayer();
  ILaunchPad* pad = GetPad();
  switch (state_) {
    case DockingState_Settling:
      // Settling does not begin or advance while the landing save is still running.
      if (PollStationSave()) return;
      if (hangar == kHangarRaise) hangar = 0;
      if (settleKeys_.empty()) {
        // StepSettle then moves padRelative_ along these keys from update to update, and its true
        // result ends the settling.
        settleKeys_ = docking_rules::BuildSettleKeys(padRelative_);
        settleElapsed_ = 0.0f;
      }
      if (docking_rules::StepSettle(settleKeys_, &settleElapsed_, dt, &padRelative_)) state_ = DockingState_Docked;
      return;
    case DockingState_Docked:
      if (hangar == kHangarRaise) hangar = 0;
      // The state changes as soon as the command is given, without waiting for the pad. The byte
      // is left standing, and the hangar state clears a lower request on its next step.
      if (hangar == kHangarLower) {
        if (pad != nullptr) pad->RequestHangarState(kPadLower);
        state_ = DockingState_InHangar;
      } else if (hangar == kHangarLaunch) {
        if (pad != nullptr) pad->RequestHangarState(kPadRaise);
        state_ = DockingState_LaunchPending;
        BeginStationSave();
      }
      return;
    case DockingState_SpawnedDocked:
      // Waits until the pad's status agrees with the state it is meant to have. A padTimer_ still
      // running means a lower command went out recently, so it is not repeated.
      if (pad != nullptr && pad->GetHangarStatus() == pad->GetEffectiveHangarState()) {
        if (padTimer_ <= 0.0f) {
          pad->RequestHangarState(kPadLower);
          padTimer_ = kPadCommandInterval;
        }
        state_ = DockingState_InHangar;
        padTimer_ -= dt;
      }
      return;
    case DockingState_InHangar:
      if (hangar == kHangarLower) hangar = 0;
      // A launch from the hangar goes by way of the docked state: the byte stays at 2, so the next
      // docked step sees it and moves on to the pending launch. A raise byte of 3 is cleared there
      // instead, and the ship stays on the pad.
      if (hangar == kHangarRaise || hangar == kHangarLaunch) {
        if (pad != nullptr) pad->RequestHangarState(kPadRaise);
        state_ = DockingState_Docked;
        if (localPlayer && hangar == kHangarRaise) RaiseGameEvent(11);
      }
      return;
    case DockingState_LaunchPending:
      if (PollStationSave()) return;
      // The ship is held until the pad is out of the hangar, and the raise command is repeated
      // each time padTimer_ runs out in case an earlier one had no effect.
      if (pad != nullptr && !pad->IsOutsideHangar()) {
        if (padTimer_ <= 0.0f) {
          pad->RequestHangarState(kPadRaise);
          padTimer_ = kPadCommandInterval;
        }
        padTimer_ -= dt;
        return;
      }
      if (pad != nullptr && (control == nullptr || !control->aiPiloted)) pad->RequestHangarState(kPadRest);
      if (IOperationMode* mode = LookupInterface<IOperationMode>()) mode->SelectMode(kLaunchMode);
      landingGearWarned_ = false;
      state_ = DockingState_Launching;
      launchTimeLeft_ = kLaunchTime;
      // Others' ships close their hatch on the way out.
      if (!localPlayer && control != nullptr) control->cargoBayDoorsOpen = false;
      if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->ReportUndocked();
      if (localPlayer) {
        PostTelemetry(kLaunchedEventCode);
        RaiseGameEvent(10);
      }
      if (IGameSessionNotice* session = LookupInterface<IGameSessionNotice>()) session->OnLaunch();
      return;
    case DockingState_Launching:
      // Keeps the density following the ship's own station on the way out, which is the only
      // sampling an AI-piloted ship gets here.
      SampleAtmosphere(station_);
      if (!localPlayer && station_.IsFullyLive()) {
        IRadarService* radar = LookupInterface<IRadarService>();
        if (TrafficMonitor* traffic = radar != nullptr ? radar->GetTrafficMonitor() : nullptr) {
          traffic->OnShipLeavingPad(GetOwnerHandle(), station_, padNumber_);
        }
      }
      // Leaving the bay's interior ends the launch phase. The station and pad are still held while
      // departing, which is why a new docking request is turned down there.
      if (!IsInsideStation()) {
        state_ = DockingState_Departing;
        departureTimer_ = kDepartureTime;
      }
      if (control != nullptr && control->dockingRequest) Say(station_, "$STATION_docking_requestfailinside;");
      // Limits how long a ship may stay inside after launching: when the time is used up the
      // docking is cleared and the pad freed while the ship is still in the station.
      launchTimeLeft_ -= dt;
      if (launchTimeLeft_ < 0.0f) {
        Say(station_, "$STATION_docking_launchtimerexpire;");
        ClearDockingState();
      }
      return;
    case DockingState_Departing:
      if (control != nullptr && control->dockingRequest) Say(station_, "$STATION_docking_requestfailnotyetclear;");
      if (!localPlayer) return;
      departureTimer_ -= dt;
      if (departureTimer_ <= 0.0f) ClearDockingState();
      return;
    default:
      return;
  }
}

void ShipDockingComponent::BeginStationSave() {
  const IShipControl* control = Control();
  if (control == nullptr || !control->IsFlownByLocalPlayer()) return;
  const IPlayerCharacter* character = control->pilot.GetInterface<IPlayerCharacter>();
  // Saves only for the character of the local player with a commander id. For anyone else
  // savePending_ stays as it was and the docking does not wait.
  if (character == nullptr || !character->IsLocalCharacter() || !character->HasCommanderId()) return;
  savePilot_ = control->pilot;
  ICommanderSave* save = savePilot_.GetInterface<ICommanderSave>();
  if (save == nullptr || save->IsSuspended()) return;
  // A save that is already running is joined instead of started a second time, and the docking
  // then waits for that one.
  if (!save->IsSaving()) save->StartSave();
  savePending_ = true;
}

bool ShipDockingComponent::PollStationSave() {
  // True means the caller has to keep waiting. No pending save, a vanished save object and a
  // finished save all give false, so the docking cannot hang on a save that no longer runs.
  if (!savePending_) return false;
  ICommanderSave* save = savePilot_.GetInterface<ICommanderSave>();
  if (save == nullptr || !save->IsSaving()) return false;
  bool succeeded = false;
  if (!save->GetSaveResult(&succeeded)) return true;
  // A failed save is reported as a disconnect, but the wait still ends, so the docking step itself
  // goes on.
  if (!succeeded) {
    if (IMainGameFlow* flow = LookupInterface<IMainGameFlow>()) flow->ReportDisconnect(oStringA("Dock"), 2);
  }
  savePending_ = false;
  return false;
}

void ShipDockingComponent::PostTelemetry(uint32_t code) const {
  oWeb::ITelemetry* telemetry = LookupInterface<oWeb::ITelemetry>();
  if (telemetry == nullptr) return;
  // The cast gives the argument exactly the width the PRIu64 format expects, whatever integer type
  // the id has.
  telemetry->PostEventCode(code, oStringA::FromFormat("id=%" PRIu64, static_cast<uint64_t>(station_.GetId())));
}

void ShipDockingComponent::PresentStation() {
  // While launching, the pad is measured only for the figures CheckLanding stores in the members;
  // whether the landing would be accepted is of no interest here.
  if (IsLaunching()) {
    bool near = false;
    CheckLanding(&near);
  }
  IStation* station = station_.IsFullyLive() ? station_.GetInterface<IStation>() : nullptr;
  if (station != nullptr) {
    const IShipControl* control = Control();
    // A launch request already counts as leaving, so the station's presentation ends while the
    // ship still stands on the pad.
    const bool dockedLike = state_ >= DockingState_Settling && state_ <= DockingState_InHangar &&
                            (control == nullptr || control->servicesRequest != kHangarLaunch);
    station->SetLightsOn(stationLightA_);
    station->SetFlagB(stationLightB_);
    if (!dockedLike) station->SetFlagC(false);
    const bool showing = station->IsBusy();
    // The welcome starts only at a station that is not busy, and idling is ordered only at a busy
    // one, so repeated requests do not restart either.
    if (welcomeRequest_ && dockedLike && !showing) {
      station->PlayWelcome();
    } else if ((idleRequest_ || !dockedLike) && showing) {
      station->SetIdle();
    }
  }
  // Both requests are dropped even when no station was there to receive them, so an old one does
  // not fire at the next station.
  welcomeRequest_ = false;
  idleRequest_ = false;
}

bool ShipDockingComponent::IsStationLightOn() const {
  const IStation* station = station_.IsFullyLive() ? station_.GetInterface<IStation>() : nullptr;
  return stationLightA_ && station != nullptr && station->AreLightsLit();
}

bool ShipDockingComponent::IsStationWelcomeShowing() const {
  const IStation* station = station_.GetInterface<IStation>();
  // A pending idle request already counts as not showing, although the station itself stops only
  // at the next PresentStation.
  return station != nullptr && station->IsBusy() && !idleRequest_;
}

bool ShipDockingComponent::GetDockedTransform(oMatrix44* out) const {
  // Combines the two offsets stored earlier: the ship relative to its reference, from OnActivated,
  // and the reference relative to the pad, from touchdown and settling. Multiplied by the pad's
  // current frame they give the ship's place in the world.
  const ILaunchPad* pad = GetPad();
  if (pad == nullptr) {
    // Without a pad the result is filled with NaN, so a caller that ignores the return value gets
    // coordinates that cannot pass for a real place.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 3; ++i) out->rows[i] = oVector4(nan, nan, nan, 0.0f);
    out->translation = oVector4(nan, nan, nan, nan);
    return false;
  }
  // The docking reference on the pad, and the ship from its reference.
  *out = RowProduct(nodeOffset_, RowProduct(padRelative_, pad->GetLandingPointWorld()));
  return true;
}

int32_t ShipDockingComponent::GetDockingMode() const {
  const bool flying = state_ == DockingState_Approaching || IsLaunching();
  // The answer is 2 for an approach or launch near the pad, 3 for a docked ship and 1 for
  // everything else. The order counts: the character's flag is tested before the docked range, so
  // a docked ship can still give 2.
  if (flying && GetPad() != nullptr && nearPad_ && grantNotice_) return 2;
  // A local character whose status flag is set counts as on approach.
  const IPlayerService* players = LookupInterface<IPlayerService>();
  const GameObjectHandle current = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  const IPlayerCharacter* character = current.IsGoingLiveOrLater() ? current.GetInterface<IPlayerCharacter>() : nullptr;
  if (character != nullptr && character->GetStatusFlag()) return 2;
  if (state_ >= DockingState_Settling && state_ <= DockingState_InHangar) return 3;
  return 1;
}

void ShipDockingComponent::PlaceDockedAtPad(const GameObjectHandle& pad) {
  state_ = DockingState_InHangar;
  const IParentLink* link = pad.GetInterface<IParentLink>();
  // The given handle is used as the bay and its parent as the station; without a parent link the
  // station stays unset.
  station_ = link != nullptr ? link->GetParent() : GameObjectHandle();
  bay_ = pad;
  bayCopy_ = pad;
  // No pad number is known yet. For a ship spawned this way ReadinessPhase2 sends the request, and
  // the grant fills the number in.
  padNumber_ = LaunchBayRequest::kNoPad;
  padRelative_ = oMatrix44::Identity();
  if (IShipControl* control = Control()) control->cargoBayDoorsOpen = true;
  landingGearWarned_ = true;
  grantNotice_ = true;
}

bool ShipDockingComponent::PrepareLaunchFrom(const GameObjectHandle& station) {
  if (!station.IsFullyLive() || !station.IsGoingLiveOrLater()) return false;
  // Evaluated before station_ is overwritten below, since it compares the new station with the
  // present one.
  const bool landedHere = IsLanded() && station_ == station && bay_.IsSet();
  station_ = station;
  IStationDocking* docking = station.GetInterface<IStationDocking>();
  if (docking == nullptr) return false;
  // A ship on a pad of this station keeps its bay when the station has no
  // free hangar to give: dropping it would leave the pad owned and the
  // docking state beyond clearing.
  const GameObjectHandle pad = docking->TakePadWithFreeHangar();
  // A free pad always replaces the bay. Without one, a ship that is not landed here ends up with
  // an unset bay, and a ship that is keeps its old one.
  if (pad.IsSet() || !landedHere) {
    bay_ = pad;
    bayCopy_ = bay_;
  }
  // The launch starts through the same request byte as a command from the cockpit, so
  // StepDockedStates raises the pad and goes through its usual states.
  if (IShipControl* control = Control()) control->servicesRequest = kHangarLaunch;
  return true;
}

// --- Spawning docked -----------------------------------------------------------

bool ShipDockingComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  (void)reporter;
  // The marker ties the four phases together: phase 2 sets 1 when it finishes, phase 3 sets 2 and
  // phase 4 sets 3. This phase passes only while the marker is 1, and phase 3 passes only once
  // phase 4 has set 3.
  return spawnMarker_ == 1;
}

bool ShipDockingComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // The ship's sound comes first: its emitters give their own reason.
  if (IAudioEmitterManager* emitters = LookupInterface<IAudioEmitterManager>()) {
    if (!emitters->IsReady(reporter)) return false;
  }
  const GameObjectHandle self = GetOwnerHandle();
  const bool spawningDocked = station_.IsGoingLiveOrLater() && self.HasLocalAuthority();
  // Only the authority's copy of a ship that starts in the hangar has to win a pad here; other
  // ships pass as soon as their emitters are ready.
  if (spawningDocked && state_ == DockingState_InHangar) {
    const IStationDocking* docking = station_.GetInterface<IStationDocking>();
    if (docking == nullptr || !docking->IsReady() || !station_.IsFullyLive()) {
      reporter.AppendServiceWait(station_);
      return false;
    }
    // This phase is called again until it passes, and the request is sent only when none is held,
    // so repeated calls wait for the same answer.
    if (request_ == nullptr) SendRequest();
    const char* const name = self.GetDebugName().Text();
    switch (reply_) {
      case DockingReply_Granted: {
        ILaunchPad* pad = GetPad();
        if (padNumber_ != LaunchBayRequest::kNoPad && bay_.IsSet() && pad != nullptr) {
          pad->RequestHangarState(kPadLower);
          // The pad is ordered down at once, but if it does not report that state yet, the reply
          // is changed so that later calls wait for the pad and not for permission.
          if (pad->GetHangarStatus() != kPadLower) reply_ = DockingReply_AwaitingPadState;
        }
        if (reply_ == DockingReply_AwaitingPadState) {
          reporter.AddReasonText("Waiting For Dock Permission");
          return false;
        }
        break;
      }
      case DockingReply_AwaitingPadState: {
        if (!bay_.IsSet()) {
          reporter.AddReasonText("Waiting For Dock Request Reply");
          return false;
        }
        ILaunchPad* pad = GetPad();
        if (pad == nullptr) {
          reporter.AddReasonText("Waiting for pad existance");
          return false;
        }
        // After six repeated commands the ship is let in whatever the pad reports. The state then
        // becomes SpawnedDocked, where StepDockedStates waits for the pad to come to rest.
        if (padPokes_ >= 6 || pad->GetHangarStatus() == kPadLower) {
          reply_ = DockingReply_Granted;
          state_ = DockingState_SpawnedDocked;
          break;
        }
        // Each call counts as 0.05, so with an interval of 5 about a hundred calls pass between
        // two commands to the pad.
        padTimer_ -= 0.05f;
        if (padTimer_ <= 0.0f) {
          ObjectLogFormat(1, "%s Attempting to spawn docked but pad not in correct state, poking it", name);
          pad->RequestHangarState(kPadLower);
          ++padPokes_;
          padTimer_ = kPadCommandInterval;
        }
        reporter.AddReasonText("Waiting For Target Pad State");
        return false;
      }
      case DockingReply_Denied: {
        const IShipControl* control = Control();
        // A refusal makes the local player's ship ask again, while another ship is removed instead
        // of waiting without a pad.
        if (control != nullptr && control->IsFlownByLocalPlayer()) {
          ObjectLogFormat(1, "%s Attempting to spawn docked but request was denied, repeating", name);
          SendRequest();
        } else {
          ObjectLogFormat(1, "%s Attempting to spawn docked but request was denied and w're not a player, aborting",
                          name);
          self.KillObject(0);
        }
        reporter.AddReasonText("Waiting For Dock Request Reply");
        return false;
      }
      case DockingReply_TimedOut:
        ObjectLogFormat(1, "%s Attempting to spawn docked but request timed out, repeating", name);
        SendRequest();
        reporter.AddReasonText("Waiting For Dock Request Reply");
        return false;
      default:
        reporter.AddReasonText("Waiting For Dock Request Reply");
        return false;
    }
  }
  spawnMarker_ = 1;
  return true;
}

bool ShipDockingComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  (void)reporter;
  // The first call only sets the marker and reports false; the phase passes after ReadinessPhase4
  // has done its work and set 3.
  if (spawnMarker_ == 3) return true;
  spawnMarker_ = 2;
  return false;
}

bool ShipDockingComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  // Runs only after phase 3 has set 2, and setting 3 at once keeps the release below from being
  // done twice.
  if (spawnMarker_ != 2) return false;
  spawnMarker_ = 3;
  if (request_ != nullptr) {
    if (station_.IsFullyLive()) ClearDockingState();
    // ClearDockingState frees the pad and normally drops the request as well. This call covers a
    // station that is no longer live and the case where clearing returned early, and it is
    // harmless when the request is already gone.
    ReleaseRequest();
  }
  return true;
}
