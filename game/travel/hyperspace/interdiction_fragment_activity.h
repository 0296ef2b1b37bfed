// SpawnInterdictionFragmentIfInterdicted (key 0xB053566C, pool 1): after a
// drop that a mission's interdiction arranged, plays the story fragment at
// the spot. Made with the local player's jump destination (its star system
// held for the activity's life). Start: when the location being left (slot
// 1) is going live or later and records an interdiction, the object
// "InterdictionClientFragment" is made under the new location (slot 2), set
// up with the story state machine ("StoryStateMachine", the story name as
// both resources, "Begin" to "End"), placed at the jump destination from
// the new location, handed the mission's entries and id, and started.
// Always ready to start and to destroy; never blocks. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/star_system.h"

class SpawnInterdictionFragmentIfInterdicted final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0xB053566Cu;
  static constexpr uint32_t kPoolBlock = 1;

  SpawnInterdictionFragmentIfInterdicted(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return "SpawnInterdictionFragmentIfInterdicted"; }
  void Start() override;

  // What Start made (empty when nothing).
  const GameObjectHandle& Fragment() const { return fragment_; }
  bool HasDestination() const { return hasDestination_; }

 private:
  BodyReference destination_;
  StarSystemRef system_;
  GameObjectHandle fragment_;
  bool hasDestination_ = false;
};
