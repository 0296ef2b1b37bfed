// "GenericParamsBase": a parameter table as a replicated variable. Written
// and read through the table's stream form; a pending value and a snapshot
// hold a table of their own.
#include <memory>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"

namespace {

void Exchange(GenericParamTable& a, GenericParamTable& b) {
  GenericParamTable held;
  held.Assign(a);
  a.Assign(b);
  b.Assign(held);
}

class TablePending final : public PendingValue {
 public:
  explicit TablePending(GenericParamTable* member) : member_(member) {}
  void Apply() override { Exchange(*member_, value); }
  GenericParamTable value;

 private:
  GenericParamTable* member_;
};

class TableSnapshot final : public ValueSnapshot {
 public:
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const TableSnapshot*>(&other);
    return same != nullptr && same->value.Equals(value);
  }
  GenericParamTable value;
};

class TableVariable final : public ReplicatedVariable {
 public:
  explicit TableVariable(GenericParamTable* table) : ReplicatedVariable(0, table), table_(table) {}
  void Write(oBitStream& stream) const override { table_->WriteToStream(stream); }
  void Read(oBitStream& stream) override { table_->ReadFromStream(stream); }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ReplRef<PendingValue> pending(new TablePending(table_));
    if (!static_cast<TablePending*>(pending.Get())->value.ReadFromStream(stream)) return ReplRef<PendingValue>();
    return pending;
  }
  const char* TypeName() const override { return "GenericParamsBase"; }
  ReplRef<ValueSnapshot> Snapshot() const override {
    ReplRef<ValueSnapshot> snapshot(new TableSnapshot());
    static_cast<TableSnapshot*>(snapshot.Get())->value.Assign(*table_);
    return snapshot;
  }

 private:
  GenericParamTable* table_;
};

}  // namespace

uint32_t MessageDispatcher::AddVariable(GenericParamTable* table) {
  return Forward(ReplRef<ReplicatedVariable>(new TableVariable(table)), sizeof(*table));
}
