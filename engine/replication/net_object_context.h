// oNetObjectContext (oNetObject::Context): the replication manager of one
// process. It owns the map from ObjectId to record, the records' advance
// list, the short-id manager and the id provider, the registered object
// factories, the object index pool, the sessions, a state per machine
// (its sessions, its machine value, the sender's factory indices) and, once
// a transport is attached, the replication letter kinds (8 to 29) and the
// "Object deaths" reporter.
//
// Without a transport the context is the local half: no other machine
// exists and every machine handle is empty, which stands for this machine.
// The per-frame update sweeps records, clears the index marks, updates the
// id provider, advances the advance list, sends the statistics event every
// 600 s, asks new machines into the local machine's sessions and updates
// the short ids.
//
// FindOrCreateRecord and the sweep take the context lock and may be called
// from any thread; everything else belongs to the game thread. Update is
// called once per frame (the client's network step). The transport must
// outlive the attachment: DetachTransport before the transport goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/transport.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/replication_stream.h"
#include "engine/replication/session.h"
#include "engine/replication/short_id_manager.h"
#include "src/core/platform/locks.h"
#include "src/core/serialisation/service_registry.h"

// What the context keeps per machine.
struct ContextMachineState {
  std::vector<Session*> sessions;  // counted
  uint64_t machineValue = 0;
  // The sender's factory index -> ours.
  std::unordered_map<uint32_t, uint32_t> factories;
  // Held while the machine is in a session.
  oNet2::MachineHandle machine;
};

// Finds a factory for a type name the context does not know yet (a
// prototype of that name, for example); null when there is none.
class IFactoryResolver {
 public:
  virtual oNetObject::Factory* ResolveFactory(const oStringA& typeName) = 0;

 protected:
  ~IFactoryResolver() = default;
};

// Shows the incompatible-build warning (a window layer's message box).
using IncompatibleBuildNotifier = void (*)(const char* title, const char* text);

class DeathReporter;
class IServerAdminStartListener;
class IStartServerAdminListener;

class oNetObjectContext : private oNet2::IDisconnectListener,
                          private oNet2::IConnectionListener,
                          private oNet2::IMachineComponent {
 public:
  static constexpr float kStatisticsSeconds = 600.0f;
  // The letter kinds the context registers (ids 11 to 29).
  enum Kind : uint32_t {
    kSesRq = 11,
    kSesMem = 12,
    kSesJoined = 13,
    kSesLeft = 14,
    kNewObject = 15,
    kRep = 16,
    kRepAck = 17,
    kCall3 = 18,
    kCall2 = 19,
    kCall1 = 20,
    kCall0 = 21,
    kObjSes = 22,
    kDeaths = 23,
    kStartServerAdmin = 24,
    kServerAdminStart = 25,
    kAuthToThird = 26,
    kAuthToReceiver = 27,
    kFork = 28,
    kObjLive = 29,
  };

  oNetObjectContext();
  // With a transport attached: DetachTransport first. Then breaks the parent
  // links and deletes, pass after pass, every record no handle holds
  // (set-aside dying records included). Records still held are cut loose:
  // they answer no context, and the release of the last handle deletes each
  // one.
  virtual ~oNetObjectContext();
  oNetObjectContext(const oNetObjectContext&) = delete;
  oNetObjectContext& operator=(const oNetObjectContext&) = delete;

  virtual InterfaceId TypeId() const;
  virtual bool IsValid() const { return true; }

  // --- Transport ---------------------------------------------------------------
  // Registers the letter kinds and the listeners; from here on machines are
  // the transport's.
  void AttachTransport(oNet2::Transport& transport);
  // The network half of shutdown: every machine leaves every session
  // (reason 3), connected machines are disconnected ("shutdown"), the death
  // reporter, the objects' letter requests and the letter kinds go.
  void DetachTransport();
  oNet2::Transport* GetTransport() const { return transport_; }
  oNet2::MachineHandle LocalMachine() const { return local_; }
  bool IsLocal(const oNet2::MachineHandle& machine) const {
    return transport_ == nullptr ? !machine : machine == local_;
  }
  bool IsRemote(const oNet2::MachineHandle& machine) const { return machine && machine != local_; }
  // Ids travel in full instead of as short ids.
  void SetFullIds(bool on) { fullIds_ = on; }
  bool UsesFullIds() const { return fullIds_; }
  void SetTelemetrySink(oNet2::ITelemetrySink* sink);
  void ReportEvent(const char* key, const oStringA& text);
  // The transport's log (the process log without a transport).
  void TransportLog(uint32_t level, const oStringA& text);
  bool TransportLogs(uint32_t level) const;
  int32_t Verbosity() const;

  // --- Records -------------------------------------------------------------------
  // The record of an id (created when none exists): id 0 gives an empty
  // handle; a Dying record with cloneIfDying set is set aside and a new
  // record made for the id.
  GameObjectHandle FindOrCreateRecord(ObjectId id, bool cloneIfDying);
  // The record of an id without creating one (empty when none).
  GameObjectHandle FindRecord(ObjectId id);
  // Handles to every record of the id map (taken under the lock).
  std::vector<GameObjectHandle> CollectRecords();
  // The objects a machine is the authority of that are still arriving
  // (life state Constructing to FinaliseVariables), taken under the lock.
  std::vector<GameObjectHandle> CollectArrivingObjectsOf(const oNet2::MachineHandle& machine);
  // Enters the record under a new id (MakeLocalOnly).
  void Rekey(NetObjectRecord* record, ObjectId newId);
  // Counts the times an id came to stand for another record than before
  // while that record was still held (set aside as dying, or given a new
  // id): a table of ids to records that saw the same count is still right.
  uint32_t RecordMoves() const { return recordMoves_.load(std::memory_order_acquire); }

  // Once per frame.
  void Update(float seconds);

  // The monotonic clock in milliseconds at the start of the last update
  // (read now before the first).
  int64_t FrameMilliseconds();

  void SetClosing() { closing_ = 1; }
  bool IsClosing() const { return closing_ != 0; }

  IDProvider& GetIdProvider() { return idProvider_; }
  void SetIdProviderMachine(const oNet2::MachineHandle& machine) { idProvider_.SetProviderMachine(machine); }
  ShortIdManager& ShortIds() { return *shortIds_; }
  ServiceRegistry& Registry() { return registry_; }
  // The services the values read from peers' letters look up (the item
  // database of an item handle, for one): the object system's global
  // services while it runs. Null: none.
  void SetStreamServices(const ServiceFinder* finder) { streamServices_ = finder; }
  const ServiceFinder* StreamServices() const { return streamServices_; }

  // Object index pool: the lowest released index first, else the next
  // never-used one (from 0).
  uint32_t AcquireObjectIndex();
  void ReleaseObjectIndex(uint32_t index);
  // The per-index marks cleared every update. MarkObjectIndex answers
  // whether the mark was already set.
  bool MarkObjectIndex(uint32_t index);
  bool IsObjectIndexMarked(uint32_t index);

  // Factories: index 0 stays null.
  uint32_t AddFactory(oNetObject::Factory* factory);
  void RemoveFactory(oNetObject::Factory* factory);
  oNetObject::Factory* FactoryAt(uint32_t index) const;
  oNetObject::Factory* FindFactory(const oStringA& typeName) const;
  void SetFactoryResolver(IFactoryResolver* resolver) { resolver_ = resolver; }
  IFactoryResolver* FactoryResolver() const { return resolver_; }
  // FindFactory, then the resolver.
  oNetObject::Factory* ResolveFactory(const oStringA& typeName);

  // Counts (tests and diagnostics).
  uint32_t RecordCount();
  uint32_t SetAsideCount();

  // --- Machines ------------------------------------------------------------------
  ContextMachineState& MachineState(const oNet2::MachineHandle& machine);
  const ContextMachineState* FindMachineState(const oNet2::MachineHandle& machine) const;
  // The machine's sessions (empty when none).
  const std::vector<Session*>& SessionsOf(const oNet2::MachineHandle& machine) const;
  // The machine value: the first id block's base for the local machine,
  // else the value the machine last sent.
  uint64_t MachineValue(const oNet2::MachineHandle& machine) const;
  void SetMachineValue(const oNet2::MachineHandle& machine, uint64_t value);
  void AddSessionToMachine(const oNet2::MachineHandle& machine, Session* session);
  void RemoveSessionFromMachine(const oNet2::MachineHandle& machine, Session* session);
  // Remote machines whose sessions meet the list (held in a session).
  std::vector<oNet2::MachineHandle> MachinesSharing(const std::vector<Session*>& sessions) const;
  // Every remote machine the context holds a state for.
  std::vector<oNet2::MachineHandle> KnownMachines() const;
  // Machines added since the last update (tests add their own).
  void NoteAddedMachine(const oNet2::MachineHandle& machine) { added_.push_back(machine); }
  // A machine disconnected (reset its entries) or went (drop them).
  void ResetMachineIndex(uint32_t index, bool gone);

  // --- Sessions ------------------------------------------------------------------
  SessionHandle FindOrCreateSession(uint64_t id, const oStringA& name);
  SessionHandle FindSession(uint64_t id) const;
  uint32_t SessionCount() const { return static_cast<uint32_t>(sessions_.size()); }
  static uint32_t LiveSessions();
  void AskNewMachinesIn();
  void OnMachineLeftSession(const oNet2::MachineHandle& machine, int32_t reason);
  void SendSessionObjects(const oNet2::MachineHandle& machine);
  float ComputeHealth(oStringA* text);

  // --- Letters --------------------------------------------------------------------
  ReplicationLetterType* Kind(uint32_t id) const;
  ReplicationLetterType* CallKind(uint32_t deliveryClass) const;
  oNet2::LetterRequestHandle SendNewObject(const oNet2::MachineHandle& machine, NetObjectRecord* record);
  void SendObjectSessions(const oNet2::MachineHandle& machine, NetObjectRecord* record);
  // "AUTH->": naming `named` (26), or the receiver itself when `named` is
  // empty (27).
  oNet2::LetterRequestHandle SendAuthority(const oNet2::MachineHandle& machine, NetObjectRecord* record,
                                           const oNet2::MachineHandle& named);
  void SendObjectLive(const oNet2::MachineHandle& machine, NetObjectRecord* record);
  void SendFork(const oNet2::MachineHandle& machine, NetObjectRecord* record, Session* session);
  oNet2::LetterRequestHandle SendSessionRequest(const oNet2::MachineHandle& machine, Session* session);
  void SendSessionMembers(const oNet2::MachineHandle& machine, Session* session);
  void SendSessionJoined(const oNet2::MachineHandle& machine, Session* session);
  void SendSessionLeft(const oNet2::MachineHandle& machine, uint64_t sessionId);
  // Queues a death notice for the machine ("-OBJ").
  void ReportDeath(const oNet2::MachineHandle& machine, const GameObjectHandle& object, uint8_t reason);
  DeathReporter* Deaths() const { return deaths_.get(); }
  // The listeners of the two server-administration letters (null: none).
  void SetStartServerAdminListener(IStartServerAdminListener* listener) { startServerAdmin_ = listener; }
  void SetServerAdminStartListener(IServerAdminStartListener* listener) { serverAdminStart_ = listener; }
  IStartServerAdminListener* StartServerAdminListener() const { return startServerAdmin_; }
  IServerAdminStartListener* ServerAdminStartListener() const { return serverAdminStart_; }

  // The incompatible-build warning, once per process (headless: a level-0
  // log line).
  static void SetIncompatibleBuildNotifier(IncompatibleBuildNotifier notifier);
  static void WarnIncompatibleBuild();
  static bool IncompatibleBuildWarned();
  static void ResetIncompatibleBuildWarningForTesting();

 private:
  friend class AdvancingObject;
  friend class Session;
  void LinkAdvancing(AdvancingObject* entry, bool advancing);
  // Removes the collectable records under the lock; the caller deletes them.
  void CollectSweep(std::vector<NetObjectRecord*>& doomed, bool logSetAside);
  void ForgetSession(Session* session);
  void SendStatistics();

  // Transport listeners.
  void MachineDisconnected(uint32_t machineIndex, uint32_t code) override;
  void MachineConnected(oNet2::Machine& machine) override;
  void* CreateFor(uint32_t machineIndex) override;
  void DestroyObject(void* object) override;
  void MachineGone(uint32_t machineIndex) override;
  void HandleDisconnects();

  ServiceRegistry registry_;
  const ServiceFinder* streamServices_ = nullptr;
  std::unique_ptr<ShortIdManager> shortIds_;
  oNet2::Transport* transport_ = nullptr;
  oNet2::MachineHandle local_;
  IDProvider idProvider_;
  float statisticsTimer_ = 0.0f;
  int64_t frameMilliseconds_ = -1;
  bool fullIds_ = false;
  std::vector<std::unique_ptr<ContextMachineState>> machineStates_;  // by index
  ContextMachineState offlineState_;                                 // the local machine without a transport
  std::vector<oNet2::MachineHandle> added_;
  std::vector<uint32_t> disconnected_;
  std::vector<oNetObject::Factory*> factories_{nullptr};
  std::unordered_map<std::string, oNetObject::Factory*> factoryNames_;
  IFactoryResolver* resolver_ = nullptr;
  std::unordered_map<ObjectId, NetObjectRecord*> records_;
  std::unordered_set<NetObjectRecord*> setAside_;
  std::atomic<uint32_t> recordMoves_{0};
  oSpinLock lock_;
  // Object index pool.
  oCriticalSection indexLock_;
  uint32_t nextIndex_ = 0;
  std::vector<uint32_t> releasedIndices_;  // min-heap
  std::vector<uint64_t> indexMarks_;
  // Advance list: a circular list through a head entry.
  oSpinLock advanceLock_;
  AdvancingObject* head_ = nullptr;
  std::unordered_map<uint64_t, Session*> sessions_;
  uint8_t closing_ = 0;
  std::vector<std::unique_ptr<ReplicationLetterType>> kinds_;  // by id (0..29)
  std::unique_ptr<DeathReporter> deaths_;
  IStartServerAdminListener* startServerAdmin_ = nullptr;
  IServerAdminStartListener* serverAdminStart_ = nullptr;
};
