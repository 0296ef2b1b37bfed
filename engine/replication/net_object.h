// oNetObject: the base of every replicated object. It binds the object to
// its record, takes a small index from the context's pool and defines the
// operations through which replication talks to the object. It keeps the
// object's replicated variables (registration, layout, change states and
// their marking), its remote-method handlers, the states received from the
// authority and, per machine it sends its state to, the ring of states sent
// and the pending "REP" and "REPACK" letter requests. The game object
// derives from it. oNetObject::Factory creates objects of one type name for
// records (one factory per type; indices start at 1).
//
// Objects and factories belong to the game thread. MarkChanged works only
// while the object gathers its changes; an unregistered address or a call
// outside gathering is refused and logged once per object.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/replicated_variable.h"
#include "engine/replication/session.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string.h"

class oNetObjectContext;
class RemoteMethodHandler;
class ReplicationReader;
class ObjectLetterWriter;

// What the sending side keeps per receiving machine.
struct ReplicationMachineState {
  oNet2::MachineHandle machine;           // held until the machine disconnects
  std::deque<ReplRef<ChangeState>> ring;  // oldest first
  bool acknowledged = false;
  bool fullStateAsked = false;
};

// A state received from the authority (newest first in the object's list).
struct ReceivedState {
  uint32_t sequence = 0;
  oBitField fixed;
  oBitField mask;
};

// Why a "REP" read failed (the event's reason texts).
enum class RepReadFailure {
  kNone,
  kBrokenReadingStart,
  kStartBeforePreviousEnd,
  kBrokenReadingEnd,
  kEndOutOfRange,
  kBrokenReadingFixedSizedData,
  kVariableIndexOutOfRange,
  kBrokenReadingVarSizedDataSize,
  kBrokenReadingVarSizedVar,
  kVariableVariablesDataIncorrectLength,
};

class oNetObject {
 public:
  using Context = oNetObjectContext;

  class Factory {
   public:
    // Appends the factory to the context's factory table and name map.
    Factory(oNetObjectContext* context, const oStringA& typeName);
    // Leaves the table (the slot stays null, the index is not reused).
    virtual ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // Creates the object for a record; null when it cannot.
    virtual oNetObject* Create(const GameObjectHandle& record) = 0;

    const oStringA& TypeName() const { return typeName_; }
    uint32_t Index() const { return index_; }
    oNetObjectContext* GetContext() const { return context_; }
    // Whether the factory was named to a machine in an "+OBJ".
    bool NamedTo(uint32_t machineIndex) const { return machineIndex < namedTo_.size() && namedTo_[machineIndex] != 0; }
    void SetNamedTo(uint32_t machineIndex, bool named);

   private:
    oNetObjectContext* context_;
    oStringA typeName_;
    uint32_t index_ = 0;
    std::vector<uint8_t> namedTo_;
  };

  // Takes the next object index, registers the object and its context in
  // the object's registry, then attaches itself to the record (incarnation
  // step, Constructing). The record must have no object.
  oNetObject(Factory* factory, const GameObjectHandle& record);
  // Releases the index, the letter requests and the record handle.
  virtual ~oNetObject();
  oNetObject(const oNetObject&) = delete;
  oNetObject& operator=(const oNetObject&) = delete;

  static InterfaceId ObjectInterfaceId();
  static InterfaceId ContextInterfaceId();

  // --- Operations replication calls ------------------------------------------
  virtual bool IsValid() const { return true; }
  // Fixes the variable layout; the record becomes AssigningVariables.
  virtual void FinaliseVariables();
  // Starts the go-live preparation; the record becomes
  // AwaitingReadyToGoLive.
  virtual void GoLive();
  // Called by the record's TryGoLive once the object may go live.
  virtual void GoLiveNow() = 0;
  // Authority is moving to the machine: 0 hand-over, 1 fork, 2 conflict.
  virtual void OnAuthorityChanging(const oNet2::MachineHandle& machine, int32_t reason) {
    (void)machine;
    (void)reason;
  }
  virtual void OnAboutToTakeAuthority() {}
  virtual void OnBecameAuthority(uint32_t idLowWord) { (void)idLowWord; }
  virtual void OnLostAuthority() {}
  // Called by the record's KillObject.
  virtual void Kill(int32_t reason) = 0;
  // Marks the changed variables while a new change state is started.
  virtual void GatherChanges() {}
  virtual void OnReplicatedStateApplied() {}
  // The fate when the authority leaves: 0 or 1 kill, 2 claim and join the
  // sessions put in the list, 3 keep alone.
  virtual int32_t ChooseFate(int32_t reason, SessionList& sessions) {
    (void)reason;
    (void)sessions;
    return 1;
  }
  // The fate of a parent asked on a subsidiary's death notice.
  virtual int32_t ChooseFateOnDeath(const GameObjectHandle& subsidiary, int32_t reason) {
    (void)subsidiary;
    (void)reason;
    return 1;
  }
  // Objects of another authority are announced to a joiner only above 0.
  virtual float GetAnnounceWeight() const { return 0.0f; }
  // The record's proxy weight for the machine (the top-level record's).
  virtual float GetMachineWeight(const oNet2::MachineHandle& machine) const;
  // 1 for a connected remote machine whose role is not 1, else 0.
  virtual float GetRelevance(const oNet2::MachineHandle& machine) const;

  // The object's own interface query (its registry).
  virtual void* QueryInterface(InterfaceId id) const { return registry_.FindNewest(id); }

  Factory* GetFactory() const { return factory_; }
  const GameObjectHandle& Handle() const { return record_; }
  NetObjectRecord* Record() const { return record_.Record(); }
  uint32_t Index() const { return index_; }
  ServiceRegistry& Registry() { return registry_; }
  const ServiceRegistry& Registry() const { return registry_; }
  oNetObjectContext* GetContext() const;

  // --- Replicated variables ------------------------------------------------------
  // Registers a member (before FinaliseVariables; later calls are refused).
  void AddVariable(const ReplRef<ReplicatedVariable>& variable);
  template <class T>
  void AddVariable(T* member) {
    AddVariable(MakeReplicatedVariable(member));
  }
  // Records the member's current value in the current change state and sets
  // its change bit; false (logged once) outside gathering or for an
  // unregistered address.
  bool MarkChanged(const void* address);
  // Asks for the object's state to be sent to the machines that get it.
  void MarkDirty();
  bool PendingReplication() const { return pendingReplication_; }
  // How many times MarkDirty was called (whatever it did).
  uint32_t DirtyMarks() const { return dirtyMarks_; }
  void AddReplicationUrgency(float amount, float weight);
  // The urgency taken since the object was made (roles that send state):
  // how many times, and how much in all.
  uint32_t UrgencyCount() const { return urgencyCount_; }
  float UrgencySum() const { return urgencySum_; }
  // Each frame, for top-level objects: the proxy weights from the
  // relevance of every machine.
  void UpdateMachineWeights();

  bool VariablesFinal() const { return variablesFinal_; }
  const std::vector<ReplRef<ReplicatedVariable>>& Variables() const { return variables_; }
  ReplicatedVariable* FindVariable(const void* address) const;
  uint32_t FixedBits() const { return fixedBits_; }
  uint32_t VariableSizeCount() const { return variableCount_; }
  uint32_t VariableOffsetBits() const { return offsetBits_; }
  ChangeState* BaseState() const { return base_.Get(); }
  ChangeState* CurrentState() const { return current_.Get(); }
  bool IsGathering() const { return gathering_ != nullptr; }
  uint32_t ChainLength() const { return static_cast<uint32_t>(chain_.size()); }
  // Starts a new change state and gathers the changes into it.
  void StartChangeState();

  // --- Remote methods -------------------------------------------------------------
  // Appends the handler (its index is the number registered before it).
  uint32_t AddRemoteHandler(RemoteMethodHandler* handler);
  uint32_t MethodCount() const { return static_cast<uint32_t>(methods_.size()); }
  RemoteMethodHandler* Method(uint32_t index) const;
  // Appends the target machines of a route; answers whether the method also
  // runs here.
  bool CollectTargetMachines(uint32_t routeFlags, std::vector<oNet2::MachineHandle>& targets) const;
  // True the first time only: a call not relayed back to its sender is
  // logged once per object.
  bool TakeRelayReport() {
    const bool first = !relayReported_;
    relayReported_ = true;
    return first;
  }

  // --- State letters ----------------------------------------------------------------
  // The "REP" payload against the base (base sequence, mask, runs, the
  // changed variable-size variables).
  void WriteRep(oBitStream& out, const ChangeState* base);
  // Reads a payload of `length` bits (the reader is at the base sequence)
  // into a new received state and applies it. Answers false and the reason
  // when the read failed; `applied` tells whether a state was applied.
  bool ApplyRep(ReplicationReader& reader, uint32_t sequence, uint32_t length, const oNet2::MachineHandle& sender,
                RepReadFailure& failure, oStringA& failureFields, bool& applied, uint32_t& readPosition);
  // Writes "REP" (or "REPACK") to the machine when the transport asks, into
  // `space` bits; a letter that does not fit waits for the next datagram
  // (one larger than any datagram, `largest`, goes in fragments). Answers
  // whether a letter was written.
  bool WriteRepLetter(const oNet2::MachineHandle& machine, uint32_t space = ~0u, uint32_t largest = ~0u);
  bool WriteRepAckLetter(const oNet2::MachineHandle& machine, uint32_t space = ~0u, uint32_t largest = ~0u);
  // "REPACK" arrived from the machine.
  void HandleRepAck(const oNet2::MachineHandle& machine, uint32_t sequence);
  // Arms the object's "REP" request for the machine.
  void ArmRep(const oNet2::MachineHandle& machine, float value);
  void DisarmRep(const oNet2::MachineHandle& machine);
  // Asks for one "REPACK" to the machine (at most one pending).
  void RequestRepAck(const oNet2::MachineHandle& machine);
  ReplicationMachineState& MachineStateFor(const oNet2::MachineHandle& machine);
  const ReplicationMachineState* FindMachineState(uint32_t machineIndex) const;
  // Received states: empty the list and forget the last sequence.
  void ClearReceivedStates();
  bool HasBufferedUpdates() const { return !received_.empty(); }
  const std::deque<std::unique_ptr<ReceivedState>>& ReceivedStates() const { return received_; }
  // Empties a machine's ring and clears its flags (requests kept); with
  // `disconnect` the pending requests are cancelled too.
  void ResetMachineState(uint32_t machineIndex, bool disconnect);
  void ResetAllMachineStates();
  // Cancels and drops the pending "REP" letters to every machine.
  void CancelStateLetters();
  // The transport goes: the letter requests go with it.
  void DropTransportState();

 protected:
  ServiceRegistry registry_;

 private:
  class RepRequest;
  class RepAckRequest;
  friend class oNetObjectContext;
  void PruneChain();
  bool StatesNewerThanAckedPending(const ReplicationMachineState& state) const;

  Factory* factory_;
  GameObjectHandle record_;
  uint32_t index_;
  // Variables.
  std::vector<ReplRef<ReplicatedVariable>> variables_;
  // The address map: open addressing over a power-of-two table of
  // addresses with the variable's position in the array, the first
  // registration of an address kept. Rebuilt when the layout is settled.
  struct AddressEntry {
    const void* address;
    uint32_t position;
  };
  std::vector<AddressEntry> byAddress_;
  void IndexAddresses();
  const AddressEntry* FindEntry(const void* address) const;
  // Per variable in layout order: what marking and applying need without
  // touching the variable.
  struct VariableInfo {
    uint32_t slot;
    uint32_t index;
    uint32_t rawBits;
  };
  std::vector<VariableInfo> infos_;
  uint32_t fixedBits_ = 0;
  uint32_t variableCount_ = 0;
  uint32_t offsetBits_ = 1;
  bool variablesFinal_ = false;
  ReplRef<ChangeState> base_;
  ReplRef<ChangeState> current_;
  std::deque<ReplRef<ChangeState>> chain_;  // started states, oldest first
  PositionedBitStream* gathering_ = nullptr;
  bool reportedMark_ = false;
  bool relayReported_ = false;
  // Methods.
  std::vector<ReplRef<RemoteMethodHandler>> methods_;
  // Received (and spare ones kept for reuse).
  std::deque<std::unique_ptr<ReceivedState>> received_;
  std::vector<std::unique_ptr<ReceivedState>> spareReceived_;
  void Recycle(std::unique_ptr<ReceivedState>&& state) {
    if (spareReceived_.size() < 4) spareReceived_.push_back(std::move(state));
  }
  // Sending.
  std::vector<std::unique_ptr<ReplicationMachineState>> machineStates_;  // by machine index
  std::unique_ptr<RepRequest> repRequest_;
  std::unique_ptr<RepAckRequest> repAckRequest_;
  bool pendingReplication_ = false;
  uint32_t dirtyMarks_ = 0;
  uint32_t urgencyCount_ = 0;
  float urgencySum_ = 0.0f;
};
