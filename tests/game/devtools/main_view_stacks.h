// The "MainView" camera stack of the developer activities' tests: one
// stack whose top camera transform the test sets, found by that name only.
#pragma once

#include <cstring>

#include "game/interfaces/camera_stack.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

namespace devtools_test {

// Only the transform carries anything a test can vary: the depth is fixed at 1, AddEntry refuses
// whatever it is given, and the layer lookups answer null for every index.
class MainViewStack final : public ICameraStack {
 public:
  oStringA GetName() const override { return oStringA("MainView"); }
  const CameraSettings* TopCamera() const override { return nullptr; }
  // Hands out the address of the member, not a copy. A test may therefore move the camera after
  // the stack is wired up, and the next read sees it; the stack has to outlive whoever keeps the
  // pointer.
  const oMatrix44* TopCameraTransform() const override { return &transform; }
  const CameraSettings* LayerCamera(uint32_t) const override { return nullptr; }
  const oMatrix44* LayerCameraTransform(uint32_t) const override { return nullptr; }
  bool AddEntry(uint32_t, CameraEntry*) override { return false; }
  uint32_t Depth() override { return 1; }
  void AssignOrders(uint32_t) override {}
  bool IsMapView() const override { return false; }
  ICameraStack* ParentStack() const override { return nullptr; }
  void DepthChanged() override {}
  oMatrix44 transform = oMatrix44::Identity();
};

class Stacks final : public ICameraStackService {
 public:
  ICameraStack* FindStack(const oStringA& name) const override { return FindStack(name.Text()); }
  // A null main is checked first, so with no stack set even "MainView" is not found. The
  // comparison is exact, case included.
  ICameraStack* FindStack(const char* name) const override {
    return main != nullptr && std::strcmp(name, "MainView") == 0 ? main : nullptr;
  }
  const oMatrix44* CameraTransform(const oStringA&) const override { return nullptr; }
  const oMatrix44* CameraTransform(const char*) const override { return nullptr; }
  bool RegisterStack(ICameraStack*) override { return false; }
  void UnregisterStack(ICameraStack*) override {}
  const oStringA& DefaultStackName() const override { return name_; }
  void SetCameraTransformRecord(const oMatrix44&) override {}
  // Borrowed from the test and not deleted here.
  MainViewStack* main = nullptr;

 private:
  oStringA name_;
};

}  // namespace devtools_test
