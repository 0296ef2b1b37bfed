/*
 * Checks sound bank blocks, keeps a counted record for each registered bank, and carries load and
 * unload requests from calling threads to the sound kit. A request is pushed on an atomic stack,
 * moved by Run into a queue, started by StartLoad or StartUnload, and marked done through OnLoaded
 * or OnUnloaded, after which a later pass of Run collects it. The record's state ties the steps
 * together: no memory, memory bound, loading, loaded, then unloading, memory bound and no memory
 * again. A bank must be registered before its load is queued; UnregisterBank queues the unload
 * itself when the bank's state calls for one.
 */
#include "engine/audio/bank_loader.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/audio/pool_registry.h"
#include "engine/audio/sound_engine.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/platform/scoped_lock.h"

using Guard = oScopedLock<oCriticalSection>;

namespace {

// The NUL-terminated text at [start, end), or null when it has no NUL there.
const char* TextIn(const uint8_t* start, const uint8_t* end) {
  // An empty or reversed range has to stop here: a negative difference cast to size_t would make
  // memchr search far past the block.
  if (start >= end) return nullptr;
  const void* nul = std::memchr(start, 0, static_cast<size_t>(end - start));
  return nul ? reinterpret_cast<const char*>(start) : nullptr;
}

}  // namespace

// Walks the block in layout order: header, table, then three names back to back. With
// streamedCount 2 the table takes 24 bytes, so the names start at offset 60; the names "a", "" and
// "" end at 64, and a block of 63 bytes fails on the third.
bool omWiseBankInfo::SetAddresses(uint64_t blockSize, oStringA* error) {
  auto fail = [&](const char* text) {
    if (error) *error = oStringA(text);
    return false;
  };
  if (blockSize < sizeof(omWiseBankInfo)) return fail("bank info block shorter than its header");
  // Widened to 64 bits before multiplying, so a huge count cannot wrap to a small table size. The
  // next test subtracts the header instead of adding it, which cannot underflow after the size
  // check above.
  const uint64_t tableBytes = static_cast<uint64_t>(streamedCount) * sizeof(omWiseStreamedFileEntry);
  if (tableBytes > blockSize - sizeof(omWiseBankInfo)) return fail("bank info: streamed-file table past the block");
  const auto* base = reinterpret_cast<const uint8_t*>(this);
  const uint8_t* end = base + blockSize;
  const uint8_t* cursor = base + sizeof(omWiseBankInfo) + tableBytes;
  const char* names[3];
  for (const char*& name : names) {
    name = TextIn(cursor, end);
    if (!name) return fail("bank info: unterminated name");
    cursor += std::strlen(name) + 1;
  }
  if (names[0][0] == 0) return fail("bank info: empty bank name");
  table = streamedCount > 0
              ? reinterpret_cast<omWiseStreamedFileEntry*>(const_cast<uint8_t*>(base) + sizeof(omWiseBankInfo))
              : nullptr;
  if (streamedCount > 0 && table.IsNull()) return fail("bank info block outside the resource arena");
  bankName = const_cast<char*>(names[0]);
  bankFileAuxName = const_cast<char*>(names[1]);
  mediaFileAuxName = const_cast<char*>(names[2]);
  if (bankName.IsNull()) return fail("bank info block outside the resource arena");
  return true;
}

// The members are assigned only after every check has passed, so a failure leaves the object as it
// was. Entries and names point into the block, which must therefore outlive this object;
// resolvedPath is not touched. With two entries the first name starts at offset 24.
bool omWiseExternSourceInfo::SetAddresses(const void* block, uint64_t blockSize, uint32_t entryCount, oStringA* error) {
  const uint64_t entryBytes = static_cast<uint64_t>(entryCount) * sizeof(omWiseExternSourceEntry);
  if (!block || entryBytes > blockSize) {
    if (error) *error = oStringA("external sources: entries past the block");
    return false;
  }
  const auto* base = static_cast<const uint8_t*>(block);
  const uint8_t* end = base + blockSize;
  const char* aux = TextIn(base + entryBytes, end);
  const char* resource = aux ? TextIn(reinterpret_cast<const uint8_t*>(aux) + std::strlen(aux) + 1, end) : nullptr;
  if (!aux || !resource) {
    if (error) *error = oStringA("external sources: unterminated name");
    return false;
  }
  count = entryCount;
  entries = static_cast<const omWiseExternSourceEntry*>(block);
  auxName = aux;
  resourceName = resource;
  return true;
}

// One load, unload or free on its way through the loader. It holds a counted reference to the
// record, so the record outlives a bank unregistered meanwhile. The data pointer is not counted;
// Run only compares it with the entries of banks_ and never reads through it.
struct omWiseBankLoader::Request {
  Request* next = nullptr;
  omWiseBankLoader* loader = nullptr;
  omWiseBankRecord* record = nullptr;  // counted
  omWiseBankData* data = nullptr;
  int32_t kind = kBankRequestLoad;
  int64_t size = 0;
  int32_t poolIndex = -1;
  std::atomic<int32_t> result{0};
  std::atomic<bool> done{false};
  // The first reference is the loader's, dropped when Run lets go of the request; a synchronous
  // queuer adds a second.
  std::atomic<int32_t> refs{1};
  // Filled for the monitor hook.
  int32_t monitorKind = 0, monitorState = 0, monitorResult = 0;

  ~Request() {
    if (record) record->Release();
  }
};

void omWiseBankLoader::Unref(Request* request) {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  if (request->refs.fetch_sub(1) == 1) delete request;
}

omWiseBankLoader::omWiseBankLoader(omWisePoolRegistry* registry, const omWiseSoundEngineSettings* settings)
    : registry_(registry), settings_(settings), thread_(ThreadEntry, this, -1, 0) {
  thread_.SetName("omWiseSoundEngineInternal");
  // Resumed in the constructor's body, when the locks, lists and stack declared after thread_ have
  // been constructed; Run uses them from its first pass.
  thread_.Resume();
}

omWiseBankLoader::~omWiseBankLoader() {
  // The thread has to end before the records are retired, since Run works on the same list.
  // Retiring drops only the list's reference, so a record still referenced elsewhere lives on.
  Stop();
  thread_.Stop();
  Guard guard(recordLock_);
  while (records_) RetireRecord(records_);
}

void omWiseBankLoader::ThreadEntry(oThread* thread) { static_cast<omWiseBankLoader*>(thread->GetArgument())->Run(); }

bool omWiseBankLoader::EngineUp() const {
  return (SoundStateFlags(omWiseSoundEngine::Settings()) & kSoundEngineUp) != 0;
}

void omWiseBankLoader::Wake() { thread_.Wake(); }

void omWiseBankLoader::Stop() {
  if (thread_.IsFinished()) return;
  stop_ = true;
  // The thread's Stop keeps waking the loader until it has drained its
  // requests and returned, and ends as soon as the thread has.
  thread_.Stop();
}

size_t omWiseBankLoader::RecordCount() {
  Guard guard(recordLock_);
  size_t n = 0;
  for (omWiseBankRecord* r = records_; r; r = r->next) ++n;
  return n;
}

void omWiseBankLoader::Monitor(omWiseBankRecord* record, int32_t kind, int32_t result, int32_t state) {
  if (settings_ && settings_->monitorHook) settings_->monitorHook(record->name, kind, result, state);
}

// Unlinks a record from the record list and drops the list's reference
// (record-list lock held).
void omWiseBankLoader::RetireRecord(omWiseBankRecord* record) {
  // Retiring a record twice has to do nothing. After a failed load, both the free request pushed
  // by Run and the unload queued by UnregisterBank end up here. An unlinked record has a null
  // prev, so without this search the second call would overwrite the list head.
  bool listed = false;
  for (omWiseBankRecord* r = records_; r; r = r->next) listed = listed || r == record;
  if (!listed) return;
  if (record->prev)
    record->prev->next = record->next;
  else
    records_ = record->next;
  if (record->next) record->next->prev = record->prev;
  record->next = record->prev = nullptr;
  // Comes last, because it may drop the final reference to the record.
  record->Release();
}

// Returns null when the data has no info block or no bank name. If a record of the same name is
// still listed, the calling thread blocks until that record's memory has been given back, so the
// earlier instance has to be on its way out by then.
omWiseBankRecord* omWiseBankLoader::RegisterBank(omWiseBankData* data) {
  if (!data || !data->info || !data->info->bankName) return nullptr;
  omWiseBankInfo& info = *data->info;
  auto* record = new omWiseBankRecord;
  record->name = oSymbol(oStringA(info.bankName.Get()));
  record->bankFilePath = oStringA(info.bankFileAuxName ? info.bankFileAuxName.Get() : "");
  record->mediaFilePath = oStringA(info.mediaFileAuxName ? info.mediaFileAuxName.Get() : "");

  // A previous instance of the bank first releases its memory.
  omWiseBankRecord* previous = nullptr;
  {
    Guard guard(recordLock_);
    for (omWiseBankRecord* r = records_; r; r = r->next) {
      if (r->name == record->name) previous = r;
    }
    // The reference keeps the old record alive while it is waited for outside the lock. Holding
    // the lock during the wait would block the loader thread whenever it retires a record.
    if (previous) previous->AddRef();
  }
  if (previous) {
    while (previous->state.load() != kBankNoMemory) previous->event.Wait(10);
    previous->Release();
  }

  record->flags = info.flags;
  data->record = record;
  const uint32_t size = (info.flags & kBankNotResolved) ? 0xFFFFFFFFu : info.imageSize;
  // A refused allocation does not fail the registration; StartLoad asks again for a record that is
  // in kBankNoMemory.
  if (registry_ && registry_->Allocate(record, info.poolIndex, size)) record->state = kBankMemoryBound;
  {
    Guard guard(recordLock_);
    record->AddRef();  // the list's reference
    record->next = records_;
    if (records_) records_->prev = record;
    records_ = record;
  }
  Guard guard(bankLock_);
  banks_.push_back(data);
  return record;
}

// The bank leaves banks_ first, so the file lookups stop finding it before its memory starts to
// go.
void omWiseBankLoader::UnregisterBank(omWiseBankData* data) {
  if (!data) return;
  {
    Guard guard(bankLock_);
    auto it = std::find(banks_.begin(), banks_.end(), data);
    if (it != banks_.end()) banks_.erase(it);
  }
  omWiseBankRecord* record = data->record;
  if (!record) return;
  record->otherNext = record->otherPrev = nullptr;
  const int32_t state = record->state.load();
  // A queued load that has not started yet also leaves the state at kBankMemoryBound; the
  // kBankFinalised flag set by QueueLoad tells that case apart. Freeing directly there would take
  // the memory from under the waiting load, so an unload is queued behind it.
  if (state > kBankMemoryBound || (state == kBankMemoryBound && (record->flags & kBankFinalised))) {
    Queue(data, kBankRequestUnload, settings_ && settings_->synchronousBankUnloads);
  } else if (state == kBankMemoryBound) {
    // Memory bound and no load ever asked for: give the memory back and
    // retire the record, so that a later registration does not wait for it.
    if (registry_) registry_->Free(record);
    record->state = kBankNoMemory;
    record->event.Set();
    Guard guard(recordLock_);
    RetireRecord(record);
  }
  data->record = nullptr;
  // A queued unload has taken its own reference in Queue, so the record remains valid for the
  // loader thread after this.
  record->Release();
}

// A failed exchange reloads top, so next is set again on each try. The stack hands requests back
// newest first, and Run restores the order.
void omWiseBankLoader::Push(Request* request) {
  Request* top = stack_.load();
  do {
    request->next = top;
  } while (!stack_.compare_exchange_weak(top, request));
  thread_.Wake();
}

// A synchronous call blocks until the request is done, so it must not come from the loader thread,
// which would be waiting for itself. For an unload, done means that the kit call is over; Run
// frees the memory afterwards, and kBankNoMemory is the state that shows it.
void omWiseBankLoader::Queue(omWiseBankData* data, int32_t kind, bool synchronous) {
  if (!data || !data->record || !data->info) return;
  auto* request = new Request;
  request->loader = this;
  request->record = data->record;
  request->record->AddRef();
  request->data = data;
  request->kind = kind;
  // The -1 of an unresolved bank becomes 0xFFFFFFFF when StartLoad casts it to 32 bits, the same
  // size RegisterBank passes to the registry.
  request->size = (data->info->flags & kBankNotResolved) ? -1 : static_cast<int64_t>(data->info->imageSize);
  request->poolIndex = data->info->poolIndex;
  if (!synchronous) {
    Push(request);
    return;
  }
  // The queuer keeps the request (and so its done flag) until it has seen it done.
  request->refs.fetch_add(1);
  // The second reference must be taken before the push, because the loader may finish the request
  // and drop its own at any moment after it. The event belongs to the record, not the request, so
  // waking proves nothing and the done flag is tested again.
  Push(request);
  while (!request->done.load()) request->record->event.Wait(10);
  Unref(request);
}

void omWiseBankLoader::QueueLoad(omWiseBankData* data) {
  if (!data || !data->record) return;
  // Records that a load was asked for, which the state alone does not show until the loader thread
  // starts it.
  data->record->flags |= kBankFinalised;
  Queue(data, kBankRequestLoad, settings_ && settings_->synchronousBankLoads);
}

void omWiseBankLoader::QueueUnload(omWiseBankData* data) {
  Queue(data, kBankRequestUnload, settings_ && settings_->synchronousBankUnloads);
}

// Only the pointer is stored, so the group has to stay valid until RemoveExternSources has
// returned.
void omWiseBankLoader::AddExternSources(omWiseExternSourceInfo* info) {
  if (!info) return;
  Guard guard(bankLock_);
  groups_.push_back(info);
}

void omWiseBankLoader::RemoveExternSources(omWiseExternSourceInfo* info) {
  Guard guard(bankLock_);
  auto it = std::find(groups_.begin(), groups_.end(), info);
  if (it != groups_.end()) groups_.erase(it);
}

bool omWiseBankLoader::FindBank(const char* name, uint32_t* flags, oStringA* bankFilePath) {
  if (!name) return false;
  Guard guard(bankLock_);
  for (omWiseBankData* data : banks_) {
    // Ignores case, whereas RegisterBank matches records by symbol. With several matches the bank
    // registered first wins.
    if (data->record && strcasecmp(data->record->name.Text(), name) == 0) {
      if (flags) *flags = data->record->flags;
      if (bankFilePath) *bankFilePath = data->record->bankFilePath;
      return true;
    }
  }
  return false;
}

bool omWiseBankLoader::IsBankRegistered(const char* name) { return FindBank(name, nullptr, nullptr); }

bool omWiseBankLoader::FindStreamedFile(uint32_t fileId, oStringA* mediaFilePath, omWiseStreamedFileEntry* entry) {
  Guard guard(bankLock_);
  for (omWiseBankData* data : banks_) {
    omWiseBankRecord* record = data->record;
    // Banks that are still loading, failed or unresolved are passed over, so a file id is found
    // only while its bank is loaded. The info block is read here, so it must stay valid for as
    // long as the bank is in banks_.
    if (!record || record->state.load() != kBankLoaded || (record->flags & kBankNotResolved)) continue;
    const omWiseStreamedFileEntry* table = data->info->table.Get();
    for (uint32_t i = 0; table && i < data->info->streamedCount; ++i) {
      if (table[i].fileId == fileId) {
        *mediaFilePath = record->mediaFilePath;
        *entry = table[i];
        return true;
      }
    }
  }
  return false;
}

// A group whose path has not been resolved still matches: the call returns true with an empty
// path, which the caller has to expect.
bool omWiseBankLoader::FindExternSource(uint32_t fileId, oStringA* resourceName, oStringA* path,
                                        omWiseExternSourceEntry* entry) {
  Guard guard(bankLock_);
  for (omWiseExternSourceInfo* group : groups_) {
    for (uint32_t i = 0; i < group->count; ++i) {
      if (group->entries[i].fileId == fileId) {
        *resourceName = oStringA(group->resourceName ? group->resourceName : "");
        *path = oStringA(group->resolvedPath ? group->resolvedPath : "");
        *entry = group->entries[i];
        return true;
      }
    }
  }
  return false;
}

void omWiseBankLoader::Complete(Request* request, int32_t result) {
  request->result = result;
  request->monitorResult = result;
  request->monitorState = request->record->state.load();
  request->done = true;
  request->record->event.Set();
  // Run collects finished requests only in a pass of its loop, so it is woken here in addition to
  // the event set for a synchronous queuer.
  thread_.Wake();
}

// Runs as the kit's callback, and is also called directly by StartLoad for blocking calls and for
// calls refused at once, so each kit load ends the same way. The state is set before Complete,
// because Complete samples it and Run decides by it whether the load failed.
void omWiseBankLoader::OnLoaded(uint32_t bankId, int32_t result, int32_t, void* cookie) {
  auto* request = static_cast<Request*>(cookie);
  request->record->bankId = bankId;
  request->record->state = result == ssnd::kSuccess ? kBankLoaded : kBankLoadFailed;
  request->loader->Complete(request, result);
}

void omWiseBankLoader::OnUnloaded(uint32_t, int32_t result, int32_t, void* cookie) {
  auto* request = static_cast<Request*>(cookie);
  // The state returns to memory bound whatever the kit's result, since the pool memory is still
  // held until Run frees it.
  request->record->state = kBankMemoryBound;
  request->loader->Complete(request, result);
}

// Gets memory if the record has none, then loads in one of three ways: prepared by name without a
// pool, loaded by name into the record's pool, or loaded from the image in the record's memory.
// Each path ends in Complete, at once or through OnLoaded.
void omWiseBankLoader::StartLoad(Request* request) {
  omWiseBankRecord* record = request->record;
  int32_t state = record->state.load();
  if (state == kBankNoMemory) {
    if (registry_ && registry_->Allocate(record, request->poolIndex, static_cast<uint32_t>(request->size))) {
      record->state = state = kBankMemoryBound;
    } else {
      Complete(request, ssnd::kInsufficientMemory);
      return;
    }
  }
  // A second load of a loaded bank fails here but does no harm to the first: the state stays
  // kBankLoaded, so Run neither removes the bank nor queues a free.
  if (state != kBankMemoryBound) {
    Complete(request, ssnd::kFail);
    return;
  }
  // Set before the kit is called, because the callback may set the final state on another thread
  // before the call returns, and a later store would overwrite it.
  record->state = kBankLoading;
  Monitor(record, request->kind, kBankMonitorStarting, kBankLoading);
  const bool blocking = settings_ && settings_->synchronousBankLoads;
  const char* name = record->name.Text();
  int32_t result;
  if (record->IsPrepareOnly()) {
    if (blocking) {
      result = ssnd::engine::PrepareBank(ssnd::kPreparationLoad, name, ssnd::kBankContentAll);
      OnLoaded(ssnd::HashName(name), result, -1, request);
      return;
    }
    result = ssnd::engine::PrepareBank(ssnd::kPreparationLoad, name, OnLoaded, request, ssnd::kBankContentAll);
  } else if (record->flags & kBankLoadByName) {
    if (record->poolId < 0) {
      record->state = kBankLoadFailed;
      Complete(request, ssnd::kInsufficientMemory);
      return;
    }
    uint32_t id = 0;
    if (blocking) {
      result = ssnd::engine::LoadBank(name, record->poolId, &id);
      // When the kit gives no id, the hash of the name stands in, so that the record has an id for
      // the unload.
      OnLoaded(id ? id : ssnd::HashName(name), result, record->poolId, request);
      return;
    }
    result = ssnd::engine::LoadBank(name, OnLoaded, request, record->poolId, &id);
  } else {
    if (record->poolId < 0 || !record->memory) {
      record->state = kBankLoadFailed;
      Complete(request, ssnd::kInsufficientMemory);
      return;
    }
    uint32_t id = 0;
    const auto size = static_cast<uint32_t>(request->size);
    if (blocking) {
      result = ssnd::engine::LoadBank(record->memory, size, &id);
      OnLoaded(id, result, record->poolId, request);
      return;
    }
    result = ssnd::engine::LoadBank(record->memory, size, OnLoaded, request, &id);
  }
  // A call the kit refused at once never calls back.
  if (result != ssnd::kSuccess) OnLoaded(0, result, record->poolId, request);
}

// Serves both unload and free requests.
void omWiseBankLoader::StartUnload(Request* request) {
  omWiseBankRecord* record = request->record;
  Monitor(record, request->kind, kBankMonitorStarting, kBankUnloading);
  const int32_t state = record->state.load();
  // Any other state means there is nothing to unload from the kit. The request completes with a
  // failure, yet Run still frees the memory and retires the record, as for a bank whose queued
  // load never reached the kit.
  if (state != kBankLoaded && state != kBankLoadFailed) {
    Complete(request, ssnd::kFail);
    return;
  }
  record->state = kBankUnloading;
  const bool blocking = settings_ && settings_->synchronousBankUnloads;
  int32_t result;
  if (record->IsPrepareOnly()) {
    if (blocking) {
      result = ssnd::engine::PrepareBank(ssnd::kPreparationUnload, record->name.Text(), ssnd::kBankContentAll);
      OnUnloaded(record->bankId, result, -1, request);
      return;
    }
    result = ssnd::engine::PrepareBank(ssnd::kPreparationUnload, record->name.Text(), OnUnloaded, request,
                                       ssnd::kBankContentAll);
  } else {
    if (blocking) {
      result = ssnd::engine::UnloadBank(record->bankId, record->memory);
      OnUnloaded(record->bankId, result, -1, request);
      return;
    }
    result = ssnd::engine::UnloadBank(record->bankId, record->memory, OnUnloaded, request);
  }
  if (result != ssnd::kSuccess) OnUnloaded(record->bankId, result, -1, request);
}

// Each pass collects finished requests, takes in new ones, starts what it can and then sleeps
// until woken. The thread ends only when a stop was asked for and the stack, queue and running
// list are all empty.
void omWiseBankLoader::Run() {
  for (;;) {
    if (stop_.load() && !stack_.load() && queue_.empty() && running_.empty()) {
      stop_ = false;
      return;
    }
    if (EngineUp()) {
      // a. Requests that are done.
      for (auto it = running_.begin(); it != running_.end();) {
        Request* request = *it;
        if (!request->done.load()) {
          ++it;
          continue;
        }
        omWiseBankRecord* record = request->record;
        Monitor(record, request->kind, request->result.load(), record->state.load());
        if (request->kind == kBankRequestLoad) {
          // Set for failed loads too: it says that the load attempt is over, not that it
          // succeeded.
          record->loaded = 1;
          if (record->state.load() != kBankLoaded) {
            {
              Guard guard(bankLock_);
              auto bank = std::find(banks_.begin(), banks_.end(), request->data);
              if (bank != banks_.end()) banks_.erase(bank);
            }
            // A failed load still holds pool memory, so it is given back through a request of its
            // own. Step b below takes the stack in this same pass, after the push, and queues it
            // behind what already waits.
            auto* free = new Request;
            free->loader = this;
            free->record = record;
            record->AddRef();
            free->kind = kBankRequestFree;
            free->size = request->size;
            free->poolIndex = request->poolIndex;
            Push(free);
          }
        } else {
          // The memory goes back before the state changes, because RegisterBank waits for
          // kBankNoMemory and then allocates for the new instance of the bank.
          if (registry_) registry_->Free(record);
          record->state = kBankNoMemory;
          record->event.Set();
          Guard guard(recordLock_);
          RetireRecord(record);
        }
        it = running_.erase(it);
        Unref(request);
      }
      // b. New requests, in the order they were pushed.
      Request* taken = stack_.exchange(nullptr);
      // Pushes of A, B, C come off the stack as C, B, A; inserting the vector in reverse puts A,
      // B, C at the end of the queue.
      std::vector<Request*> fresh;
      for (; taken; taken = taken->next) fresh.push_back(taken);
      queue_.insert(queue_.end(), fresh.rbegin(), fresh.rend());
      // c. Start what may start, in order, up to the first that may not.
      while (!queue_.empty()) {
        Request* request = queue_.front();
        bool unloadRunning = false, bankBusy = false;
        for (Request* r : running_) {
          unloadRunning = unloadRunning || r->kind != kBankRequestLoad;
          bankBusy = bankBusy || r->record->name == request->record->name;
        }
        // A load waits for every running unload or free, so their memory is back before it starts,
        // and a bank never has two requests running. Breaking instead of skipping keeps the order:
        // while X unloads, a waiting load of Y also holds back an unload of Z behind it.
        if ((request->kind == kBankRequestLoad && unloadRunning) || bankBusy) break;
        queue_.pop_front();
        // Reset before the start, since a blocking or refused call sets the event inside StartLoad
        // or StartUnload and a later reset would lose that signal.
        request->record->event.Reset();
        running_.push_back(request);
        if (request->kind == kBankRequestLoad)
          StartLoad(request);
        else
          StartUnload(request);
      }
    } else {
      // Without a sound engine nothing can start: every request waiting
      // completes with a failure, so that waiters and Stop end.
      Request* taken = stack_.exchange(nullptr);
      // The order is not restored here, because every request taken fails alike.
      for (; taken; taken = taken->next) queue_.push_back(taken);
      for (Request* request : queue_) {
        if (request->kind == kBankRequestLoad) request->record->loaded = 1;
        request->result = ssnd::kFail;
        request->done = true;
        request->record->event.Set();
      }
      std::vector<Request*> dropped(queue_.begin(), queue_.end());
      queue_.clear();
      // Requests that are not done stay in the list: the kit still holds their addresses as
      // callback cookies.
      for (auto it = running_.begin(); it != running_.end();) {
        if ((*it)->done.load()) {
          dropped.push_back(*it);
          it = running_.erase(it);
        } else {
          ++it;
        }
      }
      for (Request* request : dropped) Unref(request);
    }
    // Tests the exit condition again before sleeping, so that a stop whose last request was
    // dropped in this pass goes straight to the return at the top.
    if (stop_.load() && !stack_.load() && queue_.empty() && running_.empty()) continue;
    thread_.WaitForWake();
  }
}
