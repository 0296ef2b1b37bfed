// TextMeshBuilder: the text mesh feature's builder of 3D text. Its
// initialisation makes what every text mesh shares: the three glyph vertex
// layouts (single-mesh glyph vertices, batched glyph vertices, instanced
// glyph records), the cube layout, the glyph quad index buffer (four
// vertices and six 16-bit indices a glyph, up to the glyph capacity), the
// unit cube's vertex and index buffers (instanced glyphs are drawn as
// instanced cubes), the font map (font name → two texts) and the kerning
// table. The text-mesh node draws with the three shared buffers.
//
// Threads: initialised on the thread that starts the feature; GPU objects
// released on another thread than the device's go through the device's
// deferred-release list. Bad input: the font table and the kerning
// description come from item data (see StringTripleMap, LetterKeyedMap); a
// glyph capacity above 16384 would overflow the 16-bit indices and is
// clamped to 16384 with a report. Building: a text is cut to the glyph
// capacity (in characters) and split at line feeds; items of one font
// (names compared without regard to case) and one instanced flag go into
// one batch; a batch whose glyphs exceed the capacity, and a label whose
// layout is not a number, gives no mesh.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "engine/graphics/letter_keyed_map.h"
#include "engine/graphics/string_triple_map.h"
#include "engine/graphics/text_glyphs.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/renderer/fragment_material.h"
#include "engine/streaming/memory_charge.h"

class oFragmentRenderManager;
class ResourceObject;
struct TextMeshItem;
class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;

struct TextMeshBuilderDescription {
  oFragmentRenderManager* renderer = nullptr;
  const StringTriple* fonts = nullptr;
  uint32_t fontCount = 0;
  uint32_t glyphCapacity = 0;
  const KerningDescription* kerning = nullptr;  // optional
};

class TextMeshBuilder {
 public:
  static constexpr uint32_t kMaxGlyphCapacity = 16384;
  static constexpr uint32_t kIndicesPerGlyph = 6;
  static constexpr uint32_t kVerticesPerGlyph = 4;
  static constexpr uint32_t kCubeVertexCount = 8;
  static constexpr uint32_t kCubeIndexCount = 36;
  static constexpr uint32_t kCubeTriangles = 12;
  // Strides of the four layouts.
  static constexpr int32_t kSingleStride = 20;
  static constexpr int32_t kBatchedStride = 24;
  static constexpr int32_t kInstancedStride = 40;
  static constexpr int32_t kCubeStride = 12;
  // The meshes' vertex buffers are written once, by the CPU, right after
  // they are made: dynamic with CPU write, so the discarding lock maps the
  // buffer itself instead of a staging copy that the unlock copies back.
  static constexpr uint16_t kMeshBufferUsage = 0x020;
  static const float kCubeVertices[kCubeVertexCount][3];
  static const uint16_t kCubeIndices[kCubeIndexCount];

  TextMeshBuilder() = default;
  // Releases the buffers, empties the kerning table, clears the charges.
  ~TextMeshBuilder();
  TextMeshBuilder(const TextMeshBuilder&) = delete;
  TextMeshBuilder& operator=(const TextMeshBuilder&) = delete;

  // Releases what a previous initialisation made and makes it all again.
  void Init(const TextMeshBuilderDescription& description);
  // The seven GPU objects, each released and cleared; the charges stay.
  void ReleaseBuffers();
  // The glyph quad index buffer for `capacity` glyphs (steps of Init).
  void CreateGlyphIndexBuffer(o3dDevice* device, uint32_t capacity);
  void CreateCubeBuffers(o3dDevice* device);

  // Building.
  static constexpr float kGlyphScale = 1.28f;
  // The item's style: glyph width and height = size x 1.28, spacing,
  // maximum width, alignment (the further layout value), and the flags
  // bit 1 (variant), bit 0 (second style byte) and bit 2 (reverse).
  static TextStyle MakeStyle(const TextMeshItem& item);
  // The material of a font: the first text of its font map entry in the
  // context; empty for a font the map does not know.
  FragmentMaterialHandle FontMaterial(const char* font, ResourceObject* context) const;
  // One label's mesh (straight or arc), a reference for the caller; null
  // for another kind, no glyphs, a failed buffer or invalid bounds.
  SingleTextMesh* BuildSingle(const TextMeshItem& item);
  // One batch of `count` labels of one font; `valid[i]` tells which
  // labels it holds.
  TextMeshBatch* BuildBatch(const TextMeshItem* items, uint32_t count, bool instanced, bool* valid);
  // The meshes of all the items, their slot words in `slots`; null when
  // nothing was built.
  TextMeshResult* Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots);

  oFragmentRenderManager* Renderer() const { return renderer_; }
  o3dDevice* Device() const;
  uint32_t GlyphCapacity() const { return glyphCapacity_; }
  o3dVertexDeclaration* SingleLayout() const { return singleLayout_; }
  o3dVertexDeclaration* BatchedLayout() const { return batchedLayout_; }
  o3dVertexDeclaration* InstancedLayout() const { return instancedLayout_; }
  o3dVertexDeclaration* CubeLayout() const { return cubeLayout_; }
  o3dIndexBuffer* GlyphIndexBuffer() const { return glyphIndices_; }
  o3dVertexBuffer* CubeVertexBuffer() const { return cubeVertices_; }
  o3dIndexBuffer* CubeIndexBuffer() const { return cubeIndices_; }
  const StringTripleMap& Fonts() const { return fonts_; }
  const LetterKeyedMap& KerningTable() const { return kerning_; }
  // The sum of the seven memory charges.
  uint64_t ChargedBytes() const;

 private:
  void ReleaseGlyphLayouts();
  MaterialInstance* InstanceOf(const FragmentMaterialHandle& material) const;
  // Lays the item out by its kind into `sink`.
  TextBounds Layout(const TextMeshItem& item, const std::vector<std::string>& lines, class GlyphSink* sink) const;

  oFragmentRenderManager* renderer_ = nullptr;
  uint32_t glyphCapacity_ = 0;
  o3dVertexDeclaration* singleLayout_ = nullptr;
  o3dVertexDeclaration* batchedLayout_ = nullptr;
  o3dVertexDeclaration* instancedLayout_ = nullptr;
  o3dVertexDeclaration* cubeLayout_ = nullptr;
  o3dIndexBuffer* glyphIndices_ = nullptr;
  o3dVertexBuffer* cubeVertices_ = nullptr;
  o3dIndexBuffer* cubeIndices_ = nullptr;
  MemoryCharge singleCharge_;
  MemoryCharge batchedCharge_;
  MemoryCharge instancedCharge_;
  MemoryCharge cubeLayoutCharge_;
  MemoryCharge glyphIndexCharge_;
  MemoryCharge cubeVertexCharge_;
  MemoryCharge cubeIndexCharge_;
  StringTripleMap fonts_;
  LetterKeyedMap kerning_;
};
