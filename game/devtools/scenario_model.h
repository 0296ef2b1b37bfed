// The scenario model: the animated model that choreographs a developer
// scenario. Its bones carry the scenario's ships, missiles, effects and
// camera; its byte tracks (the skeleton's flag channels, one byte each)
// time the events. The scenario commands read it through IScenarioModel.
//
// ScenarioModel is the model's animation side: the animation instance on
// the model's skeleton (a source-list instance, so the commands can play
// animations on it), and each frame the bone matrices and track values it
// copies for the commands (ScenarioModelPose). Bones are found by the
// skeleton's node names, tracks by its flag-channel names, both without
// interning the name asked for (255 and 0xFFFF when absent).
//
// ScenarioModelComponent (component key 0xE2C47D06) puts the model on a
// game object. Definition words: 2 the scenario item's name, 3 the model's
// resource name. Attached, it takes a reference to the item's data; in
// readiness phase 1 it waits for that data ("Waiting for ItemData ..."),
// then finds "<model>:mdl2" (the model2 type's tag) in the data's resource scope, makes the
// animation instance, sizes the arrays and makes the drawable instance
// (given to the location's lighting when there is one). A model that does
// not resolve leaves the arrays empty, every bone the identity and every
// track 0. Live, it runs three frame updates: the watched tracks are
// emptied, the instance advanced (unless disabled), the pose copied (the
// one the last swap published: the rest pose until there is one).
// Phase 3 releases the drawable and the animation instance.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/devtools/scenario_model_pose.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/resource/resource_ref.h"

class ILocationLighting;
class IRenderingService;
class MaterialBindingProvider;
class ModelInstance;
class ResourceObject;
class omAnimInstance;
class omAnimSource;
class omModelSkeleton;
struct SourceParams;
struct omAnimation;
struct omModel2Model;

class IScenarioModel {
 public:
  static constexpr const char* kInterfaceName = "IScenarioModel";

  // The resource scope of the scenario item's data: the scenario's
  // animations are found in it.
  virtual ResourceObject* GetResourceContext() const = 0;
  // The skeleton's index of the bone; 255 when there is none of that name.
  virtual uint32_t FindBone(const char* name) const = 0;
  virtual void GetBoneMatrix(float out[16], uint32_t bone) const = 0;
  // The bone's matrix taken through m (row-vector convention).
  virtual void GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const = 0;
  // The index of the byte track; 0xFFFF when there is none of that name.
  virtual uint32_t FindTrack(const char* name) const = 0;
  virtual uint8_t GetTrackValue(uint32_t track) const = 0;
  // Notes {track, its value now} for this frame; 0xFFFF is ignored.
  virtual void WatchTrack(uint32_t track) = 0;
  // Plays the animation on the model with the request; *source then names
  // the new source until it stops (it clears itself). False when nothing
  // could be played.
  virtual bool PlayAnimation(omAnimSource** source, const omAnimation* animation, const SourceParams& request) = 0;

 protected:
  ~IScenarioModel() = default;
};

class ScenarioModel : public IScenarioModel {
 public:
  // The instance's state flags the build sets.
  static constexpr uint32_t kOutputFlags = 0x5;

  ScenarioModel() = default;
  virtual ~ScenarioModel() { Release(); }
  ScenarioModel(const ScenarioModel&) = delete;
  ScenarioModel& operator=(const ScenarioModel&) = delete;

  // The animation instance on the skeleton, the bones at the identity and
  // the tracks at 1; false (nothing made) for a skeleton the instance
  // cannot take.
  bool Build(const omModelSkeleton* skeleton, ResourceObject* context);
  void Release();
  omAnimInstance* Instance() const { return instance_; }
  const ScenarioModelPose& Pose() const { return pose_; }
  void SetResourceContext(ResourceObject* context) { context_ = context; }

  // The three frame steps.
  void ClearWatchedTracks() { pose_.ClearWatchedTracks(); }
  void Advance(float dt);
  // The evaluated pose (the rest pose while none has been evaluated) and
  // the track values into the arrays; the root motion is dropped.
  void CopyPose();

  // IScenarioModel.
  ResourceObject* GetResourceContext() const override { return context_; }
  uint32_t FindBone(const char* name) const override;
  void GetBoneMatrix(float out[16], uint32_t bone) const override { pose_.GetBoneMatrix(out, bone); }
  void GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const override {
    pose_.GetBoneMatrixIn(out, bone, m);
  }
  uint32_t FindTrack(const char* name) const override;
  uint8_t GetTrackValue(uint32_t track) const override { return pose_.GetTrackValue(track); }
  void WatchTrack(uint32_t track) override { pose_.WatchTrack(track); }
  bool PlayAnimation(omAnimSource** source, const omAnimation* animation, const SourceParams& request) override;

 private:
  void RestPose(uint32_t bone, float out[16]) const;

  const omModelSkeleton* skeleton_ = nullptr;
  omAnimInstance* instance_ = nullptr;
  ResourceObject* context_ = nullptr;
  ScenarioModelPose pose_;
};

class ScenarioModelComponent final : public ComponentBase, public ScenarioModel {
 public:
  static constexpr const char* kClassName = "ScenarioModelComponent";
  static constexpr uint32_t kFactoryKey = 0xE2C47D06u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kDebugRenderControl = "DebugRenderScenarioToggle";
  static constexpr size_t kNameBound = 256;

  ScenarioModelComponent(GameObject* owner, const void* data);
  ~ScenarioModelComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  bool Built() const { return built_; }
  bool Subscribed() const { return subscribed_; }
  bool DebugRender() const { return debugRender_; }
  ModelInstance* Drawable() const { return drawable_; }

 private:
  struct Passes;
  bool ClearEntry(float dt);
  bool AdvanceEntry(float dt);
  bool CopyEntry(float dt);
  const char* TextAt(uint32_t word) const;
  const omModel2Model* LoadedModel();
  void ReleaseModel();

  ItemHandle item_;
  ItemDataRef itemData_;
  ResourceRef model_;
  ModelInstance* drawable_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  InputControlRef debugRenderControl_;
  bool debugRender_ = true;
  bool built_ = false;
  bool subscribed_ = false;
  SubscriberSlot clearSlot_;
  SubscriberSlot advanceSlot_;
  SubscriberSlot copySlot_;
};
