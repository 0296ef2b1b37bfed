// Test doubles of the camera stacks: a stack that answers one camera, and a
// service that finds stacks by exact name.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/camera_stack.h"

namespace camera_fakes {

// The top camera and its transform are pointers into the public camera member, so a test's edits
// are seen at once, and the pointers last as long as the fake. It has no layers and refuses
// entries.
class FakeCameraStack final : public ICameraStack {
 public:
  explicit FakeCameraStack(const char* stackName) : name(stackName) {}
  oStringA GetName() const override { return name; }
  const CameraSettings* TopCamera() const override { return &camera; }
  const oMatrix44* TopCameraTransform() const override { return &camera.transform; }
  const CameraSettings* LayerCamera(uint32_t) const override { return nullptr; }
  const oMatrix44* LayerCameraTransform(uint32_t) const override { return nullptr; }
  bool AddEntry(uint32_t, CameraEntry*) override { return false; }
  uint32_t Depth() override { return 0; }
  void AssignOrders(uint32_t) override {}
  bool IsMapView() const override { return false; }
  ICameraStack* ParentStack() const override { return nullptr; }
  void DepthChanged() override {}

  oStringA name;
  CameraSettings camera;
};

class FakeCameraService final : public ICameraStackService {
 public:
  ICameraStack* FindStack(const oStringA& name) const override {
    // With two stacks of one name the first in the list wins; an unknown name gives null.
    for (FakeCameraStack* stack : stacks) {
      if (stack->name == name) return stack;
    }
    return nullptr;
  }
  ICameraStack* FindStack(const char* name) const override { return FindStack(oStringA(name)); }
  // Identity for any name, known or not, so moving a fake stack's camera does not show here.
  const oMatrix44* CameraTransform(const oStringA&) const override { return &identity; }
  const oMatrix44* CameraTransform(const char*) const override { return &identity; }
  bool RegisterStack(ICameraStack*) override { return false; }
  void UnregisterStack(ICameraStack*) override {}
  const oStringA& DefaultStackName() const override { return defaultName; }
  void SetCameraTransformRecord(const oMatrix44& transform) override {
    record = transform;
    ++recordWrites;
  }

  // Filled by the test directly, as RegisterStack refuses; the pointers are not owned.
  std::vector<FakeCameraStack*> stacks;
  oStringA defaultName;
  oMatrix44 identity = oMatrix44::Identity();
  oMatrix44 record = oMatrix44::Identity();
  // Tells a written identity from no write at all, since record starts as identity.
  uint32_t recordWrites = 0;
};

}  // namespace camera_fakes
