/*
 * Keeps one shared record per pair of vertex declaration and format key, and one per simulation
 * declaration, made on first request and kept until Clear. GetVertexFormat looks the pair up under
 * a lock and on a miss has Build derive the declarations and strides; a refused record is torn
 * down and not cached, so a later request tries again. Ids are the map size at insertion and so
 * run from 0 without gaps, which the skinning pass relies on when it builds sort keys from them.
 */
#include "engine/models/model2_vertex_format.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/models/arena_cells.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// Indexed by colour + 2 x tangents + 6 x half positions.
const Model2SkinnedSizes kSkinned[12] = {
    {24, 48, 20, 32, 8}, {24, 64, 20, 32, 12}, {24, 48, 20, 32, 8}, {28, 64, 24, 36, 12},
    {28, 48, 24, 36, 8}, {32, 64, 28, 40, 12}, {20, 48, 20, 32, 8}, {20, 64, 20, 32, 12},
    {20, 48, 20, 32, 8}, {24, 64, 24, 36, 12}, {24, 48, 24, 36, 8}, {28, 64, 28, 40, 12},
};

// Declarations can be keyed by address because a stored entry holds a reference, so the address
// cannot be reused while the entry lives. The atomic counts mirror the map sizes for readers that
// do not take the lock.
struct Caches {
  std::mutex lock;
  std::map<std::pair<o3dVertexDeclaration*, uint32_t>, omModel2_VertexFormat*> formats;
  std::map<o3dVertexDeclaration*, omModel2SimDeclaration*> simulation;
  std::atomic<uint32_t> formatCount{0};
  std::atomic<uint32_t> simCount{0};
};

// The object is not deleted, so it stays usable during static destruction; Clear empties its
// contents.
Caches& TheCaches() {
  static Caches* caches = new Caches();
  return *caches;
}

void ReleaseDeclaration(o3dVertexDeclaration* d) {
  if (d != nullptr) d->Release();
}

// The file declaration's elements, appended.
void AppendElements(std::vector<o3dVertexElement>* out, const o3dVertexDeclaration* d) {
  for (uint32_t i = 0; i < d->ElementCount(); ++i) {
    const o3dVertexDeclaration::Element& e = d->GetElement(i);
    out->push_back({e.format, e.semantic, e.semanticIndex});
  }
}

o3dVertexDeclaration* Declare(o3dDevice* device, const std::vector<o3dVertexElement>& elements, int32_t stride) {
  return device->GetVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()), 1, stride);
}

// Also takes half-built records: null declarations are passed over, and a cell of 0 means that no
// arena cell was made.
void ReleaseRecord(omModel2_VertexFormat* r) {
  ReleaseDeclaration(r->declaration);
  ReleaseDeclaration(r->mainDeclaration);
  ReleaseDeclaration(r->skinnedSource);
  ReleaseDeclaration(r->skinnedOutput);
  ReleaseDeclaration(r->skinnedOutputMotion);
  if (r->cell != 0) {
    auto slot = Ptr32<OutsideCell<omModel2_VertexFormat>>::FromOffset(r->cell);
    FreeArenaCell(&slot);
  }
  delete r;
}

// Fills a new record's declarations and sizes; false when the device
// refuses one of them.
bool Build(o3dDevice* device, omModel2_VertexFormat* r) {
  const uint32_t tangents = r->TangentCount();
  const bool half = r->HalfPositions();
  const uint32_t positionFormat = half ? o3dFormat_R16G16B16A16f_In16 : o3dFormat_R32G32B32f_In32;
  // In modes below 2 the position, normal and tangents are put in front of the file's own
  // elements. The other modes describe them in separate skinned declarations, and the main one
  // holds the file's elements alone.
  if (r->SkinMode() < 2) {
    std::vector<o3dVertexElement> e = {{positionFormat, "position", 0}, {o3dFormat_B8G8R8A8un_In32, "normal", 0}};
    for (uint32_t t = 0; t < tangents && t < 2; ++t) {
      e.push_back({o3dFormat_B8G8R8A8un_In32, "tangent", static_cast<uint8_t>(t)});
    }
    AppendElements(&e, r->declaration);
    r->mainDeclaration = Declare(device, e, -1);
  } else {
    const Model2SkinnedSizes& s = Model2SkinnedFormat(r->formatKey);
    r->sourceStride = s.source;
    r->temporarySize = s.temporary;
    r->outputStride = s.output;
    r->outputMotionStride = s.outputMotion;
    r->lastByte = s.lastByte;
    std::vector<o3dVertexElement> tail = {{o3dFormat_B8G8R8A8un_In32, "Normal", 0}};
    for (uint32_t t = 0; t < tangents && t < 2; ++t) {
      tail.push_back({o3dFormat_B8G8R8A8un_In32, "Tangent", static_cast<uint8_t>(t)});
    }
    if (r->HasColour()) tail.push_back({o3dFormat_R8G8B8A8un_In8, "Colour", 0});
    std::vector<o3dVertexElement> source = {{o3dFormat_R8G8B8A8u_In8, "BlendPalette", 0},
                                            {positionFormat, "Position", 0}};
    source.insert(source.end(), tail.begin(), tail.end());
    std::vector<o3dVertexElement> output = {{o3dFormat_R32G32B32f_In32, "Position", 0}};
    output.insert(output.end(), tail.begin(), tail.end());
    std::vector<o3dVertexElement> motion = {{o3dFormat_R32G32B32f_In32, "Motion", 0}};
    motion.insert(motion.end(), output.begin(), output.end());
    // The strides come from the table because they can exceed the elements: without tangents and
    // colour, position and normal take 16 bytes, yet the output stride is 20.
    r->skinnedSource = Declare(device, source, s.source);
    r->skinnedOutput = Declare(device, output, s.output);
    r->skinnedOutputMotion = Declare(device, motion, s.outputMotion);
    std::vector<o3dVertexElement> own;
    AppendElements(&own, r->declaration);
    r->mainDeclaration = Declare(device, own, -1);
    if (r->skinnedSource == nullptr || r->skinnedOutput == nullptr || r->skinnedOutputMotion == nullptr) return false;
  }
  // mainStride is a single byte, so a stride above 255 is refused before the cast could cut it.
  if (r->mainDeclaration == nullptr || r->mainDeclaration->Stride() > 255) return false;
  r->mainStride = static_cast<uint8_t>(r->mainDeclaration->Stride());
  if (r->SkinMode() < 2) r->lastByte = r->HasColour() ? 12 : 8;
  return true;
}

}  // namespace

// Picks the table row from the key's bits. Key 0x34 has colour 1, tangents 1 and half positions 1,
// so the index is 1 + 2 + 6 = 9.
const Model2SkinnedSizes& Model2SkinnedFormat(uint32_t formatKey) {
  const uint32_t c = (formatKey >> 4) & 1;
  uint32_t t = (formatKey >> 2) & 3;
  // The two-bit field can read 3, which would run into the next group of rows.
  if (t > 2) t = 2;
  const uint32_t h = (formatKey >> 5) & 1;
  return kSkinned[c + 2 * t + 6 * h];
}

namespace model2_formats {

omModel2_VertexFormat* GetVertexFormat(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t formatKey) {
  if (device == nullptr || declaration == nullptr) return nullptr;
  // Higher bits are dropped before the lookup, so keys 0x05 and 0x45 share a record.
  formatKey &= 0x3F;
  Caches& c = TheCaches();
  // Held through Build as well, so two threads asking for the same pair cannot both create it.
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.formats.find({declaration, formatKey});
  if (it != c.formats.end()) return it->second;
  auto* r = new omModel2_VertexFormat{};
  // The reference is taken before a step that can fail, because ReleaseRecord gives it back on the
  // failure path.
  declaration->AddRef();
  r->declaration = declaration;
  r->formatKey = formatKey;
  r->formatId = static_cast<uint32_t>(c.formats.size());
  Ptr32<OutsideCell<omModel2_VertexFormat>> cell = NewArenaCell(r);
  r->cell = cell.Offset();
  if (r->cell == 0 || !Build(device, r)) {
    ReleaseRecord(r);
    return nullptr;
  }
  c.formats.emplace(std::make_pair(declaration, formatKey), r);
  c.formatCount.store(static_cast<uint32_t>(c.formats.size()), std::memory_order_release);
  return r;
}

uint32_t VertexFormatCount() { return TheCaches().formatCount.load(std::memory_order_acquire); }

omModel2SimDeclaration* GetSimDeclaration(o3dVertexDeclaration* declaration) {
  if (declaration == nullptr) return nullptr;
  Caches& c = TheCaches();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.simulation.find(declaration);
  if (it != c.simulation.end()) return it->second;
  auto* e = new omModel2SimDeclaration{declaration, static_cast<uint32_t>(c.simulation.size()), 0};
  Ptr32<OutsideCell<omModel2SimDeclaration>> cell = NewArenaCell(e);
  if (cell.IsNull()) {
    delete e;
    return nullptr;
  }
  // Taken only once the cell exists, so the failure path above has no reference to return.
  declaration->AddRef();
  e->cell = cell.Offset();
  c.simulation.emplace(declaration, e);
  c.simCount.store(static_cast<uint32_t>(c.simulation.size()), std::memory_order_release);
  return e;
}

uint32_t SimDeclarationCount() { return TheCaches().simCount.load(std::memory_order_acquire); }

// Pointers handed out earlier dangle after this call, and ids start again from 0, so users must
// have let go of their records first.
void Clear() {
  Caches& c = TheCaches();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto& [key, record] : c.formats) ReleaseRecord(record);
  c.formats.clear();
  for (auto& [key, entry] : c.simulation) {
    ReleaseDeclaration(entry->declaration);
    auto slot = Ptr32<OutsideCell<omModel2SimDeclaration>>::FromOffset(entry->cell);
    FreeArenaCell(&slot);
    delete entry;
  }
  c.simulation.clear();
  c.formatCount.store(0, std::memory_order_release);
  c.simCount.store(0, std::memory_order_release);
}

}  // namespace model2_formats
