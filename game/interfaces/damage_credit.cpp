/*
 * Forwards credited attackers to the optional faction and sensor services; since HasCredit stays
 * false, a final listener of CreditSources hears nothing through this recorder.
 */
#include "game/interfaces/damage_credit.h"

#include "game/interfaces/faction_member.h"
#include "game/interfaces/sensor_contacts.h"

void FactionDamageCredit::CreditDamage(const GameObjectHandle& source, float total, uint32_t flags) {
  if (faction_ != nullptr) faction_->OnHostileAct(source, total, flags != 0);
}

bool FactionDamageCredit::HasCredit(const GameObjectHandle& source) const {
  (void)source;
  return false;
}

void FactionDamageCredit::NotifyDamageSource(GameObjectHandle source) {
  if (sensors_ != nullptr) sensors_->HoldContact(source);
}
