/*
 * Takes weapon hits on a station and credits whoever dealt them. ApplyDoseAt packs a hit into the
 * remote call that RegisterVariables set up, and CreditAttackers runs either directly or from that
 * call's handler. AddDose only accumulates. Both entry points use up the caller's part name
 * symbol.
 */
#include "game/stations/modules/station_damage_component.h"

#include <cstring>

#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "game/interfaces/damage_credit.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/location.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"

namespace {

void DropSymbol(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

WirePosition Wire(const oVector4& v) { return WirePosition{v.x(), v.y(), v.z()}; }

}  // namespace

// Copies the bit pattern, not the numeric value, so 1.0f travels as 0x3F800000. Read must take the
// words in the same order.
void RemoteArgument<WireAmounts>::Write(oBitStream& s, const WireAmounts& v) {
  for (float amount : v.amounts.values) {
    uint32_t bits;
    std::memcpy(&bits, &amount, sizeof(bits));
    RemoteArgument<uint32_t>::Write(s, bits);
  }
}

bool RemoteArgument<WireAmounts>::Read(oBitStream& s, WireAmounts& v) {
  for (float& amount : v.amounts.values) {
    uint32_t bits = 0;
    RemoteArgument<uint32_t>::Read(s, bits);
    std::memcpy(&amount, &bits, sizeof(amount));
  }
  return true;
}

StationDamageComponent::StationDamageComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  peer_.name = kClassName;
}

void StationDamageComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageable>(registry, this, clearing);
}

void StationDamageComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  oNetObject* object = dispatcher.Object();
  if (object == nullptr) return;
  // The handler uses the dose alone; the other arguments are carried but not read here. Without a
  // net object damage_ stays null.
  damage_ =
      new DamageMethod(object, 0, &peer_,
                       [this](const DamageInfo& dose, const WireAmounts&, const WirePosition&, const WirePosition&,
                              const WirePosition&, const uint32_t&) { CreditAttackers(dose); });
  object->AddRemoteHandler(damage_);
}

void StationDamageComponent::OnAuthorityLost() {
  const GameObjectHandle self = GetOwnerHandle();
  if (self.IsSet() && !self.HasLocalAuthority()) peer_.formerAuthority = self.GetAuthorityMachine();
}

// Undoes the location's transform by projecting onto its rows, which holds for unit, perpendicular
// rows. With translation (100, 0, 0) and first row (0, 1, 0), a hit at (100, 5, 0) gets local x =
// 5. The direction is only rotated, hence w = 0. Without a location both stay unchanged.
void StationDamageComponent::ToLocal(oVector4* position, oVector4* direction) const {
  const ILocation* location = LookupInterface<ILocation>();
  if (location == nullptr) return;
  oMatrix44 frame;
  location->GetTransform(&frame);
  const oVector4 offset = *position - frame.translation;
  *position = oVector4(Dot3f(offset, frame.rows[0]), Dot3f(offset, frame.rows[1]), Dot3f(offset, frame.rows[2]), 1.0f);
  const oVector4 d = *direction;
  *direction = oVector4(Dot3f(d, frame.rows[0]), Dot3f(d, frame.rows[1]), Dot3f(d, frame.rows[2]), 0.0f);
}

void StationDamageComponent::ApplyDoseAt(const oVector4& position, const oVector4& normal, const oVector4& direction,
                                         const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  if (GetOwnerHandle().IsLive()) {
    // Read before hit.item is cleared below.
    const uint32_t weapon = !hit.item.IsEmpty() ? hit.item.GetNameHash() : kNoWeapon;
    const WireAmounts amounts{hit.effects};
    // With no remote method the dose is credited here; otherwise the result of Call decides.
    const bool here =
        damage_ == nullptr || damage_->Call(dose, amounts, Wire(position), Wire(normal), Wire(direction), weapon);
    if (here) CreditAttackers(dose);
  }
  // Reached on every path, live or not, so the symbol and the hit's references are always given
  // up.
  DropSymbol(partName);
  hit.source.Release();
  hit.item = ItemHandle();
}

void StationDamageComponent::AddDose(const DamageInfo& dose, uint16_t partName) {
  continuous_.Add(dose);
  DropSymbol(partName);
}

void StationDamageComponent::CreditAttackers(const DamageInfo& dose) {
  // Tested again because the remote handler comes here without passing through ApplyDoseAt.
  if (!GetOwnerHandle().IsLive()) return;
  // The station's faction membership records each attacker; its sensors
  // keep the attacker among their contacts.
  FactionDamageCredit credit(LookupInterface<IFactionMember>(), LookupInterface<ISensorContacts>());
  dose.CreditSources(&credit, &credit, nullptr);
}
