// The sound bank loader: the registered banks and external-source groups
// (with the lookups the file resolver makes on the kit's threads), the bank
// records, and the thread "omWiseSoundEngineInternal" that feeds bank loads
// and unloads to the kit strictly in order, one request per bank at a time.
//
// Blocks: omWiseBankInfo is the first-stage block of an AudioBank resource
// (little-endian, 36 bytes then the streamed-file table and three names);
// it lives in the resource arena and its load-time slots are Ptr32, the
// load context through an arena cell. omWiseBankData is a resource's data
// block: its info block and its record.
//
// Threads: resource threads register, unregister and queue (pushes are
// lock-free); the kit's threads look files up; only the loader thread
// starts kit calls. The bank-array lock and the record-list lock are never
// held together.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/audio/bank_record.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/thread.h"
#include "src/core/text/string.h"

struct omWiseStreamedFileEntry {
  uint32_t offset;
  uint32_t size;
  uint32_t fileId;
};
static_assert(sizeof(omWiseStreamedFileEntry) == 12);

struct omWiseBankInfo {
  uint32_t imageSize;
  uint32_t flags;
  int32_t poolIndex;
  uint32_t streamedCount;
  Ptr32<OutsideCell<void>> loadContext;
  Ptr32<omWiseStreamedFileEntry> table;
  Ptr32<char> bankName;
  Ptr32<char> bankFileAuxName;
  Ptr32<char> mediaFileAuxName;

  // Checks a block of blockSize bytes (the table inside it, three
  // NUL-terminated names after it) and sets the table and name slots;
  // false with a message, nothing set, otherwise.
  bool SetAddresses(uint64_t blockSize, oStringA* error);
};
static_assert(sizeof(omWiseBankInfo) == 36);

struct omWiseBankData {
  omWiseBankInfo* info = nullptr;
  omWiseBankRecord* record = nullptr;
};

struct omWiseExternSourceEntry {
  uint32_t fileId;
  uint32_t offset;
  uint32_t size;
};
static_assert(sizeof(omWiseExternSourceEntry) == 12);

struct omWiseExternSourceInfo {
  uint32_t count = 0;
  const omWiseExternSourceEntry* entries = nullptr;  // the first-stage block
  const char* auxName = nullptr;
  const char* resourceName = nullptr;
  char* resolvedPath = nullptr;  // the group's own copy

  // Checks a first-stage block of blockSize bytes holding count entries and
  // two NUL-terminated names and sets the name addresses; false with a
  // message otherwise.
  bool SetAddresses(const void* block, uint64_t blockSize, uint32_t entryCount, oStringA* error);
};

class omWisePoolRegistry;
struct omWiseSoundEngineSettings;

// Request kinds.
enum : int32_t { kBankRequestLoad = 0, kBankRequestUnload = 1, kBankRequestFree = 3 };
// The result the monitor hook is told when a request starts.
constexpr int32_t kBankMonitorStarting = 55;

class omWiseBankLoader {
 public:
  // The registry and settings in force (the engine's); the thread starts at once.
  omWiseBankLoader(omWisePoolRegistry* registry, const omWiseSoundEngineSettings* settings);
  ~omWiseBankLoader();
  omWiseBankLoader(const omWiseBankLoader&) = delete;
  omWiseBankLoader& operator=(const omWiseBankLoader&) = delete;

  omWiseBankRecord* RegisterBank(omWiseBankData* data);
  void UnregisterBank(omWiseBankData* data);
  void QueueLoad(omWiseBankData* data);
  void QueueUnload(omWiseBankData* data);
  void AddExternSources(omWiseExternSourceInfo* info);
  void RemoveExternSources(omWiseExternSourceInfo* info);

  // Lookups for the file resolver, each under the bank-array lock; what
  // they find is copied out.
  bool FindBank(const char* name, uint32_t* flags, oStringA* bankFilePath);
  bool FindStreamedFile(uint32_t fileId, oStringA* mediaFilePath, omWiseStreamedFileEntry* entry);
  bool FindExternSource(uint32_t fileId, oStringA* resourceName, oStringA* path, omWiseExternSourceEntry* entry);
  bool IsBankRegistered(const char* name);

  // Finishes every queued and running request, then ends the thread.
  void Stop();
  // Wakes the thread (the kit's callbacks do).
  void Wake();
  size_t RecordCount();

 private:
  struct Request;
  static void ThreadEntry(oThread* thread);
  void Run();
  void Push(Request* request);
  static void Unref(Request* request);
  void Queue(omWiseBankData* data, int32_t kind, bool synchronous);
  void StartLoad(Request* request);
  void StartUnload(Request* request);
  void Complete(Request* request, int32_t result);
  void Monitor(omWiseBankRecord* record, int32_t kind, int32_t result, int32_t state);
  void RetireRecord(omWiseBankRecord* record);
  bool EngineUp() const;
  static void OnLoaded(uint32_t bankId, int32_t result, int32_t poolId, void* cookie);
  static void OnUnloaded(uint32_t bankId, int32_t result, int32_t poolId, void* cookie);

  omWisePoolRegistry* registry_;
  const omWiseSoundEngineSettings* settings_;
  oThread thread_;
  oCriticalSection bankLock_;
  std::vector<omWiseBankData*> banks_;
  std::vector<omWiseExternSourceInfo*> groups_;
  oCriticalSection recordLock_;
  omWiseBankRecord* records_ = nullptr;  // the record list
  std::atomic<Request*> stack_{nullptr};
  std::deque<Request*> queue_;     // loader thread only
  std::vector<Request*> running_;  // loader thread only
  std::atomic<bool> stop_{false};
};
