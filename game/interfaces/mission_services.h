// The interfaces around a mission's progression elements: the mission
// registry that sends their reports to the server and lists the player's
// missions, a listed mission's panel entry, the hand-in offers a station
// shows with the station interaction that hands a mission in, and the
// player event overrides a mission supplies. The missions subsystem
// (game/missions/) implements the registry, the entries and the offers;
// the stations implement the hand-in points and interactions, the player
// event code the override service.
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/replication/server_admin_records.h"
#include "game/interfaces/mission_records.h"
#include "src/core/text/string.h"

class MissionProgressionElement;
class MissionPanelEntry;
class IMissionObject;
class IMissionRegistry;

// An object's place among the listeners of one mission while it is active;
// releasing an active registration removes the listener from the registry.
// Registrations are moved, never copied: a move hands over the place and
// leaves the source inactive.
class MissionListenerRegistration {
 public:
  MissionListenerRegistration() = default;
  // Active: the registry has just added the object as the mission's
  // listener.
  MissionListenerRegistration(IMissionRegistry* registry, IMissionObject* object, uint64_t missionId);
  MissionListenerRegistration(MissionListenerRegistration&& other) noexcept;
  MissionListenerRegistration& operator=(MissionListenerRegistration&& other) noexcept;
  MissionListenerRegistration(const MissionListenerRegistration&) = delete;
  MissionListenerRegistration& operator=(const MissionListenerRegistration&) = delete;
  ~MissionListenerRegistration() { Release(); }

  void Release();
  bool IsActive() const { return active_; }
  uint64_t MissionId() const { return missionId_; }

 private:
  IMissionRegistry* registry_ = nullptr;
  IMissionObject* object_ = nullptr;
  uint64_t missionId_ = 0;
  bool active_ = false;
};

// One mission's element specs for an object, with the object's place among
// the mission's listeners.
struct MissionSpecSet {
  uint64_t missionId = 0;
  std::vector<ListedItemRecord> specs;
  MissionListenerRegistration registration;
};

// A ship, capital ship or station that takes part in missions under its
// server name; the registry passes it the server's element specs.
class IMissionObject {
 public:
  static constexpr const char* kInterfaceName = "IMissionObject";
  virtual oStringA GetName() const = 0;
  // True until the object shuts down.
  virtual bool IsActive() const = 0;
  // The first specs of every mission that involves the object.
  virtual void SetMissionSpecs(std::vector<MissionSpecSet>& sets) = 0;
  virtual void AddMission(uint64_t missionId, const std::vector<ListedItemRecord>& specs,
                          MissionListenerRegistration registration) = 0;
  // New elements of a mission the object holds (nothing once shut down).
  virtual void AddMissionElements(uint64_t missionId, const std::vector<ListedItemRecord>& specs) = 0;
  // The mission's current specs: elements not among them retire.
  virtual void ApplyMissionSpecs(uint64_t missionId, const std::vector<ListedItemRecord>& specs) = 0;
  virtual void EndMission(uint64_t missionId) = 0;

 protected:
  ~IMissionObject() = default;
};

// Told when an accept is answered (or fails), every frame until the
// listener withdraws the accept.
class MissionAcceptListener {
 public:
  virtual void OnMissionAccepted() = 0;
  virtual void OnMissionAcceptFailed() = 0;

 protected:
  ~MissionAcceptListener() = default;
};

// Told the answer to a mission list request.
class MissionListListener {
 public:
  virtual void OnMissionList(const std::vector<MissionOffer>& offers) = 0;
  virtual void OnMissionListFailed() = 0;

 protected:
  ~MissionListListener() = default;
};

// Set when the server's web database may be told that the missions are
// stable.
class IWebDatabaseStableFlag {
 public:
  static constexpr const char* kInterfaceName = "IWebDatabaseStableFlag";
  virtual void SetFlag(bool flag) = 0;
  virtual bool IsFlagged() const = 0;

 protected:
  ~IWebDatabaseStableFlag() = default;
};

// A mission text parameter as shown: its name, its display token and
// whether the player meets the requirement it expresses.
struct MissionTextEntry {
  oStringA name;
  oStringA text;
  bool satisfied = true;
};

// A listed mission as the missions tab lists it.
struct MissionPanelInfo {
  static constexpr uint32_t kRunning = 0;
  static constexpr uint32_t kFailed = 1;
  uint64_t serial = 0;
  oStringA titleToken;
  oStringA timeText;
  uint32_t state = kRunning;
  bool changed = false;
};

// A listed mission's details as the side panel shows them.
struct MissionSidePanel {
  oStringA headerToken;
  oStringA timeText;
  std::vector<MissionTextEntry> entries;
  oStringA footerToken;
  uint32_t failed = 0;
};

// What GetPanelEntryDetails answers: valid only when an entry of that
// serial is listed.
struct MissionSidePanelLookup {
  bool valid = false;
  MissionSidePanel panel;
};

// What the registry answers when a panel entry is added: the entry's serial
// and whether an entry of the same mission was already listed.
struct MissionPanelListing {
  uint64_t serial = 0;
  bool alreadyListed = false;
};

class IMissionRegistry {
 public:
  static constexpr const char* kInterfaceName = "IMissionRegistry";
  // The element's report joins the mission's queue of progression updates.
  virtual void QueueMissionUpdate(uint64_t missionId, MissionProgressionElement* element) = 0;
  // Withdraws one report of the element from the mission's in-flight slot
  // or queue.
  virtual void WithdrawMissionUpdate(uint64_t missionId, MissionProgressionElement* element) = 0;
  // Appends the entry to the missions list (also when its mission is
  // listed already) with the next serial.
  virtual MissionPanelListing AddPanelEntry(MissionPanelEntry* entry) = 0;
  // Removes the entry's first occurrence.
  virtual void RemovePanelEntry(MissionPanelEntry* entry) = 0;
  virtual uint32_t GetPanelEntryCount() const = 0;
  // The list line of the entry at that index (nothing past the end).
  virtual void GetPanelEntryInfo(uint32_t index, MissionPanelInfo& out) const {
    (void)index;
    (void)out;
  }
  // The side panel of the first entry of that serial, whose changed mark
  // then clears; not valid when none is listed.
  virtual MissionSidePanelLookup GetPanelEntryDetails(uint64_t serial) {
    (void)serial;
    return MissionSidePanelLookup();
  }
  // The player gives up the listed mission of that serial.
  virtual void AbandonMission(uint64_t serial) = 0;
  // The mission's cargo is gone: the mission is given up.
  virtual void AbandonMissionByCargo(uint64_t missionId) = 0;
  // The title token of the first listed entry of the mission; empty when
  // none.
  virtual oStringA GetPanelEntryTitle(uint64_t missionId) const = 0;
  // The missions of the listed entries that name this text, in list order.
  virtual std::vector<uint64_t> GetMissionIdsNaming(const oStringA& name) const = 0;
  // The names of all registered mission objects, each distinct name once.
  virtual std::vector<oStringA> GetMissionObjectNames() const = 0;
  // The same over the mission's listening objects.
  virtual std::vector<oStringA> GetMissionObjectNamesFor(uint64_t missionId) const = 0;
  // Asks the server for a mission list (a, b and c pass through); the
  // listener of the latest request is told.
  virtual void RequestMissionList(MissionListListener* listener, uint32_t a, uint32_t b, uint64_t c) = 0;
  // The serial of the latest list request (what FinishListRequest takes;
  // each request counts one on).
  virtual uint8_t ListSerial() const { return 0; }
  // The list request of that serial is done with (every request is
  // finished once, also one a later request replaced).
  virtual void FinishListRequest(uint8_t serial) = 0;
  // Accepts the mission (its common spec part) for the listener.
  virtual void AddPendingAccept(MissionAcceptListener* listener, const MissionItemRecord& mission) = 0;
  virtual void RemovePendingAccept(MissionAcceptListener* listener) = 0;
  // Mission objects register under their names; the registry asks the
  // server for the specs of each newly registered one.
  virtual void RegisterMissionObject(IMissionObject* object) = 0;
  virtual void UnregisterMissionObject(IMissionObject* object) = 0;
  // The object listens to the mission's answers (a mission's entry is made
  // with its first listener and goes with its last).
  virtual void AddMissionListener(IMissionObject* object, uint64_t missionId) = 0;
  virtual void RemoveMissionListener(IMissionObject* object, uint64_t missionId) = 0;

 protected:
  ~IMissionRegistry() = default;
};

// One mission in the player's missions list: a running or a failed mission.
class MissionPanelEntry {
 public:
  virtual uint64_t GetPanelSerial() const = 0;
  // "$" + the mission's key parts + ";".
  virtual oStringA GetTitleToken() const = 0;
  virtual uint64_t GetMissionId() const = 0;
  // Reports to the server (the player gives the mission up).
  virtual void NotifyProgress() = 0;
  // True when the entry names exactly this text.
  virtual bool MentionsName(const oStringA& name) const = 0;
  // Set while the mission was listed already when the entry was added,
  // until the player opens the entry's details.
  virtual bool IsChanged() const = 0;
  virtual void SetChanged(bool changed) = 0;
  // The list line: serial, title, time left, running or failed, changed.
  virtual void FillInfo(MissionPanelInfo& out) const { (void)out; }
  virtual MissionSidePanel BuildSidePanel() const { return MissionSidePanel(); }

 protected:
  ~MissionPanelEntry() = default;
};

class IMissionHandInOffer;

// The station interaction that hands a mission in and waits for the
// server's verdict: accepted with the final answer's reply entries (null
// for none), or refused.
class IMissionHandInInteraction {
 public:
  virtual void SetHandInResult(IMissionHandInOffer* offer, bool accepted,
                               const std::vector<MissionReplyEntry>* reply) = 0;

 protected:
  ~IMissionHandInInteraction() = default;
};

// A mission that can be handed in where it is offered; the station's mission
// screens read its values, which the server gave and the client carries
// unchanged.
class IMissionHandInOffer {
 public:
  static constexpr const char* kInterfaceName = "IMissionHandInOffer";
  // Reports the hand-in (while the mission is live) and makes the
  // interaction the one waiting for the verdict (the latest call wins).
  virtual void HandIn(IMissionHandInInteraction* interaction) = 0;
  // The interaction goes before the verdict: it is not told.
  virtual void WithdrawHandIn(IMissionHandInInteraction* interaction) { (void)interaction; }
  virtual uint8_t KindByte() const = 0;
  virtual const oStringA& Text1() const = 0;
  virtual const oStringA& Text2() const = 0;
  virtual const oStringA& Text3() const = 0;
  virtual const oStringA& Text4() const = 0;
  virtual const oStringA& Text5() const = 0;
  virtual uint64_t Value1() const = 0;
  virtual uint64_t Value2() const = 0;
  virtual bool Flag() const = 0;
  virtual const std::vector<MissionTextParameter>& TextParams() const = 0;
  virtual uint64_t Value3() const = 0;

 protected:
  ~IMissionHandInOffer() = default;
};

// Told when a station's hand-in offers change.
class IStationMissionsListener {
 public:
  static constexpr uint32_t kAdded = 0;
  static constexpr uint32_t kRemoved = 1;
  virtual void OnEntriesChanged(uint32_t kind) = 0;

 protected:
  ~IStationMissionsListener() = default;
};

// A station's missions as its mission screens see them: the hand-in offers
// made there, the station's mission list from the mission service and the
// answer to one accept sent on the station's behalf.
class IStationMissions {
 public:
  static constexpr const char* kInterfaceName = "IStationMissions";
  // Appends the offer (also when it is there already); listeners are told
  // kAdded.
  virtual void AddHandInOffer(IMissionHandInOffer* offer) = 0;
  // Removes the offer's first occurrence (nothing when absent); listeners
  // are told kRemoved either way.
  virtual void RemoveHandInOffer(IMissionHandInOffer* offer) = 0;
  virtual std::vector<IMissionHandInOffer*> GetHandInOffers() const { return {}; }
  // The list the mission service answered last (empty before).
  virtual const std::vector<MissionOffer>& GetMissionList() const {
    static const std::vector<MissionOffer> kNone;
    return kNone;
  }
  // A list came since the latest RequestMissionList.
  virtual bool HasMissionList() const { return false; }
  // Asks the mission service for the station's list (once the station is
  // ready); an earlier request still out is withdrawn.
  virtual void RequestMissionList() {}
  // Sends the accept to the mission service; an earlier one still out is
  // withdrawn.
  virtual void SendRequest(const MissionItemRecord& record) { (void)record; }
  // An accept is out.
  virtual bool IsRequestPending() const { return false; }
  // The latest answered accept was granted.
  virtual bool WasRequestGranted() const { return false; }
  virtual void AddListener(IStationMissionsListener* listener) { (void)listener; }
  // Removes the listener's first occurrence.
  virtual void RemoveListener(IStationMissionsListener* listener) { (void)listener; }

 protected:
  ~IStationMissions() = default;
};

// What FindOverride answers: the value, a copy of the entry's items and the
// supplier's tag; value 0 and no items when no entry matches.
struct MissionOverrideLookup {
  uint32_t value = 0;
  std::vector<MissionOverrideItem> items;
  uint64_t tag = 0;
};

// A supplier of named values for player events.
class IPlayerEventOverrideSource {
 public:
  // Sets values[name] = value for every entry in order (a later entry of
  // the same name wins).
  virtual void FillOverrideValues(std::unordered_map<std::string, uint32_t>& values) const = 0;
  // The first entry whose name equals the text ignoring case.
  virtual MissionOverrideLookup FindOverride(const oStringA& name) const = 0;

 protected:
  ~IPlayerEventOverrideSource() = default;
};

class IPlayerEventOverrides {
 public:
  static constexpr const char* kInterfaceName = "IPlayerEventOverrides";
  virtual void AddOverrideSource(IPlayerEventOverrideSource* source) = 0;
  virtual void RemoveOverrideSource(IPlayerEventOverrideSource* source) = 0;

 protected:
  ~IPlayerEventOverrides() = default;
};
