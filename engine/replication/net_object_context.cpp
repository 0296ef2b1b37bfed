/*
 * Holds one machine's view of the replicated world: records by object id, sessions by session id,
 * and a state per machine index listing the sessions that machine is in. Update drives the frame:
 * it deletes records without handles, advances the linked entries, asks newly connected machines
 * into sessions and updates the id services. When a machine leaves, its sessions are removed
 * first, each record's fate follows from which sessions are still shared, and then everything
 * stored under its index is reset. Separate locks guard the record tables, the advance list and
 * the object indices; deletions, Advance calls and departure actions run outside them.
 */
#include "engine/replication/net_object_context.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <functional>

#include "engine/net/machine.h"
#include "engine/replication/object_letters.h"
#include "engine/replication/object_log.h"
#include "engine/replication/state_letters.h"
#include "engine/replication/traffic_stats.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/time.h"

using oNet2::MachineHandle;

namespace {

// The head of the advance list and the cursor of a walk: entries that do
// nothing.
class AdvanceMarker final : public AdvancingObject {
 public:
  AdvanceMarker() : AdvancingObject(nullptr) {}
  void Advance(float) override {}
  // Reference counting is inert because neither use of a marker is owned by a count: the
  // destructor of the context deletes the head, and the cursor lives on the stack of Update.
  void AddReference() override {}
  void ReleaseReference() override {}
};

// Shared by all contexts in the process, so the warning is given once even when several contexts
// meet the mismatch.
std::atomic<bool> gIncompatibleWarned{false};
std::atomic<IncompatibleBuildNotifier> gIncompatibleNotifier{nullptr};

const char kIncompatibleTitle[] = "Error!";
const char kIncompatibleText[] =
    "Your game is likely to crash because another player is connected to the same server but using an "
    "incompatible version of the game.\n\nThis shouldn't happen under normal circumstances and we are working on "
    "preventing players from doing this in future releases of the game.";

// SessionsOf returns a reference, so a machine without a state needs a list with static lifetime
// to refer to.
const std::vector<Session*> kNoSessions;

}  // namespace

oNetObjectContext::oNetObjectContext() {
  head_ = new AdvanceMarker;
  // The list is circular and the head points at itself when empty, so linking and unlinking never
  // meet a null neighbour.
  head_->next_ = head_->previous_ = head_;
  head_->inList_ = true;
  shortIds_ = std::make_unique<ShortIdManager>(*this);
  registry_.Register(oNetObject::ContextInterfaceId(), this);
  idProvider_.RequestBlock();
}

// The order matters: the transport goes first, then the links that keep records and sessions
// alive, then the records nobody holds. What outside holders still keep is finally stripped of its
// context pointer so it can outlive this object.
oNetObjectContext::~oNetObjectContext() {
  if (transport_ != nullptr) DetachTransport();
  // Records and sessions hold each other: the sessions let their records go.
  std::vector<GameObjectHandle> held = CollectRecords();
  {
    oScopedLock<oSpinLock> guard(lock_);
    // CollectRecords covers just records_, so dying originals replaced by a clone are added here.
    for (NetObjectRecord* record : setAside_) held.emplace_back(record);
  }
  for (GameObjectHandle& handle : held) {
    // The list is read afresh on each pass, as DropObject has to take the session out of it; an
    // iterator would not survive that.
    NetObjectRecord* record = handle.Record();
    while (!record->Sessions().empty()) record->Sessions().back()->DropObject(record);
  }
  // A parent and its subsidiaries hold handles to each other; at shutdown
  // the links go, so records no one else holds are deleted too.
  for (GameObjectHandle& handle : held) {
    // Starting from the records without a parent is enough, since detaching works from the
    // parent's side.
    if (!handle.Record()->Parent().IsSet()) handle.Record()->DetachSubsidiaries();
  }
  // The sweep below takes records with a handle count of 0, so these temporary handles have to go
  // first.
  held.clear();
  for (std::unique_ptr<ContextMachineState>& state : machineStates_) {
    if (state == nullptr) continue;
    // Gives back the reference AddSessionToMachine took for this list entry.
    for (Session* session : state->sessions) session->ReleaseReference();
    state->sessions.clear();
  }
  for (Session* session : offlineState_.sessions) session->ReleaseReference();
  offlineState_.sessions.clear();
  std::vector<NetObjectRecord*> doomed;
  // Deleting one record can release its handles to others, which then drop to 0 themselves, so the
  // sweep repeats until it finds nothing.
  for (;;) {
    doomed.clear();
    CollectSweep(doomed, true);
    if (doomed.empty()) break;
    for (NetObjectRecord* record : doomed) delete record;
  }
  // Sessions still held by their handles are cut loose as well.
  for (auto& entry : sessions_) entry.second->context_ = nullptr;
  // Records still held stay with their holders; they no longer advance.
  {
    oScopedLock<oSpinLock> guard(advanceLock_);
    for (AdvancingObject* entry = head_->next_; entry != head_;) {
      // Read before the links are cleared, or the walk would lose its way to the rest of the list.
      AdvancingObject* next = entry->next_;
      entry->inList_ = false;
      entry->next_ = entry->previous_ = nullptr;
      entry->context_ = nullptr;
      entry = next;
    }
    head_->next_ = head_->previous_ = head_;
  }
  // They are cut loose: the release of the last handle deletes each one.
  // The count taken here keeps a handle released on another thread in the
  // meantime from finding the record unmarked at 0.
  std::vector<NetObjectRecord*> loose;
  {
    oScopedLock<oSpinLock> guard(lock_);
    for (auto& entry : records_) loose.push_back(entry.second);
    loose.insert(loose.end(), setAside_.begin(), setAside_.end());
    records_.clear();
    setAside_.clear();
  }
  for (NetObjectRecord* record : loose) {
    record->AddHandle();
    record->context_ = nullptr;
    record->MarkLoose();
    record->ReleaseHandle();
  }
  // Deleted last, once no entry points at it any more.
  delete head_;
}

InterfaceId oNetObjectContext::TypeId() const { return oNetObject::ContextInterfaceId(); }

// --- Transport -------------------------------------------------------------------

void oNetObjectContext::AttachTransport(oNet2::Transport& transport) {
  // A second attach is ignored, even with another transport; DetachTransport has to come first.
  if (transport_ != nullptr) return;
  transport_ = &transport;
  local_ = transport.GetLocalMachine();
  transport.AddDisconnectListener(this);
  transport.AddConnectionListener(this);
  transport.RegisterComponent(this);
  shortIds_->AttachTransport(transport);
  idProvider_.AttachTransport(*this, transport);
  kinds_.resize(30);
  CreateStateLetterKinds(*this, transport, kinds_);
  CreateObjectLetterKinds(*this, transport, kinds_);
  deaths_ = std::make_unique<DeathReporter>(*this, transport);
  // Objects made before the transport came are this machine's.
  for (const GameObjectHandle& handle : CollectRecords()) {
    NetObjectRecord* record = handle.Record();
    // Records that already name an authority keep it, and subsidiaries and records without an
    // object are passed over. The claim target is set along with the authority so the two agree
    // from the start.
    if (!record->authority_ && !record->IsSubsidiary() && record->LifeState() != NetObjectRecord::kNoObject) {
      record->authority_ = local_;
      record->claimTarget_ = local_;
      if (!record->third_) record->third_ = local_;
    }
  }
}

// Sessions are emptied while the transport and local_ are still in place, because the calls made
// on the way use both. The component and the listeners are unregistered near the end, and
// transport_ becomes null last.
void oNetObjectContext::DetachTransport() {
  if (transport_ == nullptr) return;
  // Every machine leaves every session, this machine last.
  std::vector<MachineHandle> machines = KnownMachines();
  for (const MachineHandle& machine : machines) {
    // A copy, because removing the machine can end in RemoveSessionFromMachine, which erases from
    // the live list. The handle in the loop keeps the session alive if that call releases its last
    // other reference.
    const std::vector<Session*> sessions = SessionsOf(machine);
    for (Session* session : sessions) {
      SessionHandle hold(session);
      session->RemoveMachine(machine, 3);
    }
  }
  {
    const std::vector<Session*> sessions = SessionsOf(local_);
    for (Session* session : sessions) {
      SessionHandle hold(session);
      session->RemoveMachine(local_, 3);
    }
  }
  for (const MachineHandle& machine : transport_->GetMachines(true)) {
    if (machine.IsConnected() && !machine.IsLocal()) machine.Disconnect(0, oStringA("shutdown"));
  }
  deaths_.reset();
  for (const GameObjectHandle& handle : CollectRecords()) {
    NetObjectRecord* record = handle.Record();
    if (record->Object() != nullptr) record->Object()->DropTransportState();
    if (record->traffic_ != nullptr) record->traffic_->Detach();
    record->pendingAnnouncements_.clear();
    record->claimLetter_.Reset();
    // Just the fields naming this machine are released; a record under another machine's authority
    // keeps that handle.
    if (record->authority_ == local_) record->authority_.Release();
    if (record->claimTarget_ == local_) record->claimTarget_.Release();
    if (record->third_ == local_) record->third_.Release();
  }
  for (auto& entry : sessions_) {
    Session* session = entry.second;
    for (SessionMember* member : session->members_table_) {
      if (member != nullptr) member->Abandon();
    }
  }
  kinds_.clear();
  shortIds_->DetachTransport();
  idProvider_.DetachTransport();
  transport_->UnregisterComponent(this);
  transport_->RemoveConnectionListener(this);
  transport_->RemoveDisconnectListener(this);
  for (std::unique_ptr<ContextMachineState>& state : machineStates_) {
    if (state == nullptr) continue;
    // The lists own one reference per entry, so they are given back before the states are
    // destroyed. The offline state is left alone, as it does not depend on a transport.
    for (Session* session : state->sessions) session->ReleaseReference();
  }
  machineStates_.clear();
  added_.clear();
  local_.Release();
  transport_ = nullptr;
}

void oNetObjectContext::SetTelemetrySink(oNet2::ITelemetrySink* sink) {
  if (transport_ != nullptr) {
    transport_->SetTelemetrySink(sink);
  } else {
    // Without a transport the sink is deleted at once, so a caller passes ownership in here and
    // must not use the pointer afterwards.
    delete sink;
  }
}

void oNetObjectContext::ReportEvent(const char* key, const oStringA& text) {
  if (transport_ != nullptr) transport_->ReportEvent(key, text);
}

void oNetObjectContext::TransportLog(uint32_t level, const oStringA& text) {
  // The object log stands in while no transport is attached, and TransportLogs follows the same
  // choice, so the level test and the write agree.
  if (transport_ != nullptr) {
    transport_->LogAtLevel(level, text);
  } else {
    ObjectLogWrite(level, text);
  }
}

bool oNetObjectContext::TransportLogs(uint32_t level) const {
  return transport_ != nullptr ? transport_->LogEnabled(level) : ObjectLogEnabled(level);
}

int32_t oNetObjectContext::Verbosity() const { return transport_ != nullptr ? transport_->GetConfig().verbosity : 0; }

// --- Records -------------------------------------------------------------------------

GameObjectHandle oNetObjectContext::FindOrCreateRecord(ObjectId id, bool cloneIfDying) {
  if (id == 0) return GameObjectHandle();
  // Held across lookup and insertion, so two threads asking for the same id get one record. The
  // handle is also made under the lock, which keeps a sweep from seeing a new record with a count
  // of 0.
  oScopedLock<oSpinLock> guard(lock_);
  auto found = records_.find(id);
  if (found != records_.end()) {
    NetObjectRecord* record = found->second;
    // A dying record is returned like any other unless the caller asks for a clone. In that case
    // it moves to setAside_, where its holders can finish with it, and a fresh record takes over
    // the id.
    if (!cloneIfDying || record->LifeState() != NetObjectRecord::kDying) return GameObjectHandle(record);
    records_.erase(found);
    setAside_.insert(record);
    // Tells readers that an id may now lead to a different record. It is raised after the table
    // changes, and the release order makes that change visible to a thread that reads the new
    // count with acquire. Adding a record under an unused id does not raise it.
    recordMoves_.fetch_add(1, std::memory_order_release);
    ObjectLogFormat(0, "Cloning dying object #%016" PRIx64, id);
  }
  NetObjectRecord* record = new NetObjectRecord(this, id);
  records_.emplace(id, record);
  return GameObjectHandle(record);
}

GameObjectHandle oNetObjectContext::FindRecord(ObjectId id) {
  if (id == 0) return GameObjectHandle();
  // The handle has to be made before the lock is released; otherwise CollectSweep could take the
  // record between the lookup and the first count.
  oScopedLock<oSpinLock> guard(lock_);
  auto found = records_.find(id);
  return found != records_.end() ? GameObjectHandle(found->second) : GameObjectHandle();
}

// Gives callers a snapshot they can walk without the lock: the handles keep the records alive
// while records_ changes. Records set aside for a clone are not included.
std::vector<GameObjectHandle> oNetObjectContext::CollectRecords() {
  std::vector<GameObjectHandle> handles;
  oScopedLock<oSpinLock> guard(lock_);
  handles.reserve(records_.size());
  for (auto& entry : records_) handles.emplace_back(entry.second);
  return handles;
}

// Picks the machine's records that have an object but have not yet reached kAwaitingReadyToGoLive;
// both bounds of the state range are excluded.
std::vector<GameObjectHandle> oNetObjectContext::CollectArrivingObjectsOf(const oNet2::MachineHandle& machine) {
  std::vector<GameObjectHandle> handles;
  oScopedLock<oSpinLock> guard(lock_);
  for (auto& entry : records_) {
    const NetObjectRecord* record = entry.second;
    const int32_t state = record->LifeState();
    if (state > NetObjectRecord::kNoObject && state < NetObjectRecord::kAwaitingReadyToGoLive &&
        record->GetAuthorityMachine() == machine) {
      handles.emplace_back(entry.second);
    }
  }
  return handles;
}

void oNetObjectContext::Rekey(NetObjectRecord* record, ObjectId newId) {
  oScopedLock<oSpinLock> guard(lock_);
  auto found = records_.find(record->Id());
  // The pointer is compared because a set-aside record has the same id as its clone, and the
  // clone's entry must stay. The erase comes before SetId, since the old id is the key.
  if (found != records_.end() && found->second == record) records_.erase(found);
  record->SetId(newId);
  records_[newId] = record;
  recordMoves_.fetch_add(1, std::memory_order_release);
}

// Takes records with no handles out of the tables and passes them to the caller, who deletes them
// after the lock is released. As lookups make their handles under the same lock, a record found at
// 0 here cannot be picked up again through the tables. logSetAside affects the log line alone.
void oNetObjectContext::CollectSweep(std::vector<NetObjectRecord*>& doomed, bool logSetAside) {
  oScopedLock<oSpinLock> guard(lock_);
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second->HandleCount() == 0) {
      doomed.push_back(it->second);
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = setAside_.begin(); it != setAside_.end();) {
    NetObjectRecord* record = *it;
    if (record->HandleCount() == 0) {
      if (logSetAside) {
        ObjectLogFormat(0, "Deleting original dying object after clone  #%016" PRIx64, record->Id());
      }
      // The id now belongs to the clone in records_, so the original gives it up before it is
      // deleted.
      record->ClearId();
      doomed.push_back(record);
      it = setAside_.erase(it);
    } else {
      ++it;
    }
  }
}

int64_t oNetObjectContext::FrameMilliseconds() {
  // A negative value means no frame time has been taken yet. After that the stored time is
  // returned until the next Update, so all callers in a frame see the same moment.
  if (frameMilliseconds_ < 0) frameMilliseconds_ = MonotonicClock::Now().ToMilliseconds();
  return frameMilliseconds_;
}

void oNetObjectContext::Update(float seconds) {
  frameMilliseconds_ = MonotonicClock::Now().ToMilliseconds();
  // 1. Sweep.
  std::vector<NetObjectRecord*> doomed;
  // Unheld records go before the walk, and their deletion runs without lock_.
  CollectSweep(doomed, true);
  for (NetObjectRecord* record : doomed) delete record;
  // 2. Index marks.
  {
    oScopedLock<oCriticalSection> guard(indexLock_);
    // A mark lasts until the next Update. The words are zeroed but not removed, so indices handed
    // out earlier stay within range.
    std::fill(indexMarks_.begin(), indexMarks_.end(), 0);
  }
  // 3. Id provider.
  idProvider_.Update();
  // 4. Advance list, walked once behind a cursor so entries may leave or
  // join during the walk.
  AdvanceMarker cursor;
  {
    oScopedLock<oSpinLock> guard(advanceLock_);
    // The cursor enters right behind the head, so the first step meets the oldest entry.
    cursor.next_ = head_->next_;
    cursor.previous_ = head_;
    head_->next_->previous_ = &cursor;
    head_->next_ = &cursor;
    cursor.inList_ = true;
  }
  for (;;) {
    AdvancingObject* entry;
    {
      // Held for one step at a time and not during Advance, because an entry that joins or leaves
      // from inside its Advance goes through LinkAdvancing, which takes this lock.
      oScopedLock<oSpinLock> guard(advanceLock_);
      entry = cursor.next_;
      // Back at the head, the walk is done. The cursor has to unlink itself, since it is a local
      // variable and the list would otherwise point into a dead stack frame.
      if (entry == head_) {
        cursor.previous_->next_ = cursor.next_;
        cursor.next_->previous_ = cursor.previous_;
        cursor.inList_ = false;
        break;
      }
      // Step the cursor past the entry.
      cursor.previous_->next_ = entry;
      // With head, cursor, A, B in the list, this step gives head, A, cursor, B. A can then unlink
      // itself without losing the walk's place, and an entry added at the tail is still reached in
      // this same walk.
      entry->previous_ = cursor.previous_;
      cursor.next_ = entry->next_;
      entry->next_->previous_ = &cursor;
      entry->next_ = &cursor;
      cursor.previous_ = entry;
      // Taken under the lock, so the entry survives its own Advance even if it leaves the list and
      // its last other holder lets go.
      entry->AddReference();
    }
    entry->Advance(seconds);
    entry->ReleaseReference();
  }
  // 5. Statistics.
  statisticsTimer_ += seconds;
  if (statisticsTimer_ > kStatisticsSeconds) {
    // Starts again from zero instead of subtracting the period, so a very long frame leads to one
    // report and not to several in a row.
    statisticsTimer_ = 0.0f;
    SendStatistics();
  }
  // 6. Machines added since the last update.
  AskNewMachinesIn();
  // 7. Short ids.
  shortIds_->Update();
}

void oNetObjectContext::SendStatistics() {
  // Needs a sink as well as a transport; without one, the log line is not written either.
  if (transport_ == nullptr || transport_->GetTelemetrySink() == nullptr) return;
  const oNet2::LinkSummary summary = transport_->GetStatistics();
  const oStringA text = oStringA::FromFormat(
      "machines=%d&numturnlinks=%d&backlogtotal=%d&backlogmax=%d&avgsrtt=%d&loss=%.3f&&jit=%.3f&act1=%.3f&act2=%.3f",
      static_cast<int>(summary.connected), static_cast<int>(summary.usingRelay),
      static_cast<int>(summary.dueLettersSum), static_cast<int>(summary.dueLettersMax),
      static_cast<int>(summary.meanRoundTrip * 1000.0f), static_cast<double>(summary.worstLoss),
      static_cast<double>(summary.worstJitter), static_cast<double>(summary.wantingPercent),
      static_cast<double>(summary.keptPercent));
  ObjectLogWrite(0, text);
  transport_->GetTelemetrySink()->ReportLine(text);
}

// Joins an entry at the tail, just before the head, or takes it out through its own links without
// a search. Entries keep the order in which they joined.
void oNetObjectContext::LinkAdvancing(AdvancingObject* entry, bool advancing) {
  oScopedLock<oSpinLock> guard(advanceLock_);
  // Repeating a request changes nothing. Without this test a second join would corrupt the links
  // and a second leave would follow null pointers.
  if (entry->inList_ == advancing) return;
  if (advancing) {
    entry->previous_ = head_->previous_;
    entry->next_ = head_;
    head_->previous_->next_ = entry;
    head_->previous_ = entry;
  } else {
    entry->previous_->next_ = entry->next_;
    entry->next_->previous_ = entry->previous_;
    entry->next_ = entry->previous_ = nullptr;
  }
  entry->inList_ = advancing;
}

// Hands out the smallest released index first, so the numbers stay dense and the mark bitmap
// short. After 7 and 3 are released, the next call returns 3; a new number is drawn when none is
// waiting.
uint32_t oNetObjectContext::AcquireObjectIndex() {
  oScopedLock<oCriticalSection> guard(indexLock_);
  if (!releasedIndices_.empty()) {
    // std::greater makes this a min-heap: the call moves the smallest index to the back, where it
    // can be popped.
    std::pop_heap(releasedIndices_.begin(), releasedIndices_.end(), std::greater<uint32_t>());
    const uint32_t index = releasedIndices_.back();
    releasedIndices_.pop_back();
    return index;
  }
  const uint32_t index = nextIndex_++;
  // One word holds 64 marks, so index 63 fits in the first word and index 64 needs a second: 64 /
  // 64 + 1 = 2.
  if (index / 64 >= indexMarks_.size()) indexMarks_.resize(index / 64 + 1, 0);
  return index;
}

// Each acquired index must come back once. The heap does not look for duplicates and would hand a
// repeated index to two objects.
void oNetObjectContext::ReleaseObjectIndex(uint32_t index) {
  oScopedLock<oCriticalSection> guard(indexLock_);
  releasedIndices_.push_back(index);
  // Must use the same comparison as the pop in AcquireObjectIndex, or the heap order breaks.
  std::push_heap(releasedIndices_.begin(), releasedIndices_.end(), std::greater<uint32_t>());
}

// Sets the mark and returns whether it was set before, so the first caller after an Update gets
// false and later ones true. Index 70 is bit 6 of word 1. An index beyond the bitmap gives false
// and leaves no mark.
bool oNetObjectContext::MarkObjectIndex(uint32_t index) {
  oScopedLock<oCriticalSection> guard(indexLock_);
  if (index / 64 >= indexMarks_.size()) return false;
  uint64_t& word = indexMarks_[index / 64];
  const uint64_t bit = static_cast<uint64_t>(1) << (index % 64);
  const bool was = (word & bit) != 0;
  word |= bit;
  return was;
}

bool oNetObjectContext::IsObjectIndexMarked(uint32_t index) {
  oScopedLock<oCriticalSection> guard(indexLock_);
  // The range test comes first and keeps the word from being read for an index that was never
  // handed out.
  return index / 64 < indexMarks_.size() && (indexMarks_[index / 64] >> (index % 64)) & 1;
}

// The returned index is the position in factories_ and stays valid for the life of the context, as
// slots are never closed up. A second factory with the same type name takes over the name, while
// the first can still be reached by its index.
uint32_t oNetObjectContext::AddFactory(oNetObject::Factory* factory) {
  factories_.push_back(factory);
  factoryNames_[factory->TypeName().Text()] = factory;
  return static_cast<uint32_t>(factories_.size() - 1);
}

void oNetObjectContext::RemoveFactory(oNetObject::Factory* factory) {
  if (factory->Index() < factories_.size() && factories_[factory->Index()] == factory) {
    // The slot is emptied and not erased, since erasing would shift the indices of the factories
    // behind it. Code that walks factories_ therefore has to expect null.
    factories_[factory->Index()] = nullptr;
  }
  auto named = factoryNames_.find(factory->TypeName().Text());
  // The name may by now belong to a later factory, so the entry goes only if it still points at
  // this one.
  if (named != factoryNames_.end() && named->second == factory) factoryNames_.erase(named);
}

oNetObject::Factory* oNetObjectContext::FactoryAt(uint32_t index) const {
  return index < factories_.size() ? factories_[index] : nullptr;
}

oNetObject::Factory* oNetObjectContext::FindFactory(const oStringA& typeName) const {
  auto named = factoryNames_.find(typeName.Text());
  return named != factoryNames_.end() ? named->second : nullptr;
}

oNetObject::Factory* oNetObjectContext::ResolveFactory(const oStringA& typeName) {
  // Registered factories come before the resolver, which is asked only for names not found here.
  // The result is null if there is no resolver.
  if (oNetObject::Factory* factory = FindFactory(typeName)) return factory;
  return resolver_ != nullptr ? resolver_->ResolveFactory(typeName) : nullptr;
}

uint32_t oNetObjectContext::RecordCount() {
  oScopedLock<oSpinLock> guard(lock_);
  return static_cast<uint32_t>(records_.size());
}

uint32_t oNetObjectContext::SetAsideCount() {
  oScopedLock<oSpinLock> guard(lock_);
  return static_cast<uint32_t>(setAside_.size());
}

// --- Machines -----------------------------------------------------------------------------

ContextMachineState& oNetObjectContext::MachineState(const MachineHandle& machine) {
  // An unset handle stands for being offline: sessions entered before a transport gives local_ a
  // value are listed there.
  if (!machine) return offlineState_;
  const uint32_t index = machine.GetIndex();
  // Growing the vector moves the pointers and not the states, so references returned earlier stay
  // valid.
  if (index >= machineStates_.size()) machineStates_.resize(index + 1);
  if (machineStates_[index] == nullptr) machineStates_[index] = std::make_unique<ContextMachineState>();
  return *machineStates_[index];
}

// Unlike MachineState this never creates a state, and returns null for an index not used so far.
const ContextMachineState* oNetObjectContext::FindMachineState(const MachineHandle& machine) const {
  if (!machine) return &offlineState_;
  const uint32_t index = machine.GetIndex();
  return index < machineStates_.size() ? machineStates_[index].get() : nullptr;
}

// The reference is to the live list. Callers that may change memberships while walking it take a
// copy first.
const std::vector<Session*>& oNetObjectContext::SessionsOf(const MachineHandle& machine) const {
  const ContextMachineState* state = FindMachineState(machine);
  return state != nullptr ? state->sessions : kNoSessions;
}

uint64_t oNetObjectContext::MachineValue(const MachineHandle& machine) const {
  // This machine's own value comes straight from the id provider, which is why SetMachineValue
  // ignores the local machine. Others yield what was stored for them, or 0 if they have no state.
  if (IsLocal(machine)) return idProvider_.FirstBlockBase();
  const ContextMachineState* state = FindMachineState(machine);
  return state != nullptr ? state->machineValue : 0;
}

void oNetObjectContext::SetMachineValue(const MachineHandle& machine, uint64_t value) {
  if (!machine || IsLocal(machine)) return;
  MachineState(machine).machineValue = value;
}

void oNetObjectContext::AddSessionToMachine(const MachineHandle& machine, Session* session) {
  ContextMachineState& state = MachineState(machine);
  // Keeps each session in the list once, so one reference is taken here and one released in
  // RemoveSessionFromMachine.
  if (std::find(state.sessions.begin(), state.sessions.end(), session) != state.sessions.end()) return;
  session->AddReference();
  state.sessions.push_back(session);
  if (machine) state.machine = machine;
}

void oNetObjectContext::RemoveSessionFromMachine(const MachineHandle& machine, Session* session) {
  ContextMachineState& state = MachineState(machine);
  auto found = std::find(state.sessions.begin(), state.sessions.end(), session);
  if (found == state.sessions.end()) return;
  state.sessions.erase(found);
  // With its last session gone, a remote machine drops out of KnownMachines and MachinesSharing,
  // which both test this handle. This machine keeps its own.
  if (state.sessions.empty() && !IsLocal(machine)) state.machine.Release();
  // Comes last because it may be the final reference, after which the session must not be touched.
  session->ReleaseReference();
}

// Lists the other machines that have at least one session in common with the given ones; this
// machine is left out.
std::vector<MachineHandle> oNetObjectContext::MachinesSharing(const std::vector<Session*>& sessions) const {
  std::vector<MachineHandle> machines;
  for (const std::unique_ptr<ContextMachineState>& state : machineStates_) {
    if (state == nullptr || !state->machine || IsLocal(state->machine)) continue;
    if (SessionsIntersect(state->sessions, sessions)) machines.push_back(state->machine);
  }
  return machines;
}

// The handle in a state is set when a machine enters a session and released when it leaves its
// last, so a connected machine that is in no session is not listed.
std::vector<MachineHandle> oNetObjectContext::KnownMachines() const {
  std::vector<MachineHandle> machines;
  for (const std::unique_ptr<ContextMachineState>& state : machineStates_) {
    if (state != nullptr && state->machine && !IsLocal(state->machine)) machines.push_back(state->machine);
  }
  return machines;
}

// Clears what is stored under a machine index in short ids, records, objects, sessions, factories
// and death reports, so a later machine with the same index does not inherit it. It can run twice
// for one machine, on disconnect and again when it is gone; the second time the state slot is
// simply empty.
void oNetObjectContext::ResetMachineIndex(uint32_t index, bool gone) {
  shortIds_->ResetMachine(index);
  for (const GameObjectHandle& handle : CollectRecords()) {
    NetObjectRecord* record = handle.Record();
    record->ResetProxy(index, gone);
    if (record->Object() != nullptr) record->Object()->ResetMachineState(index, true);
  }
  for (auto& entry : sessions_) entry.second->ResetMember(index);
  if (index < machineStates_.size() && machineStates_[index] != nullptr) {
    // The state leaves the slot before the references are released, so anything a release sets off
    // already finds the slot empty.
    std::unique_ptr<ContextMachineState> state = std::move(machineStates_[index]);
    for (Session* session : state->sessions) session->ReleaseReference();
  }
  for (oNetObject::Factory* factory : factories_) {
    if (factory != nullptr) factory->SetNamedTo(index, false);
  }
  if (deaths_ != nullptr) deaths_->ResetMachine(index);
}

void oNetObjectContext::MachineDisconnected(uint32_t machineIndex, uint32_t code) {
  (void)code;
  // Disconnects reported after a detach are ignored, as the states are already gone.
  if (transport_ == nullptr) return;
  // The machine leaves every session it was in (its objects take their
  // fates), then its entries are reset.
  if (machineIndex < machineStates_.size() && machineStates_[machineIndex] != nullptr) {
    const MachineHandle machine = machineStates_[machineIndex]->machine;
    // Copied, since RemoveMachine can change the live list during the loop.
    const std::vector<Session*> sessions = machineStates_[machineIndex]->sessions;
    for (Session* session : sessions) {
      SessionHandle hold(session);
      if (machine) session->RemoveMachine(machine, 2);
    }
  }
  ResetMachineIndex(machineIndex, false);
}

// The machine is just queued here. The next Update asks it into this machine's sessions through
// AskNewMachinesIn.
void oNetObjectContext::MachineConnected(oNet2::Machine& machine) { added_.push_back(MachineHandle(&machine)); }

// Nothing is kept with the transport per machine, so this returns null and DestroyObject has
// nothing to free. The state per machine lives in machineStates_.
void* oNetObjectContext::CreateFor(uint32_t) { return nullptr; }

void oNetObjectContext::DestroyObject(void*) {}

void oNetObjectContext::MachineGone(uint32_t machineIndex) {
  if (transport_ != nullptr) ResetMachineIndex(machineIndex, true);
}

// --- Sessions ---------------------------------------------------------------------------------

SessionHandle oNetObjectContext::FindOrCreateSession(uint64_t id, const oStringA& name) {
  if (id == 0) return SessionHandle();
  auto found = sessions_.find(id);
  // An existing session is returned as it is; the name passed in is used only when a session is
  // created.
  if (found != sessions_.end()) return SessionHandle(found->second);
  Session* session = new Session(this, id, name);
  sessions_.emplace(id, session);
  return SessionHandle(session);
}

SessionHandle oNetObjectContext::FindSession(uint64_t id) const {
  auto found = sessions_.find(id);
  return found != sessions_.end() ? SessionHandle(found->second) : SessionHandle();
}

void oNetObjectContext::ForgetSession(Session* session) {
  auto found = sessions_.find(session->Id());
  // The pointer is compared so that a different session registered under the same id keeps its
  // entry.
  if (found != sessions_.end() && found->second == session) sessions_.erase(found);
  shortIds_->ForgetObject(session->Id());
}

void oNetObjectContext::AskNewMachinesIn() {
  if (added_.empty()) return;
  std::vector<MachineHandle> added;
  // Swapped out first, so a machine that connects during the loop lands in the fresh list and
  // waits for the next Update.
  added.swap(added_);
  const std::vector<Session*> sessions = SessionsOf(local_);
  for (const MachineHandle& machine : added) {
    for (Session* session : sessions) {
      SessionHandle hold(session);
      session->AddMachine(machine);
    }
  }
}

namespace {

// One record's departure action, chosen under the context lock.
struct Departure {
  // Actions left at kNothing are dropped before the second phase.
  enum Kind { kNothing, kLeave, kChoose, kKill, kForget } kind = kNothing;
  // The handle keeps the record alive between the choice under the lock and the action after it.
  GameObjectHandle record;
  std::vector<Session*> leave;  // for kLeave
  int32_t code = 0;             // the fate's reason, or the kill code
  // Read by kChoose alone, where code already carries the reason given to ChooseFate; kKill takes
  // its code from the field above.
  int32_t killCode = 3;
};

}  // namespace

// Decides what happens to each record once a machine's session list has shrunk, so that list must
// already be up to date at the call. The fates are chosen in one pass under lock_ and carried out
// after it is released, because the actions call into sessions and objects that can come back to
// this context.
void oNetObjectContext::OnMachineLeftSession(const MachineHandle& machine, int32_t reason) {
  const bool machineLocal = IsLocal(machine);
  const std::vector<Session*> machineSessions = SessionsOf(machine);
  const std::vector<Session*> localSessions = SessionsOf(local_);
  std::vector<Departure> actions;
  {
    oScopedLock<oSpinLock> guard(lock_);
    for (auto& entry : records_) {
      NetObjectRecord* record = entry.second;
      if (record->IsSubsidiary() || record->LifeState() == NetObjectRecord::kNoObject || IsLocalOnlyId(record->Id())) {
        continue;
      }
      Departure action;
      action.record = GameObjectHandle(record);
      const MachineHandle& authority = record->AuthorityField();
      const std::vector<Session*>& sessions = record->Sessions();
      if (authority == machine) {
        for (Session* session : sessions) {
          // Gathers the record's sessions in which its authority no longer takes part.
          if (std::find(machineSessions.begin(), machineSessions.end(), session) == machineSessions.end()) {
            action.leave.push_back(session);
          }
        }
        // The authority is still in all of the record's sessions, so nothing changes for it.
        if (action.leave.empty()) continue;
        // The sessions the record still shares with the machine.
        std::vector<Session*> shared;
        for (Session* session : sessions) {
          if (std::find(action.leave.begin(), action.leave.end(), session) == action.leave.end()) {
            shared.push_back(session);
          }
        }
        // Take a record in sessions A and B whose authority has left A. If this machine is in B
        // too, the record merely leaves A and its authority stays. If not, no shared session links
        // this machine to the authority, and the object must choose a fate or be killed.
        if (machineLocal || SessionsIntersect(shared, localSessions)) {
          action.kind = Departure::kLeave;
        } else if (record->IsReadyToClaim()) {
          action.kind = Departure::kChoose;
          action.code = reason;
          action.killCode = 3;
        } else {
          action.kind = Departure::kKill;
          action.code = 3;
        }
      } else if (IsLocal(authority) || !machineLocal) {
        // The leaving machine is not the authority here. If it no longer shares a session with the
        // record, the record just forgets it.
        if (!machineLocal && !SessionsIntersect(sessions, machineSessions)) action.kind = Departure::kForget;
      } else if (!SessionsIntersect(sessions, localSessions)) {
        // This machine is the one that left, and another has the authority. With no session in
        // common the copy here gets no more updates through one, so it chooses a fate or is
        // killed.
        action.kind = record->IsReadyToClaim() ? Departure::kChoose : Departure::kKill;
        action.code = 6;
        action.killCode = 6;
      }
      if (action.kind != Departure::kNothing) actions.push_back(std::move(action));
    }
  }
  for (Departure& action : actions) {
    NetObjectRecord* record = action.record.Record();
    switch (action.kind) {
      case Departure::kLeave:
        for (Session* session : action.leave) {
          // Keeps the session alive in case removing the object releases its last other reference.
          SessionHandle hold(session);
          session->RemoveObject(action.record, 3, true);
        }
        break;
      case Departure::kForget:
        record->ForgetMachine(machine);
        break;
      case Departure::kKill:
        record->KillObject(action.code);
        break;
      case Departure::kChoose: {
        // Checked again, as an earlier action in this loop may have killed the record since it was
        // chosen.
        if (record->LifeState() == NetObjectRecord::kDying || record->LifeState() == NetObjectRecord::kNoObject) break;
        oNetObject* object = record->Object();
        SessionList chosen;
        // A record without an object cannot choose and is treated as fate 1, which kills it.
        const int32_t fate = object != nullptr ? object->ChooseFate(action.code, chosen) : 1;
        const int32_t killCode = action.killCode;
        if (fate == 2) {
          // The record joins its new sessions before this machine takes the authority, so it is
          // already in them when the authority changes.
          for (const SessionHandle& session : chosen) session.AddObject(action.record);
          record->SetAuthority(local_, false);
        } else if (fate == 3) {
          record->MakeLocalOnly();
        } else if (fate == 0 || fate == 1) {
          record->KillObject(killCode);
        }
        break;
      }
      default:
        break;
    }
  }
}

void oNetObjectContext::SendSessionObjects(const MachineHandle& machine) {
  // There is nothing to send to this machine itself or to an unset handle.
  if (!IsRemote(machine)) return;
  const std::vector<Session*> sessions = SessionsOf(machine);
  std::vector<GameObjectHandle> sent;
  for (Session* session : sessions) {
    // Works on a copy, so the set may change while objects are being sent.
    std::vector<GameObjectHandle> objects(session->Objects().begin(), session->Objects().end());
    for (const GameObjectHandle& object : objects) {
      NetObjectRecord* record = object.Record();
      // Passes over what is not this machine's to send: local-only ids, records it has no
      // authority over, those not ready to claim, and machines whose role excludes a copy.
      // Subsidiaries are reached through their parent below.
      if (record->IsSubsidiary() || IsLocalOnlyId(record->Id()) || record->GetRoleOf(machine) == kRoleNoCopy ||
          !record->HasLocalAuthority() || !record->IsReadyToClaim()) {
        continue;
      }
      // An object in two shared sessions turns up twice but is handled once.
      if (std::find(sent.begin(), sent.end(), object) != sent.end()) continue;
      sent.push_back(object);
      if (!record->Holds(machine)) {
        record->SendToMachine(machine);
        continue;
      }
      // The machine already has the parent, so only the subsidiaries it lacks are sent, one by
      // one.
      for (const GameObjectHandle& sub : record->CollectSubsidiaries()) {
        if (!IsLocalOnlyId(sub.GetId()) && !sub.Record()->Holds(machine)) sub.Record()->SendToMachine(machine);
      }
    }
  }
}

// Scales a base value by the geometric mean of the session factors. With base 100 and two sessions
// of quality 80 and 45, both at weight 1, the product is 0.36, its square root 0.6 and the result
// 60. If text is given, it receives the figures behind the result.
float oNetObjectContext::ComputeHealth(oStringA* text) {
  const int32_t flow = transport_ != nullptr ? static_cast<int32_t>(transport_->GetFlowControl()) : 16;
  // Flow levels below 16 each cost one point: level 12 gives 96 and level 0 gives 84. With no
  // transport the level counts as 16, so the base is 100.
  const float base = flow < 16 ? static_cast<float>(flow - 16 + 100) : 100.0f;
  if (text != nullptr) *text = oStringA::FromFormat("flow:%i,fq:%f\n", flow, static_cast<double>(base));
  const MachineHandle server = transport_ != nullptr ? transport_->GetServerMachine() : MachineHandle();
  double product = 1.0;
  uint32_t counted = 0;
  std::vector<Session*> sessions;
  for (auto& entry : sessions_) sessions.push_back(entry.second);
  // Sorting by id gives the report a fixed order.
  std::sort(sessions.begin(), sessions.end(), [](const Session* a, const Session* b) { return a->Id() < b->Id(); });
  for (Session* session : sessions) {
    const SessionMember::State local = session->MemberState(local_);
    if (local != SessionMember::kJoining && local != SessionMember::kJoined) continue;
    // When a server machine is known, sessions it belongs to do not count.
    if (server && session->HasMember(server)) continue;
    const float quality = session->AverageMemberQuality();
    const bool pending = session->HasPendingRequest();
    const bool settling = session->IsSettling() || !session->IsArrivingEmpty();
    float weight = 1.0f;
    if (pending) weight = 0.95f;
    // Both conditions together leave a weight of 0.90.
    if (settling) weight -= 0.05f;
    product *= static_cast<double>(quality) * 0.01 * static_cast<double>(weight);
    ++counted;
    if (text != nullptr) {
      *text += oStringA::FromFormat("session:%" PRIu64 ",", session->Id());
      *text += session->Name();
      *text += oStringA::FromFormat(",gncm:%u,husm:%i,hoyg:%i,life:%i,amqs:%f\n", session->CountConnectedMembers(),
                                    pending ? 1 : 0, settling ? 1 : 0, static_cast<int>(session->ElapsedSeconds()),
                                    static_cast<double>(quality));
    }
  }
  double health = base;
  // The root keeps the result from falling merely because more sessions are counted. With none
  // counted, the base stands alone.
  if (counted != 0) health = base * std::pow(product, 1.0 / counted);
  if (health < 0.0) health = 0.0;
  if (text != nullptr) {
    *text += oStringA::FromFormat("aggregate: %f\n", health);
    if (transport_ != nullptr) {
      for (const MachineHandle& machine : transport_->GetMachines(true)) {
        if (!machine || machine.IsServer() || machine.IsLocal() || machine.IsNullOrDisconnected()) continue;
        machine.GetLinkQuality(text);
      }
    }
  }
  return static_cast<float>(health);
}

// --- Letters ------------------------------------------------------------------------------------

ReplicationLetterType* oNetObjectContext::Kind(uint32_t id) const {
  // Null for an id out of range and for all ids while no transport is attached, as detaching
  // clears the table.
  return id < kinds_.size() ? kinds_[id].get() : nullptr;
}

ReplicationLetterType* oNetObjectContext::CallKind(uint32_t deliveryClass) const {
  if (deliveryClass > 3) return nullptr;
  // The kinds lie in reverse order of delivery class: class 3 is kCall3 itself and class 0 is
  // three places after it.
  return Kind(kCall3 + (3 - deliveryClass));
}

void oNetObjectContext::ReportDeath(const MachineHandle& machine, const GameObjectHandle& object, uint8_t reason) {
  // Reports are dropped while no transport is attached, since deaths_ exists only between attach
  // and detach.
  if (deaths_ != nullptr && IsRemote(machine)) deaths_->Report(machine, object, reason);
}

// --- The incompatible-build warning ------------------------------------------------------------

void oNetObjectContext::SetIncompatibleBuildNotifier(IncompatibleBuildNotifier notifier) {
  // The release store pairs with the acquire load in WarnIncompatibleBuild, so what was written
  // before the notifier was set is visible when it runs.
  gIncompatibleNotifier.store(notifier, std::memory_order_release);
}

void oNetObjectContext::WarnIncompatibleBuild() {
  // The exchange returns the old value, so if several threads arrive together just one goes on to
  // warn.
  if (gIncompatibleWarned.exchange(true)) return;
  if (IncompatibleBuildNotifier notifier = gIncompatibleNotifier.load(std::memory_order_acquire)) {
    // A notifier replaces the log line; the text goes to the log only when none is set.
    notifier(kIncompatibleTitle, kIncompatibleText);
    return;
  }
  ObjectLogWrite(0, oStringA(kIncompatibleTitle) + oStringA(" ") + oStringA(kIncompatibleText));
}

bool oNetObjectContext::IncompatibleBuildWarned() { return gIncompatibleWarned.load(); }

void oNetObjectContext::ResetIncompatibleBuildWarningForTesting() { gIncompatibleWarned.store(false); }
