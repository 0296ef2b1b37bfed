// AnimationActivity: plays one animation on a LeafNode hung into the layer
// of its priority in the StdHierarchy. Each frame it weights the node's
// input from its weight parameter, drives the play rate from its speed
// parameter (or makes the phase follow a graph variable), writes the phase
// into a variable, fires "LoopEvent" when a loop wraps, publishes its data
// streams and says whether it can end, is complete and may be interrupted.
// It can be moved onto a compatible definition in place (AdoptDefinition).
//
// Phase: the position in the clip, 0 at its first frame and 1 at its last.
// The leaf's channel holds the progress in the playing direction, so the
// phase is 1 - progress while the leaf plays reversed.
//
// DecideUpdate runs on the decision thread and only reads the node's phase
// and rate; everything else runs on the main game thread in the apply pass.
#pragma once

#include <cstdint>

#include "engine/animation/anim_node.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_param.h"
#include "engine/motiongraph/data_stream_binder.h"
#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_curve.h"
#include "engine/motiongraph/motion_graph_variable_store.h"

class LeafNode;
struct omAnimation;

// Sets the input's three weights (none: nothing), active while any is
// above 0.001.
void SetBlendInputWeights(BlendInputLink* input, float w0, float w1, float w2);
// The link's leaf node while it is bound to a channel, else null.
LeafNode* BoundLeafOf(const AnimListenerLink& link);

// The stored definition record of an "AnimationActivity".
struct AnimationActivityData {
  enum : uint32_t {
    kLooping = 0x01,            // L: the phase wraps, the activity never ends by itself
    kAdditive = 0x02,           // +: an additive input of its layer
    kMirrored = 0x04,           // M: the leaf's set-up flag bit 2
    kRootMotion = 0x08,         // >: the input's w1 follows the weight
    kFireLoopEvent = 0x10,      // F: "LoopEvent" on every wrap
    kRerollOnWrap = 0x20,       // every "#RANDOM#" parameter drawn again on a wrap
    kNoResourceStreams = 0x40,  // no extra streams from the "datastreams" resource
  };
  Ptr32<const char> animationName;  // 0: the Animation and "datastreams" resource name
  uint32_t flags;                   // 4
  int32_t priority;                 // 8: layer index, 0 lowest
  ActivityParamData weight;         // 12
  ActivityParamData speed;          // 24: 1 normal, negative backwards
  float completionLead;             // 36: seconds before the end that count as complete
  Ptr32<const char> phaseInput;     // 40: float variable name; null or empty: none
  float phaseOffset;                // 44
  Ptr32<const char> phaseOutput;    // 48
  DataStreamDefList streams;        // 52
};
static_assert(sizeof(AnimationActivityData) == 60);

// What the owner of the hierarchy looks resources up with (StdHierarchy
// holds it for its activities).
class MotionGraphResourceFinder {
 public:
  virtual ~MotionGraphResourceFinder() = default;
  // The Animation resource of that name, or null.
  virtual const omAnimation* FindAnimation(const char* name) = 0;
  // The stream list of the "datastreams" resource of that name, or null.
  virtual const DataStreamDefList* FindDataStreams(const char* name) = 0;
};

// The playback control an animation-playing activity hands out through
// GetAnimListener.
class AnimPlaybackControl {
 public:
  virtual ~AnimPlaybackControl() = default;
  virtual void ClearSpeedOverride() = 0;
  // Used instead of the speed parameter until cleared.
  virtual void SetSpeedOverride(float speed) = 0;
  virtual void SeekPhase(float phase) = 0;
  // |rate|; the phase; the clip's length in seconds: 0 without a node.
  virtual float GetRate() const = 0;
  virtual float GetPhase() const = 0;
  virtual float GetDuration() const = 0;
  // Looping: seconds played in the current cycle in the playing direction;
  // one-shot: max(0, completion lead - seconds remaining).
  virtual float GetTimePastMark() const = 0;
};

// The playback control of an activity that plays one animation, or null.
AnimPlaybackControl* PlaybackControlOf(MotionGraphActivity* activity);

// Two records describe the same playing animation: the same name (exact),
// flags L, +, M and >, priority and phase variable names (the same stored
// strings), and no data streams in either. Null records never match.
bool AnimationActivityCompatible(const AnimationActivityData* a, const AnimationActivityData* b);

class AnimationActivity : public MotionGraphActivity, public AnimPlaybackControl {
 public:
  static const uint32_t kTypeId;
  explicit AnimationActivity(const ActivityDefinition* definition);
  ~AnimationActivity() override;

  void Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) override;
  void DecideUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) override;
  void ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) override;
  void Advance(float dt, MotionGraphDecisionFrame& frame, float weight) override;
  void Stop(MotionGraphActivityHost* host) override;
  bool IsMortal() const override;
  bool IsComplete() const override;
  float TimeToCompletion() const override;
  oStringA Describe() const override;
  bool CanInterrupt() const override;
  void* GetAnimListener() const override;
  uint32_t GetTypeId() const override { return kTypeId; }
  bool AdoptDefinition(const uint8_t* typeRecord) override;

  void ClearSpeedOverride() override { overrideActive_ = false; }
  void SetSpeedOverride(float speed) override;
  void SeekPhase(float phase) override;
  float GetRate() const override;
  float GetPhase() const override;
  float GetDuration() const override;
  float GetTimePastMark() const override;

  // phase + speed x dt / duration: wrapped when looping, else clamped to
  // [0, 1]; speed is the override when active, else the speed parameter.
  float NextPhase(float dt, const MotionGraphVariableReader* store) const;

  const AnimationActivityData* Record() const { return record_; }
  const AnimListenerLink& LeafLink() const { return leaf_; }
  const AnimListenerLink& InputLink() const { return input_; }
  const DataStreamBinder& Streams() const { return binder_; }
  bool IsStarted() const { return started_; }

 private:
  // The bound leaf (null without a node or without a phase channel).
  LeafNode* Leaf() const;
  bool Reversed() const;
  // Moves the leaf to phase (stored as progress in the playing direction).
  void SetLeafPhase(float phase);
  // Rate |speed|, reversed when speed < 0, the phase kept over a flip.
  void SetSignedRate(float speed);
  float Speed(const MotionGraphVariableReader* store) const;
  float Fold(float phase) const;
  bool Looping() const;

  const AnimationActivityData* record_ = nullptr;
  DataStreamBinder binder_;
  AnimListenerLink leaf_;
  AnimListenerLink input_;
  ActivityParam speed_;
  ActivityParam weight_;
  MotionGraphVariableHandle phaseInput_;
  MotionGraphVariableHandle phaseOutput_;
  float speedOverride_ = 0.0f;
  MotionGraphVariableHandle loopEvent_;
  float lastPhase_ = 0.0f;
  bool started_ = false;
  bool wrapped_ = false;
  bool overrideActive_ = false;
  bool hasBlockingStream_ = false;
  MotionGraphCurve blocking_;
};

// "AnimationActivity": default transition "CrossFade", between compatible
// definitions "AnimationActivitySmoothTransition".
class AnimationActivityFactory : public MotionGraphActivityFactory {
 public:
  AnimationActivityFactory() : MotionGraphActivityFactory("CrossFade", "AnimationActivitySmoothTransition") {}
  MotionGraphActivity* Create(const ActivityDefinition* definition) override;
  bool CanSmooth(const ActivityDefinition* from, const ActivityDefinition* to) const override;
};
