// ResourceLoadInfo, imports and cross-stream relocations: the import links
// and the slots they write, and the pointers from one stream's blocks into
// another's.
#include "src/core/resource/resource_load_info.h"

#include <cstring>

#include "src/core/file/file_notes.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_import_link.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

// Fills pointer slots inside loaded blocks with 32-bit arena offsets, or 0 when there is no usable
// target. BuildImports makes a link per import record, ScopeImports tells each where to resolve,
// and WriteImportSlots writes those of one stream; later a link rewrites its slot whenever its ref
// reports a change. Pointers between streams are handled from both ends, by OutgoingCrossStream
// for the source and IncomingCrossStream for the target. Slots are reachable only in streams at
// kStreamLoaded or above, so these steps raise the state briefly and restore it.
ResourceImportLink::ResourceImportLink(ResourceLoadInfo* owner, uint32_t record, const oStringA& name,
                                       uint32_t nameHash)
    : owner_(owner), record_(record), ref_(name, nameHash, nullptr) {
  ref_.AddListener(this);
}

// Undoes the AddListener of the constructor, so the ref cannot call a link that is being
// destroyed.
ResourceImportLink::~ResourceImportLink() { ref_.RemoveListener(this); }

void ResourceImportLink::OnResourceChanged() { Write(); }

void ResourceImportLink::Write() {
  const ResourceImportRecord& record = owner_->File().Imports()[record_];
  // Looked up afresh on each write, since the block may have gone or moved since the last one.
  // Null, as for a stream not yet loaded, means there is nothing to write.
  uint32_t* slot = owner_->ResolveImportSlot(record.blockIndex, record.blockOffset);
  if (slot == nullptr) return;
  const uintptr_t address = ref_.DataAddress();
  ResourceArena* arena = ResourceArena::Get();
  uint32_t value = 0;
  if (address != 0 && arena != nullptr && arena->Contains(reinterpret_cast<void*>(address))) {
    value = arena->OffsetOf(reinterpret_cast<void*>(address));
  } else if (address != 0 && !logged_) {
    logged_ = true;
    oStringA note("Resources: import ");
    note.Append(ref_.Name());
    note.AppendCString(" of ");
    note.Append(owner_->Path());
    note.AppendCString(" names data outside the resource arena; its slot is set to 0");
    FileNote(note.Text());
  }
  std::memcpy(slot, &value, 4);
}

uint32_t* ResourceLoadInfo::ResolveImportSlot(uint32_t globalBlock, uint32_t offset) const {
  uint32_t stream = 0;
  uint32_t block = 0;
  if (!headerTaken_ || !file_.StreamOfGlobalBlock(globalBlock, &stream, &block)) return nullptr;
  const StreamLoadState* s = Stream(stream);
  if (s == nullptr || s->state < kStreamLoaded || block >= s->blockMemory.size()) return nullptr;
  const uint32_t size = s->blocks[block].size;
  // size < 4 is tested first because size - 4 is unsigned and would wrap. A 16-byte block accepts
  // offsets up to 12.
  if (s->blockMemory[block] == nullptr || size < 4 || offset > size - 4) return nullptr;
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->blockMemory[block]) + offset);
}

void ResourceLoadInfo::BuildImports() {
  imports_.clear();
  ResourceManager* manager = ResourceManager::Get();
  for (uint32_t i = 0; i < file_.Imports().Count(); ++i) {
    const ResourceImportRecord& record = file_.Imports()[i];
    const char* text = file_.String(record.nameOffset);
    oStringA name(text);
    if (text[0] == ':' && manager != nullptr) name = manager->InternName(name);
    // Each link registers its own address as a listener, so it is held by pointer and stays put
    // when imports_ grows.
    imports_.emplace_back(new ResourceImportLink(this, i, name, record.nameHash));
  }
}

// Expects the stream's blocks to be present already. On a bad slot it returns false, leaving the
// slots written before it as they are.
bool ResourceLoadInfo::WriteImportSlots(uint32_t stream, oStringA& message) {
  const ResourceStreamRecord& r = file_.Streams()[stream];
  for (const auto& link : imports_) {
    const ResourceImportRecord& record = file_.Imports()[link->Record()];
    // Subtracting after the lower-bound test avoids a wrapping sum: firstBlock 5 with blockCount 3
    // takes blocks 5 to 7.
    if (record.blockIndex < r.firstBlock || record.blockIndex - r.firstBlock >= r.blockCount) continue;
    const uint32_t size = streams_[stream]->blocks[record.blockIndex - r.firstBlock].size;
    if (size < 4 || record.blockOffset > size - 4) {
      message = "Bad import slot ";
      message.AppendUInt(link->Record());
      message.AppendCString(" in ");
      message.Append(path_);
      message.AppendCString(" stream ");
      message.AppendUInt(stream);
      return false;
    }
    // Written as the state the slot's stream will have once loaded.
    const int32_t state = streams_[stream]->state;
    // Without this, ResolveImportSlot would return null and Write would skip the slot without any
    // error.
    streams_[stream]->state = kStreamLoaded;
    link->Write();
    streams_[stream]->state = state;
  }
  return true;
}

void ResourceLoadInfo::ScopeImports() {
  const bool inOverlay = (file_.Header().flags & kPackedImportsInOverlay) != 0;
  for (const auto& link : imports_) {
    ResourceRef& ref = link->Ref();
    ResourceObject* scope = scope_;
    if (inOverlay) {
      const char* name = ref.Name().Text();
      const char* colon = std::strrchr(name, ':');
      // The tag is the text after the last colon. When this file itself has an entry with that tag
      // and name hash, the import resolves in its own overlay instead of scope_.
      if (colon != nullptr && FindEntry(ResourceSystem::HashTag(colon + 1), ref.NameHash()) != nullptr) {
        scope = overlay_;
      }
    }
    ref.SetScope(scope);
    if (scope != nullptr) scope->QueueForResolve();
  }
}

// A stream's records run up to the next stream's first one. With firsts 0, 4, 9 and 12 records,
// stream 1 ends at 9 and stream 2 at 12. The clamp keeps a bad header value inside the table.
uint32_t ResourceLoadInfo::CrossStreamEnd(uint32_t stream) const {
  const uint32_t count = file_.CrossStream().Count();
  const uint32_t end = stream + 1 < file_.Streams().Count() ? file_.Streams()[stream + 1].firstCrossStream : count;
  return end < count ? end : count;
}

// Returns false only when the slot does not fit its block. A source that is not loaded counts as
// success, as there is no slot to write.
bool ResourceLoadInfo::ApplyCrossStream(const CrossStreamRelocation& record) {
  auto locate = [&](uint32_t address, uint8_t** memory, uint32_t* size, uint32_t* offset) {
    const int32_t stream = file_.StreamOfFileAddress(address);
    const StreamLoadState* s = stream >= 0 ? Stream(static_cast<uint32_t>(stream)) : nullptr;
    if (s == nullptr || s->state < kStreamLoaded || s->blocks == nullptr) return false;
    const ResourceStreamRecord& r = file_.Streams()[static_cast<uint32_t>(stream)];
    const int32_t block = PackedResourceFile::BlockOfFileAddress(s->blocks, r.blockCount, address);
    if (block < 0 || static_cast<uint32_t>(block) >= s->blockMemory.size()) return false;
    *memory = static_cast<uint8_t*>(s->blockMemory[static_cast<uint32_t>(block)]);
    *size = s->blocks[block].size;
    *offset = address - s->blocks[block].fileAddress;
    return *memory != nullptr;
  };
  uint8_t* source = nullptr;
  uint32_t sourceSize = 0;
  uint32_t sourceOffset = 0;
  if (!locate(record.slotAddress, &source, &sourceSize, &sourceOffset)) return true;
  if (sourceSize < 4 || sourceOffset > sourceSize - 4) return false;
  uint8_t* target = nullptr;
  uint32_t targetSize = 0;
  uint32_t targetOffset = 0;
  uint32_t value = 0;
  // If the target is not loaded the slot becomes 0; IncomingCrossStream fills it once the target
  // arrives.
  if (locate(record.targetAddress, &target, &targetSize, &targetOffset)) {
    const uint64_t at = uint64_t{targetOffset} + record.addend;
    // Equality is allowed, so a pointer may sit just past the block's end: offset 48 plus 16 in a
    // 64-byte block passes, plus 17 does not.
    if (at <= targetSize) {
      value = ResourceArena::Get()->OffsetOf(target + at);
    } else if (!crossStreamLogged_) {
      crossStreamLogged_ = true;
      oStringA note("Resources: a cross-stream pointer of ");
      note.Append(path_);
      note.AppendCString(" leaves its target block; its slot is set to 0");
      FileNote(note.Text());
    }
  }
  std::memcpy(source + sourceOffset, &value, 4);
  return true;
}

bool ResourceLoadInfo::OutgoingCrossStream(StreamLoadState& s, oStringA& message) {
  const uint32_t first = file_.Streams()[s.index].firstCrossStream;
  const uint32_t end = CrossStreamEnd(s.index);
  // The stream counts as loaded for its own records.
  const int32_t state = s.state;
  s.state = kStreamLoaded;
  for (uint32_t i = first; i < end; ++i) {
    if (!ApplyCrossStream(file_.CrossStream()[i])) {
      // Restored on failure too, so a failed stream does not stay marked as loaded.
      s.state = state;
      message = "Bad cross-stream slot ";
      message.AppendUInt(i);
      message.AppendCString(" in ");
      message.Append(path_);
      message.AppendCString(" stream ");
      message.AppendUInt(s.index);
      return false;
    }
  }
  s.state = state;
  return true;
}

// Rewrites slots in other loaded streams that point into this one. If this stream has no blocks in
// memory, the target lookup fails and the same walk sets those slots to 0.
void ResourceLoadInfo::IncomingCrossStream(uint32_t stream) {
  const ResourceStreamRecord& r = file_.Streams()[stream];
  if (r.firstBlock >= file_.Header().blockCount || r.blockCount == 0) return;
  if (r.lowAddress == 0 && r.highAddress == 0) return;
  StreamLoadState* self = Stream(stream);
  const int32_t state = self != nullptr ? self->state : kStreamNotLoaded;
  if (self != nullptr && self->blocks != nullptr && !self->blockMemory.empty()) self->state = kStreamLoaded;
  for (uint32_t i = 0; i < streams_.size(); ++i) {
    // Sources not loaded yet are skipped; their own OutgoingCrossStream covers them later.
    if (i == stream || StreamState(i) < kStreamLoaded) continue;
    const uint32_t end = CrossStreamEnd(i);
    uint32_t k = file_.Streams()[i].firstCrossStream;
    while (k < end && file_.CrossStream()[k].targetAddress < r.lowAddress) ++k;
    // Relies on target addresses ascending within a source's run. For a range of 0x200 to 0x3FF,
    // targets 0x100, 0x200, 0x300 and 0x500 apply only the middle two.
    for (; k < end && file_.CrossStream()[k].targetAddress <= r.highAddress; ++k) {
      ApplyCrossStream(file_.CrossStream()[k]);  // the source's own fix-up checked it
    }
  }
  if (self != nullptr) self->state = state;
}
