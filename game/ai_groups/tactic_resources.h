// The tactic resources of AI ships and the catalogue a ship builds of them.
//
// CheckTactic / CheckTacticSet: a record is usable only when its root and
// every array it names lie inside the resource's block (counts times record
// sizes), every name ends inside the block, every condition's value index
// lies in 0-46 with its four bounds in order (lo <= fullLo <= fullHi <= hi,
// none not a number), and weights and durations are finite; otherwise the
// reason, which the type logs as "Tactic '<name>': <reason>" (or
// "TacticSet '<name>': ...") and the resource is never handed to a ship.
//
// TacticResourceType: the checked kinds "Tactic" ("tctc") and "TacticSet"
// ("tacset") in "Project", version 1 (CheckedResourceType).
//
// TacticCatalogue: what a ship's tactic sets component keeps of the
// resources delivered to it, in delivery order: every passed Tactic is
// listed under its name (a later one of a name is the one found); a
// passed TacticSet named (in any letter case) in the ship's list becomes a
// record with the tactics its names resolve to, unknown names dropped.
// Tactics therefore come before the sets that name them.
//
// The checks are pure; the types' sets are guarded by the resource lock;
// the catalogue is the game thread's.
#pragma once

#include <cstdint>

#include "game/ai_groups/checked_resource_type.h"
#include "game/interfaces/tactic_catalogue.h"
#include "src/core/resource/resource_visitor.h"

using TacticBlock = ResourceBlock;

// Null when the record passes.
const char* CheckTactic(const void* record, TacticBlock block);
const char* CheckTacticSet(const void* record, TacticBlock block);

class TacticResourceType final : public CheckedResourceType {
 public:
  static constexpr const char* kTacticTypeName = "Tactic";
  static constexpr const char* kTacticTag = "tctc";
  static constexpr const char* kSetTypeName = "TacticSet";
  static constexpr const char* kSetTag = "tacset";

  explicit TacticResourceType(bool sets);
  bool IsSets() const { return sets_; }

 protected:
  const char* Check(const void* record, ResourceBlock block) const override;

 private:
  bool sets_;
};

class TacticCatalogue final : public ResourceVisitor {
 public:
  // The ship's tactic-set names, in order.
  void SetListedNames(const oArray<oStringA>& names);
  void Clear();

  // A delivered resource: passed Tactic and TacticSet records are taken,
  // anything else is ignored.
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override;
  void AddTactic(const char* name, const TacticData* tactic);
  void AddTacticSet(const char* name, const TacticSetData* set);

  uint32_t TacticCount() const { return tactics_.Count(); }
  const TacticData* TacticAt(uint32_t index) const { return index < tactics_.Count() ? tactics_[index] : nullptr; }
  oStringA TacticNameAt(uint32_t index) const {
    return index < tacticNames_.Count() ? tacticNames_[index] : oStringA();
  }
  const TacticData* FindTactic(const char* name) const;
  uint32_t SetCount() const { return sets_.Count(); }
  const TacticSetData* SetAt(uint32_t index) const { return index < sets_.Count() ? sets_[index].data : nullptr; }
  const oArray<const TacticData*>& SetTacticsAt(uint32_t index) const;
  oStringA SetNameAt(uint32_t index) const { return index < sets_.Count() ? sets_[index].name : oStringA(); }
  const TacticData* SetExtraTacticAt(uint32_t index) const {
    return index < sets_.Count() ? sets_[index].extra : nullptr;
  }

 private:
  struct SetRecord {
    const TacticSetData* data = nullptr;
    oArray<const TacticData*> tactics;
    const TacticData* extra = nullptr;
    oStringA name;
  };
  bool IsListed(const char* name) const;

  oArray<oStringA> listed_;
  oArray<const TacticData*> tactics_;
  oArray<oStringA> tacticNames_;
  oArray<SetRecord> sets_;
  oArray<const TacticData*> none_;
};
