/*
 * Connects the docking decisions in DockingComputerLogic to the real ship, its controls and the
 * station. Interfaces are looked up on attachment; activation subscribes the two passes, fetches
 * the input controls and listens to the module rack. Engage works out the station's approach and
 * stores it in the logic, whose Update then calls back through the DockingComputerShip overrides
 * to read the ship and to hand control over or take it back. Leave undoes the activation.
 * Interface pointers may be null, and the overrides then answer with a neutral value or do
 * nothing.
 */
#include "game/ai_groups/docking_computer.h"

#include <cmath>

#include "engine/input/input_manager_interface.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/niggle_tracker.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/tactic_sets.h"

const UpdatePass<DockingComputer, &DockingComputer::slot_, float, &DockingComputer::Update> DockingComputer::kPass;
const UpdatePass<DockingComputer, &DockingComputer::shiftSlot_, const oMatrix44&, &DockingComputer::FrameShift>
    DockingComputer::kShiftPass;

namespace docking_computer_detail {

// Indexed by the Input enum, so the order here must match kThrust, kYaw, kPitch, kFlightAssist.
const char* const kInputNames[] = {"ForwardReverseThrust", "HeadlookYaw", "HeadlookPitch", "FlightAssistFinal"};

// An unset object matches any hostile contact; a set one must itself be in the map with a hostile
// relation. A missing contact list or map counts as no hostile.
bool IsHostileContact(const ISensorContacts* contacts, const GameObjectHandle& object) {
  const RadarContactMap* map = contacts != nullptr ? contacts->GetShipContactMap() : nullptr;
  if (map == nullptr) return false;
  for (auto* n = map->First(); n != nullptr; n = map->Next(n)) {
    if (IsHostileRelation(n->value.relation) && (!object.IsSet() || n->key == object)) return true;
  }
  return false;
}

}  // namespace docking_computer_detail

DockingComputer::DockingComputer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Leave also runs on deactivation, so it can run twice for one component.
DockingComputer::~DockingComputer() { Leave(); }

bool DockingComputer::FlownByLocalPlayer() const { return control_ != nullptr && control_->IsFlownByLocalPlayer(); }

// Gives the logic a target but does not take control: the handover comes from a later Update once
// its conditions hold. The call is ignored for a ship not flown by the local player, one already
// landed, or a station that is not going live or has no docking interface.
void DockingComputer::Engage(const GameObjectHandle& station) {
  if (!FlownByLocalPlayer()) return;
  if (docking_ != nullptr && docking_->IsLanded()) return;
  if (!station.IsGoingLiveOrLater()) return;
  const IStationDocking* dock = station.GetInterface<IStationDocking>();
  if (dock == nullptr) return;
  // These defaults stay in force when the station has no holding area and no pad transform can be
  // had, so the previous approach is kept.
  oVector4 point = logic_.ApproachPoint();
  oVector4 direction = logic_.ApproachDirection();
  if (dock->HasHoldingArea()) {
    // The station's approach lane is measured from its outer end inwards:
    // the approach point is its inner end, and the approach runs out from
    // there toward its outer end, the side a docking ship comes from.
    point = dock->GetApproachPoint(0, dock->GetApproachLength(0)).Row(3);
    // Outer end minus inner end: with the inner end at z 100 and the outer at z 600 this gives (0,
    // 0, 500), which SetTarget scales to unit length.
    direction = dock->GetApproachPoint(0, 0.0f).Row(3) - point;
  } else {
    oMatrix44 pad;
    if (PadIndex() != DockingComputerLogic::kNoPad && dock->GetPadTransform(PadIndex(), &pad)) {
      point = pad.Row(3);
      direction = pad.Row(1);
    }
  }
  // The fourth lane marks the point as a position (1) and the direction as a vector (0), whatever
  // the matrix rows held there.
  logic_.SetTarget(station, oVector4(point.Lane(0), point.Lane(1), point.Lane(2), 1.0f),
                   oVector4(direction.Lane(0), direction.Lane(1), direction.Lane(2), 0.0f));
}

// Forgets the station as well, so the computer cannot take over again until another Engage.
void DockingComputer::Disengage() {
  if (FlownByLocalPlayer()) logic_.Disengage(*this, true);
}

bool DockingComputer::Update(float dt) {
  logic_.Update(*this, dt);
  return false;
}

// Keeps the stored approach in the same frame as the ship's position; without it the side test
// would compare points from two different frames.
bool DockingComputer::FrameShift(const oMatrix44& shift) {
  logic_.Rebase(shift);
  return false;
}

// Clears the index first, so a rack that has lost its docking computer ends at -1. The last index
// is inclusive, and the first live match wins.
void DockingComputer::ScanModules() {
  moduleIndex_ = -1;
  if (modules_ == nullptr) return;
  const int32_t last = modules_->GetLastModuleIndex();
  for (int32_t i = modules_->GetFirstModuleIndex(); i <= last; ++i) {
    const GameObjectHandle module = modules_->GetModuleHandle(i);
    if (!module.IsFullyLive()) continue;
    const IModule* item = module.GetInterface<IModule>();
    if (item != nullptr && (item->GetItemFlags() & kDockingComputerFlag) != 0) {
      moduleIndex_ = i;
      return;
    }
  }
}

void DockingComputer::OnModulesChanged() {
  if (FlownByLocalPlayer()) ScanModules();
}

// With listening_ cleared, Leave does not call RemoveListener on a rack that has shut down.
void DockingComputer::OnProviderShutdown(IModuleProvider* provider) {
  // A rack that goes is not told again when the component leaves.
  if (provider == modules_) listening_ = false;
}

void DockingComputer::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDockingComputer>(registry, this, clearing);
}

void DockingComputer::OnAttached() {
  tactics_ = LookupInterface<ITacticSets>();
  control_ = LookupInterface<IShipControl>();
  location_ = LookupInterface<ILocation>();
  contacts_ = LookupInterface<ISensorContacts>();
  niggle_ = LookupInterface<INiggleTracker>();
  docking_ = LookupInterface<IShipDocking>();
  headlook_ = LookupInterface<HeadlookState>();
  modules_ = LookupInterface<IModuleProvider>();
  plant_ = LookupInterface<IPowerPlant>();
  physics_ = LookupInterface<IShipPhysics>();
}

// The decision pass is subscribed only if the local player flies the ship at this moment, whereas
// the frame shift pass is subscribed for any ship.
void DockingComputer::OnActivated() {
  if (FlownByLocalPlayer()) {
    slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
    SubscriberSlot::SubscribeLocal(slot_, kPass);
  }
  shiftSlot_.BindHub(LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
  if (IInputManager* input = LookupInterface<IInputManager>()) {
    for (int i = 0; i < kInputCount; ++i) inputs_[i] = input->GetControl(docking_computer_detail::kInputNames[i]);
  }
  if (modules_ != nullptr) {
    modules_->AddListener(this);
    listening_ = true;
  }
  // The modules fitted before activation count as well.
  OnModulesChanged();
}

// Releases what OnActivated took; listening_ ensures the rack listener is removed only if it is
// still registered.
void DockingComputer::Leave() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
  for (InputControlRef& input : inputs_) input.Reset();
  if (listening_ && modules_ != nullptr) modules_->RemoveListener(this);
  listening_ = false;
}

void DockingComputer::OnDeactivated() { Leave(); }

bool DockingComputer::HostilePresent() const {
  if (docking_computer_detail::IsHostileContact(contacts_, GameObjectHandle())) return true;
  const GameObjectHandle worst = niggle_ != nullptr ? niggle_->WorstObject() : GameObjectHandle();
  return worst.IsSet() && docking_computer_detail::IsHostileContact(contacts_, worst);
}

// The handle is fetched from the rack on each call, so a module that dies or is switched off after
// the scan is noticed at the next update.
bool DockingComputer::ModuleUsable() const {
  if (moduleIndex_ < 0 || modules_ == nullptr) return false;
  const GameObjectHandle module = modules_->GetModuleHandle(moduleIndex_);
  if (!module.IsFullyLive()) return false;
  const IModuleState* state = module.GetInterface<IModuleState>();
  return state != nullptr && state->IsOn();
}

// Without a control block this reads as off, which keeps the logic from engaging.
bool DockingComputer::FlightAssistOn() const { return control_ != nullptr && !control_->flightAssistOff; }

void DockingComputer::SwitchFlightAssistOff() {
  if (control_ != nullptr) control_->flightAssistOff = true;
}

oVector4 DockingComputer::Position() const {
  if (location_ == nullptr) return oVector4::Zero();
  oMatrix44 transform;
  location_->GetTransform(&transform);
  return transform.Row(3);
}

float DockingComputer::Throttle() const {
  return control_ != nullptr ? control_->controls[IShipControl::kDemandForward].x() : 0.0f;
}

// A control that was not found reads 0, which never reaches the thrust limit that gives control
// back.
float DockingComputer::ForwardReverseThrust() const { return inputs_[kThrust] ? inputs_[kThrust]->value : 0.0f; }

bool DockingComputer::FlightAssistFinalPressed() const {
  return inputs_[kFlightAssist] && inputs_[kFlightAssist]->presses > 0;
}

void DockingComputer::PassHeadlook() {
  if (headlook_ == nullptr) return;
  headlook_->enabled = 1;
  headlook_->yaw = inputs_[kYaw] ? inputs_[kYaw]->value : 0.0f;
  headlook_->pitch = inputs_[kPitch] ? inputs_[kPitch]->value : 0.0f;
}

// Without a docking component the answer is kNoPad, which makes the logic disengage and drop its
// target.
uint8_t DockingComputer::PadIndex() const {
  return docking_ != nullptr ? docking_->GetAssignedPadIndex() : DockingComputerLogic::kNoPad;
}

// TakeBack must undo the docking parameters and the physics assist set here; the power plant is
// only notified and gets no matching call.
void DockingComputer::HandOver(const GameObjectHandle& station) {
  if (tactics_ != nullptr) tactics_->SetDockingParameters(2.0f, GameObjectHandle(), station, 0, false);
  if (physics_ != nullptr) physics_->SetDockingAssist(true);
  if (plant_ != nullptr) plant_->OnDockingComputerEngaged();
}

void DockingComputer::TakeBack() {
  if (physics_ != nullptr) physics_->SetDockingAssist(false);
  if (tactics_ != nullptr) tactics_->ClearDockingParameters(GameObjectHandle());
}
