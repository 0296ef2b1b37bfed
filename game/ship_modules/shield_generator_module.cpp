/*
 * Turns the generator item's record into the figures a shield asks for. Strength, damage
 * multipliers, recharge and heat all go through GetData, which keeps a copy of the record and
 * answers null while it cannot be read; the callers then give zero, default multipliers or no
 * heat. Strength and recharge also need the module switched on, while the multipliers and heat do
 * not. Activation and deactivation put the owner's handle into the defence system and the zones
 * and take it out again.
 */
#include "game/ship_modules/shield_generator_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "game/interfaces/module_item_layout.h"

float ShieldSystemPipFraction(IPowerPlant* plant) {
  IPowerDistributor* distributor = plant != nullptr ? plant->GetDistributor() : nullptr;
  // The plant translates the channel index before the distributor is asked.
  return distributor != nullptr ? distributor->PipFraction(plant->MapChannel(2)) : 0.5f;
}

bool ReadShipDataFloat(const ItemHandle& ship, uint32_t byte, float* out) {
  const uint32_t* record = ship.GetDefinition11();
  // The length is in 32-bit words: a float at byte 48 needs 52 bytes, so 13 words. A shorter
  // record fails here and leaves the output untouched.
  if (record == nullptr || ship.GetDefinitionRecordWords(11) * 4 < byte + 4) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(record) + byte, sizeof(*out));
  return true;
}

bool ReadShipDataFloat(const ISpaceShip& ship, uint32_t byte, float* out) {
  if (const ItemHandle* held = ship.HeldShipItem()) return ReadShipDataFloat(*held, byte, out);
  return ReadShipDataFloat(ship.GetShipItem(), byte, out);
}

ShieldGeneratorModule::ShieldGeneratorModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(module_.ref);
    owner->Resolve(heat_.ref);
    owner->Resolve(powerState_.ref);
    owner->ResolveInParents(mass_.ref);
    owner->ResolveInParents(defence_.ref);
    owner->ResolveInParents(plant_.ref);
    owner->ResolveInParents(ship_.ref);
    owner->ResolveInParents(zones_.ref);
  }
}

void ShieldGeneratorModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShieldGenerator>(registry, this, clearing);
}

void ShieldGeneratorModule::OnActivated() {
  if (IDefenceSystem* defence = defence_.Get(); defence != nullptr && !registered_) {
    defence->AddShieldGenerator(GetOwnerHandle());
    registered_ = true;
  }
  if (IShieldZones* zones = zones_.Get()) zones->SetShieldGenerator(GetOwnerHandle());
}

void ShieldGeneratorModule::OnDeactivated() {
  if (IDefenceSystem* defence = defence_.Get(); defence != nullptr && registered_) {
    defence->RemoveShieldGenerator(GetOwnerHandle());
  }
  // Cleared even when the defence system has gone, so that the next activation registers again.
  registered_ = false;
  if (IShieldZones* zones = zones_.Get()) zones->ClearShieldGenerator(GetOwnerHandle());
}

bool ShieldGeneratorModule::IsOn() const {
  const IModulePowerState* state = powerState_.Get();
  return state != nullptr && state->IsOn();
}

const ShieldGeneratorData* ShieldGeneratorModule::GetData() const {
  const IModule* module = module_.Get();
  if (module == nullptr) return nullptr;
  // The item's fitting record is read once for as long as the module keeps
  // it: its bytes do not change while loaded.
  const uint32_t* fitting = module->GetItemData();
  // The null test matters: before any successful read dataSource_ is null too, and a bare
  // comparison would hand out an unfilled data_.
  if (fitting != nullptr && fitting == dataSource_) return &data_;
  const ModuleItemRecord record(module->GetItem());
  const uint8_t* block = record.Block(ModuleItemLayout::kShieldGeneratorBlock, sizeof(ShieldGeneratorData));
  // Only a record that was read is kept; one that is missing is asked for
  // again.
  dataSource_ = block != nullptr ? fitting : nullptr;
  // The factor belongs to the previous record's curve, and the mass test in GetStrength would not
  // notice a new record on the same hull.
  curveRead_ = false;
  if (block == nullptr) return nullptr;
  std::memcpy(&data_, block, sizeof(data_));
  return &data_;
}

float ShieldGeneratorModule::GetStrength() const {
  const ShieldGeneratorData* data = GetData();
  const ISpaceShip* ship = ship_.Get();
  if (!IsOn() || data == nullptr || ship == nullptr) return 0.0f;
  float base = 0.0f;
  if (!ReadShipDataFloat(*ship, kBaseShieldStrengthByte, &base)) return 0.0f;
  const IShipMass* mass = mass_.Get();
  // Without a mass component the curve is taken at mass 0.
  const float hull = mass != nullptr ? mass->GetMass(kHullMassMask) : 0.0f;
  // The curve of the record is worked out again only for another mass.
  if (!curveRead_ || !(hull == curveMass_)) {
    curveMass_ = hull;
    curveFactor_ = ShieldMassCurve(*data, hull);
    curveRead_ = true;
  }
  return base * curveFactor_;
}

DamageParams ShieldGeneratorModule::GetDamageParams() const {
  const ShieldGeneratorData* data = GetData();
  if (data == nullptr) return DamageParams();
  // A copy, so the scaling never builds up in the cached record: an amount of 0.8 under a factor
  // of 0.5 gives 0.4 on every call.
  DamageParams multipliers = data->damageMultipliers;
  const float factor = ShieldPipFactor(*data, ShieldSystemPipFraction(plant_.Get()));
  for (float& amount : multipliers.amounts) amount *= factor;
  return multipliers;
}

float ShieldGeneratorModule::GetRegenAmount(float seconds) const {
  const ShieldGeneratorData* data = GetData();
  // The rate is per second: a rate of 2 over 0.5 seconds gives 1.
  return IsOn() && data != nullptr ? data->regenRate * seconds : 0.0f;
}

void ShieldGeneratorModule::AddHeatFor(float strength) {
  const ShieldGeneratorData* data = GetData();
  if (IModuleHeat* heat = heat_.Get(); heat != nullptr && data != nullptr)
    heat->AddHeat(data->heatPerStrength * strength);
}
