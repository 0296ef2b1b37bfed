// MessageDispatcher: each object's table of replicated variables and remote
// methods. Components register their members in hook 10 and mark them
// changed when they write them; the replication that sends and receives
// them attaches later, so the dispatcher records the registrations (next
// variable index, address map) and the changes, and sends nothing.
//
// Game thread only. A second registration of one address keeps the first
// index; marking an address that was never registered is ignored.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "src/core/text/string.h"

class MessageDispatcher final {
 public:
  static constexpr const char* kInterfaceName = "MessageDispatcher";

  struct Variable {
    oStringA kind;  // the binding kind, e.g. "GenericParamsBase"
    const void* address;
    uint32_t bytes;
    bool changed;
  };
  using RemoteHandler = void (*)(void* target, const void* arguments, uint32_t bytes);
  struct Handler {
    uint32_t method;
    RemoteHandler handler;
    void* target;
  };

  // The variable's index (the next one for a new address).
  uint32_t AddVariable(const oStringA& kind, const void* address, uint32_t bytes);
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
