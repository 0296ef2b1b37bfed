/*
 * Connects an activity to a camera stack layer and to the two hubs that run its per-frame work.
 * Start and Stop are thin calls to JoinAndSubscribe and LeaveAndUnsubscribe; between them the hubs
 * call the Run functions, which forward to the virtual CameraPass and SimulationPass. The layer
 * reads the result through GetWeight and the settings in camera_, which a pass may first refill
 * with CopyInput.
 */
#include "game/cameras/camera_activity.h"

#include "engine/activities/activity_type.h"
#include "engine/replication/object_log.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_layer.h"
#include "game/cameras/camera_stack_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/target_calculation.h"

const UpdatePass<CameraActivity, &CameraActivity::cameraSlot_, float, &CameraActivity::RunCameraPass>
    CameraActivity::kCameraPass;
const UpdatePass<CameraActivity, &CameraActivity::simulationSlot_, float, &CameraActivity::RunSimulationPass>
    CameraActivity::kSimulationPass;

oStringA CameraStackWaitText(const char* stackName) {
  return oStringA::FromFormat("Waiting for camera stack '%s' to be registered",
                              stackName != nullptr && stackName[0] != '\0' ? stackName : "<null>");
}

CameraActivity::CameraActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), stackName_(DataText(Param(0))) {}

// Leaves here too, so an activity destroyed without Stop remains in no hub or layer.
CameraActivity::~CameraActivity() {
  LeaveAndUnsubscribe();
  camera_.objectWeights.ClearReleasingKeys();
}

// The hub comes from the owner, and JoinAndSubscribe tests the flag set here, so this has to run
// before the join for the pass to be subscribed.
void CameraActivity::UseSimulationPass(int32_t order) {
  usesSimulation_ = true;
  if (Owner() != nullptr) {
    simulationSlot_.BindHub(Owner()->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  }
  SubscriberSlot::MoveToList(simulationSlot_, kSimulationPass, order);
}

ICameraStack* CameraActivity::FindStack() const {
  if (Owner() == nullptr || stackName_ == nullptr) return nullptr;
  const auto* service = Owner()->LookupInterface<ICameraStackService>();
  return service != nullptr ? service->FindStack(stackName_) : nullptr;
}

bool CameraActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (FindStack() != nullptr) return true;
  return reporter.AddReason(CameraStackWaitText(stackName_));
}

// stack_ is set only once the layer has accepted the entry, so a later call skips the join and
// just subscribes. That lets a class join with cameraPass false and ask for the camera pass
// afterwards. Failure returns before either subscription.
bool CameraActivity::JoinAndSubscribe(bool cameraPass) {
  if (stack_ == nullptr) {
    ICameraStack* stack = FindStack();
    if (stack == nullptr) return false;
    if (LayerIndex() >= ICameraStack::kLayerCount) {
      ObjectLogFormat(1, "%s: layer %u of camera stack '%s' is not one of its %u layers; the camera joins none",
                      TypeName(), LayerIndex(), stackName_, ICameraStack::kLayerCount);
      return false;
    }
    if (!stack->AddEntry(LayerIndex(), this)) return false;
    stack_ = stack;
  }
  if (cameraPass) SubscriberSlot::SubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
  if (usesSimulation_) SubscriberSlot::SubscribeLocal(simulationSlot_, kSimulationPass);
  return true;
}

// Runs from Stop and again from the destructor; the second Remove finds no layer and returns.
void CameraActivity::LeaveAndUnsubscribe() {
  SubscriberSlot::UnsubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
  if (usesSimulation_) SubscriberSlot::UnsubscribeLocal(simulationSlot_, kSimulationPass);
  Remove();
  stack_ = nullptr;
}

void CameraActivity::Start() { JoinAndSubscribe(); }

void CameraActivity::Stop() { LeaveAndUnsubscribe(); }

// With a blend value of 0.25 the weight is 0.25 without a block, 0.75 with a block but no default
// block, and 1 with both.
void CameraActivityWeight(const Activity& activity, oVector4* out) {
  if (activity.Block() == nullptr) {
    *out = oVector4(activity.BaseFloat(), 0.0f, 0.0f, 0.0f);
    return;
  }
  const ActivityFactory* factory = activity.Factory();
  const bool noDefault = factory == nullptr || factory->DefaultBlock() == nullptr || factory->DefaultWords() == 0;
  *out = noDefault ? oVector4(1.0f - activity.BaseFloat(), 1.0f, 1.0f, 1.0f) : oVector4(1.0f, 1.0f, 1.0f, 1.0f);
}

void CameraActivity::GetWeight(oVector4* out) const { CameraActivityWeight(*this, out); }

// Moves only the camera pass; the simulation pass keeps the order given to UseSimulationPass.
void CameraActivity::SetOrder(uint32_t order) {
  SubscriberSlot::MoveToList(cameraSlot_, gCameraHub, kCameraPass, static_cast<int32_t>(order));
}

const CameraSettings* CameraActivity::LayerInput() const { return Layer() != nullptr ? Layer()->Input() : nullptr; }

bool CameraActivity::CopyInput() {
  const CameraSettings* input = LayerInput();
  if (input == nullptr) return false;
  camera_.Assign(*input);
  return true;
}

bool CameraActivity::RunCameraPass(float dt) {
  // Stored first so that FrameTime() is current inside CameraPass.
  frameTime_ = dt;
  CameraPass();
  return false;
}

bool CameraActivity::RunSimulationPass(float dt) {
  SimulationPass(dt);
  return false;
}

GameObjectHandle CameraActivity::TargetObject() const {
  auto* calculation = Owner() != nullptr ? Owner()->LookupInterface<ITargetCalculation>() : nullptr;
  const ITargetState* state = calculation != nullptr ? calculation->GetTargetState(0) : nullptr;
  return state != nullptr ? state->GetTargetObject() : GameObjectHandle();
}
