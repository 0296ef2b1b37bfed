// Small audio activities of the player's cockpit.
//
// AudioHeadlookTarget tells the audio condition context which cockpit
// target the pilot looks at while the activity runs (its word 1), and 0
// once it stops.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IAudioConditionData;

class AudioHeadlookTarget final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHeadlookTarget";
  static constexpr uint32_t kClassKey = 0x2193D9A5u;
  static constexpr uint32_t kPoolBlock = 1;

  AudioHeadlookTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  IAudioConditionData* data_;
};
