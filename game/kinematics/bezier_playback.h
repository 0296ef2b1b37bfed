// KinematicBezierCurveMultiple: plays several channels at once, each a list
// of Bezier keys over one shared play time driving a kinematic input of the
// owner's rig and/or a generic parameter of the owner.
//
// At Start the play time is put where the master channel's curve (the
// first resolved channel flagged master, else the first channel) reaches
// the master's current value; failing that, at the key pair starting at
// the largest (or smallest) pair-starting key when the value is within
// 0.01 of it, else on pair 0; a master of fewer than two keys leaves it at
// 0. Each channel then blends linearly from its current value to its curve
// at that time over the blend time (none at 0 or less), and plays on at
// the rate parameter's value (1 without one) or follows the normalised
// position parameter (both made with 0 when missing). A channel ends past
// its last key, writing that key's value; under a position parameter it
// holds the last key instead. With loop set, the play time returns to 0
// once every channel has ended. A channel with neither input nor
// parameter is ignored. A channel writing an input also sets the sound
// parameter of the input's name.
//
// Definition words after the first: channel list, channel count, sound
// definition list, sound definition count, rate parameter name, position
// parameter name, loop, blend time (f32 seconds). A channel is six words
// {input name, parameter name, master flag, key list, key count, unused};
// a key six floats {time, value, incoming slope, incoming handle length,
// outgoing slope, outgoing handle length}, in ascending time. Lists that
// leave the activity's data count as empty. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input/response_curves.h"
#include "game/audio/driven_audio.h"
#include "game/kinematics/kinematic_activity.h"
#include "src/core/app/factory_registry.h"

class KinematicBezierCurveMultiple final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "KinematicBezierCurveMultiple";
  static constexpr uint32_t kClassKey = ClassKeyOf("KinematicBezierCurveMultiple");
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kListId = 1;
  static constexpr float kSnap = 0.01f;

  struct ChannelRecord {
    uint32_t input;  // text slots
    uint32_t param;
    uint32_t master;
    uint32_t keys;  // a key list slot
    uint32_t keyCount;
    uint32_t unused;
  };
  struct Key {
    float time, value, inSlope, inLength, outSlope, outLength;
  };

  KinematicBezierCurveMultiple(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~KinematicBezierCurveMultiple() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override { return active_ > 0 || loop_; }
  // The remaining play time: the latest last key of a channel still
  // playing less the play time (0 when not blocking).
  float GetFloat() const override;
  void Stop() override;

  float PlayTime() const { return playTime_; }
  bool IsBlending() const { return blending_; }
  uint32_t ActiveChannels() const { return active_; }
  float Duration() const { return duration_; }
  const DrivenAudioChannels& Sound() const { return sound_; }

 private:
  friend struct BezierPlaybackPasses;
  struct Channel {
    const char* inputName = nullptr;
    float* input = nullptr;
    float* param = nullptr;
    const Key* keys = nullptr;
    uint32_t keyCount = 0;
    bool resolved = false;
    bool ended = false;
    float startValue = 0.0f;
    float targetValue = 0.0f;
    uint32_t segment = 0;
    BezierResponseCurve curve;

    float Current() const;
    const Key& Last() const { return keys[keyCount - 1]; }
    // The curve of key pair (segment, segment + 1); nothing with fewer
    // than two keys.
    void SetSegment(uint32_t s);
  };
  bool Step(const float& dt);
  void Blend(float dt);
  bool Play(float dt);
  void Write(Channel& c, float value);
  void SynchronisePlayTime(Channel& master);

  SubscriberSlot slot_;
  std::vector<Channel> channels_;
  DrivenAudioChannels sound_;
  float* rate_ = nullptr;
  float* position_ = nullptr;
  float playTime_ = 0.0f;
  float blendElapsed_ = 0.0f;
  bool blending_ = false;
  bool loop_ = false;
  uint32_t active_ = 0;
  float duration_ = 0.0f;
};
