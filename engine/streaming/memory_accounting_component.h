// MemoryAccountingComponent: holds the accounting scope that MemoryCharge
// words count into, makes it current while it lives, advances its ring in
// the streaming hub's scope pass and offers IMemoryAccounting.
//
// Made by its component type (class key 0xFBAC4CE3) on the game thread;
// the scope pass runs on the frame thread.
#pragma once

#include "engine/objects/component_base.h"
#include "engine/streaming/memory_charge.h"
#include "engine/streaming/streaming_hub.h"
#include "engine/streaming/streaming_interfaces.h"
#include "src/core/app/subscriber_hub.h"

class MemoryAccountingComponent final : public ComponentBase, public IMemoryAccounting {
 public:
  static constexpr uint32_t kClassKey = 0xFBAC4CE3u;
  static constexpr const char* kClassName = "MemoryAccountingComponent";

  // Makes its scope current and joins the scope pass.
  MemoryAccountingComponent(GameObject* owner, const void* data);
  ~MemoryAccountingComponent() override;

  int32_t GetInterfaceId() const override;
  uint64_t Total() const override { return scope_.Total(); }
  MemoryAccountingScope& Scope() { return scope_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The scope pass: one ring advance.
  bool ScopePass(const StreamingPassArgument& argument);
  static const UpdatePassInvoker& PassKey();

 private:
  SubscriberSlot slot_;
  MemoryAccountingScope scope_;
};
