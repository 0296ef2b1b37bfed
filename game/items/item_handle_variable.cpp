/*
 * Writes an item handle to the replication stream as its key and reads it back, either straight
 * into the member or into a pending value that Apply installs later. The variable and its pending
 * values hold a bare pointer, so the member must outlive them.
 */
#include "game/items/item_handle_variable.h"

#include <utility>

namespace {

class ItemHandlePending final : public PendingValue {
 public:
  ItemHandlePending(ItemHandle* member, ItemHandle value) : member_(member), value_(std::move(value)) {}
  // After the swap this object holds the member's former handle, so a second Apply would put the
  // old one back.
  void Apply() override { std::swap(*member_, value_); }

 private:
  ItemHandle* member_;
  ItemHandle value_;
};

class ItemHandleVariable final : public ReplicatedVariable {
 public:
  explicit ItemHandleVariable(ItemHandle* member) : ReplicatedVariable(32, member), member_(member) {}
  void Write(oBitStream& stream) const override { member_->WriteKey(stream); }
  void Read(oBitStream& stream) override { ItemHandle::ReadKey(stream, member_); }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ItemHandle value;
    ItemHandle::ReadKey(stream, &value);
    return ReplRef<PendingValue>(new ItemHandlePending(member_, std::move(value)));
  }
  const char* TypeName() const override { return "ItemHandle"; }

 private:
  ItemHandle* member_;
};

}  // namespace

ReplRef<ReplicatedVariable> MakeReplicatedVariable(ItemHandle* member) {
  return ReplRef<ReplicatedVariable>(new ItemHandleVariable(member));
}
