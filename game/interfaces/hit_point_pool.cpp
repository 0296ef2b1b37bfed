/*
 * Counts a pool's hit points and turns them into a status record. Damage that empties the pool
 * breaks it, and recharging up to the threshold makes it whole again. Tick advances the time since
 * damage and CanRecharge compares it with the owner's delay; Recharge checks neither, so its
 * caller has to ask first. Impacts are passed to the owner and leave the count alone until
 * ApplyDamage is called.
 */
#include "game/interfaces/hit_point_pool.h"

#include <algorithm>

#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "src/core/text/symbol.h"

namespace {

// One reference of a global symbol less (the invalid handle is ignored).
void DropSymbol(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

}  // namespace

// The threshold is kept as an amount, not a fraction: maximum 100 and fraction 0.5 store 50.
HitPointPool::HitPointPool(IHitPointOwner* owner, uint8_t kind, float current, float maximum, float reformFraction,
                           bool broken)
    : owner_(owner),
      kind_(kind),
      current_(current),
      maximum_(maximum),
      threshold_(maximum * reformFraction),
      broken_(broken) {}

void HitPointPool::ToLocal(oVector4* point, oVector4* direction) const {
  const ILocation* location = owner_ != nullptr ? owner_->GetPoolLocation() : nullptr;
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // Dotting with each row undoes the rotation, provided the rows are orthonormal. Only the point
  // loses the translation, since a direction has no position.
  const oVector4 p = *point - transform.translation;
  const oVector4 d = *direction;
  *point = oVector4(Dot3(p, transform.rows[0]).x(), Dot3(p, transform.rows[1]).x(), Dot3(p, transform.rows[2]).x());
  *direction = oVector4(Dot3(d, transform.rows[0]).x(), Dot3(d, transform.rows[1]).x(), Dot3(d, transform.rows[2]).x());
}

void HitPointPool::ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                               const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  if (owner_ != nullptr) owner_->HandleImpact(position, direction, opposite, kind_, hit.first, dose);
  // The caller's reference to the name ends here, with or without an owner.
  DropSymbol(partName);
  hit.source.Release();
}

void HitPointPool::AddDose(const DamageInfo&, uint16_t partName) { DropSymbol(partName); }

bool HitPointPool::IsLocalPlayers() const { return owner_ != nullptr && owner_->IsActiveDamageTarget(); }

void HitPointPool::ApplyDamage(const DamageInfo& damage, oNetObject* object) {
  const float total = damage.Total();
  sinceDamage_ = 0.0f;
  current_ -= total;
  if (current_ <= 0.0f) {
    current_ = 0.0f;
    broken_ = true;
    brokenByDamage_ = true;
  } else {
    brokenByDamage_ = false;
  }
  // The urgency uses the whole total, including any part beyond what the pool had left.
  if (object != nullptr) object->AddReplicationUrgency(total, 1.0f);
}

HitPointPool::RechargeResult HitPointPool::Recharge(float amount) {
  RechargeResult result;
  const float before = current_;
  current_ = std::min(current_ + amount, maximum_);
  // Reports what really went in: 95 of 100 plus 10 adds 5.
  result.added = current_ - before;
  if (broken_ && current_ >= threshold_) {
    broken_ = false;
    result.reformed = true;
  }
  return result;
}

void HitPointPool::Tick(float dt) {
  const HitPointSettings* settings = owner_ != nullptr ? owner_->GetPoolSettings() : nullptr;
  // Without settings the cap is 0, which holds the timer at 0. A cap below rechargeDelay would
  // keep CanRecharge false for good.
  const float cap = settings != nullptr ? settings->sinceDamageCap : 0.0f;
  sinceDamage_ = std::min(sinceDamage_ + dt, cap);
}

bool HitPointPool::CanRecharge() const {
  const HitPointSettings* settings = owner_ != nullptr ? owner_->GetPoolSettings() : nullptr;
  // The exact comparison works because Recharge and SetMaximum clamp to maximum_ itself.
  return settings != nullptr && sinceDamage_ >= settings->rechargeDelay && current_ != maximum_;
}

// Leaves sinceDamage_ alone, so unlike ApplyDamage it does not restart the recharge delay.
void HitPointPool::Break() {
  current_ = 0.0f;
  broken_ = true;
  brokenByDamage_ = true;
}

void HitPointPool::SetCurrent(float x) { current_ = std::min(x, maximum_); }

// Takes the threshold as an amount, unlike the constructor. Lowering the maximum to 60 with 80
// left returns 20; raising it adds no hit points.
float HitPointPool::SetMaximum(float maximum, float threshold) {
  maximum_ = maximum;
  threshold_ = threshold;
  if (current_ > maximum_) {
    const float excess = current_ - maximum_;
    current_ = maximum_;
    return excess;
  }
  return 0.0f;
}

// Refills one member record, so the returned reference shows new values after the next call.
const HitPointStatus& HitPointPool::Status() {
  status_.kind = kind_;
  status_.fill = current_ > 0.0f ? current_ / maximum_ : 0.0f;
  status_.zero = 0.0f;
  if (broken_) {
    // Progress runs towards the threshold, not the maximum: 20 with a threshold of 50 gives 0.4.
    status_.progress = threshold_ > 0.0f ? current_ / threshold_ : 0.0f;
    const HitPointSettings* settings = owner_ != nullptr ? owner_->GetPoolSettings() : nullptr;
    const bool answers = owner_ != nullptr && owner_->ShipAnswers();
    const float rate = settings == nullptr ? 0.0f : brokenByDamage_ ? settings->damageReformRate : settings->reformRate;
    // FLT_MAX stands for no known end, as when the ship does not answer or the rate is not
    // positive.
    status_.remainder = answers && settings != nullptr && rate > 0.0f ? 1.0f - status_.progress / rate : FLT_MAX;
  } else {
    status_.progress = 1.0f;
    status_.remainder = 0.0f;
  }
  status_.broken = broken_;
  status_.brokenAgain = broken_;
  status_.ownerFlag = owner_ != nullptr && owner_->ShipFlag();
  return status_;
}

// The threshold and the time since damage are not registered, so they stay local to each machine.
void HitPointPool::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&kind_));
  dispatcher.AddVariable(&current_);
  dispatcher.AddVariable(&maximum_);
  dispatcher.AddVariable(MakeReplicatedVariable(&broken_));
  dispatcher.AddVariable(MakeReplicatedVariable(&brokenByDamage_));
}

void HitPointPool::MarkChanged(MessageDispatcher& dispatcher) {
  dispatcher.MarkChanged(&kind_);
  dispatcher.MarkChanged(&current_);
  dispatcher.MarkChanged(&maximum_);
  dispatcher.MarkChanged(&broken_);
}
