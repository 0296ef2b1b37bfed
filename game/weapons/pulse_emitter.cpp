/*
 * Charges a pulse device while it is held and emits once when the charge is full. BindItem turns
 * the module's item into tuning values and an effect name, and the frame subscription made in
 * OnActivated drives FrameUpdate. FrameUpdate gathers the frame's inputs into a Links value, and
 * Step advances the state from that value alone. The progress lives in elapsed_, emitted_ and
 * charging_, which Step resets when the activation or the hardpoint's working state is lost.
 */
#include "game/weapons/pulse_emitter.h"

#include "engine/objects/game_object.h"
#include "galaxy/systems/ship_control.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

namespace {

const UpdatePass<PulseEmitter, &PulseEmitter::slot_, float, &PulseEmitter::FrameUpdate> kPulsePass;

oMatrix44 PulseNodeWorld(const KinematicOutput* node) { return KinematicOutputFrame(*node); }

}  // namespace

PulseEmitter::PulseEmitter(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(module_.ref);
  owner->Resolve(powerState_.ref);
  owner->Resolve(power_.ref);
  owner->Resolve(hardpoint_.ref);
  owner->Resolve(rig_.ref);
  owner->Resolve(malfunctions_.ref);
  owner->Resolve(activation_.ref);
  owner->ResolveInParents(location_.ref);
  owner->ResolveInParents(control_.ref);
  owner->ResolveInParents(radar_.ref);
  owner->ResolveInParents(mix_.ref);
}

// The update list refers to slot_, so the subscription has to end before that member is destroyed.
PulseEmitter::~PulseEmitter() { OnDeactivated(); }

void PulseEmitter::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPulseEmitter>(registry, this, clearing);
}

const char* PulseEmitter::NodeName() const {
  if (Data() == nullptr || DataBytes() < sizeof(Definition)) return "";
  const char* name = static_cast<const Definition*>(Data())->nodeName.Get();
  return name != nullptr ? name : "";
}

void PulseEmitter::BindItem(const ItemHandle& item) {
  bound_ = true;
  const WeaponItemRecord record(item);
  const uint8_t* pulse = record.DeviceRecord(kPulseRecordBytes);
  hasRecord_ = pulse != nullptr;
  tuning_.radarValue = WeaponItemRecord::DeviceField<float>(pulse, kPulseRadarValue);
  tuning_.chargeTime = WeaponItemRecord::DeviceField<float>(pulse, kPulseChargeTime);
  tuning_.launchSpeed = WeaponItemRecord::DeviceField<float>(pulse, kPulseLaunchSpeed);
  tuning_.powerPerSecond = WeaponItemRecord::DeviceField<float>(pulse, kPulsePowerPerSecond);
  effect_ = record.DeviceEffect();
}

void PulseEmitter::OnActivated() {
  // A module that is absent now leaves bound_ false, so the next activation tries again; once
  // bound, the item is not read a second time.
  if (!bound_) {
    if (const IModule* module = module_.Get()) BindItem(module->GetItem());
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPulsePass) != nullptr;
}

void PulseEmitter::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPulsePass);
  subscribed_ = false;
}

bool PulseEmitter::FrameUpdate(float dt) {
  Links links;
  const IKinematicRig* rig = rig_.Get();
  const KinematicOutput* node = rig != nullptr ? rig->FindOutput(NodeName()) : nullptr;
  // When this is false, Step returns at once and leaves the charge state as it was.
  links.ready = hasRecord_ && node != nullptr;
  if (node != nullptr) links.nodeWorld = PulseNodeWorld(node);
  links.activation = activation_.Get();
  if (const IShipControl* control = control_.Get()) links.shipFlag = control->pulseEmitterHeld;
  links.hardpoint = hardpoint_.Get();
  links.powerState = powerState_.Get();
  links.power = power_.Get();
  links.malfunctions = malfunctions_.Get();
  links.effects = LookupInterface<IEffectService>();
  links.radar = radar_.Get();
  links.mix = mix_.Get();
  if (const ILocation* location = location_.Get()) location->GetVelocity(&links.shipVelocity);
  Step(links, dt);
  return false;
}

void PulseEmitter::Step(const Links& links, float dt) {
  if (!links.ready) return;
  const bool activated = (links.activation != nullptr && links.activation->GetTrigger()) || links.shipFlag;
  const bool operating = links.hardpoint != nullptr && links.hardpoint->GetDeployState() == kDeployActive &&
                         links.powerState != nullptr && links.powerState->IsOn();
  // Losing the trigger, the deployment or the power switch resets the whole cycle; clearing
  // emitted_ is what permits another emission.
  if (!activated || !operating) {
    elapsed_ = 0.0f;
    emitted_ = false;
    charging_ = false;
    return;
  }
  charging_ = true;
  const bool paid = links.power != nullptr && links.power->ConsumeEnergy(tuning_.powerPerSecond * dt);
  if (!paid || emitted_) {
    charging_ = false;
    // elapsed_ is kept on this path, so a charge stopped by a refused payment resumes where it
    // was.
    if (links.hardpoint != nullptr) links.hardpoint->SetStatusFlags(HardpointStatusFlags::kEnergy);
    return;
  }
  elapsed_ += dt;
  // With a charge time of 1.0 and frames of 0.25, the fourth paid frame reaches 1.0 and goes on to
  // emit.
  if (elapsed_ < tuning_.chargeTime) return;
  charging_ = false;
  // A malfunction picked now whose result asks for it delays the emission
  // to a later frame.
  if (links.malfunctions != nullptr && links.malfunctions->RollMalfunctions(IMalfunctions::kUse, 1.0f, false)) return;
  // Set only after the malfunction roll lets the emission through; a delayed one keeps elapsed_
  // full and tries again on the next paid frame.
  emitted_ = true;
  elapsed_ = 0.0f;
  if (links.effects != nullptr && effect_ != nullptr && effect_[0] != '\0') {
    // Forward (0, 0, 1) at launch speed 100 on a ship moving at (20, 0, 0) gives (20, 0, 100),
    // with w cleared.
    const oVector4 velocity = SetW(links.nodeWorld.rows[2] * tuning_.launchSpeed + links.shipVelocity, 0.0f);
    links.effects->CreateActiveEffect(effect_, links.nodeWorld, velocity);
  }
  if (links.radar != nullptr) links.radar->OnPulseEmitted(tuning_.radarValue);
  if (links.mix != nullptr) links.mix->SignalPulse();
}
