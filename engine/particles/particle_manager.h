// The owner of every live top-level particle effect instance: it advances
// them (on jobs or inline), takes released instances back and destroys them
// once no job can see them, runs the per-frame post-advance phase (spare
// blocks back to the pool, bounds and counts) and keeps the frame's
// statistics.
//
// It is also the fragment renderer that draws the instances its owners
// submit to each scene: one dynamic vertex buffer ("omParticle_Dynamic")
// mapped once a frame and filled by the render jobs, per-scene render items
// sorted by render state, drawn one bucket entry per draw. Its frame, as
// the fragment render manager drives it: BeginSubmission empties the
// per-scene lists, owners submit (SubmitToView); BeginFrame runs the
// post-advance phase and the gather; PrepareItems sorts a scene's items
// for its pass kind; BeginView waits for the render jobs and unmaps the
// buffer; DrawLayer draws; EndFrame closes the particle frame and
// ReleaseFrameItems completes a deferred finalisation.
//
// Threads: the frame phases run on the RunLoop thread; instances are
// advanced and released on the update threads before them. The advance and
// post-advance jobs run on workers between the advance fence and the
// finalisation's wait; render jobs between the gather and BeginView. The
// list of instances outside passes is guarded by the manager's lock, the
// per-scene lists take the submissions of one scene callback at a time,
// and the particles-advanced and submission counters are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/particles/particle_job_block.h"
#include "engine/particles/particle_renderer.h"
#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class DebugDraw;
class EmitterState;
class ParticleModelWriter;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;
class JobDescriptor;
class JobQueue;
class ParticleEffectInstance;
class ParticleManager;
struct AffectorRecord;
struct ParticleAttachmentRecord;
struct ParticleBatch;
struct ParticleEffectHeader;
struct ParticleEventRecord;

// The job payload of one instance step.
struct ParticleAdvancePayload {
  const ParticleEffectHeader* description;
  int32_t emitterCount;
  EmitterState* emitters;
  ParticleBatch* batches;
  const AffectorRecord* affectors;
  int32_t affectorCount;
  ParticleEventRecord* events;
  uint32_t eventCapacity;
  ParticleAttachmentRecord* attachments;
  uint32_t attachmentCapacity;
  float dt;
  uint32_t local;

  // The job body: every emitter's advance in order.
  void Run() const;
};

// One drawn bucket of a submitted instance in a scene.
struct ParticleRenderItem {
  ParticleRenderItem* link;
  uint32_t sortKey;
  ParticleEffectInstance* instance;
  int32_t firstVertex;
  int32_t vertexCount;
  int32_t renderLayer;
  // 0 for an instance with uniform rendering scale 1.0.
  int32_t scaleSlot;
  int32_t bucket;
  // The bucket's point nearest the scene camera.
  float reference[3];
  // The layer whose list takes the item's fragment: its bucket material's
  // variant's, else the pass setup's (set while sorting).
  RenderLayer* layerList;
};

// The manager's record of one scene (the view its instances are submitted
// to), kept in the scene's renderer node at the manager's slot.
struct ParticlePassData {
  ParticleManager* manager = nullptr;
  FragmentScene* scene = nullptr;
  std::vector<ParticleRenderItem> items;
  std::vector<ParticleEffectInstance*> instances;
  ParticleRenderItem* sortedHead = nullptr;
  // Items from here on are drawn by DrawLayer rather than as fragments.
  ParticleRenderItem* directHead = nullptr;
  int32_t nextScaleSlot = 1;
};

// The particle shader's variant for one pass kind.
struct ParticlePassSetup {
  o3dxEffect* effect = nullptr;
  RenderLayer* layer = nullptr;
  const o3dxEffectParam* mapScales = nullptr;
  const o3dxEffectParam* alphaTexture = nullptr;
  const o3dxEffectParam* renderLayer = nullptr;
  const o3dxEffectParam* uniformScale = nullptr;
};

class ParticleManager : public FragmentRenderer {
 public:
  // Records per job reservation of the post-advance jobs and their bytes.
  static constexpr uint32_t kPostAdvanceRecords = 16;
  static constexpr uint32_t kPostAdvanceBytes = 768;
  // Instances per post-advance job.
  static constexpr uint32_t kPostAdvanceRun = 32;

  // Vertex capacities of the dynamic vertex buffer grow in these steps;
  // the render jobs' records are reserved 32 at a time.
  static constexpr uint32_t kRenderRecords = 32;
  static constexpr uint32_t kRenderBytes = 3584;
  static constexpr const char* kVertexBufferName = "omParticle_Dynamic";

  // Registers with renderManager (none: a manager that only advances, as
  // tests and tools use it).
  explicit ParticleManager(oFragmentRenderManager* renderManager = nullptr);
  ~ParticleManager() override;
  ParticleManager(const ParticleManager&) = delete;
  ParticleManager& operator=(const ParticleManager&) = delete;

  // One advance call of instance by dt: its pending pre-warm steps (at most
  // 40, inline) or one step, posted as a job through reservation or run
  // inline without one. Children are advanced in the same call.
  void AdvanceInstance(ParticleEffectInstance* instance, float dt, ParticleJobBlock* reservation);
  // Queues the collision work of instance and its children for a step of
  // dt: the world query, then one job per colliding batch (per block when
  // it meets world objects) within the frame's budget, posted through
  // reservation or run inline without one.
  void QueueCollision(ParticleEffectInstance* instance, float dt, ParticleJobBlock* reservation);
  // Appends instance to the release list (out of any parent's child list);
  // it is destroyed at the frame's finalisation.
  void ReleaseInstance(ParticleEffectInstance* instance);

  void SetJobQueue(JobQueue* queue) { queue_ = queue; }
  JobQueue* GetJobQueue() const { return queue_; }
  void SetAdvanceFence(uint32_t fence) { advanceFence_ = fence; }
  uint32_t AdvanceFence() const { return advanceFence_; }

  // Spare blocks back to the pool, bounds and counts of every live
  // instance (on jobs after the advance fence, or inline), then the
  // finalisation unless it is deferred.
  void PostAdvance();
  // A deferred finalisation that has not run yet, then a new frame may
  // finalise.
  void CompleteFrame();
  // Empties the per-frame instance lists (once per frame) and moves the
  // frame number on, skipping 0.
  void ResetPassLists();
  // Closes the particle frame: the vertex write offset moves on and, with
  // a debug output, the statistics line is drawn.
  void EndFrame() override;
  // "Particle Stats: ..." of the frame; raises the pool's total (from 1
  // when it is 0) by doubling until it covers the blocks used.
  oStringA StatisticsLine();

  // Instances drawn outside any render pass.
  void QueueOutsidePasses(ParticleEffectInstance* instance);
  // Appends instance to scene's list of this manager (counted); with no
  // scene, to the list outside passes.
  void QueueInstance(FragmentScene* scene, ParticleEffectInstance* instance);
  uint32_t Submissions() const { return submissions_.load(std::memory_order_relaxed); }
  ParticlePassData* PassData(const FragmentScene* scene) const;

  // The renderer's frame (see the top of this file).
  void BeginSubmission() override;
  void EndSubmission() override {}
  void ReleaseFrameItems() override { CompleteFrame(); }
  // Tells the new renderer about every scene and makes the particle vertex
  // declaration on the device.
  bool Initialise() override;
  void BeginFrame(o3dDevice* device, o3dDeviceContext* context) override;
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override;
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool PrepareOnWorkers() override { return false; }
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;

  // Counts the frame's vertices (sampling scene colours), maps the dynamic
  // vertex buffer once, lays the submitted instances out in it, builds the
  // render items and queues one render job per bucket entry.
  void Gather();
  // The write pointer for total vertices at the frame's offset (the buffer
  // made, grown, appended to or restarted as ParticleVertexPlan says); null
  // without a device or when the lock fails.
  ParticleVertex* MapVertices(uint32_t total);
  // Waits for the render jobs and unmaps the buffer (once per frame).
  void FinishRenderJobs();
  // Waits for the frame's render jobs; the written vertices stay mapped.
  void WaitForRenderJobs();
  // The frame's vertices from the gather until the buffer is unmapped
  // (null otherwise), and how many were laid out.
  const ParticleVertex* MappedVertices() const { return vertexBufferUnmapped == 0 ? mapped_ : nullptr; }
  // The particle shader's variant per pass kind of the render manager
  // (none where the effect library has no variant).
  void BuildPassSetups();
  const ParticlePassSetup* PassSetup(uint32_t passKindSlot) const;
  // Bit per pass kind slot (below 32) with a setup.
  uint32_t PassSetupMask() const;
  // The layer mask of passKind's items of scene; fragments for the layers
  // below the pass kind's sorted-layer count, the rest drawn by DrawLayer.
  uint32_t SortPass(FragmentScene* scene, PassKind* passKind);
  // Draws a run of items of the first one's render layer; answers the item
  // after the run.
  ParticleRenderItem* DrawItems(ParticleRenderItem* first, RenderContext* context);
  static Fragment* DrawFragments(void* user, Fragment* fragment, RenderContext* context);
  // Bytes of the dynamic vertex buffer (0 without one).
  uint64_t GetVertexBufferMemory() const;
  o3dVertexBuffer* VertexBuffer() const { return vertexBuffer_; }
  o3dVertexDeclaration* VertexDeclaration() const { return declaration_; }
  // The job queue of the render jobs (the render manager's unless set).
  void SetRenderQueue(JobQueue* queue) { renderQueue_ = queue; }

  // The camera and map the scene colours are sampled with (set by the
  // manager's owner; none by default).
  RenderCamera camera;
  const ParticleColourMap* sceneColourMap = nullptr;

  // The table of attached children: a particle's link word holds a handle
  // (never 0) of its child.
  uint32_t AttachChild(ParticleEffectInstance* child);
  ParticleEffectInstance* AttachedChild(uint32_t handle) const;
  void DetachChild(uint32_t handle);

  bool IsLive(const ParticleEffectInstance* instance) const;
  size_t LiveCount() const { return live_.size(); }
  bool IsReleased(const ParticleEffectInstance* instance) const;

  float externalAcceleration[3] = {};
  float accelerationFactor = 0.0f;
  ParticleModelWriter* modelBatchWriter = nullptr;
  std::atomic<int32_t> particlesAdvanced{0};
  int32_t verticesRendered = 0;
  int32_t vertexWriteOffset = 0;
  uint32_t frameNumber = 1;
  uint8_t frameFinalised = 0;
  uint8_t passListsReset = 0;
  uint8_t vertexBufferUnmapped = 0;
  uint8_t renderJobs = 1;
  uint8_t deferredFinalisation = 0;
  // Where the statistics line goes each frame (null: not drawn).
  DebugDraw* debugText = nullptr;
  std::vector<ParticleEffectInstance*> outsidePasses;

 private:
  friend class ParticleEffectInstance;
  friend class ParticleManagerJobs;
  void ForgetAttached(const ParticleEffectInstance* child);
  void AddLive(ParticleEffectInstance* instance) { live_.insert(instance); }
  void RemoveLive(ParticleEffectInstance* instance) { live_.erase(instance); }
  void Finalise();
  void FreeBlocks();
  void PostAdvanceRun(std::set<ParticleEffectInstance*>::iterator first,
                      std::set<ParticleEffectInstance*>::iterator end);
  // Reserves the blocks of the instance's batches; the first batch of an
  // effect held back by the pool's ceiling has it logged, once per effect.
  void ReserveInstanceBlocks(ParticleEffectInstance* instance);

  std::set<ParticleEffectInstance*> live_;
  ParticleEffectInstance* releasedFirst_ = nullptr;
  ParticleEffectInstance* releasedLast_ = nullptr;
  std::vector<ParticleEffectInstance*> attachedChildren_;
  std::vector<uint32_t> freeHandles_;
  JobQueue* queue_ = nullptr;
  uint32_t advanceFence_ = 0;
  oCriticalSection lock_;
  // Effects whose spawns the block ceiling has held back (logged once).
  std::set<const ParticleEffectHeader*> ceilingReported_;
  oCriticalSection ceilingLock_;
  std::vector<ParticlePassData*> passData_;
  std::atomic<uint32_t> submissions_{0};
  std::vector<ParticlePassSetup> passSetups_;
  JobQueue* renderQueue_ = nullptr;
  uint32_t renderFence_ = 0;
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexBuffer* vertexBuffer_ = nullptr;
  uint32_t vertexCapacity_ = 0;
  ParticleVertex* mapped_ = nullptr;
  FragmentCallbackRecord drawCallback_{};
  // The scene and pass kind of the last sort: what the draws belong to.
  FragmentScene* sortScene_ = nullptr;
  PassKind* sortPassKind_ = nullptr;
};

namespace ParticleJobs {
JobDescriptor* Advance();
JobDescriptor* Collision();
JobDescriptor* FreeBlocks();
JobDescriptor* PostAdvance();
JobDescriptor* Render();
}  // namespace ParticleJobs
