/*
 * Relays hits on a bubble to a single target receiver. The impact calls are first recast as dose
 * calls, and the dose calls forward to the target, so both routes end in the same two methods. The
 * part symbol and the hit's source are released here whether or not a target is set.
 */
#include "game/ship_modules/shield_zone.h"

#include "engine/objects/interface_names.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/symbol.h"

namespace {

void DropShieldZoneSymbol(uint16_t symbol) {
  // The invalid symbol stands for no part name and holds no reference to give back.
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

}  // namespace

void ShieldZone::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<IShieldZoneLink>(registry, this, clearing);
  RegisterInterface<IImpactReceiver>(registry, this, clearing);
}

void ShieldZone::ToLocal(oVector4* position, oVector4* direction) const {
  if (target_ != nullptr) target_->ToLocal(position, direction);
}

IDamageable* ShieldZone::GetSubReceiver(const oVector4& position) {
  (void)position;
  return nullptr;
}

void ShieldZone::ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                             const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  if (target_ != nullptr) {
    // The target releases the source of its own copy; the item is copied.
    HitRecord forwarded = hit;
    // The target gets no part name, so the caller's symbol is released once only, below.
    target_->ApplyDoseAt(position, direction, opposite, dose, oSymbolTable::kInvalidSymbol, forwarded);
  }
  // Must follow the copy above, which needs the source still held.
  hit.source.Release();
  DropShieldZoneSymbol(partName);
}

void ShieldZone::AddDose(const DamageInfo& dose, uint16_t partName) {
  if (target_ != nullptr) target_->AddDose(dose, oSymbolTable::kInvalidSymbol);
  DropShieldZoneSymbol(partName);
}

void ShieldZone::ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
                         oVector4* localDirection) const {
  *localPosition = position;
  *localDirection = direction;
  // The outputs are filled first because this call leaves them as they are without a target.
  ToLocal(localPosition, localDirection);
}

void ShieldZone::ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                             const DamageAmounts& effects, const oStringA& item, uint32_t part) {
  // The part is the struck surface's name on the bubble: the shield never
  // receives it.
  (void)part;
  HitRecord hit;
  hit.effects = effects;
  // An unnamed item or an absent database leaves the hit's item at its default; the damage is
  // still passed on.
  if (!item.IsEmpty()) {
    if (const auto* items = LookupInterface<IItemDatabase>()) hit.item = items->FindItem(item.Text());
  }
  // The surface normal goes in as the receiver's direction and the direction of travel as its
  // opposite.
  ApplyDoseAt(point, normal, direction, damage, oSymbolTable::kInvalidSymbol, hit);
}

void ShieldZone::ApplyContinuousDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                                       const DamageAmounts& effects) {
  (void)point;
  (void)normal;
  (void)direction;
  (void)effects;
  // Only the dose goes on, so the target learns neither the place nor the side effects.
  AddDose(damage, oSymbolTable::kInvalidSymbol);
}
