// IncomingScanComponent: lets a ship know that other ships scan it. On the
// ship's authority a started scan adds its scanner to the active list and,
// unless the scanner was announced within the last 20 seconds of server
// time, tells the pilot "$IncomingScan;" (kind 2); a stopped scan removes
// it; a completed scan records the scanner for its kind and removes it
// from the active list. Each frame scanners whose objects are gone leave
// the lists, and one announcement older than 20 seconds expires.
//
// Peers: an event is taken only from the machine with authority over the
// scanner; events above 2 and kinds above 3 are refused; the active list
// and each completed list keep at most 64 handles (the oldest dropped).
// Game thread.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/incoming_scans.h"
#include "game/interfaces/ship_messages.h"
#include "src/core/app/subscriber_hub.h"

namespace oWeb {
class IServerTime;
}

class IncomingScanComponent final : public ComponentBase, public IIncomingScans {
 public:
  static constexpr const char* kClassName = "IncomingScanComponent";
  static constexpr uint32_t kClassKey = 0xBE794900u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint64_t kAnnounceSeconds = 20;
  static constexpr size_t kMaxHandles = 64;
  static constexpr const char* kIncomingScan = "$IncomingScan;";

  IncomingScanComponent(GameObject* owner, const void* data);
  ~IncomingScanComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IIncomingScans.
  bool IsBeingScanned() const override { return !active_.empty(); }
  bool IsScannedByLawEnforcement() const override;
  void ReportScanEvent(const GameObjectHandle& scanner, uint8_t event, uint8_t kind) override;
  bool HasCompletedScan(const GameObjectHandle& scanner, uint8_t kind) const override;

  // The event as the authority takes it.
  void TakeScanEvent(const GameObjectHandle& scanner, uint8_t event, uint8_t kind);
  void Update();
  bool FrameUpdate(float dt);
  size_t AnnouncedCount() const { return announced_.size(); }
  size_t ActiveCount() const { return active_.size(); }

  SubscriberSlot slot_;

 private:
  struct Announcement {
    uint64_t time;
    GameObjectHandle scanner;
  };
  uint64_t Now() const;

  InterfaceRef<IShipMessages> messages_;
  std::vector<GameObjectHandle> active_;
  std::vector<GameObjectHandle> completed_[kKinds];
  std::deque<Announcement> announced_;
  TypedRemoteMethod<GameObjectHandle, uint8_t, uint8_t>* scanEvent_ = nullptr;
  bool subscribed_ = false;
};
