// dbgPlayAnimation (activity key 0xEB8E8628): plays one animation on the
// scenario model and lets the developer pause it, reverse it and slow it.
//
// Words: 1 the update list, 2 the animation's name (the "<name>:mani"
// resource in the scenario model's resource scope, and the name the
// director keeps the playing source under), 3 to 5 request flags A, B
// (also: start paused) and C. Started, it counts itself a playing
// animation with the director; its first update plays the animation
// (forwards, plus no-auto-stop for A, paused for B, looping for C;
// priority 1, full weight) and stores the source with the director. Every
// frame the three controls cycle the rate (1.0, 0.5, 0.25), flip the
// direction (the source's reversed bit 0x2) and flip pausing (its paused
// bit 0x40); the source stops when the scenario is killed or it reaches its
// last frame. It blocks while its source plays. Stopped, it stops the
// source, counts itself off and forgets the name. An animation that does
// not load gives no source: it never blocks and never finishes by itself.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/devtools/tracked_anim_source.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"

class IScenarioDirector;
class IScenarioModel;
struct omAnimation;

// The playback controls pressed this frame.
struct ScenarioPlaybackPresses {
  bool pause = false;
  bool reverse = false;
  bool cycleRate = false;
};

class dbgPlayAnimation final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgPlayAnimation";
  static constexpr uint32_t kClassKey = 0xEB8E8628u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr float kRates[3] = {1.0f, 0.5f, 0.25f};
  static constexpr const char* kControlNames[3] = {"DebugPauseScenarioAnimPlaybackToggle",
                                                   "DebugPauseScenarioAnimPlaybackDirectionToggle",
                                                   "DebugPauseScenarioAnimPlaybackRateCycle"};

  dbgPlayAnimation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~dbgPlayAnimation() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override { return static_cast<bool>(source_); }
  void Stop() override;

  // The one-shot play with the resource reference's animation, and the
  // same with a given one.
  bool PlayOnce(float dt);
  void Play(const omAnimation* animation);
  // One frame of the controls; true when the animation has ended.
  bool UpdateControls(float dt);
  bool Drive(const ScenarioPlaybackPresses& pressed);

  const oStringA& AnimationName() const { return name_; }
  omAnimSource* Source() const { return source_.Get(); }
  bool Running() const { return running_; }
  bool Forward() const { return forward_; }
  uint32_t RateIndex() const { return rateIndex_; }

 private:
  static const UpdatePassInvoker& PlayKey();
  static const UpdatePassInvoker& ControlsKey();
  void StopSource();

  IScenarioDirector* director_ = nullptr;
  IScenarioModel* model_ = nullptr;
  oStringA name_;
  InputControlRef controls_[3];
  ResourceRef animation_;
  TrackedAnimSource source_;
  bool running_ = false;
  bool forward_ = true;
  uint32_t rateIndex_ = 0;
  bool started_ = false;
  bool subscribed_ = false;
  SubscriberSlot playSlot_;
  SubscriberSlot controlsSlot_;
};
