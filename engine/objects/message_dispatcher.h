// MessageDispatcher: the view components register their replicated
// members and remote methods through. The tables themselves are the
// object's (oNetObject): a variable registered here is one of the object's
// replicated variables, a handler one of its remote methods (its index is
// the number registered before it, so the order of registration is part of
// the wire form). Components register in hook 10 and mark changed members
// while the object gathers its changes (hooks 16 and 17).
//
// Game thread only. Marking an address that was never registered, or
// marking outside gathering, is refused (false) and logged once per object.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/replication/net_object.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replicated_variable.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class GenericParamTable;

class MessageDispatcher final {
 public:
  static constexpr const char* kInterfaceName = "MessageDispatcher";

  explicit MessageDispatcher(oNetObject& object) : object_(object) {}
  MessageDispatcher(const MessageDispatcher&) = delete;
  MessageDispatcher& operator=(const MessageDispatcher&) = delete;

  // The value types of replication, and "GenericParamsBase" for a
  // parameter table.
  void AddVariable(uint32_t* member) { object_.AddVariable(member); }
  void AddVariable(float* member) { object_.AddVariable(member); }
  void AddVariable(double* member) { object_.AddVariable(member); }
  void AddVariable(oArray<uint32_t>* member) { object_.AddVariable(member); }
  void AddVariable(oStringA* member) { object_.AddVariable(member); }
  void AddVariable(GenericParamTable* table);
  // A value type of another layer.
  void AddVariable(const ReplRef<ReplicatedVariable>& variable) { object_.AddVariable(variable); }
  bool MarkChanged(const void* address) { return object_.MarkChanged(address); }
  void MarkDirty() { object_.MarkDirty(); }

  // Registers a remote method with one argument of the listed field types
  // (none for a method without argument); the handler lives as long as the
  // object.
  template <class... Args>
  TypedRemoteMethod<Args...>* AddRemoteHandler(uint32_t deliveryClass, uint32_t routeFlags,
                                               std::function<void(const Args&...)> method) {
    auto* handler = new TypedRemoteMethod<Args...>(&object_, deliveryClass, routeFlags, std::move(method));
    object_.AddRemoteHandler(handler);
    return handler;
  }

  const std::vector<ReplRef<ReplicatedVariable>>& Variables() const { return object_.Variables(); }
  uint32_t MethodCount() const { return object_.MethodCount(); }
  oNetObject& Object() const { return object_; }

 private:
  oNetObject& object_;
};
