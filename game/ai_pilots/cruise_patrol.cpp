/*
 * Runs an AI pilot's supercruise patrol, which either chases a commander's ship or flies between
 * locations of the system. Start joins the update list if the ship qualifies, and Update then acts
 * once per check period. With a ship pursued, CheckPursuit decides whether the chase goes on;
 * otherwise CheckContacts weighs the ships around and may call Pursue. HandleDestination comes
 * last and finds a place to fly to when nothing is pursued. The choice is kept in pursued_ and
 * destinationKey_, and the flying is requested through the tactic sets.
 */
#include "game/ai_pilots/cruise_patrol.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/game_object.h"
#include "engine/objects/wildcard_match.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/ai_pilots/object_position.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/frame_service.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "src/core/serialisation/random.h"

namespace cruise_patrol_detail {

// Positions of the values in the activity's data record, as ParamFloat takes them. The numbers are
// the data layout, so they can't be reordered freely.
enum Field : uint32_t {
  kDetectionRange = 0,
  kForgetDistance = 1,
  kCertainDistance = 2,
  kPursuitRange = 3,
  kLawfulChance = 4,
  kLawlessChance = 5,
  kNoBountyChance = 6,
  kBountyChance = 7,
  kContactDelay = 8,
  kPerPursuer = 9,
  kPerInterdiction = 10,
};

ISupercruiseModule* CruiseModuleOf(const GameObjectHandle& ship) {
  return ship.IsLive() ? ship.GetInterface<ISupercruiseModule>() : nullptr;
}

ISupercruise* SupercruiseOf(const GameObjectHandle& ship) {
  return ship.IsLive() ? ship.GetInterface<ISupercruise>() : nullptr;
}

// Joins a body key and a frame into one location, so that a navigation record can be measured
// against the ship.
BodyFrameLocation PlaceOf(uint64_t key, const oMatrix44d& frame) {
  BodyFrameLocation place;
  place.bodyAddress = key;
  place.SetFrame(frame);
  return place;
}

// The chance of a pirate or bounty hunter by the ship's threat category.
float CategoryChance(int32_t category) {
  switch (category) {
    case 2:
      return 0.2f;
    case 4:
    case 8:
      return 1.0f;
    case 16:
      return 0.5f;
    // With a chance of 0 the ship is passed over, unless the pursuit is already certain and this
    // draw is skipped.
    default:
      return 0.0f;
  }
}

}  // namespace cruise_patrol_detail

// Looks the services up once. Each may be missing, which is why the methods test them before use.
AICruisePatrol::AICruisePatrol(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      admin_(OwnerService<ISpaceLocationAdmin>(owner)),
      law_(OwnerService<ILocationInformation>(owner)),
      threat_(OwnerService<IThreatAssessment>(owner)),
      faction_(OwnerService<IFactionMember>(owner)),
      flow_(OwnerService<IMainGameFlow>(owner)),
      commanders_(OwnerService<ICommanderDataService>(owner)),
      frames_(OwnerService<IFrameService>(owner)) {}

AICruisePatrol::~AICruisePatrol() = default;

GameObjectHandle AICruisePatrol::OwnObject() const {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

// Reads the roles from the name of the pilot's default state, ignoring case. They are bits, so a
// name that matches two patterns carries both roles; without a pilot there are none.
uint32_t AICruisePatrol::Roles() const {
  if (pilot_ == nullptr) return 0;
  const oStringA state = pilot_->GetDefaultState();
  uint32_t roles = 0;
  if (ObjectNames::WildcardMatchNoCase("*Police*", state.Text())) roles |= kPolice;
  if (ObjectNames::WildcardMatchNoCase("*Military*", state.Text())) roles |= kMilitary;
  if (ObjectNames::WildcardMatchNoCase("*Pirate*", state.Text())) roles |= kPirate;
  if (ObjectNames::WildcardMatchNoCase("*Bounty Hunter*", state.Text())) roles |= kBountyHunter;
  return roles;
}

bool AICruisePatrol::OwnPosition(oVector4* out) const {
  return pilot_ != nullptr && LivePositionOf(pilot_->ShipRef(), out);
}

void AICruisePatrol::Start() {
  // Disables just the pursuit: without the game flow or its flag the patrol still flies from place
  // to place.
  if (flow_ == nullptr || !flow_->GetStoredFlag()) pursuitDisabled_ = true;
  ITargetCalculation* targeting = OwnerService<ITargetCalculation>(Owner());
  tracker_ = targeting != nullptr ? targeting->GetTargetState(1) : nullptr;
  const GameObjectHandle own = OwnObject();
  const ISupercruise* supercruise =
      pilot_ != nullptr ? cruise_patrol_detail::SupercruiseOf(pilot_->ShipRef()) : nullptr;
  // Without local authority, or outside supercruise, the activity doesn't join the list here and
  // so gets no updates from it.
  if (own.HasLocalAuthority() && supercruise != nullptr && supercruise->IsSupercruising()) {
    // The number of destinations to reach before leaving. Military ships get 0, so already their
    // first destination is chosen as a leaving one.
    limit_ = (Roles() & kMilitary) != 0 ? 0u : static_cast<uint32_t>(RandomIntRange(1, 3));
    JoinList();
  }
  contactDelay_ = ParamFloat(cruise_patrol_detail::kContactDelay);
}

void AICruisePatrol::Stop() {
  if (tactics_ != nullptr) tactics_->ClearCruiseParameters(OwnObject());
  LeaveList();
  if (pursued_.IsGoingLiveOrLater() && pilot_ != nullptr) {
    // Takes this ship off the pursued ship's count, which lowers the chance that others join the
    // chase.
    if (ISupercruiseModule* module = pursued_.GetInterface<ISupercruiseModule>()) {
      module->RemovePursuer(pilot_->ShipRef());
    }
  }
}

bool AICruisePatrol::Update(float dt) {
  if (contactDelay_ >= 0.0f) contactDelay_ -= dt;
  if (checkTimer_ >= 0.0f) checkTimer_ -= dt;
  // Both timers run every frame, but the work below is done once per kCheckPeriod.
  if (!(checkTimer_ < 0.0f)) return false;
  checkTimer_ = kCheckPeriod;
  oVector4 here = oVector4::Zero();
  const bool placed = OwnPosition(&here);
  // A pursuit shuts out new contacts. If CheckPursuit ends it, HandleDestination can pick a
  // destination within the same check.
  if (pursued_.IsSet()) {
    CheckPursuit(here);
  } else if (!pursuitDisabled_ && contactDelay_ < 0.0f && placed) {
    CheckContacts(here);
  }
  HandleDestination();
  return false;
}

void AICruisePatrol::CheckPursuit(const oVector4& here) {
  oVector4 there;
  // A pursued ship that is gone (or has no place) counts as right here.
  const float d = pursued_.IsLive() && LivePositionOf(pursued_, &there) ? Length3f(there - here) : 0.0f;
  const ISupercruiseModule* module = cruise_patrol_detail::CruiseModuleOf(pursued_);
  const bool goesOn = !pursuitDisabled_ && d <= ParamFloat(cruise_patrol_detail::kPursuitRange) &&
                      (module == nullptr || !module->RefusesPursuit());
  if (goesOn) return;
  // The tactics, the pursued handle and the tracked target are cleared together, so that none of
  // them still points at the abandoned ship.
  if (tactics_ != nullptr) tactics_->ClearCruiseParameters(OwnObject());
  pursued_.Reset();
  if (tracker_ != nullptr) tracker_->SetTargetObject(GameObjectHandle());
}

// Keeps the list free of duplicates, so the single erase in CheckContacts is enough to forget a
// ship.
void AICruisePatrol::Consider(const GameObjectHandle& ship) {
  if (std::find(considered_.begin(), considered_.end(), ship) == considered_.end()) considered_.push_back(ship);
}

// Works out the chance in steps: a base from law or bounty, then standing, skill, earlier
// interdictions, other pursuers and distance. False means no pursuit, and the output is then left
// unwritten. The caller must have tested pilot_.
bool AICruisePatrol::PursuitChance(const LocationPlayerEntry& entry, float distance, uint32_t roles, float* chance) {
  using namespace cruise_patrol_detail;
  const bool lawless = law_ != nullptr && law_->HasNoLaws();
  float p = ParamFloat(lawless ? kLawlessChance : kLawfulChance);
  if ((roles & (kPolice | kBountyHunter)) != 0) {
    const ICrimeAndLaw* crime = entry.ship.IsLive() ? entry.ship.GetInterface<ICrimeAndLaw>() : nullptr;
    uint32_t bounty = crime != nullptr ? crime->GetLocalBounty() : 0;
    if ((roles & kBountyHunter) != 0 && lawless && crime != nullptr) {
      bounty = static_cast<uint32_t>(crime->GetTotalBounty());
    }
    // For police and bounty hunters the bounty replaces the base chance. A bounty hunter in a
    // lawless place goes by the total bounty instead of the local one.
    p = ParamFloat(bounty != 0 ? kBountyChance : kNoBountyChance);
  }
  const IPlayerCharacter* commander = entry.player.IsLive() ? entry.player.GetInterface<IPlayerCharacter>() : nullptr;
  float standing = 0.0f;
  if (commander != nullptr && faction_ != nullptr && IsValidFactionId(faction_->GetFactionId()) &&
      commander->GetFactionStanding(faction_->GetFactionId(), &standing)) {
    // For police a chance of 0.6 becomes 0.35 at a standing of 50, 0.1 at 90, 0.85 at -50 and 1 at
    // -80. Other roles just drop to 0 above 80.
    if ((roles & kPolice) != 0) {
      if (standing > 80.0f) {
        p = std::max(0.0f, p - 0.5f);
      } else if (standing > 25.0f) {
        p = std::max(0.0f, p - 0.25f);
      } else if (standing <= -80.0f) {
        p = std::min(1.0f, p + 0.5f);
      } else if (standing < -25.0f) {
        p = std::min(1.0f, p + 0.25f);
      }
    } else if (standing > 80.0f) {
      p = 0.0f;
    }
  }
  const int32_t rank = commander != nullptr ? commander->GetCombatRank() : -1;
  // A pilot four or more ranks above the commander lets the ship go: rank 2 is spared by skill
  // rank 6 and up. Without a commander the rank is -1 and the bound 3. In the unsigned comparison
  // a negative skill rank counts as very high.
  if (static_cast<uint32_t>(pilot_->GetSkillRank()) >= static_cast<uint32_t>(rank + 4)) p = 0.0f;
  if (pilot_->IsLawEnforcement() && commander != nullptr && commander->GetLawEnforcementScanMark()) return false;
  // Leaves before the distance rule at the end, so a chance already at 0 isn't made certain by
  // being close.
  if (p <= 0.0f) return false;
  if (commander != nullptr) {
    const float n = static_cast<float>(commander->GetInterdictionCount());
    // Each earlier interdiction lowers the chance, down to 0.1. With 0.2 per interdiction and
    // three of them, 0.6 becomes 0.1. The outer min keeps a chance that was below 0.1 from being
    // raised to it.
    p = std::min(p, std::max(0.1f, p - n * ParamFloat(kPerInterdiction)));
  }
  const ISupercruiseModule* module = CruiseModuleOf(entry.ship);
  const float m = static_cast<float>(module != nullptr ? module->GetPursuerCount() : 0);
  p = std::min(p, std::max(0.0f, p - m * ParamFloat(kPerPursuer)));
  // Comes after the deductions, so at close range neither earlier interdictions nor other pursuers
  // count.
  if (distance < ParamFloat(kCertainDistance)) p = 1.0f;
  *chance = p;
  return true;
}

void AICruisePatrol::CheckContacts(const oVector4& here) {
  using namespace cruise_patrol_detail;
  if (admin_ == nullptr || pilot_ == nullptr) return;
  std::vector<LocationPlayerEntry> entries;
  admin_->GetPlayers(entries);
  const uint32_t roles = Roles();
  for (const LocationPlayerEntry& entry : entries) {
    // An entry without a commander is no commander's ship.
    if (!entry.player.IsSet() || !entry.ship.IsSet()) continue;
    const float d = Length3f(ClearW(entry.position) - here);
    const bool considered = std::find(considered_.begin(), considered_.end(), entry.ship) != considered_.end();
    // A ship that was passed over isn't weighed again until it comes within the certain distance
    // or has been forgotten.
    if (d >= ParamFloat(kDetectionRange) || (d >= ParamFloat(kCertainDistance) && considered)) {
      // Forgetting has its own distance, so a ship that has gone far enough away gets a fresh
      // chance on its return.
      if (d > ParamFloat(kForgetDistance) && considered) {
        considered_.erase(std::find(considered_.begin(), considered_.end(), entry.ship));
      }
      continue;
    }
    const ISupercruiseModule* module = CruiseModuleOf(entry.ship);
    // Not marked as considered, so the ship is weighed in a later check once it accepts pursuit.
    if (module == nullptr || module->RefusesPursuit()) continue;
    float p = 0.0f;
    if (!PursuitChance(entry, d, roles, &p)) {
      Consider(entry.ship);
      continue;
    }
    if (RandomUnit() >= p) {
      Consider(entry.ship);
      continue;
    }
    // Pirates and bounty hunters need a second draw by threat. A chance of 0.5 against category 16
    // comes to 0.5 x 0.5 = 0.25 overall. A certain pursuit skips the draw.
    if (p < 1.0f && (roles & (kPirate | kBountyHunter)) != 0) {
      const float q = threat_ != nullptr ? CategoryChance(threat_->CompareWith(entry.ship)) : 0.0f;
      if (!(RandomUnit() < q)) {
        Consider(entry.ship);
        continue;
      }
    }
    Pursue(entry.ship);
    // One pursuit at a time: the remaining entries wait.
    return;
  }
}

void AICruisePatrol::Pursue(const GameObjectHandle& ship) {
  pursued_ = ship;
  if (tracker_ != nullptr) tracker_->SetTargetObject(ship);
  if (tactics_ != nullptr) {
    oMatrix44d none = oMatrix44d::Identity();
    // A pursuit names a ship, not a place, so the frame goes along with key 0 and a NaN position.
    // ChooseDestination does the reverse, with a real place and an empty handle.
    for (int k = 0; k < 3; ++k) none.rows[3][k] = std::numeric_limits<double>::quiet_NaN();
    tactics_->SetCruiseParameters(1.0f, OwnObject(), 0, none.rows, 0.0, ship, true, false);
  }
  if (ISupercruiseModule* module = cruise_patrol_detail::CruiseModuleOf(ship)) module->AddPursuer(pilot_->ShipRef());
  // Drops the old destination, so a new one is chosen once the pursuit ends.
  destinationKey_ = 0;
}

void AICruisePatrol::HandleDestination() {
  using namespace cruise_patrol_detail;
  if (pursued_.IsSet() || pilot_ == nullptr) return;
  ISupercruise* supercruise = SupercruiseOf(pilot_->ShipRef());
  const ILocation* location = pilot_->ShipRef().IsLive() ? pilot_->ShipRef().GetInterface<ILocation>() : nullptr;
  // Arrival is tested only while destinations are still to be reached. With a limit of 2, the
  // third destination is the leaving one and stays set here.
  if (destinationKey_ != 0 && reached_ < limit_) {
    const double e = frames_ != nullptr && location != nullptr
                         ? frames_->DistanceBetween(PlaceOf(destinationKey_, destination_), location->GetLocation())
                         : std::numeric_limits<double>::infinity();
    if (e < arrival_ || (supercruise != nullptr && supercruise->GetFreeFlag())) {
      destinationKey_ = 0;
      if (tactics_ != nullptr) tactics_->ClearCruiseParameters(OwnObject());
      // Cleared here, or the next destination would count as reached at the following check.
      if (supercruise != nullptr) supercruise->SetFreeFlag(false);
      ++reached_;
    }
  }
  if (destinationKey_ != 0) return;
  ChooseDestination(Roles());
}

void AICruisePatrol::ChooseDestination(uint32_t roles) {
  using namespace cruise_patrol_detail;
  // The navigation list is the local commander's, read from the ship the
  // commander flies.
  if (commanders_ == nullptr || frames_ == nullptr) return;
  const GameObjectHandle commander = commanders_->GetCommanderObject();
  const IPlayerCharacter* character = commander.IsLive() ? commander.GetInterface<IPlayerCharacter>() : nullptr;
  const GameObjectHandle flown = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  const ISystemLocations* navigation = flown.IsLive() ? flown.GetInterface<ISystemLocations>() : nullptr;
  const GameObjectHandle ship = pilot_->ShipRef();
  const ILocation* location = ship.IsLive() ? ship.GetInterface<ILocation>() : nullptr;
  if (navigation == nullptr || location == nullptr) return;
  const bool leaving = reached_ >= limit_;
  const bool lawless = law_ != nullptr && law_->HasNoLaws();
  const BodyFrameLocation here = location->GetLocation();
  std::vector<const LocationRecord*> records;
  navigation->GetRecords(&records);
  std::vector<const LocationRecord*> first, second;
  for (const LocationRecord* record : records) {
    if (record == nullptr) continue;
    const int32_t kind = record->kind;
    if (kind != 1 && kind != 2 && (kind < 5 || kind > 8)) continue;
    // Pirates avoid kinds 5 and 6 where laws apply, and kind 1 when leaving.
    if ((roles & kPirate) != 0 && (((kind == 5 || kind == 6) && !lawless) || (kind == 1 && leaving))) continue;
    if ((roles & (kPolice | kMilitary)) != 0 && (kind == 7 || kind == 8)) continue;
    if ((roles & kBountyHunter) != 0 && kind == 1) continue;
    // Written as a negated test, so a NaN distance is rejected together with a place too close to
    // be worth the trip.
    if (!(frames_->DistanceBetween(PlaceOf(record->bodyKey, record->frame), here) > kMinimumDestinationDistance)) {
      continue;
    }
    (kind == 2 ? second : first).push_back(record);
  }
  // Places of kind 2 are used only when no other kind is left.
  const std::vector<const LocationRecord*>& chosenList = !first.empty() ? first : second;
  // The key stays 0, so the choice is tried again at the next check.
  if (chosenList.empty()) return;
  const size_t n = chosenList.size();
  const size_t i = n > 1 ? static_cast<size_t>(RandomIntRange(0, static_cast<int32_t>(n - 1))) : 0;
  const LocationRecord& chosen = *chosenList[std::min(i, n - 1)];
  destinationKey_ = chosen.bodyKey;
  destination_ = chosen.frame;
  const ISupercruise* supercruise = SupercruiseOf(ship);
  const double speed = supercruise != nullptr ? static_cast<double>(supercruise->GetTopSpeed()) : 0.0;
  // For the first list the top speed also counts: at 1000 m/s and a capture radius of 300 m
  // arrival is at 2000 m. For a kind 2 place the radius alone gives 600 m.
  arrival_ = !first.empty() ? 2.0 * std::max(speed, chosen.captureRadius) : 2.0 * chosen.captureRadius;
  if (tactics_ != nullptr) {
    tactics_->SetCruiseParameters(1.0f, OwnObject(), destinationKey_, destination_.rows, arrival_, GameObjectHandle(),
                                  leaving, false);
  }
}
