// ResourceLoadInfo, stages: the load stages of the main file and its
// streams, finalising and unloading, and around them the block reader, the
// name lookups, the item visitors, the dependencies and the memory figures.
// The debug data is in resource_load_info_debug.cpp, the imports and
// cross-stream relocations in resource_load_info_imports.cpp.
#include "src/core/resource/resource_load_info.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "src/core/file/file_notes.h"
#include "src/core/file/file_system.h"
#include "src/core/file/file_zlib.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_import_link.h"
#include "src/core/resource/resource_loader.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_name_visitor.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/resource/stream_relocations.h"

namespace {

constexpr int32_t kReadPriority = 100;

struct StageInfo {
  const char* name;
  char letter;
};
const StageInfo kStages[] = {
    {"<empty>", '?'},
    {"LoadStage_Opening", 'a'},
    {"LoadStage_OpenCompleted", 'b'},
    {"LoadStage_LoadingHeader", 'c'},
    {"LoadStage_LoadingHeaderData", 'e'},
    {"LoadStage_LoadingHeaderData_Streamed", 'd'},
    {"LoadStage_LoadingHeaderData_StreamedOpenCompleted", 'f'},
    {"LoadStage_LoadingHeaderData_StreamIndicesLoaded", 'g'},
    {"LoadStage_LoadingStructuredData", 'h'},
    {"LoadStage_AllocatingContentsData", 'i'},
    {"LoadStage_LoadingContentsData", 'm'},
    {"LoadStage_FinalisingContentsData", 'l'},
    {"LoadStage_AfterExternalLoads", 'k'},
    {"LoadStage_Closing", '?'},
    {"LoadStage_OpeningDebugData", 'n'},
    {"LoadStage_OpenDebugDataCompleted", 'o'},
    {"LoadStage_LoadingDebugData", 'p'},
    {"LoadStage_ClosingDebugData", '?'},
};

class TypeResolver : public PackedTypeResolver {
 public:
  bool Match(uint32_t key, const oStringA& group, const oStringA& name, const oStringA& tag, uint16_t version,
             PackedTypeMatch& out) override {
    ResourceTypeInfo* type = ResourceTypeInfo::Lookup(key, group, name, tag, version);
    if (type == nullptr) return false;
    out.type = type;
    out.tagHash = type->TagHash();
    out.tag = type->Tag();
    return true;
  }
};

uint32_t ArenaOffset(uintptr_t address) {
  ResourceArena* arena = ResourceArena::Get();
  return (arena != nullptr && address != 0) ? arena->OffsetOf(reinterpret_cast<void*>(address)) : 0;
}

}  // namespace

const char* LoadStageName(LoadStage stage) {
  const int32_t index = static_cast<int32_t>(stage);
  return (index >= 0 && index < static_cast<int32_t>(sizeof(kStages) / sizeof(kStages[0]))) ? kStages[index].name
                                                                                            : "<empty>";
}

bool SymbolRecord::SetPlacementAddress(void* address) {
  ResourceArena* arena = ResourceArena::Get();
  if (placement == nullptr || arena == nullptr || !arena->Contains(address)) return false;
  placement->address = reinterpret_cast<uintptr_t>(address);
  placement->word |= ItemPlacement::kHasAddress;
  return true;
}

bool ResourceBlockReader::Read(void* buffer, uint64_t bytes) {
  if (failed_ || bytes > size_ - position_) {
    failed_ = true;
    return false;
  }
  if (bytes == 0) return true;
  oFileRequestRef ref;
  if (!file_->Read(buffer, bytes, nullptr, nullptr, kReadPriority, 0, &ref)) {
    failed_ = true;
    return false;
  }
  ref.Wait();
  if (ref.GetBytesDone() != static_cast<int64_t>(bytes)) {
    failed_ = true;
    return false;
  }
  position_ += bytes;
  return true;
}

bool ResourceBlockReader::Seek(uint64_t position) {
  if (failed_ || position > size_) {
    failed_ = true;
    return false;
  }
  if (!file_->SetPosition(static_cast<int64_t>(position) - static_cast<int64_t>(position_), 1)) {
    failed_ = true;
    return false;
  }
  position_ = position;
  return true;
}

bool ResourceBlockReader::Skip(int64_t bytes) {
  const int64_t target = static_cast<int64_t>(position_) + bytes;
  if (target < 0) {
    failed_ = true;
    return false;
  }
  return Seek(static_cast<uint64_t>(target));
}

ResourceLoadInfo::ResourceLoadInfo(ResourceOverlay* overlay, const oStringA& path, ResourceObject* scope)
    : overlay_(overlay), path_(path), scope_(scope), file_(path), loader_(nullptr) {
  if (scope_ != nullptr) scope_->AddRef();
  if (ResourceManager* manager = ResourceManager::Get()) loader_ = manager->Loader();
  // A load info made while the system is down gets a loader of its own: it
  // can never be served, but its file operations have somewhere to go.
  if (loader_ != nullptr)
    loader_->AddRef();
  else
    loader_ = new ResourceLoader();
}

ResourceLoadInfo::~ResourceLoadInfo() {
  Reset();
  if (scope_ != nullptr) scope_->Release();
  loader_->Release();
}

oFileAsync& ResourceLoadInfo::Io() { return loader_->File(); }

PackedFileSettings ResourceLoadInfo::Settings() const {
  PackedFileSettings settings;
  if (ResourceManager* manager = ResourceManager::Get()) {
    settings.rootFolder = manager->rootFolder;
    settings.auxiliaryFolder = manager->auxiliaryFolder;
    settings.debugFolder = manager->debugFolder;
    settings.neededStringsOnly = manager->neededStringsOnly;
  }
  return settings;
}

namespace {
uint32_t NameSlotIndex(uint32_t nameHash, uint32_t type, uint32_t mask) {
  return ((nameHash ^ (type * 0x9E3779B9u)) * 0x85EBCA6Bu >> 7) & mask;
}
}  // namespace

void ResourceLoadInfo::BuildNameTable() {
  uint64_t count = 0;
  for (size_t t = 0; t < types_.size(); ++t) {
    if (typeTagHashes_[t] >= 0) count += file_.Types()[static_cast<uint32_t>(t)].itemCount;
  }
  uint32_t capacity = 8;
  while (capacity < 2 * count) capacity *= 2;
  nameSlots_.assign(capacity, NameSlot{0, 0, kNoItem});
  nameMask_ = capacity - 1;
  for (uint32_t t = 0; t < types_.size(); ++t) {
    if (typeTagHashes_[t] < 0) continue;
    const ResourceTypeRecord& type = file_.Types()[t];
    // In index order, the first item of a hash keeps its slot (as a search
    // of the sorted run for its lower bound would find it).
    for (uint32_t i = type.firstItem; i < type.firstItem + type.itemCount; ++i) {
      const uint32_t hash = file_.Items()[i].nameHash;
      uint32_t at = NameSlotIndex(hash, t, nameMask_);
      while (nameSlots_[at].item != kNoItem && !(nameSlots_[at].nameHash == hash && nameSlots_[at].type == t)) {
        at = (at + 1) & nameMask_;
      }
      if (nameSlots_[at].item == kNoItem) nameSlots_[at] = NameSlot{hash, t, i};
    }
  }
}

ResourceEntry* ResourceLoadInfo::FindEntry(uint32_t tagHash, uint32_t nameHash) {
  if (!headerTaken_) return nullptr;
  // The first type of that tag, then its item of that name hash.
  for (uint32_t t = 0; t < typeTagHashes_.size(); ++t) {
    if (typeTagHashes_[t] != int64_t{tagHash}) continue;
    for (uint32_t at = NameSlotIndex(nameHash, t, nameMask_);; at = (at + 1) & nameMask_) {
      const NameSlot& slot = nameSlots_[at];
      if (slot.item == kNoItem) return nullptr;
      if (slot.nameHash == nameHash && slot.type == t) return &items_[slot.item];
    }
  }
  return nullptr;
}

uint32_t ResourceLoadInfo::FindStream(const char* name) const {
  if (!headerTaken_) return 0xFFFF;
  if (std::strcmp(name, "_STATIC") == 0) return file_.Header().mainStream;
  return file_.FindStream(oStringA(name));
}

void ResourceLoadInfo::EnsureStream(uint32_t index) {
  if (index < streams_.size() && streams_[index] == nullptr) {
    streams_[index].reset(new StreamLoadState());
    streams_[index]->index = index;
  }
}

int32_t ResourceLoadInfo::GetPartState(const char* partName) const {
  const uint32_t stream = FindStream(partName);
  switch (StreamState(stream)) {
    case kStreamLoading:
    case kStreamLoaded:
      return 1;
    case kStreamLive:
      return 2;
    case kStreamUnloading:
      return 3;
    default:
      return 0;
  }
}

ResourceLoadInfo::BlockSpan ResourceLoadInfo::FindBlock(uint32_t arenaOffset) const {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return {};
  for (const auto& stream : streams_) {
    if (stream == nullptr || stream->blocks == nullptr) continue;
    const ResourceStreamRecord& r = file_.Streams()[stream->index];
    for (uint32_t b = 0; b < r.blockCount; ++b) {
      if (stream->blockMemory[b] == nullptr) continue;
      const uint32_t start = arena->OffsetOf(stream->blockMemory[b]);
      if (arenaOffset >= start && arenaOffset - start < stream->blocks[b].size) {
        return {start, stream->blocks[b].size};
      }
    }
  }
  return {};
}

void ResourceLoadInfo::Fail(const oStringA& message) {
  if (failureMessage_.IsEmpty()) failureMessage_ = message;
  oStringA note("From ");
  note.AppendInt(stage_);
  note.AppendCString(" to ");
  note.AppendInt(kLoadFailed);
  note.AppendCString(" note:");
  note.Append(message);
  note_ = note;
  stage_ = kLoadFailed;
}

oStringA ResourceLoadInfo::FailureText() const {
  if (stage_ != kLoadFailed) return oStringA();
  const oStringA& file = currentFile_.IsEmpty() ? path_ : currentFile_;
  return file + oStringA(": ") + (plainReason_.IsEmpty() ? failureMessage_ : plainReason_);
}

StageResult ResourceLoadInfo::StageFail(const oStringA& message, char letter) {
  if (failureMessage_.IsEmpty()) failureMessage_ = message;
  oStringA text(message);
  text.AppendCString(" (");
  text.AppendChar(letter);
  text.AppendCString(") stage=");
  text.AppendCString(LoadStageName(stage_object_));
  text.AppendCString(" time report = ");
  int64_t previous = timeReport_.empty() ? 0 : timeReport_.front().first;
  for (const auto& entry : timeReport_) {
    char number[64];
    std::snprintf(number, sizeof(number), "%.3f", static_cast<double>(TicksToSeconds(entry.first - previous)));
    text.AppendChar(',');
    text.AppendCString(LoadStageName(entry.second));
    text.AppendChar(',');
    text.AppendCString(number);
    previous = entry.first;
  }
  Fail(text);
  return kStageFailed;
}

void ResourceLoadInfo::SetStageObject(LoadStage stage) {
  stage_object_ = stage;
  timeReport_.emplace_back(GetPerformanceCounter(), stage);
}

bool ResourceLoadInfo::OpenFile(const oStringA& name, uint64_t, uint32_t, oStringA& message) {
  oFileAsync* file = loader_->OpenFile(name);
  if (failureMessage_.IsEmpty()) currentFile_ = name;
  if (file == nullptr) {
    message = "Current stream is NULL for ";
    message.Append(path_);
    if (plainReason_.IsEmpty()) {
      plainReason_ = oFileSystem::Exists(name) ? "the file cannot be opened" : "there is no such file";
    }
    return false;
  }
  // A reused file keeps no section table of an earlier part.
  file->SetSections(nullptr, 0);
  return true;
}

bool ResourceLoadInfo::StreamCheck(oStringA& message) {
  if (!Io().IsOpen()) {
    message = "Current stream is NULL for ";
    message.Append(path_);
    return false;
  }
  if (!Io().IsGood() || loader_->Callbacks().Failed()) {
    message = "Current stream is not OK for ";
    message.Append(path_);
    message.AppendChar(' ');
    message.Append(loader_->Callbacks().LastError());
    return false;
  }
  return true;
}

bool ResourceLoadInfo::IssueRead(void* buffer, uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes > Io().GetSize() - std::min(Io().GetSize(), Io().GetPosition())) return false;
  FileOpCallbacks& callbacks = loader_->Callbacks();
  const uint32_t id = callbacks.Take(this);
  return Io().Read(buffer, bytes, &callbacks, reinterpret_cast<void*>(uintptr_t{id}), kReadPriority, 0, nullptr);
}

StageResult ResourceLoadInfo::SyncAndWait(LoadStage next) {
  const LoadStage asking = stage_object_;
  FileOpCallbacks& callbacks = loader_->Callbacks();
  const uint32_t id = callbacks.Take(this);
  if (!Io().Sync(&callbacks, reinterpret_cast<void*>(uintptr_t{id}), kReadPriority, 0, nullptr)) {
    oStringA message("Failed to sync curr stream ");
    message.Append(path_);
    message.AppendCString(" Pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" OK=");
    message.AppendInt(Io().IsGood() ? 1 : 0);
    return StageFail(message, kStages[static_cast<int32_t>(asking)].letter);
  }
  SetStageObject(next);
  return kStageWait;
}

bool ResourceLoadInfo::StartPart(uint32_t part, const oStringA& requesterTag) {
  requesterTag_ = requesterTag;
  timeReport_.clear();
  loader_->Callbacks().ClearFailure();
  pass_ = -1;
  resume_ = 0;
  oStringA message;
  const PackedFileSettings settings = Settings();
  currentPart_ = part;
  if (part == kMainFilePart) {
    if (!OpenFile(file_.MainFileName(settings), 0, 0, message)) {
      SetStageObject(LoadStage::kOpening);
      StageFail(message, 'a');
      return false;
    }
    SetStageObject(LoadStage::kOpening);
    return true;
  }
  if (part == kDebugPart) {
    if (!headerTaken_ || debugLoaded_) return false;
    SetStageObject(LoadStage::kOpeningDebugData);
    if (!OpenFile(file_.DebugFileName(settings), 0, part, message)) {
      StageFail(message, 'n');
      return false;
    }
    return true;
  }
  StreamLoadState* s = Stream(part);
  if (!headerTaken_ || s == nullptr) return false;
  if (s->state != kStreamNotLoaded) return false;
  s->state = kStreamLoading;
  currentStream_ = part;
  const oStringA name = (part == file_.Header().mainStream || (file_.Header().flags & kPackedStreamFiles) == 0)
                            ? file_.MainFileName(settings)
                            : file_.StreamFileName(part, settings);
  SetStageObject(LoadStage::kStreamed);
  if (!OpenFile(name, 0, part, message)) {
    StageFail(message, 'd');
    return false;
  }
  return true;
}

StageResult ResourceLoadInfo::RunStage(int64_t sliceStart, int64_t budgetTicks) {
  switch (stage_object_) {
    case LoadStage::kOpening:
      return Opening();
    case LoadStage::kOpenCompleted:
      return OpenCompleted();
    case LoadStage::kLoadingHeader:
      return LoadingHeader();
    case LoadStage::kLoadingHeaderData:
      return LoadingHeaderData();
    case LoadStage::kStreamed: {
      oStringA message;
      if (!StreamCheck(message)) return StageFail(message, 'd');
      return SyncAndWait(LoadStage::kStreamedOpenCompleted);
    }
    case LoadStage::kStreamedOpenCompleted:
      return StreamedOpenCompleted();
    case LoadStage::kStreamIndicesLoaded:
      return StreamIndicesLoaded();
    case LoadStage::kLoadingStructuredData:
      return LoadingStructuredData();
    case LoadStage::kAllocatingContentsData:
      return AllocatingContentsData(sliceStart, budgetTicks);
    case LoadStage::kLoadingContentsData:
      return LoadingContentsData(sliceStart, budgetTicks);
    case LoadStage::kFinalisingContentsData:
      return FinalisingContentsData();
    case LoadStage::kAfterExternalLoads:
      return AfterExternalLoads();
    case LoadStage::kClosing:
      return Closing();
    case LoadStage::kOpeningDebugData: {
      oStringA message;
      if (!StreamCheck(message)) return StageFail(message, 'n');
      return SyncAndWait(LoadStage::kOpenDebugDataCompleted);
    }
    case LoadStage::kOpenDebugDataCompleted:
      return OpenDebugDataCompleted();
    case LoadStage::kLoadingDebugData: {
      oStringA message;
      if (!StreamCheck(message)) return StageFail(message, 'p');
      const ResourceFileHeader& h = file_.Header();
      if (h.otherByteOrder != 0 && !PackedSwapDebugData(debugData_.get(), debugSize_, h, file_.ExtendedHeader())) {
        return StageFail(oStringA("Bad debug data"), 'p');
      }
      debugLoaded_ = true;
      return SyncAndWait(LoadStage::kClosingDebugData);
    }
    case LoadStage::kClosingDebugData:
      stage_object_ = LoadStage::kNone;
      return kStageFinished;
    default:
      Fail(oStringA("LoadInfo stage is NULL"));
      return kStageFailed;
  }
}

StageResult ResourceLoadInfo::Opening() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'a');
  return SyncAndWait(LoadStage::kOpenCompleted);
}

StageResult ResourceLoadInfo::OpenCompleted() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'b');
  const bool shorterThanHeader = Io().GetSize() < kPackedMainHeaderBytes + kPackedExtendedHeaderBytes;
  if (shorterThanHeader && plainReason_.IsEmpty()) plainReason_ = "the file is shorter than its header";
  if (!Io().SetPosition(0, 0) || !IssueRead(mainHeader_, kPackedMainHeaderBytes)) {
    message = "Header: failed to seek to 0 and read header type of ";
    message.Append(path_);
    message.AppendCString(" pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" len=80");
    return StageFail(message, 'b');
  }
  if (!IssueRead(extendedHeader_, kPackedExtendedHeaderBytes)) {
    message = "Header: failed to read (new ver) extended header of ";
    message.Append(path_);
    message.AppendCString(" pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" len=64");
    return StageFail(message, 'b');
  }
  return SyncAndWait(LoadStage::kLoadingHeader);
}

StageResult ResourceLoadInfo::LoadingHeader() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'c');
  if (!file_.CheckHeader(mainHeader_, extendedHeader_, kPackedMinimumVersion, message)) return StageFail(message, 'c');
  const PackedFileSettings settings = Settings();
  layout_ = file_.Layout(settings.neededStringsOnly);
  if (!file_.CheckLayout(layout_, Io().GetSize(), message)) return StageFail(message, 'c');
  strings_.assign(layout_.stringsRead, 0);
  headerData_.assign(layout_.headerDataBytes, 0);
  if (!IssueRead(strings_.data(), strings_.size())) {
    message = "Failed to read header string data in ";
    message.Append(path_);
    message.AppendCString(" pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" len=");
    message.AppendUInt64(strings_.size());
    return StageFail(message, 'c');
  }
  if (layout_.stringsSkip != 0 && !Io().SetPosition(static_cast<int64_t>(layout_.stringsSkip), 1)) {
    message = "Failed skip after string data in ";
    message.Append(path_);
    return StageFail(message, 'c');
  }
  if (!IssueRead(headerData_.data(), headerData_.size())) {
    message = "Failed to read header rest data in ";
    message.Append(path_);
    message.AppendCString(" pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" len=");
    message.AppendUInt64(headerData_.size());
    return StageFail(message, 'c');
  }
  return SyncAndWait(LoadStage::kLoadingHeaderData);
}

StageResult ResourceLoadInfo::LoadingHeaderData() {
  oStringA message;
  if (!StreamCheck(message)) {
    message = "Stream not OK after header read in ";
    message.Append(path_);
    return StageFail(message, 'e');
  }
  const PackedFileSettings settings = Settings();
  if (!file_.TakeHeaderData(strings_.data(), strings_.size(), headerData_.data(), headerData_.size(), Io().GetSize(),
                            settings.neededStringsOnly, message)) {
    return StageFail(message, 'e');
  }
  strings_.clear();
  strings_.shrink_to_fit();
  headerData_.clear();
  headerData_.shrink_to_fit();
  TypeResolver resolver;
  file_.MatchTypes(resolver);
  // A new item table: the entries of an earlier one let their refs go.
  for (uint32_t i = itemCount_; i > 0; --i) ReleaseResourceEntry(items_[i - 1]);
  itemCount_ = file_.Header().itemCount;
  items_.reset(new ResourceEntry[itemCount_ == 0 ? 1 : itemCount_]);
  for (uint32_t i = 0; i < itemCount_; ++i) items_[i].dataWord = 1;
  types_.assign(file_.Types().Count(), nullptr);
  for (uint32_t t = 0; t < types_.size(); ++t) types_[t] = static_cast<const ResourceTypeInfo*>(file_.TypeMatch(t));
  typeTagHashes_.assign(types_.size(), -1);
  for (uint32_t t = 0; t < types_.size(); ++t) {
    if (types_[t] != nullptr) typeTagHashes_[t] = types_[t]->TagHash();
  }
  BuildNameTable();
  streams_.clear();
  streams_.resize(file_.Header().streamCount);
  headerTaken_ = true;
  outstandingDependencies = static_cast<uint16_t>(file_.Dependencies().Count());
  const uint32_t main = file_.Header().mainStream;
  if (main >= streams_.size()) {
    message = "Reading header data of ";
    message.Append(path_);
    message.AppendCString(" stream is not OK");
    return StageFail(message, 'e');
  }
  mainStreamBase_ = Io().GetPosition();
  streams_[main].reset(new StreamLoadState());
  streams_[main]->index = main;
  streams_[main]->state = kStreamLoading;
  currentStream_ = main;
  SetStageObject(LoadStage::kStreamedOpenCompleted);
  return kStageContinue;
}

StageResult ResourceLoadInfo::StreamedOpenCompleted() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'f');
  const uint32_t index = currentStream_;
  StreamLoadState& s = *streams_[index];
  const ResourceStreamRecord& r = file_.Streams()[index];
  const ResourceFileHeader& h = file_.Header();
  uint64_t start = 0;
  if (index == h.mainStream || (h.flags & kPackedStreamFiles) == 0) {
    start = mainStreamBase_ + r.dataOffset;
  } else if ((h.flags & kPackedStreamFilePerStream) == 0) {
    start = r.dataOffset;
  }
  if (!file_.CheckProcessorType(index, message)) return StageFail(message, 'f');
  bool sections = false;
  if (file_.ProcessorType() == 1 && r.storedSize != 0) {
    const FileSection section = {start, r.storedSize, start, r.dataSize, oFileZlib::kTag, 0};
    sections = Io().SetSections(&section, 1);
    if (!sections) {
      message = "Failed to set stream processor of type 1 for ";
      message.Append(path_);
      message.AppendCString(" stream ");
      message.AppendUInt(index);
      return StageFail(message, 'f');
    }
  } else {
    Io().SetSections(nullptr, 0);
    if (start + uint64_t{r.dataSize} > Io().GetSize()) {
      message = "Failed to seek to stream at ";
      message.AppendUInt(r.dataOffset);
      message.AppendChar('+');
      message.AppendUInt64(start - r.dataOffset);
      message.AppendCString(" in ");
      message.Append(path_);
      message.AppendCString(" stream ");
      message.AppendUInt(index);
      return StageFail(message, 'f');
    }
  }
  if (!Io().SetPosition(static_cast<int64_t>(start), 0)) {
    message = "Failed to seek to stream at ";
    message.AppendUInt(r.dataOffset);
    message.AppendChar('+');
    message.AppendUInt64(start - r.dataOffset);
    message.AppendCString(" in ");
    message.Append(path_);
    message.AppendCString(" stream ");
    message.AppendUInt(index);
    return StageFail(message, 'f');
  }
  // A stream that cannot fit in the arena is refused before anything of it
  // is allocated.
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || r.dataSize > arena->FreeBytes()) {
    message = "Failed to allocate ";
    message.AppendUInt(r.dataSize);
    message.AppendCString(" bytes for ");
    message.Append(path_);
    message.AppendCString(" stream ");
    message.AppendUInt(index);
    return StageFail(message, 'f');
  }
  const uint64_t tableBytes = PackedStreamTableBytes(r);
  if (tableBytes > r.dataSize) {
    message = "Failed to read index from ";
    message.Append(path_);
    message.AppendCString(" stream ");
    message.AppendUInt(index);
    message.AppendCString(" pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" len=");
    message.AppendUInt64(tableBytes);
    return StageFail(message, 'f');
  }
  s.tables.assign(tableBytes, 0);
  if (!IssueRead(s.tables.data(), tableBytes)) {
    message = "Failed to read index from ";
    message.Append(path_);
    message.AppendCString(" stream ");
    message.AppendUInt(index);
    message.AppendCString(" pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" len=");
    message.AppendUInt64(tableBytes);
    return StageFail(message, 'f');
  }
  return SyncAndWait(LoadStage::kStreamIndicesLoaded);
}

bool ResourceLoadInfo::CheckStreamTables(StreamLoadState& s, const ResourceStreamRecord& r, oStringA& message) {
  const char* what = nullptr;
  if (CarvePackedStreamTables(s.tables.data(), r, itemCount_, &s, &what)) return true;
  message = "Bad stream table ";
  message.AppendCString(what);
  message.AppendCString(" in ");
  message.Append(path_);
  message.AppendCString(" stream ");
  message.AppendUInt(s.index);
  return false;
}

StageResult ResourceLoadInfo::StreamIndicesLoaded() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'g');
  const uint32_t index = currentStream_;
  StreamLoadState& s = *streams_[index];
  const ResourceStreamRecord& r = file_.Streams()[index];
  if (file_.Header().otherByteOrder != 0 && !PackedSwapStreamTables(s.tables.data(), s.tables.size(), r)) {
    return StageFail(oStringA("Bad stream tables"), 'g');
  }
  if (!CheckStreamTables(s, r, message)) return StageFail(message, 'g');
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || r.dataSize > arena->FreeBytes()) {
    message = "Failed to allocate ";
    message.AppendUInt(r.dataSize);
    message.AppendCString(" bytes for ");
    message.Append(path_);
    message.AppendCString(" stream ");
    message.AppendUInt(index);
    return StageFail(message, 'g');
  }
  s.blockMemory.assign(r.blockCount, nullptr);
  uint32_t block = 0;
  for (uint32_t g = 0; g < r.blockGroupCount; ++g) {
    for (uint32_t n = 0; n < s.groups[g].blockCount; ++n, ++block) {
      BlockRecord& record = s.blocks[block];
      record.memoryAddress = 0;
      if (record.size == 0) continue;
      void* memory = arena->Allocate(record.size, s.groups[g].alignment);
      if (memory == nullptr) {
        message = "Failed to allocate ";
        message.AppendUInt(record.size);
        message.AppendCString(" bytes for ");
        message.Append(path_);
        message.AppendCString(" stream ");
        message.AppendUInt(index);
        return StageFail(message, 'g');
      }
      s.blockMemory[block] = memory;
      record.memoryAddress = arena->OffsetOf(memory);
      if (!IssueRead(memory, record.size)) {
        message = "failed to read structured data ";
        message.AppendUInt(n);
        message.AppendCString(" at ");
        message.AppendUInt64(Io().GetPosition());
        message.AppendCString(" len=");
        message.AppendUInt(record.size);
        message.AppendCString(" in ");
        message.Append(path_);
        message.AppendCString(" stream ");
        message.AppendUInt(index);
        return StageFail(message, 'g');
      }
    }
  }
  return SyncAndWait(LoadStage::kLoadingStructuredData);
}

bool ResourceLoadInfo::FixUpStream(StreamLoadState& s, oStringA& message) {
  const ResourceStreamRecord& r = file_.Streams()[s.index];
  if (!s.placementsMade) s.placements.assign(r.blockDefRelocationCount, ItemPlacement());
  // Symbol set: {name, placement} per symbol, beside the file's records.
  s.symbols.assign(s.symbolCount, SymbolRecord());
  const uint32_t* records = s.rangeFirst != nullptr ? s.rangeFirst + 2ull * s.rangeCount : nullptr;
  for (uint32_t i = 0; i < s.symbolCount; ++i) {
    s.symbols[i].name = file_.ItemName(records[2 * i]);
    s.symbols[i].placement = &s.placements[records[2 * i + 1]];
  }
  WriteLocalRelocations(s, r.localRelocationCount, s.blockMemory.data());
  // Symbol relocations.
  s.references.assign(s.symbolRelocationCount, ItemReference());
  for (uint32_t i = 0; i < s.symbolRelocationCount; ++i) {
    const SymbolRelocation& sr = s.symbolRelocations[i];
    uint32_t* slot = StreamSlot(s.blockMemory.data(), sr.blockIndex, sr.offset);
    ItemReference& node = s.references[i];
    if (slot == nullptr) continue;
    ResourceEntry& item = items_[sr.itemIndex];
    const uint32_t value = ArenaOffset(item.DataAddress());
    std::memcpy(slot, &value, 4);
    node.slot = slot;
    node.next = item.references;
    node.previousLink = &item.references;
    if (item.references != nullptr) item.references->previousLink = &node.next;
    item.references = &node;
  }
  if (s.index == file_.Header().mainStream) {
    for (uint32_t i = 0; i < itemCount_; ++i) {
      items_[i].loadInfo = this;
      items_[i].dataWord = ResourceEntry::kNoData;
      items_[i].placements = nullptr;
    }
    BuildImports();
  }
  if (!s.placementsMade) {
    for (uint32_t i = 0; i < r.blockDefRelocationCount; ++i) {
      const BlockDefRelocation& d = s.blockDefs[i];
      if (d.itemIndex >= itemCount_) continue;
      if (d.blockIndex >= r.blockCount && d.blockIndex != kPackedNoBlock) continue;
      ItemPlacement& node = s.placements[i];
      uintptr_t address = 0;
      if (d.blockIndex != kPackedNoBlock && s.blockMemory[d.blockIndex] != nullptr) {
        address = reinterpret_cast<uintptr_t>(s.blockMemory[d.blockIndex]) + d.offset;
      }
      node.item = &items_[d.itemIndex];
      node.address = address;
      node.word = (address != 0 ? ItemPlacement::kHasAddress : 0) | (s.index & 0x7FFFFFFFu);
      ItemPlacement*& head = node.item->placements;
      if (head == nullptr) {
        head = &node;
      } else {
        node.previous = head;
        node.next = head->next;
        if (head->next != nullptr) head->next->previous = &node;
        head->next = &node;
      }
    }
    s.placementsMade = true;
  }
  if (!OutgoingCrossStream(s, message)) return false;
  IncomingCrossStream(s.index);
  return WriteImportSlots(s.index, message);
}

StageResult ResourceLoadInfo::LoadingStructuredData() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'h');
  StreamLoadState& s = *streams_[currentStream_];
  if (!FixUpStream(s, message)) return StageFail(message, 'h');
  pass_ = -1;
  resume_ = 0;
  CreateHandlers(s);
  SetStageObject(LoadStage::kAllocatingContentsData);
  return kStageContinue;
}

void ResourceLoadInfo::CreateHandlers(StreamLoadState& s) {
  const ResourceStreamRecord& r = file_.Streams()[s.index];
  handlers_.assign(r.itemLoadCount, nullptr);
  for (uint32_t i = 0; i < r.itemLoadCount; ++i) {
    const uint32_t item = s.itemLoads[i].itemIndex;
    const uint16_t typeIndex = file_.Items()[item].typeIndex;
    const ResourceTypeInfo* type = typeIndex < types_.size() ? types_[typeIndex] : nullptr;
    if (type == nullptr) continue;
    // The item's data in this stream.
    ItemPlacement* placement = nullptr;
    for (ItemPlacement* p = items_[item].placements; p != nullptr; p = p->next) {
      if ((p->word & 0x7FFFFFFFu) == s.index) {
        placement = p;
        break;
      }
    }
    if (placement == nullptr) continue;
    handlers_[i] = const_cast<ResourceTypeInfo*>(type)->Create(this, file_.ItemName(item),
                                                               reinterpret_cast<void*>(placement->address));
  }
}

void ResourceLoadInfo::DestroyHandlers() {
  // Their external-load records go with them.
  if (!handlers_.empty()) loader_->ForgetExternalLoads(this);
  for (size_t i = handlers_.size(); i > 0; --i) delete handlers_[i - 1];
  handlers_.clear();
}

namespace {
// The index of an item load's first step.
uint32_t StepBase(const StreamLoadState& s, uint32_t itemLoad) {
  uint32_t base = 0;
  for (uint32_t i = 0; i < itemLoad; ++i) base += s.itemLoads[i].stepCount;
  return base;
}
bool OutOfBudget(int64_t sliceStart, int64_t budgetTicks) {
  return budgetTicks != 0 && GetPerformanceCounter() - sliceStart > budgetTicks;
}
}  // namespace

StageResult ResourceLoadInfo::AllocatingContentsData(int64_t sliceStart, int64_t budgetTicks) {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'i');
  StreamLoadState& s = *streams_[currentStream_];
  const ResourceStreamRecord& r = file_.Streams()[s.index];
  ++pass_;
  const uint32_t k = static_cast<uint32_t>(pass_);
  bool any = false;
  for (uint32_t i = 0; i < r.itemLoadCount; ++i) {
    if (s.itemLoads[i].stepCount > k) any = true;
  }
  // The heap registry's load hook hears of every allocate pass.
  HeapRegistry* registry = GetHeapRegistry();
  HeapLoadObserver* hook = registry != nullptr ? registry->LoadObserver() : nullptr;
  if (hook != nullptr) hook->Begin();
  for (uint32_t i = resume_; i < r.itemLoadCount; ++i) {
    if (s.itemLoads[i].stepCount <= k) continue;
    if (OutOfBudget(sliceStart, budgetTicks)) {
      if (hook != nullptr) hook->End();
      resume_ = i;
      --pass_;
      return kStageWait;
    }
    if (handlers_[i] == nullptr) continue;
    const LoadStepRecord& step = s.steps[StepBase(s, i) + k];
    if (!handlers_[i]->AllocateStep(step.byteCount, step.argument)) {
      if (hook != nullptr) hook->End();
      message = ":RequestData failed in: ";
      message.Append(types_[file_.Items()[s.itemLoads[i].itemIndex].typeIndex]->TypeName());
      return StageFail(message, 'i');
    }
  }
  if (hook != nullptr) hook->End();
  resume_ = 0;
  if (any) return SyncAndWait(LoadStage::kLoadingContentsData);
  // Past the last pass: the handlers' outside work is handed over; the
  // loader runs no stage until it is done.
  for (ResourceHandler* handler : handlers_) {
    if (handler == nullptr) continue;
    if (ExternalLoadRecord* record = handler->ExternalLoad()) loader_->AddExternalLoad(this, record);
  }
  SetStageObject(LoadStage::kAfterExternalLoads);
  return kStageWait;
}

StageResult ResourceLoadInfo::LoadingContentsData(int64_t sliceStart, int64_t budgetTicks) {
  StreamLoadState& s = *streams_[currentStream_];
  const ResourceStreamRecord& r = file_.Streams()[s.index];
  const uint32_t k = static_cast<uint32_t>(pass_);
  uint64_t pendingSkip = 0;
  oStringA message;
  auto skip = [&]() {
    if (pendingSkip == 0) return true;
    const bool ok = Io().SetPosition(static_cast<int64_t>(pendingSkip), 1);
    pendingSkip = 0;
    return ok;
  };
  for (uint32_t i = resume_; i < r.itemLoadCount; ++i) {
    if (s.itemLoads[i].stepCount <= k) continue;
    if (OutOfBudget(sliceStart, budgetTicks)) {
      if (!skip()) return StageFail(oStringA("Failed to skip contents data"), 'm');
      resume_ = i;
      return kStageWait;
    }
    const LoadStepRecord& step = s.steps[StepBase(s, i) + k];
    if (handlers_[i] == nullptr) {
      pendingSkip += step.byteCount;
      continue;
    }
    if (!skip()) return StageFail(oStringA("Failed to skip contents data"), 'm');
    ResourceBlockReader reader(&Io(), step.byteCount);
    const bool ok = handlers_[i]->ReadStep(reader, step.byteCount, step.argument);
    if (!ok || reader.Failed()) {
      message = ":RequestData failed in: ";
      message.Append(types_[file_.Items()[s.itemLoads[i].itemIndex].typeIndex]->TypeName());
      return StageFail(message, 'm');
    }
    pendingSkip += step.byteCount - reader.Position();
  }
  if (!skip()) return StageFail(oStringA("Failed to skip contents data"), 'm');
  resume_ = 0;
  finaliseStart_ = GetPerformanceCounter();
  return SyncAndWait(LoadStage::kFinalisingContentsData);
}

StageResult ResourceLoadInfo::FinalisingContentsData() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'l');
  StreamLoadState& s = *streams_[currentStream_];
  const ResourceStreamRecord& r = file_.Streams()[s.index];
  const uint32_t k = static_cast<uint32_t>(pass_);
  ResourceManager* manager = ResourceManager::Get();
  const float slice = manager != nullptr ? manager->finaliseSlice : 0.01f;
  if (resume_ == 0) finaliseStart_ = GetPerformanceCounter();
  for (uint32_t i = resume_; i < r.itemLoadCount; ++i) {
    if (i > resume_ && TicksToSeconds(GetPerformanceCounter() - finaliseStart_) >= slice) {
      resume_ = i;
      return kStageWait;
    }
    if (s.itemLoads[i].stepCount <= k || handlers_[i] == nullptr) continue;
    const LoadStepRecord& step = s.steps[StepBase(s, i) + k];
    const uint16_t range = s.itemLoads[i].symbolRange;
    if (handlers_[i]->SymbolPass() == k && range != 0) {
      const uint32_t first = s.rangeFirst[2 * (range - 1) + 1];
      const uint32_t end = range < s.rangeCount ? s.rangeFirst[2 * range + 1] : s.symbolCount;
      handlers_[i]->FinaliseStepWithSymbols(step.argument, s.symbols.data() + first, end - first);
    } else {
      handlers_[i]->FinaliseStep(step.argument);
    }
  }
  resume_ = 0;
  SetStageObject(LoadStage::kAllocatingContentsData);
  return kStageContinue;
}

StageResult ResourceLoadInfo::AfterExternalLoads() {
  DestroyHandlers();
  StreamLoadState& s = *streams_[currentStream_];
  s.state = kStreamLoaded;
  s.requesterTag = requesterTag_;
  return SyncAndWait(LoadStage::kClosing);
}

StageResult ResourceLoadInfo::Closing() {
  stage_object_ = LoadStage::kNone;
  if (currentPart_ == kMainFilePart && parent != nullptr) {
    ResourceLoadInfo* requester = parent->LoadInfo();
    if (requester->outstandingDependencies != 0) --requester->outstandingDependencies;
    parent = nullptr;
  }
  return kStageFinished;
}

void ResourceLoadInfo::WriteReferences(ResourceEntry& item) {
  const uint32_t value = ArenaOffset(item.DataAddress());
  for (ItemReference* node = item.references; node != nullptr; node = node->next) {
    std::memcpy(node->slot, &value, 4);
  }
}

void ResourceLoadInfo::ChooseDataWords(StreamLoadState& s) {
  for (ItemPlacement& p : s.placements) {
    if (p.item == nullptr || p.item->dataWord >= 4) continue;
    const ItemPlacement* head = p.item->placements;
    const uintptr_t address = head != nullptr ? (head->address & ~ResourceEntry::kFlagMask) : 0;
    p.item->dataWord = address >= 4 ? address : ResourceEntry::kNoData;
    WriteReferences(*p.item);
    for (ResourceRef* ref = p.item->ringHead; ref != nullptr;) {
      ResourceRef* next = ref->RingNext() == p.item->ringHead ? nullptr : ref->RingNext();
      ref->NotifyListeners();
      ref = next;
    }
  }
}

void ResourceLoadInfo::FinalisePart(uint32_t part) {
  const uint32_t index = part == kMainFilePart ? MainStream() : part;
  StreamLoadState* s = Stream(index);
  if (part == kMainFilePart) {
    stage_ = kLoadLoaded;
    ScopeImports();
  }
  if (s == nullptr) return;
  s->state = kStreamLive;
  ChooseDataWords(*s);
  // Types that asked for notices hear of each item with data.
  const uint32_t flags = 2 | (index == MainStream() ? 1 : 0);
  const char* streamName = file_.StreamName(index);
  for (ItemPlacement& p : s->placements) {
    if (p.item == nullptr || !p.item->HasData()) continue;
    const uint32_t item = static_cast<uint32_t>(p.item - items_.get());
    const uint16_t typeIndex = file_.Items()[item].typeIndex;
    ResourceTypeInfo* type = typeIndex < types_.size() ? const_cast<ResourceTypeInfo*>(types_[typeIndex]) : nullptr;
    if (type != nullptr && type->WantsItemNotices()) {
      type->NotifyItem(this, reinterpret_cast<void*>(p.item->dataWord), item, flags, streamName);
    }
  }
  if (index != MainStream()) {
    if (notifyMode)
      NotifyStreamReferences(index);
    else
      RenewReferences();
  }
  FreeFixUpTables(*s);
}

void ResourceLoadInfo::FreeFixUpTables(StreamLoadState& s) {
  if (s.blockDefs == nullptr) return;
  // The block definition relocations, the local relocations and the symbol
  // set sit at the end of the tables; the front stays for the unload.
  const uint8_t* old = s.tables.data();
  const size_t keep = static_cast<size_t>(reinterpret_cast<const uint8_t*>(s.blockDefs) - old);
  std::vector<uint8_t> kept(s.tables.begin(), s.tables.begin() + static_cast<std::ptrdiff_t>(keep));
  auto move = [&](auto*& pointer) {
    using T = std::remove_reference_t<decltype(*pointer)>;
    pointer = reinterpret_cast<T*>(kept.data() + (reinterpret_cast<const uint8_t*>(pointer) - old));
  };
  move(s.groups);
  move(s.blocks);
  move(s.itemLoads);
  move(s.steps);
  move(s.symbolRelocations);
  s.tables.swap(kept);
  s.blockDefs = nullptr;
  s.locals = nullptr;
  s.rangeFirst = nullptr;
  s.rangeCount = 0;
  s.symbolCount = 0;
  std::vector<SymbolRecord>().swap(s.symbols);
}

namespace {
// The refs of an entry's ring, in ring order.
void CollectRing(const ResourceEntry& entry, std::vector<ResourceRef*>& out) {
  ResourceRef* head = entry.ringHead;
  if (head == nullptr) return;
  ResourceRef* ref = head;
  do {
    out.push_back(ref);
    ref = ref->RingNext();
  } while (ref != nullptr && ref != head);
}
}  // namespace

const ResourceTypeInfo* ResourceLoadInfo::ItemType(uint32_t item) const {
  if (!headerTaken_ || item >= itemCount_) return nullptr;
  const uint16_t typeIndex = file_.Items()[item].typeIndex;
  return typeIndex < types_.size() ? types_[typeIndex] : nullptr;
}

void ResourceLoadInfo::ListItems(ResourceVisitor* visitor) {
  if (stage_ != kLoadLoaded) return;
  for (uint32_t i = 0; i < itemCount_; ++i) {
    const oStringA fullName = file_.ItemFullName(i);
    visitor->VisitItem(fullName.Text(), i);
    for (ItemPlacement* p = items_[i].placements; p != nullptr; p = p->next) {
      if (!p->HasAddress()) continue;
      visitor->VisitPlacement(file_.StreamName(p->word & 0x7FFFFFFFu), reinterpret_cast<void*>(p->address));
    }
  }
}

void ResourceLoadInfo::EnumerateItems(const char* partName, ResourceNameVisitor* visitor) {
  if (stage_ != kLoadLoaded) return;
  auto visit = [&](uint32_t item) {
    ResourceTypeInfo* type = const_cast<ResourceTypeInfo*>(ItemType(item));
    if (type != nullptr && items_[item].HasData()) {
      type->VisitItem(visitor, this, reinterpret_cast<void*>(items_[item].dataWord), item);
    }
  };
  if (partName == nullptr) {
    for (uint32_t i = 0; i < itemCount_ && !visitor->Stopped(); ++i) visit(i);
    return;
  }
  const StreamLoadState* s = Stream(FindStream(partName));
  if (s == nullptr || s->state < kStreamLoaded) return;
  for (const ItemPlacement& p : s->placements) {
    if (visitor->Stopped()) return;
    if (p.item != nullptr) visit(static_cast<uint32_t>(p.item - items_.get()));
  }
}

void ResourceVisitor::VisitFile(ResourceLoadInfo* file) {
  for (uint32_t i = 0; i < file->ItemCount(); ++i) {
    const ResourceEntry* entry = file->Item(i);
    if (!entry->HasData()) continue;
    const ResourceTypeInfo* type = file->ItemType(i);
    if (!VisitResource(file->File().ItemName(i), type != nullptr ? type->Tag().Text() : "",
                       reinterpret_cast<void*>(entry->dataWord), type)) {
      return;
    }
  }
}

void ResourceNameVisitor::VisitName(const char*) {}

void ResourceNameVisitor::VisitNameWords(const char* name, uint32_t, uint32_t) { VisitName(name); }

void ResourceNameVisitor::VisitNameTag(const char* name, const char* tag, uint32_t first, uint32_t second) {
  oStringA full(name);
  full.AppendChar(':');
  full.AppendCString(tag);
  VisitNameWords(full.Text(), first, second);
}

void ResourceLoadInfo::RenewReferences() {
  // Collected first: a rebound ref leaves its ring.
  std::vector<ResourceRef*> refs;
  for (uint32_t i = 0; i < itemCount_; ++i) CollectRing(items_[i], refs);
  for (ResourceRef* ref : refs) ref->Resolve();
}

void ResourceLoadInfo::NotifyStreamReferences(uint32_t stream) {
  StreamLoadState* s = Stream(stream);
  if (s == nullptr) return;
  std::vector<ResourceRef*> refs;
  for (const ItemPlacement& p : s->placements) {
    if (p.item != nullptr) CollectRing(*p.item, refs);
  }
  for (ResourceRef* ref : refs) ref->NotifyListeners();
}

void ResourceLoadInfo::ReleaseDataWords(uint32_t stream) {
  StreamLoadState* s = Stream(stream);
  if (s == nullptr) return;
  for (ItemPlacement& p : s->placements) {
    if (p.item == nullptr) continue;
    p.word &= ~ItemPlacement::kHasAddress;
    ResourceEntry& item = *p.item;
    const uintptr_t word = item.dataWord & ~ResourceEntry::kFlagMask;
    if (word != p.address && item.dataWord >= 4) continue;
    uintptr_t next = ResourceEntry::kNoData;
    for (ItemPlacement* q = item.placements; q != nullptr; q = q->next) {
      if (q->HasAddress()) {
        next = q->address;
        break;
      }
    }
    if (next != item.dataWord) {
      item.dataWord = next;
      WriteReferences(item);
      for (ResourceRef* ref = item.ringHead; ref != nullptr;) {
        ResourceRef* following = ref->RingNext() == item.ringHead ? nullptr : ref->RingNext();
        ref->NotifyListeners();
        ref = following;
      }
    }
  }
}

void ResourceLoadInfo::FreeStream(StreamLoadState& s) {
  // Reference nodes leave their items' lists.
  for (ItemReference& node : s.references) {
    if (node.previousLink == nullptr) continue;
    *node.previousLink = node.next;
    if (node.next != nullptr) node.next->previousLink = node.previousLink;
    node.previousLink = nullptr;
  }
  s.references.clear();
  for (ItemPlacement& p : s.placements) {
    if (p.item == nullptr) continue;
    if (p.previous != nullptr)
      p.previous->next = p.next;
    else
      p.item->placements = p.next;
    if (p.next != nullptr) p.next->previous = p.previous;
    p.item = nullptr;
  }
  s.placements.clear();
  s.symbols.clear();
  if (ResourceArena* arena = ResourceArena::Get()) {
    for (void*& memory : s.blockMemory) {
      arena->Free(memory);
      memory = nullptr;
    }
  }
  s.blockMemory.clear();
  s.state = kStreamNotLoaded;
}

void ResourceLoadInfo::UnloadStream(uint32_t stream) {
  StreamLoadState* s = Stream(stream);
  if (s == nullptr) return;
  if (s->state >= kStreamLoaded) {
    ReleaseDataWords(stream);
    const ResourceStreamRecord& r = file_.Streams()[stream];
    for (ItemPlacement& p : s->placements) {
      if (p.item == nullptr || p.address == 0) continue;
      const uint32_t item = static_cast<uint32_t>(p.item - items_.get());
      const uint16_t typeIndex = file_.Items()[item].typeIndex;
      if (typeIndex < types_.size() && types_[typeIndex] != nullptr) {
        const_cast<ResourceTypeInfo*>(types_[typeIndex])->ReleaseItem(p.address);
      }
    }
    CreateHandlers(*s);
    uint32_t passes = 0;
    for (uint32_t i = 0; i < r.itemLoadCount; ++i) passes = std::max<uint32_t>(passes, s->itemLoads[i].stepCount);
    for (uint32_t k = passes; k > 0; --k) {
      for (uint32_t i = r.itemLoadCount; i > 0; --i) {
        if (handlers_[i - 1] == nullptr || s->itemLoads[i - 1].stepCount < k) continue;
        handlers_[i - 1]->UnloadStep(s->steps[StepBase(*s, i - 1) + k - 1].argument);
      }
    }
    DestroyHandlers();
  } else {
    ReleaseDataWords(stream);
  }
  FreeStream(*s);
  IncomingCrossStream(stream);
  streams_[stream].reset();
}

void ResourceLoadInfo::FreeTables() {
  for (uint32_t i = itemCount_; i > 0; --i) ReleaseResourceEntry(items_[i - 1]);
  items_.reset();
  itemCount_ = 0;
  streams_.clear();
  types_.clear();
  typeTagHashes_.clear();
  nameSlots_.clear();
  nameMask_ = 0;
  headerTaken_ = false;
}

void ResourceLoadInfo::Reset() {
  DestroyHandlers();
  // Links go first: their slots are not written while the blocks go.
  imports_.clear();
  ReleaseDependencies();
  FreeDebugData();
  stage_ = kLoadNotRequested;
  const uint32_t main = MainStream();
  for (uint32_t i = 0; i < streams_.size(); ++i) {
    if (i != main && streams_[i] != nullptr) UnloadStream(i);
  }
  if (main < streams_.size() && streams_[main] != nullptr) UnloadStream(main);
  FreeTables();
  stage_object_ = LoadStage::kNone;
}

void ResourceLoadInfo::OpenDependencies() {
  const uint32_t count = headerTaken_ ? file_.Dependencies().Count() : 0;
  if (count == 0 || outstandingDependencies != count || !dependencies_.empty()) return;
  if (dependencyDepth_ >= kMaxDependencyDepth) {
    oStringA note("Resources: dependencies of ");
    note.Append(path_);
    note.AppendCString(" nest too deep; they are not opened");
    FileNote(note.Text());
    outstandingDependencies = 0;
    return;
  }
  // A dependency this load does not start is not waited for.
  auto settled = [this] {
    if (outstandingDependencies != 0) --outstandingDependencies;
  };
  const PackedFileSettings settings = Settings();
  for (uint32_t i = 0; i < count; ++i) {
    oStringA path;
    ResourceOverlay* dependency =
        file_.DependencyPath(i, settings, &path) ? ResourceSystem::OpenOverlay(path, scope_) : nullptr;
    if (dependency == nullptr) {
      settled();
      continue;
    }
    if (dependency == overlay_) {
      // A file that names itself adds nothing.
      dependency->Release();
      settled();
      continue;
    }
    ResourceLoadInfo* nested = dependency->LoadInfo();
    if (nested->dependencyDepth_ < dependencyDepth_ + 1) nested->dependencyDepth_ = dependencyDepth_ + 1;
    dependencies_.push_back(dependency);
    // A change of the dependency reaches this overlay and its dependants.
    std::unique_ptr<ResourceLink> link(new ResourceLink());
    link->owner = overlay_;
    dependency->AddDependant(link.get());
    dependencyLinks_.push_back(std::move(link));
    if (!dependency->AddDependencyRequest(overlay_)) settled();
  }
}

void ResourceLoadInfo::ReleaseDependencies() {
  for (auto& link : dependencyLinks_) link->Unlink();
  dependencyLinks_.clear();
  std::vector<ResourceOverlay*> dependencies;
  dependencies.swap(dependencies_);
  outstandingDependencies = 0;
  for (size_t i = dependencies.size(); i > 0; --i) {
    // A load this file started no longer reports back to it.
    ResourceLoadInfo* nested = dependencies[i - 1]->LoadInfo();
    if (nested->parent == overlay_) nested->parent = nullptr;
    dependencies[i - 1]->DropDependencyRequest();
    dependencies[i - 1]->Release();
  }
}

bool ResourceLoadInfo::StreamMemory(uint32_t stream, bool tableAllowed, uint32_t* mainMemory,
                                    uint32_t* secondMemory) const {
  if (!headerTaken_ || stream >= streams_.size()) return false;
  auto figures = [&](uint32_t index, PackedLoadedStream& out) {
    const StreamLoadState* s = Stream(index);
    if (s == nullptr || s->state < kStreamLoaded) return false;
    const ResourceStreamRecord& r = file_.Streams()[index];
    out.blockDefRelocationCount = r.blockDefRelocationCount;
    out.symbolSetSize = r.symbolSetSize;
    for (uint32_t b = 0; b < r.blockCount; ++b) out.blockSizeSum += s->blocks[b].size;
    for (uint32_t i = 0; i < r.itemLoadCount; ++i) {
      out.itemMainSum += s->itemLoads[i].mainMemory;
      out.itemSecondSum += s->itemLoads[i].secondMemory;
    }
    return true;
  };
  PackedLoadedStream main;
  PackedLoadedStream loaded;
  const bool have = figures(MainStream(), main) && figures(stream, loaded);
  return file_.StreamMemory(stream, tableAllowed, have ? &main : nullptr, have ? &loaded : nullptr, mainMemory,
                            secondMemory);
}

ResourceLoadInfo::MemoryFigures ResourceLoadInfo::MemoryUse(const char* partName) const {
  MemoryFigures figures;
  const uint32_t stream = headerTaken_ ? file_.FindStream(oStringA(partName)) : 0xFFFF;
  uint32_t mainMemory = 0;
  uint32_t secondMemory = 0;
  if (stream != 0xFFFF && StreamMemory(stream, true, &mainMemory, &secondMemory)) {
    figures.mainMemory = mainMemory;
    figures.secondMemory = secondMemory;
  }
  for (ResourceOverlay* dependency : dependencies_) {
    const MemoryFigures more = dependency->LoadInfo()->MemoryUse(partName);
    figures.mainMemory += more.mainMemory;
    figures.secondMemory += more.secondMemory;
  }
  const uint64_t sum = figures.mainMemory + figures.secondMemory;
  figures.sum = sum == 0 ? -1 : static_cast<int64_t>(sum);
  return figures;
}

bool ResourceLoadInfo::AuxiliaryPath(const char* itemName, const void* type, const char* auxName,
                                     oStringA* path) const {
  if (itemName == nullptr || auxName == nullptr || path == nullptr) return false;
  const uint32_t item = file_.FindItemByName(itemName, type);
  if (item >= file_.Items().Count()) return false;
  uint32_t value = 0;
  return file_.AuxiliaryFile(item, auxName, Settings(), path, &value);
}
