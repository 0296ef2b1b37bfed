/*
 * Turns a particle effect source into a header image and one block of bytes, and places such an
 * image in the resource arena for the fix-up. WriteParticleEffect works in two passes: the first
 * runs an offset over the source to give each record its place and refuses what is too large, the
 * second fills a zeroed block at those places. Both passes must walk the records in the same
 * order, since the second takes its offsets from the first. Names gather separately and are
 * appended behind the block last, which their stored offsets rely on.
 */
#include "tools/particlewriter/particle_writer.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

namespace {

// Fills pointer slots that have something to point at but whose target is not stored here. It is
// not an offset; a null slot, by contrast, says that there is nothing.
constexpr uint32_t kSlotMark = 0xA5A5A5A5u;

// Copies sizeof value bytes without a bounds check, so at must lie inside the sized block and T
// must be no larger than the stride the layout gives it, such as 72 for EmitterDesc or 24 for
// ParticleBatchDesc. A larger record would run into its neighbour.
template <class T>
void Put(std::vector<uint8_t>& b, uint64_t at, const T& value) {
  std::memcpy(b.data() + at, &value, sizeof value);
}

template <class T>
Ptr32<T> Mark() {
  return Ptr32<T>::FromOffset(kSlotMark);
}

// Keeps the low 16 bits only. The size check in WriteParticleEffect comes before the calls, so
// offsets and totals arrive here already within 65535.
void PutTableWord(ParticleEffectHeader* h, uint32_t at, uint64_t value) {
  const auto word = static_cast<uint16_t>(value);
  std::memcpy(h->offsetTable + at, &word, sizeof word);
}

// Collects the names into the string area; each name's stored offset.
class Strings {
 public:
  Strings(uint64_t start, int32_t adjustment) : start_(start), adjustment_(adjustment) {}
  template <class T>
  Ptr32<T> Add(const std::string& name) {
    // An empty name takes no bytes and is stored as null. Equal names are not merged; each call
    // appends its own copy.
    if (name.empty()) return Ptr32<T>();
    const uint64_t at = start_ + bytes_.size();
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.push_back(0);
    // The stored offset is the place in the block less the adjustment, in signed arithmetic so
    // that a negative adjustment raises it. With start 1000 and adjustment 64, "Main" is stored as
    // 936, and the next name, five bytes on, as 941.
    return Ptr32<T>::FromOffset(static_cast<uint32_t>(static_cast<int64_t>(at) - adjustment_));
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  uint64_t start_;
  int32_t adjustment_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Needs a running arena with room for both copies. The fix-up works on these copies, so the image
// stays as written and can be placed again. Both allocations are left in *placed whatever the
// result; nothing is freed here, even when the fix-up refuses.
bool PlaceParticleEffect(const ParticleEffectImage& image, const char* name, PlacedParticleEffect* placed,
                         oStringA* message) {
  ResourceArena* arena = ResourceArena::Get();
  placed->header = static_cast<ParticleEffectHeader*>(arena->Allocate(sizeof(ParticleEffectHeader), 16));
  placed->block = static_cast<uint8_t*>(arena->Allocate(image.block.size(), 64));
  std::memcpy(placed->header, image.header.data(), sizeof *placed->header);
  std::memcpy(placed->block, image.block.data(), image.block.size());
  return FixUpParticleEffect(placed->header, placed->block, image.block.size(), name, message);
}

// The smallest useful source: one emitter with one key and one batch, which draws on material 0,
// the only one. Both life entries get the same value.
ParticleEffectSource OneEmitterEffectSource(float rate, float life, bool burst) {
  ParticleEffectSource s;
  ParticleEmitterSource e;
  e.name = "Main";
  e.desc.spawns = 1;
  if (burst) {
    e.desc.emissionMode = 1;
    e.desc.cycleDuration = 0.0f;
  }
  EmitterKey k{};
  k.rate = rate;
  e.keys = {k};
  e.batches.push_back({{{0, 1, 1, 0}}, 0, 1.0f});
  s.emitters.push_back(e);
  ParticleMaterialSource m;
  ColourKey ck{};
  ck.size[0] = ck.size[1] = 1.0f;
  ck.colour[3] = 255;
  m.colourKeys = {ck};
  m.desc.life[0] = m.desc.life[1] = life;
  m.desc.spawns = 1;
  s.materials.push_back(m);
  return s;
}

// All refusals come before the image is touched, so on false *image is as it was. message may be
// null.
bool WriteParticleEffect(const ParticleEffectSource& source, ParticleEffectImage* image, std::string* message) {
  auto fail = [message](const char* reason) {
    if (message != nullptr) *message = reason;
    return false;
  };
  // These counts are stored in 16 bits: 65535 records pass, 65536 would wrap to 0.
  if (source.emitters.size() > 0xFFFF || source.materials.size() > 0xFFFF || source.planes.size() > 0xFFFF ||
      source.affectors.size() > 0xFFFF || source.outlines.size() > 0xFFFF) {
    return fail("too many records");
  }
  // Layout in the fix-up's order.
  uint64_t c = 64 + 72 * source.emitters.size();
  // c is the running offset. The block's first 64 bytes stay zero and the emitters follow at 72
  // bytes each, so with two emitters the first key lies at 64 + 144 = 208.
  std::vector<uint64_t> keyAt, batchAt, eventAt;
  uint64_t batchTotal = 0;
  for (const auto& e : source.emitters) {
    if (e.keys.size() > 0xFFFF || e.events.size() > 0xFFFF) return fail("too many emitter keys or events");
    keyAt.push_back(c);
    c += sizeof(EmitterKey) * e.keys.size();
  }
  // The batches of all emitters form one run, which the table describes by its start and total
  // alone.
  const uint64_t firstBatch = c;
  for (const auto& e : source.emitters) {
    batchAt.push_back(c);
    c += 24 * e.batches.size();
    batchTotal += e.batches.size();
  }
  // One entry per batch across all emitters, not per emitter; the second pass steps through it
  // with a single counter.
  std::vector<uint64_t> curveAt;
  for (const auto& e : source.emitters) {
    for (const auto& batch : e.batches) {
      if (batch.speedKeys.size() > 0xFFFF) return fail("too many start speed keys");
      curveAt.push_back(c);
      c += sizeof(SpeedKey) * batch.speedKeys.size();
    }
  }
  const uint64_t firstMaterial = c;
  c += 168 * source.materials.size();
  const uint64_t frameTable = c;
  std::vector<uint64_t> frameAt, colourAt;
  for (const auto& m : source.materials) {
    if (m.frames.size() > 0xFFFF || m.colourKeys.size() > 0xFFFF) return fail("too many frames or colour keys");
    frameAt.push_back(c);
    c += 32 * m.frames.size();
  }
  const uint64_t colourTable = c;
  for (const auto& m : source.materials) {
    colourAt.push_back(c);
    c += sizeof(ColourKey) * m.colourKeys.size();
  }
  // No table word is written for the start of the events, nor for the speed curves, plane keys,
  // affector keys or outlines. Their places follow from the order and the counts, so moving a
  // section here changes where they are found.
  for (const auto& e : source.emitters) {
    eventAt.push_back(c);
    c += 8 * e.events.size();
  }
  const uint64_t firstPlane = c;
  c += 32 * source.planes.size();
  std::vector<uint64_t> planeKeyAt, affectorKeyAt;
  for (const auto& p : source.planes) {
    planeKeyAt.push_back(c);
    c += sizeof(PlaneKey) * p.keys.size();
  }
  const uint64_t firstAffector = c;
  c += 40 * source.affectors.size();
  for (const auto& a : source.affectors) {
    affectorKeyAt.push_back(c);
    c += sizeof(AffectorKey) * a.keys.size();
  }
  const uint64_t firstOutline = c;
  uint64_t vertexTotal = 0, triangleTotal = 0, edgeTotal = 0;
  for (const auto& o : source.outlines) {
    // An outline record holds its three counts in one byte each.
    if (o.vertices.size() > 255 || o.triangles.size() > 255 || o.edges.size() > 255) {
      return fail("outline with more than 255 vertices, triangles or edges");
    }
    vertexTotal += o.vertices.size();
    triangleTotal += o.triangles.size();
    edgeTotal += o.edges.size();
  }
  c += 16 * source.outlines.size();
  // Each pool holds the entries of all outlines back to back. If the first outline has 4 vertices,
  // the second one's start at vertexPool + 32.
  const uint64_t vertexPool = c;
  c += 8 * vertexTotal;
  const uint64_t trianglePool = c;
  c += 8 * triangleTotal;
  const uint64_t edgePool = c;
  c += 8 * edgeTotal;
  // The table holds 16-bit offsets, so the records must end by 65535. Names are not counted, as
  // they start at c and are reached by 32-bit offsets.
  if (c > 0xFFFF || batchTotal > 0xFFFF || vertexTotal > 0xFFFF || triangleTotal > 0xFFFF) {
    return fail("block too large for its offset table");
  }

  const int32_t adjustment = source.header.relocationAdjustment;
  Strings strings(c, adjustment);
  std::vector<uint8_t>& b = image->block;
  // The size must be exactly c: the names were given offsets on the understanding that they begin
  // there.
  b.assign(c, 0);

  ParticleEffectHeader h = source.header;
  h.emitters = Mark<EmitterDesc>();
  h.materials = Mark<ParticleMaterialDesc>();
  h.block = Mark<uint8_t>();
  h.emitterCount = static_cast<uint16_t>(source.emitters.size());
  h.materialCount = static_cast<uint16_t>(source.materials.size());
  h.firstMaterialName = strings.Add<const char>(source.firstMaterial);
  h.secondMaterialName = strings.Add<const char>(source.secondMaterial);
  h.thirdMaterialName = strings.Add<const char>(source.thirdMaterial);
  using namespace ParticleOffsetTable;
  PutTableWord(&h, kFirstEmitter, 64);
  PutTableWord(&h, kBatchTotal, batchTotal);
  PutTableWord(&h, kFirstBatch, firstBatch);
  PutTableWord(&h, kFirstMaterial, firstMaterial);
  PutTableWord(&h, kFrameTable, frameTable);
  PutTableWord(&h, kColourKeyTable, colourTable);
  PutTableWord(&h, kPlaneCount, source.planes.size());
  PutTableWord(&h, kFirstPlane, firstPlane);
  PutTableWord(&h, kAffectorCount, source.affectors.size());
  PutTableWord(&h, kFirstAffector, firstAffector);
  PutTableWord(&h, kOutlineCount, source.outlines.size());
  PutTableWord(&h, kOutlineVertexTotal, vertexTotal);
  PutTableWord(&h, kOutlineTriangleTotal, triangleTotal);

  // Runs on across emitters, in step with curveAt, and so must not restart with each one.
  size_t curve = 0;
  for (size_t i = 0; i < source.emitters.size(); ++i) {
    const ParticleEmitterSource& s = source.emitters[i];
    // Starts from the caller's description; the counts, strides and pointer slots set below
    // replace whatever it held.
    EmitterDesc e = s.desc;
    e.keys = Mark<EmitterKey>();
    e.keyCount = static_cast<uint16_t>(s.keys.size());
    e.keyStride = sizeof(EmitterKey);
    e.batches = Mark<ParticleBatchDesc>();
    e.header = Mark<ParticleEffectHeader>();
    e.name = strings.Add<const char>(s.name);
    e.events = s.events.empty() ? Ptr32<EmitterEvent>() : Mark<EmitterEvent>();
    // Decided by the shape alone, not by whether the source has outlines.
    e.outline = e.shape == kPolygonShape ? Mark<ShapeOutline>() : Ptr32<ShapeOutline>();
    e.batchCount = static_cast<uint32_t>(s.batches.size());
    e.eventCount = static_cast<uint16_t>(s.events.size());
    Put(b, 64 + 72 * i, e);
    for (size_t k = 0; k < s.keys.size(); ++k) Put(b, keyAt[i] + sizeof(EmitterKey) * k, s.keys[k]);
    for (size_t k = 0; k < s.batches.size(); ++k) {
      const ParticleBatchSource& bs = s.batches[k];
      ParticleBatchDesc d{};
      d.speedCurve = Mark<SpeedKey>();
      d.speedKeyCount = static_cast<uint16_t>(bs.speedKeys.size());
      d.speedKeyStride = sizeof(SpeedKey);
      // Unlike the marked slots, this one carries information: the index of the batch's material,
      // not an offset.
      d.material = Ptr32<ParticleMaterialDesc>::FromOffset(bs.material);
      d.emitter = Mark<EmitterDesc>();
      d.shareWeight = bs.shareWeight;
      Put(b, batchAt[i] + 24 * k, d);
      for (size_t j = 0; j < bs.speedKeys.size(); ++j) Put(b, curveAt[curve] + sizeof(SpeedKey) * j, bs.speedKeys[j]);
      ++curve;
    }
    for (size_t k = 0; k < s.events.size(); ++k) {
      EmitterEvent ev{strings.Add<const char>(s.events[k].name), s.events[k].time};
      Put(b, eventAt[i] + 8 * k, ev);
    }
  }
  // Running totals over the materials before this one, matching the shared frame and colour key
  // runs. Materials with 3 and 2 frames get firstFrame 0 and 3, and the second one's frames start
  // 96 bytes into the frame table.
  uint32_t firstKey = 0, firstFrame = 0;
  for (size_t i = 0; i < source.materials.size(); ++i) {
    const ParticleMaterialSource& s = source.materials[i];
    ParticleMaterialDesc m = s.desc;
    m.colourKeys = Mark<ColourKey>();
    m.colourKeyCount = static_cast<uint16_t>(s.colourKeys.size());
    m.colourKeyStride = sizeof(ColourKey);
    m.modelName = strings.Add<const char>(s.modelName);
    m.frames = Mark<ParticleFrame>();
    m.eventChildName = strings.Add<const char>(s.eventChild);
    m.impactChildName = strings.Add<const char>(s.impactChild);
    m.attachedChildName = strings.Add<const char>(s.attachedChild);
    // Only the child names say which effects are meant; the links themselves are just marked.
    m.eventChild = m.impactChild = m.attachedChild = kSlotMark;
    m.firstKey = static_cast<uint16_t>(firstKey);
    m.firstFrame = static_cast<uint16_t>(firstFrame);
    m.frameCount = static_cast<uint16_t>(s.frames.size());
    m.index = 0xA5A5;
    firstKey += static_cast<uint32_t>(s.colourKeys.size());
    firstFrame += static_cast<uint32_t>(s.frames.size());
    Put(b, firstMaterial + 168 * i, m);
    for (size_t k = 0; k < s.frames.size(); ++k) Put(b, frameAt[i] + 32 * k, s.frames[k]);
    for (size_t k = 0; k < s.colourKeys.size(); ++k) Put(b, colourAt[i] + sizeof(ColourKey) * k, s.colourKeys[k]);
  }
  for (size_t i = 0; i < source.planes.size(); ++i) {
    PlaneDesc p = source.planes[i].desc;
    p.keys = source.planes[i].keys.empty() ? Ptr32<uint8_t>() : Mark<uint8_t>();
    p.keyCount = static_cast<uint16_t>(source.planes[i].keys.size());
    p.keyStride = sizeof(PlaneKey);
    Put(b, firstPlane + 32 * i, p);
    for (size_t k = 0; k < source.planes[i].keys.size(); ++k) {
      Put(b, planeKeyAt[i] + sizeof(PlaneKey) * k, source.planes[i].keys[k]);
    }
  }
  for (size_t i = 0; i < source.affectors.size(); ++i) {
    AffectorDesc a = source.affectors[i].desc;
    a.keys = source.affectors[i].keys.empty() ? Ptr32<uint8_t>() : Mark<uint8_t>();
    a.keyCount = static_cast<uint16_t>(source.affectors[i].keys.size());
    a.keyStride = sizeof(AffectorKey);
    Put(b, firstAffector + 40 * i, a);
    for (size_t k = 0; k < source.affectors[i].keys.size(); ++k) {
      Put(b, affectorKeyAt[i] + sizeof(AffectorKey) * k, source.affectors[i].keys[k]);
    }
  }
  // These cursors carry on from one outline to the next, as the pools do. Each Put below advances
  // its cursor by 8 and writes at the value it had before.
  uint64_t v = vertexPool, t = trianglePool, ed = edgePool;
  for (size_t i = 0; i < source.outlines.size(); ++i) {
    const ParticleOutlineSource& o = source.outlines[i];
    ShapeOutline rec{Mark<OutlineVertex>(),
                     Mark<OutlineTriangle>(),
                     Mark<OutlineEdge>(),
                     static_cast<uint8_t>(o.vertices.size()),
                     static_cast<uint8_t>(o.triangles.size()),
                     static_cast<uint8_t>(o.edges.size()),
                     0};
    Put(b, firstOutline + 16 * i, rec);
    for (const auto& x : o.vertices) Put(b, (v += 8) - 8, x);
    for (const auto& x : o.triangles) Put(b, (t += 8) - 8, x);
    for (const auto& x : o.edges) Put(b, (ed += 8) - 8, x);
  }
  // Has to follow the last Add, and nothing else may be appended to the block before it, or every
  // stored name offset would be wrong.
  b.insert(b.end(), strings.Bytes().begin(), strings.Bytes().end());
  image->header.resize(sizeof h);
  std::memcpy(image->header.data(), &h, sizeof h);
  return true;
}
