/*
 * Couples a chosen ship and its cockpit module to two consumers: the owner's target state, which
 * an Aim call updates at once, and camera records, which FillObjectWeights fills on request from
 * the mode the last Aim call left. Setting a new ship drops back to aiming at the ship itself.
 * While the component is active, a frame pass retries the cockpit lookup, and IsReady holds the
 * weights back until both objects are ready.
 */
#include "game/cameras/camera_target_ship.h"

#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<CameraTargetShip, &CameraTargetShip::slot_, float, &CameraTargetShip::Simulate>
    CameraTargetShip::kPass;

namespace {

bool HandleReady(const GameObjectHandle& handle) { return handle.IsLive() || handle.IsGoingLiveOrLater(); }

}  // namespace

CameraTargetShip::CameraTargetShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInHierarchy(slot_.hub);
}

CameraTargetShip::~CameraTargetShip() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CameraTargetShip::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICameraTargetShip>(registry, this, clearing);
}

void CameraTargetShip::OnAttached() {
  GameObject* owner = GetOwner();
  if (owner == nullptr) return;
  auto* calculation = static_cast<ITargetCalculation*>(owner->LookupInterface(InterfaceIdFor<ITargetCalculation>()));
  // Without a calculation on the owner no state is assigned here, and with a null state the Aim
  // methods only record the mode.
  if (calculation != nullptr) target_.Assign(GetOwnerHandle(), calculation->GetTargetState(0));
}

void CameraTargetShip::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void CameraTargetShip::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CameraTargetShip::AimAtShipPoint(const char* name) {
  mode_ = kShip;
  if (target_.state != nullptr) target_.state->SetTargetPoint(ship_, name);
}

void CameraTargetShip::AimAtShip() {
  mode_ = kShip;
  if (target_.state != nullptr) target_.state->SetTargetObject(ship_);
}

void CameraTargetShip::AimAtCockpitPoint(const char* name) {
  mode_ = kCockpit;
  if (target_.state != nullptr) target_.state->SetTargetPoint(cockpit_, name);
}

void CameraTargetShip::AimAtCockpit() {
  mode_ = kCockpit;
  if (target_.state != nullptr) target_.state->SetTargetObject(cockpit_);
}

void CameraTargetShip::FindCockpit() {
  if (auto* modules = ship_.GetInterface<IModuleProvider>()) cockpit_ = modules->GetModuleByName(kCockpitName);
}

void CameraTargetShip::SetTargetShip(const GameObjectHandle& ship) {
  if (!ship.IsSet()) return;
  ship_ = ship;
  // Cleared first because FindCockpit leaves cockpit_ alone when the new ship offers no module
  // provider; the previous ship's cockpit would otherwise stay.
  cockpit_.Reset();
  FindCockpit();
  AimAtShip();
}

bool CameraTargetShip::Simulate(float) {
  if (!cockpit_.IsSet() && ship_.IsLive()) FindCockpit();
  return false;
}

bool CameraTargetShip::IsReady() const { return HandleReady(ship_) && HandleReady(cockpit_); }

void CameraTargetShip::FillObjectWeights(CameraSettings* camera) const {
  if (camera == nullptr || !IsReady() || mode_ > kCockpit) return;
  oArray<GameObjectHandle> shown;
  shown.Reserve(5);
  if (cockpit_.IsGoingLiveOrLater()) {
    if (const auto* view = cockpit_.GetInterface<ICockpitViewObjects>()) view->ListViewObjects(&shown);
  }
  // Zero weights are written rather than skipped, so a 1 left by the cockpit view is overwritten.
  // With a ship, a cockpit and two other view objects, kShip gives 1, 0, 0, 0 and kCockpit gives
  // 1, 1, 1, 1; entries for other objects are not touched.
  const float others = mode_ == kShip ? 0.0f : 1.0f;
  auto put = [camera](const GameObjectHandle& object, float weight) {
    if (auto* node = camera->objectWeights.FindOrInsert(object)) node->value = weight;
  };
  put(ship_, 1.0f);
  put(cockpit_, others);
  for (const GameObjectHandle& object : shown) put(object, others);
}
