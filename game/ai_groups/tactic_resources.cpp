/*
 * Checks tactic and tactic set records, then catalogues those that passed. The checkers return
 * null for a good record and otherwise the reason for refusal. The catalogue relies on that result
 * when it follows a record's slots without testing them again. It resolves a set's tactic names
 * while adding the set, so the listed names and the tactics must be in place before the sets are
 * visited. It keeps pointers into the records, which must outlive its entries.
 */
#include "game/ai_groups/tactic_resources.h"

#include <cmath>
#include <cstring>

namespace tactic_resources_detail {

using resource_checks::ArrayInside;
using resource_checks::NameInside;
using resource_checks::RootInside;

bool Finite(float value) { return std::isfinite(value); }

// The array's extent is tested before an element is read; the other list checks keep the same
// order.
const char* CheckConditions(Ptr32<const SituationCondition> slot, uint32_t count, TacticBlock block) {
  if (!ArrayInside(slot, count, block)) return "conditions outside the block";
  const SituationCondition* conditions = slot.Get();
  for (uint32_t i = 0; i < count; ++i) {
    const SituationCondition& c = conditions[i];
    if (c.index < 0 || c.index >= static_cast<int32_t>(SituationRecord::kCount)) {
      return "a condition's value index lies outside 0-46";
    }
    // Written as a negated chain so that a NaN bound fails too. Equal neighbours and infinite ends
    // pass, and SituationFitness handles both: 0, 100, 200, 400 is accepted, 0, 200, 100, 400 is
    // not.
    if (!(c.lo <= c.fullLo && c.fullLo <= c.fullHi && c.fullHi <= c.hi)) {
      return "a condition's bounds are not in order";
    }
  }
  return nullptr;
}

// Two levels: the group array must lie inside the block before each group's own condition slot can
// be read and checked.
const char* CheckGroups(Ptr32<const SituationConditionGroup> slot, uint32_t count, TacticBlock block) {
  if (!ArrayInside(slot, count, block)) return "condition groups outside the block";
  const SituationConditionGroup* groups = slot.Get();
  for (uint32_t i = 0; i < count; ++i) {
    if (const char* reason = CheckConditions(groups[i].conditions, groups[i].count, block)) return reason;
  }
  return nullptr;
}

const char* CheckNames(Ptr32<const Ptr32<const char>> slot, uint32_t count, TacticBlock block) {
  if (!ArrayInside(slot, count, block)) return "tactic names outside the block";
  const Ptr32<const char>* names = slot.Get();
  for (uint32_t i = 0; i < count; ++i) {
    if (!NameInside(names[i], block)) return "a tactic name does not end inside the block";
  }
  return nullptr;
}

}  // namespace tactic_resources_detail

const char* CheckTactic(const void* record, TacticBlock block) {
  namespace d = tactic_resources_detail;
  // Has to come first, since every later test reads fields through the cast record.
  if (!d::RootInside(record, sizeof(TacticData), block)) return "the record lies outside its block";
  const auto& t = *static_cast<const TacticData*>(record);
  if (!d::Finite(t.weight[0]) || !d::Finite(t.weight[1])) return "a weight is not finite";
  if (!d::Finite(t.smoothingTime[0]) || !d::Finite(t.smoothingTime[1]) || !d::Finite(t.useWindow)) {
    return "a duration is not finite";
  }
  if (const char* reason = d::CheckConditions(t.conditions, t.conditionCount, block)) return reason;
  if (const char* reason = d::CheckNames(t.interruptingTactics, t.interruptingCount, block)) return reason;
  if (const char* reason = d::CheckGroups(t.abortGroups, t.abortGroupCount, block)) return reason;
  if (!d::ArrayInside(t.manoeuvres, t.manoeuvreCount, block)) return "manoeuvres outside the block";
  const TacticManoeuvre* manoeuvres = t.manoeuvres.Get();
  for (uint32_t i = 0; i < t.manoeuvreCount; ++i) {
    const TacticManoeuvre& m = manoeuvres[i];
    // A null name is accepted; only a name that is present must end inside the block.
    if (!m.name.IsNull() && !d::NameInside(m.name, block)) return "a manoeuvre name does not end inside the block";
    if (!d::Finite(m.weight)) return "a manoeuvre weight is not finite";
    if (!d::Finite(m.minimumDuration) || !d::Finite(m.maximumDuration)) return "a manoeuvre duration is not finite";
  }
  return nullptr;
}

const char* CheckTacticSet(const void* record, TacticBlock block) {
  namespace d = tactic_resources_detail;
  if (!d::RootInside(record, sizeof(TacticSetData), block)) return "the record lies outside its block";
  const auto& s = *static_cast<const TacticSetData*>(record);
  if (!d::Finite(s.weight[0]) || !d::Finite(s.weight[1])) return "a weight is not finite";
  if (const char* reason = d::CheckConditions(s.conditions, s.conditionCount, block)) return reason;
  if (const char* reason = d::CheckGroups(s.vetoGroups, s.vetoGroupCount, block)) return reason;
  if (const char* reason = d::CheckNames(s.tacticNames, s.tacticNameCount, block)) return reason;
  // The extra tactic is optional, so a null slot passes.
  if (!s.extraTactic.IsNull() && !d::NameInside(s.extraTactic, block)) {
    return "the extra tactic's name does not end inside the block";
  }
  return nullptr;
}

// The one flag picks the type name, the tag, the checker and later the cast in VisitResource, so
// these cannot disagree.
TacticResourceType::TacticResourceType(bool sets)
    : CheckedResourceType(sets ? kSetTypeName : kTacticTypeName, sets ? kSetTag : kTacticTag), sets_(sets) {}

const char* TacticResourceType::Check(const void* record, ResourceBlock block) const {
  return sets_ ? CheckTacticSet(record, block) : CheckTactic(record, block);
}

void TacticCatalogue::SetListedNames(const oArray<oStringA>& names) { listed_ = names; }

// The listed names stay, so the catalogue can be filled again without another SetListedNames.
void TacticCatalogue::Clear() {
  tactics_.Clear();
  tacticNames_.Clear();
  sets_.Clear();
}

// Returns true for skipped resources as well as for those taken. Other resource types fail the
// cast and are passed over.
bool TacticCatalogue::VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) {
  const auto* tacticType = dynamic_cast<const TacticResourceType*>(type);
  if (tacticType == nullptr || data == nullptr) return true;
  const void* record = CheckedResourceType::RecordOf(data);
  // Records that did not pass are dropped here, before AddTacticSet follows their slots.
  if (!tacticType->Passed(record)) return true;
  if (tacticType->IsSets()) {
    AddTacticSet(name, static_cast<const TacticSetData*>(record));
  } else {
    AddTactic(name, static_cast<const TacticData*>(record));
  }
  return true;
}

// The two arrays grow together: index i in one belongs to index i in the other.
void TacticCatalogue::AddTactic(const char* name, const TacticData* tactic) {
  tactics_.Append(tactic);
  tacticNames_.Append(oStringA(name != nullptr ? name : ""));
}

const TacticData* TacticCatalogue::FindTactic(const char* name) const {
  if (name == nullptr) return nullptr;
  // Searching from the end lets the tactic added last win when two share a name. Letter case
  // counts here, unlike in IsListed.
  for (uint32_t i = tactics_.Count(); i-- > 0;) {
    if (std::strcmp(tacticNames_[i].Text(), name) == 0) return tactics_[i];
  }
  return nullptr;
}

bool TacticCatalogue::IsListed(const char* name) const {
  for (const oStringA& listed : listed_) {
    if (listed.CompareNoCaseCString(name) == 0) return true;
  }
  return false;
}

void TacticCatalogue::AddTacticSet(const char* name, const TacticSetData* set) {
  if (name == nullptr || !IsListed(name)) return;
  SetRecord record;
  record.data = set;
  const Ptr32<const char>* names = set->tacticNames.Get();
  // Unknown names are left out and the order is kept: of three names with the second unknown, the
  // first and third remain. A name given twice is appended twice.
  for (uint32_t i = 0; i < set->tacticNameCount && names != nullptr; ++i) {
    if (const TacticData* tactic = FindTactic(names[i].Get())) record.tactics.Append(tactic);
  }
  // The extra tactic stays apart from the list, and is null when its name finds no tactic.
  if (!set->extraTactic.IsNull()) record.extra = FindTactic(set->extraTactic.Get());
  record.name = oStringA(name);
  sets_.Append(record);
}

// An index past the last set yields none_ instead of reading outside the array. The result is a
// reference into the catalogue, so it must not be held across Clear.
const oArray<const TacticData*>& TacticCatalogue::SetTacticsAt(uint32_t index) const {
  return index < sets_.Count() ? sets_[index].tactics : none_;
}
