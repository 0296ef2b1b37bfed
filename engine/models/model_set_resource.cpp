/*
 * Loads a model set in numbered blocks: block 0 is the name block, block 1 the main data, and
 * block n + 2 the contents of buffer n. Finalising block 1 interns the names, then lays the model
 * arrays out in place, turning file words into arena pointers. Each buffer block is then
 * allocated, read into locked memory, and on finalising unlocked and linked to the meshes and draw
 * items that use it. The main block must therefore be finalised before a buffer block is
 * allocated, since the descriptors live inside it. A failed main block leaves the header without
 * buffers or models, which makes the later buffer steps refuse.
 */
#include "engine/models/model_set_resource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/model_physics_description.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/arena_cells.h"
#include "engine/models/model2_set_fixup.h"
#include "engine/models/model_set_records.h"
#include "engine/models/models_log.h"
#include "engine/physics/triangle_mesh.h"
#include "src/core/memory/heap.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/symbol_record.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

// The count is the first 16-bit word of the list. LayOutModel stores the list pointer before it
// checks the entries, and the count stays as the file gave it.
uint32_t ModelRecord::CollisionCount() const {
  const uint8_t* list = collision.Get();
  if (list == nullptr) return 0;
  uint16_t count;
  std::memcpy(&count, list, 2);
  return count;
}

// The word at offset 12 is an arena offset that LayOutModel writes once the entries are known to
// fit. It holds 0 for a list with no entries, so check the count before using the result.
uint8_t* ModelRecord::CollisionEntries() const {
  const uint8_t* list = collision.Get();
  if (list == nullptr) return nullptr;
  uint32_t word;
  std::memcpy(&word, list + 12, 4);
  return Ptr32<uint8_t>::FromOffset(word).Get();
}

namespace model_set_detail {

constexpr const char* kBufferName = "omModel_Resource";
constexpr uint16_t kDeviceUsage = 64;

ModelSetResourceType* gSetType = nullptr;
ModelResourceType* gModelType = nullptr;

// The alignment must be a power of two, because the mask clears the low bits. For example, 50
// aligned to 16 is (50 + 15) & ~15 = 64, and 64 stays 64.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
// Subtracting from size instead of adding offset and bytes keeps huge values from wrapping round.
// With offset 90, bytes 20 and size 100, only 10 bytes remain, so the answer is false.
bool Inside(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

bool Fail(oStringA* reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The answer is false in every case, so a caller can report and fail in one return statement. Text
// beyond 255 characters is cut, and a null reason drops the message.
bool Fail(oStringA* reason, const char* format, ...) {
  if (reason != nullptr) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *reason = oStringA(text);
  }
  return false;
}

// Asks the arena's heap for the size of the block itself, which is why the caller passes the start
// of an allocation and not a pointer inside it.
uint64_t UsableBytes(const void* block) {
  ResourceArena* arena = ResourceArena::Get();
  if (block == nullptr || arena == nullptr || arena->Heap() == nullptr) return 0;
  return arena->Heap()->BlockSize(block);
}

// The present-words the file keeps in a model's pointer slots.
enum : uint8_t { kNameBytes = 1, kSkeleton = 2, kPhysics = 4, kCollision = 8 };

// One model's arrays from the cursor c, in the loader's order and
// alignments, with their checks.
bool LayOutModel(ModelSetHeader* h, uint32_t index, uint8_t present, uint8_t* body, uint64_t bytes, uint64_t* cursor,
                 oStringA* reason) {
  // The cursor is worked on as a copy and written back only on success. All offsets are relative
  // to body, the first byte after the handle table. Record pointers are filled in as each array is
  // accepted, so after a failure UndoLayout can find what was already fixed up.
  ModelRecord& m = *h->Model(index);
  uint64_t c = *cursor;
  auto take = [&](uint64_t alignment, uint64_t size, const char* what) -> uint8_t* {
    // Each array starts at the first aligned offset after the one before it. With c at 50, five
    // mesh links take alignment 4 and 20 bytes, so they lie at 52 and leave c at 72.
    c = AlignUp(c, alignment);
    if (!Inside(c, size, bytes)) {
      Fail(reason, "model %u: the %s at %llu (%llu bytes) run past the main block's %llu", index, what,
           static_cast<unsigned long long>(c), static_cast<unsigned long long>(size),
           static_cast<unsigned long long>(bytes));
      return nullptr;
    }
    uint8_t* at = body + c;
    c += size;
    return at;
  };
  m.set = h;
  // Names: indices into the set's table, rewritten to its symbols.
  uint8_t* names = take(2, 2ull * m.nameCount, "names");
  if (names == nullptr) return false;
  // An empty array gets a null pointer, as its position may be the very end of the block or the
  // start of the next array.
  m.names = m.nameCount != 0 ? reinterpret_cast<uint16_t*>(names) : nullptr;
  const uint16_t* symbols = reinterpret_cast<const uint16_t*>(h->main.Get());
  for (uint32_t n = 0; n < m.nameCount; ++n) {
    uint16_t& slot = m.names.Get()[n];
    if (slot >= h->nameCount) return Fail(reason, "model %u name %u is %u of %u", index, n, slot, h->nameCount);
    // The index is overwritten by the handle found at that index, so this pass may run only once
    // over a block: a second pass would take handles for indices. No reference is added here; the
    // set's handle table holds the one that Intern gave.
    slot = symbols[slot];
  }
  if ((present & kNameBytes) != 0) {
    uint8_t* nameBytes = take(1, m.nameCount, "per-name bytes");
    if (nameBytes == nullptr) return false;
    m.nameBytes = nameBytes;
  }
  uint8_t* meshes = take(4, 28ull * m.meshCount, "meshes");
  if (meshes == nullptr) return false;
  m.meshes = m.meshCount != 0 ? reinterpret_cast<ModelMesh*>(meshes) : nullptr;
  uint8_t* links = take(4, 4ull * m.linkCount, "mesh links");
  if (links == nullptr) return false;
  m.links = m.linkCount != 0 ? reinterpret_cast<ModelMeshLink*>(links) : nullptr;
  c = AlignUp(c, 4);
  uint8_t* items = take(1, 32ull * m.drawItemCount, "draw items");
  if (items == nullptr) return false;
  m.drawItems = m.drawItemCount != 0 ? reinterpret_cast<ModelDrawItem*>(items) : nullptr;

  // Meshes, links and draw items against each other and their buffers.
  for (uint32_t k = 0; k < m.meshCount; ++k) {
    ModelMesh& mesh = m.meshes.Get()[k];
    // The pointer stays null until LinkBuffer sets it when the buffer has finished loading.
    mesh.buffer = nullptr;
    if (mesh.bufferIndex >= h->bufferCount) {
      return Fail(reason, "model %u mesh %u names buffer %u of %u", index, k, mesh.bufferIndex, h->bufferCount);
    }
    // The link range is half open: 2 to 5 covers links 2, 3 and 4, and equal ends mean a mesh
    // without links. LinkBuffer later walks these ranges without checking them again, so they have
    // to be proved here.
    if (mesh.firstLink > mesh.endLink || mesh.endLink > m.linkCount) {
      return Fail(reason, "model %u mesh %u links %u to %u of %u", index, k, mesh.firstLink, mesh.endLink, m.linkCount);
    }
    const ModelSetBuffer& buffer = h->buffers.Get()[mesh.bufferIndex];
    for (uint32_t l = mesh.firstLink; l < mesh.endLink; ++l) {
      const ModelMeshLink& link = m.links.Get()[l];
      if (link.drawItem >= m.drawItemCount) {
        return Fail(reason, "model %u link %u names draw item %u of %u", index, l, link.drawItem, m.drawItemCount);
      }
      const ModelDrawItem& item = m.drawItems.Get()[link.drawItem];
      // Indices are 16-bit, hence the even offset and the two bytes for each. An item with 60
      // indices at offset 100 needs the buffer to hold at least 220 index bytes. The buffer is the
      // mesh's, because a draw item names none itself.
      if ((item.firstIndexOffset & 1) != 0 ||
          !Inside(item.firstIndexOffset, 2ull * item.indexCount, buffer.indexBytes)) {
        return Fail(reason, "model %u draw item %u: indices at %u run past buffer %u's %u index bytes", index,
                    link.drawItem, item.firstIndexOffset, mesh.bufferIndex, buffer.indexBytes);
      }
      if (item.firstVertexOffset > buffer.vertexBytes) {
        return Fail(reason, "model %u draw item %u: vertices at %u lie past buffer %u's %u vertex bytes", index,
                    link.drawItem, item.firstVertexOffset, mesh.bufferIndex, buffer.vertexBytes);
      }
    }
  }
  for (uint32_t k = 0; k < m.drawItemCount; ++k) {
    ModelDrawItem& item = m.drawItems.Get()[k];
    item.buffer = nullptr;
    // This loop covers the draw items that no mesh links to as well, so each vertexFormat in the
    // model is below 18 after a successful layout.
    if (item.vertexFormat >= ModelDrawItem::kVertexFormats) {
      return Fail(reason, "model %u draw item %u has vertex format %u of %u", index, k, item.vertexFormat,
                  ModelDrawItem::kVertexFormats);
    }
  }

  omModelSkeleton* skeleton = nullptr;
  if ((present & kSkeleton) != 0) {
    c = AlignUp(c, 16);
    if (!Inside(c, omModelSkeleton::kHeaderBytes, bytes)) {
      return Fail(reason, "model %u: the skeleton at %llu runs past the main block", index,
                  static_cast<unsigned long long>(c));
    }
    skeleton = reinterpret_cast<omModelSkeleton*>(body + c);
    omModelSkeleton::Sizes sizes{};
    oStringA message;
    // FixUp takes a 32-bit size, so the remaining room is clamped instead of being truncated to a
    // small number.
    if (!skeleton->FixUp(static_cast<uint32_t>(std::min<uint64_t>(bytes - c, 0xFFFFFFFFu)), true, &sizes, &message)) {
      return Fail(reason, "model %u: %s", index, message.Text());
    }
    // Stored only after FixUp succeeds, because UndoLayout asks a stored skeleton for its physics
    // description.
    m.skeleton = skeleton;
    const uint16_t skeletonWord = static_cast<uint16_t>(sizes.skeletonBytes);
    std::memcpy(body + c + 10, &skeletonWord, 2);
    std::memcpy(body + c + 12, &sizes.physicsBytes, 4);
    // The names are checked before RemapSymbols uses them to index the handle table, which has
    // nameCount entries.
    if (!skeleton->NameIndicesBelow(h->nameCount)) {
      return Fail(reason, "model %u: the skeleton names a name beyond the set's %u", index, h->nameCount);
    }
    skeleton->RemapSymbols(symbols, h->nameCount);
    // The cursor steps over both the skeleton and the physics data counted with it, so that the
    // model's next array starts behind them.
    c += uint64_t{sizes.skeletonBytes} + sizes.physicsBytes;
  }
  if ((present & kPhysics) != 0) {
    c = AlignUp(c, 16);
    if (!Inside(c, omModelPhysicsDescription::kHeaderBytes, bytes)) {
      return Fail(reason, "model %u: the physics description at %llu runs past the main block", index,
                  static_cast<unsigned long long>(c));
    }
    auto* description = reinterpret_cast<omModelPhysicsDescription*>(body + c);
    oStringA note;
    const uint32_t used = description->FixUp(static_cast<uint32_t>(std::min<uint64_t>(bytes - c, 0xFFFFFFFFu)), &note);
    // Zero is the failure answer of FixUp; any other value is the number of bytes the description
    // took up, and the cursor advances by it.
    if (used == 0) return Fail(reason, "model %u: %s", index, note.Text());
    m.physics = description;
    c += used;
  } else if (skeleton != nullptr) {
    // Without a description of its own, the model shares the one its skeleton carries. Both
    // pointers then name the same object, which UndoLayout has to take into account.
    m.physics = skeleton->Physics();
  }
  if ((present & kCollision) != 0) {
    c = AlignUp(c, 4);
    if (!Inside(c, 16, bytes)) {
      return Fail(reason, "model %u: the collision list at %llu runs past the main block", index,
                  static_cast<unsigned long long>(c));
    }
    uint8_t* list = body + c;
    m.collision = list;
    uint16_t count;
    std::memcpy(&count, list, 2);
    const uint32_t none = 0;
    // The file's word is cleared first, so that CollisionEntries finds no stale offset if the list
    // is empty or the checks below fail.
    std::memcpy(list + 12, &none, 4);
    // The entries start at the next multiple of 16 after a 32-byte list header. A list at 100 puts
    // them at 144; two entries of 112 bytes end at 368, where the variable-size mesh data begins.
    c = AlignUp(c + 32, 16);
    if (count != 0) {
      if (!Inside(c, uint64_t{ModelCollisionEntry::kBytes} * count, bytes)) {
        return Fail(reason, "model %u: %u collision meshes run past the main block", index, count);
      }
      uint8_t* entries = body + c;
      const uint32_t word = Ptr32<uint8_t>(entries).Offset();
      std::memcpy(list + 12, &word, 4);
      uint8_t* trailing = entries + uint64_t{ModelCollisionEntry::kBytes} * count;
      for (uint32_t e = 0; e < count; ++e) {
        // The mesh record sits 16 bytes into its entry, so with entries at 144 the first two are
        // at 160 and 272. All meshes share the trailing pointer: each FixUp starts from where the
        // previous one left it, so the entries must be handled in order.
        auto* mesh = reinterpret_cast<oPhysics::TriangleMesh*>(entries + uint64_t{ModelCollisionEntry::kBytes} * e +
                                                               ModelCollisionEntry::kMeshOffset);
        oStringA note;
        if (!mesh->FixUp(&trailing, body + bytes, &note)) {
          return Fail(reason, "model %u collision mesh %u: %s", index, e, note.Text());
        }
      }
      c = static_cast<uint64_t>(trailing - body);
    }
  }
  *cursor = c;
  return true;
}

}  // namespace model_set_detail

namespace model_set_fixup {

// Rounding to 16 keeps the body behind the table 16-byte aligned, since the whole block is
// allocated at that alignment. LayOutModel aligns offsets within the body and depends on this for
// aligned addresses. Nine names need 18 bytes and take up 32.
uint32_t HandleBytes(uint32_t nameCount) {
  return static_cast<uint32_t>(model_set_detail::AlignUp(2ull * nameCount, 16));
}

bool LayOutMain(ModelSetHeader* h, uint8_t* body, uint64_t bytes, oStringA* reason) {
  uint64_t c = 0;
  // The two fixed tables come first in the body, buffers before models. Two buffers and three
  // models take 88 + 288 = 376 bytes, and the first model's arrays start there.
  const uint64_t fixed = 44ull * h->bufferCount + 96ull * h->modelCount;
  if (fixed > bytes) {
    return model_set_detail::Fail(reason, "%u buffers and %u models need %llu bytes, the main block has %llu",
                                  h->bufferCount, h->modelCount, static_cast<unsigned long long>(fixed),
                                  static_cast<unsigned long long>(bytes));
  }
  h->buffers = h->bufferCount != 0 ? reinterpret_cast<ModelSetBuffer*>(body) : nullptr;
  c += 44ull * h->bufferCount;
  h->models = h->modelCount != 0 ? reinterpret_cast<ModelRecord*>(body + c) : nullptr;
  c += 96ull * h->modelCount;
  for (uint32_t b = 0; b < h->bufferCount; ++b) {
    ModelSetBuffer& buffer = h->buffers.Get()[b];
    // Loading fills the pointers; the file's words there mean nothing.
    buffer.cpu = nullptr;
    buffer.indexBuffer = nullptr;
    buffer.extraBuffer = nullptr;
    buffer.vertexBuffer = nullptr;
    buffer.flags &= static_cast<uint16_t>(~ModelSetBuffer::kLoaded);
    // Index data is a whole number of 16-bit values, and the three parts must add up to a 32-bit
    // size because PrepareBuffer compares the sum with a 32-bit block size.
    if ((buffer.indexBytes & 1) != 0 ||
        uint64_t{buffer.cpuBytes} + buffer.indexBytes + buffer.vertexBytes > 0xFFFFFFFFull) {
      // The model records still hold the file's words at this point. With the tables cleared, the
      // UndoLayout call in FinishMain finds no record and does not follow those words as pointers.
      h->buffers = nullptr;
      h->models = nullptr;
      return model_set_detail::Fail(
          reason, "buffer %u holds %u index bytes of %llu", b, buffer.indexBytes,
          static_cast<unsigned long long>(uint64_t{buffer.cpuBytes} + buffer.indexBytes + buffer.vertexBytes));
    }
  }
  // The present-words are taken as flags and cleared first, so that a
  // failed layout leaves no word that is not a pointer.
  std::vector<uint8_t> present(h->modelCount);
  for (uint32_t i = 0; i < h->modelCount; ++i) {
    ModelRecord* m = h->Model(i);
    // Any nonzero word counts as present; its value is not used. A model with only per-name bytes
    // and a physics description gets 1 | 4 = 5.
    present[i] = static_cast<uint8_t>((m->nameBytes.IsNull() ? 0 : model_set_detail::kNameBytes) |
                                      (m->skeleton.IsNull() ? 0 : model_set_detail::kSkeleton) |
                                      (m->physics.IsNull() ? 0 : model_set_detail::kPhysics) |
                                      (m->collision.IsNull() ? 0 : model_set_detail::kCollision));
    m->set = nullptr;
    m->names = nullptr;
    m->nameBytes = nullptr;
    m->meshes = nullptr;
    m->links = nullptr;
    m->drawItems = nullptr;
    m->skeleton = nullptr;
    m->physics = nullptr;
    m->collision = nullptr;
  }
  // All models share one cursor, so each model's arrays begin where the previous model's ended and
  // the models have to be laid out in index order.
  for (uint32_t i = 0; i < h->modelCount; ++i) {
    if (!model_set_detail::LayOutModel(h, i, present[i], body, bytes, &c, reason)) {
      UndoLayout(h);
      return false;
    }
  }
  return true;
}

void UndoLayout(ModelSetHeader* h) {
  for (uint32_t i = 0; i < h->modelCount; ++i) {
    ModelRecord* m = h->Model(i);
    // The models table is null after an earlier undo, so calling this a second time ends here.
    // That happens when LayOutMain undoes its own failure and FinishMain then does the same.
    if (m == nullptr) break;
    omModelSkeleton* skeleton = m->skeleton.Get();
    omModelPhysicsDescription* own = m->physics.Get();
    omModelPhysicsDescription* carried = skeleton != nullptr ? skeleton->Physics() : nullptr;
    if (carried != nullptr) carried->ReleaseHulls();
    // A shared description equals the carried one and has already released its hulls above, so the
    // comparison prevents a second release.
    if (own != nullptr && own != carried) own->ReleaseHulls();
    m->physics = nullptr;
    m->skeleton = nullptr;
  }
  h->buffers = nullptr;
  h->models = nullptr;
}

}  // namespace model_set_fixup

namespace model_set_detail {

// Also used for half-prepared buffers, so each part is tested for presence. The device object is
// reached through its arena cell, which means it must be unlocked and released before the cell is
// freed. The unlock comes first because the buffer may still be locked from ReadBuffer.
void ReleaseBuffer(ModelSetBuffer* b) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena != nullptr) arena->Free(b->cpu.Get());
  b->cpu = nullptr;
  if (o3dIndexBuffer* ib = b->IndexBuffer()) {
    o3dStreamBuffer::Unlock(ib, 0);
    ib->Release();
  }
  FreeArenaCell(&b->indexBuffer);
  if (OutsideCell<o3dStreamBuffer>* extra = b->extraBuffer.Get()) {
    if (extra->object != nullptr) extra->object->Release();
  }
  FreeArenaCell(&b->extraBuffer);
  if (o3dVertexBuffer* vb = b->VertexBuffer()) {
    o3dStreamBuffer::Unlock(vb, 0);
    vb->Release();
  }
  FreeArenaCell(&b->vertexBuffer);
}

// Points every mesh on buffer i, and the draw items of its links, at the
// descriptor (or at nothing).
void LinkBuffer(ModelSetHeader* h, uint32_t i, ModelSetBuffer* descriptor) {
  // This trusts the mesh, link and draw item indices that LayOutModel checked. It needs a set
  // whose main block is laid out; callers establish that by getting a non-null descriptor from
  // Buffer, since UndoLayout clears the buffer and model tables together.
  for (uint32_t mi = 0; mi < h->modelCount; ++mi) {
    ModelRecord* m = h->Model(mi);
    for (uint32_t k = 0; k < m->meshCount; ++k) {
      ModelMesh& mesh = m->meshes.Get()[k];
      if (mesh.bufferIndex != i) continue;
      mesh.buffer = descriptor;
      for (uint32_t l = mesh.firstLink; l < mesh.endLink; ++l)
        m->drawItems.Get()[m->links.Get()[l].drawItem].buffer = descriptor;
    }
  }
}

class ModelSetLoader : public ResourceHandler {
 public:
  ModelSetLoader(ModelSetHeader* header, const char* name) : header_(header), name_(name != nullptr ? name : "") {}

  bool AllocateStep(uint32_t byteCount, uint32_t block) override {
    if (header_ == nullptr) return Refuse("no set header");
    // Block 0 needs no arena memory, because ReadStep sizes names_ itself.
    if (block == 0) return true;
    if (block == 1) return AllocateMain(byteCount);
    return PrepareBuffer(block - 2, byteCount);
  }

  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t block) override {
    if (block == 0) {
      names_.assign(byteCount, 0);
      return reader.Read(names_.data(), byteCount);
    }
    if (block == 1) {
      uint8_t* main = header_->main.Get();
      // The body goes behind the handle table, which AllocateMain has zeroed and Fix fills later.
      return main != nullptr && reader.Read(main + handleBytes_, byteCount);
    }
    return ReadBuffer(reader, block - 2);
  }

  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}

  void FinaliseStepWithSymbols(uint32_t block, SymbolRecord* symbols, uint32_t count) override {
    if (block == 1) {
      FinishMain(symbols, count);
    } else {
      FinaliseStep(block);
    }
  }

  void FinaliseStep(uint32_t block) override {
    if (block == 1) {
      FinishMain(nullptr, 0);
      return;
    }
    if (block < 2) return;
    ModelSetBuffer* b = header_->Buffer(block - 2);
    if (b == nullptr || header_->main.IsNull()) return;
    // The buffers have stayed locked since ReadBuffer so that the reader could write straight into
    // them. They are unlocked before LinkBuffer makes the descriptor reachable from meshes and
    // draw items.
    b->flags |= ModelSetBuffer::kLoaded;
    if (o3dIndexBuffer* ib = b->IndexBuffer()) o3dStreamBuffer::Unlock(ib, 0xFFFFFFFFu);
    if (o3dVertexBuffer* vb = b->VertexBuffer()) o3dStreamBuffer::Unlock(vb, 0xFFFFFFFFu);
    LinkBuffer(header_, block - 2, b);
  }

  void UnloadStep(uint32_t block) override {
    if (header_ == nullptr) return;
    if (block == 0) {
      names_.clear();
    } else if (block == 1) {
      UnloadMain();
    } else if (ModelSetBuffer* b = header_->Buffer(block - 2)) {
      b->flags &= static_cast<uint16_t>(~ModelSetBuffer::kLoaded);
      ReleaseBuffer(b);
      LinkBuffer(header_, block - 2, nullptr);
    }
  }

  uint32_t SymbolPass() override { return 1; }

 private:
  bool Refuse(const char* reason) {
    ModelsLog("modelSet '%s': %s", name_.c_str(), reason);
    return false;
  }

  bool AllocateMain(uint32_t byteCount) {
    ResourceArena* arena = ResourceArena::Get();
    if (arena == nullptr || !header_->main.IsNull()) return Refuse("the main block is already loaded");
    handleBytes_ = model_set_fixup::HandleBytes(header_->nameCount);
    // One allocation holds the handle table and the body, so freeing main frees both. The arena
    // block is 16-byte aligned, as the layout requires.
    void* main = arena->Allocate(uint64_t{handleBytes_} + byteCount, 16);
    if (main == nullptr) return Refuse("no room for the main block");
    // Zero marks a handle that was never interned. ReleaseNames skips it, so a load that fails
    // before interning gives back no symbols.
    std::memset(main, 0, handleBytes_);
    header_->main = static_cast<uint8_t*>(main);
    mainBytes_ = byteCount;
    return true;
  }

  void FreeMain() {
    ResourceArena* arena = ResourceArena::Get();
    if (arena != nullptr) arena->Free(header_->main.Get());
    header_->main = nullptr;
  }

  void ReleaseNames() {
    if (header_->main.IsNull()) return;
    auto* symbols = reinterpret_cast<uint16_t*>(header_->main.Get());
    oSymbolTable* table = oSymbolTable::Global();
    if (table == nullptr) return;
    table->Lock();
    for (uint32_t i = 0; i < header_->nameCount; ++i) {
      // Gives back the one reference that Intern took for each table entry. Setting the handle to
      // 0 afterwards keeps a repeated call from releasing it twice.
      if (symbols[i] != 0 && symbols[i] != oSymbolTable::kInvalidSymbol) table->Release(symbols[i]);
      symbols[i] = 0;
    }
    table->Unlock();
  }

  void FinishMain(SymbolRecord* symbols, uint32_t count) {
    oStringA reason;
    const bool ok = Fix(symbols, count, &reason);
    // The name text is needed only while Fix interns it, so its memory is given up on success and
    // failure alike.
    names_.clear();
    names_.shrink_to_fit();
    if (!ok) {
      ModelsLog("modelSet '%s': %s", name_.c_str(), reason.Text());
      // The order matters: UndoLayout reads the records and ReleaseNames the handles, and both lie
      // in the main block, so the block is freed last. The step returns nothing, and a null main
      // is what shows the failure afterwards.
      model_set_fixup::UndoLayout(header_);
      ReleaseNames();
      FreeMain();
    }
  }

  bool Fix(SymbolRecord* symbols, uint32_t count, oStringA* reason) {
    ModelSetHeader* h = header_;
    if (h->main.IsNull()) return Fail(reason, "the main block was not read");
    model2_fixup::NameBlock names;
    if (!model2_fixup::ReadNameBlock(names_.data(), static_cast<uint32_t>(names_.size()), h->nameCount, 0, &names,
                                     reason)) {
      return false;
    }
    oSymbolTable* table = oSymbolTable::Global();
    if (table == nullptr) return Fail(reason, "no symbol table");
    auto* handles = reinterpret_cast<uint16_t*>(h->main.Get());
    table->Lock();
    // The handles must be complete before LayOutMain runs, because the layout copies them into
    // each model's name list and into the skeletons. The table stays locked for the whole batch.
    for (uint32_t k = 0; k < h->nameCount; ++k) handles[k] = table->Intern(names.Name(k), names.Hash(k), false);
    table->Unlock();
    if (!model_set_fixup::LayOutMain(h, h->main.Get() + handleBytes_, mainBytes_, reason)) return false;
    // Symbol record i is pointed at model i, so the two lists must be in the same order. Surplus
    // entries on either side are ignored, and FinaliseStep passes a count of 0, which publishes
    // none.
    for (uint32_t i = 0; i < h->modelCount && i < count; ++i) {
      symbols[i].SetPlacementAddress(h->Model(i));
    }
    return true;
  }

  void UnloadMain() {
    ModelSetHeader* h = header_;
    if (h->main.IsNull()) return;
    // Skeletons get OnDestroy while their pointers are still in the records; UndoLayout clears
    // them next.
    for (uint32_t i = 0; i < h->modelCount; ++i) {
      ModelRecord* m = h->Model(i);
      if (m != nullptr && !m->skeleton.IsNull()) m->skeleton.Get()->OnDestroy();
    }
    model_set_fixup::UndoLayout(h);
    ReleaseNames();
    FreeMain();
  }

  bool PrepareBuffer(uint32_t index, uint32_t byteCount) {
    ModelSetBuffer* b = header_->Buffer(index);
    if (b == nullptr) return Refuse("a buffer of a set that did not load");
    // The sum is 64-bit, so it cannot wrap and match by accident. A descriptor with 100 CPU, 600
    // index and 2000 vertex bytes accepts only a block of 2700 bytes.
    const uint64_t want = uint64_t{b->cpuBytes} + b->indexBytes + b->vertexBytes;
    if (want != byteCount) {
      ModelsLog("modelSet '%s': buffer %u holds %u bytes, its descriptor %llu", name_.c_str(), index, byteCount,
                static_cast<unsigned long long>(want));
      return false;
    }
    // Filling a descriptor that is still in use would overwrite the only pointers to its memory
    // and device buffers.
    if (!b->cpu.IsNull() || !b->indexBuffer.IsNull() || !b->vertexBuffer.IsNull()) {
      ModelsLog("modelSet '%s': buffer %u is already loaded", name_.c_str(), index);
      return false;
    }
    ResourceArena* arena = ResourceArena::Get();
    o3dDevice* device = ModelTypesDevice();
    const bool headless = ModelTypesAreHeadless();
    bool ok = arena != nullptr && (device != nullptr || headless);
    if (ok && b->cpuBytes != 0) {
      b->cpu = static_cast<uint8_t*>(arena->Allocate(b->cpuBytes, 16));
      ok = !b->cpu.IsNull();
    }
    if (headless) {  // the CPU block only
      if (!ok) ReleaseBuffer(b);
      return ok;
    }
    if (ok && b->indexBytes != 0) {
      const uint16_t usage = (b->flags & ModelSetBuffer::kIndexUsage) != 0 ? kDeviceUsage : 0;
      // The device takes a count of 16-bit indices, so 600 bytes become 300. LayOutMain has
      // already refused odd sizes.
      o3dIndexBuffer* ib = device->CreateIndexBuffer(o3dFormat_R16u_In16, b->indexBytes / 2, usage, kBufferName);
      b->indexBuffer = NewArenaCell(ib);
      ok = ib != nullptr && !b->indexBuffer.IsNull() && ib->EnsureResource();
      // ReleaseBuffer finds the device buffer only through its cell. If the cell could not be
      // made, the buffer has to be released here or its reference would be lost.
      if (ib != nullptr && b->indexBuffer.IsNull()) ib->Release();
    }
    if (ok && b->vertexBytes != 0) {
      const uint16_t usage = (b->flags & ModelSetBuffer::kVertexUsage) != 0 ? kDeviceUsage : 0;
      o3dVertexBuffer* vb = device->CreateVertexBuffer(nullptr, b->vertexBytes, usage, kBufferName);
      b->vertexBuffer = NewArenaCell(vb);
      ok = vb != nullptr && !b->vertexBuffer.IsNull() && vb->EnsureResource();
      if (vb != nullptr && b->vertexBuffer.IsNull()) vb->Release();
    }
    if (!ok) {
      ReleaseBuffer(b);
      ModelsLog("modelSet '%s': buffer %u could not be prepared", name_.c_str(), index);
    }
    return ok;
  }

  bool ReadBuffer(ResourceBlockReader& reader, uint32_t index) {
    ModelSetBuffer* b = header_->Buffer(index);
    if (b == nullptr) return false;
    void* indices = nullptr;
    void* vertices = nullptr;
    if (o3dIndexBuffer* ib = b->IndexBuffer()) indices = ib->Lock(0, ib->Count(), 3);
    if (o3dVertexBuffer* vb = b->VertexBuffer()) vertices = vb->Lock(0, vb->Count(), 3);
    // A part of zero bytes has no device buffer to lock, so a null pointer counts as a failure
    // only when there are bytes to read.
    const bool locked = (b->indexBytes == 0 || indices != nullptr) && (b->vertexBytes == 0 || vertices != nullptr);
    // The block holds CPU, index and vertex bytes in that order. Headless loading made no device
    // buffers, so it skips the last two parts to leave the reader at the end of the block.
    const bool ok = ModelTypesAreHeadless()
                        ? reader.Read(b->cpu.Get(), b->cpuBytes) &&
                              reader.Skip(static_cast<int64_t>(uint64_t{b->indexBytes} + b->vertexBytes))
                        : locked && reader.Read(b->cpu.Get(), b->cpuBytes) && reader.Read(indices, b->indexBytes) &&
                              reader.Read(vertices, b->vertexBytes);
    if (!ok) ReleaseBuffer(b);
    return ok;
  }

  ModelSetHeader* header_;
  std::string name_;
  std::vector<uint8_t> names_;
  uint32_t handleBytes_ = 0;
  uint64_t mainBytes_ = 0;
};

// The whole 24-byte header must lie in the arena, as its pointers are arena slots. Anything else
// gives null, which AllocateStep refuses and MemoryUse reports as zero bytes.
const ModelSetHeader* ArenaHeader(const void* data) {
  ResourceArena* arena = ResourceArena::Get();
  if (data == nullptr || arena == nullptr || !arena->Contains(data, sizeof(ModelSetHeader))) return nullptr;
  return static_cast<const ModelSetHeader*>(data);
}

}  // namespace model_set_detail

ModelSetResourceType::ModelSetResourceType() : ResourceTypeInfo("OMNIX", "model-set", 518, "mdls") {}

ResourceHandler* ModelSetResourceType::Create(const char* itemName, void* itemData) {
  return new model_set_detail::ModelSetLoader(const_cast<ModelSetHeader*>(model_set_detail::ArenaHeader(itemData)),
                                              itemName);
}

Model2MemoryUse ModelSetResourceType::MemoryUse(const ModelSetHeader* h) {
  Model2MemoryUse use{0, 0};
  if (h == nullptr || h->main.IsNull()) return use;
  // The 24 bytes are the set header, which lies outside the main block. The block sizes come from
  // the heap, so they can exceed what was requested.
  use.cpuBytes = model_set_detail::UsableBytes(h->main.Get()) + 24;
  for (uint32_t i = 0; i < h->bufferCount; ++i) {
    const ModelSetBuffer* b = h->Buffer(i);
    if (b == nullptr) break;
    use.cpuBytes += model_set_detail::UsableBytes(b->cpu.Get());
    if (const o3dIndexBuffer* ib = b->IndexBuffer()) use.gpuBytes += ib->GetGpuSize();
    if (const o3dVertexBuffer* vb = b->VertexBuffer()) use.gpuBytes += vb->GetGpuSize();
  }
  return use;
}

bool ModelSetResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const Model2MemoryUse use = MemoryUse(model_set_detail::ArenaHeader(itemData));
  // GPU bytes go first and CPU bytes second. Each total is held at the 32-bit maximum, so a very
  // large set does not wrap round to a small size.
  out[0] = use.gpuBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(use.gpuBytes);
  out[1] = use.cpuBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(use.cpuBytes);
  return true;
}

ModelResourceType::ModelResourceType() : ResourceTypeInfo("OMNIX", "model", 518, "mdl") {}

void RegisterFirstFormatModelTypes() {
  // The set type is created last and serves as the mark that both exist, so a repeated call does
  // nothing.
  if (model_set_detail::gSetType != nullptr) return;
  model_set_detail::gModelType = new ModelResourceType();
  model_set_detail::gSetType = new ModelSetResourceType();
}

void UnregisterFirstFormatModelTypes() {
  delete model_set_detail::gSetType;
  delete model_set_detail::gModelType;
  // Clearing the pointers lets the types be registered again, and makes a second call here
  // harmless because deleting null does nothing.
  model_set_detail::gSetType = nullptr;
  model_set_detail::gModelType = nullptr;
}
