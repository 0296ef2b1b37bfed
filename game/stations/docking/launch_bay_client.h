// LaunchBayClient (key 0x0965DAF4): on a ship; its channel for docking
// requests. A request gets the next id (from 0) and 15 s; each frame its
// time runs down, and a new request waits until its station is live, then
// is sent: the station's first controller with an available pad queues it
// (ILaunchBay::RegisterDockingRequest with the ship and the id). A controller
// probe only asks that such a controller exists. A request is answered
// once: it leaves the pending map before its callback hears granted (with
// the reservation kept as its result), refused, or failed (no controller,
// or the time ran out). Answers for ids no longer pending are ignored.
//
// The ship's entrance ticket (-1: none) and cleared flag are replicated;
// the resend-state hook marks them when they changed, and a change marks
// the ship's object for sending, so its other machines hear it. Stop drops the
// pending requests unanswered. The answers and the ticket calls are remote
// methods run on the ship's authority, in this order: GrantRequest (the id
// and the reservation's granted value; the receiver holds it as a granted
// reservation), RefuseRequest, SetEntranceTicket, SetCleared and
// SetTicketAndCleared (which leaves the changes unmarked). Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/launch_bay.h"
#include "src/core/app/subscriber_hub.h"

// The part of LaunchBayClient that steps its requests (the friend of
// LaunchBayRequest).
class LaunchBayClientRequests {
 public:
  std::shared_ptr<LaunchBayRequest> Create(LaunchBayRequest::Kind kind, IDockingRequestCallback* callback,
                                           const GameObjectHandle& station);
  // One frame of dt seconds; ship is the requesting ship's handle.
  void Update(float dt, const GameObjectHandle& ship);
  bool Grant(uint32_t id, const std::shared_ptr<IPadReservation>& reservation);
  bool Refuse(uint32_t id);
  void Clear() { pending_.clear(); }
  size_t PendingCount() const { return pending_.size(); }

 private:
  enum class Answer { kGranted, kRefused, kFailed };
  void Finish(std::shared_ptr<LaunchBayRequest> request, Answer answer);
  static bool Send(LaunchBayRequest& request, const GameObjectHandle& ship);

  std::map<uint32_t, std::shared_ptr<LaunchBayRequest>> pending_;
  uint32_t nextId_ = 0;
};

class LaunchBayClient final : public ComponentBase, public ILaunchBayClient {
 public:
  static constexpr const char* kClassName = "LaunchBayClient";
  static constexpr uint32_t kClassKey = 0x0965DAF4u;
  static constexpr uint32_t kPoolElements = 32;

  LaunchBayClient(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~LaunchBayClient() override;

  std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback* callback,
                                                         const GameObjectHandle& station) override;
  // A probe for a controller with an available pad at the station.
  std::shared_ptr<LaunchBayRequest> CreateControllerProbe(IDockingRequestCallback* callback,
                                                          const GameObjectHandle& station);
  void SetEntranceTicket(int32_t ticket) override;
  int32_t GetEntranceTicket() const override { return ticket_; }
  void SetCleared(bool cleared) override;
  bool IsCleared() const override { return cleared_; }
  // Both at once, without marking them changed.
  void SetTicketAndCleared(int32_t ticket, bool cleared);
  void GrantRequest(uint32_t id, const std::shared_ptr<IPadReservation>& reservation) override;
  void RefuseRequest(uint32_t id) override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;

  bool Update(float dt);
  size_t PendingCount() const { return requests_.PendingCount(); }

 private:
  LaunchBayClientRequests requests_;
  void ApplyTicket(int32_t ticket);
  void ApplyCleared(bool cleared);
  // Sets dirty and marks the object for sending.
  void MarkChanged();

  int32_t ticket_ = -1;
  bool cleared_ = false;
  bool dirty_ = false;
  TypedRemoteMethod<uint32_t, uint32_t>* grantRequest_ = nullptr;
  TypedRemoteMethod<uint32_t>* refuseRequest_ = nullptr;
  TypedRemoteMethod<int32_t>* setTicket_ = nullptr;
  TypedRemoteMethod<bool>* setCleared_ = nullptr;
  TypedRemoteMethod<int32_t, bool>* setTicketAndCleared_ = nullptr;
  SubscriberSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<LaunchBayClient, &LaunchBayClient::slot_, float, &LaunchBayClient::Update> kPass;
};
