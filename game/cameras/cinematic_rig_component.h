// CinematicRigComponent: the actor that carries a whole cinematic scene. An
// animated model (the rig) holds on its named points the scene's
// attachments (objects spawned for the scene, typically ships), its lights
// and its camera; the cinematic plays clips on the rig, and every frame the
// attachments, lights and camera follow their points. Rig messages drive
// the attached ships and the rig's thrust levels reach their thrusters.
//
// Its data record (read, not owned): the actor id at 8, the model resource
// name at 12 (a model2 resource, "<name>:mdl2" in the item's data), the
// interned name of the rig's item at 16, the camera stack name at 20, the
// name of the blend node the rig's controller takes over at 24 (null or
// empty: the whole graph) and the instance's creation flag at 28. The
// item's data: the camera point at 4, the attachment entries ({name, spawn
// prototype}, 8 bytes) at 8 with their count at 12, and the lighting
// resource name at 16.
//
// Readiness (phase 2) steps through its states, one step a call: 0 until
// the item data is loaded and the rig's location is valid; 1 builds the
// animation instance on the model's skeleton, joins layer 8 of the camera
// stack and begins the controller; 2 spawns the attachments 500 km apart
// along the rig's z axis; 3 waits until every attachment is live; 4 keeps
// attached canisters on their transforms and makes attached ships immune to
// damage; 5 ready. A model that is not loaded at step 1 leaves the rig
// without an instance.
//
// Per frame, in the order of its lists in the owner's GamePhaseHubC: mask
// reset (and the pruning of attachments that went), advance (and the marks
// of every attachment, light and the camera point), late (attachments,
// lights and the camera target onto their points), the root motion, the
// heat vents, the root transform from the rig's location; and the camera
// pass in the camera hub at the order its stack gives it. Game thread.
#pragma once

#include <cstdint>
#include <map>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/cameras/camera_entry.h"
#include "game/cameras/cinematic_actor_controller.h"
#include "game/cameras/cinematic_rig_fov.h"
#include "game/cameras/cinematic_rig_lights.h"
#include "game/cameras/cinematic_rig_messages.h"
#include "game/cameras/cinematic_rig_pose.h"
#include "game/cameras/cinematic_rig_thrust.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/cinematic_actors.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_ref.h"

class ILocation;
class omModelSkeleton;

struct CinematicRigData {
  uint32_t header[2];
  uint32_t actorId;                 // 8
  Ptr32<const char> modelName;      // 12
  uint32_t itemName;                // 16: an interned name
  Ptr32<const char> stackName;      // 20
  Ptr32<const char> animationName;  // 24
  uint8_t evaluateScales;           // 28
  uint8_t padding[3];
};
static_assert(sizeof(CinematicRigData) == 32);

struct CinematicRigAttachment {
  Ptr32<const char> name;   // also the rig point it sits on
  Ptr32<const char> spawn;  // the prototype to spawn
};
static_assert(sizeof(CinematicRigAttachment) == 8);

struct CinematicRigItemData {
  uint32_t header;
  Ptr32<const char> cameraPoint;                    // 4 (null: none)
  Ptr32<const CinematicRigAttachment> attachments;  // 8
  uint32_t attachmentCount;                         // 12
  Ptr32<const char> lightingName;                   // 16 (null: no lights)
};
static_assert(sizeof(CinematicRigItemData) == 20);

class CinematicRigComponent : public ComponentBase,
                              public ICinematicCameraSwitch,
                              public CameraEntry,
                              public ISequenceActor,
                              public ICinematicActor,
                              public ICinematicThrust {
 public:
  static constexpr const char* kClassName = "CinematicRigComponent";
  static constexpr uint32_t kClassKey = 0xF2BB3B67u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kCameraLayer = 8;
  static constexpr float kAttachmentSpacing = 500000.0f;
  static constexpr const char* kResetCameraParam = "Cinematic_ResetCamera";
  // The rig's lists in the owner's hub, run in this order.
  static constexpr int32_t kMaskResetList = 2900;
  static constexpr int32_t kAdvanceList = 2901;
  static constexpr int32_t kLateList = 2902;
  static constexpr int32_t kApplyRootMotionList = 2903;
  static constexpr int32_t kHeatVentList = 2904;
  static constexpr int32_t kTakeRootMotionList = 2905;

  enum State : uint32_t {
    kWaitingForItem = 0,
    kBuilding = 1,
    kSpawning = 2,
    kWaitingForAttachments = 3,
    kConfiguringAttachments = 4,
    kReady = 5,
  };

  CinematicRigComponent(GameObject* owner, const void* data);
  ~CinematicRigComponent() override;

  // Component hooks.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;

  // ICinematicCameraSwitch
  uint32_t State() const override { return state_; }
  void SetHeld(bool held) override;

  // CameraEntry: full weight, the rig's camera, depth 1.
  void GetWeight(oVector4* out) const override { *out = oVector4(1.0f, 1.0f, 1.0f, 1.0f); }
  const CameraSettings* GetCamera() const override { return &camera_; }
  uint32_t GetDepth() override { return 1; }
  void SetOrder(uint32_t order) override;

  // ISequenceActor: a use is added at a sequence's start (the trails are
  // reset) and removed at its end (the camera leaves its layer, the
  // field-of-view curve is forgotten, the trails are reset).
  bool IsPending() override { return useCount_ > 0; }
  bool IsReady() override;
  void Activate() override;
  void Deactivate() override;
  void AttachTrack(CinematicTrack*) override {}
  void DetachTrack(CinematicTrack*) override {}
  bool IsValid() const override { return true; }
  void* QueryActorInterface(InterfaceId id) const override { return LookupInterface(id); }

  // ICinematicActor: plays on the controller, then takes the clip's field
  // of view and applies the thrust levels.
  bool StartFade(float seconds) override { return controller_.StartFade(seconds); }
  void Play(const void* clip, float normalisedTime, float weight, const oMatrix44& baseTransform,
            bool keepClip) override;
  void Stop() override { controller_.Stop(); }
  uint32_t GetActorId() const override;
  void GetHandle(GameObjectHandle* out) const override { *out = GetOwnerHandle(); }

  // ICinematicThrust
  void Add(const oStringA& attachment, const oStringA& thruster, float level) override {
    thrust_.Add(attachment, thruster, level);
  }
  void Remove(const oStringA& attachment, const oStringA& thruster) override { thrust_.Remove(attachment, thruster); }

  // The rig's point by interned name (kNoPoint when absent or no model).
  uint8_t FindPointBySymbol(uint16_t symbol) const { return pose_.FindPointBySymbol(symbol); }

  // The passes (public for the hubs' pass tables).
  bool MaskResetPass(float dt);
  bool AdvancePass(float dt);
  bool LatePass(float dt);
  bool ApplyRootMotionPass(float dt);
  bool HeatVentPass(float dt);
  bool TakeRootMotionPass(float dt);
  bool CameraPass(float dt);

  const CinematicRigPose& Pose() const { return pose_; }
  const std::map<oStringA, GameObjectHandle>& Attachments() const { return attachments_; }
  const CinematicRigLights& Lights() const { return lights_; }
  const CinematicRigThrust& Thrust() const { return thrust_; }
  const CinematicRigFov& Fov() const { return fov_; }
  const CinematicActorController& Controller() const { return controller_; }
  bool CameraHeld() const { return cameraHeld_; }
  int32_t UseCount() const { return useCount_; }
  ICinematicRigMessages* Messages() { return &messages_; }

  const GameObjectHandle& CameraTarget() const { return cameraTarget_; }

 protected:
  // The two reads of the rig's resources: the item's data record (null
  // while it is not there or too short) and the skeleton of the loaded
  // model resource (null while it is not loaded).
  virtual const CinematicRigItemData* LoadedItemData();
  virtual const omModelSkeleton* ModelSkeleton();

 private:
  // The record, null when the block is too short for it.
  const CinematicRigData* Record() const;
  const CinematicRigItemData* ItemData() const { return itemData_; }
  const ILocation* Location() const;
  oMatrix44 LocationTransform() const;
  ICameraStack* FindStack() const;
  void JoinLayer();
  void RaiseResetCamera();
  void ResetTrails() const;
  void Build();
  void SpawnAttachments();
  const char* CameraPoint() const;
  // Makes the rig's lights once its lighting resource has loaded.
  void ApplyLightingData();
  // The instance's root transform from the rig's location.
  void SetRootTransform();
  void Subscribe();
  void Unsubscribe();

  CinematicRigPose pose_;
  CinematicActorController controller_;
  CinematicRigFov fov_;
  std::map<oStringA, GameObjectHandle> attachments_;
  CinematicRigThrust thrust_;
  CinematicRigMessageHandler messages_;
  CinematicRigLights lights_;
  CameraSettings camera_;
  bool cameraHeld_ = false;
  int32_t useCount_ = 0;
  uint32_t state_ = kWaitingForItem;
  const CinematicRigItemData* itemData_ = nullptr;
  ItemHandle item_;
  ItemDataRef itemDataRef_;
  ResourceRef model_;
  ResourceRef lightingData_;
  // The camera target: the object the camera follows until the rig's camera
  // point has a transform (then the point's world transform, no object).
  GameObjectHandle cameraTarget_;
  oMatrix44 cameraWorld_ = oMatrix44::Identity();
  oMatrix44 cameraLocal_ = oMatrix44::Identity();

  UpdateSlot maskResetSlot_;
  UpdateSlot advanceSlot_;
  UpdateSlot lateSlot_;
  UpdateSlot applyRootMotionSlot_;
  UpdateSlot heatVentSlot_;
  UpdateSlot takeRootMotionSlot_;
  SubscriberSlot cameraSlot_;

  static const UpdatePass<CinematicRigComponent, &CinematicRigComponent::maskResetSlot_, float,
                          &CinematicRigComponent::MaskResetPass>
      kMaskResetPass;
  static const UpdatePass<CinematicRigComponent, &CinematicRigComponent::advanceSlot_, float,
                          &CinematicRigComponent::AdvancePass>
      kAdvancePass;
  static const UpdatePass<CinematicRigComponent, &CinematicRigComponent::lateSlot_, float,
                          &CinematicRigComponent::LatePass>
      kLatePass;
  static const UpdatePass<CinematicRigComponent, &CinematicRigComponent::applyRootMotionSlot_, float,
                          &CinematicRigComponent::ApplyRootMotionPass>
      kApplyRootMotionPass;
  static const UpdatePass<CinematicRigComponent, &CinematicRigComponent::heatVentSlot_, float,
                          &CinematicRigComponent::HeatVentPass>
      kHeatVentPass;
  static const UpdatePass<CinematicRigComponent, &CinematicRigComponent::takeRootMotionSlot_, float,
                          &CinematicRigComponent::TakeRootMotionPass>
      kTakeRootMotionPass;
  static const UpdatePass<CinematicRigComponent, &CinematicRigComponent::cameraSlot_, float,
                          &CinematicRigComponent::CameraPass>
      kCameraPass;
};

// The rig classes: the "CinematicLightingData" resource type ("Project",
// kind 1, extension "cinematiclightingdata"), the rig messages' action
// table and the rig component (blocks of 32, class key 0xf2bb3b67). The
// mirror releases them newest first. Start-up and shut-down thread.
void RegisterCinematicRigModule();
void UnregisterCinematicRigModule();
bool IsCinematicRigModuleRegistered();
