#include "engine/particles/particle_effect.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

namespace {

uint16_t TableWord(const ParticleEffectHeader* h, uint32_t blockOffset) {
  uint16_t value;
  std::memcpy(&value, h->offsetTable + blockOffset, sizeof value);
  return value;
}

// One walk over the block in the fix-up's order. The checking walk writes
// nothing; the writing walk repeats it on the checked block and writes every
// slot. Every field a walk reads is read before the same walk writes it, so
// both walks see the same values.
class FixUpWalk {
 public:
  FixUpWalk(ParticleEffectHeader* h, uint8_t* block, uint64_t size, bool write)
      : h_(h), b_(block), size_(size), write_(write) {}

  const char* Reason() const { return reason_; }

  bool Run();

 private:
  bool Fail(const char* reason) {
    reason_ = reason;
    return false;
  }

  // Reserves bytes at the cursor; the start in at.
  bool Take(uint64_t bytes, uint64_t* at, const char* what) {
    if (bytes > size_ || cursor_ > size_ - bytes) return Fail(what);
    *at = cursor_;
    cursor_ += bytes;
    return true;
  }

  template <class T>
  T* At(uint64_t offset) const {
    return reinterpret_cast<T*>(b_ + offset);
  }

  // True when a NUL follows at in the block as the fix-up leaves it: its
  // first 64 bytes become the header's offset table.
  bool NulFrom(uint64_t at) const {
    if (at < 64) {
      if (std::memchr(h_->offsetTable + at, 0, 64 - at) != nullptr) return true;
      at = 64;
    }
    return at < size_ && std::memchr(b_ + at, 0, size_ - at) != nullptr;
  }

  // Relocates a stored offset; a name must end with a NUL inside the block.
  template <class T>
  bool Relocate(Ptr32<T>* slot, bool isName, const char* what) {
    const uint32_t stored = slot->Offset();
    if (stored == 0) return true;
    const int64_t target = int64_t{stored} + h_->relocationAdjustment;
    if (target < 0 || static_cast<uint64_t>(target) >= size_) return Fail(what);
    if (isName && !NulFrom(static_cast<uint64_t>(target))) return Fail(what);
    if (write_) *slot = reinterpret_cast<T*>(b_ + target);
    return true;
  }

  template <class T, class U>
  void Set(Ptr32<T>* slot, U* pointer) {
    if (write_) *slot = reinterpret_cast<T*>(pointer);
  }

  bool Emitters();
  bool Batches();
  bool Materials();
  bool Events();
  bool PlanesAndAffectors();
  bool Outlines();

  ParticleEffectHeader* h_;
  uint8_t* b_;
  uint64_t size_;
  bool write_;
  uint64_t cursor_ = 0;
  uint64_t emitters_ = 0;
  uint64_t materials_ = 0;
  uint64_t batches_ = 0;
  uint64_t batchTotal_ = 0;
  const char* reason_ = "";
};

bool FixUpWalk::Run() {
  using namespace ParticleOffsetTable;
  if (size_ < 64) return Fail("block smaller than its offset table");
  for (uint32_t at :
       {kFirstEmitter, kFirstBatch, kFirstMaterial, kFrameTable, kColourKeyTable, kFirstPlane, kFirstAffector}) {
    if (TableWord(h_, at) > size_) return Fail("offset table entry beyond the block");
  }
  if (write_) {
    h_->block = b_;
    std::memcpy(b_, h_->offsetTable, 64);
  }
  if (!Relocate(&h_->reserved08, false, "header offset outside the block") ||
      !Relocate(&h_->secondMaterialName, true, "effect material name outside the block") ||
      !Relocate(&h_->thirdMaterialName, true, "effect material name outside the block") ||
      !Relocate(&h_->firstMaterialName, true, "effect material name outside the block")) {
    return false;
  }
  cursor_ = 64;
  if (!Take(uint64_t{72} * h_->emitterCount, &emitters_, "emitter records beyond the block")) return false;
  Set(&h_->emitters, b_ + emitters_);
  return Emitters() && Batches() && Materials() && Events() && PlanesAndAffectors() && Outlines();
}

bool FixUpWalk::Emitters() {
  uint64_t batchTotal = 0;
  for (uint32_t i = 0; i < h_->emitterCount; ++i) {
    auto* e = At<EmitterDesc>(emitters_ + 72u * i);
    if (e->keyCount == 0) return Fail("emitter without keys");
    if (e->keyStride < sizeof(EmitterKey)) return Fail("emitter key stride too small");
    batchTotal += e->batchCount;
    if (batchTotal > kMaxParticleBatches) return Fail("more than 32 batches");
    uint64_t keys;
    if (!Take(uint64_t{e->keyCount} * e->keyStride, &keys, "emitter keys beyond the block")) return false;
    Set(&e->header, h_);
    Set(&e->keys, b_ + keys);
    if (!Relocate(&e->name, true, "emitter name outside the block")) return false;
  }
  for (uint32_t i = 0; i < h_->emitterCount; ++i) {
    auto* e = At<EmitterDesc>(emitters_ + 72u * i);
    uint64_t batches;
    if (!Take(uint64_t{24} * e->batchCount, &batches, "batch records beyond the block")) return false;
    if (i == 0) batches_ = batches;
    Set(&e->batches, b_ + batches);
  }
  batchTotal_ = batchTotal;
  return true;
}

bool FixUpWalk::Batches() {
  // The batch records lie one after another in emitter order.
  uint64_t batch = batches_;
  for (uint32_t i = 0; i < h_->emitterCount; ++i) {
    auto* e = At<EmitterDesc>(emitters_ + 72u * i);
    for (uint32_t k = 0; k < e->batchCount; ++k, batch += 24) {
      auto* d = At<ParticleBatchDesc>(batch);
      if (d->speedKeyCount == 0) return Fail("batch without start speed keys");
      if (d->speedKeyStride < sizeof(SpeedKey)) return Fail("start speed key stride too small");
      if (d->material.Offset() >= h_->materialCount) return Fail("batch material index out of range");
      uint64_t curve;
      if (!Take(uint64_t{d->speedKeyCount} * d->speedKeyStride, &curve, "start speed keys beyond the block")) {
        return false;
      }
      Set(&d->speedCurve, b_ + curve);
      Set(&d->emitter, e);
      if (!Relocate(&d->reserved10, false, "batch offset outside the block")) return false;
    }
  }
  return true;
}

bool FixUpWalk::Materials() {
  if (!Take(uint64_t{168} * h_->materialCount, &materials_, "material records beyond the block")) return false;
  Set(&h_->materials, b_ + materials_);
  uint64_t frameTotal = 0;
  uint64_t keyTotal = 0;
  for (uint32_t k = 0; k < h_->materialCount; ++k) {
    const auto* m = At<ParticleMaterialDesc>(materials_ + 168u * k);
    frameTotal += m->frameCount;
    keyTotal += m->colourKeyCount;
  }
  for (uint32_t k = 0; k < h_->materialCount; ++k) {
    auto* m = At<ParticleMaterialDesc>(materials_ + 168u * k);
    if (m->colourKeyCount == 0) return Fail("material without colour keys");
    if (m->colourKeyStride < sizeof(ColourKey)) return Fail("colour key stride too small");
    if (uint64_t{m->firstFrame} + m->frameCount > frameTotal) return Fail("material frames beyond the frame table");
    if (uint64_t{m->firstKey} + m->colourKeyCount > keyTotal) return Fail("material keys beyond the colour key table");
    if (!Relocate(&m->reserved08, false, "material offset outside the block") ||
        !Relocate(&m->modelName, true, "model name outside the block") ||
        !Relocate(&m->eventChildName, true, "child effect name outside the block") ||
        !Relocate(&m->impactChildName, true, "child effect name outside the block") ||
        !Relocate(&m->attachedChildName, true, "child effect name outside the block")) {
      return false;
    }
    if (write_) {
      m->index = static_cast<uint16_t>(k);
      m->eventChild = 0;
      m->impactChild = 0;
      m->attachedChild = 0;
    }
  }
  // The tables the instances and render jobs index must be the ones laid
  // out here.
  if (frameTotal != 0 && TableWord(h_, ParticleOffsetTable::kFrameTable) != cursor_) {
    return Fail("frame table not where the frames lie");
  }
  for (uint32_t k = 0; k < h_->materialCount; ++k) {
    auto* m = At<ParticleMaterialDesc>(materials_ + 168u * k);
    uint64_t frames;
    if (!Take(uint64_t{32} * m->frameCount, &frames, "frames beyond the block")) return false;
    Set(&m->frames, b_ + frames);
    for (uint32_t f = 0; f < m->frameCount; ++f) {
      if (!Relocate(&At<ParticleFrame>(frames + 32u * f)->reserved00, false, "frame offset outside the block")) {
        return false;
      }
    }
  }
  if (keyTotal != 0 && TableWord(h_, ParticleOffsetTable::kColourKeyTable) != cursor_) {
    return Fail("colour key table not where the colour keys lie");
  }
  for (uint32_t k = 0; k < h_->materialCount; ++k) {
    auto* m = At<ParticleMaterialDesc>(materials_ + 168u * k);
    uint64_t keys;
    if (!Take(uint64_t{m->colourKeyCount} * m->colourKeyStride, &keys, "colour keys beyond the block")) return false;
    Set(&m->colourKeys, b_ + keys);
  }
  return true;
}

bool FixUpWalk::Events() {
  for (uint32_t i = 0; i < h_->emitterCount; ++i) {
    auto* e = At<EmitterDesc>(emitters_ + 72u * i);
    if (e->eventCount == 0) continue;
    uint64_t events;
    if (!Take(uint64_t{8} * e->eventCount, &events, "events beyond the block")) return false;
    Set(&e->events, b_ + events);
    for (uint32_t k = 0; k < e->eventCount; ++k) {
      if (!Relocate(&At<EmitterEvent>(events + 8u * k)->name, true, "event name outside the block")) return false;
    }
  }
  return true;
}

bool FixUpWalk::PlanesAndAffectors() {
  const uint32_t planeCount = TableWord(h_, ParticleOffsetTable::kPlaneCount);
  uint64_t planes;
  if (!Take(uint64_t{32} * planeCount, &planes, "plane records beyond the block")) return false;
  if (planeCount != 0 && TableWord(h_, ParticleOffsetTable::kFirstPlane) != planes) {
    return Fail("plane table not where the planes lie");
  }
  for (uint32_t i = 0; i < planeCount; ++i) {
    auto* p = At<PlaneDesc>(planes + 32u * i);
    if (p->keyCount != 0 && p->keyStride < sizeof(PlaneKey)) return Fail("plane key stride too small");
    if (!Relocate(&p->reserved08, false, "plane offset outside the block")) return false;
    uint64_t keys;
    if (!Take(uint64_t{p->keyCount} * p->keyStride, &keys, "plane keys beyond the block")) return false;
    Set(&p->keys, b_ + keys);
  }
  const uint32_t affectorCount = TableWord(h_, ParticleOffsetTable::kAffectorCount);
  uint64_t affectors;
  if (!Take(uint64_t{40} * affectorCount, &affectors, "affector records beyond the block")) return false;
  if (affectorCount != 0 && TableWord(h_, ParticleOffsetTable::kFirstAffector) != affectors) {
    return Fail("affector table not where the affectors lie");
  }
  for (uint32_t i = 0; i < affectorCount; ++i) {
    auto* a = At<AffectorDesc>(affectors + 40u * i);
    if (a->keyCount != 0 && a->keyStride < sizeof(AffectorKey)) return Fail("affector key stride too small");
    if (!Relocate(&a->reserved08, false, "affector offset outside the block")) return false;
    uint64_t keys;
    if (!Take(uint64_t{a->keyCount} * a->keyStride, &keys, "affector keys beyond the block")) return false;
    Set(&a->keys, b_ + keys);
  }
  return true;
}

bool FixUpWalk::Outlines() {
  const uint32_t outlineCount = TableWord(h_, ParticleOffsetTable::kOutlineCount);
  const uint32_t vertexTotal = TableWord(h_, ParticleOffsetTable::kOutlineVertexTotal);
  const uint32_t triangleTotal = TableWord(h_, ParticleOffsetTable::kOutlineTriangleTotal);
  uint64_t outlines, vertices, triangles;
  if (!Take(uint64_t{16} * outlineCount, &outlines, "outline records beyond the block") ||
      !Take(uint64_t{8} * vertexTotal, &vertices, "outline vertices beyond the block") ||
      !Take(uint64_t{8} * triangleTotal, &triangles, "outline triangles beyond the block")) {
    return false;
  }
  uint64_t edges = cursor_;
  uint32_t polygons = 0;
  for (uint32_t i = 0; i < h_->emitterCount; ++i)
    polygons += At<EmitterDesc>(emitters_ + 72u * i)->shape == kPolygonShape;
  if (polygons > outlineCount) return Fail("more polygon emitters than outlines");
  uint32_t nextOutline = 0;
  uint64_t vertexUsed = 0, triangleUsed = 0;
  for (uint32_t i = 0; i < h_->emitterCount; ++i) {
    auto* e = At<EmitterDesc>(emitters_ + 72u * i);
    if (e->shape != kPolygonShape) continue;
    auto* o = At<ShapeOutline>(outlines + 16u * nextOutline++);
    if (vertexUsed + o->vertexCount > vertexTotal) return Fail("outline vertices beyond the vertex pool");
    if (triangleUsed + o->triangleCount > triangleTotal) return Fail("outline triangles beyond the triangle pool");
    const uint64_t vertexAt = vertices + 8 * vertexUsed;
    const uint64_t triangleAt = triangles + 8 * triangleUsed;
    if (uint64_t{8} * o->edgeCount > size_ || edges > size_ - uint64_t{8} * o->edgeCount) {
      return Fail("outline edges beyond the block");
    }
    for (uint32_t t = 0; t < o->triangleCount; ++t) {
      const auto* tri = At<OutlineTriangle>(triangleAt + 8u * t);
      for (uint16_t v : tri->v) {
        if (v >= o->vertexCount) return Fail("outline index beyond its vertices");
      }
    }
    for (uint32_t k = 0; k < o->edgeCount; ++k) {
      const auto* edge = At<OutlineEdge>(edges + 8u * k);
      for (uint16_t v : edge->v) {
        if (v >= o->vertexCount) return Fail("outline index beyond its vertices");
      }
    }
    Set(&e->outline, o);
    Set(&o->vertices, b_ + vertexAt);
    Set(&o->triangles, b_ + triangleAt);
    Set(&o->edges, b_ + edges);
    vertexUsed += o->vertexCount;
    triangleUsed += o->triangleCount;
    edges += uint64_t{8} * o->edgeCount;
  }
  // Last: each batch's stored material index becomes its material.
  for (uint64_t k = 0; k < batchTotal_; ++k) {
    auto* d = At<ParticleBatchDesc>(batches_ + 24 * k);
    Set(&d->material, b_ + materials_ + uint64_t{168} * d->material.Offset());
  }
  return true;
}

}  // namespace

bool FixUpParticleEffect(ParticleEffectHeader* header, uint8_t* block, uint64_t size, const char* name,
                         oStringA* message) {
  const char* shown = name != nullptr ? name : "";
  ResourceArena* arena = ResourceArena::Get();
  const char* reason = nullptr;
  if (header == nullptr || block == nullptr) {
    reason = "no data block";
  } else if (arena == nullptr || !arena->Contains(block, size == 0 ? 1 : size)) {
    reason = "data block outside the resource arena";
  } else if (!arena->Contains(header, sizeof *header)) {
    reason = "header outside the resource arena";
  } else {
    FixUpWalk check(header, block, size, false);
    if (!check.Run()) reason = check.Reason();
  }
  if (reason != nullptr) {
    if (message != nullptr) *message = oStringA::FromFormat("Particle '%s': %s", shown, reason);
    return false;
  }
  FixUpWalk write(header, block, size, true);
  write.Run();
  return true;
}
