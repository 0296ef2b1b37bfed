/*
 * Turns a model set loaded as raw bytes into linked records, in place, and rejects it when an
 * index, offset or count does not fit. ReadNameBlock comes first, because the vertex strides it
 * computes from the declarations are needed when LayOutBody checks streams and simulation pieces.
 * LayOutBody then walks the body with one running cursor, pointing each model at its tables and
 * checking that model before moving to the next. CheckPart runs last, once a part's CPU bytes are
 * in memory, and checks the values inside them; it relies on the spans LayOutBody has already
 * bounded. A failure returns false with a reason text, and UndoLayout takes a partly linked set
 * apart again.
 */
#include "engine/models/model2_set_fixup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/model/model_physics_description.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_morph.h"
#include "engine/models/model2_vertex_format.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/text/string.h"

namespace model2_fixup {

namespace {

// Copies the bytes out instead of casting the pointer, so p needs no alignment. The caller must
// have checked that two bytes are there.
uint16_t Read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Works for powers of two only, since the mask clears the low bits: 165 aligned to 4 is (165 + 3)
// & ~3 = 168. A value already aligned stays as it is.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

bool Fail(oStringA* reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns false in every case, so that a check can end with "return Fail(...)". A null reason
// drops the text, and a message longer than 255 characters is cut.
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

// True when [offset, offset + bytes) lies in a span of size bytes.
bool Inside(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// Bytes of the vertices a stream keeps in its part's vertex buffer per
// vertex: unskinned streams position, normal, tangents and their own
// elements; skinned streams their own elements.
uint64_t VertexBufferStride(const omModel2Stream& s, uint32_t declarationStride) {
  // The declaration stride alone counts here, because the packed position data of a skinned stream
  // has its own offset and its own check in CheckStream.
  if (s.SkinMode() >= 2) return declarationStride;
  const uint32_t position = (s.flags & kModel2HalfPositions) != 0 ? 8 : 12;
  // With half positions, one tangent and a declaration of 8 bytes this is 8 + 4 + 4 + 8 = 24.
  // CheckStream refuses more than two tangents before it calls this, so the clamp does not change
  // its result.
  return uint64_t{position} + 4 + 4ull * std::min<uint32_t>(s.TangentCount(), 2) + declarationStride;
}

// What the layout and check steps of one model share. The model and header are borrowed and edited
// in place; index serves the messages only.
struct ModelLayout {
  omModel2Model* model;
  uint32_t index;
  const omModel2SetHeader* header;
  const NameBlock* names;
  oStringA* reason;
  bool hasSkeleton;  // the file's present-words, cleared in the record until laid out
  bool hasPhysics;
};

// The primitive span a stream's draw groups count in: primitives of a
// list, indices of a strip, within one of six orders when it has them.
uint64_t GroupLimit(const omModel2Stream& s) {
  // For 36 indices in six orders each order has 6, which gives a limit of 2 for a triangle list
  // and 6 for a strip. CheckStream has made sure that the division by six leaves no remainder.
  const uint64_t indices = (s.flags & kModel2SixOrders) != 0 ? s.indexCount / 6 : s.indexCount;
  return (s.flags & kModel2Strip) != 0 ? indices : indices / 3;
}

// Bounds every span the stream names against the byte counts of its part. It needs no part data,
// only the sizes, so it can run before the part is loaded; the contents of the CPU spans are left
// to CheckPart.
bool CheckStream(const ModelLayout& m, const omModel2Stream& s, uint32_t i) {
  const omModel2SetHeader& h = *m.header;
  if (s.partWord >= h.partCount)
    return Fail(m.reason, "model %u stream %u names part %u of %u", m.index, i, s.partWord, h.partCount);
  // Must come before the stride lookup below, which indexes declarationStrides with this word and
  // has no bound of its own.
  if (s.formatWord >= h.declarationCount) {
    return Fail(m.reason, "model %u stream %u names declaration %u of %u", m.index, i, s.formatWord,
                h.declarationCount);
  }
  if (s.TangentCount() > 2) return Fail(m.reason, "model %u stream %u has %u tangents", m.index, i, s.TangentCount());
  const omModel2Part& p = h.parts.Get()[s.partWord];
  const uint32_t mode = s.SkinMode();
  if ((s.flags & kModel2SixOrders) != 0 && s.indexCount % 6 != 0) {
    return Fail(m.reason, "model %u stream %u: %u indices are not six orders", m.index, i, s.indexCount);
  }
  // Indices are two bytes each, hence the even offset. The product is taken in 64 bits, so a huge
  // indexCount cannot wrap to a small span and pass.
  if ((s.firstIndexOffset & 1) != 0 || !Inside(s.firstIndexOffset, 2ull * s.indexCount, p.indexBytes)) {
    return Fail(m.reason, "model %u stream %u: indices at %u run past the part's %u index bytes", m.index, i,
                s.firstIndexOffset, p.indexBytes);
  }
  const uint64_t stride = VertexBufferStride(s, m.names->declarationStrides[s.formatWord]);
  if (!Inside(s.vertexOffset, stride * s.vertexCount, p.vertexBytes)) {
    return Fail(m.reason, "model %u stream %u: vertices at %u run past the part's %u vertex bytes", m.index, i,
                s.vertexOffset, p.vertexBytes);
  }
  // Skinned streams have a second span of packed source vertices. In mode 2 it lies in the part's
  // CPU block, in higher modes in the vertex bytes, so the room to compare with changes too.
  if (mode >= 2) {
    const uint64_t packed = uint64_t{Model2SkinnedFormat(s.flags).source} * s.vertexCount;
    const uint32_t room = mode == 2 ? p.cpuBytes : p.vertexBytes;
    if (!Inside(s.packedOffset, packed, room)) {
      return Fail(m.reason, "model %u stream %u: packed vertices at %u run past the part's %u %s bytes", m.index, i,
                  s.packedOffset, room, mode == 2 ? "CPU" : "vertex");
    }
  }
  // With a count of zero the offset is never followed, so whatever it holds is accepted. The
  // vertex ranges below follow the same rule.
  if (s.drawGroupCount != 0 && !Inside(s.drawGroupOffset, 8ull * s.drawGroupCount, p.cpuBytes)) {
    return Fail(m.reason, "model %u stream %u: draw groups at %u run past the part's %u CPU bytes", m.index, i,
                s.drawGroupOffset, p.cpuBytes);
  }
  if (s.vertexRangeCount != 0 && !Inside(s.vertexRangeOffset, 16ull * s.vertexRangeCount, p.cpuBytes)) {
    return Fail(m.reason, "model %u stream %u: vertex ranges at %u run past the part's %u CPU bytes", m.index, i,
                s.vertexRangeOffset, p.cpuBytes);
  }
  // An offset of -1 means no remap, and other negative values fail. The sign test has to precede
  // the cast, which would turn a negative offset into a large positive one. The table has one
  // 32-bit word per palette bone.
  if (s.remapOffset != -1 && (s.remapOffset < 0 || !Inside(static_cast<uint32_t>(s.remapOffset),
                                                           4ull * m.model->paletteBoneCount, p.cpuBytes))) {
    return Fail(m.reason, "model %u stream %u: the palette remap at %d runs past the part's %u CPU bytes", m.index, i,
                s.remapOffset, p.cpuBytes);
  }
  return true;
}

// The counterpart of CheckStream for simulation pieces: it bounds the spans and counts, while
// CheckPart later checks the particle numbers stored in them.
bool CheckSimPiece(const ModelLayout& m, const omModel2SimPiece& s, uint32_t i) {
  const omModel2SetHeader& h = *m.header;
  if (s.partWord >= h.partCount) {
    return Fail(m.reason, "model %u simulation piece %u names part %u of %u", m.index, i, s.partWord, h.partCount);
  }
  if (s.declarationWord >= h.declarationCount) {
    return Fail(m.reason, "model %u simulation piece %u names declaration %u of %u", m.index, i, s.declarationWord,
                h.declarationCount);
  }
  // Valid only after the partWord test above. The particle and link counts are widened to 64 bits
  // so that the multiplications in the table cannot overflow.
  const omModel2Part& p = h.parts.Get()[s.partWord];
  const uint64_t particles = s.ParticleCount();
  const uint64_t links = uint64_t{s.totalLinks[0]} + s.totalLinks[1];
  // One row per array of the piece: its name for the message, its place, and the size of the block
  // it must fit in. A new array in the record needs a row here, or CheckPart could read past the
  // block.
  struct Span {
    const char* what;
    uint64_t offset;
    uint64_t bytes;
    uint64_t room;
  } spans[] = {
      {"indices", s.firstIndexOffset, 2ull * s.indexCount, p.indexBytes},
      {"extra vertex elements", s.extraOffset, uint64_t{m.names->declarationStrides[s.declarationWord]} * s.vertexCount,
       p.vertexBytes},
      {"vertex records", s.vertexRecordOffset, 16ull * s.vertexCount, p.cpuBytes},
      {"particles", s.particleOffset, 20 * particles, p.cpuBytes},
      {"pose weights", s.poseWeightOffset, 4ull * s.freeCount, p.cpuBytes},
      {"collision factors", s.collisionFactorOffset, 4ull * s.freeCount, p.cpuBytes},
      {"links", s.linkOffset, 12 * links, p.cpuBytes},
      {"tension links", s.tensionLinkOffset, 8ull * s.tensionLinkCount, p.cpuBytes},
  };
  for (const Span& span : spans) {
    if (!Inside(span.offset, span.bytes, span.room)) {
      return Fail(m.reason, "model %u simulation piece %u: %s at %llu run past their part's %llu bytes", m.index, i,
                  span.what, static_cast<unsigned long long>(span.offset), static_cast<unsigned long long>(span.room));
    }
  }
  if ((s.firstIndexOffset & 1) != 0 || s.indexCount % 3 != 0) {
    return Fail(m.reason, "model %u simulation piece %u: %u indices at %u are not a triangle list", m.index, i,
                s.indexCount, s.firstIndexOffset);
  }
  // Grouped links come in whole groups of eight and cannot outnumber the set's links. With 19
  // links, 16 grouped ones pass, while 12 (not a multiple of eight) and 24 (too many) fail.
  for (int set = 0; set < 2; ++set) {
    if (s.groupedLinks[set] % 8 != 0 || s.groupedLinks[set] > s.totalLinks[set]) {
      return Fail(m.reason, "model %u simulation piece %u: link set %d groups %u of %u links", m.index, i, set,
                  s.groupedLinks[set], s.totalLinks[set]);
    }
  }
  return true;
}

// Steps 1 to 11 of one model; c is the running position (an offset in the
// body, whose address is 16-byte aligned).
bool LayOutModel(const ModelLayout& m, uint8_t* body, uint64_t bodyBytes, uint64_t* cursor) {
  // The order of the steps is the file's order: no table has a stored offset, each one starts
  // where the previous ended. Swapping two steps or changing a record size shifts everything after
  // it, including the models that follow. The caller's cursor is advanced only on success.
  omModel2Model& model = *m.model;
  uint64_t c = *cursor;
  // Claims the next bytes of the body and moves the cursor past them. Null means failure only: an
  // empty table still gets an address, and the callers turn that into a null pointer themselves.
  auto take = [&](uint64_t alignment, uint64_t bytes, const char* what) -> uint8_t* {
    // With one part and one model the tables start at 32 + 116 = 148. Three material slots take 12
    // bytes and end at 160, five variant bytes end at 165, and the levels are then aligned to 168.
    if (alignment > 1) c = AlignUp(c, alignment);
    if (!Inside(c, bytes, bodyBytes)) {
      Fail(m.reason, "model %u: %s (%llu bytes at %llu) run past the body's %llu bytes", m.index, what,
           static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(c),
           static_cast<unsigned long long>(bodyBytes));
      return nullptr;
    }
    uint8_t* at = body + c;
    c += bytes;
    return at;
  };
  // 1, 2: material slots and their variant bytes.
  uint8_t* slots = take(2, 4ull * model.materialSlotCount, "material slots");
  if (slots == nullptr) return false;
  model.materialSlots = model.materialSlotCount != 0 ? reinterpret_cast<omModel2MaterialSlot*>(slots) : nullptr;
  const uint32_t variants = model.VariantByteCount();
  // Single bytes, so no alignment is wanted; they may leave the cursor odd, which the alignment of
  // the levels makes good.
  uint8_t* variantBytes = take(1, variants, "variant bytes");
  if (variantBytes == nullptr) return false;
  if (variants != 0) model.variantBytes = variantBytes;
  // 3 to 8: levels, links, streams, pieces, capsules, spheres.
  uint8_t* levels = take(4, 16ull * model.levelCount, "levels");
  if (levels == nullptr) return false;
  model.levels = model.levelCount != 0 ? reinterpret_cast<omModel2Level*>(levels) : nullptr;
  uint8_t* links = take(4, 4ull * model.linkCount, "links");
  if (links == nullptr) return false;
  model.links = model.linkCount != 0 ? reinterpret_cast<omModel2Link*>(links) : nullptr;
  uint8_t* streams = take(model.streamCount != 0 ? 4 : 1, 52ull * model.streamCount, "streams");
  if (streams == nullptr) return false;
  model.streams = model.streamCount != 0 ? reinterpret_cast<omModel2Stream*>(streams) : nullptr;
  uint8_t* pieces = take(model.simPieceCount != 0 ? 4 : 1, 104ull * model.simPieceCount, "simulation pieces");
  if (pieces == nullptr) return false;
  model.simPieces = model.simPieceCount != 0 ? reinterpret_cast<omModel2SimPiece*>(pieces) : nullptr;
  uint8_t* capsules = take(4, 36ull * model.capsuleCount, "capsules");
  if (capsules == nullptr) return false;
  model.capsules = model.capsuleCount != 0 ? reinterpret_cast<omModel2Capsule*>(capsules) : nullptr;
  uint8_t* spheres = take(4, 20ull * model.sphereCount, "spheres");
  if (spheres == nullptr) return false;
  model.spheres = model.sphereCount != 0 ? reinterpret_cast<omModel2SphereShape*>(spheres) : nullptr;
  // 9: the skeleton definition.
  omModelSkeleton* skeleton = nullptr;
  // Decided by the saved flag, because the pointer in the record has been cleared and stays null
  // until the skeleton is in order.
  if (m.hasSkeleton) {
    c = AlignUp(c, 16);
    // The header must be inside the body before FixUp is called on it; FixUp is then given the
    // bytes that remain, so it can bound the rest.
    if (!Inside(c, omModelSkeleton::kHeaderBytes, bodyBytes)) {
      return Fail(m.reason, "model %u: the skeleton at %llu runs past the body", m.index,
                  static_cast<unsigned long long>(c));
    }
    skeleton = reinterpret_cast<omModelSkeleton*>(body + c);
    omModelSkeleton::Sizes sizes{};
    oStringA message;
    // FixUp takes a 32-bit size, so a larger remainder is capped rather than cut to its low bits.
    if (!skeleton->FixUp(static_cast<uint32_t>(std::min<uint64_t>(bodyBytes - c, 0xFFFFFFFFu)), true, &sizes,
                         &message)) {
      // Keeps a skeleton that failed out of the record, so that UndoLayout does not ask it for its
      // physics.
      model.skeleton = nullptr;
      return Fail(m.reason, "model %u: %s", m.index, message.Text());
    }
    // Stored before the name check below, so that if that check fails UndoLayout still finds the
    // skeleton and releases the hulls of its physics.
    model.skeleton = skeleton;
    // The sizes FixUp measured are written back into the skeleton's header, two bytes at offset 10
    // and four at offset 12. The cursor moves by the measured sizes, not by these words.
    const uint16_t skeletonWord = static_cast<uint16_t>(sizes.skeletonBytes);
    std::memcpy(body + c + 10, &skeletonWord, 2);
    std::memcpy(body + c + 12, &sizes.physicsBytes, 4);
    if (!skeleton->NameIndicesBelow(m.header->nameCount)) {
      return Fail(m.reason, "model %u: the skeleton names a name beyond the set's %u", m.index, m.header->nameCount);
    }
    // The skeleton and its physics data are stepped over together; a physics description of the
    // model's own starts after both.
    c += uint64_t{sizes.skeletonBytes} + sizes.physicsBytes;
  }
  // 10: the physics description, else the skeleton's.
  if (m.hasPhysics) {
    c = AlignUp(c, 16);
    if (!Inside(c, omModelPhysicsDescription::kHeaderBytes, bodyBytes)) {
      model.physics = nullptr;
      return Fail(m.reason, "model %u: the physics description at %llu runs past the body", m.index,
                  static_cast<unsigned long long>(c));
    }
    auto* description = reinterpret_cast<omModelPhysicsDescription*>(body + c);
    oStringA note;
    const uint32_t bytes =
        description->FixUp(static_cast<uint32_t>(std::min<uint64_t>(bodyBytes - c, 0xFFFFFFFFu)), &note);
    // Zero bytes is FixUp's sign of failure. The pointer stays null so that UndoLayout releases
    // nothing through it.
    if (bytes == 0) {
      model.physics = nullptr;
      return Fail(m.reason, "model %u: %s", m.index, note.Text());
    }
    model.physics = description;
    c += bytes;
  } else if (skeleton != nullptr) {
    // The model then shares the skeleton's description instead of owning one. UndoLayout compares
    // the two pointers for this reason.
    model.physics = skeleton->Physics();
  }
  // 11: blend palette entries.
  uint8_t* blend = take(1, 8ull * model.BlendEntryCount(), "blend palette entries");
  if (blend == nullptr) return false;
  model.blendEntries = model.BlendEntryCount() != 0 ? reinterpret_cast<omModel2BlendEntry*>(blend) : nullptr;
  *cursor = c;
  return true;
}

// The checks of one laid-out model's indices and ranges.
bool CheckModel(const ModelLayout& m) {
  // Runs after LayOutModel has set the table pointers. Counts are checked before the loops that
  // depend on them, so a table is not indexed with an unchecked number.
  const omModel2Model& model = *m.model;
  const omModel2SetHeader& h = *m.header;
  const omModelSkeleton* skeleton = model.skeleton.Get();
  // Without a skeleton the count is zero, and a level that uses any bones fails below.
  const uint32_t bones = skeleton != nullptr ? skeleton->NodeCount() : 0;
  for (uint32_t i = 0; i < model.materialSlotCount; ++i) {
    const omModel2MaterialSlot& slot = model.materialSlots.Get()[i];
    if (slot.name >= h.nameCount) {
      return Fail(m.reason, "model %u material slot %u names name %u of %u", m.index, i, slot.name, h.nameCount);
    }
    // Only the low seven bits are the position; the top bit is ignored here. A position equal to
    // the count is accepted: with five variant bytes 5 passes and 6 fails.
    if ((slot.variant & 0x7F) > model.VariantByteCount()) {
      return Fail(m.reason, "model %u material slot %u: variant position %u past %u variant bytes", m.index, i,
                  slot.variant & 0x7F, model.VariantByteCount());
    }
  }
  // Each variant byte is itself a material slot index, so it must be below the slot count.
  for (uint32_t i = 0; i < model.VariantByteCount(); ++i) {
    if (model.variantBytes.Get()[i] >= model.materialSlotCount) {
      return Fail(m.reason, "model %u variant byte %u names slot %u of %u", m.index, i, model.variantBytes.Get()[i],
                  model.materialSlotCount);
    }
  }
  for (uint32_t i = 0; i < model.levelCount; ++i) {
    const omModel2Level& level = model.levels.Get()[i];
    if (level.part >= h.partCount) {
      return Fail(m.reason, "model %u level %u names part %u of %u", m.index, i, level.part, h.partCount);
    }
    // Both ranges are half open and index the model's one link table. An empty range such as [3,
    // 3) is fine; a reversed one or an end past the table is not. The two loops below rely on this
    // to stay inside the table.
    if (level.firstStreamLink > level.endStreamLink || level.endStreamLink > model.linkCount ||
        level.firstSimLink > level.endSimLink || level.endSimLink > model.linkCount) {
      return Fail(m.reason, "model %u level %u: links [%u, %u) and [%u, %u) of %u", m.index, i, level.firstStreamLink,
                  level.endStreamLink, level.firstSimLink, level.endSimLink, model.linkCount);
    }
    if (level.boneCount > bones) {
      return Fail(m.reason, "model %u level %u uses %u bones of a skeleton of %u", m.index, i, level.boneCount, bones);
    }
    for (uint32_t k = level.firstStreamLink; k < level.endStreamLink; ++k) {
      const omModel2Link& link = model.links.Get()[k];
      if (link.materialSlot >= model.materialSlotCount || link.index >= model.streamCount) {
        return Fail(m.reason, "model %u link %u: slot %u of %u, stream %u of %u", m.index, k, link.materialSlot,
                    model.materialSlotCount, link.index, model.streamCount);
      }
    }
    // The same link record is read differently here: index names a simulation piece, where in the
    // stream range it names a stream.
    for (uint32_t k = level.firstSimLink; k < level.endSimLink; ++k) {
      const omModel2Link& link = model.links.Get()[k];
      if (link.materialSlot >= model.materialSlotCount || link.index >= model.simPieceCount) {
        return Fail(m.reason, "model %u link %u: slot %u of %u, simulation piece %u of %u", m.index, k,
                    link.materialSlot, model.materialSlotCount, link.index, model.simPieceCount);
      }
    }
  }
  for (uint32_t i = 0; i < model.streamCount; ++i) {
    if (!CheckStream(m, model.streams.Get()[i], i)) return false;
  }
  for (uint32_t i = 0; i < model.simPieceCount; ++i) {
    if (!CheckSimPiece(m, model.simPieces.Get()[i], i)) return false;
  }
  // Shape bones are held to the range of one byte, 0 to 255.
  for (uint32_t i = 0; i < model.capsuleCount; ++i) {
    if (model.capsules.Get()[i].bone > 255) {
      return Fail(m.reason, "model %u capsule %u is on bone %u", m.index, i, model.capsules.Get()[i].bone);
    }
  }
  for (uint32_t i = 0; i < model.sphereCount; ++i) {
    if (model.spheres.Get()[i].bone > 255) {
      return Fail(m.reason, "model %u sphere %u is on bone %u", m.index, i, model.spheres.Get()[i].bone);
    }
  }
  const uint32_t blends = model.BlendEntryCount();
  for (uint32_t i = 0; i < blends; ++i) {
    const omModel2BlendEntry& e = model.blendEntries.Get()[i];
    // Entries are sorted by how many bones they blend. With blendCounts of 5 and 3, entries 0 to 4
    // use two bones, 5 to 7 use three, and the rest use four. Bones beyond the used ones are not
    // checked.
    const uint32_t used = i < model.blendCounts[0]                                    ? 2
                          : i < uint32_t{model.blendCounts[0]} + model.blendCounts[1] ? 3
                                                                                      : 4;
    for (uint32_t b = 0; b < used; ++b) {
      if (e.bones[b] >= model.paletteBoneCount) {
        return Fail(m.reason, "model %u blend entry %u names bone %u of a palette of %u", m.index, i, e.bones[b],
                    model.paletteBoneCount);
      }
    }
  }
  return true;
}

}  // namespace

// The hashes are the first thing in the block, four bytes per name. There is no bounds check here
// or in the two accessors below: they expect a block ReadNameBlock accepted and numbers below its
// counts.
uint32_t NameBlock::Hash(uint32_t name) const { return Read32(bytes + 4ull * name); }

uint32_t NameBlock::ElementCount(uint32_t declaration) const { return Read16(bytes + declarationOffsets[declaration]); }

// An element is four bytes: a 16-bit name number, a usage byte and a format byte. They start after
// the declaration's 16-bit element count, hence the + 2.
void NameBlock::Element(uint32_t declaration, uint32_t e, uint16_t* name, uint8_t* usage, uint8_t* format) const {
  const uint8_t* p = bytes + declarationOffsets[declaration] + 2 + 4ull * e;
  *name = Read16(p);
  *usage = p[2];
  *format = p[3];
}

bool ReadNameBlock(const uint8_t* bytes, uint32_t size, uint32_t nameCount, uint32_t declarationCount, NameBlock* out,
                   oStringA* reason) {
  *out = NameBlock();
  // The block is referred to, not copied, so these bytes must stay in memory as long as the
  // NameBlock is used. After a failure the result may be partly filled.
  out->bytes = bytes;
  out->size = size;
  uint64_t c = 4ull * nameCount;
  // Besides guarding the hashes this limits nameCount to a quarter of the block's size, so the
  // reserve below cannot be driven to a huge allocation by a bad count.
  if (c > size) return Fail(reason, "%u name hashes run past the name block's %u bytes", nameCount, size);
  out->nameOffsets.reserve(nameCount);
  for (uint32_t i = 0; i < nameCount; ++i) {
    // The search stops at the end of the block. When the cursor is already there the search is
    // skipped and the name counts as unterminated. An empty name is allowed and takes one byte.
    const void* end = c < size ? std::memchr(bytes + c, 0, size - c) : nullptr;
    if (end == nullptr) return Fail(reason, "name %u has no terminator inside the name block", i);
    out->nameOffsets.push_back(static_cast<uint32_t>(c));
    c = static_cast<uint64_t>(static_cast<const uint8_t*>(end) - bytes) + 1;
  }
  // Two names "ab" and "c" after 8 bytes of hashes start at 8 and 11 and end at 13, so the first
  // declaration is at 14.
  c = AlignUp(c, 2);
  for (uint32_t d = 0; d < declarationCount; ++d) {
    if (!Inside(c, 2, size)) return Fail(reason, "declaration %u runs past the name block", d);
    const uint32_t n = Read16(bytes + c);
    // The element count is checked together with the bytes it asks for, before any element is
    // read.
    if (n > 255 || !Inside(c + 2, 4ull * n, size)) {
      return Fail(reason, "declaration %u: %u elements run past the name block", d, n);
    }
    out->declarationOffsets.push_back(static_cast<uint32_t>(c));
    uint32_t stride = 0;
    for (uint32_t e = 0; e < n; ++e) {
      const uint8_t* p = bytes + c + 2 + 4ull * e;
      const uint16_t name = Read16(p);
      uint32_t input = 0;
      o3dComponentType type = o3dComponent_Unknown;
      if (name >= nameCount)
        return Fail(reason, "declaration %u element %u names name %u of %u", d, e, name, nameCount);
      // Only the yes or no matters here: the code must be one a vertex element can have. The two
      // outputs are not used.
      if (!o3dVertexElementFormat(p[3], &input, &type)) {
        return Fail(reason, "declaration %u element %u has format code %u", d, e, p[3]);
      }
      // The stride is the plain sum of the element sizes, with no padding: elements of 12 and 4
      // bytes give 16.
      stride += o3dFormatBytesPerBlock(p[3]);
    }
    // Kept in step with declarationOffsets, so one declaration number indexes both. CheckStream
    // and CheckSimPiece multiply this stride by the vertex count.
    out->declarationStrides.push_back(stride);
    c += 2 + 4ull * n;
  }
  return true;
}

// Two bytes per name and four per declaration, rounded up to 16: five names and two declarations
// need 18 bytes, so 32.
uint32_t TableBytes(uint32_t nameCount, uint32_t declarationCount) {
  return static_cast<uint32_t>(AlignUp((uint64_t{nameCount} + 2ull * declarationCount) * 2, 16));
}

bool LayOutBody(omModel2SetHeader* header, const NameBlock& names, uint8_t* body, uint64_t bodyBytes,
                oStringA* reason) {
  // The part records (32 bytes) and then the model records (116 bytes) open the body. The tables
  // of the first model follow directly after them.
  const uint64_t fixed = 32ull * header->partCount + 116ull * header->modelCount;
  if (fixed > bodyBytes) {
    return Fail(reason, "%u parts and %u models need %llu bytes of the body's %llu", header->partCount,
                header->modelCount, static_cast<unsigned long long>(fixed), static_cast<unsigned long long>(bodyBytes));
  }
  if (header->partCount != 0) {
    ResourceArena* arena = ResourceArena::Get();
    const uint32_t* table = header->partStreams.Get();
    // The stream table is outside the body, one 32-bit word per part, and must lie wholly in the
    // resource arena. This is settled before the header is changed.
    if (table == nullptr || arena == nullptr || !arena->Contains(table, 4ull * header->partCount)) {
      return Fail(reason, "the part stream table of %u parts is missing", header->partCount);
    }
  }
  header->parts = header->partCount != 0 ? reinterpret_cast<omModel2Part*>(body) : nullptr;
  header->models =
      header->modelCount != 0 ? reinterpret_cast<omModel2Model*>(body + 32ull * header->partCount) : nullptr;
  for (uint32_t p = 0; p < header->partCount; ++p) {
    omModel2Part& part = header->parts.Get()[p];
    // Loading fills the pointers; the file's words there mean nothing.
    part.cpu = nullptr;
    part.indexBuffer = nullptr;
    part.vertexBuffer = nullptr;
    const bool odd = (part.indexBytes & 1) != 0;
    // An odd count cannot be whole 16-bit indices. The sum is made in 64 bits so that the three
    // sizes together must fit in 32.
    if (odd || uint64_t{part.cpuBytes} + part.indexBytes + part.vertexBytes > 0xFFFFFFFFull) {
      // UndoLayout would be wrong at this point: the skeleton and physics words of the models are
      // still raw file values, and it would follow them as pointers. Clearing the two tables is
      // enough, as nothing has been laid out.
      header->parts = nullptr;
      header->models = nullptr;
      return odd ? Fail(reason, "part %u has %u index bytes", p, part.indexBytes)
                 : Fail(reason, "part %u holds more than 4 GiB", p);
    }
  }
  // Only the skeleton and physics words say anything in the file: they are
  // taken as flags and cleared, so that a failed layout leaves no word that
  // is not a pointer (models after the failing one keep null).
  std::vector<uint8_t> present(header->modelCount);
  // Goes through all the models before the first is laid out, because a failure in any of them
  // makes UndoLayout visit every record.
  for (uint32_t i = 0; i < header->modelCount; ++i) {
    omModel2Model* model = header->Model(i);
    // Bit 0 stands for a skeleton and bit 1 for a physics description, so 3 means both.
    present[i] = static_cast<uint8_t>((model->skeleton.IsNull() ? 0 : 1) | (model->physics.IsNull() ? 0 : 2));
    model->skeleton = nullptr;
    model->physics = nullptr;
    model->set = nullptr;
  }
  uint64_t cursor = fixed;
  for (uint32_t i = 0; i < header->modelCount; ++i) {
    omModel2Model* model = header->Model(i);
    ModelLayout m{model, i, header, &names, reason, (present[i] & 1) != 0, (present[i] & 2) != 0};
    // The cursor carries over, so each model starts where the one before it ended. CheckModel is
    // reached only when the layout succeeded and the pointers are set.
    if (!LayOutModel(m, body, bodyBytes, &cursor) || !CheckModel(m)) {
      UndoLayout(header);
      return false;
    }
  }
  return true;
}

// Releases the physics hulls of every model, then detaches the tables from the header. It needs
// the skeleton and physics fields to be null or valid, which LayOutBody ensures before its first
// call.
void UndoLayout(omModel2SetHeader* header) {
  for (uint32_t i = 0; i < header->modelCount; ++i) {
    omModel2Model* model = header->Model(i);
    if (model == nullptr) break;
    omModelSkeleton* skeleton = model->skeleton.Get();
    omModelPhysicsDescription* own = model->physics.Get();
    omModelPhysicsDescription* carried = skeleton != nullptr ? skeleton->Physics() : nullptr;
    if (carried != nullptr) carried->ReleaseHulls();
    // A description shared with the skeleton was released on the line above; the comparison
    // prevents a second release.
    if (own != nullptr && own != carried) own->ReleaseHulls();
  }
  header->parts = nullptr;
  header->models = nullptr;
}

// Checks the contents of one loaded part for all models, since streams and pieces of several
// models can use the same part. It needs a set that LayOutBody accepted and the part's cpu pointer
// filled in; the array spans themselves are not checked again.
bool CheckPart(const omModel2SetHeader* header, uint32_t part, oStringA* reason) {
  const omModel2Part* p = header->Part(part);
  if (p == nullptr) return Fail(reason, "part %u of %u", part, header->partCount);
  const uint8_t* cpu = p->cpu.Get();
  const uint64_t size = p->cpuBytes;
  for (uint32_t mi = 0; mi < header->modelCount; ++mi) {
    const omModel2Model& model = *header->Model(mi);
    const omModelSkeleton* skeleton = model.skeleton.Get();
    // Without a skeleton there are no flag channels, so only draw groups with visibility -1 pass.
    const uint32_t flagChannels = skeleton != nullptr ? skeleton->FlagChannelCount() : 0;
    for (uint32_t si = 0; si < model.streamCount; ++si) {
      const omModel2Stream& s = model.streams.Get()[si];
      if (s.Part() != p) continue;
      // Draw groups: rising ends inside the stream, visible through a flag
      // channel of the skeleton or always.
      const uint64_t limit = GroupLimit(s);
      uint32_t previous = 0;
      for (uint32_t g = 0; g < s.drawGroupCount; ++g) {
        // Copied out because the offset was checked for range but not for alignment. The other
        // records below are read the same way.
        omModel2DrawGroup group;
        std::memcpy(&group, cpu + s.drawGroupOffset + 8ull * g, 8);
        // Ends may repeat, which makes an empty group. With a limit of 12, ends of 4, 4, 12 pass
        // and 4, 3 fails. The last group need not reach the limit.
        if (group.end < previous || group.end > limit) {
          return Fail(reason, "model %u stream %u draw group %u ends at %u (after %u, at most %llu)", mi, si, g,
                      group.end, previous, static_cast<unsigned long long>(limit));
        }
        if (group.visibility < -1 ||
            (group.visibility >= 0 && static_cast<uint32_t>(group.visibility) >= flagChannels)) {
          return Fail(reason, "model %u stream %u draw group %u is shown by flag channel %d of %u", mi, si, g,
                      group.visibility, flagChannels);
        }
        previous = group.end;
      }
      // The table's span is known to fit from CheckStream; here each word must name a bone of the
      // same palette.
      if (s.remapOffset >= 0) {
        for (uint32_t b = 0; b < model.paletteBoneCount; ++b) {
          if (Read32(cpu + s.remapOffset + 4ull * b) >= model.paletteBoneCount) {
            return Fail(reason, "model %u stream %u remaps palette bone %u beyond %u", mi, si, b,
                        model.paletteBoneCount);
          }
        }
      }
      // Vertex ranges: rising ends inside the stream; morph tables and their
      // delta streams inside the CPU block.
      int64_t start = 0;
      const bool colour = (s.flags & kModel2Colour) != 0;
      for (uint32_t r = 0; r < s.vertexRangeCount; ++r) {
        omModel2VertexRange range;
        std::memcpy(&range, cpu + s.vertexRangeOffset + 16ull * r, 16);
        // The start is never negative, so a negative end fails the first test and the cast in the
        // second sees only valid values.
        if (range.endVertex < start || static_cast<uint64_t>(range.endVertex) > s.vertexCount) {
          return Fail(reason, "model %u stream %u vertex range %u ends at %d (after %lld, at most %u)", mi, si, r,
                      range.endVertex, static_cast<long long>(start), s.vertexCount);
        }
        const uint64_t count = static_cast<uint64_t>(range.endVertex - start);
        // Moved on before the skip below, so that a range without morphs still counts. Ends of 10
        // and 25 give ranges of 10 and 15 vertices.
        start = range.endVertex;
        if (range.morphSet == -1 || range.targetCount == 0) continue;
        // This offset is stored in the CPU block itself, so the layout checks could not see it and
        // its span is bounded here.
        if (range.targetTableOffset < 0 ||
            !Inside(static_cast<uint64_t>(range.targetTableOffset), 8ull * range.targetCount, size)) {
          return Fail(reason, "model %u stream %u vertex range %u: morph table at %d runs past the CPU block", mi, si,
                      r, range.targetTableOffset);
        }
        for (uint32_t t = 0; t < range.targetCount; ++t) {
          omModel2MorphTarget target;
          std::memcpy(&target, cpu + range.targetTableOffset + 8ull * t, 8);
          // The delta stream has to cover exactly the vertices of this range, hence count rather
          // than the stream's whole vertexCount.
          if (target.deltaOffset < 0 ||
              !model2_morph::StreamInside(cpu, size, static_cast<uint32_t>(target.deltaOffset), count, colour)) {
            return Fail(reason,
                        "model %u stream %u vertex range %u morph target %u: deltas at %d run past the CPU block", mi,
                        si, r, t, target.deltaOffset);
          }
        }
      }
    }
    for (uint32_t pi = 0; pi < model.simPieceCount; ++pi) {
      const omModel2SimPiece& s = model.simPieces.Get()[pi];
      if (s.Part() != p) continue;
      const uint32_t particles = s.ParticleCount();
      for (uint32_t v = 0; v < s.vertexCount; ++v) {
        omModel2SimVertex vertex;
        std::memcpy(&vertex, cpu + s.vertexRecordOffset + 16ull * v, 16);
        // A vertex refers to four particles: its own and three for its frame. One bad number among
        // them fails the part.
        if (vertex.particle >= particles || vertex.frame[0] >= particles || vertex.frame[1] >= particles ||
            vertex.frame[2] >= particles) {
          return Fail(reason, "model %u simulation piece %u vertex %u names a particle beyond %u", mi, pi, v,
                      particles);
        }
      }
      // The links of both sets lie one after the other in a single array, so one loop covers them.
      const uint64_t links = uint64_t{s.totalLinks[0]} + s.totalLinks[1];
      for (uint64_t l = 0; l < links; ++l) {
        omModel2SimLink link;
        std::memcpy(&link, cpu + s.linkOffset + 12 * l, 12);
        if (link.a >= particles || link.b >= particles) {
          return Fail(reason, "model %u simulation piece %u link %llu joins %u and %u of %u particles", mi, pi,
                      static_cast<unsigned long long>(l), link.a, link.b, particles);
        }
      }
      // Tension links are a separate array of 8-byte records, but both their ends are particle
      // numbers under the same limit.
      for (uint32_t l = 0; l < s.tensionLinkCount; ++l) {
        omModel2TensionLink link;
        std::memcpy(&link, cpu + s.tensionLinkOffset + 8ull * l, 8);
        if (link.a >= particles || link.b >= particles) {
          return Fail(reason, "model %u simulation piece %u tension link %u joins %u and %u of %u particles", mi, pi, l,
                      link.a, link.b, particles);
        }
      }
    }
  }
  return true;
}

}  // namespace model2_fixup
