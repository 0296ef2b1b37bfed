// TextMeshNode: draws the text meshes of the labels, pass by pass, in each
// render context. Per render context it keeps a record: the drawables the
// labels submitted for that context (single meshes, quad batches,
// instanced batches), the flag word of the last ordering and, because the
// pass jobs record the contexts in parallel, that context's own three draw
// cursors. Where one context draws the views of several scenes (the
// render thread's context draws every view), a context keeps a record for
// each scene that submits through it: a scene's views order and draw that
// scene's record, or the context's own record (no scene) when the scene
// has none. An ordering of a view gives each cursor the head of its list of
// draw entries, ordered by pass index (the entries of one pass adjacent);
// each pass then draws, per list, the run of entries of its pass and moves
// the cursor past it. Single meshes are drawn with the shared glyph quad
// index buffer and their own transform, quad batches with it and their
// item transforms in "c_textMeshTransforms", instanced batches as
// instanced unit cubes (12 triangles, one instance a glyph).
//
// Ordering a view (OrderViewItems, run by Prepare): a drawable takes part
// when its material instance has a variant for the view's pass kind and
// the node's lighting environment a slot for it; its key is layer index
// × (lighting slots × variants) + lighting slot ordinal × variants +
// variant ordinal (the pass kind's numbering of the frame; the passes draw
// the layers in index order, depth-sorted ones too), and drawables whose
// ordinals lie outside that numbering are left out. The entries and
// their material entries live in the context's record until the next
// ordering or the frame's reset.
//
// It is a renderer of the fragment render manager (registered when given
// one): a view's preparation orders the render-thread context's record of
// the view's scene and answers the masks of the layers it then draws in,
// and each of those layers runs the three drawing steps in that context
// over the same record. The per-frame reset
// is its owner's (the label hub resets once it has counted the frame's
// submissions).
//
// Threads: records are made on the RunLoop thread; a context's ordering
// and passes run in that context's render job, one job per context; nothing
// is locked. As a renderer of the manager it prepares and draws on the
// render thread only. Bad input: an entry whose effect does not apply is skipped
// (the next entry of the same material tries again); a pass without a
// record for its context draws nothing.
#pragma once

#include <cstdint>

#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/sort_key_buckets.h"
#include "src/core/containers/array.h"

class FragmentScene;
class LightingEnvironment;
class PassKind;
class RenderContext;
class RenderItem;
class RenderLayer;
class TextMeshDrawable;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dxEffect;
struct o3dxEffectParam;

// The material of a draw entry: the effect, an optional prepare callback
// with its two arguments, the pass record whose index orders the lists and
// the flag word the ordering collects.
struct TextMeshMaterialEntry {
  o3dxEffect* effect = nullptr;
  void (*prepare)(void* first, void* second) = nullptr;
  void* prepareArguments[2] = {nullptr, nullptr};
  const RenderLayer* pass = nullptr;
  uint32_t flags = 0;
};

// One drawable in a view's ordered list, with the render item of the
// label's owner (its lighting and layer).
struct TextMeshDrawEntry {
  TextMeshDrawable* drawable = nullptr;
  const TextMeshMaterialEntry* material = nullptr;
  const RenderItem* item = nullptr;
  TextMeshDrawEntry* next = nullptr;
};

class TextMeshNode : public FragmentRenderer {
 public:
  enum List : uint32_t { kSingles = 0, kQuadBatches = 1, kInstancedBatches = 2, kLists = 3 };
  static constexpr const char* kTransformsParameter = "c_textMeshTransforms";
  static constexpr uint32_t kTriangleList = 4;

  struct ContextRecord {
    RenderContext* context = nullptr;
    // The scene whose views this record serves (null: every view of the
    // context without a record of its own).
    const FragmentScene* scene = nullptr;
    // Counted references.
    oArray<TextMeshDrawable*> submitted[kLists];
    uint32_t flags = 0;
    TextMeshDrawEntry* cursors[kLists] = {nullptr, nullptr, nullptr};
    ContextRecord* next = nullptr;
    // The last ordering's entries, their materials and sort keys.
    oArray<TextMeshDrawEntry> ordered[kLists];
    oArray<TextMeshMaterialEntry> materials;
    oArray<SortKeyRecord> keys;
  };

  // Takes counted references to the three shared buffers, the effect and
  // the lighting environment (each may be null), looks
  // "c_textMeshTransforms" up on the effect and registers with the manager
  // (none: a node drawn by hand).
  TextMeshNode(oFragmentRenderManager* renderManager, o3dIndexBuffer* glyphIndices, o3dVertexBuffer* cubeVertices,
               o3dIndexBuffer* cubeIndices, o3dxEffect* effect, LightingEnvironment* lighting = nullptr);
  // Detaches from the manager's views; the base clears its table entry.
  ~TextMeshNode() override;
  TextMeshNode(const TextMeshNode&) = delete;
  TextMeshNode& operator=(const TextMeshNode&) = delete;

  // The manager's renderer operations.
  void BeginSubmission() override {}
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  // OrderViewItems over the render-thread context's record for the scene.
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override {
    (void)scene, (void)passKind, (void)device;
  }
  // Render(context, layer, scene).
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool PrepareOnWorkers() override { return false; }
  bool DrawOnWorkers() override { return false; }

  // The context's record for the scene (none: the context's own), made and
  // linked at the end when missing.
  ContextRecord* CreateContextRecord(RenderContext* context, const FragmentScene* scene = nullptr);
  // The context's record for exactly that scene (none: its own record).
  ContextRecord* RecordOf(const RenderContext* context, const FragmentScene* scene = nullptr) const;
  // The record a view of the scene draws in the context: the scene's own,
  // else the context's.
  ContextRecord* RecordFor(const RenderContext* context, const FragmentScene* scene) const;
  // The first record of the node's list (null without records).
  ContextRecord* Records() const { return records_; }
  // Destroys the context's records (every scene's) with their submissions.
  void DestroyContextRecord(RenderContext* context);
  // Appends a counted reference to the list of the drawable's kind in the
  // context's record for the scene (nothing without that record).
  void Submit(RenderContext* context, TextMeshDrawable* drawable, const FragmentScene* scene = nullptr);
  // Per frame: empties every record's submissions and clears its flags;
  // the cursors and ordered entries go with the submissions.
  void ResetFrame();
  // The ordering's result for a context and view: the heads of the three
  // ordered lists (none for an empty view).
  void SetCursors(RenderContext* context, TextMeshDrawEntry* singles, TextMeshDrawEntry* quadBatches,
                  TextMeshDrawEntry* instancedBatches);

  // Orders the record's submissions for the view (pass kind) and sets its
  // cursors; answers the OR of the ordered entries' material flags (the
  // masks of their render layers). An empty numbering gives no cursors
  // and 0.
  uint32_t OrderViewItems(ContextRecord* record, const PassKind& view);
  // OrderViewItems over the record a view of the scene draws in the
  // context (0 without one).
  uint32_t Prepare(RenderContext* context, const PassKind& view, const FragmentScene* scene = nullptr);

  // The three drawing steps, in this order, for the pass, over the record
  // a view of the scene draws in the context.
  void Render(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene = nullptr);
  void DrawSingles(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene = nullptr);
  void DrawQuadBatches(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene = nullptr);
  void DrawInstancedBatches(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene = nullptr);

  // The run of the cursor's list that `pass` draws: its first entry (null
  // when the pass draws nothing) and, in `end`, the entry after it, where
  // the cursor then stands. Entries of earlier passes are passed over.
  static TextMeshDrawEntry* TakeRun(TextMeshDrawEntry** cursor, const RenderLayer& pass, TextMeshDrawEntry** end);

  // Applies the entry's effect with its first technique (false without
  // one, or when it does not apply).
  virtual bool ApplyEffect(const TextMeshMaterialEntry& material);

  o3dxEffect* Effect() const { return effect_; }
  const o3dxEffectParam* TransformsParam() const { return transformsParam_; }
  o3dIndexBuffer* GlyphIndices() const { return glyphIndices_; }
  LightingEnvironment* Lighting() const { return lighting_; }

 private:
  // Binds the context's lighting and render layer for the entry's item.
  static void BindItem(RenderContext* context, const RenderItem* item, const RenderLayer& pass);
  static void BeginDraw(RenderContext* context, bool identityWorld);
  uint32_t WriteTransforms(const TextMeshDrawable* drawable);
  // A batch run's item and material so far (none before its first entry).
  struct BatchRun {
    const RenderItem* item = nullptr;
    const TextMeshMaterialEntry* material = nullptr;
    bool started = false;
  };
  // A batch entry's set-up: its transforms, its item bound and its material
  // prepared where they change along the run, its effect applied; false
  // when the entry has no effect to draw with.
  bool BeginBatchEntry(RenderContext* context, const RenderLayer& pass, const TextMeshDrawEntry& entry, BatchRun* run);

  ContextRecord* records_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* transformsParam_ = nullptr;
  o3dIndexBuffer* glyphIndices_ = nullptr;
  o3dVertexBuffer* cubeVertices_ = nullptr;
  o3dIndexBuffer* cubeIndices_ = nullptr;
  LightingEnvironment* lighting_ = nullptr;
};
