/*
 * Loads second-format model sets into the resource arena and registers the resource types that
 * describe them. Model2SetLoader takes block 0 as the name block, block 1 as the body and block n
 * from 2 up as part n - 2; each block is allocated, then read, then finalised. Finalising the body
 * needs the names of block 0: it turns the indices stored in the records into symbols, arena
 * offsets and format cells, and gives the models to their resource items. The registered device
 * and the headless flag are shared by all loaders, so types must be registered before a set loads.
 */
#include "engine/models/model2_resource.h"

#include <cstring>
#include <vector>

#include "engine/model/model_skeleton.h"
#include "engine/models/arena_cells.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_set_fixup.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/models/model_set_resource.h"
#include "engine/models/models_log.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/symbol_record.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint16_t kBufferUsage = 64;
constexpr const char* kBufferName = "omModel2_Resource";

o3dDevice* gDevice = nullptr;
// Also tells whether the types are registered: RegisterModelTypes, RegisterHeadlessModelTypes and
// UnregisterModelTypes test this pointer and no separate flag.
Model2SetResourceType* gSetType = nullptr;
Model2StreamResourceType* gStreamType = nullptr;
Model2ResourceType* gModelType = nullptr;
VisibilityResourceType* gVisibilityType = nullptr;
// True when RegisterKinds took a count on the job system, which UnregisterModelTypes then has to
// give back.
bool gJobsAcquired = false;
// Registered without a device: sets load what the CPU reads (names,
// skeletons, collision data, the parts' CPU blocks) and make no vertex
// declarations, formats or buffers.
bool gHeadless = false;

// Item sizes are reported in 32 bits, so a larger sum stays at the maximum instead of wrapping:
// 0x100000010 bytes give 0xFFFFFFFF, not 16.
uint32_t HeldAtU32(uint64_t bytes) { return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes); }

// The body's two tables: N symbol handles, then D declaration cells.
uint16_t* SymbolTable(omModel2SetHeader* h) { return reinterpret_cast<uint16_t*>(h->body.Get()); }
Ptr32<OutsideCell<o3dVertexDeclaration>>* DeclarationTable(omModel2SetHeader* h) {
  // Symbols take two bytes each, so with 4 names the first declaration cell is at byte 8 of the
  // body.
  return reinterpret_cast<Ptr32<OutsideCell<o3dVertexDeclaration>>*>(h->body.Get() + 2ull * h->nameCount);
}

// Releases the interned names and the declarations and zeroes both tables.
void ReleaseTables(omModel2SetHeader* h) {
  // The tables lie inside the body, so this has to run before FreeBody. AllocateBody zeroes them,
  // which lets a fix-up that stopped halfway come here too: entries it never filled read as null
  // or 0 and are passed over.
  if (h->body.IsNull()) return;
  auto* declarations = DeclarationTable(h);
  for (uint32_t d = 0; d < h->declarationCount; ++d) {
    OutsideCell<o3dVertexDeclaration>* cell = declarations[d].Get();
    // The table holds one reference to each declaration, taken in Fix. The object is released
    // before its cell, as the cell is the way to reach it.
    if (cell != nullptr && cell->object != nullptr) cell->object->Release();
    FreeArenaCell(&declarations[d]);
  }
  uint16_t* symbols = SymbolTable(h);
  oSymbolTable* table = oSymbolTable::Global();
  if (table != nullptr) {
    table->Lock();
    for (uint32_t i = 0; i < h->nameCount; ++i) {
      // Symbol 0 marks an empty entry and kInvalidSymbol a failed one; neither holds a count that
      // could be given back.
      if (symbols[i] != 0 && symbols[i] != oSymbolTable::kInvalidSymbol) table->Release(symbols[i]);
      symbols[i] = 0;
    }
    table->Unlock();
  }
}

// Frees each model's item cell (word 68).
void FreeItemCells(omModel2SetHeader* h) {
  for (uint32_t i = 0; i < h->modelCount; ++i) {
    omModel2Model* m = h->Model(i);
    if (m == nullptr) return;
    // FreeArenaCell works on this local copy of the pointer, so the word in the model has to be
    // cleared separately below.
    auto slot = Ptr32<OutsideCell<ResourceEntry>>::FromOffset(m->itemWord);
    FreeArenaCell(&slot);
    m->itemWord = 0;
  }
}

// Gives back whatever the part holds, including a part that was only half prepared: each buffer is
// looked up and skipped when absent. A buffer is unlocked before its release because ReadPart
// leaves it locked. Clearing the pointers matters as well, since PreparePart refuses a part that
// still has one set.
void ReleasePartMemory(omModel2Part* part) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena != nullptr) arena->Free(part->cpu.Get());
  part->cpu = nullptr;
  if (o3dIndexBuffer* b = part->IndexBuffer()) {
    o3dStreamBuffer::Unlock(b, 0);
    b->Release();
  }
  FreeArenaCell(&part->indexBuffer);
  if (o3dVertexBuffer* b = part->VertexBuffer()) {
    o3dStreamBuffer::Unlock(b, 0);
    b->Release();
  }
  FreeArenaCell(&part->vertexBuffer);
}

// The usable size of an arena block (0 for null).
uint64_t UsableBytes(const void* block) {
  ResourceArena* arena = ResourceArena::Get();
  if (block == nullptr || arena == nullptr || arena->Heap() == nullptr) return 0;
  // This is the size of the heap's block, which can exceed the size that was asked for.
  return arena->Heap()->BlockSize(block);
}

uint64_t PartCpuBytes(const omModel2Part& p) { return UsableBytes(p.cpu.Get()); }
uint64_t PartGpuBytes(const omModel2Part& p) {
  uint64_t bytes = 0;
  if (const o3dIndexBuffer* b = p.IndexBuffer()) bytes += b->GetGpuSize();
  if (const o3dVertexBuffer* b = p.VertexBuffer()) bytes += b->GetGpuSize();
  return bytes;
}

// The loader of one set or one of its streamed parts.
class Model2SetLoader : public ResourceHandler {
 public:
  // The header stays the property of the resource item. It may be null when the item data is not
  // in the arena; AllocateStep then refuses the load.
  Model2SetLoader(omModel2SetHeader* header, const char* name) : header_(header), name_(name != nullptr ? name : "") {}

  bool AllocateStep(uint32_t byteCount, uint32_t block) override {
    if (header_ == nullptr) return Refuse("no set header");
    // Block 0 needs no arena memory: ReadStep sizes names_ itself.
    if (block == 0) return true;
    if (block == 1) return AllocateBody(byteCount);
    // The first two blocks are names and body, so block 5 is part 3.
    return PreparePart(block - 2, byteCount);
  }

  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t block) override {
    if (block == 0) {
      names_.assign(byteCount, 0);
      return reader.Read(names_.data(), byteCount);
    }
    if (block == 1) {
      uint8_t* body = header_->body.Get();
      // The stored body starts behind the two tables, which are built at load time and are not
      // read from the stream.
      return body != nullptr && reader.Read(body + tableBytes_, byteCount);
    }
    return ReadPart(reader, block - 2);
  }

  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}

  void FinaliseStepWithSymbols(uint32_t block, SymbolRecord* symbols, uint32_t count) override {
    if (block == 1) {
      FinishBody(symbols, count);
    } else {
      // Symbols matter to the body alone, the block SymbolPass answers; the other blocks take the
      // plain path.
      FinaliseStep(block);
    }
  }

  void FinaliseStep(uint32_t block) override {
    if (block == 1) {
      // Without symbols the fix-up still runs in full, but its publication loop has a count of 0,
      // so no model is tied to a resource item.
      FinishBody(nullptr, 0);
    } else if (block >= 2) {
      omModel2Part* part = header_->Part(block - 2);
      if (part == nullptr) return;
      // Ends the locks that ReadPart took and left open after a successful read. Block 0 has
      // nothing to do here, and its names must stay until the body is finalised.
      if (o3dIndexBuffer* b = part->IndexBuffer()) o3dStreamBuffer::Unlock(b, 0xFFFFFFFFu);
      if (o3dVertexBuffer* b = part->VertexBuffer()) o3dStreamBuffer::Unlock(b, 0xFFFFFFFFu);
    }
  }

  void UnloadStep(uint32_t block) override {
    if (header_ == nullptr) return;
    if (block == 0) {
      names_.clear();
    } else if (block == 1) {
      // Runs the whole teardown, and returns at once when FinishBody has already dropped a body
      // that failed its fix-up.
      UnloadBody();
    } else if (omModel2Part* part = header_->Part(block - 2)) {
      ReleasePartMemory(part);
    }
  }

  // The set's model items come with the body.
  uint32_t SymbolPass() override { return 1; }

 private:
  bool Refuse(const char* reason) {
    ModelsLog("modelSet2 '%s': %s", name_.c_str(), reason);
    return false;
  }

  // Makes one arena block for the tables and the stored body. It sets tableBytes_ and bodyBytes_,
  // which ReadStep and Fix rely on, so it has to run before both. A second load over a live body
  // is refused, as it would lose the pointer to the first.
  bool AllocateBody(uint32_t byteCount) {
    ResourceArena* arena = ResourceArena::Get();
    if (arena == nullptr || !header_->body.IsNull()) return Refuse("the body is already loaded");
    tableBytes_ = model2_fixup::TableBytes(header_->nameCount, header_->declarationCount);
    // Summed in 64 bits, so that a byteCount near the 32-bit limit cannot wrap to a small
    // allocation.
    const uint64_t bytes = uint64_t{tableBytes_} + byteCount;
    if (bytes > 0xFFFFFFF0u) return Refuse("the body is larger than 4 GiB");
    void* body = arena->Allocate(bytes, 16);
    if (body == nullptr) return Refuse("no room for the body");
    // Only the tables are cleared; ReadStep fills the rest. The zeroes are what ReleaseTables
    // takes for empty entries.
    std::memset(body, 0, tableBytes_);
    header_->body = static_cast<uint8_t*>(body);
    bodyBytes_ = byteCount;
    return true;
  }

  void FreeBody() {
    ResourceArena* arena = ResourceArena::Get();
    if (arena != nullptr) arena->Free(header_->body.Get());
    header_->body = nullptr;
  }

  // The set's fix-up: names, declarations, layout, checks, then the formats
  // and the published models.
  void FinishBody(SymbolRecord* symbols, uint32_t count) {
    oStringA reason;
    model2_fixup::NameBlock names;
    const bool ok = Fix(symbols, count, &names, &reason);
    // The name block serves the fix-up alone, so its memory goes back whether the fix-up succeeded
    // or not.
    names_.clear();
    names_.shrink_to_fit();
    if (!ok) {
      ModelsLog("modelSet2 '%s': %s", name_.c_str(), reason.Text());
      // Finalising has no result to return, so a failure shows as a null body in the header. The
      // order counts: the layout is undone while the body exists, then the references in the
      // tables are dropped, and the memory that holds the tables goes last.
      model2_fixup::UndoLayout(header_);
      ReleaseTables(header_);
      FreeBody();
    }
  }

  // Turns a body as read into a usable one. It answers false with a reason at the first failure
  // and undoes nothing itself; FinishBody then discards the body as a whole. Records may by then
  // hold a mix of indices and offsets, so a body must not be passed through here twice.
  bool Fix(SymbolRecord* symbols, uint32_t count, model2_fixup::NameBlock* names, oStringA* reason) {
    omModel2SetHeader* h = header_;
    if (h->body.IsNull()) {
      *reason = "the body was not read";
      return false;
    }
    if (!model2_fixup::ReadNameBlock(names_.data(), static_cast<uint32_t>(names_.size()), h->nameCount,
                                     h->declarationCount, names, reason)) {
      return false;
    }
    // 1: names, with their stored hashes.
    uint16_t* table = SymbolTable(h);
    oSymbolTable* symbolTable = oSymbolTable::Global();
    if (symbolTable == nullptr) {
      *reason = "no symbol table";
      return false;
    }
    symbolTable->Lock();
    // The position in the table is the index the records use: a stored name index of 2 becomes
    // table[2]. The declarations and all the remapping below depend on this having run.
    for (uint32_t i = 0; i < h->nameCount; ++i) table[i] = symbolTable->Intern(names->Name(i), names->Hash(i), false);
    symbolTable->Unlock();
    // 2: declarations, through the device's shared ones.
    auto* declarations = DeclarationTable(h);
    std::vector<o3dVertexElement> elements;
    // Headless sets leave the declaration table at zero, so nothing below may follow its cells in
    // that mode.
    for (uint32_t d = 0; d < h->declarationCount && !gHeadless; ++d) {
      const uint32_t n = names->ElementCount(d);
      elements.assign(n, o3dVertexElement{});
      for (uint32_t e = 0; e < n; ++e) {
        uint16_t name;
        uint8_t usage, format;
        names->Element(d, e, &name, &usage, &format);
        // An element names its semantic by index, which goes through the symbol just interned to
        // the text the device wants.
        elements[e] = {format, symbolTable->GetText(table[name]), usage};
      }
      o3dVertexDeclaration* declaration =
          gDevice != nullptr
              ? gDevice->GetVertexDeclaration(elements.data(), n, 1, static_cast<int32_t>(names->declarationStrides[d]))
              : nullptr;
      if (declaration == nullptr) {
        *reason = oStringA::FromFormat("the device refuses declaration %u", d);
        return false;
      }
      declarations[d] = NewArenaCell(declaration);
      if (declarations[d].IsNull()) {
        // Without a cell the table has no trace of this declaration and ReleaseTables would not
        // find it, so its reference is dropped here.
        declaration->Release();
        *reason = "no room for a declaration cell";
        return false;
      }
    }
    // 4: the layout and its checks.
    if (!model2_fixup::LayOutBody(h, *names, h->body.Get() + tableBytes_, bodyBytes_, reason)) return false;
    // 5: per model, the set, the item, the material names, the formats.
    for (uint32_t i = 0; i < h->modelCount; ++i) {
      omModel2Model* m = h->Model(i);
      m->set = h;
      if (omModelSkeleton* skeleton = m->skeleton.Get()) skeleton->RemapSymbols(table, h->nameCount);
      for (uint32_t s = 0; s < m->materialSlotCount; ++s) {
        omModel2MaterialSlot& slot = m->materialSlots.Get()[s];
        // The slot holds an index before this line and a symbol after it; a second pass would use
        // the symbol as an index.
        slot.name = table[slot.name];
      }
      for (uint32_t s = 0; s < m->streamCount; ++s) {
        omModel2Stream& stream = m->streams.Get()[s];
        if (gHeadless) {
          // No format to draw with: the stream keeps its part only.
          stream.partWord = Ptr32<omModel2Part>(h->Part(stream.partWord)).Offset();
          stream.formatWord = 0;
          continue;
        }
        // formatWord still holds a declaration index here. It is overwritten with the format's
        // cell only after the lookup succeeded, and partWord likewise changes from a part index to
        // an arena offset.
        o3dVertexDeclaration* declaration = declarations[stream.formatWord].Get()->object;
        omModel2_VertexFormat* format = model2_formats::GetVertexFormat(gDevice, declaration, stream.flags);
        if (format == nullptr) {
          *reason = oStringA::FromFormat("model %u stream %u has no vertex format", i, s);
          return false;
        }
        stream.partWord = Ptr32<omModel2Part>(h->Part(stream.partWord)).Offset();
        stream.formatWord = format->cell;
      }
      for (uint32_t s = 0; s < m->simPieceCount; ++s) {
        omModel2SimPiece& piece = m->simPieces.Get()[s];
        if (gHeadless) {
          piece.partWord = Ptr32<omModel2Part>(h->Part(piece.partWord)).Offset();
          piece.declarationWord = 0;
          continue;
        }
        // Simulation pieces follow the pattern of the streams: declarationWord is read as an index
        // first, then replaced by the cell of the declaration entry.
        o3dVertexDeclaration* declaration = declarations[piece.declarationWord].Get()->object;
        omModel2SimDeclaration* entry = model2_formats::GetSimDeclaration(declaration);
        if (entry == nullptr) {
          *reason = oStringA::FromFormat("model %u simulation piece %u has no declaration entry", i, s);
          return false;
        }
        piece.partWord = Ptr32<omModel2Part>(h->Part(piece.partWord)).Offset();
        piece.declarationWord = entry->cell;
      }
    }
    // Publication: model i is resource item i of the set's list.
    for (uint32_t i = 0; i < h->modelCount && i < count; ++i) {
      omModel2Model* m = h->Model(i);
      ResourceEntry* entry = symbols[i].placement != nullptr ? symbols[i].placement->item : nullptr;
      m->itemWord = NewArenaCell(entry).Offset();
      symbols[i].SetPlacementAddress(m);
    }
    return true;
  }

  // Skeletons and item cells are reached through the models, so they go while the layout still
  // stands. ReleaseTables then needs the body, and FreeBody ends the sequence.
  void UnloadBody() {
    omModel2SetHeader* h = header_;
    if (h->body.IsNull()) return;
    for (uint32_t i = 0; i < h->modelCount; ++i) {
      omModel2Model* m = h->Model(i);
      if (m != nullptr && !m->skeleton.IsNull()) m->skeleton.Get()->OnDestroy();
    }
    FreeItemCells(h);
    model2_fixup::UndoLayout(h);
    ReleaseTables(h);
    FreeBody();
  }

  // Makes room for one part: a CPU block and, with a device, an index and a vertex buffer. A size
  // of 0 makes no allocation and is no failure. If any piece fails, everything made so far is
  // released, so the part ends up either complete or empty.
  bool PreparePart(uint32_t index, uint32_t byteCount) {
    omModel2Part* part = header_->Part(index);
    if (part == nullptr) return Refuse("a part of a set that did not load");
    // The block must match the record exactly: 256 CPU, 600 index and 4096 vertex bytes call for a
    // block of 4952. ReadPart takes its three lengths from the record, not from the block.
    if (uint64_t{part->cpuBytes} + part->indexBytes + part->vertexBytes != byteCount) {
      ModelsLog("modelSet2 '%s': part %u holds %u bytes, its record %llu", name_.c_str(), index, byteCount,
                static_cast<unsigned long long>(uint64_t{part->cpuBytes} + part->indexBytes + part->vertexBytes));
      return false;
    }
    if (!part->cpu.IsNull() || !part->indexBuffer.IsNull() || !part->vertexBuffer.IsNull()) {
      ModelsLog("modelSet2 '%s': part %u is already loaded", name_.c_str(), index);
      return false;
    }
    ResourceArena* arena = ResourceArena::Get();
    bool ok = arena != nullptr && (gDevice != nullptr || gHeadless);
    if (ok && part->cpuBytes != 0) {
      part->cpu = static_cast<uint8_t*>(arena->Allocate(part->cpuBytes, 16));
      ok = !part->cpu.IsNull();
    }
    // Without a device the CPU block is the whole part, and the code below must not be reached
    // because it uses gDevice.
    if (gHeadless) {
      if (!ok) ReleasePartMemory(part);
      return ok;
    }
    if (ok && part->indexBytes != 0) {
      o3dIndexBuffer* b =
          gDevice->CreateIndexBuffer(o3dFormat_R16u_In16, part->indexBytes / 2, kBufferUsage, kBufferName);
      part->indexBuffer = NewArenaCell(b);
      ok = b != nullptr && !part->indexBuffer.IsNull() && b->EnsureResource();
      // ReleasePartMemory finds a buffer through its cell. One that got no cell is released here;
      // one that has a cell but no resource is left to the cleanup below.
      if (b != nullptr && part->indexBuffer.IsNull()) b->Release();
    }
    if (ok && part->vertexBytes != 0) {
      o3dVertexBuffer* b = gDevice->CreateVertexBuffer(nullptr, part->vertexBytes, kBufferUsage, kBufferName);
      part->vertexBuffer = NewArenaCell(b);
      ok = b != nullptr && !part->vertexBuffer.IsNull() && b->EnsureResource();
      if (b != nullptr && part->vertexBuffer.IsNull()) b->Release();
    }
    if (!ok) {
      ReleasePartMemory(part);
      ModelsLog("modelSet2 '%s': part %u could not be prepared", name_.c_str(), index);
    }
    return ok;
  }

  // Reads the CPU block, the indices and the vertices in their stored order, the latter two
  // straight into the locked buffers. On success the locks stay open until FinaliseStep; on
  // failure ReleasePartMemory ends them and empties the part.
  bool ReadPart(ResourceBlockReader& reader, uint32_t index) {
    omModel2Part* part = header_->Part(index);
    if (part == nullptr) return false;
    void* indices = nullptr;
    void* vertices = nullptr;
    if (o3dIndexBuffer* b = part->IndexBuffer()) indices = b->Lock(0, b->Count(), 3);
    if (o3dVertexBuffer* b = part->VertexBuffer()) vertices = b->Lock(0, b->Count(), 3);
    // A missing pointer is an error only where the record promises bytes, since a part without
    // indices has no index buffer to lock.
    const bool locked =
        (part->indexBytes == 0 || indices != nullptr) && (part->vertexBytes == 0 || vertices != nullptr);
    bool ok = false;
    if (gHeadless) {
      ok = reader.Read(part->cpu.Get(), part->cpuBytes) &&
           reader.Skip(static_cast<int64_t>(uint64_t{part->indexBytes} + part->vertexBytes));
    } else {
      ok = locked && reader.Read(part->cpu.Get(), part->cpuBytes) && reader.Read(indices, part->indexBytes) &&
           reader.Read(vertices, part->vertexBytes);
    }
    oStringA reason;
    if (ok && !model2_fixup::CheckPart(header_, index, &reason)) {
      ModelsLog("modelSet2 '%s': %s", name_.c_str(), reason.Text());
      ok = false;
    }
    if (!ok) ReleasePartMemory(part);
    return ok;
  }

  // Not owned; the loader fills the body and the parts it points to.
  omModel2SetHeader* header_;
  std::string name_;
  // Filled by ReadStep for block 0 and emptied by FinishBody or by the unload of block 0.
  std::vector<uint8_t> names_;
  uint32_t tableBytes_ = 0;
  uint64_t bodyBytes_ = 0;
};

// A record in the arena of at least bytes, else null.
template <class T>
const T* ArenaRecord(const void* data, size_t bytes = sizeof(T)) {
  // Answers null for a pointer whose bytes do not all lie in the arena, so callers have one test
  // for absent and foreign records.
  ResourceArena* arena = ResourceArena::Get();
  if (data == nullptr || arena == nullptr || !arena->Contains(data, bytes)) return nullptr;
  return static_cast<const T*>(data);
}

omModel2SetHeader* StreamOwner(const void* streamRecord) {
  // The stream record begins with a pointer to its set's header. Both the record and the header it
  // leads to must lie in the arena, else the answer is null.
  const auto* slot = ArenaRecord<Ptr32<omModel2SetHeader>>(streamRecord);
  if (slot == nullptr) return nullptr;
  omModel2SetHeader* header = slot->Get();
  return ArenaRecord<omModel2SetHeader>(header) != nullptr ? header : nullptr;
}

}  // namespace

Model2SetResourceType::Model2SetResourceType() : ResourceTypeInfo("OMNIX", "modelSet2", 14, "ms2") {}

ResourceHandler* Model2SetResourceType::Create(const char* itemName, void* itemData) {
  auto* header = const_cast<omModel2SetHeader*>(ArenaRecord<omModel2SetHeader>(itemData));
  return new Model2SetLoader(header, itemName);
}

Model2MemoryUse Model2SetResourceType::MemoryUse(const omModel2SetHeader* h) {
  Model2MemoryUse use{0, 0};
  if (h == nullptr || h->body.IsNull()) return use;
  use.cpuBytes = 28 + UsableBytes(h->body.Get());
  for (uint32_t p = 0; p < h->partCount; ++p) {
    const omModel2Part* part = h->Part(p);
    // Streamed parts are left out here because Model2StreamResourceType counts them under their
    // own item; adding them would count them twice. A part without its CPU block is not counted.
    if (part == nullptr || h->PartStream(p) != omModel2SetHeader::kInFile || part->cpu.IsNull()) continue;
    use.cpuBytes += PartCpuBytes(*part);
    use.gpuBytes += PartGpuBytes(*part);
  }
  return use;
}

bool Model2SetResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const Model2MemoryUse use = MemoryUse(ArenaRecord<omModel2SetHeader>(itemData));
  // The first figure is GPU memory and the second CPU memory. A set that is not loaded reports 0
  // for both and still answers true.
  out[0] = HeldAtU32(use.gpuBytes);
  out[1] = HeldAtU32(use.cpuBytes);
  return true;
}

Model2StreamResourceType::Model2StreamResourceType() : ResourceTypeInfo("OMNIX", "model2stream", 14, "model2stream") {}

ResourceHandler* Model2StreamResourceType::Create(const char* itemName, void* itemData) {
  return new Model2SetLoader(StreamOwner(itemData), itemName);
}

Model2MemoryUse Model2StreamResourceType::MemoryUse(const void* streamRecord) {
  Model2MemoryUse use{0, 0};
  const omModel2SetHeader* h = StreamOwner(streamRecord);
  ResourceArena* arena = ResourceArena::Get();
  if (h == nullptr || arena == nullptr) return use;
  // A set marks a streamed part with the arena offset of its stream record, so the record's own
  // offset is the key to look for. The first part that matches settles the answer.
  const uint32_t self = arena->OffsetOf(streamRecord);
  for (uint32_t p = 0; p < h->partCount; ++p) {
    if (h->PartStream(p) != self) continue;
    const omModel2Part* part = h->Part(p);
    if (part == nullptr || part->cpu.IsNull()) return use;
    use.cpuBytes = PartCpuBytes(*part);
    use.gpuBytes = PartGpuBytes(*part);
    return use;
  }
  return use;
}

bool Model2StreamResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const Model2MemoryUse use = MemoryUse(itemData);
  out[0] = HeldAtU32(use.gpuBytes);
  out[1] = HeldAtU32(use.cpuBytes);
  return true;
}

Model2ResourceType::Model2ResourceType() : ResourceTypeInfo("OMNIX", "model2", 14, "mdl2") {}

VisibilityResourceType::VisibilityResourceType() : GenericResourceType("OMNIX", "Visibility", 0, "visibility") {}

bool VisibilityResourceType::MemoryUse(const void* record, Model2MemoryUse* out) {
  *out = {0, 0};
  const auto* words = ArenaRecord<uint32_t>(record, 16);
  if (words == nullptr) return false;
  const uint64_t counts[2] = {words[0], words[1]};
  // The header and every table entry take 16 bytes: with counts 2 and 1 that is 16 * 4 = 64. An
  // entry whose first two words are 6 and 4 then adds 2 * 6 + 12 * 4 = 60.
  uint64_t bytes = 16 * (counts[0] + counts[1] + 1);
  for (int t = 0; t < 2; ++t) {
    const auto* table = ArenaRecord<uint32_t>(Ptr32<uint32_t>::FromOffset(words[2 + t]).Get(), 16 * counts[t]);
    // An empty table may have no valid pointer, so the count is tested before a null table is
    // taken as an error.
    if (counts[t] == 0) continue;
    if (table == nullptr) return false;
    for (uint64_t e = 0; e < counts[t]; ++e) bytes += 2ull * table[4 * e] + 12ull * table[4 * e + 1];
  }
  out->cpuBytes = bytes;
  return true;
}

bool VisibilityResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  Model2MemoryUse use;
  if (!MemoryUse(itemData, &use)) return false;
  out[0] = 0;
  out[1] = HeldAtU32(use.cpuBytes);
  return true;
}

namespace {

// Takes the job system, the symbol table and the resource system before it creates any type, and
// gives back what it took when one of them is not to be had. A null device selects headless mode.
bool RegisterKinds(o3dDevice* device) {
  // A job system started by its owner without the start count is used as
  // it is (no count is taken on it).
  gJobsAcquired = JobSystem::Acquire();
  if (!gJobsAcquired && JobSystem::Instance() == nullptr) return false;
  const bool symbols = oSymbolTable::Acquire() != nullptr;
  if (!symbols || !ResourceSystem::Init()) {
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (gJobsAcquired) JobSystem::Release();
    gJobsAcquired = false;
    return false;
  }
  // This reference keeps the device alive for later loads; UnregisterModelTypes drops it.
  if (device != nullptr) device->AddRef();
  gDevice = device;
  gHeadless = device == nullptr;
  gModelType = new Model2ResourceType();
  gSetType = new Model2SetResourceType();
  gStreamType = new Model2StreamResourceType();
  gVisibilityType = new VisibilityResourceType();
  RegisterFirstFormatModelTypes();
  return true;
}

}  // namespace

bool RegisterModelTypes(o3dDevice* device) {
  // Types already registered stay as they are. After a headless registration this answers false,
  // and UnregisterModelTypes has to run before a device can be used.
  if (gSetType != nullptr) return !gHeadless;
  if (device == nullptr) return false;
  return RegisterKinds(device);
}

bool RegisterHeadlessModelTypes() {
  // Types registered with a device satisfy this call too, so true does not mean headless;
  // ModelTypesAreHeadless tells the two apart.
  if (gSetType != nullptr) return true;
  return RegisterKinds(nullptr);
}

bool ModelTypesAreHeadless() { return gSetType != nullptr && gHeadless; }

// Undoes RegisterKinds in reverse: formats and types go first, then the device reference, then the
// systems they were built on. Calling it with nothing registered does nothing.
void UnregisterModelTypes() {
  if (gSetType == nullptr) return;
  model2_formats::Clear();
  UnregisterFirstFormatModelTypes();
  delete gVisibilityType;
  delete gStreamType;
  delete gSetType;
  delete gModelType;
  gVisibilityType = nullptr;
  gStreamType = nullptr;
  gSetType = nullptr;
  gModelType = nullptr;
  if (gDevice != nullptr) gDevice->Release();
  gDevice = nullptr;
  gHeadless = false;
  ResourceSystem::Shutdown();
  oSymbolTable::ReleaseGlobal();
  if (gJobsAcquired) JobSystem::Release();
  gJobsAcquired = false;
}

// Adds no reference for the caller. The answer is null both before registration and in headless
// mode.
o3dDevice* ModelTypesDevice() { return gDevice; }
