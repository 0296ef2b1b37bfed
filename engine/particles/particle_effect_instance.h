// One live copy of a particle effect description placed in the world: its
// emitter states, batches (and through them the pooled blocks its particles
// live in), animated affector and plane records, the child effects its
// particles start, its bounds and render buckets; and the operations its
// owner uses to place, tint, start, stop and query it.
//
// An instance is created stopped; Start runs it (first through its pending
// pre-warm steps), Stop ends emission while live particles play out, and
// once finished the owner hands it to ParticleManager::ReleaseInstance,
// which destroys it at a safe point of the frame.
//
// Threads: creation, the operations and the release run on the thread that
// owns the effect; the advance job of a step writes only the emitters,
// batches, blocks and event buffers, which nobody else touches until the
// manager's post-advance phase has waited for the job.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_affector.h"
#include "engine/particles/particle_batch.h"
#include "engine/particles/particle_collision.h"
#include "engine/particles/particle_effect.h"
#include "src/core/text/string.h"

class FragmentScene;
class MaterialInstance;
class ParticleModelWriter;
class ParticleManager;
class ResourceObject;

// An animated plane of the effect: what particles of the batches in its
// mask collide with.
struct PlaneRecord {
  // Takes the description, the owner's position and orientation and the
  // first key's offset, vector and rotation.
  void Init(const PlaneDesc* description, const ParticleEffectInstance* owner, const float position[3],
            const float orientation[4]);
  // Animates the offset, vector and key rotation (animated records) and
  // computes the step's rotation, normal and world point.
  void Advance(float dt);
  // Collision tests of a step (direction a unit vector) against this plane
  // when its batch mask holds batchBit: true, with best replaced, when it
  // is hit closer than best.
  bool TestSegment(const float start[3], const float direction[3], float length, ParticleHit* best,
                   uint32_t batchBit) const;
  bool TestSweep(const float start[3], const float end[3], float radius, ParticleHit* best, uint32_t batchBit) const;
  // The rectangle test of both, with tolerance r past the step's end.
  bool TestRectangle(const float start[3], const float direction[3], float length, float r, ParticleHit* best) const;

  const PlaneDesc* desc = nullptr;
  const ParticleEffectInstance* owner = nullptr;
  float position[3] = {};
  float orientation[4] = {0, 0, 0, 1};
  float offset[3] = {};
  float vector[3] = {};
  float normal[3] = {0, 1, 0};
  float worldPoint[3] = {};
  // After Advance: orientation x the key's rotation, the rotation the plane
  // tests use.
  float keyRotation[4] = {0, 0, 0, 1};
  float time = 0.0f;
  int32_t kind = 0;
  uint32_t batchMask = 0;
  uint8_t animated = 0;
};

struct ParticleRenderBucket {
  struct Entry {
    int32_t vertexCount;
    uint32_t batchMask;
    uint32_t liveBatchMask;
    uint32_t renderLayer;
  };
  static_assert(sizeof(Entry) == 16);

  float boundsMin[4] = {ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty};
  float boundsMax[4] = {-ParticleBatch::kEmpty, -ParticleBatch::kEmpty, -ParticleBatch::kEmpty, -ParticleBatch::kEmpty};
  uint32_t sorted = 0;
  uint32_t word = 0;
  int32_t vertexCount = 0;
  std::vector<Entry> entries;
};

// Called when an instance has run out of particles and is finished or timed
// out; no call while object is null.
struct ParticleFinishedCallback {
  void* object = nullptr;
  void (*function)(void* object, ParticleEffectInstance* instance) = nullptr;
};

// Instance flags.
namespace ParticleInstanceFlags {
constexpr uint32_t kSprites = 1u << 0;
constexpr uint32_t kModels = 1u << 1;
constexpr uint32_t kTimed = 1u << 3;
constexpr uint32_t kCollision = 1u << 4;
constexpr uint32_t kWorldSpace = 1u << 5;
constexpr uint32_t kScreenSpace = 1u << 6;
constexpr uint32_t kLocalSpace = 1u << 7;
constexpr uint32_t kSceneColour = 1u << 8;
}  // namespace ParticleInstanceFlags

class ParticleEffectInstance {
 public:
  static constexpr float kPreWarmStep = 0.05f;
  static constexpr int32_t kStepsPerAdvance = 40;
  static constexpr uint32_t kEventBufferRecords = 16;
  static constexpr uint32_t kImpactBufferRecords = 16;
  static constexpr uint32_t kCollisionHits = 32;

  // Builds the instance from description (which must have passed the
  // fix-up). A top-level instance (no parent) joins manager's live set.
  ParticleEffectInstance(ParticleManager* manager, const ParticleEffectHeader* description,
                         ParticleEffectInstance* parent, ParticleEffectListener* listener, ResourceObject* context);
  virtual ~ParticleEffectInstance();
  ParticleEffectInstance(const ParticleEffectInstance&) = delete;
  ParticleEffectInstance& operator=(const ParticleEffectInstance&) = delete;

  // Pending pre-warm steps from the description's pre-warm time; every
  // emitter restarts; emission runs.
  void Start();
  // Every emitter finishes; live particles play out.
  void Stop();
  void SetPosition(const float position[3]);
  void SetOrientation(const float quaternion[4]);
  // Orientation whose second axis is direction.
  void SetDirection(const float direction[3]);
  void SetVelocity(const float velocity[3]);
  void SetSpeedScale(float scale);
  void SetScale(const float scale[3]);
  void SetTint(const uint8_t colour[4], bool on);
  void SetExternalAcceleration(const float acceleration[3]);
  // Moves the instance (unless in screen space) by matrix (row vectors:
  // rows 0 to 2 turn, row 3 moves) and turns it by rotation; in world space
  // every live particle moves with it. Children follow.
  void TransformBy(const float rotation[4], const float matrix[4][4]);
  bool IsFinished();
  // Sprite and model particles of the last bounds update, with those of
  // every descendant when asked.
  uint32_t CountParticles(bool withChildren) const;

  // Queries of the render and bounds stages.
  void ScaleBounds(float outMin[4], float outMax[4], const float inMin[4], const float inMax[4]) const;
  uint32_t CountBatchParticles(uint32_t batchMask) const;
  EmitterState* FindEmitter(const char* name);
  // The point of bucket's particles nearest to point (the point clamped
  // into the bucket's box unless that is large).
  void NearestParticlePoint(const float point[4], uint32_t bucket, float out[4]) const;

  // The three child passes of a step.
  void SpawnParticleEventEffects();
  void SpawnImpactEffects();
  void UpdateAttachments();
  // A started child of description at position facing direction.
  ParticleEffectInstance* CreateChild(const float position[3], const float direction[3],
                                      const ParticleEffectHeader* description, bool inheritVelocity);
  // Hands the instance and its subtree to the view (a scene of the
  // manager's): screen-space instances always, others when their pass mask
  // meets the view's and their culling box is not outside its volume (the
  // root's box once when testRoot, each child's when testChildren).
  // Top-level callers pass depth 0.
  void SubmitToView(FragmentScene* view, uint32_t depth, bool testChildren, bool testRoot);
  // The material instances of the description's three render materials
  // that are loaded (each with the shared "pDiffuse_AlphaTexture" set), the
  // technique mask (bit per pass kind in which one has a variant; without
  // any, the pass kinds with a particle shader variant) and the pass masks
  // of this instance and its ancestors.
  void SetUpMaterials();
  // Both render object references become object.
  void SetSharedObjects(const void* object) { renderObject = secondRenderObject = object; }
  // The first material instance of the bucket's entries' render layers.
  MaterialInstance* GetBucketMaterial(uint32_t bucket) const;
  // Recomputes the counts, boxes and buckets of this instance and its
  // children from their batches.
  void UpdateBounds();
  // The description tables the advance reads.
  ParticleTables Tables() const;

  // Links: next and previous in the parent's child list or the manager's
  // release list.
  ParticleEffectInstance* next = nullptr;
  ParticleEffectInstance* previous = nullptr;
  const ParticleEffectHeader* description = nullptr;
  ParticleManager* manager = nullptr;
  float cullingMin[4] = {ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty};
  float cullingMax[4] = {-ParticleBatch::kEmpty, -ParticleBatch::kEmpty, -ParticleBatch::kEmpty,
                         -ParticleBatch::kEmpty};
  float particleMin[4] = {ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty};
  float particleMax[4] = {-ParticleBatch::kEmpty, -ParticleBatch::kEmpty, -ParticleBatch::kEmpty,
                          -ParticleBatch::kEmpty};
  float position[4] = {};
  float orientation[4] = {0, 0, 0, 1};
  float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ParticleFinishedCallback finishedCallback;
  int32_t stopped = 1;
  ParticleEffectInstance* parent = nullptr;
  ParticleEffectInstance* firstChild = nullptr;
  ParticleEffectInstance* lastChild = nullptr;
  std::unique_ptr<ParticleBatch[]> batches;
  uint32_t batchCount = 0;
  std::unique_ptr<EmitterState[]> emitters;
  uint32_t emitterCount = 0;
  std::unique_ptr<AffectorRecord[]> affectors;
  uint32_t affectorCount = 0;
  std::unique_ptr<PlaneRecord[]> planes;
  uint32_t planeCount = 0;
  std::vector<ParticleRenderBucket> buckets;
  const ParticleMaterialDesc* materials = nullptr;
  const ColourKey* colourKeys = nullptr;
  const ParticleFrame* frames = nullptr;
  // Entries of the frame table (the frames of every material).
  uint32_t frameCount = 0;
  ParticleModelWriter* modelBatchWriter = nullptr;
  // The shared render objects (both the same after SetSharedObjects):
  // their per-pass variants light and layer the instance; not counted here.
  const void* renderObject = nullptr;
  const void* secondRenderObject = nullptr;
  float lifeTimer = 0.0f;
  uint32_t flags = 0;
  int32_t collisionFilter = -1;
  float velocity[3] = {};
  ResourceObject* resourceContext = nullptr;
  oStringA name;
  ParticleCollisionWorld* collisionWorld = nullptr;
  std::unique_ptr<ParticleEventRecord[]> eventBuffer;
  uint32_t eventCapacity = 0;
  std::unique_ptr<ParticleAttachmentRecord[]> attachmentBuffer;
  uint32_t attachmentCapacity = 0;
  int32_t vertexCount = 0;
  uint32_t techniqueMask = 0;
  // By render layer 0-2: the first, second and third effect material.
  MaterialInstance* materialInstances[3] = {};
  uint32_t passMask = 0;
  // World objects the collision query found (room for 32).
  std::unique_ptr<const void*[]> collisionHits;
  int32_t hitCount = 0;
  ParticleEffectListener* listener = nullptr;
  int32_t spriteCount = 0;
  int32_t modelCount = 0;
  uint32_t spriteBatchMask = 0;
  float sizeFactor = 1.0f;
  float scale[3] = {1, 1, 1};
  float uniformRenderingScale = 1.0f;
  int32_t vertexOffset = 0;
  int32_t pendingSteps = 0;
  int32_t stepsPerAdvance = kStepsPerAdvance;
  float preWarmScale = 1.0f;
  float speedScale = 1.0f;
  float spawnRateScale = 1.0f;
  float gapScale = 1.0f;
  uint8_t tint[4] = {};
  uint8_t tintSet = 0;
  uint8_t attached = 0;
  uint8_t finished = 0;
  uint8_t finite = 0;
  // On the manager's release list.
  uint8_t released = 0;

 private:
  void SetUp();
  void AppendChild(ParticleEffectInstance* child);
  void UnlinkChild(ParticleEffectInstance* child);
  friend class ParticleManager;
};

// Pending pre-warm steps of a pre-warm time: |seconds x 20| rounded to
// even; a non-finite time counts 0, a huge one 2^31 - 1.
int32_t ParticlePreWarmSteps(float seconds);
