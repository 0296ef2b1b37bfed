// Deeds: small typed records of something an object did (a hardpoint
// firing or dealing damage), raised on an object and heard by listeners.
//
// `DeedPublisherComponent` (0x1DBF7CD8) queues the deeds raised on its
// object (`IDeedSink::QueueDeed`) in a byte ring and, once a frame, hands
// each to its three hubs: `DeedHubAll` (listeners get the deed),
// `DeedHubRelay` and `DeedHubLocal` (the deed and the source sink). Each
// publisher relays what reaches its relay hub to the publisher below it
// (`IDeedSink::BroadcastDeed`: hubs all and relay at once, never for its
// own deeds), so deeds travel down the tree level by level.
// `DeedRouterComponent` (0x828B370B) passes deeds of the types its
// definition names from its object's local hub to the own or the parent's
// sink. Deed types are static `DeedType`s found by name (case-insensitive)
// in the `DeedTypeRegistry` while `DeedModule` is registered.
//
// A deed larger than the queue, aligned more strictly than it, or finding
// no room before the reader is dropped: QueueDeed answers false and the
// publisher counts it. Game thread (the pump and every QueueDeed run on the
// thread of the frame-update hub).
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/deed.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

// Deed types by name, case-insensitive; built from the type list.
class DeedTypeRegistry {
 public:
  // The registry while DeedModule is registered (null otherwise).
  static const DeedTypeRegistry* Get();
  // Null for a null or unknown name.
  const DeedType* Find(const char* name) const;

  void Build();
  void Clear() { types_.clear(); }

 private:
  std::unordered_map<std::string, const DeedType*> types_;
};

// What hubs relay and local hand their listeners.
struct DeedDelivery {
  const Deed* deed;
  IDeedSink* source;
};

// The three hubs of a publisher, each its own interface on the object.
class DeedHubAll {
 public:
  static constexpr const char* kInterfaceName = "DeedHubAll";
  SubscriberHub hub;  // runs with a const Deed&
};
class DeedHubRelay {
 public:
  static constexpr const char* kInterfaceName = "DeedHubRelay";
  SubscriberHub hub;  // runs with a const DeedDelivery&
};
class DeedHubLocal {
 public:
  static constexpr const char* kInterfaceName = "DeedHubLocal";
  SubscriberHub hub;  // runs with a const DeedDelivery&
};

// The ring of deed records.
struct DeedQueue {
  uint32_t alignment = 4;
  uint32_t capacity = 0;
  uint32_t read = 0;
  uint32_t write = 0;
  uint32_t wrapEnd = 0;  // the end of valid data once the writer wrapped, else the capacity
  uint8_t* buffer = nullptr;
};

// The definition: queue alignment (u16) and size in KiB (u16).
struct DeedPublisherDefinition {
  uint16_t alignment;
  uint16_t sizeKiB;
};

class DeedPublisherComponent final : public ComponentBase, public IDeedSink {
 public:
  static constexpr const char* kClassName = "DeedPublisherComponent";
  static constexpr uint32_t kClassKey = ClassKeyOf("DeedPublisherComponent");
  static constexpr uint32_t kPoolElements = 32;
  static constexpr int32_t kPumpList = 999;

  DeedPublisherComponent(GameObject* owner, const void* data);
  ~DeedPublisherComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The pump joins the frame-update hub; the relay joins the relay hub of
  // the nearest publisher above.
  void OnActivated() override;
  void OnDeactivated() override;
  // Main-thread initialisation makes the queue, main-thread shutdown empties
  // and frees it.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  bool QueueDeed(const Deed& deed) override;
  bool BroadcastDeed(const Deed& deed, IDeedSink* source) override;
  // Delivers every queued deed, in order (deeds queued meanwhile too).
  void Pump();

  DeedHubAll& HubAll() { return all_; }
  DeedHubRelay& HubRelay() { return relay_; }
  DeedHubLocal& HubLocal() { return local_; }
  const DeedQueue* Queue() const { return queue_; }
  uint32_t DroppedDeeds() const { return dropped_; }

 private:
  friend struct DeedPasses;
  bool PumpEntry(const float&) {
    Pump();
    return false;
  }
  bool RelayEntry(const DeedDelivery& delivery) {
    BroadcastDeed(*delivery.deed, parentSink_);
    return false;
  }
  void MakeQueue();
  void FreeQueue();
  // Destroys the record at the read offset and moves the reader on.
  void Pop();

  DeedHubAll all_;
  DeedHubRelay relay_;
  DeedHubLocal local_;
  SubscriberSlot pumpSlot_;
  bool pumping_ = false;
  SubscriberSlot relaySlot_;
  DeedHubRelay* parentRelay_ = nullptr;
  IDeedSink* parentSink_ = nullptr;
  DeedQueue* queue_ = nullptr;
  uint32_t dropped_ = 0;
};

// The definition: mode at the third word (0 own sink, 1 parent sink, any
// other routes nowhere), then the deed type names.
struct DeedNameList {
  Ptr32<const Ptr32<const char>> names;
  uint32_t count;
};
struct DeedRouterDefinition {
  uint32_t unread[2];
  int32_t mode;
  Ptr32<const DeedNameList> types;
};

class DeedRouterComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "DeedRouterComponent";
  static constexpr uint32_t kClassKey = ClassKeyOf("DeedRouterComponent");
  static constexpr uint32_t kPoolElements = 32;

  DeedRouterComponent(GameObject* owner, const void* data);
  ~DeedRouterComponent() override;

  // The routing list of the object's local hub.
  void OnActivated() override;
  void OnDeactivated() override;
  // Main-thread initialisation builds the type list from the definition's
  // names (unknown names skipped, each type once); shutdown frees it.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  const std::vector<uint32_t>& TypeIds() const { return types_; }

 private:
  friend struct DeedPasses;
  bool RouteEntry(const DeedDelivery& delivery);

  IDeedSink* Target() const;

  SubscriberSlot slot_;
  DeedHubLocal* local_ = nullptr;
  std::vector<uint32_t> types_;
};

namespace DeedModule {
// Counted: the first builds the type registry; each registers both
// factories (32 objects each). The last Unregister clears the registry.
void Register();
void Unregister();
}  // namespace DeedModule
