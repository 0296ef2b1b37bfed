// MessageDispatcher: each object's table of replicated variables and remote
// methods. Components register their members in hook 10 and mark them
// changed when they write them; the replication that sends and receives
// them attaches later, so the dispatcher records the registrations (next
// variable index, address map) and the changes, and sends nothing.
//
// Game thread only. A second untyped registration of one address keeps the
// first index; a typed one appends a second record while the address map
// keeps the first. Marking an address that was never registered is
// ignored.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "src/core/text/string.h"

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

// A value type of replicated variables: how one member of the type is
// written to and read from a bit stream (at its full size in bits), and the
// snapshots of it.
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
    oStringA kind;  // the binding kind, e.g. "GenericParamsBase"
    const void* address;
    uint32_t bytes;
    bool changed;
    // The value type of a typed registration (null for the others).
    const ReplicatedValueType* type = nullptr;
  };
  using RemoteHandler = void (*)(void* target, const void* arguments, uint32_t bytes);
  struct Handler {
    uint32_t method;
    RemoteHandler handler;
    void* target;
  };

  // The variable's index (the next one for a new address).
  uint32_t AddVariable(const oStringA& kind, const void* address, uint32_t bytes);
  // A member of a replicated value type: the record is always appended
  // (its index the variable count before it) and filed in the address map
  // unless the address is there already (the first registration stays).
  uint32_t AddVariable(const ReplicatedValueType& type, void* address);
  // The index the address map files for an address (-1 when none).
  int32_t IndexOf(const void* address) const;
  uint32_t AddRemoteHandler(uint32_t method, RemoteHandler handler, void* target);
  // Marks the variable at address changed; false when none is registered.
  bool MarkChanged(const void* address);

  const std::vector<Variable>& Variables() const { return variables_; }
  const std::vector<Handler>& Handlers() const { return handlers_; }
  // The indices of the variables marked since the last call, in order.
  std::vector<uint32_t> TakeChanges();

 private:
  std::vector<Variable> variables_;
  std::unordered_map<const void*, uint32_t> byAddress_;
  std::vector<Handler> handlers_;
};
