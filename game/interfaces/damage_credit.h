// FactionDamageCredit: what a struck object reports of its attackers when a
// dose credits its sources (DamageInfo::CreditSources). Its faction
// membership records each attacker's hostile act with the dose's total; its
// sensor contacts keep the attacker listed. The membership has no record of
// a final credit, so HasCredit answers false. Either service may be absent.
// Game thread.
#pragma once

#include "game/interfaces/damage_info.h"

class IFactionMember;
class ISensorContacts;

class FactionDamageCredit final : public IDamageCreditRecorder, public IDamageCreditListener {
 public:
  FactionDamageCredit(IFactionMember* faction, ISensorContacts* sensors) : faction_(faction), sensors_(sensors) {}

  void CreditDamage(const GameObjectHandle& source, float total, uint32_t flags) override;
  bool HasCredit(const GameObjectHandle& source) const override;
  void NotifyDamageSource(GameObjectHandle source) override;

 private:
  IFactionMember* faction_;
  ISensorContacts* sensors_;
};
