// CameraStackService: the component through which the program finds camera
// stacks by name (ICameraStackService). Stacks register under their names;
// a name it does not hold is asked of the next service up the object tree.
// When its data names a default stack, a camera pass at order 1024 (after
// every stack order below it) copies that stack's top camera transform into
// the default transform, which CameraTransform answers for an empty or
// unknown name; the frame-of-reference shift of its object carries the
// default transform into the new frame.
//
// Data record: header word, a second word, the default stack's name
// (a 32-bit text slot, may be 0). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/camera_stack.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"

struct CameraStackServiceData {
  uint32_t header;
  uint32_t second;
  Ptr32<const char> defaultStackName;
};
static_assert(sizeof(CameraStackServiceData) == 12);

// Stack names: DJB2 over signed bytes, compared exactly.
struct CameraStackNameTraits {
  static uint32_t Hash(const oStringA& name) { return HashString(name.Text()); }
  static bool Equal(const oStringA& a, const oStringA& b) { return a == b; }
};

class CameraStackService final : public ComponentBase, public ICameraStackService {
 public:
  static constexpr const char* kClassName = "CameraStackService";
  static constexpr uint32_t kClassKey = 0x79790AE9u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kCameraPassOrder = 1024;

  CameraStackService(GameObject* owner, const void* data);
  ~CameraStackService() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  ICameraStack* FindStack(const oStringA& name) const override;
  ICameraStack* FindStack(const char* name) const override;
  const oMatrix44* CameraTransform(const oStringA& name) const override;
  const oMatrix44* CameraTransform(const char* name) const override;
  bool RegisterStack(ICameraStack* stack) override;
  void UnregisterStack(ICameraStack* stack) override;

  // The camera pass and the origin-shift pass.
  bool CameraPass(float);
  bool OriginShift(const oMatrix44& shift);

  const oMatrix44& DefaultTransform() const { return defaultTransform_; }
  // The default transform until the next camera pass takes it from the
  // default stack again.
  void SetCameraTransformRecord(const oMatrix44& transform) override { defaultTransform_ = transform; }
  const oStringA& DefaultStackName() const override { return defaultName_; }
  ICameraStackService* ParentService() const { return parent_; }

 private:
  SubscriberSlot cameraSlot_;
  UpdateSlot shiftSlot_;
  ICameraStackService* parent_ = nullptr;
  oHashMap<oStringA, ICameraStack*, CameraStackNameTraits> stacks_;
  oMatrix44 defaultTransform_ = oMatrix44::Identity();
  oStringA defaultName_;
  bool cameraSubscribed_ = false;

  static const UpdatePass<CameraStackService, &CameraStackService::cameraSlot_, float, &CameraStackService::CameraPass>
      kCameraPass;
  static const UpdatePass<CameraStackService, &CameraStackService::shiftSlot_, const oMatrix44&,
                          &CameraStackService::OriginShift>
      kShiftPass;
};

// The camera data record's text at a slot: null for 0 or a slot whose text
// does not end inside the arena.
const char* CameraDataText(Ptr32<const char> slot);
