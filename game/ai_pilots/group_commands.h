// The AI commands that do their whole work in their start, on the ship's
// group or its control block: deploying hardpoints (of members by role, or
// of the ship itself), setting the formation, the leader priorities and the
// obstruction ignores, and spawning the group's members. None has an
// update list.
//
// Records (offsets after the word at +0, which names the factory):
//   DeployHardpoints       +4 role names, +8 count, +12 deploy flag (u32)
//   DeployOwnHardpoints    +4 deploy flag (u32)
//   SetFormation           +4 clear flag (u32), +8 formation name
//   SetLeaderPriorities    +4 names, +8 count
//   SetObstructionIgnores  +4 entries, +8 count; entry {+0 role, +4 names,
//                          +8 count}
//   SpawnGroup             +4 member configuration names, +8 count
// A name list is a slot of an array of text slots; lists, entries and texts
// that do not lie inside the command's data are skipped. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IGroupController;
class IMainGameFlow;
class IShipControl;
class ILocation;

class DeployHardpoints final : public Activity {
 public:
  static constexpr const char* kClassName = "DeployHardpoints";
  static constexpr uint32_t kPoolElements = 20;
  DeployHardpoints(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IGroupController* group_ = nullptr;
};

class DeployOwnHardpoints final : public Activity {
 public:
  static constexpr const char* kClassName = "DeployOwnHardpoints";
  static constexpr uint32_t kPoolElements = 20;
  DeployOwnHardpoints(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IShipControl* control_ = nullptr;
};

class SetFormation final : public Activity {
 public:
  static constexpr const char* kClassName = "SetFormation";
  static constexpr uint32_t kPoolElements = 20;
  SetFormation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IGroupController* group_ = nullptr;
};

class SetLeaderPriorities final : public Activity {
 public:
  static constexpr const char* kClassName = "SetLeaderPriorities";
  static constexpr uint32_t kPoolElements = 20;
  SetLeaderPriorities(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IGroupController* group_ = nullptr;
};

class SetObstructionIgnores final : public Activity {
 public:
  static constexpr const char* kClassName = "SetObstructionIgnores";
  static constexpr uint32_t kPoolElements = 20;
  SetObstructionIgnores(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IGroupController* group_ = nullptr;
};

// Spawns the group's members of the listed configurations at the object's
// place once the game is in its in-game state and the group has its
// formation data. Each configuration is spawned while the group answers
// true, at most as many times as the group has members (a group that keeps
// answering true is stopped there, with a log line).
class SpawnGroup final : public Activity {
 public:
  static constexpr const char* kClassName = "SpawnGroup";
  static constexpr uint32_t kPoolElements = 20;
  SpawnGroup(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // True while a listed role is not free.
  bool IsBlocking() const override;

 private:
  IMainGameFlow* flow_ = nullptr;
  IGroupController* group_ = nullptr;
  const ILocation* location_ = nullptr;
};
