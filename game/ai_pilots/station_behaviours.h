// The AI behaviours of a ship at a station. Each is an activity of the
// pilot object's state machines; its record's fields start at +4:
//
//   AIDocked  +4 minimum and +8 maximum wait (s), +12 the launch responses
//             (an arena slot of 20-byte responses), +16 their count. On the
//             pad the ship waits a time drawn from the pilot object's
//             random service, marks "AIDocked:HasDocked", then launches: at
//             once when it no longer holds its pad or a launch was asked
//             for, else once the wait is over and no commander's ship is
//             near the station's pads. The launch is a launch duty (weight
//             4.0) from the station, one launch response drawn from the
//             list (none for an empty list) and the launch request
//             cleared; the behaviour then finishes.
//
// Services are found through the pilot object's parents at construction; a
// missing one skips the step that needs it. Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"

class GenericParamTable;
class IAIPilot;
class ITacticSets;
class RandomService;

class AIDocked final : public UpdatingActivity<AIDocked> {
 public:
  static constexpr const char* kClassName = "AIDocked";
  static constexpr float kLaunchWeight = 4.0f;
  AIDocked(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float WaitTime() const { return wait_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  GenericParamTable* table_ = nullptr;
  RandomService* random_ = nullptr;
  float wait_ = 0.0f;
};
