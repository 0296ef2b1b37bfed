// ManageFighters: the command a carrier runs while it has fighters. It
// takes the group's members of its record's roles as fighters, launches
// more while there are fewer than its share of targets wants, sends each
// fighter against one of the objects the group fights (an attack duty on
// the fighter's tactic sets), keeps the fighters per target balanced,
// nearest targets first, and calls fighters back into formation when their
// target goes. It never finishes by itself.
//
// Record (offsets after the word at +0): +4 role names, +8 their count;
// +12 engagement range (m from the group's leader); +16 escort range (m
// from any launched fighter); +20 fighters per target (u32); +24 the attack
// weight handed to each fighter.
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/updating_activity.h"
#include "game/interfaces/group_controller.h"

class ICarrierLaunchBays;
class ILocation;
class INiggleTracker;
class ISpaceShip;
class ITacticSets;

class ManageFighters final : public UpdatingActivity<ManageFighters>, public IGroupLaunchListener {
 public:
  static constexpr const char* kClassName = "ManageFighters";
  static constexpr uint32_t kPoolElements = 20;
  // Seconds between two launches.
  static constexpr float kLaunchInterval = 5.0f;
  // How far past the bay's exit a fighter is made (m, along its forward row).
  static constexpr float kLaunchOffset = 60.0f;

  struct Fighter {
    GameObjectHandle handle;
    ITacticSets* tactics = nullptr;
    const ILocation* location = nullptr;
    ISpaceShip* ship = nullptr;
    INiggleTracker* niggle = nullptr;
    GameObjectHandle target;
  };

  ManageFighters(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ManageFighters() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // Hands the fighters' tasks back to the group; never blocks.
  bool IsBlocking() const override;
  bool Update(float dt);

  void OnMemberAvailable(int32_t index) override { free_.insert(index); }
  void OnMemberLaunched(int32_t index) override;

  const std::map<int32_t, Fighter>& Fighters() const { return fighters_; }
  const std::set<int32_t>& FreeMembers() const { return free_; }
  // The fighters sent against a target (empty when none).
  std::vector<int32_t> FightersOf(const GameObjectHandle& target) const;

 private:
  struct TargetSet {
    GameObjectHandle target;
    std::vector<int32_t> fighters;
  };

  Fighter RecordFor(const GameObjectHandle& member) const;
  TargetSet* SetOf(const GameObjectHandle& target);
  bool IsValidTarget(const GameObjectHandle& target, bool hasSet) const;
  void Assign(int32_t index, TargetSet& set);
  void Release(int32_t index, TargetSet& set);
  void RecallAll();
  void RemoveFromSets(int32_t index);
  bool IsFree(const Fighter& fighter) const;
  // True when a fighter was made this frame.
  bool Launch(float dt, uint32_t have, uint32_t want);
  // Shares the fighters out among this frame's targets (have counts a
  // fighter launched this frame).
  void Share(uint32_t have);

  IGroupController* group_ = nullptr;
  const ICarrierLaunchBays* bays_ = nullptr;
  const ISpaceShip* carrier_ = nullptr;
  GameObjectHandle own_;
  std::map<int32_t, Fighter> fighters_;
  std::set<int32_t> free_;
  std::vector<TargetSet> sets_;
  std::vector<GameObjectHandle> targets_;
  float launchTimer_ = 0.0f;
};
