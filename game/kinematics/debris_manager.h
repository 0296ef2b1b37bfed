// DebrisManager: the game-object component (class key 0x31BB9FD9) that
// owns the debris of its part of the world. Other components queue spawn
// requests through IDebrisSpawner; the manager makes the pieces (a model
// instance whose first body flies off with the request's velocities),
// groups them by debris type (one per model name), culls each type's
// pieces per view in one job a frame, submits the visible ones as
// instanced draws per view and LOD level, keeps their sounds in step and
// removes pieces when there are too many or they drift too far.
//
// The frame's passes: C (spawn and limits) and B (sound) on the frame
// update in that order, then D (cull jobs) and A (submission) from the
// render side with the frame's views; E (the limit from the render
// feature set) before C; F on an origin shift.
//
// Limit cleanup (excess e, at most e removed a frame except in mode 5):
//   0 invisible pieces at or beyond 1000, 1 invisible at or beyond 500,
//   2 invisible at any distance, 3 any at or beyond 1000, 4 any at or
//   beyond 500, 5 the oldest e + 1 (all when fewer).
// Modes 0-4 advance by one for the next frame when fewer than e went,
// else return to 0; mode 5 always returns to 0. A piece beyond 11000 in a
// cull makes the next pass C remove every piece beyond 10000.
//
// Threads: SpawnDebris from any thread (the queue is under a recursive
// lock); the cull jobs on workers, one per type, each writing only its
// type's lists and its pieces' distances and flags (the far count is
// atomic); every other pass on the update thread, never while the
// frame's jobs run (pass A waits for their fence).
// Bad input: a request with a transform or velocity that is not finite is
// dropped and counted; a type whose model does not resolve makes no
// pieces (its requests are dropped and counted, the name logged once); a
// request's strings and lists are copied, so the caller may free its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/modelparts/model_batcher.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/item_database.h"
#include "game/kinematics/combined_model.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class IJobQueueProvider;
class IPhysicsSystem;
class JobQueue;
class MaterialBinding;
class MaterialBindingProvider;
class ResourceObject;
class TrackedObject;
class omModelInstance;
struct omModel2Model;
namespace oPhysics {
class RigidBody;
}

// A spawn request is the chunk description of the debris interface: the
// type is its kind, the transform its orientation rows and position, the
// linear and angular impulses its outward velocity and spin, the sound its
// name, the size gate its sound gate and the LOD distances the first words
// of its parts (as float bits).
using DebrisSpawnRequest = DebrisChunkSpawn;

class DebrisManager final : public ComponentBase, public IDebrisSpawner {
 public:
  static constexpr const char* kClassName = "DebrisManager";
  static constexpr uint32_t kClassKey = 0x31BB9FD9u;
  static constexpr const char* kJobQueueName = "DebrisManager";
  static constexpr float kFirstCut = 1000.0f;
  static constexpr float kSecondCut = 500.0f;
  static constexpr float kFarAlarm = 11000.0f;
  static constexpr float kFarCut = 10000.0f;
  static constexpr float kSoundRadius = 5.0f;
  static constexpr float kNearSound = 400.0f;
  static constexpr float kBodyTuning = 0.01f;
  static constexpr uint32_t kDefaultLimit = 100;

  struct Piece;
  struct ViewList {
    uint64_t view = 0;
    std::vector<std::vector<ModelInstanceEntry>> levels;
  };
  struct Type {
    oSymbol name;
    float radius = 0.0f;
    float centre[3] = {0, 0, 0};
    const omModel2Model* model = nullptr;
    ResourceObject* modelResource = nullptr;
    MaterialBinding* binding = nullptr;
    std::vector<float> lodDistances;
    std::vector<ViewList> views;
    uint32_t uses = 0;
    ItemDataRef data;
    std::vector<Piece*> group;
  };
  struct Piece {
    omModelInstance* instance = nullptr;
    oPhysics::RigidBody* body = nullptr;
    bool bodyQueued = false;
    Type* type = nullptr;
    oMatrix44 world = oMatrix44::Identity();
    float distance = 0.0f;
    bool visible = false;
    std::unique_ptr<IDebrisSound> sound;
    oVector4 lastPosition = oVector4::Zero();
    uint64_t serial = 0;  // spawn order
  };
  // What a model name resolves to in an item's data.
  struct ResolvedModel {
    const omModel2Model* model = nullptr;
    ResourceObject* resource = nullptr;
  };
  using ModelResolver = std::function<ResolvedModel(const oSymbol& name, const ItemDataRef& data)>;

  DebrisManager(GameObject* owner, const void* data);
  ~DebrisManager() override;

  // IDebrisSpawner: the request queued (SpawnDebris), and whether the
  // manager takes requests now (IsActive).
  void Spawn(const DebrisChunkSpawn& request) override { SpawnDebris(request); }
  bool IsReady() const override { return IsActive(); }
  void SpawnDebris(const DebrisSpawnRequest& request);
  bool IsActive() const;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Joins the update lists; clears the far count and the cleanup mode.
  void OnActivated() override;
  // Leaves them, drops the queued requests and removes every piece.
  void OnDeactivated() override;
  // Waits until the job-queue provider gives the queue; a world without a
  // provider is ready at once and culls on the update thread.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Shutdown: every type destroyed (phase 3); the last fence waited for,
  // the queue released and the removed pieces freed (phase 4).
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // The passes. The cull pass's jobs read the view set until the
  // submission (or any other pass) has waited for them: it must stay until
  // then.
  void SpawnPass();
  void CullPass(const GreebleViewSet& views);
  // Answers the submissions (one per view and level with records).
  uint32_t SubmitPass(InstancedModelBatch* batch, int32_t passValue);
  void SoundPass(float timeStep);
  void LimitPass();
  void ShiftOrigin(const oMatrix44& shift);
  // One cull job's work.
  void CullGroup(const GreebleViewSet& views, Type& type);

  // Where services come from when the owner's lookup has none (tests and
  // tools).
  void SetBindingProvider(MaterialBindingProvider* provider) { provider_ = provider; }
  void SetModelResolver(ModelResolver resolver) { resolver_ = std::move(resolver); }
  void SetAudio(IDebrisAudio* audio) { audio_ = audio; }
  void SetPhysics(IPhysicsSystem* physics) { physics_ = physics; }
  void SetJobQueue(JobQueue* queue) { queue_ = queue; }
  void SetQueueProvider(IJobQueueProvider* provider) { queueProvider_ = provider; }
  void SetLimit(uint32_t limit) { limit_ = limit; }

  uint32_t Limit() const { return limit_; }
  uint32_t CleanupMode() const { return cleanupMode_; }
  bool Changed() const { return changed_; }
  uint32_t FarCount() const { return farCount_.load(std::memory_order_relaxed); }
  uint32_t DroppedRequests() const { return dropped_.load(std::memory_order_relaxed); }
  uint32_t QueuedRequests() const;
  const std::vector<Piece*>& Pieces() const { return pieces_; }
  uint32_t PendingDeletion() const { return static_cast<uint32_t>(pending_.size()); }
  uint32_t AudioPieces() const { return static_cast<uint32_t>(audio_pieces_.size()); }
  const Type* FindType(const oSymbol& name) const;
  uint32_t TypeCount() const { return static_cast<uint32_t>(types_.size()); }
  // Test access: a piece's distance and visibility as a cull would leave
  // them.
  static void SetSeen(Piece& piece, float distance, bool visible) {
    piece.distance = distance;
    piece.visible = visible;
  }

 private:
  friend struct DebrisManagerPasses;
  bool SpawnPassEntry(const float&);
  bool SoundPassEntry(const float& timeStep);
  bool LimitPassEntry(const float&);

  Type* TypeFor(const DebrisSpawnRequest& request);
  void MakePiece(Type& type, const DebrisSpawnRequest& request);
  void RemovePiece(size_t index);
  void FreePiece(Piece* piece);
  void LimitCleanup(uint32_t excess);
  void DestroyType(Type* type);
  bool BindType(Type& type);
  void RefreshWorld(Piece& piece);
  void WaitForCulls();
  ResolvedModel Resolve(const oSymbol& name, const ItemDataRef& data) const;

  SubscriberSlot spawnSlot_;
  SubscriberSlot soundSlot_;
  SubscriberSlot limitSlot_;
  MaterialBindingProvider* provider_ = nullptr;
  IDebrisAudio* audio_ = nullptr;
  IPhysicsSystem* physics_ = nullptr;
  ModelResolver resolver_;
  std::unordered_map<uint32_t, std::unique_ptr<Type>> types_;
  mutable std::recursive_mutex queueLock_;
  std::vector<DebrisSpawnRequest> queue_requests_;
  std::vector<Piece*> pieces_;
  std::vector<Piece*> pending_;
  std::vector<Piece*> audio_pieces_;
  uint32_t limit_ = kDefaultLimit;
  std::atomic<uint32_t> farCount_{0};
  std::atomic<uint32_t> dropped_{0};
  uint32_t cleanupMode_ = 0;
  bool changed_ = false;
  IJobQueueProvider* queueProvider_ = nullptr;
  bool inlineNoted_ = false;
  TrackedObject* queueHolder_ = nullptr;
  JobQueue* queue_ = nullptr;
  uint32_t fence_ = 0;
  uint64_t nextSerial_ = 0;
  std::vector<oSymbol> unresolved_;
};

// The module of the debris manager: its component type (class key
// 0x31BB9FD9, 4 objects reserved), registered at start-up, the mirror at
// shutdown.
namespace DebrisModule {
void Register();
void Unregister();
bool IsRegistered();
}  // namespace DebrisModule
