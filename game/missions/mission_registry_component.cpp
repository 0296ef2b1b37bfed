/*
 * Keeps a client's missions in step with the mission server, and keeps the list of panel entries
 * that show them. A frame pass queries specs for new mission objects, sends the elements' progress
 * reports one at a time per mission, takes in the list answer and settles pending accepts.
 * Requests go out through one shared queue, and later passes poll their results. Progress entries
 * tie a mission id to its listeners, queued elements and current request; they exist only while a
 * listener remains. Objects, elements and listeners are held as plain pointers, so each must be
 * unregistered or withdrawn before it goes.
 */
#include "game/missions/mission_registry_component.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/reputation.h"

namespace mission_registry_passes {

const UpdatePass<MissionRegistryComponent, &MissionRegistryComponent::slot_, float,
                 &MissionRegistryComponent::UpdateRegistry>
    kRegistryPass;

}  // namespace mission_registry_passes

namespace {

// Removes the first occurrence by moving the last element into its place.
template <class T>
bool RemoveSwappingLast(std::vector<T>& list, const T& value) {
  // A value that is not in the list changes nothing and answers false. Order is lost: removing B
  // from A, B, C, D leaves A, D, C.
  const auto found = std::find(list.begin(), list.end(), value);
  if (found == list.end()) return false;
  // The test avoids moving the last element onto itself.
  if (found != list.end() - 1) *found = std::move(list.back());
  list.pop_back();
  return true;
}

// The id is whatever the caller has at hand: the panel serial for "player", the mission id for
// "cargo". The longest text, "reason=player&id=" with a 20-digit id, takes 38 bytes with its
// terminator, so 64 are enough.
oStringA MissionAbandonData(const char* reason, uint64_t id) {
  char text[64];
  std::snprintf(text, sizeof text, "reason=%s&id=%" PRIu64, reason, id);
  return oStringA(text);
}

// Names keep the order in which they are first met: objects named A, B, A give A, B.
std::vector<oStringA> DistinctNamesOf(const std::vector<IMissionObject*>& objects) {
  std::vector<oStringA> names;
  for (const IMissionObject* object : objects) {
    oStringA name = object->GetName();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

// The first match wins. The pointer leads into the given vector, so it holds only while that
// vector lives unchanged.
const MissionObjectSpecs* FindSpecsFor(const std::vector<MissionObjectSpecs>& specs, const oStringA& name) {
  for (const MissionObjectSpecs& object : specs) {
    if (object.objectName == name) return &object;
  }
  return nullptr;
}

// The units of one commodity that carry one mission.
class MissionCargoPredicate final : public CargoPredicate {
 public:
  MissionCargoPredicate(const oStringA& commodity, uint64_t missionId) : item_(commodity), missionId_(missionId) {}
  bool Accept(const CargoEntry& entry) const override {
    // Both must match, so the same commodity carried for another mission, or for none, stays out.
    return entry.line.missionId == missionId_ && item_.Accept(entry);
  }

 private:
  ItemNamePredicate item_;
  uint64_t missionId_;
};

}  // namespace

// --- Requests ---------------------------------------------------------------------

// Without the server's requests a request has no result: it stays
// unanswered.
void MissionAcceptRequest::Send() {
  IMissionServerRequests* server = registry_->Server();
  if (server == nullptr) return;
  // The object names are gathered at the send, not when the request was queued, so objects
  // registered in between are included.
  result_ = server->CreateMissionAcceptRequest(mission_, registry_->GetMissionObjectNames());
}

void MissionObjectQueryRequest::Send() {
  if (IMissionServerRequests* server = registry_->Server()) result_ = server->CreateMissionObjectQueryRequest(name_);
}

void MissionUpdateRequest::Send() {
  IMissionServerRequests* server = registry_->Server();
  if (server == nullptr) return;
  // If the mission's progress entry has gone by the time of the send, the list of names is empty.
  result_ = server->CreateMissionUpdateRequest(element_, registry_->GetMissionObjectNamesFor(missionId_));
}

// --- The component ------------------------------------------------------------------

MissionRegistryComponent::MissionRegistryComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // These are looked up once, and any of them may be missing; code that uses one tests it for null
  // first.
  flow_ = LookupInterface<IMainGameFlow>();
  telemetry_ = LookupInterface<oWeb::ITelemetry>();
  serverTime_ = LookupInterface<oWeb::IServerTime>();
  stableFlag_ = LookupInterface<IWebDatabaseStableFlag>();
  players_ = LookupInterface<IPlayerService>();
  items_ = LookupInterface<IItemDatabase>();
}

MissionRegistryComponent::~MissionRegistryComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_registry_passes::kRegistryPass);
}

void MissionRegistryComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMissionRegistry>(registry, this, clearing);
}

void MissionRegistryComponent::OnAttached() {
  const void* data = Data();
  // With no data block, or one too short to hold the timeout, the default in data_ stands.
  if (data != nullptr && DataBytes() >= sizeof data_.missionTimeout) {
    std::memcpy(&data_.missionTimeout, data, sizeof data_.missionTimeout);
  }
}

void MissionRegistryComponent::OnDeactivated() {
  pendingListRequest_.reset();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_registry_passes::kRegistryPass);
}

// Online, the registry is held back with a reason until the server has an admin. The frame pass is
// joined only once this phase passes, and the admin seen here is kept for the comparison in
// ReadinessPhase4.
bool MissionRegistryComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const IMissionServerRequests* server = Server();
  const void* admin = server != nullptr ? server->CurrentServerAdmin() : nullptr;
  if (admin == nullptr && flow_ != nullptr && flow_->IsOnline()) {
    return reporter.AddReasonText("Unable to get server admin at this time.");
  }
  // Offline without an admin the registry is ready all the same.
  serverAdmin_ = admin;
  SubscriberSlot::SubscribeFrameUpdate(slot_, mission_registry_passes::kRegistryPass);
  return true;
}

bool MissionRegistryComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_registry_passes::kRegistryPass);
  pendingListRequest_.reset();
  // The frame pass is already left, so reports still in flight are carried on from here. The zero
  // step takes answers in without adding to any wait.
  if (serverAdmin_ != nullptr) ProcessMissionUpdates(0.0f);
  // The phase holds until the mission objects have unregistered, the accepts have been removed and
  // each list request has had its FinishListRequest.
  if (!missionObjects_.empty() || !pendingAccepts_.empty() || listRequestsOutstanding_ != 0) return false;
  requestQueue_.SendAll();
  const IMissionServerRequests* server = Server();
  const void* admin = server != nullptr ? server->CurrentServerAdmin() : nullptr;
  // The flag is set when the admin is not the one recorded in ReadinessPhase2, including when
  // there is none any more.
  if (admin != serverAdmin_ && stableFlag_ != nullptr) stableFlag_->SetFlag(true);
  serverAdmin_ = nullptr;
  return true;
}

// --- Panel entries --------------------------------------------------------------------

MissionPanelEntry* MissionRegistryComponent::FindBySerial(uint64_t serial) const {
  for (MissionPanelEntry* entry : panelEntries_) {
    if (entry->GetPanelSerial() == serial) return entry;
  }
  return nullptr;
}

MissionPanelEntry* MissionRegistryComponent::FindByMission(uint64_t missionId) const {
  for (MissionPanelEntry* entry : panelEntries_) {
    if (entry->GetMissionId() == missionId) return entry;
  }
  return nullptr;
}

MissionPanelListing MissionRegistryComponent::AddPanelEntry(MissionPanelEntry* entry) {
  MissionPanelListing listing;
  // Checked before the entry is added, since afterwards it would find itself. A second entry for
  // the same mission is still listed; the caller is only told.
  listing.alreadyListed = FindByMission(entry->GetMissionId()) != nullptr;
  panelEntries_.push_back(entry);
  // The counter only moves forward, so removing an entry does not free its serial for the next
  // one.
  listing.serial = nextEntrySerial_++;
  return listing;
}

void MissionRegistryComponent::RemovePanelEntry(MissionPanelEntry* entry) {
  const auto found = std::find(panelEntries_.begin(), panelEntries_.end(), entry);
  // Erased in place rather than swapped with the last, because GetPanelEntryInfo addresses entries
  // by position and the rest must keep their order.
  if (found != panelEntries_.end()) panelEntries_.erase(found);
}

void MissionRegistryComponent::GetPanelEntryInfo(uint32_t index, MissionPanelInfo& out) const {
  // An index past the end leaves out as the caller passed it.
  if (index < panelEntries_.size()) panelEntries_[index]->FillInfo(out);
}

MissionSidePanelLookup MissionRegistryComponent::GetPanelEntryDetails(uint64_t serial) {
  MissionSidePanelLookup lookup;
  MissionPanelEntry* entry = FindBySerial(serial);
  if (entry == nullptr) return lookup;
  lookup.panel = entry->BuildSidePanel();
  lookup.valid = true;
  // Reading the details counts as having seen the entry, so its changed mark is cleared. An
  // unknown serial returned earlier, with valid left unset.
  entry->SetChanged(false);
  return lookup;
}

void MissionRegistryComponent::AbandonMission(uint64_t serial) {
  MissionPanelEntry* entry = FindBySerial(serial);
  if (entry == nullptr) return;
  if (telemetry_ != nullptr) telemetry_->PostEventCode(kAbandonEvent, MissionAbandonData("player", serial));
  // The entry is not taken off the panel here; that happens only through RemovePanelEntry.
  entry->NotifyProgress();
}

void MissionRegistryComponent::AbandonMissionByCargo(uint64_t missionId) {
  // Posted whether or not the mission has a panel entry, unlike AbandonMission, which posts
  // nothing for an unknown serial.
  if (telemetry_ != nullptr) telemetry_->PostEventCode(kAbandonEvent, MissionAbandonData("cargo", missionId));
  if (MissionPanelEntry* entry = FindByMission(missionId)) entry->NotifyProgress();
}

oStringA MissionRegistryComponent::GetPanelEntryTitle(uint64_t missionId) const {
  const MissionPanelEntry* entry = FindByMission(missionId);
  return entry != nullptr ? entry->GetTitleToken() : oStringA();
}

std::vector<uint64_t> MissionRegistryComponent::GetMissionIdsNaming(const oStringA& name) const {
  std::vector<uint64_t> ids;
  for (const MissionPanelEntry* entry : panelEntries_) {
    // Ids follow panel order, and a mission listed by two matching entries appears twice.
    if (entry->MentionsName(name)) ids.push_back(entry->GetMissionId());
  }
  return ids;
}

// --- Mission objects and progress -----------------------------------------------------

std::vector<oStringA> MissionRegistryComponent::GetMissionObjectNames() const {
  return DistinctNamesOf(missionObjects_);
}

std::vector<oStringA> MissionRegistryComponent::GetMissionObjectNamesFor(uint64_t missionId) const {
  const MissionProgressEntry* entry = FindProgress(missionId);
  return entry != nullptr ? DistinctNamesOf(entry->listeners) : std::vector<oStringA>();
}

// The object goes into two lists: missionObjects_ holds it until it unregisters, while
// newMissionObjects_ holds it only until the next frame pass sends its query.
void MissionRegistryComponent::RegisterMissionObject(IMissionObject* object) {
  missionObjects_.push_back(object);
  newMissionObjects_.push_back(object);
}

void MissionRegistryComponent::UnregisterMissionObject(IMissionObject* object) {
  RemoveSwappingLast(missionObjects_, object);
  RemoveSwappingLast(newMissionObjects_, object);
  // An object that goes while its query is out gets no specs.
  RemoveSwappingLast(awaitingSpecs_, object);
}

// The pointer must not be kept across calls that add or remove listeners: adding may move the
// entries, and removing a last listener swaps another entry into its place. Callers look the
// mission up again after callbacks.
MissionProgressEntry* MissionRegistryComponent::FindProgress(uint64_t missionId) {
  for (MissionProgressEntry& entry : progress_) {
    if (entry.missionId == missionId) return &entry;
  }
  return nullptr;
}

const MissionProgressEntry* MissionRegistryComponent::FindProgress(uint64_t missionId) const {
  return const_cast<MissionRegistryComponent*>(this)->FindProgress(missionId);
}

// The first listener creates the mission's entry. Listeners are not checked for duplicates, so an
// object added twice has to be removed twice.
void MissionRegistryComponent::AddMissionListener(IMissionObject* object, uint64_t missionId) {
  MissionProgressEntry* entry = FindProgress(missionId);
  if (entry == nullptr) {
    progress_.emplace_back();
    entry = &progress_.back();
    entry->missionId = missionId;
  }
  entry->listeners.push_back(object);
}

void MissionRegistryComponent::RemoveMissionListener(IMissionObject* object, uint64_t missionId) {
  MissionProgressEntry* entry = FindProgress(missionId);
  if (entry == nullptr) return;
  RemoveSwappingLast(entry->listeners, object);
  if (!entry->listeners.empty()) return;
  // The last listener takes the entry with it (and its request).
  if (entry != &progress_.back()) std::swap(*entry, progress_.back());
  // With entries for missions 7, 8 and 9, the last listener of 7 leaving gives 9, 8. Reports still
  // queued in the removed entry are never sent.
  progress_.pop_back();
}

// The report is only queued; ProcessMissionUpdates or FinishCurrentUpdate sends it when no other
// report of the mission is out. Without a progress entry, meaning no listeners, it is dropped.
void MissionRegistryComponent::QueueMissionUpdate(uint64_t missionId, MissionProgressionElement* element) {
  if (MissionProgressEntry* entry = FindProgress(missionId)) entry->queuedElements.push_back(element);
}

void MissionRegistryComponent::WithdrawMissionUpdate(uint64_t missionId, MissionProgressionElement* element) {
  MissionProgressEntry* entry = FindProgress(missionId);
  if (entry == nullptr) return;
  if (RemoveSwappingLast(entry->sentElements, element)) {
    // The request itself stays out. Its answer is still applied to the mission, but there is no
    // element left to tell.
    if (entry->currentElement == element) entry->currentElement = nullptr;
    return;
  }
  const auto queued = std::find(entry->queuedElements.begin(), entry->queuedElements.end(), element);
  // Erased in place, because the queue is sent from the front and the remaining reports must keep
  // their order.
  if (queued != entry->queuedElements.end()) entry->queuedElements.erase(queued);
}

// The caller makes sure that no request is out for the mission, since the new one replaces
// currentRequest. The entry owns the request; the queue gets only a plain pointer to it.
void MissionRegistryComponent::SendMissionUpdate(uint64_t missionId, MissionProgressEntry& entry,
                                                 MissionProgressionElement* element) {
  entry.sentElements.push_back(element);
  entry.currentElement = element;
  // The wait for an answer counts from this request's send.
  entry.waitTime = 0.0f;
  entry.currentRequest = std::make_unique<MissionUpdateRequest>(this, missionId, element->Common());
  requestQueue_.Add(entry.currentRequest.get());
}

// --- The exchange ---------------------------------------------------------------------

void MissionRegistryComponent::ProcessNewMissionObjects() {
  for (IMissionObject* object : newMissionObjects_) {
    objectQueries_.push_back(std::make_unique<MissionObjectQueryRequest>(this, object->GetName()));
    requestQueue_.Add(objectQueries_.back().get());
    // The query knows only the name, so the object waits here to be matched with the answer.
    awaitingSpecs_.push_back(object);
  }
  // Cleared so that each registration causes one query.
  newMissionObjects_.clear();

  // The unanswered queries stay in front, in their order.
  std::vector<std::unique_ptr<MissionObjectQueryRequest>> open;
  std::vector<std::unique_ptr<MissionObjectQueryRequest>> finished;
  for (std::unique_ptr<MissionObjectQueryRequest>& query : objectQueries_) {
    const std::shared_ptr<MissionObjectQueryResult>& result = query->Result();
    if (result == nullptr || result->state == MissionObjectQueryResult::kPending) {
      open.push_back(std::move(query));
    } else {
      finished.push_back(std::move(query));
    }
  }
  // The open queries are put back before any object is called, so the calls below work from a list
  // of their own.
  objectQueries_ = std::move(open);

  for (std::unique_ptr<MissionObjectQueryRequest>& query : finished) {
    // The query is destroyed when this method returns, so a queue that still holds its pointer has
    // to let go first.
    if (query->Queue() != nullptr) query->Queue()->Remove(query.get());
    const std::shared_ptr<MissionObjectQueryResult>& result = query->Result();
    // A failed query changes nothing: the object's own wait runs out.
    if (result->state != MissionObjectQueryResult::kAnswered) continue;
    // Two waiting objects with the same name have a query each. The first answer goes to the first
    // of them found, which then leaves the list, so the second answer reaches the other.
    const auto awaiting =
        std::find_if(awaitingSpecs_.begin(), awaitingSpecs_.end(),
                     [&query](const IMissionObject* object) { return object->GetName() == query->Name(); });
    // The object unregistered while its query was out, so the answer is dropped.
    if (awaiting == awaitingSpecs_.end()) continue;
    IMissionObject* object = *awaiting;
    std::vector<MissionSpecSet> sets;
    for (MissionSpecsForObject& mission : result->TakeSpecs()) {
      MissionSpecSet set;
      set.missionId = mission.missionId;
      set.specs = std::move(mission.specs);
      // The listener is added before its registration is made, so the progress entry already
      // exists when the object receives its specs and may queue reports.
      AddMissionListener(object, mission.missionId);
      set.registration = MissionListenerRegistration(this, object, mission.missionId);
      sets.push_back(std::move(set));
    }
    object->SetMissionSpecs(sets);
    // Removed by value, because the call above may have changed the list and made the iterator
    // invalid.
    RemoveSwappingLast(awaitingSpecs_, object);
  }
}

void MissionRegistryComponent::ProcessListRequest() {
  // The listener may ask for the next list while it is told: only this
  // result is released.
  const std::shared_ptr<MissionListResult> result = pendingListRequest_;
  const auto release = [this, &result] {
    if (pendingListRequest_ == result) pendingListRequest_.reset();
  };
  if (result != nullptr) {
    switch (result->state) {
      case MissionListResult::kAnswered: {
        std::vector<MissionOffer> offers;
        // The offers are moved out of the result first, so the listener works on a list that a new
        // request cannot touch.
        offers.swap(result->missions);
        if (listListener_ != nullptr) listListener_->OnMissionList(offers);
        release();
        break;
      }
      case MissionListResult::kWithdrawn:
        release();
        break;
      case MissionListResult::kFailedToConnect:
        if (listListener_ != nullptr) listListener_->OnMissionListFailed();
        release();
        break;
      default:
        break;
    }
  }
  // If the listener asked for another list during the call, a new request is pending and its
  // listener is kept.
  if (pendingListRequest_ == nullptr) listListener_ = nullptr;
}

// --- List requests and accepts ------------------------------------------------------------

void MissionRegistryComponent::RequestMissionList(MissionListListener* listener, uint32_t a, uint32_t b, uint64_t c) {
  IMissionServerRequests* server = Server();
  pendingListRequest_ = server != nullptr ? server->CreateMissionListRequest(a, b, c) : nullptr;
  listListener_ = listener;
  ++listSerial_;
  ++listRequestsOutstanding_;
}

void MissionRegistryComponent::FinishListRequest(uint8_t serial) {
  --listRequestsOutstanding_;
  // Only the latest serial may drop the pending request. With serials 4 and 5 outstanding,
  // finishing 4 lowers the count from 2 to 1 and leaves request 5 alone; finishing 5 then clears
  // it.
  if (serial != listSerial_) return;
  pendingListRequest_.reset();
  listListener_ = nullptr;
}

void MissionRegistryComponent::AddPendingAccept(MissionAcceptListener* listener, const MissionItemRecord& mission) {
  MissionPendingAccept accept;
  accept.listener = listener;
  accept.request = std::make_unique<MissionAcceptRequest>(this, mission);
  const uint64_t now = serverTime_ != nullptr ? serverTime_->GetServerTime() : 0;
  // The deadline is an absolute server time: accepted at 1000 with a timeout of 30, it is 1030.
  // Without a server time the clock reads 0 both here and in ProcessPendingAccepts, so the accept
  // does not time out.
  accept.deadline = now + data_.missionTimeout;
  // Taken before the move, which empties accept.request. The request itself stays where it is when
  // pendingAccepts_ grows or reorders, so the queue's pointer remains good.
  MissionAcceptRequest* request = accept.request.get();
  pendingAccepts_.push_back(std::move(accept));
  requestQueue_.Add(request);
}

void MissionRegistryComponent::RemovePendingAccept(MissionAcceptListener* listener) {
  const auto found =
      std::find_if(pendingAccepts_.begin(), pendingAccepts_.end(),
                   [listener](const MissionPendingAccept& accept) { return accept.listener == listener; });
  if (found == pendingAccepts_.end()) return;
  if (found != pendingAccepts_.end() - 1) std::swap(*found, pendingAccepts_.back());
  // The request is destroyed with its accept. Accepts are found by listener, so their order does
  // not matter.
  pendingAccepts_.pop_back();
}

// --- The exchange's frame pass ----------------------------------------------------------

bool MissionRegistryComponent::UpdateRegistry(float dt) {
  const IMissionServerRequests* server = Server();
  // While the server is missing or not ready nothing is processed and reports gather no waiting
  // time. Accept deadlines, being absolute times, keep running.
  if (server == nullptr || !server->IsReady()) return false;
  ProcessNewMissionObjects();
  ProcessMissionUpdates(dt);
  ProcessListRequest();
  ProcessPendingAccepts();
  return false;
}

void MissionRegistryComponent::Disconnect(const char* reason, const char* name, uint32_t type) {
  // This only reports. The request or accept that caused it is left as it is, and the caller
  // decides what becomes of it.
  if (flow_ == nullptr) return;
  flow_->ReportDisconnect(oStringA((std::string(reason) + name).c_str()), type);
}

void MissionRegistryComponent::SendNextQueued(uint64_t missionId) {
  MissionProgressEntry* entry = FindProgress(missionId);
  // Holds each mission to one report at a time; the rest wait their turn in the order they were
  // queued.
  if (entry == nullptr || entry->currentRequest != nullptr || entry->queuedElements.empty()) return;
  MissionProgressionElement* element = entry->queuedElements.front();
  entry->queuedElements.erase(entry->queuedElements.begin());
  SendMissionUpdate(missionId, *entry, element);
}

void MissionRegistryComponent::FinishCurrentUpdate(uint64_t missionId) {
  MissionProgressEntry* entry = FindProgress(missionId);
  if (entry == nullptr) return;
  entry->currentElement = nullptr;
  // The request has to be cleared before SendNextQueued, which does nothing while one is set.
  entry->currentRequest.reset();
  SendNextQueued(missionId);
}

// The units stay in the hold but lose their mission id, secondary id and owner object, which makes
// them ordinary cargo. Units of other missions are returned unchanged.
void MissionRegistryComponent::ReleaseMissionCargo(uint64_t missionId) {
  const GameObjectHandle ship = players_ != nullptr ? players_->GetLocalShip() : GameObjectHandle();
  ICargoContainer* hold = ship.GetInterface<ICargoContainer>();
  if (hold == nullptr) return;
  hold->RewriteUnits([missionId](const CargoEntry& unit) {
    if (unit.line.missionId != missionId) return unit;
    CargoEntry ordinary = unit;
    ordinary.line.missionId = 0;
    ordinary.line.secondaryId = ~0ull;
    ordinary.ownerObject = GameObjectHandle();
    return ordinary;
  });
}

void MissionRegistryComponent::ApplyEffects(uint64_t missionId, const MissionProgressEffects& effects) {
  const GameObjectHandle ship = players_ != nullptr ? players_->GetLocalShip() : GameObjectHandle();
  if (effects.cargoChange != 0) {
    if (ICargoContainer* hold = ship.GetInterface<ICargoContainer>()) {
      // A negative change removes up to that many units; the negation of a
      // positive one, as an unsigned count, takes every matching unit.
      const uint32_t limit = 0u - static_cast<uint32_t>(effects.cargoChange);
      // A change of -3 gives a limit of 3; a change of 5 gives 4294967291, more than any real hold
      // would match.
      hold->RemoveUnitsWhere(MissionCargoPredicate(effects.commodity, effects.cargoMissionId), limit);
    }
  }
  // Comes after the removal above, since released units no longer carry the mission id the
  // predicate looks for.
  if ((effects.flags & MissionProgressEffects::kReleaseCargo) != 0) ReleaseMissionCargo(missionId);
  const GameObjectHandle character = players_ != nullptr ? players_->GetLocalCharacter() : GameObjectHandle();
  if (effects.creditChange != 0) {
    if (IMarketStats* wallet = character.GetInterface<IMarketStats>()) {
      wallet->ApplyCheckedBalance(effects.credits, effects.debt, effects.creditChange, false);
    }
  }
  // 0 and 0xFFFF both stand for no permit.
  const auto grants = [](uint16_t permit) { return permit != 0 && permit != 0xFFFFu; };
  if (grants(effects.systemPermit) || grants(effects.regionPermit)) {
    if (IPlayerCharacter* commander = character.GetInterface<IPlayerCharacter>()) {
      if (grants(effects.systemPermit)) commander->AddSystemPermit(effects.systemPermit);
      if (grants(effects.regionPermit)) commander->AddRegionPermit(effects.regionPermit);
    }
  }
}

// Works in three steps: every named listener gets its new elements, the reporting element is told
// of its success, and only then are the specs applied. Applying them can retire elements, so the
// reporter must be told while it is still in place.
void MissionRegistryComponent::ApplyUpdateAnswer(uint64_t missionId, const MissionUpdateResult& result) {
  MissionProgressEntry* entry = FindProgress(missionId);
  if (entry == nullptr) return;
  // A listener the answer does not name keeps the elements it has: empty
  // specs would retire them all.
  std::vector<std::pair<IMissionObject*, const MissionObjectSpecs*>> named;
  for (IMissionObject* listener : entry->listeners) {
    const oStringA name = listener->GetName();
    const MissionObjectSpecs* specs = FindSpecsFor(result.objectSpecs, name);
    if (specs != nullptr) {
      named.emplace_back(listener, specs);
      continue;
    }
    // Logged once per mission, however many listeners or later answers leave a name out.
    if (std::find(unnamedListenerLogged_.begin(), unnamedListenerLogged_.end(), missionId) ==
        unnamedListenerLogged_.end()) {
      unnamedListenerLogged_.push_back(missionId);
      ObjectLogFormat(0, "mission %" PRIu64 ": the update answer does not name '%s'; it keeps its elements", missionId,
                      name.Text());
    }
  }
  for (const auto& [listener, specs] : named) listener->AddMissionElements(missionId, specs->specs);
  // The listeners just called may have changed the progress entries, so the earlier pointer is not
  // trusted.
  entry = FindProgress(missionId);
  if (entry != nullptr && entry->currentElement != nullptr) {
    MissionProgressionElement* element = entry->currentElement;
    element->EraseOldestNote();
    element->OnProgressAccepted(nullptr);
  }
  for (const auto& [listener, specs] : named) listener->ApplyMissionSpecs(missionId, specs->specs);
}

// Moves each mission one step: an idle one sends its next queued report, a waiting one adds dt to
// its wait, and an answered one applies the result. Missions that are over are collected and ended
// after the loop.
void MissionRegistryComponent::ProcessMissionUpdates(float dt) {
  bool answered = false;
  std::vector<uint64_t> ended;
  // Callbacks may queue, withdraw and send reports, so each entry is found
  // again by its mission after them.
  std::vector<uint64_t> missions;
  missions.reserve(progress_.size());
  for (const MissionProgressEntry& entry : progress_) missions.push_back(entry.missionId);

  for (const uint64_t missionId : missions) {
    MissionProgressEntry* entry = FindProgress(missionId);
    if (entry == nullptr) continue;
    if (entry->currentRequest == nullptr) {
      SendNextQueued(missionId);
      continue;
    }
    // A copy of the shared pointer, so the result outlives the request, which FinishCurrentUpdate
    // destroys.
    const std::shared_ptr<MissionUpdateResult> result = entry->currentRequest->Result();
    const char* name = entry->currentElement != nullptr ? entry->currentElement->GetTypeName() : "(elementShutdown)";
    // Copied now, because the rejected element may withdraw itself before the name is reported.
    const std::string typeName(name);
    if (result == nullptr || result->state == MissionUpdateResult::kPending) {
      entry->waitTime += dt;
      // With a timeout of 30, a wait of exactly 30 seconds still passes and anything beyond it is
      // reported. The request stays out, so a late answer is still taken.
      if (entry->waitTime > static_cast<float>(data_.missionTimeout)) {
        Disconnect("MissionUpdateTimeout-", typeName.c_str(), 7);
      }
      continue;
    }
    if (result->state == MissionUpdateResult::kAnswered) {
      answered = true;
      ApplyEffects(missionId, result->effects);
      if (!result->final) {
        ApplyUpdateAnswer(missionId, *result);
        FinishCurrentUpdate(missionId);
        continue;
      }
      entry = FindProgress(missionId);
      if (entry != nullptr && entry->currentElement != nullptr) {
        MissionProgressionElement* element = entry->currentElement;
        element->EraseOldestNote();
        // Only a final answer hands over the reply texts; ApplyUpdateAnswer passes null.
        element->OnProgressAccepted(&result->replyTexts);
      }
      // No further report is sent for a finished mission; what is still queued goes with its
      // entry.
      ended.push_back(missionId);
      continue;
    }
    // Failed to connect or refused.
    bool handled = false;
    if (MissionProgressionElement* element = entry->currentElement) {
      element->EraseOldestNote();
      handled = element->OnProgressRejected();
    }
    // An element that deals with the rejection keeps the mission going, and the next report is
    // sent. If it does not, or was withdrawn meanwhile, the failure is reported and the mission
    // ends.
    if (handled) {
      FinishCurrentUpdate(missionId);
      continue;
    }
    Disconnect("MissionUpdateFail-", typeName.c_str(), 6);
    ended.push_back(missionId);
  }

  for (const uint64_t missionId : ended) {
    const MissionProgressEntry* entry = FindProgress(missionId);
    if (entry != nullptr) {
      // Each call takes its listener out (the last the entry): a copy.
      const std::vector<IMissionObject*> listeners = entry->listeners;
      for (IMissionObject* listener : listeners) listener->EndMission(missionId);
    }
    // Done even when the entry is already gone, so no units stay bound to an ended mission.
    ReleaseMissionCargo(missionId);
  }

  // Asked for once per pass, however many reports were answered.
  if (answered && players_ != nullptr) {
    if (IReputation* reputation = players_->GetLocalCharacter().GetInterface<IReputation>()) {
      reputation->RequestReputation();
    }
  }
}

void MissionRegistryComponent::ProcessPendingAccepts() {
  // Listeners remove their accepts while they are told: each accept is
  // found again by its listener.
  std::vector<MissionAcceptListener*> listeners;
  listeners.reserve(pendingAccepts_.size());
  for (const MissionPendingAccept& accept : pendingAccepts_) listeners.push_back(accept.listener);
  for (MissionAcceptListener* listener : listeners) {
    const auto found =
        std::find_if(pendingAccepts_.begin(), pendingAccepts_.end(),
                     [listener](const MissionPendingAccept& accept) { return accept.listener == listener; });
    // An earlier listener's callback may have removed this accept.
    if (found == pendingAccepts_.end()) continue;
    const std::shared_ptr<MissionAcceptResult> result = found->request->Result();
    if (result == nullptr || result->state == MissionAcceptResult::kPending) {
      const uint64_t now = serverTime_ != nullptr ? serverTime_->GetServerTime() : 0;
      // With a deadline of 1030, the accept still waits at 1030 and is reported from 1031 on.
      if (now > found->deadline) Disconnect("MissionAcceptTimeout", "", 7);
      continue;
    }
    if (result->state != MissionAcceptResult::kAnswered || !result->accepted) {
      // Nothing is erased here. An accept leaves only through RemovePendingAccept, so a listener
      // that kept it would be told again on the next pass.
      listener->OnMissionAcceptFailed();
      continue;
    }
    if (!result->objectSpecs.empty()) {
      // Objects may register while they take the mission: a copy.
      const std::vector<IMissionObject*> objects = missionObjects_;
      for (IMissionObject* object : objects) {
        // Inactive objects do not take the mission, even when the answer names them.
        if (!object->IsActive()) continue;
        const MissionObjectSpecs* specs = FindSpecsFor(result->objectSpecs, object->GetName());
        if (specs == nullptr) continue;
        AddMissionListener(object, result->missionId);
        object->AddMission(result->missionId, specs->specs,
                           MissionListenerRegistration(this, object, result->missionId));
      }
    }
    if (!result->text.IsEmpty() && result->cargoCount != 0 && items_ != nullptr) {
      const ItemHandle item = items_->FindItemByName(result->text);
      const GameObjectHandle ship = players_ != nullptr ? players_->GetLocalShip() : GameObjectHandle();
      if (ICargoContainer* hold = ship.GetInterface<ICargoContainer>()) {
        CargoReservation reservation;
        // The units are added under the mission id, which ReleaseMissionCargo and
        // MissionCargoPredicate match later.
        hold->AddMissionUnits(item, result->cargoCount, 0, false, result->missionId, reservation);
        if (reservation.valid) reservation.Release();
      }
    }
    // Told last, once the objects have the mission and the cargo step is over. A missing item
    // database or hold does not turn the accept into a failure.
    listener->OnMissionAccepted();
  }
}
