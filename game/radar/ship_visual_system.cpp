/*
 * Lists nearby objects whose ship control has the opposite owned flag to the own ship's, and feeds
 * them to a tracker that remembers the ones acquired. Update drives it all: Gather fills items_
 * and context_, the posted job writes the back buffer, and a later Update flips front_ and passes
 * the new sightings to tracking_. The job reads items_, context_ and front_ without a lock, so
 * they may change only while no ping is in flight. The tracker calls back into the sensor for
 * transforms, velocities, sample points and random numbers.
 */
#include "game/radar/ship_visual_system.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/scene_services.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/physics/loose_octree_interface.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"
#include "game/radar/contact_relation.h"
#include "game/radar/sensor_settings.h"
#include "src/core/jobs/job_queue_provider.h"

std::atomic<bool> ShipVisualSystem::gBadSettingsReported{false};

const UpdatePass<ShipVisualSystem, &ShipVisualSystem::slot_, float, &ShipVisualSystem::Update> ShipVisualSystem::kPass;

namespace {

// Module categories whose modules give sample points: exactly one of them.
constexpr uint64_t kDriveCategory = 1;
constexpr uint64_t kThrusterCategory = 2;

}  // namespace

// Works only from the context, the items and the handles in them, so it can run off the game
// thread. The map is not cleared here; RunPing does that first.
void EvaluateVisualPing(const VisualPingContext& context, const std::vector<RadarPingItem>& items,
                        RadarContactMap* sightings) {
  for (const RadarPingItem& item : items) {
    const GameObjectHandle& object = item.object;
    if (object == context.own || !object.IsShutdownRT()) continue;
    const auto* control = object.GetInterfacePlain<IShipControl>();
    // A plain inequality of flags: an own ship with the flag set lists only ships without it, and
    // the reverse. Objects without a ship control drop out here too.
    if (control == nullptr || control->IsOwned() == context.ownOwned) continue;
    oMatrix44 at;
    if (!LocationTransformOf(item.location, &at)) continue;
    const float distance = Length3f(at.translation - context.ownPosition);
    // The limit is inclusive: with keepRange 500 an object at 500 is listed and one at 501 is not.
    // The distance is measured again because it comes from the location's transform at evaluation
    // time.
    if (context.keepRange < distance) continue;
    RadarContact value;
    value.signal = 1.0f;
    value.distance = distance;
    // Kinds other than kShip keep this value, as the relation rule is asked for ships alone.
    value.relation = contact_relation::kUnresolved;
    value.kind = item.kind;
    if (item.kind == ContactKind::kShip) {
      value.relation = ContactRelationRule(object, context.own, context.ownRelations, context.ownContacts);
    }
    // A null node means the map could not take the entry; that sighting is dropped and the loop
    // goes on.
    if (RadarContactMap::Node* node = sightings->FindOrInsert(object)) node->value = value;
  }
}

ShipVisualSystem::ShipVisualSystem(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
  // From the process's generator: a run seeded alike draws alike.
  random_.Seed(RandomUInt32());
}

ShipVisualSystem::~ShipVisualSystem() {
  // The order matters: once unsubscribed, no Update can post another ping, so the wait covers the
  // last one. The job uses this object's buffers and clock, which must outlive it.
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  WaitForPing();
  poster_.Release();
}

void ShipVisualSystem::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IVisualSensor>(registry, this, clearing);
}

void ShipVisualSystem::OnAttached() {
  for (RadarContactMap& buffer : buffers_) {
    if (buffer.InitBuckets()) buffer.Rehash(kSightingBuckets);
  }
  const char* reason = "no settings record";
  if (Data() != nullptr && ReadVisualSettings(Data(), DataBytes(), &record_, &reason)) {
    // settings_, clock_ and tracking_ are set together or not at all, so an inert sensor has none
    // of them. settings_ points into this object's own record_.
    settings_ = &record_;
    clock_.emplace(PingClock::Kind::kVisual, record_.interval);
    tracking_.emplace(record_);
    return;
  }
  if (!gBadSettingsReported.exchange(true)) ObjectLogFormat(1, "%s: %s; the sensor is inert", kClassName, reason);
}

void ShipVisualSystem::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void ShipVisualSystem::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // Gather stored raw interface pointers in context_, and the job may still be reading them; the
  // wait ends that use before deactivation goes on.
  WaitForPing();
}

void ShipVisualSystem::WaitForPing() { poster_.Wait(); }

bool ShipVisualSystem::OwnTransform(oMatrix44* transform) const {
  return LocationTransformOf(GetOwnerHandle(), transform);
}

// Starts from empty items and a default context, so an early return still leaves valid input: the
// ping posted next evaluates nothing and publishes an empty list.
void ShipVisualSystem::Gather() {
  items_.clear();
  context_ = VisualPingContext();
  oMatrix44 own;
  if (settings_ == nullptr || !OwnTransform(&own)) return;
  context_.own = GetOwnerHandle();
  context_.ownPosition = own.translation;
  context_.keepRange = settings_->keepRange;
  // Without an own ship control ownOwned stays false, and the ping lists the ships whose flag is
  // set.
  if (const auto* control = LookupInterface<IShipControl>()) context_.ownOwned = control->IsOwned();
  context_.ownRelations = LookupInterface<IFactionRelations>();
  context_.ownContacts = LookupInterface<ISensorContacts>();
  GatherPingItems(LookupInterface<ILooseOctree>(), context_.ownPosition, settings_->keepRange, &items_);
}

void ShipVisualSystem::RunPing() {
  // front_ changes only in Update's swap, which follows the finished mark, so this index holds for
  // the whole job. Readers of Sightings meanwhile see the other buffer.
  RadarContactMap& back = buffers_[1 - front_];
  back.ClearReleasingKeys();
  EvaluateVisualPing(context_, items_, &back);
}

void ShipVisualSystem::PingJob::Run(void*) {
  sensor_->RunPing();
  // Must come last: the mark lets Update swap the buffers, and an earlier one would publish a
  // half-filled map.
  sensor_->clock_->MarkFinished();
}

bool ShipVisualSystem::Update(float dt) {
  if (settings_ == nullptr || !clock_ || !tracking_) return false;
  switch (clock_->Update(dt, 0.0f)) {
    case PingClock::Action::kNone:
      break;
    case PingClock::Action::kSwap:
      poster_.Taken();
      front_ = 1 - front_;
      newData_ = true;
      break;
    case PingClock::Action::kPost: {
      Gather();
      poster_.Post(&job_, static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>())));
      break;
    }
  }
  oMatrix44 own;
  // Leaving here keeps newData_ set, so sightings published in a frame without an own transform
  // are acquired in the next frame that has one.
  if (!OwnTransform(&own)) return false;
  // Ships already tracked are brought up to date before new sightings are acquired, and this runs
  // each frame, not just after a ping.
  tracking_->UpdateTracked(own.translation, dt, *this);
  if (newData_) {
    newData_ = false;
    tracking_->Acquire(buffers_[front_], own, *this);
  }
  return false;
}

bool ShipVisualSystem::FindNearerVisualContact(oVector4* position, oVector4* velocity, GameObjectHandle* handle,
                                               bool jitter, float* bestSquared) const {
  oMatrix44 own;
  if (!tracking_ || !OwnTransform(&own)) return false;
  return tracking_->FindNearer(own.translation, jitter, *this, position, velocity, handle, bestSquared);
}

// A missing transform on either side counts as no line of sight, whereas a missing physics world
// counts as a clear path.
bool ShipVisualSystem::HasLineOfSight(const GameObjectHandle& handle) const {
  oMatrix44 own;
  oMatrix44 target;
  if (!TransformOf(handle, &target) || !OwnTransform(&own)) return false;
  return IsPathClear(own.translation, target.translation, handle);
}

oPhysics::World* ShipVisualSystem::RayWorld() const {
  if (const auto* scene = LookupInterface<ISceneServices>()) {
    if (oPhysics::World* world = scene->GetPhysicsWorld()) return world;
  }
  const auto* physics = LookupInterface<IPhysicsSystem>();
  return physics != nullptr ? physics->GetWorld() : nullptr;
}

bool ShipVisualSystem::IsPathClear(const oVector4& from, const oVector4& to, const GameObjectHandle& handle) const {
  oPhysics::World* world = RayWorld();
  if (world == nullptr) return true;  // nothing to block the path
  oPhysics::RayHit hits[kMaxRayHits];
  const int32_t count = world->RayCast(from, to, hits, kMaxRayHits, 0xffffffffu, 1);
  PathHit judged[kMaxRayHits];
  // Clamps the count to the array: a negative result gives 0 hits, and anything above 4 gives 4.
  const uint32_t n = count > 0 ? std::min<uint32_t>(static_cast<uint32_t>(count), kMaxRayHits) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    // The cast is unchecked: it relies on bodies in this world storing a PhysicsBodyOwner, or
    // null, as their owner.
    const auto* owner = hits[i].body != nullptr ? static_cast<const PhysicsBodyOwner*>(hits[i].body->owner) : nullptr;
    judged[i].hasOwner = owner != nullptr;
    const IGameObject* object = owner != nullptr ? owner->Lookup<IGameObject>() : nullptr;
    judged[i].hasHandleProvider = object != nullptr;
    if (object != nullptr) object->GetHandle(judged[i].object);
  }
  const auto* module = handle.GetInterfacePlain<IModule>();
  // When the target is a module, its ship is passed along as well, so that hits on the ship
  // carrying it can be told from other obstacles. For other targets this handle is empty.
  const GameObjectHandle ship = module != nullptr ? module->GetShip() : GameObjectHandle();
  return PathClearOfHits(judged, n, GetOwnerHandle(), handle, ship);
}

bool ShipVisualSystem::TransformOf(const GameObjectHandle& handle, oMatrix44* transform) const {
  return handle.IsShutdownRT() && LocationTransformOf(handle, transform);
}

bool ShipVisualSystem::VelocityOf(const GameObjectHandle& handle, oVector4* velocity) const {
  const auto* location = handle.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  location->GetVelocity(velocity);
  return true;
}

// Appends to points without clearing it, one point per matching module, in the ship's own axes.
void ShipVisualSystem::SamplePoints(const GameObjectHandle& ship, const oMatrix44& transform,
                                    std::vector<oVector4>* points) const {
  const auto* modules = ship.GetInterfacePlain<IModuleProvider>();
  if (modules == nullptr) return;
  // The last index is inclusive.
  for (int32_t i = modules->GetFirstModuleIndex(); i <= modules->GetLastModuleIndex(); ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    if (!module.IsShutdownRT()) continue;
    const auto* fitted = module.GetInterfacePlain<IModule>();
    if (fitted == nullptr) continue;
    const uint64_t category = ModuleItemRecord(fitted->GetItem()).CategoryMask();
    // Compares the whole mask, not single bits: a module with both categories (1 | 2 = 3) gives no
    // point.
    if (category != kDriveCategory && category != kThrusterCategory) continue;
    oMatrix44 at;
    if (!LocationTransformOf(module, &at)) continue;
    const oVector4 offset(at.translation.x() - transform.translation.x(),
                          at.translation.y() - transform.translation.y(),
                          at.translation.z() - transform.translation.z(), 0.0f);
    // Projecting the world offset on the ship's rows undoes its rotation. With rows (0,1,0),
    // (-1,0,0), (0,0,1), a ship at (10,0,0) and a module at (12,1,0), the offset (2,1,0) becomes
    // (1,-2,0).
    points->push_back(oVector4(Dot3f(offset, transform.rows[0]), Dot3f(offset, transform.rows[1]),
                               Dot3f(offset, transform.rows[2]), 0.0f));
  }
}

// Each draw advances random_, which is mutable so that this const method can use it.
float ShipVisualSystem::Uniform01() const { return static_cast<float>(random_.NextDouble()); }
