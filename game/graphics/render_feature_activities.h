// The activities with which scripts and state machines switch parts of the
// rendering on and off, and their factories:
// - PostGuiDepthPassActivity keeps the post-GUI depth pass in use while it
//   is started (one user of the graphics manager; Stop gives back only what
//   Start took, so several may overlap).
// - SetIdentStereoRenderModeActivity, when it stops, sets the placement
//   mode of the user-interface quad nodes of views 0 and 1 from its
//   parameter (0, 1 or 2; any other value 1).
// RenderFeatureActivityTypes registers their factories under the DJB2 keys
// of their lower-cased class names, in start-up order, for the life of the
// object (removed in reverse order).
//
// Threads: the game thread. Bad input: a graphics manager the owner does
// not offer keeps PostGuiDepthPassActivity waiting (with a reason) and
// SetIdentStereoRenderModeActivity without effect.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"

class IGraphicsManager;

class PostGuiDepthPassActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "PostGuiDepthPassActivity";
  static constexpr uint32_t kPoolReservation = 20;

  PostGuiDepthPassActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  bool Requested() const { return requested_; }

 private:
  IGraphicsManager* graphics_ = nullptr;
  bool requested_ = false;
};

class SetIdentStereoRenderModeActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "SetIdentStereoRenderModeActivity";
  static constexpr uint32_t kPoolReservation = 1;

  SetIdentStereoRenderModeActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : Activity(owner, block, words) {}

  const char* TypeName() const override { return kClassName; }
  void Stop() override;
  // The placement mode a parameter gives.
  static uint32_t PlacementMode(int32_t parameter) {
    return parameter >= 0 && parameter <= 2 ? static_cast<uint32_t>(parameter) : 1;
  }
};

class RenderFeatureActivityTypes {
 public:
  RenderFeatureActivityTypes();
  bool AllRegistered() const;

  ActivityType<PostGuiDepthPassActivity>& PostGuiDepthPass() { return postGuiDepthPass_; }
  ActivityType<SetIdentStereoRenderModeActivity>& SetIdentStereoRenderMode() { return setIdentStereoRenderMode_; }

 private:
  ActivityType<PostGuiDepthPassActivity> postGuiDepthPass_;
  ActivityType<SetIdentStereoRenderModeActivity> setIdentStereoRenderMode_;
};
