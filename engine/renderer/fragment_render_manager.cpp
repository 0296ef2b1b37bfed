/*
 * Keeps the tables of renderers, pass kinds, scenes and pipelines, and carries a frame from scene
 * submission to drawn layers. SubmitScenes lets the host fill the scenes, then RenderFrame opens
 * the frame, executes the pipelines and closes it. BeginView and EndView bracket one scene in one
 * pass kind; between them fragments come from the calling thread's arena, go into that thread's
 * list of a layer, and are merged, sorted and drawn by DrawLayer. Arena levels nest the same way,
 * one for the frame and one for each view, so every begin needs its matching end.
 */
#include "engine/renderer/fragment_render_manager.h"

#include <cstring>
#include <new>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread_context.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/string.h"

namespace {

oFragmentRenderManager* gManager = nullptr;
int32_t gPassKindCapacity = -1;
FixedAllocator* gMaterialPassPool = nullptr;
// This flag and the next record which startup steps succeeded, so RendererShutdown gives back only
// what was really acquired.
bool gResourcesStarted = false;
bool gSymbolsStarted = false;

}  // namespace

oFragmentRenderManager::oFragmentRenderManager(FragmentRenderHost* renderHost, o3dDevice* renderDevice,
                                               o3dxEffectSystem* effects, const char* effectsArchivePath,
                                               uint32_t passKindTableSize, uint32_t rendererTableSize,
                                               uint32_t creatingThreadArenaSize)
    : self(this),
      effectSystem(effects),
      device(renderDevice),
      host(renderHost),
      rendererCapacity(rendererTableSize),
      passKindCapacity(passKindTableSize) {
  // Must exist before Init, which asks it for the quad renderer's built-in effect.
  shaderGlobals = new ShaderGlobals(this, device, effectSystem, effectsArchivePath);
  zBiasStep = 0.1f;
  scenes.Reserve(16);
  frameNumber = 1;
  materialCaches = new MaterialCaches();
  Init(creatingThreadArenaSize);
}

void oFragmentRenderManager::Init(uint32_t creatingThreadArenaSize) {
  const int32_t creator = ThreadContext::CurrentIndex();
  for (uint32_t i = 0; i < kThreads; ++i) {
    // Only the creating thread's arena gets the caller's size. If that thread has no index in
    // range, no i matches and all arenas start with the default block.
    const uint32_t size = static_cast<int32_t>(i) == creator ? creatingThreadArenaSize : kArenaFirstBlock;
    arenas[i].Init(size, kArenaNextBlock);
  }
  scenes.Reserve(16);
  // At least one element is allocated even for a capacity of 0, and the trailing parentheses null
  // the table: a null entry is what marks a slot as free.
  renderers = new FragmentRenderer*[rendererCapacity > 0 ? rendererCapacity : 1]();
  passKinds = new PassKind*[passKindCapacity > 0 ? passKindCapacity : 1]();
  if (JobSystem* jobs = JobSystem::Instance()) {
    jobQueue = jobs->CreateQueueNamed("oFragmentRenderManager", kJobQueueCapacity, kJobMaskAllJobThreads, 1);
  }
  const o3dxBuiltinImage* utils = o3dxFindBuiltinImage("oFragmentUtils");
  quads = new QuadRenderer(device, effectSystem,
                           utils != nullptr ? shaderGlobals->GetBuiltInEffect(utils->bytes, utils->size) : nullptr);
  if (oSymbolTable::Global() != nullptr) renderLayerSymbol = oSymbol(oStringA("pRenderLayer"));
  RenderPipeline* first = new RenderPipeline(this, device);
  first->SetHost(host);
  pipelines.Append(first);
  for (RenderContext*& c : threadContexts) c = nullptr;
  renderThreadContext = new RenderContext(this, device, true, 0);
  renderThreadContext->manager = this;
}

// Teardown runs from users to what they use: pipelines and contexts first, then owned layers
// before their pass kinds, then the tables, and the shader globals last.
oFragmentRenderManager::~oFragmentRenderManager() {
  // Cached materials outlive the manager only in their holders: they leave
  // the caches and their layers (which go with the manager) now.
  materialCaches->DetachAll();
  for (RenderPipeline* p : pipelines) delete p;
  pipelines.Free();
  for (RenderContext*& c : threadContexts) {
    delete c;
    c = nullptr;
  }
  delete renderThreadContext;
  renderThreadContext = nullptr;
  // Set only by CreateDepthPassKind, so a depth pass kind that came from elsewhere is left to its
  // owner. The shadow pair follows the same rule.
  if (depthPassKindOwned != 0) {
    delete depthLayer;
    delete depthPassKind;
  }
  if (shadowPassKindOwned != 0) {
    delete shadowLayer;
    delete shadowPassKind;
  }
  renderLayerSymbol = oSymbol();
  delete quads;
  quads = nullptr;
  delete[] renderers;
  renderers = nullptr;
  delete[] passKinds;
  passKinds = nullptr;
  DestroyJobQueue(jobQueue, 0);
  jobQueue = nullptr;
  scenes.Free();
  MaterialCaches* caches = nullptr;
  {
    // The pointer is cleared under the lock so that a thread taking MaterialLock afterwards finds
    // null instead of dying caches. The delete waits until the guard has gone, which keeps the
    // resource lock from being taken inside the materials lock.
    oScopedLock<oCriticalSection> guard(MaterialLock());
    caches = materialCaches;
    materialCaches = nullptr;
  }
  delete caches;  // its default material refs take the resource lock
  delete shaderGlobals;
  shaderGlobals = nullptr;
}

// Gives the index that selects the caller's arena, context and fragment list, or -1 for a thread
// that has none. Callers must test for -1 before indexing. The atomic exchange lets only the first
// such call write the log line.
int32_t oFragmentRenderManager::CallingThreadIndex() {
  const int32_t index = ThreadContext::CurrentIndex();
  if (index >= 0 && index < static_cast<int32_t>(kThreads)) return index;
  if (!reportedThreadIndex_.exchange(true)) {
    o3dLog("Fragment render manager: a thread without a thread index below %u asked for a context or a fragment\n",
           kThreads);
  }
  return -1;
}

// Each thread gets its own context, created on its first request and kept until the manager goes.
// Null means the thread has no usable index or the allocation failed; after a failed allocation
// the next call tries again.
RenderContext* oFragmentRenderManager::GetRenderContext(bool renderThread) {
  if (renderThread) return renderThreadContext;
  const int32_t index = CallingThreadIndex();
  if (index < 0) return nullptr;
  RenderContext* context = threadContexts[index];
  if (context == nullptr) {
    oScopedLock<oLockable> guard(lock);
    context = new (std::nothrow) RenderContext(this, device, false, static_cast<uint32_t>(index));
    threadContexts[index] = context;
    if (context == nullptr) return nullptr;
  }
  // Every request starts again from the render thread's context, so state that a caller set on its
  // context earlier should not be expected to survive another call.
  if (renderThreadContext != nullptr) context->ResetFrom(*renderThreadContext);
  return context;
}

void oFragmentRenderManager::BindActiveView(RenderContext* context) {
  if (context != nullptr) context->BindView(activeView, activeViewScene);
}

// Slot -1 takes the lowest free slot: with 0 and 2 in use the renderer gets 1. A given slot must
// be in range and free. On refusal neither the table nor the renderer is changed. Existing pass
// kinds and scenes are not announced here; AttachRendererToViews does that.
bool oFragmentRenderManager::RegisterRenderer(FragmentRenderer* renderer, int32_t slot) {
  if (slot == -1) {
    for (uint32_t i = 0; i < rendererCapacity; ++i) {
      if (renderers[i] == nullptr) {
        slot = static_cast<int32_t>(i);
        break;
      }
    }
    if (slot == -1) return false;
  }
  if (slot < 0 || static_cast<uint32_t>(slot) >= rendererCapacity || renderers[slot] != nullptr) return false;
  renderers[slot] = renderer;
  renderer->slot = slot;
  return true;
}

void oFragmentRenderManager::UnregisterRenderer(FragmentRenderer* renderer) {
  // The entry is cleared only while it still names this renderer, so a stale slot number cannot
  // evict another renderer that has taken the slot since.
  if (renderer->slot >= 0 && static_cast<uint32_t>(renderer->slot) < rendererCapacity &&
      renderers[renderer->slot] == renderer) {
    renderers[renderer->slot] = nullptr;
  }
}

// Replays the additions a late renderer has missed: each pass kind before its layers, then the
// scenes. Later additions reach it through RegisterPassKind and RegisterScene, provided it is in
// the renderer table.
void oFragmentRenderManager::AttachRendererToViews(FragmentRenderer* renderer) {
  for (uint32_t s = 0; s < passKindCapacity; ++s) {
    PassKind* kind = passKinds[s];
    if (kind == nullptr) continue;
    renderer->OnPassKindAdded(kind);
    for (uint32_t l = 0; l < kind->layerCapacity; ++l) {
      if (kind->layers[l] != nullptr) renderer->OnLayerAdded(kind->layers[l]);
    }
  }
  for (FragmentScene* scene : scenes) renderer->OnSceneAdded(scene);
}

// Mirrors the attach order: scenes leave first, and each pass kind goes only after its layers, so
// a renderer can still use the pass kind while it drops a layer.
void oFragmentRenderManager::DetachRendererFromViews(FragmentRenderer* renderer) {
  for (FragmentScene* scene : scenes) renderer->OnSceneRemoved(scene);
  for (uint32_t s = 0; s < passKindCapacity; ++s) {
    PassKind* kind = passKinds[s];
    if (kind == nullptr) continue;
    for (uint32_t l = 0; l < kind->layerCapacity; ++l) {
      if (kind->layers[l] != nullptr) renderer->OnLayerRemoved(kind->layers[l]);
    }
    renderer->OnPassKindRemoved(kind);
  }
}

// Tells the registered renderers about the new pass kind after it has entered the table.
// UnregisterPassKind finds the entry through passKind->slot, so that field has to agree with the
// slot given here.
bool oFragmentRenderManager::RegisterPassKind(PassKind* passKind, uint32_t slot) {
  if (slot >= passKindCapacity || passKinds[slot] != nullptr) {
    o3dLog("Pass kind refused: slot %u is outside the table of %u or taken\n", slot, passKindCapacity);
    return false;
  }
  passKinds[slot] = passKind;
  ++passKindCount;
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->OnPassKindAdded(passKind);
  }
  return true;
}

void oFragmentRenderManager::UnregisterPassKind(PassKind* passKind) {
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->OnPassKindRemoved(passKind);
  }
  // The mask bit is taken out of the scenes, so none keeps asking for a pass kind that has gone.
  for (FragmentScene* scene : scenes) scene->passKindMask &= ~passKind->mask;
  if (passKind->slot < passKindCapacity && passKinds[passKind->slot] == passKind) {
    passKinds[passKind->slot] = nullptr;
    --passKindCount;
  }
}

// The pass kind is built first because the layer is constructed on it. When the pass kind cannot
// be allocated the result is null and *layer is not written.
PassKind* oFragmentRenderManager::CreateStandardPassKind(const char* name, const char* const* techniques,
                                                         uint32_t count, uint32_t kindValue, const char* layerName,
                                                         RenderLayer** layer) {
  PassKind* kind = new (std::nothrow) PassKind(this, name, passKindCount, 1, kindValue, techniques, count);
  if (kind == nullptr) return nullptr;
  *layer = new (std::nothrow) RenderLayer(kind, layerName, 0, 1, false);
  kind->defaultLayer = 0;
  return kind;
}

PassKind* oFragmentRenderManager::CreateDepthPassKind() {
  // The table is static, so the name pointers stay valid after the call. The count passed below
  // must match its length.
  static const char* const kNames[] = {"DW", "DWM", "DepthWrite", "DepthWriteMask"};
  depthPassKind = CreateStandardPassKind("Depth", kNames, 4, 2, "Depth", &depthLayer);
  depthPassKindOwned = depthPassKind != nullptr ? 1 : 0;
  return depthPassKind;
}

PassKind* oFragmentRenderManager::CreateShadowPassKind() {
  static const char* const kNames[] = {
      "SW", "SWM", "SWD", "SWDT", "ShadowWrite", "ShadowWriteMask", "ShadowWriteDither"};
  shadowPassKind = CreateStandardPassKind("Shadow", kNames, 7, 4, "Shadow", &shadowLayer);
  shadowPassKindOwned = shadowPassKind != nullptr ? 1 : 0;
  return shadowPassKind;
}

void oFragmentRenderManager::RegisterScene(FragmentScene* scene) {
  scenes.Append(scene);
  scene->sceneBit = 0;
  // Number 32 with an empty bit means no bit was free: a 33rd scene is still registered, but does
  // not show in scene bit masks. Otherwise the lowest free bit is taken; with bits 0, 1 and 3 in
  // use the scene gets number 2 and bit value 4.
  scene->sceneBitNumber = 32;
  for (uint32_t b = 0; b < 32; ++b) {
    if ((sceneBitsInUse & (1u << b)) == 0) {
      scene->sceneBit = 1u << b;
      scene->sceneBitNumber = b;
      sceneBitsInUse |= scene->sceneBit;
      break;
    }
  }
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->OnSceneAdded(scene);
  }
}

void oFragmentRenderManager::UnregisterScene(FragmentScene* scene) {
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->OnSceneRemoved(scene);
  }
  for (uint32_t i = 0; i < scenes.Count(); ++i) {
    if (scenes[i] == scene) {
      scenes.EraseAt(i);
      break;
    }
  }
  // The bit stays in use until the end of the next SubmitScenes. A scene registered before then
  // cannot receive it and be confused with the one that left.
  sceneBitsReleased |= scene->sceneBit;
  if (activeViewScene == scene) activeViewScene = nullptr;
  if (currentScene == scene) currentScene = nullptr;
}

// Opens each pipeline that is not already in a frame and marks its enabled scenes as pending.
// Pending marks are only set here, so SubmitScenes clears the old ones before calling.
void oFragmentRenderManager::ResetPipelines() {
  for (RenderPipeline* p : pipelines) {
    if (p->inFrame == 0) p->BeginFrame();
    for (FragmentScene* scene : scenes) {
      if (scene->pipeline == p && scene->enabled != 0) scene->pending = 1;
    }
  }
}

void oFragmentRenderManager::SubmitScenes(bool parallel) {
  submitting = 1;
  frameFinished = 0;
  for (FragmentScene* scene : scenes) scene->pending = 0;
  ResetPipelines();
  // Tells BeginFrame that the pipelines are already open for this frame; EndFrame clears it again.
  pipelinesReset = 1;
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->BeginSubmission();
  }
  // Scenes are grouped by pipeline, in list order within each, so one host call carries scenes of
  // a single pipeline along with the union of their bits.
  for (RenderPipeline* p : pipelines) {
    FragmentScene* batch[kMaxScenesPerCall];
    uint32_t n = 0;
    uint32_t bits = 0;
    auto flush = [&] {
      if (n == 0 || host == nullptr) return;
      if (parallel) {
        host->RunSceneCallbacksParallel(this, batch, n, bits);
      } else {
        host->RunSceneCallbacks(batch, n, bits);
      }
      n = 0;
      bits = 0;
    };
    for (FragmentScene* scene : scenes) {
      if (scene->pending == 0 || scene->pipeline != p) continue;
      batch[n++] = scene;
      bits |= scene->sceneBit;
      if (n == kMaxScenesPerCall) flush();
    }
    flush();
  }
  submitting = 0;
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->EndSubmission();
  }
  // Only now that the callbacks have returned do the bits of unregistered scenes become free:
  // 0b0111 in use with 0b0100 released leaves 0b0011.
  sceneBitsInUse &= ~sceneBitsReleased;
  sceneBitsReleased = 0;
}

// With full false only the pipelines execute: the frame number, the frame's arena level and the
// renderers' frame hooks are left alone.
void oFragmentRenderManager::RenderFrame(bool full) {
  if (full) BeginFrame();
  if (effectSystem != nullptr) effectSystem->BeginUse();
  for (RenderPipeline* p : pipelines) p->Execute();
  if (effectSystem != nullptr) effectSystem->EndUse();
  if (full) EndFrame();
}

void oFragmentRenderManager::BeginFrame() {
  // Reached without a preceding SubmitScenes, for instance when a frame is drawn with no new
  // submission.
  if (pipelinesReset == 0) {
    ResetPipelines();
    pipelinesReset = 1;
  }
  // Wraps from the highest value to 1, so the counter never takes the value 0.
  frameNumber = frameNumber == 0xFFFFFFFFu ? 1 : frameNumber + 1;
  // Opens the frame's arena level, which EndFrame pops. The views push their own level on top, so
  // ending a view leaves frame data intact.
  for (oArenaAllocator& arena : arenas) {
    if (arena.IsValid()) arena.Push();
  }
  for (uint32_t s = 0; s < passKindCapacity; ++s) {
    PassKind* kind = passKinds[s];
    if (kind == nullptr) continue;
    // Zero means the links need numbering. An empty list also counts to 0 and is simply walked
    // again next frame.
    if (kind->numberedLightingSlots == 0) {
      uint32_t n = 0;
      for (NumberedLink* l = kind->lightingSlots.next; l != &kind->lightingSlots; l = l->next) {
        l->ordinal = static_cast<int32_t>(n++);
      }
      kind->numberedLightingSlots = n;
    }
    // Depth-sorted layers get the low ordinals and the others follow. With layers A sorted, B
    // unsorted and C sorted, A gets 0, C gets 1 and B gets 2, and sortedLayerCount is 2, so
    // comparing an ordinal with that count tells the two groups apart.
    if (kind->numberedLayers == 0) {
      uint32_t ordinal = 0;
      for (uint32_t l = 0; l < kind->layerCapacity; ++l) {
        if (kind->layers[l] != nullptr && kind->layers[l]->depthSorted != 0)
          kind->layers[l]->ordinal = static_cast<int32_t>(ordinal++);
      }
      kind->sortedLayerCount = ordinal;
      for (uint32_t l = 0; l < kind->layerCapacity; ++l) {
        if (kind->layers[l] != nullptr && kind->layers[l]->depthSorted == 0)
          kind->layers[l]->ordinal = static_cast<int32_t>(ordinal++);
      }
      kind->numberedLayers = ordinal;
    }
    if (kind->maxVariantsPerLayer == 0 || kind->variantsCounted == 0) {
      // Variants join and leave the lists on the item builders' threads.
      oScopedLock<oCriticalSection> guard(MaterialLock());
      for (uint32_t l = 0; l < kind->layerCapacity; ++l) {
        RenderLayer* layer = kind->layers[l];
        if (layer == nullptr) continue;
        uint32_t n = 0;
        for (NumberedLink* v = layer->variants.next; v != &layer->variants; v = v->next)
          v->ordinal = static_cast<int32_t>(n++);
        // The maximum over the layers only grows in this loop; a shorter list does not lower it.
        if (n > kind->maxVariantsPerLayer) kind->maxVariantsPerLayer = n;
      }
      kind->variantsCounted = kind->maxVariantsPerLayer;
    }
  }
  o3dDeviceContext* context = o3dDeviceContext::Current();
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] == nullptr) continue;
    // Arms the one PrepareFrameDraw call that DrawLayer makes for this renderer in the frame.
    renderers[i]->frameDrawPending = 1;
    renderers[i]->BeginFrame(device, context);
  }
}

void oFragmentRenderManager::BeginView(FragmentScene* scene, PassKind* passKind,
                                       oFragmentPipelineThreadManager* recorder) {
  for (oArenaAllocator& arena : arenas) {
    if (arena.IsValid()) arena.Push();
  }
  currentScene = scene;
  currentPassKind = passKind;
  // Fragments of an earlier view went with its arena level, so lists that may still point at them
  // must be emptied before the renderers add new ones.
  for (uint32_t l = 0; l < passKind->layerCapacity; ++l) {
    if (passKind->layers[l] != nullptr) passKind->layers[l]->ResetLists();
  }
  recorder->Begin(rendererCapacity);
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) recorder->SubmitPreRender(scene, passKind, renderers[i]);
  }
  // The pre-render jobs must be finished before a renderer's BeginView runs on this thread.
  recorder->Wait();
  activeRendererFlags = 0;
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->BeginView(scene, passKind, device);
  }
  // A separate loop, so the masks are read after every renderer's BeginView has had the chance to
  // change its own. DrawLayer skips layers that are not in the union.
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) activeRendererFlags |= renderers[i]->layerMask;
  }
}

void oFragmentRenderManager::PrepareLayer(RenderLayer* layer) {
  if (renderThreadContext != nullptr) renderThreadContext->ResetDrawState();
  if ((layer->layerValue & RenderLayer::kZBiased) != 0 && activeView != nullptr && activeViewScene != nullptr) {
    RenderCamera* camera = activeViewScene->mainCamera;
    // A view depth bias of 0.5 with the initial step of 0.1 gives a near scale of 0.6. The dirty
    // flags are needed because the matrices depending on it are otherwise taken as current.
    camera->nearScale = activeView->depthBias + zBiasStep;
    camera->dirty |= RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection;
  }
  if (host != nullptr) host->OnLayerBegin(layer);
}

// Draws one layer of the current view: renderer jobs are recorded and waited for, then the
// fragment list is sorted and its callbacks run on this thread. BeginView must have set the
// current scene, pass kind and renderer flags.
void oFragmentRenderManager::DrawLayer(RenderLayer* layer, oFragmentPipelineThreadManager* recorder) {
  currentLayer = layer;
  if ((layer->mask & activeRendererFlags) == 0) return;
  layer->Merge();
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    FragmentRenderer* r = renderers[i];
    // The frame-wide preparation is put off until the first layer the renderer takes part in, so a
    // renderer whose layers are not drawn this frame never pays for it.
    if (r == nullptr || (r->layerMask & layer->mask) == 0 || r->frameDrawPending == 0) continue;
    r->PrepareFrameDraw(recorder->GetRenderContext(true));
    r->frameDrawPending = 0;
  }
  // Counts the jobs of all renderers, including those that skip this layer, so it is an upper
  // bound on what is submitted below.
  uint32_t jobs = 0;
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) jobs += renderers[i]->jobCount;
  }
  recorder->Begin(jobs);
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    FragmentRenderer* r = renderers[i];
    if (r == nullptr || (r->layerMask & layer->mask) == 0) continue;
    for (uint32_t j = 0; j < r->jobCount; ++j) recorder->SubmitRender(currentScene, currentPassKind, layer, r, j);
  }
  recorder->Wait();
  const SortRecord* sorted = nullptr;
  uint32_t count = 0;
  if (layer->mergedHead != nullptr)
    layer->mergedHead = SortFragments(layer->mergedHead, &sortScratch_, &sorted, &count);
  RenderContext* context = recorder->GetRenderContext(true);
  // The list is the walk's order (a callback may take several fragments);
  // the sorted records fetch the fragments a few steps ahead of it.
  constexpr uint32_t kFetchAhead = 8;
  uint32_t step = 0;
  for (Fragment* f = layer->mergedHead; f != nullptr; ++step) {
    if (sorted != nullptr && step + kFetchAhead < count) __builtin_prefetch(sorted[step + kFetchAhead].fragment);
    f = f->callback->callback(f->callback->user, f, context);
  }
}

// Sorts a fragment list by the low 12 key bits and returns the new head. The sort is stable: keys
// 5, 3, 5 become 3, 5, 5 with the two fives in their old order. Higher key bits are ignored.
// *sorted, when set, points into scratch and holds only until scratch is next resized; it stays
// null when the list was sorted without records.
Fragment* oFragmentRenderManager::SortFragments(Fragment* head, oArray<SortRecord>* scratch, const SortRecord** sorted,
                                                uint32_t* count) {
  uint32_t n = 0;
  for (Fragment* f = head; f != nullptr; f = f->next) ++n;
  if (count != nullptr) *count = n;
  if (sorted != nullptr) *sorted = nullptr;
  // Short lists, a missing scratch array and a failed resize all take the bucket passes below,
  // which need no heap memory. The scratch holds two halves of n records: gathered in a, sorted in
  // b.
  if (scratch != nullptr && n > 64 && scratch->Resize(2 * n, SortRecord{0, nullptr})) {
    // One counting pass over all 12 bits: the keys are counted while the
    // records are gathered, then scattered once in list order (stable).
    SortRecord* a = scratch->Data();
    SortRecord* b = a + n;
    // One table for each thread, kept off the stack and reused between calls, hence the clearing
    // before every count.
    static thread_local uint32_t offsets[kSortKeyCount];
    std::memset(offsets, 0, sizeof offsets);
    uint32_t i = 0;
    for (Fragment* f = head; f != nullptr; f = f->next) {
      const uint32_t key = f->sortKey & (kSortKeyCount - 1);
      a[i++] = SortRecord{key, f};
      ++offsets[key];
    }
    // Turns the counts into start positions: one fragment with key 3 and two with key 5 give key 3
    // position 0 and key 5 position 1. The scatter then advances each position as it places a
    // record.
    uint32_t sum = 0;
    for (uint32_t& offset : offsets) {
      const uint32_t inBucket = offset;
      offset = sum;
      sum += inBucket;
    }
    for (uint32_t k = 0; k < n; ++k) b[offsets[a[k].key]++] = a[k];
    for (uint32_t k = 0; k + 1 < n; ++k) b[k].fragment->next = b[k + 1].fragment;
    b[n - 1].fragment->next = nullptr;
    if (sorted != nullptr) *sorted = b;
    return b[0].fragment;
  }
  // Two passes of 6 bits, low half first; key 70 falls into bucket 6, then bucket 1. The second
  // pass gives the right order only because each pass keeps the order within a bucket.
  for (uint32_t shift = 0; shift < 12; shift += 6) {
    Fragment* heads[64] = {};
    Fragment** tails[64];
    for (uint32_t bucket = 0; bucket < 64; ++bucket) tails[bucket] = &heads[bucket];
    for (Fragment* f = head; f != nullptr;) {
      Fragment* next = f->next;
      const uint32_t bucket = (f->sortKey >> shift) & 63;
      *tails[bucket] = f;
      tails[bucket] = &f->next;
      f = next;
    }
    // Joins the non-empty buckets. The last fragment of a bucket may still hold an old next
    // pointer, which the following join or the final null overwrites; for an empty list the head
    // itself becomes null.
    Fragment** tail = &head;
    for (uint32_t bucket = 0; bucket < 64; ++bucket) {
      if (heads[bucket] == nullptr) continue;
      *tail = heads[bucket];
      tail = tails[bucket];
    }
    *tail = nullptr;
  }
  return head;
}

// Takes a cleared fragment from the calling thread's arena, so no lock is needed. It is never
// freed singly: one made during a view ends with EndView's pop. Null when the thread has no index
// or the arena gives no memory.
Fragment* oFragmentRenderManager::NewFragment() {
  const int32_t index = CallingThreadIndex();
  if (index < 0 || !arenas[index].IsValid()) return nullptr;
  void* storage = arenas[index].Allocate(sizeof(Fragment), 8);
  if (storage == nullptr) return nullptr;
  Fragment* f = static_cast<Fragment*>(storage);
  f->next = nullptr;
  f->sortKey = 0;
  f->keyRecord[0] = 0;
  f->keyRecord[1] = 0;
  f->keyPointer = &f->sortKey;
  f->callback = nullptr;
  f->item = nullptr;
  return f;
}

// Appends to the calling thread's own list of the layer. A null fragment is ignored, so the result
// of NewFragment can be passed on unchecked once its fields need no writing.
void oFragmentRenderManager::AddFragment(RenderLayer* layer, Fragment* fragment) {
  const int32_t index = CallingThreadIndex();
  if (index < 0 || fragment == nullptr) return;
  layer->Append(static_cast<uint32_t>(index), fragment);
}

void oFragmentRenderManager::EndView() {
  // The renderers close the view before the pop, while its fragments still exist.
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->EndView(currentScene, currentPassKind);
  }
  for (oArenaAllocator& arena : arenas) {
    if (arena.IsValid()) arena.Pop();
  }
  currentScene = nullptr;
  currentPassKind = nullptr;
  currentLayer = nullptr;
}

void oFragmentRenderManager::EndFrame() {
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    if (renderers[i] != nullptr) renderers[i]->EndFrame();
  }
  for (FragmentScene* scene : scenes) {
    RenderCamera* camera = scene->mainCamera;
    if (camera == nullptr) continue;
    // Brings a stale view matrix up to date first, so next frame's previousView is the view this
    // frame ended with.
    if ((camera->dirty & RenderCamera::kDirtyView) != 0) camera->UpdateView();
    scene->previousView = camera->view;
    scene->previousPosition = camera->transform.translation;
  }
  for (oArenaAllocator& arena : arenas) {
    if (arena.IsValid()) arena.Pop();
  }
  for (uint32_t i = 0; i < rendererCapacity; ++i) {
    // Runs after the frame's arena level is popped, so a renderer must not reach into frame arena
    // memory from here.
    if (renderers[i] != nullptr) renderers[i]->ReleaseFrameItems();
  }
  // Clears the shader, buffer and texture bindings, so nothing used in this frame stays bound into
  // the next one.
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) {
    context->SetVertexShader(nullptr);
    context->SetPixelShader(nullptr);
    context->SetIndexBuffer(nullptr, 0, 0);
    for (uint32_t s = 0; s < o3dDeviceContext::kStreams; ++s) context->SetStreamSource(s, nullptr, 0, nullptr);
    for (int stage = 0; stage < 2; ++stage) {
      for (uint32_t t = 0; t < o3dDeviceContext::kTextureSlots; ++t) context->SetTexture(stage, t, nullptr);
    }
  }
  for (RenderPipeline* p : pipelines) p->EndFrame();
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->SetDepthStencil(nullptr);
  frameFinished = 1;
  pipelinesReset = 0;
}

// Publishes the manager and brings up the services that materials need. A null manager gives a
// capacity of -1 and no new pool. The type is registered only once the resource system is up.
void RendererStartup(oFragmentRenderManager* manager) {
  gManager = manager;
  gPassKindCapacity = manager != nullptr ? static_cast<int32_t>(manager->passKindCapacity) : -1;
  if (gPassKindCapacity > 0 && gMaterialPassPool == nullptr) {
    const uint32_t capacity = static_cast<uint32_t>(gPassKindCapacity);
    // Both sizes follow the pass kind capacity: for 4 pass kinds they are 32 and 2064 bytes. An
    // existing pool is kept.
    gMaterialPassPool = new FixedAllocator(DefaultAllocator(), 8 * capacity, 16 + 512 * capacity);
  }
  gResourcesStarted = ResourceSystem::Init();
  gSymbolsStarted = oSymbolTable::Acquire() != nullptr;
  if (gResourcesStarted) RegisterFragmentMaterialType();
}

void RendererShutdown() {
  // Materials that stay loaded (a base overlay outlives the renderer) give
  // their pass effects back while the effects still exist.
  FragmentMaterial::ReleaseAllPassEffects();
  // The type goes before the symbol table and the resource system, because unloading a material
  // releases symbols and needs the resource side.
  if (gResourcesStarted) UnregisterFragmentMaterialType();
  ReleaseConstantColourTextures();
  if (gSymbolsStarted) oSymbolTable::ReleaseGlobal();
  if (gResourcesStarted) ResourceSystem::Shutdown();
  gSymbolsStarted = gResourcesStarted = false;
  gManager = nullptr;
  gPassKindCapacity = -1;
  // Deleted after the pass effects have been released above; from here GetRendererMaterialPassPool
  // returns null until the next startup.
  delete gMaterialPassPool;
  gMaterialPassPool = nullptr;
}

FixedAllocator* GetRendererMaterialPassPool() { return gMaterialPassPool; }

oFragmentRenderManager* GetFragmentRenderManager() { return gManager; }

int32_t GetRendererPassKindCapacity() { return gPassKindCapacity; }
