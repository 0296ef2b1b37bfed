/*
 * Runs the charge, pulse and cooldown cycle of an ECM module once per frame. FrameUpdate gathers
 * the interfaces and poses it needs into Links, and Step works on those, moving state_ by at most
 * one transition per frame. Its authority branch takes the energy, adds the heat and emits the
 * pulse; the part after it updates effect, radar and audio on every machine. EmitPulse acts on the
 * surroundings, then passes the strength to a remote method, whose handler ends in the same
 * ShowPulse as the local path. The tuning stays zero until BindItem or SetTuning has run.
 */
#include "game/weapons/electronic_countermeasure.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/limpet_drone.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/loose_octree_interface.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

namespace {

const UpdatePass<ElectronicCountermeasure, &ElectronicCountermeasure::slot_, float,
                 &ElectronicCountermeasure::FrameUpdate>
    kEcmPass;

// The call reaches every machine that shares the object.
constexpr uint32_t kRouteSharing = 14;

bool EcmMalfunction(const IMalfunctions* malfunctions, const char* name) {
  return malfunctions != nullptr && malfunctions->IsActive(name);
}

oMatrix44 EcmNodeWorld(const KinematicOutput* node) {
  if (node == nullptr) return oMatrix44::Identity();
  return KinematicOutputFrame(*node);
}

// The pulse reaches what the scene holds in its radius: guided munitions
// lose their lock, limpet drones give up. The query may copy the visitor.
class PulseVisitor final : public IOctreeSceneVisitor {
 public:
  // The visitor keeps no state, so a copy made by the query does the same work; an item offering
  // neither interface is left alone.
  void Visit(OctreeSceneItem* item) override {
    if (item == nullptr) return;
    const GameObjectHandle handle = item->Handle();
    if (auto* missile = handle.GetInterfacePlain<IMissile>()) missile->BreakLock();
    if (auto* drone = handle.GetInterfacePlain<ILimpetDrone>()) drone->OnEcm(false);
  }
};

}  // namespace

ElectronicCountermeasure::ElectronicCountermeasure(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(module_.ref);
  owner->Resolve(power_.ref);
  owner->Resolve(powerState_.ref);
  owner->Resolve(hardpoint_.ref);
  owner->Resolve(activation_.ref);
  owner->Resolve(malfunctions_.ref);
  owner->Resolve(audio_.ref);
  owner->Resolve(rig_.ref);
  owner->ResolveInParents(heat_.ref);
  owner->ResolveInParents(location_.ref);
  owner->ResolveInParents(modules_.ref);
  owner->ResolveInParents(control_.ref);
  owner->ResolveInParents(radar_.ref);
}

ElectronicCountermeasure::~ElectronicCountermeasure() {
  // Unsubscribing comes first, so the frame pass holds no slot of a destroyed component; the
  // effect instance outlives deactivation and is released here.
  OnDeactivated();
  if (pulse_ != nullptr) pulse_->Release();
  pulse_ = nullptr;
}

void ElectronicCountermeasure::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IElectronicCountermeasure>(registry, this, clearing);
}

void ElectronicCountermeasure::RegisterVariables(MessageDispatcher& dispatcher) {
  // The strength travels as the float's 32 raw bits.
  showPulse_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteSharing, std::function<void(const uint32_t&)>([this](const uint32_t& bits) {
        oMatrix44 at = oMatrix44::Identity();
        if (const IKinematicRig* rig = rig_.Get()) at = EcmNodeWorld(rig->FindOutput(NodeName()));
        // Any bit pattern can arrive, NaN included, so the value is checked in ShowPulse, not
        // here.
        ShowPulse(std::bit_cast<float>(bits), LookupInterface<IEffectService>(), control_.Get(), audio_.Get(), at);
      }));
}

const char* ElectronicCountermeasure::NodeName() const {
  if (Data() == nullptr || DataBytes() < sizeof(Definition)) return "";
  const char* name = static_cast<const Definition*>(Data())->nodeName.Get();
  return name != nullptr ? name : "";
}

float ElectronicCountermeasure::OverheatFactor() const {
  if (Data() == nullptr || DataBytes() < sizeof(Definition)) return 1.0f;
  return static_cast<const Definition*>(Data())->overheatFactor;
}

void ElectronicCountermeasure::BindItem(const ItemHandle& item) {
  bound_ = true;
  const WeaponItemRecord record(item);
  const uint8_t* ecm = record.DeviceRecord(kEcmRecordBytes);
  tuning_.range = WeaponItemRecord::DeviceField<float>(ecm, kEcmRange);
  tuning_.chargeTime = WeaponItemRecord::DeviceField<float>(ecm, kEcmChargeTime);
  tuning_.heatPerSecond = WeaponItemRecord::DeviceField<float>(ecm, kEcmHeatPerSecond);
  tuning_.activationPower = WeaponItemRecord::DeviceField<float>(ecm, kEcmActivationPower);
  tuning_.cooldownTime = WeaponItemRecord::DeviceField<float>(ecm, kEcmCooldownTime);
  pulseEffect_ = record.DeviceEffect();
}

void ElectronicCountermeasure::OnActivated() {
  // SetTuning leaves bound_ unset, so values given before the first activation are replaced once a
  // module is found; an earlier BindItem call is kept.
  if (!bound_) {
    if (const IModule* module = module_.Get()) BindItem(module->GetItem());
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kEcmPass) != nullptr;
}

// State, charge and cooldown are kept, so a later activation resumes the cycle where it stopped.
void ElectronicCountermeasure::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kEcmPass);
  subscribed_ = false;
}

bool ElectronicCountermeasure::FrameUpdate(float dt) {
  Links links;
  links.power = power_.Get();
  links.powerState = powerState_.Get();
  links.hardpoint = hardpoint_.Get();
  links.activation = activation_.Get();
  links.malfunctions = malfunctions_.Get();
  links.heat = heat_.Get();
  links.audio = audio_.Get();
  links.radar = radar_.Get();
  links.modules = modules_.Get();
  links.effects = LookupInterface<IEffectService>();
  links.control = control_.Get();
  if (GameObject* owner = GetOwner()) {
    ServiceRef index(InterfaceIdFor<ILooseOctree>());
    owner->ResolveInParents(index);
    links.index = index.Get<ILooseOctree>();
  }
  if (const ILocation* location = location_.Get()) {
    oMatrix44 ship;
    location->GetTransform(&ship);
    links.shipPosition = ship.translation;
  }
  if (const IKinematicRig* rig = rig_.Get()) links.nodeWorld = EcmNodeWorld(rig->FindOutput(NodeName()));
  Step(links, dt, GetOwnerHandle().HasLocalAuthority());
  return false;
}

void ElectronicCountermeasure::Step(const Links& links, float dt, bool authority) {
  if (authority) {
    const bool hasPower = links.power != nullptr && links.power->HasCharge(tuning_.activationPower);
    if (links.hardpoint != nullptr) {
      if (hasPower) {
        links.hardpoint->ClearStatusFlags(HardpointStatusFlags::kEnergy);
      } else {
        links.hardpoint->SetStatusFlags(HardpointStatusFlags::kEnergy);
      }
    }
    // The forced malfunction counts as a held trigger, but it still needs the power and the
    // deployed, switched-on hardpoint below.
    const bool active = (links.activation != nullptr && links.activation->GetTrigger()) ||
                        EcmMalfunction(links.malfunctions, kForceActivate);
    const bool canOperate = links.hardpoint != nullptr && links.hardpoint->GetDeployState() == kDeployActive &&
                            links.powerState != nullptr && links.powerState->IsOn();
    // Stowing or switching off drops an unfinished charge without a pulse; the energy taken at its
    // start is not given back.
    if (!canOperate) {
      charge_ = 0.0f;
      state_ = kReady;
    } else if (state_ == kReady) {
      // The trigger is read as a level, not an edge, so holding it through the cooldown starts the
      // next charge. The energy is taken once here, and charging begins with the next frame's dt.
      if (active && hasPower) {
        links.power->ConsumeEnergy(tuning_.activationPower);
        state_ = kCharging;
        charge_ = 0.0f;
        if (links.malfunctions != nullptr) links.malfunctions->RollMalfunctions(IMalfunctions::kUse, 1.0f, false);
      }
    } else if (state_ == kCharging) {
      // With a charge time of 2 s and a dt of 0.25 s each frame adds 0.125, so eight frames reach
      // 1.
      charge_ += dt / tuning_.chargeTime;
      if (links.heat != nullptr) {
        const float factor = EcmMalfunction(links.malfunctions, kOverheat) ? OverheatFactor() : 1.0f;
        links.heat->AddHeat(tuning_.heatPerSecond * dt * factor, kHeatSource);
      }
      // The negated comparison also catches NaN, which 0 / 0 gives when dt and the charge time are
      // both 0; charge_ >= 1 would miss it and keep charging. std::clamp would pass NaN on, hence
      // the separate test.
      if (!active || !(charge_ < 1.0f)) {
        // A charge time of 0 charges fully at once.
        charge_ = std::isnan(charge_) ? 1.0f : std::clamp(charge_, 0.0f, 1.0f);
        EmitPulse(links, charge_ * tuning_.range);
        state_ = kCoolingDown;
        cooldownElapsed_ = 0.0f;
        if (links.malfunctions != nullptr) links.malfunctions->ReturnToFine();
        if (links.audio != nullptr) links.audio->NotifyComplete();
      }
    } else if (state_ == kCoolingDown) {
      if (links.audio != nullptr) links.audio->NotifyLost();
      cooldownElapsed_ += dt;
      // No cooldown time: cooled at once.
      cooldownFraction_ = tuning_.cooldownTime > 0.0f ? cooldownElapsed_ / tuning_.cooldownTime : 1.0f;
      if (cooldownElapsed_ > tuning_.cooldownTime) {
        cooldownElapsed_ = 0.0f;
        // The charge keeps its value until the cooldown ends, so PulseStrength still reports the
        // last pulse while cooling down.
        charge_ = 0.0f;
        state_ = kReady;
      }
    }
  }
  // This part runs with or without authority, but state_ moves only above, so a machine that has
  // never had authority reports no jamming.
  if (pulse_ != nullptr) pulse_->SetTransform(links.nodeWorld);
  const bool charging = state_ == kCharging;
  if (links.radar != nullptr) {
    links.radar->SetEcmJammed(charging);
    if (charging) links.radar->SetEcmRange(PulseStrength());
  }
  if (links.audio != nullptr) {
    // The charge drives the engaged sound, the cooldown the level.
    links.audio->SetEngaged(charging);
    if (charging) links.audio->ReportProgress(charge_);
    if (state_ == kCoolingDown) links.audio->SetLevel(cooldownFraction_);
  }
}

void ElectronicCountermeasure::EmitPulse(const Links& links, float strength) {
  lastPulse_ = strength;
  if (links.index != nullptr) {
    PulseVisitor visitor;
    links.index->QuerySphere(links.shipPosition, oVector4::Splat(strength), &visitor);
  }
  if (EcmMalfunction(links.malfunctions, kCauseMalfunctions) && links.modules != nullptr) {
    for (int32_t i = links.modules->GetFirstModuleIndex(); i <= links.modules->GetLastModuleIndex(); ++i) {
      const GameObjectHandle module = links.modules->GetModuleHandle(i);
      if (auto* malfunctions = module.IsSet() ? module.GetInterfacePlain<IMalfunctions>() : nullptr) {
        malfunctions->RollMalfunctions(IMalfunctions::kDamage, 1.0f, false);
      }
    }
  }
  // Without a registered remote method the pulse is shown directly; otherwise only when Call
  // answers true.
  const bool here = showPulse_ == nullptr || showPulse_->Call(std::bit_cast<uint32_t>(strength));
  if (here) ShowPulse(strength, links.effects, links.control, links.audio, links.nodeWorld);
}

void ElectronicCountermeasure::ShowPulse(float strength, IEffectService* effects, const IShipControl* control,
                                         IHardpointAudio* audio, const oMatrix44& at) {
  // This must come before the clamp, which returns NaN unchanged.
  if (!std::isfinite(strength)) return;
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires; with a
  // range of 500 a strength of 800 becomes 500.
  strength = std::clamp(strength, 0.0f, std::max(tuning_.range, 0.0f));
  if (pulseEffect_ == nullptr || pulseEffect_[0] == '\0' || effects == nullptr || control == nullptr) return;
  if (control->IsPilotedByLocalPlayer()) return;
  // Reached only after the checks above, so a refused call leaves the earlier effect running;
  // releasing first keeps at most one instance held.
  if (pulse_ != nullptr) pulse_->Release();
  pulse_ = effects->CreateEffectInstance(pulseEffect_, at);
  if (pulse_ == nullptr) return;
  // Set before the effect is made visible, so it does not first appear without its strength.
  pulse_->SetParameter(strength);
  pulse_->SetVisible(true);
  if (audio != nullptr) audio->Activate();
}
