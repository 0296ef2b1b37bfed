/*
 * Turns two kinds of packaged audio resource into entries of the running engine's bank loader, and
 * takes them out again on unload. A type object creates one handler per item; the handler fills
 * arena memory stage by stage, checks it and publishes pointers in the item's data block.
 * ExternalLoad then resolves auxiliary file paths and queues the bank's load or registers the
 * source group. UnloadStep works from the item's data block, not from the handler's own pointers,
 * and unregisters before it frees. The property and size methods read the same data block.
 */
#include "engine/audio/bank_resources.h"

#include <cstdio>
#include <cstring>

#include "engine/audio/sound_engine.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_load_info.h"

namespace {

void Refuse(const char* type, const char* name, const char* why) {
  std::fprintf(stderr, "%s '%s' refused: %s\n", type, name ? name : "", why);
}

// The copy is made with new[] and belongs to the caller; ExternSourceHandler::UnloadStep releases
// it with delete[]. Length leaves out the terminator, so a 5-character path takes 6 bytes.
char* CopyText(const oStringA& text) {
  auto* copy = new char[static_cast<size_t>(text.Length()) + 1];
  std::memcpy(copy, text.Text(), static_cast<size_t>(text.Length()));
  copy[text.Length()] = 0;
  return copy;
}

class AudioBankHandler : public ResourceHandler {
 public:
  AudioBankHandler(ResourceLoadInfo* load, const void* type, const char* name, void* itemData)
      : load_(load), type_(type), name_(name ? name : ""), resource_(static_cast<omWiseBankResource*>(itemData)) {}

  bool AllocateStep(uint32_t bytes, uint32_t) override {
    // The stage is the number of earlier calls; the second argument is not used.
    const uint32_t stage = allocated_++;
    if (stage == 0) {
      ResourceArena* arena = ResourceArena::Get();
      info_ = arena ? static_cast<omWiseBankInfo*>(arena->Allocate(bytes, 16)) : nullptr;
      infoBytes_ = bytes;
      return info_ != nullptr;
    }
    // Stage 1 needs no allocation here, because ReadStep puts the image into record->memory. A
    // third call fails.
    return stage == 1;
  }

  bool ReadStep(ResourceBlockReader& reader, uint32_t bytes, uint32_t) override {
    const uint32_t stage = read_++;
    if (stage == 0) return ReadInfo(reader, bytes);
    // data_ is set only once ReadInfo has succeeded, so no image is read after a refused info
    // block.
    if (stage != 1 || !data_) return false;
    omWiseBankRecord* record = data_->record;
    // No memory of its own (by name), or already known to the kit: skip.
    if (!record || !record->memory || record->bankId != 0) return reader.Skip(bytes);
    // The read below writes straight into record->memory, so a longer image has to be stopped
    // first. With an imageSize of 4096, 4096 bytes pass and 4097 are refused.
    if (bytes > info_->imageSize) {
      Refuse("AudioBank", name_.Text(), "image larger than its info block says");
      return false;
    }
    return reader.Read(record->memory, bytes);
  }

  // Finalising: resolve the two auxiliary paths and queue the load; the
  // resource then waits on the record's loaded word.
  ExternalLoadRecord* ExternalLoad() override {
    // A null return leaves the resource nothing to wait on. A record already marked kBankFinalised
    // leaves here, so its load is not queued a second time.
    if (!data_ || !data_->record || (data_->record->flags & kBankFinalised)) return nullptr;
    omWiseBankLoader* loader = omWiseSoundEngine::BankLoader();
    if (!loader) return nullptr;
    omWiseBankRecord* record = data_->record;
    // Without a load context, or when a lookup returns false, the record keeps the path it had.
    // Both paths are set before QueueLoad, so that the queued load can find them in the record.
    if (load_) {
      oStringA path;
      if (load_->AuxiliaryPath(info_->bankName.Get(), type_, info_->bankFileAuxName.Get(), &path)) {
        record->bankFilePath = path;
      }
      if (load_->AuxiliaryPath(info_->bankName.Get(), type_, info_->mediaFileAuxName.Get(), &path)) {
        record->mediaFilePath = path;
      }
    }
    loader->QueueLoad(data_);
    // done points into the record and external_ is a member of this handler, so both must outlive
    // the wait.
    external_.done = &record->loaded;
    return &external_;
  }

  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t argument, SymbolRecord*, uint32_t) override { FinaliseStep(argument); }
  void FinaliseStep(uint32_t) override {}

  // Release: unregister the bank and free its info block (once, at stage 0).
  void UnloadStep(uint32_t) override {
    // Later calls return at once, so the info block is not freed twice. The bank is found through
    // the item's arena cell and not through data_, so this also works on a handler that did not do
    // the loading.
    if (released_ || !resource_) return;
    released_ = true;
    OutsideCell<omWiseBankData>* cell = resource_->bank.Get();
    omWiseBankData* data = cell ? cell->object : nullptr;
    if (data) {
      // Unregistering comes first, while the entry and its info block are still alive. If the
      // engine has already stopped there is no loader to tell, and only the memory is released.
      if (omWiseBankLoader* loader = omWiseSoundEngine::BankLoader()) loader->UnregisterBank(data);
      cell->object = nullptr;
      delete data;
    }
    if (omWiseBankInfo* info = resource_->info.Get()) ResourceArena::Get()->Free(info);
    resource_->info = nullptr;
  }
  uint32_t SymbolPass() override { return 0; }

 private:
  bool ReadInfo(ResourceBlockReader& reader, uint32_t bytes) {
    if (!info_ || bytes != infoBytes_ || !reader.Read(info_, bytes)) return false;
    // Zeroes bytes 16 to 35 of the block just read, so whatever the file held there is gone before
    // SetAddresses runs. A block shorter than 36 bytes is left alone, since 16 + 20 would run past
    // its end.
    std::memset(reinterpret_cast<uint8_t*>(info_) + 16, 0, bytes < 36 ? 0 : 20);
    oStringA error;
    if (!info_->SetAddresses(bytes, &error)) {
      Refuse("AudioBank", name_.Text(), error.Text());
      return Drop();
    }
    omWiseBankLoader* loader = omWiseSoundEngine::BankLoader();
    if (!loader) {
      Refuse("AudioBank", name_.Text(), "the sound engine is not running");
      return Drop();
    }
    if (load_) info_->loadContext = ResourceArena::Get()->NewCell<void>(load_);
    // The record pointer starts null and this handler does not set it, which is why the later
    // steps test it before use.
    data_ = new omWiseBankData{info_, nullptr};
    if (!loader->RegisterBank(data_)) {
      delete data_;
      data_ = nullptr;
      return Drop();
    }
    // Published last, so the item never points to a bank that the loader refused.
    if (resource_) {
      resource_->info = info_;
      resource_->bank = ResourceArena::Get()->NewCell(data_);
    }
    return true;
  }
  bool Drop() {
    ResourceArena::Get()->Free(info_);
    info_ = nullptr;
    return false;
  }

  // Null when the handler was created without a context; auxiliary paths are then not looked up.
  ResourceLoadInfo* load_;
  const void* type_;
  oStringA name_;
  omWiseBankResource* resource_;
  omWiseBankInfo* info_ = nullptr;
  uint32_t infoBytes_ = 0;
  omWiseBankData* data_ = nullptr;
  uint32_t allocated_ = 0, read_ = 0;
  bool released_ = false;
  ExternalLoadRecord external_;
};

class ExternSourceHandler : public ResourceHandler {
 public:
  ExternSourceHandler(ResourceLoadInfo* load, const void* type, const char* name, void* itemData)
      : load_(load),
        type_(type),
        name_(name ? name : ""),
        resource_(static_cast<omWiseExternSourceResource*>(itemData)) {}

  bool AllocateStep(uint32_t bytes, uint32_t) override {
    // This type has a single stage, so a second allocation fails, as does a second read.
    if (allocated_++ != 0) return false;
    ResourceArena* arena = ResourceArena::Get();
    block_ = arena ? arena->Allocate(bytes, 16) : nullptr;
    bytes_ = bytes;
    return block_ != nullptr;
  }
  bool ReadStep(ResourceBlockReader& reader, uint32_t bytes, uint32_t) override {
    if (read_++ != 0 || !block_ || bytes != bytes_ || !reader.Read(block_, bytes)) return false;
    group_ = new omWiseExternSourceInfo;
    oStringA error;
    // The entry count comes from the item's data block and not from the block just read; without a
    // data block it is 0.
    const uint32_t count = resource_ ? resource_->count : 0;
    if (!group_->SetAddresses(block_, bytes, count, &error)) {
      Refuse("ExternSource", name_.Text(), error.Text());
      return Drop();
    }
    if (!omWiseSoundEngine::BankLoader()) {
      Refuse("ExternSource", name_.Text(), "the sound engine is not running");
      return Drop();
    }
    if (resource_) {
      // These pointers lead into block_, so they are valid only until UnloadStep frees it.
      resource_->entries = const_cast<omWiseExternSourceEntry*>(group_->entries);
      resource_->auxName = const_cast<char*>(group_->auxName);
      resource_->resourceName = const_cast<char*>(group_->resourceName);
      resource_->group = ResourceArena::Get()->NewCell(group_);
    }
    return true;
  }
  // Finalising (the loader's hand-over after the last pass): resolve the
  // group's file and register it; nothing to wait for.
  ExternalLoadRecord* ExternalLoad() override {
    Register();
    return nullptr;
  }
  void OnLoaded() override { Register(); }
  void FinaliseStepWithSymbols(uint32_t argument, SymbolRecord*, uint32_t) override { FinaliseStep(argument); }
  void FinaliseStep(uint32_t) override {}
  void UnloadStep(uint32_t) override {
    if (released_ || !resource_) return;
    released_ = true;
    OutsideCell<omWiseExternSourceInfo>* cell = resource_->group.Get();
    omWiseExternSourceInfo* group = cell ? cell->object : nullptr;
    if (group) {
      // The loader must let go of the group before its path, its entries and the group itself are
      // freed.
      if (omWiseBankLoader* loader = omWiseSoundEngine::BankLoader()) loader->RemoveExternSources(group);
      delete[] group->resolvedPath;
      // The whole block is freed through entries, so SetAddresses has to leave entries at the
      // block's first address.
      ResourceArena::Get()->Free(const_cast<omWiseExternSourceEntry*>(group->entries));
      cell->object = nullptr;
      delete group;
    }
    resource_->entries = nullptr;
  }
  uint32_t SymbolPass() override { return 0; }

 private:
  void Register() {
    omWiseBankLoader* loader = omWiseSoundEngine::BankLoader();
    // Both ExternalLoad and OnLoaded come here. A non-null resolvedPath marks the group as
    // registered, so the second call does nothing; if no loader was running, the path is still
    // null and a later call can register.
    if (!group_ || !loader || group_->resolvedPath) return;
    // Starts as the bare auxiliary name, which is what gets registered when there is no load
    // context.
    oStringA path(group_->auxName);
    if (load_) load_->AuxiliaryPath(group_->resourceName, type_, group_->auxName, &path);
    group_->resolvedPath = CopyText(path);
    loader->AddExternSources(group_);
  }
  bool Drop() {
    delete group_;
    group_ = nullptr;
    ResourceArena::Get()->Free(block_);
    block_ = nullptr;
    return false;
  }

  ResourceLoadInfo* load_;
  const void* type_;
  oStringA name_;
  omWiseExternSourceResource* resource_;
  void* block_ = nullptr;
  uint32_t bytes_ = 0;
  omWiseExternSourceInfo* group_ = nullptr;
  uint32_t allocated_ = 0, read_ = 0;
  bool released_ = false;
};

}  // namespace

omWiseAudioBankType::omWiseAudioBankType() : ResourceTypeInfo("OMNIX", "AudioBank", 6, "bnk") {}

ResourceHandler* omWiseAudioBankType::Create(void* context, const char* itemName, void* itemData) {
  return new AudioBankHandler(static_cast<ResourceLoadInfo*>(context), this, itemName, itemData);
}

ResourceHandler* omWiseAudioBankType::Create(const char* itemName, void* itemData) {
  return new AudioBankHandler(nullptr, this, itemName, itemData);
}

// WritePropertyValues appends its values in this same order, so the two must change together.
void omWiseAudioBankType::WritePropertyNames(oArray<oStringA>& names) {
  names.Append(oStringA("Num. Streamed Files"));
  names.Append(oStringA("Pool Id"));
}

bool omWiseAudioBankType::WritePropertyValues(void* itemData, oArray<oStringA>& values) {
  auto* resource = static_cast<omWiseBankResource*>(itemData);
  omWiseBankInfo* info = resource ? resource->info.Get() : nullptr;
  if (!info) return false;
  OutsideCell<omWiseBankData>* cell = resource->bank.Get();
  const omWiseBankRecord* record = cell && cell->object ? cell->object->record : nullptr;
  // The largest 32-bit value has 10 digits, so 16 characters hold any %u with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%u", info->streamedCount);
  values.Append(oStringA(text));
  // A poolId of -1 prints as 4294967295, the same text as for a bank without a record.
  std::snprintf(text, sizeof text, "%u", record ? static_cast<uint32_t>(record->poolId) : 0xFFFFFFFFu);
  values.Append(oStringA(text));
  return true;
}

// Adds up the item's data block and whatever hangs on it at the moment; an item without an info
// block reports just the 8 bytes of its two slots.
bool omWiseAudioBankType::GetItemSize(uint32_t out[2], void* itemData) {
  auto* resource = static_cast<omWiseBankResource*>(itemData);
  omWiseBankInfo* info = resource ? resource->info.Get() : nullptr;
  out[0] = 0;
  uint64_t size = sizeof(omWiseBankResource);
  if (info) {
    size += sizeof(omWiseBankInfo) + info->streamedCount * sizeof(omWiseStreamedFileEntry);
    OutsideCell<omWiseBankData>* cell = resource->bank.Get();
    if (const omWiseBankRecord* record = cell && cell->object ? cell->object->record : nullptr) {
      size += sizeof(omWiseBankRecord);
      for (const oStringA* path : {&record->bankFilePath, &record->mediaFilePath}) {
        // A path counts with its terminator, so 20 characters add 21 bytes; an empty path adds
        // nothing.
        if (path->Length() > 0) size += static_cast<uint64_t>(path->Length()) + 1;
      }
    }
    // A bank kept out of resolution counts the by-name size, always -1.
    size += (info->flags & kBankNotResolved) ? 0xFFFFFFFFull : info->imageSize;
  }
  // The sum is kept in 64 bits and the cast keeps the low 32, so the 0xFFFFFFFF term acts as minus
  // one: 1000 + 0xFFFFFFFF becomes 999.
  out[1] = static_cast<uint32_t>(size);
  return true;
}

omWiseExternSourceType::omWiseExternSourceType() : ResourceTypeInfo("OMNIX", "ExternSource", 2, "extSource") {}

ResourceHandler* omWiseExternSourceType::Create(void* context, const char* itemName, void* itemData) {
  return new ExternSourceHandler(static_cast<ResourceLoadInfo*>(context), this, itemName, itemData);
}

ResourceHandler* omWiseExternSourceType::Create(const char* itemName, void* itemData) {
  return new ExternSourceHandler(nullptr, this, itemName, itemData);
}

void omWiseExternSourceType::WritePropertyNames(oArray<oStringA>& names) {
  names.Append(oStringA("Num. External Source Files"));
}

bool omWiseExternSourceType::WritePropertyValues(void* itemData, oArray<oStringA>& values) {
  auto* resource = static_cast<omWiseExternSourceResource*>(itemData);
  if (!resource) return false;
  char text[16];
  std::snprintf(text, sizeof text, "%u", resource->count);
  values.Append(oStringA(text));
  return true;
}

// An item without a group, or a null item, reports only the 20 bytes of the data block.
bool omWiseExternSourceType::GetItemSize(uint32_t out[2], void* itemData) {
  auto* resource = static_cast<omWiseExternSourceResource*>(itemData);
  out[0] = 0;
  uint64_t size = sizeof(omWiseExternSourceResource);
  OutsideCell<omWiseExternSourceInfo>* cell = resource ? resource->group.Get() : nullptr;
  if (const omWiseExternSourceInfo* group = cell ? cell->object : nullptr) {
    size += static_cast<uint64_t>(group->count) * sizeof(omWiseExternSourceEntry);
    if (group->resolvedPath) size += std::strlen(group->resolvedPath) + 1;
    if (group->auxName) size += std::strlen(group->auxName) + 1;
    if (group->resourceName) size += std::strlen(group->resourceName) + 1;
  }
  out[1] = static_cast<uint32_t>(size);
  return true;
}
