/*
 * Turns a captured frame into draw calls on the backend, building and caching the triangle meshes
 * it needs on the way. Display walks the frame's items in order, gathers neighbouring shapes into
 * runs and sends each item to the matching draw method. Those methods look a mesh up by key, build
 * it on a miss, then submit it with the placement matrices, so a change of position needs no new
 * mesh. Masks, blend modes and cached sprites are pushed and popped as stacks and counted, and the
 * counts must be back at zero when the display ends.
 */
#include "platform/uikit/sui_renderer2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/uikit/sui_glyphs.h"
#include "platform/uikit/sui_recorder.h"

namespace sui {

namespace {

// Mesh keys: definition serial, shape, fill (quads of images use shape
// 0xFFFFFF).
uint64_t ShapeKey(uint32_t serial, uint32_t shape, uint32_t fill) {
  // Serial 1, shape 2, fill 0 gives 0x0000010000020000. Shapes with several fills use 0xFFFF as
  // the fill, which keeps their joined mesh apart from single-fill ones.
  return (uint64_t{serial} << 40) | (uint64_t{shape & 0xFFFFFF} << 16) | (fill & 0xFFFF);
}
// Shared by images and cached sprites alike: the quad is the same for both, and the size comes
// from the matrix.
constexpr uint64_t kQuadKey = 0xFFFFFFFFFF000000ull;
// Text meshes: a marker in the top byte and a hash of the text and colour.
constexpr uint64_t kTextKeyMarker = 0xFEull << 56;

// The colour is part of the key because it is written into the vertices. The glyph scale is not,
// since it goes into the matrix, so one text at two scales shares a mesh. The hash is cut to 56
// bits to leave the top byte to the marker.
uint64_t TextKey(const std::u16string& text, uint32_t colour) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint32_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (char16_t c : text) mix(c);
  mix(colour);
  return kTextKeyMarker | (h & 0x00FFFFFFFFFFFFFFull);
}

bool Textured(uint32_t kind) { return kind >= kFillTexture; }

RectF PointBounds(const MovieData& d, const FillRecord& f) {
  // Starts inside out so that the first point sets all four sides; a fill without points returns
  // it in that state.
  RectF r{1e30f, 1e30f, -1e30f, -1e30f};
  for (uint32_t i = 0; i < f.pointCount; ++i) {
    const PointRecord& p = d.points[f.firstPoint + i];
    r.x1 = std::min(r.x1, p.x);
    r.y1 = std::min(r.y1, p.y);
    r.x2 = std::max(r.x2, p.x);
    r.y2 = std::max(r.y2, p.y);
  }
  return r;
}

// Shape space onto the unit square of the fill's bounds.
Matrix2x4 UnitMatrix(const RectF& r) {
  Matrix2x4 m;
  // A flat or inside-out extent counts as 1, which avoids dividing by zero. Bounds from 10 to 30
  // give a scale of 0.05 and an offset of -0.5, so 10 maps to 0 and 30 to 1.
  const float w = r.Width() > 0 ? r.Width() : 1.0f;
  const float h = r.Height() > 0 ? r.Height() : 1.0f;
  m.m[0][0] = 1.0f / w;
  m.m[0][3] = -r.x1 / w;
  m.m[1][1] = 1.0f / h;
  m.m[1][3] = -r.y1 / h;
  return m;
}

// All four corners are needed, because under rotation or skew any of them can become the
// outermost.
RectF TransformRect(const Matrix2x4& m, const RectF& r) {
  float xs[4], ys[4];
  m.Transform(r.x1, r.y1, &xs[0], &ys[0]);
  m.Transform(r.x2, r.y1, &xs[1], &ys[1]);
  m.Transform(r.x2, r.y2, &xs[2], &ys[2]);
  m.Transform(r.x1, r.y2, &xs[3], &ys[3]);
  return RectF{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
               *std::max_element(ys, ys + 4)};
}

// Shifting byte by byte fixes the order as B, G, R, A on every host: 0xFF102030 is stored as 30 20
// 10 FF.
void PutColour(uint8_t* at, uint32_t argb) {
  at[0] = static_cast<uint8_t>(argb);
  at[1] = static_cast<uint8_t>(argb >> 8);
  at[2] = static_cast<uint8_t>(argb >> 16);
  at[3] = static_cast<uint8_t>(argb >> 24);
}

// Writes the vertices of a list of points in a format (16-bit integer or
// float positions); `colourOf` gives the colour of a vertex; the factors
// carry the batch index in their top byte.
template <typename ColourOf>
void WriteVertices(uint8_t* out, const VertexFormat* format, const PointRecord* points, uint32_t count,
                   const Matrix2x4& uv, ColourOf colourOf, uint8_t batch = 0) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* v = out + i * format->stride;
    if (format->Has(kElementPosition16)) {
      // The cast would drop fractions and cannot hold larger values, so callers choose this format
      // only after Whole has accepted the points. The position is written at offset 0, as every
      // layout starts with it.
      const int16_t xy[2] = {static_cast<int16_t>(points[i].x), static_cast<int16_t>(points[i].y)};
      std::memcpy(v, xy, sizeof(xy));
    } else {
      const float xy[2] = {points[i].x, points[i].y};
      std::memcpy(v, xy, sizeof(xy));
    }
    if (format->Has(kElementColour)) PutColour(v + format->Offset(kElementColour), colourOf(i));
    if (format->Has(kElementFactors)) {
      const uint8_t factors[4] = {255, 0, 0, batch};
      std::memcpy(v + format->Offset(kElementFactors), factors, 4);
    }
    if (format->Has(kElementUV)) {
      float t[2];
      uv.Transform(points[i].x, points[i].y, &t[0], &t[1]);
      std::memcpy(v + format->Offset(kElementUV), t, sizeof(t));
    }
  }
}

// The triangles of a fill: rectangles as two triangles, polygons as a fan.
void Geometry(const MovieData& d, const FillRecord& fill, std::vector<PointRecord>* points,
              std::vector<uint16_t>* indices) {
  points->clear();
  indices->clear();
  if (fill.geometry == 0) {
    if (fill.pointCount < 2) return;
    const PointRecord& a = d.points[fill.firstPoint];
    const PointRecord& b = d.points[fill.firstPoint + 1];
    *points = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    *indices = {0, 1, 2, 0, 2, 3};
    return;
  }
  // Indices are 16 bits: a polygon of more points than they can name draws
  // nothing.
  if (fill.pointCount > 65536) return;
  points->assign(d.points.begin() + fill.firstPoint, d.points.begin() + fill.firstPoint + fill.pointCount);
  // Each triangle joins the first point to one edge: five points give 0 1 2, 0 2 3 and 0 3 4.
  // Fewer than three points leave the index list empty, which callers take as nothing to draw.
  for (uint32_t i = 1; i + 1 < fill.pointCount; ++i) {
    indices->insert(indices->end(), {0, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1)});
  }
}

// Whole numbers inside the 16-bit range draw with 16-bit positions.
bool Whole(const MovieData& d, const FillRecord& fill) {
  for (uint32_t i = 0; i < fill.pointCount; ++i) {
    const PointRecord& p = d.points[fill.firstPoint + i];
    for (float v : {p.x, p.y}) {
      // Written as a negated range test so that NaN, which fails every ordered comparison, is
      // turned down as well.
      if (!(v >= -32768.0f && v <= 32767.0f) || v != std::floor(v)) return false;
    }
  }
  return true;
}

// The colour of a fill's vertex: a gradient's second colour on the
// right-hand half of its points.
uint32_t VertexColour(const FillRecord& fill, const RectF& bounds, float x) {
  // A point exactly in the middle keeps the first colour. With bounds from 0 to 100, x = 50 gets
  // the first and x = 100 the second.
  return x > (bounds.x1 + bounds.x2) / 2 && fill.colour2 != fill.colour ? fill.colour2 : fill.colour;
}

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

// A run of shape items of the frame from `at` drawing one shape (same
// index), and one of single-fill shapes of one untextured fill kind and
// solid colour.
size_t SameShapeRun(const CapturedFrame& frame, size_t at) {
  // Any other item kind ends the run, so no mask or blend change can fall inside it. The result is
  // at least 1 when the item at the start is a shape.
  size_t n = 0;
  while (at + n < frame.items.size() && frame.items[at + n].kind == DrawItem::Shape &&
         frame.items[at + n].index == frame.items[at].index) {
    ++n;
  }
  return n;
}

const FillRecord* SingleFill(const MovieData& d, const DrawItem& item) {
  if (item.kind != DrawItem::Shape || item.index < 0 || static_cast<size_t>(item.index) >= d.shapes.size()) {
    return nullptr;
  }
  const ShapeRecord& shape = d.shapes[static_cast<size_t>(item.index)];
  if (shape.fillCount != 1 || shape.firstFill >= d.fills.size()) return nullptr;
  return &d.fills[shape.firstFill];
}

size_t BatchRun(const CapturedFrame& frame, size_t at, size_t limit) {
  const MovieData& d = frame.def->Data();
  const FillRecord* first = SingleFill(d, frame.items[at]);
  if (first == nullptr || first->kind > kFillVColorEAlpha) return 1;
  size_t n = 1;
  while (n < limit && at + n < frame.items.size()) {
    const FillRecord* next = SingleFill(d, frame.items[at + n]);
    // A primitive has one solid colour, so solid shapes must agree on it; fills with vertex
    // colours carry them in the mesh and may differ.
    if (next == nullptr || next->kind != first->kind || (first->kind == kFillSolid && next->colour != first->colour)) {
      break;
    }
    ++n;
  }
  return n;
}

}  // namespace

Renderer2D::~Renderer2D() { SafeRelease(glyphPage_); }

bool Renderer2D::BeginFrame() { return hal_ != nullptr && hal_->BeginFrame(); }

void Renderer2D::EndFrame() {
  if (hal_ != nullptr) hal_->EndFrame();
}

// A stage of 800 by 600 in a viewport of 1920 by 1080 has ratios 2.4 and 1.8. Show-all takes 1.8,
// fills 1440 by 1080 and sits 240 from the left; no-border takes 2.4 and, when centred, loses 180
// at top and bottom. The default case keeps both ratios and stretches the picture.
Matrix2x4 Renderer2D::StageMatrix(const CapturedFrame& frame) {
  Matrix2x4 m;
  if (frame.width == 0 || frame.height == 0) return m;
  const float vw = static_cast<float>(frame.viewport.width), vh = static_cast<float>(frame.viewport.height);
  float sx = vw / static_cast<float>(frame.width), sy = vh / static_cast<float>(frame.height);
  switch (frame.scaleMode) {
    case kScaleNoScale:
      sx = sy = 1.0f;
      break;
    case kScaleShowAll:
      sx = sy = std::min(sx, sy);
      break;
    case kScaleNoBorder:
      sx = sy = std::max(sx, sy);
      break;
    default:
      break;
  }
  const float shownW = sx * static_cast<float>(frame.width), shownH = sy * static_cast<float>(frame.height);
  // Centred unless the alignment says otherwise; the offset is negative when the picture is larger
  // than the viewport.
  float dx = (vw - shownW) / 2, dy = (vh - shownH) / 2;
  if (frame.alignment == kAlignTopLeft) dx = dy = 0;
  if (frame.alignment == kAlignTopCenter) dy = 0;
  m.m[0][0] = sx;
  m.m[0][3] = dx;
  m.m[1][1] = sy;
  m.m[1][3] = dy;
  return m;
}

// On a hit the fill, format and matrix are ignored, so a key must stand for the same geometry each
// time. Null means there is nothing to draw: no triangles, or the cache could not supply the
// space.
MeshCacheItem* Renderer2D::Mesh(uint64_t key, const MovieData& data, const FillRecord& fill, const VertexFormat* format,
                                const Matrix2x4& textureMatrix) {
  MeshCache& cache = hal_->GetMeshCache();
  if (MeshCacheItem* found = cache.Find(key)) return found;
  std::vector<PointRecord> points;
  std::vector<uint16_t> indices;
  Geometry(data, fill, &points, &indices);
  if (indices.empty()) return nullptr;
  const uint32_t count = static_cast<uint32_t>(points.size());
  MeshCacheItem* item = nullptr;
  if (cache.AllocCacheItem(&item, format->stride * count, static_cast<uint32_t>(indices.size()), format) !=
          kMeshAllocSuccess ||
      item == nullptr) {
    return nullptr;
  }
  const RectF bounds = PointBounds(data, fill);
  WriteVertices(item->vertexData, format, points.data(), count, textureMatrix,
                [&](uint32_t i) { return VertexColour(fill, bounds, points[i].x); });
  std::memcpy(item->indexData, indices.data(), indices.size() * sizeof(uint16_t));
  item->format = format;
  // The data pointers are valid only while the buffers are locked, so both copies have to be
  // finished by here. The key is recorded last, when the mesh is complete.
  cache.UnlockBuffers();
  cache.Remember(key, item);
  ++meshesBuilt_;
  return item;
}

// False means the fill needs an image that is missing or has no texture, and the caller leaves
// that fill out. The texture is stored without a reference, as the primitive does not own it.
bool Renderer2D::FillOf(const CapturedFrame& frame, const FillRecord& fill, PrimitiveFill* out) {
  const MovieData& d = frame.def->Data();
  out->kind = fill.kind;
  out->solidColour = fill.colour;
  if (Textured(fill.kind)) {
    Image* image = fill.image != kNone ? frame.def->GetImage(fill.image) : nullptr;
    Texture* texture = image != nullptr ? image->GetTexture(hal_->GetTextureManager()) : nullptr;
    if (texture == nullptr) return false;
    out->textures[0] = texture;
    out->textureCount = 1;
    out->sampling[0] = fill.sampling;
    out->textureMatrices[0] = UnitMatrix(PointBounds(d, fill));
  }
  return true;
}

void Renderer2D::DrawShape(const CapturedFrame& frame, const DrawItem& item, const std::vector<HMatrix>& transforms) {
  const MovieData& d = frame.def->Data();
  if (item.index < 0 || static_cast<size_t>(item.index) >= d.shapes.size() || transforms.empty()) return;
  const ShapeRecord& shape = d.shapes[static_cast<size_t>(item.index)];
  if (shape.fillCount > 1) return DrawComplexShape(frame, item, transforms);
  for (uint32_t f = 0; f < shape.fillCount; ++f) {
    const size_t fillIndex = size_t{shape.firstFill} + f;
    if (fillIndex >= d.fills.size()) return;
    const FillRecord& fill = d.fills[fillIndex];
    Primitive primitive;
    if (!FillOf(frame, fill, &primitive.fill)) continue;
    // The vertex format and the texture matrix matter only when the mesh is
    // built; a cached mesh keeps its own.
    const uint64_t key = ShapeKey(frame.def->Serial(), static_cast<uint32_t>(item.index), f);
    MeshCacheItem* mesh = hal_->GetMeshCache().Find(key);
    if (mesh == nullptr) {
      const VertexFormat* format = VertexFormat::For(fill.kind, Whole(d, fill) ? 0 : 1, false);
      if (format == nullptr) continue;
      mesh = Mesh(key, d, fill, format, UnitMatrix(PointBounds(d, fill)));
      if (mesh == nullptr) continue;
    }
    // Copies of one shape draw as instances, at most ten to a batch.
    for (size_t at = 0; at < transforms.size(); at += 10) {
      PrimitiveBatch& batch = primitive.batches.emplace_back();
      batch.mesh = mesh;
      batch.matrices.assign(transforms.begin() + static_cast<std::ptrdiff_t>(at),
                            transforms.begin() + static_cast<std::ptrdiff_t>(std::min(transforms.size(), at + 10)));
      batch.count = static_cast<uint32_t>(batch.matrices.size());
      // The type follows the total, not this batch's share: 21 copies make batches of 10, 10 and
      // 1, and the last is still marked instanced.
      batch.type = transforms.size() > 1 ? kBatchInstanced : kBatchSingle;
    }
    hal_->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
  }
}

// Packs all fills into one mesh and records where each begins, then draws them in a single call.
// The item's index must already have been checked, as DrawShape does.
void Renderer2D::DrawComplexShape(const CapturedFrame& frame, const DrawItem& item,
                                  const std::vector<HMatrix>& transforms) {
  const MovieData& d = frame.def->Data();
  const ShapeRecord& shape = d.shapes[static_cast<size_t>(item.index)];
  // The sum is made in size_t, so a large first fill cannot wrap round 32 bits and pass the test.
  if (size_t{shape.firstFill} + shape.fillCount > d.fills.size()) return;
  MeshCache& cache = hal_->GetMeshCache();
  const uint64_t key = ShapeKey(frame.def->Serial(), static_cast<uint32_t>(item.index), 0xFFFF);
  MeshCacheItem* mesh = cache.Find(key);
  // The offsets are kept beside the cache because a mesh found by key carries only one format. An
  // evicted mesh is rebuilt below, and its layout with it.
  std::vector<ComplexFillRecord>& layout = complexLayouts_[key];
  if (mesh == nullptr) {
    // Every fill's vertices one after another in one mesh, in one position
    // type; each fill's indices count from its own first vertex.
    bool whole = true;
    // One fractional point in any fill puts the entire shape in float positions.
    for (uint32_t f = 0; f < shape.fillCount; ++f) whole = whole && Whole(d, d.fills[shape.firstFill + f]);
    std::vector<std::vector<PointRecord>> points(shape.fillCount);
    std::vector<std::vector<uint16_t>> indices(shape.fillCount);
    layout.assign(shape.fillCount, ComplexFillRecord{});
    uint32_t vertexBytes = 0, indexCount = 0;
    for (uint32_t f = 0; f < shape.fillCount; ++f) {
      const FillRecord& fill = d.fills[shape.firstFill + f];
      Geometry(d, fill, &points[f], &indices[f]);
      ComplexFillRecord& r = layout[f];
      r.format = VertexFormat::For(fill.kind, whole ? 0 : 1, false);
      if (r.format == nullptr) return;
      // Measured in bytes, since fills may differ in stride. A solid rectangle with 16-bit
      // positions takes 16 bytes and 6 indices, so the next fill starts at byte 16 and index 6.
      r.vertexByteOffset = vertexBytes;
      r.indexOffset = indexCount;
      r.vertexCount = static_cast<uint32_t>(points[f].size());
      r.indexCount = static_cast<uint32_t>(indices[f].size());
      vertexBytes += r.format->stride * r.vertexCount;
      indexCount += r.indexCount;
    }
    if (indexCount == 0 ||
        cache.AllocCacheItem(&mesh, vertexBytes, indexCount, layout[0].format) != kMeshAllocSuccess ||
        mesh == nullptr) {
      return;
    }
    for (uint32_t f = 0; f < shape.fillCount; ++f) {
      const FillRecord& fill = d.fills[shape.firstFill + f];
      const RectF bounds = PointBounds(d, fill);
      const ComplexFillRecord& r = layout[f];
      WriteVertices(mesh->vertexData + r.vertexByteOffset, r.format, points[f].data(), r.vertexCount,
                    UnitMatrix(bounds), [&](uint32_t i) { return VertexColour(fill, bounds, points[f][i].x); });
      std::memcpy(mesh->indexData + r.indexOffset, indices[f].data(), indices[f].size() * sizeof(uint16_t));
    }
    mesh->format = layout[0].format;
    cache.UnlockBuffers();
    cache.Remember(key, mesh);
    ++meshesBuilt_;
  }
  ComplexMesh complex;
  complex.mesh = mesh;
  for (uint32_t f = 0; f < shape.fillCount && f < layout.size(); ++f) {
    // Worked on as a copy, so the uncounted texture pointer set by FillOf is not left in the
    // stored layout after the draw.
    ComplexFillRecord record = layout[f];
    if (record.indexCount == 0 || !FillOf(frame, d.fills[shape.firstFill + f], &record.fill)) continue;
    complex.fills.push_back(record);
  }
  if (!complex.fills.empty()) hal_->DrawProcessedComplexMeshes(&complex, transforms);
}

// BatchRun has made sure that every item has a single fill, so the pointers from SingleFill are
// not null here. It also holds the run to ten, which fits the one-byte batch index.
void Renderer2D::DrawBatch(const CapturedFrame& frame, const DrawItem* items, const std::vector<HMatrix>& transforms) {
  const MovieData& d = frame.def->Data();
  const size_t n = transforms.size();
  uint64_t key = 0xFDull << 56;
  // The order of the shapes counts, because each vertex holds its shape's position in the batch.
  // The top byte is set again at the end, since mixing scrambles it.
  for (size_t i = 0; i < n; ++i) key = Mix(key, static_cast<uint64_t>(items[i].index));
  key = (0xFDull << 56) | (Mix(key, frame.def->Serial()) & 0x00FFFFFFFFFFFFFFull);
  const FillRecord& first = *SingleFill(d, items[0]);
  MeshCache& cache = hal_->GetMeshCache();
  MeshCacheItem* mesh = cache.Find(key);
  if (mesh == nullptr) {
    bool whole = true;
    for (size_t i = 0; i < n && whole; ++i) whole = Whole(d, *SingleFill(d, items[i]));
    const VertexFormat* format = VertexFormat::For(first.kind, whole ? 0 : 1, true);
    if (format == nullptr) return;
    // The shapes' triangles in one mesh, each vertex naming its shape's
    // entry in the batch.
    std::vector<std::vector<PointRecord>> points(n);
    std::vector<std::vector<uint16_t>> indices(n);
    uint32_t vertices = 0, indexCount = 0;
    for (size_t i = 0; i < n; ++i) {
      Geometry(d, *SingleFill(d, items[i]), &points[i], &indices[i]);
      vertices += static_cast<uint32_t>(points[i].size());
      indexCount += static_cast<uint32_t>(indices[i].size());
    }
    // Indices are shifted to count from the start of the joined mesh, so the total has to stay
    // within 16 bits.
    if (indexCount == 0 || vertices > 65535 ||
        cache.AllocCacheItem(&mesh, format->stride * vertices, indexCount, format) != kMeshAllocSuccess ||
        mesh == nullptr) {
      return;
    }
    uint32_t vertexAt = 0, indexAt = 0;
    for (size_t i = 0; i < n; ++i) {
      const FillRecord& fill = *SingleFill(d, items[i]);
      const RectF bounds = PointBounds(d, fill);
      WriteVertices(
          mesh->vertexData + size_t{vertexAt} * format->stride, format, points[i].data(),
          static_cast<uint32_t>(points[i].size()), UnitMatrix(bounds),
          [&](uint32_t v) { return VertexColour(fill, bounds, points[i][v].x); }, static_cast<uint8_t>(i));
      // After a first rectangle of 4 vertices, the second one's 0 1 2 0 2 3 becomes 4 5 6 4 6 7.
      for (uint16_t index : indices[i]) mesh->indexData[indexAt++] = static_cast<uint16_t>(index + vertexAt);
      vertexAt += static_cast<uint32_t>(points[i].size());
    }
    mesh->format = format;
    cache.UnlockBuffers();
    cache.Remember(key, mesh);
    ++meshesBuilt_;
  }
  Primitive primitive;
  if (!FillOf(frame, first, &primitive.fill)) return;
  PrimitiveBatch& batch = primitive.batches.emplace_back();
  batch.type = kBatchBatched;
  batch.mesh = mesh;
  batch.count = static_cast<uint32_t>(n);
  // In item order, so entry i places the vertices written with batch index i.
  batch.matrices = transforms;
  hal_->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
}

// A key passed in must name this same unit quad, since the mesh is built only when the key is not
// found.
void Renderer2D::DrawTexture(Texture* texture, const HMatrix& transform, uint32_t width, uint32_t height,
                             uint64_t key) {
  if (texture == nullptr || width == 0 || height == 0) return;
  const VertexFormat* format = VertexFormat::For(kFillTexture, 1, false);
  // One unit quad serves every image: its matrix scales it to the image.
  MovieData unitData;
  unitData.points = {{0, 0}, {1, 1}};
  FillRecord quad;
  quad.geometry = 0;
  quad.kind = kFillTexture;
  quad.pointCount = 2;
  MeshCacheItem* mesh = Mesh(key, unitData, quad, format, Matrix2x4());
  if (mesh == nullptr) return;
  Primitive primitive;
  primitive.fill.kind = kFillTexture;
  primitive.fill.textures[0] = texture;
  primitive.fill.textureCount = 1;
  primitive.fill.sampling[0] = 2;
  primitive.batches.resize(1);
  primitive.batches[0].mesh = mesh;
  HMatrix scaled = transform;
  Matrix2x4 size;
  size.m[0][0] = static_cast<float>(width);
  size.m[1][1] = static_cast<float>(height);
  // The size is applied before the placement: for a 64 by 32 image the corner (1, 1) first becomes
  // (64, 32).
  scaled.matrix = transform.matrix.Append(size);
  primitive.batches[0].matrices.push_back(scaled);
  hal_->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
}

void Renderer2D::DrawText(const DrawItem& item, const HMatrix& transform) {
  if (glyphPage_ == nullptr) {
    // Made on the first text drawn and kept until the destructor releases it.
    glyphPage_ = Image::FromPixels(kImageA8, kGlyphPageWidth, kGlyphPageHeight, GlyphPagePixels(), "glyphs");
  }
  Texture* page = glyphPage_->GetTexture(hal_->GetTextureManager());
  if (page == nullptr) return;
  const VertexFormat* format = VertexFormat::For(kFillUVTextureAlphaVColor, 1, false);
  MeshCache& cache = hal_->GetMeshCache();
  const uint64_t key = TextKey(item.text, item.textColour);
  MeshCacheItem* mesh = cache.Find(key);
  if (mesh == nullptr) {
    const std::vector<PlacedGlyph> glyphs = LayoutText(item.text, item.textColour);
    if (glyphs.empty()) return;
    const uint32_t count = static_cast<uint32_t>(glyphs.size());
    // Four vertices and six indices to a glyph, with 20 bytes a vertex: position 8, colour 4 and
    // coordinates 8.
    if (cache.AllocCacheItem(&mesh, format->stride * 4 * count, 6 * count, format) != kMeshAllocSuccess ||
        mesh == nullptr) {
      return;
    }
    std::vector<uint16_t> indices;
    indices.reserve(6 * size_t{count});
    for (uint32_t g = 0; g < count; ++g) {
      const PlacedGlyph& p = glyphs[g];
      const float w = kGlyphCellWidth, h = kGlyphCellHeight;
      const float u0 = static_cast<float>(p.cellX * kGlyphCellWidth) / kGlyphPageWidth;
      const float v0 = static_cast<float>(p.cellY * kGlyphCellHeight) / kGlyphPageHeight;
      const float du = w / kGlyphPageWidth, dv = h / kGlyphPageHeight;
      const float corners[4][4] = {{p.x, p.y, u0, v0},
                                   {p.x + w, p.y, u0 + du, v0},
                                   {p.x + w, p.y + h, u0 + du, v0 + dv},
                                   {p.x, p.y + h, u0, v0 + dv}};
      for (uint32_t v = 0; v < 4; ++v) {
        uint8_t* at = mesh->vertexData + (4 * g + v) * format->stride;
        std::memcpy(at, corners[v], 8);
        PutColour(at + format->Offset(kElementColour), p.colour);
        std::memcpy(at + format->Offset(kElementUV), corners[v] + 2, 8);
      }
      const uint16_t base = static_cast<uint16_t>(4 * g);
      indices.insert(indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                     static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
    }
    std::memcpy(mesh->indexData, indices.data(), indices.size() * sizeof(uint16_t));
    mesh->format = format;
    cache.UnlockBuffers();
    cache.Remember(key, mesh);
    ++meshesBuilt_;
  }
  Primitive primitive;
  primitive.fill.kind = kFillUVTextureAlphaVColor;
  primitive.fill.textures[0] = page;
  primitive.fill.textureCount = 1;
  primitive.batches.resize(1);
  primitive.batches[0].mesh = mesh;
  HMatrix scaled = transform;
  Matrix2x4 scale;
  // A scale of 0 counts as 1, so the text cannot shrink to nothing.
  scale.m[0][0] = scale.m[1][1] = static_cast<float>(std::max<uint32_t>(item.glyphScale, 1));
  scaled.matrix = transform.matrix.Append(scale);
  primitive.batches[0].matrices.push_back(scaled);
  hal_->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
}

void Renderer2D::DrawImage(Image* image, const HMatrix& transform, uint32_t width, uint32_t height) {
  if (image == nullptr) return;
  DrawTexture(image->GetTexture(hal_->GetTextureManager()), transform, width, height, kQuadKey);
}

void Renderer2D::GetRecord(float out[16]) const { std::memcpy(out, record_, sizeof(record_)); }
void Renderer2D::SetRecord(const float values[16]) { std::memcpy(record_, values, sizeof(record_)); }

void Renderer2D::Display(const CapturedFrame& frame) { Display(frame, frame.background); }

void Renderer2D::Display(const CapturedFrame& frame, uint32_t background) {
  if (hal_ == nullptr || frame.def == nullptr) return;
  const Matrix2x4 stage = StageMatrix(frame);
  BeginDisplayData data;
  data.backgroundColour = background;
  data.viewport = frame.viewport;
  data.viewRect = RectF{static_cast<float>(frame.viewport.left), static_cast<float>(frame.viewport.top),
                        static_cast<float>(frame.viewport.left + frame.viewport.width),
                        static_cast<float>(frame.viewport.top + frame.viewport.height)};
  hal_->beginDisplay(data);
  // Records stay in these lists after their pop and are dropped only here, at the start of the
  // next display.
  masks_.clear();
  blends_.clear();
  // Cached sprites: the target and where its picture goes, innermost last;
  // the origin shift moves drawing into the target.
  struct Cache {
    RenderTarget* target;
    RectF rect;
    Matrix2x4 shift;
  };
  std::vector<Cache> caches;
  Matrix2x4 shift;
  auto placed = [&](const DrawItem& drawn) {
    HMatrix transform = drawn.transform;
    // Read from the right: the item's own matrix, then the stage, then the shift into the current
    // target.
    transform.matrix = shift.Append(stage.Append(drawn.transform.matrix));
    return transform;
  };
  for (size_t at = 0; at < frame.items.size(); ++at) {
    const DrawItem& item = frame.items[at];
    const HMatrix transform = placed(item);
    switch (item.kind) {
      case DrawItem::Shape: {
        // Five or more copies of one shape draw as instances; runs of up to
        // ten single-fill shapes of one untextured fill as one batched mesh.
        const size_t same = SameShapeRun(frame, at);
        // Fewer than five equal shapes may still be batched, also with different neighbours: two
        // of one shape followed by six of another become one batch of eight if their fills agree.
        // A shape with several fills gets a run of 1.
        const size_t batched = same >= 5 ? 1 : BatchRun(frame, at, 10);
        const size_t n = same >= 5 ? same : batched;
        std::vector<HMatrix> transforms;
        for (size_t i = 0; i < n; ++i) transforms.push_back(placed(frame.items[at + i]));
        if (same >= 5 || n == 1) {
          DrawShape(frame, item, transforms);
        } else {
          DrawBatch(frame, &frame.items[at], transforms);
        }
        at += n - 1;
        break;
      }
      case DrawItem::Image:
        if (item.image != nullptr) {
          DrawImage(item.image, transform, item.image->GetSize().width, item.image->GetSize().height);
        }
        break;
      case DrawItem::Text:
        DrawText(item, transform);
        break;
      case DrawItem::BeginMask: {
        MaskPrimitive& mask = masks_.emplace_back();
        mask.clipped = item.clipped;
        mask.bounds = TransformRect(shift.Append(stage), item.bounds);
        hal_->PushMask_BeginSubmit(&mask);
        // Counted beside each push and pop so that the backend base can report in endDisplay what
        // is left over.
        hal_->NoteStacks(1, 0, 0);
        break;
      }
      case DrawItem::EndMaskSubmit:
        hal_->EndMaskSubmit();
        break;
      case DrawItem::PopMask:
        hal_->PopMask();
        hal_->NoteStacks(-1, 0, 0);
        break;
      case DrawItem::PushBlend: {
        BlendPrimitive& blend = blends_.emplace_back();
        blend.mode = item.blend;
        hal_->PushBlendMode(&blend);
        hal_->NoteStacks(0, 1, 0);
        break;
      }
      case DrawItem::PopBlend:
        hal_->PopBlendMode();
        hal_->NoteStacks(0, -1, 0);
        break;
      case DrawItem::BeginCache: {
        const RectF rect = TransformRect(shift.Append(stage), item.bounds);
        // Rounded up so that part of a pixel is not cut off, and never below 1: a width of 63.2
        // gives 64.
        const Size size{static_cast<uint32_t>(std::max(1.0f, std::ceil(rect.Width()))),
                        static_cast<uint32_t>(std::max(1.0f, std::ceil(rect.Height())))};
        RenderTarget* target = rect.IsEmpty() ? nullptr : hal_->CreateTempRenderTarget(size, false);
        // Stored even without a target, so that the matching EndCache takes off its own entry. The
        // sprite's items are then drawn straight into the current target.
        caches.push_back(Cache{target, rect, shift});
        if (target != nullptr) {
          hal_->PushRenderTarget(RectF{0, 0, static_cast<float>(size.width), static_cast<float>(size.height)}, target);
          hal_->NoteStacks(0, 0, 1);
          // The rectangle was measured with the current shift in it, so the new move comes after
          // that shift. With its corner at (100, 50), what was there lands at (0, 0).
          shift = Matrix2x4::Translation(-rect.x1, -rect.y1).Append(shift);
        }
        break;
      }
      case DrawItem::EndCache: {
        if (caches.empty()) break;
        const Cache cache = caches.back();
        caches.pop_back();
        if (cache.target == nullptr) break;
        // The target must be closed before its picture is drawn, so that the drawing goes to the
        // one outside.
        hal_->PopRenderTarget();
        hal_->NoteStacks(0, 0, -1);
        shift = cache.shift;
        // The sprite's picture where the sprite stands.
        HMatrix place;
        place.matrix = shift.Append(Matrix2x4::Translation(cache.rect.x1, cache.rect.y1));
        DrawTexture(cache.target->GetTexture(), place, cache.target->GetSize().width, cache.target->GetSize().height,
                    kQuadKey);
        // Released only after the draw, because the primitive holds the texture uncounted and the
        // target keeps it alive.
        cache.target->Release();
        break;
      }
    }
  }
  // Targets the frame left open are closed before the display ends.
  for (auto it = caches.rbegin(); it != caches.rend(); ++it) {
    if (it->target == nullptr) continue;
    hal_->PopRenderTarget();
    hal_->NoteStacks(0, 0, -1);
    it->target->Release();
  }
  hal_->endDisplay();
}

}  // namespace sui
