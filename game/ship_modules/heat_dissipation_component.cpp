/*
 * Removes heat from the ship through a radiator module and supplies signature values for modules.
 * The ship's heat calls AbsorbHeat, which gets the current rate from DissipationRate, takes what
 * fits and stores the share of the full rate that GetChannel0 turns into a signature. The frame
 * pass moves no heat: it flips the module's power switch on the pilot's toggle, and
 * DissipationRate reads that switch at its next call. ModuleSignatureComponent is separate and
 * loads its values from its own item. Both components load item data before registering with the
 * ship, so callers never meet values of an earlier item.
 */
#include "game/ship_modules/heat_dissipation_component.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_services.h"

namespace {

bool RadiatorToggle(HeatDissipationComponent* component) { return component->Update(); }

// The heat dissipation pass takes no frame time.
class RadiatorPass final : public UpdatePassInvoker {
 public:
  void Invoke(ComponentUpdateSystem& list, const void*) const override {
    // Slots added since the last pass join the list before the walk, so they are visited in this
    // one.
    list.CommitPendingAdds();
    // The list holds slots, not components; subtracting the slot's offset within the class leads
    // back to the component that owns it.
    const std::ptrdiff_t offset = SlotOffset<HeatDissipationComponent, &HeatDissipationComponent::slot_>();
    const bool compact = list.Walk([offset](SubscriberSlot* slot) {
      return RadiatorToggle(reinterpret_cast<HeatDissipationComponent*>(reinterpret_cast<char*>(slot) - offset));
    });
    // Done after the walk has ended, so entries do not move while it runs.
    if (compact) list.Compact();
  }
};
const RadiatorPass kRadiatorPass;

// The order must match the values array in DissipationRate, since both are indexed together.
const char* const kOutputNames[4] = {"ActiveDissipation", "PassiveDissipation", "VisualActiveDissipation",
                                     "VisualPassiveDissipation"};

// The drive's states 4 to 8 are its sequence, in which button-up mode does
// not stop the radiators.
constexpr int32_t kDriveSequenceFirst = 4;
constexpr int32_t kDriveSequenceLast = 8;

float ShareOf(float x) { return std::clamp(x, 0.0f, 1.0f); }

}  // namespace

HeatDissipationComponent::HeatDissipationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // Without an owner the references stay unresolved, which is why the methods test each Get() for
  // null.
  if (owner == nullptr) return;
  owner->ResolveInParents(heatLevel_.ref);
  owner->ResolveInParents(shipHeat_.ref);
  owner->ResolveInHierarchy(signature_.ref);
  owner->ResolveInParents(control_.ref);
  owner->ResolveInParents(drive_.ref);
  owner->ResolveInParents(plant_.ref);
  owner->Resolve(powerState_.ref);
  owner->Resolve(module_.ref);
  owner->Resolve(shipParams_.ref);
  owner->Resolve(params_.ref);
}

HeatDissipationComponent::~HeatDissipationComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kRadiatorPass);
}

void HeatDissipationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHeatAbsorber>(registry, this, clearing);
}

void HeatDissipationComponent::ApplyItemData() {
  const IModule* module = module_.Get();
  const ModuleItemRecord record(module != nullptr ? module->GetItem() : ItemHandle());
  const uint8_t* block =
      record.Block(ModuleItemLayout::kHeatDissipationBlock, ModuleItemLayout::kDissipationBlockBytes);
  hasBlock_ = block != nullptr;
  // Reset first, so an item without the block leaves the defaults and not the numbers of the item
  // before it.
  block_ = Block();
  if (hasBlock_) std::memcpy(&block_, block, sizeof block_);
}

void HeatDissipationComponent::OnActivated() {
  ApplyItemData();
  // The flag takes the result of AddAbsorber, so a refused absorber is not removed later and is
  // offered again at the next activation.
  if (IShipHeat* heat = shipHeat_.Get(); heat != nullptr && !absorberAdded_) absorberAdded_ = heat->AddAbsorber(this);
  if (ISignature* signature = signature_.Get(); signature != nullptr && !sourceAdded_) {
    signature->AddProvider(this);
    sourceAdded_ = true;
  }
  // The module parameters come first; the generic table serves just when they are absent.
  if (IModuleParams* shipParams = shipParams_.Get()) {
    for (uint32_t i = 0; i < 4; ++i) {
      // A value still held is not requested again, because OnDeactivated releases each name once.
      if (outputValues_[i]) continue;
      outputValues_[i] = shipParams->GetOrCreate(kOutputNames[i], ParamFloat::Kind());
      // The pointer leads into the value that outputValues_ holds, so that reference has to be
      // kept for as long as the pointer is used.
      outputs_[i] = PayloadOf<ParamFloat>(outputValues_[i].Get());
    }
  } else if (GenericParamTable* params = params_.Get()) {
    for (uint32_t i = 0; i < 4; ++i) outputs_[i] = params->GetOrInsertFloat(kOutputNames[i]);
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kRadiatorPass) != nullptr;
}

void HeatDissipationComponent::OnDeactivated() {
  IModuleParams* shipParams = shipParams_.Get();
  for (uint32_t i = 0; i < 4; ++i) {
    // Names are released just for values obtained from the module parameters; entries of the
    // generic table leave outputValues_ empty and need no release.
    if (outputValues_[i] && shipParams != nullptr) shipParams->Release(kOutputNames[i]);
    outputValues_[i] = ParamValueRef();
    // Cleared so that a later DissipationRate(true) skips the output and does not write through an
    // old pointer.
    outputs_[i] = nullptr;
  }
  if (IShipHeat* heat = shipHeat_.Get(); heat != nullptr && absorberAdded_) heat->RemoveAbsorber(this);
  absorberAdded_ = false;
  if (ISignature* signature = signature_.Get(); signature != nullptr && sourceAdded_) signature->RemoveProvider(this);
  sourceAdded_ = false;
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kRadiatorPass);
  subscribed_ = false;
}

// Computes the rate from the ship's heat level and, when write is set, publishes the four outputs.
// With button-up held outside the drive sequence the rate and all outputs are 0, so even minRate
// is lost. A missing control counts as button-up not held.
float HeatDissipationComponent::DissipationRate(bool write, Outputs* outputs) const {
  Outputs out;
  float rate = 0.0f;
  const IShipControl* control = control_.Get();
  const IDriveState* drive = drive_.Get();
  const bool inDriveSequence =
      drive != nullptr && drive->GetState() >= kDriveSequenceFirst && drive->GetState() <= kDriveSequenceLast;
  if (control == nullptr || !control->buttonUpHeld || inDriveSequence) {
    const ShipHeatState* level = heatLevel_.Get();
    const float h = level != nullptr ? level->GetHeatLevel() : 0.0f;
    const IModulePowerState* power = powerState_.Get();
    const bool on = power != nullptr && power->IsOn();
    const Block& b = block_;
    // With passiveLevel 0.4, fullLevel 0.8 and a heat level of 0.6 this is 0.2 / 0.4 = 0.5,
    // squared to 0.25 below. With minRate 1 and maxRate 5 the rate is then 1 + 4 * 0.25 = 2. A
    // module that is off has 0 here and still dissipates at minRate.
    const float active = on ? ShareOf((h - b.passiveLevel) / (b.fullLevel - b.passiveLevel)) : 0.0f;
    out.active = active * active;
    out.passive = ShareOf(h / b.passiveLevel);
    out.visualActive = on ? ShareOf((h - b.passiveLevel) / (1.0f - b.passiveLevel)) : 0.0f;
    if (const IPowerDistributor* distributor = LiveDistributor()) {
      // An emptier first channel shows more: a charge of 1 gives -0.6, 0.5 gives 0.2 and 0 gives
      // 1. This raises the visual output even when the module is off, and leaves the rate alone.
      const float t = (1.0f - 0.8f * distributor->ChargeFraction(0)) * 2.0f - 1.0f;
      out.visualActive = std::max(out.visualActive, t);
    }
    out.visualPassive = ShareOf(h / b.fullLevel);
    rate = b.minRate + (b.maxRate - b.minRate) * out.active;
  }
  if (write) {
    const float values[4] = {out.active, out.passive, out.visualActive, out.visualPassive};
    for (uint32_t i = 0; i < 4; ++i) {
      if (outputs_[i] != nullptr) *outputs_[i] = values[i];
    }
  }
  if (outputs != nullptr) *outputs = out;
  return rate;
}

const IPowerDistributor* HeatDissipationComponent::LiveDistributor() const {
  IPowerPlant* plant = plant_.Get();
  return plant != nullptr ? plant->LiveDistributor() : nullptr;
}

// Passes false so that a mere query leaves the published outputs as they are.
float HeatDissipationComponent::CurrentCapacity() const { return DissipationRate(false); }

// Takes heat up to what the current rate allows for dt and returns the rest. taken carries over
// between calls and is not cleared here, so repeated calls draw on one allowance. With open at 10
// and taken at 4, a heat of 8 returns 2 and fills taken to 10, while a heat of 5 is absorbed whole
// and makes taken 9.
float HeatDissipationComponent::AbsorbHeat(float heat, float dt) {
  const float full = block_.maxRate * dt;
  const float open = DissipationRate(true) * dt;
  if (heat >= open - taken) {
    heat -= open - taken;
    taken = open;
  } else {
    taken += heat;
    heat = 0.0f;
  }
  // A pass of no time keeps the last pass's share.
  if (full > 0.0f) rateFraction = open / full;
  return heat;
}

float HeatDissipationComponent::GetChannel0() const {
  // signatureFloor is in units of the rate, so it is divided by maxRate to compare with
  // rateFraction. With maxRate 20 and a floor of 2 the share is at least 0.1, and a factor of 3
  // then gives at least 0.3. A maxRate of 0 gives no floor and avoids the division.
  const float floor = block_.maxRate != 0.0f ? block_.signatureFloor / block_.maxRate : 0.0f;
  return block_.signatureFactor * std::max(rateFraction, floor);
}

bool HeatDissipationComponent::Update() {
  const IShipControl* control = control_.Get();
  // Each pass that finds the toggle set calls ToggleSwitch again, so one press must show for a
  // single frame to count once.
  if (control != nullptr && control->heatRadiatorToggle) {
    if (IModulePowerState* power = powerState_.Get()) power->ToggleSwitch();
  }
  return false;
}

// --- ModuleSignatureComponent ---------------------------------------------------

ModuleSignatureComponent::ModuleSignatureComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(module_.ref);
  owner->Resolve(powerState_.ref);
  owner->ResolveInHierarchy(signature_.ref);
}

ModuleSignatureComponent::~ModuleSignatureComponent() = default;

bool ModuleSignatureComponent::IsOn() const {
  const IModulePowerState* power = powerState_.Get();
  // A module without a power state counts as off.
  return power != nullptr && power->IsOn();
}

void ModuleSignatureComponent::OnActivated() {
  const IModule* module = module_.Get();
  const ModuleItemRecord record(module != nullptr ? module->GetItem() : ItemHandle());
  // Zeroed first, so an item without a signature record contributes 0 and not the values of an
  // earlier item.
  values_[0] = values_[1] = 0.0f;
  if (const uint8_t* block =
          record.Block(ModuleItemLayout::kSignatureRecord, ModuleItemLayout::kSignatureRecordBytes)) {
    std::memcpy(values_, block, sizeof values_);
  }
  // Registered after the values are loaded; sourceAdded_ keeps a repeated activation from adding
  // the provider twice.
  if (ISignature* signature = signature_.Get(); signature != nullptr && !sourceAdded_) {
    signature->AddProvider(this);
    sourceAdded_ = true;
  }
}

void ModuleSignatureComponent::OnDeactivated() {
  if (ISignature* signature = signature_.Get(); signature != nullptr && sourceAdded_) signature->RemoveProvider(this);
  // Cleared even when the signature is gone, so the next activation registers again.
  sourceAdded_ = false;
}
