/*
 * Stands between a station and the mission registry, holding at most one token for a list request
 * and one for an accept. The registry answers through the private listener callbacks, which store
 * the result and withdraw the matching token. Since the registry is handed this object as the
 * listener, an active token has to be withdrawn before the component goes away. Hand-in offers are
 * a separate path: they are kept as plain pointers, and listeners are told of changes.
 */
#include "game/stations/modules/station_missions_component.h"

#include <algorithm>

#include "engine/replication/game_object_handle.h"
#include "galaxy/service/star_system_manager.h"
#include "game/interfaces/location.h"

StationMissionsComponent::StationMissionsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StationMissionsComponent::~StationMissionsComponent() {
  WithdrawRecord(record_);
  WithdrawList(list_);
}

void StationMissionsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStationMissions>(registry, this, clearing);
}

bool StationMissionsComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Readiness is polled, so the service and the system are looked up only until found and then
  // kept. A missing location simply means trying again on the next poll.
  if (!system_) {
    if (systems_ == nullptr) systems_ = LookupInterface<IKilnstar>();
    const ILocation* location = GetOwnerHandle().GetInterfacePlain<ILocation>();
    if (systems_ != nullptr && location != nullptr) {
      system_ = systems_->GetStarSystem(SystemAddress(location->GetSystemAddress()), 0, 0, 0);
    }
  }
  const StarSystem* system = system_.Get();
  if (system == nullptr || system->MadeLevel() <= 1 || system->GetState() != StarSystem::kReady) {
    if (reporter.IsCollecting()) reporter.AddReason(StarSystem::DescribeDelay(system));
    return false;
  }
  return true;
}

// --- Hand-in offers ----------------------------------------------------------------------

void StationMissionsComponent::AddHandInOffer(IMissionHandInOffer* offer) {
  offers_.push_back(offer);
  Tell(IStationMissionsListener::kAdded);
}

void StationMissionsComponent::RemoveHandInOffer(IMissionHandInOffer* offer) {
  // Adding does not check for duplicates and this removes one entry, so an offer added twice must
  // be removed twice.
  const auto found = std::find(offers_.begin(), offers_.end(), offer);
  if (found != offers_.end()) offers_.erase(found);
  Tell(IStationMissionsListener::kRemoved);
}

void StationMissionsComponent::RemoveListener(IStationMissionsListener* listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

void StationMissionsComponent::Tell(uint32_t kind) {
  // A listener may leave while it is told: a copy.
  const std::vector<IStationMissionsListener*> listeners = listeners_;
  // Every listener in the copy is called, even one removed by an earlier call, so it must stay
  // alive until the loop ends.
  for (IStationMissionsListener* listener : listeners) listener->OnEntriesChanged(kind);
}

// --- Requests ----------------------------------------------------------------------------

void StationMissionsComponent::RequestMissionList() {
  // Only the flag is cleared: the previous list stays readable in missions_ until a new one
  // replaces it.
  listReceived_ = false;
  IMissionRegistry* service = LookupInterface<IMissionRegistry>();
  // Without the station's system (before it is ready) there is no key to
  // ask by.
  if (service == nullptr || !system_) return;
  const uint64_t id = GetOwnerHandle().GetId();
  service->RequestMissionList(this, static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32),
                              system_->Address().Value());
  ListToken asked;
  asked.service = service;
  // The serial is read right after asking, so that the token names this request. The older token
  // still carries its own serial, and withdrawing it below leaves the new request alone.
  asked.serial = service->ListSerial();
  asked.active = true;
  WithdrawList(list_);
  list_ = asked;
}

void StationMissionsComponent::SendRequest(const MissionItemRecord& record) {
  IMissionRegistry* service = LookupInterface<IMissionRegistry>();
  if (service == nullptr) return;
  service->AddPendingAccept(this, record);
  // The service withdraws the listener's first accept, the older one.
  WithdrawRecord(record_);
  // The granted flag is not touched here, so it shows the previous answer until this accept is
  // answered.
  record_.service = service;
  record_.active = true;
}

void StationMissionsComponent::WithdrawList(ListToken& token) {
  if (token.active && token.service != nullptr) token.service->FinishListRequest(token.serial);
  // Clearing the token makes a second withdrawal do nothing, so the callbacks and the destructor
  // can both call this.
  token = ListToken();
}

void StationMissionsComponent::WithdrawRecord(RecordToken& token) {
  // Accepts are removed by listener and not by serial, which is why SendRequest must add the new
  // one before withdrawing the old.
  if (token.active && token.service != nullptr) token.service->RemovePendingAccept(this);
  token = RecordToken();
}

void StationMissionsComponent::OnMissionList(const std::vector<MissionOffer>& offers) {
  missions_ = offers;
  listReceived_ = true;
  WithdrawList(list_);
}

void StationMissionsComponent::OnMissionListFailed() { WithdrawList(list_); }

void StationMissionsComponent::OnMissionAccepted() {
  granted_ = true;
  WithdrawRecord(record_);
}

void StationMissionsComponent::OnMissionAcceptFailed() {
  granted_ = false;
  WithdrawRecord(record_);
}
