// MessageDispatcher: the view components register their replicated
// members and remote methods through. The tables themselves are the
// object's (oNetObject): a variable registered here is one of the object's
// replicated variables, a handler one of its remote methods (its index is
// the number registered before it, so the order of registration is part of
// the wire form). Components register in hook 10 and mark changed members
// while the object gathers its changes (hooks 16 and 17).
//
// The dispatcher also keeps a record of each registration (kind, address,
// size, value type) and the changes marked since they were last taken; a
// dispatcher made without an object keeps only these records.
//
// Registrations by kind name ("T_StringContainer" for a tag list, and the
// profiler's "ProfileNodeData" and "oArray<ProfileNodeData>") reach the
// object through this layer's table of kinds; a kind the table does not
// know is recorded only and logged once per kind.
//
// Game thread only. A second registration of one address appends a second
// record while the address map keeps the first (an untyped registration of
// an address already held answers the held index and appends nothing).
// Marking an address that was never registered, or marking outside
// gathering, is refused (false) and logged once per object.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/replication/net_object.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replicated_variable.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class GenericParamTable;
class oBitStream;

// A snapshot of one replicated value read from a stream: applying it swaps
// its value with the member's (so applying it twice restores the member).
// Counted; the last release deletes it.
class ReplicatedSnapshot {
 public:
  ReplicatedSnapshot() = default;
  ReplicatedSnapshot(const ReplicatedSnapshot&) = delete;
  ReplicatedSnapshot& operator=(const ReplicatedSnapshot&) = delete;
  virtual void Apply() = 0;
  void AddRef() { ++count_; }
  void Release() {
    if (--count_ <= 0) delete this;
  }
  int32_t RefCount() const { return count_; }

 protected:
  virtual ~ReplicatedSnapshot() = default;

 private:
  int32_t count_ = 0;
};

// A fixed-size value type of replicated variables from another layer: how
// one member of the type is written to and read from a bit stream (at its
// full size in bits), and the snapshots of it.
class ReplicatedValueType {
 public:
  virtual uint32_t SizeInBits() const = 0;
  virtual void Write(oBitStream& stream, const void* member) const = 0;
  // False when the value read is refused (the member keeps its value).
  virtual bool Read(oBitStream& stream, void* member) const = 0;
  // A new snapshot (count 0) of the value read, for the member with the
  // variable index; null when no memory could be had.
  virtual ReplicatedSnapshot* MakeSnapshot(oBitStream& stream, void* member, uint32_t index) const = 0;
  virtual const char* TypeName() const = 0;
  virtual uint32_t Query() const { return 0; }

 protected:
  ~ReplicatedValueType() = default;
};

class MessageDispatcher final {
 public:
  static constexpr const char* kInterfaceName = "MessageDispatcher";

  struct Variable {
    oStringA kind;
    const void* address;
    uint32_t bytes;
    bool changed;
    // The value type of a typed registration (null for the others).
    const ReplicatedValueType* type = nullptr;
  };

  // Records only (no object).
  MessageDispatcher() = default;
  explicit MessageDispatcher(oNetObject& object) : object_(&object) {}
  MessageDispatcher(const MessageDispatcher&) = delete;
  MessageDispatcher& operator=(const MessageDispatcher&) = delete;

  // The value types of replication, and "GenericParamsBase" for a
  // parameter table. Each answers the variable's index.
  uint32_t AddVariable(uint32_t* member);
  uint32_t AddVariable(float* member);
  uint32_t AddVariable(double* member);
  uint32_t AddVariable(oArray<uint32_t>* member);
  uint32_t AddVariable(oStringA* member);
  uint32_t AddVariable(GenericParamTable* table);
  // A value type of another layer.
  uint32_t AddVariable(const ReplRef<ReplicatedVariable>& variable);
  uint32_t AddVariable(const ReplicatedValueType& type, void* address);
  // A member by kind name (the held index for an address already held).
  uint32_t AddVariable(const oStringA& kind, void* address, uint32_t bytes);

  // The index the address map files for an address (-1 when none).
  int32_t IndexOf(const void* address) const;

  // Marks the member changed: with an object, its value and change bit go
  // into the state being gathered (false when refused); without one, the
  // record is flagged (false when none is registered).
  bool MarkChanged(const void* address);
  void MarkDirty() {
    if (object_ != nullptr) object_->MarkDirty();
  }
  // The indices of the records marked since the last call, in order.
  std::vector<uint32_t> TakeChanges();

  // Registers a remote method with one argument of the listed field types
  // (none for a method without argument); the handler lives as long as the
  // object. Null without an object.
  template <class... Args>
  TypedRemoteMethod<Args...>* AddRemoteHandler(uint32_t deliveryClass, uint32_t routeFlags,
                                               std::function<void(const Args&...)> method) {
    if (object_ == nullptr) return nullptr;
    auto* handler = new TypedRemoteMethod<Args...>(object_, deliveryClass, routeFlags, std::move(method));
    object_->AddRemoteHandler(handler);
    return handler;
  }

  // The registrations in order.
  const std::vector<Variable>& Variables() const { return records_; }
  uint32_t MethodCount() const { return object_ != nullptr ? object_->MethodCount() : 0; }
  // The object (null for a dispatcher without one).
  oNetObject* Object() const { return object_; }

 private:
  uint32_t Record(const oStringA& kind, const void* address, uint32_t bytes, const ReplicatedValueType* type);
  uint32_t Forward(const ReplRef<ReplicatedVariable>& variable, uint32_t bytes);

  oNetObject* object_ = nullptr;
  std::vector<Variable> records_;
  std::unordered_map<const void*, uint32_t> byAddress_;
};
