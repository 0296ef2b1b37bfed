/*
 * Computes one thruster's output each frame from the drive's linear and turning demands and
 * publishes it through a pointer into the ship's parameter table. OnAttached fetches that pointer
 * and the starting drive state, ReadinessPhase2 waits for the rigs, module, drive and sound and
 * then hangs the module on its node, and OnActivated reads the mount and subscribes two frame
 * passes. UpdateThrust needs the direction and position that the mount gives. UpdateRumble works
 * apart from it, on a level raised from outside.
 */
#include "game/cargo/thruster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"

namespace {

const UpdatePass<ThrusterModule, &ThrusterModule::thrustSlot_, float, &ThrusterModule::UpdateThrust> kThrustPass;
const UpdatePass<ThrusterModule, &ThrusterModule::rumbleSlot_, float, &ThrusterModule::UpdateRumble> kRumblePass;

// Serve both as the keys in the ship's table and as the names under which the module is asked for
// its own parameter names.
const char* const kSpeedKeys[] = {"AbsoluteSpeed", "Prop_Of_MaxSpeed", "Prop_Of_AvailSpeed"};

}  // namespace

ThrusterModule::~ThrusterModule() {
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(thrustSlot_, kThrustPass);
    SubscriberSlot::UnsubscribeFrameUpdate(rumbleSlot_, kRumblePass);
  }
}

void ThrusterModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IThruster>(registry, this, clearing);
}

// Keeps the text even without a state machine host, so ThrusterState() still answers. Without a
// module the variable is bound with an empty item name.
void ThrusterModule::SetThrusterState(const char* text) {
  state_ = text;
  auto* host = LookupInterface<IStateMachineHost>();
  const auto* module = LookupInterface<IModule>();
  if (host == nullptr) return;
  BoundInterface bound;
  host->BindVariable(bound, "Thruster", module != nullptr ? module->GetItem().GetName().Text() : "", text, nullptr);
}

GenericParamTable* ThrusterModule::ShipParams() const {
  const GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
  // With a parent, only the parent is asked: a parent without a table gives null and the module's
  // own lookup is not tried.
  return parent != nullptr ? parent->ProvideInterface<GenericParamTable>() : LookupInterface<GenericParamTable>();
}

void ThrusterModule::OnAttached() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  auto* params = ShipParams();
  // The pointer leads into the table, which owns the float; UpdateThrust writes through it each
  // frame, so the entry must outlive the module's updates.
  if (params != nullptr) thrust_ = params->GetOrInsertFloat("Thrust", 0.0f);
  const auto* drive = LookupInterface<IDriveState>();
  lastDriveState_ = drive != nullptr ? drive->GetState() : 0;
  SetThrusterState(lastDriveState_ == 2 ? "Off" : "Active");
  const auto* module = LookupInterface<IModule>();
  if (params != nullptr && module != nullptr) {
    // Both names read the key's value.
    for (const char* key : kSpeedKeys) {
      const oStringA name = module->GetParameterName(key);
      params->GetOrInsertFloat(key, 0.0f);
      // The key is inserted first so that the alias has an entry to point at. A name already in
      // the table keeps its own entry.
      if (!name.IsEmpty() && params->Get(name.Text()).Get() == nullptr) params->AddAlias(name.Text(), key);
    }
  }
  if (auto* model = LookupInterface<IModelComponent>(); model != nullptr && module != nullptr) {
    model->ShowModel(module->GetItem(), module->GetItem().GetName());
  }
}

// Checks come first and changes after: no return of false follows RegisterThruster, so an attempt
// that has to wait has registered and attached nothing.
bool ThrusterModule::ReadinessPhase2(ReadinessReporter& reporter) {
  const GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
  const auto* shipRig = parent != nullptr ? parent->ProvideInterface<IKinematicRig>() : nullptr;
  if (shipRig != nullptr && !shipRig->IsReady()) return false;
  const auto* ownRig = GetOwner() != nullptr
                           ? static_cast<IKinematicRig*>(GetOwner()->LookupInterface(InterfaceIdFor<IKinematicRig>()))
                           : nullptr;
  if (ownRig != nullptr && !ownRig->IsReady()) return false;
  const auto* module = LookupInterface<IModule>();
  if (module != nullptr && !module->IsItemDataReady()) return false;
  // The drive's object matters only to a module that has a drive link; others do not wait for it.
  if (LookupInterface<IDriveLink>() != nullptr) {
    const auto* drive = LookupInterface<IDriveProperties>();
    if (drive != nullptr && !drive->GetDriveModule().IsLive()) return false;
  }
  auto* audio = LookupInterface<IAudioThrusterControl>();
  if (audio != nullptr && !audio->IsReady(reporter)) return false;
  if (audio != nullptr) {
    audio->RegisterThruster(GetOwnerHandle(), module != nullptr ? module->GetItem().GetName() : oStringA());
  }
  thrusting_ = false;
  rigNodeName_ = module != nullptr ? module->GetMountName() : oStringA();
  // The "!" stays in the name: item "hull" and mount name "!left" give "hull!left".
  if (rigNodeName_.Text()[0] == '!') {
    const auto* ship = LookupInterface<ISpaceShip>();
    const oStringA shipName = ship != nullptr ? ship->GetShipItem().GetName() : oStringA();
    rigNodeName_ = oStringA::FromFormat("%s%s", shipName.Text(), rigNodeName_.Text());
  }
  uint32_t node = 0;
  // Asks for one node at most. When none is found rigNode_ keeps its value, nothing is attached
  // and the module still becomes ready.
  if (shipRig != nullptr && !rigNodeName_.IsEmpty() && shipRig->FindNodesByName(rigNodeName_.Text(), &node, 1) != 0) {
    rigNode_ = static_cast<int32_t>(node);
    const KinematicOutput* binding = shipRig->GetNodeBinding(node);
    auto* attach = GetOwner() != nullptr
                       ? static_cast<IKinematicAttach*>(GetOwner()->LookupInterface(InterfaceIdFor<IKinematicAttach>()))
                       : nullptr;
    if (binding != nullptr && attach != nullptr) {
      attach->AttachTo(GameObject::ParentHandleOf(GetOwnerHandle()), binding, nullptr, IKinematicAttach::kOverrideNone);
    }
  }
  return true;
}

void ThrusterModule::OnActivated() {
  if (auto* audio = LookupInterface<IAudioThrusterControl>()) {
    if (const auto* location = LookupInterface<ILocation>()) {
      oMatrix44 world;
      location->GetTransform(&world);
      audio->SetThrusterTransform(GetOwnerHandle(), world);
    }
  }
  oMatrix44 mountTransform = oMatrix44::Identity();
  if (const auto* mount = LookupInterface<IMountTransform>()) {
    mount->GetTransform(&mountTransform);
    // The push is opposite to the mount's third row: an identity mount gives (0, 0, -1). Without
    // IMountTransform the direction and position set earlier stay.
    direction_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f) - mountTransform.rows[2];
    position_ = mountTransform.translation;
  }
  if (auto* link = LookupInterface<IDriveLink>()) {
    if (const auto* drive = LookupInterface<IDriveProperties>()) link->SetDriveObject(drive->GetDriveModule());
  }
  Bind(GameObject::ParentHandleOf(GetOwnerHandle()), GetOwnerHandle(), mountTransform);
  visualBound_ = true;
  if (!subscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(thrustSlot_, kThrustPass);
    SubscriberSlot::SubscribeFrameUpdate(rumbleSlot_, kRumblePass);
    subscribed_ = true;
  }
  if (auto* input = LookupInterface<IInputManager>()) rumbleControl_ = input->GetControl("RumbleControl");
}

void ThrusterModule::OnDeactivated() {
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(thrustSlot_, kThrustPass);
    SubscriberSlot::UnsubscribeFrameUpdate(rumbleSlot_, kRumblePass);
    subscribed_ = false;
  }
  rumbleControl_.Reset();
}

bool ThrusterModule::UpdateThrust(float dt) {
  clock_ += dt;
  // A zero step leaves the output and the sign history as they were.
  if (dt == 0.0f) return false;
  if (visualBound_) {
    // The module's own visual: its thrust, trails and control surfaces.
    float visualThrust = 0.0f;
    oVector4 visualDrive;
    // Only the visual effect is wanted; both results are dropped. This runs before the supercruise
    // test, so the visuals go on while the parameter holds its last value.
    ShipThrusterVisuals::UpdateThrust(dt, &visualThrust, &visualDrive);
    UpdateControlSurfaces(dt);
  }
  if (const auto* cruise = LookupInterface<ISupercruise>(); cruise != nullptr && cruise->IsSupercruising()) {
    return false;
  }
  while (!signChanges_.empty() && signChanges_.front() < clock_ - kSignWindow) signChanges_.pop_front();
  const auto* driveState = LookupInterface<IDriveState>();
  const int32_t state = driveState != nullptr ? driveState->GetState() : 0;
  const auto* control = LookupInterface<IShipControl>();
  auto* drive = LookupInterface<IDriveProperties>();
  float thrust = 0.0f;
  if (state == 2 || (control != nullptr && control->identityFlag)) {
    if (lastDriveState_ != 2) SetThrusterState("Off");
  } else {
    oVector4 l(0.0f, 0.0f, 0.0f, 0.0f);
    oVector4 r(0.0f, 0.0f, 0.0f, 0.0f);
    oVector4 a(0.0f, 0.0f, 0.0f, 0.0f);
    float m = 1.0f;
    if (drive != nullptr) {
      drive->GetDriveDemands(&l, &r);
      a = drive->GetTorqueVector();
      m = drive->GetDriveScale().x();
    }
    // Only the sideways and vertical demands count here; z is left out.
    const oVector4 linear(2.0f * l.x(), 2.0f * l.y(), 0.0f);
    // Normalising makes the turning share depend on where the thruster sits, not on how far out it
    // is.
    const oVector4 p = Normalise3(oVector4(position_.x(), position_.y(), position_.z()));
    const oVector4 d = direction_;
    const oVector4 c = Cross3(p, d);
    // Sums the push along d, the turn about c and half the torque. With p = (1, 0, 0) and d = (0,
    // 1, 0), c is (0, 0, 1); l.y = 0.25, r.z = 0.1, a.z = 0.2 and m = 1 give 0.5 + 0.2 + 0.1 =
    // 0.8.
    const float raw = Dot3f(d, linear) + Dot3f(c, r * oVector4::Splat(2.0f)) + 0.5f * Dot3f(c, a) * m;
    thrust = std::max(raw, 0.0f);
    // Uses raw, since the clamped thrust would hide the negative side. 0.4 followed by -0.2
    // counts; passing through exactly 0 does not, because the product is then 0.
    if (raw * previousRaw_ < 0.0f) signChanges_.push_back(clock_);
    previousRaw_ = raw;
    if (lastDriveState_ == 2) SetThrusterState("Active");
  }
  lastDriveState_ = state;
  // Two changes left in the window silence the thruster: at clock 10.0 those at 9.75 and 9.9 both
  // count. The override below still wins over this and over the off state.
  float value = signChanges_.size() <= 1 ? thrust : 0.0f;
  if (overrideActive_) value = std::clamp(overrideValue_, 0.0f, 1.0f);
  const float output = std::clamp(value, 0.0f, 1.0f);
  if (thrust_ != nullptr) *thrust_ = output;
  thrusting_ = value > 0.01f;
  if (drive != nullptr) {
    // Keeps the largest single-frame rise in the drive's own value: 0.2 to 0.7 is a rise of 0.5
    // and replaces a stored 0.3. previousOutput_ may change only after this.
    if (float* rise = drive->LargestRise(); rise != nullptr && output - previousOutput_ > *rise) {
      *rise = output - previousOutput_;
    }
  }
  previousOutput_ = output;
  return false;
}

bool ThrusterModule::UpdateRumble(float dt) {
  const auto* control = LookupInterface<IShipControl>();
  // For a ship not flown by the local player the level neither reaches the control nor decays.
  if (control == nullptr || !control->IsFlownByLocalPlayer()) return false;
  if (rumbleControl_) {
    const float current = rumbleControl_->value;
    const float level = std::max(rumble_, current);
    // Compares magnitudes, so a control at -0.5 is not overwritten by a rumble of 0.2.
    if (std::fabs(level) > std::fabs(current)) rumbleControl_->value = level;
  }
  float rate = 0.0f;
  if (const auto* ship = LookupInterface<ISpaceShip>()) {
    uint32_t bits = 0;
    // The word holds the bits of a float. If it can't be read the rate stays 0 and the rumble does
    // not fade.
    if (ship->GetShipItem().ReadDefinitionWord(11, kRumbleDecayWord, &bits)) std::memcpy(&rate, &bits, sizeof(rate));
  }
  // Decays after the push, so a newly raised level is sent once in full. 0.8 at rate 2 and a step
  // of 0.1 leaves 0.6.
  rumble_ = std::max(rumble_ - rate * dt, 0.0f);
  return false;
}
