// ResourceLoadInfo: the load object of one packed resource file (one per
// ResourceOverlay): the header copy, the item entries, one StreamLoadState
// per requested stream, and the load stages that read the file part by part
// ("_STATIC" = the main file with its main stream, or a named stream) into
// the resource arena, fix up its pointer slots and run the item handlers.
//
// Everything here runs under the resource lock on the loader's thread.
// Outside data is checked before use: a stage that finds a bad table, a short
// read or a refused allocation fails the part with a note (stage 6); blocks
// already read stay until the load is reset.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "src/core/file/file_async.h"
#include "src/core/file/packed_file.h"
#include "src/core/file/packed_stream_tables.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_link.h"
#include "src/core/resource/symbol_record.h"
#include "src/core/text/string.h"

class ResourceHandler;
class ResourceImportLink;
class ResourceLoader;
class ResourceNameVisitor;
class ResourceObject;
class ResourceVisitor;
class ResourceOverlay;
class ResourceTypeInfo;

constexpr uint32_t kMainFilePart = 0xFFFE;
constexpr uint32_t kDebugPart = 0xFFFD;
constexpr uint64_t kNoDeadline = 0xFFFFFFFFFFFFFFFEull;

// Load info stages.
enum ResourceLoadStageValue : int32_t {
  kLoadNotRequested = 0,
  kLoadQueued = 1,
  kLoadLoading = 2,
  kLoadAwaitingFinalise = 3,
  kLoadLoaded = 4,
  kLoadUnloading = 5,
  kLoadFailed = 6,
};

// Stream states.
enum : int32_t { kStreamNotLoaded = 0, kStreamLoading = 2, kStreamLoaded = 3, kStreamLive = 4, kStreamUnloading = 5 };

// The load stages, in the order a main-file load passes them.
enum class LoadStage : int32_t {
  kNone = 0,
  kOpening,
  kOpenCompleted,
  kLoadingHeader,
  kLoadingHeaderData,
  kStreamed,
  kStreamedOpenCompleted,
  kStreamIndicesLoaded,
  kLoadingStructuredData,
  kAllocatingContentsData,
  kLoadingContentsData,
  kFinalisingContentsData,
  kAfterExternalLoads,
  kClosing,
  kOpeningDebugData,
  kOpenDebugDataCompleted,
  kLoadingDebugData,
  kClosingDebugData,
};
const char* LoadStageName(LoadStage stage);

// Results of a stage.
enum StageResult : int32_t { kStageFailed = 0, kStageContinue = 1, kStageWait = 2, kStageFinished = 3 };

// A stream's tables as read (native memory); the carved pointers
// (PackedStreamTables) point into them.
struct StreamLoadState : PackedStreamTables {
  int32_t state = kStreamNotLoaded;
  uint32_t index = 0;
  std::vector<uint8_t> tables;
  // Rewritten symbol records and the nodes of the fix-ups.
  std::vector<SymbolRecord> symbols;
  std::vector<ItemPlacement> placements;
  std::vector<ItemReference> references;
  // Block memory in the arena, per block (null for size 0 or not read).
  std::vector<void*> blockMemory;
  bool placementsMade = false;
  oStringA requesterTag;
};

// What the debug data says about an address inside a loaded block.
struct ResourceAddressDescription {
  bool valid = false;
  oStringA sourcePath;   // the source file (before the first ';')
  oStringA detail;       // the text after it
  oStringA overlayPath;  // the file the block was loaded from
  oStringA dataPath;     // the source data
  oStringA detailPath;   // of the address record
  oStringA itemName;     // the item's full name
};

class ResourceLoadInfo {
 public:
  ResourceLoadInfo(ResourceOverlay* overlay, const oStringA& path, ResourceObject* scope);
  ~ResourceLoadInfo();
  ResourceLoadInfo(const ResourceLoadInfo&) = delete;
  ResourceLoadInfo& operator=(const ResourceLoadInfo&) = delete;

  int32_t Stage() const { return stage_; }
  void SetStage(int32_t stage) { stage_ = stage; }
  const oStringA& Path() const { return path_; }
  const oStringA& Note() const { return note_; }
  // Why the load failed, for a person: the file it failed on and the
  // reason ("<file>: the file is shorter than its header"); where no plain
  // reason is known, the check's own message without the note's stage
  // numbers and time report. Empty while it has not failed.
  oStringA FailureText() const;
  ResourceObject* Scope() const { return scope_; }
  ResourceOverlay* Overlay() const { return overlay_; }
  const PackedResourceFile& File() const { return file_; }
  // The path of the auxiliary file auxName of the item named itemName of the
  // given type in this file; false when there is no such item or record.
  bool AuxiliaryPath(const char* itemName, const void* type, const char* auxName, oStringA* path) const;
  bool HasHeader() const { return headerTaken_; }

  uint16_t requestCount = 0;
  uint16_t partRequestCount = 0;
  uint64_t deadline = kNoDeadline;
  bool inChangedList = false;
  // Dependencies not yet loaded: the dependency count when the header is
  // taken, lowered as each one closes its main file (or is not loaded at
  // all: already requested elsewhere, failed, or not opened).
  uint16_t outstandingDependencies = 0;
  // The overlay whose dependency request started this load (null for a
  // load requested directly); cleared once the main file is closed.
  ResourceOverlay* parent = nullptr;

  // The entry of (tag hash, name hash) in this file, or null.
  ResourceEntry* FindEntry(uint32_t tagHash, uint32_t nameHash);
  ResourceEntry* Item(uint32_t index) { return index < itemCount_ ? &items_[index] : nullptr; }
  uint32_t ItemCount() const { return itemCount_; }

  // Stream lookups.
  uint32_t FindStream(const char* name) const;
  StreamLoadState* Stream(uint32_t index) const { return index < streams_.size() ? streams_[index].get() : nullptr; }
  // Drops the matches of a registration that goes.
  void ForgetType(const ResourceTypeInfo* type) {
    for (size_t t = 0; t < types_.size(); ++t) {
      if (types_[t] != type) continue;
      types_[t] = nullptr;
      typeTagHashes_[t] = -1;
    }
  }
  // Makes the state of a stream that is about to be requested.
  void EnsureStream(uint32_t index);
  int32_t StreamState(uint32_t index) const {
    StreamLoadState* s = Stream(index);
    return s != nullptr ? s->state : kStreamNotLoaded;
  }
  uint32_t MainStream() const { return headerTaken_ ? file_.Header().mainStream : 0xFFFF; }
  // 0 not loaded, 1 loading, 2 live, 3 unloading.
  int32_t GetPartState(const char* partName) const;
  // The overlay's loaded block holding [offset, offset + 1) of the arena:
  // {start, size}; size 0 when none.
  struct BlockSpan {
    uint32_t start = 0;
    uint32_t size = 0;
  };
  BlockSpan FindBlock(uint32_t arenaOffset) const;

  // Starts a part: the main file (stage 1) or a stream (stage 5).
  bool StartPart(uint32_t part, const oStringA& requesterTag);
  // Runs the current stage once; budgetTicks 0 = unlimited.
  StageResult RunStage(int64_t sliceStart, int64_t budgetTicks);
  uint32_t CurrentPart() const { return currentPart_; }
  // Lateness (batch start past the request's deadline; 0 for a load pulled
  // in as a dependency) and duration in milliseconds of the last part that
  // ended.
  uint64_t lastLateness = 0;
  uint64_t lastDuration = 0;

  // Memory figures of a stream (the file's table when allowed and present,
  // else computed while the main stream and the stream are loaded).
  bool StreamMemory(uint32_t stream, bool tableAllowed, uint32_t* mainMemory, uint32_t* secondMemory) const;
  struct MemoryFigures {
    uint64_t mainMemory = 0;
    uint64_t secondMemory = 0;
    int64_t sum = -1;  // -1 when the sum is 0
  };
  // The named stream's figures over this file and its dependencies.
  MemoryFigures MemoryUse(const char* partName) const;

  // The debug data ("_DEBUG"): loaded flag, bytes, and freeing.
  bool DebugLoaded() const { return debugLoaded_; }
  uint64_t DebugSize() const { return debugSize_; }
  const uint8_t* DebugData() const { return debugData_.get(); }
  void FreeDebugData();
  // True when a loaded block of this file holds address.
  bool HoldsAddress(const void* address) const;
  // With the debug data loaded: the last debug record of the block holding
  // address at or before it, described (paths completed with the root
  // folder unless they have a drive). False, and out untouched, when the
  // debug data is not loaded, no block holds the address, no record
  // precedes it or the records are out of range.
  bool DescribeAddress(const void* address, ResourceAddressDescription* out) const;
  // With the debug data loaded: the bytes from a debug record that starts
  // exactly at address to the next record of its block (or the block's
  // end). False when no record starts there.
  bool RecordedSize(const void* address, uint32_t* size) const;
  // The bytes a reader may take from address: the recorded size when the
  // debug data is loaded and records it, else the bytes from address to
  // the end of the loaded block holding it. False when no loaded block
  // holds address.
  bool ReadableBytes(const void* address, uint32_t* size) const;

  // Finalise of a completed part (completion step).
  void FinalisePart(uint32_t part);
  // Release of a stream's data words (before its unload).
  void ReleaseDataWords(uint32_t stream);
  // How loaded and released streams are announced: set, the refs of the
  // items they touch only hear of it; clear (the default), every ref bound
  // to an item of this file is looked up again (RenewReferences).
  bool notifyMode = false;
  // Every ref bound to one of the items is looked up again by name, rebound
  // when the answer differs, and its listeners run.
  void RenewReferences();
  // The listeners of the refs bound to the items placed in stream run.
  void NotifyStreamReferences(uint32_t stream);
  // Unload of one stream.
  void UnloadStream(uint32_t stream);
  // The slot of an import (global block, offset) while its block is loaded
  // and the 4 bytes lie inside it; null otherwise.
  uint32_t* ResolveImportSlot(uint32_t globalBlock, uint32_t offset) const;
  // Scopes the import refs (main file finalised).
  void ScopeImports();
  uint32_t ImportCount() const { return static_cast<uint32_t>(imports_.size()); }
  ResourceImportLink* Import(uint32_t index) const { return imports_[index].get(); }

  // Opens the dependency overlays under this load's scope and requests them
  // (main file loaded); releases them again (reset).
  // Files nest at most this deep through their dependencies.
  static constexpr uint32_t kMaxDependencyDepth = 8;
  void OpenDependencies();
  void ReleaseDependencies();
  uint32_t DependencyCount() const { return static_cast<uint32_t>(dependencies_.size()); }
  ResourceOverlay* Dependency(uint32_t index) const { return dependencies_[index]; }

  // Loaded (stage 4) only: every item's full name, then its placements
  // (stream name, data address), to the visitor.
  void ListItems(ResourceVisitor* visitor);
  // The items with data (of the named part's placements, or all when
  // partName is null) to their types' VisitItem, until the visitor stops.
  void EnumerateItems(const char* partName, ResourceNameVisitor* visitor);
  // Item i's name, its type (null when unmatched) and whether it has data.
  const ResourceTypeInfo* ItemType(uint32_t item) const;

  // Unloads everything and frees the header tables; stage 0.
  void Reset();

  // Notes a failure: "From <old> to 6 note:<message>".
  void Fail(const oStringA& message);

 private:
  StageResult StageFail(const oStringA& message, char letter);
  bool StreamCheck(oStringA& message);
  bool OpenFile(const oStringA& name, uint64_t streamStart, uint32_t stream, oStringA& message);
  bool IssueRead(void* buffer, uint64_t bytes);
  bool ReadNow(void* buffer, uint64_t bytes);
  StageResult SyncAndWait(LoadStage next);
  oFileAsync& Io();
  void SetStageObject(LoadStage stage);

  StageResult Opening();
  StageResult OpenCompleted();
  StageResult LoadingHeader();
  StageResult LoadingHeaderData();
  StageResult StreamedOpenCompleted();
  StageResult StreamIndicesLoaded();
  StageResult LoadingStructuredData();
  StageResult AllocatingContentsData(int64_t sliceStart, int64_t budgetTicks);
  StageResult LoadingContentsData(int64_t sliceStart, int64_t budgetTicks);
  StageResult FinalisingContentsData();
  StageResult AfterExternalLoads();
  StageResult Closing();
  StageResult OpenDebugDataCompleted();

  // The stream, block and first debug record of the block holding address.
  struct DebugSpan {
    const StreamLoadState* stream = nullptr;
    uint32_t block = 0;
    uint32_t offset = 0;  // of the address in the block
    uint32_t first = 0;   // index of the block's first debug record
    uint32_t count = 0;
  };
  bool FindDebugSpan(const void* address, DebugSpan* span) const;
  const char* DebugString(uint32_t offset) const;
  bool CheckStreamTables(StreamLoadState& s, const ResourceStreamRecord& r, oStringA& message);
  bool FixUpStream(StreamLoadState& s, oStringA& message);
  void ChooseDataWords(StreamLoadState& s);
  void WriteReferences(ResourceEntry& item);
  void DestroyHandlers();
  void CreateHandlers(StreamLoadState& s);
  void FreeStream(StreamLoadState& s);
  // A finalised stream's fix-up records: its block definition relocations
  // and its symbol set (the placements they made stay).
  void FreeFixUpTables(StreamLoadState& s);
  void BuildImports();
  bool WriteImportSlots(uint32_t stream, oStringA& message);
  // A cross-stream record: false when its source slot lies outside its block.
  bool ApplyCrossStream(const CrossStreamRelocation& record);
  bool OutgoingCrossStream(StreamLoadState& s, oStringA& message);
  void IncomingCrossStream(uint32_t stream);
  uint32_t CrossStreamEnd(uint32_t stream) const;
  void FreeTables();
  PackedFileSettings Settings() const;

  ResourceOverlay* overlay_;
  oStringA path_;
  ResourceObject* scope_;
  int32_t stage_ = kLoadNotRequested;
  oStringA note_;
  // The first failure: the check's message, a plain reason where one is
  // known, and the file being read (empty before the first open).
  oStringA failureMessage_;
  oStringA plainReason_;
  oStringA currentFile_;
  PackedResourceFile file_;
  bool headerTaken_ = false;
  std::unique_ptr<ResourceEntry[]> items_;
  uint32_t itemCount_ = 0;
  std::vector<std::unique_ptr<StreamLoadState>> streams_;
  std::vector<const ResourceTypeInfo*> types_;
  // Lookup tables beside the file's: the matched type's tag hash per type
  // record (-1: none), and an open-addressed table from (type record, name
  // hash) to the first item of that hash in the type's run.
  struct NameSlot {
    uint32_t nameHash;
    uint32_t type;
    uint32_t item;  // kNoItem: empty
  };
  static constexpr uint32_t kNoItem = 0xFFFFFFFFu;
  void BuildNameTable();
  std::vector<int64_t> typeTagHashes_;
  std::vector<NameSlot> nameSlots_;
  uint32_t nameMask_ = 0;
  std::vector<std::unique_ptr<ResourceImportLink>> imports_;
  bool crossStreamLogged_ = false;
  struct AlignedFree {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(16)); }
  };
  std::unique_ptr<uint8_t[], AlignedFree> debugData_;
  uint64_t debugSize_ = 0;
  bool debugLoaded_ = false;
  std::vector<ResourceOverlay*> dependencies_;
  uint32_t dependencyDepth_ = 0;
  std::vector<std::unique_ptr<ResourceLink>> dependencyLinks_;
  uint64_t mainStreamBase_ = 0;

  // The part being loaded.
  uint32_t currentPart_ = 0xFFFF;
  uint32_t currentStream_ = 0xFFFF;
  LoadStage stage_object_ = LoadStage::kNone;
  oStringA requesterTag_;
  std::vector<std::pair<int64_t, LoadStage>> timeReport_;
  int32_t pass_ = -1;
  uint32_t resume_ = 0;
  int64_t finaliseStart_ = 0;
  std::vector<ResourceHandler*> handlers_;
  uint8_t mainHeader_[80] = {};
  uint8_t extendedHeader_[64] = {};
  std::vector<uint8_t> strings_;
  std::vector<uint8_t> headerData_;
  PackedHeaderLayout layout_;

  ResourceLoader* loader_;  // counted
};
