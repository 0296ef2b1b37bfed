/*
 * Reports a carrier group as text by comparing each frame's state with what the frame before left
 * in the watch's members, so a change is told once, when it is seen. Frame drives it: it refreshes
 * the member slots, has new ships fitted with sensors, then looks at the leader, the fighting set
 * and, through Sendings, the fighters' targets. About once a second it adds a status line for each
 * live member. Lines are appended to the caller's list, changes ahead of status lines.
 */
#include "tools/flighttest/carrier_flight.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_groups/unit_controller.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/fighter_commands.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/unit_controller.h"
#include "tools/flighttest/flight_places.h"
#include "tools/systemrender/tool_world.h"

namespace flighttest {

namespace {

std::string CarrierAt(double now) {
  char at[48];
  std::snprintf(at, sizeof at, "carrier %.3f ", now);
  return at;
}

const char* StatusName(MemberStatus status) {
  switch (status) {
    case MemberStatus::kDead:
      return "dead";
    case MemberStatus::kDocked:
      return "docked";
    case MemberStatus::kDocking:
      return "docking";
    case MemberStatus::kLaunching:
      return "launching";
    case MemberStatus::kFlying:
      return "flying";
    case MemberStatus::kJumpingRequested:
      return "jumping";
  }
  return "?";
}

// The group's running fighter management (null when none).
const ManageFighters* FighterManagement(const GameObjectHandle& group) {
  const auto* host = systemrender::ComponentOf<StateMachineHost>(GameObject::FromHandle(group));
  const CodeStateMachine* machine = host != nullptr ? host->Machine("GroupController") : nullptr;
  if (machine == nullptr) return nullptr;
  for (const Activity* activity : machine->CurrentActivities()) {
    // The cast below is unchecked, so this match on the type name is what makes it valid.
    if (activity != nullptr && std::strcmp(activity->TypeName(), ManageFighters::kClassName) == 0) {
      return static_cast<const ManageFighters*>(activity);
    }
  }
  return nullptr;
}

}  // namespace

void CarrierWatch::Sendings(double now, std::vector<std::string>* lines) {
  const ManageFighters* command = FighterManagement(group_);
  IGroupController* group = group_.GetInterfacePlain<IGroupController>();
  // Leaves sent_ as it was, so when the management runs again its targets are compared with the
  // last ones seen.
  if (command == nullptr || group == nullptr) return;
  std::map<int32_t, GameObjectHandle> sent;
  for (const auto& [index, fighter] : command->Fighters()) sent[index] = fighter.target;
  bool changed = false;
  for (const auto& [index, target] : sent) {
    const auto was = sent_.find(index);
    // A fighter not seen before counts as having had no target: one that first appears without a
    // target adds no line, and one that appears with a target is reported as sent.
    const GameObjectHandle before = was != sent_.end() ? was->second : GameObjectHandle();
    if (target == before) continue;
    changed = true;
    std::string line = CarrierAt(now) + "member " + std::to_string(index) + " " + group->GetMemberRole(index).Text();
    // A switch from one target straight to another gives a single "sent against" line; "recalled"
    // is for a target that became unset.
    lines->push_back(line + (target.IsSet() ? " sent against " + name_(target) : std::string(" recalled")));
  }
  // A fighter forgotten (dead or back in its bay) leaves its target too.
  for (const auto& [index, target] : sent_) changed = changed || (target.IsSet() && sent.count(index) == 0);
  // Stored before the early return so the next frame compares with this one; from here on sent_ is
  // read, as sent has been moved from.
  sent_ = std::move(sent);
  if (!changed) return;
  // Counted by name, so targets that name_ calls the same share one count. Two fighters on
  // "contact 1" and one on "the ship" give "shares contact 1 2, the ship 1".
  std::map<std::string, int32_t> shares;
  for (const auto& [index, target] : sent_) {
    if (target.IsSet()) ++shares[name_(target)];
  }
  std::string line = CarrierAt(now) + "shares";
  const char* between = " ";
  for (const auto& [name, count] : shares) {
    line += between + name + " " + std::to_string(count);
    between = ", ";
  }
  lines->push_back(shares.empty() ? line + " none" : line);
}

bool CarrierWatch::Frame(double now, std::vector<std::string>* lines) {
  IGroupController* group = group_.IsLive() ? group_.GetInterfacePlain<IGroupController>() : nullptr;
  // A group that is gone is no failure: false is kept for a member that could not be fitted.
  if (group == nullptr) return true;
  const int32_t count = group->GetMemberCount();
  // The slots only grow, so a member's index keeps its history if the count drops; the test for a
  // positive count keeps a negative one out of the cast.
  if (count > 0 && members_.size() < static_cast<size_t>(count)) members_.resize(static_cast<size_t>(count));
  bool ok = true;
  GameObjectHandle capital;
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(group->GetMemberRole(i).Text(), "Capital") == 0) capital = group->GetMemberObject(i);
  }
  for (int32_t i = 0; i < count; ++i) {
    Member& m = members_[static_cast<size_t>(i)];
    const GameObjectHandle object = group->GetMemberObject(i);
    const oStringA role = group->GetMemberRole(i);
    // An unset object leaves the slot alone, so the same ship coming back is not reported as made
    // again. A different ship starts over with fitted cleared.
    if (object.IsSet() && object != m.object) {
      m.object = object;
      m.fitted = false;
      std::string line = CarrierAt(now) + "member " + std::to_string(i) + " " + role.Text() + " made";
      if (std::strcmp(role.Text(), "CapitalFighter") == 0) {
        // Negative means no fighter has been made yet. With fighters made at 12.0 and 14.5, the
        // first line has no interval and the second ends " 2.5 s after the last fighter".
        if (lastFighter_ >= 0.0) {
          char after[64];
          std::snprintf(after, sizeof after, " %.1f s after the last fighter", now - lastFighter_);
          line += after;
        }
        lastFighter_ = now;
      }
      lines->push_back(line);
    }
    // Each ship sees through sensors of its own once it is live.
    if (m.object.IsFullyLive() && !m.fitted) {
      // Set before the result is known: a failed fitting turns one frame's answer false and is not
      // tried again for that ship.
      m.fitted = true;
      // fit_ stands on the left so that it still runs for this ship after an earlier one has
      // failed.
      ok = fit_(m.object) && ok;
    }
  }
  const int32_t leader = group->IndexOfLeader();
  if (leader >= 0 && leader != leader_) lines->push_back(CarrierAt(now) + "leader is member " + std::to_string(leader));
  // Stored even when negative, so a member chosen again after a spell without a leader is
  // announced again.
  leader_ = leader;
  const GroupMemberSet* fighting = group->FightingSet();
  // No set counts as zero, and since fighting_ starts at -1 the first frame always reports a
  // count.
  const int32_t hostile = fighting != nullptr ? static_cast<int32_t>(fighting->Count()) : 0;
  if (hostile != fighting_) lines->push_back(CarrierAt(now) + "fighting " + std::to_string(hostile));
  fighting_ = hostile;
  Sendings(now, lines);

  // The small tolerance absorbs rounding in the clock. At 2.9999999 with a report due at 3.0 the
  // report is made now, and the next is due at 4.0; without the same tolerance in the floor it
  // would be due at 3.0 again. Seconds skipped by a long frame are not made up.
  if (now + 1e-6 < nextReport_) return ok;
  nextReport_ = std::floor(now + 1e-6) + 1.0;
  for (int32_t i = 0; i < count; ++i) {
    const GameObjectHandle object = group->GetMemberObject(i);
    if (!object.IsLive()) continue;
    const IUnitController* unit = object.GetInterfacePlain<IUnitController>();
    const Duty* duty = unit != nullptr ? unit->GetActiveMotivation() : nullptr;
    char figures[96];
    std::snprintf(figures, sizeof figures, " %.0f m from the ship", ObjectsApart(object, ship_));
    std::string line = CarrierAt(now) + "member " + std::to_string(i) + " " + group->GetMemberRole(i).Text() +
                       " status " + StatusName(group->GetMemberStatus(i)) + " duty \"" +
                       (duty != nullptr ? duty->Name().Text() : "") + "\" unit \"" +
                       (unit != nullptr ? unit->GetState() : "") + "\"" + figures;
    if (capital.IsSet() && object != capital) {
      std::snprintf(figures, sizeof figures, " %.0f m from the capital ship", ObjectsApart(object, capital));
      line += figures;
    }
    // The duties the unit weighed, with their scores.
    if (const auto* controller = systemrender::ComponentOf<UnitController>(GameObject::FromHandle(object))) {
      // These are the scores the controller last kept, listed in its own order.
      const oArray<DutyChoice::Score>& scores = controller->LastScores();
      line += " scores";
      for (uint32_t s = 0; s < scores.Count(); ++s) {
        std::snprintf(figures, sizeof figures, "%s\"%s\" %.3f", s == 0 ? " " : ", ", scores[s].duty->Name().Text(),
                      static_cast<double>(scores[s].score));
        line += figures;
      }
    }
    lines->push_back(line);
  }
  return ok;
}

}  // namespace flighttest
