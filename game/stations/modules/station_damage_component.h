// StationDamageComponent (key 0x572EE525): how a station takes weapon hits.
// It answers IDamageable for the station: hits are turned into the
// station's frame, its hull is not worn down, and a hit is sent to the
// station's authority (route 8), where each live source of the dose is
// credited: reported to the station's faction membership as a hostile act
// with the dose's total and kept among the station's sensor contacts.
// Continuous (beam) damage is only collected. Nothing is sent or credited
// while the station is not live.
//
// The damage call carries, after the dose, the hit's five side-effect
// amounts as raw 32-bit words, the position, normal and direction as three
// floats each and the name hash of the weapon's item (0xFFFFFFFF for
// none). Another machine's dose is taken only by the peer dose rule (it
// reads soundly and its sender has a stake in it). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/peer_dose.h"

// The five side-effect amounts of a hit as raw 32-bit words.
struct WireAmounts {
  DamageAmounts amounts;
};
template <>
struct RemoteArgument<WireAmounts> {
  static void Write(oBitStream& s, const WireAmounts& v);
  static bool Read(oBitStream& s, WireAmounts& v);
};

class StationDamageComponent final : public ComponentBase, public IDamageable {
 public:
  static constexpr const char* kClassName = "StationDamageComponent";
  static constexpr uint32_t kClassKey = 0x572EE525u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kNoWeapon = 0xFFFFFFFFu;

  using DamageMethod = PeerDoseMethod<WireAmounts, WirePosition, WirePosition, WirePosition, uint32_t>;

  StationDamageComponent(GameObject* owner, const void* data);

  // IDamageable.
  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4& position) override {
    (void)position;
    return nullptr;
  }
  void ApplyDoseAt(const oVector4& position, const oVector4& normal, const oVector4& direction, const DamageInfo& dose,
                   uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override { return false; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAuthorityLost() override;

  const DamageInfo& ContinuousDose() const { return continuous_; }

 private:
  // On the authority: the dose's live sources are credited.
  void CreditAttackers(const DamageInfo& dose);

  DamageMethod* damage_ = nullptr;
  PeerDoseReceiver peer_;
  DamageInfo continuous_;
};
