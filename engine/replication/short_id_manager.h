// ShortIdManager: replaces 64-bit object and session ids in letters by
// 16-bit short ids. Each machine numbers the ids it writes about, announces
// a number to each peer once in a letter that carries the full id (a
// definition: 16 zero bits, the 64-bit id, the short id), and writes the
// bare short id once the peer is known to hold the definition (a letter of
// class 0 or 1 carrying it was delivered). When an id is forgotten its
// short id is withdrawn with "-SHORT" letters and reused only after they
// are done.
//
// Every use takes the manager's spin lock; the forget queue has its own,
// taken under the main lock, never the other way round. Machines are kept
// by their transport index; a machine that disconnects or goes loses its
// entries. When all 65535 short ids are taken a definition carries short
// id 0, which binds nothing (the id is then always written in full).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "engine/replication/id_range_allocator.h"
#include "engine/replication/object_id.h"
#include "engine/replication/replication_stream.h"
#include "src/core/platform/locks.h"

class oNetObjectContext;

class ShortIdManager {
 public:
  static constexpr uint32_t kShortIdKind = 10;

  explicit ShortIdManager(oNetObjectContext& context);
  ~ShortIdManager();
  ShortIdManager(const ShortIdManager&) = delete;
  ShortIdManager& operator=(const ShortIdManager&) = delete;

  // Registers the "-SHORT" kind with the transport / drops it.
  void AttachTransport(oNet2::Transport& transport);
  void DetachTransport();

  // Writes an id into a letter to the info's peer (full ids when the info
  // asks for them or carries no outgoing letter).
  void WriteId(oBitStream& stream, ObjectId id, const ReplicationStreamInfo& info);
  // Reads an id sent by the machine (null: a machine that went).
  ObjectId ReadId(oBitStream& stream, oNet2::Machine* sender, bool fullIds, oStringA* trace);

  // An id was forgotten (its record or session was destroyed).
  void ForgetObject(ObjectId id);
  // Once a frame.
  void Update();
  // A class 0 or 1 letter to the machine carrying these definitions was
  // handed to the transport.
  void RegisterAnnouncement(const oNet2::LetterRequestHandle& request, const oNet2::MachineHandle& machine,
                            std::vector<ObjectId>&& ids);
  // The machine is known to hold the id's definition (a "REP" against an
  // acknowledged base came from it).
  void MarkKnown(ObjectId id, const oNet2::MachineHandle& machine);
  // Received "-SHORT" from a machine.
  void Withdrawn(oNet2::Machine* sender, uint16_t shortId);
  // A machine disconnected or went: its announcement states return to 0
  // and its map of short ids is emptied.
  void ResetMachine(uint32_t machineIndex);

  // Inspection (tests and diagnostics).
  uint16_t ShortIdOf(ObjectId id);
  uint32_t StateFor(ObjectId id, uint32_t machineIndex);
  bool HasState(ObjectId id);
  ObjectId PeerBinding(uint32_t machineIndex, uint16_t shortId);
  uint32_t WithdrawalCount();
  bool IsShortIdFree(uint16_t shortId);
  // Takes a short id from the free ones (tests fill the space with it).
  uint16_t TakeShortIdForTesting();

 private:
  struct BigIdState {
    ObjectId id = 0;
    uint16_t shortId = 0;
    uint32_t machines = 0;
    std::vector<uint8_t> states;  // per machine index
  };
  struct Announcement {
    oNet2::LetterRequestHandle request;
    uint32_t machineIndex;
    std::vector<ObjectId> ids;
  };
  struct PeerMap {
    std::unordered_map<uint16_t, ObjectId> ids;
  };

  uint8_t GetState(const BigIdState& state, uint32_t index) const {
    return index < state.states.size() ? state.states[index] : 0;
  }
  // Changes one machine's state, keeping the machine count and the short
  // id in step. Under the lock.
  void SetMachineState(BigIdState& state, uint32_t index, uint8_t value);
  void PromoteAnnouncement(BigIdState& state);
  oNet2::Transport* Transport() const;

  oNetObjectContext& context_;
  class ShortLetterType;
  std::unique_ptr<ShortLetterType> shortKind_;
  oSpinLock lock_;
  IdRangeAllocator free_{65535, 1, 65535};
  std::unordered_map<ObjectId, BigIdState> states_;
  std::unordered_map<uint16_t, ObjectId> own_;
  std::vector<Announcement> announcing_;
  std::unordered_map<uint16_t, std::vector<oNet2::LetterRequestHandle>> withdrawals_;
  oSpinLock forgetLock_;
  std::unordered_set<ObjectId> forget_;
  std::vector<PeerMap> peers_;  // by machine index
  bool reportedFull_ = false;
};
