// oFragmentRenderManager: the hub of the renderer core. It registers the
// renderers (a table of 24), the pass kinds (a table of 7) with their render
// layers, and the scenes (with a 32-bit scene-bit allocator); it owns one
// frame arena and one render context per thread plus the render thread's
// context, the render pipelines and the frame cycle: scene submission,
// begin-frame, per view the preparation of every renderer, per layer the
// merge, depth sort and dispatch of fragments, end-view and end-frame.
//
// Threads: made on the RunLoop thread (the device thread), whose frame cycle
// it runs; renderers prepare and draw in the pass recorder's jobs, each
// thread carving fragments from its own arena chosen by
// ThreadContext::CurrentIndex. Bad input: a thread without an index below 32
// gets no render context and carves no fragment (reported once); an eighth
// pass kind or a taken slot is refused with a report; more than 32 pending
// scenes of a pipeline go to the host in calls of at most 32.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/renderer/arena_allocator.h"
#include "engine/renderer/fragment.h"
#include "src/core/containers/array.h"
#include "src/core/platform/locks.h"
#include "src/core/text/symbol.h"

class FragmentMaterialHandle;
class FragmentRenderHost;
class FragmentRenderer;
class MaterialFeatureFilter;
class MaterialInstance;
class MaterialParameterFilter;
class MaterialVariant;
struct FragmentMaterial;
struct MaterialCaches;
struct MaterialInstanceRequest;
class FragmentScene;
class JobQueue;
class PassKind;
class QuadRenderer;
class RenderContext;
class ShaderGlobals;
class RenderLayer;
class RenderPipeline;
class RenderView;
class oFragmentPipelineThreadManager;
class o3dDevice;
class o3dxEffect;
class o3dxEffectSystem;

class oFragmentRenderManager {
 public:
  static constexpr uint32_t kThreads = 32;
  static constexpr uint32_t kMaxScenesPerCall = 32;
  static constexpr uint32_t kArenaFirstBlock = 1024;
  static constexpr uint32_t kArenaNextBlock = 0x10000;
  static constexpr uint32_t kJobQueueCapacity = 0x40000;

  // The application passes "Win32\EffectsBinary\Effects.arc", 7, 24 and 0x8000.
  oFragmentRenderManager(FragmentRenderHost* host, o3dDevice* device, o3dxEffectSystem* effectSystem,
                         const char* effectsArchivePath, uint32_t passKindCapacity, uint32_t rendererCapacity,
                         uint32_t creatingThreadArenaSize);
  virtual ~oFragmentRenderManager();
  oFragmentRenderManager(const oFragmentRenderManager&) = delete;
  oFragmentRenderManager& operator=(const oFragmentRenderManager&) = delete;

  // The render-thread context, or the calling thread's own (made on first
  // request, reset from the render-thread context every time); null for a
  // thread without an index below 32.
  RenderContext* GetRenderContext(bool renderThread);
  // Binds the active view and scene into a context (the pass recorder's jobs).
  void BindActiveView(RenderContext* context);

  bool RegisterRenderer(FragmentRenderer* renderer, int32_t slot);
  void UnregisterRenderer(FragmentRenderer* renderer);
  void AttachRendererToViews(FragmentRenderer* renderer);
  void DetachRendererFromViews(FragmentRenderer* renderer);
  // Pass-kind table: false (reported) for a slot outside the table or taken.
  bool RegisterPassKind(PassKind* passKind, uint32_t slot);
  void UnregisterPassKind(PassKind* passKind);
  PassKind* CreateDepthPassKind();
  PassKind* CreateShadowPassKind();

  void RegisterScene(FragmentScene* scene);
  void UnregisterScene(FragmentScene* scene);

  // The frame cycle.
  void SubmitScenes(bool parallel);
  void RenderFrame(bool full);
  void BeginView(FragmentScene* scene, PassKind* passKind, oFragmentPipelineThreadManager* recorder);
  // Before a view draws a layer: the render-thread context's draw state
  // reset, a z-biased layer's near-scale step on the active view's camera,
  // the host's layer-begin hook.
  void PrepareLayer(RenderLayer* layer);
  void DrawLayer(RenderLayer* layer, oFragmentPipelineThreadManager* recorder);
  void EndView();
  void BeginFrame();
  void EndFrame();

  // Fragments of the calling thread: carved from its arena (8-byte aligned)
  // and appended to its list of the layer. Null for a thread without an
  // index below 32 or when the heap cannot give a block.
  Fragment* NewFragment();
  void AddFragment(RenderLayer* layer, Fragment* fragment);
  // Stable radix sort of a fragment list by key (0..4095; higher bits are
  // ignored). With scratch storage for lists of more than 64 fragments it is
  // one counting pass of 4096 buckets over a packed array of {key, fragment}
  // records, relinked once at the end (`sorted` then gets the records in
  // order, else null); without it (or when the scratch cannot grow) two
  // 6-bit passes of 64 buckets over the list itself. `count` gets the
  // list's length.
  struct SortRecord {
    uint32_t key;
    Fragment* fragment;
  };
  static constexpr uint32_t kSortKeyCount = 4096;
  static Fragment* SortFragments(Fragment* head, oArray<SortRecord>* scratch = nullptr,
                                 const SortRecord** sorted = nullptr, uint32_t* count = nullptr);

  // Index of the calling thread's arena and lists; -1 when it has none
  // (reported once).
  int32_t CallingThreadIndex();

  // Material instances and variants (shared through the caches; each call
  // answers one reference for the caller). A material not loaded falls
  // back to default material 0 unless flags bits 0-7 are set; filters no
  // pass effect accepts are dropped.
  MaterialInstance* GetMaterialInstance(const FragmentMaterialHandle& handle, MaterialParameterFilter* filterA,
                                        MaterialFeatureFilter* filterB, uint16_t flags, uint16_t symbol);
  // A new instance outside the cache (no filter pre-check).
  MaterialInstance* CreateMaterialInstance(const FragmentMaterialHandle& handle, MaterialParameterFilter* filterA,
                                           MaterialFeatureFilter* filterB, uint16_t flags, uint16_t symbol);
  MaterialInstance* GetMaterialInstanceByName(const MaterialInstanceRequest& request);
  MaterialVariant* GetVariant(uint32_t passKindSlot, const FragmentMaterialHandle& handle,
                              MaterialParameterFilter* filterA, MaterialFeatureFilter* filterB, uint16_t flags);
  // Default materials 0-2 (bound by the pipeline): 0 is the fallback, 1 the
  // material whose pass effects a material takes over when the library
  // names its effect as a variant.
  FragmentMaterial* DefaultMaterial(uint32_t index) const;
  void SetDefaultMaterial(uint32_t index, const FragmentMaterialHandle& handle);

  o3dDevice* Device() const { return device; }
  oArenaAllocator& Arena(uint32_t thread) { return arenas[thread]; }
  const oArray<RenderPipeline*>& Pipelines() const { return pipelines; }
  const oArray<FragmentScene*>& Scenes() const { return scenes; }
  FragmentRenderer* Renderer(uint32_t slot) const { return slot < rendererCapacity ? renderers[slot] : nullptr; }
  PassKind* PassKindAt(uint32_t slot) const { return slot < passKindCapacity ? passKinds[slot] : nullptr; }
  JobQueue* Queue() const { return jobQueue; }
  FragmentRenderHost* Host() const { return host; }

  // Fields.
  oFragmentRenderManager* self;
  PassKind* shadowPassKind = nullptr;
  PassKind* depthPassKind = nullptr;
  RenderLayer* shadowLayer = nullptr;
  RenderLayer* depthLayer = nullptr;
  uint8_t shadowPassKindOwned = 0;
  uint8_t depthPassKindOwned = 0;
  ShaderGlobals* shaderGlobals = nullptr;
  o3dxEffectSystem* effectSystem;
  RenderContext* renderThreadContext = nullptr;
  RenderContext* threadContexts[kThreads] = {};
  o3dDevice* device;
  oArray<RenderPipeline*> pipelines;
  uint8_t frameFinished = 1;
  uint8_t pipelinesReset = 0;
  uint8_t submitting = 0;
  RenderView* activeView = nullptr;
  FragmentScene* activeViewScene = nullptr;
  float zBiasStep = 0.1f;
  FragmentRenderHost* host;
  QuadRenderer* quads = nullptr;
  // "pRenderLayer": the material parameter that chooses a material's layer
  // (empty while there is no symbol table).
  oSymbol renderLayerSymbol;
  oLockable lock;
  oArenaAllocator arenas[kThreads];
  uint32_t rendererCapacity;
  uint32_t passKindCapacity;
  uint32_t passKindCount = 0;
  FragmentRenderer** renderers = nullptr;
  PassKind** passKinds = nullptr;
  oArray<FragmentScene*> scenes;
  uint32_t frameNumber = 1;
  FragmentScene* currentScene = nullptr;
  PassKind* currentPassKind = nullptr;
  RenderLayer* currentLayer = nullptr;
  JobQueue* jobQueue = nullptr;
  uint32_t activeRendererFlags = 0;
  uint32_t sceneBitsInUse = 0;
  uint32_t sceneBitsReleased = 0;
  MaterialCaches* materialCaches = nullptr;

 private:
  FragmentMaterial* ResolveMaterial(const FragmentMaterialHandle& handle, uint16_t flags) const;
  MaterialInstance* NewMaterialInstance(const FragmentMaterialHandle& handle, MaterialParameterFilter* filterA,
                                        MaterialFeatureFilter* filterB, uint16_t flags, uint16_t symbol);
  RenderLayer* SelectLayer(PassKind* kind, FragmentMaterial* material) const;
  MaterialVariant* FindOrCreateVariant(RenderLayer* layer, o3dxEffect* effect, MaterialParameterFilter* filterA,
                                       MaterialFeatureFilter* filterB);
  void Init(uint32_t creatingThreadArenaSize);
  void ResetPipelines();
  PassKind* CreateStandardPassKind(const char* name, const char* const* techniques, uint32_t count, uint32_t kindValue,
                                   const char* layerName, RenderLayer** layer);

  std::atomic<bool> reportedThreadIndex_{false};
  oArray<SortRecord> sortScratch_;
};

// Start-up and shutdown of the renderer core around the manager's life:
// the stored manager and pass-kind capacity, the pool of the materials'
// per-pass arrays (elements of 8 bytes per pass kind), and one user each of
// the resource system and the symbol table.
void RendererStartup(oFragmentRenderManager* manager);
void RendererShutdown();
class FixedAllocator;
// The materials' per-pass array pool (null outside start-up and shutdown).
FixedAllocator* GetRendererMaterialPassPool();
// The manager stored by RendererStartup (null before and after).
oFragmentRenderManager* GetFragmentRenderManager();
// The pass-kind capacity stored by RendererStartup (-1 after shutdown).
int32_t GetRendererPassKindCapacity();
