// The music activities that let definitions steer the score:
//
//   MusicPoolGroupRequest              once the music is ready, asks the
//                                      music engine for the pool of a fixed
//                                      hostile level (word 1), waiting while
//                                      a transition cannot take requests
//   MusicPoolGroupRequestHostileLevel  every frame, asks for the level a
//                                      ladder of game-state conditions
//                                      yields (words 0, 2-5 condition texts
//                                      A to E, 6 the default level, 7 and 8
//                                      the {threshold, level} pairs)
//   MusicReportMenu                    tells the condition context that a
//                                      front-end menu (word 1, kinds 0-4)
//                                      shows while the activity runs
//
// Texts and the pair array are slots inside the activity's data; one that
// is not reads as empty (no pairs).
//
// Game thread; the request classes run in their class's frame-update list.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class AudioCondition;
class IAudioConditionData;
class IAudioConditionManager;
class IMusicEngine;

// The request classes' share: the owner's music engine and the list slot.
class MusicActivityBase : public Activity {
 public:
  MusicActivityBase(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  // Ready once the owner's music engine has loaded its score.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 protected:
  SubscriberSlot slot_;
  IMusicEngine* music_;
};

class MusicPoolGroupRequest final : public MusicActivityBase {
 public:
  static constexpr const char* kClassName = "MusicPoolGroupRequest";
  static constexpr uint32_t kClassKey = 239324342u;
  static constexpr uint32_t kPoolBlock = 16;

  MusicPoolGroupRequest(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : MusicActivityBase(owner, block, words) {}
  ~MusicPoolGroupRequest() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // One frame; true once the request is made.
  bool Update(float dt);

 private:
  static const UpdatePassInvoker& PassKey();
};

class MusicPoolGroupRequestHostileLevel final : public MusicActivityBase {
 public:
  static constexpr const char* kClassName = "MusicPoolGroupRequestHostileLevel";
  static constexpr uint32_t kClassKey = 1461727206u;
  static constexpr uint32_t kPoolBlock = 8;
  static constexpr uint32_t kConditions = 13;

  // The levels of the ladder's fixed steps.
  static constexpr uint32_t kLevelA = 4;
  static constexpr uint32_t kLevelB = 5;
  static constexpr uint32_t kLevelC = 6;
  static constexpr uint32_t kLevelHyperspace = 7;
  static constexpr uint32_t kLevelVeloran = 9;
  static constexpr uint32_t kLevelTessaryOrIndependent = 10;
  static constexpr uint32_t kLevelAnarchy = 11;
  static constexpr uint32_t kLevelOstrane = 12;
  static constexpr uint32_t kLevelCapitalShip = 14;

  MusicPoolGroupRequestHostileLevel(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MusicPoolGroupRequestHostileLevel() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // One frame; never leaves the list by itself.
  bool Update(float dt);
  // The level the ladder yields now; false when nothing is to be asked.
  bool ChooseLevel(uint32_t* level);

 private:
  enum Slot : uint32_t {
    kA,
    kB,
    kC,
    kHyperspace,
    kD,
    kE,
    kVeloran,
    kTessary,
    kAnarchy,
    kOstrane,
    kIndependent,
    kCapitalShip,
    kAtAnyMenu,
  };
  static const UpdatePassInvoker& PassKey();
  bool Holds(Slot slot) const;
  void ReleaseConditions();

  IAudioConditionManager* conditions_;
  AudioCondition* bound_[kConditions] = {};
};

class MusicReportMenu final : public Activity {
 public:
  static constexpr const char* kClassName = "MusicReportMenu";
  static constexpr uint32_t kClassKey = 314397175u;
  static constexpr uint32_t kPoolBlock = 16;

  MusicReportMenu(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  IAudioConditionData* data_;
};
