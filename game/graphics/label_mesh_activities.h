// The activities that switch a game object's label and icon meshes on and
// off: IconMeshActivity, ShipTextMeshActivity, SpaceStationIconMeshActivity,
// SpaceStationTextMeshActivity and TextMeshActivity. Each waits for the
// owner's kinematic rig, then while started keeps the owner's ILabelMesh
// on the update lists of its class: passes 0 and 1 on the frame update
// (with the frame time), pass 2 on the owner's LabelViewHub (with the
// frame's LabelViewList; nothing while no such hub is offered) and, for
// the station icon, pass 3 on the frame update. Stop leaves the lists in
// reverse order and queues the release on the class's release list, which
// lets the mesh go; the activity may be destroyed once that has run.
//
// Threads: the game thread; the lists run on the frame's hub threads, so
// destruction waits for the release list (IsReadyToDestroy).
#pragma once
#include <cstdint>
#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class IKinematicRig;
class ILabelMesh;

class LabelMeshActivity : public Activity {
 public:
  static constexpr uint32_t kMaxLists = 4;
  static constexpr uint32_t kPoolReservation = 20;

  ~LabelMeshActivity() override;
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  uint32_t ListCount() const { return lists_; }
  // The state of list i's slot (SubscriberSlot::State), and the release's.
  uint32_t ListState(uint32_t i) const;
  uint32_t ReleaseState() const { return releaseSlot_.slot.GetState(); }
  ILabelMesh* Mesh() const { return mesh_; }

  // The list keys of a class (its kind): one key a list and the release.
  struct Keys {
    const UpdatePassInvoker* list[kMaxLists];
    const UpdatePassInvoker* release;
  };

 protected:
  LabelMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, uint32_t lists, const Keys& keys);

 private:
  template <int Kind>
  friend struct LabelMeshKeys;

  bool RunPass0(float dt);
  bool RunPass1(float dt);
  bool RunPass2(const void* views);
  bool RunPass3(float dt);
  bool RunRelease(float dt);
  UpdateSlot& Slot(uint32_t i);
  const UpdateSlot& Slot(uint32_t i) const;

  uint32_t lists_;
  const Keys& keys_;
  ILabelMesh* mesh_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  UpdateSlot slot0_;
  UpdateSlot slot1_;
  UpdateSlot slot2_;
  UpdateSlot slot3_;
  UpdateSlot releaseSlot_;
};

class IconMeshActivity final : public LabelMeshActivity {
 public:
  static constexpr const char* kClassName = "IconMeshActivity";
  IconMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
};

class ShipTextMeshActivity final : public LabelMeshActivity {
 public:
  static constexpr const char* kClassName = "ShipTextMeshActivity";
  ShipTextMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
};

class SpaceStationIconMeshActivity final : public LabelMeshActivity {
 public:
  static constexpr const char* kClassName = "SpaceStationIconMeshActivity";
  SpaceStationIconMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
};

class SpaceStationTextMeshActivity final : public LabelMeshActivity {
 public:
  static constexpr const char* kClassName = "SpaceStationTextMeshActivity";
  SpaceStationTextMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
};

class TextMeshActivity final : public LabelMeshActivity {
 public:
  static constexpr const char* kClassName = "TextMeshActivity";
  TextMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
};
