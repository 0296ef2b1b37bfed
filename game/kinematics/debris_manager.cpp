/*
 * Turns queued debris requests into pieces that fall as physics bodies, are drawn instanced and
 * make sounds. Requests wait in a locked list until the spawn pass makes pieces of them, grouped
 * by model kind into types. CullPass then refreshes the pieces' transforms and fills per-view,
 * per-level record lists, in jobs where a queue exists, and SubmitPass draws from those lists. The
 * jobs hold bare pointers to pieces and types, so code that changes either first calls
 * WaitForCulls. Removal has two steps: RemovePiece unlinks a piece and parks it in pending_, and a
 * later spawn pass or teardown frees it.
 */
#include "game/kinematics/debris_manager.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/model/model_physics_builder.h"
#include "engine/model/model_transform_matrix.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/modelparts_log.h"
#include "engine/models/model2_records.h"
#include "engine/models/model_instance.h"
#include "engine/objects/module_types.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/world.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/resource/resource_ref.h"

struct DebrisManagerPasses {
  using Spawn = UpdatePass<DebrisManager, &DebrisManager::spawnSlot_, const float&, &DebrisManager::SpawnPassEntry>;
  using Sound = UpdatePass<DebrisManager, &DebrisManager::soundSlot_, const float&, &DebrisManager::SoundPassEntry>;
  using Limit = UpdatePass<DebrisManager, &DebrisManager::limitSlot_, const float&, &DebrisManager::LimitPassEntry>;
};

namespace {

// Registered in this order: the limit before the spawn pass, the spawn
// pass before the sound pass (lists of one id run in creation order).
const DebrisManagerPasses::Limit kDebrisLimitPass;
const DebrisManagerPasses::Spawn kDebrisSpawnPass;
const DebrisManagerPasses::Sound kDebrisSoundPass;

// Tests four lanes in each row, so a bad w rejects a request just as a bad x does.
bool DebrisFiniteRows(const oVector4* rows, int count) {
  for (int r = 0; r < count; ++r) {
    for (int i = 0; i < 4; ++i) {
      if (!std::isfinite(rows[r].Lane(i))) return false;
    }
  }
  return true;
}

// The square root is taken as 1 / sqrt(1 / d2) with two approximate instructions: d2 = 100 gives
// about 0.01, then about 10. A zero d2 becomes infinity and then 0, so coinciding points yield 0
// and not NaN.
float DebrisEstimateDistance(oVector4 a, oVector4 b) {
  const float d2 = LengthSquared3(a - b).x();
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_rcp_ss(_mm_set_ss(d2))));
}

// Approximate 1 / v; zero gives infinity, which CullGroup meets for a piece whose centre is at the
// eye.
float DebrisReciprocal(float v) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v))); }

// At least 1, so that levels - 1 in CullGroup cannot wrap and a list for level 0 exists.
uint32_t DebrisLevels(const omModel2Model* model) {
  return model != nullptr && model->levelCount > 0 ? model->levelCount : 1;
}

oMatrix44 DebrisRequestTransform(const DebrisSpawnRequest& r) {
  oMatrix44 m;
  for (int i = 0; i < 3; ++i) m.rows[i] = r.orientation[i];
  m.translation = r.position;
  return m;
}

// Runs CullGroup for one type. The payload borrows the view set, the type and the manager, so
// these must outlive the batch, until WaitForCulls has returned.
class DebrisCullJob final : public JobDescriptor {
 public:
  DebrisCullJob() : JobDescriptor("DebrisCullJob", 0) {}
  struct Payload {
    const GreebleViewSet* views;
    DebrisManager::Type* type;
    DebrisManager* manager;
    void* pad;
  };
  void Run(void* payload) override {
    const auto* p = static_cast<const Payload*>(payload);
    p->manager->CullGroup(*p->views, *p->type);
  }
};
// One descriptor serves every cull job; it keeps no state of its own, as the work is described by
// the payload.
DebrisCullJob gDebrisCullJob;

}  // namespace

DebrisManager::DebrisManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The order matters: OnDeactivated unlinks the pieces while their types still exist, the types go
// next, then the parked pieces are freed. The queue holder goes last because waiting for culls
// needs its queue.
DebrisManager::~DebrisManager() {
  OnDeactivated();
  WaitForCulls();
  for (auto& entry : types_) DestroyType(entry.second.release());
  types_.clear();
  for (Piece* p : pending_) FreePiece(p);
  pending_.clear();
  if (queueHolder_ != nullptr) queueHolder_->Release();
}

// ---- requests -----------------------------------------------------------------

void DebrisManager::SpawnDebris(const DebrisSpawnRequest& request) {
  // A NaN or infinity would spread into the piece's matrix, body velocity and distance, so such a
  // request is counted as dropped and never queued.
  if (!DebrisFiniteRows(request.orientation, 3) || !DebrisFiniteRows(&request.position, 1) ||
      !DebrisFiniteRows(&request.velocity, 1) || !DebrisFiniteRows(&request.angularVelocity, 1) ||
      !DebrisFiniteRows(&request.outwardVelocity, 1) || !DebrisFiniteRows(&request.spin, 1)) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::lock_guard<std::recursive_mutex> hold(queueLock_);
  queue_requests_.push_back(request);  // the copy holds its own references and lists
}

uint32_t DebrisManager::QueuedRequests() const {
  std::lock_guard<std::recursive_mutex> hold(queueLock_);
  return static_cast<uint32_t>(queue_requests_.size());
}

// A pending subscription counts as active, which keeps OnActivated from subscribing the slots a
// second time.
bool DebrisManager::IsActive() const {
  const uint32_t state = spawnSlot_.GetState();
  return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
}

void DebrisManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDebrisSpawner>(registry, static_cast<IDebrisSpawner*>(this), clearing);
}

// Interfaces already found are kept; one that was missing is looked up again at the next
// activation. The spawn slot's state stands for the three slots, since they are subscribed and
// unsubscribed together.
void DebrisManager::OnActivated() {
  if (provider_ == nullptr) provider_ = LookupInterface<MaterialBindingProvider>();
  if (audio_ == nullptr) audio_ = LookupInterface<IDebrisAudio>();
  if (physics_ == nullptr) physics_ = LookupInterface<IPhysicsSystem>();
  if (!IsActive()) {
    SubscriberSlot::SubscribeFrameUpdate(limitSlot_, kDebrisLimitPass);
    SubscriberSlot::SubscribeFrameUpdate(spawnSlot_, kDebrisSpawnPass);
    SubscriberSlot::SubscribeFrameUpdate(soundSlot_, kDebrisSoundPass);
  }
  farCount_.store(0, std::memory_order_relaxed);
  cleanupMode_ = 0;
}

// Unsubscribes first, then empties the queue and unlinks the pieces. They stay in pending_ and are
// freed by the next spawn pass, ReadinessPhase4 or the destructor. Types survive for a later
// activation.
void DebrisManager::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(limitSlot_, kDebrisLimitPass);
  SubscriberSlot::UnsubscribeFrameUpdate(spawnSlot_, kDebrisSpawnPass);
  SubscriberSlot::UnsubscribeFrameUpdate(soundSlot_, kDebrisSoundPass);
  {
    std::lock_guard<std::recursive_mutex> hold(queueLock_);
    queue_requests_.clear();
  }
  WaitForCulls();
  while (!pieces_.empty()) RemovePiece(pieces_.size() - 1);
  for (auto& entry : types_) entry.second->group.clear();
}

// Called until it returns true. Without a provider the manager is ready with queue_ null, and
// CullPass then culls inline; with one, it waits for the holder to deliver its queue.
bool DebrisManager::ReadinessPhase2(ReadinessReporter& reporter) {
  if (queue_ != nullptr) return true;
  if (queueProvider_ == nullptr) {
    queueProvider_ = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
  }
  if (queueProvider_ == nullptr) {
    // No provider in this world: the culls run on the update thread.
    if (!inlineNoted_) ModelPartsLog("DebrisManager: no job queue provider; the cull passes run on the update thread");
    inlineNoted_ = true;
    return true;
  }
  // The holder is requested once and kept, so later calls just ask it again for the queue.
  if (queueHolder_ == nullptr) queueHolder_ = queueProvider_->GetQueue(oStringA(kJobQueueName));
  if (queueHolder_ != nullptr && queueHolder_->Queue() != nullptr) {
    queue_ = queueHolder_->Queue();
    return true;
  }
  return reporter.AddReasonText("Waiting for a job queue from interface IJobQueueProvider");
}

// Pieces go before types because RemovePiece follows piece->type to update the group and the use
// count.
bool DebrisManager::ReadinessPhase3(ReadinessReporter&) {
  WaitForCulls();
  while (!pieces_.empty()) RemovePiece(pieces_.size() - 1);
  for (auto& entry : types_) DestroyType(entry.second.release());
  types_.clear();
  return true;
}

// The wait must come before queue_ is cleared, since WaitForCulls needs it to wait on the fence.
// Clearing queue_ also makes ReadinessPhase2 fetch a queue afresh.
bool DebrisManager::ReadinessPhase4(ReadinessReporter&) {
  WaitForCulls();
  if (queueHolder_ != nullptr) {
    queueHolder_->Release();
    queueHolder_ = nullptr;
  }
  queue_ = nullptr;
  for (Piece* p : pending_) FreePiece(p);
  pending_.clear();
  return true;
}

// ---- pass C -------------------------------------------------------------------

bool DebrisManager::SpawnPassEntry(const float&) {
  SpawnPass();
  return false;
}

// An installed resolver_ takes precedence. Otherwise the model is looked up in the item's own data
// scope under the name plus ":mdl2", so "crate" is sought as "crate:mdl2". An empty name or an
// item without a unit gives a null model.
DebrisManager::ResolvedModel DebrisManager::Resolve(const oSymbol& name, const ItemDataRef& data) const {
  if (resolver_) return resolver_(name, data);
  ResolvedModel out;
  if (name.IsEmpty() || data.Unit() == nullptr) return out;
  out.resource = data.Unit()->DataScope();
  const ResourceRef model(oStringA(name.Text()) + ":mdl2", out.resource);
  out.model = reinterpret_cast<const omModel2Model*>(model.DataAddress());
  return out;
}

const DebrisManager::Type* DebrisManager::FindType(const oSymbol& name) const {
  auto it = types_.find(name.Handle());
  return it != types_.end() ? it->second.get() : nullptr;
}

// Types are keyed by kind alone: the first request that resolves decides the item data and the
// level distances, and later requests of that kind reuse them even if theirs differ. A kind that
// fails is logged once but looked up again for each request, so it can still succeed later.
DebrisManager::Type* DebrisManager::TypeFor(const DebrisSpawnRequest& r) {
  auto it = types_.find(r.kind.Handle());
  if (it != types_.end()) return it->second.get();
  auto type = std::make_unique<Type>();
  type->name = r.kind;
  if (!r.item.IsEmpty()) type->data = r.item.GetDataRef();
  const ResolvedModel resolved = Resolve(r.kind, type->data);
  if (resolved.model == nullptr) {
    if (std::find(unresolved_.begin(), unresolved_.end(), r.kind) == unresolved_.end()) {
      unresolved_.push_back(r.kind);
      ModelPartsLog("Debris '%s': no model of that name in the item's data", r.kind.IsEmpty() ? "" : r.kind.Text());
    }
    return nullptr;
  }
  type->model = resolved.model;
  type->modelResource = resolved.resource;
  // The sphere holds the centre in its first three floats and the radius in the fourth.
  type->radius = resolved.model->sphere[3];
  std::memcpy(type->centre, resolved.model->sphere, sizeof type->centre);
  for (const DebrisChunkPart& part : r.parts) {
    float d;
    // The part's value carries the bits of a float, so they are copied and not converted:
    // 0x41200000 becomes 10.0.
    std::memcpy(&d, &part.value, 4);
    type->lodDistances.push_back(d);
  }
  Type* made = type.get();
  types_[r.kind.Handle()] = std::move(type);
  return made;
}

// Builds a piece and links it into pieces_, its type's group and, if it got a sound,
// audio_pieces_; RemovePiece undoes these links. The body is optional: without model physics, a
// builder or a rigid first body, the piece is still drawn, resting at the requested transform.
void DebrisManager::MakePiece(Type& type, const DebrisSpawnRequest& r) {
  auto* piece = new Piece();
  piece->serial = nextSerial_++;
  piece->type = &type;
  // Paired with the decrement in RemovePiece; CullPass destroys a type whose count is 0.
  ++type.uses;
  piece->world = DebrisRequestTransform(r);
  oPhysics::RigidBody* body = nullptr;
  if (type.model->physics.Get() != nullptr && ModelPhysicsBuilder::Installed() != nullptr) {
    piece->instance = omModelInstance::Create(nullptr, type.model->physics.Get(), nullptr,
                                              ToModelTransform(piece->world), 1.0f, nullptr, true, 0);
    auto* first = piece->instance != nullptr ? static_cast<oPhysics::Body*>(piece->instance->Body(0)) : nullptr;
    if (first != nullptr && first->IsRigid()) body = static_cast<oPhysics::RigidBody*>(first);
  }
  if (body != nullptr) {
    piece->body = body;
    body->SetEnabled(true);
    body->linearDamping = kBodyTuning;
    body->angularDamping = kBodyTuning;
    // Shown to the broad phase (pairs) and to queries again.
    body->objectFlags &= ~(oPhysics::kObjectHidden | oPhysics::kObjectNoPairs);
    body->NotifyChanged();
    // outwardVelocity acts as an impulse here, so heavier pieces gain less: 6 along an axis with
    // an inverse mass of 0.5 adds 3.
    body->linearVelocity = r.velocity + r.outwardVelocity * body->inverseMass;
    // The impulse turned into the body frame, through the inverse inertia
    // and back into the world.
    const oMatrix33& frame = body->transform;
    const oVector4 local(Dot3(r.spin, frame.rows[0]).x(), Dot3(r.spin, frame.rows[1]).x(),
                         Dot3(r.spin, frame.rows[2]).x());
    const oVector4 turned = body->inverseInertia.TransformVector(local);
    body->angularVelocity = r.angularVelocity + frame.TransformVector(turned);
    body->SetAwake(true);
    if (physics_ != nullptr) {
      oPhysics::Body* one[] = {body};
      physics_->QueueAddBodies(one, 1);
      // Remembered because the body may not have entered a world yet when the piece is removed;
      // RemovePiece then queues a removal instead.
      piece->bodyQueued = true;
    }
  }
  piece->lastPosition = piece->world.translation;
  // With the gate set, types smaller than kSoundRadius stay silent; a zero gate lets any size
  // sound.
  const bool gated = r.soundGate != 0 && type.radius < kSoundRadius;
  if (!r.name.IsEmpty() && !gated && audio_ != nullptr) {
    piece->sound = audio_->CreateSound(&piece->world.rows[0], r.name);
    if (piece->sound != nullptr) audio_pieces_.push_back(piece);
  }
  pieces_.push_back(piece);
  type.group.push_back(piece);
}

// Unlinks the piece at the index without freeing it. The last piece moves into the gap, so a
// caller looping forward must look at the same index again. No cull job may be running, as the
// type's group changes too.
void DebrisManager::RemovePiece(size_t index) {
  Piece* piece = pieces_[index];
  if (Type* type = piece->type) {
    if (type->uses > 0) --type->uses;
    auto& group = type->group;
    auto at = std::find(group.begin(), group.end(), piece);
    if (at != group.end()) {
      *at = group.back();
      group.pop_back();
    }
    piece->type = nullptr;
  }
  if (piece->body != nullptr) {
    oPhysics::Body* one[] = {piece->body};
    // A body already in a world is taken out at once; one that was just queued has its removal
    // queued behind the addition.
    if (oPhysics::World* world = piece->body->GetWorld()) {
      world->RemoveBodiesLocked(one, 1);
    } else if (piece->bodyQueued && physics_ != nullptr) {
      physics_->QueueRemoveBodies(one, 1);
    }
  }
  piece->sound.reset();
  auto audio = std::find(audio_pieces_.begin(), audio_pieces_.end(), piece);
  if (audio != audio_pieces_.end()) {
    *audio = audio_pieces_.back();
    audio_pieces_.pop_back();
  }
  // The instance, and the body it holds, stay allocated until pending_ is emptied, so a queued
  // removal can still reach the body.
  pending_.push_back(piece);
  pieces_[index] = pieces_.back();
  pieces_.pop_back();
}

// The body came from the instance and is not deleted separately.
void DebrisManager::FreePiece(Piece* piece) {
  delete piece->instance;
  delete piece;
}

// Removes pieces in stages, one stage per call. Modes 0 to 2 take pieces no view saw, from
// kFirstCut, from kSecondCut, then at any distance; modes 3 to 5 do the same regardless of
// visibility, except that 5 goes by age. A stage that falls short hands over to the next: with an
// excess of 10, mode 0 removing 4 leaves mode 1 for the next pass.
void DebrisManager::LimitCleanup(uint32_t excess) {
  const uint32_t mode = cleanupMode_;
  if (mode >= 5) {
    // The oldest e + 1 by spawn serial (removals swap, so the array's
    // order is not the spawn order).
    const size_t n = std::min<size_t>(excess + 1, pieces_.size());
    // Sorted in a copy, because each RemovePiece reorders pieces_ and the selection would shift
    // under the loop.
    std::vector<Piece*> oldest(pieces_);
    std::partial_sort(oldest.begin(), oldest.begin() + static_cast<ptrdiff_t>(n), oldest.end(),
                      [](const Piece* a, const Piece* b) { return a->serial < b->serial; });
    oldest.resize(n);
    for (Piece* p : oldest) {
      auto it = std::find(pieces_.begin(), pieces_.end(), p);
      if (it != pieces_.end()) RemovePiece(static_cast<size_t>(it - pieces_.begin()));
    }
    cleanupMode_ = 0;
    return;
  }
  const bool invisibleOnly = mode <= 2;
  const float cut = mode == 0 || mode == 3 ? kFirstCut : mode == 1 || mode == 4 ? kSecondCut : 0.0f;
  uint32_t removed = 0;
  for (size_t i = 0; i < pieces_.size() && removed < excess;) {
    const Piece& p = *pieces_[i];
    if ((!invisibleOnly || !p.visible) && p.distance >= cut) {
      RemovePiece(i);  // the last piece now sits at i
      ++removed;
    } else {
      ++i;
    }
  }
  // Reaching the excess starts over at the mildest mode next time.
  cleanupMode_ = removed < excess ? mode + 1 : 0;
}

void DebrisManager::SpawnPass() {
  // Jobs of a cull whose submission did not run must not see the pieces go.
  WaitForCulls();
  // These were unlinked after the previous spawn pass had freed its own, or by a teardown step;
  // pieces removed further down wait for the next pass.
  for (Piece* p : pending_) FreePiece(p);
  pending_.clear();
  // Tells CullPass to look for unused types, so it is set again below whenever pieces may have
  // been removed.
  changed_ = false;
  // CullGroup counts pieces beyond kFarAlarm; any nonzero count triggers the sweep, and its size
  // does not matter. The sweep itself removes by kFarCut.
  if (farCount_.load(std::memory_order_relaxed) != 0) {
    for (size_t i = 0; i < pieces_.size();) {
      if (pieces_[i]->distance > kFarCut) {
        RemovePiece(i);
      } else {
        ++i;
      }
    }
    farCount_.store(0, std::memory_order_relaxed);
    cleanupMode_ = 0;
    changed_ = true;
  }
  // Runs before the new requests are served, so a burst may exceed the limit until the next pass.
  if (pieces_.size() > limit_) {
    LimitCleanup(static_cast<uint32_t>(pieces_.size() - limit_));
    changed_ = true;
  }
  // Held until the list is cleared, so a request from another thread lands either in this batch or
  // in the next, never in between.
  std::lock_guard<std::recursive_mutex> hold(queueLock_);
  for (const DebrisSpawnRequest& r : queue_requests_) {
    Type* type = TypeFor(r);
    if (type == nullptr) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    MakePiece(*type, r);
  }
  queue_requests_.clear();
}

// ---- pass E -------------------------------------------------------------------

bool DebrisManager::LimitPassEntry(const float&) {
  LimitPass();
  return false;
}

// Without a graphics manager or feature set the previous limit stays in force.
void DebrisManager::LimitPass() {
  auto* graphics = LookupInterface<IGraphicsManager>();
  const RenderFeatureSet* features = graphics != nullptr ? graphics->GetRenderFeatureSet() : nullptr;
  if (features != nullptr) limit_ = features->GetDebrisLimit();
}

// ---- pass D and the cull jobs -------------------------------------------------

void DebrisManager::DestroyType(Type* type) {
  if (type == nullptr) return;
  if (type->binding != nullptr && provider_ != nullptr) provider_->ReleaseBinding(&type->binding);
  delete type;
}

// On failure the binding stays null, so CullPass tries again the next time it meets the type with
// pieces.
bool DebrisManager::BindType(Type& type) {
  if (provider_ == nullptr) return false;
  type.binding = provider_->CreateBinding(false, 0, 1);
  if (type.binding == nullptr) return false;
  const omModel2Model& m = *type.model;
  type.binding->SetMaterialCount(m.materialSlotCount, type.modelResource);
  const omModel2MaterialSlot* slots = m.materialSlots.Get();
  for (uint32_t i = 0; i < m.materialSlotCount && slots != nullptr; ++i) {
    const oSymbol name(slots[i].name);
    type.binding->SetMaterialName(i, name.IsEmpty() ? "" : name.Text());
  }
  return true;
}

// A piece with a body follows the physics; one without keeps its stored transform.
void DebrisManager::RefreshWorld(Piece& piece) {
  if (piece.instance != nullptr && piece.body != nullptr) piece.world = ToMatrix44(piece.instance->CurrentTransform());
}

// A fence of 0 means no batch is outstanding, so repeated calls cost nothing. Call it before
// touching pieces, groups, types or view lists.
void DebrisManager::WaitForCulls() {
  if (fence_ != 0 && queue_ != nullptr) queue_->WaitForFence(fence_, kJobWaitHelp);
  fence_ = 0;
}

// The jobs keep the address of the view set, so the caller must leave it alive and unchanged until
// the next WaitForCulls.
void DebrisManager::CullPass(const GreebleViewSet& views) {
  WaitForCulls();
  if (changed_) {
    for (auto it = types_.begin(); it != types_.end();) {
      // Safe to erase while walking, as erase returns the next entry; release leaves the map
      // holding null, so DestroyType alone deletes the type.
      if (it->second->uses == 0) {
        DestroyType(it->second.release());
        it = types_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Done here, before any job is published, so that the jobs read settled transforms.
  for (Piece* p : pieces_) RefreshWorld(*p);
  bool any = false;
  for (auto& entry : types_) {
    Type& type = *entry.second;
    if (type.group.empty()) continue;
    any = true;
    if (type.binding == nullptr) {
      BindType(type);  // drawn from the next frame on
      continue;
    }
    DebrisCullJob::Payload* payload = nullptr;
    if (queue_ != nullptr) {
      payload =
          static_cast<DebrisCullJob::Payload*>(queue_->Reserve(&gDebrisCullJob, sizeof(DebrisCullJob::Payload), 0));
    }
    // The payload is also null when the queue refuses the reservation, and that type is then
    // culled inline while others may still go to jobs.
    if (payload != nullptr) {
      *payload = DebrisCullJob::Payload{&views, &type, this, nullptr};
    } else {
      CullGroup(views, type);  // no queue: the update thread culls
    }
  }
  if (!any || queue_ == nullptr) return;
  // Reserved jobs are published first; closing the batch then gives the fence that WaitForCulls
  // waits on.
  queue_->Publish();
  fence_ = queue_->CloseBatch();
}

// Culls one type against every view. Concurrent jobs work on different types and thus on different
// pieces and lists; the counter they share, farCount_, is atomic.
void DebrisManager::CullGroup(const GreebleViewSet& views, Type& type) {
  const uint32_t levels = DebrisLevels(type.model);
  const size_t n = views.views.size();
  if (type.views.size() < n) type.views.resize(n);
  // The array of lists does not shrink, so lists beyond the current view count are emptied too and
  // SubmitPass finds no old records in them.
  for (size_t i = 0; i < type.views.size(); ++i) {
    ViewList& list = type.views[i];
    if (list.levels.size() < levels) list.levels.resize(levels);
    for (auto& level : list.levels) level.clear();
    list.view = i < n ? views.views[i].identity : 0;
  }
  LODTable lod;
  // Distances beyond the table's capacity are ignored.
  lod.count = static_cast<uint32_t>(std::min<size_t>(type.lodDistances.size(), LODTable::kMaxDistances));
  for (uint32_t i = 0; i < lod.count; ++i) lod.distances[i] = type.lodDistances[i];
  const oVector4 eye = oVector4::Load(views.eye);
  const oVector4 centreLocal(type.centre[0], type.centre[1], type.centre[2], 1.0f);
  for (size_t k = 0; k < type.group.size();) {
    Piece& p = *type.group[k];
    if (p.type == nullptr) {  // removed: the last piece takes its place
      type.group[k] = type.group.back();
      type.group.pop_back();
      continue;
    }
    ++k;
    // Distance and visibility are measured from the bounding sphere's centre, which can lie away
    // from the model's origin.
    const oVector4 centre = p.world.TransformPoint(centreLocal);
    p.distance = DebrisEstimateDistance(centre, eye);
    // Ends up true if at least one view accepts the piece; LimitCleanup reads it to spare visible
    // pieces at first.
    p.visible = false;
    bool recorded = false;
    uint32_t level = 0;
    ModelInstanceEntry record{};
    for (size_t i = 0; i < n; ++i) {
      const GreebleViewSet::View& v = views.views[i];
      // For kinds 0 and 3 size falls with distance: a radius of 0.5 at distance 10 gives about
      // 0.05, at 50 about 0.01, so a minimum of 0.02 keeps the first and drops the second. Other
      // kinds compare the plain radius.
      const float size =
          v.projectionKind == 0 || v.projectionKind == 3 ? type.radius * DebrisReciprocal(p.distance) : type.radius;
      // Written as a negated test so that NaN, such as radius 0 times an infinite reciprocal, is
      // rejected as well.
      if (!(size > v.minimumSize)) continue;
      if (v.planes.SphereVisible(oVector4(centre.x(), centre.y(), centre.z(), 1.0f), type.radius) == -1) continue;
      // The record and level do not depend on the view, so they are made for the first view that
      // accepts the piece and reused for the rest.
      if (!recorded) {
        // Measured to the near side of the sphere: distance 10 with radius 2 looks up 8, and an
        // eye inside the sphere looks up 0.
        lod.Lookup(std::max(p.distance - type.radius, 0.0f), &level);
        // The table may name more levels than the model has; with 3 levels, index 4 becomes 2.
        level = std::min(level, levels - 1);
        float position[3] = {p.world.translation.x(), p.world.translation.y(), p.world.translation.z()};
        float q[4];
        oQuaternion::FromMatrix(p.world).Store(q);
        record = GreebleInstanceRecord(position, q);
        recorded = true;
      }
      type.views[i].levels[level].push_back(record);
      p.visible = true;
    }
    // Counted even when no view sees the piece, so distant unseen debris is still found by the
    // spawn pass.
    if (p.distance > kFarAlarm) farCount_.fetch_add(1, std::memory_order_relaxed);
  }
}

// ---- pass A -------------------------------------------------------------------

uint32_t DebrisManager::SubmitPass(InstancedModelBatch* batch, int32_t passValue) {
  WaitForCulls();
  if (batch == nullptr) return 0;
  uint32_t submitted = 0;
  for (auto& entry : types_) {
    Type& type = *entry.second;
    if (type.binding == nullptr) continue;
    const uintptr_t state = reinterpret_cast<uintptr_t>(type.binding->RenderState());
    for (const ViewList& list : type.views) {
      bool bound = false;
      for (uint32_t level = 0; level < list.levels.size(); ++level) {
        const auto& records = list.levels[level];
        if (records.empty()) continue;
        // The view's own instance set, every pass; the pass value rides
        // with each submission.
        if (!bound) batch->Bind(list.view, -1), bound = true;
        batch->Begin(type.model, level, state, reinterpret_cast<const void*>(static_cast<intptr_t>(passValue)));
        batch->AddInstances(records.data(), static_cast<uint32_t>(records.size()));
        batch->End();
        ++submitted;
      }
    }
  }
  return submitted;
}

// ---- pass B -------------------------------------------------------------------

bool DebrisManager::SoundPassEntry(const float& timeStep) {
  SoundPass(timeStep);
  return false;
}

// Starts and stops sounds by the distance the last cull stored, and moves those that play.
void DebrisManager::SoundPass(float t) {
  oVector4 target = oVector4::Zero();
  const bool haveTarget = audio_ != nullptr && audio_->TargetVelocity(&target);
  for (size_t i = 0; i < audio_pieces_.size();) {
    Piece& p = *audio_pieces_[i];
    if (p.sound == nullptr) {
      if (changed_) {
        audio_pieces_[i] = audio_pieces_.back();
        audio_pieces_.pop_back();
        continue;
      }
      ++i;
      continue;
    }
    ++i;
    RefreshWorld(p);
    const bool near = p.distance < kNearSound;
    // Switched on a change alone, so a sound already in the wanted state is not restarted.
    if (p.sound->IsPlaying() != near) p.sound->SetPlaying(near);
    if (p.sound->IsPlaying()) {
      // No time step, no velocity (the change over zero time is not one).
      const oVector4 moved = p.world.translation - p.lastPosition;
      // Velocity comes from the change in position, which also covers pieces without a body: 0.5
      // units in 0.25 seconds give 2 per second.
      const oVector4 velocity = t > 0.0f ? moved * (1.0f / t) : oVector4::Zero();
      p.sound->SetTransform(&p.world.rows[0], velocity);
      if (haveTarget) {
        const oVector4 own = p.body != nullptr ? p.body->linearVelocity : oVector4::Zero();
        // The speed of the target relative to the piece; a piece without a body counts as standing
        // still.
        p.sound->SetFlybySpeed(std::sqrt(LengthSquared3(target - own).x()));
      }
    }
    // Updated for silent pieces too, so one that comes near starts with the movement of a single
    // step and not of its whole silent time.
    p.lastPosition = p.world.translation;
    p.sound->Advance(t);
  }
}

// ---- pass F -------------------------------------------------------------------

void DebrisManager::ShiftOrigin(const oMatrix44& shift) {
  WaitForCulls();
  for (Piece* p : pieces_) {
    RefreshWorld(*p);
    const oMatrix44 moved = RowProduct(p->world, shift);
    bool differs = false;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) differs = differs || moved.Row(r).Lane(c) != p->world.Row(r).Lane(c);
    }
    if (!differs) continue;
    p->world = moved;
    // Moved along with the piece, or the next sound pass would take the shift for real movement
    // and report a huge velocity.
    p->lastPosition = shift.TransformPoint(p->lastPosition);
    if (p->instance != nullptr && p->body != nullptr) {
      // The instance must move as well, since RefreshWorld would otherwise bring the old transform
      // back. The velocities are turned as directions, without the shift's translation.
      p->instance->SetTransform(ToModelTransform(moved));
      p->body->linearVelocity = shift.TransformVector(p->body->linearVelocity);
      p->body->angularVelocity = shift.TransformVector(p->body->angularVelocity);
      p->body->NotifyChanged();
    }
  }
}

// ---- module -------------------------------------------------------------------

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
ModuleTypes& DebrisModuleTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

namespace DebrisModule {

void Register() {
  ModuleTypes& types = DebrisModuleTypes();
  // A false return from Start ends the call before the component type is made, so it is not made
  // twice.
  if (!types.Start()) return;
  types.MakeComponentType<DebrisManager>(4, DebrisManager::kClassKey);
}

void Unregister() { DebrisModuleTypes().Stop(); }

bool IsRegistered() { return DebrisModuleTypes().IsStarted(); }

}  // namespace DebrisModule
