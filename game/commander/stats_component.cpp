/*
 * Derived groups list their counter names while being constructed, and Bind later creates those
 * counters in the parameter table. Bind is the gate for reads and writes alike: it runs at
 * readiness or on the first access, whichever comes first, and keeps the table pointer for later
 * calls. Values are not cached here; each access goes back to the table by name.
 */
#include "game/commander/stats_component.h"

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"

// The dot is part of the prefix: group "PlayerStats" and name "ElapsedGameTime" give
// "PlayerStats.ElapsedGameTime".
StatsComponent::StatsComponent(GameObject* owner, const void* data, const char* group)
    : ComponentBase(owner, data), prefix_(oStringA::FromFormat("%s.", group)) {}

bool StatsComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (Bind()) return true;
  reporter.AddReasonText("Waiting for the generic parameter table");
  return false;
}

// Const so that the value getters can bind on demand, hence the mutable table_. On failure nothing
// changes and the next call looks again.
bool StatsComponent::Bind() const {
  if (table_ != nullptr) return true;
  table_ = LookupInterface<GenericParamTable>();
  if (table_ == nullptr) return false;
  for (const oStringA& name : timed_) table_->GetOrInsertFloat(name.Text(), 0.0f);
  for (const oStringA& name : counts_) table_->GetOrInsertInt(name.Text(), 0);
  for (const oStringA& name : amounts_) table_->GetOrInsert<ParamInt64>(name.Text(), 0);
  // Runs once, on the call that finds the table. table_ is already set by now, so an override may
  // use CountAt or TimeAt without entering this setup again.
  const_cast<StatsComponent*>(this)->OnCountersReady();
  return true;
}

void StatsComponent::RegisterCounter(Kind kind, const char* name) {
  List(kind).push_back(oStringA::FromFormat("%s%s", prefix_.Text(), name));
}

// Any kind other than timed or count falls through to the amounts.
std::vector<oStringA>& StatsComponent::List(Kind kind) {
  return kind == Kind::kTimed ? timed_ : kind == Kind::kCount ? counts_ : amounts_;
}

const std::vector<oStringA>& StatsComponent::Names(Kind kind) const {
  return const_cast<StatsComponent*>(this)->List(kind);
}

const oStringA* StatsComponent::NameAt(Kind kind, uint32_t index) const {
  const std::vector<oStringA>& list = Names(kind);
  return index < list.size() ? &list[index] : nullptr;
}

namespace {

// The payload of an existing value of the traits' kind, or the fallback.
template <class Traits>
typename Traits::Type ExistingOr(const GenericParamTable* table, const oStringA* name, typename Traits::Type fallback) {
  // Only reads: an absent counter, or one stored as another kind, yields the fallback and is not
  // created.
  if (table == nullptr || name == nullptr) return fallback;
  const ParamValueRef value = table->Get(name->Text());
  const auto* payload = PayloadOf<Traits>(value.Get());
  return payload != nullptr ? *payload : fallback;
}

}  // namespace

// Bind's result can be ignored because a missing table reaches ExistingOr as null and reads as 0.
int32_t StatsComponent::CountValue(uint32_t index) const {
  Bind();
  return ExistingOr<ParamInt32>(table_, NameAt(Kind::kCount, index), 0);
}

float StatsComponent::TimeValue(uint32_t index) const {
  Bind();
  return ExistingOr<ParamFloat>(table_, NameAt(Kind::kTimed, index), 0.0f);
}

int64_t StatsComponent::AmountValue(uint32_t index) const {
  Bind();
  return ExistingOr<ParamInt64>(table_, NameAt(Kind::kAmount, index), 0);
}

// Unlike CountValue, this inserts the counter at 0 if the table lacks it, and the caller writes
// through the returned pointer. Null means no table, a bad index or no entry from the table.
int32_t* StatsComponent::CountAt(uint32_t index) {
  const oStringA* name = NameAt(Kind::kCount, index);
  return Bind() && name != nullptr ? table_->GetOrInsertInt(name->Text(), 0) : nullptr;
}

float* StatsComponent::TimeAt(uint32_t index) {
  const oStringA* name = NameAt(Kind::kTimed, index);
  return Bind() && name != nullptr ? table_->GetOrInsertFloat(name->Text(), 0.0f) : nullptr;
}

int64_t* StatsComponent::AmountAt(uint32_t index) {
  const oStringA* name = NameAt(Kind::kAmount, index);
  return Bind() && name != nullptr ? table_->GetOrInsert<ParamInt64>(name->Text(), 0) : nullptr;
}

// Joins three parts: prefix "NumShotsHit." and name "Laser" in the CombatStats group give
// "CombatStats.NumShotsHit.Laser". Such names join no list, so they have no index.
int32_t* StatsComponent::CounterRefByName(const char* prefix, const oStringA& name) {
  if (!Bind()) return nullptr;
  return table_->GetOrInsertInt(oStringA::FromFormat("%s%s%s", prefix_.Text(), prefix, name.Text()).Text(), 0);
}
