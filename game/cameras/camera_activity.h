// CameraActivity: the base of the camera activities that join a layer of a
// camera stack. Data records begin with the header word (the factory's),
// the stack name (`StackName`, a 32-bit text slot) and the layer index
// (`Layer`, 0 to 9); the class's own fields follow (parameter 2 on).
//
// Start finds the stack (the owner's CameraStackService, which asks the
// services above it), joins the layer and subscribes the camera pass in the
// camera hub; the layer's ordering moves that pass to the layer's order.
// Classes with a simulation pass subscribe it in the per-frame event hub of
// their owner (GamePhaseHubC, run with the frame time). Stop leaves both
// hubs and the layer. The entry's weight: the blend value of the activity
// base without a data block of its own, 1 minus it when the class has no
// default block, else 1; depth 1.
//
// A layer of 10 or more is refused with a report naming the activity; the
// activity then runs without a layer. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/cameras/camera_entry.h"
#include "game/interfaces/camera_stack.h"
#include "src/core/app/subscriber_hub.h"

class CameraActivity : public Activity, public CameraEntry {
 public:
  CameraActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CameraActivity() override;

  // Ready once the stack can be found; else the wait text naming it.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  void GetWeight(oVector4* out) const override;
  const CameraSettings* GetCamera() const override { return &camera_; }
  uint32_t GetDepth() override { return 1; }
  void SetOrder(uint32_t order) override;

  // The per-frame work of the class: the camera pass (in the camera hub,
  // after the layers below) and the simulation pass (with the frame time).
  virtual void CameraPass() {}
  virtual void SimulationPass(float dt) { (void)dt; }

  // The frame time the camera hub runs with (seconds; 0 before its first
  // pass).
  float FrameTime() const { return frameTime_; }
  const char* StackName() const { return stackName_; }
  // The object of the owner's first target state (empty when none).
  GameObjectHandle TargetObject() const;
  uint32_t LayerIndex() const { return Param(1); }
  ICameraStack* JoinedStack() const { return stack_; }
  CameraSettings& Camera() { return camera_; }
  bool CameraPassSubscribed() const { return cameraSlot_.GetState() != SubscriberSlot::kNone; }
  bool SimulationPassSubscribed() const { return simulationSlot_.slot.GetState() != SubscriberSlot::kNone; }

  // The stack of the data's name through the owner's stack service.
  ICameraStack* FindStack() const;
  // Copies the layer's input camera into the activity's camera when the
  // activity is in a layer that has one; false otherwise (the camera is
  // then changed in place).
  bool CopyInput();
  // The layer's input camera, null when none.
  const CameraSettings* LayerInput() const;

 protected:
  // Classes with a simulation pass call this from their constructor; the
  // data's order number for the pass goes with it.
  void UseSimulationPass(int32_t order);
  // Joins the stack and subscribes the passes (what Start does; the camera
  // pass only when asked); false when the stack could not be found or
  // refused the layer.
  bool JoinAndSubscribe(bool cameraPass = true);
  void LeaveAndUnsubscribe();

 private:
  bool RunCameraPass(float);
  bool RunSimulationPass(float dt);

  const char* stackName_ = nullptr;
  CameraSettings camera_;
  ICameraStack* stack_ = nullptr;
  SubscriberSlot cameraSlot_;
  UpdateSlot simulationSlot_;
  bool usesSimulation_ = false;
  float frameTime_ = 0.0f;

  static const UpdatePass<CameraActivity, &CameraActivity::cameraSlot_, float, &CameraActivity::RunCameraPass>
      kCameraPass;
  static const UpdatePass<CameraActivity, &CameraActivity::simulationSlot_, float, &CameraActivity::RunSimulationPass>
      kSimulationPass;
};

// The weight of a camera activity's entry (see CameraActivity).
void CameraActivityWeight(const Activity& activity, oVector4* out);

// "Waiting for camera stack '%s' to be registered" ("<null>" without a name).
oStringA CameraStackWaitText(const char* stackName);
