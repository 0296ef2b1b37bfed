// The activities with which scripts and state machines switch parts of the
// rendering on and off, and their factories:
// - PostGuiDepthPassActivity keeps the post-GUI depth pass in use while it
//   is started (one user of the graphics manager; Stop gives back only what
//   Start took, so several may overlap).
// - SetIdentStereoRenderModeActivity, when it stops, sets the placement
//   mode of the user-interface quad nodes of views 0 and 1 from its
//   parameter (0, 1 or 2; any other value 1).
// - SetBackgroundNodeSettings applies its parameters to the galaxy
//   backdrop of its owner (or an ancestor) when it starts: colours,
//   brightness, the further values and an orientation turned by three
//   angles; a texture name when it gives one. With its restore switch set
//   it takes a snapshot first and puts it back when it stops.
// RenderFeatureActivityTypes registers their factories and those of the
// label and icon mesh activities under the DJB2 keys of their lower-cased
// class names, in start-up order (SetBackgroundNodeSettings,
// TextMeshActivity, ShipTextMeshActivity, SpaceStationIconMeshActivity,
// IconMeshActivity, SpaceStationTextMeshActivity, PostGuiDepthPassActivity,
// SetIdentStereoRenderModeActivity), for the life of the object (removed in
// reverse order).
//
// Threads: the game thread. Bad input: a graphics manager the owner does
// not offer keeps PostGuiDepthPassActivity waiting (with a reason) and
// SetIdentStereoRenderModeActivity without effect.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "game/graphics/label_mesh_activities.h"
#include "src/core/maths/vector.h"

class BackgroundNodeSettings;
class IBackgroundSettings;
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

class SetBackgroundNodeSettings final : public Activity {
 public:
  static constexpr const char* kClassName = "SetBackgroundNodeSettings";
  static constexpr uint32_t kPoolReservation = 20;
  // The parameter words.
  enum : uint32_t {
    kRestore = 0,
    kTextureName = 1,
    kNebulaColour = 2,   // three floats
    kFalloffColour = 5,  // three floats
    kIntensity = 8,
    kAngles = 9,  // three (sine, cosine) pairs: about x, then y, then z
    kNebulaAlpha = 15,
    kStarAlpha,
    kFalloffSpread,
    kFalloffScale,
    kFalloffPower,
    kGamma,
    kBlackHoleExtent,
    kUnpackMode,
  };

  SetBackgroundNodeSettings(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SetBackgroundNodeSettings() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // The orientation rows the three angles give (identity rows turned about
  // x, then y, then z).
  static void Orientation(const float sineCosine[6], oVector4 rows[3]);
  IBackgroundSettings* Background() const { return background_; }

 private:
  struct Snapshot;
  IBackgroundSettings* background_ = nullptr;
  std::unique_ptr<Snapshot> snapshot_;
};

class RenderFeatureActivityTypes {
 public:
  RenderFeatureActivityTypes();
  bool AllRegistered() const;

  ActivityType<SetBackgroundNodeSettings>& SetBackgroundNode() { return setBackgroundNode_; }
  ActivityType<PostGuiDepthPassActivity>& PostGuiDepthPass() { return postGuiDepthPass_; }
  ActivityType<SetIdentStereoRenderModeActivity>& SetIdentStereoRenderMode() { return setIdentStereoRenderMode_; }
  ActivityType<TextMeshActivity>& TextMesh() { return textMesh_; }
  ActivityType<ShipTextMeshActivity>& ShipTextMesh() { return shipTextMesh_; }
  ActivityType<SpaceStationIconMeshActivity>& StationIconMesh() { return stationIconMesh_; }
  ActivityType<IconMeshActivity>& IconMesh() { return iconMesh_; }
  ActivityType<SpaceStationTextMeshActivity>& StationTextMesh() { return stationTextMesh_; }

 private:
  ActivityType<SetBackgroundNodeSettings> setBackgroundNode_;
  ActivityType<TextMeshActivity> textMesh_;
  ActivityType<ShipTextMeshActivity> shipTextMesh_;
  ActivityType<SpaceStationIconMeshActivity> stationIconMesh_;
  ActivityType<IconMeshActivity> iconMesh_;
  ActivityType<SpaceStationTextMeshActivity> stationTextMesh_;
  ActivityType<PostGuiDepthPassActivity> postGuiDepthPass_;
  ActivityType<SetIdentStereoRenderModeActivity> setIdentStereoRenderMode_;
};
