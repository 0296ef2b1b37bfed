/*
 * Wraps one map of a DutyParameters object as a replicated variable, with all work on the map's
 * contents passed to DutyParameters by kind. Read fills the live map directly, while ReadPending
 * reads into a separate DutyParameters and returns an object whose Apply swaps the two maps. Both
 * report a refusal through Refuse. The variable and the pending value keep a bare pointer to the
 * parameters, which must outlive them.
 */
#include "game/ai_groups/duty_map_variable.h"

#include <memory>

namespace duty_map_variable_detail {

class DutyMapSnapshot final : public ValueSnapshot {
 public:
  // Built with a null host, so copy_ may serve for copying and comparing maps but not for calls
  // that reach the host.
  DutyMapSnapshot(const DutyParameters& from, DutyKind kind) : copy_(nullptr), kind_(kind) {
    copy_.CopyMap(kind, from);
  }
  bool Equals(const ValueSnapshot& other) const override {
    const auto* o = dynamic_cast<const DutyMapSnapshot*>(&other);
    return o != nullptr && o->kind_ == kind_ && copy_.MapEquals(kind_, o->copy_);
  }

 private:
  DutyParameters copy_;
  DutyKind kind_;
};

class DutyMapPending final : public PendingValue {
 public:
  DutyMapPending(DutyParameters* member, DutyKind kind, std::unique_ptr<DutyParameters> value)
      : member_(member), kind_(kind), value_(std::move(value)) {}
  void Apply() override { member_->SwapMap(kind_, *value_); }

 private:
  DutyParameters* member_;
  DutyKind kind_;
  std::unique_ptr<DutyParameters> value_;
};

class DutyMapVariable final : public ReplicatedVariable {
 public:
  DutyMapVariable(DutyParameters* parameters, DutyKind kind)
      : ReplicatedVariable(0, const_cast<void*>(parameters->MapAddress(kind))), parameters_(parameters), kind_(kind) {}
  void Write(oBitStream& stream) const override { parameters_->WriteMap(kind_, stream); }
  void Read(oBitStream& stream) override {
    if (const char* reason = parameters_->ReadMapQuietly(kind_, stream)) Refuse(stream, reason);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    // A null host is enough here because reading a map quietly neither logs nor calls the host.
    auto value = std::make_unique<DutyParameters>(nullptr);
    if (const char* reason = value->ReadMapQuietly(kind_, stream)) {
      Refuse(stream, reason);
      return ReplRef<PendingValue>();
    }
    return ReplRef<PendingValue>(new DutyMapPending(parameters_, kind_, std::move(value)));
  }
  const char* TypeName() const override { return DutyMapTypeName(kind_); }
  ReplRef<ValueSnapshot> Snapshot() const override {
    return ReplRef<ValueSnapshot>(new DutyMapSnapshot(*parameters_, kind_));
  }

 private:
  // Logs through the live parameters, not the temporary ones, so their once-only flag holds across
  // reads.
  void Refuse(oBitStream& stream, const char* reason) {
    parameters_->ReportDropped(DutyMapTypeName(kind_), reason);
    ReportRead(stream, oStringA::FromFormat("%s: %s", DutyMapTypeName(kind_), reason));
  }
  DutyParameters* parameters_;
  DutyKind kind_;
};

}  // namespace duty_map_variable_detail

ReplRef<ReplicatedVariable> MakeDutyMapVariable(DutyParameters* parameters, DutyKind kind) {
  return ReplRef<ReplicatedVariable>(new duty_map_variable_detail::DutyMapVariable(parameters, kind));
}
