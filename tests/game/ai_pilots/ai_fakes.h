// Recording fakes of the AI interfaces whose components are not built here:
// the group controller, the tactic sets and the obstacle avoidance. Each
// records its calls or answers from fields the test sets.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/group_controller.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/tactic_sets.h"

namespace ai_test {

// An unset handle reads "none", so it cannot be mistaken for an id in the recorded lines. The cast
// settles on one overload of std::to_string whatever the width of the id.
inline std::string HandleText(const GameObjectHandle& handle) {
  return handle.IsSet() ? std::to_string(static_cast<unsigned long long>(handle.GetId())) : "none";
}

struct FakeMember {
  GameObjectHandle object;
  MemberStatus status = MemberStatus::kFlying;
  std::string role;
};

class FakeGroup final : public IGroupController {
 public:
  // This set is separate from `members`: neither a spawn nor a change to that list updates it, so
  // a test that needs both fills both.
  const GroupMemberSet& GetMembers() const override { return set; }
  GameObjectHandle GetMemberObject(int32_t i) const override {
    return InRange(i) ? members[static_cast<size_t>(i)].object : GameObjectHandle();
  }
  // An index out of range, negative ones included, reads as a dead member, not as the kFlying a
  // new FakeMember starts with.
  MemberStatus GetMemberStatus(int32_t i) const override {
    return InRange(i) ? members[static_cast<size_t>(i)].status : MemberStatus::kDead;
  }
  oStringA GetMemberRole(int32_t i) const override {
    return InRange(i) ? oStringA(members[static_cast<size_t>(i)].role.c_str()) : oStringA();
  }
  int32_t GetMemberCount() const override { return static_cast<int32_t>(members.size()); }
  bool HasFormation() const override { return hasFormation; }
  // The call is recorded before the answer is chosen, so refused spawns show up as well. With no
  // answers set, every spawn is refused.
  bool SpawnMember(const char* role, const oMatrix44&, int32_t index) override {
    calls.push_back("SpawnMember " + std::string(role) + " " + std::to_string(index));
    if (spawnAnswers.empty()) return false;
    const bool answer = spawnAnswers.front();
    // Answers are used up from the front but the last is kept: {false, true} refuses once and then
    // accepts every later call.
    if (spawnAnswers.size() > 1) spawnAnswers.erase(spawnAnswers.begin());
    // The new member flies and has its role, but its object handle is unset. With `spawnAdds` off,
    // a spawn can succeed without the group growing.
    if (answer && spawnAdds) members.push_back(FakeMember{GameObjectHandle(), MemberStatus::kFlying, role});
    return answer;
  }
  // Matches the whole role with case. Only `busyRoles` counts, so a role stays free after
  // SpawnMember unless the test marks it busy.
  bool IsRoleFree(const char* role) const override {
    for (const std::string& busy : busyRoles) {
      if (busy == role) return false;
    }
    return true;
  }
  void SetKeyedText(const oStringA& text, int32_t key) override {
    calls.push_back("SetKeyedText " + std::string(text.Text()) + " " + std::to_string(key));
  }
  void SetFormation(const char* name) override {
    // A null name is turned into visible text, because building a std::string from a null pointer
    // is undefined.
    calls.push_back("SetFormation " + std::string(name != nullptr ? name : "(none)"));
  }
  void AddRoleText(const char* role, const char* other) override {
    calls.push_back("AddRoleText " + std::string(role) + " " + other);
  }
  // Flags are written as 1 or 0, so a call with "Light", 3, true, false reads
  // "SetMemberConfiguration Light 3 1 0". A line longer than the buffer is cut, not overrun.
  void SetMemberConfiguration(const char* name, int32_t budget, bool lowerOnly, bool flagA) override {
    char line[160];
    std::snprintf(line, sizeof line, "SetMemberConfiguration %s %d %d %d", name, budget, lowerOnly ? 1 : 0,
                  flagA ? 1 : 0);
    calls.push_back(line);
  }
  void SetLeader(const GameObjectHandle& leader) override { calls.push_back("SetLeader " + HandleText(leader)); }

  bool InRange(int32_t i) const { return i >= 0 && static_cast<size_t>(i) < members.size(); }

  GroupMemberSet set;
  std::vector<FakeMember> members;
  std::vector<std::string> calls;
  std::vector<std::string> busyRoles;
  std::vector<bool> spawnAnswers;  // the last one repeats
  bool spawnAdds = true;
  bool hasFormation = false;
};

// Turns each call into one line of text that a test can compare whole. Floats are rounded to two
// decimals, so 0.126 reads 0.13 and smaller differences are lost.
class FakeTacticSets final : public ITacticSets {
 public:
  void SetAttackParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target, int32_t slot,
                           bool disabled) override {
    char line[160];
    std::snprintf(line, sizeof line, "Attack %.2f %s %s %d %d", weight, HandleText(member).c_str(),
                  HandleText(target).c_str(), slot, disabled ? 1 : 0);
    calls.push_back(line);
  }
  void SetWingmanParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& leader,
                            bool disabled) override {
    char line[160];
    std::snprintf(line, sizeof line, "Wingman %.2f %s %s %d", weight, HandleText(member).c_str(),
                  HandleText(leader).c_str(), disabled ? 1 : 0);
    calls.push_back(line);
  }
  void SetFormationParameters(float weight, float referenceDistance, float speed, const GameObjectHandle& member,
                              const GameObjectHandle& reference, const oMatrix44& offset, bool align, bool hold,
                              bool disabled) override {
    char line[200];
    std::snprintf(line, sizeof line, "Formation %.2f %.2f %.2f %s %s %d %d %d", weight, referenceDistance, speed,
                  HandleText(member).c_str(), HandleText(reference).c_str(), align ? 1 : 0, hold ? 1 : 0,
                  disabled ? 1 : 0);
    calls.push_back(line);
    // The matrix is kept beside the line, not in it. SetPatrolParameters writes the same field, so
    // it holds the offset of whichever call came last.
    lastOffset = offset;
  }
  // `radii` must point at two floats. Of the patrol points only the count is recorded, and the
  // vector's fourth lane is left out.
  void SetPatrolParameters(const float radii[2], oVector4 vector, float rate, const GameObjectHandle& member,
                           const GameObjectHandle& reference, const oMatrix44& offset, float weight, const PatrolPoint*,
                           uint32_t pointCount, float phaseDivisor, bool disabled) override {
    char line[240];
    std::snprintf(line, sizeof line, "Patrol %.2f %.2f (%.2f %.2f %.2f) %.2f %s %s %.2f %u %.2f %d", radii[0], radii[1],
                  vector.x(), vector.y(), vector.z(), rate, HandleText(member).c_str(), HandleText(reference).c_str(),
                  weight, pointCount, phaseDivisor, disabled ? 1 : 0);
    calls.push_back(line);
    lastOffset = offset;
  }

  std::vector<std::string> calls;
  oMatrix44 lastOffset = oMatrix44::Identity();
};

// Avoidance that scales the wanted velocity and adds a fixed push; it
// clears the boost when told to.
class FakeAvoidance final : public IObstacleAvoidance {
 public:
  // With a scale of 0.5 and a push of (0, 2, 0), a wanted (1, 0, 0) becomes (0.5, 2, 0). The
  // defaults return the wanted velocity unchanged. `boost` may be null, and is only ever cleared,
  // never set.
  oVector4 Blend(oVector4 wanted, bool* boost) override {
    ++blends;
    if (boost != nullptr && clearsBoost) *boost = false;
    return wanted * scale + push;
  }
  oVector4 GetScaledAvoidance() const override { return push; }
  bool IsShipCloseAhead() const override { return closeAhead; }
  void SetIgnoredBody(const void* body) override { ignored = body; }
  void SetLookAheadMode(bool on) override { lookAhead = on; }
  // Returns a token that is not null, as a caller may hold it for as long as the exclusion should
  // last. Releasing it does not shorten `excluded`, which is a history of requests.
  std::shared_ptr<void> ExcludeObject(const GameObjectHandle& object) override {
    excluded.push_back(object);
    return std::make_shared<int>(0);
  }

  // Borrowed and never read through; it serves only for comparing addresses.
  const void* ignored = nullptr;
  std::vector<GameObjectHandle> excluded;
  bool lookAhead = false;
  float scale = 1.0f;
  oVector4 push = oVector4::Zero();
  bool clearsBoost = false;
  bool closeAhead = false;
  int blends = 0;
};

}  // namespace ai_test
