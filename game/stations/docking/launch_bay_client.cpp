/*
 * Carries a ship's requests to a station from creation to their answer and holds the ship's
 * replicated entrance ticket and cleared flag. Requests wait in a map by id; the frame update
 * sends them or times them out, and an answer arriving by id ends in the same finishing step as a
 * failure. A public setter or answer first tries its remote method and does the work on this
 * machine when the call returns true or no method is registered yet. The registered handlers do
 * the same work directly, so an arriving call is not sent out again.
 */
#include "game/stations/docking/launch_bay_client.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/replicated_values.h"

const UpdatePass<LaunchBayClient, &LaunchBayClient::slot_, float, &LaunchBayClient::Update> LaunchBayClient::kPass;

std::shared_ptr<LaunchBayRequest> LaunchBayClientRequests::Create(LaunchBayRequest::Kind kind,
                                                                  IDockingRequestCallback* callback,
                                                                  const GameObjectHandle& station) {
  // The id is read before the counter moves on, so the first request has id 0, which is a valid id
  // and not a mark for none.
  auto request = std::make_shared<LaunchBayRequest>(kind, nextId_++, station, callback);
  pending_[request->id_] = request;
  return request;
}

// Takes the pointer by value: erasing the map entry may drop the last other reference, and the
// request has to live until its callback returns. The finished state is set first, so the frame
// walk skips a request answered while an earlier callback ran.
void LaunchBayClientRequests::Finish(std::shared_ptr<LaunchBayRequest> request, Answer answer) {
  request->state_ = LaunchBayRequest::kFinished;
  pending_.erase(request->id_);
  IDockingRequestCallback* callback = request->callback_;
  if (callback == nullptr) return;
  switch (answer) {
    case Answer::kGranted:
      callback->OnGranted(*request);
      break;
    case Answer::kRefused:
      callback->OnRefused(*request);
      break;
    case Answer::kFailed:
      callback->OnFailed(*request);
      break;
  }
}

// False means the request cannot be sent and makes the caller fail it at once, without waiting for
// its time to run out.
bool LaunchBayClientRequests::Send(LaunchBayRequest& request, const GameObjectHandle& ship) {
  const ILaunchBayList* list = request.station_.GetInterface<ILaunchBayList>();
  if (list == nullptr) return false;
  const GameObjectHandle controller = list->FirstWithAvailablePad();
  if (!controller.IsGoingLiveOrLater()) return false;
  ILaunchBay* bay = controller.GetInterface<ILaunchBay>();
  if (bay == nullptr) return false;
  if (request.kind_ == LaunchBayRequest::Kind::kDocking) bay->RegisterDockingRequest(ship, request.id_);
  return true;
}

void LaunchBayClientRequests::Update(float dt, const GameObjectHandle& ship) {
  // A NaN dt would turn timeLeft_ into NaN, for which the test against zero stays false, so the
  // request could no longer time out.
  if (!std::isfinite(dt)) dt = 0.0f;
  // Answers remove entries: walk a copy.
  std::vector<std::shared_ptr<LaunchBayRequest>> requests;
  requests.reserve(pending_.size());
  for (const auto& [id, request] : pending_) requests.push_back(request);
  for (const std::shared_ptr<LaunchBayRequest>& request : requests) {
    if (request->state_ == LaunchBayRequest::kFinished) continue;
    // The time also runs while a new request waits for its station. With 15 s left and frames of
    // 0.5 s, the request fails in the 30th frame, when exactly 0 is reached.
    request->timeLeft_ -= dt;
    if (request->timeLeft_ <= 0.0f) {
      Finish(request, Answer::kFailed);
      continue;
    }
    if (request->state_ != LaunchBayRequest::kNew || !request->station_.IsLive()) continue;
    // Set before sending: an answer given inside the call marks the request finished, and setting
    // the state afterwards would overwrite that.
    request->state_ = LaunchBayRequest::kSent;
    if (!Send(*request, ship)) Finish(request, Answer::kFailed);
  }
}

bool LaunchBayClientRequests::Grant(uint32_t id, const std::shared_ptr<IPadReservation>& reservation) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return false;
  std::shared_ptr<LaunchBayRequest> request = found->second;
  // Stored before finishing, so that OnGranted can already read the reservation from the request.
  request->result_ = reservation;
  Finish(request, Answer::kGranted);
  return true;
}

bool LaunchBayClientRequests::Refuse(uint32_t id) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return false;
  Finish(found->second, Answer::kRefused);
  return true;
}

LaunchBayClient::~LaunchBayClient() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

std::shared_ptr<LaunchBayRequest> LaunchBayClient::CreateDockingRequest(IDockingRequestCallback* callback,
                                                                        const GameObjectHandle& station) {
  return requests_.Create(LaunchBayRequest::Kind::kDocking, callback, station);
}

std::shared_ptr<LaunchBayRequest> LaunchBayClient::CreateControllerProbe(IDockingRequestCallback* callback,
                                                                         const GameObjectHandle& station) {
  return requests_.Create(LaunchBayRequest::Kind::kControllerProbe, callback, station);
}

namespace {

// A reservation the station's answer carried from another machine.
class DecidedReservation final : public IPadReservation {
 public:
  // Holds just the number that was sent; its status is fixed at granted and does not follow the
  // reservation on the deciding machine.
  explicit DecidedReservation(uint32_t value) : value_(value) {}
  int32_t GetStatus() const override { return kGranted; }
  uint32_t GetGrantedValue() const override { return value_; }

 private:
  uint32_t value_;
};

}  // namespace

void LaunchBayClient::ApplyTicket(int32_t ticket) {
  // Compared before the assignment, so setting the same ticket again marks nothing for sending.
  if (ticket != ticket_) MarkChanged();
  ticket_ = ticket;
}

void LaunchBayClient::ApplyCleared(bool cleared) {
  if (cleared != cleared_) MarkChanged();
  cleared_ = cleared;
}

// The ship's other machines hear the change with its next state: the
// object is marked for sending as well, not only the two variables.
void LaunchBayClient::MarkChanged() {
  dirty_ = true;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

void LaunchBayClient::SetEntranceTicket(int32_t ticket) {
  if (setTicket_ == nullptr || setTicket_->Call(ticket)) ApplyTicket(ticket);
}

void LaunchBayClient::SetCleared(bool cleared) {
  if (setCleared_ == nullptr || setCleared_->Call(cleared)) ApplyCleared(cleared);
}

void LaunchBayClient::SetTicketAndCleared(int32_t ticket, bool cleared) {
  if (setTicketAndCleared_ == nullptr || setTicketAndCleared_->Call(ticket, cleared)) {
    ticket_ = ticket;
    cleared_ = cleared;
  }
}

void LaunchBayClient::GrantRequest(uint32_t id, const std::shared_ptr<IPadReservation>& reservation) {
  // A null reservation travels as 0xFF, and the receiver wraps that number in a granted
  // reservation. On the local path the request keeps the null itself.
  const uint32_t value = reservation != nullptr ? reservation->GetGrantedValue() : 0xFFu;
  if (grantRequest_ == nullptr || grantRequest_->Call(id, value)) requests_.Grant(id, reservation);
}

void LaunchBayClient::RefuseRequest(uint32_t id) {
  if (refuseRequest_ == nullptr || refuseRequest_->Call(id)) requests_.Refuse(id);
}

void LaunchBayClient::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILaunchBayClient>(registry, this, clearing);
}

void LaunchBayClient::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&ticket_));
  dispatcher.AddVariable(MakeReplicatedVariable(&cleared_));
  // The handlers capture this component, so it has to outlive the calls the dispatcher makes to
  // them.
  grantRequest_ = dispatcher.AddRemoteHandler<uint32_t, uint32_t>(
      1, kRouteAuthority,
      std::function<void(const uint32_t&, const uint32_t&)>([this](const uint32_t& id, const uint32_t& value) {
        requests_.Grant(id, std::make_shared<DecidedReservation>(value));
      }));
  refuseRequest_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteAuthority, std::function<void(const uint32_t&)>([this](const uint32_t& id) { requests_.Refuse(id); }));
  setTicket_ = dispatcher.AddRemoteHandler<int32_t>(
      1, kRouteAuthority, std::function<void(const int32_t&)>([this](const int32_t& ticket) { ApplyTicket(ticket); }));
  setCleared_ = dispatcher.AddRemoteHandler<bool>(
      1, kRouteAuthority, std::function<void(const bool&)>([this](const bool& cleared) { ApplyCleared(cleared); }));
  setTicketAndCleared_ = dispatcher.AddRemoteHandler<int32_t, bool>(
      1, kRouteAuthority,
      std::function<void(const int32_t&, const bool&)>([this](const int32_t& ticket, const bool& cleared) {
        ticket_ = ticket;
        cleared_ = cleared;
      }));
}

void LaunchBayClient::GatherChangesAsAuthority() {
  if (!dirty_) return;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    // Both variables are marked even when one changed, as the dirty flag does not record which.
    // The flag is cleared without a dispatcher too.
    dispatcher->MarkChanged(&ticket_);
    dispatcher->MarkChanged(&cleared_);
  }
  dirty_ = false;
}

void LaunchBayClient::OnActivated() {
  // The flag records a subscription that succeeded: a second activation does not subscribe twice,
  // and a failed one is tried again at the next activation.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void LaunchBayClient::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  // Callers may still hold their request objects, but an answer that comes later finds no id and
  // changes nothing.
  requests_.Clear();
}

bool LaunchBayClient::Update(float dt) {
  requests_.Update(dt, GetOwnerHandle());
  return false;
}
