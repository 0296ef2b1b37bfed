/*
 * Keeps the glyph atlas and the list of loaded fonts. Loading a font checks its data, copies it
 * into the resource arena and rebuilds the atlas; unloading reverses this. The fixed layout packs
 * all glyphs at each rebuild, while the dynamic layout places them when text is laid out and
 * evicts the least recently used. Node trees describe the occupied rectangles, and glyph records
 * refer to nodes by id. Pixels are written inside a batch, into a CPU copy uploaded when the batch
 * ends or by drawing on the GPU. All of it shares one unsynchronised state object.
 */
#include "engine/ui/font/font_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ui/font/font_layout.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/text/string.h"

namespace omFont {

namespace {

constexpr float kDefaultTexel = 1.0f / 1024.0f;
// Byte of a channel inside a B8G8R8A8 texel: red, green, blue, alpha.
constexpr uint32_t kChannelByte[4] = {2, 1, 0, 3};
// Smallest cell the dynamic layout asks for; it also ends the quartering for glyphs with a tiny or
// zero cellSize.
constexpr uint32_t kMinimumCell = 4;
constexpr uint32_t kLockDiscard = 3;

// A rectangle of one atlas channel, either holding a glyph or split into children. The fixed
// layout uses three child slots, the dynamic one four.
struct AtlasNode {
  // The slot that points at this node, in its parent or in the roots; destroying the node clears
  // it.
  AtlasNode** owner = nullptr;
  uint32_t channel = 0;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  AtlasNode* child[4] = {};
  FontGlyph* glyph = nullptr;
  AtlasNode* previous = nullptr;
  AtlasNode* next = nullptr;
  // Needed because null links cannot tell a lone list member from a node outside the list.
  uint8_t inList = 0;
  // Index into nodeTable plus 1, so that 0 in a glyph can mean "not placed".
  uint32_t id = 0;
  // The last batch that placed or needed the glyph; nodes of the current batch are not evicted.
  uint32_t batch = 0;
};

// data is the arena copy made at load, which OnFontUnload frees, not the bytes the font was loaded
// from.
struct LoadedFont {
  FontRecord* record;
  FontDataHeader* data;
  FontLayout layout;
};

// Vertex of a glyph draw on the GPU: clip-space position and a colour.
struct GlyphVertex {
  // The member order and sizes must match the vertex elements declared in InitialiseFontSystem.
  float x, y;
  uint32_t colour;
};

// The defaults describe a stopped system. The fixed flag starts true so that layout calls made
// then do not try to place glyphs.
struct State {
  bool running = false;
  o3dDevice* device = nullptr;
  o3dxEffectSystem* effectSystem = nullptr;
  o3dTexture* texture = nullptr;
  uint32_t side = 0;
  float texel = kDefaultTexel;
  bool fixed = true, gpu = false, four = false;
  // One tree per channel in four-channel mode, all covering the same texels; otherwise only the
  // first is used.
  AtlasNode* roots[4] = {};
  AtlasNode* lruHead = nullptr;
  AtlasNode* lruTail = nullptr;
  // Outlives a shutdown, so a restart can rebuild the atlas for fonts still loaded.
  std::vector<LoadedFont> fonts;
  std::vector<AtlasNode*> nodeTable;  // by id - 1
  std::vector<uint32_t> freeIds;
  uint32_t batch = 0;
  uint32_t unplaced = 0;
  bool unplacedReported = false;
  // Set once pixels have reached the texture; GetAtlasTexture uses it to detect content that was
  // lost.
  bool written = false;
  std::string lastMessage;
  // The CPU atlas's bytes: a texture the CPU writes can only be written
  // whole, so glyph writes go here and each batch uploads the copy.
  std::vector<uint8_t> shadow;
  // The locked batch.
  uint32_t lockDepth = 0;
  // Used in GPU mode only, and holds a reference from BeginBatch until EndBatch.
  o3dSurface* surface = nullptr;
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  o3dSurface* previousTarget = nullptr;
  // GPU mode.
  o3dVertexDeclaration* glyphLayout = nullptr;
  o3dxEffect* glyphEffect = nullptr;
  o3dBlendState* channelBlends[4] = {};
};

State gState;
FontResourceType* gType = nullptr;
uint32_t gTypeCount = 0;

// The message is kept even when no log exists, so LastFontMessage still reports it.
void Say(const std::string& text) {
  gState.lastMessage = text;
  if (LogFile* log = LogFile::Instance()) log->Write(0, oStringA(("Font: " + text).c_str()));
}

// --- Nodes ------------------------------------------------------------------

AtlasNode* NewNode(AtlasNode** owner, uint32_t channel, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  // Freed ids are reused first, which keeps the table from growing with every eviction. A new id
  // is the table size after the push, so the first node gets 1. The 16-bit casts hold because the
  // side is at most 0x8000.
  auto* node = new AtlasNode();
  node->owner = owner;
  node->channel = channel;
  node->x = static_cast<uint16_t>(x);
  node->y = static_cast<uint16_t>(y);
  node->width = static_cast<uint16_t>(w);
  node->height = static_cast<uint16_t>(h);
  if (!gState.freeIds.empty()) {
    node->id = gState.freeIds.back();
    gState.freeIds.pop_back();
    gState.nodeTable[node->id - 1] = node;
  } else {
    gState.nodeTable.push_back(node);
    node->id = static_cast<uint32_t>(gState.nodeTable.size());
  }
  if (owner != nullptr) *owner = node;
  return node;
}

void Unlink(AtlasNode* node) {
  if (node->inList == 0) return;
  (node->previous != nullptr ? node->previous->next : gState.lruHead) = node->next;
  (node->next != nullptr ? node->next->previous : gState.lruTail) = node->previous;
  node->previous = node->next = nullptr;
  node->inList = 0;
}

void MakeMostRecent(AtlasNode* node) {
  // Unlinking first makes this work for nodes already in the list, including the head, and leaves
  // previous null for the new head.
  Unlink(node);
  node->next = gState.lruHead;
  if (gState.lruHead != nullptr) gState.lruHead->previous = node;
  gState.lruHead = node;
  if (gState.lruTail == nullptr) gState.lruTail = node;
  node->inList = 1;
}

// Destroys the children first, then drops every reference to the node: list links, the glyph's id,
// the owner's slot and the table entry. It writes to the glyph, so font data must still be alive
// when its nodes go.
void DestroyNode(AtlasNode* node) {
  if (node == nullptr) return;
  for (AtlasNode*& c : node->child) {
    DestroyNode(c);
    c = nullptr;
  }
  Unlink(node);
  if (node->glyph != nullptr) node->glyph->node = 0;
  if (node->owner != nullptr) *node->owner = nullptr;
  gState.nodeTable[node->id - 1] = nullptr;
  gState.freeIds.push_back(node->id);
  delete node;
}

// Gives null for an unplaced glyph, an id beyond the table or an emptied entry.
AtlasNode* NodeOf(const FontGlyph* glyph) {
  if (glyph == nullptr || glyph->node == 0 || glyph->node > gState.nodeTable.size()) return nullptr;
  return gState.nodeTable[glyph->node - 1];
}

void DestroyRoots() {
  for (AtlasNode*& root : gState.roots) DestroyNode(root);
  gState.lruHead = gState.lruTail = nullptr;
}

void CreateRoots() {
  const uint32_t count = gState.four ? 4 : 1;
  for (uint32_t c = 0; c < count; ++c) NewNode(&gState.roots[c], c, 0, 0, gState.side, gState.side);
}

// --- Writing glyphs ---------------------------------------------------------

void BeginBatch();
void EndBatch();

// Writes one byte per texel, the node's channel, so glyphs other trees keep in the same texels
// survive. Does nothing when no CPU batch is open or no texture exists; the glyph then has a place
// but no pixels.
void WriteGlyphCpu(const AtlasNode& node, const FontGlyph& glyph, uint32_t border) {
  if (gState.bits == nullptr) return;
  const uint32_t byte = kChannelByte[node.channel & 3];
  const uint32_t x0 = node.x + border, y0 = node.y + border;
  // A reused cell still holds the old glyph, and the runs below write only the texels they cover,
  // so the rectangle is zeroed first.
  for (uint32_t y = 0; y < glyph.height; ++y) {
    uint8_t* row = gState.bits + size_t{y0 + y} * gState.pitch + size_t{x0} * 4 + byte;
    for (uint32_t x = 0; x < glyph.width; ++x) row[4 * x] = 0;
  }
  const uint8_t* runs = glyph.runs.Get();
  if (runs == nullptr) return;
  // Each row is a count byte followed by that many triples of start, length and value. The bytes
  // 1, 2, 3, 255 mean one run that sets texels 2, 3 and 4 to 255. Rows begin at firstRow within
  // the glyph.
  for (uint32_t r = 0; r < glyph.rowCount; ++r) {
    const uint32_t count = *runs++;
    uint8_t* row = gState.bits + size_t{y0 + glyph.firstRow + r} * gState.pitch + byte;
    for (uint32_t k = 0; k < count; ++k, runs += 3) {
      const uint32_t start = x0 + runs[0];
      for (uint32_t x = 0; x < runs[1]; ++x) row[4 * (start + x)] = runs[2];
    }
  }
}

void WriteGlyphGpu(const AtlasNode& node, const FontGlyph& glyph, uint32_t border) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || gState.glyphEffect == nullptr || gState.glyphLayout == nullptr) return;
  const float side = static_cast<float>(gState.side);
  // Texels map to clip space with y turned over: with a side of 1024, x = 256 gives -0.5 and y =
  // 256 gives 0.5.
  auto clipX = [side](float x) { return 2.0f * x / side - 1.0f; };
  auto clipY = [side](float y) { return 1.0f - 2.0f * y / side; };
  const float x0 = static_cast<float>(node.x + border), y0 = static_cast<float>(node.y + border);
  gState.glyphEffect->SetTechnique(0);
  if (!gState.glyphEffect->Apply()) return;
  // The blend state's write mask confines both draws to the node's channel.
  context->SetBlendState(gState.channelBlends[node.channel & 3]);
  // A quad of value 0 over the glyph's rectangle clears what an earlier glyph left there.
  if (auto* v = static_cast<GlyphVertex*>(context->LockTransientVertices(0, gState.glyphLayout, 4))) {
    const float x1 = x0 + glyph.width, y1 = y0 + glyph.height;
    v[0] = {clipX(x0), clipY(y0), 0};
    v[1] = {clipX(x1), clipY(y0), 0};
    v[2] = {clipX(x0), clipY(y1), 0};
    v[3] = {clipX(x1), clipY(y1), 0};
    context->UnlockTransientVertices(0);
    context->DrawPrimitive(5, 2, 0);
  }
  uint32_t lines = 0;
  const uint8_t* runs = glyph.runs.Get();
  // A first pass counts the runs, because all line vertices are reserved in one lock. A row with 2
  // runs takes 1 + 3 x 2 = 7 bytes.
  for (uint32_t r = 0, at = 0; runs != nullptr && r < glyph.rowCount; ++r) {
    const uint32_t count = runs[at];
    lines += count;
    at += 1 + 3 * count;
  }
  // Also covers glyphs without run data, so the loop below can read runs without testing it.
  if (lines == 0) return;
  auto* v = static_cast<GlyphVertex*>(context->LockTransientVertices(0, gState.glyphLayout, 2 * lines));
  if (v == nullptr) return;
  for (uint32_t r = 0; r < glyph.rowCount; ++r) {
    const uint32_t count = *runs++;
    // Lines through the texel centres of their row.
    const float y = clipY(y0 + glyph.firstRow + r + 0.5f);
    for (uint32_t k = 0; k < count; ++k, runs += 3) {
      const uint32_t value = runs[2];
      // Repeats the value in all four bytes, 0x80 becoming 0x80808080, so whichever channel the
      // mask lets through receives it.
      const uint32_t colour = value * 0x01010101u;
      *v++ = {clipX(x0 + runs[0]), y, colour};
      *v++ = {clipX(x0 + runs[0] + runs[1]), y, colour};
    }
  }
  context->UnlockTransientVertices(0);
  context->DrawPrimitive(2, lines, 0);
  gState.written = true;
}

// Links node and glyph both ways, computes the glyph's texture coordinates and writes its pixels;
// call it inside a batch. The fixed layout insets by one texel: with side 1024, node x 10 and
// glyph width 20, left is 11/1024 and right is 31/1024.
void Take(AtlasNode* node, FontGlyph* glyph) {
  node->glyph = glyph;
  node->batch = gState.batch;
  glyph->node = node->id;
  const uint32_t b = gState.fixed ? 1 : 0;
  const float t = gState.texel;
  glyph->left = static_cast<float>(node->x + b) * t;
  glyph->top = static_cast<float>(node->y + b) * t;
  glyph->right = static_cast<float>(node->x + b + glyph->width) * t;
  glyph->bottom = static_cast<float>(node->y + b + glyph->height) * t;
  if (gState.gpu)
    WriteGlyphGpu(*node, *glyph, b);
  else
    WriteGlyphCpu(*node, *glyph, b);
}

// --- Packing ----------------------------------------------------------------

AtlasNode* PlaceFixed(AtlasNode* node, FontGlyph* glyph) {
  // One texel of border on each side keeps neighbouring glyphs apart.
  const uint32_t w = glyph->width + 2u, h = glyph->height + 2u;
  if (node == nullptr || node->glyph != nullptr || node->width < w || node->height < h) return nullptr;
  const bool leaf = node->child[0] == nullptr && node->child[1] == nullptr && node->child[2] == nullptr;
  if (leaf) {
    // Cuts the free rectangle in three: the glyph's cell, the strip to its right at the cell's
    // height, and the full width below. A 100 x 100 node given an 18 x 8 glyph yields 20 x 10, 80
    // x 10 and 100 x 90. Empty strips get no node.
    AtlasNode* taker = NewNode(&node->child[0], node->channel, node->x, node->y, w, h);
    if (node->width > w) NewNode(&node->child[1], node->channel, node->x + w, node->y, node->width - w, h);
    if (node->height > h) {
      NewNode(&node->child[2], node->channel, node->x, node->y + h, node->width, node->height - h);
    }
    Take(taker, glyph);
    return taker;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    if (AtlasNode* taker = PlaceFixed(node->child[i], glyph)) return taker;
  }
  return nullptr;
}

// Quarters square nodes until another halving would be smaller than the cell. With a side of 1024
// and a cell of 20 the glyph ends in a 32 x 32 node, since 16 is too small.
AtlasNode* PlaceDynamic(AtlasNode* node, FontGlyph* glyph, uint32_t cell) {
  if (node == nullptr || node->glyph != nullptr || node->width < cell || node->height < cell) return nullptr;
  const uint32_t half = node->width / 2u;
  const bool leaf =
      node->child[0] == nullptr && node->child[1] == nullptr && node->child[2] == nullptr && node->child[3] == nullptr;
  if (half < cell) {
    // The node has the right size but is split among smaller glyphs, so it cannot be taken whole.
    if (!leaf) return nullptr;
    Take(node, glyph);
    MakeMostRecent(node);
    return node;
  }
  // Quarters are made only when the search reaches them. Bit 0 of q selects the right half and bit
  // 1 the lower half.
  for (uint32_t q = 0; q < 4; ++q) {
    if (node->child[q] == nullptr) {
      NewNode(&node->child[q], node->channel, node->x + (q & 1) * half, node->y + (q >> 1) * half, half, half);
    }
    if (AtlasNode* taker = PlaceDynamic(node->child[q], glyph, cell)) return taker;
  }
  return nullptr;
}

// The least recently used node not placed in this batch (evicting one of
// the batch would take a glyph of the same text out again).
AtlasNode* EvictionCandidate() {
  for (AtlasNode* n = gState.lruTail; n != nullptr; n = n->previous) {
    if (n->batch != gState.batch) return n;
  }
  return nullptr;
}

// A root that holds a glyph itself only lets the glyph go; other nodes are
// destroyed.
void Evict(AtlasNode* node) {
  // Destroying a root would null its slot in the roots, and nothing could be placed in that
  // channel until the next rebuild.
  if (std::find(std::begin(gState.roots), std::end(gState.roots), node) == std::end(gState.roots)) {
    DestroyNode(node);
    return;
  }
  Unlink(node);
  if (node->glyph != nullptr) node->glyph->node = 0;
  node->glyph = nullptr;
}

// Tries each root, then in the dynamic layout evicts one node and tries again until the glyph fits
// or no candidate remains. The loop ends because each eviction takes a node out of the list.
bool PlaceOne(FontGlyph* glyph) {
  if (glyph->node != 0) return true;
  const uint32_t roots = gState.four ? 4 : 1;
  for (;;) {
    for (uint32_t c = 0; c < roots; ++c) {
      AtlasNode* placed = gState.fixed
                              ? PlaceFixed(gState.roots[c], glyph)
                              : PlaceDynamic(gState.roots[c], glyph, std::max<uint32_t>(glyph->cellSize, kMinimumCell));
      if (placed != nullptr) return true;
    }
    AtlasNode* victim = gState.fixed ? nullptr : EvictionCandidate();
    if (victim == nullptr) break;
    Evict(victim);
  }
  // Counts failed attempts, not distinct glyphs: a glyph that is tried again on the next layout
  // counts again.
  ++gState.unplaced;
  if (!gState.unplacedReported) {
    gState.unplacedReported = true;
    Say("a glyph of " + std::to_string(glyph->width) + " x " + std::to_string(glyph->height) +
        " texels finds no room in the " + std::to_string(gState.side) + " x " + std::to_string(gState.side) +
        " atlas and is not drawn (reported once)");
  }
  return false;
}

void BeginBatch() {
  // Batches nest; only the outermost pair opens and closes the target.
  if (gState.lockDepth++ != 0) return;
  if (gState.texture == nullptr) return;
  if (gState.gpu) {
    o3dDeviceContext* context = o3dDeviceContext::Current();
    gState.surface = gState.texture->GetSurface(0, 0);
    if (context == nullptr || gState.surface == nullptr) return;
    gState.previousTarget = context->GetRenderTarget(0);
    // The reference keeps the old target alive while the atlas is bound; EndBatch binds it again
    // and releases it.
    if (gState.previousTarget != nullptr) gState.previousTarget->AddRef();
    context->SetRenderTarget(0, gState.surface);
    context->SetDepthStencil(nullptr);
    return;
  }
  // Glyph writes go to the copy, so it must not be resized before EndBatch clears this pointer.
  gState.bits = gState.shadow.data();
  gState.pitch = gState.side * 4;
}

// Writes the CPU copy into the atlas texture.
void Upload() {
  if (gState.texture == nullptr || gState.shadow.empty()) return;
  o3dSurface* surface = gState.texture->GetSurface(0, 0);
  if (surface == nullptr) return;
  const o3dLockedRect rect = surface->Lock(nullptr, kLockDiscard);
  if (rect.bits != nullptr) {
    const size_t row = size_t{gState.side} * 4;
    // Copied row by row because the locked surface's pitch may be larger than side x 4.
    for (uint32_t y = 0; y < gState.side; ++y) {
      std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t{y} * rect.pitch, gState.shadow.data() + y * row, row);
    }
    surface->Unlock();
    gState.written = true;
  }
  surface->Release();
}

void EndBatch() {
  // A call without a matching BeginBatch is ignored, so the depth cannot wrap below 0.
  if (gState.lockDepth == 0 || --gState.lockDepth != 0) return;
  gState.bits = nullptr;
  gState.pitch = 0;
  // The whole atlas is uploaded once per batch, however many glyphs were placed in it.
  if (!gState.gpu) {
    Upload();
    return;
  }
  if (gState.surface == nullptr) return;
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->SetRenderTarget(0, gState.previousTarget);
  if (gState.previousTarget != nullptr) gState.previousTarget->Release();
  gState.previousTarget = nullptr;
  gState.surface->Release();
  gState.surface = nullptr;
}

void ClearAtlas() {
  if (gState.texture == nullptr) return;
  if (!gState.gpu) {
    std::fill(gState.shadow.begin(), gState.shadow.end(), uint8_t{0});
    // Inside an open batch the upload is left to EndBatch.
    if (gState.lockDepth == 0) Upload();
    return;
  }
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dSurface* surface = gState.texture->GetSurface(0, 0);
  if (context != nullptr && surface != nullptr) {
    o3dSurface* previous = context->GetRenderTarget(0);
    // Holds the previous target while the atlas is bound, then lets it go once it is bound again.
    if (previous != nullptr) previous->AddRef();
    context->SetRenderTarget(0, surface);
    context->Clear(1, 0, 1.0f, 0);
    context->SetRenderTarget(0, previous);
    if (previous != nullptr) previous->Release();
    gState.written = true;
  }
  if (surface != nullptr) surface->Release();
}

// Each pointer is nulled after its release, so calling this again does nothing.
void ReleaseGpuObjects() {
  if (gState.glyphEffect != nullptr) gState.glyphEffect->Release();
  gState.glyphEffect = nullptr;
  if (gState.glyphLayout != nullptr) gState.glyphLayout->Release();
  gState.glyphLayout = nullptr;
  for (o3dBlendState*& b : gState.channelBlends) {
    if (b != nullptr) b->Release();
    b = nullptr;
  }
}

// The result points into the font vector and is invalid once a font is added or removed.
LoadedFont* FindLoaded(const FontRecord* record) {
  for (LoadedFont& f : gState.fonts) {
    if (f.record == record) return &f;
  }
  return nullptr;
}

}  // namespace

// --- Start and stop ---------------------------------------------------------

bool InitialiseFontSystem(o3dDevice* device, o3dxEffectSystem* effectSystem, uint32_t fixedSide, uint32_t dynamicSide,
                          uint32_t flags) {
  // Starting a running system restarts it. Its fonts stay listed and are served by the new atlas.
  if (gState.running) ShutdownFontSystem();
  const bool fixed = (flags & kFixedLayout) != 0;
  gState.fixed = fixed;
  // GPU drawing and four channels apply to the dynamic layout only; the fixed flag overrides both.
  gState.gpu = (flags & kDrawOnGpu) != 0 && !fixed;
  gState.four = (flags & kFourChannels) != 0 && !fixed;
  // Doubling the side without four channels keeps the capacity equal: for 512, four channels of
  // 512 x 512 hold as many texels as one of 1024 x 1024.
  const uint32_t side = fixed ? fixedSide : gState.four ? dynamicSide : 2 * dynamicSide;
  // Rejected before any reference is taken, so there is nothing to release on this path.
  if (side == 0 || side > 0x8000) {
    Say("an atlas side of " + std::to_string(side) + " texels is out of range");
    return false;
  }
  gState.side = side;
  gState.texel = 1.0f / static_cast<float>(side);
  gState.device = device;
  if (device != nullptr) device->AddRef();
  gState.effectSystem = effectSystem;
  if (effectSystem != nullptr) effectSystem->AddRef();
  if (device != nullptr && (gState.gpu || ((flags & kFourChannels) != 0 && effectSystem != nullptr))) {
    const o3dVertexElement elements[] = {{o3dFormat_R32G32f_In32, "position", 0},
                                         {o3dFormat_B8G8R8A8un_In32, "colour", 0}};
    gState.glyphLayout = device->GetVertexDeclaration(elements, 2, 1, -1);
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage("DrawGlyphsToCache");
    if (image != nullptr && effectSystem != nullptr)
      gState.glyphEffect = effectSystem->GetEffect(image->bytes, image->size);
    // One and Zero replace the target's value without mixing, and the mask 1 << c limits the write
    // to channel c.
    for (uint32_t c = 0; c < 4; ++c) {
      o3dBlendDesc desc{};
      desc.srcBlend = o3dBlend_One;
      desc.destBlend = o3dBlend_Zero;
      desc.blendOp = 1;
      desc.srcBlendAlpha = o3dBlend_One;
      desc.destBlendAlpha = o3dBlend_Zero;
      desc.blendOpAlpha = 1;
      desc.writeMask[0] = static_cast<uint8_t>(1u << c);
      gState.channelBlends[c] = device->GetBlendState(desc);
    }
    if (gState.glyphEffect == nullptr) Say("the built-in effect \"DrawGlyphsToCache\" did not load");
  }
  if (device != nullptr) {
    gState.texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, side, side, 1,
                                           gState.gpu ? uint16_t{2} : uint16_t{kO3dTextureCpuWrite}, "FontAtlas");
    // Not fatal: the system still runs and packs glyphs, but no pixels are written and
    // GetAtlasTexture returns null.
    if (gState.texture == nullptr) Say("the glyph atlas texture could not be made");
    if (gState.texture != nullptr && !gState.gpu) gState.shadow.assign(size_t{side} * side * 4, 0);
  }
  // Must be set before RebuildAtlas below, which returns at once while the system is not running.
  gState.running = true;
  gState.unplaced = 0;
  gState.unplacedReported = false;
  ClearAtlas();
  CreateRoots();
  if (!gState.fonts.empty()) RebuildAtlas();
  return true;
}

void ShutdownFontSystem() {
  if (!gState.running) return;
  // Goes first, while the node table and the font data exist: it resets each placed glyph's id, so
  // fonts that stay loaded carry no stale ids into a restart.
  DestroyRoots();
  if (gState.texture != nullptr) gState.texture->Release();
  gState.texture = nullptr;
  ReleaseGpuObjects();
  ReleaseGlyphScratch();
  gState.shadow.clear();
  gState.shadow.shrink_to_fit();
  if (gState.effectSystem != nullptr) gState.effectSystem->Release();
  gState.effectSystem = nullptr;
  if (gState.device != nullptr) gState.device->Release();
  gState.device = nullptr;
  gState.nodeTable.clear();
  gState.nodeTable.shrink_to_fit();
  // Must be emptied together with the table, or NewNode would take an old id and index past the
  // table's end.
  gState.freeIds.clear();
  gState.running = false;
  gState.written = false;
  gState.side = 0;
  gState.texel = kDefaultTexel;
  gState.fixed = true;
  gState.gpu = gState.four = false;
}

bool FontSystemRunning() { return gState.running; }

o3dTexture* GetAtlasTexture() {
  // A texture that lost its resource after glyphs were written lost them.
  if (gState.texture != nullptr && gState.written && !gState.texture->HasResource()) {
    // Cleared before the rebuild and set again only by a successful write, so a texture that
    // cannot be written does not cause a rebuild on every call.
    gState.written = false;
    RebuildAtlas();
  }
  // Returned without adding a reference; the system stays the owner.
  return gState.texture;
}

uint32_t AtlasSide() { return gState.side; }
float TexelSize() { return gState.texel; }
bool IsFixedLayout() { return gState.fixed; }
bool IsGpuMode() { return gState.gpu; }
bool IsFourChannel() { return gState.four; }

uint32_t FontCount() { return static_cast<uint32_t>(gState.fonts.size()); }
// An index past the end gives null. Indices shift down when an earlier font is unloaded.
FontRecord* FontAt(uint32_t index) { return index < gState.fonts.size() ? gState.fonts[index].record : nullptr; }
bool IsFontLoaded(const FontRecord* record) { return FindLoaded(record) != nullptr; }
FontDataHeader* LoadedData(const FontRecord* record) {
  const LoadedFont* f = FindLoaded(record);
  return f != nullptr ? f->data : nullptr;
}

// --- Placement --------------------------------------------------------------

bool EnsureGlyphsCached(FontRecord* font, FontGlyph* const* glyphs, FontRecord* const* fonts, uint32_t count) {
  (void)font;
  (void)fonts;  // glyph records carry everything placement needs
  if (!gState.running || glyphs == nullptr) return false;
  // Glyphs of the list already placed belong to this batch: placing the
  // others never evicts them.
  const uint32_t batch = ++gState.batch;
  // Marks the whole list before anything is placed; otherwise placing its first missing glyph
  // could evict one that comes later in the same text.
  for (uint32_t i = 0; i < count; ++i) {
    if (AtlasNode* node = glyphs[i] != nullptr ? NodeOf(glyphs[i]) : nullptr) node->batch = batch;
  }
  bool all = true;
  bool open = false;
  for (uint32_t i = 0; i < count; ++i) {
    // A glyph that occurs twice is placed at its first occurrence and skipped at the second.
    if (glyphs[i] == nullptr || glyphs[i]->node != 0) continue;
    // The batch opens only at the first missing glyph, so a fully placed list costs no upload or
    // change of render target.
    if (!open) {
      BeginBatch();
      open = true;
    }
    // PlaceOne stands on the left of && so that the remaining glyphs are still placed after one
    // fails.
    all = PlaceOne(glyphs[i]) && all;
  }
  if (open) EndBatch();
  return all;
}

void TouchGlyph(const FontGlyph* glyph) {
  // The fixed layout evicts nothing and keeps no usage list.
  if (gState.fixed) return;
  if (AtlasNode* node = NodeOf(glyph)) MakeMostRecent(node);
}

bool GlyphNode(const FontGlyph* glyph, AtlasNodeInfo* out) {
  const AtlasNode* node = NodeOf(glyph);
  // The node must also point back at this glyph, which rejects an id that now belongs to another
  // one. On false, out is left untouched.
  if (node == nullptr || node->glyph != glyph) return false;
  if (out != nullptr) *out = AtlasNodeInfo{node->channel, node->x, node->y, node->width, node->height};
  return true;
}

uint32_t UnplacedGlyphCount() { return gState.unplaced; }

void RebuildAtlas() {
  if (!gState.running) return;
  if (!gState.fonts.empty()) ClearAtlas();
  DestroyRoots();
  CreateRoots();
  // The dynamic layout stops here with empty trees; glyphs return as text is laid out. The fixed
  // layout must place everything now, because its layout calls place nothing.
  if (!gState.fixed) return;
  std::vector<FontGlyph*> all;
  for (const LoadedFont& f : gState.fonts) {
    FontGlyph* glyphs = f.data->glyphs.Get();
    for (uint32_t g = 0; g < f.layout.glyphCount; ++g) all.push_back(glyphs + g);
  }
  // Tallest first; a bubble sort keeps equal heights in list and file order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < all.size(); ++i) {
      // The strip beside a placed glyph is only as high as that glyph's cell, so a taller glyph
      // coming later could not use it. The strict comparison leaves equals in order: heights 8,
      // 12, 8 become 12, 8, 8.
      if (all[i]->height > all[i - 1]->height) {
        std::swap(all[i], all[i - 1]);
        swapped = true;
      }
    }
  }
  if (all.empty()) return;
  ++gState.batch;
  BeginBatch();
  // A failure does not stop the rest; PlaceOne counts it and reports the first.
  for (FontGlyph* glyph : all) PlaceOne(glyph);
  EndBatch();
}

// --- Resource callbacks -----------------------------------------------------

bool OnFontLoaded(FontRecord* record, std::string* error) {
  auto refuse = [&](const std::string& text) {
    Say("a font was refused: " + text);
    if (error != nullptr) *error = text;
    return false;
  };
  if (record == nullptr) return refuse("no record");
  // A repeated load succeeds without doing anything, which keeps the limits below from being
  // scaled twice.
  if (FindLoaded(record) != nullptr) return true;
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return refuse("no resource arena is up");
  const uint8_t* source = reinterpret_cast<const uint8_t*>(record->data.Get());
  const uint32_t size = record->dataSize;
  // The range must lie in the arena before CheckFontData reads it.
  if (source == nullptr || size == 0 || !arena->Contains(source, size)) {
    return refuse("its data slot does not name " + std::to_string(size) + " bytes of loaded data");
  }
  FontLayout layout;
  std::string problem;
  if (!CheckFontData(source, size, &layout, &problem)) return refuse(problem);
  auto* copy = static_cast<uint8_t*>(arena->Allocate(size, 16));
  if (copy == nullptr) return refuse("no room for its " + std::to_string(size) + " bytes");
  std::memcpy(copy, source, size);
  auto* header = reinterpret_cast<FontDataHeader*>(copy);
  // The record changes only after every check and the allocation have passed, so a refused one
  // keeps its values. TextScale multiplies by scale once more: upper 1, lower 0 and scale 2 give 2
  // x 2 = 4 before side and size.
  record->upper *= record->scale;
  record->lower *= record->scale;
  record->data = header;
  FixUpFontData(header, layout, record, gState.texel);
  gState.fonts.push_back(LoadedFont{record, header, layout});
  // The font must already be in the list, since the rebuild reads its glyphs from there. Glyphs of
  // other fonts may move too, so quads laid out before a load must be laid out again.
  RebuildAtlas();
  return true;
}

void OnFontUnload(FontRecord* record) {
  auto it = std::find_if(gState.fonts.begin(), gState.fonts.end(),
                         [record](const LoadedFont& f) { return f.record == record; });
  if (it == gState.fonts.end()) return;
  // Saved first, because erasing invalidates the iterator.
  FontDataHeader* data = it->data;
  // The rebuild takes every node out before the data goes, so no node
  // keeps a freed glyph.
  gState.fonts.erase(it);
  record->data = nullptr;
  RebuildAtlas();
  if (ResourceArena* arena = ResourceArena::Get()) arena->Free(data);
}

std::string LastFontMessage() { return gState.lastMessage; }

// --- The resource type ------------------------------------------------------

void FontResourceType::OnItemNotice(ResourceLoadInfo* loadInfo, void* itemData, uint32_t, uint32_t) {
  auto* record = static_cast<FontRecord*>(itemData);
  ResourceArena* arena = ResourceArena::Get();
  if (record == nullptr || arena == nullptr || !arena->Contains(record, sizeof(FontRecord))) return;
  // The data lies inside the loaded block its slot names.
  if (loadInfo != nullptr && !IsFontLoaded(record)) {
    // Skipped for a font already loaded, whose slot names the arena copy and no longer a place in
    // the block. The sum uses 64 bits because 32 could wrap: 0xFFFFFFF0 + 0x20 would come out as
    // 0x10 and pass.
    const uint32_t offset = record->data.Offset();
    const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(offset);
    if (offset == 0 || span.size == 0 || uint64_t{offset} + record->dataSize > uint64_t{span.start} + span.size) {
      Say("a font was refused: its " + std::to_string(record->dataSize) + " bytes of data run past their block");
      return;
    }
  }
  OnFontLoaded(record);
}

void FontResourceType::ReleaseItem(uintptr_t dataWord) {
  // The word carries flag bits beside the address, so they are masked off first. Records that were
  // refused are not in the list, and OnFontUnload ignores them.
  OnFontUnload(reinterpret_cast<FontRecord*>(dataWord & ~ResourceEntry::kFlagMask));
}

bool FontResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const LoadedFont* f = FindLoaded(static_cast<const FontRecord*>(itemData));
  ResourceArena* arena = ResourceArena::Get();
  if (f == nullptr || arena == nullptr || arena->Heap() == nullptr) return false;
  out[0] = 0;
  // Measures the arena block of the copy, not the record's dataSize. When the font is not loaded,
  // the function returns false and leaves out unwritten.
  out[1] = static_cast<uint32_t>(arena->Heap()->BlockSize(f->data) + 32);
  return true;
}

void RegisterFontResourceType() {
  // Registrations are counted: the first creates the type object, later ones only raise the count.
  if (gTypeCount++ == 0) gType = new FontResourceType();
}

void UnregisterFontResourceType() {
  // Only the call matching the first registration deletes the object; surplus calls are ignored.
  if (gTypeCount == 0 || --gTypeCount != 0) return;
  delete gType;
  gType = nullptr;
}

}  // namespace omFont
