// MissionRegistryComponent (class key 0x1A1385A2): the client's mission
// bookkeeping, found by every mission object and element below it as
// IMissionRegistry. It keeps the player's mission panel entries, the
// registered mission objects, one progress entry per mission that has
// listening objects (its reports go to the server one at a time), the
// pending accepts with their deadlines, the pending mission list request
// and the request queue through which every mission request goes to the
// server admin, one kind at a time.
//
// The operations on a mission's progress entry do nothing for a mission
// that has none.
//
// Prototype data: MissionRegistryData. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/mission_requests.h"
#include "game/interfaces/mission_services.h"
#include "game/missions/mission_element.h"
#include "game/missions/mission_request_queue.h"
#include "src/core/app/subscriber_hub.h"

class IItemDatabase;
class IMainGameFlow;
class IPlayerService;
namespace oWeb {
class IServerTime;
class ITelemetry;
}  // namespace oWeb

struct MissionRegistryData {
  // Seconds allowed for an accept answer (added to the server clock) and
  // for a progression answer.
  uint32_t missionTimeout = 0;
};

// Accepts a mission: sends its common spec part with the names of all
// registered mission objects.
class MissionAcceptRequest final : public MissionRequest {
 public:
  MissionAcceptRequest(IMissionRegistry* registry, IMissionServerRequests* server, const MissionItemRecord& mission)
      : registry_(registry), server_(server), mission_(mission) {}
  uint8_t GetKind() const override { return kAccept; }
  void Send() override;
  const std::shared_ptr<MissionAcceptResult>& Result() const { return result_; }

 private:
  IMissionRegistry* registry_;
  IMissionServerRequests* server_;
  MissionItemRecord mission_;
  std::shared_ptr<MissionAcceptResult> result_;
};

// Asks for the element specs of one mission object.
class MissionObjectQueryRequest final : public MissionRequest {
 public:
  MissionObjectQueryRequest(IMissionServerRequests* server, const oStringA& name) : server_(server), name_(name) {}
  uint8_t GetKind() const override { return kObjectQuery; }
  void Send() override;
  const oStringA& Name() const { return name_; }
  const std::shared_ptr<MissionObjectQueryResult>& Result() const { return result_; }

 private:
  IMissionServerRequests* server_;
  oStringA name_;
  std::shared_ptr<MissionObjectQueryResult> result_;
};

// Reports one met condition of a mission: the element's common spec part
// with the names of the mission's listening objects.
class MissionUpdateRequest final : public MissionRequest {
 public:
  MissionUpdateRequest(IMissionRegistry* registry, IMissionServerRequests* server, uint64_t missionId,
                       const MissionSpecCommon& element)
      : registry_(registry), server_(server), missionId_(missionId), element_(element) {}
  uint8_t GetKind() const override { return kUpdate; }
  void Send() override;
  const std::shared_ptr<MissionUpdateResult>& Result() const { return result_; }

 private:
  IMissionRegistry* registry_;
  IMissionServerRequests* server_;
  uint64_t missionId_;
  MissionSpecCommon element_;
  std::shared_ptr<MissionUpdateResult> result_;
};

// One mission's listening objects and its reports.
struct MissionProgressEntry {
  uint64_t missionId = 0;
  std::vector<IMissionObject*> listeners;
  MissionProgressionElement* currentElement = nullptr;
  std::vector<MissionProgressionElement*> queuedElements;
  std::vector<MissionProgressionElement*> sentElements;
  std::unique_ptr<MissionUpdateRequest> currentRequest;
  // The wait for the current request's answer.
  float waitTime = 0.0f;
};

struct MissionPendingAccept {
  MissionAcceptListener* listener = nullptr;
  std::unique_ptr<MissionAcceptRequest> request;
  uint64_t deadline = 0;
};

class MissionRegistryComponent final : public ComponentBase, public IMissionRegistry {
 public:
  static constexpr const char* kClassName = "MissionRegistryComponent";
  static constexpr uint32_t kClassKey = 0x1A1385A2u;
  static constexpr uint32_t kPoolElements = 4;
  // The telemetry event of a given-up mission.
  static constexpr uint32_t kAbandonEvent = 0xA4CB524Fu;

  MissionRegistryComponent(GameObject* owner, const void* data);
  ~MissionRegistryComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  // Shutting down: the list request goes.
  void OnDeactivated() override;
  // Ready once the server admin can be had (or the game is offline).
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Ready once every mission object, accept and list request is gone; then
  // flushes the queue.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IMissionRegistry.
  void QueueMissionUpdate(uint64_t missionId, MissionProgressionElement* element) override;
  void WithdrawMissionUpdate(uint64_t missionId, MissionProgressionElement* element) override;
  MissionPanelListing AddPanelEntry(MissionPanelEntry* entry) override;
  void RemovePanelEntry(MissionPanelEntry* entry) override;
  uint32_t GetPanelEntryCount() const override { return static_cast<uint32_t>(panelEntries_.size()); }
  void GetPanelEntryInfo(uint32_t index, MissionPanelInfo& out) const override;
  MissionSidePanelLookup GetPanelEntryDetails(uint64_t serial) override;
  void AbandonMission(uint64_t serial) override;
  void AbandonMissionByCargo(uint64_t missionId) override;
  oStringA GetPanelEntryTitle(uint64_t missionId) const override;
  std::vector<uint64_t> GetMissionIdsNaming(const oStringA& name) const override;
  std::vector<oStringA> GetMissionObjectNames() const override;
  std::vector<oStringA> GetMissionObjectNamesFor(uint64_t missionId) const override;
  void RequestMissionList(MissionListListener* listener, uint32_t a, uint32_t b, uint64_t c) override;
  void FinishListRequest(uint8_t serial) override;
  void AddPendingAccept(MissionAcceptListener* listener, const MissionItemRecord& mission) override;
  void RemovePendingAccept(MissionAcceptListener* listener) override;
  void RegisterMissionObject(IMissionObject* object) override;
  void UnregisterMissionObject(IMissionObject* object) override;
  void AddMissionListener(IMissionObject* object, uint64_t missionId) override;
  void RemoveMissionListener(IMissionObject* object, uint64_t missionId) override;

  // The exchange's steps. New mission objects: each gets its spec query;
  // the answered queries give their objects their specs (the first object
  // awaiting them under the query's exact name).
  void ProcessNewMissionObjects();
  // The pending list request's answer goes to its listener.
  void ProcessListRequest();
  // Each mission's report in flight: its answer applied (cargo, credits,
  // permits, new specs, the end of the mission) or its wait counted; the
  // next queued report goes once the mission has none in flight.
  void ProcessMissionUpdates(float dt);
  // Each pending accept: its answer given to its listener (with the
  // mission's objects and cargo on acceptance), or its deadline watched.
  void ProcessPendingAccepts();
  // The frame pass, once the server's register is ready: new objects,
  // updates, the list, the accepts. Stays subscribed (answers false).
  bool UpdateRegistry(float dt);

  // Sends the element's report: it becomes the entry's current element and
  // its request the entry's current request.
  void SendMissionUpdate(uint64_t missionId, MissionProgressEntry& entry, MissionProgressionElement* element);

  MissionProgressEntry* FindProgress(uint64_t missionId);
  const std::vector<MissionProgressEntry>& Progress() const { return progress_; }
  const std::vector<MissionPendingAccept>& PendingAccepts() const { return pendingAccepts_; }
  const std::shared_ptr<MissionListResult>& PendingListRequest() const { return pendingListRequest_; }
  MissionListListener* ListListener() const { return listListener_; }
  uint8_t ListSerial() const override { return listSerial_; }
  uint8_t ListRequestsOutstanding() const { return listRequestsOutstanding_; }
  const std::vector<IMissionObject*>& MissionObjects() const { return missionObjects_; }
  std::vector<IMissionObject*>& NewMissionObjects() { return newMissionObjects_; }
  MissionRequestQueue& RequestQueue() { return requestQueue_; }
  const std::vector<std::unique_ptr<MissionObjectQueryRequest>>& ObjectQueries() const { return objectQueries_; }
  const std::vector<IMissionObject*>& AwaitingSpecs() const { return awaitingSpecs_; }
  uint32_t MissionTimeout() const { return data_.missionTimeout; }
  bool HoldsServerAdmin() const { return serverAdmin_ != nullptr; }

  SubscriberSlot slot_;

 private:
  const MissionProgressEntry* FindProgress(uint64_t missionId) const;
  MissionPanelEntry* FindBySerial(uint64_t serial) const;
  MissionPanelEntry* FindByMission(uint64_t missionId) const;
  // The element's report is done with: the next queued report goes.
  void FinishCurrentUpdate(uint64_t missionId);
  void SendNextQueued(uint64_t missionId);
  void ApplyEffects(uint64_t missionId, const MissionProgressEffects& effects);
  // Every unit of the mission in the player's hold becomes ordinary cargo.
  void ReleaseMissionCargo(uint64_t missionId);
  void ApplyUpdateAnswer(uint64_t missionId, const MissionUpdateResult& result);
  void Disconnect(const char* reason, const char* name, uint32_t type);

  MissionRegistryData data_;
  IMissionServerRequests* server_ = nullptr;
  IMainGameFlow* flow_ = nullptr;
  oWeb::ITelemetry* telemetry_ = nullptr;
  oWeb::IServerTime* serverTime_ = nullptr;
  IWebDatabaseStableFlag* stableFlag_ = nullptr;
  IPlayerService* players_ = nullptr;
  IItemDatabase* items_ = nullptr;
  // Missions whose update answer left a listener unnamed (logged once).
  std::vector<uint64_t> unnamedListenerLogged_;
  std::shared_ptr<MissionListResult> pendingListRequest_;
  MissionListListener* listListener_ = nullptr;
  uint8_t listSerial_ = 0;
  uint8_t listRequestsOutstanding_ = 0;
  // Before the requests, which leave it when they go.
  MissionRequestQueue requestQueue_;
  std::vector<MissionPendingAccept> pendingAccepts_;
  std::vector<MissionProgressEntry> progress_;
  std::vector<IMissionObject*> missionObjects_;
  std::vector<IMissionObject*> newMissionObjects_;
  std::vector<std::unique_ptr<MissionObjectQueryRequest>> objectQueries_;
  std::vector<IMissionObject*> awaitingSpecs_;
  std::vector<MissionPanelEntry*> panelEntries_;
  uint64_t nextEntrySerial_ = 0;
  const void* serverAdmin_ = nullptr;
};
