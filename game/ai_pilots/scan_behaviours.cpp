/*
 * Runs two AI activities around scanning: AIScanShips picks contacts, flies up to them and scans
 * them, and AIScanReaction answers when its own ship is scanned. In AIScanShips, Update drives the
 * cycle: ChooseTarget picks a contact, Approach sets up the flight and the tracker, ProgressScan
 * gathers scan time, and Complete records the result and clears the scan. The tracker's target and
 * target_ are set and cleared together here, and a new choice is made only when the tracked object
 * is no longer live. Incidents from the law service turn the same cycle into an investigation
 * around point_. Start has to run first, because it reads the fitted scanners that set the scan
 * time and the announced kind.
 */
#include "game/ai_pilots/scan_behaviours.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/ai_pilots/object_position.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/ai_pilots/piracy_behaviours.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/ai_intent.h"
#include "game/interfaces/ai_knowledge.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/incoming_scans.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/priority_location.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

// AIScanShips: +4 flags, +8 second flags, +12 search range, +16/+20 pause,
// +24 approach distance, +28 scan range, +32 investigation search range,
// +36/+40 idle time, +44 ship preference chance, +48 jurisdiction radius,
// +52 unread, +56 no-bounty, +76 cleared, +96 idle response.

namespace scan_ships_detail {

// Bits of Param(0), the word at +4 of the record. Param and ParamFloat count words from there, so
// index n is the word at 4 + 4n: ParamFloat(11) reads +48, the jurisdiction radius.
enum Flag : uint32_t { kBountyScan = 1u << 0, kCargoScan = 1u << 1, kWarrantScan = 1u << 2, kStrongOnly = 1u << 3 };
enum SecondFlag : uint32_t {
  kIllegalCargo = 1u << 0,
  kShipsOnly = 1u << 1,
  kNearest = 1u << 2,
  kIdleResponse = 1u << 4,
  kKeepScanned = 1u << 5,
};
// Responses are addressed by byte offset, unlike the word indexes that Param takes.
constexpr uint32_t kNoBountyResponse = 56;
constexpr uint32_t kClearedResponse = 76;
constexpr uint32_t kIdleResponseOffset = 96;
constexpr float kDegreesPerRadian = 57.29578f;

// A contact counts as a ship by having this interface; the choice, the scan time and the
// completion all branch on it.
bool IsShip(const GameObjectHandle& object) { return object.GetInterface<IPriorityLocation>() != nullptr; }

// A null response, a null text and an empty text all count as naming no state.
bool NamesState(const PilotResponse* response) {
  const char* state = response != nullptr ? RecordText(response->stateName) : nullptr;
  return state != nullptr && state[0] != '\0';
}

IAIPilot* UnitPilot(const GameObjectHandle& ship) {
  const IUnitController* unit = ship.GetInterface<IUnitController>();
  return unit != nullptr ? unit->GetPilot() : nullptr;
}

// A ship a person flies (its control block is not the computer's).
bool CommanderOwned(const GameObjectHandle& ship) {
  const IShipControl* control = ship.GetInterface<IShipControl>();
  return control != nullptr && !control->owned;
}

const IPlayerCharacter* CommanderOf(const GameObjectHandle& ship) {
  const IShipControl* control = ship.GetInterface<IShipControl>();
  return control != nullptr && control->pilot.IsLive() ? control->pilot.GetInterface<IPlayerCharacter>() : nullptr;
}

// The AI pilot's rank goes first and the commander's is read only without one. An object with
// neither ranks 0.
int32_t CombatRank(const GameObjectHandle& ship) {
  if (const IAIPilot* pilot = UnitPilot(ship)) return pilot->GetSkillRank();
  const IPlayerCharacter* commander = CommanderOf(ship);
  return commander != nullptr ? commander->GetCombatRank() : 0;
}

// Bounties are 64-bit while the knowledge values are signed 32-bit, so 3,000,000,000 is stored as
// 2,147,483,647 instead of wrapping to a negative number.
int32_t Clamped(uint64_t value) { return static_cast<int32_t>(std::min<uint64_t>(value, 0x7FFFFFFF)); }

// The direction from `from` to `to`; +Z when they coincide.
oVector4 Towards(oVector4 from, oVector4 to) {
  // The fourth component is cleared so that only the spatial difference is scaled. The length test
  // keeps coinciding points from dividing by 0.
  const oVector4 d = ClearW(to - from);
  const float length = Length3f(d);
  return length > 0.0f ? d * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

oMatrix44 OffsetAt(oVector4 point) {
  oMatrix44 offset = oMatrix44::Identity();
  offset.translation = SetW(point, 1.0f);
  return offset;
}

}  // namespace scan_ships_detail

// The pass that calls FrameShift; the same object has to be used to subscribe and to unsubscribe.
const UpdatePass<AIScanShips, &AIScanShips::shiftSlot_, const oMatrix44&, &AIScanShips::FrameShift>
    AIScanShips::kShiftPass;

AIScanShips::AIScanShips(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      knowledge_(OwnerService<IAIKnowledge>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      threat_(OwnerService<IThreatAssessment>(owner)),
      chatter_(OwnerService<IChatterSpeaker>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      law_(OwnerService<ICrimeAndLaw>(owner)),
      location_(OwnerService<ILocationInformation>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      avoidance_(OwnerService<IObstacleAvoidance>(owner)),
      admin_(OwnerService<ISpaceLocationAdmin>(owner)),
      modules_(OwnerService<IModuleProvider>(owner)),
      intent_(OwnerService<IAIIntent>(owner)) {
  // The scanner's tracker is the targeting's first state (argument 0).
  if (ITargetCalculation* targeting = OwnerService<ITargetCalculation>(owner)) tracker_ = targeting->GetTargetState(0);
  shiftSlot_.BindHub(owner != nullptr ? owner->LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()) : nullptr);
}

// Stop may not have run, so the subscription is released here as well.
AIScanShips::~AIScanShips() { SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass); }

void AIScanShips::Start() {
  using namespace scan_ships_detail;
  if (pilot_ == nullptr) return;
  const GameObjectHandle own = pilot_->ShipRef();
  // An escort of the selected target's group leaves the scanning to others.
  if (IGroupController* escorted = contacts_ != nullptr ? contacts_->GetSelectedTargetGroup() : nullptr) {
    const oStringA role = escorted->GetMemberRole(escorted->IndexOfMember(own));
    // Returns before JoinList and the shift subscription, so such an escort never enters the
    // update list through this start.
    if (std::strstr(role.Text(), "Escort") != nullptr) return;
  }
  if (modules_ != nullptr) {
    for (int32_t i = modules_->GetFirstModuleIndex(); i <= modules_->GetLastModuleIndex(); ++i) {
      const GameObjectHandle module = modules_->GetModuleHandle(i);
      const IModule* fitted = module.GetInterface<IModule>();
      ModuleScannerRecord record;
      if (fitted == nullptr || !fitted->GetScannerRecord(&record)) continue;
      if (record.kind == 0) {
        cargoScanner_ = true;
        // With several scanners of one kind the fastest counts: 10 s and 6 s fitted give at most 6
        // s.
        cargoTime_ = std::min(cargoTime_, record.scanTime);
      } else if (record.kind == 1) {
        warrantScanner_ = true;
        warrantTime_ = std::min(warrantTime_, record.scanTime);
      }
    }
  }
  const uint32_t flags = Param(0);
  if ((flags & kCargoScan) != 0 && cargoScanner_) {
    // One pass in the cone serves both kinds, so the slower one sets the time: 6 s for cargo and 9
    // s for warrants need at least 9 s. A kind that is asked for but not fitted adds nothing.
    neededTime_ = std::max(neededTime_, cargoTime_);
    announcedKind_ = 0;
    kindSet_ = true;
  }
  if ((flags & kWarrantScan) != 0 && warrantScanner_) {
    neededTime_ = std::max(neededTime_, warrantTime_);
    // Set after the cargo kind, so a ship that does both scans announces itself with kind 1.
    announcedKind_ = 1;
    kindSet_ = true;
  }
  // Waiting incidents are taken up without the opening pause; otherwise the first search starts
  // after a random time from the record's range.
  pause_ = law_ != nullptr && law_->HasScanRecords() ? 0.0f : RandomFloatRange(ParamFloat(3), ParamFloat(4));
  oVector4 here;
  if (LivePositionOf(own, &here) && admin_ != nullptr) {
    std::vector<GameObjectHandle> objects;
    admin_->GetShips(objects);
    // Finds the nearest other ship within kFactionObjectRange, comparing squared distances to save
    // the roots. It becomes the centre of the jurisdiction check and is not looked up again after
    // the start. With none in range the handle stays as it was.
    float best = kFactionObjectRange * kFactionObjectRange;
    for (const GameObjectHandle& object : objects) {
      oVector4 there;
      if (object == own || !LivePositionOf(object, &there)) continue;
      const oVector4 d = there - here;
      const float squared = Dot3f(d, d);
      if (!(squared < best)) continue;
      best = squared;
      factionObject_ = object;
    }
  }
  // Joined last, once the scan times, the pause and the centre object are in place for Update.
  JoinList();
  SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
  subscribed_ = true;
}

// Runs the same way after a start that returned early, when there may be nothing to leave or
// release.
void AIScanShips::Stop() {
  LeaveList();
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
}

bool AIScanShips::FrameShift(const oMatrix44& shift) {
  // The point is kept with a fourth component of 0 for distance sums. It needs 1 during the
  // transform, or the translation of the shift would be lost and point_ would stay behind in the
  // old frame.
  point_ = ClearW(shift.TransformPoint(SetW(point_, 1.0f)));
  return false;
}

// Relies on pilot_ being set, which Update checks before it calls. False means the ship has no
// live location, and *out is then left untouched.
bool AIScanShips::ShipPose(Pose* out) const {
  const GameObjectHandle ship = pilot_->ShipRef();
  const ILocation* location = ship.IsLive() ? ship.GetInterface<ILocation>() : nullptr;
  if (location == nullptr) return false;
  location->GetTransform(&out->transform);
  out->position = ClearW(out->transform.translation);
  // Row 2 of the transform is the ship's own Z axis, taken as its forward direction in the cone
  // test.
  out->forward = ClearW(out->transform.rows[2]);
  return true;
}

bool AIScanShips::OutsideJurisdiction(const GameObjectHandle& object) const {
  const float radius = ParamFloat(11);
  // A radius of 1 or less switches the limit off, and so does a NaN because of the negated test.
  if (!(radius > 1.0f)) return false;
  oVector4 a, b;
  // With a limit in force, a missing position on either side counts as outside. A start that found
  // no centre object therefore rules out the contacts tested here.
  if (!LivePositionOf(object, &a) || !LivePositionOf(factionObject_, &b)) return true;
  return Length3f(a - b) > radius;
}

bool AIScanShips::Listed(const oArray<GameObjectHandle>& list, const GameObjectHandle& object) const {
  for (const GameObjectHandle& entry : list) {
    if (entry == object) return true;
  }
  return false;
}

// Publishes which object this ship is dealing with. HandledByAnother reads the same value from
// other ships, so an empty handle gives the claim up.
void AIScanShips::SetIntent(int32_t mode, const GameObjectHandle& target) const {
  if (intent_ != nullptr) intent_->SetIntent(mode, target);
}

// Targets without the interface, such as ones that keep no scan record, are passed over. Needs
// target_ still set, so it has to come before ClearScan.
void AIScanShips::Notify(uint8_t event) const {
  IIncomingScans* scans = target_.IsLive() ? target_.GetInterface<IIncomingScans>() : nullptr;
  if (scans != nullptr) scans->ReportScanEvent(pilot_->ShipRef(), event, announcedKind_);
}

// Puts back what Approach and ProgressScan set up for a target: formation, tracker, timers and the
// ignored body. The next scan starts from 0 with a new announcement. It sends no event itself, and
// neither pause_ nor the list of scanned objects changes.
void AIScanShips::ClearScan() {
  if (tactics_ != nullptr) tactics_->ClearFormationParameters(pilot_->ShipRef());
  if (tracker_ != nullptr) tracker_->SetTargetObject(GameObjectHandle());
  target_ = GameObjectHandle();
  scanTime_ = 0.0f;
  outOfCone_ = 0.0f;
  scanning_ = false;
  announced_ = false;
  if (avoidance_ != nullptr) avoidance_->SetIgnoredBody(nullptr);
}

void AIScanShips::Abandon() { ClearScan(); }

void AIScanShips::Pause() { pause_ = RandomFloatRange(ParamFloat(3), ParamFloat(4)); }

// Goes through the intent service's candidates and asks each live one, this ship excepted, for its
// intent target. Without that service nothing counts as handled.
bool AIScanShips::HandledByAnother(const GameObjectHandle& object) const {
  if (intent_ == nullptr) return false;
  const GameObjectHandle own = pilot_->ShipRef();
  for (const GameObjectHandle& other : intent_->Candidates()) {
    if (other == own || !other.IsLive()) continue;
    const IAIIntent* theirs = other.GetInterface<IAIIntent>();
    if (theirs != nullptr && theirs->GetIntentTarget() == object) return true;
  }
  return false;
}

bool AIScanShips::ProgressScan(float dt, const Pose& pose, const oVector4& there) {
  using scan_ships_detail::kDegreesPerRadian;
  const oVector4 d = there - pose.position;
  const float distance = Length3f(d);
  // The forward component of the direction in the ship's own axes.
  const float forward = distance > 0.0f ? Dot3f(d, pose.forward) / distance : 1.0f;
  // Rounding can push the cosine slightly past 1, where acos gives NaN and the cone test would
  // fail for a target dead ahead.
  const float angle = std::acos(std::clamp(forward, -1.0f, 1.0f)) * kDegreesPerRadian;
  if (angle < kConeDegrees && distance < ParamFloat(6)) {
    outOfCone_ = 0.0f;
    scanning_ = true;
    // Announced once per scan, and only when Start found a usable scanner for a kind the record
    // asks for.
    if (!announced_ && kindSet_) {
      Notify(IIncomingScans::kStarted);
      announced_ = true;
      if (chatter_ != nullptr) chatter_->Say("Pirate_OnStartScanCargo", target_);
    }
    if (control_ != nullptr) control_->hardpointsDeployed = true;
    scanTime_ += dt;
    return true;
  }
  // The two timers treat a slip differently. Scan time drops to 0 at once, so only an unbroken
  // stay in the cone completes a scan, while the stop event waits until kOutOfConeLimit is passed.
  // A brief slip therefore costs the progress but sends the target no stop and second start.
  outOfCone_ += dt;
  if (outOfCone_ > kOutOfConeLimit && announced_) {
    Notify(IIncomingScans::kStopped);
    // Cleared so that coming back into the cone announces the scan again.
    announced_ = false;
    if (control_ != nullptr) control_->hardpointsDeployed = false;
  }
  scanTime_ = 0.0f;
  return false;
}

// Handles each kind the record asks for in turn, writing its result to the knowledge service:
// bounty as value A, warrants as B and cargo as C. The last two also need the matching scanner;
// the bounty part does not.
void AIScanShips::CompleteShip() {
  using namespace scan_ships_detail;
  const uint32_t flags = Param(0);
  const uint32_t second = Param(1);
  ICrimeAndLaw* theirLaw = target_.GetInterface<ICrimeAndLaw>();
  if ((flags & kBountyScan) != 0 && theirLaw != nullptr) {
    uint64_t bounty = theirLaw->GetLocalBounty();
    // A computer-flown ship with no local bounty is judged by the larger of its bounties with the
    // controlling and the jurisdiction faction. With 0 and 400 it counts as 400. A person's ship
    // keeps the local figure.
    if (bounty == 0 && !CommanderOwned(target_) && location_ != nullptr) {
      bounty = std::max(theirLaw->GetBountyForFaction(location_->GetControllingFactionId()),
                        theirLaw->GetBountyForFaction(location_->GetJurisdictionFactionId()));
    }
    if (knowledge_ != nullptr) knowledge_->SetValueA(target_, Clamped(bounty));
    // Starts the clock that Update advances while it is 0 or more. NothingFound later uses it to
    // send the cleared response, and a negative value means it is stopped.
    if (bounty != 0) found_ = 0.0f;
  }
  if ((flags & kWarrantScan) != 0 && warrantScanner_) {
    if (theirLaw != nullptr) {
      const uint64_t bounties = theirLaw->GetTotalBounty();
      if (knowledge_ != nullptr) knowledge_->SetValueB(target_, Clamped(bounties));
      // The response at +56 goes out only for a target without any bounty. It needs the law
      // interface, so a target lacking it gets the completed event alone.
      if (bounties == 0) {
        if (const PilotResponse* response = RecordResponse(*this, kNoBountyResponse)) {
          pilot_->RespondAt(*response, target_);
        }
      }
    }
    Notify(IIncomingScans::kCompleted);
    if (control_ != nullptr) control_->hardpointsDeployed = false;
  }
  if ((flags & kCargoScan) != 0 && cargoScanner_) {
    const ICargoContainer* hold = target_.GetInterface<ICargoContainer>();
    const IItemDatabase* items = OwnerService<IItemDatabase>(Owner());
    int32_t value = piracy::HoldValue(hold, items);
    bool illegal = false;
    if ((second & kIllegalCargo) != 0 && hold != nullptr && location_ != nullptr) {
      for (const CargoEntry& entry : hold->GetContents()) {
        if (location_->IsIllegalInCurrentPolity(entry.line.itemName)) illegal = true;
      }
    }
    if (illegal) {
      // Illegal cargo replaces the hold's worth, whether that was 0 or 5000. The value is then
      // above 0, so the line about finding no cargo is not spoken for such a hold.
      value = 100;
      found_ = 0.0f;
    }
    if (knowledge_ != nullptr) knowledge_->SetValueC(target_, value);
    if (illegal && theirLaw != nullptr) theirLaw->ReportIllegalCargo(pilot_->ShipRef());
    if (value < 1 && chatter_ != nullptr) chatter_->Say("Pirate_OnNoCargoFound", target_);
    Notify(IIncomingScans::kCompleted);
  }
  // The investigation has its own list, so ships scanned on earlier rounds can still be chosen at
  // the incident.
  if (investigating_) checked_.Append(target_);
}

void AIScanShips::CompleteCanister() {
  ICargoCanister* canister = target_.GetInterface<ICargoCanister>();
  if (canister == nullptr) return;
  const GameObjectHandle dropper = canister->GetEjectingShip();
  const bool illegal =
      location_ != nullptr && location_->IsIllegalInCurrentPolity(canister->GetCargoUnit().line.itemName);
  // A canister whose dropper is not known is never legal, even with permitted cargo: it is stored
  // with 1 but leads to no crime, as there is nobody to charge.
  const bool legal = dropper.IsSet() && !illegal;
  if (knowledge_ != nullptr) knowledge_->AddFlagged(target_, legal ? 0 : 1);
  // Past this line the dropper is live and the cargo illegal.
  if (legal || !dropper.IsLive()) return;
  if (ICrimeAndLaw* theirLaw = dropper.GetInterface<ICrimeAndLaw>())
    theirLaw->CommitCrime(7, GameObjectHandle(), oStringA());
}

// Ends a scan that ran its full time. The results are written first because they read target_,
// which ClearScan empties; giving up the intent comes last.
void AIScanShips::Complete() {
  if (scan_ships_detail::IsShip(target_)) {
    CompleteShip();
  } else {
    CompleteCanister();
  }
  // A copy, since the handle is still needed for the marks below and target_ is about to be
  // emptied.
  const GameObjectHandle target = target_;
  scanned_.Append(target);
  lastScanned_ = target;
  // Marks the object as scanned for other ships: in Update, scanners that are not law enforcement
  // give up an approach once they see this flag or the canister's mark.
  if (IAIIntent* theirs = target.GetInterface<IAIIntent>()) theirs->SetFlagA(true);
  if (ICargoCanister* canister = target.GetInterface<ICargoCanister>()) canister->SetMark(1);
  // No rest between ships of an investigation, nor while another incident waits.
  if (!investigating_ && !(law_ != nullptr && law_->HasScanRecords())) Pause();
  // Only for law ships whose default state name contains "Interdict". The mark goes to the ship's
  // owner, who need not be the one at the controls.
  if (pilot_->IsLawEnforcement() && std::strstr(pilot_->GetDefaultState().Text(), "Interdict") != nullptr) {
    const IShipControl* control = target.GetInterface<IShipControl>();
    IPlayerCharacter* commander = control != nullptr && control->shipOwner.IsLive()
                                      ? control->shipOwner.GetInterface<IPlayerCharacter>()
                                      : nullptr;
    if (commander != nullptr) commander->SetLawEnforcementScanMark(true);
  }
  ClearScan();
  SetIntent(0, GameObjectHandle());
}

// Needs law_ set, which Update checks. On success the record stays at the front of the queue until
// NothingFound ends the investigation; on failure it is dropped here.
bool AIScanShips::BeginInvestigation(const Pose& pose) {
  const ScanRecord* incident = law_->FrontScanRecord();
  // The place is the translation row of the incident's frame.
  const double* row = incident != nullptr ? incident->frame.rows[3] : nullptr;
  const oVector4 place = row != nullptr ? oVector4(static_cast<float>(row[0]), static_cast<float>(row[1]),
                                                   static_cast<float>(row[2]), 0.0f)
                                        : oVector4::Zero();
  // A place that is not finite would carry over into point_ and the distances measured from it,
  // and the arrival test could then never pass. Dropping the record keeps it from blocking the
  // ones behind it.
  if (incident == nullptr || !std::isfinite(place.x()) || !std::isfinite(place.y()) || !std::isfinite(place.z())) {
    law_->PopScanRecord();
    return false;
  }
  // The hold point lies kInvestigationOffset from the incident on the side the ship comes from, so
  // the ship stops short of the place itself.
  point_ = place + scan_ships_detail::Towards(place, pose.position) * kInvestigationOffset;
  if (tactics_ != nullptr) {
    tactics_->SetFormationParameters(1.0f, 0.0f, -1.0f, pilot_->ShipRef(), GameObjectHandle(),
                                     scan_ships_detail::OffsetAt(point_), false, false, false);
  }
  investigating_ = true;
  travelling_ = true;
  // Emptied for each incident, as a ship checked at the last one may matter again here.
  checked_.Clear();
  SetIntent(2, GameObjectHandle());
  if (admin_ != nullptr) {
    std::vector<GameObjectHandle> objects;
    admin_->GetShips(objects);
    for (const GameObjectHandle& object : objects) {
      oVector4 there;
      // The area is the same one ChooseTarget searches during an investigation: ParamFloat(7)
      // around point_.
      if (!LivePositionOf(object, &there) || Length3f(there - point_) > ParamFloat(7)) continue;
      if (IAIIntent* theirs = object.GetInterface<IAIIntent>()) theirs->SetFlagA(false);
    }
  }
  return true;
}

// Tells whether a ship is a friend or otherwise not worth a scan. Ties of group, side, standing or
// law role set the flag and also store a bounty value of 0. The person-flown and weak-signal cases
// return without writing, so knowledge of those ships stays as it was.
bool AIScanShips::Excluded(const GameObjectHandle& contact, float signal, float relation) {
  using namespace scan_ships_detail;
  const GameObjectHandle own = pilot_->ShipRef();
  if ((Param(1) & kShipsOnly) != 0 && CommanderOwned(contact)) return true;
  bool excluded = group_ != nullptr && group_->IsInGroup(contact);
  const ISensorContacts* theirContacts = contact.GetInterface<ISensorContacts>();
  const GameObjectHandle theirGroupObject =
      theirContacts != nullptr ? theirContacts->GetGroupObject() : GameObjectHandle();
  const IGroupController* theirGroup =
      theirGroupObject.IsLive() ? theirGroupObject.GetInterface<IGroupController>() : nullptr;
  // Membership is asked from both sides, since either group may list the other ship.
  if (theirGroup != nullptr && theirGroup->IsInGroup(own)) excluded = true;
  // The leader has to be set, or two groups without one would match on their empty handles.
  if (theirGroup != nullptr && group_ != nullptr && group_->GetLeader().IsSet() &&
      theirGroup->GetLeader() == group_->GetLeader()) {
    excluded = true;
  }
  IThreatAssessment* theirThreat = contact.GetInterface<IThreatAssessment>();
  // Side 0 never matches, so two ships that both report 0 are not taken for allies.
  if (threat_ != nullptr && theirThreat != nullptr && threat_->GetSide() != 0 &&
      theirThreat->GetSide() == threat_->GetSide()) {
    excluded = true;
  }
  // Standing counts only at a signal of 1 or more and once it is resolved; a weaker contact is not
  // excluded on this ground.
  if (signal >= 1.0f && relation > kAlliedStanding && relation != contact_relation::kUnresolved) excluded = true;
  if (pilot_->IsLawEnforcement()) {
    const IAIPilot* theirs = UnitPilot(contact);
    if (theirs != nullptr && theirs->IsLawEnforcement()) excluded = true;
  }
  if (excluded) {
    if (knowledge_ != nullptr) knowledge_->SetValueA(contact, 0);
    return true;
  }
  return signal < 1.0f && (Param(0) & kStrongOnly) != 0;
}

GameObjectHandle AIScanShips::ChooseTarget(const Pose& pose, bool* skippedHandled) {
  using namespace scan_ships_detail;
  // Emptying the full list keeps it bounded, at the price that ships scanned earlier can come up
  // again.
  if (scanned_.Count() >= kScannedLimit) scanned_.Clear();
  const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetContactMap() : nullptr;
  if (map == nullptr) return GameObjectHandle();
  const uint32_t second = Param(1);
  const bool law = pilot_->IsLawEnforcement();
  // An investigation measures from the incident point with its own range and takes the nearest
  // ship; a normal round measures from the ship itself.
  const bool nearest = (second & kNearest) != 0 || investigating_;
  const oVector4 from = investigating_ ? point_ : pose.position;
  const float limit = investigating_ ? ParamFloat(7) : ParamFloat(2);
  GameObjectHandle choice, lastShip;
  float best = 0.0f;
  float sum = 0.0f;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    const GameObjectHandle& contact = node->key;
    if (!contact.IsLive() || contact == pilot_->ShipRef()) continue;
    // scanned_ is emptied now and then, so the last target is barred separately to stop an
    // immediate second scan of it. Law ships are exempt.
    if (contact == lastScanned_ && !law) continue;
    const ICargoCanister* canister = contact.GetInterface<ICargoCanister>();
    const bool ship = IsShip(contact);
    // Canisters are left out of investigations and of ship-only rounds; anything that is neither a
    // canister nor a ship goes at the next test.
    if (canister != nullptr && (investigating_ || (second & kShipsOnly) != 0)) continue;
    if (canister == nullptr && !ship) continue;
    if (ship) {
      const IShipControl* control = contact.GetInterface<IShipControl>();
      const IModule* module = contact.GetInterface<IModule>();
      if ((control != nullptr && control->exemption != 0) || (module != nullptr && module->IsExcluded())) continue;
    }
    if (OutsideJurisdiction(contact)) continue;
    // Skips ships ranked kRankMargin or more below this pilot. Law ships and rounds that take the
    // nearest contact do without this test.
    if (ship && !law && (second & kNearest) == 0 && pilot_->GetSkillRank() >= CombatRank(contact) + kRankMargin) {
      continue;
    }
    if (ship && Excluded(contact, node->value.signal, node->value.relation)) continue;
    if (Listed(investigating_ ? checked_ : scanned_, contact)) continue;
    if (law) {
      // Reported back through the flag, so that NothingFound can tell a round where others hold
      // the contacts from an empty one.
      if (HandledByAnother(contact)) {
        *skippedHandled = true;
        continue;
      }
      const IAIIntent* theirs = contact.GetInterface<IAIIntent>();
      const bool flagged =
          (theirs != nullptr && theirs->GetFlagA()) || (canister != nullptr && canister->GetMark() != 0);
      if (!flagged) continue;
    }
    oVector4 there;
    if (!LivePositionOf(contact, &there)) continue;
    const float d = Length3f(there - from);
    if (d > limit) continue;
    if (nearest) {
      if (!choice.IsSet() || d < best) {
        choice = contact;
        best = d;
      }
      continue;
    }
    // Farther contacts are the likelier choice.
    sum += d * d;
    if (RandomScalar(oVector4::Splat(sum)).x() < d * d) choice = contact;
    if (ship) lastShip = contact;
  }
  // Lets the record favour ships over canisters: at 0.25 about one round in four switches to the
  // last ship that passed the tests. In nearest mode lastShip stays empty and this does nothing.
  if (lastShip.IsSet() && RandomFloatRange(0.0f, 1.0f) < ParamFloat(10)) choice = lastShip;
  return choice;
}

// The bounds are strict: 85 gives the high line and exactly 80 the good one, while 50, 0 and -50
// all give the plain line, as an unknown standing does.
const char* AIScanShips::AnnouncementFor(const float* standing) {
  if (standing == nullptr) return "Police_AnnounceStopAndSearch";
  if (*standing > 80.0f) return "Police_AnnounceStopAndSearchHighRep";
  if (*standing > 50.0f) return "Police_AnnounceStopAndSearchGoodRep";
  if (*standing < -80.0f) return "Police_AnnounceStopAndSearchHatedRep";
  if (*standing < -50.0f) return "Police_AnnounceStopAndSearchBadRep";
  return "Police_AnnounceStopAndSearch";
}

void AIScanShips::Announce(const GameObjectHandle& chosen) const {
  const IPlayerCharacter* commander = scan_ships_detail::CommanderOf(chosen);
  float standing = 0.0f;
  const bool known = commander != nullptr && location_ != nullptr &&
                     commander->GetFactionStanding(location_->GetControllingFactionId(), &standing);
  if (chatter_ != nullptr) chatter_->Say(AnnouncementFor(known ? &standing : nullptr), chosen);
}

// Sets up the flight to a chosen contact and resets the scan timers. ChooseTarget has just read a
// live position for it, which the position read here builds on.
void AIScanShips::Approach(const GameObjectHandle& chosen, const Pose& pose) {
  using namespace scan_ships_detail;
  // A find ends the idle wait, so the idle response does not fire during a scan.
  idle_ = -1.0f;
  oVector4 there;
  LivePositionOf(chosen, &there);
  const float approach = ParamFloat(5);
  // The ship flies to the point at approach distance on its own side of the target. From 2000 away
  // with a distance of 500 it closes 1500; already inside that distance, it holds where it is.
  const oVector4 point =
      Length3f(pose.position - there) > approach ? there + Towards(there, pose.position) * approach : pose.position;
  oMatrix44 offset = OffsetAt(point);
  oMatrix33 facing;
  // Turns the formation's Z axis to the target, which brings the target into the scan cone on
  // arrival.
  facing.SetBasisFromZ(Towards(point, there));
  for (int i = 0; i < 3; ++i) offset.rows[i] = facing.rows[i];
  const uint32_t second = Param(1);
  if (tactics_ != nullptr) {
    tactics_->SetFormationParameters(1.0f, 0.0f, (second & kNearest) != 0 ? kApproachSpeed : -1.0f, pilot_->ShipRef(),
                                     chosen, offset, false, true, false);
  }
  scanTime_ = 0.0f;
  outOfCone_ = 0.0f;
  scanning_ = false;
  const IShipPhysics* physics = chosen.GetInterface<IShipPhysics>();
  // Avoidance would otherwise steer away from the very body the ship has to close in on. ClearScan
  // lifts the exception.
  if (avoidance_ != nullptr) avoidance_->SetIgnoredBody(physics != nullptr ? physics->GetActiveBody() : nullptr);
  if (control_ != nullptr) control_->hardpointsDeployed = false;
  if (tracker_ != nullptr) tracker_->SetTargetObject(chosen);
  target_ = chosen;
  targetPosition_ = there;
  // The stop-and-search line needs both flags and a +56 response that names a state.
  if ((second & kShipsOnly) != 0 && (second & kNearest) != 0 && NamesState(RecordResponse(*this, kNoBountyResponse))) {
    Announce(chosen);
  }
  // Claims the contact, so law ships that test it through HandledByAnother leave it alone.
  SetIntent(investigating_ ? 2 : 1, chosen);
}

// Called when a round yields no target. It settles the cleared response, gives up the intent,
// moves an investigation along or ends it, and last decides how soon to search again.
void AIScanShips::NothingFound(const Pose& pose, bool skippedHandled) {
  using namespace scan_ships_detail;
  // A ship found with a bounty or illegal cargo gets the +76 response once kFoundDelay has passed
  // and its local bounty is 0. Stopping the clock makes that happen once per find.
  if (found_ > kFoundDelay && lastScanned_.IsLive()) {
    const ICrimeAndLaw* theirLaw = lastScanned_.GetInterface<ICrimeAndLaw>();
    const PilotResponse* cleared = RecordResponse(*this, kClearedResponse);
    if (theirLaw != nullptr && theirLaw->GetLocalBounty() == 0 && cleared != nullptr) {
      pilot_->RespondAt(*cleared, lastScanned_);
      found_ = -1.0f;
    }
  }
  SetIntent(0, GameObjectHandle());
  if (investigating_) {
    if (travelling_) {
      if (tactics_ != nullptr) {
        // Sent again on each empty round of the journey, because ClearScan may have dropped the
        // formation and a frame shift may have moved point_.
        tactics_->SetFormationParameters(1.0f, 0.0f, -1.0f, pilot_->ShipRef(), GameObjectHandle(), OffsetAt(point_),
                                         false, false, false);
      }
    } else {
      // On site with nobody left to check, the incident is closed. Popping the record here lets a
      // later Update begin the next one.
      investigating_ = false;
      if (chatter_ != nullptr) chatter_->Say("Police_FinishedAtInvestigationLocation", GameObjectHandle());
      checked_.Clear();
      if (law_ != nullptr) law_->PopScanRecord();
    }
  }
  (void)pose;
  // Contacts held by others may come free soon, so the scanned list is kept and no pause is set.
  if (skippedHandled) return;
  const uint32_t second = Param(1);
  if ((second & kIdleResponse) != 0) {
    // Armed only when not already running, or repeated empty rounds would push the response back
    // forever. A maximum not above the minimum gives the minimum itself: 30 and 0 wait 30 s.
    if (idle_ < 0.0f) {
      const float minimum = ParamFloat(8);
      const float maximum = ParamFloat(9);
      idle_ = maximum > minimum ? RandomFloatRange(minimum, maximum) : minimum;
    }
    return;
  }
  // Without the keep flag an empty round makes earlier targets eligible again after a 1 s rest;
  // the last one stays barred for ships outside the law.
  if ((second & kKeepScanned) == 0) scanned_.Clear();
  pause_ = 1.0f;
}

// One step of the cycle: timers, then the current target, then the investigation, then a new
// choice. It returns false on every path, so the activity does not report an end of its own.
bool AIScanShips::Update(float dt) {
  using namespace scan_ships_detail;
  if (pilot_ == nullptr) return false;
  if (idle_ > 0.0f) {
    idle_ -= dt;
    if (idle_ <= 0.0f) {
      // Disarmed, so that the next idle period can start (a timer left at
      // exactly 0 would never be armed again).
      idle_ = -1.0f;
      if (const PilotResponse* response = RecordResponse(*this, kIdleResponseOffset)) pilot_->Respond(*response);
    }
  }
  // This clock and the idle timer stand before the pause check, so they run on while scanning
  // rests.
  if (found_ >= 0.0f) found_ += dt;
  if (pause_ > 0.0f) {
    pause_ -= dt;
    if (pause_ > 0.0f) return false;
  }
  Pose pose;
  if (!ShipPose(&pose)) return false;
  // Read from the tracker when there is one, so a target cleared there by someone else stops the
  // scan here too.
  const GameObjectHandle tracked = tracker_ != nullptr ? tracker_->GetTargetObject() : target_;
  // This case goes on to a new choice in the same call, whereas the Abandon calls below return and
  // leave it to the next one.
  if (target_.IsSet() && !target_.IsLive()) {
    // A target that went away ends its scan cleanly.
    Abandon();
  } else if (tracked.IsSet() && target_.IsLive()) {
    const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetContactMap() : nullptr;
    const IModule* module = target_.GetInterface<IModule>();
    oVector4 there;
    // The target has to stay on the contact map, not excluded, within the jurisdiction and with a
    // readable position, all tested again on each step.
    if (map == nullptr || map->Find(target_) == nullptr || (module != nullptr && module->IsExcluded()) ||
        OutsideJurisdiction(target_) || !LivePositionOf(target_, &there)) {
      Abandon();
      return false;
    }
    if (!ProgressScan(dt, pose, there)) {
      // Reached only while no scan time is being gathered, so a scan in progress is not given up
      // to another ship. The interval spares the walk over all candidates on most steps.
      if (pilot_->IsLawEnforcement()) {
        lawCheck_ -= dt;
        if (lawCheck_ < 0.0f) {
          lawCheck_ = kLawCheckInterval;
          if (HandledByAnother(target_)) {
            Abandon();
            return false;
          }
        }
      } else if (!investigating_ && (Param(1) & kKeepScanned) == 0) {
        const IAIIntent* theirs = target_.GetInterface<IAIIntent>();
        const ICargoCanister* canister = target_.GetInterface<ICargoCanister>();
        if ((theirs != nullptr && theirs->GetFlagA()) || (canister != nullptr && canister->GetMark() != 0)) {
          Abandon();
          return false;
        }
      }
    } else if (scanTime_ > (IsShip(target_) ? neededTime_ : kCanisterScanTime)) {
      Complete();
    }
  }
  // A record that cannot be used ends this step; the next one is tried on the following call. The
  // investigating_ test keeps a running investigation from starting over.
  if (law_ != nullptr && law_->HasScanRecords() && !investigating_ && !BeginInvestigation(pose)) return false;
  // Arrival frees the formation, and from then on a round without a target ends the investigation.
  if (investigating_ && travelling_ && Length3f(pose.position - point_) < kArrivalDistance) {
    travelling_ = false;
    if (tactics_ != nullptr) tactics_->ClearFormationParameters(pilot_->ShipRef());
    if (chatter_ != nullptr) chatter_->Say("Police_ArrivedAtInvestigationLocation", GameObjectHandle());
  }
  const GameObjectHandle still = tracker_ != nullptr ? tracker_->GetTargetObject() : target_;
  // A live target means the approach or scan goes on. Complete and Abandon empty the tracker, so
  // after them the choice below runs.
  if (still.IsLive()) return false;
  bool skippedHandled = false;
  const GameObjectHandle chosen = ChooseTarget(pose, &skippedHandled);
  if (chosen.IsSet()) {
    Approach(chosen, pose);
  } else {
    NothingFound(pose, skippedHandled);
  }
  return false;
}

// +4 law response, +24 other response, +44/+48 delay, +52 hardpoints time,
// +56 deploy mode.

AIScanReaction::AIScanReaction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      scans_(OwnerService<IIncomingScans>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      docking_(OwnerService<IShipDocking>(owner)) {}

// The delay moves from the minimum to the maximum with the pilot's skill: 2 and 10 at a skill of
// 0.25 give 4 s. Without a pilot the skill is 0 and the minimum applies.
void AIScanReaction::Start() {
  const float minimum = ParamFloat(10);
  const float maximum = ParamFloat(11);
  const float skill = pilot_ != nullptr ? pilot_->GetSkill() : 0.0f;
  delay_ = minimum + skill * (maximum - minimum);
  timeLeft_ = delay_;
  JoinList();
}

// The selected target's group comes first, and the ship's own is used only when there is none. It
// may be null, so callers test it.
IGroupController* AIScanReaction::HardpointsGroup() const {
  IGroupController* scanner = contacts_ != nullptr ? contacts_->GetSelectedTargetGroup() : nullptr;
  return scanner != nullptr ? scanner : group_;
}

bool AIScanReaction::Update(float dt) {
  // Counted before the scan check, so the hardpoints are withdrawn on time even when the scan has
  // ended.
  if (deployed_) {
    hardpointsLeft_ -= dt;
    if (hardpointsLeft_ < 0.0f) {
      deployed_ = false;
      if (control_ != nullptr) control_->hardpointsDeployed = false;
      if (IGroupController* group = HardpointsGroup()) group->SetHardpointsDeployed(false);
    }
  }
  if (scans_ == nullptr || !scans_->IsBeingScanned()) {
    // The delay starts over whenever the scan breaks off, so only an unbroken scan of that length
    // draws a reaction.
    timeLeft_ = delay_;
    return false;
  }
  timeLeft_ -= dt;
  if (!(timeLeft_ < 0.0f)) return false;
  // Only the low byte of the word at +56 is the mode; the other bytes are masked out so they
  // cannot switch it on.
  const bool deployMode = (Param(13) & 0xFFu) != 0;
  if (!deployMode) {
    // Inside a station zone the answer is held back, not dropped: timeLeft_ stays below 0, so it
    // comes on the first step outside while the scan lasts.
    if (docking_ != nullptr && docking_->IsInsideStationZone()) return false;
    const PilotResponse* response = RecordResponse(*this, scans_->IsScannedByLawEnforcement() ? 4 : 24);
    if (pilot_ != nullptr && response != nullptr) pilot_->Respond(*response);
    // This mode answers once and then reports the activity as finished; deploy mode returns false
    // throughout.
    return true;
  }
  // While the scan lasts timeLeft_ stays below 0, so this test keeps the hardpoint time from being
  // set anew on each step.
  if (deployed_) return false;
  if (control_ != nullptr) control_->hardpointsDeployed = true;
  deployed_ = true;
  hardpointsLeft_ = ParamFloat(12);
  if (IGroupController* group = HardpointsGroup()) group->SetHardpointsDeployed(true);
  return false;
}
