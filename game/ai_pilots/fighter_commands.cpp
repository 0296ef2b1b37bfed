/*
 * Runs a carrier's fighters: takes members from the group by role, launches docked ones from the
 * bays and spreads those in flight over the current targets. Start fills fighters_ (in flight) and
 * free_ (docked), OnMemberLaunched records a launched member in fighters_, and sets_ holds which
 * fighters attack which target. Update first drops lost members and targets, then gathers and
 * sorts targets_, launches at most one fighter and lets Share even out the sets. A fighter's
 * target and the set that lists it must agree, which Assign and Release take care of.
 */
#include "game/ai_pilots/fighter_commands.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/carrier_bays.h"
#include "game/interfaces/niggle_tracker.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"

namespace fighter_commands {

oVector4 PositionOf(const ILocation* location) {
  oMatrix44 m;
  location->GetTransform(&m);
  return ClearW(m.translation);
}

float DistanceSquared(oVector4 a, oVector4 b) {
  const oVector4 d = ClearW(a - b);
  return Dot3f(d, d);
}

}  // namespace fighter_commands

ManageFighters::ManageFighters(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words) {
  if (owner == nullptr) return;
  group_ = owner->LookupInterface<IGroupController>();
  bays_ = owner->LookupInterface<ICarrierLaunchBays>();
  carrier_ = owner->LookupInterface<ISpaceShip>();
  if (GameObject* object = owner->GetGameObject()) own_ = object->Handle();
  if (group_ != nullptr) group_->GetLaunchListener(static_cast<IGroupLaunchListener*>(this));
}

ManageFighters::~ManageFighters() {
  if (group_ != nullptr) group_->RemoveLaunchListener(static_cast<IGroupLaunchListener*>(this));
}

// Interfaces the member lacks are left null and are checked where they are used. The target starts
// unset, so a fresh record can be picked by Share.
ManageFighters::Fighter ManageFighters::RecordFor(const GameObjectHandle& member) const {
  Fighter fighter;
  fighter.handle = member;
  fighter.tactics = member.GetInterface<ITacticSets>();
  fighter.location = member.GetInterface<ILocation>();
  fighter.ship = member.GetInterface<ISpaceShip>();
  fighter.niggle = member.GetInterface<INiggleTracker>();
  return fighter;
}

void ManageFighters::Start() {
  JoinList();
  if (group_ == nullptr) return;
  group_->GetLaunchListener(static_cast<IGroupLaunchListener*>(this));
  const uint32_t count = Param(1);
  const uint32_t* names = DataTable<uint32_t>(Param(0), count);
  if (names == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    const char* role = DataText(names[i]);
    if (role == nullptr) continue;
    // A group hands out each member once; one that answers more often than
    // it has members is not believed further.
    const int32_t limit = std::max(group_->GetMemberCount(), 0);
    int32_t taken = 0;
    for (;;) {
      const int32_t m = group_->AssignTaskByRole(MemberTask::kAttack, role);
      if (m == -1) break;
      // With 4 members, taken is 4 when a fifth answer comes, and the loop ends there instead of
      // running on.
      if (taken++ == limit) {
        ObjectLogFormat(0, "ManageFighters: '%s' stopped after the group's %d members", role, limit);
        break;
      }
      const MemberStatus status = group_->GetMemberStatus(m);
      if (status == MemberStatus::kDead) continue;
      if (status == MemberStatus::kDocked) {
        free_.insert(m);
        continue;
      }
      const GameObjectHandle member = group_->GetMemberObject(m);
      if (member.IsFullyLive()) fighters_[m] = RecordFor(member);
    }
  }
}

void ManageFighters::Stop() {
  if (group_ != nullptr) group_->RemoveLaunchListener(static_cast<IGroupLaunchListener*>(this));
  LeaveList();
  if (group_ != nullptr) {
    // Both containers hold members whose tasks Start took, so both are released before the clears
    // below lose the indices.
    for (const auto& [index, fighter] : fighters_) group_->ReleaseTask(index);
    for (int32_t index : free_) group_->ReleaseTask(index);
  }
  fighters_.clear();
  free_.clear();
  sets_.clear();
}

bool ManageFighters::IsBlocking() const {
  if (group_ != nullptr) {
    for (const auto& [index, fighter] : fighters_) group_->ReleaseTask(index);
  }
  return false;
}

void ManageFighters::OnMemberLaunched(int32_t index) {
  if (group_ == nullptr) return;
  // A member launched again gets a new record in place of any old one, with no target, so the next
  // Share can assign it.
  fighters_[index] = RecordFor(group_->GetMemberObject(index));
}

std::vector<int32_t> ManageFighters::FightersOf(const GameObjectHandle& target) const {
  for (const TargetSet& set : sets_) {
    if (set.target == target) return set.fighters;
  }
  return {};
}

// The pointer goes into sets_ and is good only until a set is added or erased.
ManageFighters::TargetSet* ManageFighters::SetOf(const GameObjectHandle& target) {
  for (TargetSet& set : sets_) {
    if (set.target == target) return &set;
  }
  return nullptr;
}

// Decides whether a target is worth fighters. One already engaged stays while the leader's sensor
// contacts list it, or when the leader has no sensor interface. A new one must have a non-zero
// nuisance value with a fighter, be within the engagement range of the leader or be within the
// escort range of a fighter. Passing also means that it has a location, which Share and the sort
// in Update rely on.
bool ManageFighters::IsValidTarget(const GameObjectHandle& target, bool hasSet) const {
  if (group_ == nullptr || !target.IsFullyLive()) return false;
  const ILocation* location = target.GetInterface<ILocation>();
  const GameObjectHandle leader = group_->GetLeader();
  if (location == nullptr || !leader.IsFullyLive()) return false;
  if (hasSet) {
    const ISensorContacts* radar = leader.GetInterface<ISensorContacts>();
    if (radar == nullptr) return true;
    const RadarContactMap* contacts = radar->GetContactMap();
    return contacts != nullptr && contacts->Find(target) != nullptr;
  }
  for (const auto& [index, fighter] : fighters_) {
    if (fighter.niggle != nullptr && fighter.niggle->NuisanceOf(target) != 0.0f) return true;
  }
  const oVector4 position = fighter_commands::PositionOf(location);
  const ILocation* leaderLocation = leader.GetInterface<ILocation>();
  const float engagement = ParamFloat(2);
  if (leaderLocation != nullptr &&
      fighter_commands::DistanceSquared(position, fighter_commands::PositionOf(leaderLocation)) <
          engagement * engagement) {
    return true;
  }
  const float escort = ParamFloat(3);
  for (const auto& [index, fighter] : fighters_) {
    if (!fighter.handle.IsFullyLive() || fighter.location == nullptr) continue;
    if (fighter_commands::DistanceSquared(position, fighter_commands::PositionOf(fighter.location)) < escort * escort) {
      return true;
    }
  }
  return false;
}

// Puts the index in the set and the set's target in the record together, then orders the attack
// and takes the fighter out of formation. The index must already be in fighters_, or the lookup
// would add an empty record.
void ManageFighters::Assign(int32_t index, TargetSet& set) {
  Fighter& fighter = fighters_[index];
  set.fighters.push_back(index);
  fighter.target = set.target;
  if (fighter.tactics != nullptr) fighter.tactics->SetAttackParameters(ParamFloat(5), own_, set.target, 0, false);
  if (group_ != nullptr) group_->RemoveFromFormation(index);
}

// Undoes Assign. The index is taken by value, so callers can pass an element of the very vector
// that is erased from here, and as that index leaves the set, loops that release until the set is
// empty come to an end.
void ManageFighters::Release(int32_t index, TargetSet& set) {
  const auto found = fighters_.find(index);
  if (found != fighters_.end()) {
    if (found->second.tactics != nullptr) found->second.tactics->ClearAttackSlot(own_, 0);
    found->second.target = GameObjectHandle();
  }
  if (group_ != nullptr) group_->PlaceInFormation(index);
  set.fighters.erase(std::remove(set.fighters.begin(), set.fighters.end(), index), set.fighters.end());
}

void ManageFighters::RecallAll() {
  for (TargetSet& set : sets_) {
    while (!set.fighters.empty()) Release(set.fighters.back(), set);
  }
  sets_.clear();
}

// Unlike Release this gives no orders and no place in the formation, as the fighter is dead,
// docked or docking and Update erases its record next.
void ManageFighters::RemoveFromSets(int32_t index) {
  for (TargetSet& set : sets_) {
    set.fighters.erase(std::remove(set.fighters.begin(), set.fighters.end(), index), set.fighters.end());
  }
}

bool ManageFighters::IsFree(const Fighter& fighter) const {
  return !fighter.target.IsSet() && (fighter.niggle == nullptr || fighter.niggle->GetFlag() == 0);
}

bool ManageFighters::Launch(float dt, uint32_t have, uint32_t want) {
  launchTimer_ -= dt;
  if (have >= want || free_.empty() || !(launchTimer_ < 0.0f)) return false;
  // Restarted before the exit and the spawn are tried, so a failed attempt also waits out the
  // interval; the member stays in free_ for the next one.
  launchTimer_ = kLaunchInterval;
  oMatrix44 exit;
  if (bays_ == nullptr || group_ == nullptr || !bays_->GetLaunchExit(&exit)) return false;
  exit.translation = SetW(exit.translation + ClearW(exit.rows[2]) * kLaunchOffset, 1.0f);
  const int32_t member = *free_.begin();
  if (!group_->SpawnMember("CapitalFighter", exit, member)) return false;
  free_.erase(free_.begin());
  return true;
}

// Gives each target an even share, capped at Param(4), and the remainder one by one to the first
// targets. With 5 fighters, 2 targets and a cap of 4, base is 2 and extra 1, so the quotas are 3
// and 2; with 9 fighters base is 4 and extra 0. targets_ must not be empty, as its size is a
// divisor; Update returns earlier in that case.
void ManageFighters::Share(uint32_t have) {
  const uint32_t perTarget = Param(4);
  const uint32_t targets = static_cast<uint32_t>(targets_.size());
  const uint32_t base = std::min(perTarget, have / targets);
  uint32_t extra = base < perTarget ? have - base * targets : 0;
  for (const GameObjectHandle& target : targets_) {
    TargetSet* set = SetOf(target);
    if (set == nullptr) {
      sets_.push_back(TargetSet{target, {}});
      set = &sets_.back();
    }
    const uint32_t quota = extra > 0 ? base + 1 : base;
    const oVector4 at = fighter_commands::PositionOf(target.GetInterface<ILocation>());
    const auto distance = [&](int32_t index) {
      const Fighter& f = fighters_[index];
      return f.location != nullptr ? fighter_commands::DistanceSquared(fighter_commands::PositionOf(f.location), at)
                                   : 0.0f;
    };
    // Trimming gives up the farthest fighters, which are then free for the targets that follow.
    while (set->fighters.size() > quota) {
      const auto farthest = std::max_element(set->fighters.begin(), set->fighters.end(),
                                             [&](int32_t a, int32_t b) { return distance(a) < distance(b); });
      Release(*farthest, *set);
    }
    while (set->fighters.size() < quota) {
      int32_t nearest = -1;
      float best = 0.0f;
      for (const auto& [index, fighter] : fighters_) {
        if (!IsFree(fighter)) continue;
        const float d = distance(index);
        if (nearest == -1 || d < best) {
          nearest = index;
          best = d;
        }
      }
      // The other fighters may be held by another set or flagged by their niggle tracker, so a
      // quota can stay unmet.
      if (nearest == -1) break;
      Assign(nearest, *set);
    }
    // The remainder is spent only if the set really got its additional fighter; otherwise the next
    // target is offered it.
    if (set->fighters.size() > base && extra > 0) --extra;
  }
  // Leftovers: the targets still short of their full share take the free
  // fighters in turn.
  for (const GameObjectHandle& target : targets_) {
    TargetSet* set = SetOf(target);
    // This also picks up fighters that a later set gave up after an earlier target had been
    // served.
    for (auto it = fighters_.begin(); set != nullptr && set->fighters.size() < perTarget && it != fighters_.end();
         ++it) {
      if (IsFree(it->second)) Assign(it->first, *set);
    }
  }
}

bool ManageFighters::Update(float dt) {
  if (group_ == nullptr) return false;
  if (carrier_ != nullptr && carrier_->IsDestroyed()) return false;
  // Members that died or went back to the bay.
  for (auto it = fighters_.begin(); it != fighters_.end();) {
    const MemberStatus status = group_->GetMemberStatus(it->first);
    if (status == MemberStatus::kDead) group_->ReleaseTask(it->first);
    if (status == MemberStatus::kDead || status == MemberStatus::kDocked || status == MemberStatus::kDocking) {
      RemoveFromSets(it->first);
      it = fighters_.erase(it);
    } else {
      ++it;
    }
  }
  // Targets no longer worth fighting.
  for (auto it = sets_.begin(); it != sets_.end();) {
    if (IsValidTarget(it->target, true)) {
      ++it;
      continue;
    }
    while (!it->fighters.empty()) Release(it->fighters.back(), *it);
    it = sets_.erase(it);
  }
  // This frame's targets.
  targets_.clear();
  const auto consider = [this](const GameObjectHandle& object) {
    if (std::find(targets_.begin(), targets_.end(), object) != targets_.end()) return;
    // A target whose set was just dropped has no set here, so it must qualify again under the
    // rules for new targets.
    if (IsValidTarget(object, SetOf(object) != nullptr)) targets_.push_back(object);
  };
  if (const GroupMemberSet* fighting = group_->FightingSet()) {
    for (const auto* node = fighting->First(); node != nullptr; node = fighting->Next(node)) consider(node->key);
  }
  const GameObjectHandle leader = group_->GetLeader();
  if (ITargetCalculation* targeting = leader.GetInterface<ITargetCalculation>()) {
    if (ITargetState* combat = targeting->GetTargetState(1)) {
      const GameObjectHandle target = combat->GetTargetObject();
      if (target.IsFullyLive()) consider(target);
    }
  }
  if (targets_.empty()) {
    RecallAll();
    return false;
  }
  if (const ILocation* leaderLocation = leader.GetInterface<ILocation>()) {
    const oVector4 from = fighter_commands::PositionOf(leaderLocation);
    // Nearest to the leader first, because Share hands out the remainder in this order. Each
    // target has a location, or IsValidTarget would have refused it.
    std::stable_sort(targets_.begin(), targets_.end(), [&](const GameObjectHandle& a, const GameObjectHandle& b) {
      return fighter_commands::DistanceSquared(fighter_commands::PositionOf(a.GetInterface<ILocation>()), from) <
             fighter_commands::DistanceSquared(fighter_commands::PositionOf(b.GetInterface<ILocation>()), from);
    });
  }
  const uint32_t perTarget = Param(4);
  uint32_t have = static_cast<uint32_t>(fighters_.size());
  // A fighter launched now counts at once, so Share already sizes the quotas with it.
  if (Launch(dt, have, perTarget * static_cast<uint32_t>(targets_.size()))) ++have;
  Share(have);
  return false;
}
